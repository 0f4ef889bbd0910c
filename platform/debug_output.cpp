#include "platform/debug_output.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace platform
{
void DebugOutput(const char* text)
{
    if (text == nullptr)
        return;
    size_t left = std::strlen(text);
    while (left > 0)
    {
        ssize_t n = ::write(STDERR_FILENO, text, left);
        if (n <= 0)
            return;
        text += n;
        left -= size_t(n);
    }
}
} // namespace platform
