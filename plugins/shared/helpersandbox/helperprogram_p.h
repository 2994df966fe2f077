#ifndef VELMORA_HELPERPROGRAM_P_H
#define VELMORA_HELPERPROGRAM_P_H

#include <QJsonObject>
#include <QString>

#include <functional>
#include <string>

namespace VelmoraHelper
{
/// The file of one request: a descriptor handed to a long-lived helper, else a path the reader opens.
struct FileToRead {
    int fd = -1; // -1 in a one-shot run
    QString path;
    QString mimetype;
    bool plainText = true; // whether the request asks for the text
};

/**
 * A helper program that reads one kind of file, confined with the helpers'
 * common system calls only (see confineProcess()): what runHelperProgram() runs.
 */
struct HelperProgram {
    /// Names the program in its messages on standard error ("velmora_video").
    const char *name = "";
    unsigned long long addressSpaceLimit = 0; // bytes
    /// A one-shot run's CPU time, and a long-lived helper's for each request, in seconds.
    unsigned long long cpuTimeLimit = 0;
    /// Set-up that must happen before confinement (a library's logging); may be empty.
    std::function<void()> setUp;
    /// Reads @p file: true with its properties, else false with the reason in @p error.
    std::function<bool(const FileToRead &file, QJsonObject *properties, QString *error)> read;
};

/// A one-shot helper's confinement before it opens its file, with these limits.
bool confineOneShot(unsigned long long addressSpaceLimit, unsigned long long cpuTimeLimit, std::string *error);

/**
 * A long-lived helper's confinement, set up once before its first request: it
 * opens no file at all (each arrives as a descriptor), and its CPU time is
 * limited per request, by RequestCpuLimits.
 */
bool confineServed(unsigned long long addressSpaceLimit, std::string *error);

/**
 * The whole life of @p program, for its main(): long-lived when the library
 * handed over descriptors (prepareServing(), then one answer per request until
 * nextRequest() ends), else one request read from standard input. Each answer is
 * one line of JSON ("status", "error", "properties"); a failure is told on
 * standard error as well. Returns the exit status.
 */
int runHelperProgram(const HelperProgram &program);
}

#endif
