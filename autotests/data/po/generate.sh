#!/usr/bin/env bash
# Makes the gettext catalogue fixtures with gettext's own tools: a template
# from a tiny C source (xgettext), a catalogue merged against it (msgmerge, which
# turns a changed string fuzzy and a dropped one obsolete), a fresh catalogue
# from msginit, and hand-written oddities. msgfmt checks each and prints its counts.
set -euo pipefail
cd "$(dirname "$0")"
rm -f ./*.po ./*.pot
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat > "$work/hello.c" <<'SRC'
#include <libintl.h>
#define _(s) gettext(s)
void f(int n)
{
    _("Hello");
    _("Goodbye");
    _("Open file");
    ngettext("%d file", "%d files", n);
    _("Save changes?");
}
SRC
xgettext --keyword=_ --from-code=UTF-8 --package-name=hello --package-version=1.0 \
    --msgid-bugs-address=bugs@example.org -o "$work/hello.pot" "$work/hello.c"
# Fixed dates instead of the time of this run.
sed -e 's/^"POT-Creation-Date: .*\\n"$/"POT-Creation-Date: 2024-01-15 09:30+0100\\n"/' \
    -e 's|^#: .*hello.c|#: hello.c|' "$work/hello.pot" > hello.pot

# The translator's old catalogue: "Good bye" has since changed, "Quit" is gone.
cat > "$work/old.po" <<'PO'
msgid ""
msgstr ""
"Project-Id-Version: hello 1.0\n"
"POT-Creation-Date: 2023-12-01 10:00+0100\n"
"PO-Revision-Date: 2024-03-10 14:15+0200\n"
"Last-Translator: Jürgen Übersetzer <juergen@example.org>\n"
"Language-Team: German\n"
"Language: de\n"
"MIME-Version: 1.0\n"
"Content-Type: text/plain; charset=UTF-8\n"
"Content-Transfer-Encoding: 8bit\n"
"Plural-Forms: nplurals=2; plural=(n != 1);\n"

msgid "Hello"
msgstr "Hallo"

msgid "Good bye"
msgstr "Auf Wiedersehen"

msgid "Open file"
msgstr "Datei öffnen"

msgid "%d file"
msgid_plural "%d files"
msgstr[0] "%d Datei"
msgstr[1] "%d Dateien"

msgid "Quit"
msgstr "Beenden"
PO
msgmerge --quiet --no-location -o de.po "$work/old.po" hello.pot

# A new catalogue straight from msginit: nothing translated yet.
msginit --no-translator --locale=fr_FR.UTF-8 --input=hello.pot --output-file="$work/fr.po" 2>/dev/null
sed -e 's/^"PO-Revision-Date: .*\\n"$/"PO-Revision-Date: 2024-02-01 08:00-0530\\n"/' "$work/fr.po" > fr.po

# Latin-1, a date without zone, a half-translated plural (msgfmt counts it as
# translated: only the first form decides), a fuzzy entry and a fuzzy one
# without text (untranslated for msgfmt), two messages told
# apart by context, a second domain.
cat > "$work/latin1.po" <<'PO'
msgid ""
msgstr ""
"PO-Revision-Date: 2022-11-05 17:45\n"
"Last-Translator: René Müller <rene@example.org>\n"
"MIME-Version: 1.0\n"
"Content-Type: text/plain; charset=ISO-8859-1\n"
"Content-Transfer-Encoding: 8bit\n"
"Plural-Forms: nplurals=2; plural=(n != 1);\n"

msgctxt "menu"
msgid "Open"
msgstr "Öffnen"

msgctxt "door"
msgid "Open"
msgstr ""

msgid "%d day"
msgid_plural "%d days"
msgstr[0] "%d Tag"
msgstr[1] ""

#, fuzzy
msgid "Night"
msgstr "Nacht"

#, fuzzy
msgid "Noon"
msgstr ""

domain "second"

msgid "Morning"
msgstr "Morgen"
PO
iconv -f UTF-8 -t LATIN1 "$work/latin1.po" > latin1.po

# Syntax errors the parser reports and survives.
cat > broken.po <<'PO'
msgid ""
msgstr ""
"Last-Translator: Someone <s@example.org>\n"

msgid "Unterminated
msgstr "x"

msgstr "no msgid"

msgid "Fine"
msgstr "Gut"
PO

# Header dates the way some editors write them: the revision in ctime spelling, the
# template date left empty; a language with its country.
cat > ctime.po <<'PO'
msgid ""
msgstr ""
"Project-Id-Version: hello 1.0\n"
"POT-Creation-Date: \n"
"PO-Revision-Date: Tue Mar 12 09:05:30 2024\n"
"Last-Translator: Ana Tradutora <ana@example.org>\n"
"Language: pt_BR\n"
"MIME-Version: 1.0\n"
"Content-Type: text/plain; charset=UTF-8\n"
"Content-Transfer-Encoding: 8bit\n"

msgid "Hello"
msgstr "Olá"
PO

# The placeholder other tools than xgettext leave for the revision date.
cat > placeholder.po <<'PO'
msgid ""
msgstr ""
"POT-Creation-Date: 2022-05-04 18:07:20\n"
"PO-Revision-Date: YYYY-MM-DD HH:MM:SS\n"
"Language: en\n"
"MIME-Version: 1.0\n"
"Content-Type: text/plain; charset=UTF-8\n"

msgid "Hello"
msgstr ""
PO

for f in hello.pot de.po fr.po latin1.po ctime.po placeholder.po; do
    printf '%s: ' "$f"
    msgfmt --check-format --statistics -o /dev/null "$f" 2>&1
done
