#!/usr/bin/env bash
# Builds the Debian package from a finished build, looks inside it, installs
# it into a temporary root and runs what it installed; the distribution's own
# checkers judge the package, the menu entry and the AppStream data.
#   package.sh BUILD-DIR VERSION CAPTURE
# Exit 77 (skipped) only when a packaging tool is missing.
set -u
build=$1 version=$2 capture=$3
missing=()
for tool in cpack dpkg-deb dpkg-shlibdeps lintian desktop-file-validate appstreamcli help2man \
  rsvg-convert; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "SKIPPED: packaging tools missing (scripts/setup-deps installs them): ${missing[*]}"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

(cd "$build" && cpack -G DEB -B "$work/out") >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; echo "FAIL: cpack"; exit 1; }
deb=$work/out/fixora_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { ls "$work/out"; echo "FAIL: no $(basename "$deb")"; exit 1; }

# The control fields.
[ "$(dpkg-deb --field "$deb" Section)" = electronics ] || fail "section is not electronics"
[ "$(dpkg-deb --field "$deb" Version)" = "$version" ] || fail "version is not $version"
dpkg-deb --field "$deb" Depends | grep -q 'libqt6widgets6' || fail "Depends lacks the Qt libraries"
# The window's platform plugins come only as a Recommends of libqt6gui6.
dpkg-deb --field "$deb" Depends | grep -q 'qt6-qpa-plugins' || fail "Depends lacks qt6-qpa-plugins"
description=$(dpkg-deb --field "$deb" Description | tr '\n' ' ')
for phrase in GNSS 'Satellites page' 'Test page' fixora-check; do
  grep -q -- "$phrase" <<<"$description" || fail "the package description does not name '$phrase'"
done
[ -n "$(dpkg-deb --field "$deb" Maintainer)" ] || fail "no maintainer"
[ "$(dpkg-deb --field "$deb" Description | wc -l)" -gt 3 ] || fail "no long description"

# What it holds.
dpkg-deb --contents "$deb" | awk '{ print $NF }' | sed 's|^\./|/|' >"$work/contents"
programs=$(grep '^/usr/bin/.' "$work/contents" | xargs -n1 basename)
for expected in /usr/bin/fixora /usr/bin/fixora-replay /usr/bin/fixora-sim \
  /usr/share/applications/org.fixora.Fixora.desktop \
  /usr/share/metainfo/org.fixora.Fixora.metainfo.xml \
  /usr/share/icons/hicolor/scalable/apps/org.fixora.Fixora.svg \
  /usr/share/icons/hicolor/{16x16,32x32,48x48,128x128}/apps/org.fixora.Fixora.png \
  /usr/share/doc/fixora/copyright; do
  grep -qx "$expected" "$work/contents" || fail "the package lacks $expected"
done
for program in $programs; do
  grep -qx "/usr/share/man/man1/$program.1.gz" "$work/contents" || fail "no manual page for $program"
done

# Installed into a temporary root, the programs run and say who they are.
dpkg-deb -x "$deb" "$work/root"
bin=$work/root/usr/bin
for program in $programs; do
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$bin/$program" --version 2>&1)
  [ "$out" = "$program $version" ] || fail "installed $program --version says '$out'"
  zcat "$work/root/usr/share/man/man1/$program.1.gz" | grep -q "^\.TH ${program^^} \"1\" .*\"$program $version\"" ||
    fail "the manual page of $program does not carry its name and version"
done
out=$("$bin/fixora-replay" "$capture")
[[ $out == '{"line":null,"lines":'[1-9]* ]] || fail "installed fixora-replay on a capture: $out"

desktop-file-validate "$work/root/usr/share/applications/org.fixora.Fixora.desktop" ||
  fail "desktop-file-validate refuses the menu entry"
appstreamcli validate --no-net "$work/root/usr/share/metainfo/org.fixora.Fixora.metainfo.xml" \
  >"$work/appstream.log" 2>&1 || { cat "$work/appstream.log"; fail "appstreamcli refuses the metainfo"; }

lintian --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1
cat "$work/lintian.log"
grep -q '^E: ' "$work/lintian.log" && fail "lintian reports errors"

[ "$failures" -eq 0 ] || exit 1
echo "$(basename "$deb") builds, installs and runs"
