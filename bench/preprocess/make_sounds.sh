#!/bin/sh
# Generates the test sounds of the voice preprocessing benchmarks into the folder given as $1:
# clean speech (speech.wav), white noise (white.wav) and babble-like noise (babble.wav: six
# synthetic talkers with different voices, pitches and speeds, started at different times), all
# 16000 Hz; and for the whole engine at the capture rate, 44100 Hz: speech_44k.wav, white_44k.wav
# and pink_44k.wav. All files are mono, 16-bit, and as long as the speech.
set -eu

out="${1:?usage: make_sounds.sh <output folder>}"
mkdir -p "$out"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

to_16k() { ffmpeg -loglevel error -y -i "$1" -ar 16000 -ac 1 -sample_fmt s16 "$2"; }

speech_text="The quick brown fox jumps over the lazy dog. She sells sea shells by the sea shore,
and the shells she sells are surely sea shells. Tonight we are live again: thank you all for
coming, send your questions and I will answer them one by one. The weather was lovely today,
so we walked along the river and watched the boats go by until the sun went down."
espeak-ng -v en-us -s 150 -p 45 -w "$tmp/speech_raw.wav" "$speech_text"
to_16k "$tmp/speech_raw.wav" "$out/speech.wav"
duration="$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$out/speech.wav")"
ffmpeg -loglevel error -y -i "$tmp/speech_raw.wav" -ar 44100 -ac 1 -sample_fmt s16 \
    "$out/speech_44k.wav"
for color in white pink; do
    ffmpeg -loglevel error -y -f lavfi -i "anoisesrc=color=$color:amplitude=0.3:seed=17:r=44100" \
        -t "$duration" -ac 1 -sample_fmt s16 "$out/${color}_44k.wav"
done

ffmpeg -loglevel error -y -f lavfi -i "anoisesrc=color=white:amplitude=0.3:seed=11:r=16000" \
    -t "$duration" -ac 1 -sample_fmt s16 "$out/white.wav"

babble_text="Did you see the game last night? I think we should order more of those chairs.
My sister moved to another city and started a new job at the hospital there. Could you pass me
the menu please, I have not decided yet. We will meet again next week to finish the plan."
inputs=""
mix=""
i=0
for voice in en-us+m3 en-gb+f2 en-us+f4 en-gb-scotland+m1 en-029+m5 en-us+f1; do
    espeak-ng -v "$voice" -s $((130 + 12 * i)) -p $((30 + 9 * i)) -w "$tmp/talker$i.wav" \
        "$babble_text $babble_text $babble_text"
    delay_ms=$((i * 700))
    inputs="$inputs -i $tmp/talker$i.wav"
    mix="$mix[$i:a]adelay=${delay_ms},aresample=16000[t$i];"
    i=$((i + 1))
done
# shellcheck disable=SC2086
ffmpeg -loglevel error -y $inputs -filter_complex \
    "${mix}[t0][t1][t2][t3][t4][t5]amix=inputs=6:normalize=0,volume=0.5" \
    -t "$duration" -ar 16000 -ac 1 -sample_fmt s16 "$out/babble.wav"
