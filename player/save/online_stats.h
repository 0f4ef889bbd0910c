#pragma once
// The online reporting component's statistics block, carried through the profile file. Least
// version until the online components land: the block is kept opaque with its two flags.
#include <cstdint>
#include <cstring>

struct OnlineStats
{
    static constexpr uint32_t kBytes = 28688;

    // Takes a stored block only when its first byte is 0 (the block's own version mark).
    bool Restore(const uint8_t* stored)
    {
        if (stored == nullptr || stored[0] != 0)
            return false;
        std::memcpy(data, stored, kBytes);
        return true;
    }
    void MarkLoaded() { loaded = true; }
    bool HasUnsavedData() const { return unsaved; }
    // Writes the block and clears the unsaved flag.
    void Write(uint8_t* out)
    {
        std::memcpy(out, data, kBytes);
        unsaved = false;
    }

    uint8_t data[kBytes] = {};
    bool loaded = false;
    bool unsaved = false;
};
