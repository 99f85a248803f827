#!/usr/bin/env bash
# What a newcomer reads first tells what Fixora is today: the README's
# opening and `fixora --help` name the multi-GNSS bench with its Satellites
# and Test pages and fixora-check; "For developers" names every source folder
# there is and no folder that is not; Installing builds the package alone,
# with the job count said; the COM-name and --baud defaults are stated.
#   newcomer_docs.sh SOURCE-DIR [FIXORA]
set -u
source_dir=$1 fixora=${2:-}
readme=$source_dir/README.md
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# The text of one "## " section of the README, by its title.
section() { awk -v title="## $1" '$0 == title { on = 1; next } /^## / { on = 0 } on' "$readme"; }

intro=$(awk '/^## / { exit } { print }' "$readme" | tr '\n' ' ')
for phrase in GNSS multi-GNSS 'Satellites page' 'Test page' fixora-check; do
  grep -q -- "$phrase" <<<"$intro" || fail "the README's opening does not name '$phrase'"
done

developers=$(section 'For developers')
for folder in "$source_dir"/src/*/ "$source_dir"/tools/*/; do
  name=${folder#"$source_dir"/}
  name=${name%/}
  grep -q "\`$name\`" <<<"$developers" || fail "\"For developers\" does not name $name"
done
for named in $(grep -o '`\(src\|tools\)/[a-z]*`' <<<"$developers" | tr -d '`' | sort -u); do
  [ -d "$source_dir/$named" ] || fail "\"For developers\" names $named, which does not exist"
done

installing=$(section Installing | tr '\n' ' ' | sed 's/\\ */ /g')
grep -q -- '-DFIXORA_BUILD_TESTS=OFF' <<<"$installing" || fail "Installing builds the tests"
grep -q -- '-DFIXORA_BUILD_BENCH=OFF' <<<"$installing" || fail "Installing builds the benchmarks"
grep -q -- 'cmake --build build-release -j' <<<"$installing" || fail "Installing does not say -j"

com=$(section 'COM names on Linux' | tr '\n' ' ')
grep -q 'port list holds COM1 to COM20 only' <<<"$com" ||
  fail "the COM names section does not say that the window lists COM1 to COM20 only"
testing=$(section 'Testing a receiver' | tr '\n' ' ')
grep -q -- '`--baud RATE`, which defaults to 4800' <<<"$testing" ||
  fail "Testing a receiver does not state fixora-check's --baud default"

if [ -n "$fixora" ]; then
  help=$(env -u DISPLAY -u WAYLAND_DISPLAY "$fixora" --help | tr '\n' ' ')
  for phrase in GNSS 'Satellites page' 'Test page' fixora-check; do
    grep -q -- "$phrase" <<<"$help" || fail "fixora --help does not name '$phrase'"
  done
fi
[ "$failures" -eq 0 ] || exit 1
echo "README and fixora --help describe the bench as it is"
