/*
 * Drives one take-playing camera through its public calls and checks the pose, flags and collision
 * queries that come out. The camera reaches the outside world through plain function pointers, so
 * each callback hands back whatever a global holds at that moment, and a test steers the camera by
 * changing the global before the next update. The fixture supplies player memory, a chase view and
 * a list with take 5. Most of the flow is then the same: start the take, overwrite channel values
 * or the anchor, call Update, read the pose. Answers to collision queries are instead written into
 * an output buffer and consumed by PostUpdate.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "camera/behaviours/camera_behaviours.h"
#include "camera/cinematic/tak_camera_player.h"
#include "camera/cinematic/tak_test_support.h"
#include "collision/volumes/scene_queries.h"
#include "resource/loader/resource_entry.h"
#include "resource/world_paint_map.h"
#include "platform/virtual_memory.h"
#include "resource/binding/binding_test_fixture.h"

namespace tak_camera_test
{
using namespace TAK;
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

// 8 MiB. The same constant sizes the allocation, the size reported to the camera and the release,
// so the three have to change together.
constexpr uint32_t kBytes = 8u << 20;
void* g_memory = nullptr;
// Reports failure when nothing has been allocated, so the fixture must fill g_memory before it
// initialises the camera. The block stays owned by the fixture.
bool Memory(void** base, uint32_t* bytes)
{
    *base = g_memory;
    *bytes = kBytes;
    return g_memory != nullptr;
}
float g_step = 0.05f;
bool g_running = true;
// The step is written even when the clock is stopped; only the return value tells the caller that
// no time passes.
bool Step(float* step)
{
    *step = g_step;
    return g_running;
}
const DovBinding::BindingManager* g_manager = nullptr;
// Read on each call, so a test can install its manager after the fixture has already initialised
// the camera. It is null until a test does so.
const DovBinding::BindingManager* Manager()
{
    return g_manager;
}

// One take in a take list's place in low memory: the list header, one handle, the take record
// and its block.
struct OneTakeList
{
    // 64 KiB, split by fixed offsets: list entry at 0, take entry at 128, list at 256, take record
    // at 512 and the encoded take at 544, which leaves 64,992 bytes for the take.
    static constexpr uint32_t kBlockBytes = 1u << 16;
    uint8_t* block = static_cast<uint8_t*>(platform::AllocateLow(kBlockBytes));

    explicit OneTakeList(uint32_t id, bool bystander = false)
    {
        // Only some words of the headers are written below; the rest rely on this zero fill.
        std::memset(block, 0, kBlockBytes);
        tak_test::TakeSpec plan;
        plan.id = id;
        plan.duration = 2.0f;
        plan.Track(kMain, 1, 2);
        plan.values[EYE_X] = {tak_test::RealBits(1.0f), tak_test::RealBits(3.0f)};
        plan.values[TANGENT_EYE] = {8, 8};
        if (bystander)
        {
            // The bystander zoom on, keeping a subject 12 across between 15 and 65 degrees.
            auto code = [](uint32_t e, float v) { return ElementManager()->Get(e)->Quantise(v); };
            // Quantises a value through the element's own definition. The stored codes are
            // therefore approximate, and the test reading them back allows an error of 0.05.
            plan.Track(kBystanderCam, 1, 2);
            plan.values[BYSTANDER_PERCEIVED_DISTANCE] = {code(41, 12.0f), code(41, 12.0f)};
            plan.values[BYSTANDER_MIN_FOV] = {code(42, 15.0f), code(42, 15.0f)};
            plan.values[BYSTANDER_MAX_FOV] = {code(43, 65.0f), code(43, 65.0f)};
            plan.values[44] = {8, 8};
            plan.values[75] = {0};
            plan.values[BYSTANDER_ENABLE] = {1};
        }
        // The encoded take lives in a temporary vector, so its bytes are copied into the block,
        // which outlasts this constructor.
        const std::vector<uint8_t> bytes = tak_test::BuildBlock(plan);
        auto* listEntry = reinterpret_cast<ResourceEntry*>(block);
        auto* takeEntry = reinterpret_cast<ResourceEntry*>(block + 128);
        uint8_t* list = block + 256;
        uint8_t* record = block + 512;
        std::memcpy(record + 32, bytes.data(), bytes.size());
        // The links form a chain that the player follows: list entry to list, list to its handle
        // array, handle to take entry, take entry to record, record to the encoded take. Every
        // link is an address inside this one block.
        listEntry->data[MAIN] = Address(list);
        listEntry->size[MAIN] = 24;
        // Word 8 points to the handle array, which starts at byte 16 of the list itself, and word
        // 12 is the number of handles. A second take would need a higher count and another handle
        // after the first.
        Put(list, 8, Address(list + 16));
        Put(list, 12, 1);
        Put(list, 16, Address(takeEntry));
        takeEntry->data[MAIN] = Address(record);
        // The size covers the 32-byte record header as well as the encoded take that follows it.
        takeEntry->size[MAIN] = 32 + uint32_t(bytes.size());
        Put(record, 8, kGenericContext);
        Put(record, 12, StringHash("behaviour"));
        Put(record, 16, Address(record + 32));
    }
    // Handles and links into the block dangle after this, so the camera has to let go of the takes
    // first, either by being destroyed or through ClearTakes.
    ~OneTakeList() { platform::Release(block, kBlockBytes); }
    // Keeps only the low 32 bits of the pointer. The result is a usable address only if the block
    // lies below 4 GiB, hence the low allocation.
    static uint32_t Address(const void* p) { return uint32_t(uintptr_t(p)); }
    // Copies bytes instead of writing through a cast pointer, so neither alignment nor aliasing
    // rules matter. The offset is in bytes, not words.
    static void Put(uint8_t* at, uint32_t byte, uint32_t v) { std::memcpy(at + byte, &v, 4); }
    DovResource::THandle Handle() const
    {
        DovResource::THandle h;
        h.entry = reinterpret_cast<ResourceEntry*>(block);
        return h;
    }
};

// A behaviour whose pose the tests set: the chase view the take blends toward.
class FixedBehaviour final : public CameraBehaviour
{
public:
    // Does nothing, so the pose stays exactly as a test set it, however often it is updated.
    void Update() override {}
};

class TakCameraTest : public ::testing::Test
{
protected:
    // The globals are set again for each test because an earlier one may have stopped the clock.
    // The links go in before Initialise, since that call already starts the take player, which
    // needs its memory.
    void SetUp() override
    {
        g_memory = platform::AllocateLow(kBytes);
        g_step = 0.05f;
        g_running = true;
        context = std::make_unique<CameraContext>();
        context->Construct();
        context->activePlayer = 0;
        chase = std::make_unique<FixedBehaviour>();
        // The blend test repeats this position and the field of view of 40 as literals, so a
        // change here must be made there too.
        chase->pose.matrix.rows[3] = {50.0f, 60.0f, 70.0f, 1.0f};
        chase->pose.flags |= CameraPose::kValid;
        chase->pose.fieldOfView = 40.0f;
        tak = std::make_unique<TakCameraBehaviour>();
        tak->links.libraryMemory = Memory;
        tak->links.clockStep = Step;
        tak->links.bindingManager = Manager;
        tak->Initialise(context.get());
        tak->blendSource = chase.get();
        list = std::make_unique<OneTakeList>(5);
        tak->SetTakeList(list->Handle());
    }
    // Order matters: the camera goes first because its player works in g_memory and refers to the
    // list's block. Only then can the list and the memory be released.
    void TearDown() override
    {
        tak.reset();
        list.reset();
        platform::Release(g_memory, kBytes);
        g_memory = nullptr;
        g_manager = nullptr;
    }
    // Plays take 5 and sets channel values of the playing take.
    TAKTake& Play()
    {
        // The number is chosen before PlayTake, which acts on it, and Enter then activates the
        // camera and its queries. The dereference needs a registered take, which holds for 5
        // because the fixture's list contains it.
        tak->SetTakeNumber(5);
        tak->PlayTake();
        tak->Enter();
        return *System()->playingTake;
    }

    std::unique_ptr<CameraContext> context;
    std::unique_ptr<FixedBehaviour> chase;
    std::unique_ptr<OneTakeList> list;
    std::unique_ptr<TakCameraBehaviour> tak;
};

TEST_F(TakCameraTest, InitialiseStartsTheTakePlayerAndEnterAndExitSetTheQueryFlags)
{
    EXPECT_TRUE(tak->player.IsRunning());
    EXPECT_EQ(tak->takeNumber, 0u);
    EXPECT_EQ(tak->blend.mode, CameraBlendState::kLinear);
    EXPECT_EQ(tak->queriesEnabled, 0);
    // Both are raised first so that the zeros seen after Enter prove it cleared them; the same is
    // done again before Exit.
    tak->avoidance = tak->anchorEnabled = 1;
    tak->Enter();
    EXPECT_EQ(tak->queriesEnabled, 1);
    EXPECT_EQ(tak->avoidance, 0);
    EXPECT_EQ(tak->anchorEnabled, 0);
    EXPECT_EQ(tak->autoZoom.parameters.maxFov, 90.0f) << "the zoom's defaults";
    tak->avoidance = tak->anchorEnabled = 1;
    tak->Exit();
    EXPECT_EQ(tak->queriesEnabled, 0);
    EXPECT_EQ(tak->avoidance, 0);
    EXPECT_EQ(tak->anchorEnabled, 0);
    // A second set-up gives the reference and anchor matrices back their identity.
    for (KoMathVPU::Matrix44* m : {&tak->referenceMatrix, &tak->anchorMatrix})
        for (auto& row : m->rows)
            row = {3.0f, -4.0f, 5.0f, 6.0f};
    // A stale number, so the zero expected after the second Initialise cannot be left over from
    // the first.
    tak->takeNumber = 9;
    tak->Initialise(context.get());
    for (const KoMathVPU::Matrix44* m : {&tak->referenceMatrix, &tak->anchorMatrix})
        for (int r = 0; r < 4; ++r)
        {
            EXPECT_EQ(m->rows[r].x, r == 0 ? 1.0f : 0.0f) << r;
            EXPECT_EQ(m->rows[r].y, r == 1 ? 1.0f : 0.0f) << r;
            EXPECT_EQ(m->rows[r].z, r == 2 ? 1.0f : 0.0f) << r;
            EXPECT_EQ(m->rows[r].w, r == 3 ? 1.0f : 0.0f) << r;
        }
    EXPECT_EQ(tak->takeNumber, 0u);
    EXPECT_TRUE(tak->player.IsRunning());
}

TEST_F(TakCameraTest, TheTakeWritesThePoseAndAdvancesOnlyWhileTheClockRunsAndNotPaused)
{
    for (uint32_t number : {0u, 1u, 77u})
    {
        tak->SetTakeNumber(number);
        tak->PlayTake();
        // The playing flag records the request, not its success: 1 and 77 set it although neither
        // is in the list, while 0 means no take and leaves it clear.
        EXPECT_EQ(tak->playing, number != 0 ? 1 : 0) << number;
        EXPECT_EQ(System()->GetPlayingTake(), nullptr) << number << " is no registered take";
    }
    Play();
    tak->Update();
    EXPECT_TRUE(tak->pose.IsValid());
    const float after = System()->playingTake->time;
    // Take time is a fraction of the duration rather than seconds: 0.05 / 2 = 0.025 after one
    // step.
    EXPECT_NEAR(after, 0.025f, 1e-5f) << "0.05 s of a 2 s take";
    tak->timeFrozen = 1;
    tak->Update();
    EXPECT_EQ(System()->playingTake->time, after) << "paused";
    tak->timeFrozen = 0;
    g_running = false;
    tak->Update();
    EXPECT_EQ(System()->playingTake->time, after) << "clock stopped";
    EXPECT_TRUE(tak->pose.IsValid());
}

TEST_F(TakCameraTest, TheChaseBlendFollowsTheTakesBlendChannel)
{
    TAKTake& take = Play();
    tak->timeFrozen = 1; // the take holds still
    // With the chase view marked invalid, even a full blend factor leaves the take's own view,
    // which gives the baseline for the cases below.
    chase->pose.flags = 0;
    take.values[GAME_CAM_BLEND].f = 1.0f;
    tak->Update();
    const Vector4 own = tak->pose.matrix.rows[3];
    const float ownFov = tak->pose.fieldOfView;
    // Guards the cases: if the take's eye were already near x = 50, every weight would give the
    // same result and the checks would prove nothing.
    ASSERT_GT(std::fabs(own.x - 50.0f), 1.0f);
    struct Case
    {
        const char* what;
        float factor;
        float weight; // of the chase view
    } cases[] = {{"0 keeps the take", 0.0f, 0.0f}, {"1 is the chase view", 1.0f, 1.0f}, {"halfway", 0.5f, 0.5f}};
    chase->pose.flags = CameraPose::kValid;
    for (const Case& c : cases)
    {
        take.values[GAME_CAM_BLEND].f = c.factor;
        tak->Update();
        const Vector4& p = tak->pose.matrix.rows[3];
        // A straight interpolation from the take's view to the chase view. For an own x of 2, the
        // halfway case gives 2 + (50 - 2) * 0.5 = 26.
        EXPECT_NEAR(p.x, own.x + (50.0f - own.x) * c.weight, 1e-4f) << c.what;
        EXPECT_NEAR(p.y, own.y + (60.0f - own.y) * c.weight, 1e-4f) << c.what;
        EXPECT_NEAR(p.z, own.z + (70.0f - own.z) * c.weight, 1e-4f) << c.what;
        EXPECT_NEAR(tak->pose.fieldOfView, ownFov + (40.0f - ownFov) * c.weight, 1e-3f) << c.what;
    }
}

TEST_F(TakCameraTest, TheLensAndPostEffectChannelsReachThePose)
{
    for (bool lens : {false, true})
    {
        TAKTake& take = Play();
        take.values[BLUR_INTENSITY].f = 0.5f;
        take.values[FAR_FOCUS].f = 300.0f;
        take.values[BLUR_FALLOFF].f = 0.02f;
        take.values[MOTION_BLUR_WORLD].f = 0.375f;
        take.values[MOTION_BLUR_VEHICLE].f = 0.625f;
        take.values[EXPOSURE_BIAS].f = -2.0f;
        take.values[LENS_FISHEYE_WARP].f = 0.25f;
        take.values[LENS_FISHEYE_SCALE].f = 1.5f;
        take.values[LENS_FISHEYE_POWER].f = 0.75f;
        take.values[LENS_OVERRIDE].i = lens ? 1 : 0;
        take.values[ENVMAP_OVERRIDE].i = lens ? 1 : 0;
        tak->timeFrozen = 1; // the channels are copied while paused too
        tak->Update();
        const CameraPose& p = tak->pose;
        // Some channels are rescaled on the way to the pose: intensity 0.5 becomes 125, a factor
        // of 250, and falloff 0.02 becomes 20, a factor of 1000. Far focus, motion blur and
        // exposure pass through unchanged.
        EXPECT_NEAR(p.blurIntensity, 125.0f, 1e-3f);
        EXPECT_NEAR(p.farFocus, 300.0f, 1e-3f);
        EXPECT_NEAR(p.blurFalloff, 20.0f, 1e-3f);
        EXPECT_NEAR(p.worldMotionBlur, 0.375f, 1e-6f);
        EXPECT_NEAR(p.vehicleMotionBlur, 0.625f, 1e-6f);
        EXPECT_NEAR(p.exposureBias, -2.0f, 1e-6f);
        // A fresh pose supplies the expected fisheye values when the override is off, so the check
        // follows the defaults if they change.
        CameraPose reset;
        EXPECT_EQ(p.fisheyeWarp, lens ? 0.25f : reset.fisheyeWarp) << lens;
        EXPECT_EQ(p.fisheyeScale, lens ? 1.5f : reset.fisheyeScale) << lens;
        EXPECT_EQ(p.fisheyePower, lens ? 0.75f : reset.fisheyePower) << lens;
        EXPECT_EQ((p.flags & TakCameraBehaviour::kEnvMapFlag) != 0, lens);
    }
}

TEST_F(TakCameraTest, TheBystanderZoomRunsOnlyWithTimePassing)
{
    OneTakeList bystander(6, true);
    tak->SetTakeList(bystander.Handle());
    for (bool paused : {false, true})
    {
        tak->SetTakeNumber(6);
        tak->PlayTake();
        tak->Enter();
        ASSERT_TRUE(tak->player.GetChannelFlag(kBystanderEnable));
        // A marker value: if the zoom runs, the take's 12 replaces it, and if the zoom is skipped
        // it is still 1 afterwards.
        tak->autoZoom.parameters.targetRadius = 1.0f;
        tak->timeFrozen = paused ? 1 : 0;
        tak->Update();
        if (paused)
        {
            EXPECT_EQ(tak->autoZoom.parameters.targetRadius, 1.0f) << "skipped while paused";
            EXPECT_EQ(tak->pose.fieldOfView, tak->player.output->fieldOfView) << "the take's own lens";
            continue;
        }
        EXPECT_NEAR(tak->autoZoom.parameters.targetRadius, 12.0f, 0.05f);
        EXPECT_NEAR(tak->autoZoom.parameters.minFov, 15.0f, 0.05f);
        EXPECT_NEAR(tak->autoZoom.parameters.maxFov, 65.0f, 0.05f);
        // The zoom eases from the stored pose's lens (90), not the take's own.
        EXPECT_NE(tak->player.output->fieldOfView, 90.0f);
        EXPECT_NEAR(tak->pose.fieldOfView, 90.0f, 1e-3f);
    }
    // The local list frees its block at the end of this body, before TearDown destroys the camera,
    // so the takes must be dropped here.
    tak->ClearTakes();
}

TEST_F(TakCameraTest, AnAnchorOutsideTheViewIsFlaggedAndTheBoundValuesAreRead)
{
    BindingTest::Fixture f;
    g_manager = &f.manager;
    Play();
    tak->SetAnchorPath(&f.manager, "Sample.M44");
    tak->SetShakeScalePath(&f.manager, "Sample.Nothing");
    EXPECT_EQ(tak->shakeScale, 0.0f);
    f.sample.m44 = Matrix44{};
    f.sample.m44.rows[0].x = f.sample.m44.rows[1].y = f.sample.m44.rows[2].z = 1.0f;
    // This first update only produces a pose; its eye and forward rows are needed to place the
    // anchor 10 units ahead and later 10 units behind.
    tak->Update();
    const Vector4 eye = tak->pose.matrix.rows[3];
    const Vector4 forward = tak->pose.matrix.rows[2];
    f.sample.m44.rows[3] = {eye.x + 10.0f * forward.x, eye.y + 10.0f * forward.y, eye.z + 10.0f * forward.z, 1.0f};
    tak->Update();
    EXPECT_NEAR(tak->anchorMatrix.rows[3].x, f.sample.m44.rows[3].x, 1e-5f) << "read every frame";
    EXPECT_NEAR(tak->anchorMatrix.rows[3].z, f.sample.m44.rows[3].z, 1e-5f) << "read every frame";
    // The sight line runs from the anchor to the camera, not the other way round. Contact
    // fractions are therefore measured from the anchor.
    EXPECT_NEAR(tak->queryStart.z, f.sample.m44.rows[3].z, 1e-5f);
    EXPECT_NEAR(tak->queryEnd.z, tak->pose.matrix.rows[3].z, 1e-5f);
    // Behind it: off screen.
    f.sample.m44.rows[3] = {eye.x - 10.0f * forward.x, eye.y - 10.0f * forward.y, eye.z - 10.0f * forward.z, 1.0f};
    tak->Update();
    EXPECT_EQ(tak->pose.flags & TakCameraBehaviour::kOffScreenFlag, TakCameraBehaviour::kOffScreenFlag);
    tak->anchorEnabled = 0;
    tak->Update();
    EXPECT_EQ(tak->pose.flags & TakCameraBehaviour::kOffScreenFlag, 0u) << "no anchor, no test";
}
} // namespace tak_camera_test

namespace tak_camera_test
{
VX::Scene::SceneQueryBuffer* g_queries = nullptr;
// Lets the camera find the buffer that the running test owns; the test clears the pointer before
// that buffer is destroyed.
VX::Scene::SceneQueryBuffer* Queries()
{
    return g_queries;
}
const VX::Scene::SceneOutput* g_output = nullptr;
const VX::Scene::SceneOutput* Output()
{
    return g_output;
}

TEST_F(TakCameraTest, TheShotsQueriesArePostedWhileActive)
{
    auto queries = std::make_unique<VX::Scene::SceneQueryBuffer>();
    g_queries = queries.get();
    tak->links.queryBuffer = Queries;
    BindingTest::Fixture f;
    g_manager = &f.manager;
    Play();
    tak->SetAnchorPath(&f.manager, "Sample.M44");
    f.sample.m44.rows[3] = {4.0f, 5.0f, 6.0f, 1.0f};
    tak->Update();
    const Vector4 eye = tak->pose.matrix.rows[3];
    ASSERT_EQ(queries->segmentContacts.count, 1u);
    const VX::Scene::SegmentRequest& sight = queries->segmentContacts[0];
    // The tag identifies the request when its answer comes back. The sphere below carries the same
    // 0xA0000, but it sits in a different request list and is answered by a different kind of
    // result.
    EXPECT_EQ(sight.tag, 0xA0000u);
    EXPECT_EQ(sight.filter, 2u);
    EXPECT_EQ(sight.ignoredObject, 0xFFFF);
    EXPECT_EQ(sight.mode, 0u);
    EXPECT_EQ(sight.extra, 0xFF);
    EXPECT_EQ(sight.start.x, 4.0f);
    EXPECT_EQ(sight.start.z, 6.0f);
    EXPECT_EQ(sight.end.y, eye.y);
    ASSERT_EQ(queries->segmentNearest.count, 1u);
    const VX::Scene::SegmentRequest& ground = queries->segmentNearest[0];
    EXPECT_EQ(ground.tag, 0xA0001u);
    EXPECT_EQ(ground.filter, 2u);
    // The ground probe is vertical and 110 units long, starting above the camera. With the eye at
    // y = 2 it runs from 12 down to -98.
    EXPECT_NEAR(ground.start.y, eye.y + 10.0f, 1e-5f);
    EXPECT_NEAR(ground.end.y, eye.y - 100.0f, 1e-5f);
    EXPECT_EQ(ground.start.x, eye.x);
    ASSERT_EQ(queries->sphereOverlap.count, 1u);
    const VX::Scene::SphereRequest& clear = queries->sphereOverlap[0];
    EXPECT_EQ(clear.tag, 0xA0000u);
    EXPECT_EQ(clear.filter, 12u);
    EXPECT_EQ(clear.sphere.w, 0.5f);
    EXPECT_EQ(clear.sphere.x, eye.x);
    EXPECT_EQ(clear.extra, 0xFF);
    EXPECT_EQ(queries->state & VX::Scene::kBufferBusy, 0u) << "busy only while written";

    // Requests accumulate in the buffer, so it is emptied to make the counts below belong to a
    // single update.
    queries->Reset();
    tak->anchorEnabled = 0;
    tak->Update();
    EXPECT_EQ(queries->segmentContacts.count, 0u) << "no anchor, no line of sight";
    EXPECT_EQ(queries->segmentNearest.count, 1u);
    EXPECT_EQ(queries->sphereOverlap.count, 1u);
    queries->Reset();
    tak->Exit();
    tak->Update();
    EXPECT_EQ(queries->segmentNearest.count + queries->sphereOverlap.count, 0u) << "inactive";
    g_queries = nullptr;
}

TEST_F(TakCameraTest, TheFirstSpoilingAnswerSetsItsFlag)
{
    auto output = std::make_unique<VX::Scene::SceneOutput>();
    g_output = output.get();
    tak->links.sceneOutput = Output;
    // PostUpdate is called here without an Update before it, so the sight line is set by hand. The
    // camera end is at x = 10, so a contact at fraction 0.95 lies 0.5 from the camera and is
    // ignored, while one at 0.5 lies 5 away and counts.
    tak->queryStart = {0.0f, 0.0f, 0.0f, 1.0f};
    tak->queryEnd = {10.0f, 0.0f, 0.0f, 1.0f};
    // The sight runs along +x, so a normal x of -1 faces back along it and +1 faces away. The
    // fraction along the sight goes into the depth member.
    auto contact = [](float fraction, float normalX, uint32_t word)
    {
        VX::Scene::ResultContact c = {};
        c.depth = fraction;
        c.normal = {normalX, 0.0f, 0.0f, 0.0f};
        c.word = word;
        return c;
    };
    auto hit = [](uint32_t tag, uint32_t word, uint8_t h)
    {
        VX::Scene::ResultHit r = {};
        r.tag = tag;
        r.word = word;
        r.hit = h;
        return r;
    };
    struct Case
    {
        const char* what;
        // Kind 4 is also a contact, but the loop gives it a slanted sight and its own normal in
        // place of the row's.
        int kind; // 0 contact, 1 hit, 2 overlap, 3 contact then overlap
        uint32_t tag;
        VX::Scene::ResultContact c;
        VX::Scene::ResultHit h;
        bool flag;
        // 0x40 stands for a blocked sight, 0x80 for flagged ground and 0x400 for an overlapping
        // sphere.
        uint64_t expected;
    } cases[] = {
        {"a wall halfway along the sight", 0, 0xA0000, contact(0.5f, -1.0f, 0), {}, false, 0x40},
        {"a hit within 1 of the camera", 0, 0xA0000, contact(0.95f, -1.0f, 0), {}, false, 0},
        {"a face turned away", 0, 0xA0000, contact(0.5f, 1.0f, 0), {}, false, 0},
        {"a surface the sight passes through", 0, 0xA0000, contact(0.5f, -1.0f, 0x8), {}, false, 0},
        {"another owner's query", 0, 0xB0000, contact(0.5f, -1.0f, 0), {}, false, 0},
        {"ground with surface flag 0x10", 1, 0, {}, hit(0xA0001, 0x10, 1), false, 0x80},
        {"ground without it", 1, 0, {}, hit(0xA0001, 0x20, 1), false, 0},
        {"the ground probe missed", 1, 0, {}, hit(0xA0001, 0x10, 0), false, 0},
        {"the sphere overlaps", 2, 0xA0000, {}, {}, true, 0x400},
        {"the sphere is clear", 2, 0xA0000, {}, {}, false, 0},
        {"the first answer wins", 3, 0xA0000, contact(0.5f, -1.0f, 0), {}, true, 0x40},
        {"a sight up a slope, the wall just facing it", 4, 0xA0000, contact(0.5f, 0.0f, 0), {}, false, 0x40},
    };
    for (const Case& c : cases)
    {
        // Answers, flags and the sight line are all restored for each row, otherwise a flag raised
        // by one case would satisfy or spoil the next.
        output->Reset();
        tak->pose.flags = CameraPose::kValid;
        tak->queryEnd = {10.0f, 0.0f, 0.0f, 1.0f};
        if (c.kind == 4)
        {
            // Along (4, 10): the normal (-0.2, 0.05) faces it by -0.8 + 0.5.
            tak->queryEnd = {4.0f, 10.0f, 0.0f, 1.0f};
            // The sum is -0.3, still negative, so the wall counts as facing the sight. The sight
            // is about 10.77 long, so a hit halfway is some 5.4 from the camera, well outside the
            // margin of 1.
            VX::Scene::ResultContact wall = c.c;
            wall.normal = {-0.2f, 0.05f, 0.0f, 0.0f};
            output->WriteContacts(c.tag, &wall, 1);
        }
        if (c.kind == 0 || c.kind == 3)
            output->WriteContacts(c.tag, &c.c, 1);
        if (c.kind == 1)
            output->WriteHit(c.h);
        // Kind 3 supplies two answers that would each raise a flag alone, yet only 0x40 is
        // expected: the overlap is not added once the sight is blocked.
        if (c.kind == 2 || c.kind == 3)
            output->WriteFlag(VX::Scene::kResultOverlapping, c.tag, c.flag);
        tak->PostUpdate();
        // The mask 0x4C0 joins the three result bits, so the valid bit set above does not disturb
        // the comparison.
        EXPECT_EQ(tak->pose.flags & 0x4C0ull & ~0ull, c.expected & 0x4C0ull) << c.what;
        EXPECT_EQ(tak->pose.flags & 0x400ull, c.expected & 0x400ull) << c.what;
    }
    g_output = nullptr;
}
} // namespace tak_camera_test

namespace tak_camera_test
{
// A one-cell paint map 100 units wide whose quadtree paints value 5 on its left half and 9 on its
// right, with its import table.
struct PaintFixture
{
    // Hides the larger constant of the same name inside this struct, which is why the callback
    // below names it with its scope.
    static constexpr uint32_t kBytes = 4096;
    // Must stay declared before the map pointer, which is initialised from it; members are
    // initialised in declaration order.
    uint8_t* block = static_cast<uint8_t*>(platform::AllocateLow(kBytes));
    WorldPaintMap* map = reinterpret_cast<WorldPaintMap*>(block);
    uint32_t values[16] = {};
    ResourceImportTable imports = {};

    PaintFixture()
    {
        std::memset(block, 0, kBytes);
        auto* cell = reinterpret_cast<WorldPaintMapCell*>(block + 64);
        uint8_t* tree = block + 256;
        map->width = map->height = 1;
        // Turns world units into cells: x = 20 gives 0.2, in the left half, 80 gives 0.8, in the
        // right half, and -50 gives -0.5, outside the map.
        map->scale = 0.01f;
        map->data = tree;
        map->cells = cell;
        cell->tree = tree;
        cell->present = 1;
        tree[0] = 5;
        tree[1] = 9;
        tree[2] = 5;
        tree[3] = 9;
        // A painted value is an index into this table, so the 5 and 9 in the tree select these two
        // entries. The test expects the flag for the first and not for the second.
        values[5] = 224823;
        values[9] = 1234;
        // Points into this same object, so the fixture has to stay where it was built while the
        // table is in use.
        imports.values = values;
    }
    ~PaintFixture() { platform::Release(block, kBytes); }
};
PaintFixture* g_paint = nullptr;
// Dereferences g_paint without a check, so a test sets it before installing this callback. The
// count of 16 matches the length of the values array.
bool Paint(const WorldPaintMap** map, uint32_t* bytes, const ResourceImportTable** imports, uint32_t* count)
{
    *map = g_paint->map;
    *bytes = PaintFixture::kBytes;
    *imports = &g_paint->imports;
    *count = 16;
    return true;
}

TEST_F(TakCameraTest, AnAnchorOnMarkedGroundIsFlagged)
{
    PaintFixture paint;
    g_paint = &paint;
    tak->links.paintMap = Paint;
    BindingTest::Fixture f;
    g_manager = &f.manager;
    Play();
    tak->SetAnchorPath(&f.manager, "Sample.M44");
    struct Case
    {
        const char* what;
        Vector4 at;
        bool flagged;
    } cases[] = {
        {"on the marked value", {20.0f, 0.0f, 20.0f, 1.0f}, true},
        {"on another value", {80.0f, 0.0f, 20.0f, 1.0f}, false},
        {"off the map", {-50.0f, 0.0f, 20.0f, 1.0f}, false},
    };
    for (const Case& c : cases)
    {
        f.sample.m44.rows[3] = c.at;
        tak->Update();
        EXPECT_EQ((tak->pose.flags & TakCameraBehaviour::kPaintFlag) != 0, c.flagged) << c.what;
    }
    tak->anchorEnabled = 0;
    // Returns to the position that raised the flag in the first case, so its absence now can only
    // come from the anchor being off.
    f.sample.m44.rows[3] = cases[0].at;
    tak->Update();
    EXPECT_EQ(tak->pose.flags & TakCameraBehaviour::kPaintFlag, 0u) << "no anchor, no test";
    g_paint = nullptr;
}
} // namespace tak_camera_test

namespace tak_camera_test
{
TEST_F(TakCameraTest, ATakeContextHoldsTheTakeOnTheStoredPoseWhileItsFlagIsClear)
{
    Play();
    // The first byte is the flag: 0 makes the mover hold, 1 releases it.
    uint8_t takeContext[4] = {0, 0, 0, 0};
    tak->SetTakeContext(takeContext);
    // A marker: if the whole stored pose were copied over the result, 777 would show up in place
    // of the take's own 0.
    context->storedPose[0].farFocus = 777.0f;
    tak->Update();
    EXPECT_EQ(System()->mover->hold, 1);
    EXPECT_EQ(tak->pose.farFocus, 0.0f) << "the take's channels still reach the pose";
    takeContext[0] = 1;
    tak->Update();
    EXPECT_EQ(System()->mover->hold, 0);
    // The context is a local array, so the camera must drop its pointer before the array goes out
    // of scope.
    tak->SetTakeContext(nullptr);
}
} // namespace tak_camera_test
