#pragma once
#include <cstdint>

// The parts of a challenge record that the challenge manager's helpers use: the name under which
// its data is published to scripts, and a pending flag set with two values while a network
// message is handled.
struct ChallengeRecord
{
    static constexpr uint32_t kNameCapacity = 32;
    // '_', three digits and the terminator.
    static constexpr uint32_t kSuffixBytes = 5;
    static constexpr uint32_t kIndexLimit = 1000;

    char name[kNameCapacity] = {};
    uint32_t nameLength = 0;
    uint8_t pending = 0;
    uint32_t value1 = 0;
    uint32_t value2 = 0;

    void SetPending(uint32_t first, uint32_t second)
    {
        value1 = first;
        value2 = second;
        pending = 1;
    }

    // The name followed by '_' and the index as three digits ("_007"). Refused (false, an empty
    // text when there is room for one) when the index has more than three digits or the name and
    // suffix do not fit the capacity.
    bool BuildIndexedName(uint32_t index, char* out, uint32_t capacity) const
    {
        return BuildIndexedName(name, nameLength, index, out, capacity);
    }
    static bool BuildIndexedName(const char* name, uint32_t length, uint32_t index, char* out, uint32_t capacity);
};
