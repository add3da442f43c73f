#!/usr/bin/env bash
# The main job: makes the demo recordings, shows what they hold, then opens
# the player, kestrago, with the demo recordings in its playlist, playing the
# 2880 x 2880 one unwarped in four views (the demo camera looks at the sky:
# face up). With a display it runs until the
# user closes it; without one it plays under a private Xvfb and saves a
# screenshot of the whole main window.
set -euo pipefail
build=${1:-build}
scripts=$(cd "$(dirname "$0")" && pwd)
demo="$build/demo"
"$build/tools/kestra-samplegen" --set demo --if-stale "$demo"

echo
echo "Sample recordings in $(cd "$demo" && pwd):"
describe() {
  ffprobe -v error -show_format -show_streams -of json "$1" | python3 -c '
import json, sys
info = json.load(sys.stdin)
parts = ["%.1f s" % float(info["format"]["duration"])]
for s in info["streams"]:
    kind = s.get("codec_type")
    if kind == "video":
        parts.append("%s %sx%s %s fps" % (s["codec_name"], s["width"], s["height"], s["avg_frame_rate"].split("/")[0]))
    elif kind == "audio":
        parts.append("%s %s Hz" % (s["codec_name"], s["sample_rate"]))
    elif kind == "subtitle":
        parts.append("subtitle track")
print(", ".join(parts))'
}

while read -r name; do
  path="$demo/$name"
  case "$name" in
    *.mp4|*.MP4|*.ts) printf '  %-30s %s\n' "$name" "$(describe "$path")" ;;
    *) printf '  %-30s %s bytes\n' "$name" "$(stat -c %s "$path")" ;;
  esac
done <"$demo/samples.txt"

player="$build/bin/kestrago"
recording="$demo/front_2880p30.mp4"
# The 2880 x 2880 recording first: it is the one that plays.
recordings=("$recording")
while read -r name; do
  case "$name" in
    front_2880p30.mp4) ;;
    *.mp4|*.MP4|*.ts) recordings+=("$(cd "$demo" && pwd)/$name") ;;
  esac
done <"$demo/samples.txt"
recordings[0]="$(cd "$demo" && pwd)/front_2880p30.mp4"
# The demo opens the player, not its weekly update check: the update address
# in version.cfg is a placeholder that no server answers. A fresh
# "tstamp.qvt" (UTC broken-down time, eight little-endian 16-bit fields)
# tells the player it checked just now.
python3 - "$build/bin/tstamp.qvt" <<'PY'
import datetime, struct, sys
now = datetime.datetime.now(datetime.timezone.utc)
with open(sys.argv[1], "wb") as stamp:
    stamp.write(struct.pack("<8H", now.year, now.month, now.isoweekday() % 7, now.day, now.hour, now.minute,
                            now.second, now.microsecond // 1000))
PY
shots="$build/screenshots"
mkdir -p "$shots"
shots=$(cd "$shots" && pwd)
# The engine's own diagnostics (calibration dump, mesh builds) go to a log.
log="$shots/kestrago.log"
echo
if [ -n "${DISPLAY:-}" ]; then
  echo "KestraGo plays $(basename "$recording") in four views; the other demo recordings are in its playlist."
  echo "Drag to turn a view, wheel to zoom; the buttons below the picture switch faces and layouts (log: $log)."
  "$player" --face up "${recordings[@]}" >"$log" 2>&1
else
  shot="$shots/kestrago.png"
  echo "No display: KestraGo plays $(basename "$recording") in four views under Xvfb for a screenshot."
  if ! KESTRA_MESSAGEBOX=stderr "$scripts/run-with-display.sh" "$player" --face up --screenshot "$shot" --after 6 \
      "${recordings[@]}" >"$log" 2>&1; then
    echo "kestrago failed; its log: $log" >&2
    exit 1
  fi
  echo "Screenshot: $shot"
fi
