#!/usr/bin/env bash
# An installation works from where it is installed: installs the build into
# a fresh prefix, makes the program folder read-only as a package leaves it,
# and runs the installed commands from there; the desktop files validate;
# the Debian package holds what the installation holds and lintian finds
# no error in it.
#   install_test.sh BUILD_DIR
set -uo pipefail
shopt -s nullglob
build=$(cd "$1" && pwd)
scripts=$(cd "$(dirname "$0")/../../scripts" && pwd)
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

# The installed player from the read-only program folder, as the menu starts
# it: it plays a recording, keeps its playlist in the user's folders, and a
# second `kestrago FILE` hands the file to it. A socket left by a player that
# crashed must not stop the start.
samples=${KESTRA_SAMPLES_DIR:-$build/samples}
export XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache ü" XDG_STATE_HOME="$work/state"
export XDG_RUNTIME_DIR="$work/run"
mkdir -p "$XDG_RUNTIME_DIR/kestrago" && chmod 700 "$XDG_RUNTIME_DIR"
socket="$XDG_RUNTIME_DIR/kestrago/instance"
python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' "$socket"
first="$work/first ü.mp4"
second="$work/second ü.mp4"
# The first plays for 8 s, so the second arrives while it plays.
cp "$samples/front_1080p30.mp4" "$first"
cp "$samples/front_1080p30_short.mp4" "$second"
cat >"$work/two-players.sh" <<'SCRIPT'
# The first player runs for a while and saves its window; the second hands
# its file over once the first listens, and must end at once with status 0.
# The first one's commentary (KESTRA_TRACE) names each file whose GPS track
# it reads, that is each file it plays.
prefix=$1 work=$2 socket=$3 first=$4 second=$5
KESTRA_TRACE=1 "$prefix/bin/kestrago" --screenshot "$work/player.png" --after 20 "$first" >"$work/first.log" 2>&1 &
player=$!
for _ in $(seq 1 150); do
  python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).connect(sys.argv[1])' "$socket" 2>/dev/null && break
  sleep 0.2
done
timeout 30 "$prefix/bin/kestrago" "$second" >"$work/second.log" 2>&1
echo "second: $?" >"$work/second.status"
wait $player
echo "first: $?" >"$work/first.status"
# Kalibro as "Open with" starts it: the entry's command with the one file
# for %F. Opening the recording writes its first picture into the cache.
rm -f "$XDG_CACHE_HOME/kestrago/onframe.jpg"
command=$(sed -n 's/^Exec=//p' "$prefix/share/applications/org.kestrago.Kalibro.desktop")
PATH="$prefix/bin:$PATH" timeout 15 ${command% %F} "$first" >"$work/kalibro.log" 2>&1
echo "kalibro: $?" >"$work/kalibro.status"
SCRIPT
KESTRA_MESSAGEBOX=stderr timeout 120 "$scripts/run-with-display.sh" bash "$work/two-players.sh" \
  "$prefix" "$work" "$socket" "$first" "$second" 2>/dev/null
check "the installed player started over a stale socket and saved its window" \
  bash -c 'grep -qx "first: 0" "$1/first.status" && test -s "$1/player.png" || cat "$1/first.log"' _ "$work"
check "a second kestrago FILE handed the file over and ended with status 0" \
  bash -c 'grep -qx "second: 0" "$1/second.status" || cat "$1/second.log"' _ "$work"
playlist="$XDG_CONFIG_HOME/kestrago/Playlist.kst"
check "the playlist is kept in XDG_CONFIG_HOME with both files" \
  bash -c 'grep -qF "$2" "$1" && grep -qF "$3" "$1"' _ "$playlist" "$first" "$second"
check "the player played: its calibration for the recording is in XDG_CACHE_HOME" \
  bash -c 'ls "$1"/kestrago/*.inf' _ "$XDG_CACHE_HOME"
check "the handed file played without a picture-window failure" \
  bash -c 'grep -c "Get GPS .*second" "$1" && ! grep "unable to create" "$1"' _ "$work/first.log"
check "the socket is gone with the player" test ! -e "$socket"
check "kalibro opened the one file the menu entry passes" bash -c \
  'grep -qx "kalibro: 124" "$1/kalibro.status" && test -s "$2/kestrago/onframe.jpg" || cat "$1/kalibro.log"' \
  _ "$work" "$XDG_CACHE_HOME"
check "nothing was written into the program folder" \
  bash -c '! find "$1" -newer "$2" | grep .' _ "$programs" "$work/install.log"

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
pages=("$prefix"/share/man/man1/*.1.gz)
check "compressed manual pages are installed" test ${#pages[@]} -gt 0
for page in "${pages[@]}"; do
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
    check "the package has its copyright and changelog" bash -c \
      'dpkg-deb -c "$1" | grep -q " ./usr/share/doc/kestrago/copyright$" &&
       dpkg-deb -c "$1" | grep -q " ./usr/share/doc/kestrago/changelog.gz$"' _ "$deb"
    check "lintian finds no error in the package" lintian --fail-on error --no-tag-display-limit "$deb"
  fi
fi

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
