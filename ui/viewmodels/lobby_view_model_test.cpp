/*
 * Drives a LobbyViewModel against a fake game: LobbyWorld keeps players, competitors, event data
 * and recorded sounds in plain fields, and its constructor points the view model's links at
 * lambdas that read those fields. A test changes fields, then calls a getter, which reads through
 * the links at once, or Update(), after which it checks the stored counts, countdown sounds and
 * event length. The road route links are global rather than per lobby, so the world installs them
 * when built and resets them when destroyed. The last test registers the binding types and reads
 * the same values back through text paths.
 */
#include "ui/viewmodels/lobby_view_model.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/text/crc.h"
#include "resource/binding/binding_test_fixture.h"
#include "resource/binding/typed_binding_readers.h"

namespace lobby_view_model_test
{
using DovViewModels::LobbyEventInfo;
using DovViewModels::LobbyModeInfo;
using DovViewModels::LobbyPlayerViewModel;
using DovViewModels::LobbyViewModel;

// The online game, the competitors and the definitions the lobby screen reads.
struct LobbyWorld
{
    // The road route callbacks get no context argument, so they find the world through this
    // pointer. It holds one world at a time: a second world alive at once would take over the
    // callbacks of the first.
    static LobbyWorld* current;
    bool online = true;
    // 0 means that no event is selected. The same number is the key into events, modes and
    // checkpoints.
    uint32_t event = 0;
    bool inGame[8] = {};
    // Index into competitors for each player slot, -1 for none. Racer::slot is the way back, and a
    // test may set the two so that they disagree.
    int32_t competitorOf[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    int32_t admin = -1;
    std::map<std::string, std::string> attributes;
    uint32_t visibility = 3;
    uint32_t capacity = 8;
    bool connected = true;
    bool headset[8] = {};
    bool speaking[8] = {};
    bool muted[8] = {};
    std::map<uint32_t, LobbyEventInfo> events;
    std::map<uint32_t, LobbyModeInfo> modes; // by event
    std::map<uint32_t, std::vector<uint32_t>> checkpoints;
    bool triggersLoaded = true;
    // One competitor. The links index the vector without a range check, so the view model may only
    // ask for indices below competitorCount or for one that competitorOf gave it.
    struct Racer
    {
        bool active = true;
        int32_t slot = -1;
        bool cop = false;
        bool local = false;
        bool ready = false;
        uint32_t vehicle = 0;
        int32_t rank = 0;
        uint32_t rankName = 0;
    };
    std::vector<Racer> competitors;
    // 2 is the state in which the countdown tests expect sounds; with 1 and 3 they expect silence.
    uint32_t carSelect = 2;
    float countdown = 0.0f;
    bool publicGame = false;
    // Filled together with volumes by the playSound link, so entry i of both belongs to the same
    // call.
    std::vector<std::pair<uint32_t, std::string>> sounds;
    std::vector<float> volumes;
    int formats = 0;
    int posted = 0;
    // Must stay above name, which is built from this buffer: members are initialised in the order
    // of their declaration.
    char16_t nameText[32] = u"Player";
    FixedWideString name{nameText, 32};
    int picture = 0;
    // Declared last, so the fields its links read are built before it and destroyed after it.
    LobbyViewModel lobby;

    LobbyWorld()
    {
        current = this;
        // Starts from clean global links, then replaces just the three that measuring an event's
        // length needs here.
        RoadRouteWorld::ResetLinks();
        auto& r = RoadRouteWorld::GetLinks();
        // Returns the full number of checkpoints even when fewer fit: with three ids and a
        // capacity of 2 it writes two and returns 3. An unknown challenge gives 0.
        r.challengeCheckpoints = [](uint32_t challenge, uint32_t* ids, uint32_t capacity) {
            auto it = current->checkpoints.find(challenge);
            if (it == current->checkpoints.end())
                return 0u;
            for (uint32_t i = 0; i < it->second.size() && i < capacity; ++i)
                ids[i] = it->second[i];
            return uint32_t(it->second.size());
        };
        // The position is worked out from the id, so a test can predict it without a table: id 13
        // lies at x = 45.5, y = 1.25, z = -13.
        r.triggerPosition = [](uint32_t id, KoMathVPU::Vector4& at) {
            at = KoMathVPU::Vector4{float(id) * 3.5f, 1.25f, -float(id), 0.0f};
            return true;
        };
        // The request is counted and left pending, and nothing here completes it. A measurement
        // with legs to run therefore stays in progress until the test sets the calculator's state
        // itself.
        r.postRouteRequest = [](RouteResult& result, const float*, const float*) {
            ++current->posted;
            result.status.state = RequestStatus::kPending;
        };
        auto& l = lobby.links;
        // Each lobby link hands this pointer back as its first argument and W() casts it to the
        // world, which is why the lambdas need no captures.
        l.context = this;
        l.isOnline = [](void* c) { return W(c).online; };
        l.selectedEvent = [](void* c) { return W(c).event; };
        // Slots of 8 and above read as empty here. The other slot links index their arrays
        // directly and need a slot below 8.
        l.isPlayerInGame = [](void* c, uint32_t s) { return s < 8 && W(c).inGame[s]; };
        l.adminSlot = [](void* c) { return W(c).admin; };
        // A missing attribute is a null pointer, not an empty string. The text belongs to the map
        // entry and lasts until that attribute is changed or removed.
        l.gameAttribute = [](void* c, const char* n) -> const char* {
            auto it = W(c).attributes.find(n);
            return it == W(c).attributes.end() ? nullptr : it->second.c_str();
        };
        l.visibility = [](void* c) { return W(c).visibility; };
        l.capacity = [](void* c) { return W(c).capacity; };
        l.allPlayersConnected = [](void* c) { return W(c).connected; };
        l.hasHeadset = [](void* c, uint32_t s) { return W(c).headset[s]; };
        l.isSpeaking = [](void* c, uint32_t s) { return W(c).speaking[s]; };
        l.isMuted = [](void* c, uint32_t s) { return W(c).muted[s]; };
        // On false, out keeps what the caller put there, so the defaults of the view model have to
        // come from its own side. modeInfo below works the same way.
        l.eventInfo = [](void* c, uint32_t e, LobbyEventInfo& out) {
            auto it = W(c).events.find(e);
            if (it == W(c).events.end())
                return false;
            out = it->second;
            return true;
        };
        l.modeInfo = [](void* c, uint32_t e, LobbyModeInfo& out) {
            auto it = W(c).modes.find(e);
            if (it == W(c).modes.end())
                return false;
            out = it->second;
            return true;
        };
        l.triggersLoaded = [](void* c) { return W(c).triggersLoaded; };
        l.competitorOfSlot = [](void* c, uint32_t s) { return W(c).competitorOf[s]; };
        l.competitorCount = [](void* c) { return int32_t(W(c).competitors.size()); };
        l.isActive = [](void* c, int32_t k) { return W(c).competitors[k].active; };
        l.slotOfCompetitor = [](void* c, int32_t k) { return W(c).competitors[k].slot; };
        l.isCop = [](void* c, int32_t k) { return W(c).competitors[k].cop; };
        l.isLocal = [](void* c, int32_t k) { return W(c).competitors[k].local; };
        l.isReady = [](void* c, int32_t k) { return W(c).competitors[k].ready; };
        // All competitors share one name and one picture.
        l.name = [](void* c, int32_t) -> const FixedWideString* { return &W(c).name; };
        l.profilePicture = [](void* c, int32_t) -> const void* { return &W(c).picture; };
        l.vehicleName = [](void* c, int32_t k) { return W(c).competitors[k].vehicle; };
        l.rank = [](void* c, int32_t k, int32_t& number, uint32_t& nameText) {
            number = W(c).competitors[k].rank;
            nameText = W(c).competitors[k].rankName;
            return true;
        };
        // Writes the text id and both parameters out as plain text, so one string comparison shows
        // everything the view model passed. The call count shows whether it formatted at all.
        l.formatRank = [](void* c, uint32_t textId, int32_t number, uint32_t nameText, FixedWideString& out) {
            ++W(c).formats;
            out.AssignNarrow((std::to_string(textId) + ":RANK_NUMBER=" + std::to_string(number) +
                              ",RANK_NAME=" + std::to_string(nameText))
                                 .c_str());
        };
        l.carSelectState = [](void* c) { return W(c).carSelect; };
        l.playSound = [](void* c, uint32_t sound, const char* group, float volume) {
            W(c).sounds.emplace_back(sound, group);
            W(c).volumes.push_back(volume);
        };
        l.isPublicGame = [](void* c) { return W(c).publicGame; };
        l.phaseCountdown = [](void* c) { return W(c).countdown; };
        lobby.Init(nullptr);
    }
    // The global callbacks read through current, so they are reset before it is cleared.
    ~LobbyWorld()
    {
        RoadRouteWorld::ResetLinks();
        current = nullptr;
    }
    static LobbyWorld& W(void* c) { return *static_cast<LobbyWorld*>(c); }

    // A player in the slot with a competitor of its own.
    int32_t Seat(uint32_t slot, bool cop, bool local = false)
    {
        // Links slot and competitor both ways and returns the competitor's index, not the slot:
        // the first call gives 0 whatever the slot. The slot must be below 8.
        Racer r;
        r.slot = int32_t(slot);
        r.cop = cop;
        r.local = local;
        competitors.push_back(r);
        inGame[slot] = true;
        competitorOf[slot] = int32_t(competitors.size() - 1);
        return competitorOf[slot];
    }
};
LobbyWorld* LobbyWorld::current = nullptr;

// Only the team limits vary between tests. The remaining fields all hold different numbers, so a
// getter that reads a neighbouring field gives a wrong value instead of passing by luck.
LobbyModeInfo Mode(int32_t minCops, int32_t maxCops, int32_t minRacers, int32_t maxRacers)
{
    LobbyModeInfo m;
    m.id = 0x5A17u;
    m.minCops = minCops;
    m.maxCops = maxCops;
    m.minRacers = minRacers;
    m.maxRacers = maxRacers;
    m.failMessage = 40123;
    m.name = 40211;
    m.description = 40377;
    m.allowMapSpawn = true;
    m.publicTeamSelect = 17;
    m.publicCarSelect = 23;
    m.privateTeamSelect = 31;
    m.privateCarSelect = 47;
    return m;
}

// Covers three ways to end up without event data: offline with an event set, online with event 0,
// and an event that neither map knows. All three must give the same defaults, including a minimum
// of 9 and a maximum of 0 for both teams.
TEST(LobbyViewModelTest, WithoutASelectedEventTheDefaultsHold)
{
    struct Case
    {
        const char* what;
        bool online;
        uint32_t event;
    };
    for (const Case& c : {Case{"offline", false, 700}, Case{"online, no event", true, 0},
                          Case{"unknown event", true, 12345}})
    {
        LobbyWorld w;
        w.online = c.online;
        w.event = c.event;
        w.attributes = {{"round", "4"}, {"lobby_state", "9"}, {"playlist", "81"}};
        LobbyViewModel& v = w.lobby;
        EXPECT_EQ(v.MinCops(), 9) << c.what;
        EXPECT_EQ(v.MinRacers(), 9) << c.what;
        EXPECT_EQ(v.MaxCops(), 0) << c.what;
        EXPECT_EQ(v.MaxRacers(), 0) << c.what;
        EXPECT_EQ(v.TeamCount(), 2) << c.what;
        EXPECT_EQ(v.FailMessage(), 0u) << c.what;
        EXPECT_EQ(v.GameMode(), 0u) << c.what;
        EXPECT_EQ(v.GameModeDescription(), 0u) << c.what;
        EXPECT_EQ(v.GameModeId(), 0u) << c.what;
        EXPECT_FALSE(v.AllowMapSpawn()) << c.what;
        EXPECT_EQ(v.EventName(), 0u) << c.what;
        EXPECT_EQ(v.EventLocation(), 0u) << c.what;
        EXPECT_EQ(v.EventImage(), 0u) << c.what;
        EXPECT_EQ(v.CopEventRestrictions(), 0u) << c.what;
        EXPECT_EQ(v.RacerEventRestrictions(), 0u) << c.what;
        EXPECT_EQ(v.PublicTeamSelectTime(), 60) << c.what;
        EXPECT_EQ(v.PublicCarSelectTime(), 60) << c.what;
        EXPECT_EQ(v.PrivateTeamSelectTime(), 60) << c.what;
        EXPECT_EQ(v.PrivateCarSelectTime(), 60) << c.what;
        // Offline hides the world's event 700 behind 0, while an unknown event is still reported
        // as it is: 12345 has no data but remains the selection.
        EXPECT_EQ(v.SelectedEvent(), c.online ? c.event : 0u) << c.what;
        v.Update();
        // Nobody is seated, so the number needed is the whole default minimum: 9 - 0 = 9.
        EXPECT_EQ(v.NeededCops, 9) << c.what;
        EXPECT_EQ(v.NeededRacers, 9) << c.what;
    }
    LobbyWorld w;
    w.online = false;
    w.attributes = {{"round", "4"}, {"lobby_state", "9"}, {"playlist", "81"}};
    // Offline, the world's visibility of 3 reads as 1 and its attributes read as 0, although both
    // are set. Going online below brings the real values out without an Update().
    EXPECT_EQ(w.lobby.Visibility(), 1u);
    EXPECT_EQ(w.lobby.AttributeNumber("round"), 0);
    EXPECT_EQ(w.lobby.PlaylistId(), 0u);
    w.online = true;
    EXPECT_EQ(w.lobby.Visibility(), 3u);
    EXPECT_EQ(w.lobby.AttributeNumber("round"), 4);
    EXPECT_EQ(w.lobby.AttributeNumber("lobby_state"), 9);
    EXPECT_EQ(w.lobby.PlaylistId(), 81u);
    EXPECT_EQ(w.lobby.AttributeNumber("missing"), 0);
    // The whole text has to be a number: "4x" gives 0, not the leading 4.
    w.attributes["round"] = "4x";
    EXPECT_EQ(w.lobby.AttributeNumber("round"), 0);
}

// Reads each value of the selected event and of its mode, then switches events to show that no
// getter keeps an earlier answer. No Update() is called anywhere in this test.
TEST(LobbyViewModelTest, EventAndModeValuesComeFromTheSelectedEvent)
{
    LobbyWorld w;
    w.event = 700;
    w.events[700] = LobbyEventInfo{61001, 62002, 63003, 64004, 65005};
    w.modes[700] = Mode(2, 4, 3, 5);
    w.modes[701] = Mode(1, 4, 0, 5);
    w.modes[702] = Mode(0, 0, 2, 8);
    LobbyViewModel& v = w.lobby;
    EXPECT_EQ(v.EventName(), 61001u);
    EXPECT_EQ(v.EventLocation(), 62002u);
    EXPECT_EQ(v.EventImage(), 63003u);
    EXPECT_EQ(v.CopEventRestrictions(), 64004u);
    EXPECT_EQ(v.RacerEventRestrictions(), 65005u);
    EXPECT_EQ(v.MinCops(), 2);
    EXPECT_EQ(v.MaxCops(), 4);
    EXPECT_EQ(v.MinRacers(), 3);
    EXPECT_EQ(v.MaxRacers(), 5);
    EXPECT_EQ(v.FailMessage(), 40123u);
    EXPECT_EQ(v.GameMode(), 40211u);
    EXPECT_EQ(v.GameModeDescription(), 40377u);
    EXPECT_EQ(v.GameModeId(), 0x5A17u);
    EXPECT_TRUE(v.AllowMapSpawn());
    EXPECT_EQ(v.PublicTeamSelectTime(), 17);
    EXPECT_EQ(v.PublicCarSelectTime(), 23);
    EXPECT_EQ(v.PrivateTeamSelectTime(), 31);
    EXPECT_EQ(v.PrivateCarSelectTime(), 47);
    // Both minimums are above zero, 2 cops and 3 racers, so two teams are needed.
    EXPECT_EQ(v.TeamCount(), 2);
    // A mode that needs no racers, or no cops, has one team.
    w.event = 701;
    EXPECT_EQ(v.TeamCount(), 1);
    w.event = 702;
    EXPECT_EQ(v.TeamCount(), 1);
    // Nothing is cached: a mode of another event reads at once.
    EXPECT_EQ(v.MinRacers(), 2);
    // Event and mode are looked up separately: 702 has a mode but no event entry, so the name
    // falls back to 0 while the limits are real.
    EXPECT_EQ(v.EventName(), 0u);
}

// Seats three cops in slots 0, 6 and 7 and two racers in slots 2 and 5, then changes the limits
// and the players between updates. The counts are stored members, so each change needs an Update()
// before it shows.
TEST(LobbyViewModelTest, TeamCountsCountPlayersWithCompetitors)
{
    LobbyWorld w;
    w.event = 700;
    w.modes[700] = Mode(2, 4, 1, 5);
    w.Seat(0, true);
    w.Seat(2, false);
    w.Seat(5, false);
    w.Seat(6, true);
    w.Seat(7, true);
    // A player without a competitor, and a competitor whose player left, count nowhere.
    w.inGame[3] = true;
    // Slot 4 points at the competitor of slot 2 but has no player in the game. Counting by
    // competitor alone would count that racer twice.
    w.competitorOf[4] = 1;
    w.lobby.Update();
    EXPECT_EQ(w.lobby.PlayerCount, 5);
    EXPECT_EQ(w.lobby.ValidCops, 3);
    EXPECT_EQ(w.lobby.ValidRacers, 2);
    // Needed players never go below zero: 3 cops against a minimum of 2 would be -1 and reads 0.
    EXPECT_EQ(w.lobby.NeededCops, 0);
    EXPECT_EQ(w.lobby.NeededRacers, 0);
    // With minimums of 5 and 4, the 3 cops and 2 racers leave 5 - 3 = 2 and 4 - 2 = 2 to find.
    w.modes[700] = Mode(5, 6, 4, 6);
    w.lobby.Update();
    EXPECT_EQ(w.lobby.NeededCops, 2);
    EXPECT_EQ(w.lobby.NeededRacers, 2);
    // A second update starts again from zero.
    w.inGame[7] = false;
    w.lobby.Update();
    EXPECT_EQ(w.lobby.PlayerCount, 4);
    EXPECT_EQ(w.lobby.ValidCops, 2);
    EXPECT_EQ(w.lobby.NeededCops, 3);
}

// A sound needs three things: car select state 2, a fall of exactly one rounded second, and a new
// second from 0 to 10. In these cases new seconds of 10 and 6 give 821160, while 5 and 0 give
// 821161.
TEST(LobbyViewModelTest, CountdownSoundsOnOneSecondStepsWhileCarSelectShows)
{
    struct Case
    {
        float from;
        float to;
        uint32_t screen;
        uint32_t sound; // 0 none
    };
    // The steps are between rounded values: 6.6 to 5.6 is 7 to 6 and sounds, 8.4 to 8.1 stays at 8
    // and does not. 9 to 7 skips a second, 7 to 8 goes up, 12 to 11 is still too early, and 0.4 to
    // -0.6 ends at -1, so all of these are silent.
    const Case cases[] = {
        {11.0f, 10.0f, 2, 821160}, {6.6f, 5.6f, 2, 821160}, {6.0f, 5.0f, 2, 821161}, {1.2f, 0.3f, 2, 821161},
        {12.0f, 11.0f, 2, 0},      {9.0f, 7.0f, 2, 0},      {8.4f, 8.1f, 2, 0},      {0.4f, -0.6f, 2, 0},
        {6.0f, 5.0f, 1, 0},        {6.0f, 5.0f, 3, 0},      {7.0f, 8.0f, 2, 0},
    };
    for (const Case& c : cases)
    {
        LobbyWorld w;
        w.carSelect = c.screen;
        // Set by hand as the value of the previous frame, so that a single Update() sees exactly
        // the step under test.
        w.lobby.lastCountdown = c.from;
        w.countdown = c.to;
        w.lobby.Update();
        const std::string what = std::to_string(c.from) + " -> " + std::to_string(c.to);
        if (c.sound == 0)
            EXPECT_TRUE(w.sounds.empty()) << what;
        else
        {
            // Has to stop the test on failure, because the lines below index the first entry.
            ASSERT_EQ(w.sounds.size(), 1u) << what;
            EXPECT_EQ(w.sounds[0].first, c.sound) << what;
            EXPECT_EQ(w.sounds[0].second, "Lobby") << what;
            EXPECT_FLOAT_EQ(w.volumes[0], 1.0f) << what;
        }
        // The countdown seen is kept while the screen shows, played or not.
        EXPECT_FLOAT_EQ(w.lobby.lastCountdown, c.screen == 2 ? c.to : c.from) << what;
    }
    // Counting down across frames: one sound per whole second, none on a repeat.
    LobbyWorld w;
    // Rounded, the frames read 7, 7, 7, 6, 6, 5, 5 from the starting value on. Only the changes to
    // 6 and to 5 sound, which gives one sound of each kind.
    w.lobby.lastCountdown = 7.4f;
    for (float c : {7.0f, 6.9f, 6.2f, 5.8f, 5.1f, 4.7f})
    {
        w.countdown = c;
        w.lobby.Update();
    }
    ASSERT_EQ(w.sounds.size(), 2u);
    EXPECT_EQ(w.sounds[0].first, 821160u);
    EXPECT_EQ(w.sounds[1].first, 821161u);
}

// Halves round up, and the total is rounded once after adding: 0.2 + 10.4 = 10.6 gives 11, where
// adding the rounded parts would give 10. Below zero, -0.7 gives -1 rather than being held at 0.
TEST(LobbyViewModelTest, CountdownsRoundToWholeSeconds)
{
    LobbyWorld w;
    struct Case
    {
        float countdown;
        float following;
        int32_t phase;
        int32_t total;
    };
    for (const Case& c : {Case{4.5f, 0.0f, 5, 5}, Case{4.49f, 20.0f, 4, 24}, Case{0.2f, 10.4f, 0, 11},
                          Case{-0.7f, 0.0f, -1, -1}})
    {
        w.countdown = c.countdown;
        w.lobby.followingTime = c.following;
        EXPECT_EQ(w.lobby.PhaseCountdown(), c.phase) << c.countdown;
        EXPECT_EQ(w.lobby.TotalCountdown(), c.total) << c.countdown;
    }
    EXPECT_FALSE(w.lobby.IsAuto());
    w.publicGame = true;
    EXPECT_TRUE(w.lobby.IsAuto());
}

// A capacity of 6 less two players leaves four places, which go to the lowest empty slots: 1, 2, 4
// and 5. Slots 6 and 7 are empty too, but no place is left for them.
TEST(LobbyViewModelTest, OpenSlotsAreTheLowestEmptyOnes)
{
    LobbyWorld w;
    w.capacity = 6;
    w.Seat(0, true);
    w.Seat(3, false);
    const bool open[8] = {false, true, true, false, true, true, false, false};
    for (uint32_t s = 0; s < 8; ++s)
        EXPECT_EQ(w.lobby.PlayerList[s].IsOpen(), open[s]) << s;
    // A player whose competitor is not active is not valid: its slot reads as the free places
    // allow, while the player still takes a place.
    w.competitors[1].active = false;
    // Still four places, since the player in slot 3 keeps one. Slot 3 reads open because only
    // slots 1 and 2 are empty below it, but it does not count as empty for the slots above: if it
    // did, slot 5 would have four below it and be closed.
    EXPECT_FALSE(w.lobby.PlayerList[3].IsValid());
    EXPECT_TRUE(w.lobby.PlayerList[3].IsOpen());
    EXPECT_TRUE(w.lobby.PlayerList[5].IsOpen());
    EXPECT_FALSE(w.lobby.PlayerList[6].IsOpen());
    // 3 - 2 leaves one place, and slot 1 takes it.
    w.capacity = 3;
    EXPECT_TRUE(w.lobby.PlayerList[1].IsOpen());
    EXPECT_FALSE(w.lobby.PlayerList[2].IsOpen());
    w.online = false;
    for (uint32_t s = 0; s < 8; ++s)
        EXPECT_FALSE(w.lobby.PlayerList[s].IsOpen()) << s;
}

// Checks the per-slot records, which look their values up through the links on each call. Slot 2
// holds a remote cop who is the admin, slot 5 the local racer, and slot 1 is empty to show what a
// record without a player gives.
TEST(LobbyViewModelTest, PlayerRecordsDescribeTheirSlots)
{
    LobbyWorld w;
    // Seat returns indices into competitors, here 0 and 1. The lines below need those, while
    // PlayerList and admin are indexed by slot.
    const int32_t cop = w.Seat(2, true);
    const int32_t local = w.Seat(5, false, true);
    w.competitors[cop].vehicle = 91001;
    w.competitors[local].rank = 17;
    w.competitors[local].rankName = 333102;
    w.admin = 2;
    LobbyViewModel& v = w.lobby;
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(v.PlayerList[i].slot, int32_t(i));
    LobbyPlayerViewModel& p2 = v.PlayerList[2];
    LobbyPlayerViewModel& p5 = v.PlayerList[5];
    LobbyPlayerViewModel& p1 = v.PlayerList[1];
    EXPECT_TRUE(p2.IsValid());
    EXPECT_TRUE(p2.IsCop());
    EXPECT_STREQ(p2.TeamIcon(), "cop");
    EXPECT_STREQ(p5.TeamIcon(), "racer");
    // An empty slot is not a cop, so it gets the racer icon rather than none.
    EXPECT_STREQ(p1.TeamIcon(), "racer");
    EXPECT_TRUE(p2.IsAdmin());
    EXPECT_FALSE(p5.IsAdmin());
    EXPECT_EQ(p2.Vehicle(), 91001u);
    EXPECT_EQ(p1.Vehicle(), 0u);
    EXPECT_FALSE(p2.IsLocalPlayer());
    EXPECT_TRUE(p5.IsLocalPlayer());
    // The result points into PlayerList itself, so it can be compared by address.
    EXPECT_EQ(v.LocalPlayer(), &p5);
    EXPECT_FALSE(p1.IsValid());
    EXPECT_FALSE(p1.IsCop());

    // Rank text: formatted while valid, left as it was otherwise.
    EXPECT_EQ(std::u16string(p5.RankString()->GetText()), u"251813:RANK_NUMBER=17,RANK_NAME=333102");
    EXPECT_EQ(w.formats, 1);
    w.competitors[local].active = false;
    // The old text stays and the format count does not move, so an inactive competitor triggers no
    // new formatting. Slot 1 below was never valid and still has its empty text.
    EXPECT_EQ(std::u16string(p5.RankString()->GetText()), u"251813:RANK_NUMBER=17,RANK_NAME=333102");
    EXPECT_EQ(w.formats, 1);
    EXPECT_EQ(v.LocalPlayer(), nullptr);
    EXPECT_EQ(std::u16string(p1.RankString()->GetText()), u"");

    // Voice icons.
    struct Case
    {
        bool headset, muted, speaking;
        const char* icon;
    };
    // Shows the order of precedence: no headset gives no icon even when muted and speaking, then
    // muted wins over speaking, and the plain headset is left for a player who is neither.
    for (const Case& c : {Case{false, true, true, ""}, Case{true, true, true, "voip_muted"},
                          Case{true, false, true, "voip_speaking"}, Case{true, false, false, "voip_headset"}})
    {
        w.headset[2] = c.headset;
        w.muted[2] = c.muted;
        w.speaking[2] = c.speaking;
        EXPECT_STREQ(p2.VoipIcon(), c.icon);
        EXPECT_EQ(p2.HasHeadset(), c.headset);
        EXPECT_EQ(p2.IsMuted(), c.muted);
        EXPECT_EQ(p2.IsSpeaking(), c.speaking);
    }
}

// Walks one lobby through the conditions one at a time, with a cop in slot 0 and the admin, a
// racer, in slot 4. Each step builds on the state left by the one before, so their order matters.
TEST(LobbyViewModelTest, ReadinessOfThePlayersAndTheAdmin)
{
    LobbyWorld w;
    const int32_t a = w.Seat(0, true);
    const int32_t b = w.Seat(4, false);
    w.admin = 4;
    LobbyViewModel& v = w.lobby;
    EXPECT_FALSE(v.AreAllPlayersReady());
    EXPECT_FALSE(v.IsAdminReady());
    w.competitors[a].ready = true;
    EXPECT_FALSE(v.AreAllPlayersReady());
    w.competitors[b].ready = true;
    EXPECT_TRUE(v.AreAllPlayersReady());
    EXPECT_TRUE(v.IsAdminReady());
    // Not every player connected.
    w.connected = false;
    EXPECT_FALSE(v.AreAllPlayersReady());
    w.connected = true;
    // An active competitor whose player has left the game.
    w.inGame[4] = false;
    // The competitor is still active and flagged ready, but its slot has no player any more. That
    // alone blocks the whole lobby, and the admin, who is that same player, is not ready either.
    EXPECT_FALSE(v.AreAllPlayersReady());
    EXPECT_FALSE(v.IsAdminReady());
    // An inactive one is not asked.
    w.competitors[b].active = false;
    // With the racer inactive only the ready cop is asked, so the answer turns true although slot
    // 4 is still empty.
    EXPECT_TRUE(v.AreAllPlayersReady());
    w.admin = -1;
    EXPECT_FALSE(v.IsAdminReady());
    w.online = false;
    EXPECT_FALSE(v.AreAllPlayersReady());
}

// Follows the length state through idle, measuring and measured. A new event seen while idle can
// start in that same Update(), but one seen after a measurement first spends an update on
// returning to idle, which is why several steps below update twice.
TEST(LobbyViewModelTest, EventLengthIsMeasuredOncePerSelectedEvent)
{
    LobbyWorld w;
    w.checkpoints[700] = {11, 12, 13};
    w.checkpoints[701] = {21};
    LobbyViewModel& v = w.lobby;
    v.Update();
    EXPECT_EQ(v.lengthState, LobbyViewModel::kIdle);

    // One road: measured at once, length 0.
    w.event = 701;
    v.Update();
    EXPECT_EQ(v.lengthState, LobbyViewModel::kMeasured);
    EXPECT_EQ(v.measuredEvent, 701u);
    // A single checkpoint has no leg to measure, so the length is 0 and no route request is
    // posted.
    EXPECT_EQ(v.EventLength, 0.0f);
    EXPECT_EQ(w.posted, 0);

    // Three roads: waits for the trigger data, then starts and steps in the same update.
    w.event = 700;
    w.triggersLoaded = false;
    // This update only leaves the measured state of 701. The next one already holds 700 as its
    // event but stays idle, because the checkpoint positions cannot be read before the triggers
    // are loaded.
    v.Update();
    EXPECT_EQ(v.lengthState, LobbyViewModel::kIdle);
    v.Update();
    EXPECT_EQ(v.lengthState, LobbyViewModel::kIdle);
    EXPECT_EQ(v.measuredEvent, 700u);
    w.triggersLoaded = true;
    v.Update();
    EXPECT_EQ(v.lengthState, LobbyViewModel::kMeasuring);
    // Has to stop the test on failure, since the waypoints are indexed next. Waypoint 2 comes from
    // trigger 13, hence x = 13 * 3.5 = 45.5.
    ASSERT_EQ(v.lengthCalculator.waypointCount, 3);
    EXPECT_EQ(v.lengthCalculator.waypoints[0].id, 11u);
    EXPECT_FLOAT_EQ(v.lengthCalculator.waypoints[2].x, 13 * 3.5f);
    EXPECT_EQ(v.lengthCalculator.State, RoadRouteBase::kRunningLegs);

    // The calculator reports done: its length is kept.
    v.lengthCalculator.State = RoadRouteBase::kDone;
    v.lengthCalculator.Length = 1234.75f;
    v.Update();
    EXPECT_EQ(v.lengthState, LobbyViewModel::kMeasured);
    EXPECT_FLOAT_EQ(v.EventLength, 1234.75f);
    v.Update();
    EXPECT_FLOAT_EQ(v.EventLength, 1234.75f);

    // Another event: back to 0 and measured anew.
    w.event = 701;
    v.Update();
    EXPECT_EQ(v.lengthState, LobbyViewModel::kIdle);
    EXPECT_EQ(v.EventLength, 0.0f);
    v.Update();
    EXPECT_EQ(v.lengthState, LobbyViewModel::kMeasured);
    EXPECT_EQ(v.measuredEvent, 701u);

    // The event changes while the measurement finishes: idle at once.
    w.event = 700;
    // The first update drops the measured 701, the second starts measuring 700.
    v.Update();
    v.Update();
    ASSERT_EQ(v.lengthState, LobbyViewModel::kMeasuring);
    v.lengthCalculator.State = RoadRouteBase::kDone;
    v.lengthCalculator.Length = 99.0f;
    // Deselecting the event in the same frame as the result arrives must win: the 99 is dropped
    // and the length reads 0.
    w.event = 0;
    v.Update();
    EXPECT_EQ(v.lengthState, LobbyViewModel::kIdle);
    EXPECT_EQ(v.EventLength, 0.0f);
}

// Resolves a text path and reads it as an integer; the callers also use it for booleans, which
// come out as 0 or 1. The start value of -100 matches no expected result, so a read that writes
// nothing shows up.
int32_t ReadInt(DovBinding::BindingManager& manager, const char* text, bool* failed)
{
    DovBinding::BindingPath path;
    path.Parse(text, &manager);
    DovBinding::IntBindingReader reader(&path, &manager);
    int32_t out = -100;
    reader.Read(&out);
    *failed = reader.HasFailed();
    return out;
}

// Pins the published interface: type names, property names, value types, arities and descriptions.
// Interface files find properties by the hash of the name, so a renamed or retyped row has to be
// changed here as well.
TEST(LobbyViewModelTest, PublishesLobbyStateAndItsPlayers)
{
    LobbyWorld w;
    // Used as a recognisable address that the lobby and its length calculator must both store. The
    // links keep their own context, so they go on reading the world after this second Init().
    auto* module = reinterpret_cast<GameLogicModuleData*>(&w);
    w.lobby.Init(module);
    EXPECT_EQ(w.lobby.gameLogic, module);
    EXPECT_EQ(w.lobby.lengthCalculator.owner, module);
    BindingTest::Registry r;
    ASSERT_TRUE(w.lobby.RegisterBindingType(r.manager));
    // Registering again finds the type.
    EXPECT_TRUE(w.lobby.RegisterBindingType(r.manager));
    const auto* type = r.manager.FindType(StringCrc32("LobbyViewModel"));
    ASSERT_NE(type, nullptr);
    EXPECT_STREQ(type->description, "Lobby State");
    const auto* player = r.manager.FindType(StringCrc32("LobbyPlayerViewModel"));
    ASSERT_NE(player, nullptr);
    EXPECT_STREQ(player->description, "Lobby Player State");
    EXPECT_EQ(player->size, sizeof(LobbyPlayerViewModel));
    const auto* root = r.manager.FindObject(StringCrc32("LobbyState"));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->object, &w.lobby);
    EXPECT_STREQ(root->description, "Lobby State Data");

    using T = DovBinding::EBindingValueType;
    struct Row
    {
        const char* name;
        T code;
        uint32_t arity;
        const char* description;
    };
    const Row rows[] = {
        {"PlayerList", T::Record, 0, "Information on the given lobby player"},
        {"LocalPlayer", T::ObjectReference, 1, "Pointer to the local player's entry in the Lobby Player List"},
        {"PlayerCount", T::Int32, 1, "The number of valid players"},
        {"MinCops", T::UInt32, 1, "The minimum number of cops"},
        {"MaxCops", T::UInt32, 1, "The maximum number of cops"},
        {"MinRacers", T::UInt32, 1, "The minimum number of racers"},
        {"MaxRacers", T::UInt32, 1, "The maximum number of racers"},
        {"ValidCops", T::Int32, 0, "The number of valid cops"},
        {"ValidRacers", T::Int32, 0, "The number of valid racers"},
        {"NeededCops", T::Int32, 0, "The number of needed cops"},
        {"NeededRacers", T::Int32, 0, "The number of needed racers"},
        {"EventLength", T::Float, 0, "The length of the selected event's location"},
        {"FailMessage", T::Int32, 1, "The error to show when lobby has wrong number of players"},
        {"ServerGameParamRound", T::UInt32, 1, "The round number the server thinks it should be on"},
        {"TimelineStateId", T::Int32, 1, "The current timeline state"},
        {"NextEvent", T::StringId, 1, "The next event in the playlist"},
        {"Playlist", T::StringId, 1, "The current playlist"},
        {"EventName", T::StringId, 1, "The string id of the selected event"},
        {"EventLocation", T::StringId, 1, "The string id of the selected event's location"},
        {"EventImage", T::StringId, 1, "The image id of the selected event's location"},
        {"CopEventRestrictions", T::StringId, 1, "The string id of the selected event's car restrictions"},
        {"RacerEventRestrictions", T::StringId, 1, "The string id of the selected event's car restrictions"},
        {"GameMode", T::StringId, 1, "The string id of the selected event's game mode type"},
        {"GameModeDescription", T::StringId, 1,
         "The string id of the description of the selected event's game mode type"},
        {"AllowMapSpawn", T::Bool, 1,
         "If the selected event's game mode type allows the user to select their spawn point"},
        {"AreAllPlayersReady", T::Bool, 1, "Are All Players Ready?"},
        {"IsAdminReady", T::Bool, 1, "Is the admin Ready?"},
        {"PublicTeamSelectTime", T::Int32, 1, "Get the public team select time?"},
        {"PublicCarSelectTime", T::Int32, 1, "Get the public car select time?"},
        {"PrivateTeamSelectTime", T::Int32, 1, "Get the private team select time?"},
        {"PrivateCarSelectTime", T::Int32, 1, "Get the private car select time?"},
        {"Visibility", T::Int32, 1, "Gets the visibility of the lobby"},
        {"PhaseStringId", T::StringId, 1, "The phase string"},
        {"PercentComplete", T::Float, 0, "Event percentage complete"},
        {"CanChangeTeams", T::Bool, 0, "Can Change teams"},
        {"CanLeave", T::Bool, 0, "Can Leave the lobby"},
        {"CanInvite", T::Bool, 0, "Can Send an Invite"},
        {"CanStart", T::Bool, 0, "Can Start the game"},
        {"CanChangeVisibility", T::Bool, 0, "Can change the visibility of the game"},
        {"CanChangePlaylist", T::Bool, 0, "Can change the game mode"},
        {"CanSelectEvent", T::Bool, 0, "Can change the event"},
        {"IsAuto", T::Bool, 1, "Is this an auto launching lobby?"},
        {"PhaseCountdown", T::Int32, 1, "Get the phase countdown"},
        {"TotalCountdown", T::Int32, 1, "Get the total countdown"},
        {"ImportantState", T::Bool, 0, "Is this an important state"},
        {"GameModeId", T::StringId, 1, "Get the game mode of the next event"},
        {"TeamCount", T::Int32, 1, "Get the game mode of the next event"},
        {"AutobalanceComplete", T::Bool, 0, "Have we finished autobalancing?"},
    };
    // The loop below finds rows that are absent or different; this count finds a property that was
    // registered but is not listed here.
    EXPECT_EQ(type->propertyCount, sizeof rows / sizeof rows[0]);
    for (const Row& row : rows)
    {
        const auto* p = DovBinding::BindingManager::FindProperty(type, StringCrc32(row.name));
        // Stops at the first name not found, because p is read right after.
        ASSERT_NE(p, nullptr) << row.name;
        EXPECT_EQ(p->valueCode, row.code) << row.name;
        EXPECT_EQ(p->arity, row.arity) << row.name;
        EXPECT_STREQ(p->description, row.description) << row.name;
    }
    const Row playerRows[] = {
        {"ProfilePic", T::Texture, 1, "Profile picture"},
        {"Name", T::WideTextPointer, 1, "Name"},
        {"IsCop", T::Bool, 1, "IsCop"},
        {"IsLocalPlayer", T::Bool, 1, "IsLocalPlayer"},
        {"IsAdmin", T::Bool, 1, "IsAdmin"},
        {"IsValid", T::Bool, 1, "Get whether this is a valid player"},
        {"Vehicle", T::StringId, 1, "Get the selected vehicle for this player"},
        {"TeamIcon", T::TextPointer, 1, "Get the icon indicating this player's team"},
        {"HasHeadset", T::Bool, 1, "Does this player have a headset?"},
        {"IsSpeaking", T::Bool, 1, "Is this player speaking"},
        {"IsMuted", T::Bool, 1, "Is this player muted?"},
        {"VoipIcon", T::TextPointer, 1, "What voip icon should we display for this player?"},
        {"RankString", T::WideTextPointer, 1, "Gets the rank string for this player?"},
        {"IsOpen", T::Bool, 1, "Is this slot open?"},
    };
    EXPECT_EQ(player->propertyCount, sizeof playerRows / sizeof playerRows[0]);
    for (const Row& row : playerRows)
    {
        const auto* p = DovBinding::BindingManager::FindProperty(player, StringCrc32(row.name));
        ASSERT_NE(p, nullptr) << row.name;
        EXPECT_EQ(p->valueCode, row.code) << row.name;
        EXPECT_STREQ(p->description, row.description) << row.name;
    }
    const auto* list = DovBinding::BindingManager::FindProperty(type, StringCrc32("PlayerList"));
    EXPECT_EQ(list->count, 8u);
    // The list must refer to the very type object found by name above, not to a second copy of it.
    EXPECT_EQ(list->referencedType, player);

    // Through paths: the counts, and a slot's record (paths count from 1).
    w.capacity = 6;
    w.Seat(0, true);
    w.Seat(3, false);
    // ValidCops is a stored count and needs this update. IsOpen and IsValid are worked out when
    // read.
    w.lobby.Update();
    bool failed = true;
    EXPECT_EQ(ReadInt(r.manager, "LobbyState.ValidCops", &failed), 1);
    EXPECT_FALSE(failed);
    // No event is selected in this world, so the default minimum of 9 comes through the path.
    EXPECT_EQ(ReadInt(r.manager, "LobbyState.MinCops", &failed), 9);
    // Index 3 is slot 2, empty with places left, so it is open. Index 4 is slot 3, which was
    // seated above, so it is valid and not open.
    EXPECT_EQ(ReadInt(r.manager, "LobbyState.PlayerList[3].IsOpen", &failed), 1);
    EXPECT_FALSE(failed);
    EXPECT_EQ(ReadInt(r.manager, "LobbyState.PlayerList[4].IsOpen", &failed), 0);
    EXPECT_EQ(ReadInt(r.manager, "LobbyState.PlayerList[4].IsValid", &failed), 1);
    EXPECT_EQ(ReadInt(r.manager, "LobbyState.Visibility", &failed), 3);
}
} // namespace lobby_view_model_test
