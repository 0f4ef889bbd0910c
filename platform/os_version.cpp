/*
 * Fills the version record from constants and one process-wide major number that can be replaced.
 */
#include "platform/os_version.h"

#include <cstring>

namespace platform
{
namespace
{
uint32_t g_osMajorVersion = 6;
} // namespace

void SetOsMajorVersion(uint32_t major)
{
    g_osMajorVersion = major;
}

bool GetOsVersion(OsVersion* out)
{
    // Also zeroes servicePackMinor, which nothing below sets.
    std::memset(out, 0, sizeof *out);
    out->major = g_osMajorVersion;
    out->minor = 1;
    out->build = 7601;
    out->platformId = 2;
    out->servicePackMajor = 1;
    std::strcpy(out->servicePack, "Service Pack 1");
    return true;
}
} // namespace platform
