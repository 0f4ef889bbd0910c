#include "world/world_startup.h"

namespace
{
// Filled by its constructor during static initialisation, so the words stand before main.
struct StartupWords : WorldStartup::Words
{
    StartupWords()
    {
        nullHandleIdentity = WorldStartup::kNoIdentity;
        identities[0] = identities[1] = WorldStartup::kNoIdentity;
        for (uint32_t& word : placeholderState)
            word = 0;
    }
};
StartupWords g_startupWords;
} // namespace

const WorldStartup::Words& WorldStartup::Get()
{
    return g_startupWords;
}
