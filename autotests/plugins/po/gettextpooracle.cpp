// gettext's own reader, kept as the measure of the plug-in's reader.

#include "gettextpooracle.h"

#include <gettext-po.h>

#include <csetjmp>
#include <cstdlib>
#include <memory>

#include <sys/mman.h>
#include <unistd.h>

namespace VelmoraTest
{
namespace
{
// libgettextpo's error handler may not return from a fatal error: it jumps
// back to the one place that can give up. The reader keeps global state; the
// tests call it from one thread.
std::jmp_buf fatalErrorJump;
int parseErrors = 0;

void onError(int severity, po_message_t, const char *, size_t, size_t, int, const char *)
{
    if (severity >= PO_SEVERITY_ERROR) {
        ++parseErrors;
    }
    if (severity == PO_SEVERITY_FATAL_ERROR) {
        std::longjmp(fatalErrorJump, 1);
    }
}

void onError2(int severity, po_message_t, const char *, size_t, size_t, int, const char *, po_message_t, const char *,
              size_t, size_t, int, const char *)
{
    onError(severity, nullptr, nullptr, 0, 0, 0, nullptr);
}

const po_xerror_handler errorHandler = {onError, onError2};

// Only plain C objects live in this frame, so leaving it by longjmp skips no destructor.
po_file_t readCatalogue(const char *path)
{
    parseErrors = 0;
    if (setjmp(fatalErrorJump) != 0) {
        return nullptr;
    }
    return po_file_read(path, &errorHandler);
}

bool isTranslated(po_message_t message)
{
    const char *msgstr =
        po_message_msgid_plural(message) ? po_message_msgstr_plural(message, 0) : po_message_msgstr(message);
    return msgstr && *msgstr;
}

bool isHeader(po_message_t message)
{
    const char *msgid = po_message_msgid(message);
    return msgid && !*msgid && !po_message_msgctxt(message);
}

void count(po_file_t file, Velmora::PoCatalogue *reading)
{
    for (const char *const *domain = po_file_domains(file); domain && *domain; ++domain) {
        po_message_iterator_t iterator = po_message_iterator(file, *domain);
        while (po_message_t message = po_next_message(iterator)) {
            if (po_message_is_obsolete(message) || isHeader(message)) {
                continue;
            }
            ++reading->total;
            if (isTranslated(message)) {
                ++(po_message_is_fuzzy(message) ? reading->fuzzy : reading->translated);
            }
        }
        po_message_iterator_free(iterator);
    }
}
}

bool readWithGettextPo(const QByteArray &data, Velmora::PoCatalogue *reading)
{
    *reading = Velmora::PoCatalogue();
    const int fd = memfd_create("velmora-po-oracle", MFD_CLOEXEC);
    if (fd < 0 || ::write(fd, data.constData(), size_t(data.size())) != data.size()) {
        return false;
    }
    const QByteArray path = "/proc/self/fd/" + QByteArray::number(fd);
    const std::unique_ptr<std::remove_pointer_t<po_file_t>, decltype(&po_file_free)> file(
        readCatalogue(path.constData()), po_file_free);
    ::close(fd);
    reading->errors = parseErrors;
    if (!file) {
        return false;
    }
    count(file.get(), reading);
    if (const char *header = po_file_domain_header(file.get(), nullptr)) {
        reading->hasHeader = true;
        reading->header = header;
        std::free(const_cast<char *>(header));
    }
    return true;
}

QByteArray gettextPoHeaderField(const QByteArray &header, const char *name)
{
    char *value = po_header_field(header.constData(), name);
    const QByteArray field(value);
    std::free(value);
    return field;
}
}
