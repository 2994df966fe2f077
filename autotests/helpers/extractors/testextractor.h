#ifndef VELMORA_TESTEXTRACTOR_H
#define VELMORA_TESTEXTRACTOR_H

#include <velmora/extraction.h>

// Base of the test plug-ins: reports its tag as title and text, the type
// Document and a one-image map, so a test can tell which plug-in ran.
class TestExtractor : public Velmora::ExtractorPlugin
{
public:
    TestExtractor(const QStringList &mimetypes, const QString &tag)
        : Velmora::ExtractorPlugin(nullptr)
        , m_mimetypes(mimetypes)
        , m_tag(tag)
    {
    }

    QStringList mimetypes() const override
    {
        return m_mimetypes;
    }

    void extract(Velmora::ExtractionResult *result) override
    {
        result->add(Velmora::Property::Title, m_tag);
        result->addType(Velmora::Type::Document);
        result->append(m_tag);
        result->addImageData({{Velmora::EmbeddedImageData::FrontCover, m_tag.toUtf8()}});
    }

private:
    QStringList m_mimetypes;
    QString m_tag;
};

#endif
