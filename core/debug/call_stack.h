#pragma once
#include <cstdint>

// The return addresses of one thread's stack, innermost first. Full addresses: on this platform
// code can lie anywhere, and only the symbol map's own ranges are 32-bit.
struct CallStack
{
    static constexpr int32_t kMaxEntries = 25;

    int32_t count = 0;
    uintptr_t addresses[kMaxEntries] = {};
    uintptr_t rawAddresses[kMaxEntries] = {}; // as captured, before the first entry is dropped

    void Clear();
    bool HasEntries() const { return count > 0; }
    // 0 at or beyond count (and for a negative index).
    uintptr_t GetAddress(int32_t i) const;
    uintptr_t GetRawAddress(int32_t i) const;
    // Sets count to the number of leading non-zero raw entries.
    int32_t CountRaw();
    void CopyRawToAddresses();
    // Drops entry 0: everything moves down one place.
    void RemoveFirst();
    // False when empty; else copies min(n, count) addresses and zero-fills the rest of the n.
    bool CopyOut(uintptr_t* destination, int32_t n) const;
};

// Fills the record with the calling thread's stack, without the capture's own frame: at most 25
// frames are taken, so a deep stack keeps its innermost 24. Always true; an empty record when the
// system gives no frames.
bool CaptureCallStack(CallStack& stack);
