#!/usr/bin/env bash
# Short audio files whose content alone names their type.
set -euo pipefail
rm -f tone.flac tone.ts
sox -n -r 8000 -c 1 tone.flac synth 0.05 sine 440
ffmpeg -loglevel error -f lavfi -i "sine=d=0.02:sample_rate=8000" -c:a mp2 -b:a 32k -f mpegts tone.ts
