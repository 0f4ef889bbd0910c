/*
 * Runs a TakCameraPlayer against the library itself, with plain functions standing in for the
 * game's memory and followed car, and checks the player's answers, the library's global state and
 * the written pose. The fixture provides a low memory block for the library's heap and a camera
 * context that follows car 3; the tests call Initialise themselves and then load take lists laid
 * out in memory as a resource would be. The library is global and plays takes straight from those
 * lists, so tear-down order matters: player, lists, then the heap's block.
 */
#include "camera/cinematic/tak_camera_player.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "camera/camera_context.h"
#include "camera/cinematic/tak_test_support.h"
#include "core/math/vpu.h"
#include "platform/virtual_memory.h"

namespace tak_camera_player_test
{
using namespace TAK;
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

// 8 MiB, the size of the block that SetUp allocates and LibraryMemory reports.
constexpr uint32_t kLibraryBytes = 8u << 20;
// The player's links are plain function pointers without a context argument, so what they answer
// from has to be global.
void* g_block = nullptr;
bool LibraryMemory(void** base, uint32_t* bytes)
{
    *base = g_block;
    *bytes = kLibraryBytes;
    return g_block != nullptr;
}

// The tolerance is absolute and suits the small numbers used here; what names the row in a failure
// message.
void ExpectRow(const Vector4& v, float x, float y, float z, float w, const char* what)
{
    EXPECT_NEAR(v.x, x, 1e-5f) << what;
    EXPECT_NEAR(v.y, y, 1e-5f) << what;
    EXPECT_NEAR(v.z, z, 1e-5f) << what;
    EXPECT_NEAR(v.w, w, 1e-5f) << what;
}

// Takes built here differ only in id, so a test can tell which one plays by its number alone.
tak_test::TakeSpec PlainTake(uint32_t id)
{
    tak_test::TakeSpec plan;
    plan.id = id;
    plan.duration = 2.0f;
    plan.Track(kMain, 1, 2);
    // Track values are stored as integers, so reals go in as their bit patterns, while the
    // tangents on the next line are integers already.
    plan.values[EYE_X] = {tak_test::RealBits(1.0f), tak_test::RealBits(3.0f)};
    plan.values[TANGENT_EYE] = {8, 8};
    return plan;
}

// A take-list resource as it lies loaded: the list's header (the handle array's address and count
// at bytes 8 and 12) and its handles, each leading to a camera-take record (context id, group id and
// the take block's address at bytes 8, 12 and 16) with its block after it, every record the MAIN
// block of its own entry, all in one low block.
struct LowTakeList
{
    static constexpr uint32_t kBytes = 1u << 20;
    // The block has to lie low because the list's format stores addresses in 32 bits.
    uint8_t* block = static_cast<uint8_t*>(platform::AllocateLow(kBytes));
    uint32_t used = 0;
    ResourceEntry* listEntry = nullptr;
    uint8_t* list = nullptr;
    std::vector<ResourceEntry*> takeEntries;

    // For two takes the list is 16 + 8 * 2 = 32 bytes, with handles at bytes 16 and 24. Each take
    // then gets an entry and a record of its own.
    explicit LowTakeList(const std::vector<tak_test::TakeSpec>& takes)
    {
        // Entries are carved out of this memory without being constructed, so the fields not set
        // below read as zero.
        std::memset(block, 0, kBytes);
        listEntry = Take<ResourceEntry>(sizeof(ResourceEntry));
        list = Take<uint8_t>(16 + 8 * uint32_t(takes.size()));
        listEntry->data[MAIN] = Address(list);
        listEntry->size[MAIN] = 16 + 8 * uint32_t(takes.size());
        Put(list, 8, Address(list + 16));
        Put(list, 12, uint32_t(takes.size()));
        for (size_t i = 0; i < takes.size(); ++i)
        {
            const std::vector<uint8_t> bytes = tak_test::BuildBlock(takes[i]);
            ResourceEntry* entry = Take<ResourceEntry>(sizeof(ResourceEntry));
            // The take block follows a 32-byte record header. As Take hands out offsets that are
            // multiples of 16, the block also meets the 4-byte alignment that WalkTakeList asks
            // for.
            uint8_t* record = Take<uint8_t>(32 + uint32_t(bytes.size()));
            std::memcpy(record + 32, bytes.data(), bytes.size());
            Put(record, 8, kGenericContext);
            Put(record, 12, StringHash("list"));
            Put(record, 16, Address(record + 32));
            entry->data[MAIN] = Address(record);
            // The size covers header and block, so the walk reports exactly bytes.size() bytes as
            // available to the take.
            entry->size[MAIN] = 32 + uint32_t(bytes.size());
            // A handle is 8 bytes, of which the entry's address fills the first 4; the others stay
            // zero.
            Put(list, 16 + 8 * uint32_t(i), Address(entry));
            takeEntries.push_back(entry);
        }
    }
    ~LowTakeList() { platform::Release(block, kBytes); }
    // Rounds the offset up to a multiple of 16 before handing out space: with 20 bytes used, the
    // next piece starts at 32.
    template <typename T> T* Take(uint32_t bytes)
    {
        used = (used + 15) & ~15u;
        T* at = reinterpret_cast<T*>(block + used);
        used += bytes;
        return at;
    }
    // Cutting the pointer to 32 bits loses nothing only because the block comes from AllocateLow.
    static uint32_t Address(const void* p) { return uint32_t(uintptr_t(p)); }
    static void Put(uint8_t* at, uint32_t byte, uint32_t v) { std::memcpy(at + byte, &v, 4); }
    DovResource::THandle Handle() const
    {
        DovResource::THandle h;
        h.entry = listEntry;
        return h;
    }
};

// The followed car.
struct FakeCar
{
    Matrix44 matrix = {};
    Vector4 velocity = {};
    // A step of 0.05 makes the factor 1 / step a round 20.
    float step = 0.05f;
    bool running = true;
};
FakeCar* g_car = nullptr;
// Only car 3 exists here, so a player that asked for another index would get no matrix.
const Matrix44* CarMatrix(int32_t car)
{
    return car == 3 ? &g_car->matrix : nullptr;
}
bool CarActive(int32_t car)
{
    return car == 3;
}
bool CarInWorld(int32_t car)
{
    return car == 3;
}
void CarVelocity(int32_t, Vector4* out)
{
    *out = g_car->velocity;
}
// The step is written even when the clock is stopped, so the player has to go by the returned flag
// and not by the number.
bool SimStep(float* dt)
{
    *dt = g_car->step;
    return g_car->running;
}

class TakCameraPlayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_block = platform::AllocateLow(kLibraryBytes);
        g_car = &car;
        // A turn about the y axis with 0.6 and 0.8, which keeps the rows at unit length. Its
        // uneven entries, like the position 10, 20, 30, expose a swapped axis.
        car.matrix.rows[0] = {0.6f, 0.0f, -0.8f, 0.0f};
        car.matrix.rows[1] = {0.0f, 1.0f, 0.0f, 0.0f};
        car.matrix.rows[2] = {0.8f, 0.0f, 0.6f, 0.0f};
        car.matrix.rows[3] = {10.0f, 20.0f, 30.0f, 1.0f};
        context = std::make_unique<CameraContext>();
        context->Construct();
        context->targetCar = 3;
        context->vehicles.carWorldMatrix = CarMatrix;
        context->vehicles.carActive = CarActive;
        context->vehicles.carInVehicleWorld = CarInWorld;
        context->vehicles.carVelocity = CarVelocity;
        context->vehicles.simulationStep = SimStep;
        player = std::make_unique<TakCameraPlayer>();
        player->links.libraryMemory = LibraryMemory;
    }
    // Resetting the player ends the library, which still frees into g_block and may refer to the
    // lists' takes, so both must outlive it.
    void TearDown() override
    {
        player.reset();
        lists.clear(); // the loaded takes outlive their registration
        platform::Release(g_block, kLibraryBytes);
        g_block = nullptr;
        g_car = nullptr;
    }

    // Loaded take lists stay until the library has let go of them.
    LowTakeList& MakeList(const std::vector<tak_test::TakeSpec>& takes)
    {
        // The list is held through a unique_ptr, so the returned reference stays good when the
        // vector grows.
        lists.push_back(std::make_unique<LowTakeList>(takes));
        return *lists.back();
    }

    std::vector<std::unique_ptr<LowTakeList>> lists;
    FakeCar car;
    CameraPose pose;
    std::unique_ptr<CameraContext> context;
    std::unique_ptr<TakCameraPlayer> player;
};

TEST_F(TakCameraPlayerTest, InitialiseStartsTheLibraryWithTheGamesHostsAndShutdownEndsIt)
{
    // Without the memory link Initialise has to fail before the library starts, which is why
    // System() is still null.
    player->links.libraryMemory = nullptr;
    EXPECT_FALSE(player->Initialise(&pose, context.get())) << "no memory for the library";
    EXPECT_EQ(System(), nullptr);
    player->links.libraryMemory = LibraryMemory;
    // The second round shows that Shutdown leaves the same player and the same memory block fit
    // for another start.
    for (int round = 0; round < 2; ++round)
    {
        ASSERT_TRUE(player->Initialise(&pose, context.get())) << round;
        ASSERT_NE(System(), nullptr);
        ASSERT_NE(Contexts(), nullptr);
        ASSERT_NE(ElementManager(), nullptr);
        // Seven of the handlers are the player's; the other four are not.
        EXPECT_EQ(System()->channels->handlerCount, 4u + 7u);
        ASSERT_NE(System()->mover, nullptr);
        EXPECT_EQ(System()->mover->target, player->target);
        EXPECT_EQ(System()->mover->output, player->output);
        EXPECT_EQ(Scene(), static_cast<TAKSceneInterface*>(&player->avatars));
        EXPECT_STREQ(player->groupHook.groupName, "GenericTakes");
        EXPECT_EQ(player->groupHook.groupId, StringHash("GenericTakes"));
        EXPECT_NE(FindGroup(kGenericContext, StringHash("GenericTakes")), nullptr);
        // As large as kNameBytes, because GetName copies the whole name buffer. The wrong id comes
        // first, to show that it leaves the zeros alone.
        char name[28] = {};
        player->groupHook.GetName(player->groupHook.groupId + 1, name);
        EXPECT_STREQ(name, "");
        player->groupHook.GetName(player->groupHook.groupId, name);
        EXPECT_STREQ(name, "GenericTakes");
        EXPECT_EQ(player->output->fieldOfView, 90.0f);
        // No Update has run yet, so this is the identity from the constructor.
        ExpectRow(player->target->matrix.rows[0], 1, 0, 0, 0, "identity target");
        player->Shutdown();
        EXPECT_EQ(System(), nullptr);
        EXPECT_EQ(Contexts(), nullptr);
        EXPECT_EQ(ElementManager(), nullptr);
        player->Shutdown(); // again: nothing
        EXPECT_EQ(System(), nullptr);
    }
}

TEST_F(TakCameraPlayerTest, TheOutputWritesThePoseInGameAxes)
{
    ASSERT_TRUE(player->Initialise(&pose, context.get()));
    TakPoseOutput& out = *player->output;
    // A quarter turn: 16384 * 360 / 65536 = 90 degrees. The getter truncates, so the round trip
    // needs kUnitsPerDegree to lie slightly above 65536 / 360; slightly below it, 16383 would come
    // back.
    out.SetFieldOfView(16384);
    EXPECT_EQ(out.GetFieldOfView(), 16384);
    EXPECT_NEAR(out.fieldOfView, 90.0f, 1e-4f);
    // A twelfth of a turn would be 5461.33 units, so 5461 falls just short of 30 degrees.
    out.SetFieldOfView(5461);
    EXPECT_NEAR(out.fieldOfView, 29.998169f, 1e-4f);
    out.ResetFieldOfView();
    EXPECT_EQ(out.fieldOfView, 90.0f);
    out.SetTimeScale(0.25f);
    EXPECT_EQ(pose.blendWeight, 0.25f) << "the real after far";
    // Set before ApplyCamera, which copies it into the pose: 8192 units are the 45 degrees checked
    // at the end.
    out.SetFieldOfView(8192);
    Matrix44 l = {};
    // Twelve different numbers reveal a mixed-up row or component, and the nines in w show that
    // the fourth component is dropped.
    l.rows[0] = {1.0f, 2.0f, 3.0f, 9.0f};
    l.rows[1] = {4.0f, 5.0f, 6.0f, 9.0f};
    l.rows[2] = {7.0f, 8.0f, 9.0f, 9.0f};
    l.rows[3] = {10.0f, 11.0f, 12.0f, 1.0f};
    out.ApplyCamera(l, 0.5f);
    // Library (x, y, z) is game (z, x, y): game = (y, z, x); rows 1, 2, 0, 3.
    ExpectRow(pose.matrix.rows[0], 5, 6, 4, 0, "right from library row 1");
    ExpectRow(pose.matrix.rows[1], 8, 9, 7, 0, "up from library row 2");
    ExpectRow(pose.matrix.rows[2], 2, 3, 1, 0, "forward from library row 0");
    ExpectRow(pose.matrix.rows[3], 11, 12, 10, 0, "position");
    EXPECT_NEAR(pose.fieldOfView, 45.0f, 1e-4f);
}

TEST_F(TakCameraPlayerTest, TakesPlayByNumberAndAnUnknownNumberStops)
{
    ASSERT_TRUE(player->Initialise(&pose, context.get()));
    LowTakeList& list = MakeList({PlainTake(11), PlainTake(12)});
    ASSERT_TRUE(player->AddTakeList(list.Handle()));
    EXPECT_TRUE(player->IsTakeFinished()) << "nothing plays yet";
    // The second take of the list, so the search has to pass over one that does not match.
    player->PlayTake(12);
    ASSERT_NE(System()->GetPlayingTake(), nullptr);
    EXPECT_EQ(System()->GetPlayingTake()->data->id, 12u);
    // The time is written straight into the playing take, which tests the finish rule without
    // stepping the library.
    TAKTake* take = System()->playingTake;
    struct Case
    {
        float time;
        bool finished;
    } cases[] = {{0.0f, false}, {0.999f, false}, {1.0f, true}, {std::nanf(""), false}};
    for (const Case& c : cases)
    {
        take->time = c.time;
        EXPECT_EQ(player->IsTakeFinished(), c.finished) << c.time;
    }
    take->time = 0.0f;
    player->PlayTake(99);
    EXPECT_EQ(System()->GetPlayingTake(), nullptr) << "unknown: stopped";
    EXPECT_TRUE(player->IsTakeFinished());
    player->PlayTake(11);
    ASSERT_NE(System()->GetPlayingTake(), nullptr);
    // Moves the field of view to 45 degrees first, so that the 90 after Stop can only come from
    // its reset.
    player->output->SetFieldOfView(8192);
    player->Stop();
    EXPECT_EQ(System()->GetPlayingTake(), nullptr);
    EXPECT_EQ(player->output->fieldOfView, 90.0f);
    player->PlayTake(11);
    const TakCameraPlayer::Cleared cleared = player->ClearTakes();
    EXPECT_EQ(cleared.first, 0u);
    EXPECT_EQ(cleared.second, 0u);
    EXPECT_EQ(System()->GetPlayingTake(), nullptr);
    // The list's memory is still there; the take is not found because ClearTakes dropped the
    // handle.
    player->PlayTake(11);
    EXPECT_EQ(System()->GetPlayingTake(), nullptr) << "the list is gone";
}

TEST_F(TakCameraPlayerTest, ATakeListOutsideItsResourceIsSkippedEntryByEntry)
{
    ASSERT_TRUE(player->Initialise(&pose, context.get()));
    struct Case
    {
        const char* what;
        // Selects which damage is done below; -1 leaves the list whole.
        int spoil;
        bool read;
        bool first;
        bool second;
    } cases[] = {
        {"whole", -1, true, true, true},
        {"count past the resource", 0, true, true, true},
        {"handle array outside", 1, false, false, false},
        {"first record's block outside", 2, true, false, true},
        {"first record too short", 3, true, false, true},
        {"header cut short", 4, false, false, false},
    };
    // Both takes are played in each case, to show that a bad first record costs only itself while
    // a bad list costs both.
    for (const Case& c : cases)
    {
        player->ClearTakes();
        LowTakeList& list = MakeList({PlainTake(21), PlainTake(22)});
        // The list has room for (32 - 16) / 8 = 2 handles, so the count is cut to 2 and both takes
        // still play.
        if (c.spoil == 0)
            LowTakeList::Put(list.list, 12, 1000000);
        // The start of the block lies before the list, which itself follows its resource entry, so
        // the array address is below the list's base.
        if (c.spoil == 1)
            LowTakeList::Put(list.list, 8, LowTakeList::Address(list.block));
        // This address falls in the list's own entry, outside the first take's record.
        if (c.spoil == 2)
            LowTakeList::Put(list.takeEntries[0]->Main(), 16, LowTakeList::Address(list.block + 8));
        // One byte short of the 20 needed to read the block address at byte 16.
        if (c.spoil == 3)
            list.takeEntries[0]->size[MAIN] = 19;
        // One byte short of the 16-byte header.
        if (c.spoil == 4)
            list.listEntry->size[MAIN] = 15;
        EXPECT_EQ(player->AddTakeList(list.Handle()), c.read) << c.what;
        player->PlayTake(21);
        EXPECT_EQ(System()->GetPlayingTake() != nullptr, c.first) << c.what;
        player->PlayTake(22);
        EXPECT_EQ(System()->GetPlayingTake() != nullptr, c.second) << c.what;
    }
}

TEST_F(TakCameraPlayerTest, ChannelsReadThePlayingTakesLensAndPostEffects)
{
    ASSERT_TRUE(player->Initialise(&pose, context.get()));
    // Runs one past the last selector, so the default branch is covered as well.
    for (uint32_t c = 0; c < 17; ++c)
    {
        EXPECT_EQ(player->GetChannelValue(c), 0.0f) << "no take, channel " << c;
        EXPECT_FALSE(player->GetChannelFlag(c)) << "no take, channel " << c;
    }
    LowTakeList& list = MakeList({PlainTake(31)});
    ASSERT_TRUE(player->AddTakeList(list.Handle()));
    player->PlayTake(31);
    TAKTake* take = System()->playingTake;
    // The values all differ, so a selector that reads the wrong element is noticed.
    const struct
    {
        uint32_t element;
        float value;
    } reals[] = {{GAME_CAM_BLEND, 0.75f},     {MOTION_BLUR_VEHICLE, 0.25f}, {MOTION_BLUR_WORLD, 0.125f},
                 {BLUR_INTENSITY, 0.5f},      {FAR_FOCUS, 250.0f},          {BLUR_FALLOFF, 0.02f},
                 {EXPOSURE_BIAS, -1.5f},      {LENS_FISHEYE_WARP, 0.3f},    {LENS_FISHEYE_SCALE, 1.25f},
                 {LENS_FISHEYE_POWER, 1.75f}, {BYSTANDER_PERCEIVED_DISTANCE, 40.0f},
                 {BYSTANDER_MIN_FOV, 20.0f},  {BYSTANDER_MAX_FOV, 70.0f}};
    for (const auto& r : reals)
        take->values[r.element].f = r.value;
    take->values[ENVMAP_OVERRIDE].i = 1;
    take->values[LENS_OVERRIDE].i = 1;
    take->values[BYSTANDER_ENABLE].i = 1;
    // Selectors 3, 8 and 12 are flags and read 0 here. Two values are scaled: 0.5 cubed times 1000
    // is 125, and 0.02 times 1000 is 20.
    const float expected[16] = {0.75f, 0.25f, 0.125f, 0.0f, 125.0f, 250.0f, 20.0f, -1.5f,
                                0.0f,  0.3f,  1.25f,  1.75f, 0.0f, 40.0f, 20.0f, 70.0f};
    for (uint32_t c = 0; c < 16; ++c)
    {
        EXPECT_NEAR(player->GetChannelValue(c), expected[c], 1e-4f) << c;
        EXPECT_EQ(player->GetChannelFlag(c), c == 3 || c == 8 || c == 12) << c;
    }
    EXPECT_EQ(player->GetChannelValue(16), 0.0f);
    EXPECT_FALSE(player->GetChannelFlag(16));
    take->values[LENS_OVERRIDE].i = 0;
    EXPECT_FALSE(player->GetChannelFlag(kLensOverride));
}

TEST_F(TakCameraPlayerTest, TheTargetFollowsTheCarAndKeepsItsAccelerationWhileTheClockStops)
{
    ASSERT_TRUE(player->Initialise(&pose, context.get()));
    // The first update measures its acceleration from a standstill and serves to store this
    // velocity for the next one.
    car.velocity = {1.0f, 2.0f, 3.0f, 0.0f};
    player->Update(0.05f);
    car.velocity = {2.0f, 2.0f, 2.0f, 0.0f};
    player->Update(0.05f);
    const TakCarTarget& t = *player->target;
    // (1, 0, -1) / 0.05 in game axes is (-20, 20, 0) in the library's.
    ExpectRow(t.acceleration, -20.0f, 20.0f, 0.0f, 0.0f, "acceleration");
    ExpectRow(t.velocity, 2.0f, 2.0f, 2.0f, 0.0f, "velocity");
    // The car's (10, 20, 30) in library order, z first.
    ExpectRow(t.position, 30.0f, 10.0f, 20.0f, 1.0f, "position");
    // The car's forward row is (0.8, 0, 0.6), which becomes (0.6, 0.8, 0) with z first.
    ExpectRow(t.matrix.rows[0], 0.6f, 0.8f, 0.0f, 0.0f, "from the car's forward");
    ExpectRow(t.matrix.rows[3], 0.0f, 0.0f, 0.0f, 1.0f, "rotation only");
    // SimStep still writes 0.05, so keeping the acceleration depends on its false result. The new
    // velocity is stored all the same.
    car.running = false;
    car.velocity = {9.0f, 9.0f, 9.0f, 0.0f};
    player->Update(0.0f);
    ExpectRow(t.acceleration, -20.0f, 20.0f, 0.0f, 0.0f, "kept while stopped");
    car.running = true;
    // Below the smallest accepted step; dividing by it would give an enormous acceleration.
    car.step = 1e-9f; // a time scale of nothing: kept too
    car.velocity = {0.0f, 0.0f, 0.0f, 0.0f};
    player->Update(0.0f);
    ExpectRow(t.acceleration, -20.0f, 20.0f, 0.0f, 0.0f, "kept at no time scale");
    // Without a car the refresh returns before it reads the matrix, so the move to the origin on
    // the next line must not show.
    context->targetCar = -1;
    car.matrix.rows[3] = {0.0f, 0.0f, 0.0f, 1.0f};
    player->Update(0.05f);
    ExpectRow(t.position, 30.0f, 10.0f, 20.0f, 1.0f, "no car: the last values");
}

TEST_F(TakCameraPlayerTest, TheShotPointAndFocusAvatarComeBackInGameAxes)
{
    ASSERT_TRUE(player->Initialise(&pose, context.get()));
    // Library (3, 4, 5) is (4, 5, 3) in game axes.
    System()->mover->lookPoint = {3.0f, 4.0f, 5.0f, 1.0f};
    Vector4 shot;
    player->GetShotPoint(shot);
    ExpectRow(shot, 4.0f, 5.0f, 3.0f, 0.0f, "shot point");
    player->avatars.sceneRelative = 1;
    // In game axes this origin is (200, 300, 100), and adding (4, 5, 3) gives the expected point.
    player->avatars.origin = {100.0f, 200.0f, 300.0f, 1.0f};
    player->GetShotPoint(shot);
    ExpectRow(shot, 204.0f, 305.0f, 103.0f, 0.0f, "scene-relative: the origin added back");
    player->avatars.sceneRelative = 0;

    // Filled with sevens to show that the call clears its output even when no take plays.
    Vector4 focus{7.0f, 7.0f, 7.0f, 7.0f};
    player->GetFocusAvatarPosition(focus);
    ExpectRow(focus, 0, 0, 0, 0, "no take");
    LowTakeList& list = MakeList({PlainTake(41)});
    ASSERT_TRUE(player->AddTakeList(list.Handle()));
    player->PlayTake(41);
    Matrix44 m = car.matrix;
    // A first avatar at another position, so that picking the wrong index would give a different
    // answer.
    player->avatars.AddAvatar("First", m);
    m.rows[3] = {-1.0f, -2.0f, -3.0f, 1.0f};
    player->avatars.AddAvatar("Second", m);
    System()->playingTake->values[AVATAR_LOOK].i = 2;
    player->avatars.origin = {};
    player->GetFocusAvatarPosition(focus);
    ExpectRow(focus, -1.0f, -2.0f, -3.0f, 0.0f, "avatar 2 - 1");
    // Index 8 with only two avatars present, so the zero written at the start of the call remains.
    System()->playingTake->values[AVATAR_LOOK].i = 9;
    player->GetFocusAvatarPosition(focus);
    ExpectRow(focus, 0, 0, 0, 0, "no such avatar: the default position");
}
} // namespace tak_camera_player_test

namespace tak_camera_player_test
{
// Both players use the same memory block, so the second start has to end the first library before
// placing its heap there.
TEST_F(TakCameraPlayerTest, ASecondPlayerRestartsTheLibraryForItself)
{
    ASSERT_TRUE(player->Initialise(&pose, context.get()));
    CameraPose second;
    auto other = std::make_unique<TakCameraPlayer>();
    other->links.libraryMemory = LibraryMemory;
    ASSERT_TRUE(other->Initialise(&second, context.get()));
    EXPECT_FALSE(player->IsRunning()) << "the first one's library was ended";
    EXPECT_TRUE(other->IsRunning());
    EXPECT_EQ(System()->mover->output, other->output);
    player->Shutdown(); // not running: leaves the other's library alone
    EXPECT_NE(System(), nullptr);
    // The destructor ends the library this player started, and does so before TearDown releases
    // the block under its heap.
    other.reset();
    EXPECT_EQ(System(), nullptr);
}
} // namespace tak_camera_player_test
