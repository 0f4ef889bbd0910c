#include "network/friends_list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "network/online_peer_test_support.h"
#include "network/service_url.h"
#include "network/online_state_seam.h"
#include "network/scripted_game_test_support.h"

namespace
{
using online_test::PostedRequest;

// A lookup's result record: the request id, code and extra words, then the found word and the
// user id.
struct LookupReply
{
    uint32_t head[3];
    uint32_t found;
    uint64_t userId;
};
// Twelve bytes of head and four of found put userId at offset 16, already on an eight-byte
// boundary, so the 24 bytes hold no padding. The tests pass the raw bytes of this struct as a
// lookup's result, so a shifted field would be read as another user id or found word.
static_assert(sizeof(LookupReply) == 24);

// A message record as the messaging service posts it: tag 0 a friend request, 1 a game invite.
UserMessageRecord Message(uint32_t tag, uint64_t sender, const char* name, uint32_t timestamp = 0)
{
    UserMessageRecord m{};
    m.tag = tag;
    m.senderId = sender;
    // strncpy fills the rest of the field with zeros but adds no NUL when the name takes up the
    // whole field, so names given here should be shorter than it.
    std::strncpy(m.senderName, name, sizeof m.senderName);
    m.timestamp = timestamp;
    return m;
}

std::string NameAt(const FriendNamesMessage& m, uint32_t i)
{
    // The bound keeps a name that fills its 20 bytes from running on into the next name of the
    // array.
    return std::string(m.names[i], strnlen(m.names[i], 20));
}

class FriendsList : public ::testing::Test
{
protected:
    void SetUp() override
    {
        friends.Construct(this);
        net.LogIn();
        // The web query needs this address, and setting it also makes the services count as
        // started: after session.util.Prepare() the fetch waits until this call is made again.
        OnlineStateSeam::SetServiceUrl(net.module, "friend_upload", "https://friends.example/sync");
    }
    void SetOnline(std::initializer_list<std::pair<uint64_t, const char*>> list)
    {
        // Taking the list away and bringing it back first makes this replace the online friends
        // instead of adding to those of an earlier call.
        seam.Absent();
        seam.Present();
        for (const auto& [id, name] : list)
            seam.Add(id, name);
    }
    // One update. An answer given through net.Answer takes effect in the next call, which is why
    // the tests run another frame before they look at the states.
    void Frame() { friends.Update(net.state); }
    // Runs the frames that take the list to its steady state with every request answered.
    void SyncToSteady()
    {
        // The bound of 12 frames turns a sync that gets stuck into a failed assertion instead of
        // an endless loop. State 7 is the steady state, where pending changes are served.
        for (int i = 0; i < 12 && friends.cache.syncState != 7; ++i)
        {
            Frame();
            for (const PostedRequest& r : net.Take())
                net.Answer(r, 0);
        }
        ASSERT_EQ(friends.cache.syncState, 7u);
    }
    // Members are built in the order they are declared, and the seam takes net.module in its
    // initialiser, so net has to stay above it.
    online_test::PublishedNetwork net;
    SeamFriendList seam{net.module};
    FriendsListPC friends;
};
} // namespace

TEST(FriendsMessages, LayoutsAndKinds)
{
    // The sizes fit a 12-byte header: 12 + 20 = 32 for a single name, and 12 + 100 * 20 = 2012 for
    // the hundred names, which is where the count sits, making 2016 with it.
    EXPECT_EQ(sizeof(FriendNameMessage), 32u);
    EXPECT_EQ(sizeof(FriendNamesMessage), 2016u);
    EXPECT_EQ(offsetof(FriendNamesMessage, count), 2012u);
    EXPECT_EQ(sizeof(UserMessageRequest), 32u);
    EXPECT_EQ(offsetof(UserMessageRequest, type), 24u);
    EXPECT_EQ(offsetof(UserMessageRequest, flag), 28u);
    EXPECT_EQ(sizeof(SubscriptionMessage), 12u);
    const uint32_t kinds[] = {kOnlineQueryRequest,   kAddFriendRequest,          kAddFriendsRequest,
                              kRemoveFriendRequest,  kRemoveFriendsRequest,      kLookupUserRequest,
                              kSendUserMessageRequest, kIncomingMessagesSubscription, kFetchMessagesRequest,
                              kPurgeMessagesRequest, kFriendAddedSubscription,   kFriendRemovedSubscription};
    const uint32_t expected[] = {31, 34, 36, 37, 39, 41, 49, 50, 51, 52, 53, 54};
    // The two arrays are matched by position and the loop takes its length from kinds, so a new
    // kind needs its number at the same place in expected.
    for (size_t i = 0; i < std::size(kinds); ++i)
        EXPECT_EQ(kinds[i], expected[i]);
    const char* texts[] = {"none", "persona_empty", "already_a_friend", "persona_not_found", "action_busy",
                           "server_op_failed"};
    // The code is the index into texts, so their order must follow FriendActionError. The running
    // code -1 and the first unknown one, 6, both give an empty text below.
    for (int32_t code = 0; code < 6; ++code)
        EXPECT_STREQ(FriendActionErrorText(code), texts[code]);
    EXPECT_STREQ(FriendActionErrorText(-1), "");
    EXPECT_STREQ(FriendActionErrorText(6), "");
}

TEST(PersonaNames, CompareIgnoringCaseSpacesAndControlBytes)
{
    EXPECT_TRUE(PersonaNameEquals("Road Hog", "roadhog"));
    // The literal is split because a hex escape takes every hex digit that follows, so \x7f
    // directly before c would be read as one longer escape. Skipping the tab, the 0x7F and the
    // 0xC3 byte leaves aBc, which equals ABC without regard to case.
    EXPECT_TRUE(PersonaNameEquals("a\tB\x7f" "c\xc3", "ABC"));
    EXPECT_FALSE(PersonaNameEquals("roadhog", "roadhogs"));
    EXPECT_FALSE(PersonaNameEquals("abc", "abd"));
    // A null name compares as an empty one, and so does a name made of spaces only.
    EXPECT_TRUE(PersonaNameEquals(nullptr, "  "));
    // A full 20-byte field without its NUL ends at its 20th byte.
    char full[24];
    std::memset(full, 'x', sizeof full);
    EXPECT_TRUE(PersonaNameEquals(full, "xxxxxxxxxxxxxxxxxxxx"));
    char copy[kPersonaNameBytes];
    // The copy keeps one character less than the comparison reads: of the 20 bytes the last is
    // needed for the NUL, so 19 characters remain.
    CopyPersonaName(copy, full);
    EXPECT_EQ(std::string(copy), std::string(19, 'x'));
}

TEST_F(FriendsList, FetchStartsTheSyncWhichSendsTheDifferencesBothWays)
{
    SetOnline({{11, "bob"}, {12, "Cy"}});
    // Names the cache held before the fetch (the service told them earlier).
    friends.AddName("Ann", false);
    // Spaces and case are ignored, so this is the same person as the online bob. The fetch
    // therefore adds only Cy, for three names in all, and the cached spelling is the one that
    // later goes into the web query.
    friends.AddName("B O B", false);
    OnlineStateSeam::SetConnectionState(net.module, 0);
    Frame();
    EXPECT_EQ(friends.fetchState, 0u) << "no fetch while not connected";
    OnlineStateSeam::SetConnectionState(net.module, ConnectionService::kLoggedInState);
    // Connected, but the services have not answered the configuration yet.
    net.module.session.util.Prepare();
    Frame();
    EXPECT_FALSE(net.state.AreOnlineServicesStarted());
    EXPECT_EQ(friends.fetchState, 0u) << "no fetch before the services have started";
    OnlineStateSeam::SetServiceUrl(net.module, "friend_upload", "https://friends.example/sync");
    EXPECT_TRUE(net.state.AreOnlineServicesStarted());
    Frame();
    EXPECT_EQ(friends.fetchState, 1u);
    Frame();
    EXPECT_EQ(friends.fetchState, 2u);
    EXPECT_EQ(friends.cache.syncState, 1u);
    EXPECT_EQ(friends.cache.nameCount, 3u) << "Cy joins; bob matches B O B";
    // Next frame: message 36 with the cached names the online list lacks, and the fetch (51).
    friends.cache.nameCount = 2; // keep Cy out so that 39 has something to send
    Frame();
    // The synchronisation step runs before the friend-request fetch within an update, so the list
    // message comes first. Only Ann is in it, because B O B matches the online bob.
    std::vector<PostedRequest> posted = net.Take();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].kind, 36u);
    const auto& add = posted[0].As<FriendNamesMessage>();
    EXPECT_EQ(add.count, 1u);
    EXPECT_EQ(NameAt(add, 0), "Ann");
    EXPECT_EQ(add.header.requestId, friends.cache.listRequest.requestId);
    EXPECT_EQ(posted[1].kind, 51u);
    const auto& fetch = posted[1].As<MessageFetchRequest>();
    EXPECT_EQ(posted[1].bytes.size(), 24u);
    EXPECT_EQ(fetch.matchFlags, 4u) << "by tag";
    EXPECT_EQ(fetch.tag, 0u) << "the friend requests";
    EXPECT_EQ(fetch.messageId, 0u);
    EXPECT_EQ(friends.cache.syncState, 2u);
    // Only the list message is answered. The message fetch stays open through the rest of the
    // test, which shows that the sync does not wait for it.
    net.Answer(posted[0], 0);
    Frame();
    // The sync sends in the odd states and waits in the even ones: 1 sends message 36 and goes to
    // 2, its answer leads to 3, which sends 39, and state 5 sends the web query. An answer and the
    // next send thus take separate frames, hence the second Frame before a message is taken.
    EXPECT_EQ(friends.cache.syncState, 3u);
    Frame();
    const PostedRequest remove = net.TakeOne();
    EXPECT_EQ(remove.kind, 39u);
    EXPECT_EQ(remove.As<FriendNamesMessage>().count, 1u);
    EXPECT_EQ(NameAt(remove.As<FriendNamesMessage>(), 0), "Cy");
    EXPECT_NE(remove.id, posted[0].id);
    net.Answer(remove, 0);
    Frame();
    EXPECT_EQ(friends.cache.syncState, 5u);
    Frame();
    const PostedRequest web = net.TakeOne();
    EXPECT_EQ(web.kind, 31u);
    const auto& q = web.As<OnlineQueryRequest>();
    // Values are escaped and keys are not: full_list becomes full%5Flist while friends_list keeps
    // its underscore. The names are joined with commas before escaping, so each comma shows as %2C
    // and each space as %20.
    EXPECT_STREQ(q.body, "type=full%5Flist&friends_list=Ann%2CB%20O%20B");
    EXPECT_EQ(q.bodyLength, std::strlen(q.body));
    // The session key is escaped too, so that an & or ? inside it cannot split the query before
    // the platform parameter.
    EXPECT_STREQ(q.url, "https://friends.example/sync?session=k3y%2B%2F%3D%26%3F&platform=PC");
    // The reply is written straight into the cache's buffer, so the cache must stay in place while
    // the query runs. The capacity is one less than the buffer's 2132 bytes, which leaves room for
    // a closing NUL.
    EXPECT_EQ(q.response, friends.cache.replyText);
    EXPECT_EQ(q.responseCapacity, 2131u);
    net.Answer(web, 0);
    Frame();
    EXPECT_EQ(friends.cache.syncState, 7u);
}

TEST_F(FriendsList, AFailedStepStopsTheSyncForGood)
{
    SetOnline({});
    friends.AddName("Ann", false);
    friends.cache.syncState = 1;
    Frame();
    // The friend-request fetch is not due yet, since fetchState has to go from 0 over 1 to 2
    // before it is posted, so the list message is the only one in this frame.
    const PostedRequest add = net.TakeOne();
    // An error code other than 0 takes the waiting state 2 to 8 instead of 3, and the frames below
    // show that further updates do not leave 8.
    net.Answer(add, 3);
    Frame();
    EXPECT_EQ(friends.cache.syncState, 8u);
    for (int i = 0; i < 3; ++i)
        Frame();
    EXPECT_EQ(friends.cache.syncState, 8u);
    EXPECT_TRUE(net.Take().size() <= 1u) << "only the fetch may still go out";
    // Released, then built again: the list starts over.
    EXPECT_EQ(friends.cache.owner, this);
    friends.Release();
    EXPECT_EQ(friends.cache.owner, nullptr);
    // State 8 and the friendAdded flag are set by hand after Release, so that the zeros found
    // below can only come from Construct.
    friends.cache.syncState = 8;
    friends.friendAdded = 1;
    friends.Construct(this);
    EXPECT_EQ(friends.friendAdded, 0) << "no new friend to tell of";
    EXPECT_EQ(friends.actionRequests[0], &friends.decisionRequest);
    EXPECT_EQ(friends.actionRequests[1], &friends.sendRequest);
    // Removing a friend has no action request of its own: it changes the cache, queues the change
    // and finishes at once. Code that walks actionRequests has to skip this null entry.
    EXPECT_EQ(friends.actionRequests[2], nullptr);
    EXPECT_EQ(friends.actionRequests[3], &friends.lookupRequest);
    EXPECT_EQ(friends.cache.syncState, 0u);
    EXPECT_EQ(friends.cache.nameCount, 0u);
    EXPECT_EQ(friends.fetchState, 0u);

    // A web query refused by its address (no TLS) fails the sync as well, without sending.
    FriendsListPC other;
    other.Construct(this);
    OnlineStateSeam::SetServiceUrl(net.module, "friend_upload", "http://friends.example/sync");
    other.cache.syncState = 5;
    other.Update(net.state);
    EXPECT_TRUE(net.Take().empty()) << "the session key never goes to a plain address";
    // The failure takes two updates. The first finds the address unfit and posts nothing, and the
    // second sees the failed query and moves the sync from its waiting state to 8.
    other.Update(net.state);
    EXPECT_EQ(other.cache.syncState, 8u);
}

TEST_F(FriendsList, LocalChangesQueueOnlyOnceTheSyncHasPassedThem)
{
    SetOnline({});
    // Until the sync has sent its difference messages, a local change needs no queue entry,
    // because those messages compare the whole cache with the online list. Additions are covered
    // by the message sent in state 1 and removals by the one sent in state 3, so they queue from
    // states 2 and 4 on.
    friends.cache.syncState = 1;
    friends.AddName("Early", true);
    friends.RemoveName("Early", true);
    EXPECT_EQ(friends.cache.pendingCount, 0u);
    friends.cache.syncState = 2;
    friends.AddName("Ann", true);
    friends.AddName("ANN", true);
    EXPECT_EQ(friends.cache.pendingCount, 1u) << "a name already cached is not added twice";
    friends.RemoveName("Ann", true);
    EXPECT_EQ(friends.cache.pendingCount, 1u) << "removals queue from state 4 on";
    friends.cache.syncState = 4;
    friends.AddName("Bea", true);
    friends.RemoveName("bea", true);
    ASSERT_EQ(friends.cache.pendingCount, 3u);
    EXPECT_STREQ(friends.cache.pending[2].name, "Bea") << "the cached spelling is queued";
    EXPECT_EQ(friends.cache.pending[2].op, 1u);
    // A service change is never queued.
    friends.AddName("Cid", false);
    EXPECT_EQ(friends.cache.pendingCount, 3u);
    // Three changes are already held and the queue takes ten, so N0 to N6 fill places 3 to 9, and
    // the changes for N7, N8 and N9 are not queued.
    for (int i = 0; i < 10; ++i)
        friends.AddName(("N" + std::to_string(i)).c_str(), true);
    EXPECT_EQ(friends.cache.pendingCount, 10u) << "an eleventh change is dropped";
    EXPECT_STREQ(friends.cache.pending[9].name, "N6");
}

TEST_F(FriendsList, TheSteadyStateServesPendingChangesOneByOne)
{
    SetOnline({});
    friends.cache.syncState = 1;
    SyncToSteady();
    friends.AddName("Ann", true);
    friends.AddName("Bea", true);
    friends.RemoveName("Ann", true);
    ASSERT_EQ(friends.cache.pendingCount, 3u);
    Frame();
    std::vector<PostedRequest> posted = net.Take();
    // Each pending change goes out twice, as a query to the web service and as a message to the
    // online service. Its entry leaves the queue only when both have succeeded.
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].kind, 31u);
    EXPECT_STREQ(posted[0].As<OnlineQueryRequest>().body, "type=add&friend=Ann");
    EXPECT_EQ(posted[1].kind, 34u);
    EXPECT_STREQ(posted[1].As<FriendNameMessage>().name, "Ann");
    Frame();
    EXPECT_TRUE(net.Take().empty()) << "nothing new while both run";
    // The list request fails: the change stays and goes again.
    net.Answer(posted[0], 0);
    net.Answer(posted[1], 5);
    Frame();
    // One failure is enough to keep the entry. Both requests are then sent again, including the
    // web query that had already succeeded, so the web service can receive the same change more
    // than once.
    EXPECT_EQ(friends.cache.pendingCount, 3u);
    Frame();
    posted = net.Take();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_STREQ(posted[1].As<FriendNameMessage>().name, "Ann");
    net.Answer(posted[0], 0);
    net.Answer(posted[1], 0);
    Frame();
    ASSERT_EQ(friends.cache.pendingCount, 2u);
    // The queue was add Ann, add Bea, remove Ann. Moving the last entry into the first place gives
    // remove Ann, add Bea, so changes are not served strictly in the order they were made.
    EXPECT_EQ(friends.cache.pending[0].op, 1u) << "the last entry takes the first one's place";
    Frame();
    posted = net.Take();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_STREQ(posted[0].As<OnlineQueryRequest>().body, "type=remove&friend=Ann");
    EXPECT_EQ(posted[1].kind, 37u);

    // Logged out in the steady state: the pending changes go and the sync starts over.
    net.Answer(posted[0], 0);
    net.Answer(posted[1], 0);
    Frame();
    // The addition of Bea is still queued at this point, so the count of 0 below shows that
    // logging out drops it. The sync returns to 1, not 0, ready to compare the lists again.
    net.LogOut();
    Frame();
    EXPECT_EQ(friends.cache.pendingCount, 0u);
    EXPECT_EQ(friends.cache.syncState, 1u);
}

TEST_F(FriendsList, FriendRequestsAreKeptByTheRules)
{
    SetOnline({{5, "Pal"}});
    friends.OnFriendRequestReceived(Message(7, 100, "Ann", 9));
    ASSERT_EQ(friends.friendRequestCount, 1u);
    const FriendRequestRecord& r = friends.friendRequests[0];
    EXPECT_EQ(r.tag, 7u);
    EXPECT_EQ(r.senderUserId, 100u);
    EXPECT_STREQ(r.senderName, "Ann");
    EXPECT_EQ(r.extra, 9u);
    EXPECT_EQ(r.unseen, 1);
    // The same sender again only sets unseen.
    friends.AddFriendRequest(Message(8, 100, "Other", 1), 0);
    // For a sender already held, only the unseen flag is taken from the new message: the tag stays
    // 7 although the second message carries 8.
    EXPECT_EQ(friends.friendRequestCount, 1u);
    EXPECT_EQ(r.unseen, 0);
    EXPECT_EQ(r.tag, 7u);
    friends.MarkSeen(999);
    // The repeated push sets unseen again, so that MarkSeen has something to clear. The call with
    // 999 before it shows that an unknown sender is ignored.
    friends.OnFriendRequestReceived(Message(0, 100, "Ann"));
    friends.MarkSeen(100);
    EXPECT_EQ(r.unseen, 0);
    // A friend is ignored.
    Frame();
    // The friend check uses the online list noted by the latest Update, so a frame has to run
    // first. The name matches Pal because case and spaces do not count.
    friends.OnFriendRequestReceived(Message(0, 101, "p a l"));
    EXPECT_EQ(friends.friendRequestCount, 1u);
    // Ten held: the oldest goes.
    for (uint64_t i = 0; i < 10; ++i)
        friends.OnFriendRequestReceived(Message(0, 200 + i, ("S" + std::to_string(i)).c_str()));
    // Ann's request was held first, so the tenth push finds the list full and drops hers. The
    // others move down, which keeps the oldest at index 0.
    ASSERT_EQ(friends.friendRequestCount, 10u);
    EXPECT_EQ(friends.friendRequests[0].senderUserId, 200u);
    EXPECT_EQ(friends.friendRequests[9].senderUserId, 209u);

    // 99 online friends and one request held: a new one is dropped.
    FriendsListPC full;
    full.Construct(this);
    seam.Absent();
    seam.Present();
    for (uint64_t i = 0; i < 99; ++i)
        seam.Add(i + 1, ("F" + std::to_string(i)).c_str());
    full.Update(net.state);
    // Friends and held requests share one limit of 100: 99 + 0 leaves room for this request, while
    // 99 + 1 leaves none for the next.
    full.OnFriendRequestReceived(Message(0, 500, "One"));
    full.OnFriendRequestReceived(Message(0, 501, "Two"));
    EXPECT_EQ(full.friendRequestCount, 1u);
    EXPECT_EQ(full.friendRequests[0].senderUserId, 500u);
}

TEST_F(FriendsList, SendFriendRequestLooksUpThenMessagesTheUser)
{
    SetOnline({{5, "Pal"}});
    // In state 4 the friend-request fetch is at rest. Without this, its message 51 could turn up
    // among the posted requests, where TakeOne expects a single one.
    friends.fetchState = 4;
    friends.SendFriendRequest(net.state, "");
    EXPECT_TRUE(friends.HasActionFinished(1));
    EXPECT_STREQ(friends.GetActionError(1), "persona_empty");
    // No frame has run yet, and the friend is still found: this call takes the network state as an
    // argument and does not depend on a list noted by an earlier update.
    friends.SendFriendRequest(net.state, "PAL");
    EXPECT_STREQ(friends.GetActionError(1), "already_a_friend");
    EXPECT_TRUE(net.Take().empty());

    friends.SendFriendRequest(net.state, "Newbie");
    EXPECT_FALSE(friends.HasActionFinished(1));
    EXPECT_EQ(friends.actionResult[1], -1);
    const PostedRequest lookup = net.TakeOne();
    EXPECT_EQ(lookup.kind, 41u);
    EXPECT_STREQ(lookup.As<FriendNameMessage>().name, "Newbie");
    const LookupReply found{{}, 1, 0x123456789ABCull};
    net.Answer(lookup, 0, &found, sizeof found);
    // A single update takes in the lookup's result and posts the message to the user found, so the
    // action never looks finished between its two steps.
    Frame();
    const PostedRequest send = net.TakeOne();
    EXPECT_EQ(send.kind, 49u);
    const auto& m = send.As<UserMessageRequest>();
    EXPECT_EQ(m.userId, 0x123456789ABCull);
    EXPECT_EQ(m.type, 0u);
    EXPECT_EQ(m.flag, 1);
    EXPECT_FALSE(friends.HasActionFinished(1));
    net.Answer(send, 0);
    Frame();
    EXPECT_TRUE(friends.HasActionFinished(1));
    EXPECT_TRUE(friends.WasActionSuccessful(1));
    EXPECT_STREQ(friends.GetActionError(1), "none");

    // Nobody of that name, and a lookup the server failed, are reported as such.
    const struct
    {
        uint32_t error;
        uint32_t foundWord;
        const char* text;
    } cases[] = {{0, 0, "persona_not_found"}, {4, 1, "server_op_failed"}};
    // In the first case the request succeeds but the found word is 0; in the second the error
    // outweighs a found word of 1. Neither goes on to message 49. The second round also shows that
    // the not-found mark of the first is not carried over into a new action.
    for (const auto& c : cases)
    {
        friends.SendFriendRequest(net.state, "Ghost");
        const PostedRequest r = net.TakeOne();
        const LookupReply reply{{}, c.foundWord, 77};
        net.Answer(r, c.error, &reply, sizeof reply);
        Frame();
        EXPECT_TRUE(net.Take().empty()) << c.text;
        EXPECT_TRUE(friends.HasActionFinished(1)) << c.text;
        EXPECT_STREQ(friends.GetActionError(1), c.text);
    }
}

TEST_F(FriendsList, FetchedFriendRequestsArriveAsTheFetchsMessageRecords)
{
    SetOnline({{5, "Pal"}});
    PostedRequest fetch{};
    // The fetch needs a few frames before it is posted, so this looks through several and ignores
    // the sync's messages, leaving them unanswered.
    for (int i = 0; i < 6 && fetch.kind != kFetchMessagesRequest; ++i)
    {
        Frame();
        for (const PostedRequest& r : net.Take())
            if (r.kind == kFetchMessagesRequest)
                fetch = r;
    }
    ASSERT_EQ(fetch.kind, kFetchMessagesRequest);
    // A friend request, an invite and a request from someone already a friend, as the service
    // posts them: 56 bytes, the sequence word last.
    const UserMessageRecord messages[3] = {Message(0, 100, "Ann", 0x77), Message(1, 101, "Host"),
                                           Message(0, 5, "Pal")};
    for (uint32_t i = 0; i < 3; ++i)
    {
        FetchedUserMessage record{};
        record.message = messages[i];
        record.sequence = i;
        // The records are events under the fetch's request id, posted while it is still open. The
        // answer below ends it, and the one following update must still handle all three.
        ASSERT_TRUE(OnlineStateSeam::PostEvent(net.module, fetch.id, &record, sizeof record));
    }
    net.Answer(fetch, 0);
    Frame();
    ASSERT_EQ(friends.friendRequestCount, 1u);
    const FriendRequestRecord& r = friends.friendRequests[0];
    EXPECT_EQ(r.senderUserId, 100u);
    EXPECT_STREQ(r.senderName, "Ann");
    EXPECT_EQ(r.tag, 0u);
    EXPECT_EQ(r.extra, 0x77u);
    EXPECT_EQ(r.unseen, 0) << "fetched, not pushed";
}

TEST_F(FriendsList, DecisionsPurgeTheSendersMessagesAndFetchAgain)
{
    SetOnline({{5, "Pal"}});
    Frame();
    friends.fetchState = 4;
    friends.DecideFriendRequest(net.state, 42, true);
    EXPECT_TRUE(friends.HasActionFinished(0));
    EXPECT_STREQ(friends.GetActionError(0), "none") << "an unknown sender finishes at once";
    EXPECT_TRUE(net.Take().empty());

    friends.OnFriendRequestReceived(Message(0, 42, "Ann"));
    // From state 2 on, a local addition is queued, so accepting Ann leaves an entry that can be
    // checked.
    friends.cache.syncState = 2;
    EXPECT_EQ(friends.friendAdded, 0);
    friends.DecideFriendRequest(net.state, 42, true);
    EXPECT_FALSE(friends.HasActionFinished(0));
    EXPECT_EQ(friends.acceptedUserId, 42u);
    EXPECT_EQ(friends.friendAdded, 1) << "an accepted request adds a friend";
    EXPECT_GE(friends.cache.Find("Ann"), 0);
    ASSERT_EQ(friends.cache.pendingCount, 1u) << "an accepted friend is a local change";
    const PostedRequest purge = net.TakeOne();
    EXPECT_EQ(purge.kind, 52u);
    EXPECT_EQ(purge.bytes.size(), 40u);
    // The fetch used 4 to select by tag. The further 2 here goes with the sender id, so the purge
    // is limited to the friend requests sent by user 42 and leaves other senders' alone.
    EXPECT_EQ(purge.As<MessagePurgeRequest>().matchFlags, 6u);
    EXPECT_EQ(purge.As<MessagePurgeRequest>().senderId, 42u);
    EXPECT_EQ(purge.As<MessagePurgeRequest>().tag, 0u);
    EXPECT_EQ(purge.As<MessagePurgeRequest>().messageId, 0u);
    // A second decision while the first runs is refused.
    friends.DecideFriendRequest(net.state, 42, false);
    // The busy error replaces the result of the running action for a while. The first decision
    // goes on, and when its purge is answered the result becomes none.
    EXPECT_STREQ(friends.GetActionError(0), "action_busy");
    net.Answer(purge, 0);
    Frame();
    EXPECT_TRUE(friends.HasActionFinished(0));
    EXPECT_STREQ(friends.GetActionError(0), "none");
    EXPECT_EQ(friends.friendRequestCount, 0u);
    // Going from 4 back to 2 makes a coming update post the fetch again. This happens only after a
    // purge that succeeded for a decision that was not refused.
    EXPECT_EQ(friends.fetchState, 2u) << "the messages are fetched again";

    // With 100 friends an accept is refused: the purge still goes, the action fails.
    for (uint64_t i = net.state.GetFriendCount(); i < 100; ++i)
        seam.Add(1000 + i, ("F" + std::to_string(i)).c_str());
    // The request is written into the array directly, because with 100 friends the normal way of
    // receiving one would drop it.
    friends.friendRequestCount = 1;
    friends.friendRequests[0].senderUserId = 43;
    std::strcpy(friends.friendRequests[0].senderName, "Bea");
    friends.fetchState = 4;
    friends.friendAdded = 0;
    friends.DecideFriendRequest(net.state, 43, true);
    EXPECT_LT(friends.cache.Find("Bea"), 0);
    EXPECT_EQ(friends.friendAdded, 0) << "a refused accept adds no friend";
    EXPECT_EQ(friends.acceptedUserId, 42u);
    const PostedRequest refused = net.TakeOne();
    EXPECT_EQ(refused.kind, 52u);
    Frame();
    EXPECT_FALSE(friends.HasActionFinished(0)) << "the refusal waits for the purge";
    net.Answer(refused, 0);
    Frame();
    EXPECT_TRUE(friends.HasActionFinished(0));
    // The purge itself was answered with 0. The failure comes from the refused mark, which is
    // reported only once the request is done.
    EXPECT_STREQ(friends.GetActionError(0), "server_op_failed");
    EXPECT_EQ(friends.fetchState, 4u);
}

TEST_F(FriendsList, LookupAndRemove)
{
    SetOnline({{5, "Pal"}, {6, "Bud"}});
    // Two frames are needed: the first takes fetchState to 1, and the second to 2, where the
    // online names join the cache. Pal cannot be found there before that.
    Frame();
    Frame();
    net.Take();
    friends.fetchState = 4;
    ASSERT_GE(friends.cache.Find("Pal"), 0);
    friends.cache.syncState = 4;
    // The friend is given by user id and the name to drop from the cache comes from the network's
    // list. The action finishes without waiting for the services; the queued entry, allowed from
    // state 4 on, carries the removal to them later.
    friends.RemoveFriend(net.state, 5);
    EXPECT_TRUE(friends.HasActionFinished(2));
    EXPECT_STREQ(friends.GetActionError(2), "none");
    EXPECT_LT(friends.cache.Find("Pal"), 0);
    EXPECT_GE(friends.cache.Find("Bud"), 0);
    ASSERT_EQ(friends.cache.pendingCount, 1u);
    EXPECT_EQ(friends.cache.pending[0].op, 1u);

    friends.LookupUser("");
    EXPECT_STREQ(friends.GetActionError(3), "persona_empty");
    const struct
    {
        uint32_t error;
        uint32_t foundWord;
        const char* text;
    } cases[] = {{0, 1, "none"}, {0, 0, "persona_not_found"}, {2, 1, "server_op_failed"}};
    for (const auto& c : cases)
    {
        friends.LookupUser("Someone");
        const PostedRequest r = net.TakeOne();
        EXPECT_EQ(r.kind, 41u);
        // Unlike a second decision, a second lookup does not report action_busy: the result stays
        // at -1 and the first lookup goes on undisturbed.
        friends.LookupUser("Again");
        EXPECT_TRUE(net.Take().empty()) << "a start while the lookup runs is ignored";
        EXPECT_EQ(friends.actionResult[3], -1);
        const LookupReply reply{{}, c.foundWord, 9};
        net.Answer(r, c.error, &reply, sizeof reply);
        Frame();
        EXPECT_TRUE(friends.HasActionFinished(3));
        EXPECT_STREQ(friends.GetActionError(3), c.text);
    }
    // Only actions 0 to 3 exist.
    EXPECT_FALSE(friends.HasActionFinished(4));
    EXPECT_FALSE(friends.WasActionSuccessful(99));
    EXPECT_STREQ(friends.GetActionError(4), "");
}

TEST_F(FriendsList, InvitesAndTheHub)
{
    GameInviteManager invites;
    invites.Construct();
    OnlineEventHub hub;
    hub.Construct(this);
    ASSERT_TRUE(hub.AddListener(&friends));
    ASSERT_TRUE(hub.AddListener(&invites));
    // There are places for two listeners, and both are taken by now.
    EXPECT_FALSE(hub.AddListener(&friends));

    OnlineStateSeam::SetConnectionState(net.module, 0);
    hub.Update(net.state);
    EXPECT_TRUE(net.Take().empty());
    OnlineStateSeam::SetConnectionState(net.module, ConnectionService::kLoggedInState);
    hub.Update(net.state);
    std::vector<PostedRequest> subs = net.Take();
    // One update while connected starts all three subscriptions, in the order incoming messages,
    // friend added, friend removed. The checks below use that order to pick which one gets an
    // event or a failure.
    ASSERT_EQ(subs.size(), 3u);
    EXPECT_EQ(subs[0].kind, 50u);
    EXPECT_EQ(subs[1].kind, 53u);
    EXPECT_EQ(subs[2].kind, 54u);
    EXPECT_EQ(subs[2].bytes.size(), 12u);
    hub.Update(net.state);
    EXPECT_TRUE(net.Take().empty()) << "running subscriptions are left alone";

    // An invite and a friend added arrive as events; the removal listener fails.
    UserMessageRecord invite = Message(1, 300, "Host", 4);
    ASSERT_TRUE(OnlineStateSeam::PostEvent(net.module, subs[0].id, &invite, sizeof invite));
    FriendChangeEvent added{};
    std::strcpy(added.name, "Newpal");
    ASSERT_TRUE(OnlineStateSeam::PostEvent(net.module, subs[1].id, &added, sizeof added));
    net.Answer(subs[2], 2);
    hub.Update(net.state);
    // The next early update empties the module's lists.
    net.module.GetEventList().list.Reset();
    net.module.GetResultList().list.Reset();
    ASSERT_EQ(invites.inviteCount, 1u);
    EXPECT_EQ(invites.invites[0].senderUserId, 300u);
    EXPECT_EQ(invites.invites[0].extra, 4u);
    EXPECT_EQ(invites.invites[0].unseen, 1);
    EXPECT_EQ(friends.friendRequestCount, 0u) << "an invite is not a friend request";
    EXPECT_GE(friends.cache.Find("Newpal"), 0);
    EXPECT_EQ(friends.cache.pendingCount, 0u) << "a service change is not queued";
    EXPECT_EQ(friends.friendAdded, 1) << "the other player accepted: a new friend to tell";
    friends.friendAdded = 0;
    // The name is compared without regard to case, so this is the friend already added and AddName
    // returns false, which leaves friendAdded at 0.
    friends.OnFriendAdded("NEWPAL");
    EXPECT_EQ(friends.friendAdded, 0) << "a friend already on the list is no news";
    // Listeners stay pending through their events; the failed one starts again.
    hub.Update(net.state);
    EXPECT_EQ(invites.inviteCount, 1u) << "an event reaches its listener once";
    const std::vector<PostedRequest> again = net.Take();
    // Only the failed removal subscription is posted again. The other two have received events but
    // stay open, which is why subs[0].id still works for the friend request below.
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].kind, 54u);

    UserMessageRecord request = Message(0, 301, "Asker");
    ASSERT_TRUE(OnlineStateSeam::PostEvent(net.module, subs[0].id, &request, sizeof request));
    hub.Update(net.state);
    ASSERT_EQ(friends.friendRequestCount, 1u);
    EXPECT_EQ(friends.friendRequests[0].senderUserId, 301u);
    EXPECT_EQ(invites.inviteCount, 1u);

    // An invite from a player already in our online game is ignored.
    online_test::ScriptedOnlineGame online(net.module);
    online_test::OnlineGameSetup setup;
    setup.others = {{302, "Mate", 1}};
    ASSERT_TRUE(online.Seat(setup));
    hub.DeliverMessage(net.state, Message(1, 302, "Mate"));
    EXPECT_EQ(invites.inviteCount, 1u);
    hub.DeliverMessage(net.state, Message(1, 300, "Host"));
    // Marked as seen first, so that the repeated invite can be observed to set unseen again. The
    // count stays at 1 because there is one record per sender.
    invites.MarkSeen(300);
    hub.DeliverMessage(net.state, Message(1, 300, "Host"));
    EXPECT_EQ(invites.inviteCount, 1u);
    EXPECT_EQ(invites.invites[0].unseen, 1);
    net.module.GetPlayerSlots().Clear();
    hub.Release();
    EXPECT_EQ(hub.listenerCount, 0u);
}

TEST_F(FriendsList, InviteActions)
{
    GameInviteManager invites;
    invites.Construct();
    // Eleven invites from senders 10 to 20 go into ten places, so sender 10 is dropped and sender
    // 11 moves to index 0. The last one, I10, lands at index 9.
    for (uint64_t i = 0; i < 11; ++i)
        invites.OnGameInviteReceived(Message(1, 10 + i, ("I" + std::to_string(i)).c_str()));
    ASSERT_EQ(invites.inviteCount, 10u);
    EXPECT_EQ(invites.invites[0].senderUserId, 11u) << "the oldest is dropped";
    EXPECT_STREQ(invites.invites[9].senderName, "I10");

    invites.DecideInvite(999, true);
    EXPECT_FALSE(invites.HasAcceptedInvite());
    invites.DecideInvite(15, true);
    EXPECT_EQ(invites.inviteCount, 9u);
    EXPECT_TRUE(invites.HasAcceptedInvite());
    EXPECT_EQ(invites.GetAcceptedInvite().senderUserId, 15u);
    EXPECT_STREQ(invites.GetAcceptedInvite().senderName, "I5");
    // Sender 15 stood at index 4 of 11, 12, 13, 14, 15. Removing it moves the later ones down and
    // keeps their order, unlike the queue of pending friend changes.
    EXPECT_EQ(invites.invites[4].senderUserId, 16u);
    EXPECT_EQ(invites.invites[3].senderUserId, 14u);
    invites.DecideInvite(16, false);
    EXPECT_FALSE(invites.HasAcceptedInvite());
    // A declined invite is copied to the accepted record as well; only the flag tells the two
    // apart. Callers have to ask HasAcceptedInvite before they use GetAcceptedInvite.
    EXPECT_EQ(invites.GetAcceptedInvite().senderUserId, 16u);

    invites.SendInvite(net.state, 77);
    EXPECT_FALSE(invites.HasActionFinished());
    const PostedRequest send = net.TakeOne();
    EXPECT_EQ(send.kind, 49u);
    EXPECT_EQ(send.As<UserMessageRequest>().userId, 77u);
    EXPECT_EQ(send.As<UserMessageRequest>().type, 1u);
    EXPECT_EQ(send.As<UserMessageRequest>().flag, 0);
    invites.SendInvite(net.state, 78);
    EXPECT_TRUE(net.Take().empty()) << "ignored while the request runs";
    invites.Update();
    EXPECT_FALSE(invites.WasInviteSent());
    // Even an error counts as sent: the invite's request is re-initialised once it is done, which
    // clears its error, so the action ends with none.
    net.Answer(send, 6);
    invites.Update();
    EXPECT_TRUE(invites.WasInviteSent());
    EXPECT_TRUE(invites.HasActionFinished());
    EXPECT_STREQ(invites.GetActionError(), "none");

    online_test::ScriptedOnlineGame online(net.module);
    online_test::OnlineGameSetup setup;
    setup.others = {{88, "Mate", 1}};
    ASSERT_TRUE(online.Seat(setup));
    invites.SendInvite(net.state, 88);
    EXPECT_TRUE(net.Take().empty());
    EXPECT_TRUE(invites.HasActionFinished());
    // Code 1 has its own text here; in the friend actions the same number reads persona_empty. The
    // check is made before anything is posted, so the action is finished at once.
    EXPECT_STREQ(invites.GetActionError(), "already_in_game");
    net.module.GetPlayerSlots().Clear();
}

TEST(ServiceUrls, KindsParametersAndTheSessionKey)
{
    online_test::PublishedNetwork net;
    ServiceUrlSeam pool{net.module};
    ServiceUrl url;
    EXPECT_FALSE(url.Build(ServiceUrl::kEvent)) << "not configured";
    EXPECT_STREQ(url.GetText(), "/");
    // The last kind is 14, so 15 is the first number out of range: it has no name and cannot be
    // built.
    EXPECT_FALSE(url.Build(15));
    EXPECT_EQ(ServiceUrl::KindName(15), nullptr);
    const char* names[] = {"event", "friend_upload", "view_model", "content_petition"};
    const uint32_t kinds[] = {0, 5, 6, 14};
    for (int i = 0; i < 4; ++i)
        EXPECT_STREQ(ServiceUrl::KindName(kinds[i]), names[i]);
    ASSERT_TRUE(pool.SetServiceUrl("view_model", "https://h.example/v"));
    ASSERT_TRUE(url.Build(6));
    EXPECT_TRUE(url.IsSecure());
    EXPECT_FALSE(url.AddParameter(nullptr, "x"));
    EXPECT_TRUE(url.AddParameter("a", "1 2"));
    EXPECT_TRUE(url.AddIntParameter("n", -7));
    // The caller supplies the separator along with the key's name: & here because two parameters
    // precede it, and ? where the address has none yet.
    EXPECT_TRUE(url.AppendSessionKey("&session=", "k/y"));
    // The refused null name left no trace in the text. The first parameter is joined with ?, the
    // next with &, and the minus sign of -7 is escaped as %2D.
    EXPECT_STREQ(url.GetText(), "https://h.example/v?a=1%202&n=%2D7&session=k%2Fy");
    // Building again starts a new query.
    ASSERT_TRUE(url.Build(6));
    EXPECT_TRUE(url.AddParameter("b", "2"));
    EXPECT_STREQ(url.GetText(), "https://h.example/v?b=2");
    // Past its 1,500 characters nothing is added.
    const std::string big(1480, 'x');
    // The address holds 23 characters, and &c= with 1480 more would make 1506, over the limit of
    // 1500. The parameter is refused as a whole, not cut short, so the text stays as it was.
    EXPECT_FALSE(url.AddParameter("c", big.c_str()));
    EXPECT_STREQ(url.GetText(), "https://h.example/v?b=2");
    // A plain address never gets the key.
    ASSERT_TRUE(pool.SetServiceUrl("event", "http://h.example/e"));
    ASSERT_TRUE(url.Build(0));
    EXPECT_FALSE(url.IsSecure());
    EXPECT_FALSE(url.AppendSessionKey("?session=", "secret"));
    EXPECT_STREQ(url.GetText(), "http://h.example/e");
    // With a single slash after the colon the address does not count as secure, so it is not
    // enough for the text to begin with https.
    ASSERT_TRUE(pool.SetServiceUrl("event", "https:/h.example/e"));
    ASSERT_TRUE(url.Build(0));
    EXPECT_FALSE(url.IsSecure());
    pool.Release();
}
