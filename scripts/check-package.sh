#!/usr/bin/env bash
# Checks a Debian package that scripts/package.sh built: its control fields and files, the
# desktop entry and the software centre's metadata through their validators, the manual page
# rendered by man (every option of --help and every environment variable in it), and the
# packaged program run from an unpacked copy. Every place shows the version of project().
# Usage: check-package.sh PACKAGE.deb
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
deb="$1"
fail() {
  echo "package check: $*" >&2
  exit 1
}

version="$(sed -nE 's/^project\(qwertone VERSION ([^ )]+).*/\1/p' "$here/CMakeLists.txt")"
[ -n "$version" ] || fail "no version in project() of CMakeLists.txt"
[ "$(basename "$deb")" = "qwertone_${version}_$(dpkg --print-architecture).deb" ] ||
  fail "$deb is not named qwertone_${version}_$(dpkg --print-architecture).deb"

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = qwertone ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', the project's is $version"
depends="$(field Depends)"
# The soundfont, and libraries that only dpkg-shlibdeps would have added.
for wanted in "timgm6mb-soundfont | fluid-soundfont-gm" "libqt6widgets6 (>=" "libfluidsynth3 (>=" "libc6 (>="; do
  [[ "$depends" == *"$wanted"* ]] || fail "Depends lacks '$wanted': $depends"
done

echo "== package contents"
dpkg-deb --contents "$deb"
files="$(dpkg-deb --contents "$deb" | awk '{print $NF}')"
metainfo="$(grep -E '^\./usr/share/metainfo/[^/]+\.metainfo\.xml$' <<<"$files" | sed 's|^\./||' || true)"
[ "$(wc -w <<<"$metainfo")" -eq 1 ] || fail "the package holds not one metadata file but: ${metainfo:-none}"
for f in usr/bin/qwertone usr/share/applications/qwertone.desktop \
  usr/share/icons/hicolor/scalable/apps/qwertone.svg usr/share/man/man1/qwertone.1.gz \
  usr/share/doc/qwertone/copyright usr/share/doc/qwertone/changelog.gz; do
  grep -qxF "./$f" <<<"$files" || fail "the package lacks $f"
done
owners="$(dpkg-deb --contents "$deb" | awk '{print $2}' | sort -u)"
[ "$owners" = root/root ] || fail "files not owned by root: $owners"

tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
dpkg-deb -x "$deb" "$tree"

desktop="$tree/usr/share/applications/qwertone.desktop"
report="$(desktop-file-validate "$desktop" 2>&1)" || fail "desktop-file-validate: $report"
[ -z "$report" ] || fail "desktop-file-validate: $report"
grep -qE '^MimeType=(.*;)?audio/midi;' "$desktop" || fail "the desktop entry does not open audio/midi"
grep -qxF 'Exec=qwertone %f' "$desktop" || fail "the desktop entry does not start qwertone with the file"

report="$(appstreamcli validate --no-net "$tree/$metainfo" 2>&1)" || fail "appstreamcli validate: $report"
grep -qF "<release version=\"$version\" date=\"" "$tree/$metainfo" || fail "the metadata's release is not $version"
grep -qF '<launchable type="desktop-id">qwertone.desktop</launchable>' "$tree/$metainfo" ||
  fail "the metadata does not name the desktop entry"

gzip -t "$tree/usr/share/doc/qwertone/changelog.gz" || fail "changelog.gz is damaged"
zcat "$tree/usr/share/doc/qwertone/changelog.gz" | head -1 | grep -q "^qwertone $version (" ||
  fail "the changelog does not start with version $version"
[ -s "$tree/usr/share/doc/qwertone/copyright" ] || fail "the licence is empty"

echo "== manual page"
manual="$tree/usr/share/man/man1/qwertone.1.gz"
warnings="$(MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l "$manual" 2>&1 >/dev/null)"
[ -z "$warnings" ] || fail "man -l: $warnings"
page="$(MANWIDTH=80 LC_ALL=C.UTF-8 man -l "$manual" 2>/dev/null | col -b)"
for heading in NAME SYNOPSIS DESCRIPTION OPTIONS ENVIRONMENT FILES "EXIT STATUS"; do
  grep -qx "$heading" <<<"$page" || fail "the manual page has no $heading"
done
for variable in QWERTONE_SOUNDFONT QWERTONE_RECOVERY_INTERVAL_MS XDG_CONFIG_HOME XDG_STATE_HOME JACK_DEFAULT_SERVER; do
  grep -qw "$variable" <<<"$page" || fail "the manual page does not name $variable"
done
grep -q "qwertone $version" <<<"$page" || fail "the manual page is not of version $version"

echo "== the packaged program"
program="$tree/usr/bin/qwertone"
shown="$("$program" --version)"
[ "$shown" = "qwertone $version" ] || fail "--version shows '$shown', the package is $version"
help="$("$program" --help)"
# Every option that --help lists has its paragraph in the manual page: a line that starts with
# it (after any other names of the option), as "-h, --help" does.
for option in $(grep -oE '(^|[ ,])--?[a-z][a-z-]*' <<<"$help" | tr -d ' ,' | sort -u); do
  grep -qE "^ {7}(--?[a-z][a-z-]*, )*$option(,? .*)?$" <<<"$page" || fail "the manual page does not describe $option"
done
echo "package check: $(basename "$deb") is complete"
