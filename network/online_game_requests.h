#pragma once
// The request messages of the online games as the game flow sends them to the network module:
// every one starts with {kind, 0, request id}, the id -1 until one is taken. They hold no
// pointers and keep the network side's byte layout. A named-value list carries the game and
// player attributes of a create or quick-join request.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "network/network_request.h"

enum OnlineRequestKind : uint32_t
{
    kCreateGameRequest = 21,
    kQuickJoinRequest = 22,
    kBrowseGamesRequest = 23,
    kJoinGameByIdRequest = 24,
    kLeaveGameRequest = 25,
    kStartGameRequest = 26,
    kSetupResultsRequest = 27,
    kReplayGameRequest = 28,
    kFriendGamesRequest = 40,
    kSetGameAttributesRequest = 42,
    kSetPlayerAttributesRequest = 43,
    kSetVisibilityRequest = 44,
    kSetPlayerCapacityRequest = 45,
    kDisconnectRequest = 46,
    kJoinGameRequest = 47,
    kMigrateHostRequest = 48,
    kProfileSyncRequest = 56,
};

struct OnlineRequestHeader
{
    static constexpr uint32_t kNoId = 0xffffffffu;
    uint32_t kind = 0;
    uint32_t zero = 0;
    uint32_t requestId = kNoId;
};
static_assert(sizeof(OnlineRequestHeader) == 12);

// Up to ten named values; the network module renders each as attribute text by its type.
struct NamedValueList
{
    static constexpr uint32_t kEntries = 10;
    static constexpr uint32_t kValueBytes = 32;
    static constexpr uint32_t kNameChars = 16;
    enum Type : uint32_t
    {
        kSigned = 0,
        kUnsigned = 1,
        kText = 2,
        kInteger = 3,
        kBoolean = 4,
    };
    struct Entry
    {
        uint8_t value[kValueBytes];
        uint32_t type;
        char name[kNameChars];
    };

    // Appends at the count. The callers add at most three entries; a full list takes no more.
    void Add(const char* entryName, int32_t v) { Append(entryName, kSigned, &v, sizeof v); }
    void AddId(const char* entryName, int32_t v) { Append(entryName, kInteger, &v, sizeof v); }
    void AddBool(const char* entryName, bool v)
    {
        const uint8_t b = v ? 1 : 0;
        Append(entryName, kBoolean, &b, 1);
    }
    // The entry's value as attribute text (terminated within capacity); false for an index
    // past the count. A type outside 0 to 4 gives the empty text, never what the buffer held.
    bool Render(uint32_t index, char* out, size_t capacity) const
    {
        if (index >= count || index >= kEntries || capacity == 0)
            return false;
        const Entry& e = entries[index];
        int32_t s = 0;
        uint32_t u = 0;
        std::memcpy(&s, e.value, 4);
        std::memcpy(&u, e.value, 4);
        char text[kValueBytes + 1] = {};
        switch (e.type)
        {
        case kSigned: std::snprintf(out, capacity, "%d", s); return true;
        case kUnsigned: std::snprintf(out, capacity, "%u", u); return true;
        case kText:
        {
            // Cut to the caller's capacity on purpose: the game manager keeps short values.
            std::memcpy(text, e.value, kValueBytes - 1);
            const size_t kept = std::min(std::strlen(text), capacity - 1);
            std::memcpy(out, text, kept);
            out[kept] = 0;
            return true;
        }
        case kInteger: std::snprintf(out, capacity, "%i", s); return true;
        case kBoolean: std::snprintf(out, capacity, "%s", e.value[0] != 0 ? "1" : "0"); return true;
        default: out[0] = 0; return true;
        }
    }

    Entry entries[kEntries];
    uint32_t count;

private:
    void Append(const char* entryName, uint32_t valueType, const void* v, uint32_t bytes)
    {
        if (count >= kEntries)
            return;
        Entry& e = entries[count++];
        std::memset(&e, 0, sizeof e);
        std::memcpy(e.value, v, bytes);
        e.type = valueType;
        // Names are cut to 15 characters on purpose; the cleared entry keeps the terminator.
        const char* name = entryName != nullptr ? entryName : "";
        std::memcpy(e.name, name, strnlen(name, sizeof e.name - 1));
    }
};
static_assert(sizeof(NamedValueList::Entry) == 52 && sizeof(NamedValueList) == 524);

// Kind 21: create a game with these attributes, open to whom the visibility says.
struct CreateGameMessage
{
    OnlineRequestHeader header{kCreateGameRequest};
    NamedValueList gameAttributes;
    NamedValueList playerAttributes;
    uint32_t visibility;
    uint32_t reserved;
    uint32_t capacity;
};
static_assert(offsetof(CreateGameMessage, gameAttributes) == 12 && offsetof(CreateGameMessage, playerAttributes) == 536 &&
              offsetof(CreateGameMessage, visibility) == 1060 && offsetof(CreateGameMessage, reserved) == 1064 &&
              offsetof(CreateGameMessage, capacity) == 1068 && sizeof(CreateGameMessage) == 1072);

// Kind 22: join any game that matches the attributes.
struct QuickJoinMessage
{
    OnlineRequestHeader header{kQuickJoinRequest};
    NamedValueList gameAttributes;
    NamedValueList playerAttributes;
    uint32_t reserved;
    uint32_t capacity;
};
static_assert(offsetof(QuickJoinMessage, reserved) == 1060 && offsetof(QuickJoinMessage, capacity) == 1064 &&
              sizeof(QuickJoinMessage) == 1068);

// Kinds 25, 26, 27 and 46: the header alone.
struct PlainOnlineMessage
{
    OnlineRequestHeader header;
};
static_assert(sizeof(PlainOnlineMessage) == 12);

// Kind 43: one player's session attributes, by game player index.
struct PlayerAttributesRequest
{
    OnlineRequestHeader header{kSetPlayerAttributesRequest};
    NamedValueList list;
    uint32_t player;
};
static_assert(sizeof(PlayerAttributesRequest) == 540 && offsetof(PlayerAttributesRequest, list) == 12 &&
              offsetof(PlayerAttributesRequest, player) == 536);

// Kind 23: open the game browser list of the games that match the attributes, at most
// `capacity` of them.
struct BrowseGamesMessage
{
    OnlineRequestHeader header{kBrowseGamesRequest};
    NamedValueList gameAttributes;
    uint32_t capacity;
};
static_assert(offsetof(BrowseGamesMessage, capacity) == 536 && sizeof(BrowseGamesMessage) == 540);

// Kind 24: join the game of that id as found in a list.
struct JoinGameByIdMessage
{
    OnlineRequestHeader header{kJoinGameByIdRequest};
    uint32_t gameId;
};
static_assert(sizeof(JoinGameByIdMessage) == 16);

// Kind 48: hand the host role to the player of that game player index.
struct MigrateHostMessage
{
    OnlineRequestHeader header{kMigrateHostRequest};
    uint32_t playerIndex;
};
static_assert(sizeof(MigrateHostMessage) == 16);

// Kind 47: join the game of that user (the network side reads the id as the user's), from an
// invite or not.
struct JoinGameMessage
{
    OnlineRequestHeader header{kJoinGameRequest};
    uint32_t unused;
    uint64_t gameId;
    uint8_t fromInvite;
    uint8_t padding[3];
    uint32_t reserved;
};
static_assert(offsetof(JoinGameMessage, gameId) == 16 && offsetof(JoinGameMessage, fromInvite) == 24 &&
              offsetof(JoinGameMessage, reserved) == 28 && sizeof(JoinGameMessage) == 32);

inline void MakeJoinGameMessage(JoinGameMessage& message, uint32_t reserved, uint64_t gameId, uint8_t fromInvite)
{
    message = JoinGameMessage{};
    message.gameId = gameId;
    message.fromInvite = fromInvite;
    message.reserved = reserved;
}

// Kind 56: a profile synchronisation. The builder takes its arguments a..n in one order and
// stores b after d, the order the network side reads.
struct ProfileSyncRequest
{
    OnlineRequestHeader header{kProfileSyncRequest};
    uint32_t a, c, d, b, e;
    uint16_t f;
    uint8_t g, h, i;
    // Named up to j, so a value-initialised record has every byte zero.
    uint8_t padding[3];
    uint32_t j, k, l, m;
    uint8_t block[24];
    uint32_t n;
    uint32_t tail;

    static constexpr uint32_t kBlockBytes = 24;
    static void Build(ProfileSyncRequest& out, uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e,
                      uint16_t f, uint8_t g, uint8_t h, uint8_t i, uint32_t j, uint32_t k, uint32_t l,
                      uint32_t m, const void* blockBytes, uint32_t n)
    {
        out = ProfileSyncRequest{};
        out.a = a;
        out.c = c;
        out.d = d;
        out.b = b;
        out.e = e;
        out.f = f;
        out.g = g;
        out.h = h;
        out.i = i;
        out.j = j;
        out.k = k;
        out.l = l;
        out.m = m;
        if (blockBytes != nullptr)
            std::memcpy(out.block, blockBytes, kBlockBytes);
        out.n = n;
    }
};
static_assert(offsetof(ProfileSyncRequest, b) == 24 && offsetof(ProfileSyncRequest, f) == 32 &&
              offsetof(ProfileSyncRequest, i) == 36 && offsetof(ProfileSyncRequest, j) == 40 &&
              offsetof(ProfileSyncRequest, block) == 56 && offsetof(ProfileSyncRequest, n) == 80 &&
              sizeof(ProfileSyncRequest) == 88);

struct OnlineRequest
{
    // Takes an id into the handle and the message's third word and starts the request (with the
    // callback, when one is given); what Start reports.
    template <class Message>
    static bool Send(NetworkRequest& request, Message& message, NetworkRequest::Callback onEvent = nullptr,
                     void* context = nullptr)
    {
        static_assert(offsetof(Message, header) == 0);
        request.NextId();
        message.header.requestId = request.requestId;
        return request.Start(&message, uint32_t(sizeof message), onEvent, context);
    }
    // The header-only kinds.
    static bool SendPlain(NetworkRequest& request, uint32_t kind)
    {
        PlainOnlineMessage message{OnlineRequestHeader{kind}};
        return Send(request, message);
    }
};
