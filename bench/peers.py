#!/usr/bin/env python3
"""bench/peers.py VELMORA LIST: compares what velmora reads from the files named in
LIST (one path a line) with what exiftool, ffprobe, mediainfo and pdfinfo read,
field by field over the vocabulary, and prints per family how many of the fields
some peer reports velmora reports too, and how often it agrees with a peer where
both report one. With --details it also lists every field missed or disputed.

Needs exiftool (libimage-exiftool-perl, with libarchive-zip-perl for OpenDocument),
ffmpeg (ffprobe), mediainfo, poppler-utils (pdfinfo) and gettext (msgfmt, the
peer for catalogue statistics). VELMORA is the tool,
run as "VELMORA extract --json FILE...".
"""
import json
import os
import re
import subprocess
import sys
from collections import defaultdict

FAMILIES = {
    'image': ('jpg', 'jpeg', 'png', 'tif', 'tiff', 'webp', 'heic', 'avif', 'dng'),
    'audio': ('mp3', 'flac', 'ogg', 'oga', 'opus', 'spx', 'm4a', 'wav', 'aiff', 'wv', 'mpc', 'wma', 'mka'),
    'video': ('mp4', 'mov', 'mkv', 'webm', 'avi', 'ts', 'ogv', 'flv', 'wmv', 'mpg', 'mpeg', 'vob'),
    'document': ('pdf', 'odt', 'ott', 'ods', 'ots', 'odp', 'otp', 'odg', 'otg', 'docx', 'xlsx', 'pptx', 'epub'),
    'po': ('po', 'pot'),
}

# exiftool tag (group stripped) -> vocabulary property, per family.
EXIFTOOL = {
    'image': {'ImageWidth': 'width', 'ImageHeight': 'height', 'Make': 'manufacturer', 'Model': 'model',
              'Software': 'generator', 'CreatorTool': 'generator', 'Artist': 'author', 'Creator': 'author',
              'Author': 'author', 'Comment': 'comment', 'DateTimeOriginal': 'photoDateTimeOriginal',
              'CreateDate': 'photoDateTimeOriginal', 'ISO': 'photoISOSpeedRatings',
              'WhiteBalance': 'photoWhiteBalance', 'Flash': 'photoFlash', 'Orientation': 'imageOrientation',
              'Title': 'title', 'ImageDescription': 'description', 'Description': 'description',
              'Keywords': 'keywords', 'Subject': 'keywords', 'Copyright': 'copyright', 'Rights': 'copyright',
              'FNumber': 'photoFNumber', 'ExposureTime': 'photoExposureTime', 'FocalLength': 'photoFocalLength',
              'GPSLatitude': 'photoGpsLatitude', 'GPSLongitude': 'photoGpsLongitude'},
    'audio': {'SampleRate': 'sampleRate', 'NumChannels': 'channels', 'AudioChannels': 'channels',
              'NominalBitrate': 'bitRate', 'Vendor': 'generator', 'Encoder': 'generator', 'Title': 'title',
              'Artist': 'artist', 'Album': 'album', 'Genre': 'genre', 'Duration': 'duration'},
    'video': {'ImageWidth': 'width', 'ImageHeight': 'height', 'WritingApp': 'generator', 'MuxingApp': 'generator',
              'Encoder': 'generator', 'Duration': 'duration', 'VideoFrameRate': 'frameRate', 'Title': 'title',
              'AudioChannels': 'channels', 'AudioSampleRate': 'sampleRate'},
    'document': {'Title': 'title', 'Author': 'author', 'Creator': 'generator', 'Producer': 'generator',
                 'Generator': 'generator', 'Subject': 'subject', 'Keywords': 'keywords', 'Keyword': 'keywords',
                 'Language': 'language', 'PageCount': 'pageCount', 'Document-statisticPage-count': 'pageCount',
                 'Document-statisticWord-count': 'wordCount', 'Description': 'description',
                 'Initial-creator': 'author', 'CreateDate': 'creationDate', 'Creation-date': 'creationDate'},
    'po': {},
}
# Tags that carry a document's or a picture's editor, not its author: never mapped.
IGNORED = {'XMP:Creator'}


def family_of(path):
    extension = path.rsplit('.', 1)[-1].lower()
    for family, extensions in FAMILIES.items():
        if extension in extensions:
            return family
    return None


def run_json(command):
    try:
        return json.loads(subprocess.run(command, capture_output=True, text=True, timeout=120).stdout or 'null')
    except (json.JSONDecodeError, subprocess.TimeoutExpired):
        return None


def add(found, prop, value, zero=False):
    if value in (None, '', []) or (value == 0 and not zero) or (isinstance(value, str) and not value.strip()):
        return
    found[prop].append(value)


def from_exiftool(entry, family):
    found = defaultdict(list)
    for key, value in entry.items():
        name = key.split(':', 1)[-1]
        prop = EXIFTOOL[family].get(name)
        # EXIF's own ImageWidth is the thumbnail's; exiftool's File group has the picture's.
        if name in ('ImageWidth', 'ImageHeight') and family == 'image' and not key.startswith(('File:', 'PNG:')):
            continue
        if prop and key not in IGNORED and not key.startswith(('Composite:', 'ICC_Profile:')):
            add(found, prop, value)
    return found


def from_msgfmt(path):
    """msgfmt --statistics as the peer for catalogues."""
    found = defaultdict(list)
    try:
        err = subprocess.run(['msgfmt', '--statistics', '-o', '/dev/null', path], capture_output=True, text=True,
                             timeout=60).stderr
    except subprocess.TimeoutExpired:
        return found
    counts = {kind: int(n) for n, kind in re.findall(r'(\d+) (translated|fuzzy|untranslated)', err)}
    if counts:
        found['translationUnitsWithTranslation'].append(counts.get('translated', 0))
        found['translationUnitsWithDraftTranslation'].append(counts.get('fuzzy', 0))
        found['translationUnitsTotal'].append(sum(counts.values()))
    return found


def from_ffprobe(data):
    found = defaultdict(list)
    if not data:
        return found
    fmt = data.get('format', {})
    add(found, 'duration', float(fmt.get('duration', 0) or 0))
    add(found, 'bitRate', int(fmt.get('bit_rate', 0) or 0))
    tags = {k.lower(): v for k, v in fmt.get('tags', {}).items()}
    for key, prop in (('title', 'title'), ('artist', 'artist'), ('album', 'album'), ('encoder', 'generator')):
        add(found, prop, tags.get(key))
    for stream in data.get('streams', []):
        if stream.get('codec_type') == 'audio':
            add(found, 'sampleRate', int(stream.get('sample_rate', 0) or 0))
            add(found, 'channels', stream.get('channels'))
            add(found, 'bitRate', int(stream.get('bit_rate', 0) or 0))
        if stream.get('codec_type') == 'video' and not stream.get('disposition', {}).get('attached_pic'):
            add(found, 'width', stream.get('width'))
            add(found, 'height', stream.get('height'))
    return found


def from_mediainfo(data):
    found = defaultdict(list)
    for track in ((data or {}).get('media') or {}).get('track', []):
        kind = track.get('@type')
        if kind == 'General':
            add(found, 'duration', float(track.get('Duration', 0) or 0))
            add(found, 'bitRate', int(float(track.get('OverallBitRate', 0) or 0)))
            add(found, 'title', track.get('Title'))
            add(found, 'generator', track.get('Encoded_Application'))
            add(found, 'generator', track.get('Encoded_Library'))
        elif kind == 'Audio':
            add(found, 'sampleRate', int(float(track.get('SamplingRate', 0) or 0)))
            add(found, 'channels', int(track.get('Channels', 0) or 0))
            add(found, 'bitRate', int(float(track.get('BitRate', 0) or 0)))
            add(found, 'generator', track.get('Encoded_Library'))
        elif kind == 'Video':
            add(found, 'width', int(track.get('Width', 0) or 0))
            add(found, 'height', int(track.get('Height', 0) or 0))
            add(found, 'frameRate', float(track.get('FrameRate', 0) or 0))
    return found


def from_pdfinfo(path):
    found = defaultdict(list)
    try:
        out = subprocess.run(['pdfinfo', path], capture_output=True, text=True, timeout=60).stdout
    except subprocess.TimeoutExpired:
        return found
    for line in out.splitlines():
        key, _, value = line.partition(':')
        prop = {'Title': 'title', 'Author': 'author', 'Subject': 'subject', 'Keywords': 'keywords',
                'Creator': 'generator', 'Producer': 'generator', 'Pages': 'pageCount'}.get(key)
        if prop:
            add(found, prop, value.strip())
    return found


def normal(value):
    if isinstance(value, bool):
        return str(value).lower()
    if isinstance(value, (int, float)):
        return float(value)
    text = str(value).strip()
    if re.fullmatch(r'-?\d+(\.\d+)?', text):
        return float(text)
    date = re.match(r'(\d{4})[:-](\d\d)[:-](\d\d)[ T](\d\d):(\d\d)(?::(\d\d))?', text)
    if date:
        return 'date ' + '-'.join(g or '00' for g in date.groups())
    return text.lower()


def agrees(ours, theirs, prop):
    a, b = normal(ours), normal(theirs)
    if isinstance(a, float) and isinstance(b, float):
        if prop == 'duration':
            return abs(a - b) <= 1 or abs(a - b / 1000) <= 1  # mediainfo may give milliseconds
        return abs(a - b) <= 0.01 * max(abs(a), abs(b), 1e-9)
    if isinstance(a, str) and isinstance(b, str):
        return a == b or (prop in ('generator', 'keywords', 'author') and (a in b or b in a))
    return False


def main():
    args = [a for a in sys.argv[1:] if not a.startswith('--')]
    details = '--details' in sys.argv
    velmora, listing = args
    paths = [line.strip() for line in open(listing) if line.strip()]
    ours = {}
    for start in range(0, len(paths), 50):
        out = subprocess.run([velmora, 'extract', '--json'] + paths[start:start + 50],
                             capture_output=True, text=True).stdout
        for line in out.splitlines():
            entry = json.loads(line)
            ours[entry['path']] = entry
    exif = {e['SourceFile']: e for e in run_json(['exiftool', '-j', '-G', '-n', '-q', '-q'] + paths) or []}

    covered, wanted, agreed, compared = defaultdict(int), defaultdict(int), defaultdict(int), defaultdict(int)
    untyped = []
    notes = []
    for path in paths:
        family = family_of(path)
        if not family:
            continue
        peers = [from_exiftool(exif.get(path, {}), family)]
        if family in ('audio', 'video'):
            peers.append(from_ffprobe(run_json(['ffprobe', '-v', 'error', '-show_format', '-show_streams',
                                                '-of', 'json', path])))
            peers.append(from_mediainfo(run_json(['mediainfo', '--Output=JSON', path])))
        if path.endswith('.pdf'):
            peers.append(from_pdfinfo(path))
        if family == 'po':
            peers.append(from_msgfmt(path))
        entry = ours.get(path, {})
        mine = entry.get('properties', {})
        if not entry.get('types') or not mine:
            untyped.append(path)
        reported = set().union(*[set(p) for p in peers])
        for prop in sorted(reported):
            wanted[family] += 1
            if prop not in mine:
                notes.append(f'{family}\tmissing\t{prop}\t{path}')
                continue
            covered[family] += 1
            values = mine[prop] if isinstance(mine[prop], list) else [mine[prop]]
            theirs = [v for p in peers for v in p.get(prop, [])]
            compared[family] += 1
            if any(v == t for v in values for t in theirs) or any(agrees(v, t, prop) for v in values for t in theirs):
                agreed[family] += 1
            else:
                notes.append(f'{family}\tdiffers\t{prop}\t{path}\tours {values}\tpeers {theirs}')
    total_w, total_c, total_a, total_n = (sum(d.values()) for d in (wanted, covered, agreed, compared))
    print('family\tfiles\tfields some peer reports\treported\tagreeing with a peer')
    for family in FAMILIES:
        files = sum(1 for p in paths if family_of(p) == family)
        if files:
            print(f'{family}\t{files}\t{wanted[family]}\t{covered[family] / max(wanted[family], 1):.1%}'
                  f'\t{agreed[family] / max(compared[family], 1):.1%}')
    print(f'all\t{len(paths)}\t{total_w}\t{total_c / max(total_w, 1):.1%}\t{total_a / max(total_n, 1):.1%}')
    print(f'files without type or metadata: {len(untyped)}')
    if details:
        print('\n'.join(notes + ['untyped\t' + p for p in untyped]))


if __name__ == '__main__':
    main()
