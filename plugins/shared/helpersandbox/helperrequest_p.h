#ifndef VELMORA_HELPERREQUEST_P_H
#define VELMORA_HELPERREQUEST_P_H

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <ctime>

namespace VelmoraHelper
{
/**
 * The request a helper program reads from standard input, whole; empty when it
 * is larger than any request can be (two short strings), so that a runaway
 * writer cannot make the helper grow without bound.
 */
QByteArray readRequest();

/**
 * One request of a long-lived helper: the file's path and MIME type, the
 * extraction flags when the library sent them, and the file itself, handed over
 * as a descriptor opened read-only (owned by the request: closed with it).
 */
struct Request {
    QString path;
    QString mimetype;
    bool hasFlags = false;
    QStringList flags; // "metaData", "plainText", "images"
    int fd = -1;

    Request() = default;
    ~Request();
    Request(const Request &) = delete;
    Request &operator=(const Request &) = delete;

    // Whether @p flag was asked for; a request without flags asks for everything.
    bool wants(const char *flag) const;
};

// The socket on which the library hands over the files of a long-lived helper.
constexpr int DescriptorChannel = 3;
// A long-lived helper waiting this long for a request exits: the library stops
// reusing a helper after 5 s of idleness, so one reused is never on its way out.
constexpr int IdleMilliseconds = 10000;

/**
 * Whether the library started this helper long-lived, handing over files on
 * DescriptorChannel (standard input and that channel are local sockets then);
 * otherwise it runs one-shot.
 */
bool servedWithDescriptors();

/**
 * Makes a long-lived helper die with the process that started it (the host can be
 * killed with SIGKILL and never stop its helpers), and closes every descriptor but
 * the standard streams and DescriptorChannel, so that nothing the host left open
 * can be read or written through; then reads the local time zone while it still can.
 * Call first, before any library opens anything.
 * Returns false when the host is already gone.
 */
bool prepareServing();

/**
 * Closes every descriptor from @p first on (the one-shot helper's counterpart of
 * prepareServing()).
 */
void closeDescriptorsFrom(int first);

/**
 * Fills @p request's path, MIME type and flags from the JSON request @p json
 * (empty when it is none).
 */
void parseRequest(const QByteArray &json, Request *request);

/**
 * Reads the next request line and receives its file. Returns false when the input
 * ends, when no request came for IdleMilliseconds, or when the library broke the
 * protocol (a line that is no request, or no descriptor with it): the helper then exits.
 */
bool nextRequest(Request *request);

/**
 * CPU-time limits of one request, counted from arm(): at the soft limit SIGXCPU
 * (which a helper may catch to answer with what it has), at the hard one SIGKILL.
 * Created before confinement; arm() and disarm() work under the filter.
 */
class RequestCpuLimits
{
public:
    RequestCpuLimits() = default;
    ~RequestCpuLimits();
    RequestCpuLimits(const RequestCpuLimits &) = delete;
    RequestCpuLimits &operator=(const RequestCpuLimits &) = delete;

    // @p softSeconds 0: SIGKILL only. False when the timers cannot be created.
    bool create(double softSeconds, double hardSeconds);
    void arm();
    void disarm();

private:
    timer_t m_soft{};
    timer_t m_hard{};
    bool m_hasSoft = false;
    bool m_created = false;
    double m_softSeconds = 0;
    double m_hardSeconds = 0;
};

// CPU time the process has used, in seconds.
double cpuSeconds();
}

#endif
