#!/bin/sh
# Seeds for every fuzzer, one folder each under OUTPUT-FOLDER: tiny
# generated recordings per GPS carrier and the hand-made malformed files of
# hand_seeds.py for the GPS readers; text_seeds.py for the suite's own
# file formats.
# usage: make-seeds.sh PATH/TO/kestra-samplegen OUTPUT-FOLDER
set -eu
samplegen=$1
out=$2
here=$(dirname "$0")
gps=$out/gps_fuzzer
work=$out/work
mkdir -p "$gps" "$work/SEEDA"
# Two seconds: each GPS block of the 'gps ' carrier takes 32 KiB.
common="--size 64x64 --fps 2 --seconds 2 --no-audio"
"$samplegen" $common --gps box "$gps/box.mp4"
"$samplegen" $common --gps sbtl "$gps/sbtl_generated.mp4"
"$samplegen" $common --gps ts "$gps/generated.ts"
"$samplegen" $common --gps sidecar "$work/SEEDA/rec.mp4"
cp "$work/SEEDG/rec.gps" "$gps/generated.gps"
rm -rf "$work"
python3 "$here/hand_seeds.py" "$gps"
python3 "$here/text_seeds.py" "$here/../.." "$out"
# The playlist's stored files: a few written by hand.
mkdir -p "$out/playlist_fuzzer"
cp "$here"/playlist_seeds/* "$out/playlist_fuzzer/"
