#!/usr/bin/env bash
# Each program's manual page, as built, has the sections a user looks for
# beyond the --help text: EXIT STATUS with every status the program uses,
# ENVIRONMENT naming the variables that decide where COM names lead, and
# EXAMPLES; and man renders it without complaint.
#   manual_pages.sh MAN-DIR PROGRAM...
set -u
dir=$1
shift
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
for program in "$@"; do
  page=$dir/$program.1.gz
  [ -f "$page" ] || { fail "no manual page $page"; continue; }
  text=$(zcat "$page")
  for section in 'EXIT STATUS' ENVIRONMENT EXAMPLES; do
    grep -q "^\.SH \"\?$section\"\?\$" <<<"$text" || fail "$program: no section $section"
  done
  case $program in
    fixora-replay) ;;
    *) for variable in FIXORA_PORTS_DIR XDG_CONFIG_HOME; do
         grep -q "$variable" <<<"$text" || fail "$program: ENVIRONMENT does not name $variable"
       done ;;
  esac
  if [ "$program" = fixora-check ]; then
    for status in 0 1 2 3; do
      grep -q "^\.B $status\$" <<<"$text" || fail "fixora-check: exit status $status not described"
    done
  fi
  if command -v man >/dev/null; then
    warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$program: man warns: $warnings"
  fi
done
[ "$failures" -eq 0 ] || exit 1
echo "manual pages of $* have EXIT STATUS, ENVIRONMENT and EXAMPLES"
