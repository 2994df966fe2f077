// Stands in for libcurl in the MediaInfoLib helper. MediaInfoLib links libcurl to
// read URLs, and with it thirty libraries (GnuTLS, Kerberos, LDAP, SSH, RTMP...)
// that the helper would load and relocate at every start; the helper never reads
// a URL (it is handed descriptors, and its seccomp filter refuses sockets). These
// are the entry points MediaInfoLib imports, under libcurl's name and symbol
// version, each failing as libcurl does when it cannot start: no handle, and an
// error for every call given one.

namespace
{
constexpr int FailedInit = 2; // CURLE_FAILED_INIT
constexpr int BadHandle = 1; // CURLM_BAD_HANDLE
}

#define VELMORA_NOCURL extern "C" __attribute__((visibility("default")))

VELMORA_NOCURL void *curl_easy_init()
{
    return nullptr;
}

VELMORA_NOCURL void *curl_easy_duphandle(void *)
{
    return nullptr;
}

VELMORA_NOCURL void curl_easy_cleanup(void *)
{
}

VELMORA_NOCURL int curl_easy_setopt(void *, int, ...)
{
    return FailedInit;
}

VELMORA_NOCURL int curl_easy_getinfo(void *, int, ...)
{
    return FailedInit;
}

VELMORA_NOCURL int curl_easy_perform(void *)
{
    return FailedInit;
}

VELMORA_NOCURL const char *curl_easy_strerror(int)
{
    return "network access is not available in this process";
}

VELMORA_NOCURL void *curl_multi_init()
{
    return nullptr;
}

VELMORA_NOCURL int curl_multi_add_handle(void *, void *)
{
    return BadHandle;
}

VELMORA_NOCURL int curl_multi_remove_handle(void *, void *)
{
    return BadHandle;
}

VELMORA_NOCURL int curl_multi_perform(void *, int *running)
{
    if (running) {
        *running = 0;
    }
    return BadHandle;
}

VELMORA_NOCURL int curl_multi_cleanup(void *)
{
    return BadHandle;
}

VELMORA_NOCURL void *curl_slist_append(void *, const char *)
{
    return nullptr;
}

VELMORA_NOCURL void curl_slist_free_all(void *)
{
}
