#!/usr/bin/env bash
# OLE2 compound files as Office 97-2003 writes them, made through libgsf: a
# stream named like the format's own (a placeholder: only the property sets are
# read of these) and the summary and document summary information property sets;
# Outlook messages, whose properties are streams of their own; and Word 97-2003
# documents with body text, which only an office suite writes: LibreOffice
# (libreoffice-writer-nogui) converts flat OpenDocument sources written here.
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat > "$work/mkole.c" <<'C'
#include <gsf/gsf.h>
#include <stdlib.h>
#include <string.h>

/* mkole FILE MAIN-STREAM [NAME=VALUE]...: NAME a libgsf metadata name; counts
 * are integers, "meta:creation-date" a timestamp, anything else a string (a
 * name libgsf does not know is a user-defined property).
 * mkole FILE MAIN-STREAM raw=TEXT: TEXT as the summary information stream. */
static void add(GsfDocMetaData *meta, const char *assignment)
{
    const char *equals = strchr(assignment, '=');
    char *name = g_strndup(assignment, equals - assignment);
    const char *text = equals + 1;
    GValue *value = g_new0(GValue, 1);
    if (g_str_has_suffix(name, "-count")) {
        g_value_init(value, G_TYPE_INT);
        g_value_set_int(value, atoi(text));
    } else if (strcmp(name, GSF_META_NAME_DATE_CREATED) == 0) {
        GsfTimestamp *stamp = gsf_timestamp_new();
        gsf_timestamp_load_from_string(stamp, text);
        g_value_init(value, GSF_TIMESTAMP_TYPE);
        gsf_timestamp_to_value(stamp, value);
        gsf_timestamp_free(stamp);
    } else {
        g_value_init(value, G_TYPE_STRING);
        g_value_set_string(value, text);
    }
    gsf_doc_meta_data_insert(meta, name, value);
}

static void writeStream(GsfOutfile *storage, const char *name, GsfDocMetaData *meta, gboolean documentSummary)
{
    GsfOutput *stream = gsf_outfile_new_child(storage, name, FALSE);
    gsf_doc_meta_data_write_to_msole(meta, stream, documentSummary);
    gsf_output_close(stream);
    g_object_unref(stream);
}

int main(int argc, char **argv)
{
    GError *error = NULL;
    gsf_init();
    GsfOutput *file = argc >= 3 ? gsf_output_stdio_new(argv[1], &error) : NULL;
    if (!file)
        return 1;
    GsfOutfile *storage = gsf_outfile_msole_new(file);
    GsfOutput *main = gsf_outfile_new_child(storage, argv[2], FALSE);
    gsf_output_puts(main, "Velmora");
    gsf_output_close(main);
    g_object_unref(main);
    if (argc == 4 && g_str_has_prefix(argv[3], "raw=")) {
        GsfOutput *stream = gsf_outfile_new_child(storage, "\005SummaryInformation", FALSE);
        gsf_output_puts(stream, argv[3] + 4);
        gsf_output_close(stream);
        g_object_unref(stream);
    } else if (argc > 3) {
        GsfDocMetaData *meta = gsf_doc_meta_data_new();
        for (int i = 3; i < argc; ++i)
            add(meta, argv[i]);
        writeStream(storage, "\005SummaryInformation", meta, FALSE);
        writeStream(storage, "\005DocumentSummaryInformation", meta, TRUE);
        g_object_unref(meta);
    }
    gsf_output_close(GSF_OUTPUT(storage));
    g_object_unref(storage);
    g_object_unref(file);
    return 0;
}
C
cc -o "$work/mkole" "$work/mkole.c" $(pkg-config --cflags --libs libgsf-1)
rm -f ./*.doc ./*.xls ./*.ppt ./*.vsd ./*.dot ./*.ole
"$work/mkole" letter.doc WordDocument "dc:title=Quarterly Letter" "dc:subject=Accounts" \
    "dc:creator=Grete Müller" "dc:keywords=finance, letters" "dc:description=Draft for the board" \
    "meta:creation-date=2024-03-10T14:15:30Z" "gsf:page-count=3" "gsf:word-count=412" "gsf:line-count=57" \
    "meta:generator=Microsoft Office Word" "dc:publisher=Nordlicht GmbH" "dc:language=de-DE"
"$work/mkole" budget.xls Workbook "dc:title=Budget 2024" "dc:creator=Ana Ruiz" \
    "meta:generator=Microsoft Excel" "dc:publisher=Ruiz & Hijos"
"$work/mkole" slides.ppt "PowerPoint Document" "dc:title=Kick-off" "dc:creator=Léa Martin" \
    "meta:generator=Microsoft Office PowerPoint" "gsf:slide-count=12"
"$work/mkole" form.dot WordDocument "dc:title=Invoice Form" "meta:template=Normal.dot"
"$work/mkole" plan.vsd VisioDocument "dc:title=Floor Plan" "dc:creator=Ina Berg"
# A compound file without property sets: read, and nothing to report.
"$work/mkole" bare.doc WordDocument
# A summary information stream that is no property set.
"$work/mkole" damaged.doc WordDocument "raw=Velmora was here"
# A user-defined property whose name's length, in the dictionary, runs far beyond
# the stream: libgsf read past the end of the property set on it.
"$work/mkole" overlong-name.doc WordDocument "dc:title=Overlong Name" "Client=Harbour Works"
python3 - overlong-name.doc <<'PY'
import sys
path = sys.argv[1]
data = bytearray(open(path, 'rb').read())
for name in ('Client'.encode('utf-16-le'), b'Client'):
    at = data.find(name)
    if at >= 4:
        data[at - 4:at] = (0x7fff).to_bytes(4, 'little')
        break
else:
    sys.exit('no dictionary entry to damage')
open(path, 'wb').write(data)
PY

cat > "$work/mkmsg.c" <<'C'
#include <gsf/gsf.h>
#include <stdlib.h>
#include <string.h>

/* mkmsg FILE CODEPAGE DATE-TAG DATE [ID=VALUE]...: an Outlook message with the
 * string properties ID (hexadecimal, "0037" the subject), each a stream of
 * UTF-16LE when CODEPAGE is 0, else of eight-bit text in that Windows code page,
 * which the message then names; and the date DATE (ISO 8601) as the fixed-size
 * property DATE-TAG (hexadecimal: "0039" sent, "0E06" delivered). */
static void putStream(GsfOutfile *storage, const char *name, const guint8 *data, size_t size)
{
    GsfOutput *stream = gsf_outfile_new_child(storage, name, FALSE);
    gsf_output_write(stream, size, data);
    gsf_output_close(stream);
    g_object_unref(stream);
}

static void putLe(guint8 *at, guint64 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        at[i] = (guint8)(value >> (8 * i));
}

int main(int argc, char **argv)
{
    GError *error = NULL;
    gsf_init();
    GsfOutput *file = argc >= 5 ? gsf_output_stdio_new(argv[1], &error) : NULL;
    if (!file)
        return 1;
    const int codePage = atoi(argv[2]);
    const gboolean unicode = codePage == 0;
    char *charset = g_strdup_printf("CP%d", codePage);
    GsfOutfile *storage = gsf_outfile_msole_new(file);
    for (int i = 5; i < argc; ++i) {
        const char *equals = strchr(argv[i], '=');
        char *id = g_strndup(argv[i], equals - argv[i]);
        char *name = g_strdup_printf("__substg1.0_%s%s", id, unicode ? "001F" : "001E");
        if (unicode) {
            glong units = 0;
            gunichar2 *text = g_utf8_to_utf16(equals + 1, -1, NULL, &units, NULL);
            guint8 *bytes = g_malloc(2 * units);
            for (glong u = 0; u < units; ++u)
                putLe(bytes + 2 * u, text[u], 2);
            putStream(storage, name, bytes, 2 * units);
            g_free(bytes);
            g_free(text);
        } else {
            gsize size = 0;
            gchar *text = g_convert(equals + 1, -1, charset, "UTF-8", NULL, &size, NULL);
            if (!text)
                return 1;
            putStream(storage, name, (const guint8 *)text, size);
            g_free(text);
        }
        g_free(name);
        g_free(id);
    }
    /* The top-level table: 32 bytes of header, then 16-byte entries: the date and
     * the code page (0x3FFD, a long). */
    guint8 table[64] = {0};
    GDateTime *date = g_date_time_new_from_iso8601(argv[4], NULL);
    if (!date)
        return 1;
    const guint64 ticks = ((guint64)g_date_time_to_unix(date) + 11644473600ULL) * 10000000ULL;
    putLe(table + 32, (g_ascii_strtoull(argv[3], NULL, 16) << 16) | 0x0040, 4);
    putLe(table + 36, 6, 4);
    putLe(table + 40, ticks, 8);
    putLe(table + 48, (0x3FFDULL << 16) | 0x0003, 4);
    putLe(table + 52, 6, 4);
    putLe(table + 56, unicode ? 1200 : (guint64)codePage, 4);
    putStream(storage, "__properties_version1.0", table, sizeof table);
    g_date_time_unref(date);
    g_free(charset);
    gsf_output_close(GSF_OUTPUT(storage));
    g_object_unref(storage);
    g_object_unref(file);
    return 0;
}
C
cc -o "$work/mkmsg" "$work/mkmsg.c" $(pkg-config --cflags --libs libgsf-1)
rm -f ./*.msg
# Subject 0037, sender's name 0C1A, body 1000; sent (0039) at the date given.
"$work/mkmsg" meeting.msg 0 0039 2024-05-02T09:30:00Z "0037=Harbour meeting" "0C1A=Jörg Petersen" \
    "1000=Dear all,
the harbour meeting moves to Thursday."
# Eight-bit strings in code page 1252, no sender's name but the represented one
# (0042), delivered (0E06) only.
"$work/mkmsg" notice.msg 1252 0E06 2023-11-20T16:45:10Z "0037=Delivery notice" "0042=Dock Office" \
    "1000=Your parcel has arrived at Kai Süd – gate 3."

# Word documents with body text.
ns='xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" xmlns:xlink="http://www.w3.org/1999/xlink" xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:meta="urn:oasis:names:tc:opendocument:xmlns:meta:1.0" office:version="1.3"'
# Text in several scripts (one character beyond the 16-bit range), a link and a
# title field (their results, not their codes), hidden text, a footnote.
cat > "$work/prose.fodt" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<office:document $ns office:mimetype="application/vnd.oasis.opendocument.text">
<office:meta><dc:title>Harbour Notes</dc:title><meta:initial-creator>Jörg Petersen</meta:initial-creator></office:meta>
<office:automatic-styles><style:style style:name="Hidden" style:family="text"><style:text-properties text:display="none"/></style:style></office:automatic-styles>
<office:body><office:text>
<text:p>Καλημέρα, Привет, 日本語 and 😀.</text:p>
<text:p>See <text:a xlink:type="simple" xlink:href="https://example.org/harbour">the harbour site</text:a> today.</text:p>
<text:p>Visible<text:span text:style-name="Hidden"> secret</text:span> text, titled <text:title>Harbour Notes</text:title>.</text:p>
<text:p>Tide<text:tab/>06:40<text:line-break/>Wind<text:tab/>NW</text:p>
<text:p>Quay<text:note text:note-class="footnote"><text:note-citation>1</text:note-citation><text:note-body><text:p>The north quay.</text:p></text:note-body></text:note> closed.</text:p>
</office:text></office:body></office:document>
XML
# Three sections (a landscape page, then two columns), a running head, two tables.
cat > "$work/sections.fodt" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<office:document $ns office:mimetype="application/vnd.oasis.opendocument.text">
<office:meta><dc:title>Fleet Schedule</dc:title></office:meta>
<office:styles><style:style style:name="Wide" style:family="paragraph" style:master-page-name="Landscape"/></office:styles>
<office:automatic-styles>
<style:page-layout style:name="PortraitLayout"><style:page-layout-properties fo:page-width="21cm" fo:page-height="29.7cm" style:print-orientation="portrait"/><style:header-style/></style:page-layout>
<style:page-layout style:name="LandscapeLayout"><style:page-layout-properties fo:page-width="29.7cm" fo:page-height="21cm" style:print-orientation="landscape"/></style:page-layout>
<style:style style:name="Columns" style:family="section"><style:section-properties><style:columns fo:column-count="2"/></style:section-properties></style:style>
</office:automatic-styles>
<office:master-styles>
<style:master-page style:name="Standard" style:page-layout-name="PortraitLayout"><style:header><text:p>Harbour Works</text:p></style:header></style:master-page>
<style:master-page style:name="Landscape" style:page-layout-name="LandscapeLayout"/>
</office:master-styles>
<office:body><office:text>
<text:p>Part one: departures.</text:p>
<table:table table:name="Departures"><table:table-column table:number-columns-repeated="2"/>
<table:table-row><table:table-cell><text:p>Ferry</text:p></table:table-cell><table:table-cell><text:p>08:15</text:p></table:table-cell></table:table-row>
<table:table-row><table:table-cell><text:p>Tug</text:p></table:table-cell><table:table-cell><text:p>09:30</text:p><text:p>delayed</text:p></table:table-cell></table:table-row>
</table:table>
<text:p text:style-name="Wide">Part two: arrivals.</text:p>
<table:table table:name="Arrivals"><table:table-column table:number-columns-repeated="3"/>
<table:table-row><table:table-cell><text:p>Barge</text:p></table:table-cell><table:table-cell><text:p>Pier 4</text:p></table:table-cell><table:table-cell><text:p>14:00</text:p></table:table-cell></table:table-row>
</table:table>
<text:section text:name="Notes" text:style-name="Columns"><text:p>Part three: notes.</text:p></text:section>
<text:p>The end.</text:p>
</office:text></office:body></office:document>
XML
rm -f prose.doc sections.doc cut-off.doc narrow.doc
for name in prose sections; do
    HOME="$work" soffice --headless --convert-to doc:"MS Word 97" --outdir "$work" "$work/$name.fodt" >/dev/null
    cp "$work/$name.doc" "$name.doc"
done

# Copies of compound files: with one stream cut short, what a damaged copy holds
# when only its end is lost; without the thumbnail LibreOffice puts in the
# summary information (hundreds of kilobytes for a presentation); or with
# streams rewritten.
cat > "$work/restream.c" <<'C'
#include <gsf/gsf.h>
#include <stdlib.h>
#include <string.h>

/* restream IN OUT cut STREAM BYTES: OUT holds IN's streams, STREAM only its first BYTES.
 * restream IN OUT unthumb: OUT holds IN's streams, the summary information without
 * its thumbnail.
 * restream IN OUT replace STREAM FILE...: OUT holds IN's streams, each STREAM with
 * the bytes of its FILE instead. */
static const char *cut;
static gsf_off_t keep;
static gboolean unthumb;
static char **replacements; /* STREAM FILE pairs */
static int replacementCount;

static const char *replacement(const char *name)
{
    for (int i = 0; i < replacementCount; ++i)
        if (strcmp(replacements[2 * i], name) == 0)
            return replacements[2 * i + 1];
    return NULL;
}

static void copySummary(GsfInput *in, GsfOutput *out)
{
    GsfDocMetaData *meta = gsf_doc_meta_data_new();
    gsf_doc_meta_data_read_from_msole(meta, in);
    gsf_doc_meta_data_remove(meta, GSF_META_NAME_THUMBNAIL);
    gsf_doc_meta_data_write_to_msole(meta, out, FALSE);
    g_object_unref(meta);
}

static void copy(GsfInfile *in, GsfOutfile *out)
{
    for (int i = 0; i < gsf_infile_num_children(in); ++i) {
        GsfInput *child = gsf_infile_child_by_index(in, i);
        const char *name = gsf_infile_name_by_index(in, i);
        const gboolean storage = gsf_infile_num_children(GSF_INFILE(child)) >= 0;
        GsfOutput *target = gsf_outfile_new_child(out, name, storage);
        if (storage) {
            copy(GSF_INFILE(child), GSF_OUTFILE(target));
        } else if (unthumb && strcmp(name, "\005SummaryInformation") == 0) {
            copySummary(child, target);
        } else if (replacement(name)) {
            gchar *data = NULL;
            gsize size = 0;
            if (!g_file_get_contents(replacement(name), &data, &size, NULL))
                exit(1);
            gsf_output_write(target, size, (const guint8 *)data);
            g_free(data);
        } else {
            gsf_off_t size = gsf_input_size(child);
            if (cut && strcmp(name, cut) == 0 && keep < size)
                size = keep;
            if (size > 0)
                gsf_output_write(target, size, gsf_input_read(child, size, NULL));
        }
        gsf_output_close(target);
        g_object_unref(target);
        g_object_unref(child);
    }
}

int main(int argc, char **argv)
{
    GError *error = NULL;
    gsf_init();
    if (argc == 6 && strcmp(argv[3], "cut") == 0) {
        cut = argv[4];
        keep = atoll(argv[5]);
    } else if (argc == 4 && strcmp(argv[3], "unthumb") == 0) {
        unthumb = TRUE;
    } else if (argc >= 6 && argc % 2 == 0 && strcmp(argv[3], "replace") == 0) {
        replacements = argv + 4;
        replacementCount = (argc - 4) / 2;
    } else {
        return 2;
    }
    GsfInput *input = gsf_input_stdio_new(argv[1], &error);
    GsfInfile *in = input ? gsf_infile_msole_new(input, &error) : NULL;
    GsfOutput *file = gsf_output_stdio_new(argv[2], &error);
    if (!in || !file)
        return 1;
    GsfOutfile *out = gsf_outfile_msole_new(file);
    copy(in, out);
    gsf_output_close(GSF_OUTPUT(out));
    g_object_unref(out);
    g_object_unref(file);
    return 0;
}
C
cc -o "$work/restream" "$work/restream.c" $(pkg-config --cflags --libs libgsf-1)
# The main stream cut inside its formatting pages, which follow the text: libwv
# read beyond the stream and crashed on it.
"$work/restream" prose.doc cut-off.doc cut WordDocument 2600

# Word 97 keeps text of code page 1252 in pieces of 8-bit characters, which
# LibreOffice never writes: sections.doc's text as such a piece, a few letters
# swapped for ones of the code page beyond ASCII and Latin-1 (an en dash, the
# euro sign).
cat > "$work/narrow.py" <<'PY'
import struct, sys
# narrow.py MAIN TABLE: the text of a Word 97 document saved by LibreOffice (one
# piece of 16-bit characters) as one piece of 8-bit ones in code page 1252, a few
# letters swapped for ones beyond ASCII; the positions of the formatting pages
# and of their bin tables moved to match.
main_path, table_path = sys.argv[1:3]
d = bytearray(open(main_path, 'rb').read())
t = bytearray(open(table_path, 'rb').read())
fc_min, fc_mac = struct.unpack_from('<II', d, 0x18)
text = d[fc_min:fc_mac].decode('utf-16-le')
text = text.replace('Tug', 'Tüg').replace('Barge', 'Bärge').replace('Pier 4', 'Pier €').replace('one:', 'one–')
data = text.encode('cp1252')
assert len(data) * 2 == fc_mac - fc_min
narrow = lambda fc: fc_min + (fc - fc_min) // 2 if fc_min <= fc <= fc_mac else fc
d[fc_min:fc_mac] = data + bytes(fc_mac - fc_min - len(data))
struct.pack_into('<I', d, 0x1C, fc_min + len(data))
def bins(offset, length):
    count = (length - 4) // 8
    pages = [struct.unpack_from('<I', t, offset + 4 * (count + 1) + 4 * i)[0] & 0x3fffff for i in range(count)]
    for i in range(count + 1):
        struct.pack_into('<I', t, offset + 4 * i, narrow(struct.unpack_from('<I', t, offset + 4 * i)[0]))
    for page in pages:
        at = page * 512
        runs = d[at + 511]
        for i in range(runs + 1):
            struct.pack_into('<I', d, at + 4 * i, narrow(struct.unpack_from('<I', d, at + 4 * i)[0]))
for field in (0xFA, 0x102):  # the characters' and the paragraphs' bin tables
    bins(*struct.unpack_from('<iI', d, field))
clx, clx_length = struct.unpack_from('<iI', d, 0x1A2)
assert t[clx] == 2 and (clx_length - 5 - 4) // 12 == 1, 'one piece expected'
struct.pack_into('<I', t, clx + 5 + 8 + 2, (fc_min * 2) | 0x40000000)
open(main_path, 'wb').write(d)
open(table_path, 'wb').write(t)
PY
cat > "$work/dumpstream.c" <<'C'
#include <gsf/gsf.h>
#include <stdio.h>

/* dumpstream FILE STREAM: the bytes of STREAM on standard output. */
int main(int argc, char **argv)
{
    GError *error = NULL;
    gsf_init();
    GsfInput *input = argc == 3 ? gsf_input_stdio_new(argv[1], &error) : NULL;
    GsfInfile *storage = input ? gsf_infile_msole_new(input, &error) : NULL;
    GsfInput *stream = storage ? gsf_infile_child_by_name(storage, argv[2]) : NULL;
    if (!stream)
        return 1;
    const gsf_off_t size = gsf_input_size(stream);
    const guint8 *data = size > 0 ? gsf_input_read(stream, size, NULL) : NULL;
    return size > 0 && fwrite(data, 1, size, stdout) != (size_t)size;
}
C
cc -o "$work/dumpstream" "$work/dumpstream.c" $(pkg-config --cflags --libs libgsf-1)
"$work/dumpstream" sections.doc WordDocument > "$work/main.bin"
"$work/dumpstream" sections.doc 1Table > "$work/table.bin"
python3 "$work/narrow.py" "$work/main.bin" "$work/table.bin"
"$work/restream" sections.doc narrow.doc replace WordDocument "$work/main.bin" 1Table "$work/table.bin"

# A presentation (libreoffice-impress-nogui): a title and a text box of several
# lines and scripts on one slide, a text box and speaker notes on the next.
cat > "$work/talk.fodp" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<office:document $ns xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0" xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" office:mimetype="application/vnd.oasis.opendocument.presentation">
<office:meta><dc:title>Harbour Plan</dc:title></office:meta>
<office:master-styles><style:master-page style:name="Default"/></office:master-styles>
<office:body><office:presentation>
<draw:page draw:name="One" draw:master-page-name="Default">
<draw:frame presentation:class="title" svg:x="2cm" svg:y="1cm" svg:width="20cm" svg:height="3cm"><draw:text-box><text:p>Harbour Plan 2025</text:p></draw:text-box></draw:frame>
<draw:frame svg:x="2cm" svg:y="5cm" svg:width="20cm" svg:height="8cm"><draw:text-box><text:p>Паром · Ωmega</text:p><text:p>Second line</text:p></draw:text-box></draw:frame>
</draw:page>
<draw:page draw:name="Two" draw:master-page-name="Default">
<draw:frame svg:x="2cm" svg:y="5cm" svg:width="20cm" svg:height="8cm"><draw:text-box><text:p>Café at pier 4</text:p></draw:text-box></draw:frame>
<presentation:notes><draw:frame presentation:class="notes" svg:x="2cm" svg:y="15cm" svg:width="17cm" svg:height="10cm"><draw:text-box><text:p>Speaker note</text:p></draw:text-box></draw:frame></presentation:notes>
</draw:page>
</office:presentation></office:body></office:document>
XML
rm -f talk.ppt
HOME="$work" soffice --headless --convert-to ppt:"MS PowerPoint 97" --outdir "$work" "$work/talk.fodp" >/dev/null
"$work/restream" "$work/talk.ppt" talk.ppt unthumb

# A fuzzer's find, made again from sections.doc: the first page of paragraph runs
# ends far beyond the positions its bin table gives it (and beyond the stream).
python3 - sections.doc fuzz/page-running-on.doc <<'PY'
import struct, sys
data = bytearray(open(sys.argv[1], 'rb').read())
runs = struct.pack('<8I', 2048, 2092, 2104, 2116, 2118, 2126, 2138, 2154)
at = data.find(runs)
if at < 0:
    sys.exit('no page of paragraph runs to damage')
data[at + 28:at + 32] = struct.pack('<I', 0x40086a)
open(sys.argv[2], 'wb').write(data)
PY

# A workbook (libreoffice-calc-nogui) whose strings outgrow one record, so that
# CONTINUE records carry on the string table: 160 berths, a Greek name, numbers.
python3 - "$work/berths.fods" <<'PY'
import sys
rows = ''.join('<table:table-row><table:table-cell office:value-type="string"><text:p>Berth %03d on the north quay of the inner harbour, slot %s</text:p></table:table-cell>'
               '<table:table-cell office:value-type="float" office:value="%d"><text:p>%d</text:p></table:table-cell></table:table-row>\n'
               % (n, 'ABCD'[n % 4], n * 7, n * 7) for n in range(1, 161))
open(sys.argv[1], 'w', encoding='utf-8').write('''<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:dc="http://purl.org/dc/elements/1.1/" office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
<office:meta><dc:title>Berths</dc:title></office:meta>
<office:body><office:spreadsheet><table:table table:name="Quay">
<table:table-row><table:table-cell office:value-type="string"><text:p>Λιμάνι</text:p></table:table-cell></table:table-row>
%s</table:table></office:spreadsheet></office:body></office:document>
''' % rows)
PY
rm -f berths.xls
HOME="$work" soffice --headless --convert-to xls:"MS Excel 97" --outdir "$work" "$work/berths.fods" >/dev/null
"$work/restream" "$work/berths.xls" berths.xls unthumb
