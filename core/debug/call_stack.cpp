/*
 * Captures the calling thread's stack through backtrace and keeps it twice, raw and trimmed.
 * CaptureCallStack clears the record, stores the raw frames, counts them, copies them over and
 * drops the first. The count must come before the drop, because RemoveFirst does nothing while
 * count is 0.
 */
#include "core/debug/call_stack.h"

#include <cstring>
#include <execinfo.h>

void CallStack::Clear()
{
    count = 0;
    std::memset(addresses, 0, sizeof(addresses));
    std::memset(rawAddresses, 0, sizeof(rawAddresses));
}

uintptr_t CallStack::GetAddress(int32_t i) const
{
    return i >= 0 && i < count ? addresses[i] : 0;
}

uintptr_t CallStack::GetRawAddress(int32_t i) const
{
    return i >= 0 && i < kMaxEntries ? rawAddresses[i] : 0;
}

int32_t CallStack::CountRaw()
{
    int32_t n = 0;
    // The first zero ends the list, which is why Clear must wipe the raw entries of an earlier
    // capture.
    while (n < kMaxEntries && rawAddresses[n] != 0)
        ++n;
    count = n;
    return n;
}

void CallStack::CopyRawToAddresses()
{
    std::memcpy(addresses, rawAddresses, sizeof(addresses));
}

void CallStack::RemoveFirst()
{
    if (count <= 0)
        return;
    // The ranges overlap, so this needs memmove; the raw copy keeps the dropped entry.
    std::memmove(addresses, addresses + 1, sizeof(addresses[0]) * (kMaxEntries - 1));
    addresses[kMaxEntries - 1] = 0;
    --count;
}

bool CallStack::CopyOut(uintptr_t* destination, int32_t n) const
{
    if (!HasEntries())
        return false;
    for (int32_t i = 0; i < n; ++i)
        destination[i] = i < count ? addresses[i] : 0;
    return true;
}

// Not inlined, so frame 0 of the walk is always this function and dropping it is right.
__attribute__((noinline)) bool CaptureCallStack(CallStack& stack)
{
    stack.Clear();
    void* frames[CallStack::kMaxEntries];
    const int taken = backtrace(frames, CallStack::kMaxEntries);
    for (int i = 0; i < taken; ++i)
    {
        const auto address = reinterpret_cast<uintptr_t>(frames[i]);
        if (address == 0)
            break;
        stack.rawAddresses[i] = address;
    }
    stack.CountRaw();
    stack.CopyRawToAddresses();
    stack.RemoveFirst();
    return true;
}
