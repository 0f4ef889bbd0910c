/*
 * Rejects a bad index, a null name or a short buffer before copying, then appends the suffix digit
 * by digit.
 */
#include "player/challenge_record.h"

#include <cstring>

bool ChallengeRecord::BuildIndexedName(const char* name, uint32_t length, uint32_t index, char* out,
                                       uint32_t capacity)
{
    if (out == nullptr)
        return false;
    // The sum is taken in 64 bits because a length near the 32-bit maximum would otherwise wrap
    // round and pass.
    if (index >= kIndexLimit || name == nullptr || uint64_t(length) + kSuffixBytes > capacity)
    {
        if (capacity > 0)
            out[0] = '\0';
        return false;
    }
    // memmove lets out overlap name.
    std::memmove(out, name, length);
    out[length] = '_';
    out[length + 1] = char('0' + index / 100);
    out[length + 2] = char('0' + index / 10 % 10);
    out[length + 3] = char('0' + index % 10);
    out[length + 4] = '\0';
    return true;
}
