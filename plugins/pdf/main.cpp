// The PDF extractor helper: reads a JSON request ("path", "mimetype") on standard
// input, confines itself, reads the document's metadata and then its pages' text
// with poppler, and prints one JSON answer ("status", "error", "properties") on
// standard output. Text is read within a CPU-time budget, and the soft CPU-time
// limit makes the helper answer with what it has: a hostile file costs seconds,
// and still gives what was cheap to get.
//
// Started long-lived by the library (its manifest asks for it), it sets up
// poppler and its confinement once, then answers one request per line, each
// file handed over as a descriptor, with the CPU budget counted per request and
// page text read only when the request's flags ask for it.

#include "answer_p.h"
#include "helperrequest_p.h"
#include "pdfdocument_p.h"
#include "pdfsandbox_p.h"
#include "pdfxmp_p.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <ctime>
#include <new>
#include <string>

#include <unistd.h>

#ifdef VELMORA_PDF_UBSAN_SUPPRESSIONS
// Sanitized builds only: see the file.
extern "C" __attribute__((visibility("default"))) const char *__ubsan_default_options()
{
    return "suppressions=" VELMORA_PDF_UBSAN_SUPPRESSIONS;
}

// The runtime reads that file at its first dynamic type check: a long-lived helper
// makes one before its filter refuses every open.
static void initializeSanitizer()
{
    QFile file;
    QIODevice *volatile device = &file;
    (void)device->isSequential();
}
#else
static void initializeSanitizer()
{
}
#endif

namespace
{
using VelmoraHelper::cpuSeconds;
using VelmoraHelper::sandboxFailure;

// Lives until the process ends: the SIGXCPU handler prints it.
VelmoraPdf::Answer &theAnswer()
{
    static VelmoraPdf::Answer answer(QStringLiteral("ran out of CPU time before the document was read"));
    return answer;
}

void reportFailure(VelmoraPdf::Answer *answer, const QString &message)
{
    std::fprintf(stderr, "velmora_pdf: %s\n", message.toLocal8Bit().constData());
    answer->setFailure(message);
}

int fail(VelmoraPdf::Answer *answer, const QString &message)
{
    reportFailure(answer, message);
    VelmoraPdf::printFinally(*answer);
    return 1;
}

// Fills @p answer from @p document: its metadata, then, when @p withText,
// its pages' text while the CPU time used since @p start stays within the budget.
void readDocument(VelmoraPdf::Document &document, bool withText, double start, VelmoraPdf::Answer *answer)
{
    answer->setProperties(document.properties());
    if (!withText) {
        return;
    }
    bool withinBudget = true;
    try {
        document.readPageTexts(
            [&withinBudget, start] { return withinBudget = cpuSeconds() - start < VelmoraPdf::TextCpuBudget; },
            [answer](const QString &text) { answer->appendText(text); });
    } catch (const std::bad_alloc &) {
        // Past the address-space limit in the middle of a page: the metadata and
        // the pages read so far are answered, and poppler, which may have been left
        // in any state, is not used again (see answerRequest()).
        std::fprintf(stderr, "velmora_pdf: text cut short: the pages need more memory than allowed\n");
        answer->markSpent();
        return;
    }
    if (!withinBudget) {
        std::fprintf(stderr, "velmora_pdf: text cut short: the pages took too long to read\n");
    }
}

void disarm(void *limits)
{
    static_cast<VelmoraHelper::RequestCpuLimits *>(limits)->disarm();
}

void answerRequest(const VelmoraHelper::Request &request, VelmoraHelper::RequestCpuLimits *limits)
{
    VelmoraPdf::Answer &answer = theAnswer();
    answer.setFailure(QStringLiteral("ran out of CPU time before the document was read"));
    limits->arm();
    const double start = cpuSeconds();
    {
        const std::unique_ptr<VelmoraPdf::Document> document = VelmoraPdf::Document::open(request.fd);
        if (document) {
            readDocument(*document, request.wants("plainText"), start, &answer);
        } else {
            reportFailure(&answer, QStringLiteral("cannot read the file as a PDF document"));
        }
    }
    const bool printed = VelmoraPdf::printBetweenRequests(answer, disarm, limits);
    if (answer.spent()) {
        ::_exit(printed ? 0 : 1); // the next request gets a fresh helper
    }
}

int serve()
{
    if (!VelmoraHelper::prepareServing()) {
        return 1;
    }
    initializeSanitizer();
    VelmoraPdf::initializePoppler();
    VelmoraPdf::initializeXmpParser();
    VelmoraHelper::RequestCpuLimits limits;
    std::string sandboxError = "cannot create the CPU timers";
    const bool confined = VelmoraPdf::printOnCpuLimit(&theAnswer())
        && limits.create(double(VelmoraPdf::CpuTimeSoftLimit), double(VelmoraPdf::CpuTimeLimit))
        && VelmoraPdf::confineServedProcess(&sandboxError);
    VelmoraHelper::Request request;
    while (VelmoraHelper::nextRequest(&request)) {
        if (confined) {
            answerRequest(request, &limits);
        } else {
            reportFailure(&theAnswer(), sandboxFailure(sandboxError));
            VelmoraPdf::printBetweenRequests(theAnswer(), disarm, &limits);
        }
    }
    return 0;
}

int answerOnce()
{
    VelmoraHelper::closeDescriptorsFrom(3);
    VelmoraPdf::Answer &answer = theAnswer();
    const QJsonDocument request = QJsonDocument::fromJson(VelmoraHelper::readRequest());
    const QString path = request.object().value(QStringLiteral("path")).toString();
    if (path.isEmpty()) {
        return fail(&answer, QStringLiteral("the request names no file"));
    }
    VelmoraPdf::initializePoppler();
    VelmoraPdf::initializeXmpParser();

    std::string sandboxError;
    if (!VelmoraPdf::printOnCpuLimit(&answer) || !VelmoraPdf::confineProcess(&sandboxError)) {
        return fail(&answer, sandboxFailure(sandboxError));
    }

    const std::unique_ptr<VelmoraPdf::Document> document = VelmoraPdf::Document::open(path);
    if (!document) {
        return fail(&answer, QStringLiteral("cannot read the file as a PDF document"));
    }
    readDocument(*document, true, 0.0, &answer);
    return VelmoraPdf::printFinally(answer) ? 0 : 1;
}
}

int main()
{
    return VelmoraHelper::servedWithDescriptors() ? serve() : answerOnce();
}
