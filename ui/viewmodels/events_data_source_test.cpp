/*
 * Runs the events source against a small in-memory world and checks which slot each path answers
 * and with what value. World holds the definitions and the progress, InstallLinks points the
 * function links at it through g_world, and EventsFixture sets both up, attaches the source to the
 * binding manager and takes the links down again. A read goes either through the manager or
 * straight to Evaluate, and both end in an Answer that the Expect helpers compare. The links look
 * the world up at each call, so a test may change it between two reads and see the new state at
 * once.
 */
#include "ui/viewmodels/events_data_source.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/text/crc.h"
#include "resource/binding/binding_test_fixture.h"
#include "ui/viewmodels/read_path_test_support.h"

namespace events_data_source_test
{
using namespace DovViewModels;
using namespace EventsWorld;
using read_path_test::Answer;
using read_path_test::Slot;

// Racer career: tier 7001 [101, 102, 103], tier 7002 [104]; cop career: tier 7003 [201, 202].
// Locations: 31 (racer, events 101 104 201), 32 (cop, online flag, events 202); online list: 33.
struct World
{
    // The tiers and locations below keep raw pointers into these lists with hand-written counts.
    // Growing one of them later could leave a pointer dangling, and the count would not follow.
    std::vector<uint32_t> racerTier1 = {101, 102, 103}, racerTier2 = {104}, copTier = {201, 202};
    std::vector<Tier> racerTiers, copTiers;
    std::vector<uint32_t> location31 = {101, 104, 201}, location32 = {202}, location33 = {103};
    std::vector<Location> locations, onlineLocations;
    // Map nodes keep their address when other entries come or go, so a test can hold an Event&
    // across further changes as long as that entry itself stays.
    std::map<uint32_t, Event> events;
    std::map<uint32_t, GameMode> modes; // by event
    // Unlocked and played are independent sets, so an event can be played yet locked.
    std::set<uint32_t> unlocked, played, copVehicles;
    // Keyed by event and side: the same event may hold a gold as racer and nothing as cop.
    std::map<std::pair<uint32_t, int32_t>, uint32_t> medals;
    std::map<uint32_t, int64_t> bestTimes;
    // Pairs of tier number and side for which an unlocked car exists. The number is the one shown
    // to the player, counted from 1.
    std::set<std::pair<uint32_t, int32_t>> carTiers;
    std::map<uint32_t, KoMathVPU::Vector4> triggers;
    int32_t localSide = 0;
    bool online = false;
    uint32_t onlineMode = 0;
    // One answer for whichever event is asked about.
    int32_t lockedChallenges = 0;
    // The tier number of the latest car query, kept so that a test can check what the source asked
    // for even when the answer is just "locked".
    uint32_t lastCarTier = 0;
    // Start trigger, finish trigger and road of two locations. All six ids differ, so a result
    // tells which location and which field it came from.
    EventLocation eventLocations[2] = {{501, 502, 601}, {503, 504, 602}};
    // Of these vehicles 900 alone is a cop car, so the opponents split into one cop and two
    // racers.
    uint32_t playerCop[1] = {900}, playerRacer[1] = {901}, opponents[3] = {900, 901, 902};
    uint32_t weather[2] = {4401, 4402};
    // The general list is one entry longer than the racer list, and its second entry has no extra
    // value. That gives the stat reads both a fallback and an empty text to deal with.
    Stat generalStats[2] = {{8001, "1:00", "x1"}, {8002, "2", nullptr}};
    Stat racerStats[1] = {{8101, "r", "rx"}};

    // Events point at the vehicle arrays inside this object, so a World must stay where it was
    // built: a copy would still refer to the arrays of the first one.
    World()
    {
        racerTiers = {{7001, 9001, 9101, 0, racerTier1.data(), 3}, {7002, 9002, 9102, 0, racerTier2.data(), 1}};
        copTiers = {{7003, 9003, 9103, 1, copTier.data(), 2}};
        // Location 31 is a racer location that also lists the cop event 201, so the location's
        // side and the event's own side can disagree. Location 32 has two position components
        // instead of three. Its online flag is separate from the online list, which does not
        // contain it.
        locations = {{31, 3101, 3, {1.5f, -2.0f, 3.25f}, 0x1122334455667788ull, 0x99ull, 0, 0, 105, location31.data(), 3},
                     {32, 3201, 2, {}, 0, 0, 1, 1, 0, location32.data(), 1}};
        onlineLocations = {{33, 3301, 3, {}, 0, 0, 0, 1, 0, location33.data(), 1}};
        // Ids from 200 up get the cop car as player vehicle and the others the racer car. That
        // vehicle decides the side when an event is reached through "All".
        for (uint32_t id : {101u, 102u, 103u, 104u, 201u, 202u})
        {
            // Zeroed first, so medals, locations, weather and opponents are empty until a test
            // fills them in.
            Event e = {};
            e.id = id;
            e.name = id * 10;
            e.description = id * 10 + 1;
            e.playerVehicles = id >= 200 ? playerCop : playerRacer;
            e.playerVehicleCount = 1;
            events[id] = e;
            GameMode m = {};
            // Event 104 alone has mode 77. This splits the list of location 31 by mode into 101
            // and 201 against 104.
            m.id = id == 104 ? 77 : 66;
            m.name = 5500;
            m.description = 5600;
            m.icon = 5700;
            modes[id] = m;
        }
        copVehicles = {900};
    }
};

// The links are plain function pointers, so the lambdas below cannot capture and reach the world
// through this global. One fixture at a time may therefore be alive.
World* g_world = nullptr;

// Starts from empty links and fills in each one from the current world. g_world must be set before
// any of them is called, since none checks it for null.
void InstallLinks()
{
    ResetLinks();
    Links& l = GetLinks();
    l.tierCount = [](int32_t side) {
        return uint32_t(side == kCopSide ? g_world->copTiers.size() : side == kRacerSide ? g_world->racerTiers.size() : 0);
    };
    // The index counts from 0 while paths count from 1, so "Tiers[1]" is index 0 here. The
    // returned pointer holds until the tier list next changes.
    l.tierAt = [](int32_t side, uint32_t i) -> const Tier* {
        auto& list = side == kCopSide ? g_world->copTiers : g_world->racerTiers;
        return i < list.size() ? &list[i] : nullptr;
    };
    // Searches the asked side alone, so the cop tier 7003 is not found in the racer career.
    l.tierById = [](int32_t side, uint32_t id) -> const Tier* {
        for (const Tier& t : side == kCopSide ? g_world->copTiers : g_world->racerTiers)
            if (t.id == id)
                return &t;
        return nullptr;
    };
    l.locationCount = [](bool online) {
        return uint32_t(online ? g_world->onlineLocations.size() : g_world->locations.size());
    };
    l.locationAt = [](bool online, uint32_t i) -> const Location* {
        auto& list = online ? g_world->onlineLocations : g_world->locations;
        return i < list.size() ? &list[i] : nullptr;
    };
    l.locationById = [](bool online, uint32_t id) -> const Location* {
        for (const Location& x : online ? g_world->onlineLocations : g_world->locations)
            if (x.id == id)
                return &x;
        return nullptr;
    };
    l.eventCount = [] { return uint32_t(g_world->events.size()); };
    // Null stands for an id without a definition, even if a tier or location still lists that id.
    l.findEvent = [](uint32_t id) -> const Event* {
        auto it = g_world->events.find(id);
        return it != g_world->events.end() ? &it->second : nullptr;
    };
    l.findMode = [](uint32_t id) -> const GameMode* {
        auto it = g_world->modes.find(id);
        return it != g_world->modes.end() ? &it->second : nullptr;
    };
    l.isUnlocked = [](uint32_t id) { return g_world->unlocked.count(id) != 0; };
    l.lockedChallengesForEvent = [](uint32_t) { return g_world->lockedChallenges; };
    l.isPlayed = [](uint32_t id) { return g_world->played.count(id) != 0; };
    // Without an entry the medal is 0, the same as an entry holding 0.
    l.medal = [](uint32_t id, int32_t side) {
        auto it = g_world->medals.find({id, side});
        return it != g_world->medals.end() ? it->second : 0u;
    };
    // Leaves the output alone when there is no time, so the caller must go by the return value.
    l.bestTime = [](uint32_t id, int64_t* out) {
        auto it = g_world->bestTimes.find(id);
        if (it == g_world->bestTimes.end())
            return false;
        *out = it->second;
        return true;
    };
    l.isCopVehicle = [](uint32_t v) { return g_world->copVehicles.count(v) != 0; };
    // A fixed offset turns the vehicle into its text id: 901 becomes 100901, and a test can tell
    // from the result which vehicle was named.
    l.vehicleName = [](uint32_t v) { return v + 100000; };
    l.hasUnlockedCarOfTier = [](uint32_t tier, int32_t side) {
        g_world->lastCarTier = tier;
        return g_world->carTiers.count({tier, side}) != 0;
    };
    l.triggerPosition = [](uint32_t id, KoMathVPU::Vector4& at) {
        auto it = g_world->triggers.find(id);
        if (it == g_world->triggers.end())
            return false;
        at = it->second;
        return true;
    };
    l.roadName = [](uint32_t road) { return road + 7000000; };
    l.localSide = [] { return g_world->localSide; };
    l.inOnlineGame = [] { return g_world->online; };
    l.onlineEventMode = [] { return g_world->onlineMode; };
    // "<id>|name=value|..." with "#" before a text id.
    l.formatText = [](FixedWideString& out, uint32_t id, const TextValue* v, uint32_t n) {
        // Spells out the request instead of localising it: id 734439 with EVENT_NAME as text id
        // 1010 gives "734439|EVENT_NAME=#1010", while a plain number has no "#".
        std::string s = std::to_string(id);
        for (uint32_t i = 0; i < n; ++i)
            s += std::string("|") + v[i].name + "=" + (v[i].isTextId ? "#" : "") + std::to_string(v[i].number);
        out.AssignNarrow(s.c_str());
    };
    // Prints the raw microseconds, which makes the unit conversion visible: a target of 120
    // seconds must arrive as "t120000000".
    l.formatTime = [](FixedWideString& out, int64_t us) { out.AssignNarrow(("t" + std::to_string(us)).c_str()); };
    l.formatPosition = [](FixedWideString& out, int32_t p) { out.AssignNarrow(("p" + std::to_string(p)).c_str()); };
}

// Gives each test a fresh world with the source attached. The members are declared world first, so
// the source is destroyed before the world it reads.
struct EventsFixture : BindingTest::Registry
{
    World world;
    EventsDataSource source;
    int module = 0;

    EventsFixture()
    {
        // The world goes in before the links and the source, so no link can be called without it.
        g_world = &world;
        InstallLinks();
        // The int merely lends an address for the module. It is no GameLogicModuleData, so nothing
        // may be read through this pointer.
        EXPECT_EQ(source.Attach(reinterpret_cast<GameLogicModuleData*>(&module), manager), StringCrc32("Events"));
    }
    ~EventsFixture()
    {
        // Links are cleared before the global, so none is left that would look into a world about
        // to be destroyed.
        ResetLinks();
        g_world = nullptr;
    }
    // Through the manager an unhandled path comes out as Slot::Null, just like a null the source
    // wrote itself. Use Evaluate where that difference matters.
    Answer Read(const char* path) const { return read_path_test::ReadPath(manager, path); }
    // Straight to the source: whether it answered, and what.
    bool Evaluate(const char* text, Answer* answer = nullptr)
    {
        DovBinding::BindingPath path;
        path.Parse(text, &manager);
        read_path_test::RecordingReader reader(&path, &manager);
        // Position 1 starts the source behind its own name: in "Events.Racer.NumTiers" it begins
        // at "Racer".
        const bool handled = source.Evaluate(path, 1, reader);
        // The answer is optional, for callers that want to know just whether the path was handled.
        if (answer != nullptr)
            *answer = reader.answer;
        return handled;
    }
    // Adds to what is already unlocked. Locking an event again means erasing it from the set.
    void Unlock(std::initializer_list<uint32_t> ids) { world.unlocked.insert(ids); }
};

// Checks the call count as well: the source must write exactly one value per read, not a default
// followed by the real one.
void ExpectId(const Answer& a, int64_t id, const char* path)
{
    EXPECT_EQ(a.slot, Slot::StringId) << path;
    EXPECT_EQ(a.number, id) << path;
    EXPECT_EQ(a.calls, 1) << path;
}
void ExpectInt(const Answer& a, int64_t value, const char* path)
{
    EXPECT_EQ(a.slot, Slot::Int32) << path;
    EXPECT_EQ(a.number, value) << path;
}
// Narrow text, used for image names, links and types. Formatted and localised texts come in the
// wide slot and are checked by ExpectWide.
void ExpectText(const Answer& a, const char* text, const char* path)
{
    EXPECT_EQ(a.slot, Slot::Text) << path;
    EXPECT_EQ(a.text, text) << path;
}
void ExpectWide(const Answer& a, const char* text, const char* path)
{
    EXPECT_EQ(a.slot, Slot::WideText) << path;
    EXPECT_EQ(a.text, text) << path;
}

// The counts come from the lists themselves, and indices in a path start at 1: "Tiers[2]" is tier
// 7002 with headline 9002.
TEST(EventsDataSourceTest, NameAndRootCounts)
{
    EventsFixture f;
    EXPECT_STREQ(f.source.GetName(), "Events");
    ExpectInt(f.Read("Events.Count"), 6, "Count");
    // Two, although location 32 carries the online flag: the count follows the list, not the flag.
    ExpectInt(f.Read("Events.NumLocations"), 2, "NumLocations");
    ExpectInt(f.Read("Events.NumOnlineLocations"), 1, "NumOnlineLocations");
    ExpectInt(f.Read("Events.Racer.NumTiers"), 2, "Racer.NumTiers");
    ExpectInt(f.Read("Events.Cop.NumTiers"), 1, "Cop.NumTiers");
    ExpectInt(f.Read("Events.Racer.Tiers[1].NumEvents"), 3, "Tiers[1].NumEvents");
    ExpectId(f.Read("Events.Racer.Tiers[2].Headline"), 9002, "Tiers[2].Headline");
    ExpectId(f.Read("Events.Cop.Tiers[1].TierInstance"), 7003, "TierInstance");
    ExpectId(f.Read("Events.Cop.Tiers[1].Description"), 9103, "Description");
    Answer a = f.Read("Events.Cop.Tiers[1].IsCopTier");
    EXPECT_EQ(a.slot, Slot::Bool);
    EXPECT_EQ(a.number, 1);
    a = f.Read("Events.Racer.Tiers[1].IsCopTier");
    EXPECT_EQ(a.number, 0);
    ExpectId(f.Read("Events.Locations[1].Name"), 3101, "Locations[1].Name");
    ExpectId(f.Read("Events.LocationById[32].Id"), 32, "LocationById");
    ExpectId(f.Read("Events.OnlineLocations[1].Id"), 33, "OnlineLocations");
    ExpectId(f.Read("Events.OnlineLocationById[33].Name"), 3301, "OnlineLocationById");
}

// Separates three outcomes: an index past a list is answered with OutOfRange, an unknown id with
// null, and an incomplete or unknown path is not handled at all. Screens see the last two alike,
// so the source is asked directly.
TEST(EventsDataSourceTest, BeyondAListOrWithoutADefinition)
{
    EventsFixture f;
    // The number that goes with OutOfRange depends on the list. Tiers and locations report the
    // index less one, so "Tiers[3]" gives 2, while events report it as written, so "Events[4]"
    // gives 4 and "Events[0]" gives 0.
    const struct
    {
        const char* path;
        Slot slot;
        int64_t number;
    } cases[] = {
        {"Events.Racer.Tiers[3].NumEvents", Slot::OutOfRange, 2},  // n - 1
        {"Events.Locations[5].Id", Slot::OutOfRange, 4},           // n - 1
        {"Events.OnlineLocations[2].Id", Slot::OutOfRange, 1},     // n - 1
        {"Events.Racer.Tiers[1].Events[4].Name", Slot::OutOfRange, 4}, // n
        {"Events.Racer.Tiers[1].Events[0].Name", Slot::OutOfRange, 0},
        {"Events.Locations[1].Events[9].Name", Slot::OutOfRange, 9},
        {"Events.LocationById[99].Id", Slot::Null, 0},
        {"Events.Racer.TiersById[7003].Headline", Slot::Null, 0}, // a cop tier is not in the racer career
    };
    for (const auto& c : cases)
    {
        Answer a;
        EXPECT_TRUE(f.Evaluate(c.path, &a)) << c.path;
        EXPECT_EQ(a.slot, c.slot) << c.path;
        EXPECT_EQ(a.number, c.number) << c.path;
        EXPECT_EQ(a.calls, 1) << c.path;
    }
    // Not handled: nothing written and the reader reports no value itself.
    for (const char* path : {"Events", "Events.Other", "Events.Racer", "Events.Racer.Tiers[1]", "Events.Racer.Other",
                             "Events.All[555].Name", "Events.Racer.Tiers[1].Events[1]",
                             "Events.Racer.Tiers[1].Events[1].Unknown", "Events.Locations[1].Unknown",
                             "Events.Locations[1].EventsByGameModeId[0].NumEvents",
                             "Events.Locations[1].EventsByGameModeId[66]",
                             "Events.Locations[1].EventsByGameModeId[66].Events[3].Name",
                             "Events.Racer.Tiers[1].Events[1].Stats", "Events.Racer.Tiers[1].Events[1].Stats.Nope"})
    {
        // Lists filtered by mode behave differently from a location's own list: an index past
        // their end is unhandled instead of OutOfRange, and so is mode id 0. The call count proves
        // that nothing was written before the source gave up.
        Answer a;
        EXPECT_FALSE(f.Evaluate(path, &a)) << path;
        EXPECT_EQ(a.calls, 0) << path;
        EXPECT_EQ(f.Read(path).slot, Slot::Null) << path;
    }
    // An event of a list without definition is not handled.
    f.world.events.erase(102);
    // The tier still lists 102 after the erase, so index 2 is in range. It is the missing
    // definition that ends the read, and the result is unhandled rather than OutOfRange.
    EXPECT_FALSE(f.Evaluate("Events.Racer.Tiers[1].Events[2].Name"));
}

// An event is new when it is unlocked and not played. With nothing unlocked the tier shows 251241,
// with nothing new it shows null, one new event has a fixed text per side, and more are formatted
// with their number. For example, 101 and 102 unlocked with 101 played leaves one new event, hence
// 633202.
TEST(EventsDataSourceTest, TierSubHeadlines)
{
    const struct
    {
        const char* career;
        std::vector<uint32_t> unlocked, played;
        Slot slot;
        int64_t id;
        const char* text;
    } cases[] = {
        {"Racer", {}, {}, Slot::StringId, 251241, ""},
        {"Racer", {101, 102}, {101, 102}, Slot::Null, 0, ""},
        {"Racer", {101, 102}, {101}, Slot::StringId, 633202, ""},
        {"Cop", {201}, {}, Slot::StringId, 633194, ""},
        {"Racer", {101, 102, 103}, {}, Slot::WideText, 0, "633203|NumNew=3"},
        {"Cop", {201, 202}, {}, Slot::WideText, 0, "633193|NumNew=2"},
        // Played but locked counts for nothing.
        {"Racer", {101}, {101, 102, 103}, Slot::Null, 0, ""},
    };
    for (const auto& c : cases)
    {
        // Built anew for each row, because unlocked and played events would otherwise pile up from
        // row to row.
        EventsFixture f;
        f.world.unlocked.insert(c.unlocked.begin(), c.unlocked.end());
        f.world.played.insert(c.played.begin(), c.played.end());
        const std::string path = std::string("Events.") + c.career + ".Tiers[1].SubHeadline";
        const Answer a = f.Read(path.c_str());
        EXPECT_EQ(a.slot, c.slot) << path;
        if (c.slot == Slot::StringId)
        {
            EXPECT_EQ(a.number, c.id) << path;
        }
        EXPECT_EQ(a.text, c.text) << path;
    }
}

// The image is chosen in order: "locked" while no event is unlocked, the side's "complete" image
// once the events are all gold, else the tier number. Tiers 1 to 5 have their own image and the
// sixth shows "any".
TEST(EventsDataSourceTest, TierImagesAndCounts)
{
    EventsFixture f;
    ExpectText(f.Read("Events.Racer.Tiers[1].TierImage"), "locked", "locked");
    f.Unlock({101, 102, 103, 104, 201, 202});
    ExpectText(f.Read("Events.Racer.Tiers[1].TierImage"), "tier_1", "tier 1");
    ExpectText(f.Read("Events.Racer.Tiers[2].TierImage"), "tier_2", "tier 2");
    // Tier 2 holds 104 alone, so a single gold completes it.
    f.world.medals[{104, kRacerSide}] = 1;
    ExpectText(f.Read("Events.Racer.Tiers[2].TierImage"), "racer_complete", "racer complete");
    // A gold on the other side does not complete the tier.
    f.world.medals[{201, kRacerSide}] = 1;
    f.world.medals[{202, kRacerSide}] = 1;
    ExpectText(f.Read("Events.Cop.Tiers[1].TierImage"), "tier_1", "cop side counts");
    f.world.medals[{201, kCopSide}] = 1;
    f.world.medals[{202, kCopSide}] = 1;
    ExpectText(f.Read("Events.Cop.Tiers[1].TierImage"), "cop_complete", "cop complete");

    // Six tiers: the sixth shows "any".
    for (uint32_t t = 3; t <= 6; ++t)
        f.world.racerTiers.push_back({7100 + t, 0, 0, 0, f.world.racerTier2.data(), 1});
    // The added tiers share the list of tier 2. Its gold has to go first, or they would all read
    // "racer_complete" and never show their number.
    f.world.medals.erase({104, kRacerSide});
    ExpectText(f.Read("Events.Racer.Tiers[5].TierImage"), "tier_5", "tier 5");
    ExpectText(f.Read("Events.Racer.Tiers[6].TierImage"), "any", "tier 6");

    // Gold on 101, bronze on 102, and 103 locked again. Any medal counts as completed but gold
    // alone as aced, so the tier reads 2 unlocked, 2 completed and 1 aced.
    f.world.medals[{101, kRacerSide}] = 1;
    f.world.medals[{102, kRacerSide}] = 3;
    f.world.unlocked.erase(103);
    ExpectInt(f.Read("Events.Racer.Tiers[1].NumEventsUnlocked"), 2, "unlocked");
    ExpectInt(f.Read("Events.Racer.Tiers[1].NumEventsCompleted"), 2, "completed");
    ExpectInt(f.Read("Events.Racer.Tiers[1].NumEventsAced"), 1, "aced");

    // Car tier images: the tier number and side are asked for.
    ExpectText(f.Read("Events.Racer.Tiers[2].CarTierImage"), "locked", "car tier locked");
    // The car query gets the number counted from 1, not the list index.
    EXPECT_EQ(f.world.lastCarTier, 2u);
    f.world.carTiers.insert({2, kRacerSide});
    f.world.carTiers.insert({6, kRacerSide});
    ExpectText(f.Read("Events.Racer.Tiers[2].CarTierImage"), "tier_2", "car tier 2");
    ExpectText(f.Read("Events.Racer.Tiers[6].CarTierImage"), "any", "car tier 6");
    // The car entries added above are for the racer side, and the query includes the side, so the
    // cop tier stays locked.
    ExpectText(f.Read("Events.Cop.Tiers[1].CarTierImage"), "locked", "cop car tier");
}

// The cases the event screens rely on, one row each.
TEST(EventsDataSourceTest, EdgeCasesOfTheScreens)
{
    {
        // A tier reached by id is tier number 1 wherever it lies.
        EventsFixture f;
        f.Unlock({104});
        ExpectText(f.Read("Events.Racer.TiersById[7002].TierImage"), "tier_1", "by id");
        ExpectText(f.Read("Events.Racer.TiersById[7002].CarTierImage"), "locked", "by id car");
        // Tier 7002 lies second in its career, but by id the car query is for number 1 as well,
        // not just the image.
        EXPECT_EQ(f.world.lastCarTier, 1u);
        ExpectText(f.Read("Events.Racer.Tiers[2].TierImage"), "tier_2", "by place");
    }
    {
        // "Events" [0] on a tier.
        EventsFixture f;
        const Answer a = f.Read("Events.Racer.Tiers[1].Events[0].Name");
        EXPECT_EQ(a.slot, Slot::OutOfRange);
        EXPECT_EQ(a.number, 0);
    }
    {
        // An online-flagged location never has unplayed events; the other one has.
        EventsFixture f;
        // Both locations now have an unlocked event without a medal, so the online flag of
        // location 32 is what makes the difference.
        f.Unlock({202, 101});
        Answer a = f.Read("Events.Locations[2].HasUnplayedEvents");
        EXPECT_EQ(a.slot, Slot::Bool);
        EXPECT_EQ(a.number, 0);
        a = f.Read("Events.Locations[1].HasUnplayedEvents");
        EXPECT_EQ(a.number, 1);
        // A medal is enough to make the event count as played here, as the played set stays empty
        // throughout. Events 104 and 201 are still locked and do not count.
        f.world.medals[{101, kRacerSide}] = 2;
        a = f.Read("Events.Locations[1].HasUnplayedEvents");
        EXPECT_EQ(a.number, 0);
    }
    {
        // Online: locked exactly when the mode differs from the online event's.
        EventsFixture f;
        // Nothing is unlocked at this point. Event 101 still reads as open because its mode 66
        // matches, so the unlock state has no say during an online game.
        f.world.online = true;
        f.world.onlineMode = 66;
        Answer a = f.Read("Events.All[101].IsLocked");
        EXPECT_EQ(a.slot, Slot::Bool);
        EXPECT_EQ(a.number, 0);
        a = f.Read("Events.All[104].IsLocked");
        EXPECT_EQ(a.number, 1);
        f.world.online = false;
        a = f.Read("Events.All[101].IsLocked");
        EXPECT_EQ(a.number, 1);
        f.Unlock({101});
        a = f.Read("Events.All[101].IsLocked");
        EXPECT_EQ(a.number, 0);
    }
    {
        // A zero bronze time has its own text; zero gold and silver times are formatted.
        EventsFixture f;
        Event& e = f.world.events[101];
        // Time in seconds, busts, position and bounty, in the order gold, silver, bronze.
        e.medals[0] = {0, 1, 1, 10};
        e.medals[1] = {0, 2, 2, 20};
        e.medals[2] = {0, 3, 3, 30};
        e.medalCount = 3;
        ExpectId(f.Read("Events.All[101].Stats.BronzeMedalTargetTime"), 559673, "bronze 0");
        ExpectWide(f.Read("Events.All[101].Stats.GoldMedalTargetTime"), "t0", "gold 0");
        ExpectWide(f.Read("Events.All[101].Stats.SilverMedalTargetTime"), "t0", "silver 0");
        // Seconds become microseconds before formatting: 95 * 1000000 = 95000000.
        e.medals[2].timeSeconds = 95;
        ExpectWide(f.Read("Events.All[101].Stats.BronzeMedalTargetTime"), "t95000000", "bronze 95 s");
    }
    {
        // Fixed positions give 1st, 2nd and 3rd even with fewer medal entries.
        EventsFixture f;
        Event& e = f.world.events[101];
        // One entry asking for fourth place. Gold can read its position from it, while silver has
        // no entry and answers null.
        e.medals[0] = {60, 0, 4, 0};
        e.medalCount = 1;
        ExpectWide(f.Read("Events.All[101].Stats.GoldMedalTargetPosition"), "p4", "own position");
        EXPECT_EQ(f.Read("Events.All[101].Stats.SilverMedalTargetPosition").slot, Slot::Null);
        e.fixedPositionsRacer = 1;
        // The flag overrides the entry too: gold asks for first place now, not for the fourth it
        // holds.
        ExpectWide(f.Read("Events.All[101].Stats.GoldMedalTargetPosition"), "p1", "fixed 1");
        ExpectWide(f.Read("Events.All[101].Stats.SilverMedalTargetPosition"), "p2", "fixed 2");
        ExpectWide(f.Read("Events.All[101].Stats.BronzeMedalTargetPosition"), "p3", "fixed 3");
        // The cop flag does not apply to a racer event.
        e.fixedPositionsRacer = 0;
        e.fixedPositionsCop = 1;
        EXPECT_EQ(f.Read("Events.All[101].Stats.BronzeMedalTargetPosition").slot, Slot::Null);
    }
}

// Through "All" the path names no career or location to take a side from. The event's player
// vehicle decides first, then the local competitor, and with neither the event has no side.
TEST(EventsDataSourceTest, SideOfAnEventReachedThroughAll)
{
    EventsFixture f;
    f.world.modes[101].copDestination = "copDest";
    f.world.modes[101].racerDestination = "racerDest";
    ExpectText(f.Read("Events.All[101].Destination"), "racerDest", "racer vehicle");
    f.world.events[101].playerVehicles = f.world.playerCop;
    ExpectText(f.Read("Events.All[101].Destination"), "copDest", "cop vehicle");
    Answer a = f.Read("Events.All[101].IsCopEvent");
    EXPECT_EQ(a.number, 1);
    // Without a player vehicle: the local competitor's side, else none.
    f.world.events[101].playerVehicleCount = 0;
    a = f.Read("Events.All[101].Destination");
    // A text that depends on the side answers OutOfRange with 0 when there is none, whereas
    // IsCopEvent simply stays false.
    EXPECT_EQ(a.slot, Slot::OutOfRange);
    EXPECT_EQ(a.number, 0);
    a = f.Read("Events.All[101].IsCopEvent");
    EXPECT_EQ(a.number, 0);
    f.world.localSide = kCopSide;
    ExpectText(f.Read("Events.All[101].Destination"), "copDest", "local cop");
    f.world.localSide = kRacerSide;
    ExpectText(f.Read("Events.All[101].Destination"), "racerDest", "local racer");
    // An event reached through "All" has no place in a list and is number 1. Reached through a
    // tier it takes its index, as the next read shows.
    ExpectInt(f.Read("Events.All[101].Number"), 1, "All number");
    ExpectInt(f.Read("Events.Racer.Tiers[1].Events[3].NodeText"), 3, "list number");
}

// Walks event 101 from locked to unlocked, then to the cop side and to played. The order matters,
// since each step builds on the state left by the ones before.
TEST(EventsDataSourceTest, EventTextsAndLinks)
{
    EventsFixture f;
    GameMode& m = f.world.modes[101];
    m.racerName = 5501;
    m.racerDescription = 5601;
    m.copSpeedwallType = "copWall";
    m.racerSpeedwallType = "racerWall";
    m.copStoryType = "copStory";
    m.racerStoryType = "racerStory";
    m.online = 1;
    ExpectId(f.Read("Events.All[101].Headline"), 1010, "Headline");
    ExpectId(f.Read("Events.All[101].Name"), 1010, "Name");
    ExpectId(f.Read("Events.All[101].Description"), 1011, "Description");
    ExpectId(f.Read("Events.All[101].EventId"), 101, "EventId");
    // While the event is locked its mode stays hidden: description and icon are the locked ones,
    // and the name has no "new" mark.
    ExpectId(f.Read("Events.All[101].GameModeDescription"), 251241, "locked description");
    ExpectId(f.Read("Events.All[101].GameModeIcon"), 559654, "locked icon");
    ExpectId(f.Read("Events.All[101].GameModeIconWithEmpty"), 559654, "locked icon with empty");
    ExpectId(f.Read("Events.All[101].NameWithNew"), 1010, "locked name");
    f.Unlock({101, 201});
    ExpectWide(f.Read("Events.All[101].NameWithNew"), "734439|EVENT_NAME=#1010", "racer new");
    ExpectWide(f.Read("Events.All[201].NameWithNew"), "734440|EVENT_NAME=#2010", "cop new");
    ExpectId(f.Read("Events.All[101].GameModeDescription"), 5601, "racer description");
    ExpectId(f.Read("Events.All[201].GameModeDescription"), 5600, "cop description");
    ExpectId(f.Read("Events.All[101].GameModeName"), 5501, "racer name");
    ExpectId(f.Read("Events.All[201].GameModeName"), 5500, "mode name");
    // A mode name set on the event wins over both names of the mode, here 5999 over the racer name
    // 5501.
    f.world.events[101].ownModeName = 5999;
    ExpectId(f.Read("Events.All[101].GameModeName"), 5999, "own mode name");
    ExpectId(f.Read("Events.All[101].GameModeIcon"), 5700, "mode icon");
    // Without a medal this component shows an empty medal or badge according to side, where
    // GameModeIcon falls back to the icon of the mode.
    ExpectText(f.Read("Events.All[101].GameModeIconWithEmpty"), "no_medal", "no medal");
    ExpectText(f.Read("Events.All[201].GameModeIconWithEmpty"), "no_badge", "no badge");
    f.world.modes[201].icon = 0;
    // An icon of 0 answers null, not a string id of 0.
    EXPECT_EQ(f.Read("Events.All[201].GameModeIcon").slot, Slot::Null);
    ExpectText(f.Read("Events.All[101].PlayIt"), "PlayIt?event=Mission&res_id=101", "PlayIt");
    // Joining and creating need the mode id beside the event id, while PlayIt does with the event
    // alone. For 104 the mode is 77, which shows that it belongs to the event.
    ExpectText(f.Read("Events.All[101].JoinIt"), "QuickJoin?GameModeDefId=66&res_id=101", "JoinIt");
    ExpectText(f.Read("Events.All[104].CreateIt"), "Create?GameModeDefId=77&res_id=104", "CreateIt");
    ExpectText(f.Read("Events.All[101].SpeedwallType"), "racerWall", "racer wall");
    ExpectText(f.Read("Events.All[101].StoryType"), "racerStory", "racer story");
    f.world.events[101].playerVehicles = f.world.playerCop;
    ExpectText(f.Read("Events.All[101].SpeedwallType"), "copWall", "cop wall");
    ExpectText(f.Read("Events.All[101].StoryType"), "copStory", "cop story");
    Answer a = f.Read("Events.All[101].OnlineMode");
    EXPECT_EQ(a.slot, Slot::Bool);
    EXPECT_EQ(a.number, 1);
    a = f.Read("Events.All[101].LobbyMode");
    EXPECT_EQ(a.number, 0);
    a = f.Read("Events.All[101].IsNew");
    EXPECT_EQ(a.number, 1);
    // IsNew goes by the played row: the event is still unlocked and still has no medal.
    f.world.played.insert(101);
    a = f.Read("Events.All[101].IsNew");
    EXPECT_EQ(a.number, 0);
    ExpectInt(f.Read("Events.All[101].LocationCount"), 0, "LocationCount");
    f.world.events[101].weatherIcons = f.world.weather;
    f.world.events[101].weatherIconCount = 2;
    ExpectId(f.Read("Events.All[101].WeatherIcon[2]"), 4402, "weather 2");
    // An icon index outside the list answers id 0, not OutOfRange as an event index does. Index 0
    // is outside too, since counting starts at 1.
    ExpectId(f.Read("Events.All[101].WeatherIcon[3]"), 0, "weather 3");
    ExpectId(f.Read("Events.All[101].WeatherIcon[0]"), 0, "weather 0");
}

// The same medal number has different images and names per side: 1 is "distinction" for a cop and
// "gold" for a racer. A number above 3 is passed on as it is, but shows "no_image" and name id 0.
TEST(EventsDataSourceTest, MedalsImagesNamesAndBestTimes)
{
    const struct
    {
        uint32_t event;
        int32_t side;
        uint32_t medal;
        const char* image;
        uint32_t name;
    } cases[] = {
        {201, kCopSide, 1, "distinction", 565124},  {201, kCopSide, 2, "commendation", 565125},
        {201, kCopSide, 3, "merit", 565126},        {201, kCopSide, 0, "no_image", 0},
        {101, kRacerSide, 1, "gold", 565132},       {101, kRacerSide, 2, "silver", 565133},
        {101, kRacerSide, 3, "bronze", 565134},     {101, kRacerSide, 4, "no_image", 0},
    };
    for (const auto& c : cases)
    {
        EventsFixture f;
        // Needed for the icon reads, as a locked event answers with the locked icon whatever its
        // medal.
        f.Unlock({c.event});
        f.world.medals[{c.event, c.side}] = c.medal;
        const std::string base = "Events.All[" + std::to_string(c.event) + "].";
        ExpectInt(f.Read((base + "Medal").c_str()), c.medal, c.image);
        ExpectText(f.Read((base + "MedalImage").c_str()), c.image, c.image);
        ExpectId(f.Read((base + "MedalName").c_str()), c.name, c.image);
        // Without a medal both icon components answer from the mode or the empty image instead, so
        // that row stops here.
        if (c.medal != 0)
        {
            ExpectText(f.Read((base + "GameModeIcon").c_str()), c.image, c.image);
            ExpectText(f.Read((base + "GameModeIconWithEmpty").c_str()), c.image, c.image);
        }
    }
    EventsFixture f;
    EXPECT_EQ(f.Read("Events.All[101].BestTimeMs").slot, Slot::Null);
    f.world.bestTimes[101] = 61234567;
    const Answer a = f.Read("Events.All[101].BestTimeMs");
    EXPECT_EQ(a.slot, Slot::Int64);
    // Microseconds to milliseconds by whole division: 61234567 / 1000 = 61234, the rest is
    // dropped.
    EXPECT_EQ(a.number, 61234);
}

TEST(EventsDataSourceTest, Recommendations)
{
    // An unplayed event has one pair of texts for both sides when it unlocks no challenges, and a
    // pair per side when it does. A played event with gold has a common pair again, and without
    // gold a pair per side. The challenge count makes no difference there: racer rows with 5 and
    // with 0 give the same ids.
    const struct
    {
        uint32_t event;
        bool played;
        uint32_t medal;
        int32_t challenges;
        uint32_t headline, sentence;
    } cases[] = {
        {101, false, 0, 0, 568445, 568447}, {201, false, 0, 0, 568445, 568447},
        {201, false, 0, 1, 568444, 568449}, {101, false, 0, 2, 568312, 568314},
        {101, true, 1, 0, 568550, 568551},  {201, true, 1, 0, 568550, 568551},
        {201, true, 2, 5, 568443, 568446},  {101, true, 0, 5, 568313, 568315},
        {101, true, 3, 0, 568313, 568315},
    };
    for (const auto& c : cases)
    {
        EventsFixture f;
        if (c.played)
            f.world.played.insert(c.event);
        // The medal goes on the event's own side, because a medal on the other side would not be
        // seen. A stored 0 equals no medal.
        f.world.medals[{c.event, c.event == 201 ? kCopSide : kRacerSide}] = c.medal;
        f.world.lockedChallenges = c.challenges;
        const std::string base = "Events.All[" + std::to_string(c.event) + "].";
        ExpectId(f.Read((base + "RecommendsHeadline").c_str()), c.headline, "headline");
        ExpectId(f.Read((base + "RecommendsSentence1").c_str()), c.sentence, "sentence 1");
        ExpectId(f.Read((base + "RecommendsSentence2").c_str()), 568316, "sentence 2");
        ExpectId(f.Read((base + "RecommendsSentence3").c_str()), 568317, "sentence 3");
    }
}

TEST(EventsDataSourceTest, TierOfAnEventAndPositions)
{
    EventsFixture f;
    Answer a = f.Read("Events.All[104].TierIndex");
    EXPECT_EQ(a.slot, Slot::UInt32);
    EXPECT_EQ(a.number, 2);
    ExpectId(f.Read("Events.All[104].TierName"), 9002, "TierName");
    a = f.Read("Events.All[202].TierIndex");
    EXPECT_EQ(a.number, 1);
    // An event in no tier of its side.
    f.world.events[104].playerVehicles = f.world.playerCop;
    // The vehicle swap makes 104 a cop event, so the cop career is searched. That lists 201 and
    // 202 alone, and the racer tier holding 104 is not considered.
    EXPECT_EQ(f.Read("Events.All[104].TierIndex").slot, Slot::Null);
    EXPECT_EQ(f.Read("Events.All[104].TierName").slot, Slot::Null);

    Event& e = f.world.events[101];
    e.locations = f.world.eventLocations;
    e.locationCount = 2;
    // The locations name triggers 501 to 504, but none exists yet. A trigger that cannot be found
    // gives null, not a position of zero.
    EXPECT_EQ(f.Read("Events.All[101].StartPosition").slot, Slot::Null);
    f.world.triggers[501] = {1, 2, 3, 9};
    f.world.triggers[504] = {-4, 5.5f, 6, 9};
    // The first location's finish. The finish is taken from the last location, trigger 504, so
    // these sevens must not show up in any result.
    f.world.triggers[502] = {7, 7, 7, 7};
    a = f.Read("Events.All[101].StartPosition");
    // Stops the test here if no vector was written, since the components below would mean nothing.
    ASSERT_EQ(a.slot, Slot::Vector3);
    EXPECT_EQ(a.position[0], 1);
    EXPECT_EQ(a.position[1], 2);
    EXPECT_EQ(a.position[2], 3);
    a = f.Read("Events.All[101].FinishPosition");
    ASSERT_EQ(a.slot, Slot::Vector3);
    EXPECT_EQ(a.position[0], -4);
    EXPECT_EQ(a.position[1], 5.5f);
    EXPECT_EQ(a.position[2], 6);
    ExpectInt(f.Read("Events.All[101].LocationCount"), 2, "LocationCount");
    // The road comes from the first location: 601 + 7000000. The second one would give 7000602.
    ExpectId(f.Read("Events.All[101].Stats.RoadName"), 7000601, "RoadName");
}

// Covers the stat components of a racer event, then switches the event to the cop side and adds
// opponents. The number in a stat name counts from 1, and a racer entry goes before the general
// one at the same place.
TEST(EventsDataSourceTest, EventStats)
{
    EventsFixture f;
    GameMode& m = f.world.modes[101];
    m.stats = f.world.generalStats;
    m.statCount = 2;
    m.racerStats = f.world.racerStats;
    m.racerStatCount = 1;
    Event& e = f.world.events[101];
    e.medals[0] = {120, 4, 1, 1000};
    e.medals[1] = {150, 3, 2, 600};
    // Bronze has no entry, so its time, busts and bounty are null. The bounties per position below
    // do not depend on this count, so bronze still reads 100 there.
    e.medalCount = 2;
    e.positionBounty[0] = 300;
    e.positionBounty[1] = 200;
    e.positionBounty[2] = 100;
    e.personalBestBounty = 11;
    e.topLeaderboardBounty = 22;
    e.beatItBounty = 33;
    const struct
    {
        const char* component;
        Slot slot;
        int64_t number;
        const char* text;
    } cases[] = {
        {"StatName1", Slot::StringId, 8101, ""},  // the racer entry is set
        {"StatName2", Slot::StringId, 8002, ""},  // beyond the racer list: the general one
        {"StatName3", Slot::Null, 0, ""},         // beyond both lists
        {"StatName6", Slot::Null, 0, ""},
        {"StatValue1", Slot::Text, 0, "r"},
        {"StatValue2", Slot::Text, 0, "2"},
        {"StatExtraValue1", Slot::Text, 0, "rx"},
        {"StatExtraValue2", Slot::Null, 0, ""},
        {"StatExtraValue3", Slot::Null, 0, ""},
        {"GoldMedalTargetTime", Slot::WideText, 0, "t120000000"},
        {"SilverMedalTargetTime", Slot::WideText, 0, "t150000000"},
        {"BronzeMedalTargetTime", Slot::Null, 0, ""},
        {"GoldMedalTargetBusts", Slot::Int32, 4, ""},
        {"SilverMedalTargetBusts", Slot::Int32, 3, ""},
        {"BronzeMedalTargetBusts", Slot::Null, 0, ""},
        {"GoldMedalTargetPosition", Slot::WideText, 0, "p1"},
        {"SilverMedalTargetPosition", Slot::WideText, 0, "p2"},
        {"GoldMedalBountyReward", Slot::Int32, 1000, ""},
        {"SilverMedalBountyReward", Slot::Int32, 600, ""},
        {"BronzeMedalBountyReward", Slot::Null, 0, ""},
        {"GoldMedalBountyRewardForPosition", Slot::Int32, 300, ""},
        {"SilverMedalBountyRewardForPosition", Slot::Int32, 200, ""},
        {"BronzeMedalBountyRewardForPosition", Slot::Int32, 100, ""},
        {"PersonalBestBountyReward", Slot::Int32, 11, ""},
        {"TopLeaderboardBountyReward", Slot::Int32, 22, ""},
        {"BeatItBountyReward", Slot::Int32, 33, ""},
        {"PlayerVehicle", Slot::StringId, 100901, ""},
        {"TargetVehicle", Slot::Null, 0, ""},
        {"RoadName", Slot::Null, 0, ""},
        {"RacerCount", Slot::Int32, 0, ""},
        {"CopCount", Slot::Int32, 0, ""},
    };
    // Slot, number and text are compared for each row, so a value in the wrong slot fails even if
    // the value itself is right.
    for (const auto& c : cases)
    {
        const std::string path = std::string("Events.All[101].Stats.") + c.component;
        const Answer a = f.Read(path.c_str());
        EXPECT_EQ(a.slot, c.slot) << path;
        EXPECT_EQ(a.number, c.number) << path;
        EXPECT_EQ(a.text, c.text) << path;
    }
    // On the cop side the general list answers.
    e.playerVehicles = f.world.playerCop;
    // The racer entry 8101 is still set but is skipped, since the event is now a cop event.
    ExpectId(f.Read("Events.All[101].Stats.StatName1"), 8001, "cop StatName1");
    ExpectText(f.Read("Events.All[101].Stats.StatExtraValue1"), "x1", "cop extra");
    // Opponents: counted by side, the first one named.
    e.opponentCount = 7;
    // With no vehicles listed there is nothing to sort by side, and the plain opponent count
    // answers.
    ExpectInt(f.Read("Events.All[101].Stats.RacerCount"), 7, "count without entries");
    e.opponentVehicles = f.world.opponents;
    e.opponentVehicleCount = 3;
    // Once vehicles are listed they are counted one by one and the 7 no longer matters: 901 and
    // 902 are racers, 900 is the cop.
    ExpectInt(f.Read("Events.All[101].Stats.RacerCount"), 2, "racers");
    ExpectInt(f.Read("Events.All[101].Stats.CopCount"), 1, "cops");
    ExpectId(f.Read("Events.All[101].Stats.TargetVehicle"), 100900, "TargetVehicle");
}

TEST(EventsDataSourceTest, LocationComponents)
{
    EventsFixture f;
    Answer a = f.Read("Events.Locations[1].Position");
    ASSERT_EQ(a.slot, Slot::Vector3);
    EXPECT_EQ(a.position[0], 1.5f);
    EXPECT_EQ(a.position[1], -2.0f);
    EXPECT_EQ(a.position[2], 3.25f);
    a = f.Read("Events.Locations[1].PositionY");
    EXPECT_EQ(a.slot, Slot::Float);
    EXPECT_EQ(a.value, -2.0f);
    a = f.Read("Events.Locations[1].PositionZ");
    EXPECT_EQ(a.value, 3.25f);
    a = f.Read("Events.Locations[1].PositionX");
    EXPECT_EQ(a.value, 1.5f);
    // Location 32 holds two components, and a position needs all three. PositionX is therefore
    // null as well, although an x would be there.
    EXPECT_EQ(f.Read("Events.Locations[2].Position").slot, Slot::Null);
    EXPECT_EQ(f.Read("Events.Locations[2].PositionX").slot, Slot::Null);
    a = f.Read("Events.Locations[1].UIMainMapCamera");
    EXPECT_EQ(a.slot, Slot::Int64Pair);
    // The digits of the two halves differ, so losing or swapping one of them would change the
    // value. The cast compares the bits without regard to sign.
    EXPECT_EQ(uint64_t(a.number), 0x1122334455667788ull);
    a = f.Read("Events.Locations[1].UIZoomedMapCamera");
    EXPECT_EQ(a.number, 0x99);
    // The id is passed on as stored. Event 105 has no definition, and this read does not need one.
    ExpectId(f.Read("Events.Locations[1].FreedriveEvent"), 105, "FreedriveEvent");
    ExpectInt(f.Read("Events.Locations[1].NumEvents"), 3, "NumEvents");
    a = f.Read("Events.Locations[2].IsCopLocation");
    EXPECT_EQ(a.number, 1);

    a = f.Read("Events.Locations[1].AllEventsLocked");
    EXPECT_EQ(a.slot, Slot::Bool);
    EXPECT_EQ(a.number, 1);
    // Event 201 stays locked, which matters for the aced checks below.
    f.Unlock({101, 104});
    a = f.Read("Events.Locations[1].AllEventsLocked");
    EXPECT_EQ(a.number, 0);
    a = f.Read("Events.Locations[1].AllEventsAced");
    EXPECT_EQ(a.number, 0);
    f.world.medals[{101, kRacerSide}] = 1;
    f.world.medals[{104, kRacerSide}] = 1;
    a = f.Read("Events.Locations[1].AllEventsAced");
    // Two golds are enough for three events, because the locked 201 is left out.
    EXPECT_EQ(a.number, 1);
    // In an online game the question has no answer and reads as OutOfRange. The flag stays on for
    // the rest of the test, and the reads below answer all the same.
    f.world.online = true;
    a = f.Read("Events.Locations[1].AllEventsAced");
    EXPECT_EQ(a.slot, Slot::OutOfRange);
    EXPECT_EQ(a.number, 0);

    // Aced with racer medals whatever the side, over the unlocked events.
    f.Unlock({202});
    f.world.medals[{202, kRacerSide}] = 1;
    ExpectWide(f.Read("Events.Locations[2].ProportionEventsAced"), "729154|EVENTS_ACED=1|TOTAL_EVENTS=1", "cop location");
    // The gold moves to the cop side. The cop location no longer counts it: 0 of 1, with the event
    // itself still in the total.
    f.world.medals[{202, kRacerSide}] = 2;
    f.world.medals[{202, kCopSide}] = 1;
    ExpectWide(f.Read("Events.Locations[2].ProportionEventsAced"), "729154|EVENTS_ACED=0|TOTAL_EVENTS=1", "cop medal");
    // The total is 2, not 3, since it counts the unlocked events alone.
    ExpectWide(f.Read("Events.Locations[1].ProportionEventsAced"), "729154|EVENTS_ACED=2|TOTAL_EVENTS=2", "racer location");

    // Events of one mode: 101 and 201 are mode 66, 104 mode 77.
    ExpectInt(f.Read("Events.Locations[1].EventsByGameModeId[66].NumEvents"), 2, "mode 66");
    ExpectInt(f.Read("Events.Locations[1].EventsByGameModeId[77].NumEvents"), 1, "mode 77");
    // A mode without events here has a count of 0, unlike mode id 0, which is not handled.
    ExpectInt(f.Read("Events.Locations[1].EventsByGameModeId[5].NumEvents"), 0, "mode 5");
    // The index counts within the filtered events: 104 has mode 77 and is skipped, so the second
    // one is 201.
    ExpectId(f.Read("Events.Locations[1].EventsByGameModeId[66].Events[2].EventId"), 201, "second of mode 66");
    // Number is still the place in the location's full list [101, 104, 201], which is 3, not the
    // filtered index 2.
    ExpectInt(f.Read("Events.Locations[1].EventsByGameModeId[66].Events[2].Number"), 3, "its place in the list");
    ExpectInt(f.Read("Events.Locations[1].EventsByGameModeId[77].Events[1].Number"), 2, "mode 77 place");
    // The location's side applies to its events.
    f.world.modes[201].copDestination = "cd";
    f.world.modes[201].racerDestination = "rd";
    // Event 201 has a cop car and would be a cop event through "All". Reached through racer
    // location 31 it takes the location's side and answers with the racer text.
    ExpectText(f.Read("Events.Locations[1].Events[3].Destination"), "rd", "racer location side");
}
} // namespace events_data_source_test
