#pragma once
// The online service's friend list as the network module keeps it, and how persona names are
// compared and copied. A persona name travels in a 20-byte field that is not terminated when it
// fills all 20; copies kept by the game are always terminated within the field.
#include <cstdint>

constexpr uint32_t kPersonaNameBytes = 20;

// Equal when they match with case ignored, and with spaces, control characters and bytes 127
// and above skipped. Each text ends at its NUL or after kPersonaNameBytes bytes; a null text is
// an empty one.
bool PersonaNameEquals(const char* a, const char* b);
// Copies at most kPersonaNameBytes - 1 bytes of the name (it ends at its NUL or after
// kPersonaNameBytes bytes) and terminates the copy; a null name gives an empty one.
void CopyPersonaName(char (&out)[kPersonaNameBytes], const char* name);

struct OnlineFriend
{
    uint64_t userId = 0;
    char name[kPersonaNameBytes] = {};
    // The friend's presence is online.
    uint8_t online = 0;
};

// Least: set by whoever stands for the session (the session code when it lands, tests).
struct OnlineFriendList
{
    static constexpr uint32_t kCapacity = 100;
    uint8_t present = 0;
    uint32_t count = 0;
    OnlineFriend friends[kCapacity];

    uint32_t Count() const { return count < kCapacity ? count : kCapacity; }
    // Index of the friend of that name or user id; -1 for none.
    int32_t FindName(const char* name) const;
    int32_t FindUser(uint64_t userId) const;
    uint32_t CountOnline() const;
    // Appends (name copied bounded); false when full.
    bool Add(uint64_t userId, const char* name);
};
