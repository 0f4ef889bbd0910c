#pragma once
// The request messages of the friends list, friend requests and game invites as the network
// module takes them, and the records it answers with. Every message starts with {kind, 0,
// request id}; the fields before any address keep the network side's byte layout.
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "network/network_request_pool.h"
#include "network/online_game_requests.h"
#include "network/online_friends.h"

enum FriendsRequestKind : uint32_t
{
    kOnlineQueryRequest = 31,
    kAddFriendRequest = 34,
    kAddFriendsRequest = 36,
    kRemoveFriendRequest = 37,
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

// 51: the stored messages of the online message box, page by page; match bit 0 by message id,
// bit 2 by tag (bit 1 is not used by a fetch). Each message comes as a FetchedUserMessage event.
struct MessageFetchRequest
{
    static constexpr uint32_t kByMessageId = 1u << 0;
    static constexpr uint32_t kBySender = 1u << 1;
    static constexpr uint32_t kByTag = 1u << 2;
    OnlineRequestHeader header;
    uint32_t matchFlags;
    uint32_t messageId;
    uint32_t tag;
};
static_assert(offsetof(MessageFetchRequest, matchFlags) == 12 && offsetof(MessageFetchRequest, tag) == 20 &&
              sizeof(MessageFetchRequest) == 24);

// 52: removes the matching messages; match bit 0 by message id, bit 1 by sender, bit 2 by tag.
// The friends list purges a friend's requests with flags 6 and tag 0.
struct MessagePurgeRequest
{
    static constexpr uint32_t kFriendFlags = MessageFetchRequest::kBySender | MessageFetchRequest::kByTag;
    OnlineRequestHeader header;
    uint32_t matchFlags;
    uint32_t messageId;
    uint64_t senderId;
    uint32_t tag;
};
static_assert(offsetof(MessagePurgeRequest, messageId) == 16 && offsetof(MessagePurgeRequest, senderId) == 24 &&
              offsetof(MessagePurgeRequest, tag) == 32 && sizeof(MessagePurgeRequest) == 40);

// A message of the online message box as an event of the request it answers: heard by a listen
// request (50, 48 bytes) or fetched (51, 56 bytes, with the sequence word). The sender's name is
// its first 20 characters, not necessarily terminated; every byte not named here is 0. No
// pointer: the records are copied between buffers as bytes.
struct UserMessageRecord
{
    static constexpr uint32_t kNameChars = 20;
    uint32_t requestId;
    uint32_t messageId;
    uint64_t senderId;
    char senderName[kNameChars];
    // The message's tag: the friends list's message code (friend request 0, game invite 1).
    uint32_t tag;
    // The delivered message's last word.
    uint32_t timestamp;
    uint32_t reserved;
};
static_assert(offsetof(UserMessageRecord, messageId) == 4 && offsetof(UserMessageRecord, senderId) == 8 &&
              offsetof(UserMessageRecord, senderName) == 16 && offsetof(UserMessageRecord, tag) == 36 &&
              offsetof(UserMessageRecord, timestamp) == 40 && sizeof(UserMessageRecord) == 48);

struct FetchedUserMessage
{
    UserMessageRecord message;
    // The page index plus the messages of the page delivered before this one.
    uint32_t sequence;
    uint32_t reserved;
};
static_assert(offsetof(FetchedUserMessage, sequence) == 48 && sizeof(FetchedUserMessage) == 56);
static_assert(std::is_trivially_copyable_v<UserMessageRecord> && std::is_trivially_copyable_v<FetchedUserMessage>);

// 31: a form posted to a web service, the answer into the caller's buffer.
using OnlineQueryRequest = OnlineHttpFormRequest;
constexpr uint32_t kOnlineQueryFormCapacity = 2048;

// Where the answers are: a lookup's found word and user id in the result area, after the result's
// id, code and extra words; a friend-added or removed event's persona name after the event's
// request id; a web answer's received bytes (word 3 of the result).
namespace FriendsReply
{
constexpr uint32_t kFoundOffset = 12;
constexpr uint32_t kUserIdOffset = 16;
constexpr uint32_t kNameOffset = 4;
} // namespace FriendsReply
