#ifndef VELMORA_FRONTMATTER_H
#define VELMORA_FRONTMATTER_H

#include <QHash>
#include <QString>
#include <QStringList>

namespace Velmora
{
/**
 * The YAML front matter of a document: the lines between a first line "---" and
 * the next line "---" or "...". Only what documents put there for their
 * metadata is read: flat "key: value" pairs (plain, quoted or folded scalars),
 * and lists of scalars, inline ("[a, b]") or as "- item" lines. Nested mappings
 * and everything else YAML can say are skipped. The reader is bounded: front
 * matter longer than MaxSize characters is taken for none.
 */
struct FrontMatter {
    static constexpr int MaxSize = 64 * 1024;

    /// The values by lower-case key, a scalar as one value; keys without a value are left out.
    QHash<QString, QStringList> values;
    /// Where the document after the front matter begins; 0 without one.
    int bodyStart = 0;

    /// The values of the first of @p keys that has some.
    QStringList valuesOf(std::initializer_list<const char *> keys) const;
    /// The first value of the first of @p keys that has some.
    QString valueOf(std::initializer_list<const char *> keys) const;
};

/// The front matter at the start of @p text, or none.
FrontMatter readFrontMatter(const QString &text);
}

#endif
