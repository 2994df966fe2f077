/*
 * Builds one JSON answer as bytes that lack only their closing characters, so that print() can
 * complete it at any moment with nothing but write(). An answer starts as a failure,
 * setProperties() makes it a success and appendText() then extends it. The signal handler reaches
 * the answer through a global pointer, so each change to the bytes and their closing happens with
 * the printing signals blocked.
 */
#include "answer_p.h"

#include <QJsonDocument>

#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace VelmoraPdf
{
namespace
{
// Null until printOnCpuLimit() sets it; the handler then prints nothing and exits with 1.
const Answer *printedOnCpuLimit = nullptr;

// The signals that print the answer; kept pending while an answer changes.
sigset_t printingSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGXCPU);
    sigaddset(&set, SIGABRT);
    return set;
}

// Restores the mask it found instead of unblocking, so a caller that already blocked the signals
// keeps them blocked.
class CpuLimitBlocker
{
public:
    CpuLimitBlocker()
    {
        const sigset_t set = printingSignals();
        sigprocmask(SIG_BLOCK, &set, &m_previous);
    }
    ~CpuLimitBlocker() { sigprocmask(SIG_SETMASK, &m_previous, nullptr); }
    CpuLimitBlocker(const CpuLimitBlocker &) = delete;
    CpuLimitBlocker &operator=(const CpuLimitBlocker &) = delete;

private:
    sigset_t m_previous;
};

QByteArray serialised(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Appends @p text as the inside of a JSON string.
void appendEscaped(QByteArray *json, const QString &text)
{
    static const char hex[] = "0123456789abcdef";
    const QByteArray utf8 = text.toUtf8();
    json->reserve(json->size() + utf8.size() + 16);
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            json->append('\\').append(c);
        } else if (byte < 0x20) {
            json->append("\\u00").append(hex[byte >> 4]).append(hex[byte & 0xf]);
        } else {
            json->append(c);
        }
    }
}

// The length of the longest start of @p escaped within @p limit bytes that splits
// neither a UTF-8 character nor an escape sequence (at most six bytes, "\u001f").
int wholeCharactersWithin(const QByteArray &escaped, int limit)
{
    // The byte at the limit is the first one cut off, so the limit must be below the size. If it
    // is a continuation byte, the character began earlier and goes whole.
    int end = limit;
    while (end > 0 && (uchar(escaped.at(end)) & 0xc0) == 0x80) {
        --end;
    }
    // An escape sequence must end before the cut (done once, when text is cut).
    for (int at = 0; at < end; ++at) {
        if (escaped.at(at) == '\\') {
            const int length = escaped.at(at + 1) == 'u' ? 6 : 2;
            if (at + length > end) {
                return at;
            }
            at += length - 1;
        }
    }
    return end;
}

bool writeAll(const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(STDOUT_FILENO, data, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        data += written;
        size -= size_t(written);
    }
    return true;
}

void onCpuLimit(int signal)
{
    if (signal == SIGABRT) {
        static const char note[] = "velmora_pdf: aborted (out of memory?); answering with what was read\n";
        (void)!::write(STDERR_FILENO, note, sizeof note - 1);
    }
    // _exit() runs no exit handlers or static destructors, which could touch state the signal
    // interrupted.
    const bool printed = printedOnCpuLimit && printedOnCpuLimit->print();
    ::_exit(printed ? 0 : 1);
}
}

Answer::Answer(const QString &message)
{
    setFailure(message);
}

void Answer::setFailure(const QString &message)
{
    const CpuLimitBlocker blocker;
    m_json = serialised({{QStringLiteral("status"), QStringLiteral("Error")}, {QStringLiteral("error"), message}});
    m_closing = Closing::None;
    m_textBytes = 0;
}

void Answer::setProperties(const QJsonObject &properties)
{
    // The properties object is left open, for the text.
    QByteArray json = QByteArrayLiteral("{\"status\":\"OK\",\"properties\":") + serialised(properties);
    // {"title":"A"} loses its last brace here; print() supplies it along with the outer one.
    json.chop(1);
    const CpuLimitBlocker blocker;
    m_json.swap(json);
    m_closing = Closing::Properties;
    m_textBytes = 0;
}

void Answer::appendText(const QString &text)
{
    if (m_textBytes >= MaxAnswerText) {
        return;
    }
    QByteArray piece;
    if (m_closing == Closing::Properties) {
        // Empty properties leave a bare brace, after which a comma would be invalid JSON.
        piece = m_json.endsWith('{') ? "\"text\":\"" : ",\"text\":\"";
    } else if (m_closing == Closing::Text) {
        piece = " ";
    } else {
        return;
    }
    QByteArray escaped;
    appendEscaped(&escaped, text);
    if (m_textBytes + escaped.size() > MaxAnswerText) {
        escaped.truncate(wholeCharactersWithin(escaped, MaxAnswerText - m_textBytes));
    }
    m_textBytes += escaped.size();
    piece += escaped;
    // Appending may move the buffer, and the closing must gain its quote in the same step.
    const CpuLimitBlocker blocker;
    m_json.append(piece);
    m_closing = Closing::Text;
}

void Answer::markSpent()
{
    m_spent = true;
}

bool Answer::spent() const
{
    return m_spent;
}

bool Answer::print() const
{
    // Indexed by Closing, so the order must match the enum.
    static const char *const closings[] = {"\n", "}}\n", "\"}}\n"};
    const char *closing = closings[int(m_closing)];
    size_t closingSize = 0;
    while (closing[closingSize]) {
        ++closingSize;
    }
    return writeAll(m_json.constData(), size_t(m_json.size())) && writeAll(closing, closingSize);
}

bool printOnCpuLimit(const Answer *answer)
{
    printedOnCpuLimit = answer;
    struct sigaction action {};
    action.sa_handler = onCpuLimit;
    // Neither signal can interrupt the other's handler halfway through printing.
    action.sa_mask = printingSignals();
    return sigaction(SIGXCPU, &action, nullptr) == 0 && sigaction(SIGABRT, &action, nullptr) == 0;
}

bool printBetweenRequests(const Answer &answer, void (*endRequest)(void *), void *context)
{
    const sigset_t set = printingSignals();
    sigset_t previous;
    sigprocmask(SIG_BLOCK, &set, &previous);
    const bool printed = answer.print();
    // The timers stop before the check for a pending signal, since one left pending would run the
    // handler as soon as the mask is restored.
    endRequest(context);
    sigset_t pending;
    sigemptyset(&pending);
    if (sigpending(&pending) == 0 && sigismember(&pending, SIGXCPU)) {
        ::_exit(printed ? 0 : 1);
    }
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    return printed;
}

bool printFinally(const Answer &answer)
{
    const sigset_t set = printingSignals();
    sigprocmask(SIG_BLOCK, &set, nullptr);
    return answer.print();
}
}
