/*
 * Holds the installed kit in one atomic pointer and never deletes it.
 */
#include "platform/motion_kit.h"

#include <atomic>

namespace platform::motion
{
namespace
{
std::atomic<MotionKit*> s_kit{nullptr};
}

MotionKit* LoadMotionKit()
{
    return s_kit.load();
}

void InstallMotionKit(MotionKit* kit)
{
    s_kit.store(kit);
}
} // namespace platform::motion
