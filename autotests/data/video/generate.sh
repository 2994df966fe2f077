#!/usr/bin/env bash
# Makes the video fixtures from ffmpeg's built-in test source: one second of a
# 64x48 picture at 25 frames per second, at a tiny bit rate, in every container
# the video extractor serves, with the container's tags set on the command line.
# Needs ffmpeg, and mkvtoolnix for muxed.mkv.
set -euo pipefail
cd "$(dirname "$0")"

src=(-f lavfi -i testsrc=size=64x48:rate=25 -t 1)
pre=(-y -hide_banner -loglevel error)
out=(-fflags +bitexact)
tags=(-metadata title="Test Pattern"
      -metadata artist="Velmora Tests"
      -metadata album="Fixtures"
      -metadata genre="Documentary"
      -metadata date=2019
      -metadata comment="A comment"
      -metadata copyright="Copyleft 2019"
      -metadata description="A short description")

# MP4 with H.264, every tag and a creation time.
ffmpeg "${pre[@]}" "${src[@]}" "${out[@]}" -c:v libx264 -preset ultrafast -b:v 20k -pix_fmt yuv420p \
    "${tags[@]}" -metadata creation_time=2021-03-04T05:06:07Z sample.mp4

# QuickTime with H.264 and non-square pixels (2:1), so the display aspect differs
# from width/height. (MPEG-4 part 2 in QuickTime keeps its dimensions only in the
# coded stream, which the extractor does not decode.)
ffmpeg "${pre[@]}" "${src[@]}" "${out[@]}" -vf setsar=2/1 -c:v libx264 -preset ultrafast -b:v 20k \
    -pix_fmt yuv420p -f mov \
    -metadata title="QuickTime Pattern" -metadata creation_time=2020-12-31T23:59:58Z sample.mov

# Matroska with a video and an audio stream; the audio stream comes first so that
# the extractor has to look for the video stream.
ffmpeg "${pre[@]}" -f lavfi -i sine=frequency=440:sample_rate=8000 "${src[@]}" "${out[@]}" \
    -map 0:a -map 1:v -t 1 -c:a libvorbis -q:a 0 -c:v mpeg4 -b:v 20k \
    "${tags[@]}" -metadata creation_time=2018-07-08T09:10:11Z sample.mkv

# WebM with VP8.
ffmpeg "${pre[@]}" "${src[@]}" "${out[@]}" -c:v libvpx -b:v 20k -deadline realtime \
    -metadata title="WebM Pattern" -metadata artist="Velmora Tests" sample.webm

# AVI (RIFF INFO tags).
ffmpeg "${pre[@]}" "${src[@]}" "${out[@]}" -c:v mpeg4 -b:v 20k "${tags[@]}" sample.avi

# MPEG transport stream with H.264: no dimensions in any header, only in the
# stream's sequence parameters.
ffmpeg "${pre[@]}" "${src[@]}" "${out[@]}" -c:v libx264 -preset ultrafast -b:v 20k -pix_fmt yuv420p sample.ts

# Ogg Theora (comments on the Theora stream).
ffmpeg "${pre[@]}" "${src[@]}" "${out[@]}" -c:v libtheora -b:v 20k "${tags[@]}" sample.ogv

# Flash video with H.264 (Sorenson Spark, too, keeps its dimensions only in the
# coded stream).
ffmpeg "${pre[@]}" "${src[@]}" "${out[@]}" -c:v libx264 -preset ultrafast -b:v 20k -pix_fmt yuv420p \
    -metadata title="Flash Pattern" sample.flv

# Windows Media (ASF) with WMV 8.
ffmpeg "${pre[@]}" "${src[@]}" "${out[@]}" -c:v wmv2 -b:v 20k "${tags[@]}" sample.wmv

# Windows Media with a WMA track and the ASF header's other fields: an author and an
# album artist, composer, publisher (WM/AlbumArtist, WM/Composer, WM/Publisher), and
# the description in the content description object, and the file properties' creation
# date (written only without +bitexact).
ffmpeg "${pre[@]}" "${src[@]}" -f lavfi -i sine=frequency=440:sample_rate=22050 -t 1 -ac 2 \
    -c:v wmv2 -b:v 20k -c:a wmav2 -b:a 32k -metadata creation_time=2020-06-07T08:09:10Z \
    -metadata title="Windows Pattern" -metadata author="Velmora Tests" -metadata album="Fixtures" \
    -metadata album_artist="Velmora Ensemble" -metadata composer="A. Composer" \
    -metadata publisher="Velmora Press" -metadata copyright="Copyleft 2020" -metadata date=2020 \
    -metadata genre="Documentary" -metadata comment="An ASF description" tagged.wmv

# MP4 with a 16x16 cover picture beside the video and a full release date.
cover=$(mktemp --suffix=.png)
trap 'rm -f "$cover"' EXIT
ffmpeg "${pre[@]}" -f lavfi -i color=c=red:size=16x16 -frames:v 1 "$cover"
ffmpeg "${pre[@]}" -i "$cover" "${src[@]}" "${out[@]}" -map 0 -map 1 -c:v:0 png -disposition:v:0 attached_pic \
    -c:v:1 libx264 -preset ultrafast -b:v 20k -pix_fmt yuv420p \
    -metadata title="Covered Pattern" -metadata date=2017-05-06 sample-cover.mp4

# MP4 with a stereo AAC track beside the video, and the muxer's own name in its
# "\251too" atom (written only without +bitexact).
ffmpeg "${pre[@]}" "${src[@]}" -f lavfi -i sine=frequency=440:sample_rate=22050 -t 1 -ac 2 \
    -c:v libx264 -preset ultrafast -b:v 20k -pix_fmt yuv420p -c:a aac -b:a 24k tracks.mp4

# MPEG-1 program stream, as DVDs and old cameras make them (MPEG-1 video, MP2 audio).
ffmpeg "${pre[@]}" "${src[@]}" -f lavfi -i sine=frequency=440:sample_rate=32000 -t 1 -ac 2 "${out[@]}" \
    -c:v mpeg1video -b:v 64k -c:a mp2 -b:a 64k -f mpeg sample.mpg

# Music in the video containers: WebM with Opus, Matroska audio with Vorbis.
ffmpeg "${pre[@]}" -f lavfi -i sine=frequency=440:sample_rate=48000 -t 1 "${out[@]}" \
    -c:a libopus -b:a 8k -metadata title="Only a Tone" music.webm
ffmpeg "${pre[@]}" -f lavfi -i sine=frequency=440:sample_rate=8000 -t 1 "${out[@]}" \
    -c:a libvorbis -q:a 0 -metadata title="Matroska Tone" music.mka

# Matroska whose segment information names another writing application than its
# muxer (needs mkvtoolnix): FFmpeg hands on only the muxer.
ffmpeg "${pre[@]}" "${src[@]}" "${out[@]}" -c:v mpeg4 -b:v 20k -metadata title="Cut Pattern" muxed.mkv
mkvpropedit -q muxed.mkv --tags all: --edit info --set "writing-application=Velmora Cutter 1.0"

# Two fuzzer's finds, remade by hand from tracks.mp4. MediaInfoLib 23.04 loops for
# minutes over a sample-to-time table claiming 0xff000000 entries in its 24 bytes,
# and allocates gigabytes for an edit list claiming 0x1b8a01e2 entries in 28: the
# helper must answer with an error at its CPU or memory limit.
python3 - <<'PY'
data = bytearray(open('tracks.mp4', 'rb').read())
table = data.index(b'stts')
data[table + 8:table + 12] = b'\xff\x00\x00\x00'  # the entry count
open('hostile/looping-sample-table.mp4', 'wb').write(data)
data = bytearray(open('tracks.mp4', 'rb').read())
edits = data.index(b'elst')
data[edits + 8:edits + 12] = b'\x1b\x8a\x01\xe2'  # the entry count
open('hostile/huge-edit-list.mp4', 'wb').write(data)
PY
