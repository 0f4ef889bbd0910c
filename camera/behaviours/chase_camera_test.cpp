#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "camera/player_camera.h"
#include "platform/virtual_memory.h"

#include <cstring>

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace
{
constexpr int32_t kChaseCar = 6;

// The world the chase view reads: one followed car.
struct FakeChaseWorld
{
    Matrix44 matrix = {};
    bool active = true;
    bool inWorld = true;
    bool cutscenes = true;
    bool playing = false;
    uint64_t timeUs = 7340321;
    float dt = 0.05f;
    Vector4 stick = {}; // right, left, up, down
    Vector4 body = {};
    Vector4 motion = {};
    Vector4 model = {};
};
FakeChaseWorld* g_chaseWorld = nullptr;

const Matrix44* ChaseWorldMatrix(int32_t car)
{
    return car == kChaseCar ? &g_chaseWorld->matrix : nullptr;
}
bool ChaseActive(int32_t car)
{
    return car == kChaseCar && g_chaseWorld->active;
}

bool ChaseInWorld(int32_t)
{
    return g_chaseWorld->inWorld;
}
bool ChaseCutscene(bool* playing)
{
    *playing = g_chaseWorld->playing;
    return g_chaseWorld->cutscenes;
}
bool ChaseTime(uint64_t* us)
{
    *us = g_chaseWorld->timeUs;
    return true;
}

bool ChaseStep(float* dt)
{
    *dt = g_chaseWorld->dt;
    return true;
}
bool ChaseLook(Vector4* out)
{
    *out = g_chaseWorld->stick;
    return true;
}

void ChaseBody(int32_t, Vector4* out)
{
    *out = g_chaseWorld->body;
}
void ChaseMotion(int32_t, Vector4* out)
{
    *out = g_chaseWorld->motion;
}
void ChaseModel(int32_t, Vector4* out)
{
    *out = g_chaseWorld->model;
}

// A chase record and the turn record its word 33 refers to, each the MAIN block of its own entry
// in one low block, as loaded data holds them.
struct ChaseRecords
{
    static constexpr uint32_t kBytes = 4096;
    uint8_t* block = static_cast<uint8_t*>(platform::AllocateLow(kBytes));
    ResourceEntry* chaseEntry = reinterpret_cast<ResourceEntry*>(block);
    ResourceEntry* turnEntry = reinterpret_cast<ResourceEntry*>(block + 512);
    uint8_t* chase = block + 1024;
    uint8_t* turn = block + 2048;

    ChaseRecords()
    {
        std::memset(block, 0, kBytes);
        chaseEntry->data[MAIN] = uint32_t(uintptr_t(chase));
        chaseEntry->size[MAIN] = 35 * 4;
        turnEntry->data[MAIN] = uint32_t(uintptr_t(turn));
        turnEntry->size[MAIN] = 15 * 4;
        PutWord(chase, 33, uint32_t(uintptr_t(turnEntry)));
        const float words[] = {0.25f, 2.0f, 30.0f, 0.2f, 0.5f, 5.0f, 0.6f};
        for (uint32_t i = 0; i < 7; ++i)
            std::memcpy(turn + 4 * (8 + i), &words[i], 4);
    }
    ~ChaseRecords() { platform::Release(block, kBytes); }
    static void PutWord(uint8_t* record, uint32_t word, uint32_t v) { std::memcpy(record + 4 * word, &v, 4); }
    DovResource::THandle Handle() const
    {
        DovResource::THandle h;
        h.entry = chaseEntry;
        return h;
    }
};

// A car frame with a pitched nose and a rolled body, off the origin.
Matrix44 ChaseTiltedFrame()
{
    Matrix44 m = {};
    m.rows[0] = {0.8660254f, 0.25f, -0.4330127f, 0.0f};
    m.rows[1] = {-0.1f, 0.9297765f, 0.3543457f, 0.0f};
    m.rows[2] = {0.4912109f, -0.2703143f, 0.8279547f, 0.0f};
    m.rows[3] = {-61.25f, 3.5f, 214.75f, 1.0f};
    return m;
}

struct ChaseCameraTest : ::testing::Test
{
    FakeChaseWorld world;
    std::unique_ptr<CameraContext> context = std::make_unique<CameraContext>();
    std::unique_ptr<PlayerCamera> camera = std::make_unique<PlayerCamera>();

    void SetUp() override
    {
        g_chaseWorld = &world;
        world = FakeChaseWorld{};
        world.matrix = ChaseTiltedFrame();
        context->Construct();
        context->activePlayer = 0;
        context->vehicles = CameraVehicleLinks{};
        context->vehicles.carWorldMatrix = ChaseWorldMatrix;
        context->vehicles.carActive = ChaseActive;
        context->vehicles.carInVehicleWorld = ChaseInWorld;
        context->vehicles.cutscenePlaying = ChaseCutscene;
        context->vehicles.simulationTime = ChaseTime;
        context->vehicles.simulationStep = ChaseStep;
        context->vehicles.lookAxes = ChaseLook;
        context->vehicles.carBodyVector = ChaseBody;
        context->vehicles.carMotionVector = ChaseMotion;
        context->vehicles.carModelVector = ChaseModel;
        context->targetCar = kChaseCar;
        camera->Initialise(context.get());
        camera->links.carActive = ChaseActive;
        camera->chaseSettings.Loaded = 1;
    }
    void TearDown() override { g_chaseWorld = nullptr; }
    ChaseCameraBehaviour& chase() { return camera->chase; }
};
} // namespace

TEST_F(ChaseCameraTest, SetUpGivesEveryStateItsFirstValue)
{
    ChaseCameraBehaviour& c = chase();
    // Spoil what a set-up must give back, then set up again.
    c.pitchSmoothing = c.yawSmoothing = c.rollSmoothing = 0.375f;
    c.vertical = c.airTime = c.rumbleLevel = c.orbitYaw = c.orbitStep = c.boostRamp = 2.5f;
    c.speedFactor = c.shakeIntensity = 0.625f;
    c.stationaryBlend = 0.125f;
    c.frameBlendWeight = 0.75f;
    c.orbitActive = c.airborne = c.inCutscene = 1;
    c.entered = c.cut = 0;
    c.cutsceneEndTime = 123456;
    c.lookAhead = c.lookAheadVelocity = c.lookAngles = {1.5f, -2.0f, 0.25f, 3.0f};
    c.InitialiseWithSettings(context.get(), &camera->chaseSettings);
    EXPECT_EQ(c.settings, &camera->chaseSettings);
    EXPECT_EQ(c.pitchSmoothing, 1.0f);
    EXPECT_EQ(c.yawSmoothing, 1.0f);
    EXPECT_EQ(c.rollSmoothing, 1.0f);
    EXPECT_EQ(c.vertical, 0.0f);
    EXPECT_EQ(c.airTime, 0.0f);
    EXPECT_EQ(c.rumbleLevel, 0.0f);
    EXPECT_EQ(c.orbitYaw, 0.0f);
    EXPECT_EQ(c.orbitStep, 0.0f);
    EXPECT_EQ(c.boostRamp, 0.0f);
    EXPECT_EQ(c.speedFactor, 0.0f);
    EXPECT_EQ(c.shakeIntensity, 0.0f);
    EXPECT_EQ(c.stationaryBlend, 1.0f);
    EXPECT_EQ(c.frameBlendWeight, 0.5f);
    EXPECT_EQ(c.orbitActive, 0);
    EXPECT_EQ(c.airborne, 0);
    EXPECT_EQ(c.inCutscene, 0);
    EXPECT_EQ(c.entered, 1);
    EXPECT_EQ(c.cut, 1);
    EXPECT_EQ(c.cutsceneEndTime, 0x8000000000000000ull);
    for (const Vector4* v : {&c.lookAhead, &c.lookAheadVelocity, &c.lookAngles})
    {
        EXPECT_EQ(v->x, 0.0f);
        EXPECT_EQ(v->y, 0.0f);
        EXPECT_EQ(v->z, 0.0f);
    }
}

TEST_F(ChaseCameraTest, EnterAndExitToggleOnlyTheEnteredByte)
{
    chase().Exit();
    EXPECT_EQ(chase().entered, 0);
    EXPECT_EQ(chase().cut, 1);
    chase().Enter();
    EXPECT_EQ(chase().entered, 1);
}

TEST_F(ChaseCameraTest, EachMissingInputFailsWithItsBitAndClearsTheView)
{
    struct Case
    {
        const char* what;
        uint64_t bit;
    } cases[] = {{"settings not loaded", 0x1}, {"no followed car", 0x2}, {"car inactive", 0x4},
                 {"no activity link", 0x4}};
    for (const Case& c : cases)
    {
        SetUp();
        if (c.bit == 0x1)
            camera->chaseSettings.Loaded = 0;
        if (c.bit == 0x2)
            context->targetCar = -1;
        if (c.bit == 0x4)
            world.active = false;
        if (std::string(c.what) == "no activity link")
            context->vehicles.carActive = nullptr;
        chase().Update();
        EXPECT_EQ(chase().pose.failureMask, c.bit) << c.what;
        EXPECT_FALSE(chase().pose.IsValid()) << c.what;
        EXPECT_EQ(chase().disabled, 1) << c.what;
    }
}

TEST_F(ChaseCameraTest, AFailureIsClearedByTheNextGoodUpdate)
{
    context->targetCar = -1;
    chase().Update();
    ASSERT_EQ(chase().disabled, 1);
    context->targetCar = kChaseCar;
    chase().Update();
    EXPECT_EQ(chase().disabled, 0);
    EXPECT_EQ(chase().pose.failureMask, 0u);
}

TEST_F(ChaseCameraTest, ACutscenesEndIsStampedWithTheSimulationTime)
{
    struct Case
    {
        const char* what;
        bool cutscenes;
        bool before;
        bool after;
        uint8_t inCutscene;
        uint64_t endTime;
    } cases[] = {
        {"one ends", true, true, false, 0, 7340321},
        {"one starts", true, false, true, 1, 0x8000000000000000ull},
        {"one goes on", true, true, true, 1, 0x8000000000000000ull},
        {"none plays", true, false, false, 0, 0x8000000000000000ull},
        {"the game runs none", false, true, false, 1, 0x8000000000000000ull},
    };
    for (const Case& c : cases)
    {
        SetUp();
        world.playing = c.before;
        chase().Update();
        world.cutscenes = c.cutscenes;
        world.playing = c.after;
        chase().Update();
        EXPECT_EQ(chase().inCutscene, c.inCutscene) << c.what;
        EXPECT_EQ(chase().cutsceneEndTime, c.endTime) << c.what;
    }
}

TEST_F(ChaseCameraTest, TheRampAfterACutsceneEndsFourSecondsOnWhileDriving)
{
    struct Case
    {
        const char* what;
        uint64_t later;
        bool inWorld;
        bool unset;
    } cases[] = {
        {"3.999 s on", 3999000, true, false},
        {"4 s on", 4000000, true, true},
        {"9.5 s on", 9500000, true, true},
        {"4 s on, out of the vehicle world", 4000000, false, false},
    };
    for (const Case& c : cases)
    {
        SetUp();
        world.playing = true;
        chase().Update();
        world.playing = false;
        chase().Update();
        ASSERT_EQ(chase().cutsceneEndTime, 7340321u) << c.what;
        world.timeUs += c.later;
        world.inWorld = c.inWorld;
        chase().Update();
        EXPECT_EQ(chase().cutsceneEndTime == 0x8000000000000000ull, c.unset) << c.what;
    }
}

TEST_F(ChaseCameraTest, TheOrbitTurnsTowardTheStickAtThreeTimesTheAngleLeftAndNineRadiansASecondAtMost)
{
    struct Case
    {
        const char* what;
        Vector4 stick; // right, left, up, down
        float dt;
        float yawBefore;
        float stepBefore;
        uint8_t activeBefore;
        float yawAfter;
        float stepAfter;
    } cases[] = {
        {"full right from rest", {1.0f, 0.0f, 0.0f, 0.0f}, 0.05f, 0.0f, 0.0f, 0, -0.2356194f, -1.5707963f},
        {"half right, scaled by the deflection", {0.5f, 0.0f, 0.0f, 0.0f}, 0.05f, 0.0f, 0.0f, 0,
         -0.1178097f, -0.7853982f},
        {"full left from far right, capped", {0.0f, 1.0f, 0.0f, 0.0f}, 0.05f, -1.5f, 0.0f, 1, -1.05f,
         3.0707963f},
        {"below 0.3: back toward behind the car", {0.25f, 0.0f, 0.0f, 0.0f}, 0.05f, 0.5f, 0.0f, 1, 0.425f, 0.0f},
        {"past a quarter turn the sweep keeps its way", {0.84147098f, 0.0f, 0.54030231f, 0.0f}, 0.05f, 1.0f,
         2.0f, 1, 1.45f, 2.0f},
        {"wrapped past pi", {0.14112001f, 0.0f, 0.0f, 0.98999250f}, 0.5f, 3.0f, 2.0f, 1, -2.8584146f,
         0.28318531f},
    };
    for (const Case& c : cases)
    {
        SetUp();
        world.stick = c.stick;
        world.dt = c.dt;
        chase().orbitYaw = c.yawBefore;
        chase().orbitStep = c.stepBefore;
        chase().orbitActive = c.activeBefore;
        chase().Update();
        EXPECT_NEAR(chase().orbitYaw, c.yawAfter, 2e-5f) << c.what;
        EXPECT_NEAR(chase().orbitStep, c.stepAfter, 2e-5f) << c.what;
    }
}

TEST_F(ChaseCameraTest, StickPulledBackFromRestLooksBackAtOnceAndLettingGoSnapsBack)
{
    world.stick = {0.0f, 0.0f, 0.0f, 0.9f};
    chase().cut = 0;
    chase().Update();
    EXPECT_NEAR(chase().orbitYaw, 3.1415927f, 1e-6f) << "no sweep";
    EXPECT_EQ(chase().orbitActive, 1);
    chase().cut = 0;
    chase().Update();
    EXPECT_NEAR(std::fabs(chase().orbitYaw), 3.1415927f, 1e-5f) << "held back";
    world.stick = {0.0f, 0.0f, 0.0f, 0.2f};
    chase().cut = 0;
    // Without a cut the followed frame would turn back toward the car 0.01 rad at a time.
    chase().frame = Matrix44{};
    chase().frame.rows[0].x = chase().frame.rows[1].y = chase().frame.rows[2].z = chase().frame.rows[3].w = 1.0f;
    chase().Update();
    EXPECT_EQ(chase().orbitYaw, 0.0f);
    EXPECT_EQ(chase().orbitStep, 0.0f);
    EXPECT_EQ(chase().orbitActive, 0);
    EXPECT_NEAR(chase().frame.rows[2].x, world.matrix.rows[2].x, 1e-6f) << "springs back with a cut";
    EXPECT_NEAR(chase().frame.rows[2].y, world.matrix.rows[2].y, 1e-6f) << "springs back with a cut";
    EXPECT_NEAR(chase().frame.rows[2].z, world.matrix.rows[2].z, 1e-6f) << "springs back with a cut";
    EXPECT_EQ(chase().cut, 0) << "cleared at the end of the update";
}

TEST_F(ChaseCameraTest, TheOrbitRestsWhileTheViewIsNotEntered)
{
    chase().Exit();
    world.stick = {0.0f, 0.0f, 0.0f, 1.0f};
    chase().Update();
    world.stick = {1.0f, 0.0f, 0.0f, 0.0f};
    chase().Update();
    EXPECT_EQ(chase().orbitYaw, 0.0f);
    EXPECT_EQ(chase().orbitActive, 0);
}

TEST_F(ChaseCameraTest, TheTurnRecordSetsTheYawRateByTurnMotionAndModel)
{
    ChaseRecords records;
    camera->chaseSettings.record = records.Handle();
    camera->chaseSettings.YawSmoothingFast = 0.9f;
    context->targetStationary = 0;
    world.body = {0.3f, 1.1f, -0.2f, 0.0f}; // 0.92188501 along the tilted car's up
    world.motion = {-17.5f, 3.0f, 0.0f, 0.0f};
    world.model = {-18.0f, 7.0f, 0.0f, 0.0f};
    // The vertical term is 0.71874333; the lane reaches it 0.25 a step.
    const float vertical[] = {0.25f, 0.5f, 0.71874333f};
    const float rate[] = {0.54f, 0.6f, 0.6f};
    for (int i = 0; i < 3; ++i)
    {
        chase().Update();
        EXPECT_NEAR(chase().vertical, vertical[i], 1e-5f) << i;
        EXPECT_NEAR(chase().yawSmoothing, rate[i], 1e-5f) << i;
    }
}

TEST_F(ChaseCameraTest, AnUnreadableTurnRecordKeepsTheLastRate)
{
    struct Case
    {
        const char* what;
        int spoil;
    } cases[] = {{"turn record one word short", 0}, {"turn entry without a block", 1},
                 {"no reference in word 33", 2},     {"chase record ends before word 33", 3},
                 {"no chase record", 4},             {"car out of the vehicle world", 5}};
    for (const Case& c : cases)
    {
        SetUp();
        ChaseRecords records;
        camera->chaseSettings.record = records.Handle();
        camera->chaseSettings.YawSmoothingFast = 0.9f;
        context->targetStationary = 0;
        world.motion = {-17.5f, 3.0f, 0.0f, 0.0f};
        world.model = {-18.0f, 7.0f, 0.0f, 0.0f};
        if (c.spoil == 0)
            records.turnEntry->size[MAIN] = 14 * 4;
        if (c.spoil == 1)
            records.turnEntry->data[MAIN] = 0;
        if (c.spoil == 2)
            ChaseRecords::PutWord(records.chase, 33, 0);
        if (c.spoil == 3)
            records.chaseEntry->size[MAIN] = 33 * 4;
        if (c.spoil == 4)
            camera->chaseSettings.record = DovResource::THandle{};
        if (c.spoil == 5)
            world.inWorld = false;
        chase().yawSmoothing = 0.77f;
        chase().vertical = 0.125f;
        chase().Update();
        EXPECT_EQ(chase().yawSmoothing, 0.77f) << c.what;
        EXPECT_EQ(chase().vertical, 0.125f) << c.what;
    }
}
