#ifndef VELMORA_PDF_ANSWER_P_H
#define VELMORA_PDF_ANSWER_P_H

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace VelmoraPdf
{
/**
 * The helper's one JSON answer, kept ready to be printed at any moment, also from
 * the SIGXCPU handler: a helper stopped in the middle of a page must still answer
 * with the metadata and the text read so far. Every change is made with SIGXCPU
 * blocked, so the handler only ever sees a whole answer. Page texts go into the
 * one "text" entry, separated by a space, the separator the library puts between
 * appended texts.
 *
 * Not thread-safe: one thread builds and prints the answer.
 */
class Answer
{
public:
    // A failure answer with @p message.
    explicit Answer(const QString &message);

    // The answer becomes a failure with @p message, dropping what it held.
    void setFailure(const QString &message);
    // The answer becomes a success with @p properties and no text yet.
    void setProperties(const QJsonObject &properties);
    // Adds a page's text to a success's properties.
    void appendText(const QString &text);

    // Writes the answer and a newline to standard output. Async-signal-safe; true
    // when everything was written.
    bool print() const;

    // After a failure that leaves the process unfit for another request (memory
    // exhausted): the answer stands, and the helper exits once it is printed.
    void markSpent();
    bool spent() const;

private:
    enum class Closing { None, Properties, Text };

    QByteArray m_json; // without its closing
    Closing m_closing = Closing::None;
    int m_textBytes = 0; // of text in m_json
    bool m_spent = false;
};

/**
 * The most bytes a page's text may add to the answer, escaped: the library
 * reads an answer of up to 64 MiB, and the metadata must fit in front of it.
 * Text beyond it is dropped.
 */
constexpr int MaxAnswerText = 48 * 1024 * 1024;

/**
 * Makes SIGXCPU print @p answer and end the process with exit code 0, so that the
 * soft CPU-time limit gives an answer rather than nothing; SIGABRT likewise (poppler
 * aborts when it finds no memory), so that the metadata survives a page whose text
 * would not fit. @p answer must live until the process ends. Returns false when
 * the handlers cannot be installed.
 */
bool printOnCpuLimit(const Answer *answer);

// Prints @p answer with SIGXCPU blocked for good, so that it is printed once.
bool printFinally(const Answer &answer);

/**
 * A long-lived helper's counterpart: prints @p answer with SIGXCPU blocked, then
 * calls @p endRequest (which disarms the request's CPU timers). A SIGXCPU that
 * came meanwhile would print the answer a second time: the helper exits instead,
 * its answer given. Returns whether everything was written.
 */
bool printBetweenRequests(const Answer &answer, void (*endRequest)(void *), void *context);
}

#endif
