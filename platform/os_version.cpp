#include "platform/os_version.h"

#include <cstring>

namespace platform
{
bool GetOsVersion(OsVersion* out)
{
    std::memset(out, 0, sizeof *out);
    out->major = 6;
    out->minor = 1;
    out->build = 7601;
    out->platformId = 2;
    out->servicePackMajor = 1;
    std::strcpy(out->servicePack, "Service Pack 1");
    return true;
}
} // namespace platform
