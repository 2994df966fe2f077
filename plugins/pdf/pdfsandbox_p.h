#ifndef VELMORA_PDF_PDFSANDBOX_P_H
#define VELMORA_PDF_PDFSANDBOX_P_H

#include <helperprogram_p.h>

#include <string>

namespace VelmoraPdf
{
// The text of the pages is read while the process has used less CPU time than
// this (checked between pages), so that a file whose pages are slow to read still
// gives its metadata and the text of its first pages.
constexpr double TextCpuBudget = 3.0; // seconds
// A single page can take any time: at the soft limit the kernel sends SIGXCPU,
// on which the helper prints what it has and exits; the hard limit kills it. The
// caller waits 30 seconds.
constexpr unsigned long long CpuTimeSoftLimit = 5; // seconds
constexpr unsigned long long CpuTimeLimit = 6; // seconds
constexpr unsigned long long AddressSpaceLimit = 1024ULL * 1024 * 1024; // bytes
constexpr bool AddressSpaceLimited = VelmoraHelper::AddressSpaceLimited;
// Where Debian's poppler keeps its encoding data (the poppler-data package).
constexpr char PopplerDataDirectory[] = "/usr/share/poppler";

/**
 * The confinement of the helper before it opens the PDF: the helpers' common
 * system calls (reading, read-only opening, memory, writing to standard output
 * and standard error) and the listing of directories, which poppler needs to find
 * its data files, with the limits above. See VelmoraHelper::confineProcess().
 * Long-lived (VelmoraHelper::servedOptions()), it opens no file (each arrives as
 * a descriptor) but, where the kernel has Landlock, poppler's data files, which it
 * reads when a document needs them (character collections of CJK fonts); and the
 * CPU-time limits above count per request, through VelmoraHelper::RequestCpuLimits.
 */
inline VelmoraHelper::SandboxOptions sandboxOptions()
{
    VelmoraHelper::SandboxOptions options;
    options.addressSpaceLimit = AddressSpaceLimit;
    options.cpuTimeLimit = CpuTimeLimit;
    options.cpuTimeSoftLimit = CpuTimeSoftLimit;
    options.readableDirectories = {PopplerDataDirectory};
    // Poppler lists its data folders (character maps, encodings) when it starts.
    options.extraSystemCalls = {"getdents", "getdents64"};
    return options;
}

inline bool confineProcess(std::string *error)
{
    return VelmoraHelper::confineProcess(sandboxOptions(), error);
}

inline bool confineServedProcess(std::string *error)
{
    return VelmoraHelper::confineProcess(VelmoraHelper::servedOptions(sandboxOptions()), error);
}
}

#endif
