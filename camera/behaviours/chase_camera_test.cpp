/*
 * Drives the chase view against a scripted world and checks the state and pose that come out. Free
 * functions read the world through g_chaseWorld and are installed as the context's vehicle links,
 * so a test changes a field of world and the next Update sees it. ChaseRecords lays out binary
 * tuning records in low memory for the tests that need them; the others run on the settings alone.
 * Table-driven tests call SetUp again at the top of each case. Two tests step a whole drive
 * through PlayerCamera, frame by frame, in the order follow history, Update, PostUpdate, stored
 * pose.
 */
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "camera/player_camera.h"
#include "camera/effects/camera_math.h"
#include "core/math/vpu.h"
#include "core/math/vpu_rotation.h"
#include "platform/virtual_memory.h"

#include <cstring>

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace
{
// Differs from the active player's index 0, so a matrix lookup by player instead of by car gets
// null from ChaseWorldMatrix.
constexpr int32_t kChaseCar = 6;

// The world the chase view reads: one followed car.
struct FakeChaseWorld
{
    Matrix44 matrix = {};
    bool active = true;
    bool inWorld = true;
    bool cutscenes = true;
    bool playing = false;
    // Microseconds. The clock stands still unless a test adds to it, so a cutscene's end is
    // stamped with exactly this value.
    uint64_t timeUs = 7340321;
    float dt = 0.05f;
    bool running = true;
    Vector4 stick = {}; // right, left, up, down
    Vector4 body = {};
    Vector4 motion = {};
    Vector4 model = {};
    Vector4 velocity = {};
    // Set apart from velocity, which is in metres a second: a test that needs the two to agree
    // must convert by itself.
    float mph = 0.0f;
    float boost = 0.0f;
    int32_t direction = 1;
    // False makes the extents link report failure, so a car has no width-to-length ratio until a
    // test turns this on.
    bool extents = false;
    Vector4 extentLow = {};
    Vector4 extentHigh = {};
    float further = 0.0f;
    bool touching[4] = {true, true, true, true};
    float airborneTest = 0.0f;
    bool summary = true;
    uint8_t summaryFlag = 0;
    float summaryScalar = 0.0f;
    float rumble[4][2] = {};
    CameraCarImpacts impacts = {};
    // The scrape link succeeds whatever the kind is, so "no scrape" is expressed by this 3 with a
    // strength of 0; the scrape case sets 1 instead.
    uint32_t scrapeKind = 3;
    float scrapeStrength = 0.0f;
    // A second car, standing where the tests put it.
    Matrix44 otherMatrix = {};
    bool otherVisible = false;
};
// The links are plain function pointers without a user argument, so they reach the fixture's world
// through this global. It is valid between SetUp and TearDown only.
FakeChaseWorld* g_chaseWorld = nullptr;

constexpr int32_t kOtherCar = 2;

// Hands out pointers into the world, so a later change to a matrix shows without installing
// anything again. The second car gets its matrix even while it is not visible; ChaseVisible alone
// decides whether it counts. Other indices, -1 included, give null.
const Matrix44* ChaseWorldMatrix(int32_t car)
{
    if (car == kOtherCar)
        return &g_chaseWorld->otherMatrix;
    return car == kChaseCar ? &g_chaseWorld->matrix : nullptr;
}
void ChaseVelocity(int32_t, Vector4* out)
{
    *out = g_chaseWorld->velocity;
}
// Fills the four lanes with the same speed, so the result does not depend on which lane the reader
// takes.
void ChaseSpeed(int32_t, Vector4* out)
{
    const float s = g_chaseWorld->mph;
    *out = {s, s, s, s};
}
float ChaseBoost(int32_t)
{
    return g_chaseWorld->boost;
}
int32_t ChaseDirection(int32_t)
{
    return g_chaseWorld->direction;
}
// The corners are written even when the result is false, so a reader must go by the return value
// and not by the contents.
bool ChaseExtents(int32_t, Vector4* low, Vector4* high)
{
    *low = g_chaseWorld->extentLow;
    *high = g_chaseWorld->extentHigh;
    return g_chaseWorld->extents;
}
void ChaseFurther(int32_t, Vector4* out)
{
    *out = {g_chaseWorld->further, 0.0f, 0.0f, 0.0f};
}
bool ChaseTouching(int32_t, int32_t wheel)
{
    return g_chaseWorld->touching[wheel];
}
float ChaseAirborneTest(int32_t)
{
    return g_chaseWorld->airborneTest;
}
bool ChaseSummary(int32_t, uint8_t* flag, float* scalar)
{
    *flag = g_chaseWorld->summaryFlag;
    *scalar = g_chaseWorld->summaryScalar;
    return g_chaseWorld->summary;
}
bool ChaseRumble(int32_t, int32_t wheel, float* r, float* q)
{
    *r = g_chaseWorld->rumble[wheel][0];
    *q = g_chaseWorld->rumble[wheel][1];
    return true;
}
void ChaseImpacts(int32_t, CameraCarImpacts* out)
{
    *out = g_chaseWorld->impacts;
}
bool ChaseScrape(int32_t, uint32_t* kind, float* strength)
{
    *kind = g_chaseWorld->scrapeKind;
    *strength = g_chaseWorld->scrapeStrength;
    return true;
}
bool ChaseVisible(int32_t car)
{
    return car == kOtherCar ? g_chaseWorld->otherVisible : car == kChaseCar;
}
// One box for whichever car is asked about: half sizes of 1, 0.75 and 2.25. The other car in the
// lift test therefore reaches 0.75 above its own origin.
bool ChaseHalfExtents(int32_t, Vector4* out)
{
    *out = {1.0f, 0.75f, 2.25f, 0.0f};
    return true;
}
// The same dt as ChaseStep but with no word on whether the clock runs; a stopped clock is visible
// through ChaseStep alone.
float ChaseFrameStep()
{
    return g_chaseWorld->dt;
}
// The second car is inactive here even when it is visible, and so is index -1. The fixture
// installs this link twice, in the context and in the camera's own links.
bool ChaseActive(int32_t car)
{
    return car == kChaseCar && g_chaseWorld->active;
}

bool ChaseInWorld(int32_t)
{
    return g_chaseWorld->inWorld;
}
// The return value says whether the game runs cutscenes at all and playing says whether one is on;
// playing is written in both cases.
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

// dt is filled in even when the clock is stopped, so a caller that ignored the result would go on
// advancing its ramps.
bool ChaseStep(float* dt)
{
    *dt = g_chaseWorld->dt;
    return g_chaseWorld->running;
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
    // The records hold references as 32-bit words, so the block must lie below 4 GB; an address
    // from the ordinary heap could lose its upper half when it is stored. The entries sit 128
    // bytes apart from offset 0 and the records start at 1024, so neither runs into the other as
    // long as an entry fits in 128 bytes.
    uint8_t* block = static_cast<uint8_t*>(platform::AllocateLow(kBytes));
    ResourceEntry* chaseEntry = reinterpret_cast<ResourceEntry*>(block);
    ResourceEntry* turnEntry = reinterpret_cast<ResourceEntry*>(block + 512);
    ResourceEntry* lookEntry = reinterpret_cast<ResourceEntry*>(block + 128);
    ResourceEntry* heightEntry = reinterpret_cast<ResourceEntry*>(block + 256);
    ResourceEntry* holderEntry = reinterpret_cast<ResourceEntry*>(block + 384);
    ResourceEntry* shakeEntry = reinterpret_cast<ResourceEntry*>(block + 640);
    uint8_t* chase = block + 1024;
    uint8_t* turn = block + 2048;
    uint8_t* look = block + 2304;
    uint8_t* height = block + 2560;
    uint8_t* holder = block + 2816;
    uint8_t* shake = block + 3072;

    ChaseRecords()
    {
        // Has to come before the writes below. It leaves words that nobody sets as null references
        // and zero numbers, and it clears the parts of the entries that the constructor does not
        // fill.
        std::memset(block, 0, kBytes);
        chaseEntry->data[MAIN] = uint32_t(uintptr_t(chase));
        // Sizes are in bytes while the code counts in words. With 35 words the reference in word
        // 33 lies inside the record; the tests shrink this size to cut it off.
        chaseEntry->size[MAIN] = 35 * 4;
        turnEntry->data[MAIN] = uint32_t(uintptr_t(turn));
        turnEntry->size[MAIN] = 15 * 4;
        PutWord(chase, 33, uint32_t(uintptr_t(turnEntry)));
        // They land in words 8 to 14, the end of the 15-word record, so taking one word off the
        // size is enough to make it incomplete. The first, 0.25, is the step of the vertical lane;
        // 5 and 30 bound the speed range and 0.5 is the share of the travel's angle taken at its
        // top.
        const float words[] = {0.25f, 2.0f, 30.0f, 0.2f, 0.5f, 5.0f, 0.6f};
        for (uint32_t i = 0; i < 7; ++i)
            std::memcpy(turn + 4 * (8 + i), &words[i], 4);
        // The word counts fit exactly: the last look-ahead word used is 20 and the last height
        // word is 9. Words 10 and 30 of the chase record receive the references.
        Link(lookEntry, look, 21, 10);
        Link(heightEntry, height, 10, 30);
        // Words 8 to 20 of the look-ahead record: gains, brake and accelerate rates, the speed
        // range, the vertical gains and scales, the vertical range and its rate.
        const float lookWords[] = {1.5f, 2.5f, 0.4f, 20.0f, 80.0f, 0.3f, 0.6f, 0.2f, 1.0f, 0.5f, -0.4f, 4.0f, 0.25f};
        for (uint32_t i = 0; i < 13; ++i)
            PutReal(look, 8 + i, lookWords[i]);
        PutReal(height, 8, 0.5f); // target height at speed
        PutReal(height, 9, 2.0f); // eye height at speed
        // The shake record hangs off the record whose handle sits in the chase words 8 and 9.
        holderEntry->data[MAIN] = uint32_t(uintptr_t(holder));
        holderEntry->size[MAIN] = 9 * 4;
        PutWord(chase, 8, uint32_t(uintptr_t(holderEntry)));
        PutWord(chase, 9, 0);
        shakeEntry->data[MAIN] = uint32_t(uintptr_t(shake));
        shakeEntry->size[MAIN] = 13 * 4;
        // The chain to the shake tuning is chase word 8, holder entry, holder word 8, shake entry,
        // shake words 8 to 12. A break at any link makes the chase fall back to its built-in shake
        // tuning, which the shake test checks.
        PutWord(holder, 8, uint32_t(uintptr_t(shakeEntry)));
        // Decay, gain, intensity scale, step scale, cap.
        const float shakeWords[] = {0.25f, 0.3f, 2.0f, 3.0f, 6.0f};
        for (uint32_t i = 0; i < 5; ++i)
            PutReal(shake, 8 + i, shakeWords[i]);
    }
    // Gives the entry its block and byte size, then stores the address of the entry, not of the
    // record, in the chase record. The size has to be right because the chase refuses a record
    // that is too short.
    void Link(ResourceEntry* entry, uint8_t* record, uint32_t words, uint32_t chaseWord)
    {
        entry->data[MAIN] = uint32_t(uintptr_t(record));
        entry->size[MAIN] = words * 4;
        PutWord(chase, chaseWord, uint32_t(uintptr_t(entry)));
    }
    // Copies the bits as they are, since the records are raw bytes and not float arrays. Word n
    // starts at byte 4 n.
    static void PutReal(uint8_t* record, uint32_t word, float v) { std::memcpy(record + 4 * word, &v, 4); }
    ~ChaseRecords() { platform::Release(block, kBytes); }
    static void PutWord(uint8_t* record, uint32_t word, uint32_t v) { std::memcpy(record + 4 * word, &v, 4); }
    // The handle points into this object's block without owning it. The ChaseRecords must
    // therefore outlive each Update that uses the handle, which is why tests declare it in the
    // same scope as their calls.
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
    // Rows 0 to 2 are right, up and forward, and row 3 is the position. Forward has y = -0.27 and
    // right has y = 0.25, so code that takes the world's up for the car's own gets different
    // numbers.
    Matrix44 m = {};
    m.rows[0] = {0.8660254f, 0.25f, -0.4330127f, 0.0f};
    m.rows[1] = {-0.1f, 0.9297765f, 0.3543457f, 0.0f};
    m.rows[2] = {0.4912109f, -0.2703143f, 0.8279547f, 0.0f};
    m.rows[3] = {-61.25f, 3.5f, 214.75f, 1.0f};
    return m;
}

// A level car frame turned by yaw about the world's up: forward (sin, 0, cos).
Matrix44 ChaseHeading(float yaw, const Vector4& position)
{
    // A yaw of 0 looks along +z and a quarter turn looks along +x; right is then (0, 0, -1). Tests
    // for slides and bends add to this angle to turn the car.
    Matrix44 m = {};
    m.rows[0] = {std::cos(yaw), 0.0f, -std::sin(yaw), 0.0f};
    m.rows[1] = {0.0f, 1.0f, 0.0f, 0.0f};
    m.rows[2] = {std::sin(yaw), 0.0f, std::cos(yaw), 0.0f};
    m.rows[3] = position;
    // Callers pass positions whose w they have not looked at, such as a row taken from a pose, and
    // a position row needs 1 there.
    m.rows[3].w = 1.0f;
    return m;
}

// The unsigned angle between two directions, 0 to pi. It divides by both lengths, so the inputs
// need not be unit vectors, but a zero vector gives NaN and thereby fails the comparisons that use
// it.
float ChaseAngle(const Vector4& a, const Vector4& b)
{
    const float d = (a.x * b.x + a.y * b.y + a.z * b.z) /
                    std::sqrt((a.x * a.x + a.y * a.y + a.z * a.z) * (b.x * b.x + b.y * b.y + b.z * b.z));
    // Rounding can carry the quotient of parallel vectors slightly past 1, where acos returns NaN.
    return std::acos(d < -1.0f ? -1.0f : (d > 1.0f ? 1.0f : d));
}

struct ChaseCameraTest : ::testing::Test
{
    FakeChaseWorld world;
    std::unique_ptr<CameraContext> context = std::make_unique<CameraContext>();
    std::unique_ptr<PlayerCamera> camera = std::make_unique<PlayerCamera>();

    // The framework runs this before each test, and tests call it again by hand between cases. The
    // context and camera objects are reused and not allocated anew, so state that a case spoils
    // has to be put back by the calls in here.
    void SetUp() override
    {
        g_chaseWorld = &world;
        world = FakeChaseWorld{};
        world.matrix = ChaseTiltedFrame();
        context->Construct();
        context->activePlayer = 0;
        // Clears the table first, so links that are not installed below hold their default and not
        // something left from an earlier case.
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
        context->vehicles.carVelocity = ChaseVelocity;
        context->vehicles.carVector = ChaseSpeed;
        context->vehicles.boostControl = ChaseBoost;
        context->vehicles.travelDirection = ChaseDirection;
        context->vehicles.carExtents = ChaseExtents;
        context->vehicles.carFurtherVector = ChaseFurther;
        context->vehicles.wheelGroundContact = ChaseTouching;
        context->vehicles.airborneTest = ChaseAirborneTest;
        context->vehicles.motionSummary = ChaseSummary;
        context->vehicles.wheelRumble = ChaseRumble;
        context->vehicles.carImpacts = ChaseImpacts;
        context->vehicles.scrapeEvent = ChaseScrape;
        context->vehicles.carVisible = ChaseVisible;
        context->vehicles.carHalfExtents = ChaseHalfExtents;
        context->vehicles.frameStep = ChaseFrameStep;
        // Update takes the followed car from here; -1 makes it fail with bit 0x2.
        context->targetCar = kChaseCar;
        camera->Initialise(context.get());
        camera->links.carActive = ChaseActive;
        // Without this Update stops with failure bit 0x1 and the view stays disabled.
        camera->chaseSettings.Loaded = 1;
    }
    // The world dies with the fixture, so the global must not go on pointing at it.
    void TearDown() override { g_chaseWorld = nullptr; }
    // The follow history's newest frame: velocity v, reached from v - a dt.
    void Accelerate(const Vector4& v, const Vector4& a)
    {
        // Two frames at the same place whose velocities differ by a dt, so the difference over the
        // step is a again: with v = 20, a = 10 and dt = 0.05 the history holds 19.5 and 20. Reset
        // drops older frames that would disturb this. Set world.matrix and world.dt before
        // calling, since both are read here.
        FollowHistory& h = context->effects[0];
        h.Reset();
        h.Record(kChaseCar, {world.matrix.rows[3], v - a * world.dt, 0.0f, world.dt});
        h.Record(kChaseCar, {world.matrix.rows[3], v, 0.0f, world.dt});
    }
    ChaseCameraBehaviour& chase() { return camera->chase; }
};
} // namespace

TEST_F(ChaseCameraTest, SetUpGivesEveryStateItsFirstValue)
{
    ChaseCameraBehaviour& c = chase();
    // Spoil what a set-up must give back, then set up again.
    c.pitchSmoothing = c.yawSmoothing = c.rollSmoothing = 0.375f;
    // The spoiled values differ from the expected ones, so a member that set-up forgets shows up
    // in the comparisons below.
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
    // This value means that no cutscene's end is pending. The stamp replaces it when a cutscene
    // ends, and it returns once the ramp after the cutscene is over.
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
    // Set-up leaves the view entered, so Exit goes first to make both changes visible. The cut
    // that set-up raised has to survive, since neither call may touch it.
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
        // A missing link has to count as an inactive car, with the same bit, and must not be
        // called.
        if (std::string(c.what) == "no activity link")
            context->vehicles.carActive = nullptr;
        chase().Update();
        // Compares the whole mask, so a failure that dragged another bit along would not pass.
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
    // The car comes back and nothing else is reset, so the second Update itself has to clear the
    // disabled byte and the mask.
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
        // The first update takes in the state before and the second sees the change; a stamp needs
        // both, playing and then not playing.
        chase().Update();
        // When the game runs no cutscenes, the chase leaves its state alone: inCutscene stays at
        // the 1 from the first update although playing is now false, and no end is stamped.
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
        // The limit is inclusive: 3,999,000 microseconds after the stamp the ramp is still on, and
        // at 4,000,000 the stamp is unset. Out of the vehicle world it stays, however late it is.
        world.timeUs += c.later;
        world.inWorld = c.inWorld;
        chase().Update();
        EXPECT_EQ(chase().cutsceneEndTime == 0x8000000000000000ull, c.unset) << c.what;
    }
}

TEST_F(ChaseCameraTest, TheOrbitTurnsTowardTheStickAtThreeTimesTheAngleLeftAndNineRadiansASecondAtMost)
{
    // With the stick full right the goal is -pi/2. From 0 the step is -1.5708 and the yaw moves 3
    // x -1.5708 x 0.05 = -0.2356. From -1.5 to full left 3.0708 is left; three times that is over
    // 9, so the yaw moves 9 x 0.05 = 0.45, to -1.05. From 3.0 to a goal of -3.0 the short way is
    // 0.2832 across pi, and 3.4248 wraps to -2.8584.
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
        // The earlier step matters when the goal is more than a quarter turn away. In that case
        // the goal is -1 and the yaw 1, so the short way is 2 back; a positive earlier step keeps
        // the sweep going forward, by the capped 0.45 to 1.45, so that it does not reverse midway.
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
    // Set-up leaves cut at 1. Clearing it by hand shows that the jump to pi comes from the orbit
    // and not from a pending cut.
    chase().cut = 0;
    chase().Update();
    EXPECT_NEAR(chase().orbitYaw, 3.1415927f, 1e-6f) << "no sweep";
    EXPECT_EQ(chase().orbitActive, 1);
    chase().cut = 0;
    chase().Update();
    // pi and -pi are the same direction, and wrapping may give either.
    EXPECT_NEAR(std::fabs(chase().orbitYaw), 3.1415927f, 1e-5f) << "held back";
    // A deflection of 0.2 is under the 0.3 threshold and counts as let go. From looking back the
    // orbit returns to 0 in one update, unlike the sideways case above, which glides from 0.5 to
    // 0.425.
    world.stick = {0.0f, 0.0f, 0.0f, 0.2f};
    chase().cut = 0;
    // Without a cut the followed frame would turn back toward the car 0.01 rad at a time.
    chase().frame = Matrix44{};
    // The identity looks along +z, about 0.6 rad from the tilted car's forward, so turning by 0.01
    // in one update could not meet the checks below.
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
    // First a pull back, which would jump, and then a push to the side, which would sweep: neither
    // may move the orbit once the view has been left.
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
    // A car that stands still takes its rate from YawSmoothingReset instead, and the turn record
    // would not come into play.
    context->targetStationary = 0;
    world.body = {0.3f, 1.1f, -0.2f, 0.0f}; // 0.92188501 along the tilted car's up
    world.motion = {-17.5f, 3.0f, 0.0f, 0.0f};
    world.model = {-18.0f, 7.0f, 0.0f, 0.0f};
    // The vertical term is 0.71874333; the lane reaches it 0.25 a step.
    const float vertical[] = {0.25f, 0.5f, 0.71874333f};
    const float rate[] = {0.54f, 0.6f, 0.6f};
    for (int i = 0; i < 3; ++i)
    {
        // The lane gets at most 0.25 nearer per update, so the third one covers only the 0.2187
        // that is left. The rate has settled at 0.6 by the second update, while the lane is still
        // climbing.
        chase().Update();
        EXPECT_NEAR(chase().vertical, vertical[i], 1e-5f) << i;
        EXPECT_NEAR(chase().yawSmoothing, rate[i], 1e-5f) << i;
    }
}

TEST_F(ChaseCameraTest, AnUnreadableTurnRecordGivesTheStartingRateAndACarOutOfTheWorldKeepsItsRate)
{
    struct Case
    {
        const char* what;
        int spoil;
        float rate;
    } cases[] = {{"turn record one word short", 0, 1.0f}, {"turn entry without a block", 1, 1.0f},
                 {"no reference in word 33", 2, 1.0f},     {"chase record ends before word 33", 3, 1.0f},
                 {"no chase record", 4, 1.0f},             {"car out of the vehicle world", 5, 0.77f}};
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
        // Word 33 needs 34 words, so a size of 33 words ends right in front of it.
        if (c.spoil == 3)
            records.chaseEntry->size[MAIN] = 33 * 4;
        if (c.spoil == 4)
            camera->chaseSettings.record = DovResource::THandle{};
        if (c.spoil == 5)
            world.inWorld = false;
        // Neither 1 nor a value the record could give, so the result tells a rate that was written
        // from one that was left alone. The vertical lane is seeded likewise and has to stay at
        // 0.125 in all these cases.
        chase().yawSmoothing = 0.77f;
        chase().vertical = 0.125f;
        chase().Update();
        EXPECT_EQ(chase().yawSmoothing, c.rate) << c.what;
        EXPECT_EQ(chase().vertical, 0.125f) << c.what;
    }
}

TEST_F(ChaseCameraTest, TheDollyPullsTheEyeTowardTheTargetAsTheLensWidens)
{
    struct Case
    {
        float fov;
        Vector4 eye;
    } cases[] = {{90.0f, {0.0f, 0.7822159f, -4.5510581f, 0.0f}}, {120.0f, {0.0f, 0.6243704f, -3.2291017f, 0.0f}}};
    for (const Case& c : cases)
    {
        SetUp();
        // With equal slow and fast lenses the speed has no say and the field of view is the case's
        // own. Going from 90 to 120 degrees brings the eye from 4.55 to 3.23 behind the car.
        camera->chaseSettings.FovSlow = camera->chaseSettings.FovFast = c.fov;
        chase().Update();
        EXPECT_NEAR(chase().pose.fieldOfView, c.fov, 1e-4f);
        EXPECT_NEAR(chase().eyeOffset.x, c.eye.x, 1e-5f) << c.fov;
        EXPECT_NEAR(chase().eyeOffset.y, c.eye.y, 1e-5f) << c.fov;
        EXPECT_NEAR(chase().eyeOffset.z, c.eye.z, 1e-5f) << c.fov;
    }
}

TEST_F(ChaseCameraTest, AWideCarKeepsItsEyeFurtherOutWhileTheViewLooksAlongIt)
{
    // A car 2 wide and 5 long: ratio 0.4, so the eye's x, z and w scale by 1 - 0.3 |cos(yaw)|.
    struct Case
    {
        const char* what;
        float orbit;
        bool inWorld;
        float z;
        float w;
    } cases[] = {
        {"behind the car", 0.0f, true, -3.1416864f, 1.4f},
        {"orbited 60 degrees", 1.0471976f, true, -3.8463180f, 1.7f},
        {"out of the vehicle world", 1.0471976f, false, -4.5510581f, 2.0f},
    };
    for (const Case& c : cases)
    {
        SetUp();
        world.extents = true;
        world.extentLow = {-1.0f, -0.5f, -2.5f, 0.0f};
        world.extentHigh = {1.0f, 0.5f, 2.5f, 0.0f};
        world.inWorld = c.inWorld;
        // The w lane shows the bare factor: 2 x 0.7 = 1.4 straight behind, 2 x (1 - 0.3 x 0.5) =
        // 1.7 at 60 degrees, and 2 unchanged out of the vehicle world. z does not follow the
        // factor quite so exactly.
        camera->chaseSettings.EyeOffset.w = 2.0f;
        chase().Exit(); // the orbit holds its angle
        chase().orbitYaw = c.orbit;
        chase().Update();
        EXPECT_NEAR(chase().eyeOffset.z, c.z, 2e-5f) << c.what;
        EXPECT_NEAR(chase().eyeOffset.w, c.w, 2e-5f) << c.what;
        EXPECT_NEAR(chase().eyeOffset.x, 0.0f, 1e-6f) << c.what;
    }
}

TEST_F(ChaseCameraTest, TheLensWidensWithSpeedAndBoostAndTheRampFeedsTheBoostValue)
{
    struct Case
    {
        const char* what;
        float boost;
        bool running;
        float fov;
        float ramp;
        float speedFactor;
    } cases[] = {
        {"boost held", 1.0f, true, 71.606602f, 0.1f, 0.1f},
        {"no boost", 0.0f, true, 70.606602f, 0.0f, 0.0f},
        {"clock stopped", 1.0f, false, 70.606602f, 0.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        SetUp();
        ChaseCameraSettings& st = camera->chaseSettings;
        st.FovSlow = 60.0f;
        st.FovFast = 90.0f;
        st.FovSpeedLow = 60.0f;
        st.FovSpeedHigh = 140.0f;
        st.FovSpeedBoost = 10.0f;
        world.matrix = ChaseHeading(2.1f, {40.0f, 1.0f, -12.0f, 1.0f});
        // 100 mph is halfway from 60 to 140. The expected lens is 60 + 30 x 0.5^1.5 = 70.6066, not
        // the 75 of a straight line. One update of boost raises the ramp to 0.1 and adds 0.1 x 10
        // degrees.
        world.mph = 100.0f;
        world.boost = c.boost;
        // A stopped clock still reports a dt, but the ramp must not start, so the boost adds
        // nothing to the lens or the render value.
        world.running = c.running;
        world.velocity = world.matrix.rows[2] * 20.0f;
        Accelerate(world.velocity, world.matrix.rows[2] * 10.0f);
        chase().Update();
        EXPECT_NEAR(chase().pose.fieldOfView, c.fov, 1e-4f) << c.what;
        EXPECT_NEAR(chase().boostRamp, c.ramp, 1e-6f) << c.what;
        EXPECT_NEAR(context->renderValue, 5.0f * c.ramp, 1e-5f) << c.what;
        EXPECT_NEAR(chase().speedFactor, c.speedFactor, 1e-6f) << c.what;
    }
}

// Held, the boost's ramp climbs a tenth an update up to 1 and no further; let go, it falls a
// fortieth an update down to 0 and no further. The chase's view is never the alternate one.
TEST_F(ChaseCameraTest, TheBoostRampStopsAtOneAndAtZero)
{
    world.matrix = ChaseHeading(2.1f, {40.0f, 1.0f, -12.0f, 1.0f});
    world.mph = 100.0f;
    world.boost = 1.0f;
    world.running = true;
    // Ten updates reach 1; the other four would show a ramp that climbs on.
    for (int i = 0; i < 14; ++i)
        chase().Update();
    EXPECT_FLOAT_EQ(chase().boostRamp, 1.0f);
    EXPECT_NEAR(context->renderValue, 5.0f, 1e-5f);
    EXPECT_EQ(chase().pose.alternateOn, 0);
    world.boost = 0.0f;
    chase().Update();
    EXPECT_NEAR(chase().boostRamp, 0.975f, 1e-6f);
    // From 0.975 it takes 39 updates to reach 0, so six are left over to show that the ramp does
    // not go negative. The comparison with 0 afterwards is exact because the end is a clamp.
    for (int i = 0; i < 45; ++i)
        chase().Update();
    EXPECT_EQ(chase().boostRamp, 0.0f);
    EXPECT_EQ(chase().pose.alternateOn, 0);
}

TEST_F(ChaseCameraTest, TheFrameTurnsTowardTheCarByAHundredthToATenthOfARadianAnUpdate)
{
    struct Case
    {
        const char* what;
        float speed; // m/s
        float turn;  // the car's change of heading
        float step;  // how far the frame turns
    } cases[] = {
        {"slow: a hundredth", 1.0f, 0.5f, 0.01f},
        {"4 m/s: 0.12 of the angle", 4.0f, 0.5f, 0.06f},
        {"fast: a tenth at most", 20.0f, 0.5f, 0.1f},
        {"less left than a hundredth: all of it", 1.0f, 0.005f, 0.005f},
    };
    for (const Case& c : cases)
    {
        SetUp();
        const Vector4 at{-30.0f, 2.0f, 55.0f, 1.0f};
        world.matrix = ChaseHeading(0.7f, at);
        // The cut left by set-up puts the frame straight on the car, which gives a known start at
        // 0.7. The update also uses the cut up, so the next one turns gradually.
        chase().Update();
        const Vector4 before = chase().frame.rows[2];
        world.matrix = ChaseHeading(0.7f + c.turn, at);
        world.velocity = world.matrix.rows[2] * c.speed;
        chase().Update();
        // Both angles are needed: the first says how far the frame turned and the second that it
        // turned toward the car. At 4 m/s that is 0.06 turned and 0.44 left of 0.5.
        EXPECT_NEAR(ChaseAngle(chase().frame.rows[2], before), c.step, 2e-4f) << c.what;
        EXPECT_NEAR(ChaseAngle(chase().frame.rows[2], world.matrix.rows[2]), c.turn - c.step, 2e-4f) << c.what;
    }
}

TEST_F(ChaseCameraTest, PitchAndRollAreClippedAndTheRollFollowsWithinAnUpdate)
{
    // A nose 40 degrees up: the pitch stops at pi / 8.
    const float up = 0.6981317f;
    // Only the forward row changes, as the pitch is read from it. A raised nose gives a negative
    // pitch, so 0.698 rad is clipped to -0.3927.
    world.matrix.rows[2] = {0.0f, std::sin(up), std::cos(up), 0.0f};
    chase().Update();
    EXPECT_NEAR(chase().lookAngles.x, -0.3926991f, 1e-5f);

    // A frame rolled past 90 degrees, at 60 updates a second: the roll is pi / 2 in one update.
    SetUp();
    world.dt = 1.0f / 60.0f;
    // Spends the cut. Otherwise the next update would put the frame back on the car and the rolled
    // frame set below would be lost.
    chase().Update();
    Matrix44 rolled = {};
    rolled.rows[0].x = rolled.rows[1].y = rolled.rows[2].z = rolled.rows[3].w = 1.0f;
    ko::math::vpu::Matrix44RotateByEuler(rolled, Vector4{0.1f, 0.4f, 2.4f, 0.0f});
    rolled.rows[3] = world.matrix.rows[3];
    chase().frame = rolled;
    // Starting at a roll of 0 makes the last check strict: the whole way to pi / 2 has to be
    // covered in one update at this step.
    chase().lookAngles = {};
    chase().Update();
    EXPECT_NEAR(chase().lookAngles.z, 1.5707964f, 1e-5f);
}

TEST_F(ChaseCameraTest, TheLookAheadFollowsTheAccelerationAlongAndUpTheTravel)
{
    // In the gentle case 2.2352 / 22.352 x 1.5 = 0.15 is the goal; 20 mph is the bottom of the
    // speed range and adds nothing, and 0.2 of the goal a second gives the rate 0.03.
    struct Case
    {
        const char* what;
        float speed;     // m/s along the car
        float along;     // acceleration along the car
        float upward;    // and up
        float mph;
        float further;   // the vehicle's further vector
        Vector4 before;  // look-ahead before
        Vector4 rate;    // its rate after
        Vector4 ahead;   // and itself
    } cases[] = {
        {"speeding up and climbing", 20.0f, 11.176f, 2.0f, 60.0f, 0.0f, {}, {0, 0.36f, 0.15f, 0}, {0, 0.018f, 0.0075f, 0}},
        {"braking hard and dropping", 20.0f, -30.0f, -3.0f, 60.0f, 0.0f, {}, {0, -0.6f, 0.3f, 0}, {0, -0.03f, 0.015f, 0}},
        {"the further vector quickens it", 20.0f, 11.176f, 2.0f, 60.0f, 0.5f, {}, {0, 0.36f, 0.45f, 0},
         {0, 0.018f, 0.0225f, 0}},
        {"gentle, below the speed range", 20.0f, 2.2352f, 0.0f, 20.0f, 0.0f, {}, {0, 0.0f, 0.03f, 0},
         {0, 0.0f, 0.0015f, 0}},
        {"standing: back to nothing", 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, {0, 0.2f, 0.5f, 0}, {0, -0.8f, -0.2f, 0},
         {0, 0.16f, 0.49f, 0}},
    };
    for (const Case& c : cases)
    {
        SetUp();
        ChaseRecords records;
        camera->chaseSettings.record = records.Handle();
        world.matrix = ChaseHeading(-2.4f, {12.0f, 0.5f, 80.0f, 1.0f});
        world.velocity = world.matrix.rows[2] * c.speed;
        // Speed along the car and mph are independent inputs here. The first gives the direction
        // of travel and the second the place in the record's range of 20 to 80.
        world.mph = c.mph;
        world.further = c.further;
        // The acceleration is in world axes: along the car's forward plus straight up. It must
        // come after the matrix and the velocity, which it uses.
        Accelerate(world.velocity, world.matrix.rows[2] * c.along + Vector4{0.0f, c.upward, 0.0f, 0.0f});
        chase().lookAhead = c.before;
        chase().Update();
        const Vector4& r = chase().lookAheadVelocity;
        const Vector4& a = chase().lookAhead;
        EXPECT_NEAR(r.y, c.rate.y, 1e-5f) << c.what;
        EXPECT_NEAR(r.z, c.rate.z, 1e-5f) << c.what;
        EXPECT_EQ(a.x, 0.0f) << c.what;
        EXPECT_NEAR(a.y, c.ahead.y, 1e-6f) << c.what;
        // The offset moves by the new rate times the step: 0.15 x 0.05 = 0.0075 from nothing, and
        // for the standing car 0.5 - 0.2 x 0.05 = 0.49.
        EXPECT_NEAR(a.z, c.ahead.z, 1e-6f) << c.what;
    }
}

TEST_F(ChaseCameraTest, TheEyeAndTargetRiseWithTheCarsOwnSpeed)
{
    struct Case
    {
        const char* what;
        float mph;
        bool afterCutscene; // two seconds after one: the look-ahead's speeds are halved, not these
        float target;
        float eyeY;
    } cases[] = {
        {"50 mph: halfway", 50.0f, false, 0.25f, 1.3746248f},
        {"below the range", 15.0f, false, 0.0f, 0.7822159f},
        {"past the range", 120.0f, false, 0.5f, 1.9672291f},
        {"80 mph after a cutscene", 80.0f, true, 0.5f, 1.9672291f},
    };
    for (const Case& c : cases)
    {
        SetUp();
        ChaseRecords records;
        camera->chaseSettings.record = records.Handle();
        if (c.afterCutscene)
        {
            world.playing = true;
            chase().Update();
            world.playing = false;
            chase().Update();
            // Two of the ramp's four seconds, so a speed that goes through the ramp is halved. The
            // heights must still be those of the full 80 mph, the top of the range.
            world.timeUs += 2000000;
        }
        // Set after the cutscene updates, so they run at a standstill and only the last update
        // sees the speed.
        world.mph = c.mph;
        chase().Update();
        EXPECT_NEAR(chase().targetOffset.y, c.target, 1e-5f) << c.what;
        EXPECT_NEAR(chase().eyeOffset.y, c.eyeY, 1e-5f) << c.what;
    }
}

TEST_F(ChaseCameraTest, SpeedsRampBackAfterACutsceneForTheLookAhead)
{
    ChaseRecords records;
    camera->chaseSettings.record = records.Handle();
    // One update while the cutscene plays and one after it are what it takes to stamp its end and
    // start the ramp.
    world.playing = true;
    chase().Update();
    world.playing = false;
    chase().Update();
    // Two seconds on, 80 mph reads as 40: a third of the speed range, so the target is 1/3 ahead.
    world.timeUs += 2000000;
    world.mph = 80.0f;
    world.matrix = ChaseHeading(1.0f, {0.0f, 0.0f, 0.0f, 1.0f});
    world.velocity = world.matrix.rows[2] * 20.0f;
    // Only the speed is ramped; this acceleration of 0.5 enters the expected goal in full.
    Accelerate(world.velocity, world.matrix.rows[2] * 0.5f);
    chase().Update();
    // goal 0.5 / 22.352 * 1.5 + 1/3 = 0.36688; 0.2 of it a second.
    EXPECT_NEAR(chase().lookAheadVelocity.z, 0.2f * (0.5f / 22.352f * 1.5f + 1.0f / 3.0f), 1e-5f);
}

TEST_F(ChaseCameraTest, RecordsThatCannotBeReadLeaveNoLookAheadAndTheSettingsHeights)
{
    // The heights depend on two records, the look-ahead record for the speed range and the height
    // record for the values. Losing the first therefore takes both effects away, while losing the
    // second leaves the look-ahead working.
    struct Case
    {
        const char* what;
        int spoil;
        bool lookAhead;
        bool heights;
    } cases[] = {
        {"all records read", -1, true, true},
        {"look-ahead record one word short", 0, false, false},
        {"look-ahead entry without a block", 1, false, false},
        {"height record one word short", 2, true, false},
        {"no reference in word 30", 3, true, false},
        {"chase record ends before word 30", 4, true, false},
        {"no chase record", 5, false, false},
    };
    for (const Case& c : cases)
    {
        SetUp();
        ChaseRecords records;
        camera->chaseSettings.record = records.Handle();
        if (c.spoil == 0)
            records.lookEntry->size[MAIN] = 20 * 4;
        if (c.spoil == 1)
            records.lookEntry->data[MAIN] = 0;
        if (c.spoil == 2)
            records.heightEntry->size[MAIN] = 9 * 4;
        if (c.spoil == 3)
            ChaseRecords::PutWord(records.chase, 30, 0);
        // The record now ends at word 29. The look-ahead reference in word 10 is still inside it,
        // so only the heights fall back.
        if (c.spoil == 4)
            records.chaseEntry->size[MAIN] = 30 * 4;
        if (c.spoil == 5)
            camera->chaseSettings.record = DovResource::THandle{};
        world.matrix = ChaseHeading(0.3f, {5.0f, 0.0f, 5.0f, 1.0f});
        world.velocity = world.matrix.rows[2] * 20.0f;
        world.mph = 50.0f;
        Accelerate(world.velocity, world.matrix.rows[2] * 11.176f);
        // Starts away from 0, so a case without a record has to clear the look-ahead at once;
        // merely not advancing it would fail.
        chase().lookAhead = {0.0f, 0.3f, 0.4f, 0.0f};
        chase().Update();
        EXPECT_EQ(chase().lookAhead.z != 0.0f, c.lookAhead) << c.what;
        if (!c.lookAhead)
        {
            EXPECT_EQ(chase().lookAhead.y, 0.0f) << c.what;
            EXPECT_EQ(chase().lookAheadVelocity.z, 0.0f) << c.what;
        }
        // 50 mph is halfway through the range, so the target rises by half of the record's 0.5.
        // Without the records it stays at the height in the settings.
        EXPECT_NEAR(chase().targetOffset.y, c.heights ? 0.25f : 0.0f, 1e-6f) << c.what;
    }
}

TEST_F(ChaseCameraTest, TheCarCountsAsAirborneOnlyOffEveryWheelAndNotRestingOnItsBody)
{
    struct Case
    {
        const char* what;
        int touching;
        float test;
        uint8_t flag;
        float scalar;
        bool airborne;
    } cases[] = {
        {"off every wheel", 0, 0.5f, 0, 0.5f, true},
        {"one wheel down", 1, 0.5f, 0, 0.5f, false},
        {"no airborne value", 0, 0.0f, 0, 0.5f, false},
        {"resting on its body", 0, 0.5f, 1, 0.5f, false},
        {"flagged but a scalar of 1", 0, 0.5f, 1, 1.0f, true},
    };
    for (const Case& c : cases)
    {
        SetUp();
        camera->chaseSettings.PitchSmoothingRest = 0.3f;
        // Puts the first c.touching wheels on the ground; one is enough for the car not to be
        // airborne.
        for (int i = 0; i < 4; ++i)
            world.touching[i] = i < c.touching;
        world.airborneTest = c.test;
        world.summaryFlag = c.flag;
        world.summaryScalar = c.scalar;
        // Left over from an imaginary earlier jump. The first update in the air must set it to 0,
        // and only the following one adds its 0.05.
        chase().airTime = 7.0f;
        chase().Update();
        EXPECT_EQ(chase().airborne, c.airborne ? 1 : 0) << c.what;
        // The pitch rate goes a tenth of the way to its goal per update. The goal is 0.1 in the
        // air and the resting value 0.3 on the ground, so from 1 it becomes 0.91 or 0.93, and a
        // second update in the air gives 0.91 - 0.081 = 0.829.
        EXPECT_NEAR(chase().pitchSmoothing, c.airborne ? 0.91f : 0.93f, 1e-6f) << c.what;
        if (c.airborne)
        {
            EXPECT_EQ(chase().airTime, 0.0f) << c.what << ": the first update in the air";
            chase().Update();
            EXPECT_NEAR(chase().airTime, 0.05f, 1e-7f) << c.what;
            EXPECT_NEAR(chase().pitchSmoothing, 0.829f, 1e-6f) << c.what;
        }
    }
}

TEST_F(ChaseCameraTest, TheCollisionShakeTakesItsTuningFromTheShakeRecord)
{
    // With the record a peak of 10 gives 10 x 0.3 = 3, halved at 20 mph to 1.5. From 4 a quarter
    // decays to 3, which is above that 1.5 and stays. Without it the numbers are smaller: 10 x
    // 0.15 x 0.5 = 0.75, a tenth decays so 4 becomes 3.6, and the cap is 5. The scrape's 8 lies
    // above the cap of 6, which holds for impacts.
    struct Case
    {
        const char* what;
        int spoil; // -1: the shake record reads
        float before;
        float peak;
        float mph;
        uint32_t scrape;
        float strength;
        float after;
    } cases[] = {
        {"record: 0.3 a unit, halved at 20 mph", -1, 0.0f, 10.0f, 20.0f, 3, 0.0f, 1.5f},
        {"record: a quarter decays", -1, 4.0f, 10.0f, 20.0f, 3, 0.0f, 3.0f},
        {"record: capped at 6", -1, 0.0f, 100.0f, 60.0f, 3, 0.0f, 6.0f},
        {"record: a scrape", -1, 0.0f, 0.0f, 60.0f, 1, 0.5f, 8.0f},
        {"no holder handle: the in-car tuning", 0, 0.0f, 10.0f, 20.0f, 3, 0.0f, 0.75f},
        {"holder ends before word 8", 1, 4.0f, 10.0f, 20.0f, 3, 0.0f, 3.6f},
        {"shake record one word short", 2, 0.0f, 100.0f, 60.0f, 3, 0.0f, 5.0f},
        {"shake entry without a block", 3, 0.0f, 10.0f, 20.0f, 3, 0.0f, 0.75f},
    };
    for (const Case& c : cases)
    {
        SetUp();
        ChaseRecords records;
        camera->chaseSettings.record = records.Handle();
        if (c.spoil == 0)
            ChaseRecords::PutWord(records.chase, 8, 0);
        // Eight words end in front of word 8, where the reference to the shake entry sits.
        if (c.spoil == 1)
            records.holderEntry->size[MAIN] = 8 * 4;
        if (c.spoil == 2)
            records.shakeEntry->size[MAIN] = 12 * 4;
        if (c.spoil == 3)
            records.shakeEntry->data[MAIN] = 0;
        world.mph = c.mph;
        world.impacts.extended[0] = c.peak;
        // A count of 0 stands for no impact; the peak in slot 0 counts only together with a count
        // of 1.
        world.impacts.extendedCount = c.peak > 0.0f ? 1 : 0;
        world.scrapeKind = c.scrape;
        world.scrapeStrength = c.strength;
        chase().shakeIntensity = c.before;
        chase().Update();
        EXPECT_NEAR(chase().shakeIntensity, c.after, 1e-5f) << c.what;
    }
}

TEST_F(ChaseCameraTest, TheRumbleRisesTowardTheRoughestWheelAndNeverBelowTheBoost)
{
    struct Case
    {
        const char* what;
        float dt;
        float before;
        float boost;
        float after;
    } cases[] = {
        {"reaches the peak", 0.05f, 0.0f, 0.0f, 4.5f},
        {"rises 100 a second", 0.01f, 0.0f, 0.0f, 1.0f},
        {"falls 100 a second", 0.01f, 8.0f, 0.0f, 7.0f},
        {"three times the boost", 0.05f, 0.0f, 2.0f, 6.0f},
    };
    for (const Case& c : cases)
    {
        SetUp();
        // min(max(0, 5 r), 5) q per wheel: 1, 4.5, 0, 0.5.
        const float wheels[4][2] = {{0.4f, 0.5f}, {2.0f, 0.9f}, {-1.0f, 1.0f}, {0.1f, 1.0f}};
        std::memcpy(world.rumble, wheels, sizeof wheels);
        // The step limits the change to 100 x dt: 5 at 0.05, which covers the 4.5 to the roughest
        // wheel, but only 1 at 0.01. The boost case reaches 3 x 2 = 6 from 0, more than the limit
        // of 5 allows, so the boost's floor is applied after the limit.
        world.dt = c.dt;
        world.boost = c.boost;
        chase().rumbleLevel = c.before;
        chase().Update();
        EXPECT_NEAR(chase().rumbleLevel, c.after, 1e-5f) << c.what;
    }
}

TEST_F(ChaseCameraTest, TheLookBackRequestTurnsTheViewRoundAndItsEndSnapsBack)
{
    world.matrix = ChaseHeading(-0.9f, {100.0f, 3.0f, -40.0f, 1.0f});
    context->targetStationary = 0;
    chase().Update();
    const Vector4 car = world.matrix.rows[3];
    const Vector4 forward = world.matrix.rows[2];
    // Signed distance of the eye from the car along the car's forward: negative behind it,
    // positive in front.
    auto along = [&](const CameraPose& p)
    {
        const Vector4 d = p.matrix.rows[3] - car;
        return d.x * forward.x + d.y * forward.y + d.z * forward.z;
    };
    EXPECT_LT(along(chase().pose), -3.0f) << "behind the car";
    EXPECT_EQ(chase().pose.flags & 0x4, 0u);

    // This byte is the request to look back. It is held as long as the byte is set, but flag 0x4
    // marks only the update in which it begins.
    context->flagBytes[2] = 1;
    chase().Update();
    EXPECT_GT(along(chase().pose), 3.0f) << "in front, looking back";
    const Vector4& look = chase().pose.matrix.rows[2];
    // The eye's place is not enough: the view direction itself has to point back toward the car.
    EXPECT_LT(look.x * forward.x + look.z * forward.z, -0.9f);
    EXPECT_EQ(chase().pose.flags & 0x4, 0x4u) << "the request started";
    chase().Update();
    EXPECT_EQ(chase().pose.flags & 0x4, 0u) << "held";

    context->flagBytes[2] = 0;
    chase().frame.rows[2] = Vector4{0.0f, 0.0f, 1.0f, 0.0f}; // a cut puts the frame back on the car
    chase().Update();
    EXPECT_LT(along(chase().pose), -3.0f) << "behind again";
    EXPECT_LT(ChaseAngle(chase().frame.rows[2], forward), 1e-4f);
}

TEST_F(ChaseCameraTest, ABrokenCarMatrixShowsTheStoredPose)
{
    context->storedPose[0].matrix = ChaseHeading(0.4f, {7.0f, 8.0f, 9.0f, 1.0f});
    // One NaN in the forward row is enough to make the car's matrix unusable. The chase then shows
    // the stored pose of player 0 and still reports a valid pose.
    world.matrix.rows[2].y = std::nanf("");
    chase().Update();
    const Matrix44& m = chase().pose.matrix;
    const Matrix44& s = context->storedPose[0].matrix;
    // Compares the three axes only; the position is merely required to hold no NaN.
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_NEAR(m.rows[i].x, s.rows[i].x, 1e-5f) << i;
        EXPECT_NEAR(m.rows[i].y, s.rows[i].y, 1e-5f) << i;
        EXPECT_NEAR(m.rows[i].z, s.rows[i].z, 1e-5f) << i;
    }
    EXPECT_FALSE(std::isnan(m.rows[3].x) || std::isnan(m.rows[3].y) || std::isnan(m.rows[3].z));
    EXPECT_TRUE(chase().pose.IsValid());
}

TEST_F(ChaseCameraTest, TheViewRisesOverAnotherCarButNotOverItsOwn)
{
    world.matrix = ChaseHeading(0.25f, {-20.0f, 0.0f, 10.0f, 1.0f});
    chase().Update();
    // A copy and not a reference, because the SetUp below starts over and the next Update writes a
    // new pose.
    const Vector4 clear = chase().pose.matrix.rows[3];
    EXPECT_EQ(chase().lift.lift.y, 0.0f) << "its own car is left out";

    SetUp();
    world.matrix = ChaseHeading(0.25f, {-20.0f, 0.0f, 10.0f, 1.0f});
    // ChaseVisible reports the followed car as visible too, so the zero lift above shows that it
    // is left out as the view's own car and not for being hidden.
    world.otherVisible = true;
    world.otherMatrix = ChaseHeading(0.25f, clear);
    // The box reaches 0.75 above its origin, so its top ends 0.25 above the unobstructed eye and
    // the eye starts inside the box.
    world.otherMatrix.rows[3].y = clear.y - 0.5f;
    chase().Update();
    EXPECT_GT(chase().lift.lift.y, 0.1f);
    // The lift is straight up: height grows by exactly lift.y while x stays where it was.
    EXPECT_NEAR(chase().pose.matrix.rows[3].y, clear.y + chase().lift.lift.y, 1e-5f);
    EXPECT_NEAR(chase().pose.matrix.rows[3].x, clear.x, 1e-5f);
    EXPECT_EQ(chase().pose.flags & 0xA, 0xAu);
}

namespace
{
// The scripts for the drive test below. They share the speed curve and differ in what the frame
// loop adds to it; Reverse replaces the curve.
enum class Drive
{
    Straight,
    Turn,
    Reverse,
    Jump,
    Crash,
    CutsceneEnd,
};

// How far the pose's rows are from an orthonormal basis.
float ChaseSkew(const Matrix44& m)
{
    // Takes the dot product of each pair of axes and compares it with 1 for an axis with itself
    // and 0 for two different ones. The result is the worst error, so it covers both stretched and
    // skewed axes.
    float worst = 0.0f;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
        {
            const Vector4& a = m.rows[i];
            const Vector4& b = m.rows[j];
            const float d = a.x * b.x + a.y * b.y + a.z * b.z - (i == j ? 1.0f : 0.0f);
            worst = std::fmax(worst, std::fabs(d));
        }
    return worst;
}
} // namespace

TEST_F(ChaseCameraTest, ScriptedDrivesKeepTheViewBehindAndOnTheCar)
{
    struct Case
    {
        const char* what;
        Drive drive;
    } cases[] = {{"straight", Drive::Straight}, {"turn", Drive::Turn},       {"reverse", Drive::Reverse},
                 {"jump", Drive::Jump},         {"crash", Drive::Crash},     {"cutscene end", Drive::CutsceneEnd}};
    for (const Case& c : cases)
    {
        SetUp();
        ChaseRecords records;
        ChaseCameraSettings& st = camera->chaseSettings;
        st.record = records.Handle();
        st.FovSlow = 60.0f;
        st.FovFast = 80.0f;
        st.FovSpeedLow = 20.0f;
        st.FovSpeedHigh = 60.0f;
        st.PitchSmoothingRest = 0.3f;
        st.YawSmoothingFast = 0.4f;
        camera->SetBehaviour(PlayerCamera::kChase);
        // The 360 frames below thus cover six seconds.
        world.dt = 1.0f / 60.0f;
        // Heading about south, where a target left in the car's own axes would be furthest off.
        float heading = 3.05f;
        Vector4 at{310.0f, 12.0f, -95.0f, 1.0f};
        float lowestPitchRate = 1.0f;
        float peakShake = 0.0f;
        float lastFov = 0.0f;
        bool fovFell = false;
        for (int frame = 0; frame < 360; ++frame)
        {
            const float t = float(frame) * world.dt;
            // Reaches 30 m/s after two seconds, at frame 120. That is 67 mph and past
            // FovSpeedHigh, so the lens ends fully open.
            float speed = std::fmin(t * 15.0f, 30.0f);
            float yawRate = 0.0f;
            float climb = 0.0f;
            world.direction = 1;
            // The jump and the crash change these inputs for a few frames only, so they are put
            // back at the start of every frame.
            for (int i = 0; i < 4; ++i)
                world.touching[i] = true;
            world.airborneTest = 0.0f;
            world.impacts = CameraCarImpacts{};
            if (c.drive == Drive::Turn && frame >= 60)
                yawRate = 0.5f;
            if (c.drive == Drive::Reverse)
            {
                speed = -std::fmin(t * 5.0f, 8.0f);
                // Direction is 0 until the car really backs up, faster than half a metre a second,
                // and -1 from then on.
                world.direction = speed < -0.5f ? -1 : 0;
            }
            if (c.drive == Drive::Jump && frame >= 120 && frame < 170)
            {
                for (int i = 0; i < 4; ++i)
                    world.touching[i] = false;
                world.airborneTest = 0.5f;
                // 25 frames up and 25 down at 3 m/s: the car gains 1.25 m and lands at the height
                // it left.
                climb = frame < 145 ? 3.0f : -3.0f;
            }
            // The impact lasts a single frame, so the shake has to keep itself alive and decay
            // afterwards.
            if (c.drive == Drive::Crash && frame == 120)
            {
                world.impacts.extended[0] = 40.0f;
                world.impacts.extendedCount = 1;
            }
            if (c.drive == Drive::CutsceneEnd)
                world.playing = frame < 30;
            heading += yawRate * world.dt;
            world.matrix = ChaseHeading(heading, at);
            world.velocity = world.matrix.rows[2] * speed + Vector4{0.0f, climb, 0.0f, 0.0f};
            at = at + world.velocity * world.dt;
            at.w = 1.0f;
            // The position advances after the matrix was built, so it is written back; otherwise
            // the view would follow the place of the frame before.
            world.matrix.rows[3] = at;
            world.mph = std::fabs(speed) * 2.2369363f;
            world.timeUs += 16667;
            context->targetStationary = std::fabs(speed) < 0.5f ? 1 : 0;
            // The follow history must have this frame's motion before the camera updates, because
            // the look-ahead takes its acceleration from it.
            context->effects[0].Update(*context);
            camera->Update();
            camera->PostUpdate();
            // Stores the pose for the next frame, as the chase turns to the stored one when the
            // car's matrix is unusable.
            context->storedPose[0].Copy(camera->pose);

            const CameraPose& pose = camera->pose;
            ASSERT_TRUE(pose.IsValid()) << c.what << " frame " << frame;
            ASSERT_FALSE(chase().disabled) << c.what << " frame " << frame;
            ASSERT_LT(ChaseSkew(pose.matrix), 2e-3f) << c.what << " frame " << frame;
            const Vector4 eye = pose.matrix.rows[3];
            const Vector4 toCar = at - eye;
            const Vector4& forward = world.matrix.rows[2];
            const float along = -(toCar.x * forward.x + toCar.y * forward.y + toCar.z * forward.z);
            // The first half second is left out while the car gathers speed and, in the cutscene
            // drive, while the cutscene plays.
            if (frame > 30)
            {
                EXPECT_LT(along, -2.0f) << c.what << " frame " << frame << ": behind the car";
                EXPECT_GT(eye.y, at.y) << c.what << " frame " << frame << ": above it";
                EXPECT_LT(ChaseAngle(pose.matrix.rows[2], toCar), 0.5f) << c.what << " frame " << frame;
            }
            lowestPitchRate = std::fmin(lowestPitchRate, chase().pitchSmoothing);
            peakShake = std::fmax(peakShake, chase().shakeIntensity);
            // The comparison starts late so that the change from cutscene to driving is not taken
            // for a fall; the 1e-4 absorbs rounding.
            if (frame > 31 && pose.fieldOfView < lastFov - 1e-4f)
                fovFell = true;
            lastFov = pose.fieldOfView;
            // At frame 150 the car does 67 mph, but two of the ramp's four seconds have passed and
            // it reads as about 34. That is a third of the way from 20 to 60, so the lens is still
            // well below its full 80.
            if (c.drive == Drive::CutsceneEnd && frame == 30 + 120)
            {
                EXPECT_LT(pose.fieldOfView, 79.0f) << "two seconds on, the speed still ramps";
            }
        }
        if (c.drive == Drive::Jump)
        {
            // Fifty frames in the air bring the rate from 0.3 to 0.1 + 0.2 x 0.9^50, about 0.101.
            // The 190 frames after landing are ample for it to return.
            EXPECT_LT(lowestPitchRate, 0.15f) << "the pitch loosens in the air";
            EXPECT_NEAR(chase().pitchSmoothing, 0.3f, 1e-3f) << "and settles on the ground";
        }
        if (c.drive == Drive::Crash)
        {
            EXPECT_NEAR(peakShake, 6.0f, 1e-5f) << "0.3 x 40 is past the shake record's cap";
            EXPECT_LT(chase().shakeIntensity, 1e-6f) << "and dies away";
        }
        if (c.drive == Drive::Turn)
        {
            // Heading runs on from 3.05 to about 5.55 without wrapping, so a plain difference from
            // the view's yaw could be off by a full turn.
            const float lag = std::fabs(CameraMath::WrapAngleDelta(chase().lookAngles.y, heading));
            EXPECT_GT(lag, 1e-3f) << "the smoothed yaw trails the turn";
            EXPECT_LT(lag, 0.3f) << "but keeps up with it";
        }
        if (c.drive == Drive::Straight || c.drive == Drive::CutsceneEnd)
        {
            EXPECT_FALSE(fovFell) << c.what;
            EXPECT_NEAR(camera->pose.fieldOfView, 80.0f, 1e-3f) << c.what << ": full speed, full lens";
        }
    }
}

TEST_F(ChaseCameraTest, WithSpeedTheFrameTurnsUpToHalfwayTowardTheTravel)
{
    // The turn record's speed range is 5 to 30 m/s; at its top the frame settles halfway.
    struct Case
    {
        const char* what;
        float speed;
        float slide; // the travel's yaw off the car's forward
        float climb; // and its pitch
        bool backing;
        float turned;
    } cases[] = {
        {"sliding at full speed", 30.0f, 0.6f, 0.0f, false, 0.3f},
        {"backing while sliding", 30.0f, 0.6f, 0.0f, true, 0.3f},
        {"climbing at full speed", 30.0f, 0.0f, 0.4f, false, 0.2f},
        {"a quarter of the way up the range", 11.25f, 0.6f, 0.0f, false, 0.075f},
        {"at the bottom of the range", 5.0f, 0.6f, 0.0f, false, 0.0f},
    };
    for (const Case& c : cases)
    {
        SetUp();
        ChaseRecords records;
        camera->chaseSettings.record = records.Handle();
        const float heading = -1.3f;
        world.matrix = ChaseHeading(heading, {310.0f, 12.0f, -95.0f, 1.0f});
        // A unit vector turned by the slide from the car's heading and raised by the climb.
        // Multiplied by the speed it becomes the velocity.
        Vector4 d{std::sin(heading + c.slide) * std::cos(c.climb), std::sin(c.climb),
                  std::cos(heading + c.slide) * std::cos(c.climb), 0.0f};
        if (c.backing)
        {
            // The car moves the opposite way with its direction at -1. The frame has to turn as it
            // does going forward, and must not swing round to face the travel.
            d = Vector4{} - d;
            world.direction = -1;
        }
        world.velocity = d * c.speed;
        // The frame turns by at most 0.1 an update, so it needs several to settle. A quarter up
        // the range, (11.25 - 5) / 25 = 0.25 of the half applies: 0.6 x 0.5 x 0.25 = 0.075.
        for (int i = 0; i < 20; ++i)
            chase().Update();
        const Vector4& f = chase().frame.rows[2];
        EXPECT_NEAR(ChaseAngle(f, world.matrix.rows[2]), c.turned, 1e-3f) << c.what;
        if (c.climb > 0.0f)
        {
            EXPECT_NEAR(f.y, std::sin(c.turned), 1e-3f) << c.what << ": nose up";
            EXPECT_NEAR(std::atan2(f.x, f.z), heading, 1e-3f) << c.what << ": on the car's heading";
        }
    }
}

TEST_F(ChaseCameraTest, AStandingCarResetsTheYawRate)
{
    struct Case
    {
        const char* what;
        uint8_t stationary;
        float rate;
    } cases[] = {{"standing", 1, 0.35f}, {"moving, without a turn record", 0, 1.0f}};
    for (const Case& c : cases)
    {
        SetUp();
        camera->chaseSettings.YawSmoothingReset = 0.35f;
        context->targetStationary = c.stationary;
        // Differs from both expected results, so each case has to write the rate and not just keep
        // it.
        chase().yawSmoothing = 0.55f;
        chase().Update();
        EXPECT_EQ(chase().yawSmoothing, c.rate) << c.what;
    }
}

TEST_F(ChaseCameraTest, TheViewAimsAtTheTargetPointCarriedThroughTheCar)
{
    struct Case
    {
        const char* what;
        float heading;
        Vector4 lookOffset;
    } cases[] = {
        {"heading south-east, the eye lowered", 2.6f, {0.0f, 1.5f, 0.0f, 0.0f}},
        {"heading west, the eye moved aside and back", -1.4f, {0.8f, 0.0f, 2.0f, 0.8f}},
    };
    for (const Case& c : cases)
    {
        SetUp();
        camera->chaseSettings.LookOffset = c.lookOffset;
        camera->chaseSettings.TargetOffset = {0.0f, 0.6f, 2.5f, 0.0f};
        world.matrix = ChaseHeading(c.heading, {-75.0f, 4.0f, 130.0f, 1.0f});
        chase().Update();
        const Matrix44& car = world.matrix;
        // The target offset is in the car's axes: 0.6 along up and 2.5 along forward, then moved
        // by the position. Right drops out because the offset's x is 0. LookOffset is not part of
        // it: it moves the eye, and the aim must still pass through this point.
        const Vector4 target = car.rows[1] * 0.6f + car.rows[2] * 2.5f + car.rows[3];
        const Matrix44& m = chase().pose.matrix;
        EXPECT_LT(ChaseAngle(m.rows[2], target - m.rows[3]), 1e-3f) << c.what;
        EXPECT_NEAR(m.rows[0].y, 0.0f, 1e-5f) << c.what << ": a level right";
    }
}

// A car that waits on the grid, pulls away and takes a right-angle bend onto a road across its
// first, with the test world's chase record: no turn record, and a reset rate of 0 for a car
// standing still. The view ends behind the car on the new road, not still looking down the old.
TEST_F(ChaseCameraTest, AfterARightAngleBendTheViewIsBehindTheCarOnTheNewRoad)
{
    ChaseRecords records;
    // Zeroing the reference makes the turn record unreadable while the look-ahead, height and
    // shake records stay linked.
    ChaseRecords::PutWord(records.chase, ChaseCameraBehaviour::kTurnRecordWord, 0);
    ChaseCameraSettings& st = camera->chaseSettings;
    st.record = records.Handle();
    st.EyeOffset = {0.0f, 2.0f, -9.0f, 0.0f};
    st.TargetOffset = {0.0f, 1.8f, 3.0f, 0.0f};
    camera->SetBehaviour(PlayerCamera::kChase);
    world.dt = 1.0f / 60.0f;
    float heading = -0.2f;
    // The bend takes 1.57 / 0.6 = 2.6 seconds and is over about 7.6 seconds in. The drive lasts
    // 15, so the view has some seven seconds to swing in behind the car.
    const float bendEnds = heading + 1.5707964f;
    Vector4 at{-40.0f, 3.0f, 260.0f, 1.0f};
    for (int frame = 0; frame < 900; ++frame)
    {
        const float t = float(frame) * world.dt;
        // Two seconds on the grid, then 6 m/s/s up to 20 m/s; the bend from 5 s at 0.6 rad/s.
        const float speed = std::fmin(std::fmax(t - 2.0f, 0.0f) * 6.0f, 20.0f);
        if (t >= 5.0f)
            heading = std::fmin(heading + 0.6f * world.dt, bendEnds);
        world.matrix = ChaseHeading(heading, at);
        world.velocity = world.matrix.rows[2] * speed;
        at = at + world.velocity * world.dt;
        at.w = 1.0f;
        world.matrix.rows[3] = at;
        world.mph = speed * 2.2369363f;
        world.motion = {world.mph, 0.0f, 0.0f, 0.0f};
        // The car reports a yaw rate only while it is turning, so it is back at 0 on the straight
        // after the bend.
        world.body = {0.0f, t >= 5.0f && heading < bendEnds ? 0.6f : 0.0f, 0.0f, 0.0f};
        world.timeUs += 16667;
        // As the camera module judges it: within 1 m/s on every axis the car stands.
        context->targetStationary = std::fabs(world.velocity.x) <= 1.0f && std::fabs(world.velocity.y) <= 1.0f &&
                                    std::fabs(world.velocity.z) <= 1.0f;
        context->effects[0].Update(*context);
        camera->Update();
        camera->PostUpdate();
        context->storedPose[0].Copy(camera->pose);
    }
    ASSERT_EQ(heading, bendEnds) << "the drive took the whole bend";
    const Matrix44& pose = camera->pose.matrix;
    const Vector4 toCar = at - pose.rows[3];
    const Vector4& forward = world.matrix.rows[2];
    const Vector4& right = world.matrix.rows[0];
    // The eye's offset is 9 behind, so more than 5 along the new road leaves room for the lens and
    // the smoothing. A view stuck on the old road would stand off to the side and fail the next
    // check.
    EXPECT_GT(toCar.x * forward.x + toCar.z * forward.z, 5.0f) << "the eye is behind the car";
    EXPECT_LT(std::fabs(toCar.x * right.x + toCar.z * right.z), 1.5f) << "not off to its side";
    EXPECT_LT(ChaseAngle(pose.rows[2], forward), 0.25f) << "and looks down the new road";
}
