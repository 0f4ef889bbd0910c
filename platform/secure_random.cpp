/*
 * Fills a buffer from getrandom, or from a replacement source kept in two file-wide variables.
 */
#include "platform/secure_random.h"

#include <cerrno>

#include <sys/random.h>

namespace
{
SecureRandomSourceT g_source = nullptr;
void* g_user = nullptr;
} // namespace

bool SecureRandomBytes(uint8_t* buffer, size_t size)
{
    if (g_source != nullptr)
        return g_source(buffer, size, g_user);
    size_t done = 0;
    // getrandom may return fewer bytes than asked for, so the loop goes on behind those already
    // stored.
    while (done < size)
    {
        const ssize_t n = getrandom(buffer + done, size - done, 0);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            // The buffer may be partly filled by now.
            return false;
        }
        done += size_t(n);
    }
    return true;
}

void SecureRandomSetSource(SecureRandomSourceT source, void* user)
{
    g_source = source;
    g_user = user;
}
