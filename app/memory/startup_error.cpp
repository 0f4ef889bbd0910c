#include "app/memory/startup_error.h"

#include <cstdio>
#include <cstdlib>

namespace
{
void WriteToStderr(const char* title, const char* text)
{
    std::fprintf(stderr, "%s: %s\n", title, text);
    std::fflush(stderr);
}

StartupErrorHandler g_handler = WriteToStderr;
} // namespace

void SetStartupErrorHandler(StartupErrorHandler handler)
{
    g_handler = handler != nullptr ? handler : WriteToStderr;
}

void FailStartup(const char* title, const char* text)
{
    g_handler(title, text);
    std::exit(EXIT_FAILURE);
}
