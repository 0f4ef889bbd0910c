#include "graphics/render_list_collation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/modules/entity_table.h"
#include "collision/volumes/scene_queries.h"
#include "core/jobs/job_scheduler.h"
#include "core/jobs/job_test_support.h"
#include "core/memory/default_allocator.h"
#include "core/memory/stack_arena.h"
#include "effects/lighting/light_list_test_support.h"
#include "graphics/composite.h"
#include "graphics/frame_test_support.h"
#include "graphics/frame_view_block.h"
#include "graphics/graphics_module_test_support.h"
#include "graphics/graphics_techniques.h"
#include "graphics/lamp_pattern.h"
#include "graphics/render_target_table.h"
#include "render/device/render_target_set.h"

namespace render_list_collation_tests
{
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

// Serves as both job entries of the renderer's collation, so a launch yields a real handle while
// no object list is converted or sorted.
void NoJob(uintptr_t, uintptr_t, uintptr_t, uintptr_t) {}

// A stack arena of its own, given back at the end.
struct TestStack
{
    // A constructor cannot carry a gtest assertion, so the result is kept in ok and whoever uses
    // the stack has to check it first.
    explicit TestStack(uint32_t bytes) { Init(bytes); }
    void Init(uint32_t bytes) { ok = arena.Init(ko::core::GetDefaultAllocator(), bytes, 128); }
    ~TestStack()
    {
        // The base stays null when Init failed, and then there is nothing to give back. Otherwise
        // the storage goes back to the arena's parent, whatever is still allocated inside it.
        if (arena.GetBase() != nullptr)
            arena.GetParent()->FreeBlocks(
                ko::core::MemoryBlocks{{arena.GetBase(), nullptr, nullptr, nullptr}});
    }
    StackArena arena;
    bool ok = false;
};

// Every submitter writes a line to the log; each line ends with the groups launched so far and
// whether the graphics module's busy bit was clear during the call.
struct Submitters
{
    // Launched reads the job handles through this pointer, so it must be set before a submitter is
    // called.
    GraphicsModule* module = nullptr;
    ModuleHandle* handle = nullptr;
    std::vector<std::string> log;
    // Stays set once a call has seen the busy bit, so one check after the frame covers the whole
    // sequence of calls.
    bool busyDuringCall = false;
    int32_t localCar = -1;
    bool mirror = false;
    bool carSelect = false;
    // The entity of the race car whose headlight the local player has.
    VehicleLightingRecord playerRecord{};
    uint32_t inMirrorTraffic = 0;

    // Lists the launched groups by number, such as "[0,2]", or "[]" when none has gone. Group 0's
    // first job is 0 and the next group's is 4, so from group 1 on the first job is the group
    // number plus 3: group 20 is looked up at job 23.
    std::string Launched() const
    {
        // A group has launched once its first conversion has a handle.
        static const uint32_t firstJob[21] = {0,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
                                              14, 15, 16, 17, 18, 19, 20, 21, 22, 23};
        std::string s;
        for (uint32_t g = 0; g < 21; ++g)
            if (module->renderer.collation.objectToMeshHandles[firstJob[g]].IsValid())
                s += (s.empty() ? "" : ",") + std::to_string(g);
        return "[" + s + "]";
    }
    // The group list is taken at the moment of the call, so a log line holds both the submission
    // and the launches that came before it. Comparing strings then checks the order of the two
    // against each other.
    void Add(const std::string& line)
    {
        if (handle != nullptr && handle->IsBusy())
            busyDuringCall = true;
        log.push_back(line + " " + Launched());
    }
    static Submitters& Of(void* c) { return *static_cast<Submitters*>(c); }
    // Writes a triple as " list:slot,slot", for example " 14:51,52". An unused triple becomes "
    // -", and a missing second slot is dropped, so " 16:55" names one slot.
    static std::string Slots(const CollationSlots (&s)[3])
    {
        std::string out;
        for (const CollationSlots& t : s)
        {
            if (t.list == kNoCollationSlot)
            {
                out += " -";
                continue;
            }
            out += " " + std::to_string(t.list) + ":" + std::to_string(t.slots[0]);
            if (t.slots[1] != kNoCollationSlot)
                out += "," + std::to_string(t.slots[1]);
        }
        return out;
    }
    // The names stand in the order of CollationViewKind, so a kind added there needs an entry here
    // or the lookup runs past the array. The index is added just for faces and cascades, the two
    // kinds that come in numbers.
    static std::string Name(const CollationView& v)
    {
        static const char* names[] = {"main", "face", "cascade", "extra", "mirror", "reflection"};
        std::string s = names[v.kind];
        if (v.kind == kCollationEnvmapFace || v.kind == kCollationCascade)
            s += std::to_string(v.index);
        return s;
    }

    // Leaves raceCarPose, trafficPose and entityBox null, so by default there are no ground probes
    // from poses and no blob boxes. A test that needs one sets it on the module's copy of the
    // table.
    CollationSubmitters Table()
    {
        CollationSubmitters t;
        // The table keeps a raw pointer to this object, so the object has to stay in place for as
        // long as the table is used.
        t.context = this;
        t.groundcover = [](void* c, const Vector4*) { Of(c).Add("groundcover"); };
        t.renderInterface = [](void* c, RenderInterfaceModule*, void* particles, FrameViewBlock*)
        { Of(c).Add(particles != nullptr ? "render interface" : "render interface without particles"); };
        t.raceCarLighting = [](void* c, const CollationView& v)
        {
            Submitters& s = Of(c);
            // The records are null once the frame has freed them, so the pointer is checked as
            // well as the index. Storing here works because the lighting submitters run before the
            // headlight constant is read.
            if (v.lighting != nullptr && s.localCar >= 0)
                v.lighting[s.localCar] = s.playerRecord;
            s.Add("car lighting " + Name(v));
        };
        t.trafficLighting = [](void* c, const CollationView& v) { Of(c).Add("traffic lighting " + Name(v)); };
        t.detailLevels = [](void* c, const CollationView& v) { Of(c).Add("detail " + Name(v)); };
        t.raceCars = [](void* c, const CollationView& v, const CollationSlots(&s)[3], uint32_t detail)
        {
            std::string line = "cars " + Name(v) + Slots(s);
            if (detail != kNoCollationSlot)
                line += " detail " + std::to_string(detail);
            Of(c).Add(line);
        };
        t.traffic = [](void* c, const CollationView& v, const CollationSlots(&s)[3], VisibleEntityList* out)
        {
            Of(c).Add("traffic " + Name(v) + Slots(s));
            // Appends one marker id per call while there is room. The final count then tells how
            // many traffic calls were given the output list and whether it was emptied beforehand.
            if (out != nullptr && out->count < VisibleEntityList::kCapacity)
                out->ids[out->count++] = 77;
        };
        t.characters = [](void* c, const CollationView& v, const CollationSlots& s)
        {
            Of(c).Add("characters " + Name(v) + " " + std::to_string(s.list) + ":" +
                      std::to_string(s.slots[0]) + "," + std::to_string(s.slots[1]));
        };
        t.world = [](void* c, const CollationView& v, const WorldSubmission& w)
        {
            // Builds for example "world face0 6:6,12,-,18,- t17 b18 f1": the list, its five slots
            // with a dash for none, the technique, the blend technique and the flag.
            std::string line = "world " + Name(v) + " " + std::to_string(w.list) + ":";
            for (uint32_t i = 0; i < 5; ++i)
                line += (i ? "," : "") +
                        (w.slots[i] == kNoCollationSlot ? std::string("-") : std::to_string(w.slots[i]));
            line += " t" + std::to_string(w.technique) + " b" + std::to_string(w.blendTechnique) + " f" +
                    std::to_string(w.flag);
            Of(c).Add(line);
        };
        t.worldSecond = [](void* c, const CollationView& v) { Of(c).Add("world second " + Name(v)); };
        t.lights = [](void* c, uint32_t list, uint32_t sources, const CollationView&)
        { Of(c).Add("lights " + std::to_string(list) + " sources " + std::to_string(sources)); };
        t.gameLogic = [](void* c, RenderListSet&) { Of(c).Add("game logic"); };
        t.userInterface = [](void* c, RenderListSet&) { Of(c).Add("user interface"); };
        t.mirrorShown = [](void* c) { return Of(c).mirror; };
        t.carSelectShows = [](void* c) { return Of(c).carSelect; };
        t.localPlayerCar = [](void* c) { return Of(c).localCar; };
        return t;
    }
};

class CollationTest : public RendererFrameTest
{
protected:
    // Builds a frame that is ready to collate: arenas, names, an empty entity table, a job manager
    // with empty entries, and a default camera at 1280 x 720. A test changes just what it is
    // about.
    void SetUp() override
    {
        RendererFrameTest::SetUp();
        ASSERT_TRUE(viewData.ok);
        ASSERT_TRUE(renderOutput.ok);
        ASSERT_TRUE(RegisterGraphicsVocabulary(GetTechniqueNameTable(), GetShaderConstantRegistry(),
                                               GetSamplerRegistry()));
        // The entity type table is shared by the process, so a copy is kept for TearDown and the
        // kinds are zeroed. Leftovers from another test would otherwise put ids in the wrong
        // buckets.
        savedKinds = std::make_unique<EntityTypeTable>(GetEntityTypeTable());
        std::memset(GetEntityTypeTable().kinds, 0, sizeof GetEntityTypeTable().kinds);
        JobSchedulerParameters p;
        p.allocator = &jobAllocator;
        ASSERT_NE(manager.CreateScheduler(p), nullptr);
        renderer->collation.jobs = &manager;
        renderer->collation.objectToMeshEntry = NoJob;
        renderer->collation.collateAndSortEntry = NoJob;
        renderer->BeginFrame(0);
        published.Publish(system, *graphics, inbox);
        fake.module = graphics.get();
        fake.handle = &published.graphicsHandle;
        graphics->collation.viewDataArena = &viewData.arena;
        graphics->graphicsStackArena = &renderOutput.arena;
        graphics->collation.submitters = fake.Table();
        // Gathering takes its results from here; the tests fill this output through View and
        // Probe.
        graphics->requestSources.results = output.get();
        graphics->displayWidth = 1280;
        graphics->displayHeight = 720;
        graphics->windowWidth = 1280;
        graphics->windowHeight = 720;
        graphics->viewCamera.InitializeDefault();
        graphics->viewCamera.UpdateMatrices();
        parameters.Initialise();
    }
    void TearDown() override
    {
        // Runs what is still queued until nothing is left, so that no job is outstanding when the
        // manager shuts down and the fixture's objects go away.
        while (manager.RunOneJob(63))
        {
        }
        manager.Shutdown();
        published.Restore();
        GetEntityTypeTable() = *savedKinds;
        // The mesh-particle block outlives the collation because the frame render frees it. No
        // frame render runs here, so it is returned by hand with the size it was taken with.
        if (graphics->frameScratch != nullptr)
        {
            renderOutput.arena.Free(graphics->frameScratch, kMeshParticleBytes);
            graphics->frameScratch = nullptr;
        }
        GetSamplerRegistry().Reset();
        GetTechniqueNameTable().Clear();
        RendererFrameTest::TearDown();
    }
    void Kind(uint16_t id, uint8_t kind) { GetEntityTypeTable().Set(id, kind); }
    // Appends one view result to the scene's output. The collation walks the entries in stream
    // order, so the order of these calls decides which view gets which ids.
    void View(std::vector<uint16_t> ids) { output->WriteEntities(0, 0, ids.data(), uint32_t(ids.size())); }
    // Appends n views with nothing visible. They are used up in the order main, faces, cascades,
    // extra shadow view, mirror, reflection, skipping views that are switched off, so n has to
    // match the switches a test sets.
    void Views(uint32_t n)
    {
        for (uint32_t i = 0; i < n; ++i)
            View({});
    }
    // Appends a ground-probe result. The entity id is copied in at the byte offset where the
    // collation looks for it, and the distance travels in the hit's fraction.
    void Probe(uint32_t entity, const Vector4& point, const Vector4& normal, float distance, bool hit)
    {
        VX::Scene::ResultHit r{};
        r.point = point;
        r.normal = normal;
        std::memcpy(reinterpret_cast<uint8_t*>(&r) + kGroundProbeEntityOffset, &entity, 4);
        r.fraction = distance;
        r.hit = hit ? 1 : 0;
        output->WriteHit(r);
    }
    // The three steps, with the phase they need.
    void Collate(bool mainView = true, VisibleEntityList* traffic = nullptr)
    {
        // Chooses whether the frame has a main view. With false the frame still runs, but the
        // world and the cars are not submitted.
        parameters.sceneView = mainView ? 1 : 0;
        // Gathering does nothing in another phase such as 3, so the phase is forced here. This
        // also lets a test collate several frames without running the steps in between.
        graphics->framePhase = 4;
        graphics->GatherFrustumResults();
        CollateRenderLists(graphics.get(), nullptr, &parameters, traffic);
    }
    const float* Value(uint32_t id) const
    {
        // The frame context stores a constant's address as an integer, and this turns it back into
        // a pointer to floats. A vector constant starts at element 0 and the next vector of an
        // array at element 4.
        return reinterpret_cast<const float*>(uintptr_t(renderer->frame.globalContext.constants.values[id]));
    }
    // Matches at the start of the line, so "world main" does not pick up "world second main". The
    // order of the log is kept.
    std::vector<std::string> Matching(const std::string& prefix) const
    {
        std::vector<std::string> out;
        for (const std::string& line : fake.log)
            if (line.rfind(prefix, 0) == 0)
                out.push_back(line);
        return out;
    }

    // Holds the copied result stream and the entity buckets, 32784 + 32040 = 64824 bytes, well
    // within the 1 MiB.
    TestStack viewData{1u << 20};
    // The header's three frame blocks come to 225280 + 244624 + 20488 = 490392 bytes, which is
    // less than half of this arena.
    TestStack renderOutput{1u << 20};
    std::unique_ptr<EntityTypeTable> savedKinds;
    std::unique_ptr<VX::Scene::SceneOutput> output = std::make_unique<VX::Scene::SceneOutput>();
    jobs_test::RecordingAllocator jobAllocator;
    // Takes the address of jobAllocator and so has to be declared after it. Members are destroyed
    // in reverse order, which ends this scope while the allocator still exists.
    jobs_test::ScopedJobAllocator installed{&jobAllocator};
    Ot::Jobs::JobManager manager;
    SystemModule system;
    GraphicsInbox inbox;
    PublishedGraphicsModule published;
    Submitters fake;
    FrameViewBlock parameters;
};

// The kinds used throughout these tests are 6 for a race car, 0 for a world object and 9 for a
// character, as the bucket counts below show.
TEST_F(CollationTest, GatherCopiesTheScenesResultsAndBucketsTheMainView)
{
    Kind(10, 6);
    Kind(11, 6);
    Kind(20, 0);
    Kind(30, 9);
    View({10, 11, 20, 30});
    Probe(5, {0, 0, 0, 1}, {0, 1, 0, 0}, 0.5f, true);

    // In phase 3 the gather must be a complete no-op: the phase stays, no stream is kept and
    // nothing is taken from the arena.
    graphics->framePhase = 3;
    graphics->GatherFrustumResults();
    EXPECT_EQ(graphics->framePhase, 3u);
    EXPECT_EQ(graphics->collation.stream, nullptr);
    EXPECT_EQ(viewData.arena.GetLiveCount(), 0);

    graphics->framePhase = 4;
    graphics->GatherFrustumResults();
    EXPECT_EQ(graphics->framePhase, 5u);
    RenderListCollation& c = graphics->collation;
    ASSERT_NE(c.stream, nullptr);
    ASSERT_NE(c.entities, nullptr);
    // Two blocks are live between gathering and collating, the stream copy and the buckets.
    EXPECT_EQ(viewData.arena.GetLiveCount(), 2);
    EXPECT_EQ(viewData.arena.GetOffset() >= 32784u + 32040u, true);
    // Byte for byte: same count, same length, entries on 16-byte boundaries after byte 1.
    EXPECT_EQ(c.stream->count, 2u);
    // Compares the used length and not the two offsets themselves, since the start offset depends
    // on where each stream lies in memory.
    EXPECT_EQ(c.stream->cursor - c.stream->first, output->results.cursor - output->results.first);
    // The 1 is the busy byte in front of the entries. For a stream on a 16-byte boundary the start
    // offset therefore has to leave a remainder of 15, for example 15 itself.
    EXPECT_EQ((reinterpret_cast<uintptr_t>(c.stream) + 1 + c.stream->first) % 16, 0u);
    EXPECT_EQ(c.entities->raceCarCount, 2u);
    EXPECT_EQ(c.entities->worldObjectCount, 1u);
    EXPECT_EQ(c.entities->characterCount, 1u);
    // The probe result comes next.
    ASSERT_GE(c.streamPosition, 0);
    // Gathering has used up the main view's entry, so the position now stands on the entry after
    // it.
    EXPECT_EQ(c.stream->Kind(c.streamPosition), kFrustumResultGroundProbe);

    CollateRenderLists(graphics.get(), nullptr, &parameters, nullptr);
    EXPECT_EQ(c.stream, nullptr);
    EXPECT_EQ(c.entities, nullptr);
    EXPECT_EQ(viewData.arena.GetLiveCount(), 0);
}

// Losing the buckets must not stop the frame. The phase still advances, the partial allocation is
// undone, and the submitters are asked as if the view were empty.
TEST_F(CollationTest, AFullViewDataArenaCollatesWithNothingVisibleAndLeavesTheArenaAsItWas)
{
    Kind(10, 6);
    View({10});
    // Room for the result stream but not for the buckets: the stream goes back at once.
    TestStack small(40000);
    ASSERT_TRUE(small.ok);
    graphics->collation.viewDataArena = &small.arena;
    graphics->framePhase = 4;
    graphics->GatherFrustumResults();
    EXPECT_EQ(graphics->framePhase, 5u);
    EXPECT_EQ(graphics->collation.stream, nullptr);
    EXPECT_EQ(graphics->collation.entities, nullptr);
    EXPECT_EQ(small.arena.GetLiveCount(), 0);
    EXPECT_EQ(small.arena.GetOffset(), 0u);

    parameters.sceneView = 1;
    CollateRenderLists(graphics.get(), nullptr, &parameters, nullptr);
    EXPECT_EQ(graphics->framePhase, 6u);
    EXPECT_EQ(small.arena.GetLiveCount(), 0);
    // The views are still asked for, with nothing in them.
    EXPECT_EQ(Matching("cars main").size(), 1u);
    // The main view's groups 0 to 4 are launched even with nothing in them, so work that waits on
    // those groups still finds valid handles.
    EXPECT_EQ(fake.log.back(), "user interface [0,1,2,3,4]");
}

// The camera's entity names a car, and the characterVehicle callback ties a character to that car.
// With camera entity 11, car 11 goes and so does character 31, because the callback answers 11 for
// it.
TEST_F(CollationTest, TheCamerasOwnCarAndCharacterAreLeftOutOnlyWhenItsIdAndFlagSayItHasOne)
{
    Kind(10, 6);
    Kind(11, 6);
    Kind(12, 6);
    Kind(30, 9);
    Kind(31, 9);
    graphics->collation.characterVehicle = [](void*, uint32_t character)
    { return character == 31 ? int32_t(11) : int32_t(-1); };
    const struct
    {
        uint16_t id, flags;
        std::vector<uint32_t> cars, characters;
    } cases[] = {
        {11, 0, {10, 12}, {30}},              // the last id takes the removed one's place
        {11, 0x0100, {10, 12}, {30}},         // only the flag's low byte counts
        {11, 0x0001, {10, 11, 12}, {30, 31}}, // a flag set keeps them all
        {0xFFFF, 0, {10, 11, 12}, {30, 31}},
    };
    for (const auto& t : cases)
    {
        // Without the reset the first case's view would stay at the head of the stream and be read
        // again.
        output->Reset();
        View({10, 11, 12, 30, 31});
        graphics->collation.viewCameraEntity = t.id;
        graphics->collation.viewCameraFlags = t.flags;
        graphics->framePhase = 4;
        graphics->GatherFrustumResults();
        // A reference into the view-data arena: it is valid until the collation at the end of the
        // loop body frees the buckets.
        const FilteredEntityData& d = *graphics->collation.entities;
        EXPECT_EQ(std::vector<uint32_t>(d.raceCars, d.raceCars + d.raceCarCount), t.cars)
            << t.id << " " << t.flags;
        EXPECT_EQ(std::vector<uint32_t>(d.characters, d.characters + d.characterCount), t.characters)
            << t.id << " " << t.flags;
        // Returns the stream and the buckets to the arena, so the next case gathers with nothing
        // held over.
        CollateRenderLists(graphics.get(), nullptr, &parameters, nullptr);
    }
}

// Turns on every optional view at once and compares the whole log. This is the place to look when
// a reordered launch or submission breaks something.
TEST_F(CollationTest, EveryViewIsWrittenFlushedAndLaunchedInTheGamesOrder)
{
    graphics->sceneSwitch = 1;
    graphics->wetSwitch = 1;
    graphics->cascadeSwitch = 1;
    // A factor of 0 means day. Together with the wet switch it selects technique 15 for the main
    // view and the cascades.
    graphics->environment.state.lightSwitchFactor = 0.0f;
    parameters.groundcover = 1;
    fake.mirror = true;
    // Main view, six faces, three cascades and the extra view, mirror, reflection.
    Views(1 + 6 + 4 + 2);
    VisibleEntityList traffic;
    // A stale count that the collation must clear. The main view's and the mirror's traffic calls
    // then add one id each, which gives the 2 checked below.
    traffic.count = 99;
    Collate(true, &traffic);
    EXPECT_EQ(graphics->framePhase, 6u);
    EXPECT_FALSE(fake.busyDuringCall);
    EXPECT_FALSE(published.graphicsHandle.IsBusy());
    EXPECT_EQ(inbox.flags & 0x10, 0);
    // Word 128 cleared before traffic adds to it.
    EXPECT_EQ(traffic.count, 2u);

    // The bracket holds the groups launched before the call, so a group first shows up on the line
    // after its launch: group 11 carries face 0's world and appears on that face's lights line.
    // Face f uses list 6 + f with slots 6 + f, 12 + f and 18 + f, so face 2 reads 8:8,14,-,20,-.
    // Light sources are bit sums: 7 is both world kinds plus the race cars (1 + 2 + 4), 3 is the
    // world alone and 1 its first kind.
    const std::vector<std::string> expected = {
        "groundcover []",
        "render interface []",
        "lights 0 sources 7 []",
        "car lighting main []",
        "traffic lighting main []",
        "detail main []",
        "cars main 14:51,52 15:53,54 16:55 []",
        "traffic main 14:51,52 15:53,54 16:55 []",
        "characters main 13:49,50 [2,3,4]",
        "world main 12:24,29,34,39,44 t15 b19 f0 [1,2,3,4]",
        "world second main [1,2,3,4]",
        "world face0 6:6,12,-,18,- t17 b18 f1 [0,1,2,3,4]",
        "lights 3 sources 3 [0,1,2,3,4,11]",
        "world face1 7:7,13,-,19,- t17 b18 f1 [0,1,2,3,4,11]",
        "lights 4 sources 3 [0,1,2,3,4,11,12]",
        "world face2 8:8,14,-,20,- t17 b18 f1 [0,1,2,3,4,11,12]",
        "lights 5 sources 3 [0,1,2,3,4,11,12,13]",
        "world face3 9:9,15,-,21,- t17 b18 f1 [0,1,2,3,4,11,12,13]",
        "lights 6 sources 3 [0,1,2,3,4,11,12,13,14]",
        "world face4 10:10,16,-,22,- t17 b18 f1 [0,1,2,3,4,11,12,13,14]",
        "lights 7 sources 3 [0,1,2,3,4,11,12,13,14,15]",
        "world face5 11:11,17,-,23,- t17 b18 f1 [0,1,2,3,4,11,12,13,14,15]",
        "lights 8 sources 3 [0,1,2,3,4,11,12,13,14,15,16]",
        "detail cascade0 [0,1,2,3,4,11,12,13,14,15,16]",
        "cars cascade0 0:0,0 0:0,0 - [0,1,2,3,4,11,12,13,14,15,16]",
        "world cascade0 2:2,-,-,2,- t15 b18 f0 [0,1,2,3,4,5,11,12,13,14,15,16]",
        "detail cascade1 [0,1,2,3,4,5,7,11,12,13,14,15,16]",
        "cars cascade1 1:1,1 1:1,1 - [0,1,2,3,4,5,7,11,12,13,14,15,16]",
        "world cascade1 3:3,-,-,3,- t15 b18 f0 [0,1,2,3,4,5,6,7,11,12,13,14,15,16]",
        "detail cascade2 [0,1,2,3,4,5,6,7,8,11,12,13,14,15,16]",
        "world cascade2 4:4,-,-,4,- t15 b18 f0 [0,1,2,3,4,5,6,7,8,11,12,13,14,15,16]",
        "world extra 5:5,-,-,5,- t17 b18 f1 [0,1,2,3,4,5,6,7,8,9,11,12,13,14,15,16]",
        "world mirror 18:56,57,-,58,- t20 b18 f1 [0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16]",
        "detail mirror [0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,18]",
        "traffic lighting mirror [0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,18]",
        "cars mirror 17:59,60 17:59,60 - [0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,18]",
        "traffic mirror 17:59,60 17:59,60 - [0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,18]",
        "lights 1 sources 1 [0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18]",
        "world reflection 19:61,62,-,63,- t17 b18 f1 [0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18]",
        "lights 2 sources 7 [0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18]",
        "cars reflection 20:64,65 20:64,65 - detail 4 [0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19]",
        "game logic [0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20]",
        "user interface [0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20]",
    };
    EXPECT_EQ(fake.log, expected);
    // The frame's blocks are back but for the mesh particles, which the frame render frees.
    EXPECT_EQ(viewData.arena.GetLiveCount(), 0);
    // The one block still live is the mesh-particle block that frameScratch points to.
    EXPECT_EQ(renderOutput.arena.GetLiveCount(), 1);
    EXPECT_NE(graphics->frameScratch, nullptr);
    EXPECT_EQ(parameters.words[0], 0u);
}

// The stream holds all 13 views, so it is the sceneView parameter and not a lack of results that
// keeps the world and the cars out.
TEST_F(CollationTest, WithoutTheMainViewOnlyTheFramesOwnWorkAndTheOverlaysRun)
{
    graphics->sceneSwitch = 1;
    graphics->cascadeSwitch = 1;
    fake.mirror = true;
    Views(13);
    Collate(false);
    for (const std::string& line : fake.log)
    {
        EXPECT_EQ(line.find("world"), std::string::npos) << line;
        // The search is for "cars", which leaves "car lighting" lines free to appear.
        EXPECT_EQ(line.find("cars"), std::string::npos) << line;
    }
    EXPECT_EQ(Matching("lights 3").size(), 1u); // the faces' light lists are still made
    EXPECT_EQ(fake.log.back(), "user interface []");
    for (uint32_t f = 0; f < 6; ++f)
        EXPECT_EQ(parameters.foggedAmbient[f % 4], 0.0f);
}

// The four values follow 13 + 1 for night + 2 for wet, so a wet night gives 13 + 1 + 2 = 16.
TEST_F(CollationTest, TheWorldTechniqueFollowsNightAndWet)
{
    const struct
    {
        bool night, wet;
        uint32_t technique;
    } table[] = {{false, false, 13}, {true, false, 14}, {false, true, 15}, {true, true, 16}};
    for (const auto& t : table)
        EXPECT_EQ(WorldTechnique(t.night, t.wet), t.technique) << t.night << t.wet;

    // The main view's world takes the light-switch factor as night, its blend the wet switch.
    graphics->environment.state.lightSwitchFactor = 0.25f;
    Views(1);
    Collate();
    const std::vector<std::string> world = Matching("world main");
    ASSERT_EQ(world.size(), 1u);
    // The first 40 characters end just after "f0 ", which cuts the list of launched groups off the
    // comparison.
    EXPECT_EQ(world[0].substr(0, 40), "world main 12:24,29,34,39,44 t14 b18 f0 ");
}

TEST_F(CollationTest, TheMainViewsGlobalsAndTheLightLevel)
{
    // Display and window sizes differ on purpose: constant 133 must follow the display and
    // constant 134 the window, and equal sizes would hide a mix-up.
    graphics->displayWidth = 1920;
    graphics->displayHeight = 1080;
    graphics->windowWidth = 1600;
    graphics->windowHeight = 900;
    // tan(fov / 2) = 0.4 gives z = 2.
    graphics->viewCamera.verticalFieldOfView = 2.0f * std::atan(0.4f);
    graphics->environment.state.isNight = 1;
    graphics->environment.state.lightSwitchFactor = 0.5f;
    graphics->renderer.switches.lightLevel = 1.0f;
    graphics->renderer.switches.secondLightLevel = 1.0f;
    fake.localCar = 2;
    fake.playerRecord.enable = 1;
    // The headlight number is an index into the record's vector arrays, so the light is read from
    // entry 3 of a, b and c.
    fake.playerRecord.headlight = 3;
    // The w lanes hold 9 to show that they are not passed on; the constant has its own w values.
    // With a night factor of 0.5 the red of b becomes 0.5 x 10 x 0.5 = 2.5.
    fake.playerRecord.a[3] = {1, 2, 3, 9};
    fake.playerRecord.b[3] = {0.5f, 0.25f, 1, 9};
    fake.playerRecord.c[3] = {0, 1, 0, 9};
    Views(1);
    Collate();

    const float* fade = Value(133);
    // The terms are 1920 x 2 / 1280 = 3 and 1080 / 720 = 1.5, whose product is 4.5. The second
    // lane is the reciprocal.
    EXPECT_FLOAT_EQ(fade[0], 4.5f); // (1920 x 2 / 1280) x (1080 / 720)
    EXPECT_FLOAT_EQ(fade[1], 1.0f / 4.5f);
    const float* window = Value(134);
    EXPECT_FLOAT_EQ(window[0], 1600.0f);
    EXPECT_FLOAT_EQ(window[1], 900.0f);
    EXPECT_FLOAT_EQ(window[2], 1.0f / 1600.0f);
    EXPECT_FLOAT_EQ(window[3], 1.0f / 900.0f);
    const float* surface = Value(137);
    const float expectedSurface[4] = {2.7f, 8.0f, 0.0f, 1.0f};
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(surface[i], expectedSurface[i]) << i;
    // The headlight: a, b x 10 x night factor, c x 35 with w -35.
    const float* headlight = Value(13);
    const float expectedHeadlight[12] = {1, 2, 3, 0, 2.5f, 1.25f, 5, 0, 0, 35, 0, -35};
    for (int i = 0; i < 12; ++i)
        EXPECT_FLOAT_EQ(headlight[i], expectedHeadlight[i]) << i;
    // The step's light levels are last frame's; by night the next frame's is 0.5.
    EXPECT_FLOAT_EQ(graphics->collation.lightLevels.x, 1.0f);
    EXPECT_FLOAT_EQ(graphics->collation.lightLevels.y, 1.0f);
    EXPECT_FLOAT_EQ(graphics->renderer.switches.lightLevel, 0.5f);

    // At 1280 x 720 both size ratios are 1, so the result is z itself. A field of view this wide
    // would take z below 1 without the lower limit.
    EXPECT_FLOAT_EQ(ShaderFadeScale(1280, 720, 2.0f * std::atan(2.0f)), 1.0f); // z held at 1
}

TEST_F(CollationTest, WithoutAnEnabledCarTheHeadlightIsZero)
{
    // Race-car records are numbered 0 to 7, so 8 is the first index past them. The result must be
    // twelve zeros and not whatever lies in the memory there.
    fake.localCar = 8; // not a race-car slot
    Views(1);
    Collate();
    const float* headlight = Value(13);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(headlight[i], 0.0f) << i;
}

// The wet switch brings in the reflection, hence two views in the stream. On the car-select screen
// its cars get detail level 0, where the full-frame test gets 4.
TEST_F(CollationTest, TheReflectionsCarsDrawAtLevelZeroOnTheCarSelectScreen)
{
    graphics->wetSwitch = 1;
    fake.carSelect = true;
    Views(2);
    Collate();
    const std::vector<std::string> cars = Matching("cars reflection");
    ASSERT_EQ(cars.size(), 1u);
    EXPECT_NE(cars[0].find("detail 0"), std::string::npos);
    // No mirror when the UI does not show it.
    EXPECT_TRUE(Matching("world mirror").empty());
}

TEST_F(CollationTest, TheShadowLightAndFaceValuesOfTheFrameAreWritten)
{
    ShadowProjectionSettings& shadow = graphics->shadowSettings;
    // With no separate light matrix and an identity projection, the cascades' own matrices are the
    // ones that show in the results.
    shadow.lightMatrixPresent = 0;
    shadow.lightProjection = kFrameIdentity;
    graphics->sceneSwitch = 1;
    graphics->cascadeSwitch = 1;
    graphics->shadowSetting = 2;
    // The frame's cascades, as the view requests set them up: a slanted light, a camera looking
    // across the axes.
    RenderCamera main{};
    main.InitializeDefault();
    main.LookAt(Vector4{20.0f, 3.0f, -7.0f, 1.0f}, Vector4{0.0f, 1.0f, 0.0f, 0.0f}, Vector4{21.0f, 2.9f, -6.2f, 1.0f});
    // The view requests that normally prepare the cascades do not run in this fixture, so the
    // setup is called directly and before the collation reads it.
    graphics->shadowViews.SetUpCascades(main, Vector4{0.3f, -0.85f, 0.4f, 0.0f}, 1024, 3072, shadow);
    Views(1 + 6 + 4);
    Collate();
    // No atlas in the table: three cascades of 512 x 512.
    const float* c3 = Value(28);
    ASSERT_NE(c3, nullptr);
    EXPECT_FLOAT_EQ(c3[0], 1.0f / 512.0f);
    EXPECT_FLOAT_EQ(c3[2], 0.49f / 512.0f);
    const float* c4 = Value(29);
    EXPECT_FLOAT_EQ(c4[0], 512.0f);
    EXPECT_FLOAT_EQ(c4[2], 1.0f / 512.0f);
    // Five vectors: 2's copy, then the three diagonal taps, then 3's copy.
    const float* array = Value(30);
    // Element 4 is the x of the first tap and element 5 its y: 0.49 of a texel along a diagonal,
    // which stays just inside the half texel. Element 16 starts the fifth vector.
    EXPECT_FLOAT_EQ(array[0], 1.0f / 512.0f);
    EXPECT_FLOAT_EQ(array[4], 0.49f / 512.0f);
    EXPECT_FLOAT_EQ(array[5], -0.49f / 512.0f);
    EXPECT_FLOAT_EQ(array[16], 512.0f);
    // The first cascade's camera through the texture bias: the cascade's centre, the main
    // camera's position 9 m ahead, lands in the middle of its map, at 512 times the light's
    // (unnormalised) direction into the 1024 m of its depth.
    const float* toLight = Value(31);
    ASSERT_NE(toLight, nullptr);
    // Row 2 of the camera's matrix is its forward axis, so this is the point 9 m ahead of the eye,
    // the centre of the first cascade.
    const Vector4 ahead{20.0f + 9.0f * main.cameraToWorld.rows[2].x, 3.0f + 9.0f * main.cameraToWorld.rows[2].y,
                        -7.0f + 9.0f * main.cameraToWorld.rows[2].z, 1.0f};
    for (uint32_t lane = 0; lane < 3; ++lane)
    {
        // Multiplies the point as a row vector: each lane sums over the matrix rows, and row 3 is
        // added unscaled because w is 1.
        const float mapped = ahead.x * toLight[lane] + ahead.y * toLight[4 + lane] + ahead.z * toLight[8 + lane] +
                             toLight[12 + lane];
        // The direction's length is the square root of 0.9725, about 0.9862, so the expected depth
        // is about 0.4931. The tolerance of 0.002 is tight enough to tell this from the 0.5 of a
        // normalised direction.
        const float expected = lane < 2 ? 0.5f : 0.5f * std::sqrt(0.3f * 0.3f + 0.85f * 0.85f + 0.4f * 0.4f);
        EXPECT_NEAR(mapped, expected, 0.002f) << lane;
    }
    // Each cascade's scale from the first: the radii 9, 50 and 225.
    const float* scaleOffset = Value(32);
    // The scale is the first radius over the cascade's own: 9 / 9 = 1, 9 / 50 = 0.18 and 9 / 225 =
    // 0.04.
    EXPECT_NEAR(scaleOffset[0], 1.0f, 1e-5f);
    EXPECT_NEAR(scaleOffset[4], 9.0f / 50.0f, 1e-5f);
    EXPECT_NEAR(scaleOffset[8], 9.0f / 225.0f, 1e-5f);
    // The light buffer pass reads the same values from the light view set, and the single map's
    // fixed 256 x 256 block for the cube faces.
    const LightViewSet& lights = renderer->lightViews;
    // Compared byte for byte, because the light pass and the draws must use identical values and
    // not merely close ones.
    EXPECT_EQ(std::memcmp(&lights.cascaded.worldToLight, toLight, sizeof(Matrix44)), 0);
    EXPECT_EQ(std::memcmp(lights.cascadedScaleOffset, scaleOffset, 3 * sizeof(Vector4)), 0);
    EXPECT_EQ(std::memcmp(&lights.cascaded.constants[2], c3, sizeof(Vector4)), 0);
    EXPECT_EQ(std::memcmp(&lights.cascaded.constants[3], c4, sizeof(Vector4)), 0);
    EXPECT_EQ(std::memcmp(lights.cascaded.array, array, 5 * sizeof(Vector4)), 0);
    EXPECT_EQ(std::memcmp(&lights.cascaded.constants[0], Value(26), sizeof(Vector4)), 0);
    // The cube faces' map is 256 texels wide: 1 / 256 = 0.00390625 and 0.49 / 256 = 0.0019140625.
    EXPECT_FLOAT_EQ(lights.singleCascade.constants[2].x, 0.00390625f);
    EXPECT_FLOAT_EQ(lights.singleCascade.constants[2].z, 0.0019140625f);
    EXPECT_FLOAT_EQ(lights.singleCascade.constants[3].x, 256.0f);
    EXPECT_FLOAT_EQ(lights.singleCascade.array[4].x, 256.0f);
    EXPECT_EQ(std::memcmp(&lights.singleCascade.constants[0], Value(26), sizeof(Vector4)), 0);
    // The lights' defaults: a light-buffer scale of 8, and a grey key light's chrominance is 1.
    const float* common = Value(78);
    // The first lane is the reciprocal of the second, 1 / 8. No light list is set on the module
    // here, so these are the defaults.
    EXPECT_FLOAT_EQ(common[0], 0.125f);
    EXPECT_FLOAT_EQ(common[1], 8.0f);
    EXPECT_FLOAT_EQ(common[2], 0.0f);
    const float* chrominance = Value(80);
    EXPECT_NEAR(chrominance[0], 1.0f, 1e-5f);
    EXPECT_NEAR(chrominance[3], 1.0f, 1e-5f);
    // Every face's camera is kept for the face passes.
    for (uint32_t f = 0; f < 6; ++f)
    {
        const RenderCamera& face = graphics->envmapCameras.faces[f];
        const FrameConstants& frame = renderer->frame.constants;
        EXPECT_EQ(
            std::memcmp(&frame.cascades[f][kFaceCopyViewProjection], &face.viewProjection, sizeof(Matrix44)),
            0)
            << f;
        EXPECT_EQ(std::memcmp(&frame.cascades[f][kFaceCopyView], &face.view, sizeof(Matrix44)), 0) << f;
    }
    // The cascades leave the graphics value in the frame's record.
    EXPECT_EQ(parameters.cascadeValue, 2u);
}

TEST_F(CollationTest, TheLightListGivesTheFrameItsScaleAndChrominance)
{
    auto lights = std::make_unique<StartedLightList>();
    DynamicLightList& list = lights->list;
    list.lightBufferScale = 4.0f;
    list.specularChrominanceBlend = 0.5f;
    // Last frame's lights, in two views and two kinds.
    list.BeginView(kLightViewMirror, Vector4{0, 0, 0, 1});
    list.AddPointLight(kLightViewMirror, Vector4{1, 0, 0, 1}, Vector4{1, 1, 1, 1}, 1.0f, 1.0f, 0, 0);
    list.EndView(kLightViewMirror);
    list.BeginView(kLightViewCubeFace0 + 2, Vector4{0, 0, 0, 1});
    list.AddCopLight(kLightViewCubeFace0 + 2, Vector4{1, 0, 0, 1}, Vector4{1, 1, 1, 1}, 1.0f, 1.0f, 0, 0);
    list.EndView(kLightViewCubeFace0 + 2);
    graphics->collation.lightList = &list;
    Views(1);
    Collate();
    // The list's scale of 4 replaces the default 8, and its reciprocal 0.25 goes into the first
    // lane.
    EXPECT_FLOAT_EQ(Value(78)[0], 0.25f);
    EXPECT_FLOAT_EQ(Value(78)[1], 4.0f);
    // Grey gives n = 1 whatever the blend.
    EXPECT_NEAR(Value(80)[1], 1.0f, 1e-5f);
    EXPECT_EQ(list.pointLists[kLightViewMirror].count, 0u) << "the frame's lists start empty";
    EXPECT_EQ(list.pointLists[kLightViewMirror].total, 0u);
    EXPECT_EQ(list.copLists[kLightViewCubeFace0 + 2].count, 0u);
    // The list is destroyed when the test body ends, while the module lives on into TearDown, so
    // the pointer must not be left behind.
    graphics->collation.lightList = nullptr;
}

TEST_F(CollationTest, RequestsPendingAtTheEndAreHandedOverOnce)
{
    graphics->pendingPhotoPresent = 1;
    Views(1);
    Collate();
    EXPECT_EQ(graphics->collation.photoForRender, &graphics->pendingPhoto);
    // A request that is not pending is handed over as null, and the photo's hand-over does not
    // affect the image's.
    EXPECT_EQ(graphics->collation.imageForRender, nullptr);
    EXPECT_EQ(parameters.GetPhotoRequest(), &graphics->pendingPhoto);
    EXPECT_EQ(parameters.GetImageRequest(), nullptr);
    // Clearing the flag is what makes the hand-over happen once; the second frame below then finds
    // nothing pending and passes null.
    EXPECT_EQ(graphics->pendingPhotoPresent, 0);
    graphics->FinishCollation();
    output->Reset();
    Views(1);
    // The first frame's particle block is returned here in place of the frame render, before the
    // next collation sets frameScratch again.
    if (graphics->frameScratch != nullptr)
    {
        renderOutput.arena.Free(graphics->frameScratch, kMeshParticleBytes);
        graphics->frameScratch = nullptr;
    }
    Collate();
    EXPECT_EQ(graphics->collation.photoForRender, nullptr);
    EXPECT_EQ(parameters.GetPhotoRequest(), nullptr);
}

// The collation merely keeps the probe hits; the blobs are made when the collation is finished.
// That is why the count is 0 after Collate and 1 after FinishCollation.
TEST_F(CollationTest, FinishCollationLaysABlobUnderEveryHitProbe)
{
    Views(1);
    // Entity 4: a car facing +z on a slope; entity 6 missed the ground.
    Probe(4, {1, 2, 3, 1}, {0, 1, 0, 0}, 0.2f, true);
    Probe(6, {9, 9, 9, 1}, {0, 1, 0, 0}, 0.2f, false);
    graphics->collation.submitters.entityBox =
        [](void*, uint32_t entity, Matrix44& world, Vector4& a, Vector4& b)
    {
        world = kFrameIdentity;
        a = Vector4{2, -1, 0, 0};
        b = Vector4{1.5f, 1.5f, 1.5f, 1.5f};
        // Entity 6 has a box too, so it is its missed probe and not a missing box that keeps it
        // from getting a blob.
        return entity == 4 || entity == 6;
    };
    Collate();
    EXPECT_EQ(renderer->blobShadows.count, 0u);
    graphics->FinishCollation();
    EXPECT_EQ(graphics->framePhase, 7u);
    ASSERT_EQ(renderer->blobShadows.count, 1u);
    const BlobShadowRecord& blob = renderer->blobShadows.records[0];
    // X = R x D with R = (0, 0, 1) and D = (0, 1, 0) is (-1, 0, 0), Z = D x X is (0, 0, 1); the
    // height is 5 x 0.2.
    const float expected[4][4] = {{1, 2.03f, 3, 1}, {0, 0, 1, 0}, {-1.5f, 0, 0, 1.0f}, {2, -1, 0, 0}};
    const Vector4* got[4] = {&blob.centre, &blob.lengthAxis, &blob.widthAxis, &blob.stations};
    for (int v = 0; v < 4; ++v)
    {
        EXPECT_FLOAT_EQ(got[v]->x, expected[v][0]) << v;
        EXPECT_FLOAT_EQ(got[v]->y, expected[v][1]) << v;
        EXPECT_FLOAT_EQ(got[v]->z, expected[v][2]) << v;
        EXPECT_FLOAT_EQ(got[v]->w, expected[v][3]) << v;
    }
    // A second finish has nothing left to add.
    graphics->framePhase = 6;
    graphics->FinishCollation();
    EXPECT_EQ(renderer->blobShadows.count, 1u);
}

TEST_F(CollationTest, TheMainViewsVisibleCarsProbeTheGroundForTheNextFramesBlobs)
{
    Kind(10, 6);
    Kind(12, 6);
    View({10, 12});
    auto queries = std::make_unique<VX::Scene::SceneQueryBuffer>();
    graphics->requestSources.queries = queries.get();
    // Car 12's entity is not active.
    graphics->collation.submitters.raceCarPose = [](void*, uint32_t entity, Matrix44& world)
    {
        world = kFrameIdentity;
        // The position is made from the entity id, so the start of the segment shows whose pose
        // the probe was built from.
        world.rows[3] = Vector4{float(entity), 0, 0, 1};
        return entity == 10;
    };
    Collate();
    // Two cars are visible but one pose is refused, which leaves one query. Its tag is the entity
    // id, by which a result can be matched to its car in a later frame.
    ASSERT_EQ(queries->segmentNearest.count, 1u);
    EXPECT_EQ(queries->segmentNearest[0].tag, 10u);
    EXPECT_FLOAT_EQ(queries->segmentNearest[0].start.x, 10.0f);
    // The query buffer belongs to this test body and is gone before TearDown, so the module must
    // not keep pointing at it.
    graphics->requestSources.queries = nullptr;
}

TEST_F(CollationTest, EachFramesLampGlowsStartFromAnEmptyList)
{
    const EntityController* lamp = nullptr;
    // Stands for a batch left over from the frame before. It has 4 lamps against the 2 added
    // below, so the two can be told apart.
    RenderInterface::AddLampEmitterBatch(kFrameIdentity, &lamp, 1, 0.5f, 3, 4, 1.0f);
    ASSERT_EQ(RenderInterface::GetLampEmitterBatches().count, 1u);
    // The race cars' lighting hands in this frame's batch after the list was emptied.
    graphics->collation.submitters.raceCarLighting = [](void*, const CollationView&)
    {
        const EntityController* c = nullptr;
        RenderInterface::AddLampEmitterBatch(kFrameIdentity, &c, 1, 0.5f, 3, 2, 1.0f);
    };
    Views(1);
    Collate();
    EXPECT_EQ(RenderInterface::GetLampEmitterBatches().count, 1u);
    // A total of 2 means the old batch was dropped before the race cars' lighting ran. Without the
    // clearing there would be two batches, and clearing after the call would leave none.
    EXPECT_EQ(RenderInterface::GetLampEmitterBatches().lampTotal, 2u);
    // The batch list is shared by the process, so it is emptied for the tests that follow.
    RenderInterface::GetLampEmitterBatches().Clear();
}

// The two irradiance cubes go to the frames in turn: each collation fills the other one of the
// two on the job manager, and binds that one for the frame's draws, while the cube the previous
// frame read is left as it was.
TEST_F(CollationTest, EachFrameFillsAndBindsTheOtherOfTheTwoIrradianceCubes)
{
    constexpr uint32_t kCubeIrradianceSamplerId = 21; // "cubeIrradianceSampler"
    const RenderTargetSetDescription d = CubeTargetDescription(16);
    static RenderTargetSet cubes[2];
    // The table's own entries are put back at the end, since the cubes below are released there.
    RenderTargetSet* kept[2] = {GetRenderTargetTable().entries[kTargetCubeIrradiance],
                                GetRenderTargetTable().entries[kTargetCubeIrradianceAlternate]};
    for (RenderTargetSet& cube : cubes)
    {
        cube = RenderTargetSet{};
        ASSERT_TRUE(cube.Create(d));
        for (uint32_t f = 0; f < 6; ++f)
        {
            LockedLevel l{};
            ASSERT_TRUE(cube.rasters[0].Lock(2, 0, f, &l));
            // Zeroes a row of 16 texels of 4 bytes. A texel that still reads 0 later has not been
            // written by a collation.
            for (uint32_t j = 0; j < 16; ++j)
                std::memset(l.data + j * l.rowPitch, 0, 64);
            cube.rasters[0].Unlock(l);
        }
    }
    GetRenderTargetTable().entries[kTargetCubeIrradiance] = &cubes[0];
    GetRenderTargetTable().entries[kTargetCubeIrradianceAlternate] = &cubes[1];
    const auto texel = [](RenderTargetSet& cube, uint32_t face, uint32_t row, uint32_t column) {
        LockedLevel l{};
        // Returned when the lock fails. It equals none of the expected colours, so a face that a
        // job left locked shows up as a mismatch.
        uint32_t word = 0xDEADu;
        if (cube.rasters[0].Lock(1, 0, face, &l))
        {
            std::memcpy(&word, l.data + row * l.rowPitch + column * 4, 4);
            cube.rasters[0].Unlock(l);
        }
        return word;
    };
    // The raster the frame's sampler 21 reads, as the collation bound it for the frame.
    const auto bound = [this] {
        const auto* slot = reinterpret_cast<const uint32_t*>(
            uintptr_t(renderer->frame.globalContext.samplers.values[kCubeIrradianceSamplerId]));
        // The first word of the sampler's slot holds the low 32 bits of the raster's address; 0
        // stands for a sampler with nothing bound.
        return slot != nullptr ? slot[0] : 0u;
    };
    // Cut to 32 bits in the same way as the bound word, so the two can be compared.
    const auto raw = [](RenderTargetSet& cube) { return uint32_t(uintptr_t(&cube.rasters[0])); };
    Environment& environment = graphics->environment;
    environment.loadState = Environment::kLoadDone;
    environment.jobs = &manager;
    manager.SetHelpWhileWaiting(true);
    environment.skyLighting.Reset();
    environment.skyLighting.irradianceRed.rows[3].w = 1.0f;
    environment.skyLighting.irradianceBlue.rows[3].w = 4.0f;

    // Nothing lights a cube before the environment has blended its settings; the frame still
    // reads its turn's cube.
    Views(1);
    Collate();
    EXPECT_EQ(texel(cubes[0], 3, 4, 5), 0u);
    EXPECT_EQ(texel(cubes[1], 3, 4, 5), 0u);
    const uint32_t first = bound();
    ASSERT_TRUE(first == raw(cubes[0]) || first == raw(cubes[1])) << first;
    // Which cube comes first is not assumed. The one the first frame bound becomes b, and a is the
    // other, whose turn is next.
    RenderTargetSet& a = first == raw(cubes[0]) ? cubes[1] : cubes[0];
    RenderTargetSet& b = first == raw(cubes[0]) ? cubes[0] : cubes[1];

    // From here on the collation lights the cubes. Until this is set it just binds the cube whose
    // turn it is.
    environment.settingsBlended = 1;
    Views(1);
    Collate();
    // Red 1 and blue 4: (255, 0, 127, 255) as blue, green, red, alpha; the faces are unlocked.
    EXPECT_EQ(bound(), raw(a));
    // Read from the top byte down, the word is alpha FF, red 7F, green 00 and blue FF. The term of
    // 1 thus encodes to 127 and the term of 4 to 255.
    for (uint32_t f = 0; f < 6; ++f)
        EXPECT_EQ(texel(a, f, 15, 0), 0xFF7F00FFu) << f;
    EXPECT_EQ(texel(b, 2, 9, 11), 0u) << "the previous frame's cube is not touched";
    // The work started for this cube has been waited for by the time the collation returns, so
    // nothing is still writing to it.
    EXPECT_EQ(environment.imageBasedLighting.launched, 0);

    // The next frame's sky, green 1 and red 4, goes into the other cube, and the frame reads it.
    environment.skyLighting.Reset();
    environment.skyLighting.irradianceGreen.rows[3].w = 1.0f;
    environment.skyLighting.irradianceRed.rows[3].w = 4.0f;
    Views(1);
    Collate();
    EXPECT_EQ(bound(), raw(b));
    for (uint32_t f = 0; f < 6; ++f)
    {
        // Now alpha FF, red FF, green 7F and blue 00. The other cube must still show the previous
        // sky, since a frame already handed on may be reading it.
        EXPECT_EQ(texel(b, f, 0, 15), 0xFFFF7F00u) << f;
        EXPECT_EQ(texel(a, f, 7, 3), 0xFF7F00FFu) << f;
    }
    // And the frame after it back into the first.
    Views(1);
    Collate();
    EXPECT_EQ(bound(), raw(a));
    // The sky has not changed since the last frame, so the first cube now takes on its colour too
    // and loses the older one.
    EXPECT_EQ(texel(a, 4, 12, 6), 0xFFFF7F00u);

    // The table gets its own entries back before the cubes are released, so that it does not refer
    // to released targets.
    GetRenderTargetTable().entries[kTargetCubeIrradiance] = kept[0];
    GetRenderTargetTable().entries[kTargetCubeIrradianceAlternate] = kept[1];
    for (RenderTargetSet& cube : cubes)
        cube.Release();
}
} // namespace render_list_collation_tests
