#pragma once
#include <cstdint>

// The operating-system version record the renderer keeps with its device snapshot. Linux has no
// such numbering, so fixed values stand in: a major version of 6 or above, which is what the
// game's checks expect of a supported system.
namespace platform
{
struct OsVersion
{
    uint32_t major;
    uint32_t minor;
    uint32_t build;
    uint32_t platformId;
    uint16_t servicePackMajor;
    uint16_t servicePackMinor;
    char servicePack[128];
};
bool GetOsVersion(OsVersion* out);
// The major version GetOsVersion reports (6 until set); tests set an older one.
void SetOsMajorVersion(uint32_t major);
} // namespace platform
