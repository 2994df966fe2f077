#!/usr/bin/env bash
# Makes the audio fixtures: a second or less of quiet low-rate sine, tagged with
# Debian's own tools. Needs ffmpeg, ImageMagick, flac (metaflac), vorbis-tools
# (vorbiscomment, oggenc), lame, opus-tools (opusenc), atomicparsley, wavpack,
# musepack-tools (mpcenc), python3, g++
# and libtag1-dev (for tagtool.cpp, which writes the few ID3v2 frames that no
# command-line tagger here can). The outputs are committed; CI never runs this.
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }
sine() { ff -f lavfi -i "sine=frequency=440:sample_rate=$1:duration=$2" -af volume=0.2 "${@:3}"; }

# Pictures: a 4x4 red PNG as front cover and a 4x4 blue JPEG as back cover.
convert -size 4x4 xc:red -strip cover-front.png
convert -size 4x4 xc:blue -strip -quality 50 cover-back.jpg

# MP3, ID3v2.4: text frames and ReplayGain TXXX frames from ffmpeg, with the two pictures
# as APIC frames; lyrics, musician credits, a player's private comment and a popularimeter
# added by tagtool.
g++ -O1 -o "$work/tagtool" tagtool.cpp $(pkg-config --cflags --libs taglib)
sine 8000 1 -c:a libmp3lame -b:a 16k -ac 1 -id3v2_version 0 -map_metadata -1 "$work/plain.mp3"
ff -i "$work/plain.mp3" -i cover-front.png -i cover-back.jpg -map 0 -map 1 -map 2 -c copy \
    -id3v2_version 4 -write_xing 1 \
    -metadata title="Test Tone" -metadata artist="Ann Example" -metadata album="Fixtures" \
    -metadata album_artist="Various Artists" -metadata composer="Carl Composer; Cora Composer" \
    -metadata genre="Electronic" -metadata date="2021" -metadata track="3/12" \
    -metadata disc="1/2" -metadata comment="A short comment" -metadata copyright="2021 Example Records" \
    -metadata TEXT="Lyle Lyricist" -metadata TPE3="Connie Conductor" \
    -metadata REPLAYGAIN_TRACK_GAIN="-6.50 dB" -metadata REPLAYGAIN_TRACK_PEAK="0.988" \
    -metadata REPLAYGAIN_ALBUM_GAIN="-7.25 dB" -metadata REPLAYGAIN_ALBUM_PEAK="1.000" \
    -metadata:s:v:0 comment="Cover (front)" -metadata:s:v:1 comment="Cover (back)" \
    tagged.mp3
"$work/tagtool" tagged.mp3 "LYRICS=La la la" "PERFORMER:PIANO=Pia Player" "ARRANGER=Arno Arranger" \
    "LABEL=Example Label" "COMPILATION=1" \
    "COMMENT:ITUNNORM= 00000A2B 00000A2B" --popm=196

# MP3 with an ID3v2.3 tag whose involved-people list (IPLS) names an instrument, a role
# outside TagLib's table, beside an arranger.
cp "$work/plain.mp3" ipls.mp3
"$work/tagtool" ipls.mp3 "TITLE=Credits" --ipls="drum:Dan Drummer" --ipls="arranger:Arno Arranger" --v3

# MP3 without any tag, to show what is reported from the stream alone.
cp "$work/plain.mp3" untagged.mp3

# FLAC: every Vorbis comment field that the plug-in maps, two artists and two genres as
# repeated fields, and both pictures as picture blocks.
sine 8000 1 -c:a flac -ac 1 -sample_fmt s16 "$work/plain.flac"
cp "$work/plain.flac" tagged.flac
metaflac --remove-all-tags \
    --set-tag="TITLE=Test Tone" --set-tag="ARTIST=Ann Example" --set-tag="ARTIST=Bob Sample" \
    --set-tag="ALBUM=Fixtures" --set-tag="ALBUMARTIST=Various Artists" \
    --set-tag="COMPOSER=Carl Composer" --set-tag="LYRICIST=Lyle Lyricist" \
    --set-tag="GENRE=Electronic" --set-tag="GENRE=Ambient" --set-tag="DATE=2021-05-03" \
    --set-tag="TRACKNUMBER=3" --set-tag="TRACKTOTAL=12" --set-tag="DISCNUMBER=1" \
    --set-tag="COMMENT=A short comment" --set-tag="PERFORMER=Pia Player" \
    --set-tag="ENSEMBLE=Example Ensemble" --set-tag="ARRANGER=Arno Arranger" \
    --set-tag="CONDUCTOR=Connie Conductor" --set-tag="OPUS=27" --set-tag="LABEL=Example Label" \
    --set-tag="COMPILATION=1" --set-tag="LICENSE=CC BY 4.0" --set-tag="LYRICS=La la la" \
    --set-tag="PUBLISHER=Example Publishing" --set-tag="COPYRIGHT=2021 Example Records" \
    --set-tag="LOCATION=Studio B" --set-tag="DESCRIPTION=A tone for tests" --set-tag="RATING=80" \
    --set-tag="REPLAYGAIN_TRACK_GAIN=-6.50 dB" --set-tag="REPLAYGAIN_TRACK_PEAK=0.988" \
    --set-tag="REPLAYGAIN_ALBUM_GAIN=-7.25 dB" --set-tag="REPLAYGAIN_ALBUM_PEAK=1.000" \
    --import-picture-from="3|image/png|front|4x4x24|cover-front.png" \
    --import-picture-from="4|image/jpeg|back|4x4x24|cover-back.jpg" \
    tagged.flac

# Ogg Vorbis: a few comments and the front cover as a METADATA_BLOCK_PICTURE comment.
sine 8000 1 -c:a libvorbis -q:a 0 -ac 1 -map_metadata -1 "$work/plain.ogg"
picture_block=$(python3 - cover-front.png <<'PY'
import base64, struct, sys
data = open(sys.argv[1], 'rb').read()
mime, desc = b'image/png', b'front'
block = struct.pack('>I', 3) + struct.pack('>I', len(mime)) + mime + struct.pack('>I', len(desc)) + desc
block += struct.pack('>IIIII', 4, 4, 24, 0, len(data)) + data
print(base64.b64encode(block).decode())
PY
)
vorbiscomment -w -t "TITLE=Test Tone" -t "ARTIST=Ann Example" -t "ALBUM=Fixtures" \
    -t "GENRE=Ambient" -t "DATE=2019" -t "TRACKNUMBER=5" \
    -t "METADATA_BLOCK_PICTURE=$picture_block" "$work/plain.ogg" tagged.ogg

# Opus and Speex in Ogg: comments from ffmpeg.
sine 48000 0.5 -c:a libopus -b:a 8k -ac 1 -metadata title="Opus Tone" -metadata artist="Ann Example" \
    -metadata date=2020 tagged.opus
sine 8000 1 -c:a libspeex -ac 1 -metadata title="Speex Tone" -metadata artist="Ann Example" tagged.spx

# MP4/M4A (AAC): iTunes atoms, ReplayGain as a freeform atom and the front cover.
sine 8000 1 -c:a aac -b:a 16k -ac 1 -map_metadata -1 "$work/plain.m4a"
AtomicParsley "$work/plain.m4a" --output tagged.m4a --title "Test Tone" --artist "Ann Example" \
    --album "Fixtures" --albumArtist "Various Artists" --composer "Carl Composer" \
    --genre "Electronic" --year 2018 --tracknum 7/9 --disk 2/3 --comment "A short comment" \
    --copyright "2021 Example Records" --compilation true --lyrics "La la la" \
    --rDNSatom "-6.50 dB" name=replaygain_track_gain domain=com.apple.iTunes \
    --artwork cover-front.png >/dev/null

# WAV with a RIFF INFO list, AIFF with an ID3v2 chunk carrying the front cover.
sine 8000 0.5 -c:a pcm_u8 -metadata title="Wave Tone" -metadata artist="Ann Example" \
    -metadata genre="Ambient" -metadata date=2017 -metadata comment="A short comment" tagged.wav
ff -f lavfi -i "sine=frequency=440:sample_rate=8000:duration=0.5" -i cover-front.png -map 0 -map 1 \
    -c:a pcm_s16be -c:v copy -write_id3v2 1 -metadata title="Aiff Tone" -metadata artist="Ann Example" \
    -metadata:s:v comment="Cover (front)" tagged.aiff

# WavPack and Musepack with APEv2 tags.
sine 8000 0.5 -c:a pcm_s16le "$work/plain8k.wav"
wavpack -q -y -w "Title=Pack Tone" -w "Artist=Ann Example" -w "Year=2016" -w "Track=2/4" \
    -w "Replaygain_Track_Gain=+1.25 dB" --write-binary-tag "Cover Art (Back)=@cover-back.jpg" \
    "$work/plain8k.wav" -o tagged.wv
sine 44100 0.5 -c:a pcm_s16le "$work/plain44k.wav"
mpcenc --silent --overwrite --quality 0 --title "Muse Tone" --artist "Ann Example" --genre "Ambient" \
    --year 2015 "$work/plain44k.wav" tagged.mpc

# WMA (ASF) with its attribute tags.
sine 8000 1 -c:a wmav2 -b:a 24k -ac 1 -metadata title="Windows Tone" -metadata artist="Ann Example" \
    -metadata album="Fixtures" -metadata genre="Ambient" -metadata WM/Year=2014 \
    -metadata WM/TrackNumber=4 tagged.wma

# TrueAudio, with an ID3v2 tag from tagtool (ffmpeg writes APEv2, which TagLib does not
# read in TTA files).
sine 8000 0.5 -c:a tta -ac 1 -fflags +bitexact -map_metadata -1 "$work/plain.tta"
cp "$work/plain.tta" tagged.tta
"$work/tagtool" tagged.tta "TITLE=True Tone" "ARTIST=Ann Example" "DATE=2013"

# Tracker modules (MOD, S3M, IT, XM), written byte by byte: no tool here saves them;
# and a MOD without its signature, which counts as unreadable.
python3 trackers.py

# Straight from the encoders' own command-line tools, which name themselves: LAME in
# its Info header (no ID3 tag), oggenc in the Vorbis vendor string with a nominal
# rate of 64 kbit/s, opusenc in an ENCODER comment beside libopus's vendor string.
sine 8000 1 -ac 1 -c:a pcm_s16le -fflags +bitexact -map_metadata -1 "$work/mono8k.wav"
sine 44100 1 -ac 2 -c:a pcm_s16le -fflags +bitexact -map_metadata -1 "$work/stereo44k.wav"
lame --quiet -b 32 "$work/mono8k.wav" lame.mp3
oggenc -Q -q 0 -o oggenc.ogg "$work/stereo44k.wav"
opusenc --quiet "$work/mono8k.wav" opusenc.opus

# A click of 40 ms: rounded to whole seconds it would last none.
sine 8000 0.04 -c:a pcm_u8 -fflags +bitexact -map_metadata -1 click.wav

# A WAV cut short in its data chunk: its header still says 11025 Hz, two channels.
sine 11025 1 -ac 2 -c:a pcm_s16le -fflags +bitexact -map_metadata -1 "$work/stereo11k.wav"
head -c 3000 "$work/stereo11k.wav" > cut.wav

# fuzz/: inputs found by the fuzz target (fuzz/run.sh audio_fuzzer), kept as they were
# found minus the leading type byte; no tool makes them.
