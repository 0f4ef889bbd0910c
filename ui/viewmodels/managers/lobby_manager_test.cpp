#include "ui/viewmodels/managers/lobby_manager.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// The Lua headers declare plain C functions; without this linkage the names would be mangled and
// would not link against a Lua library built as C.
extern "C"
{
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

namespace
{
// One end of an online lobby: the players present, their competitors, the attributes and
// what the lobby sent.
struct FakeLobby
{
    bool online = true;
    bool host = true;
    int32_t hostSlot = 0;
    int32_t localSlot = 0;
    bool present[8] = {};
    int32_t competitor[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    bool cop[8] = {};
    bool remote[8] = {};
    // Holds both kinds of attribute: a game attribute under its own name, a player's under "p",
    // the slot and a dot, as in "p1.cop".
    std::map<std::string, std::string> attributes;
    std::map<std::string, int32_t> session;
    // What the game reports now, as opposed to the host's choice in the lobby settings. Some tests
    // set 9, which lies outside 1 to 4, so that it differs from every wanted value and a request
    // falls due.
    uint32_t visibility = 2;
    uint32_t maxPlayers = 8;
    bool postGame = false;
    bool inProgress = false;
    bool refresh = false;
    // In field order: found, least and most cops, least and most racers, mid-game join.
    LobbyManager::ModeLimits mode{true, 1, 4, 1, 4, true};
    // The mode being played is kept apart from the selected one; the visibility tests change its
    // found and midGameJoin fields.
    LobbyManager::ModeLimits current{true, 1, 4, 1, 4, true};
    // A quarter second is exact in binary, so four updates take exactly one second off a countdown
    // with no rounding drift.
    float step = 0.25f;
    uint8_t teamsMayChange = 1;
    uint8_t autobalance = 0;
    float percent = 0.0f;
    std::vector<std::pair<std::string, std::string>> origins;
    struct Sent
    {
        int32_t slot;
        uint32_t state;
        float countdown;
    };
    std::vector<Sent> states;
    std::vector<std::pair<int32_t, uint8_t>> teamChanges;
    struct Started
    {
        // Points at the lobby's own request member, so tests can check by address which one was
        // used. The message bytes are copied, since the buffer passed to the link need not outlive
        // the call.
        NetworkRequest* request;
        std::vector<uint8_t> bytes;
    };
    std::vector<Started> started;

    // The index counts 32-bit words and is not checked, so the caller must know the size: a
    // 16-byte message has words 0 to 3. The copy avoids alignment trouble when reading from a byte
    // vector.
    uint32_t Word(const Started& s, size_t i) const
    {
        uint32_t w = 0;
        std::memcpy(&w, s.bytes.data() + i * 4, 4);
        return w;
    }

    void Add(uint32_t slot, bool isCop, bool isRemote = true)
    {
        present[slot] = true;
        // Competitor ids run from 10 to 17, so slot 3 is competitor 13. A slot handed over by
        // mistake as a competitor falls below 10 and gets false or -1 from the lookups.
        competitor[slot] = int32_t(slot) + 10;
        cop[slot] = isCop;
        remote[slot] = isRemote;
    }

    // The link entries are plain function pointers, so the lambdas capture nothing and reach the
    // fake through the context pointer. The fake must therefore stay at the same address while the
    // lobby uses the table. Entries not filled here, such as switchLocalSide, stay null.
    LobbyManager::Links Links()
    {
        LobbyManager::Links l;
        l.context = this;
        l.isOnline = [](void* c) { return static_cast<FakeLobby*>(c)->online; };
        l.isHost = [](void* c) { return static_cast<FakeLobby*>(c)->host; };
        l.isPlayerInGame = [](void* c, uint32_t s) { return s < 8 && static_cast<FakeLobby*>(c)->present[s]; };
        l.hostSlot = [](void* c) { return static_cast<FakeLobby*>(c)->hostSlot; };
        l.localSlot = [](void* c) { return static_cast<FakeLobby*>(c)->localSlot; };
        l.gameAttribute = [](void* c, const char* name) -> const char* {
            auto& a = static_cast<FakeLobby*>(c)->attributes;
            auto it = a.find(name);
            // The pointer leads into the map's string and dies when a test replaces or erases that
            // attribute.
            return it == a.end() ? nullptr : it->second.c_str();
        };
        l.playerAttribute = [](void* c, uint32_t s, const char* name) -> const char* {
            auto& a = static_cast<FakeLobby*>(c)->attributes;
            auto it = a.find("p" + std::to_string(s) + "." + name);
            return it == a.end() ? nullptr : it->second.c_str();
        };
        l.gameVisibility = [](void* c) { return static_cast<FakeLobby*>(c)->visibility; };
        l.gameMaxPlayers = [](void* c) { return static_cast<FakeLobby*>(c)->maxPlayers; };
        l.isPostGame = [](void* c) { return static_cast<FakeLobby*>(c)->postGame; };
        l.isGameInProgress = [](void* c) { return static_cast<FakeLobby*>(c)->inProgress; };
        l.takeTeamRefresh = [](void* c) {
            auto* f = static_cast<FakeLobby*>(c);
            // Read and clear in one step, so setting the flag once is seen by a single reader.
            const bool r = f->refresh;
            f->refresh = false;
            return r;
        };
        l.competitorOfSlot = [](void* c, uint32_t s) {
            auto* f = static_cast<FakeLobby*>(c);
            return s < 8 && f->present[s] ? f->competitor[s] : -1;
        };
        l.localCompetitor = [](void* c) {
            auto* f = static_cast<FakeLobby*>(c);
            // Uses the slot as an index without a check, so localSlot must stay within 0 to 7.
            return f->competitor[f->localSlot];
        };
        l.isCop = [](void* c, int32_t k) { return k >= 10 && k < 18 && static_cast<FakeLobby*>(c)->cop[k - 10]; };
        l.isRemote = [](void* c, int32_t k) {
            return k >= 10 && k < 18 && static_cast<FakeLobby*>(c)->remote[k - 10];
        };
        l.slotOfCompetitor = [](void*, int32_t k) { return k >= 10 && k < 18 ? k - 10 : -1; };
        l.setStartOrigin = [](void* c, const char* a, const char* b) {
            static_cast<FakeLobby*>(c)->origins.emplace_back(a, b);
        };
        l.selectedMode = [](void* c) { return static_cast<FakeLobby*>(c)->mode; };
        l.eventMode = [](void* c, uint32_t) { return static_cast<FakeLobby*>(c)->mode; };
        l.currentMode = [](void* c) { return static_cast<FakeLobby*>(c)->current; };
        l.playlistPlayers = [](void* c, uint32_t playlist, uint32_t& count) {
            (void)c;
            // Playlist 0 counts as unknown. Each other playlist has 6 players, which differs from
            // the default maximum of 8 and so gives the lobby a capacity to correct.
            if (playlist == 0)
                return false;
            count = 6;
            return true;
        };
        l.takeSessionInt = [](void* c, const char* name, int32_t& v) {
            auto& s = static_cast<FakeLobby*>(c)->session;
            auto it = s.find(name);
            if (it == s.end())
                return false;
            // The value is copied out before the erase, which invalidates the iterator.
            v = it->second;
            s.erase(it);
            return true;
        };
        l.clockStep = [](void* c) { return static_cast<FakeLobby*>(c)->step; };
        l.sendState = [](void* c, int32_t slot, uint32_t state, float countdown) {
            static_cast<FakeLobby*>(c)->states.push_back({slot, state, countdown});
        };
        l.sendTeamChange = [](void* c, int32_t slot, uint8_t wantsCop) {
            static_cast<FakeLobby*>(c)->teamChanges.emplace_back(slot, wantsCop);
        };
        l.startRequest = [](void* c, NetworkRequest& r, const void* m, uint32_t size) -> uint32_t {
            const auto* b = static_cast<const uint8_t*>(m);
            static_cast<FakeLobby*>(c)->started.push_back({&r, std::vector<uint8_t>(b, b + size)});
            // Nothing completes a request here. It remains pending until the test sets a state or
            // calls Reset on it.
            r.state = NetworkRequest::kPending;
            return 0;
        };
        l.teamsMayChange = &teamsMayChange;
        l.autobalanceComplete = &autobalance;
        l.percentComplete = &percent;
        return l;
    }
};

// The fake is declared before the lobby, so it is built first and destroyed last, and the pointers
// in the link table hold for the lobby's whole life.
struct Lobby : ::testing::Test
{
    FakeLobby fake;
    LobbyManager lobby;
    void SetUp() override
    {
        lobby.links = fake.Links();
        lobby.Initialise();
    }
    // Gives the oldest match, so a test looking for a newer request clears the list first. The
    // pointer leads into the vector and is invalid after a clear or after another request is
    // recorded.
    const FakeLobby::Started* Find(uint32_t kind) const
    {
        for (const auto& s : fake.started)
            if (s.bytes.size() >= 4 && fake.Word(s, 0) == kind)
                return &s;
        return nullptr;
    }
};
} // namespace

TEST_F(Lobby, ResetGivesClosedSettingsAndUnchosenTeams)
{
    // These calls move the state away from its defaults, so that the checks below would fail if
    // Reset left it alone.
    lobby.SetTeamChoice(3, true);
    lobby.SetCountdown(12);
    lobby.SetLaunched(true);
    lobby.SetLobbyState(5);
    lobby.Reset();
    const LobbySettings& s = lobby.GetSettings();
    EXPECT_EQ(s.playlist, 0u);
    EXPECT_EQ(s.event, 0u);
    EXPECT_EQ(s.round, 0u);
    EXPECT_EQ(s.carTier, 0u);
    EXPECT_EQ(s.visibility, 1u);
    EXPECT_EQ(s.inCarSelect, 0);
    for (uint32_t i = 0; i < 8; ++i)
    {
        EXPECT_EQ(lobby.GetTeamChoice(i), -1);
        EXPECT_EQ(lobby.GetTeamSent(i), -1);
    }
    EXPECT_EQ(lobby.GetCountdown(), 0.0f);
    EXPECT_EQ(lobby.GetLobbyState(), 0u);
    EXPECT_FALSE(lobby.IsLaunched());
    EXPECT_TRUE(lobby.IsCountdownDone());
}

TEST_F(Lobby, ANewPlayerJoinsTheSmallerSide)
{
    fake.Add(0, true, false);
    fake.Add(1, true);
    fake.Add(2, false);
    fake.Add(3, false);
    lobby.OnPlayerJoined(13);
    EXPECT_EQ(lobby.GetTeamChoice(3), 0); // 2 cops, 1 racer besides it
    ASSERT_EQ(fake.states.size(), 1u);
    // The newcomer is remote, so it gets the state message alone, at its own slot rather than at
    // -1, which addresses everyone.
    EXPECT_EQ(fake.states[0].slot, 3);

    // A slot that is not present has no competitor, so slots 1 and 3 drop out of the count
    // although their cop flags remain.
    fake.present[1] = false;
    fake.Add(4, true);
    fake.present[3] = false;
    lobby.OnPlayerJoined(14); // 1 cop, 1 racer besides it
    // An even count goes to the cops.
    EXPECT_EQ(lobby.GetTeamChoice(4), 1);
    // Joining settles the choice alone; the sent value stays at -1 until the team goes out as a
    // player attribute.
    EXPECT_EQ(lobby.GetTeamSent(4), -1);

    // A side whose maximum is 0 is closed, whatever the balance says. The count is still 1 to 1,
    // which gave cop above, yet the player now becomes a racer.
    fake.mode.maxCops = 0;
    lobby.OnPlayerJoined(14);
    EXPECT_EQ(lobby.GetTeamChoice(4), 0);
    fake.mode.maxCops = 3;
    fake.mode.maxRacers = 0;
    lobby.OnPlayerJoined(14);
    EXPECT_EQ(lobby.GetTeamChoice(4), 1);
}

TEST_F(Lobby, ALocalJoinerIsAssignedButNotMessaged)
{
    fake.Add(2, false, false);
    lobby.OnPlayerJoined(12);
    EXPECT_TRUE(fake.states.empty());
    // No one else is present, so 0 against 0 is a tie and gives cop, although the player's car is
    // a racer.
    EXPECT_EQ(lobby.GetTeamChoice(2), 1);
    fake.host = false;
    lobby.OnPlayerJoined(12);
    EXPECT_TRUE(fake.states.empty());
}

TEST_F(Lobby, NoRacersAllowedTurnsRacersIntoCopsAndSendsThem)
{
    fake.Add(0, false, false);
    fake.Add(5, false);
    lobby.SetTeamChoice(0, false);
    lobby.SetTeamChoice(5, false);
    fake.attributes["event"] = "77";
    fake.mode.maxRacers = 0;
    lobby.Update();
    EXPECT_EQ(lobby.GetTeamChoice(0), 1);
    EXPECT_EQ(lobby.GetTeamChoice(5), 1);
    uint32_t sent = 0;
    for (const auto& s : fake.started)
    {
        if (fake.Word(s, 0) != 43)
            continue;
        ++sent;
        // The 540 bytes are 135 words: three header words, 130 words of space for ten 52-byte
        // entries, the entry count at word 133 and the player's slot at word 134.
        ASSERT_EQ(s.bytes.size(), 540u);
        EXPECT_EQ(fake.Word(s, 1), 0u);
        EXPECT_EQ(fake.Word(s, 3), 1u); // value
        // The entry starts at byte 12. Its kind lies 32 bytes in, at byte 44, and its name 36
        // bytes in, at byte 48.
        EXPECT_EQ(fake.Word(s, 11), 4u); // kind
        EXPECT_STREQ(reinterpret_cast<const char*>(s.bytes.data() + 48), "cop");
        EXPECT_EQ(fake.Word(s, 3 + 130), 1u); // count
        const uint32_t slot = fake.Word(s, 134);
        EXPECT_TRUE(slot == 0 || slot == 5);
        // Each slot has a request of its own, so both players' teams can be in flight together.
        // The order in which the two go out is left open.
        EXPECT_EQ(s.request, &lobby.PlayerRequest(slot));
        EXPECT_EQ(lobby.GetTeamSent(slot), 1);
    }
    EXPECT_EQ(sent, 2u);

    // A failed send is sent again; a pending one is not repeated.
    const size_t before = fake.started.size();
    lobby.Update();
    // The total covers requests of each kind, so this also shows that nothing else was repeated.
    EXPECT_EQ(fake.started.size(), before);
    lobby.PlayerRequest(5).state = NetworkRequest::kDone;
    // Done with a nonzero error is a failed send. The same Update notices it and sends again, so
    // the sent value already reads 1 when Update returns.
    lobby.PlayerRequest(5).error = 3;
    lobby.Update();
    EXPECT_EQ(lobby.GetTeamSent(5), 1);
    EXPECT_EQ(fake.started.size(), before + 1);
    EXPECT_EQ(fake.Word(fake.started.back(), 134), 5u);
}

TEST_F(Lobby, TheHostCountdownBroadcastsOncePerWholeSecond)
{
    fake.Add(0, true, false);
    lobby.SetCountdown(10);
    lobby.SetLobbyState(4);
    // Drops what the setup calls may have sent, so that the size below counts the countdown's own
    // broadcasts.
    fake.states.clear();
    // Eight steps lead from 10 to 8.0. A message goes out when the whole-second part drops: at
    // 9.75 (10 to 9) and at 8.75 (9 to 8). Reaching exactly 9.0 or 8.0 does not yet change the
    // whole part.
    for (int i = 0; i < 8; ++i)
        lobby.Update();
    ASSERT_EQ(fake.states.size(), 2u);
    EXPECT_EQ(fake.states[0].slot, -1);
    EXPECT_EQ(fake.states[0].state, 4u);
    EXPECT_FLOAT_EQ(fake.states[0].countdown, 9.75f);
    EXPECT_FLOAT_EQ(fake.states[1].countdown, 8.75f);
    EXPECT_FLOAT_EQ(lobby.GetCountdown(), 8.0f);
    EXPECT_FALSE(lobby.IsCountdownDone());
}

TEST_F(Lobby, AClientTakesTheHostCountdownOrMeetsItHalfWay)
{
    fake.host = false;
    fake.hostSlot = 2;
    fake.step = 0.0f;
    lobby.SetCountdown(0);
    EXPECT_TRUE(lobby.OnStateMessage(2, 3, 7.2f));
    // With its own count at 0 the client takes the host's value as it is.
    EXPECT_FLOAT_EQ(lobby.GetCountdown(), 7.2f);
    EXPECT_EQ(lobby.GetLobbyState(), 3u);
    EXPECT_TRUE(lobby.OnStateMessage(2, 6, 6.9f));
    // The two counts are 0.3 apart, so the client moves to their mean, (7.2 + 6.9) / 2 = 7.05,
    // which smooths small differences in delay. The state is taken over in full.
    EXPECT_FLOAT_EQ(lobby.GetCountdown(), 7.05f);
    EXPECT_EQ(lobby.GetLobbyState(), 6u);
    EXPECT_TRUE(lobby.OnStateMessage(2, 6, 2.0f));
    // Now 2.0 is 5.05 away from 7.05, too far to average, so the host's value replaces the
    // client's.
    EXPECT_FLOAT_EQ(lobby.GetCountdown(), 2.0f);

    // Only the host's player is heard, and never a count that is not a number.
    EXPECT_FALSE(lobby.OnStateMessage(1, 9, 30.0f));
    EXPECT_FALSE(lobby.OnStateMessage(-1, 9, 30.0f));
    // Such a count would never run out: IsCountdownDone tests for zero or less, which is false for
    // a NaN, and infinity minus a step is still infinity.
    EXPECT_FALSE(lobby.OnStateMessage(2, 9, std::numeric_limits<float>::quiet_NaN()));
    EXPECT_FALSE(lobby.OnStateMessage(2, 9, std::numeric_limits<float>::infinity()));
    EXPECT_FLOAT_EQ(lobby.GetCountdown(), 2.0f);
    // The refused messages carried state 9, so a refusal drops the whole message and not just its
    // countdown.
    EXPECT_EQ(lobby.GetLobbyState(), 6u);
    fake.host = true;
    fake.hostSlot = 0;
    // The host owns the countdown and refuses a state message even from its own slot.
    EXPECT_FALSE(lobby.OnStateMessage(0, 9, 30.0f));
}

TEST_F(Lobby, PublicWithoutMidGameJoinAsksForFriendsOnlyInProgress)
{
    fake.Add(0, true, false);
    // A menu choice arrives as a session variable that Update takes and deletes, so it is applied
    // once.
    fake.session["Action_ChangeVisibility"] = 4;
    fake.inProgress = true;
    fake.current.midGameJoin = false;
    lobby.Update();
    const auto* v = Find(44);
    ASSERT_NE(v, nullptr);
    // Three header words, then the visibility asked for at word 3.
    ASSERT_EQ(v->bytes.size(), 16u);
    EXPECT_EQ(fake.Word(*v, 3), 3u);
    // The stored choice stays public; just the value asked of the game is lowered to friends only.
    EXPECT_EQ(lobby.GetSettings().visibility, 4u);
    EXPECT_TRUE(fake.session.empty());
}

TEST_F(Lobby, VisibilityBeforeAndDuringTheGame)
{
    // The rules behind the rows: in progress, a missing mode closes the game, mid-game join keeps
    // the choice, and without it a choice of 2 still stands. Before the game a launch closes it,
    // so 4 becomes 1, and otherwise the choice goes out unchanged.
    struct Case
    {
        bool inProgress;
        bool modeFound;
        bool midGameJoin;
        bool launched;
        uint32_t settings;
        uint32_t wanted;
    } cases[] = {
        {true, false, true, false, 4, 1}, {true, true, true, false, 4, 4}, {true, true, false, false, 2, 2},
        {false, true, true, true, 4, 1},  {false, true, true, false, 3, 3},
    };
    for (const Case& c : cases)
    {
        fake.started.clear();
        // The request of the previous row is still pending and would hold this one back.
        lobby.VisibilityRequest().Reset();
        fake.inProgress = c.inProgress;
        fake.current.found = c.modeFound;
        fake.current.midGameJoin = c.midGameJoin;
        lobby.SetLaunched(c.launched);
        fake.session["Action_ChangeVisibility"] = int32_t(c.settings);
        fake.visibility = 9;
        lobby.Update();
        const auto* v = Find(44);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(fake.Word(*v, 3), c.wanted) << c.settings;
    }
    // Nothing goes while the game already has it.
    fake.started.clear();
    lobby.VisibilityRequest().Reset();
    // Equals the choice left by the last row, which was neither launched nor in progress, so
    // wanted and actual visibility agree.
    fake.visibility = 3;
    lobby.Update();
    EXPECT_EQ(Find(44), nullptr);
}

TEST_F(Lobby, SettingsGoOnlyWithPlaylistAndCarTier)
{
    fake.Add(0, true, false);
    fake.session["Action_ChangePlaylist"] = 501;
    fake.session["Action_ChangeEvent"] = 902;
    lobby.Update();
    // The playlist and event are already stored, but a car tier of 0 holds the whole settings
    // message back.
    EXPECT_EQ(Find(42), nullptr); // car tier 0
    EXPECT_EQ(lobby.GetSettings().playlist, 501u);
    EXPECT_EQ(lobby.GetSettings().event, 902u);
    ASSERT_FALSE(fake.origins.empty());
    EXPECT_EQ(fake.origins.back(), std::make_pair(std::string("lobby"), std::string("host_picked")));

    fake.session["Action_ChangeCarTier"] = 3;
    EXPECT_FALSE(lobby.IsInCarSelect());
    lobby.SetCarSelect(true);
    EXPECT_TRUE(lobby.IsInCarSelect());
    lobby.Update();
    const auto* s = Find(42);
    ASSERT_NE(s, nullptr);
    // The same list as in the player message, 134 words in all, without the slot at the end.
    ASSERT_EQ(s->bytes.size(), 536u);
    EXPECT_EQ(s->request, &lobby.SettingsRequest());
    const char* names[6] = {"playlist", "event", "round", "cartier", "visibility", "incarselect"};
    const uint32_t kinds[6] = {3, 3, 1, 0, 0, 4};
    // Round and visibility were not chosen and go out with their defaults, 0 and 1. The last 1
    // comes from SetCarSelect.
    const uint32_t values[6] = {501, 902, 0, 3, 1, 1};
    for (uint32_t i = 0; i < 6; ++i)
    {
        // Entries are 52 bytes apart after the 12-byte header: the playlist at 12, the event at
        // 64, the round at 116. Within an entry the value is at 0, the kind at 32 and the name at
        // 36.
        const size_t at = 12 + i * 52;
        uint32_t value = 0;
        uint32_t kind = 0;
        std::memcpy(&value, s->bytes.data() + at, 4);
        std::memcpy(&kind, s->bytes.data() + at + 32, 4);
        EXPECT_EQ(value, values[i]) << names[i];
        EXPECT_EQ(kind, kinds[i]) << names[i];
        EXPECT_STREQ(reinterpret_cast<const char*>(s->bytes.data() + at + 36), names[i]);
    }
    EXPECT_EQ(fake.Word(*s, 133), 6u);

    // Once the attributes say the same, nothing more goes.
    fake.attributes = {{"playlist", "501"}, {"event", "902"}, {"round", "0"},
                       {"cartier", "3"},    {"visibility", "1"}, {"incarselect", "1"}};
    // Without this the pending request would block a send by itself, and the check below would say
    // nothing about the comparison with the attributes.
    lobby.SettingsRequest().Reset();
    fake.started.clear();
    lobby.Update();
    EXPECT_EQ(Find(42), nullptr);
    lobby.Reset();
    EXPECT_FALSE(lobby.IsInCarSelect()) << "a reset leaves car select";
}

TEST_F(Lobby, CapacityFollowsThePlaylistAndPostGameAsksOnce)
{
    fake.Add(0, true, false);
    fake.session["Action_ChangePlaylist"] = 7;
    lobby.Update();
    const auto* c = Find(45);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->bytes.size(), 20u);
    // The lobby looks up playlist 7, gets 6 players, finds 8 in the game and asks for 6.
    EXPECT_EQ(fake.Word(*c, 3), 6u);
    EXPECT_EQ(fake.Word(*c, 4), 0u);

    fake.started.clear();
    fake.postGame = true;
    lobby.Update();
    EXPECT_EQ(Find(28), nullptr); // not in the lobby
    lobby.EnterLobby();
    lobby.SetLaunched(true);
    lobby.Update();
    const auto* p = Find(28);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->bytes.size(), 12u);
    EXPECT_EQ(Find(44), nullptr);
    // The id is copied because later updates add to the vector and may move the element p points
    // to.
    const uint32_t id = fake.Word(*p, 2);
    EXPECT_EQ(lobby.PostGameRequest().requestId, id);
    lobby.Update();
    // Still pending, so the post-game request is not repeated.
    EXPECT_EQ(fake.started.size(), 1u);
    lobby.PostGameRequest().state = NetworkRequest::kDone;
    lobby.Update(); // done: cleared, launched cleared, and asked again
    EXPECT_FALSE(lobby.IsLaunched());
    EXPECT_EQ(fake.started.size(), 2u);
    // The second request carries a new id, so the two can be told apart. It is read by index
    // because Find would give the first one again.
    EXPECT_NE(fake.Word(fake.started[1], 2), id);
}

TEST_F(Lobby, TeamMessagesAndTheirSenders)
{
    fake.Add(0, true, false);
    fake.Add(3, true);
    EXPECT_TRUE(lobby.OnTeamChangeMessage(3, 0));
    EXPECT_EQ(lobby.GetTeamChoice(3), 0);
    EXPECT_TRUE(lobby.OnTeamChangeMessage(3, 7));
    // A nonzero byte is stored as 1, which keeps the choices to -1, 0 and 1.
    EXPECT_EQ(lobby.GetTeamChoice(3), 1);
    EXPECT_FALSE(lobby.OnTeamChangeMessage(4, 1)); // not present
    // Slot 8 is the first past the end of the per-slot arrays, and -1 is an unknown sender; both
    // are refused.
    EXPECT_FALSE(lobby.OnTeamChangeMessage(8, 1));
    EXPECT_FALSE(lobby.OnTeamChangeMessage(-1, 1));
    fake.teamsMayChange = 0;
    EXPECT_FALSE(lobby.OnTeamChangeMessage(3, 0));
    // Once teams may no longer change, the message is refused and the earlier choice stands.
    EXPECT_EQ(lobby.GetTeamChoice(3), 1);
    fake.teamsMayChange = 1;
    fake.host = false;
    EXPECT_FALSE(lobby.OnTeamChangeMessage(3, 0));
}

TEST_F(Lobby, PercentKeepsTheLargerAndAutobalanceOnlyFromTheHost)
{
    fake.host = false;
    fake.hostSlot = 1;
    fake.localSlot = 3;
    // A client's own progress, posted to its own slot.
    EXPECT_TRUE(lobby.OnPercentMessage(3, 0.4f));
    EXPECT_FLOAT_EQ(fake.percent, 40.0f);
    EXPECT_TRUE(lobby.OnPercentMessage(1, 0.7f));
    EXPECT_TRUE(lobby.OnPercentMessage(1, 0.5f));
    // Fractions are stored as percent. The later 0.5 is acted on, yet 50 is below 70 and the
    // larger value stays.
    EXPECT_FLOAT_EQ(fake.percent, 70.0f);
    EXPECT_TRUE(lobby.OnPercentMessage(1, 3.0f));
    EXPECT_FLOAT_EQ(fake.percent, 100.0f);
    // Starts below zero so that the clamp shows: -1.0 becomes 0, which is larger than -5 and is
    // stored. From 100 the result would have stayed hidden.
    fake.percent = -5.0f;
    EXPECT_TRUE(lobby.OnPercentMessage(1, -1.0f));
    EXPECT_FLOAT_EQ(fake.percent, 0.0f);
    EXPECT_FALSE(lobby.OnPercentMessage(1, std::numeric_limits<float>::quiet_NaN()));
    // Slot 2 is neither the host's (1) nor the local one (3), the two senders accepted above.
    EXPECT_FALSE(lobby.OnPercentMessage(2, 0.9f));
    EXPECT_FLOAT_EQ(fake.percent, 0.0f);

    EXPECT_FALSE(lobby.OnAutobalanceMessage(4));
    EXPECT_EQ(fake.autobalance, 0);
    EXPECT_TRUE(lobby.OnAutobalanceMessage(1));
    EXPECT_EQ(fake.autobalance, 1);
    lobby.LeaveLobby();
    EXPECT_EQ(fake.autobalance, 0);
}

TEST_F(Lobby, EnterLobbyOnHostAndClient)
{
    fake.Add(0, true, false);
    fake.attributes = {{"playlist", "12"}, {"cartier", "2"}, {"visibility", "4"}};
    fake.percent = 40.0f;
    fake.autobalance = 1;
    lobby.EnterLobby();
    EXPECT_TRUE(lobby.IsInLobby());
    EXPECT_EQ(fake.percent, 0.0f);
    EXPECT_EQ(fake.autobalance, 0);
    EXPECT_EQ(lobby.GetSettings().playlist, 12u);
    EXPECT_EQ(lobby.GetSettings().carTier, 2u);
    EXPECT_EQ(lobby.GetSettings().visibility, 4u);
    EXPECT_EQ(lobby.GetTeamChoice(0), 1);
    // Entering assigns a team but does not send it.
    EXPECT_EQ(lobby.GetTeamSent(0), -1);
    ASSERT_EQ(fake.origins.size(), 1u);
    EXPECT_EQ(fake.origins[0], std::make_pair(std::string("lobby"), std::string("host")));
    EXPECT_TRUE(lobby.IsPublicGame());
    fake.attributes["visibility"] = "3";
    // The settings stored on entry still hold 4, so the answer follows the game's attribute as it
    // stands now.
    EXPECT_FALSE(lobby.IsPublicGame());

    fake.host = false;
    lobby.EnterLobby();
    EXPECT_EQ(fake.origins.back(), std::make_pair(std::string("lobby"), std::string("client")));
}

// A game just made carries only its playlist and car tier: the host entering its lobby keeps the
// visibility the game was made with and the event already picked, and sends them as attributes.
TEST_F(Lobby, TheHostEnteringTheLobbyOfAGameJustMadeKeepsItsVisibilityAndEvent)
{
    fake.Add(0, false, false);
    fake.visibility = 4;
    fake.attributes = {{"playlist", "7"}, {"cartier", "1"}};
    lobby.SetVisibility(4);
    fake.session["Action_ChangeEvent"] = 1101;
    // Update takes the event into the settings before the lobby is entered, which gives EnterLobby
    // an earlier value to keep.
    lobby.Update();
    ASSERT_EQ(lobby.GetSettings().event, 1101u) << "the event picked before the lobby";
    lobby.EnterLobby();
    EXPECT_EQ(lobby.GetSettings().playlist, 7u);
    EXPECT_EQ(lobby.GetSettings().carTier, 1u);
    // The game has no visibility attribute yet, so the value set before entry remains. Falling
    // back to the default of 1 would have closed a public game.
    EXPECT_EQ(lobby.GetSettings().visibility, 4u);
    EXPECT_EQ(lobby.GetSettings().event, 1101u);
    EXPECT_TRUE(lobby.IsPublicGame());
    fake.started.clear();
    lobby.Update();
    EXPECT_EQ(Find(44), nullptr) << "the game open to everyone is not closed";
    const FakeLobby::Started* settings = Find(42);
    ASSERT_NE(settings, nullptr) << "the settings go out as the game's attributes";
    // The list's entries of 52 bytes after the three header words: playlist, event, round,
    // car tier and visibility (each value in the entry's first word).
    EXPECT_EQ(fake.Word(*settings, 3), 7u);
    // Offsets here are in words: an entry of 52 bytes is 13 words, so the event is at 3 + 13, the
    // car tier at 3 + 3 * 13 and the visibility at 3 + 4 * 13.
    EXPECT_EQ(fake.Word(*settings, 3 + 13), 1101u);
    EXPECT_EQ(fake.Word(*settings, 3 + 39), 1u);
    EXPECT_EQ(fake.Word(*settings, 3 + 52), 4u);

    // Attributes the game does carry win over the host's earlier settings.
    fake.attributes = {{"playlist", "8"}, {"cartier", "2"}, {"visibility", "3"}, {"event", "1102"}};
    lobby.EnterLobby();
    EXPECT_EQ(lobby.GetSettings().playlist, 8u);
    EXPECT_EQ(lobby.GetSettings().carTier, 2u);
    EXPECT_EQ(lobby.GetSettings().visibility, 3u);
    EXPECT_EQ(lobby.GetSettings().event, 1102u);
}

TEST_F(Lobby, EitherChooseCarFlagTakesAClientToTheCarChoice)
{
    fake.Add(0, true, false);
    fake.host = false;
    fake.attributes = {{"playlist", "12"}, {"cartier", "2"}, {"incarselect", "0"}};
    // On a client, Update copies the game's attributes into the settings, which is how the host's
    // flag gets here.
    lobby.Update();
    EXPECT_FALSE(lobby.IsChooseCarFlagSet());
    fake.attributes["incarselect"] = "1";
    lobby.Update();
    EXPECT_TRUE(lobby.IsChooseCarFlagSet()) << "the host's car-select flag as the client reads it";
    fake.attributes["incarselect"] = "0";
    lobby.Update();
    EXPECT_FALSE(lobby.IsChooseCarFlagSet());

    fake.host = true;
    lobby.SetCarSelect(true);
    // No Update runs in between, so this comes from the machine's own flag and not from the
    // attribute.
    EXPECT_TRUE(lobby.IsChooseCarFlagSet()) << "the host's own flag before it is sent";
    lobby.SetCarSelect(false);
    EXPECT_FALSE(lobby.IsChooseCarFlagSet());
}

TEST_F(Lobby, RequestTeamChangeFlipsTheLocalSide)
{
    fake.Add(0, true, false);
    lobby.RequestTeamChange();
    // The host changes its own choice at once and sends no message.
    EXPECT_EQ(lobby.GetTeamChoice(0), 0);
    fake.host = false;
    fake.hostSlot = 5;
    lobby.RequestTeamChange();
    ASSERT_EQ(fake.teamChanges.size(), 1u);
    // A client asks the host's slot for the side opposite to its car's cop flag: the car is still
    // a cop, so the byte is 0.
    EXPECT_EQ(fake.teamChanges[0], std::make_pair(int32_t(5), uint8_t(0)));
    fake.cop[0] = false;
    lobby.RequestTeamChange();
    // The car is now a racer, so the same call asks for cop. The side is worked out from the car
    // each time, not from the last request.
    EXPECT_EQ(fake.teamChanges.back().second, 1);
    fake.teamsMayChange = 0;
    lobby.RequestTeamChange();
    EXPECT_EQ(fake.teamChanges.size(), 2u);
}

TEST_F(Lobby, ChangeTeamFromLuaAsksTheHostOnlineAndSwitchesOffline)
{
    int switches = 0;
    lobby.links.context = &fake;
    // The link must be a lambda without captures, and its context is the fake, so the counter is
    // reached through a static pointer. It points at a local variable and is valid during this
    // test alone.
    static int* counter = nullptr;
    counter = &switches;
    lobby.links.switchLocalSide = [](void*) { ++*counter; };
    fake.Add(3, true, false);
    fake.localSlot = 3;
    fake.host = false;
    fake.hostSlot = 6;
    lua_State* L = luaL_newstate();
    ASSERT_NE(L, nullptr);
    // The script function acts on this lobby, so the lobby must outlive the Lua state. No standard
    // library is opened, as the scripts call nothing but the registered global.
    RegisterLobbyActions(L, &lobby);
    ASSERT_EQ(luaL_dostring(L, "ChangeTeam()"), 0);
    ASSERT_EQ(fake.teamChanges.size(), 1u);
    EXPECT_EQ(fake.teamChanges[0], std::make_pair(int32_t(6), uint8_t(0)));
    EXPECT_EQ(switches, 0);
    // Extra arguments are ignored; it returns nothing.
    ASSERT_EQ(luaL_dostring(L, "return ChangeTeam(1, 'x')"), 0);
    // luaL_dostring leaves all results of a chunk on the stack, so an empty stack shows that
    // ChangeTeam returned none.
    EXPECT_EQ(lua_gettop(L), 0);
    EXPECT_EQ(fake.teamChanges.size(), 2u);
    fake.online = false;
    ASSERT_EQ(luaL_dostring(L, "ChangeTeam()"), 0);
    EXPECT_EQ(switches, 1);
    EXPECT_EQ(fake.teamChanges.size(), 2u);
    lua_close(L);
}

TEST_F(Lobby, TeamsSettleOnceSentAndMatchingTheCars)
{
    fake.Add(0, true, false);
    fake.Add(2, false);
    fake.teamsMayChange = 0;
    fake.visibility = 1;
    lobby.SetTeamChoice(0, true);
    lobby.SetTeamChoice(2, false);
    EXPECT_FALSE(lobby.AreTeamsSettled()); // not sent
    lobby.Update();
    // Having been sent is enough; the requests are still pending at this point.
    EXPECT_TRUE(lobby.AreTeamsSettled());
    fake.cop[2] = true; // the car does not match the choice yet
    EXPECT_FALSE(lobby.AreTeamsSettled());
    fake.cop[2] = false;
    fake.teamsMayChange = 1;
    EXPECT_FALSE(lobby.AreTeamsSettled());
    fake.teamsMayChange = 0;
    fake.visibility = 4;
    // Teams are sent and match the cars, but the game is still open to everyone, so they do not
    // count as settled.
    EXPECT_FALSE(lobby.AreTeamsSettled());
    lobby.SetLaunched(true);
    EXPECT_TRUE(lobby.AreTeamsSettled());
    // A launched lobby counts as closed even while the game still reports visibility 4.
    EXPECT_TRUE(lobby.IsClosedOrOffline());
}

TEST_F(Lobby, CountsAndMinimumsOnHostAndClient)
{
    fake.Add(0, true, false);
    fake.Add(1, false);
    fake.Add(2, false);
    // The choices make slot 2 the cop and the car flags make it slot 0. Either way there is one
    // cop and two racers, the totals expected on host and client alike.
    lobby.SetTeamChoice(0, false);
    lobby.SetTeamChoice(1, false);
    lobby.SetTeamChoice(2, true);
    EXPECT_EQ(lobby.CountTeam(1), 1);
    EXPECT_EQ(lobby.CountTeam(0), 2);
    fake.mode = {true, 1, 4, 2, 4, true};
    // One cop and two racers meet minimums of 1 and 2 exactly, so the limits are inclusive.
    EXPECT_TRUE(lobby.HasTeamMinimums());
    fake.mode.minRacers = 3;
    EXPECT_FALSE(lobby.HasTeamMinimums());
    fake.host = false;
    EXPECT_EQ(lobby.CountTeam(1), 1);
    EXPECT_EQ(lobby.CountTeam(0), 2);
    fake.mode.found = false;
    // Without a mode there are no limits to meet, and the answer is false rather than true.
    EXPECT_FALSE(lobby.HasTeamMinimums());
}

TEST_F(Lobby, RefreshReadsThePlayersCopAttributes)
{
    fake.Add(0, true, false);
    fake.Add(1, true);
    fake.Add(2, false);
    fake.attributes["p0.cop"] = "0";
    fake.attributes["p1.cop"] = "1";
    fake.refresh = true;
    fake.visibility = 9;
    lobby.Update();
    // The attribute wins over the car: slot 0 drives a cop car, but its "cop" attribute says 0.
    EXPECT_EQ(lobby.GetTeamChoice(0), 0);
    EXPECT_EQ(lobby.GetTeamChoice(1), 1);
    EXPECT_EQ(lobby.GetTeamChoice(2), 0); // assigned: two cop cars besides it

    // A refresh sends every team again, even one that did not change.
    auto playerRequests = [this] {
        size_t n = 0;
        for (const auto& st : fake.started)
            if (fake.Word(st, 0) == LobbyManager::kPlayerRequest)
                ++n;
        return n;
    };
    // Frees the requests left pending by the first Update, so that they cannot hold back a send
    // below.
    for (uint32_t slot = 0; slot < 3; ++slot)
        lobby.PlayerRequest(slot).state = NetworkRequest::kIdle;
    lobby.Update();
    const size_t sent = playerRequests();
    EXPECT_EQ(lobby.GetTeamSent(1), 1);
    lobby.Update();
    EXPECT_EQ(playerRequests(), sent);
    for (uint32_t slot = 0; slot < 3; ++slot)
        lobby.PlayerRequest(slot).state = NetworkRequest::kIdle;
    fake.refresh = true;
    lobby.Update();
    // The choices have not changed; the refresh alone makes all three teams due again, and the
    // idle requests let them go in one Update.
    EXPECT_EQ(playerRequests(), sent + 3);

    // A mode without racers puts every player with a cop attribute on the cops, whatever it says.
    fake.mode = LobbyManager::ModeLimits{true, 1, 4, 0, 0, true};
    fake.refresh = true;
    lobby.Update();
    EXPECT_EQ(lobby.GetTeamChoice(0), 1);
    EXPECT_EQ(lobby.GetTeamChoice(1), 1);
}

TEST_F(Lobby, LeavingTheOnlineGameResetsOnce)
{
    fake.Add(0, true, false);
    lobby.SetCountdown(5);
    // The lobby must have seen itself online once, since the reset happens on the step from online
    // to offline.
    lobby.Update();
    fake.online = false;
    lobby.Update();
    EXPECT_EQ(lobby.GetCountdown(), 0.0f);
    lobby.SetCountdown(5);
    lobby.Update();
    // A second offline Update neither resets again nor runs the countdown, which would have left
    // 4.75.
    EXPECT_EQ(lobby.GetCountdown(), 5.0f);
}

TEST(LobbyAttribute, ParsesDecimalTextOnly)
{
    // The edges: 4294967295 is the largest value that fits and one more is refused. A sign is
    // allowed before digits, so -1 wraps to 0xFFFFFFFF, but a sign alone, a leading space or
    // trailing text is refused.
    struct Case
    {
        const char* text;
        bool ok;
        uint32_t value;
    } cases[] = {{"0", true, 0},          {"4294967295", true, 4294967295u}, {"4294967296", false, 0},
                 {"12x", false, 0},       {"", false, 0},                    {"-1", true, 0xFFFFFFFFu},
                 {"+7", true, 7},         {" 7", false, 0},                  {"-", false, 0}};
    for (const Case& c : cases)
    {
        // Starts at 99, a value no row expects, so a refused text can be seen to leave the output
        // untouched.
        uint32_t v = 99;
        EXPECT_EQ(ParseLobbyAttribute(c.text, v), c.ok) << c.text;
        EXPECT_EQ(v, c.ok ? c.value : 99u) << c.text;
    }
    uint32_t v = 5;
    EXPECT_FALSE(ParseLobbyAttribute(nullptr, v));
}
