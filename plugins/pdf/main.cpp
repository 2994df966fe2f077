// The PDF extractor helper: reads a JSON request ("path", "mimetype") on standard
// input, confines itself, reads the document's metadata and then its pages' text
// with poppler, and prints one JSON answer ("status", "error", "properties") on
// standard output. Text is read within a CPU-time budget, and the soft CPU-time
// limit makes the helper answer with what it has: a hostile file costs seconds,
// and still gives what was cheap to get.

#include "answer_p.h"
#include "helperrequest_p.h"
#include "pdfdocument_p.h"
#include "pdfsandbox_p.h"

#include <poppler-qt5.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <ctime>
#include <string>

namespace
{
double cpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

int fail(VelmoraPdf::Answer *answer, const QString &message)
{
    std::fprintf(stderr, "velmora_pdf: %s\n", message.toLocal8Bit().constData());
    answer->setFailure(message);
    VelmoraPdf::printFinally(*answer);
    return 1;
}

// Poppler reports every repair it makes to a damaged file; nobody reads them.
void ignorePopplerMessage(const QString &, const QVariant &)
{
}
}

#ifdef VELMORA_PDF_UBSAN_SUPPRESSIONS
// Sanitized builds only: see the file.
extern "C" __attribute__((visibility("default"))) const char *__ubsan_default_options()
{
    return "suppressions=" VELMORA_PDF_UBSAN_SUPPRESSIONS;
}
#endif

int main()
{
    // Lives until the process ends: the SIGXCPU handler prints it.
    static VelmoraPdf::Answer answer(QStringLiteral("ran out of CPU time before the document was read"));
    const QJsonDocument request = QJsonDocument::fromJson(VelmoraHelper::readRequest());
    const QString path = request.object().value(QStringLiteral("path")).toString();
    if (path.isEmpty()) {
        return fail(&answer, QStringLiteral("the request names no file"));
    }
    Poppler::setDebugErrorFunction(ignorePopplerMessage, QVariant());

    std::string sandboxError;
    if (!VelmoraPdf::printOnCpuLimit(&answer) || !VelmoraPdf::confineProcess(&sandboxError)) {
        return fail(&answer, QStringLiteral("cannot set up the sandbox, not reading the file: %1")
                                 .arg(QString::fromStdString(sandboxError)));
    }

    const std::unique_ptr<Poppler::Document> document = VelmoraPdf::openDocument(path);
    if (!document) {
        return fail(&answer, QStringLiteral("cannot read the file as a PDF document"));
    }
    answer.setProperties(VelmoraPdf::documentProperties(*document, path));
    bool withinBudget = true;
    VelmoraPdf::readPageTexts(
        *document,
        [&withinBudget] { return withinBudget = cpuSeconds() < VelmoraPdf::TextCpuBudget; },
        [](const QString &text) { answer.appendText(text); });
    if (!withinBudget) {
        std::fprintf(stderr, "velmora_pdf: text cut short: the pages took too long to read\n");
    }
    return VelmoraPdf::printFinally(answer) ? 0 : 1;
}
