#pragma once
#include <cstdint>

// Words the world code sets before main runs: the identity word of the program-wide null
// resource handle and two further identity words (0xFFFFFF: no resource), and the state block
// the module runner's placeholder module reads, cleared.
namespace WorldStartup
{
inline constexpr uint32_t kNoIdentity = 0xFFFFFF;
inline constexpr uint32_t kPlaceholderStateWords = 35;

struct Words
{
    uint32_t nullHandleIdentity;
    uint32_t identities[2];
    uint32_t placeholderState[kPlaceholderStateWords];
};

const Words& Get();
} // namespace WorldStartup
