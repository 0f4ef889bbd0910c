#pragma once
// The request messages of the friends list, friend requests and game invites as the network
// module takes them, and the records it answers with. Every message starts with {kind, 0,
// request id}; the fields before any address keep the network side's byte layout.
#include <cstddef>
#include <cstdint>

#include "network/network_request_pool.h"
#include "network/online_game_requests.h"
#include "network/online_friends.h"

enum FriendsRequestKind : uint32_t
{
    kOnlineQueryRequest = 31,
    kAddFriendRequest = 34,
    kAddFriendByIdRequest = 35,
    kAddFriendsRequest = 36,
    kRemoveFriendRequest = 37,
    kRemoveFriendByIdRequest = 38,
    kRemoveFriendsRequest = 39,
    kLookupUserRequest = 41,
    kSendUserMessageRequest = 49,
    kIncomingMessagesSubscription = 50,
    kFetchMessagesRequest = 51,
    kPurgeMessagesRequest = 52,
    kFriendAddedSubscription = 53,
    kFriendRemovedSubscription = 54,
};

// 34, 37 and 41.
struct FriendNameMessage
{
    OnlineRequestHeader header;
    char name[kPersonaNameBytes];
};
static_assert(offsetof(FriendNameMessage, name) == 12 && sizeof(FriendNameMessage) == 32);

// 35 and 38.
struct FriendUserIdMessage
{
    OnlineRequestHeader header;
    uint64_t userId;
};
static_assert(offsetof(FriendUserIdMessage, userId) == 16 && sizeof(FriendUserIdMessage) == 24);

// 36 and 39.
struct FriendNamesMessage
{
    static constexpr uint32_t kNames = 100;
    OnlineRequestHeader header;
    char names[kNames][kPersonaNameBytes];
    uint32_t count;
};
static_assert(offsetof(FriendNamesMessage, count) == 2012 && sizeof(FriendNamesMessage) == 2016);

// 49: a friend request (type 0, flag 1) or a game invite (type 1, flag 0).
struct UserMessageRequest
{
    static constexpr uint32_t kFriendRequest = 0;
    static constexpr uint32_t kGameInvite = 1;
    OnlineRequestHeader header;
    uint64_t userId;
    uint32_t type;
    uint8_t flag;
};
static_assert(offsetof(UserMessageRequest, userId) == 16 && offsetof(UserMessageRequest, type) == 24 &&
              offsetof(UserMessageRequest, flag) == 28 && sizeof(UserMessageRequest) == 32);

// 50, 53 and 54.
struct SubscriptionMessage
{
    OnlineRequestHeader header;
};
static_assert(sizeof(SubscriptionMessage) == 12);

// The answer of 41: the user found by the name, or found 0 and user id 0.
struct LookupUserResult
{
    uint32_t requestId;
    uint32_t code;
    int32_t extra;
    uint8_t found;
    uint64_t userId;
};
static_assert(offsetof(LookupUserResult, found) == 12 && offsetof(LookupUserResult, userId) == 16 &&
              sizeof(LookupUserResult) == 24);

// The event of 53 and 54: a friend added to or removed from the list, the persona name not
// necessarily terminated.
struct FriendChangeEvent
{
    uint32_t requestId;
    uint8_t zero[44];
    char name[kPersonaNameBytes];
    uint8_t tail[4];
};
static_assert(offsetof(FriendChangeEvent, name) == 48 && sizeof(FriendChangeEvent) == 72);

// A message of the online message box, as received (subscription 50) or fetched (51).
struct IncomingUserMessage
{
    uint32_t type;
    uint32_t tag;
    uint32_t senderId[2]; // low word first
    char senderName[kPersonaNameBytes];
    uint32_t reserved;
    uint32_t extra;

    uint64_t SenderId() const { return uint64_t(senderId[1]) << 32 | senderId[0]; }
};
static_assert(offsetof(IncomingUserMessage, senderName) == 16 && offsetof(IncomingUserMessage, extra) == 40);

// 51 (flags bit 2: fetch, each message handed to the callback) and 52 (flags 6: purge the
// messages of the user).
struct MessageBoxRequest
{
    static constexpr uint32_t kFetchFlags = 4;
    static constexpr uint32_t kPurgeFlags = 6;
    using OnMessage = void (*)(const IncomingUserMessage& message, void* context);
    OnlineRequestHeader header;
    uint32_t flags;
    uint64_t userId;
    OnMessage onMessage;
    void* context;
};
static_assert(offsetof(MessageBoxRequest, flags) == 12 && offsetof(MessageBoxRequest, userId) == 16);

// 31: a form posted to a web service, the answer into the caller's buffer.
using OnlineQueryRequest = OnlineHttpFormRequest;
constexpr uint32_t kOnlineQueryFormCapacity = 2048;

// Where the answers are: a lookup's found word and user id in the result area, after the result's
// id, code and extra words; a friend-added or removed event's persona name at byte 48; an
// incoming-message event's record address (valid while the request's callback runs) after the
// event's request id;
// a web answer's received bytes (word 3 of the result).
namespace FriendsReply
{
constexpr uint32_t kFoundOffset = 12;
constexpr uint32_t kUserIdOffset = 16;
constexpr uint32_t kNameOffset = offsetof(FriendChangeEvent, name);
constexpr uint32_t kMessageOffset = 8;
} // namespace FriendsReply
