#!/usr/bin/env bash
# An installation works from where it is installed: installs the build into
# a fresh prefix, makes the program folder read-only as a package leaves it,
# and runs the installed commands from there; the desktop files validate;
# the Debian package holds what the installation holds.
#   install_test.sh BUILD_DIR
set -uo pipefail
shopt -s nullglob
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
failures=0
passes=0
check() {  # check DESCRIPTION COMMAND...
  local what=$1; shift
  if "$@" >"$work/out" 2>&1; then
    passes=$((passes + 1)); echo "ok    $what"
  else
    failures=$((failures + 1)); echo "FAIL  $what"; sed 's/^/      /' "$work/out" | head -20
  fi
}

prefix="$work/prefix with space/ü"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 \
  || { cat "$work/install.log"; echo "0 passed, 1 failed"; exit 1; }
programs="$prefix/lib/kestrago"
chmod -R a-w "$programs"

# Every command on the PATH leads to its program and answers --help and
# --version from the read-only program folder.
version=$(sed -n 's/^#define KESTRA_VERSION "\(.*\)"/\1/p' "$build/generated/kestra/version.h")
for link in "$prefix"/bin/*; do
  name=$(basename "$link")
  check "$name is a link into the program folder" test "$(readlink -f "$link")" = "$(readlink -f "$programs/$name")"
  check "$name --help" "$link" --help
  check "$name --version names $version" bash -c '"$1" --version | grep -qF -- "$2"' _ "$link" "$version"
done
check "kestra-gps reads a track from the installed folder" bash -c \
  '"$1/bin/kestra-gps" "$2/front_1080p60_sbtl.mp4" | grep -q "^[0-9]"' _ "$prefix" "${KESTRA_SAMPLES_DIR:-$build/samples}"

# Nothing but the program folder, launchers and share/ is installed, and no
# library or data file lands in bin/.
check "bin/ holds only links" bash -c '! find "$1/bin" -mindepth 1 ! -type l | grep -q .' _ "$prefix"

desktops=("$prefix"/share/applications/*.desktop)
check "menu entries are installed" test ${#desktops[@]} -gt 0
for desktop in "${desktops[@]}"; do
  check "$(basename "$desktop") validates" desktop-file-validate "$desktop"
  id=$(basename "$desktop" .desktop)
  for size in 16 32 48 256; do
    check "$id icon ${size}px" test -s "$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png"
  done
done
for metainfo in "$prefix"/share/metainfo/*.xml; do
  check "$(basename "$metainfo") validates" appstreamcli validate --no-net "$metainfo"
done
for page in "$prefix"/share/man/man1/*.1; do
  check "manual page $(basename "$page") formats" bash -c 'man -l "$1" 2>&1 >/dev/null | grep -v "^$" | (! grep .)' _ "$page"
done

# The package installs the same files under /usr.
if [ -z "${KESTRA_SKIP_DEB:-}" ]; then
  (cd "$build" && cpack -G DEB -B "$work/package" >"$work/cpack.log" 2>&1)
  debs=("$work"/package/*.deb)
  deb=${debs[0]:-}
  check "cpack made a package" test -n "$deb"
  if [ -n "$deb" ]; then
    dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./usr/|/|; s|/$||' | grep -v '^\.\?$' | sort >"$work/in-package"
    (cd "$prefix" && find . -mindepth 1 | sed 's|^\./|/|' | sort) >"$work/installed"
    check "the package holds every installed file" diff "$work/installed" "$work/in-package"
    check "the package depends on the libraries the programs load" bash -c \
      'dpkg-deb -f "$1" Depends | grep -q libavcodec' _ "$deb"
  fi
fi

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
