/*
 * Keeps a running count of refused device operations and the text of the latest one, which the
 * next refusal overwrites.
 */
#include "render/device/device_errors.h"

#include <cstdio>

#include "platform/debug_output.h"

namespace
{
uint32_t g_failures = 0;
char g_last[128] = "";
} // namespace

void LogDeviceFailure(const char* operation)
{
    ++g_failures;
    std::snprintf(g_last, sizeof g_last, "%s: no device object", operation);
    // The longest message fits: 8 characters of prefix, 127 from g_last, the newline and the
    // terminator make 137.
    char line[160];
    std::snprintf(line, sizeof line, "render: %s\n", g_last);
    platform::DebugOutput(line);
}

uint32_t DeviceFailureCount()
{
    return g_failures;
}

const char* LastDeviceFailure()
{
    return g_last;
}
