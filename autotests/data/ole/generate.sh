#!/usr/bin/env bash
# OLE2 compound files as Office 97-2003 writes them, made through libgsf: a
# stream named like the format's own (empty here: only the property sets are
# read) and the summary and document summary information property sets.
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat > "$work/mkole.c" <<'C'
#include <gsf/gsf.h>
#include <stdlib.h>
#include <string.h>

/* mkole FILE MAIN-STREAM [NAME=VALUE]...: NAME a libgsf metadata name; counts
 * are integers, "meta:creation-date" a timestamp, anything else a string.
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
