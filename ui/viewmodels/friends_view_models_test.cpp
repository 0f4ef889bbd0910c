/*
 * Drives the carousel, the request list, the add-friend entry, the binding tables and the Lua
 * switch against an in-memory world. FriendsWorld fills a FriendsLinks table with functions that
 * read its own vectors and flags, so a test changes those, calls Update and looks at the records,
 * the pushed messages and the posted commands. Posted commands feed back into the world and clear
 * the new marks, which lets a second Update show that nothing is sent twice. The binding tests
 * register the types with a real manager and read values back by path.
 */
#include "ui/viewmodels/friends_view_models.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

extern "C"
{
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "core/text/crc.h"
#include "resource/binding/binding_test_fixture.h"
#include "resource/binding/typed_binding_readers.h"

namespace friends_view_models_test
{
using namespace DovViewModels;

// The players module, the feedback queue and the network module's friend list the screens read.
struct FriendsWorld
{
    // One entry of the fake friend list. A game of 0 means the friend is in none.
    struct Friend
    {
        std::string name;
        bool online;
        int64_t id;
        uint64_t external;
        uint32_t game;
    };
    std::vector<Friend> friends;
    bool hasList = true;
    bool inGame = false;
    uint32_t ownGame = 0;
    // Each item list runs in step with its list of names, and index i must exist in both. That is
    // why the tests leave the name inside the items null.
    std::vector<PendingFriendItem> requests;
    std::vector<std::string> requestNames;
    std::vector<PendingFriendItem> invites;
    std::vector<std::string> inviteNames;
    // Kept apart from the invites: this list decides only the invited flag of a friend, while the
    // invites drive the notifications.
    std::vector<int64_t> inviters;
    bool friendAdded = false;
    int64_t lastAdded = 0;
    bool playersReady = true;
    bool groupReady = true;
    bool full = false;
    // Holds copies of the texts, since the name passed to a push lives in a local buffer of the
    // caller and is gone by the time a test looks at it.
    struct Pushed
    {
        uint32_t message;
        std::u16string name;
        std::string countName;
        int32_t count;
    };
    std::vector<Pushed> pushed;
    std::vector<std::pair<uint32_t, int64_t>> commands;
    std::map<std::tuple<std::string, int64_t>, std::pair<uint16_t, uint16_t>> rivalry;
    FriendsLinks links;

    FriendsWorld()
    {
        // The lambdas capture nothing, as plain function pointers demand, and find their world
        // through this pointer. A copied world would still point at the original.
        links.context = this;
        links.playersReady = [](void* c) { return W(c).playersReady; };
        links.requestCount = [](void* c) { return uint32_t(W(c).requests.size()); };
        links.request = [](void* c, uint32_t i, PendingFriendItem& out) {
            if (i >= W(c).requests.size())
                return false;
            out = W(c).requests[i];
            // The pointer is taken at the moment of the call, so names may be added or removed
            // between updates.
            out.name = W(c).requestNames[i].c_str();
            return true;
        };
        links.inviteCount = [](void* c) { return uint32_t(W(c).invites.size()); };
        links.invite = [](void* c, uint32_t i, PendingFriendItem& out) {
            out = W(c).invites[i];
            out.name = W(c).inviteNames[i].c_str();
            return true;
        };
        links.hasInviteFrom = [](void* c, int64_t id) {
            for (int64_t i : W(c).inviters)
                if (i == id)
                    return true;
            return false;
        };
        links.friendAddedPending = [](void* c) { return W(c).friendAdded; };
        links.lastAddedFriend = [](void* c) { return W(c).lastAdded; };
        // Records the command and then acts on it, so later updates see the item as seen.
        links.postCommand = [](void* c, uint32_t command, int64_t id) {
            W(c).commands.emplace_back(command, id);
            // The players module takes the command: the item is no longer new.
            for (auto* list : {&W(c).requests, &W(c).invites})
                for (PendingFriendItem& p : *list)
                    if (p.id == id && command != 7)
                        p.isNew = false;
            if (command == 7)
                W(c).friendAdded = false;
        };
        // Answers true for one group id only, so asking for any other group would hold the request
        // notifications back.
        links.groupReady = [](void* c, uint32_t group) { return group == 299332 && W(c).groupReady; };
        links.notificationsFull = [](void* c) { return W(c).full; };
        links.pushNotification = [](void* c, uint32_t message, const char16_t* name, const char* countName,
                                    int32_t count) {
            // A null name or count name becomes "(none)", which keeps a missing parameter apart
            // from an empty one.
            W(c).pushed.push_back({message, name != nullptr ? name : u"(none)", countName ? countName : "(none)", count});
            return true;
        };
        links.hasFriendList = [](void* c) { return W(c).hasList; };
        links.friendCount = [](void* c) { return uint32_t(W(c).friends.size()); };
        links.friendAt = [](void* c, uint32_t i, FriendListEntry& out) {
            const Friend& f = W(c).friends[i];
            out = FriendListEntry{f.name.c_str(), f.online, f.id, f.external};
            return true;
        };
        links.gameOfUser = [](void* c, int64_t id) {
            for (const Friend& f : W(c).friends)
                if (f.id == id)
                    return f.game;
            // Unsigned like the game field, because every return of the lambda must have the same
            // type.
            return 0u;
        };
        links.inOnlineGame = [](void* c) { return W(c).inGame; };
        links.currentGame = [](void* c) { return W(c).ownGame; };
        links.rivalry = [](void* c, const char* table, int64_t id, uint16_t& busts, uint16_t& escapes) {
            auto it = W(c).rivalry.find({table, id});
            // Without a row the two outputs are left as the caller set them.
            if (it == W(c).rivalry.end())
                return false;
            busts = it->second.first;
            escapes = it->second.second;
            return true;
        };
        // Matches none of the friends except in the test that gives one this id on purpose.
        links.mostWantedUser = 4400012;
    }
    static FriendsWorld& W(void* c) { return *static_cast<FriendsWorld*>(c); }
};

// Lists names in record order with the placeholders included, so one comparison checks sorting and
// padding together.
std::vector<std::string> Names(const FriendsCarouselViewModel& c)
{
    std::vector<std::string> names;
    for (uint32_t i = 0; i < c.RecordCount(); ++i)
        names.push_back(c.Record(i)->Name);
    return names;
}

// The hash buffer of the ids as the screens expect it: little-endian, the XOR terms given.
uint32_t ExpectedHash(const std::vector<std::pair<uint64_t, uint32_t>>& entries)
{
    // Builds the bytes without the code under test. The entries have to be given in record order,
    // placeholders included.
    std::vector<uint8_t> bytes;
    for (const auto& e : entries)
    {
        // The second number is widened with zeros, so it alters only the low four bytes of the id.
        const uint64_t v = e.first ^ e.second;
        for (int i = 0; i < 8; ++i)
            bytes.push_back(uint8_t(v >> (8 * i)));
    }
    return BufferCrc32(bytes.data(), uint32_t(bytes.size()));
}

// Zed comes first in the source, but amy is in game 77 and therefore joinable, which outweighs any
// name. Two friends leave room for three placeholders.
TEST(FriendsCarouselTest, TwoOnlineFriendsOneJoinable)
{
    FriendsWorld w;
    w.friends = {{"Zed", true, 1001, 9001, 0}, {"amy", true, 1002, 9002, 77}};
    FriendsCarouselViewModel c;
    c.Init(&w.links);
    c.active = true;
    c.Update();
    ASSERT_EQ(c.RecordCount(), 5u);
    EXPECT_EQ(Names(c), (std::vector<std::string>{"amy", "Zed", "!NF", "!NF", "!NF"}));
    EXPECT_EQ(c.JoinableFriendCount(), 1u);
    EXPECT_EQ(c.OnlineFriendCount, 2u);
    EXPECT_EQ(c.OfflineFriendCount, 0u);
    EXPECT_EQ(c.OnlineFriend(0), c.Record(0));
    EXPECT_EQ(c.OnlineFriend(1), c.Record(1));
    EXPECT_EQ(c.OnlineFriend(2), nullptr);
    // The offline list starts behind the two online records and reaches the placeholders, although
    // OfflineFriendCount is 0.
    for (uint32_t i = 0; i < 3; ++i)
    {
        ASSERT_NE(c.OfflineFriend(i), nullptr);
        EXPECT_STREQ(c.OfflineFriend(i)->Name, "!NF");
    }
    EXPECT_EQ(c.OfflineFriend(3), nullptr);

    const FriendViewModel& amy = *c.Record(0);
    EXPECT_STREQ(amy.ExternalId, "9002");
    EXPECT_EQ(amy.FenraId, 1002);
    EXPECT_EQ(amy.gameId, 77u);
    EXPECT_STREQ(amy.Platform, "PC");
    EXPECT_TRUE(amy.Online);
    EXPECT_TRUE(amy.InOnlineGame);
    EXPECT_TRUE(amy.Joinable);
    EXPECT_TRUE(amy.IsFriend);
    EXPECT_FALSE(amy.IsMostWanted);
    EXPECT_FALSE(amy.HasInvitedPlayer);
    EXPECT_EQ(amy.Presence(), 251893u);
    // Online outside any game.
    EXPECT_EQ(c.Record(1)->Presence(), 8232u);
    // Placeholders go through AddFriend like real friends, which is why their external id reads
    // "0" and IsFriend is true.
    const FriendViewModel& pad = *c.Record(2);
    EXPECT_EQ(pad.Presence(), 349492u);
    EXPECT_STREQ(pad.ExternalId, "0");
    EXPECT_EQ(pad.FenraId, 0);
    EXPECT_TRUE(pad.IsFriend);
    EXPECT_FALSE(pad.Online || pad.InOnlineGame || pad.Joinable || pad.HasInvitedPlayer || pad.IsMostWanted);

    // Each placeholder still adds eight zero bytes; leaving them out would shorten the buffer and
    // give another checksum.
    EXPECT_EQ(c.Hash(), ExpectedHash({{1002, 0x01010101u}, {1001, 0x01010101u}, {0, 0}, {0, 0}, {0, 0}}));
}

// Here shares game 55 with the player and is dropped, while Away in game 56 stays. Once the player
// is in no game the stored ownGame is ignored, and Here returns as a second joinable friend,
// sorted behind Away by name.
TEST(FriendsCarouselTest, FriendsInThePlayersOwnGameAreLeftOut)
{
    FriendsWorld w;
    w.inGame = true;
    w.ownGame = 55;
    w.friends = {{"Here", true, 1, 11, 55}, {"Away", true, 2, 12, 56}, {"Idle", false, 3, 13, 0}};
    FriendsCarouselViewModel c;
    c.Init(&w.links);
    c.active = true;
    c.Update();
    EXPECT_EQ(Names(c), (std::vector<std::string>{"Away", "Idle", "!NF", "!NF", "!NF"}));
    EXPECT_EQ(c.OnlineFriendCount, 1u);
    EXPECT_EQ(c.OfflineFriendCount, 1u);
    // Outside a game the same friend is listed.
    w.inGame = false;
    c.Update();
    EXPECT_EQ(Names(c), (std::vector<std::string>{"Away", "Here", "Idle", "!NF", "!NF"}));
}

// Seven friends are more than the minimum of five records, so no placeholder is added.
TEST(FriendsCarouselTest, SevenOfflineFriendsSortByNameWithoutCase)
{
    FriendsWorld w;
    w.friends = {{"delta", false, 7, 0, 0},   {"Bravo", false, 2, 0, 0}, {"charlie", false, 3, 0, 0},
                 {"ALPHA", false, 1, 0, 0},   {"echo", false, 5, 0, 0},  {"Foxtrot", false, 6, 0, 0},
                 {"alpHA", false, 4, 0, 0}};
    FriendsCarouselViewModel c;
    c.Init(&w.links);
    c.active = true;
    c.Update();
    ASSERT_EQ(c.RecordCount(), 7u);
    std::vector<std::string> names = Names(c);
    // The two alphas compare equal: either order.
    EXPECT_TRUE((names[0] == "ALPHA" && names[1] == "alpHA") || (names[0] == "alpHA" && names[1] == "ALPHA"));
    // The first two names are skipped because std::sort gives no fixed order to equal elements.
    EXPECT_EQ(std::vector<std::string>(names.begin() + 2, names.end()),
              (std::vector<std::string>{"Bravo", "charlie", "delta", "echo", "Foxtrot"}));
    EXPECT_EQ(c.OnlineFriendCount, 0u);
    EXPECT_EQ(c.OfflineFriendCount, 7u);
    EXPECT_EQ(c.JoinableFriendCount(), 0u);
}

// Each friend stands out by one key, so the expected order reads off the weights: joinable,
// invited, online, having an id, then the name.
TEST(FriendsCarouselTest, SortKeysInOrderOfWeight)
{
    FriendsWorld w;
    // Names decide last; an invite outweighs being online; a real id outweighs none.
    w.friends = {{"a-offline", false, 10, 0, 0}, {"b-online", true, 11, 0, 0}, {"c-invited", false, 12, 0, 0},
                 {"d-joinable", true, 13, 0, 9}, {"e-noid", false, 0, 0, 0},    {"A-online", true, 14, 0, 0}};
    // Invites friend 12, who is offline, and so lifts that record above two online ones.
    w.inviters = {12};
    FriendsCarouselViewModel c;
    c.Init(&w.links);
    c.active = true;
    c.Update();
    EXPECT_EQ(Names(c), (std::vector<std::string>{"d-joinable", "c-invited", "A-online", "b-online", "a-offline",
                                                  "e-noid"}));
    // Only the leading online records count as online.
    EXPECT_EQ(c.OnlineFriendCount, 1u);
    // All six friends are real, and 6 - 1 = 5. The two online friends behind the invited one are
    // part of this number.
    EXPECT_EQ(c.OfflineFriendCount, 5u);
    EXPECT_TRUE(c.Record(1)->HasInvitedPlayer);
    // The invited but offline friend carries only the 0x02 pattern. The last entry has neither id
    // nor flags and adds eight zero bytes.
    EXPECT_EQ(c.Hash(), ExpectedHash({{13, 0x01010101u},
                                      {12, 0x02020202u},
                                      {14, 0x01010101u},
                                      {11, 0x01010101u},
                                      {10, 0},
                                      {0, 0}}));
    // Letters fold to lower case before they are compared with other characters.
    w.friends = {{"Apex", false, 1, 0, 0}, {"_under", false, 2, 0, 0}, {"Zulu", false, 3, 0, 0},
                 {"{brace", false, 4, 0, 0}};
    c.Update();
    // In lower case the first bytes are 0x5F, 0x61, 0x7A and 0x7B. Without folding, Apex (0x41)
    // and Zulu (0x5A) would both stand before the underscore.
    EXPECT_EQ(Names(c), (std::vector<std::string>{"_under", "Apex", "Zulu", "{brace", "!NF"}));
    // Names are compared over 20 bytes at most.
    w.friends = {{"abcdefghijklmnopqrsZ", false, 1, 0, 0}, {"abcdefghijklmnopqrsA", false, 2, 0, 0}};
    c.Update();
    // The names differ only in their 20th character, which the 19-byte copy drops. They therefore
    // compare equal, and either one gives this text.
    EXPECT_STREQ(c.Record(0)->Name, "abcdefghijklmnopqrs");
}

TEST(FriendsCarouselTest, HashChangesWhenAFriendComesOnline)
{
    FriendsWorld w;
    w.friends = {{"one", false, 0x1122334455667788, 0, 0}, {"two", false, 0x0102030405060708, 0, 0}};
    FriendsCarouselViewModel c;
    c.Init(&w.links);
    // Init leaves the record count at 0, and an empty list hashes to 0 without any checksum being
    // taken.
    EXPECT_EQ(c.Hash(), 0u);
    c.active = true;
    c.Update();
    const uint32_t before = c.Hash();
    EXPECT_EQ(before, ExpectedHash({{0x1122334455667788, 0}, {0x0102030405060708, 0}, {0, 0}, {0, 0}, {0, 0}}));
    // Coming online changes two things at once: the id is mixed with the online pattern and the
    // record moves to the front.
    w.friends[1].online = true;
    c.Update();
    EXPECT_NE(c.Hash(), before);
    EXPECT_EQ(c.Hash(),
              ExpectedHash({{0x0102030405060708, 0x01010101u}, {0x1122334455667788, 0}, {0, 0}, {0, 0}, {0, 0}}));
}

TEST(FriendsCarouselTest, LimitsAndAMissingList)
{
    FriendsWorld w;
    // Even numbers are online, so the first 100 of the 130 friends hold 50 of each kind. The
    // numbers start at 1000 to keep all of them four digits long.
    for (int i = 0; i < 130; ++i)
        w.friends.push_back({"friend" + std::to_string(1000 + i), i % 2 == 0, 5000 + i, uint64_t(i), 0});
    // Sorts ahead of every "friend..." name, which puts the renamed entry at record 0 for the
    // checks below.
    w.friends[0].name = "a-name-of-thirty-characters-xx";
    w.friends[0].id = 4400012; // the most-wanted user
    FriendsCarouselViewModel c;
    c.Init(&w.links);
    c.active = true;
    c.Update();
    EXPECT_EQ(c.RecordCount(), 100u);
    EXPECT_EQ(c.OnlineFriendCount, 50u);
    EXPECT_EQ(c.OfflineFriendCount, 50u);
    EXPECT_STREQ(c.Record(0)->Name, "a-name-of-thirty-ch");
    EXPECT_TRUE(c.Record(0)->IsMostWanted);
    EXPECT_FALSE(c.Record(1)->IsMostWanted);
    // The storage is full at 100, so another record is refused and the count stays.
    EXPECT_FALSE(c.AddFriend("more", false, 1, 1, false, 0, false, false));

    // No friend list: only the placeholders.
    w.hasList = false;
    c.Update();
    // The hundred earlier records are gone because a rebuild starts again from a count of 0.
    EXPECT_EQ(Names(c), (std::vector<std::string>{"!NF", "!NF", "!NF", "!NF", "!NF"}));
    EXPECT_EQ(c.OnlineFriendCount, 0u);
    EXPECT_EQ(c.OfflineFriendCount, 0u);
    EXPECT_EQ(c.OnlineFriend(0), nullptr);

    // Inactive: the list is left as it is.
    w.hasList = true;
    c.active = false;
    c.Update();
    // The world offers 130 friends again, so a count still at 5 shows that no rebuild ran.
    EXPECT_EQ(c.RecordCount(), 5u);

    c.Shutdown();
    EXPECT_EQ(c.storage, nullptr);
    EXPECT_EQ(c.RecordCount(), 0u);
    EXPECT_EQ(c.Hash(), 0u);
    // With the storage returned, even an active update has to leave the list empty and must not
    // touch the missing block.
    c.active = true;
    c.Update();
    EXPECT_EQ(c.RecordCount(), 0u);
}

TEST(FriendsCarouselTest, InviteAndFriendAddedNotifications)
{
    FriendsWorld w;
    // Only 31 and 33 are new, so two invite messages are expected, plus one for the added friend.
    w.invites = {{31, nullptr, true}, {32, nullptr, false}, {33, nullptr, true}};
    // The last name has letters outside ASCII, to show that the name is converted from UTF-8
    // rather than widened byte by byte.
    w.inviteNames = {"Inviter", "Old", "Ünï"};
    w.friendAdded = true;
    FriendsCarouselViewModel c;
    c.Init(&w.links);
    // A full queue delays everything.
    w.full = true;
    c.Update();
    EXPECT_TRUE(w.pushed.empty());
    // Nothing may be acknowledged while the queue is full, or the waiting messages would be lost.
    EXPECT_TRUE(w.commands.empty());
    w.full = false;
    c.Update();
    ASSERT_EQ(w.pushed.size(), 3u);
    EXPECT_EQ(w.pushed[0].message, 299291u);
    EXPECT_EQ(w.pushed[0].name, u"Inviter");
    EXPECT_EQ(w.pushed[0].countName, "NumGameInvites");
    // The number covers all invites, including the one already seen.
    EXPECT_EQ(w.pushed[0].count, 3);
    EXPECT_EQ(w.pushed[1].name, u"Ünï");
    EXPECT_EQ(w.pushed[2].message, 299292u);
    EXPECT_EQ(w.pushed[2].name, u"(none)");
    EXPECT_EQ(w.pushed[2].countName, "(none)");
    // Each command follows its own message, and the friend-added command comes last with id 0.
    EXPECT_EQ(w.commands, (std::vector<std::pair<uint32_t, int64_t>>{{17, 31}, {17, 33}, {7, 0}}));
    // Seen: nothing again.
    c.Update();
    EXPECT_EQ(w.pushed.size(), 3u);
    // A push the queue refuses marks nothing seen.
    w.links.pushNotification = [](void*, uint32_t, const char16_t*, const char*, int32_t) { return false; };
    w.invites[1].isNew = true;
    c.Update();
    // Invite 32 is new now, but its push is refused, so the three earlier commands remain the only
    // ones.
    EXPECT_EQ(w.commands.size(), 3u);
}

// Update is never called here: the name comes directly from the friend list, not from the
// carousel's records.
TEST(FriendsCarouselTest, LastAddedFriendName)
{
    FriendsWorld w;
    w.friends = {{"First", true, 71, 0, 0}, {"Second", false, 72, 0, 0}};
    FriendsCarouselViewModel c;
    c.Init(&w.links);
    EXPECT_STREQ(c.LastAddedFriendName(), "");
    w.lastAdded = 72;
    EXPECT_STREQ(c.LastAddedFriendName(), "Second");
    // No friend has id 73, so the search runs to the end of the list and gives the empty text.
    w.lastAdded = 73;
    EXPECT_STREQ(c.LastAddedFriendName(), "");
    w.lastAdded = 71;
    // Id 71 would be found, but without a friend list the lookup is not even started.
    w.hasList = false;
    EXPECT_STREQ(c.LastAddedFriendName(), "");
}

TEST(FriendViewModelTest, RivalryCountsFromTheProfileTables)
{
    FriendsWorld w;
    w.rivalry[{"cop_nemesis", 501}] = {4, 9};
    // Chosen so that the sum, 66000, no longer fits 16 bits while each part does.
    w.rivalry[{"most_wanted", 501}] = {60000, 6000};
    w.friends = {{"Rival", true, 501, 0, 0}, {"Stranger", true, 502, 0, 0}};
    FriendsCarouselViewModel c;
    c.Init(&w.links);
    c.active = true;
    c.Update();
    const FriendViewModel& rival = *c.Record(0);
    // Both friends are online and in no game, so the name puts Rival first; this check guards the
    // numbers that follow.
    ASSERT_STREQ(rival.Name, "Rival");
    EXPECT_EQ(rival.Pursuits(), 13u);
    EXPECT_EQ(rival.Busts(), 4u);
    EXPECT_EQ(rival.TimesPursued(), 66000u);
    EXPECT_EQ(rival.TimesBusted(), 60000u);
    // Friend 502 has no row in either table, and all four getters fall back to 0.
    const FriendViewModel& stranger = *c.Record(1);
    EXPECT_EQ(stranger.Pursuits(), 0u);
    EXPECT_EQ(stranger.Busts(), 0u);
    EXPECT_EQ(stranger.TimesPursued(), 0u);
    EXPECT_EQ(stranger.TimesBusted(), 0u);
}

TEST(FriendRequestsTest, NewRequestsNotifyOnceTheGroupIsReady)
{
    FriendsWorld w;
    w.requests = {{801, nullptr, true}, {802, nullptr, false}};
    w.requestNames = {"a-requester-with-a-long-name", "Beta"};
    FriendRequestsViewModel r;
    // Spoils one entry beforehand, so the loop below proves that Init rewrites the list rather
    // than relying on its initial state.
    r.FriendRequestsList[3].FenraId = 99;
    r.FriendRequestsList[3].IsFriendRequest = false;
    r.Init(&w.links);
    EXPECT_EQ(r.constructed, 10u);
    for (const FriendRequestViewModel& e : r.FriendRequestsList)
    {
        EXPECT_EQ(e.FenraId, 0);
        EXPECT_EQ(e.Name, nullptr);
        EXPECT_STREQ(e.Platform, "PC");
        EXPECT_TRUE(e.IsFriendRequest);
    }
    EXPECT_EQ(r.Hash(), 0u);

    // Players module not ready: nothing read.
    w.playersReady = false;
    // Two requests are waiting, so a count of 0 means the update returned before reading them.
    r.Update();
    EXPECT_EQ(r.Count, 0);
    w.playersReady = true;
    // Group not ready, then queue full: the entries fill, the notification waits.
    w.groupReady = false;
    r.Update();
    // The list fills although the notification is held back, so a request can be seen before it is
    // announced.
    EXPECT_EQ(r.Count, 2);
    EXPECT_EQ(r.FriendRequestsList[0].FenraId, 801);
    EXPECT_STREQ(r.FriendRequestsList[1].Name, "Beta");
    EXPECT_TRUE(w.pushed.empty());
    w.groupReady = true;
    w.full = true;
    // The group is ready now and only the full queue blocks; both conditions must hold before a
    // push.
    r.Update();
    EXPECT_TRUE(w.pushed.empty());
    w.full = false;
    r.Update();
    ASSERT_EQ(w.pushed.size(), 1u);
    EXPECT_EQ(w.pushed[0].message, 299125u);
    // The name in 20 wide characters: 19 and the terminator.
    EXPECT_EQ(w.pushed[0].name, u"a-requester-with-a-");
    EXPECT_EQ(w.pushed[0].countName, "NumFriendRequests");
    // Counts both requests, although only 801 is new and announced.
    EXPECT_EQ(w.pushed[0].count, 2);
    EXPECT_EQ(w.commands, (std::vector<std::pair<uint32_t, int64_t>>{{16, 801}}));
    r.Update();
    EXPECT_EQ(w.pushed.size(), 1u);
    // Requests are hashed by their bare ids, hence the zero second numbers.
    EXPECT_EQ(r.Hash(), ExpectedHash({{801, 0}, {802, 0}}));

    // A shorter list clears the entries behind it.
    w.requests.pop_back();
    w.requestNames.pop_back();
    r.Update();
    EXPECT_EQ(r.Count, 1);
    EXPECT_EQ(r.FriendRequestsList[1].FenraId, 0);
    EXPECT_EQ(r.FriendRequestsList[1].Name, nullptr);
    EXPECT_EQ(r.Hash(), ExpectedHash({{801, 0}}));
}

TEST(FriendRequestsTest, MoreThanTenRequestsStopAtTen)
{
    FriendsWorld w;
    for (int i = 0; i < 14; ++i)
    {
        // Only the entry at index 12 is new, and the list reads indices 0 to 9.
        w.requests.push_back({int64_t(900 + i), nullptr, i == 12});
        w.requestNames.push_back("r" + std::to_string(i));
    }
    FriendRequestsViewModel r;
    r.Init(&w.links);
    r.Update();
    // The 14 requests are cut to 10, so the last entry shown is 900 + 9 = 909.
    EXPECT_EQ(r.Count, 10);
    EXPECT_EQ(r.FriendRequestsList[9].FenraId, 909);
    // The twelfth request is beyond the list: it is not shown.
    EXPECT_TRUE(w.pushed.empty());
}

TEST(AddFriendsTest, HoldsTheOneAddFriendEntry)
{
    AddFriendsViewModel a;
    a.Init();
    EXPECT_EQ(a.Count, 1);
    EXPECT_STREQ(a.AddFriendList[0].Platform, "PC");
    EXPECT_STREQ(a.AddFriendList[0].Name, "!AF");
    EXPECT_TRUE(a.AddFriendList[0].IsAddFriend);
}

template <class V> V Read(DovBinding::BindingManager& manager, const char* text, bool* failed);
// The general template is only declared; reading another type by this helper needs a
// specialization of its own.
template <> int32_t Read<int32_t>(DovBinding::BindingManager& manager, const char* text, bool* failed)
{
    DovBinding::BindingPath path;
    path.Parse(text, &manager);
    DovBinding::IntBindingReader reader(&path, &manager);
    // No value expected in these tests is -100, so a reader that writes nothing cannot pass for a
    // correct read.
    int32_t out = -100;
    reader.Read(&out);
    *failed = reader.HasFailed();
    return out;
}

TEST(FriendsBindingTest, PublishesTheThreeRoots)
{
    FriendsWorld w;
    w.friends = {{"Zed", true, 1001, 9001, 0}, {"amy", true, 1002, 9002, 77}};
    w.requests = {{801, nullptr, false}};
    w.requestNames = {"Req"};
    BindingTest::Registry reg;
    FriendsCarouselViewModel c;
    AddFriendsViewModel a;
    FriendRequestsViewModel r;
    c.Init(&w.links);
    a.Init();
    r.Init(&w.links);
    // The element types are never registered by hand here; each root brings its own, which the
    // loop below confirms.
    ASSERT_TRUE(c.RegisterBindingType(reg.manager));
    ASSERT_TRUE(a.RegisterBindingType(reg.manager));
    ASSERT_TRUE(r.RegisterBindingType(reg.manager));
    // A null root marks the element types, which are reached only through a list of their parent.
    struct Type
    {
        const char* name;
        const char* description;
        const char* root;
        const char* rootDescription;
    };
    for (const Type& t : {Type{"FriendViewModel", "Friend State", nullptr, nullptr},
                          Type{"FriendsCarouselViewModel", "FriendsOnline State", "FriendsOnline",
                               "FriendsOnline State Data"},
                          Type{"AddFriendViewModel", "Add Friend State", nullptr, nullptr},
                          Type{"AddFriendsViewModel", "AddFriend State", "AddFriends", "AddFriend State Data"},
                          Type{"FriendRequestViewModel", "Friend Request State", nullptr, nullptr},
                          Type{"FriendRequestsViewModel", "FriendRequests State", "FriendRequests",
                               "FriendRequests State Data"}})
    {
        const auto* type = reg.manager.FindType(StringCrc32(t.name));
        ASSERT_NE(type, nullptr) << t.name;
        EXPECT_STREQ(type->description, t.description) << t.name;
        if (t.root != nullptr)
        {
            const auto* root = reg.manager.FindObject(StringCrc32(t.root));
            ASSERT_NE(root, nullptr) << t.root;
            EXPECT_STREQ(root->description, t.rootDescription) << t.root;
        }
    }
    using T = DovBinding::EBindingValueType;
    // The expected arity is 0 for a plain member, 1 for a getter and 2 for a getter with an index.
    struct Row
    {
        const char* type;
        const char* name;
        T code;
        uint32_t count;
        uint32_t arity;
        const char* description;
    };
    const Row rows[] = {
        {"FriendViewModel", "ExternalId", T::InlineText, 1, 0, "ExternalId"},
        {"FriendViewModel", "Name", T::InlineText, 1, 0, "Name"},
        {"FriendViewModel", "FenraId", T::Int64, 1, 0, "FenraId"},
        {"FriendViewModel", "Platform", T::TextPointer, 1, 0, "Platform"},
        {"FriendViewModel", "Online", T::Bool, 1, 0, "Online"},
        {"FriendViewModel", "IsOnlineFriend", T::Bool, 1, 0, "IsOnlineFriend"},
        {"FriendViewModel", "InOnlineGame", T::Bool, 1, 0, "InOnlineGame"},
        {"FriendViewModel", "IsFriend", T::Bool, 1, 0, "IsFriend"},
        {"FriendViewModel", "IsMostWanted", T::Bool, 1, 0, "IsMostWanted"},
        {"FriendViewModel", "HasInvitedPlayer", T::Bool, 1, 0, "HasInvitedPlayer"},
        {"FriendViewModel", "Joinable", T::Bool, 1, 0, "Joinable"},
        {"FriendViewModel", "Pursuits", T::Int32, 1, 1, "The number of times this friend has pursued me"},
        {"FriendViewModel", "Busts", T::Int32, 1, 1, "The number of times this friend has busted me"},
        {"FriendViewModel", "TimesPursued", T::Int32, 1, 1, "The number of times I've pursued this friend"},
        {"FriendViewModel", "TimesBusted", T::Int32, 1, 1, "The number of times I've busted this friend"},
        {"FriendViewModel", "Presence", T::StringId, 1, 1, "Gets a friends presence"},
        {"FriendsCarouselViewModel", "OnlineFriendCount", T::UInt32, 1, 0, "Online friend count"},
        {"FriendsCarouselViewModel", "OfflineFriendCount", T::UInt32, 1, 0, "Offline friend count"},
        {"FriendsCarouselViewModel", "OnlineFriendsList", T::ObjectReference, 100, 2, "Information on online friends"},
        {"FriendsCarouselViewModel", "OfflineFriendsList", T::ObjectReference, 100, 2,
         "Information on offline friends"},
        {"FriendsCarouselViewModel", "JoinableFriendCount", T::UInt32, 1, 1, "Joinable friend count"},
        {"FriendsCarouselViewModel", "Hash", T::UInt32, 1, 1, "A hash of the friends list fenra ids"},
        {"FriendsCarouselViewModel", "LastAddedFriendName", T::TextPointer, 1, 1,
         "The name of the last friend who was added."},
        {"AddFriendViewModel", "Platform", T::InlineText, 1, 0, "Platform"},
        {"AddFriendViewModel", "Name", T::InlineText, 1, 0, "Name"},
        {"AddFriendViewModel", "IsAddFriend", T::Bool, 1, 0, "IsAddFriend"},
        {"AddFriendsViewModel", "Count", T::Int32, 1, 0, "Count"},
        {"AddFriendsViewModel", "AddFriendList", T::Record, 1, 0, "Information on add friend (there's only one)"},
        {"FriendRequestViewModel", "Name", T::TextPointer, 1, 0, "Name"},
        {"FriendRequestViewModel", "Platform", T::InlineText, 1, 0, "Platform"},
        {"FriendRequestViewModel", "FenraId", T::Int64, 1, 0, "FenraId"},
        {"FriendRequestViewModel", "IsFriendRequest", T::Bool, 1, 0, "IsFriendRequest"},
        {"FriendRequestsViewModel", "Count", T::Int32, 1, 0, "Count"},
        {"FriendRequestsViewModel", "FriendRequestsList", T::Record, 10, 0, "Information on the friend requests"},
        {"FriendRequestsViewModel", "Hash", T::UInt32, 1, 1, "A hash of the friend request Fenra IDs"},
    };
    // Looks each property up by the checksum of its name, so the order of the rows does not
    // matter.
    for (const Row& row : rows)
    {
        const auto* type = reg.manager.FindType(StringCrc32(row.type));
        const auto* p = DovBinding::BindingManager::FindProperty(type, StringCrc32(row.name));
        ASSERT_NE(p, nullptr) << row.type << "." << row.name;
        EXPECT_EQ(p->valueCode, row.code) << row.name;
        EXPECT_EQ(p->count, row.count) << row.name;
        EXPECT_EQ(p->arity, row.arity) << row.name;
        EXPECT_STREQ(p->description, row.description) << row.name;
    }
    // The Online byte is bound twice.
    const auto* friendType = reg.manager.FindType(StringCrc32("FriendViewModel"));
    // Equal locations show that both names read the same member, so they cannot drift apart.
    EXPECT_EQ(DovBinding::BindingManager::FindProperty(friendType, StringCrc32("Online"))->location,
              DovBinding::BindingManager::FindProperty(friendType, StringCrc32("IsOnlineFriend"))->location);

    // Filled after registration on purpose: the reads below must see the live objects, not their
    // state when they were registered.
    c.active = true;
    c.Update();
    r.Update();
    bool failed = true;
    EXPECT_EQ(Read<int32_t>(reg.manager, "FriendsOnline.OnlineFriendCount", &failed), 2);
    EXPECT_FALSE(failed);
    EXPECT_EQ(Read<int32_t>(reg.manager, "FriendsOnline.JoinableFriendCount", &failed), 1);
    // Paths count from 1, so [1] is record 0, the joinable amy with id 1002. The 64-bit id is read
    // here as a 32-bit number.
    EXPECT_EQ(Read<int32_t>(reg.manager, "FriendsOnline.OnlineFriendsList[1].FenraId", &failed), 1002);
    EXPECT_FALSE(failed);
    // The second online friend is Zed, who is in no game and so gives the plain online value.
    EXPECT_EQ(Read<int32_t>(reg.manager, "FriendsOnline.OnlineFriendsList[2].Presence", &failed), 8232);
    EXPECT_EQ(Read<int32_t>(reg.manager, "AddFriends.Count", &failed), 1);
    EXPECT_EQ(Read<int32_t>(reg.manager, "FriendRequests.Count", &failed), 1);
    EXPECT_EQ(Read<int32_t>(reg.manager, "FriendRequests.FriendRequestsList[1].FenraId", &failed), 801);
}

TEST(FriendsBindingTest, SetFriendsViewModelActiveFromLua)
{
    FriendsWorld w;
    w.friends = {{"Zed", true, 1001, 9001, 0}};
    FriendsCarouselViewModel c;
    c.Init(&w.links);
    lua_State* L = luaL_newstate();
    ASSERT_NE(L, nullptr);
    RegisterFriendsActions(L, &c);
    // Follows Lua's truth rule: numbers and strings are true, while nil and a missing argument are
    // false.
    const std::pair<const char*, bool> cases[] = {
        {"SetFriendsViewModelActive(true)", true},  {"SetFriendsViewModelActive(false)", false},
        {"SetFriendsViewModelActive(1)", true},     {"SetFriendsViewModelActive(nil)", false},
        {"SetFriendsViewModelActive('yes')", true}, {"SetFriendsViewModelActive()", false},
    };
    for (const auto& [chunk, expected] : cases)
    {
        ASSERT_EQ(luaL_dostring(L, chunk), 0) << chunk;
        EXPECT_EQ(c.active, expected) << chunk;
    }
    // The chunk returns whatever the function returns. An empty stack shows that it gives no
    // result and that registering left nothing behind.
    ASSERT_EQ(luaL_dostring(L, "return SetFriendsViewModelActive(true)"), 0);
    EXPECT_EQ(lua_gettop(L), 0);
    c.Update();
    // The flag set from the script is enough for the rebuild: one friend and four placeholders.
    EXPECT_EQ(c.RecordCount(), 5u);
    lua_close(L);
}
} // namespace friends_view_models_test
