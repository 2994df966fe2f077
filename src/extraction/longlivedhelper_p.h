#ifndef VELMORA_LONGLIVEDHELPER_P_H
#define VELMORA_LONGLIVEDHELPER_P_H

#include <QByteArray>
#include <QString>

#include <memory>

namespace Velmora
{
struct LongLivedHelperPoolPrivate;

/// Waits of long-lived helpers, in milliseconds.
struct LongLivedHelperTimeouts {
    /// How long one request may take, from writing it to the end of its answer line;
    /// 0 for the wait of the one-shot protocol (InstallPaths::helperWaitMilliseconds()).
    int requestMilliseconds = 0;
    /// A helper idle for longer is stopped instead of reused. Helpers may exit by
    /// themselves once idle for twice as long, so a reused one is never on its way out.
    int reuseMilliseconds = 5000;
};

/// What became of one request.
struct LongLivedHelperReply {
    enum class Outcome {
        Answered, ///< answer holds one line that is a JSON object
        NotStarted, ///< the helper could not be started; error says why
        NotOpened, ///< the file could not be opened to be handed over; error says why
        Failed, ///< missed its deadline, died, or answered with something else: killed and reaped
    };
    Outcome outcome = Outcome::Failed;
    QByteArray answer;
    QByteArray standardError; ///< what the helper wrote to standard error during the request (its end)
    QString error;
};

/**
 * The processes of one long-lived helper program, started when first needed and
 * kept for the requests that follow: one compact JSON request per line on the
 * helper's standard input, one JSON object per line on its standard output.
 *
 * With descriptors handed over, the pool opens each file read-only itself and
 * sends the descriptor over a local socket that the helper has as descriptor 3,
 * just before the request line, so that a confined helper needs to open nothing.
 *
 * Every helper is started with the parent-death signal set to SIGKILL and with
 * every other descriptor of the host closed; one that fails a request in any way is
 * killed and reaped at once, so the next request always meets a fresh process and
 * nothing a failed one wrote can be read later. A helper may exit by itself between
 * requests (idle, or after an answer); one that turns out to have ended cleanly
 * before answering a reused request gets that request again in a fresh process.
 * The destructor kills and reaps all.
 *
 * Thread-safe: request() may be called from several threads at once. A request
 * takes an idle helper, one its own thread started first, and a new one is started
 * only when every helper of the pool is busy and none comes back within 20 ms, nor
 * while another is still starting (up to 0.5 s): a pool never runs more helpers
 * than requests at once, and a helper never serves two at a time. The parent-death
 * signal follows the thread that started a helper, so when that thread ends its
 * helpers are stopped, a helper another thread is using once that request is done.
 *
 * One pool per program serves a whole process (shared()), every collection and
 * thread alike.
 */
class LongLivedHelperPool
{
public:
    LongLivedHelperPool(const QString &program, bool handDescriptors);
    /// The pool of @p program in this process, made when none is alive; it lives
    /// while someone holds it.
    static std::shared_ptr<LongLivedHelperPool> shared(const QString &program, bool handDescriptors);
    ~LongLivedHelperPool();
    LongLivedHelperPool(const LongLivedHelperPool &) = delete;
    LongLivedHelperPool &operator=(const LongLivedHelperPool &) = delete;

    void setTimeouts(const LongLivedHelperTimeouts &timeouts);

    /**
     * Starts one helper without waiting for it, when the pool has none, so that
     * its start overlaps the caller's other work; it waits idle for the first
     * request (as a helper the calling thread started). Thread-safe.
     */
    void startAhead();

    /// Sends @p requestLine (one line, without its newline) for the file at @p path.
    LongLivedHelperReply request(const QByteArray &requestLine, const QString &path);
    /// The same with @p timeouts instead of those set on the pool.
    LongLivedHelperReply request(const QByteArray &requestLine, const QString &path,
                                 const LongLivedHelperTimeouts &timeouts);

    /// An answer line longer than this fails the request: the helper is killed.
    static constexpr int MaxAnswerSize = 64 * 1024 * 1024;

private:
    std::shared_ptr<LongLivedHelperPoolPrivate> d;
};
}

#endif
