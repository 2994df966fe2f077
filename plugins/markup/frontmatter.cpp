/*
 * Parses the block of "key: value" lines between fences at the top of a text into lists of values,
 * and finds where the body starts. It reads a small, line-based part of YAML: the block is first
 * cut into lines, then each unindented key line picks a reader by how its value begins. A reader
 * that takes following lines moves the shared line index on, so the main loop resumes after them.
 * Keys are stored in lower case, so lookups have to ask for them that way.
 */
#include "frontmatter.h"

#include <QVector>

namespace Velmora
{
namespace
{
bool isFence(QStringView line, bool closing)
{
    const QStringView trimmed = line.trimmed();
    return trimmed == QLatin1String("---") || (closing && trimmed == QLatin1String("..."));
}

// The lines of the front matter, without its fences, and where the body begins;
// nothing when the text opens with no fence or the closing one is too far.
bool splitFrontMatter(const QString &text, QVector<QStringView> *lines, int *bodyStart)
{
    // The limit applies to where a line starts: a closing fence that begins before it still
    // counts, even if it ends beyond. An empty text never enters the loop.
    const int limit = qMin<int>(text.size(), FrontMatter::MaxSize);
    int start = 0;
    for (bool first = true; start < limit; first = false) {
        int end = text.indexOf(QLatin1Char('\n'), start);
        const int next = end < 0 ? text.size() : end + 1;
        if (end < 0) {
            end = text.size();
        }
        // The lines are views into the text, not copies, so the text must outlive them.
        QStringView line = QStringView(text).mid(start, end - start);
        if (line.endsWith(QLatin1Char('\r'))) {
            line.chop(1);
        }
        if (first && !isFence(line, false)) {
            return false;
        }
        // In "---\na: 1\n---\nText" the closing fence starts at 9 and the body at 13.
        if (!first && isFence(line, true)) {
            *bodyStart = next;
            return true;
        }
        if (!first) {
            lines->append(line);
        }
        start = next;
    }
    return false;
}

// A quoted scalar without its quotes ('' stands for ' in single quotes), a plain
// one without a trailing comment.
QString scalar(QStringView value)
{
    value = value.trimmed();
    // The size check keeps a lone quote from serving as both the opening and the closing one.
    if (value.size() >= 2 && value.front() == QLatin1Char('"') && value.back() == QLatin1Char('"')) {
        QString unquoted = value.mid(1, value.size() - 2).toString();
        return unquoted.replace(QLatin1String("\\\""), QLatin1String("\""));
    }
    if (value.size() >= 2 && value.front() == QLatin1Char('\'') && value.back() == QLatin1Char('\'')) {
        return value.mid(1, value.size() - 2).toString().replace(QLatin1String("''"), QLatin1String("'"));
    }
    // The space is required, so "C#" stays whole while "red # note" becomes "red".
    const int comment = value.indexOf(QLatin1String(" #"));
    return (comment >= 0 ? value.left(comment) : value).trimmed().toString();
}

// "[a, 'b c', d]"
QStringList flowList(QStringView value)
{
    // The caller has checked both brackets, so the value has at least two characters; "[]" yields
    // one empty item, which is dropped below.
    QStringList items;
    const QStringList inner = value.mid(1, value.size() - 2).toString().split(QLatin1Char(','));
    for (const QString &item : inner) {
        const QString text = scalar(item);
        if (!text.isEmpty()) {
            items.append(text);
        }
    }
    return items;
}

bool isIndented(QStringView line)
{
    return !line.isEmpty() && (line.front() == QLatin1Char(' ') || line.front() == QLatin1Char('\t'));
}

// What follows "key:" on the next lines: "- item" lines, or the indented lines of
// a block scalar ("key: |" keeps line breaks, "key: >" folds them). Advances @p at.
QStringList valuesBelow(const QVector<QStringView> &lines, int *at, QChar blockStyle)
{
    QStringList items;
    QStringList block;
    for (; *at + 1 < lines.size(); ++*at) {
        const QStringView line = lines.at(*at + 1);
        const QStringView trimmed = line.trimmed();
        // Blank lines belong to a block scalar, whereas an empty line ends a list.
        if (!blockStyle.isNull() && (isIndented(line) || trimmed.isEmpty())) {
            block.append(trimmed.toString());
        } else if (blockStyle.isNull() && trimmed.startsWith(QLatin1String("- "))) {
            items.append(scalar(trimmed.mid(2)));
        } else if (blockStyle.isNull() && isIndented(line)) {
            continue; // a nested mapping: not read
        } else {
            break;
        }
    }
    if (!blockStyle.isNull()) {
        const QString joined = block.join(blockStyle == QLatin1Char('|') ? QStringLiteral("\n") : QStringLiteral(" "));
        return joined.trimmed().isEmpty() ? QStringList() : QStringList{joined.trimmed()};
    }
    items.removeAll(QString());
    return items;
}
}

QStringList FrontMatter::valuesOf(std::initializer_list<const char *> keys) const
{
    // The order of the keys is their priority: the first with a value wins, and values of
    // different keys are not merged.
    for (const char *key : keys) {
        const QStringList found = values.value(QLatin1String(key));
        if (!found.isEmpty()) {
            return found;
        }
    }
    return QStringList();
}

QString FrontMatter::valueOf(std::initializer_list<const char *> keys) const
{
    const QStringList found = valuesOf(keys);
    return found.isEmpty() ? QString() : found.first();
}

FrontMatter readFrontMatter(const QString &text)
{
    FrontMatter front;
    QVector<QStringView> lines;
    if (!splitFrontMatter(text, &lines, &front.bodyStart)) {
        return front;
    }
    for (int at = 0; at < lines.size(); ++at) {
        const QStringView line = lines.at(at);
        const int colon = line.indexOf(QLatin1Char(':'));
        // Position 0 would mean an empty key, and -1 a line without a colon.
        if (isIndented(line) || colon <= 0 || line.startsWith(QLatin1Char('#'))) {
            continue;
        }
        const QString key = line.left(colon).trimmed().toString().toLower();
        // Only the first colon separates: "title: a: b" gives the key "title" and the value "a:
        // b".
        const QStringView value = line.mid(colon + 1).trimmed();
        QStringList found;
        if (value.isEmpty()) {
            found = valuesBelow(lines, &at, QChar());
        } else if (value.startsWith(QLatin1Char('|')) || value.startsWith(QLatin1Char('>'))) {
            // Only the first character selects the style, so "|-" is read like "|".
            found = valuesBelow(lines, &at, value.front());
        } else if (value.startsWith(QLatin1Char('[')) && value.endsWith(QLatin1Char(']'))) {
            found = flowList(value);
        } else if (!scalar(value).isEmpty()) {
            found.append(scalar(value));
        }
        // The first non-empty value of a repeated key is kept; an empty one does not block a later
        // one.
        if (!found.isEmpty() && !front.values.contains(key)) {
            front.values.insert(key, found);
        }
    }
    return front;
}
}
