#ifndef VELMORA_MARKUPDOCUMENT_H
#define VELMORA_MARKUPDOCUMENT_H

#include <QString>
#include <QStringList>

namespace Velmora
{
/// What a markup reader found in one document; empty members were not found.
struct MarkupDocument {
    QString title;
    QStringList authors;
    QString date;
    QString language;
    QString description;
    QString copyright;
    /// Each one keyword, or one text of several ("a, b; c") to be split.
    QStringList keywords;
    /// Slides or pages the document declares; -1 when it has none.
    int pages = -1;
    /// The text without markup, a line each: no empty lines, none with markup characters.
    QStringList lines;

    /// Adds @p line, simplified, unless it is blank.
    void addLine(const QString &line)
    {
        const QString simplified = line.simplified();
        if (!simplified.isEmpty()) {
            lines.append(simplified);
        }
    }
};

/// Markdown through cmark, after a YAML front matter (markdownreader.cpp).
MarkupDocument readMarkdown(const QString &text);
/// reStructuredText (rstreader.cpp).
MarkupDocument readRestructuredText(const QString &text);
/// Org mode (orgreader.cpp).
MarkupDocument readOrg(const QString &text);
/// txt2tags (linereaders.cpp).
MarkupDocument readTxt2tags(const QString &text);
/// setext (linereaders.cpp).
MarkupDocument readSetext(const QString &text);
/// MagicPoint presentations (linereaders.cpp).
MarkupDocument readMagicPoint(const QString &text);
/// text/enriched, text/richtext and RealText (tagreaders.cpp).
MarkupDocument readEnriched(const QString &text);
MarkupDocument readRichtext(const QString &text);
MarkupDocument readRealText(const QString &text);
}

#endif
