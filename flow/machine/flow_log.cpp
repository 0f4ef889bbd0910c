/*
 * Formats each complaint into one shared 256-byte buffer, counts it and, unless quiet, prints it,
 * so the text behind LastError's pointer changes with the next Error call.
 */
#include "flow/machine/flow_log.h"

#include <cstdarg>
#include <cstdio>

namespace
{
char g_lastError[256] = {};
uint32_t g_errorCount = 0;
bool g_quiet = false;
} // namespace

namespace FlowLog
{
void Error(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vsnprintf(g_lastError, sizeof g_lastError, format, args);
    va_end(args);
    ++g_errorCount;
    if (!g_quiet)
        std::fprintf(stderr, "game flow: %s\n", g_lastError);
}

uint32_t ErrorCount()
{
    return g_errorCount;
}

const char* LastError()
{
    return g_lastError;
}

void SetQuiet(bool quiet)
{
    g_quiet = quiet;
}
} // namespace FlowLog
