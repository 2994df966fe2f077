#include "helperrequest_p.h"

#include <cstdio>

namespace VelmoraHelper
{
namespace
{
constexpr int MaxRequestSize = 1024 * 1024;
}

QByteArray readRequest()
{
    QByteArray data;
    char buffer[4096];
    size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) {
        data.append(buffer, int(count));
        if (data.size() > MaxRequestSize) {
            return QByteArray();
        }
    }
    return data;
}
}
