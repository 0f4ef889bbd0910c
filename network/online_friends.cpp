/*
 * Compares and copies persona names within their fixed field and searches the friend list with
 * them. Comparison walks both texts through NextCounted, which hides skipped bytes and case. The
 * list loops use Count(), which stays within the array even if the public count is larger.
 */
#include "network/online_friends.h"

namespace
{
bool Skipped(uint8_t c)
{
    return c <= ' ' || c >= 127;
}

uint8_t Folded(uint8_t c)
{
    return c >= 'A' && c <= 'Z' ? uint8_t(c - 'A' + 'a') : c;
}

// The next byte that counts, or 0 at the end of the text.
uint8_t NextCounted(const char* text, uint32_t& at)
{
    // Skipped bytes also use up the field's 20, so the limit is on bytes read and not on bytes
    // that count.
    while (text != nullptr && at < kPersonaNameBytes && text[at] != 0)
    {
        const uint8_t c = uint8_t(text[at++]);
        if (!Skipped(c))
            return Folded(c);
    }
    return 0;
}
} // namespace

bool PersonaNameEquals(const char* a, const char* b)
{
    uint32_t i = 0;
    uint32_t j = 0;
    for (;;)
    {
        const uint8_t ca = NextCounted(a, i);
        const uint8_t cb = NextCounted(b, j);
        if (ca != cb)
            return false;
        // Zero comes only from the end of a text, so both ended together: "Ab c" equals "aBC".
        if (ca == 0)
            return true;
    }
}

void CopyPersonaName(char (&out)[kPersonaNameBytes], const char* name)
{
    uint32_t n = 0;
    while (name != nullptr && n + 1 < kPersonaNameBytes && name[n] != 0)
    {
        out[n] = name[n];
        ++n;
    }
    // Zeroes the whole rest, which terminates the copy and leaves nothing of an earlier name.
    for (uint32_t i = n; i < kPersonaNameBytes; ++i)
        out[i] = 0;
}

int32_t OnlineFriendList::FindName(const char* name) const
{
    for (uint32_t i = 0; i < Count(); ++i)
        if (PersonaNameEquals(friends[i].name, name))
            return int32_t(i);
    return -1;
}

int32_t OnlineFriendList::FindUser(uint64_t userId) const
{
    for (uint32_t i = 0; i < Count(); ++i)
        if (friends[i].userId == userId)
            return int32_t(i);
    return -1;
}

bool OnlineFriendList::Add(uint64_t userId, const char* name)
{
    if (count >= kCapacity)
        return false;
    // The online flag is not touched here.
    friends[count].userId = userId;
    CopyPersonaName(friends[count].name, name);
    ++count;
    return true;
}

uint32_t OnlineFriendList::CountOnline() const
{
    uint32_t n = 0;
    for (uint32_t i = 0; i < Count(); ++i)
        n += friends[i].online != 0 ? 1 : 0;
    return n;
}
