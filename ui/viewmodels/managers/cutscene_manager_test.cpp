/*
 * Plays cutscenes through CutsceneManager against a simulated world and checks what is cast,
 * placed, sent and torn down. SceneBytes builds a binary record, ReadCutsceneScene turns it into a
 * CutsceneScene, and the fixture passes that to PlayCutscene. World answers the manager's Links
 * callbacks from plain fields and records the commands it gets, so a test sets fields, steps
 * Update by hand and reads the records back. After the fixture's Play with autoPlay, the first
 * Update starts the scene, the second reaches kStarted, the third begins playback and later ones
 * advance time. UpdateGroundContacts is a separate pass.
 */
#include "ui/viewmodels/managers/cutscene_manager.h"
#include "ui/viewmodels/managers/cutscene_test_stage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/text/crc.h"
#include "platform/virtual_memory.h"
#include "resource/binding/binding_manager.h"
#include "resource/binding/binding_test_fixture.h"
#include "resource/loader/resource_entry.h"

namespace
{
using namespace DovViewModels;
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

// A scene record as the cutscene bundle stores it: the fixed part, then paths, kinds, models and
// camera ids, each referenced by its byte offset.
struct SceneBytes
{
    // Negative: the scene begins 20 m behind its origin. With the length of 300 the covered
    // distance is 320 m, which both the CurrentDistance and the road spline tests rely on.
    float startOffset = -20.0f;
    float length = 300.0f;
    float duration = 8.0f;
    // The size of this list is also the actor count; Build makes up one path and one model for
    // each entry.
    std::vector<uint32_t> kinds;
    std::vector<uint32_t> cameras;
    uint32_t mode = 1;
    uint8_t paused = 0;
    uint8_t loop = 0;
    uint32_t group = 0x51E7C0DEu;
    // Added to every reference, as the loader moves them.
    uint32_t base = 0;

    // Lays the variable arrays out back to back behind the 96-byte fixed part. Tests patch the
    // result by byte position, so the offsets written here and the ones used in
    // RefusesBrokenRecords must change together.
    std::string Build() const
    {
        std::string b(96, '\0');
        // Grows the buffer on demand, so the arrays can be written without working out the total
        // size first. The final length is therefore exactly the end of the last array written.
        auto put = [&b](size_t at, const void* v, size_t n) {
            if (b.size() < at + n)
                b.resize(at + n, '\0');
            std::memcpy(&b[at], v, n);
        };
        const uint32_t n = uint32_t(kinds.size());
        const uint32_t c = uint32_t(cameras.size());
        // For 3 actors the paths start at 96, kinds at 96 + 24 = 120, models at 120 + 12 = 132 and
        // camera ids at 132 + 24 = 156.
        const uint32_t paths = 96, kindAt = paths + 8 * n, models = kindAt + 4 * n, cameraAt = models + 8 * n;
        // Only the stored references are shifted by base; the data itself stays at the unshifted
        // offsets, so a reader has to subtract the same base to find it.
        const uint32_t pathRef = paths + base, kindRef = kindAt + base, modelRef = models + base,
                       cameraRef = cameraAt + base;
        put(56, &group, 4);
        put(44, &startOffset, 4);
        put(48, &length, 4);
        put(52, &duration, 4);
        put(60, &n, 4);
        put(64, &c, 4);
        put(68, &pathRef, 4);
        put(72, &kindRef, 4);
        put(76, &modelRef, 4);
        put(80, &cameraRef, 4);
        put(84, &mode, 4);
        // These two flags are single bytes at 88 and 90, unlike the four-byte fields before them.
        b[88] = char(paused);
        b[90] = char(loop);
        for (uint32_t i = 0; i < n; ++i)
        {
            // Values carry their slot number, so a test can tell an entry read from the wrong
            // place: slot 2 has path 0x1002 and model 0x7702. Slot 0 gets model 0 to cover an
            // actor without a model of its own.
            const uint64_t path = 0x1000 + i, model = i == 0 ? 0 : 0x7700 + i;
            put(paths + 8 * i, &path, 8);
            put(kindAt + 4 * i, &kinds[i], 4);
            put(models + 8 * i, &model, 8);
        }
        for (uint32_t i = 0; i < c; ++i)
            put(cameraAt + 4 * i, &cameras[i], 4);
        return b;
    }
};

// Passes no base, so the references count from the start of the record, which matches SceneBytes
// with its base left at 0.
bool Read(const std::string& b, CutsceneScene& s)
{
    return ReadCutsceneScene(reinterpret_cast<const uint8_t*>(b.data()), b.size(), s);
}

TEST(CutsceneSceneReader, ReadsEveryField)
{
    SceneBytes in;
    // Three actors put the 64-bit model words at offset 132, which is not a multiple of eight, so
    // the reader also has to cope with a record that is not padded for them.
    in.kinds = {17, 19, 1};
    in.cameras = {71, 72};
    in.mode = 2;
    in.paused = 1;
    in.loop = 1;
    CutsceneScene s;
    ASSERT_TRUE(Read(in.Build(), s));
    EXPECT_FLOAT_EQ(s.startOffset, -20.0f);
    EXPECT_FLOAT_EQ(s.length, 300.0f);
    EXPECT_FLOAT_EQ(s.duration, 8.0f);
    EXPECT_EQ(s.groupId, 0x51E7C0DEu);
    EXPECT_EQ(s.actorCount, 3u);
    EXPECT_EQ(s.kinds[0], 17u);
    EXPECT_EQ(s.kinds[1], 19u);
    EXPECT_EQ(s.kinds[2], 1u);
    EXPECT_EQ(s.paths[0], 0x1000u);
    EXPECT_EQ(s.paths[2], 0x1002u);
    EXPECT_EQ(s.models[0], 0u);
    EXPECT_EQ(s.models[2], 0x7702u);
    EXPECT_EQ(s.cameraIds, (std::vector<uint32_t>{71, 72}));
    EXPECT_EQ(s.placementMode, 2u);
    EXPECT_EQ(s.paused, 1);
    EXPECT_EQ(s.loop, 1);
}

TEST(CutsceneSceneReader, LoadedReferencesAreReadFromTheRecordsAddress)
{
    SceneBytes in;
    in.kinds = {18, 26};
    in.cameras = {9};
    in.base = 0x40000;
    const std::string moved = in.Build();
    CutsceneScene s;
    // With base 0x40000 the path reference is stored as 0x40060; taking the base off gives 0x60 =
    // 96, the offset where Build wrote the paths.
    ASSERT_TRUE(ReadCutsceneScene(reinterpret_cast<const uint8_t*>(moved.data()), moved.size(), s, 0x40000));
    EXPECT_EQ(s.kinds[1], 26u);
    EXPECT_EQ(s.paths[1], 0x1001u);
    EXPECT_EQ(s.models[1], 0x7701u);
    EXPECT_EQ(s.cameraIds, (std::vector<uint32_t>{9}));
    // Read as stored offsets, or from a base past them, the references leave the record.
    EXPECT_FALSE(ReadCutsceneScene(reinterpret_cast<const uint8_t*>(moved.data()), moved.size(), s, 0));
    // The base 0x40100 lies above the stored path reference 0x40060, so the difference would be
    // negative and has to be refused, not wrapped around.
    EXPECT_FALSE(ReadCutsceneScene(reinterpret_cast<const uint8_t*>(moved.data()), moved.size(), s, 0x40100));
    // An empty handle is refused as well, and the scene filled by the successful read above ends
    // up cleared.
    EXPECT_FALSE(ReadLoadedCutsceneScene(DovResource::THandle{}, s));
    EXPECT_EQ(s.actorCount, 0u);
}

TEST(CutsceneSceneReader, RefusesBrokenRecords)
{
    SceneBytes base;
    base.kinds = {17, 19};
    base.cameras = {5};
    const std::string good = base.Build();
    struct Case
    {
        const char* what;
        std::string bytes;
    };
    // Overwrites four bytes in a copy of the good record, so each case differs from a valid one in
    // a single field.
    auto with = [&good](size_t at, uint32_t v) {
        std::string b = good;
        std::memcpy(&b[at], &v, 4);
        return b;
    };
    auto withFloat = [&good](size_t at, float v) {
        std::string b = good;
        std::memcpy(&b[at], &v, 4);
        return b;
    };
    // The good record has 2 actors and 1 camera: paths at 96, kinds at 112, models at 120, camera
    // ids at 136, 140 bytes in all. The kind case points at 136, where 8 bytes would end at 144.
    // The camera count 0x40000001 times 4 is 0x100000004, which is just 4 in 32 bits, so the size
    // check has to be done in wider arithmetic or by division.
    const Case cases[] = {
        {"shorter than the fixed part", good.substr(0, 90)},
        {"cut inside the camera ids", good.substr(0, good.size() - 1)},
        {"65 actors", with(60, 65)},
        {"actor count past the arrays", with(60, 40)},
        {"path reference outside", with(68, 0xFFFFFFF0u)},
        {"kind reference outside", with(72, uint32_t(good.size()) - 4)},
        {"model reference outside", with(76, uint32_t(good.size()))},
        {"camera count wraps the size", with(64, 0x40000001u)},
        {"duration not a number", withFloat(52, std::numeric_limits<float>::quiet_NaN())},
        {"negative duration", withFloat(52, -1.0f)},
        {"infinite length", withFloat(48, std::numeric_limits<float>::infinity())},
        {"infinite start offset", withFloat(44, -std::numeric_limits<float>::infinity())},
    };
    for (const Case& c : cases)
    {
        CutsceneScene s;
        // A non-zero count is put in first, so the check below proves that a refused record resets
        // the scene and leaves no stale actors behind.
        s.actorCount = 9;
        EXPECT_FALSE(Read(c.bytes, s)) << c.what;
        EXPECT_EQ(s.actorCount, 0u) << c.what;
        EXPECT_TRUE(s.cameraIds.empty()) << c.what;
    }
    CutsceneScene s;
    EXPECT_TRUE(Read(good, s));
    EXPECT_FALSE(ReadCutsceneScene(nullptr, 200, s));
    // No actors and no cameras need no references at all.
    SceneBytes empty;
    std::string e = empty.Build();
    const uint32_t wild = 0xFFFFFFFFu;
    // Positions 68 to 80 hold the four array references. With both counts at 0 nothing is read
    // through them, so even 0xFFFFFFFF must be accepted.
    for (size_t at : {68u, 72u, 76u, 80u})
        std::memcpy(&e[at], &wild, 4);
    EXPECT_TRUE(Read(e, s));
    EXPECT_EQ(s.actorCount, 0u);
}

// The world the manager runs in: competitors, a path per actor and records of every command.
struct World
{
    // The defaults describe a world that lets a scene play; tests switch single conditions off to
    // see the manager wait.
    bool worldReady = true;
    bool clockRuns = true;
    float step = 0.5f;
    // Codes 2 and 3 mean the request is still busy; the tests use 0 and 4 as finished states.
    uint32_t bundleState = 2;
    int bundleRequests = 0;
    bool active[8] = {};
    bool cop[8] = {};
    // -1 means there is no local competitor, so no one can be cast for the player's role.
    int32_t local = -1;
    std::vector<std::string> log;
    // Returned by startCamera. The same number must come back from CameraRequest and later in the
    // "end camera" log entry.
    int32_t nextCamera = 40;
    bool worldRunning = true;
    int modelRequests = 0;
    uint32_t modelsState = 0;
    // Competitor k drives car 10 + k; the module's cutscene car is 20 (-1: none).
    int32_t cutsceneCar = 20;
    DovViewModels::CutsceneCarState car;
    // One command to put a car somewhere. A teleport fills toX and speed and leaves fromX at 0; a
    // move fills fromX and toX and leaves speed at 0. Only the x coordinate is kept, which is
    // enough to follow the path.
    struct Placement
    {
        int32_t car;
        bool move;
        float fromX, toX, speed;
    };
    std::vector<Placement> placements;
    // Probes posted (tag, from) and the answers the scene gives back.
    std::vector<std::pair<uint32_t, Vector4>> probes;
    std::vector<DovViewModels::CutsceneGroundContact> contacts;
    struct Spawn
    {
        uint32_t id, modelClass;
        Vector4 at;
    };
    std::vector<Spawn> spawns;
    bool emitterStarts = true;
    // The road ahead: straight from `behind` metres back along the start direction.
    bool routeFound = true;
    float routeExtra = 0.0f;
    // Filled in by findRoute with what the manager asked for; routePoint then uses behind,
    // routeStart and routeDirection, so a route has to be found before points are requested.
    float behind = 0.0f, reach = 0.0f;
    Vector4 routeStart = {}, routeDirection = {};
    // Along its local x at 4 m/s from (1, 2, 3), facing x, for 8 s.
    struct LowPath
    {
        LowPath()
        {
            // The path data links its parts through 32-bit fields, so the block must lie at an
            // address that fits in 32 bits; ordinary heap memory could be cut off by the casts
            // below.
            block = static_cast<uint8_t*>(platform::AllocateLow(kBytes));
            std::memset(block, 0, kBytes);
            ResourceEntry* entry = new (block) ResourceEntry();
            // Layout of the block: the resource entry at 0, the path data at 256, its points at
            // 320, track records from 512 and track keys from 1024.
            path = reinterpret_cast<PathAnimationData*>(block + 256);
            path->Construct();
            entry->data[MAIN] = uint32_t(uintptr_t(path));
            entry->size[MAIN] = 2048;
            handle.entry = entry;
            handle.offset = 0;
            // The first three floats of a point are its position: x runs from 1 to 33 while y = 2
            // and z = 3 stay fixed. Those 32 m in 8 s give 4 m/s, or 2 m for one step of 0.5 s,
            // the figure behind most expected positions here.
            const float points[2][8] = {{1, 2, 3, 32, 32, 0, 0, 0}, {33, 2, 3, 0, 32, 0, 0, 0}};
            path->pointCount = 2;
            path->points = uint32_t(uintptr_t(block + 320));
            std::memcpy(block + 320, points, sizeof points);
            path->pathLength = 32.0f;
            path->duration = 8.0f;
        }
        // Entry, path, points, tracks and keys all live inside the one block, so this single
        // release ends them together.
        ~LowPath() { platform::Release(block, kBytes); }
        // A track of keys (time, value) with flat tangents.
        void AddTrack(const char (&tag)[5], std::vector<std::pair<float, float>> keys)
        {
            // Track records are packed 12 bytes apart and keys 32 bytes apart. The record takes
            // keyAt before the loop moves it on, so it refers to its own first key; the next
            // track's keys then follow directly.
            const uint32_t index = path->trackCount++;
            path->tracks = uint32_t(uintptr_t(block + 512));
            PathAnimationTrack track{PathTrackTag(tag), uint16_t(keys.size()), 0, uint32_t(uintptr_t(block + keyAt))};
            std::memcpy(block + 512 + 12 * index, &track, sizeof track);
            for (const auto& k : keys)
            {
                PathTrackKey key{k.first, k.second, {0, 0}, 1.0f, 0.0f, {0, 0}};
                std::memcpy(block + keyAt, &key, sizeof key);
                keyAt += 32;
            }
        }
        static constexpr uint32_t kBytes = 8192;
        uint8_t* block = nullptr;
        PathAnimationData* path = nullptr;
        DovResource::THandle handle;
        uint32_t keyAt = 1024;
    } path;

    // Fills in the callbacks. The lambdas capture nothing and reach this World through the context
    // pointer, so the World has to outlive each manager linked to it. Several managers may share
    // one World, and its counters then add up over them.
    void Link(CutsceneManager& m)
    {
        CutsceneManager::Links l;
        l.context = this;
        l.worldReady = [](void* c) { return W(c).worldReady; };
        l.clockRuns = [](void* c) { return W(c).clockRuns; };
        l.frameStep = [](void* c) { return W(c).step; };
        l.requestBundle = [](void* c) { ++W(c).bundleRequests; };
        l.bundleRequestState = [](void* c) { return W(c).bundleState; };
        // The range check lets the manager ask about an index such as -1 without reading outside
        // the eight-entry arrays.
        l.isActiveCompetitor = [](void* c, int32_t i) { return i >= 0 && i < 8 && W(c).active[i]; };
        l.isCopCompetitor = [](void* c, int32_t i) { return i >= 0 && i < 8 && W(c).cop[i]; };
        l.localCompetitor = [](void* c) { return W(c).local; };
        l.worldRunning = [](void* c) { return W(c).worldRunning; };
        l.requestModels = [](void* c) { ++W(c).modelRequests; };
        l.modelsRequestState = [](void* c) { return W(c).modelsState; };
        // Every actor's path words name the one loaded path.
        l.carOf = [](void* c, int32_t k) { return k < 0 ? W(c).cutsceneCar : 10 + k; };
        // Reports the same state for whichever car is asked about, and sent values do not change
        // it. A value that differs from world.car is therefore sent again on the next drive call.
        l.carState = [](void* c, int32_t, CutsceneCarState* out) {
            *out = W(c).car;
            return true;
        };
        l.sendCarValue = [](void* c, int32_t car, uint32_t n, float v) {
            W(c).log.push_back("car " + std::to_string(car) + " value " + std::to_string(n) + " " + std::to_string(v));
        };
        l.sendSiren = [](void* c, int32_t car, int32_t on, int32_t second) {
            // The two siren values are written without a space between them, so "siren 11" means
            // on = 1 and second = 1.
            W(c).log.push_back("car " + std::to_string(car) + " siren " + std::to_string(on) + std::to_string(second));
        };
        l.teleportCar = [](void* c, int32_t car, const Matrix44& m, float speed) {
            W(c).placements.push_back({car, false, 0.0f, m.rows[3].x, speed});
        };
        l.moveCar = [](void* c, int32_t car, const Matrix44& from, const Matrix44& to) {
            W(c).placements.push_back({car, true, from.rows[3].x, to.rows[3].x, 0.0f});
        };
        l.findRoute = [](void* c, const Vector4& start, const Vector4& direction, float behind, float reach,
                         float* length) {
            W(c).behind = behind;
            W(c).reach = reach;
            W(c).routeStart = start;
            const float n = std::sqrt(direction.x * direction.x + direction.z * direction.z);
            // Normalised in the ground plane, so distances along the route are in metres even for
            // a direction such as (3, 0, 4), whose length is 5.
            W(c).routeDirection = {direction.x / n, 0.0f, direction.z / n, 0.0f};
            *length = behind + reach + W(c).routeExtra;
            return W(c).routeFound;
        };
        l.routePoint = [](void* c, float d, Vector4* out) {
            const Vector4& s = W(c).routeStart;
            const Vector4& r = W(c).routeDirection;
            // Distance 0 is the far end behind the start. With behind = 20, d = 20 gives the start
            // position itself and d = 23 a point 3 m ahead of it.
            const float k = d - W(c).behind;
            *out = {s.x + k * r.x, s.y, s.z + k * r.z, 1.0f};
            return true;
        };
        l.postGroundProbe = [](void* c, uint32_t tag, const Vector4& from, const Vector4&) {
            W(c).probes.push_back({tag, from});
        };
        l.readGroundContacts = [](void* c, DovViewModels::CutsceneGroundContact* out, uint32_t capacity) {
            // Copies at most as many contacts as the caller has room for and does not consume
            // them, so the same ground answers again on the next pass until a test changes it.
            const uint32_t n = std::min(uint32_t(W(c).contacts.size()), capacity);
            std::copy(W(c).contacts.begin(), W(c).contacts.begin() + n, out);
            return n;
        };
        l.spawnModel = [](void* c, const DovResource::THandle&, uint32_t id, const Matrix44& m, uint32_t k) {
            W(c).spawns.push_back({id, k, m.rows[3]});
        };
        l.removeModel = [](void* c, uint32_t id) { W(c).log.push_back("remove " + std::to_string(id)); };
        l.setModelEffect = [](void* c, uint32_t id) { W(c).log.push_back("effect " + std::to_string(id)); };
        l.placeSmallProp = [](void* c, const Matrix44& m, uint32_t slot, uint32_t type) {
            W(c).log.push_back("small prop " + std::to_string(slot) + " type " + std::to_string(type) + " y " +
                               std::to_string(int(m.rows[3].y)));
        };
        l.startEmitter = [](void* c, const CutsceneActor& a) {
            W(c).log.push_back("emitter " + std::to_string(a.slot));
            // Tells the manager whether the emitter started; the tests here leave it at true.
            return W(c).emitterStarts;
        };
        l.stopEmitter = [](void* c, const CutsceneActor& a) { W(c).log.push_back("stop emitter " + std::to_string(a.slot)); };
        l.resolvePath = [](void* c, uint64_t words, DovResource::THandle* out) {
            // Any non-zero path value resolves to the one shared path, so actors in different
            // slots follow identical motion and differ only in how they are placed.
            if (words == 0 || W(c).path.path == nullptr)
                return false;
            *out = W(c).path.handle;
            return true;
        };
        l.followPlayback = [](void* c, bool f) { W(c).log.push_back(f ? "follow" : "unfollow"); };
        l.startCamera = [](void* c, uint32_t id) {
            W(c).log.push_back("camera " + std::to_string(id));
            return W(c).nextCamera;
        };
        l.endCamera = [](void* c, int32_t r) { W(c).log.push_back("end camera " + std::to_string(r)); };
        l.clearTrafficAround = [](void* c, const Vector4&) { W(c).log.push_back("clear traffic"); };
        l.releaseTraffic = [](void* c) { W(c).log.push_back("release traffic"); };
        l.releaseActor = [](void* c, const CutsceneActor& a) { W(c).log.push_back("release " + std::to_string(a.slot)); };
        m.SetLinks(l);
    }
    static World& W(void* c) { return *static_cast<World*>(c); }
};

class CutsceneManagerTest : public ::testing::Test
{
protected:
    // Takes the manager through its loading steps, so a test begins with it idle and both bundle
    // and models ready. The links are set before the first Update, which already calls them. An
    // Update is needed for each change of bundleState because the state is polled.
    void SetUp() override
    {
        world.Link(*manager);
        manager->Construct(nullptr);
        ASSERT_TRUE(manager->Load());
        // The bundle: requested, busy, then ready.
        manager->Update();
        world.bundleState = 3;
        manager->Update();
        world.bundleState = 0;
        manager->Update();
        // The models: asked for, then in.
        manager->Update();
    }
    // Builds, reads and requests a scene but does not run it; nothing happens until the next
    // Update. The scene is kept in the fixture because the manager receives its address. A failed
    // read returns from this helper only, so the test goes on without a request.
    void Play(const SceneBytes& in, bool autoPlay = true, float startTime = 0.0f)
    {
        ASSERT_TRUE(Read(in.Build(), scene));
        // Ordering keys by competitor index: competitor 2 has key 9 and competitor 3 key 1, so of
        // these two racers 3 is cast first.
        const uint32_t order[8] = {5, 4, 9, 1, 0, 0, 0, 0};
        // The direction (3, 0, 4) is deliberately not of unit length: it normalises to (0.6, 0,
        // 0.8), which makes the expected coordinates easy to work out by hand.
        manager->PlayCutscene(&scene, {10.0f, 0.0f, 5.0f, 1.0f}, {3.0f, 0.0f, 4.0f, 0.0f}, order, autoPlay, startTime);
    }
    void Run(int updates)
    {
        for (int i = 0; i < updates; ++i)
            manager->Update();
    }

    // Declared before the manager so that it is destroyed after it; the links hold a pointer to
    // this object.
    World world;
    CutsceneScene scene;
    std::unique_ptr<CutsceneManager> manager = std::make_unique<CutsceneManager>();
};

TEST_F(CutsceneManagerTest, BundleIsRequestedOnceAndWaitedFor)
{
    EXPECT_EQ(world.bundleRequests, 1);
    EXPECT_TRUE(manager->BundleReady());
    CutsceneManager fresh;
    world.Link(fresh);
    fresh.Construct(nullptr);
    world.bundleState = 2;
    SceneBytes in;
    in.kinds = {1};
    Play(in);
    // Passes no ordering keys at all, which must be accepted as well.
    fresh.PlayCutscene(&scene, {}, {0, 0, 1, 0}, nullptr, true, 0.0f);
    for (int i = 0; i < 4; ++i)
        fresh.Update();
    EXPECT_FALSE(fresh.BundleReady());
    EXPECT_EQ(fresh.State(), CutsceneManager::kIdle) << "nothing plays before the bundle";
    // One request came from the fixture's manager and one from this fresh one, since both count in
    // the same World. Four updates while busy added no more.
    EXPECT_EQ(world.bundleRequests, 2);
    // State 3 is still busy; any other state means the request is done.
    world.bundleState = 3;
    fresh.Update();
    EXPECT_FALSE(fresh.BundleReady());
    world.bundleState = 4;
    fresh.Update();
    EXPECT_TRUE(fresh.BundleReady());
    EXPECT_EQ(world.bundleRequests, 2);
}

TEST_F(CutsceneManagerTest, CastsCompetitorsByRoleAndOrder)
{
    // 0 the local racer, 1 a cop, 2 and 3 racers (3 has the lower key), 4 an inactive cop.
    world.active[0] = world.active[1] = world.active[2] = world.active[3] = true;
    world.cop[1] = world.cop[4] = true;
    world.local = 0;
    SceneBytes in;
    // The list index is the slot. There are more entries for the player, cop and racer roles than
    // competitors to fill them, so the test shows what happens to the ones left over.
    in.kinds = {19, 17, 17, 18, 18, 19, 19, 1, 2, 26, 28, 27, 31, 12, 22, 29, 30};
    in.cameras = {7};
    Play(in);
    Run(2);
    ASSERT_EQ(manager->State(), CutsceneManager::kStarted);
    struct Row
    {
        uint32_t slot;
        uint32_t kind; // 0: no actor
        int32_t competitor;
    };
    // Slot 0 gets racer 3 for its lower key and slot 5 gets racer 2. Slot 4 finds no cop left
    // because competitor 4 is inactive, and slot 6 no third racer, so both turn generic. A second
    // player entry and the kinds 2 and 31 produce no actor.
    const Row rows[] = {{0, 19, 3}, {1, 17, 0}, {2, 0, 0},  {3, 18, 1},  {4, 18, -2}, {5, 19, 2},
                        {6, 19, -2}, {7, 1, -1}, {8, 0, 0}, {9, 26, -1}, {10, 28, -1}, {11, 27, -1},
                        {12, 0, 0},  {13, 12, -1}, {14, 22, -1}, {15, 29, -1}, {16, 30, -1}};
    for (const Row& r : rows)
    {
        const CutsceneActor* a = manager->Actor(r.slot);
        if (r.kind == 0)
        {
            EXPECT_EQ(a, nullptr) << r.slot;
            continue;
        }
        ASSERT_NE(a, nullptr) << r.slot;
        EXPECT_EQ(a->kind, r.kind) << r.slot;
        EXPECT_EQ(a->slot, r.slot);
        EXPECT_EQ(a->path, 0x1000u + r.slot);
        // -2: no competitor of the role was left, so the actor is a generic one.
        if (r.competitor == -2)
            EXPECT_NE(a, manager->CarActor(r.kind, 2)) << r.slot;
        else
            EXPECT_EQ(a->competitor, r.competitor) << r.slot;
    }
    // Generic actors are counted apart from car actors: two of the seven car-like actors are
    // generic, which leaves five.
    EXPECT_EQ(manager->CarActorCount(), 5u);
    EXPECT_EQ(manager->GenericActorCount(), 2u);
    EXPECT_EQ(manager->GenericActor(0), manager->Actor(4));
    EXPECT_EQ(manager->GenericActor(1), manager->Actor(6));
    // This is an index among the car actors, not a slot: the player sits in slot 1 but has index
    // 0.
    EXPECT_EQ(manager->FirstPlayerCarActor(), 0) << "the player's car is cast first";
    EXPECT_EQ(manager->CarActor(17, 0), manager->Actor(1));
    EXPECT_EQ(manager->CarActor(19, 1), manager->Actor(5));
    EXPECT_EQ(manager->CarActor(19, 2), nullptr);
    EXPECT_EQ(manager->CameraActor(0), manager->Actor(7));
    EXPECT_EQ(manager->CameraActor(1), nullptr);
    // Partner numbers are not slots either. Slots 9 and 10 belong together, and both carry 0 as
    // the first pair.
    EXPECT_EQ(manager->Actor(9)->partner, 0);
    EXPECT_EQ(manager->Actor(10)->partner, 0);
    EXPECT_EQ(manager->Actor(9)->model, 0x7709u);
    for (uint32_t slot : {0u, 1u, 3u, 5u, 11u})
        EXPECT_EQ(manager->Actor(slot)->placeCar, 1) << slot;
    // Slots run from 0 to 63; the first number past them gives null.
    EXPECT_EQ(manager->Actor(64), nullptr);
}

TEST_F(CutsceneManagerTest, PlaysToTheEndAndTearsDown)
{
    world.active[0] = true;
    world.local = 0;
    SceneBytes in;
    in.kinds = {1, 17};
    in.cameras = {70, 71};
    // With steps of 0.5 the time goes 0, 0.5, 1.0 and then past the end, so the scene has two full
    // playing steps and ends on the third.
    in.duration = 1.2f;
    Play(in);
    Run(2);
    EXPECT_TRUE(world.log.empty());
    // The third update enters playback. Following and the camera start here and not during set-up,
    // which is why the log was still empty after two updates.
    Run(1);
    EXPECT_EQ(manager->State(), CutsceneManager::kPlaying);
    EXPECT_EQ(world.log, (std::vector<std::string>{"follow", "camera 70"})) << "player car actor 0 picks entry 0";
    EXPECT_EQ(manager->CameraRequest(), 40);
    world.log.clear();
    Run(1);
    EXPECT_FLOAT_EQ(manager->Time(), 0.5f);
    EXPECT_TRUE(manager->IsPlaying());
    Run(1);
    EXPECT_FLOAT_EQ(manager->Time(), 1.0f);
    EXPECT_EQ(world.log, (std::vector<std::string>{"clear traffic", "clear traffic"}));
    world.log.clear();
    Run(1); // 1.5 is past 1.2: the scene ends.
    EXPECT_TRUE(manager->JustEnded());
    EXPECT_EQ(manager->State(), CutsceneManager::kIdle);
    EXPECT_EQ(manager->Current(), nullptr);
    // The teardown order matters to the receivers: traffic first, then the actors by slot, then
    // the follow mode, and the camera last, identified by the request number that startCamera
    // returned.
    EXPECT_EQ(world.log, (std::vector<std::string>{"release traffic", "release 0", "release 1", "unfollow",
                                                   "end camera 40"}));
    EXPECT_EQ(manager->Actor(0), nullptr);
    // JustEnded holds for a single update, so whoever reacts to the end has to look at it each
    // frame.
    Run(1);
    EXPECT_FALSE(manager->JustEnded());
    EXPECT_EQ(manager->State(), CutsceneManager::kIdle) << "the request was cleared at the end";
}

TEST_F(CutsceneManagerTest, CameraEntryFollowsThePlayersCarActor)
{
    world.active[2] = world.active[5] = true;
    world.local = 5;
    SceneBytes in;
    in.kinds = {19, 17};
    in.cameras = {80, 81, 82};
    Play(in);
    Run(3);
    // Racer 2 is car actor 0... the player's car is cast first, so it is car actor 0 too.
    EXPECT_EQ(world.log.back(), "camera 80");
    // Without camera ids no switch is made.
    manager->StopCutscene();
    // A stop takes effect in the next Update. The old scene is torn down here, before the
    // fixture's scene is filled again, and its teardown entries are cleared from the log below.
    Run(1);
    world.log.clear();
    SceneBytes none;
    none.kinds = {17};
    Play(none);
    Run(3);
    EXPECT_EQ(world.log, (std::vector<std::string>{"follow"}));
    EXPECT_EQ(manager->CameraRequest(), -1);
}

TEST_F(CutsceneManagerTest, WaitsInStartedWithoutAutoPlayAndHoldsWhilePaused)
{
    SceneBytes in;
    in.kinds = {1};
    Play(in, false);
    // Five updates would be enough to play for two steps; without autoPlay the scene stays in the
    // state it reaches after two.
    Run(5);
    EXPECT_EQ(manager->State(), CutsceneManager::kStarted);
    manager->StopCutscene();
    Run(1);
    EXPECT_TRUE(manager->JustEnded());
    SceneBytes held;
    held.kinds = {1};
    held.paused = 1;
    // Playback starts at 2 s. The third update gets there and the remaining three must not add
    // their steps.
    Play(held, true, 2.0f);
    Run(6);
    EXPECT_EQ(manager->State(), CutsceneManager::kPlaying);
    EXPECT_FLOAT_EQ(manager->Time(), 2.0f) << "a paused scene does not advance by itself";
}

TEST_F(CutsceneManagerTest, NothingMovesUntilTheWorldAndClockRun)
{
    SceneBytes in;
    in.kinds = {1};
    Play(in);
    // The request is kept while the world or the clock is not ready, not dropped: the same Play
    // succeeds further down without being repeated.
    world.worldReady = false;
    Run(3);
    EXPECT_EQ(manager->State(), CutsceneManager::kIdle);
    world.worldReady = true;
    world.clockRuns = false;
    Run(3);
    EXPECT_EQ(manager->State(), CutsceneManager::kIdle);
    world.clockRuns = true;
    // Three updates reach playback and the fourth adds one step. A time of 0.5 shows that the six
    // updates spent waiting were not counted.
    Run(4);
    EXPECT_FLOAT_EQ(manager->Time(), 0.5f);
}

TEST_F(CutsceneManagerTest, LoopingSceneRestartsUntilStopped)
{
    SceneBytes in;
    in.kinds = {1};
    in.duration = 1.0f;
    in.loop = 1;
    Play(in, true, 0.25f);
    Run(3);
    EXPECT_FLOAT_EQ(manager->Time(), 0.25f);
    Run(1);
    EXPECT_FLOAT_EQ(manager->Time(), 0.75f);
    Run(1); // 1.25 is past the end: clamped to 1, then back to the start time.
    EXPECT_FLOAT_EQ(manager->Time(), 0.25f);
    // From 0.25 the scene wraps on every second update, so twenty updates cover ten restarts, none
    // of which may report an end.
    for (int i = 0; i < 20; ++i)
    {
        manager->Update();
        ASSERT_FALSE(manager->JustEnded());
    }
    manager->StopCutscene();
    Run(1);
    EXPECT_TRUE(manager->JustEnded());
}

TEST_F(CutsceneManagerTest, SyncJumpsAheadButNeverBack)
{
    world.active[1] = true;
    SceneBytes in;
    in.kinds = {19};
    in.duration = 10.0f;
    // The start time of 1 s takes part in the sync sum: target = sync time - start time + current
    // time. The sync time is given in microseconds, the others in seconds.
    Play(in, true, 1.0f);
    Run(3);
    Run(1);
    EXPECT_FLOAT_EQ(manager->Time(), 1.5f);
    manager->Actor(0);
    // Ahead: s = 4.0 - 1.0 + 1.5 = 4.5 > 2.0.
    manager->SyncToTime(4000000);
    EXPECT_EQ(manager->SyncStateNow(), uint32_t(CutsceneManager::kSyncPending));
    manager->SyncToTime(9000000);
    Run(1);
    EXPECT_FLOAT_EQ(manager->Time(), 4.5f) << "a second sync while one is pending is ignored";
    EXPECT_EQ(manager->SyncStateNow(), uint32_t(CutsceneManager::kSynced));
    // A jump would drag a moving car across the world, so it asks for the car to be put down
    // afresh. No contacts pass runs in this test, so the flag is still set.
    EXPECT_EQ(manager->Actor(0)->placeCar, 1);
    // Behind: s = 1.0 - 1.0 + 4.5 = 4.5 < 5.0, the scene keeps its own time.
    manager->SyncToTime(1000000);
    Run(1);
    EXPECT_FLOAT_EQ(manager->Time(), 5.0f);
    EXPECT_EQ(manager->SyncStateNow(), uint32_t(CutsceneManager::kSyncNone));
    // Far ahead: limited to duration - 2 steps = 9.
    manager->SyncToTime(100000000);
    Run(1);
    EXPECT_FLOAT_EQ(manager->Time(), 9.0f);
}

TEST_F(CutsceneManagerTest, SyncIsRefusedWhenNotPlaying)
{
    manager->SyncToTime(5);
    EXPECT_EQ(manager->SyncStateNow(), uint32_t(CutsceneManager::kSyncNone));
}

TEST_F(CutsceneManagerTest, WorldPlacementIsLaidOnTheOrigin)
{
    SceneBytes in;
    in.kinds = {1};
    Play(in);
    const Matrix44& o = manager->Origin();
    // Rows are right, up, forward and position. Forward is (0.6, 0, 0.8), and right = up x forward
    // = (0.8, 0, -0.6).
    const float expectedOrigin[4][4] = {{0.8f, 0, -0.6f, 0}, {0, 1, 0, 0}, {0.6f, 0, 0.8f, 0}, {10, 0, 5, 1}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR((&o.rows[r].x)[c], expectedOrigin[r][c], 1e-6f) << r << "," << c;
    Run(2);
    // The path begins at local (1, 2, 3): x = 10 + 0.8 * 1 + 0.6 * 3 = 12.6 and z = 5 - 0.6 * 1 +
    // 0.8 * 3 = 6.8. The path faces its local x, which becomes (0.8, 0, -0.6) in the forward row.
    const float expected[4][4] = {{-0.6f, 0, -0.8f, 0}, {0, 1, 0, 0}, {0.8f, 0, -0.6f, 0}, {12.6f, 2, 6.8f, 1}};
    const Matrix44 m = manager->Actor(0)->current;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR((&m.rows[r].x)[c], expected[r][c], 1e-5f) << r << "," << c;
    EXPECT_FLOAT_EQ(manager->Actor(0)->SpeedInMph(), 0.0f) << "no step taken yet";
    // One update enters playback and one moves 2 m along (0.8, 0, -0.6), so x grows by 1.6 and z
    // shrinks by 1.2. The speed is 2 m / 0.5 s = 4 m/s, or about 8.948 mph.
    Run(2);
    // 2 m along the origin's forward in half a second.
    EXPECT_NEAR(manager->Actor(0)->SpeedInMph(), 8.9477452f, 1e-4f);
    EXPECT_NEAR(manager->Actor(0)->current.rows[3].x, 12.6f + 1.6f, 1e-5f);
    EXPECT_NEAR(manager->Actor(0)->current.rows[3].z, 6.8f - 1.2f, 1e-5f);
}

// A helicopter moves its partner with it each frame (the partner takes no second update of its
// own) and keeps the partner's position, its own last transform and its velocity.
TEST_F(CutsceneManagerTest, AHelicopterMovesItsPartnerAndKeepsItsVelocity)
{
    SceneBytes in;
    in.kinds = {26, 28};
    Play(in);
    Run(2);
    Run(2);
    const CutsceneActor* helicopter = manager->Actor(0);
    const CutsceneActor* partner = manager->Actor(1);
    ASSERT_NE(helicopter, nullptr);
    ASSERT_NE(partner, nullptr);
    // The 0 is the pair's number, as in the casting test, although the partner itself is in slot
    // 1.
    ASSERT_EQ(helicopter->partner, 0);
    // Both follow the same path from the origin: 2 m along its forward in half a second.
    EXPECT_NEAR(partner->current.rows[3].x, 12.6f + 1.6f, 1e-5f);
    EXPECT_NEAR(partner->current.rows[3].z, 6.8f - 1.2f, 1e-5f);
    EXPECT_NEAR(partner->SpeedInMph(), 8.9477452f, 1e-4f) << "one step a frame";
    // Compared for exact equality because these are copies and not recomputed values.
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ((&helicopter->partnerPosition.x)[c], (&partner->current.rows[3].x)[c]) << c;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ((&helicopter->lastTransform.rows[r].x)[c], (&helicopter->previous.rows[r].x)[c]);
    // Velocity is the step divided by its time: (1.6, 0, -1.2) / 0.5 = (3.2, 0, -2.4) m/s.
    EXPECT_NEAR(helicopter->velocity.x, 3.2f, 1e-4f);
    EXPECT_NEAR(helicopter->velocity.y, 0.0f, 1e-4f);
    EXPECT_NEAR(helicopter->velocity.z, -2.4f, 1e-4f);
    EXPECT_EQ(helicopter->velocity.w, 0.0f);
}

TEST_F(CutsceneManagerTest, OtherPlacementModesLeaveIdentity)
{
    SceneBytes in;
    in.kinds = {1};
    // A mode other than the two used elsewhere in these tests. The scene still plays, but the path
    // is not applied, so the position stays at x = 0 where the path alone would give at least 1.
    in.mode = 7;
    Play(in);
    Run(4);
    const Matrix44 m = manager->Actor(0)->current;
    EXPECT_FLOAT_EQ(m.rows[0].x, 1.0f);
    EXPECT_FLOAT_EQ(m.rows[2].z, 1.0f);
    EXPECT_FLOAT_EQ(m.rows[3].x, 0.0f);
    EXPECT_FLOAT_EQ(m.rows[3].w, 1.0f);
}

TEST_F(CutsceneManagerTest, CompetitorTransformAndDistance)
{
    world.active[3] = true;
    SceneBytes in;
    in.kinds = {19};
    Play(in);
    // The request alone casts nobody: until updates run, distance is 0 and the competitor has no
    // transform to give.
    EXPECT_FLOAT_EQ(manager->CurrentDistance(), 0.0f);
    EXPECT_FLOAT_EQ(manager->GetCompetitorActorTransform(3).rows[3].x, 0.0f);
    // Three updates to enter playback and four steps of 0.5 s give the 2 s checked next.
    Run(7);
    EXPECT_FLOAT_EQ(manager->Time(), 2.0f);
    EXPECT_FLOAT_EQ(manager->CurrentDistance(), 80.0f) << "(300 + 20) x 2 / 8";
    // Height is a handy marker here: the path lies at y = 2 over an origin at y = 0, while the
    // identity returned for a missing actor has y = 0.
    EXPECT_FLOAT_EQ(manager->GetCompetitorActorTransform(3).rows[3].y, 2.0f);
    EXPECT_FLOAT_EQ(manager->GetCompetitorActorTransform(4).rows[3].y, 0.0f);
    EXPECT_FLOAT_EQ(manager->GetCompetitorActorTransform(4).rows[1].y, 1.0f) << "identity for none";
    EXPECT_FLOAT_EQ(manager->FirstCarTransform(19).rows[3].y, 2.0f);
    EXPECT_FLOAT_EQ(manager->FirstCarTransform(18).rows[3].y, 0.0f);
    // Release in the middle of playback must drop actors and scene together, so that the distance
    // does not use a scene that is gone.
    manager->Release();
    EXPECT_EQ(manager->Actor(0), nullptr);
    EXPECT_FLOAT_EQ(manager->CurrentDistance(), 0.0f);
}

TEST(CutsceneBinding, RegistersTypesRootAndGetters)
{
    BindingTest::Registry r;
    auto manager = std::make_unique<CutsceneManager>();
    // Construct registers types, properties and root object with the registry it is given. The
    // fixture passes null, so the other tests run without any binding.
    manager->Construct(&r.manager);
    using T = DovBinding::EBindingValueType;
    struct Row
    {
        const char* type;
        const char* property;
        int32_t count;
        T code;
        uint32_t arity;
        const char* description;
        const char* element;
    };
    // Arity 2 marks the getters that also take an index, and count is the number of indices: 8 for
    // each role and 64 for actors, matching the number of slots.
    const Row rows[] = {
        {"CutsceneManager", "FirstRacerTransform", 1, T::Matrix44, 1, "Transform of the first racer.", nullptr},
        {"CutsceneManager", "FirstCopTransform", 1, T::Matrix44, 1, "Transform of the first cop.", nullptr},
        {"CutsceneManager", "PlayerTransform", 1, T::Matrix44, 1, "Transform of the player.", nullptr},
        {"CutsceneManager", "CurrentTime", 1, T::Float, 1, "Current time through the cutscene.", nullptr},
        {"CutsceneManager", "CurrentDistance", 1, T::Float, 1, "Current distance through the cutscene.", nullptr},
        {"CutsceneManager", "Racer", 8, T::ObjectReference, 2, "Get a racer actor", "CutsceneActor"},
        {"CutsceneManager", "Cop", 8, T::ObjectReference, 2, "Get a cop actor", "CutsceneActor"},
        {"CutsceneManager", "Camera", 8, T::ObjectReference, 2, "Get a camera actor", "CutsceneActor"},
        {"CutsceneManager", "Actor", 64, T::ObjectReference, 2, "Get an actor", "CutsceneActor"},
        {"CutsceneActor", "SpeedInMPH", 1, T::Float, 1, "Actor speed", nullptr},
        {"CutsceneActor", "Position", 1, T::Vector3, 1, "Actor position", nullptr},
        {"CutsceneActor", "Transform", 1, T::Matrix44, 1, "Actor transform", nullptr},
    };
    for (const Row& row : rows)
    {
        const DovBinding::BindingTypeRecord* t = r.manager.FindType(StringCrc32(row.type));
        ASSERT_NE(t, nullptr) << row.type;
        const auto* p = DovBinding::BindingManager::FindProperty(t, StringCrc32(row.property));
        ASSERT_NE(p, nullptr) << row.property;
        EXPECT_EQ(int32_t(p->count), row.count) << row.property;
        EXPECT_EQ(p->valueCode, row.code) << row.property;
        EXPECT_EQ(p->arity, row.arity) << row.property;
        EXPECT_STREQ(p->description, row.description) << row.property;
        // Only object references name an element type; the plain values have nothing to check
        // here.
        if (row.element != nullptr)
        {
            ASSERT_NE(p->referencedType, nullptr) << row.property;
            EXPECT_STREQ(p->referencedType->name, row.element);
        }
    }
    EXPECT_STREQ(r.manager.FindType(StringCrc32("CutsceneManager"))->description, "Manager that handles cutscenes");
    EXPECT_STREQ(r.manager.FindType(StringCrc32("CutsceneActor"))->description, "A cutscene actor");
    const DovBinding::BindingObjectRecord* root = r.manager.FindObject(StringCrc32("Cutscene"));
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->description, "Data about the current cutscene");

    // Idle: identity transforms, distance 0, no actors.
    const auto* type = r.manager.FindType(StringCrc32("CutsceneManager"));
    const auto* first = DovBinding::BindingManager::FindProperty(type, StringCrc32("FirstRacerTransform"));
    Matrix44 m = {};
    // Called through the registry and not directly, so the location stored at registration is
    // tested too, not just the method behind it.
    ASSERT_TRUE(r.manager.CallGetter(manager.get(), &m, first->arity, first->location, 0));
    EXPECT_FLOAT_EQ(m.rows[0].x, 1.0f);
    EXPECT_FLOAT_EQ(m.rows[3].w, 1.0f);
    const auto* distance = DovBinding::BindingManager::FindProperty(type, StringCrc32("CurrentDistance"));
    // Starts at -1 so that a getter which writes nothing cannot pass for one that returns 0.
    float d = -1.0f;
    ASSERT_TRUE(r.manager.CallGetter(manager.get(), &d, distance->arity, distance->location, 0));
    EXPECT_EQ(d, 0.0f);
    const auto* actor = DovBinding::BindingManager::FindProperty(type, StringCrc32("Actor"));
    const CutsceneActor* out = nullptr;
    // With no actor to hand out, an indexed getter reports failure instead of delivering a null
    // reference.
    EXPECT_FALSE(r.manager.CallGetter(manager.get(), &out, actor->arity, actor->location, 1));

    // Playing: each transform getter gives its own role's first car actor.
    CutsceneScene scene;
    DovViewModels::CutsceneTestStage::Play(*manager, &scene);
    // Each role gets its own x position, so a property wired to another role's getter would show
    // the wrong number.
    const struct
    {
        uint32_t kind;
        const char* property;
        float x;
    } roles[] = {{19, "FirstRacerTransform", 3.0f}, {18, "FirstCopTransform", 5.0f}, {17, "PlayerTransform", 7.0f}};
    uint32_t slot = 0;
    for (const auto& role : roles)
    {
        Matrix44 at = {};
        at.rows[0].x = at.rows[1].y = at.rows[2].z = 1.0f;
        at.rows[3] = {role.x, 0.0f, 0.0f, 1.0f};
        DovViewModels::CutsceneTestStage::AddActor(*manager, slot, role.kind, int32_t(slot) + 1, at);
        ++slot;
    }
    for (const auto& role : roles)
    {
        const auto* getter = DovBinding::BindingManager::FindProperty(type, StringCrc32(role.property));
        ASSERT_NE(getter, nullptr) << role.property;
        Matrix44 got = {};
        ASSERT_TRUE(r.manager.CallGetter(manager.get(), &got, getter->arity, getter->location, 0)) << role.property;
        EXPECT_FLOAT_EQ(got.rows[3].x, role.x) << role.property;
    }
    // Ends the staged scene while the local CutsceneScene still exists; it is declared after the
    // manager and so is destroyed first.
    DovViewModels::CutsceneTestStage::Stop(*manager);
}

TEST(CutsceneCarTracks, ClampsAndSendsOnlyChanges)
{
    struct Tracks
    {
        std::vector<std::pair<std::string, float>> values;
        // Stands in for the path's track lookup. It returns false for a track that is not in the
        // list and leaves the output alone, so the reader has to fall back to its own default.
        static bool Get(void* c, uint32_t tag, float* out)
        {
            for (const auto& v : static_cast<Tracks*>(c)->values)
            {
                uint32_t t = 0;
                std::memcpy(&t, v.first.data(), 4);
                if (t == tag)
                    return *out = v.second, true;
            }
            return false;
        }
    };
    // No tracks: half throttle, no brake, nothing sent.
    Tracks none;
    CutsceneCarState car;
    CutsceneCarDrive d = ReadCutsceneCarTracks(Tracks::Get, &none, car);
    EXPECT_FLOAT_EQ(d.throttle, 0.5f);
    EXPECT_FLOAT_EQ(d.brake, 0.0f);
    EXPECT_EQ(d.headlightMode, 0u);
    EXPECT_EQ(d.sirenOn, -1);
    // A negative entry means "do not send". Real values are clamped to 0..1, so they cannot be
    // mistaken for it.
    for (float s : d.send)
        EXPECT_LT(s, 0.0f);

    Tracks t;
    // The inputs lie on both sides of the valid range: throttle 1.7 must become 1 and brake -0.3
    // must become 0.
    t.values = {{"THRT", 1.7f}, {"BRKE", -0.3f}, {"HBRK", 0.25f}, {"NITR", 0.75f}, {"DAMG", 0.4f},
                {"SPLR", 2.0f}, {"ABRK", 0.0f},  {"AVNT", 0.6f},  {"HLGT", 1.0f}, {"SIRN", 2.5f}};
    // Entries 0 to 3 are damage, spoiler, air brake and the AVNT value. Spoiler 2.0 clamps to 1
    // and equals this state, so it is not sent; AVNT 0.6 differs from 0.1 and is.
    car.values[1] = 1.0f; // the spoiler is already out
    car.values[3] = 0.1f;
    d = ReadCutsceneCarTracks(Tracks::Get, &t, car);
    EXPECT_FLOAT_EQ(d.throttle, 1.0f);
    EXPECT_FLOAT_EQ(d.brake, 0.0f);
    EXPECT_FLOAT_EQ(d.handbrake, 0.25f);
    EXPECT_FLOAT_EQ(d.nitrous, 0.75f);
    EXPECT_FLOAT_EQ(d.send[0], 0.4f);
    EXPECT_LT(d.send[1], 0.0f) << "unchanged spoiler";
    EXPECT_LT(d.send[2], 0.0f) << "unchanged air brake";
    EXPECT_FLOAT_EQ(d.send[3], 0.6f);
    EXPECT_EQ(d.headlightMode, 2u);
    EXPECT_EQ(d.sirenOn, 1);
    EXPECT_EQ(d.sirenSecond, 1);

    struct SirenCase
    {
        float headlight, siren;
        bool on, second;
        uint32_t mode;
        int32_t sendOn, sendSecond;
    };
    // Both tracks are switches with thresholds. Headlight: -1 or less gives mode 1, 1 or more
    // gives mode 2, anything between gives 0. Siren: -1 or less is off, 1 or more on, 2 or more on
    // with the second one; values between -1 and 1 leave the car as it is. Nothing is sent if the
    // car already has the wanted state: 1.99 with the second one running sends (1, 0), while 2.0
    // sends nothing.
    const SirenCase cases[] = {
        {-1.0f, -1.0f, true, false, 1, 0, 0},  {-0.5f, -1.5f, false, false, 0, -1, 0},
        {0.99f, 1.0f, false, false, 0, 1, 0},  {0.0f, 1.99f, true, true, 0, 1, 0},
        {0.0f, 1.5f, true, false, 0, -1, 0},   {0.0f, 2.0f, true, true, 0, -1, 0},
        {0.0f, 2.0f, true, false, 0, 1, 1},    {0.0f, 0.9f, true, true, 0, -1, 0},
        {0.0f, -0.99f, true, true, 0, -1, 0},
    };
    for (const SirenCase& c : cases)
    {
        Tracks s;
        s.values = {{"HLGT", c.headlight}, {"SIRN", c.siren}};
        CutsceneCarState state;
        state.sirenOn = c.on;
        state.sirenSecond = c.second;
        const CutsceneCarDrive r = ReadCutsceneCarTracks(Tracks::Get, &s, state);
        EXPECT_EQ(r.headlightMode, c.mode) << c.headlight;
        EXPECT_EQ(r.sirenOn, c.sendOn) << c.siren << " " << c.on << c.second;
        // The second value has a meaning only when something is sent.
        if (c.sendOn >= 0)
        {
            EXPECT_EQ(r.sirenSecond, c.sendSecond) << c.siren;
        }
    }
    // A tag is its four characters read as a little-endian number: T, H, R, T are 54, 48, 52, 54
    // in hex, which gives 0x54524854.
    EXPECT_EQ(CutsceneTrackTag(kTrackThrottle), 0x54524854u);
    EXPECT_EQ(CutsceneTrackTag(kTrackSiren), 0x4E524953u);
}
} // namespace

namespace
{
TEST_F(CutsceneManagerTest, ModelsAreAskedForOnceTheWorldRunsAndHoldPlaybackUntilIn)
{
    // This one request comes from the fixture's manager; the fresh one below brings the shared
    // count to 2.
    EXPECT_EQ(world.modelRequests, 1);
    EXPECT_TRUE(manager->ModelsReady());
    CutsceneManager fresh;
    world.Link(fresh);
    fresh.Construct(nullptr);
    world.worldRunning = false;
    world.bundleState = 0;
    SceneBytes in;
    in.kinds = {1};
    // Used here to fill the shared scene. The fixture's manager receives a request too but is not
    // updated, so the counts come from the fresh one alone.
    Play(in);
    fresh.PlayCutscene(&scene, {}, {0, 0, 1, 0}, nullptr, true, 0.0f);
    for (int i = 0; i < 4; ++i)
        fresh.Update();
    EXPECT_EQ(world.modelRequests, 1) << "not before the world runs";
    EXPECT_EQ(fresh.State(), CutsceneManager::kIdle);
    world.worldRunning = true;
    world.modelsState = 2;
    fresh.Update();
    fresh.Update();
    EXPECT_EQ(world.modelRequests, 2);
    EXPECT_FALSE(fresh.ModelsReady());
    EXPECT_EQ(fresh.State(), CutsceneManager::kIdle) << "nothing plays while the models load";
    world.modelsState = 0;
    // A single update both notices that the models are in and starts the waiting scene.
    fresh.Update();
    EXPECT_TRUE(fresh.ModelsReady());
    EXPECT_EQ(fresh.State(), CutsceneManager::kStarting);
    fresh.Update();
    EXPECT_EQ(world.modelRequests, 2) << "asked for once";
}

TEST_F(CutsceneManagerTest, ActorPathTablesComeFromTheArenaAndItIsResetPerScene)
{
    const uint32_t before = manager->ArenaUsed();
    EXPECT_EQ(before, 0u);
    // Loading a second time must succeed without taking anything from the arena.
    ASSERT_TRUE(manager->Load());
    SceneBytes in;
    // Two cars and a camera (200 entries each), a small prop (64), a partner (32), a model prop (4).
    in.kinds = {17, 19, 1, 12, 28, 21};
    // As long as one step, so the fourth update reaches the end exactly. Reaching the duration
    // already ends the scene; it need not be passed.
    in.duration = 0.5f;
    world.active[0] = world.active[1] = true;
    world.local = 0;
    Play(in);
    Run(2);
    // Entries take four bytes: 200 * 4 = 800 for each car or camera, then 64 * 4, 32 * 4 and 4 *
    // 4, or 2800 bytes in total.
    EXPECT_EQ(manager->ArenaUsed(), 3u * 800u + 256u + 128u + 16u);
    Run(2);
    EXPECT_TRUE(manager->JustEnded());
    Play(in);
    Run(2);
    // Without the reset the figure would be 5600, and scene after scene would use the arena up.
    EXPECT_EQ(manager->ArenaUsed(), 3u * 800u + 256u + 128u + 16u) << "the second scene starts the arena again";
}

TEST_F(CutsceneManagerTest, CarsArePutDownStandingThenAtSpeedThenDriven)
{
    world.active[3] = true;
    world.local = 3;
    SceneBytes in;
    in.kinds = {17};
    Play(in);
    manager->UpdateGroundContacts();
    EXPECT_TRUE(world.placements.empty()) << "not before the scene plays";
    Run(4); // t = 0.5: local x 3
    // Each contacts pass gives one command per car. The first puts it down at speed 0, the second
    // puts it down at its path speed of 4 m/s, and from the third on it is moved from the last
    // position to the new one.
    manager->UpdateGroundContacts();
    Run(1); // t = 1: local x 5
    manager->UpdateGroundContacts();
    Run(1);
    manager->UpdateGroundContacts();
    // World x = 10 + 0.8 x + 0.6 z on the origin facing (3, 0, 4), z = 3.
    const World::Placement expected[] = {
        {13, false, 0.0f, 14.2f, 0.0f}, {13, false, 0.0f, 15.8f, 4.0f}, {13, true, 15.8f, 17.4f, 0.0f}};
    ASSERT_EQ(world.placements.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        const World::Placement& p = world.placements[i];
        EXPECT_EQ(p.car, expected[i].car) << i;
        EXPECT_EQ(p.move, expected[i].move) << i;
        EXPECT_NEAR(p.fromX, expected[i].fromX, 1e-4f) << i;
        EXPECT_NEAR(p.toX, expected[i].toX, 1e-4f) << i;
        EXPECT_NEAR(p.speed, expected[i].speed, 1e-4f) << i;
    }
    // The flag drops once the car has been put down; a sync sets it again and the sequence
    // restarts.
    EXPECT_EQ(manager->Actor(0)->placeCar, 0);
    // A sync jump (to 3 s + 1.5 s) puts every car down again, standing.
    world.placements.clear();
    manager->SyncToTime(3000000);
    Run(1);
    manager->UpdateGroundContacts();
    ASSERT_EQ(world.placements.size(), 1u);
    EXPECT_FALSE(world.placements[0].move);
    // At 4.5 s the path is at local x = 1 + 4 * 4.5 = 19, so the car lands at 11.8 + 15.2 = 27.
    EXPECT_NEAR(world.placements[0].toX, 11.8f + 0.8f * 19.0f, 1e-4f);
    EXPECT_EQ(world.placements[0].speed, 0.0f);
    // After the jump the state is kSynced; the contacts pass that puts the cars down clears it,
    // which allows the next sync to be told apart.
    EXPECT_EQ(manager->SyncStateNow(), uint32_t(CutsceneManager::kSyncNone));
}

TEST_F(CutsceneManagerTest, CarActorsAreDrivenFromTheirTracks)
{
    // All actors share this path, so the tracks added here drive the player's car as well as the
    // kind-27 car.
    world.path.AddTrack("THRT", {{0.0f, 0.8f}, {8.0f, 0.8f}});
    world.path.AddTrack("BRKE", {{0.0f, -0.5f}});
    world.path.AddTrack("DAMG", {{0.0f, 0.25f}});
    world.path.AddTrack("SPLR", {{0.0f, 1.7f}});
    world.path.AddTrack("SIRN", {{0.0f, 2.5f}});
    world.path.AddTrack("HLGT", {{0.0f, -3.0f}});
    world.car.values[1] = 1.0f; // the spoiler is already out
    world.active[2] = world.active[3] = true;
    world.local = 3;
    CutsceneCarDrive drive;
    EXPECT_FALSE(manager->DriveCompetitorCar(3, drive)) << "no scene";
    SceneBytes in;
    in.kinds = {17, 27};
    Play(in);
    Run(4);
    world.log.clear();
    ASSERT_TRUE(manager->DriveCompetitorCar(3, drive));
    EXPECT_FLOAT_EQ(drive.throttle, 0.8f);
    EXPECT_FLOAT_EQ(drive.brake, 0.0f) << "clamped";
    EXPECT_FLOAT_EQ(drive.handbrake, 0.0f);
    EXPECT_EQ(drive.headlightMode, 1u);
    // Damage 0.25 differs from the car's state and is sent; the siren track at 2.5 switches on
    // both parts. Spoiler 1.7 clamps to 1, which the car already has.
    EXPECT_EQ(world.log, (std::vector<std::string>{"car 13 value 0 0.250000", "car 13 siren 11"}))
        << "the spoiler is not sent again";
    EXPECT_FALSE(manager->DriveCompetitorCar(2, drive)) << "competitor 2 is in no role";
    world.log.clear();
    // The car state did not change, so damage is sent again, this time to car 20, which belongs to
    // the kind-27 actor.
    ASSERT_TRUE(manager->DriveCutsceneCar(drive));
    EXPECT_EQ(world.log.front(), "car 20 value 0 0.250000");
    world.cutsceneCar = -1;
    EXPECT_FALSE(manager->DriveCutsceneCar(drive)) << "no cutscene car";
    // A failed call still resets the output, so the caller does not go on with the 0.8 left from
    // the previous drive.
    EXPECT_FLOAT_EQ(drive.throttle, 0.5f) << "the resting request";
}
} // namespace

namespace
{
// Builds one answer of the ground for an actor. The tag must be the one its probes carry, which is
// 0x70000 combined with the slot: slot 3 answers to 0x70003.
DovViewModels::CutsceneGroundContact Contact(uint32_t slot, float x, float y, float z, Vector4 normal = {0, 1, 0, 0},
                                             uint8_t valid = 1)
{
    DovViewModels::CutsceneGroundContact c;
    c.point = {x, y, z, 1.0f};
    c.normal = normal;
    c.tag = 0x70000u | slot;
    c.valid = valid;
    return c;
}

TEST_F(CutsceneManagerTest, ActorsProbeTheGroundAndTheirWorldObjectsFollowIt)
{
    // 0 helicopter (no model of its own), 1 roadblock prop B, 2 kind 29, 3 small prop, 4 effect,
    // 5 camera, 6 the local car.
    world.active[1] = true;
    world.local = 1;
    // The helicopter in slot 0 has model 0 in the scene record, so it needs this shared model; the
    // roadblock prop takes its own from propModels.
    manager->helicopterModel = world.path.handle;
    manager->propModels[1] = world.path.handle;
    SceneBytes in;
    in.kinds = {26, 21, 29, 12, 30, 1, 17};
    Play(in);
    Run(3);
    // Set-up evaluated every actor once: four probes per corner for the car and the small prop, one
    // for the model props and the effect, none for the helicopter and the camera.
    std::vector<uint32_t> tags;
    for (const auto& p : world.probes)
        tags.push_back(p.first);
    EXPECT_EQ(tags, (std::vector<uint32_t>{0x70001, 0x70002, 0x70003, 0x70003, 0x70003, 0x70003, 0x70004, 0x70006,
                                           0x70006, 0x70006, 0x70006}));
    // The small prop's corners, 2 m up: at (12.6, 2, 6.8) facing (0.8, 0, -0.6), its right
    // (-0.6, 0, -0.8), 0.9 to either side and 2 ahead and behind.
    const struct
    {
        size_t probe;
        float x, y, z;
    } corners[] = {{2, 11.54f, 4.0f, 8.72f}, {3, 10.46f, 4.0f, 7.28f}, {4, 14.74f, 4.0f, 6.32f}, {5, 13.66f, 4.0f, 4.88f}};
    // Probe 2 is 2 m behind and 0.9 m to the left: x = 12.6 - 1.6 + 0.54 = 11.54 and z = 6.8 + 1.2
    // + 0.72 = 8.72. The index starts at 2 because slots 1 and 2 each posted one probe before.
    for (const auto& c : corners)
    {
        EXPECT_NEAR(world.probes[c.probe].second.x, c.x, 1e-4f) << c.probe;
        EXPECT_NEAR(world.probes[c.probe].second.y, c.y, 1e-4f) << c.probe;
        EXPECT_NEAR(world.probes[c.probe].second.z, c.z, 1e-4f) << c.probe;
    }
    world.log.clear();
    // No contacts have been set yet, so only an actor that does not wait for the ground can appear
    // in this pass.
    manager->UpdateGroundContacts();
    ASSERT_EQ(world.spawns.size(), 1u) << "the helicopter needs no ground";
    EXPECT_EQ(world.spawns[0].modelClass, 2u);
    const uint32_t first = world.spawns[0].id;
    // The exact id is not fixed: the counter belongs to the class, so managers in earlier tests
    // may have moved it on. Later ids are therefore compared with this one.
    EXPECT_GE(first, 1u);
    EXPECT_LE(first, 1023u);

    // The ground answers: one invalid corner keeps the small prop where it is.
    world.contacts = {Contact(1, 4, 1, 4), Contact(2, 6, 2, 6),
                      Contact(3, 0, 5, 1, {0, 2, 0, 0}), Contact(3, 2, 5, 3), Contact(3, 0, 7, 1, {0, 1, 1, 0}),
                      Contact(3, 2, 7, 3, {0, 1, -1, 0}, 0), Contact(4, 9, 9, 9, {0, 1, 0, 0}, 0)};
    manager->UpdateGroundContacts();
    ASSERT_EQ(world.spawns.size(), 3u);
    EXPECT_EQ(world.spawns[1].modelClass, 1u);
    EXPECT_EQ(world.spawns[1].at.y, 1.0f) << "put on the ground first";
    EXPECT_EQ(world.spawns[2].modelClass, 3u);
    // Ids are handed out in sequence, and after 1023 comes 1, so the check holds wherever the
    // counter happened to stand.
    EXPECT_EQ(world.spawns[1].id, first == 1023u ? 1u : first + 1);
    EXPECT_EQ(world.log, (std::vector<std::string>{"effect " + std::to_string(world.spawns[2].id)}))
        << "the kind-29 object's effect; no small prop and no emitter on invalid ground";

    world.log.clear();
    // Entries 5 and 6 are the small prop's fourth corner and the effect's only contact; making
    // them valid completes both.
    world.contacts[5].valid = 1;
    world.contacts[6].valid = 1;
    manager->UpdateGroundContacts();
    EXPECT_EQ(world.log, (std::vector<std::string>{"small prop 3 type 1 y 6", "emitter 4"}));
    const CutsceneActor* prop = manager->Actor(3);
    // The prop goes to the mean of its four corners: x = (0 + 2 + 0 + 2) / 4 = 1, y = (5 + 5 + 7 +
    // 7) / 4 = 6 and z = (1 + 3 + 1 + 3) / 4 = 2.
    EXPECT_FLOAT_EQ(prop->current.rows[3].x, 1.0f);
    EXPECT_FLOAT_EQ(prop->current.rows[3].y, 6.0f);
    EXPECT_FLOAT_EQ(prop->current.rows[3].z, 2.0f);
    // The average normal (0, 5, 0) / 4 + the two tilts cancel: straight up.
    EXPECT_NEAR(prop->current.rows[1].y, 1.0f, 1e-6f);
    world.log.clear();
    world.probes.clear();
    // The same valid contacts are still there, so an empty log shows that the manager remembers
    // what it has already placed, spawned or started.
    manager->UpdateGroundContacts();
    EXPECT_TRUE(world.log.empty()) << "each is done once";
    EXPECT_EQ(world.spawns.size(), 3u);
    Run(1);
    for (const auto& p : world.probes)
        EXPECT_TRUE(p.first != 0x70001u && p.first != 0x70002u) << "a spawned model probes no more";

    world.log.clear();
    manager->StopCutscene();
    Run(1);
    EXPECT_TRUE(manager->JustEnded());
    // For each actor, what it put into the world goes before the actor itself: a spawned model is
    // removed and an emitter stopped before the release. Slots 3, 5 and 6 have neither. The camera
    // number is -1 because the scene has no camera ids.
    const std::vector<std::string> expected = {"release traffic", "remove " + std::to_string(world.spawns[0].id),
                                               "release 0", "remove " + std::to_string(world.spawns[1].id),
                                               "release 1", "remove " + std::to_string(world.spawns[2].id),
                                               "release 2", "release 3", "stop emitter 4", "release 4",
                                               "release 5", "release 6", "unfollow", "end camera -1"};
    EXPECT_EQ(world.log, expected);
}

TEST_F(CutsceneManagerTest, InstanceIdsRunToTheirLastAndWrap)
{
    uint32_t previous = CutsceneManager::NextInstanceId();
    bool wrapped = false;
    // More calls than there are ids, so the sequence wraps at least once whatever number it starts
    // from.
    for (uint32_t i = 0; i < 1030; ++i)
    {
        const uint32_t id = CutsceneManager::NextInstanceId();
        ASSERT_GE(id, 1u);
        ASSERT_LE(id, 1023u);
        // The one permitted break in the sequence is from 1023 to 1; 0 is not handed out.
        if (id != previous + 1)
        {
            EXPECT_EQ(previous, 1023u);
            EXPECT_EQ(id, 1u);
            wrapped = true;
        }
        previous = id;
    }
    EXPECT_TRUE(wrapped);
}
} // namespace

namespace
{
TEST_F(CutsceneManagerTest, SplineScenesLayTheirActorsAlongTheRoadAhead)
{
    SceneBytes in;
    in.kinds = {1};
    in.mode = 2;
    Play(in);
    // The route is requested during set-up, so the spline exists before the first frame of
    // playback.
    Run(2);
    EXPECT_FLOAT_EQ(world.behind, 20.0f) << "the start offset's distance back";
    EXPECT_FLOAT_EQ(world.reach, 500.0f) << "the length and 200";
    ASSERT_TRUE(manager->HasSpline());
    // 520 m at a spacing of max(50, 520 / 128 - 2): 0, 50, ... 500 and the end.
    EXPECT_EQ(manager->SplinePointCount(), 12u);
    EXPECT_FLOAT_EQ(manager->SplineEnd(), 520.0f);
    Run(2); // t = 0.5: the path at (3, 2, 3)
    // 3 + 20 along the road from 20 m behind (10, 0, 5) facing (0.6, 0, 0.8): (11.8, 0, 7.4);
    // then 3 to the road's right (0.8, 0, -0.6) and 2 up.
    const Matrix44 m = manager->Actor(0)->current;
    // In this mode the path's local z is the distance along the road and its local x the offset to
    // the side, unlike the world mode, where both are laid on a fixed origin.
    EXPECT_NEAR(m.rows[3].x, 14.2f, 1e-3f);
    EXPECT_NEAR(m.rows[3].y, 2.0f, 1e-3f);
    EXPECT_NEAR(m.rows[3].z, 5.6f, 1e-3f);
    // The path runs along its own x: along the road's right.
    EXPECT_NEAR(m.rows[2].x, 0.8f, 1e-4f);
    EXPECT_NEAR(m.rows[2].z, -0.6f, 1e-4f);
    EXPECT_NEAR(m.rows[1].y, 1.0f, 1e-4f);
    // Right = up x forward = (0, 1, 0) x (0.8, 0, -0.6).
    EXPECT_NEAR(m.rows[0].x, -0.6f, 1e-4f) << "right of the new forward";
    EXPECT_NEAR(m.rows[0].z, -0.8f, 1e-4f);
    EXPECT_EQ(m.rows[3].w, 1.0f);
}

TEST_F(CutsceneManagerTest, TheRoadSplineHoldsAtMost128PointsAndNeedsARoute)
{
    SceneBytes in;
    in.kinds = {1};
    in.mode = 2;
    // The route length is 20 + 500 + 99480 = 100,000 m. The spacing rule gives 100000 / 128 - 2 =
    // 779.25 m, which would need more than 128 points, so the limit is really tested while the end
    // must still be kept.
    world.routeExtra = 99480.0f; // 100,000 m
    in.length = 300.0f;
    CutsceneScene s;
    ASSERT_TRUE(Read(in.Build(), s));
    ASSERT_TRUE(manager->CreateCutsceneSpline(s, {0, 0, 0, 1}, {0, 0, 1, 0}));
    EXPECT_EQ(manager->SplinePointCount(), 128u);
    EXPECT_FLOAT_EQ(manager->SplineEnd(), 100000.0f);
    // A failed search must also drop the spline built just before, or the actors would follow an
    // old road.
    world.routeFound = false;
    EXPECT_FALSE(manager->CreateCutsceneSpline(s, {0, 0, 0, 1}, {0, 0, 1, 0}));
    EXPECT_FALSE(manager->HasSpline());
    // Plays the same mode with the route still failing: the scene runs on, and its actor keeps the
    // identity transform.
    Play(in);
    Run(4);
    EXPECT_FLOAT_EQ(manager->Actor(0)->current.rows[3].x, 0.0f) << "no road: the actor stays put";
    EXPECT_FLOAT_EQ(manager->Actor(0)->current.rows[0].x, 1.0f);
}
} // namespace
