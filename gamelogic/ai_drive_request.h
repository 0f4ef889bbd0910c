#pragma once
#include <cfloat>
#include <cstddef>
#include <cstdint>

// How an AI driver is told to drive: a block of optional limits, each unset until a caller fills
// it. Game logic builds it and the AI module reads it, so the block is exact.
struct AIDriveRequest
{
    static constexpr float kUnset = FLT_MAX;

    // Every limit unset: FLT_MAX for the reals, -1 for the two indices, 0 for the words and the
    // flag.
    void SetDefaults()
    {
        first = kUnset;
        index = -1;
        words[0] = words[1] = words[2] = 0;
        for (float& v : limits)
            v = kUnset;
        lastIndex = -1;
        flag = 0;
        pad[0] = pad[1] = pad[2] = 0;
    }

    float first;
    int32_t index;
    uint32_t words[3];
    float limits[17];
    int32_t lastIndex;
    uint8_t flag;
    uint8_t pad[3];
};
static_assert(sizeof(AIDriveRequest) == 96);
static_assert(offsetof(AIDriveRequest, index) == 4 && offsetof(AIDriveRequest, words) == 8 &&
              offsetof(AIDriveRequest, limits) == 20 && offsetof(AIDriveRequest, lastIndex) == 88 &&
              offsetof(AIDriveRequest, flag) == 92);

// A request at its defaults.
inline AIDriveRequest DefaultAIDriveRequest()
{
    AIDriveRequest r;
    r.SetDefaults();
    return r;
}
