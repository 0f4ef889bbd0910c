#include "gamelogic/sounds/ambience_sounds.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ui/viewmodels/scoring_test_support.h"

namespace ambience_sounds_test
{
using AmbienceWorld::RoutingPair;

// The reverb road data and the speed sound data laid out in one low block as loaded resources.
class SoundData : public scoring_test::TableBlock
{
public:
    struct Road
    {
        uint32_t id;
        // dayLeft, dayRight, nightLeft, nightRight, dayMiddle, nightMiddle; 0 = no entry.
        uint64_t sounds[6];
    };

    // Builds a 56-byte root whose bytes 48 and 52 hold the address of the records and their count.
    // Each 60-byte record has six 8-byte entries in front and the road id at byte 48, matching
    // ReverbRoadRecord.
    DovResource::THandle ReverbRoads(const std::vector<Road>& roads)
    {
        uint8_t* root = Allocate(56);
        uint8_t* records = Allocate(uint32_t(60 * roads.size()));
        for (size_t i = 0; i < roads.size(); ++i)
        {
            uint8_t* r = records + 60 * i;
            for (int k = 0; k < 6; ++k)
            {
                // A skipped entry keeps its pointer as Allocate left it; the tests on empty
                // entries rely on that reading as null.
                if (roads[i].sounds[k] == 0)
                    continue;
                // The record holds the address of the id and not the id itself, so each 64-bit id
                // gets its own allocation.
                uint8_t* id = Allocate(8);
                Put(id, roads[i].sounds[k]);
                Put(r + 8 * k, Address(id));
                // The entry's second word is not part of the answer. Filling it with a loud value
                // makes a reader that takes it for data, or for the upper half of a pointer, fail
                // visibly.
                Put(r + 8 * k + 4, 0xDEADBEEFu);
            }
            Put(r + 48, roads[i].id);
        }
        Put(root + 48, Address(records));
        Put(root + 52, uint32_t(roads.size()));
        return Handle(root);
    }

    // A speed sound definition {lower, upper, scale, Sound} and the speed data naming it for
    // both edges (the off edge none when `offToo` is false).
    DovResource::THandle SpeedData(float lower, float upper, float scale, uint64_t sound, float base, float sustain,
                                   bool offToo)
    {
        // In each row the fourth number is the byte offset of the value written below and the
        // fifth its size, so the rows and the Put calls must change together. The three floats
        // fill bytes 0 to 11 and the 64-bit id sits at 16, which keeps it 8-byte aligned and
        // leaves 12 to 15 unused.
        const VastrelFieldRecord soundFields[] = {{0x1BB1999F, 5, 1, 0, 4},
                                                  {0x8EAA78AB, 5, 1, 4, 4},
                                                  {0x09E8442C, 5, 1, 8, 4},
                                                  {StringCrc32("Sound"), 4, 1, 16, 8}};
        uint8_t* definitionData = Allocate(24);
        Put(definitionData + 0, lower);
        Put(definitionData + 4, upper);
        Put(definitionData + 8, scale);
        Put(definitionData + 16, sound);
        uint8_t* definition = Instance(Define(soundFields, 4), definitionData);

        // The hashes are the manager's on-edge, off-edge, base volume and sustain factor fields,
        // in that order. The first two values are addresses of a definition instance, the last two
        // floats.
        const VastrelFieldRecord dataFields[] = {{0x6696B91B, 11, 1, 0, 4},
                                                 {0xA1518672, 11, 1, 4, 4},
                                                 {0x20916BE9, 5, 1, 8, 4},
                                                 {0x5895B2EB, 5, 1, 12, 4}};
        uint8_t* data = Allocate(16);
        Put(data + 0, Address(definition));
        // Both edges share one definition, so a test can tell them apart only by when the request
        // comes. An address of 0 stands for an edge without a sound.
        Put(data + 4, offToo ? Address(definition) : 0u);
        Put(data + 8, base);
        Put(data + 12, sustain);
        return Handle(Instance(Define(dataFields, 4), data));
    }

private:
    // Places the definition header and its field records in one allocation, records directly
    // behind the header, and gives the entry the size of both together. The records are copied
    // because the caller's array is a local that ends with SpeedData.
    ResourceEntry* Define(const VastrelFieldRecord* fields, uint32_t count)
    {
        auto* entry = reinterpret_cast<ResourceEntry*>(Allocate(sizeof(ResourceEntry)));
        uint8_t* bytes = Allocate(uint32_t(sizeof(VastrelDefinition) + count * sizeof(VastrelFieldRecord)));
        auto* definition = reinterpret_cast<VastrelDefinition*>(bytes);
        auto* placed = reinterpret_cast<VastrelFieldRecord*>(bytes + sizeof(VastrelDefinition));
        std::memcpy(placed, fields, count * sizeof(VastrelFieldRecord));
        definition->fields = placed;
        definition->fieldCount = int32_t(count);
        entry->data[MAIN] = Address(bytes);
        entry->size[MAIN] = uint32_t(sizeof(VastrelDefinition) + count * sizeof(VastrelFieldRecord));
        return entry;
    }
    // Joins a field layout to its values: fields are looked up through the definition entry, and
    // their offsets count from the data pointer. The returned address serves both as a resource
    // root and as the target of an edge field.
    uint8_t* Instance(ResourceEntry* definition, uint8_t* data)
    {
        uint8_t* r = Allocate(16);
        auto* instance = reinterpret_cast<VastrelInstance*>(r);
        instance->definition = {definition, 0};
        instance->data = data;
        return r;
    }
};

// The world the manager reads, and every sound it asks for.
struct World
{
    struct Request
    {
        std::string requester;
        uint64_t id;
        uint32_t category, word6;
        uint64_t owner;
        float volume;
        int32_t handle;
    };

    bool started = true;
    float weather = 0.0f;
    bool second = false, render = false, night = false, reverbFlag = false, stateFlag = false;
    uint32_t roadId = 0, lanes = 0;
    int32_t lane = -1;
    bool onRoad = true;
    const uint8_t* ambienceRecord = nullptr;
    float speed = 0.0f;
    bool layer5 = false, layer6 = false;
    // A quarter second is exact in binary, so the 1.5 s fade takes exactly six frames with no
    // rounding drift.
    float step = 0.25f;
    bool refuse = false;
    // Holds accepted requests only; a refused one leaves no trace here. Ambience and speed sounds
    // share the list in the order they were asked for.
    std::vector<Request> requests;
    std::vector<int32_t> stopped;
    std::vector<std::pair<int32_t, float>> volumes;
    // The handles the sound manager still holds. Stopping a sound does not take its handle out, so
    // a test clears this list itself to make a sound disappear.
    std::vector<int32_t> queued;
    std::vector<uint32_t> hlList;

    // The link table takes plain function pointers, and a lambda converts to one only if it
    // captures nothing. The lambdas therefore reach their world through this static pointer,
    // returned by reference so that Install and the destructor can set it.
    static World*& Current()
    {
        static World* w = nullptr;
        return w;
    }
    // Sets every link the tests depend on except speedDataNumber, which stays empty because the
    // tests put their speed data straight into the manager. The world must outlive any manager
    // call made after this.
    void Install()
    {
        Current() = this;
        AmbienceWorld::Links& l = AmbienceWorld::GetLinks();
        l.worldStarted = [] { return Current()->started; };
        l.weather = [] { return Current()->weather; };
        l.secondEnvironmentFlag = [] { return Current()->second; };
        l.renderInterfaceFlag = [] { return Current()->render; };
        l.isNight = [] { return Current()->night; };
        // Pair 0 is {10, 20} and pair 1 is {11, 21}, so the owner of a logged request shows which
        // pair the manager chose.
        l.audioRoutingPair = [](uint32_t which) { return RoutingPair{{10u + which, 20u + which}}; };
        l.cameraRoutingPair = [] { return RoutingPair{{77u, 88u}}; };
        l.localRoadElement = [](uint32_t& road, uint32_t& lanes, int32_t& lane)
        {
            road = Current()->roadId;
            lanes = Current()->lanes;
            lane = Current()->lane;
            return Current()->onRoad;
        };
        l.ambienceRecord = [] { return Current()->ambienceRecord; };
        l.hlBundleList = [](uint32_t& count) -> const uint32_t*
        {
            count = uint32_t(Current()->hlList.size());
            return Current()->hlList.empty() ? nullptr : Current()->hlList.data();
        };
        l.raceCarReverbFlag = [] { return Current()->reverbFlag; };
        l.raceCarStateFlag = [] { return Current()->stateFlag; };
        l.localSpeedFraction = [] { return Current()->speed; };
        l.uiHasLayer = [](uint32_t layer) { return layer == 5 ? Current()->layer5 : layer == 6 && Current()->layer6; };
        l.clockStep = [] { return Current()->step; };
        l.requestSound = [](const char* requester, uint64_t id, uint32_t category, uint32_t word6, uint64_t owner,
                            float volume, int32_t word11, uint8_t flag)
        {
            World& w = *Current();
            // These two arguments are checked here for every request, ambience and speed alike, so
            // the single tests need not repeat them.
            EXPECT_EQ(word11, -1);
            EXPECT_EQ(flag, 1);
            if (w.refuse)
                return AmbienceSoundManager::kNoSound;
            // Handles count from 1 by the length of the log: the first request gets 1, the next 2.
            // Clearing the log starts the numbering again.
            const int32_t handle = int32_t(w.requests.size()) + 1;
            w.requests.push_back({requester, id, category, word6, owner, volume, handle});
            w.queued.push_back(handle);
            return handle;
        };
        l.stopSound = [](int32_t handle) { Current()->stopped.push_back(handle); };
        l.setSoundVolume = [](int32_t handle, float v) { Current()->volumes.push_back({handle, v}); };
        l.isSoundInQueue = [](int32_t handle)
        {
            for (int32_t h : Current()->queued)
                if (h == handle)
                    return true;
            return false;
        };
        l.isSoundPlaying = [](int32_t) { return true; };
    }
    // Without the reset the table would still point at functions that read a destroyed World, and
    // the next test to use a link would follow a dangling or null pointer.
    ~World()
    {
        AmbienceWorld::ResetLinks();
        Current() = nullptr;
    }
    // The last volume set on any handle. With none set it answers -1, outside the 0 to 1 range of
    // the ambience volumes, so a check cannot pass by accident. The volume given in a request
    // itself does not count.
    float LastVolume() const { return volumes.empty() ? -1.0f : volumes.back().second; }
};

// Six different ids, so a wrong side or time of day shows up as a wrong value. Their high word is
// 0x10000000, which differs from the 0x01000000 of the overrides.
constexpr uint64_t kDayLeft = 0x1000000000000011ull, kDayRight = 0x1000000000000012ull;
constexpr uint64_t kNightLeft = 0x1000000000000013ull, kNightRight = 0x1000000000000014ull;
constexpr uint64_t kDayMiddle = 0x1000000000000015ull, kNightMiddle = 0x1000000000000016ull;

// The manager is declared last and so destroyed first, while the data its handles refer to and the
// world its links read still exist.
class AmbienceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        world.Install();
        // Construct has to come first: it clears the handles and the load state that the next
        // lines set.
        manager.Construct(nullptr);
        manager.reverbRoadData = data.ReverbRoads(
            {{4400, {kDayLeft, kDayRight, kNightLeft, kNightRight, kDayMiddle, kNightMiddle}},
             {4401, {0, 0, 0, 0, 0x2000000000000001ull, 0}}});
        // State 7 passes over the bundle loading, so the first Load() already runs an update. Lane
        // 3 of six on road 4400 by day makes kDayMiddle the ambience every test begins with.
        manager.loadState = 7;
        world.roadId = 4400;
        world.lanes = 6;
        world.lane = 3;
    }

    SoundData data;
    World world;
    AmbienceSoundManager manager;
};

TEST_F(AmbienceTest, TheSideAndTimeOfDayChooseTheRoadsEntry)
{
    // With six lanes, 2 and 3 are the middle, lower indexes the left (also -1, no lane) and higher
    // ones the right. With five lanes only 2 is expected as middle, so lane 3 is already right.
    // With three or four lanes the middle entry is used whatever the lane, even for -1.
    const struct
    {
        uint32_t lanes;
        int32_t lane;
        bool night;
        uint64_t expected;
    } cases[] = {
        {6, 3, false, kDayMiddle},  {6, 2, true, kNightMiddle}, {6, 1, false, kDayLeft},
        {6, -1, true, kNightLeft},  {6, 4, false, kDayRight},   {6, 5, true, kNightRight},
        {5, 3, false, kDayRight},   {5, 2, false, kDayMiddle},  {5, 0, true, kNightLeft},
        {4, 0, false, kDayMiddle},  {4, 3, true, kNightMiddle}, {3, -1, false, kDayMiddle},
    };
    for (const auto& c : cases)
    {
        world.lanes = c.lanes;
        world.lane = c.lane;
        world.night = c.night;
        // The 7 is no id of any road, so a call that answers true without writing would be
        // noticed.
        uint64_t desired = 7;
        EXPECT_TRUE(manager.RoadAmbience(desired)) << c.lanes << " " << c.lane;
        EXPECT_EQ(desired, c.expected) << c.lanes << " lanes, lane " << c.lane << (c.night ? " night" : " day");
    }
    // No record, no entry, no road: the desired ambience stays.
    uint64_t desired = 7;
    world.roadId = 4402;
    EXPECT_FALSE(manager.RoadAmbience(desired));
    // Road 4401 has a record but only a day middle entry. Lane 0 of six asks for the left one,
    // which shows that an empty side does not fall back to the middle.
    world.roadId = 4401;
    world.lanes = 6;
    world.lane = 0;
    EXPECT_FALSE(manager.RoadAmbience(desired)) << "its left entry is empty";
    world.onRoad = false;
    EXPECT_FALSE(manager.RoadAmbience(desired));
    EXPECT_EQ(desired, 7u);
}

TEST_F(AmbienceTest, RecordsOutsideTheResourceAreNotRead)
{
    manager.reverbRoadData = data.ReverbRoads({{4400, {kDayLeft, 0, 0, 0, kDayMiddle, 0}}});
    uint8_t* root = manager.reverbRoadData.GetData();
    uint64_t desired = 7;
    ASSERT_TRUE(manager.RoadAmbience(desired));
    // A count running past the block, then records placed before it.
    const uint32_t count = 0x10000000;
    // At 60 bytes a record this count needs 0x3C0000000 bytes, more than 32 bits can hold, so the
    // bounds check must cope with the product as well as with the size.
    std::memcpy(root + 52, &count, 4);
    EXPECT_FALSE(manager.RoadAmbience(desired));
    // The count goes back to 1 first, so that the address of the records is the only thing wrong
    // in the second case.
    const uint32_t one = 1, outside = data.Outside();
    std::memcpy(root + 52, &one, 4);
    std::memcpy(root + 48, &outside, 4);
    EXPECT_FALSE(manager.RoadAmbience(desired));
    EXPECT_EQ(desired, kDayMiddle) << "from the first good read";
}

// Middle of a six-lane road into its two leftmost lanes: the old sound fades out over 1.5 s,
// the new one fades in over 1.5 s.
TEST_F(AmbienceTest, ALaneChangeFadesTheOldAmbienceOutAndTheNewOneIn)
{
    // The request and the first fade step fall in the same frame: the fade time starts at 1.5,
    // loses 0.25 at once, and the volume set is 1 - 1.25 x 2/3 = 0.167.
    manager.Load();
    ASSERT_EQ(world.requests.size(), 1u);
    EXPECT_EQ(world.requests[0].requester, "Ambience");
    EXPECT_EQ(world.requests[0].id, kDayMiddle);
    EXPECT_EQ(world.requests[0].category, 5u);
    EXPECT_EQ(world.requests[0].word6, 4u);
    EXPECT_EQ(world.requests[0].owner, uint64_t(10) | (uint64_t(20) << 32));
    EXPECT_EQ(world.requests[0].volume, 1.0f);
    EXPECT_EQ(manager.fadeState, AmbienceSoundManager::kFadingIn);
    EXPECT_EQ(manager.volumeMode, 1u) << "no weather, no second environment flag";
    // Fading in: 1 - F x 2/3 with F = 1.25, 1.0, 0.75, 0.5, 0.25.
    EXPECT_NEAR(world.LastVolume(), 1.0f - 1.25f * 0.6666667f, 1e-5f);
    const float in[] = {1.0f - 1.0f * 0.6666667f, 1.0f - 0.75f * 0.6666667f, 1.0f - 0.5f * 0.6666667f,
                        1.0f - 0.25f * 0.6666667f, 1.0f};
    for (float v : in)
    {
        manager.Load();
        EXPECT_NEAR(world.LastVolume(), v, 1e-5f);
    }
    EXPECT_EQ(manager.fadeState, AmbienceSoundManager::kPlaying);
    // The hold already counts in the frame that ends the fade: 1.1 - 0.25 = 0.85.
    EXPECT_NEAR(manager.holdTime, 0.85f, 1e-6f);

    // Into lane 1 while layer 5 keeps the playing sound held.
    world.layer5 = true;
    world.lane = 1;
    // Lane 1 of six names the left entry. The wanted ambience now differs from the current one, so
    // the fade-out begins in this frame and also takes its first step: 1.25 x 2/3 = 0.833.
    manager.Load();
    EXPECT_EQ(manager.fadeState, AmbienceSoundManager::kFadingOut);
    EXPECT_NEAR(world.LastVolume(), 1.25f * 0.6666667f, 1e-5f);
    for (float f : {1.0f, 0.75f, 0.5f, 0.25f})
    {
        manager.Load();
        EXPECT_NEAR(world.LastVolume(), f * 0.6666667f, 1e-5f);
    }
    EXPECT_TRUE(world.stopped.empty());
    // The sixth fade-out frame brings the time to 0. It stops the sound and clears the current
    // ambience and handle, but asks for nothing new; that waits for a later frame.
    manager.Load();
    ASSERT_EQ(world.stopped.size(), 1u);
    EXPECT_EQ(world.stopped[0], 1);
    EXPECT_EQ(manager.fadeState, AmbienceSoundManager::kIdle);
    EXPECT_EQ(manager.currentAmbience, 0u);
    EXPECT_EQ(manager.ambienceHandle, AmbienceSoundManager::kNoSound);

    // Layer 5 refuses the new request; it goes once the layer is down.
    manager.Load();
    EXPECT_EQ(world.requests.size(), 1u);
    world.layer5 = false;
    manager.Load();
    ASSERT_EQ(world.requests.size(), 2u);
    EXPECT_EQ(world.requests[1].id, kDayLeft);
    EXPECT_EQ(manager.ambienceHandle, 2);
    EXPECT_NEAR(world.LastVolume(), 1.0f - 1.25f * 0.6666667f, 1e-5f);
}

// Without layer 5 the hold runs out after 1.1 s: the sound stops at once and is asked for again.
TEST_F(AmbienceTest, TheHoldRunningOutWithoutLayerFiveRestartsTheAmbience)
{
    // Six frames finish the fade-in and leave 0.85 s of hold.
    for (int i = 0; i < 6; ++i)
        manager.Load();
    ASSERT_EQ(manager.fadeState, AmbienceSoundManager::kPlaying);
    // Holding 0.85, then 0.6, 0.35 and 0.1, then out.
    for (int i = 0; i < 3; ++i)
        manager.Load();
    EXPECT_TRUE(world.stopped.empty());
    EXPECT_NEAR(manager.holdTime, 0.1f, 1e-6f);
    // 0.1 - 0.25 is below 0, so the hold is over. The road still names the same ambience, which is
    // why the next frame asks for kDayMiddle again.
    manager.Load();
    ASSERT_EQ(world.stopped.size(), 1u) << "a fade of 0 stops it in the same frame";
    EXPECT_EQ(manager.fadeState, AmbienceSoundManager::kIdle);
    manager.Load();
    ASSERT_EQ(world.requests.size(), 2u);
    EXPECT_EQ(world.requests[1].id, kDayMiddle);
}

TEST_F(AmbienceTest, WeatherAndSituationsOverrideTheRoad)
{
    uint8_t record[64] = {};
    const uint32_t weatherWord = 0x00A1, reverbWord = 0x00B2, environmentWord = 0x00C3;
    // Bytes 36, 48 and 32 of the record hold the low words of the weather, reverb and environment
    // overrides. The id asked for joins such a word to the fixed high word: 0xA1 becomes
    // 0x01000000000000A1.
    std::memcpy(record + 36, &weatherWord, 4);
    std::memcpy(record + 48, &reverbWord, 4);
    std::memcpy(record + 32, &environmentWord, 4);
    world.ambienceRecord = record;
    const uint64_t high = uint64_t(0x01000000) << 32;

    world.weather = 0.4f;
    // The reverb flag is raised too, so the weather id below also proves that weather comes before
    // the reverb override.
    world.reverbFlag = true;
    manager.Load();
    ASSERT_EQ(world.requests.size(), 1u);
    EXPECT_EQ(world.requests[0].id, high | 0xA1) << "weather wins over every road";
    EXPECT_EQ(world.requests[0].owner, uint64_t(11) | (uint64_t(21) << 32)) << "the further routing pair";
    EXPECT_EQ(manager.volumeMode, 0u) << "weather keeps the full volume";

    // The reverb flag keeps the ambience's own routing; a zero word keeps the road's ambience.
    const struct
    {
        float weather;
        bool reverb, second, render;
        uint32_t reverbWord, environmentWord;
        uint64_t expected;
    } cases[] = {
        {0.0f, true, false, false, reverbWord, environmentWord, high | 0xB2},
        {0.0f, true, true, true, 0, environmentWord, kDayMiddle},
        {0.0f, false, true, true, reverbWord, environmentWord, high | 0xC3},
        {0.0f, false, true, false, reverbWord, environmentWord, kDayMiddle},
        {0.0f, false, true, true, reverbWord, 0, kDayMiddle},
    };
    for (const auto& c : cases)
    {
        // A new manager for each row, because one that already plays an ambience would first fade
        // it out and ask for nothing in this frame.
        AmbienceSoundManager m;
        m.Construct(nullptr);
        m.reverbRoadData = manager.reverbRoadData;
        m.loadState = 7;
        world.weather = c.weather;
        world.reverbFlag = c.reverb;
        world.second = c.second;
        world.render = c.render;
        std::memcpy(record + 48, &c.reverbWord, 4);
        std::memcpy(record + 32, &c.environmentWord, 4);
        world.requests.clear();
        m.Load();
        ASSERT_EQ(world.requests.size(), 1u);
        EXPECT_EQ(world.requests[0].id, c.expected) << c.reverb << c.second << c.render;
    }

    // Disabled: nothing wanted.
    AmbienceSoundManager off;
    off.Construct(nullptr);
    off.loadState = 7;
    off.reverbRoadData = manager.reverbRoadData;
    off.enabled = 0;
    world.requests.clear();
    off.Load();
    EXPECT_TRUE(world.requests.empty());
}

TEST_F(AmbienceTest, InVolumeModeOneTheAmbienceIsSilentFromHalfTopSpeed)
{
    for (int i = 0; i < 6; ++i)
        manager.Load();
    ASSERT_EQ(manager.volumeMode, 1u);
    // The five frames below take 1.25 s, longer than the 0.85 s of hold left. Layer 5 keeps the
    // sound from being stopped and restarted in between.
    world.layer5 = true;
    const struct
    {
        // The volume is 1 - 2 x speed, held at 0 or above: 0.25 gives 0.5, and 0.9 would give -0.8
        // and so gives 0. The last row returns to a low speed to show that the sound becomes
        // audible again without a new request.
        float speed, volume;
    } cases[] = {{0.0f, 1.0f}, {0.25f, 0.5f}, {0.5f, 0.0f}, {0.9f, 0.0f}, {0.1f, 0.8f}};
    for (const auto& c : cases)
    {
        world.speed = c.speed;
        manager.Load();
        EXPECT_NEAR(world.LastVolume(), c.volume, 1e-6f) << c.speed;
    }
}

TEST_F(AmbienceTest, ARefusedRequestIsTriedAgainNextFrame)
{
    world.refuse = true;
    manager.Load();
    // A refusal must leave the state idle and the current ambience 0. If the id were kept, the
    // wanted ambience would look as if it were playing and would never be asked for again.
    EXPECT_EQ(manager.fadeState, AmbienceSoundManager::kIdle);
    EXPECT_EQ(manager.currentAmbience, 0u);
    world.refuse = false;
    manager.Load();
    EXPECT_EQ(world.requests.size(), 1u);
    EXPECT_EQ(manager.currentAmbience, kDayMiddle);
}

TEST_F(AmbienceTest, TheSpeedSoundPlaysOnTheStateFlagsEdges)
{
    world.onRoad = false; // no ambience wanted: the speed sound runs beside an unchanged one
    manager.speedData = data.SpeedData(0.2f, 0.6f, 0.5f, 0x3000000000000007ull, 0.8f, 0.25f, false);
    world.speed = 0.4f;
    // This frame runs with the flag down, matching the previous flag of 0 from Construct, so the
    // rise below is the first edge.
    manager.Load();
    EXPECT_TRUE(world.requests.empty()) << "no edge yet";
    world.stateFlag = true;
    manager.Load();
    ASSERT_EQ(world.requests.size(), 1u);
    const World::Request& r = world.requests[0];
    EXPECT_EQ(r.requester, "Speed");
    EXPECT_EQ(r.id, 0x3000000000000007ull);
    EXPECT_EQ(r.category, 0u);
    EXPECT_EQ(r.word6, 0u);
    EXPECT_EQ(r.owner, uint64_t(77) | (uint64_t(88) << 32)) << "the camera's routing pair";
    // t = (0.4 - 0.2) / 0.4 = 0.5: (0.5 x 0.5 + 1) x 0.8.
    EXPECT_NEAR(r.volume, 1.0f, 1e-6f);
    // The sustained volume is the speed's place in the range times the sustain factor: 0.5 x 0.25
    // = 0.125. The scale and base volume take part only in the starting volume.
    EXPECT_NEAR(manager.speedSoundVolume, 0.125f, 1e-6f);
    EXPECT_EQ(manager.speedSoundHandle, 1);

    // While it is held its volume is the sustain one, and no second sound starts.
    world.stateFlag = false;
    manager.Load();
    EXPECT_EQ(world.requests.size(), 1u);
    ASSERT_FALSE(world.volumes.empty());
    EXPECT_EQ(world.volumes.back().first, 1);
    EXPECT_NEAR(world.volumes.back().second, 0.125f, 1e-6f);

    // Gone from the manager: forgotten; the off edge names no sound here.
    world.queued.clear();
    world.stateFlag = true;
    // One frame both drops handle 1, which the queue no longer holds, and starts the next sound,
    // so the held check has to come before the edge check.
    manager.Load();
    EXPECT_EQ(manager.speedSoundHandle, 2) << "forgotten and started again on the new edge";
    world.queued.clear();
    world.stateFlag = false;
    manager.Load();
    EXPECT_EQ(manager.speedSoundHandle, AmbienceSoundManager::kNoSound);
    EXPECT_EQ(world.requests.size(), 2u) << "no off sound";

    // Below the lower fraction nothing plays.
    world.speed = 0.1f;
    world.stateFlag = true;
    manager.Load();
    EXPECT_EQ(world.requests.size(), 2u);
}

TEST_F(AmbienceTest, TheSpeedSoundPlaysBesideAFadingAmbience)
{
    manager.speedData = data.SpeedData(0.2f, 0.6f, 0.5f, 0x3000000000000009ull, 0.8f, 0.25f, false);
    world.speed = 0.4f;
    manager.Load();
    ASSERT_EQ(world.requests.size(), 1u);
    ASSERT_EQ(manager.fadeState, AmbienceSoundManager::kFadingIn);
    // The flag rises in the second fade-in frame, so the update must reach the speed sound even
    // while it is busy with a fade.
    world.stateFlag = true;
    manager.Load();
    ASSERT_EQ(world.requests.size(), 2u);
    EXPECT_EQ(world.requests[1].requester, "Speed");
    EXPECT_EQ(world.requests[1].id, 0x3000000000000009ull);
}

TEST_F(AmbienceTest, AnEmptySpeedRangePlaysAtFullScale)
{
    // Layer 6 keeps the ambience from being asked for, though the road names one, and lets the
    // speed sound through; the single request below is therefore the speed sound.
    world.layer6 = true;
    // Lower and upper are equal, so (speed - lower) / (upper - lower) would divide 0 by 0. The
    // place in the range counts as 1 instead: (2 x 1 + 1) x 0.5 = 1.5 to start and 1 x 0.5 = 0.5
    // sustained.
    manager.speedData = data.SpeedData(0.3f, 0.3f, 2.0f, 0x3000000000000008ull, 0.5f, 0.5f, true);
    world.speed = 0.3f;
    world.stateFlag = true;
    manager.Load();
    ASSERT_EQ(world.requests.size(), 1u);
    EXPECT_NEAR(world.requests[0].volume, (2.0f * 1.0f + 1.0f) * 0.5f, 1e-6f);
    EXPECT_NEAR(manager.speedSoundVolume, 0.5f, 1e-6f);
}

TEST_F(AmbienceTest, TheLoadWaitsForTheWorldAndAResetStartsItAgain)
{
    AmbienceSoundManager m;
    m.Construct(nullptr);
    world.started = false;
    m.Load();
    m.Load();
    EXPECT_EQ(m.loadState, 0u);
    EXPECT_EQ(m.ambienceHandle, AmbienceSoundManager::kNoSound);
    EXPECT_EQ(m.speedSoundHandle, AmbienceSoundManager::kNoSound);
    EXPECT_EQ(m.enabled, 1);
    // These values imitate a manager in the middle of play, so that each check after Reset proves
    // a member was really set back.
    m.loadState = 7;
    m.ambienceHandle = 4;
    m.currentAmbience = 9;
    m.enabled = 0;
    m.Reset();
    EXPECT_EQ(m.loadState, 0u);
    EXPECT_EQ(m.ambienceHandle, AmbienceSoundManager::kNoSound);
    EXPECT_EQ(m.currentAmbience, 0u);
    EXPECT_EQ(m.enabled, 1);
    EXPECT_TRUE(world.stopped.empty()) << "a reset forgets, it does not stop";
}

TEST(HlBundleSlotsTest, NamesComeFromTheConfigurationsList)
{
    World world;
    world.Install();
    char name[32];
    EXPECT_FALSE(FormatHlBundleName(1, name)) << "no list";
    EXPECT_EQ(name[0], '\0');
    // Bundle numbers count from 1: bundle 1 takes entry 0, here 7, and bundle 2 takes 12. Bundle 3
    // lies past the end, and 0 has no entry before the first, so both must be turned down.
    world.hlList = {7, 12};
    ASSERT_TRUE(FormatHlBundleName(1, name));
    EXPECT_STREQ(name, "GAMELOGIC\\HL_7.BNDL");
    ASSERT_TRUE(FormatHlBundleName(2, name));
    EXPECT_STREQ(name, "GAMELOGIC\\HL_12.BNDL");
    EXPECT_FALSE(FormatHlBundleName(3, name));
    EXPECT_FALSE(FormatHlBundleName(0, name));

    // With a list, bundle 1 is asked for into the current slot and waited on.
    HlBundleSlots asked;
    asked.Construct(nullptr);
    EXPECT_FALSE(asked.Load());
    EXPECT_EQ(asked.state, HlBundleSlots::kWaiting);
    EXPECT_EQ(asked.slots[0].number, 1);
    EXPECT_EQ(asked.slots[1].number, -1);
    // Ends the request by hand, as no loader runs here; the next Load() sees the completed state
    // and moves from waiting to loaded.
    asked.request.state = Contract::StateComplete;
    EXPECT_TRUE(asked.Load()) << "the request has ended";
    EXPECT_EQ(asked.state, HlBundleSlots::kLoaded);
    // Putting the request back to waiting shows that the loaded state answers by itself and no
    // longer looks at the request.
    asked.request.state = Contract::StateWaiting;
    EXPECT_TRUE(asked.Load()) << "loaded once is loaded";

    HlBundleSlots slots;
    world.hlList.clear();
    slots.Construct(nullptr);
    EXPECT_EQ(slots.state, HlBundleSlots::kConstructed);
    EXPECT_EQ(slots.slots[0].number, -1);
    // Load() answers true although no data came, so the load phase is not held up; the current
    // slot keeps number -1 and a null handle, which users of the data must expect.
    EXPECT_TRUE(slots.Load()) << "nothing to load without a list";
    EXPECT_EQ(slots.slots[0].number, -1);
    EXPECT_EQ(slots.GetCurrentData().GetData(), nullptr);
}
} // namespace ambience_sounds_test
