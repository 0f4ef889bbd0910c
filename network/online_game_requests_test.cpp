/*
 * Checks the request messages byte by byte, the text form of named values, and the path of a
 * request from its handle to its result. The plain tests need no module. The fixture tests put a
 * local module state and input into the process-wide directory and restore the former slots
 * afterwards. There, starting a request copies its message into the input's pool, the state seam
 * posts results and events into the module, and Update on the handle picks them up by request id.
 */
#include "network/online_game_requests.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>

#include "app/modules/module_directory.h"
#include "network/game_report_commands.h"
#include "network/network_module.h"
#include "network/online_state_seam.h"
#include "network/scripted_game_test_support.h"

namespace
{
// Copies the four bytes out, so any offset can be read whatever field or padding lies there. The
// expected halves of 64-bit values below assume a little-endian machine.
template <class T> uint32_t Word(const T& message, size_t offset)
{
    uint32_t v = 0;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(&message) + offset, 4);
    return v;
}

std::string Rendered(const NamedValueList& list, uint32_t index)
{
    char text[64] = {};
    return list.Render(index, text, sizeof text) ? std::string(text) : std::string("<none>");
}

// A network module and its input published in the directory for the test's lifetime.
class PublishedNetwork : public ::testing::Test
{
protected:
    // The former slots are read before they are overwritten, and the input is constructed before
    // anyone can reach it through the directory.
    void SetUp() override
    {
        input.Construct();
        ModuleDirectory& d = GetModuleDirectory();
        saved[0] = d.GetInboxSlot(InboxSlot::NetworkHandle);
        saved[1] = d.GetInboxSlot(InboxSlot::NetworkInput);
        d.SetInboxSlot(InboxSlot::NetworkHandle, &state);
        d.SetInboxSlot(InboxSlot::NetworkInput, &input);
    }
    // The slots hold addresses of fixture members, which would dangle once the fixture is gone.
    // This also undoes the null input slot that one test sets.
    void TearDown() override
    {
        GetModuleDirectory().SetInboxSlot(InboxSlot::NetworkHandle, saved[0]);
        GetModuleDirectory().SetInboxSlot(InboxSlot::NetworkInput, saved[1]);
    }
    NetworkModule module;
    NetworkModuleInput input;
    // Declared after the module it points at, so it is built later and destroyed earlier.
    NetworkModuleState state{&module};
    void* saved[2] = {};
};
} // namespace

// The offsets add up from the parts: a 12-byte header and a 524-byte list put the second list at
// 536, and another 524 bytes put the next word at 1060. Within a list, ten entries of 52 bytes put
// the count at 520.
TEST(OnlineGameRequests, MessagesKeepTheNetworkSidesLayout)
{
    EXPECT_EQ(sizeof(CreateGameMessage), 1072u);
    EXPECT_EQ(offsetof(CreateGameMessage, gameAttributes), 12u);
    EXPECT_EQ(offsetof(CreateGameMessage, playerAttributes), 536u);
    EXPECT_EQ(offsetof(CreateGameMessage, visibility), 1060u);
    EXPECT_EQ(offsetof(CreateGameMessage, reserved), 1064u);
    EXPECT_EQ(offsetof(CreateGameMessage, capacity), 1068u);
    EXPECT_EQ(sizeof(QuickJoinMessage), 1068u);
    EXPECT_EQ(offsetof(QuickJoinMessage, reserved), 1060u);
    EXPECT_EQ(offsetof(QuickJoinMessage, capacity), 1064u);
    EXPECT_EQ(sizeof(PlainOnlineMessage), 12u);
    EXPECT_EQ(sizeof(JoinGameMessage), 32u);
    EXPECT_EQ(sizeof(NamedValueList), 524u);
    EXPECT_EQ(sizeof(NamedValueList::Entry), 52u);
    EXPECT_EQ(offsetof(NamedValueList::Entry, type), 32u);
    EXPECT_EQ(offsetof(NamedValueList::Entry, name), 36u);
    EXPECT_EQ(offsetof(NamedValueList, count), 520u);

    // The kinds and the untaken id.
    const CreateGameMessage create{};
    EXPECT_EQ(Word(create, 0), 21u);
    EXPECT_EQ(Word(create, 4), 0u);
    EXPECT_EQ(Word(create, 8), 0xFFFFFFFFu);
    EXPECT_EQ(Word(QuickJoinMessage{}, 0), 22u);
    // These four travel as a bare header, so no message type fixes their kind and the numbers are
    // compared directly.
    const uint32_t kinds[] = {kLeaveGameRequest, kStartGameRequest, kSetupResultsRequest, kDisconnectRequest};
    const uint32_t expected[] = {25, 26, 27, 46};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(kinds[i], expected[i]);
}

// The 64-bit id needs an offset that is a multiple of 8, hence the unused word at 12 before it at
// 16.
TEST(OnlineGameRequests, JoinMessageCarriesGameIdInviteByteAndReservedFlag)
{
    JoinGameMessage m;
    // Stale bytes from an earlier message: the builder clears every one it does not set.
    std::memset(static_cast<void*>(&m), 0xAB, sizeof m);
    MakeJoinGameMessage(m, 5, 0x1122334455667788ull, 1);
    EXPECT_EQ(Word(m, 0), 47u);
    EXPECT_EQ(Word(m, 4), 0u);
    EXPECT_EQ(Word(m, 8), 0xFFFFFFFFu);
    EXPECT_EQ(Word(m, 12), 0u);
    // Bytes 25 to 27 are a named padding array, so value-initialisation clears them; unnamed
    // padding could keep the 0xAB.
    for (int i = 25; i < 28; ++i)
        EXPECT_EQ(reinterpret_cast<const uint8_t*>(&m)[i], 0) << i;
    // The low half comes first in memory, then the high half at 20.
    EXPECT_EQ(Word(m, 16), 0x55667788u);
    EXPECT_EQ(Word(m, 20), 0x11223344u);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&m)[24], 1);
    EXPECT_EQ(Word(m, 28), 5u);
}

TEST(OnlineGameRequests, NamedValuesRenderByTypeAndCutNamesToFifteen)
{
    // The braces matter: the count has no initialiser of its own, and an append writes at whatever
    // index it holds.
    NamedValueList list{};
    list.Add("cartier", -3);
    list.AddId("playlist", 77);
    list.AddBool("cop", true);
    // The name has 26 characters, of which the first 15 stay and the sixteenth byte is the
    // terminator.
    list.AddBool("a_very_long_attribute_name", false);
    ASSERT_EQ(list.count, 4u);
    EXPECT_EQ(Rendered(list, 0), "-3");
    EXPECT_EQ(list.entries[0].type, 0u);
    EXPECT_EQ(Rendered(list, 1), "77");
    EXPECT_EQ(list.entries[1].type, 3u);
    EXPECT_EQ(Rendered(list, 2), "1");
    EXPECT_EQ(list.entries[2].type, 4u);
    EXPECT_EQ(Rendered(list, 3), "0");
    EXPECT_STREQ(list.entries[3].name, "a_very_long_att");
    EXPECT_STREQ(list.entries[1].name, "playlist");
    EXPECT_EQ(Rendered(list, 4), "<none>") << "past the count";

    // Unsigned and text entries as the network side writes them.
    NamedValueList other{};
    // The list has no public adder for these two types, so the count is set by hand; Render
    // refuses an index at or past it.
    other.count = 2;
    // Above the signed maximum of 2147483647, so reading it as signed would give -294967296
    // instead.
    const uint32_t big = 4000000000u;
    std::memcpy(other.entries[0].value, &big, 4);
    other.entries[0].type = 1;
    // Six bytes, to take the terminator along.
    std::memcpy(other.entries[1].value, "hello", 6);
    other.entries[1].type = 2;
    EXPECT_EQ(Rendered(other, 0), "4000000000");
    EXPECT_EQ(Rendered(other, 1), "hello");
    // A text that fills the whole value area is cut to 31 characters.
    std::memset(other.entries[1].value, 'x', 32);
    // No zero is left in the value, so the end comes from Render, which copies 31 bytes into a
    // cleared buffer of 33.
    EXPECT_EQ(Rendered(other, 1), std::string(31, 'x'));
    // A smaller buffer, as the game manager's 20 bytes, keeps what fits and its terminator.
    char cut[20];
    std::memset(cut, '#', sizeof cut);
    // The smaller of 31 and 20 - 1 is kept: 19 characters, with the terminator in the last byte.
    ASSERT_TRUE(other.Render(1, cut, sizeof cut));
    EXPECT_EQ(std::string(cut), std::string(19, 'x'));
    // An unknown type is the empty text, whatever the buffer held from the entry before.
    other.entries[1].type = 9;
    // Filled again so that a Render which wrote nothing would leave visible marks and fail the
    // comparison.
    std::memset(cut, '#', sizeof cut);
    ASSERT_TRUE(other.Render(1, cut, sizeof cut));
    EXPECT_EQ(std::string(cut), "");
    EXPECT_EQ(Rendered(other, 1), "");

    // Ten entries fit; an eleventh is not written over the count.
    NamedValueList full{};
    for (int i = 0; i < 11; ++i)
        full.Add("n", i);
    // The eleventh append finds the count at 10 and returns before touching an entry.
    EXPECT_EQ(full.count, 10u);
}

// Each field gets a value of its own, so two swapped fields show up as a wrong byte.
TEST(OnlineGameRequests, TheShortEventReportKeepsItsByteLayoutAndClearsItsGaps)
{
    alignas(ShortEventReportCommand) uint8_t storage[sizeof(ShortEventReportCommand)];
    std::memset(storage, 0xAB, sizeof storage);
    // Built over stale bytes and without parentheses, so nothing is zeroed on the type's behalf:
    // the cleared gaps checked below must come from the type itself.
    auto* r = new (storage) ShortEventReportCommand;
    r->subkind = 0xA1;
    r->timeMicroseconds = 0x000000D4000000C3ull;
    r->userIndex = 0xB2;
    r->bounty = 0xE5;
    r->attempts = 0xF6F7;
    r->targetMet = 0x17;
    r->beatChallenge = 0x28;
    r->copFlag = 0x39;
    r->eventId = 0x4A;
    r->freedriveEventId = 0x5B;
    r->vehicleId = 0x6C;
    r->opponentVehicleId = 0x7D;
    for (uint8_t i = 0; i < 24; ++i)
        r->progress[i] = uint8_t(i + 1);
    EXPECT_EQ(sizeof *r, 88u);
    // The first word is the number of kProfileSyncRequest, and the 88 bytes equal the size of
    // ProfileSyncRequest. The time spans words 4 and 5, low half 0xC3 first.
    const uint32_t words[] = {56, 0, 0xFFFFFFFF, 0xA1, 0xC3, 0xD4, 0xB2, 0xE5};
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(Word(*r, i * 4), words[i]) << "word " << i;
    const uint8_t* bytes = storage;
    // The attempts 0xF6F7 are a 16-bit field, stored low byte first.
    EXPECT_EQ(bytes[32], 0xF7);
    EXPECT_EQ(bytes[33], 0xF6);
    EXPECT_EQ(bytes[34], 0x17);
    EXPECT_EQ(bytes[35], 0x28);
    EXPECT_EQ(bytes[36], 0x39);
    EXPECT_EQ(Word(*r, 40), 0x4Au);
    EXPECT_EQ(Word(*r, 44), 0x5Bu);
    EXPECT_EQ(Word(*r, 48), 0x6Cu);
    EXPECT_EQ(Word(*r, 52), 0x7Du);
    // The 24 progress bytes hold 1 to 24 and fill offsets 56 to 79.
    EXPECT_EQ(bytes[56], 1);
    EXPECT_EQ(bytes[79], 24);
    // No summary: the address is null. The bytes between the fields are cleared, not left from
    // before.
    for (int i : {37, 38, 39, 80, 81, 82, 83, 84, 85, 86, 87})
        EXPECT_EQ(bytes[i], 0) << i;
    // Placement new has no matching delete here; the bytes belong to the local array, so just the
    // destructor runs.
    r->~ShortEventReportCommand();
}

TEST_F(PublishedNetwork, SendTakesTheNextIdIntoHandleAndMessage)
{
    // Starts next to a gap in the numbering: after 0x7FFFFFFE the next id handed out is
    // 0x80000000, so 0x7FFFFFFF is passed over.
    NetworkRequest::SetNextId(0x7FFFFFFEu);
    NetworkRequest first;
    NetworkRequest second;
    PlainOnlineMessage a{OnlineRequestHeader{kLeaveGameRequest}};
    EXPECT_TRUE(OnlineRequest::Send(first, a));
    EXPECT_EQ(first.requestId, 0x7FFFFFFEu);
    EXPECT_EQ(a.header.requestId, 0x7FFFFFFEu);
    // The message is a local of SendPlain and is gone on return, so the pool entry read below has
    // to be a copy.
    EXPECT_TRUE(OnlineRequest::SendPlain(second, kStartGameRequest));
    EXPECT_EQ(second.requestId, 0x80000000u);
    EXPECT_EQ(first.state, 1u);
    EXPECT_EQ(first.callback, nullptr);

    // The pool holds copies, tagged by kind, with the id in their third word.
    ASSERT_EQ(input.requests.GetCount(), 2);
    EXPECT_EQ(input.requests.GetTag(0), 25u);
    EXPECT_EQ(input.requests.GetTag(1), 26u);
    EXPECT_EQ(input.requests.GetEntry(1).size, 12u);
    uint32_t id = 0;
    std::memcpy(&id, static_cast<const uint8_t*>(input.requests.GetEntry(1).data) + 8, 4);
    EXPECT_EQ(id, 0x80000000u);
    // The counter is shared by all handles and outlives the test, so it is moved back to a low
    // number.
    NetworkRequest::SetNextId(1);
}

TEST_F(PublishedNetwork, UpdateTakesOnlyItsOwnResultAndHandsItsEventsToTheCallback)
{
    struct Seen
    {
        int calls = 0;
        uint32_t word = 0;
    } seen;
    NetworkRequest a;
    NetworkRequest b;
    // The ids are set by hand and Start is called directly, so results and events can be posted to
    // known numbers.
    a.requestId = 10;
    b.requestId = 11;
    const PlainOnlineMessage m{OnlineRequestHeader{kDisconnectRequest}};
    // The lambda captures nothing, which lets it serve as a plain function pointer; the counter
    // reaches it through the context.
    a.Start(
        &m, sizeof m,
        [](const void* event, void* c)
        {
            auto* s = static_cast<Seen*>(c);
            ++s->calls;
            std::memcpy(&s->word, static_cast<const uint8_t*>(event) + 4, 4);
        },
        &seen);
    b.Start(&m, sizeof m, nullptr, nullptr);
    const uint8_t result[24] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x34, 0x12, 0, 0, 0x78, 0x56};
    // Goes to request 11 alone, with error 43, 24 result bytes and 9 as the extra value.
    ASSERT_TRUE(OnlineStateSeam::PostResult(module, 11, 43, result, sizeof result, 9));
    const uint32_t event[2] = {0, 0xBEEF};
    ASSERT_TRUE(OnlineStateSeam::PostEvent(module, 10, event, sizeof event));
    // The event for id 10 reaches the callback, but the one result posted so far is for id 11, so
    // this request stays in state 1.
    a.Update();
    EXPECT_EQ(a.state, 1u) << "another request's result is not taken";
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.word, 0xBEEFu);
    b.Update();
    EXPECT_EQ(b.state, 2u);
    EXPECT_EQ(b.error, 43u);
    EXPECT_EQ(b.extra, 9);
    EXPECT_EQ(b.result[12], 0x34);
    EXPECT_EQ(b.result[16], 0x78);

    // Error 0 and no result bytes still complete the request.
    ASSERT_TRUE(OnlineStateSeam::PostResult(module, 10, 0));
    a.Update();
    EXPECT_EQ(a.state, 2u);
    EXPECT_EQ(a.error, 0u);
    EXPECT_EQ(seen.calls, 2) << "the event is still in this frame's list";
    a.Update();
    EXPECT_EQ(seen.calls, 2) << "a done request looks no more";
}

TEST_F(PublishedNetwork, AFullPoolOrNoModuleEndsTheRequestWithError7)
{
    uint8_t filler[12] = {};
    // Allocates until the pool refuses, so the test needs no capacity of its own and the count
    // then shows it.
    while (input.requests.AllocateCommand(sizeof filler, 0) != nullptr)
    {
    }
    EXPECT_EQ(input.requests.GetCount(), 16) << "sixteen requests a frame";
    NetworkRequest r;
    const PlainOnlineMessage m{OnlineRequestHeader{kLeaveGameRequest}};
    // A refused start finishes the handle at once: state 2 with error 7, which a later Update
    // leaves alone.
    EXPECT_FALSE(r.Start(&m, sizeof m, nullptr, nullptr));
    EXPECT_EQ(r.state, 2u);
    EXPECT_EQ(r.error, 7u);
    r.Update();
    EXPECT_EQ(r.state, 2u);

    // With no input published there is no pool to post into, and the handle ends with the same
    // error.
    GetModuleDirectory().SetInboxSlot(InboxSlot::NetworkInput, nullptr);
    NetworkRequest lone;
    EXPECT_FALSE(lone.Start(&m, sizeof m, nullptr, nullptr));
    EXPECT_EQ(lone.error, 7u);
}

TEST_F(PublishedNetwork, CancelListKeepsFiveIds)
{
    NetworkRequest r;
    // Cancels 100 to 600; the sixth finds five ids listed and is dropped, leaving the earlier ones
    // in order.
    for (uint32_t id = 1; id <= 6; ++id)
    {
        r.requestId = id * 100;
        r.Cancel();
    }
    ASSERT_EQ(input.cancelCount, 5u);
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(input.cancelIds[i], (i + 1) * 100);
    input.Construct();
    EXPECT_EQ(input.cancelCount, 0u);
}

TEST_F(PublishedNetwork, GameStateQueriesAndAttributesComeFromTheGameManagersGame)
{
    // Before a game is seated the queries answer false and null.
    EXPECT_FALSE(state.IsGameAdmin());
    EXPECT_EQ(state.GetGameAttribute("playlist"), nullptr);
    // The scripted game is set up in the module that the state points at, so the queries see it
    // without being told.
    online_test::ScriptedOnlineGame online(module);
    online_test::ScriptedOnlineGame::Setup setup;
    setup.gameId = 0x11223344u;
    setup.localAdmin = true;
    setup.attributes = {{"playlist", "12"}, {"round", "3"}};
    ASSERT_TRUE(online.Seat(setup));
    EXPECT_TRUE(state.IsGameAdmin());
    EXPECT_EQ(state.GetCurrentGameId(), 0x11223344u);
    online.SetGameAttribute("playlist", "14");
    EXPECT_STREQ(state.GetGameAttribute("playlist"), "14") << "the later value";
    EXPECT_STREQ(state.GetGameAttribute("round"), "3");
    EXPECT_STREQ(state.GetGameAttribute("Round"), "3") << "names without regard to case";
    EXPECT_EQ(state.GetGameAttribute("laps"), nullptr);
    online.Remove();
    EXPECT_FALSE(state.IsInOnlineGame());
    EXPECT_EQ(state.GetGameAttribute("round"), nullptr) << "no attributes outside a game";
}

// Each game request kind is the number the game service's table of requests gives it.
TEST(OnlineGameRequests, EachKindIsItsNumberInTheServicesTable)
{
    // The numbers are written out instead of taken from the enumeration, so a renumbered kind
    // fails here with its description.
    const struct
    {
        uint32_t kind;
        uint32_t number;
        const char* what;
    } rows[] = {{kCreateGameRequest, 21, "create game"},
                {kQuickJoinRequest, 22, "start matchmaking"},
                {kBrowseGamesRequest, 23, "open the game browser list"},
                {kJoinGameByIdRequest, 24, "join game by id"},
                {kLeaveGameRequest, 25, "leave game"},
                {kStartGameRequest, 26, "start game"},
                {kSetupResultsRequest, 27, "end game"},
                {kReplayGameRequest, 28, "replay game"},
                {kFriendGamesRequest, 40, "list friends' games"},
                {kSetGameAttributesRequest, 42, "set game attributes"},
                {kSetPlayerAttributesRequest, 43, "set player attributes"},
                {kSetVisibilityRequest, 44, "set visibility"},
                {kSetPlayerCapacityRequest, 45, "set player capacity"},
                {kDisconnectRequest, 46, "disconnect"},
                {kJoinGameRequest, 47, "join the game of a user"},
                {kMigrateHostRequest, 48, "migrate host"}};
    for (const auto& r : rows)
        EXPECT_EQ(r.kind, r.number) << r.what;
}
