/*
 * Posts commands through the game-logic command classes and reads the queued bytes back, which
 * pins down ids, field offsets, status pointers and queue counts. A fixture publishes real inbox
 * objects and two module handles in the global module directory; the posters find their inbox
 * there, while the tests inspect the same inbox objects directly. Nothing here drains an inbox, so
 * a test must stay within its capacity or call Construct to empty it. The raw offsets assume
 * 8-byte pointers and low-byte-first words, with command fields usually starting behind a 16-byte
 * head.
 */
#include "gamelogic/module_commands.h"

#include "app/modules/module_directory_test_support.h"
#include "camera/camera_entity_module.h"
#include "camera/camera_entity_module.h"
#include "graphics/graphics_module.h"
#include "player/peripherals/peripherals_module.h"
#include "player/player_module.h"
#include "player/system_module.h"
#include "racecar/race_car_commands.h"
#include "ai/ai_module.h"
#include "traffic/traffic_module.h"
#include "vehicle/vehicle_world_module.h"
#include "world/trigger_module.h"
#include "world/world_module.h"
#include "player/player_test_support.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace module_commands_test
{
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

// Every inbox game logic posts to, published in the directory for one test and put back after.
class Inboxes
{
    ModuleDirectorySnapshot m_saved; // first: the slots go back after the inboxes are gone

public:
    // The default initialisers of the members below run before this body even though they are
    // written after it, so each get() already returns a live object. The directory receives raw
    // pointers; ownership stays with the unique_ptr members.
    Inboxes()
    {
        ModuleDirectory& d = GetModuleDirectory();
        d.SetInboxSlot(InboxSlot::CameraEntity, camera.get());
        d.SetInboxSlot(InboxSlot::Graphics, graphics.get());
        d.SetInboxSlot(InboxSlot::Player, player.get());
        d.SetInboxSlot(InboxSlot::System, system.get());
        d.SetInboxSlot(InboxSlot::Peripherals, peripherals.get());
        d.SetInboxSlot(InboxSlot::RaceCar, raceCar.get());
        d.SetInboxSlot(InboxSlot::Traffic, traffic.get());
        d.SetInboxSlot(InboxSlot::World, world.get());
        d.SetInboxSlot(InboxSlot::Trigger, trigger.get());
        d.SetInboxSlot(InboxSlot::VehicleWorld, vehicleWorld.get());
        d.SetInboxSlot(InboxSlot::AIInput, ai.get());
        // The handle slots take the address of the handle members, not of the modules behind them.
        // The fixture therefore has to stay in one place in memory while its handles are
        // published.
        d.SetHandleSlot(HandleSlot::System, &systemHandle);
        d.SetHandleSlot(HandleSlot::Player, &playersHandle);
    }

    // These members are public because the tests read counts, flags and bytes from the very
    // objects the posters write to.
    std::unique_ptr<CameraEntityInbox> camera = std::make_unique<CameraEntityInbox>();
    std::unique_ptr<GraphicsInbox> graphics = std::make_unique<GraphicsInbox>();
    std::unique_ptr<VX::Player::PlayerInbox> player = std::make_unique<VX::Player::PlayerInbox>();
    std::unique_ptr<SystemInbox> system = std::make_unique<SystemInbox>();
    std::unique_ptr<PeripheralsInbox> peripherals = std::make_unique<PeripheralsInbox>();
    std::unique_ptr<RaceCarInbox> raceCar = std::make_unique<RaceCarInbox>();
    std::unique_ptr<TrafficInbox> traffic = std::make_unique<TrafficInbox>();
    std::unique_ptr<WorldInbox> world = std::make_unique<WorldInbox>();
    std::unique_ptr<TriggerInbox> trigger = std::make_unique<TriggerInbox>();
    std::unique_ptr<VehicleWorldInbox> vehicleWorld = std::make_unique<VehicleWorldInbox>();
    std::unique_ptr<AIModuleInput> ai = std::make_unique<AIModuleInput>();
    std::unique_ptr<SystemModule> systemModule = std::make_unique<SystemModule>();
    std::unique_ptr<VX::Player::PlayerModule> players = std::make_unique<VX::Player::PlayerModule>();
    // Members are initialised in declaration order, so both modules must stay declared above the
    // handles that take their raw pointers. Moved above them, a handle would read a unique_ptr
    // that has not been constructed yet.
    ModuleHandle systemHandle{systemModule.get()};
    ModuleHandle playersHandle{players.get()};
};

// A posted command's bytes.
struct Posted
{
    // Points into storage the inbox owns; nothing is copied. Treat a Posted as stale once its
    // inbox has been reset with Construct.
    const uint8_t* data = nullptr;
    uint32_t size = 0;

    // Copies the bytes out with memcpy, so an offset needs no particular alignment and no aliasing
    // rule is broken. The caller must keep at + 4 within the command and must not use it on an
    // empty Posted, whose data is null.
    uint32_t U32(uint32_t at) const
    {
        uint32_t v;
        std::memcpy(&v, data + at, 4);
        return v;
    }
    int32_t I32(uint32_t at) const { return int32_t(U32(at)); }
    float F32(uint32_t at) const
    {
        float v;
        std::memcpy(&v, data + at, 4);
        return v;
    }
    uint8_t U8(uint32_t at) const { return data[at]; }
    // Reads as many bytes as a pointer has, so a pointer field at 8 covers bytes 8 to 15 on a
    // 64-bit build.
    const void* Pointer(uint32_t at) const
    {
        const void* p;
        std::memcpy(&p, data + at, sizeof p);
        return p;
    }
    // The usual command head is 16 bytes: the id at 0, another word at 4 and the status pointer at
    // 8. That is why most field checks below start at offset 16.
    uint32_t Id() const { return U32(0); }
    const void* Status() const { return Pointer(8); }
};

// An index outside the queue gives an empty view with null data and size 0. On an empty inbox Last
// asks for index -1 and gets the same empty view.
Posted At(const ModuleCommandBuffer& inbox, int32_t index)
{
    if (index < 0 || index >= inbox.GetCount())
        return {};
    const RecordEntry& e = inbox.GetEntry(index);
    return {static_cast<const uint8_t*>(e.data), e.size};
}
// Returns the newest command that was accepted. After a refused post this is still the previous
// command, which the full-inbox test relies on.
Posted Last(const ModuleCommandBuffer& inbox)
{
    return At(inbox, inbox.GetCount() - 1);
}

Vector4 V(float x, float y, float z, float w)
{
    return Vector4{x, y, z, w};
}

// Walks the four rows as one run of 16 floats, so row r, column c holds base + 4r + c.
// Numbered(10).rows[1].y is 10 + 5 = 15, and the last element of Numbered(100) is 115. Distinct
// values make a swapped or shortened copy show up.
Matrix44 Numbered(float base)
{
    Matrix44 m{};
    float* f = &m.rows[0].x;
    for (int i = 0; i < 16; ++i)
        f[i] = base + float(i);
    return m;
}

// ---- AI ------------------------------------------------------------------------------------------

TEST(AICommands, EachCommandCarriesItsIdItsFieldsInOrderAndAStatusOnlyOnTwoSixAndTen)
{
    Inboxes in;
    ModuleCommandBuffer& ai = *in.ai;
    RequestStatus driverStatus, recordStatus;
    RouteResult route{};
    AIDriveRequest request = DefaultAIDriveRequest();
    request.first = 12.5f;
    request.index = 4;
    // This is the last of the 17 limits. They fill words 5 to 21 of the request, which puts it at
    // byte 84, directly before lastIndex at 88 and the flag at 92.
    request.limits[16] = 7.0f;
    request.lastIndex = 9;
    request.flag = 1;
    const float start[3] = {1.0f, 2.0f, 3.0f};
    const float end[3] = {-4.0f, -5.0f, -6.0f};

    // The eleven posts are made in ascending id order, so the loop below can use the queue index
    // as the expected id. Reordering or inserting a post here breaks that loop and the indices
    // used after it.
    AICommands::ResetStatistics();
    AICommands::ResetStatisticsOnStop();
    AICommands::CreateDriver(driverStatus, 3, &request, 7);
    AICommands::RemoveDriver(5);
    AICommands::PushDriveRequest(&request, 6, 2);
    AICommands::SetDriveRequest(request, 1);
    AICommands::RequestAIRecord(recordStatus, 2);
    AICommands::ReleaseAIRecord(4);
    AICommands::SetRaceTarget(6, 10.0f, 20.0f, 30.0f);
    AICommands::InvalidateRaceTarget(7);
    AICommands::RequestRoute(route, start, end);
    ASSERT_EQ(ai.GetCount(), 11);

    for (int32_t i = 0; i < 11; ++i)
    {
        EXPECT_EQ(At(ai, i).Id(), uint32_t(i)) << i;
        // Creating a driver, requesting a record and requesting a route are given somewhere to
        // report back to; the other eight commands must carry a null status pointer.
        const bool answers = i == 2 || i == 6 || i == 10;
        EXPECT_EQ(At(ai, i).Status() != nullptr, answers) << i;
    }
    EXPECT_EQ(At(ai, 2).Status(), &driverStatus);
    EXPECT_EQ(At(ai, 6).Status(), &recordStatus);
    EXPECT_EQ(At(ai, 10).Status(), &route.status);
    // An accepted post moves its status to state 1 at once, before anything has consumed the
    // command. The full-inbox test checks the opposite case, where the state must stay at kNone.
    EXPECT_EQ(driverStatus.state, 1u);
    EXPECT_EQ(recordStatus.state, 1u);
    EXPECT_EQ(route.status.state, 1u);

    // The 96-byte request is embedded whole at 20, behind one word at 16, so it ends at 116 and
    // the mode follows there. Offsets written as 20 + n are positions inside the request.
    const Posted create = At(ai, 2);
    EXPECT_EQ(create.size, sizeof(AIAssignControllerCommand));
    EXPECT_EQ(create.U32(16), 3u);
    EXPECT_EQ(create.F32(20), 12.5f);
    EXPECT_EQ(create.I32(24), 4);
    EXPECT_EQ(create.F32(20 + 84), 7.0f);
    EXPECT_EQ(create.I32(20 + 88), 9);
    EXPECT_EQ(create.U8(20 + 92), 1u);
    EXPECT_EQ(create.U32(116), 7u);
    EXPECT_EQ(At(ai, 3).U32(16), 5u);
    // Here no word precedes the request, so it starts at 16 and ends at 16 + 96 = 112. The two
    // trailing arguments follow at 112 and 116, and SetDriveRequest places its single one at 112
    // as well.
    const Posted push = At(ai, 4);
    EXPECT_EQ(push.F32(16), 12.5f);
    EXPECT_EQ(push.U32(112), 6u);
    EXPECT_EQ(push.U32(116), 2u);
    EXPECT_EQ(At(ai, 5).U32(112), 1u);
    EXPECT_EQ(At(ai, 6).U32(16), 2u);
    EXPECT_EQ(At(ai, 7).U32(16), 4u);
    const Posted target = At(ai, 8);
    EXPECT_EQ(target.U32(16), 6u);
    EXPECT_EQ(target.F32(20), 10.0f);
    EXPECT_EQ(target.F32(24), 20.0f);
    EXPECT_EQ(target.F32(28), 30.0f);
    EXPECT_EQ(At(ai, 9).U32(16), 7u);
    const Posted routeCommand = At(ai, 10);
    const float expected[6] = {1.0f, 2.0f, 3.0f, -4.0f, -5.0f, -6.0f};
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(routeCommand.F32(16 + 4 * i), expected[i]) << i;
    // Six floats from 16 take 24 bytes, so this pointer lands at 40. It has to match the status
    // pointer already held in the head.
    EXPECT_EQ(routeCommand.Pointer(40), &route.status) << "the status reference again";
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&route.route) - reinterpret_cast<const uint8_t*>(&route), 16)
        << "the route lands right behind the status record";
}

TEST(AICommands, DriveModeNineAndAMissingRequestLeaveTheDefaults)
{
    Inboxes in;
    AIDriveRequest request = DefaultAIDriveRequest();
    request.first = 1.0f;
    request.words[1] = 5;
    RequestStatus status;
    struct Case
    {
        uint32_t mode;
        const AIDriveRequest* request;
        bool copied;
    };
    // Mode 9 ignores even a valid request, and a null request yields the defaults in another mode
    // too. Mode 8 is the neighbour that does copy, which shows that 9 is a single exception and
    // not the start of a range.
    const Case cases[] = {{9, &request, false}, {9, nullptr, false}, {1, nullptr, false}, {8, &request, true}};
    for (const Case& c : cases)
    {
        // Empties the inbox, so that the Last below can only be the command posted in this round.
        in.ai->Construct();
        AICommands::CreateDriver(status, 0, c.request, c.mode);
        const Posted p = Last(*in.ai);
        EXPECT_EQ(p.F32(20), c.copied ? 1.0f : FLT_MAX) << c.mode;
        // words[1] is word 3 of the request, hence byte 12. Index is left at its default in the
        // request, so the check after this one expects -1 whether or not the copy took place.
        EXPECT_EQ(p.U32(20 + 12), c.copied ? 5u : 0u) << c.mode;
        EXPECT_EQ(p.I32(20 + 4), -1) << c.mode;
        EXPECT_EQ(p.U32(116), c.mode);
    }
    in.ai->Construct();
    AICommands::PushDriveRequest(nullptr, 3, 4);
    // Relative to the request at 16, byte 20 is the first limit and byte 88 is lastIndex; their
    // defaults are FLT_MAX and -1.
    EXPECT_EQ(Last(*in.ai).F32(16 + 20), FLT_MAX) << "no request: the defaults";
    EXPECT_EQ(Last(*in.ai).I32(16 + 88), -1);
}

TEST(AIDriveRequest, TheDefaultsMarkEveryLimitUnset)
{
    AIDriveRequest r;
    // Fills the request with a non-default pattern first. A field that SetDefaults forgot would
    // then read 0x5A5A5A5A instead of passing by luck on zeroed memory.
    std::memset(&r, 0x5A, sizeof r);
    r.SetDefaults();
    uint32_t words[24];
    std::memcpy(words, &r, sizeof words);
    // The bits of FLT_MAX. Comparing raw words lets one loop cover float and integer fields alike;
    // 0xFFFFFFFF in words 1 and 22 is -1 as a signed index.
    const uint32_t kFltMaxBits = 0x7F7FFFFFu;
    EXPECT_EQ(words[0], kFltMaxBits);
    EXPECT_EQ(words[1], 0xFFFFFFFFu);
    for (uint32_t w = 2; w <= 4; ++w)
        EXPECT_EQ(words[w], 0u) << w;
    for (uint32_t w = 5; w <= 21; ++w)
        EXPECT_EQ(words[w], kFltMaxBits) << w;
    EXPECT_EQ(words[22], 0xFFFFFFFFu);
    // The flag is one byte, the lowest of this word. The other three bytes are masked out because
    // they may still hold the 0x5A fill.
    EXPECT_EQ(words[23] & 0xFFu, 0u) << "the flag";
}

// ---- Busy bit and a full inbox -------------------------------------------------------------------

TEST(ModuleCommands, OnlyTheCameraGraphicsPlayerAndSystemInboxesSeeThePostingBit)
{
    Inboxes in;
    struct Case
    {
        const char* what;
        ModuleCommandBuffer* inbox;
        // A plain function pointer, so the lambdas in the table cannot capture anything. They
        // reach the inboxes through the directory that the fixture filled.
        void (*post)();
        bool marked;
    };
    const Case cases[] = {
        {"camera", in.camera.get(), [] { CameraCommands::Command6(); }, true},
        {"graphics", in.graphics.get(), [] { GraphicsCommands::SetTimeOfDay(1, 2, 3, 0, 0); }, true},
        {"player", in.player.get(), [] { PlayerCommands::Command6(); }, true},
        {"system", in.system.get(), [] { SystemCommands::Command4(); }, true},
        {"ai", &*in.ai, [] { AICommands::ResetStatistics(); }, false},
        {"race car", in.raceCar.get(), [] { RaceCarCommands::Command10(1); }, false},
        {"traffic", in.traffic.get(), [] { TrafficCommands::StopTraffic(); }, false},
        {"trigger", in.trigger.get(), [] { TriggerCommands::Command0(1); }, false},
        {"peripherals", in.peripherals.get(), [] { PeripheralsCommands::Command0(); }, false},
        {"world", in.world.get(), [] { WorldCommands::Command6(); }, false},
        {"vehicle world", in.vehicleWorld.get(), [] { VehicleWorldPosts::PushObject({}, 1); }, false},
    };
    for (const Case& c : cases)
    {
        // A bit already set shows who touched it: a marked post clears it when done.
        c.inbox->flags = uint8_t(ModuleCommandBuffer::kValid | ModuleCommandBuffer::kPosting);
        const int32_t before = c.inbox->GetCount();
        c.post();
        EXPECT_EQ(c.inbox->GetCount(), before + 1) << c.what;
        // Had the bit started out clear, marked and unmarked posters would both end with it clear
        // and could not be told apart. With it preset, an unmarked inbox must still show it
        // afterwards.
        EXPECT_EQ((c.inbox->flags & ModuleCommandBuffer::kPosting) != 0, !c.marked) << c.what;
        // Clearing the posting bit must leave its neighbour in the same flags byte alone; a plain
        // assignment of zero would fail here.
        EXPECT_EQ(c.inbox->flags & ModuleCommandBuffer::kValid, ModuleCommandBuffer::kValid) << c.what;
    }
}

TEST(ModuleCommands, AFullInboxDropsTheCommandWritesNothingAndClearsThePostingBit)
{
    Inboxes in;
    // The peripherals inbox holds five commands.
    for (int i = 0; i < 5; ++i)
        PeripheralsCommands::Command1();
    ASSERT_EQ(in.peripherals->GetCount(), 5);
    // The queue was filled with Command1, and the refused post is Command0. Finding id 1 at the
    // end therefore proves that the last entry was neither replaced nor followed by another.
    PeripheralsCommands::Command0();
    EXPECT_EQ(in.peripherals->GetCount(), 5);
    EXPECT_EQ(Last(*in.peripherals).Id(), 1u);

    // Fill the camera inbox (8 commands), then post under the bit.
    CameraCommands camera(nullptr);
    // Starts at 1 because constructing the CameraCommands object has already posted one command: 1
    // + 7 makes the 8 that fill this inbox.
    for (int i = 1; i < 8; ++i)
        CameraCommands::Command8();
    ASSERT_EQ(in.camera->GetCount(), 8);
    CameraCommands::SetCameraFov(0, 1, 50.0f);
    EXPECT_EQ(in.camera->GetCount(), 8);
    EXPECT_EQ(in.camera->flags & ModuleCommandBuffer::kPosting, 0) << "cleared after a refusal too";
    EXPECT_EQ(Last(*in.camera).Id(), uint32_t(kCameraReturnToo));

    // A refused request leaves its status as the caller had it, so nobody waits on it.
    for (int i = 0; i < 16; ++i)
        GraphicsCommands::SetTimeOfDay(0, 0, 0, 0, 0);
    GraphicsRequestStatus photo{};
    GraphicsCommands::CaptureImage(photo, 0, nullptr, 0);
    EXPECT_EQ(in.graphics->GetCount(), 16);
    EXPECT_EQ(photo.request.state, 0u);
    EXPECT_EQ(in.graphics->flags & ModuleCommandBuffer::kPosting, 0);

    // The AI inbox holds 32 commands.
    for (int i = 0; i < 32; ++i)
        AICommands::ResetStatistics();
    RequestStatus driver;
    RouteResult route{};
    const float p[3] = {};
    AICommands::CreateDriver(driver, 0, nullptr, 0);
    AICommands::RequestAIRecord(driver, 0);
    AICommands::RequestRoute(route, p, p);
    EXPECT_EQ(in.ai->GetCount(), 32);
    // Two different requests were refused with this one status, so the check covers both. A state
    // of 1 here would leave a caller waiting for an answer to a command that was never queued.
    EXPECT_EQ(driver.state, RequestStatus::kNone);
    EXPECT_EQ(route.status.state, RequestStatus::kNone);
}

TEST(ModuleCommands, AMissingInboxDropsThePost)
{
    Inboxes in;
    // Only the directory entries are emptied; the inbox objects live on in the fixture, so their
    // counts can still be checked for stray posts. The saved snapshot puts the slots back when the
    // fixture goes.
    GetModuleDirectory().SetInboxSlot(InboxSlot::AIInput, nullptr);
    GetModuleDirectory().SetInboxSlot(InboxSlot::Traffic, nullptr);
    RequestStatus status;
    AICommands::RequestAIRecord(status, 1);
    TrafficCommands::StartTraffic();
    EXPECT_EQ(status.state, RequestStatus::kNone);
    EXPECT_EQ(in.ai->GetCount(), 0);
    EXPECT_EQ(in.traffic->GetCount(), 0);
}

// ---- Camera --------------------------------------------------------------------------------------

// The game-logic side the view toggle reports to.
class FakeOwner : public CameraCommandsOwner
{
public:
    // Reports whatever the test last stored in now. The values are microseconds: the ten-second
    // wait checked further down is 10000000.
    int64_t GetGameClock() const override { return now; }
    bool IsFeedbackSequenceRunning() const override { return sequence; }
    // The value arrives as an unsigned byte and is widened for storage, so a view of -1 is
    // recorded as 255.
    void SetProfileSetting(uint32_t setting, uint8_t value) override { settings.push_back({setting, value}); }
    void SendTelemetry(uint32_t kind, const char* tag, int64_t value) override
    {
        // Telemetry and tags are filled side by side, so the same index in both describes one
        // report.
        telemetry.push_back({kind, value});
        tags.push_back(tag);
    }

    int64_t now = 0;
    bool sequence = false;
    std::vector<std::pair<uint32_t, int32_t>> settings;
    std::vector<std::pair<uint32_t, int64_t>> telemetry;
    std::vector<std::string> tags;
};

TEST(CameraCommands, ConstructionPostsNoViewForPlayerZero)
{
    Inboxes in;
    FakeOwner owner;
    // The constructor itself posts a view command. Tests that build a CameraCommands therefore
    // start with one entry in the camera inbox and one place fewer to fill.
    CameraCommands c(&owner);
    ASSERT_EQ(in.camera->GetCount(), 1);
    const Posted p = Last(*in.camera);
    EXPECT_EQ(p.Id(), 0u);
    EXPECT_EQ(p.Status(), nullptr);
    EXPECT_EQ(p.U32(16), 0u);
    EXPECT_EQ(p.I32(20), -1);
    EXPECT_EQ(c.viewMode, -1);
    // The largest 64-bit value doubles as the marker for no pending view change and must equal
    // kNoViewChange. No clock reading below it can count as later than the change.
    EXPECT_EQ(c.viewChangedAt, 0x7FFFFFFFFFFFFFFF);
    EXPECT_EQ(c.takOwner, 0xFFFFFFFFu);
    EXPECT_EQ(c.takRequest, 0);
    EXPECT_EQ(c.viewToggleEnabled, 0);
    EXPECT_EQ(c.viewToggleRequested, 0);
    EXPECT_EQ(c.owner, &owner);
}

TEST(CameraCommands, SetViewModeTakesOnlyTheFourViews)
{
    Inboxes in;
    CameraCommands c(nullptr);
    struct Case
    {
        int32_t mode;
        bool posted;
    };
    // Accepted views run from -1 to 2. The table opens with 2 because the object starts at -1, so
    // the first accepted call is a visible change; 3 comes after 0 to show that a refused mode
    // leaves the stored one alone.
    const Case cases[] = {{2, true}, {-1, true}, {0, true}, {3, false}, {-2, false}, {1000, false}, {1, true}};
    int32_t expectedMode = -1;
    for (const Case& k : cases)
    {
        const int32_t before = in.camera->GetCount();
        c.SetViewMode(k.mode);
        EXPECT_EQ(in.camera->GetCount(), before + (k.posted ? 1 : 0)) << k.mode;
        if (k.posted)
        {
            expectedMode = k.mode;
            EXPECT_EQ(Last(*in.camera).I32(20), k.mode);
        }
        EXPECT_EQ(c.viewMode, expectedMode) << k.mode;
    }
}

TEST(CameraCommands, AStaleRequestNeitherPausesNorStopsANewerAuthoredCamera)
{
    Inboxes in;
    CameraCommands c(nullptr);
    // Each switch returns the next request number, counting from 1, and stores its third argument
    // as takOwner. The caller needs that number later to pause or stop this camera.
    const int32_t first = c.SwitchToTakCamera(0, 17, 5, 1, 0);
    EXPECT_EQ(first, 1);
    Posted p = Last(*in.camera);
    EXPECT_EQ(p.Id(), 4u);
    EXPECT_EQ(p.U8(20), 1u);
    EXPECT_EQ(p.U32(24), 17u);
    EXPECT_EQ(p.U8(28), 1u);
    EXPECT_EQ(p.U8(29), 0u);
    const int32_t second = c.SwitchToTakCamera(0, 18, 6, 0, 1);
    EXPECT_EQ(second, 2);
    EXPECT_EQ(c.takOwner, 6u);
    EXPECT_EQ(Last(*in.camera).U8(29), 1u);

    const int32_t count = in.camera->GetCount();
    // Request 1 was replaced by request 2, so both calls must do nothing at all: no command is
    // queued and the newer owner, 6, stays in place. Otherwise an old caller could end a camera it
    // no longer controls.
    c.SetTakCameraPaused(0, first, 1);
    c.StopUsingTakCamera(0, first);
    EXPECT_EQ(in.camera->GetCount(), count);
    EXPECT_EQ(c.takOwner, 6u);

    // A pause with the current number is posted with byte 20 still set and gives up the owner. The
    // number itself stays current, because the stop below uses it again successfully.
    c.SetTakCameraPaused(0, second, 1);
    p = Last(*in.camera);
    EXPECT_EQ(p.U8(20), 1u);
    EXPECT_EQ(p.U32(24), 0u) << "a pause has take 0";
    EXPECT_EQ(p.U8(28), 1u);
    EXPECT_EQ(c.takOwner, 0xFFFFFFFFu);
    // The pause has already cleared the owner, so it is set by hand here; without that, the check
    // after the stop would pass even if the stop never touched it.
    c.takOwner = 3;
    c.StopUsingTakCamera(0, second);
    p = Last(*in.camera);
    EXPECT_EQ(p.U8(20), 0u);
    EXPECT_EQ(p.U32(24), 0u);
    EXPECT_EQ(p.U8(28), 0u);
    EXPECT_EQ(c.takOwner, 0xFFFFFFFFu);

    // The message camera shares the request numbers.
    DovResource::THandle sequence;
    sequence.offset = 40;
    // The counter carries on from the two earlier switches, which makes this number 3. The next
    // switch takes 4 and so turns the message camera's number stale.
    const int32_t message = c.StartMessageCamera(sequence);
    EXPECT_EQ(message, 3);
    EXPECT_EQ(Last(*in.camera).Id(), 9u);
    EXPECT_EQ(Last(*in.camera).U32(24), 40u) << "the sequence offset";
    const int32_t newer = c.SwitchToTakCamera(0, 1, 0, 0, 0);
    const int32_t before = in.camera->GetCount();
    c.EndMessageCamera(message);
    EXPECT_EQ(in.camera->GetCount(), before);
    // A number handed out by the other camera is accepted here, so being the latest is what
    // counts. This is also the eighth command in the inbox (constructor, three switches, pause,
    // stop, message start and this end), so a further post in this test would be refused.
    c.EndMessageCamera(newer);
    EXPECT_EQ(Last(*in.camera).Id(), 10u);
}

TEST(CameraCommands, TheOtherCommandsCarryThePlayerAndTheirFields)
{
    Inboxes in;
    CameraLocation a{V(1, 2, 3, 1), V(0, 0, 1, 0), 1};
    CameraLocation b{V(4, 5, 6, 1), V(1, 0, 0, 0), 0};
    CameraCommands::TransitionCamera(3, a, b, 2.5f, 7);
    Posted p = Last(*in.camera);
    EXPECT_EQ(p.Id(), 2u);
    EXPECT_EQ(p.U32(16), 3u) << "the player";
    // The player word at 16 is followed by padding, since the locations start on a 16-byte
    // boundary. Location A sits at 32 with its direction at 48 and its flag at 64; rounded up to
    // 48 bytes, it puts B at 80 and the duration at 128.
    EXPECT_EQ(p.F32(32), 1.0f);
    EXPECT_EQ(p.F32(48 + 8), 1.0f) << "A's direction z";
    EXPECT_EQ(p.U8(64), 1u);
    EXPECT_EQ(p.F32(80 + 4), 5.0f);
    EXPECT_EQ(p.U8(112), 0u);
    EXPECT_EQ(p.F32(128), 2.5f);
    EXPECT_EQ(p.U32(132), 7u);

    CameraCommands::SetTransitionLocation(2, b);
    EXPECT_EQ(Last(*in.camera).U32(16), 2u);
    EXPECT_EQ(Last(*in.camera).F32(32 + 8), 6.0f);
    EXPECT_EQ(Last(*in.camera).F32(48), 1.0f) << "the direction";

    DovResource::THandle data;
    data.offset = 64;
    CameraCommands::Command5(data, "Pos.Path", nullptr, 3, 4);
    p = Last(*in.camera);
    EXPECT_EQ(p.Id(), 5u);
    const auto& bound = *reinterpret_cast<const CameraBoundCommand*>(p.data);
    EXPECT_STREQ(bound.positionPath.GetText(), "Pos.Path");
    EXPECT_STREQ(bound.targetPath.GetText(), "") << "an absent path stays empty";
    EXPECT_EQ(bound.cameraData.offset, 64u);
    EXPECT_EQ(bound.first, 3u);
    EXPECT_EQ(bound.second, 4u);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&bound.positionPath) - p.data, 28);
    // Byte 557 is odd, so this struct is packed. Restoring natural alignment would move the word
    // and make the two ends of the queue disagree about the layout.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&bound.second) - p.data, 28 + 529);

    CameraCommands::SetBoundCamera("CarSelect.GetCameraPosition", "CarSelect.GetSpawnPosition", 9);
    p = Last(*in.camera);
    const auto& carSelect = *reinterpret_cast<const CameraCarSelectCommand*>(p.data);
    EXPECT_EQ(p.Id(), 7u);
    EXPECT_STREQ(carSelect.cameraPath.GetText(), "CarSelect.GetCameraPosition");
    EXPECT_STREQ(carSelect.spawnPath.GetText(), "CarSelect.GetSpawnPosition");
    EXPECT_EQ(carSelect.word, 9u);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&carSelect.word) - p.data, 548);

    CameraCommands::SetUseFinishLineCamera(5, 12, 1);
    EXPECT_EQ(Last(*in.camera).U32(16), 5u);
    EXPECT_EQ(Last(*in.camera).U32(20), 12u);
    EXPECT_EQ(Last(*in.camera).U8(24), 1u);
    CameraCommands::SetCameraFov(6, 1, 65.0f);
    EXPECT_EQ(Last(*in.camera).Id(), 14u);
    EXPECT_EQ(Last(*in.camera).U32(16), 6u);
    EXPECT_EQ(Last(*in.camera).U8(20), 1u);
    EXPECT_EQ(Last(*in.camera).F32(24), 65.0f);
    int context = 0;
    // The poster stores the address and copies nothing behind it, which is why the check compares
    // pointers.
    CameraCommands::Command15(0, &context);
    EXPECT_EQ(Last(*in.camera).Pointer(24), &context) << "the take context is a whole pointer";
    // Seven commands are queued by now. Command11 would still fit, but the posts after it would be
    // refused and Last would keep returning an old entry.
    in.camera->Construct(); // eight commands fill the camera inbox
    CameraCommands::Command11(1, 1);
    EXPECT_EQ(Last(*in.camera).Id(), 11u);
    EXPECT_EQ(Last(*in.camera).U32(16), 1u);
    EXPECT_EQ(Last(*in.camera).U8(20), 1u);
    CameraCommands::SetUseOverheadCamera(2, 0);
    EXPECT_EQ(Last(*in.camera).Id(), 12u);
    EXPECT_EQ(Last(*in.camera).U32(16), 2u);
    EXPECT_EQ(Last(*in.camera).U8(20), 0u);
    CameraCommands::SnapCameraToBehindCar(4);
    EXPECT_EQ(Last(*in.camera).Id(), 1u);
    EXPECT_EQ(Last(*in.camera).U32(16), 4u);
    CameraCommands::Command15(7, nullptr);
    EXPECT_EQ(Last(*in.camera).U32(16), 7u);
}

TEST(CameraCommands, APrebuiltTakeListIsCopiedWhole)
{
    Inboxes in;
    auto command = std::make_unique<CameraTakeListCommand>();
    command->header.id = kCameraTakeList;
    command->count = 64;
    // Gives each entry its own first byte and alternates the flag, so an entry that is skipped,
    // repeated or shifted makes the whole-struct comparison fail.
    for (uint32_t i = 0; i < CameraTakeListCommand::kEntries; ++i)
    {
        command->entries[i].data[0] = uint8_t(i);
        command->entries[i].flag = uint8_t(i & 1);
    }
    CameraCommands::PostPrebuilt(*command);
    ASSERT_EQ(in.camera->GetCount(), 1);
    const Posted p = Last(*in.camera);
    EXPECT_EQ(p.size, sizeof(CameraTakeListCommand));
    EXPECT_EQ(std::memcmp(p.data, command.get(), sizeof *command), 0);
    // The entries start at 20 and take 64 * 60 = 3840 bytes, which puts the count behind them at
    // 3860.
    EXPECT_EQ(p.I32(20 + 64 * 60), 64);
}

TEST(CameraCommands, TheViewToggleCyclesOnlyWhenAllowedAskedAndFree)
{
    Inboxes in;
    struct Case
    {
        const char* what;
        uint8_t enabled, requested;
        bool photo, sequence;
        bool changes;
    };
    // The first row meets all the conditions, and each later row breaks exactly one of them, so a
    // failing row names the condition that is not honoured.
    const Case cases[] = {
        {"allowed and asked", 1, 1, false, false, true}, {"not allowed", 0, 1, false, false, false},
        {"not asked", 1, 0, false, false, false},        {"photo camera on", 1, 1, true, false, false},
        {"feedback sequence", 1, 1, false, true, false},
    };
    // The photo flag is the camera module's.
    auto cameraModule = std::make_unique<CameraEntityModule>();
    CameraEntityModuleState cameraState(cameraModule.get());
    GetModuleDirectory().SetHandleSlot(HandleSlot::CameraEntity, &cameraState);
    for (const Case& k : cases)
    {
        in.camera->Construct();
        FakeOwner owner;
        owner.now = 5000000;
        owner.sequence = k.sequence;
        cameraModule->playerCamera.photoOn = k.photo ? 1 : 0;
        // Built after the Construct above, so its own view post is the single entry expected when
        // nothing changes; a change brings the count to 2.
        CameraCommands c(&owner);
        c.viewMode = 1;
        c.viewToggleEnabled = k.enabled;
        c.viewToggleRequested = k.requested;
        c.UpdateViewToggle();
        EXPECT_EQ(c.viewToggleRequested, 0) << k.what << ": the request is always cleared";
        EXPECT_EQ(c.viewMode, k.changes ? 2 : 1) << k.what;
        EXPECT_EQ(in.camera->GetCount(), k.changes ? 2 : 1) << k.what;
        EXPECT_EQ(owner.settings.size(), k.changes ? 1u : 0u) << k.what;
        EXPECT_EQ(c.viewChangedAt, k.changes ? 5000000 : CameraCommands::kNoViewChange) << k.what;
        if (k.changes)
        {
            EXPECT_EQ(Last(*in.camera).I32(20), 2);
            // A change goes out two ways: as a camera command, and through the owner as profile
            // setting 11 holding the new view number.
            EXPECT_EQ(owner.settings[0].first, 11u);
            EXPECT_EQ(owner.settings[0].second, 2);
        }
    }
    // The slot holds the address of a local that is destroyed before the fixture restores the
    // directory. Clearing it here avoids leaving a dangling handle in between.
    GetModuleDirectory().SetHandleSlot(HandleSlot::CameraEntity, nullptr);
}

TEST(CameraCommands, TheViewCyclesThroughTheThreeViewsAndNoneStaysNone)
{
    Inboxes in;
    FakeOwner owner;
    CameraCommands c(&owner);
    c.viewToggleEnabled = 1;
    c.viewToggleRequested = 1;
    c.UpdateViewToggle();
    EXPECT_EQ(c.viewMode, -1);
    EXPECT_EQ(in.camera->GetCount(), 2) << "none still posts";
    EXPECT_EQ(Last(*in.camera).I32(20), -1);
    ASSERT_EQ(owner.settings.size(), 1u);
    // View -1 reaches the setting as a byte, so it is stored as 0xFF. Code that reads the setting
    // back has to map 255 to no view.
    EXPECT_EQ(owner.settings[0].second, 0xFF) << "and stores the setting";

    // Toggling never leaves -1, so a real view has to be set directly before the cycle can be
    // checked. From 0 the steps are 1, 2, then back to 0.
    c.viewMode = 0;
    const int32_t expected[] = {1, 2, 0, 1};
    for (int32_t e : expected)
    {
        c.viewToggleRequested = 1;
        c.UpdateViewToggle();
        EXPECT_EQ(c.viewMode, e);
        EXPECT_EQ(Last(*in.camera).I32(20), e);
    }
}

TEST(CameraCommands, TheSettledViewIsReportedOnceMoreThanTenSecondsAfterTheLastChange)
{
    Inboxes in;
    FakeOwner owner;
    CameraCommands c(&owner);
    c.viewMode = 0;
    c.viewToggleEnabled = 1;
    // No change yet: nothing is reported however long the game runs.
    for (int64_t t : {int64_t(0), int64_t(20000000), INT64_MAX - 1})
    {
        owner.now = t;
        c.UpdateViewToggle();
    }
    EXPECT_TRUE(owner.telemetry.empty());

    owner.now = 1000000;
    c.viewToggleRequested = 1;
    c.UpdateViewToggle();
    // The change was stamped at 1000000, so 11000000 is exactly ten seconds later and must stay
    // silent, while 11000001 reports. The value sent is the view settled on, 1 after one step from
    // 0.
    owner.now = 1000000 + 10000000;
    c.UpdateViewToggle();
    EXPECT_TRUE(owner.telemetry.empty()) << "ten seconds exactly is not past";
    owner.now += 1;
    c.UpdateViewToggle();
    ASSERT_EQ(owner.telemetry.size(), 1u);
    EXPECT_EQ(owner.telemetry[0].first, 33u);
    EXPECT_EQ(owner.telemetry[0].second, 1);
    EXPECT_EQ(owner.tags[0], "type");
    // Reporting puts the marker back. That is what keeps later updates quiet until the view
    // changes again.
    EXPECT_EQ(c.viewChangedAt, CameraCommands::kNoViewChange);
    owner.now += 60000000;
    c.UpdateViewToggle();
    EXPECT_EQ(owner.telemetry.size(), 1u) << "once";
}

// ---- Graphics and time of day --------------------------------------------------------------------

TEST(GraphicsCommands, CaptureImageWritesTheHundredByteRequestWithItsStatusTwice)
{
    Inboxes in;
    GraphicsRequestStatus status{};
    uint8_t memory[16];
    // Six characters longer than the 64-byte text field. The copy stops at 64 and leaves no
    // terminator, so a reader has to limit itself by the field size, as the check below does.
    const std::string text(70, 'q');
    GraphicsCommands::CaptureImage(status, 1, memory, 4096, text.c_str());
    const Posted p = Last(*in.graphics);
    const auto& c = *reinterpret_cast<const PhotoRequest*>(p.data);
    EXPECT_EQ(p.Id(), 0u);
    EXPECT_EQ(p.Status(), &status);
    // No argument of the call supplies this field; the poster fills it in. The second argument
    // ends up in smallCapture instead.
    EXPECT_EQ(c.fourBytePixels, 1u);
    EXPECT_EQ(c.smallCapture, 1u);
    EXPECT_EQ(c.destination, memory);
    EXPECT_EQ(c.destinationSize, 4096u);
    EXPECT_EQ(c.zero, 0u);
    EXPECT_EQ(c.result, &status);
    EXPECT_EQ(c.zeroByte, 0u);
    EXPECT_EQ(std::string(c.text, 64), std::string(64, 'q')) << "full: not terminated";
    EXPECT_EQ(status.request.state, 1u);
    EXPECT_EQ(offsetof(PhotoRequest, text), offsetof(PhotoRequest, zeroByte) + 1);

    GraphicsCommands::CaptureImage(status, 0, memory, 8);
    const auto& empty = *reinterpret_cast<const PhotoRequest*>(Last(*in.graphics).data);
    EXPECT_EQ(empty.smallCapture, 0u);
    // The call above leaves out the last argument, and the default yields an empty text.
    EXPECT_EQ(empty.text[0], 0) << "the photo requests leave it empty";
}

TEST(TimeOfDayCommands, SetTimeOfDayPostsGraphicsTwoThenWorldNineWithBitZero)
{
    Inboxes in;
    TimeOfDayCommands::SetTimeOfDay(3600.0f, 7200.0f, 2.0f, 0x1Du, 0.25f);
    Posted g = Last(*in.graphics);
    EXPECT_EQ(g.Id(), 2u);
    EXPECT_EQ(g.F32(16), 3600.0f);
    EXPECT_EQ(g.F32(20), 7200.0f);
    EXPECT_EQ(g.F32(24), 2.0f);
    EXPECT_EQ(g.U32(28), 0x1Du);
    EXPECT_EQ(g.F32(32), 0.25f);
    Posted w = Last(*in.world);
    EXPECT_EQ(w.Id(), 9u);
    EXPECT_EQ(w.U8(16), 1u);
    // 0x1D has its lowest bit set and gave the world a 1. 0x1E has the higher bits set but not the
    // lowest, so passing on the whole word, or testing it for non-zero, would fail here.
    TimeOfDayCommands::SetTimeOfDay(0, 0, 0, 0x1Eu, 0);
    EXPECT_EQ(Last(*in.world).U8(16), 0u) << "only bit 0 goes to the world";
}

TEST(TimeOfDayCommands, TheScriptFormWrapsPastMidnightAndZeroLengthStandsStill)
{
    Inboxes in;
    // Switch i becomes bit i of the mask. With 0 and 2 on, the mask is 1 + 4 = 5, and since bit 0
    // is set the world byte is 1.
    const bool switches[5] = {true, false, true, false, false};
    // 20:00 to 06:00 over 30 minutes: the ten hours past midnight in 1800 s.
    TimeOfDayCommands::SetTimeOfDayFromScript(20.0f, 6.0f, 30.0f, switches, 1.5f);
    Posted g = Last(*in.graphics);
    EXPECT_EQ(g.F32(16), 72000.0f);
    EXPECT_EQ(g.F32(20), 21600.0f);
    // Hours become seconds of the day: 20 is 72000 and 6 is 21600. The plain difference is
    // negative, so a day of 86400 is added, giving 36000 s over 1800 s, a rate of 20. Without the
    // added day the clock would run backwards.
    EXPECT_FLOAT_EQ(g.F32(24), (21600.0f - 72000.0f + 86400.0f) / 1800.0f);
    EXPECT_EQ(g.U32(28), 5u);
    EXPECT_EQ(g.F32(32), 1.5f);
    EXPECT_EQ(Last(*in.world).U8(16), 1u);

    // Zero minutes cannot be used as a divisor. The target of 9 is dropped in favour of the start,
    // 8 * 3600 = 28800, and the rate becomes 0.
    TimeOfDayCommands::SetTimeOfDayFromScript(8.0f, 9.0f, 0.0f, switches, 0.0f);
    g = Last(*in.graphics);
    EXPECT_EQ(g.F32(20), 28800.0f) << "target is start";
    EXPECT_EQ(g.F32(24), 0.0f);

    TimeOfDayCommands::ResetTimeOfDayDefaults();
    g = Last(*in.graphics);
    // 43200 seconds is noon. Start and target are equal and the rate is 0, so the defaults
    // describe a clock at rest.
    EXPECT_EQ(g.F32(16), 43200.0f);
    EXPECT_EQ(g.F32(20), 43200.0f);
    EXPECT_EQ(g.F32(24), 0.0f);
    EXPECT_EQ(g.U32(28), 0u);
    EXPECT_EQ(g.F32(32), 0.0f);
    EXPECT_EQ(Last(*in.world).U8(8), 0u);
    EXPECT_EQ(in.world->GetCount(), 3);
}

// ---- Player and system ---------------------------------------------------------------------------

TEST(PlayerCommands, TextsFillTwentyBytesUnterminatedAndIdsGoLowWordFirst)
{
    Inboxes in;
    // Twenty-six letters go into a 20-byte field; the first 20 are kept and no terminator is
    // added. Readers must limit themselves to 20 bytes, whereas a shorter text such as the one
    // below ends with a zero.
    EXPECT_EQ(PlayerCommands::Command9("abcdefghijklmnopqrstuvwxyz"), 1u);
    Posted p = Last(*in.player);
    EXPECT_EQ(p.Id(), 9u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.data + 16), 20), "abcdefghijklmnopqrst");
    EXPECT_EQ(PlayerCommands::Command15("short"), 3u);
    p = Last(*in.player);
    EXPECT_EQ(p.Id(), 15u);
    EXPECT_STREQ(reinterpret_cast<const char*>(p.data + 16), "short");

    const uint64_t id = 0x1122334455667788ull;
    EXPECT_EQ(PlayerCommands::Command11(id), 0u);
    p = Last(*in.player);
    // The 64-bit id is split into two words: the low half, 0x55667788, at 16 and the high half,
    // 0x11223344, at 20.
    EXPECT_EQ(p.U32(16), 0x55667788u);
    EXPECT_EQ(p.U32(20), 0x11223344u);
    EXPECT_EQ(PlayerCommands::Command12(id, 1), 0u);
    p = Last(*in.player);
    EXPECT_EQ(p.Id(), 12u);
    // Head, id and byte need 16 + 8 + 1 = 25 bytes, which rounds up to 32 because the struct is
    // aligned to 8.
    EXPECT_EQ(p.size, 32u) << "the 16-byte head puts the byte after the id at 24";
    EXPECT_EQ(p.U8(24), 1u);
    PlayerCommands::Command13(id, 0);
    EXPECT_EQ(Last(*in.player).Id(), 13u);
    EXPECT_EQ(PlayerCommands::Command14(id), 2u);
    EXPECT_EQ(Last(*in.player).Id(), 14u);
    PlayerCommands::Command16(id);
    PlayerCommands::Command17(7);
    EXPECT_EQ(At(*in.player, in.player->GetCount() - 2).U32(20), 0x11223344u);
    EXPECT_EQ(Last(*in.player).Id(), 17u);
    EXPECT_EQ(Last(*in.player).U32(16), 7u);
}

TEST(PlayerCommands, AScriptNumberThatIsNoIdPostsNothing)
{
    Inboxes in;
    struct Case
    {
        double number;
        bool posted;
        uint64_t id;
    };
    // The range check has to come before the conversion, since turning a double outside the
    // uint64_t range into an integer is undefined in C++. Negatives and values from 2^64 up are
    // refused; the last row, 2^64 - 2048, is the largest double below that limit. Fractions are
    // cut off, so 42.9 gives 42.
    const Case cases[] = {
        {std::numeric_limits<double>::quiet_NaN(), false, 0},
        {std::numeric_limits<double>::infinity(), false, 0},
        {-std::numeric_limits<double>::infinity(), false, 0},
        {18446744073709551616.0, false, 0}, // 2^64
        {-1.0, false, 0},
        {-5e18, false, 0},
        {0.0, true, 0},
        {42.9, true, 42},
        {9007199254740993.0, true, 9007199254740992ull}, // above 2^53 the low bit is already gone
        {18446744073709549568.0, true, 18446744073709549568ull},
    };
    for (const Case& c : cases)
    {
        uint64_t id = 99;
        EXPECT_EQ(PlayerCommands::IdFromScriptNumber(c.number, id), c.posted) << c.number;
        const int32_t before = in.player->GetCount();
        // The return values are the same whether or not a command is queued, so a caller cannot
        // learn from them that a number was refused.
        EXPECT_EQ(PlayerCommands::Command11(c.number), 0u);
        EXPECT_EQ(PlayerCommands::Command12(c.number, 1), 0u);
        PlayerCommands::Command13(c.number, 1);
        EXPECT_EQ(PlayerCommands::Command14(c.number), 2u);
        EXPECT_EQ(in.player->GetCount(), before + (c.posted ? 4 : 0)) << c.number;
        if (c.posted)
        {
            const Posted p = Last(*in.player);
            EXPECT_EQ(uint64_t(p.U32(16)) | uint64_t(p.U32(20)) << 32, c.id) << c.number;
        }
    }
}

TEST(PlayerCommands, RemoveAllPlayersPostsOneRemovalPerHeldSlot)
{
    Inboxes in;
    player_test::OccupySlots(*in.players, {1});
    player_test::OccupySlots(*in.players, {6});
    // The occupied slots are found through the player module handle in the directory. One removal
    // is queued for each, in ascending slot order, and the argument 4 travels unchanged in each
    // command.
    PlayerCommands::RemoveAllPlayers(4);
    ASSERT_EQ(in.player->GetCount(), 2);
    EXPECT_EQ(At(*in.player, 0).Id(), 2u);
    EXPECT_EQ(At(*in.player, 0).U32(16), 1u);
    EXPECT_EQ(At(*in.player, 0).U32(20), 4u);
    EXPECT_EQ(At(*in.player, 1).U32(16), 6u);
    PlayerCommands::SetPlayerCompetitor(3, 5);
    EXPECT_EQ(Last(*in.player).Id(), 5u);
    EXPECT_EQ(Last(*in.player).U32(20), 5u);
    PlayerCommands::BindPlayer(1, 2);
    EXPECT_EQ(Last(*in.player).Id(), 0u);
    EXPECT_EQ(Last(*in.player).U32(16), 1u);
}

TEST(SystemCommands, ThePauseReasonsAndTheKeyboardTextsWithinTheirRoom)
{
    Inboxes in;
    // Command0 takes no argument and sends the fixed value 2, while Command1 sends the value its
    // caller chose.
    SystemCommands::Command0();
    EXPECT_EQ(Last(*in.system).Id(), 0u);
    EXPECT_EQ(Last(*in.system).U32(16), 2u);
    SystemCommands::Command1(3);
    EXPECT_EQ(Last(*in.system).Id(), 1u);
    EXPECT_EQ(Last(*in.system).U32(16), 3u);
    SystemCommands::PushSystemCommand2();
    EXPECT_EQ(Last(*in.system).Id(), 2u);

    // Longer than the field on purpose. The copy keeps 511 characters and a terminator, so unlike
    // the player texts it can be read as an ordinary string. A null text becomes an empty one.
    std::u16string longText(600, u'w');
    SystemCommands::ShowVirtualKeyboard(longText.c_str(), u"title", nullptr, 6, 1);
    const Posted p = Last(*in.system);
    const auto& c = *reinterpret_cast<const SystemVirtualKeyboardCommand*>(p.data);
    EXPECT_EQ(p.Id(), 3u);
    EXPECT_EQ(std::u16string(c.first), std::u16string(511, u'w'));
    EXPECT_EQ(std::u16string(c.second), u"title");
    EXPECT_EQ(c.third[0], 0);
    EXPECT_EQ(c.word, 6u);
    EXPECT_EQ(c.flag, 1u);
}

// ---- Race cars, traffic, world -------------------------------------------------------------------

TEST(RaceCarCommands, HeadlightsAreOnOnlyForOn)
{
    Inboxes in;
    struct Case
    {
        const char* text;
        uint32_t state;
    };
    // Only the exact text counts: other capitalisation or a trailing space means off. A null
    // pointer is accepted and also means off.
    const Case cases[] = {{"On", 1}, {"Off", 0}, {"on", 0}, {"ON", 0}, {"On ", 0}, {"", 0}, {nullptr, 0}};
    for (const Case& c : cases)
    {
        RaceCarCommands::SetHeadlightsState(c.text, 5);
        const Posted p = Last(*in.raceCar);
        EXPECT_EQ(p.Id(), 16u);
        EXPECT_EQ(p.U32(16), c.state) << (c.text ? c.text : "null");
        EXPECT_EQ(p.U32(20), 5u);
    }
}

TEST(RaceCarCommands, BurstTyresCopiesAtMostFourBytes)
{
    Inboxes in;
    const uint8_t tyres[8] = {1, 0, 3, 4, 5, 6, 7, 8};
    struct Case
    {
        int32_t count;
        uint32_t copied;
    };
    // The stored count is the limited one, so 6 is sent as 4 and -3 as 0. A consumer can then loop
    // up to it without leaving the four-byte array.
    const Case cases[] = {{2, 2}, {4, 4}, {6, 4}, {0, 0}, {-3, 0}};
    for (const Case& c : cases)
    {
        RaceCarCommands::BurstTyres(2, c.count, tyres);
        const auto& p = *reinterpret_cast<const RaceCarCommands::SetBurstTyresCommand*>(Last(*in.raceCar).data);
        EXPECT_EQ(p.head.id, 20u);
        EXPECT_EQ(p.car, 2);
        EXPECT_EQ(p.count, c.copied) << c.count;
        // Bytes beyond the count must be zero and not leftovers. With a count of 2 the array reads
        // 1, 0, 0, 0.
        for (uint32_t i = 0; i < RaceCarCommands::SetBurstTyresCommand::kMaxTyres; ++i)
            EXPECT_EQ(p.burst[i], i < c.copied ? tyres[i] : 0) << c.count << " byte " << i;
    }
}

TEST(RaceCarCommands, EachPosterWritesItsIdAndCar)
{
    Inboxes in;
    struct Case
    {
        void (*post)();
        uint32_t id;
        // The car's offset depends on what precedes it. Two 16-byte vectors push it to 48, one
        // 64-byte matrix to 80, and two matrices plus a vector to 160. The two siren bytes at 16
        // and 17 leave it at 20 after alignment.
        uint32_t carAt;
    };
    const Case cases[] = {
        {[] { RaceCarCommands::ChangeRaceCar(3, 77, 1); }, 2, 16},
        {[] { RaceCarCommands::PlaceCar(V(1, 2, 3, 1), V(0, 0, 1, 0), 3, 9.0f, 1, 0); }, 3, 48},
        {[] { RaceCarCommands::SetCarTransform(Numbered(0), 3, 4.0f, 0, 0); }, 4, 80},
        {[] { RaceCarCommands::Command5(Numbered(0), Numbered(16), V(1, 1, 1, 1), 3); }, 5, 160},
        {[] { RaceCarCommands::Command6(3, 8); }, 6, 16},
        {[] { RaceCarCommands::Command8(3, V(1, 2, 3, 4), V(5, 6, 7, 8), 9, 1); }, 8, 16},
        {[] { RaceCarCommands::SetCarColour(3, 2); }, 9, 16},
        {[] { RaceCarCommands::Command10(3); }, 10, 16},
        {[] { RaceCarCommands::SetSirenState(1, 1, 3); }, 12, 20},
        {[] { RaceCarCommands::Command13(3, 4); }, 13, 16},
        {[] { RaceCarCommands::SetEngineState(3, 1); }, 14, 16},
        {[] { RaceCarCommands::Command15(3, 0); }, 15, 16},
        {[] { RaceCarCommands::Command17(3); }, 17, 16},
        {[] { RaceCarCommands::ResetCarDamageLevel(3); }, 18, 16},
        {[] { RaceCarCommands::SetCarDamageLevel(3, 0.5f, 1); }, 19, 16},
        {[] { RaceCarCommands::ResetBurstTyres(3); }, 21, 16},
        {[] { RaceCarCommands::Command22(3); }, 22, 16},
        {[] { RaceCarCommands::SetVulnerableToWrecking(3, 1); }, 23, 16},
        {[] { RaceCarCommands::SetHardStopAllowed(3, 1); }, 26, 16},
        {[] { RaceCarCommands::SetToughness(3, 2.0f); }, 29, 16},
        {[] { RaceCarCommands::Command30(3, 0.1f); }, 30, 16},
        {[] { RaceCarCommands::Command31(3, 0.2f); }, 31, 16},
        {[] { RaceCarCommands::Command32(3, 0.3f); }, 32, 16},
    };
    for (const Case& c : cases)
    {
        c.post();
        const Posted p = Last(*in.raceCar);
        EXPECT_EQ(p.Id(), c.id);
        EXPECT_EQ(p.U32(4), 0u) << c.id;
        EXPECT_EQ(p.U32(c.carAt), 3u) << c.id;
    }
    RaceCarCommands::EnableLocalRaceCarRumble(1);
    EXPECT_EQ(Last(*in.raceCar).Id(), 7u);
    EXPECT_EQ(Last(*in.raceCar).U32(16), 1u);
    RaceCarCommands::Command36(Numbered(100));
    EXPECT_EQ(Last(*in.raceCar).Id(), 36u);
    EXPECT_EQ(Last(*in.raceCar).F32(16 + 60), 115.0f);
    // The two siren bytes differ here, so writing them in the wrong order would show; the table
    // above passes 1 for both.
    RaceCarCommands::SetSirenState(1, 0, 2);
    EXPECT_EQ(Last(*in.raceCar).U8(16), 1u);
    EXPECT_EQ(Last(*in.raceCar).U8(17), 0u);
    RaceCarCommands::SetCarDamageLevel(1, 0.75f, 1);
    EXPECT_EQ(Last(*in.raceCar).F32(20), 0.75f);
    EXPECT_EQ(Last(*in.raceCar).U8(24), 1u);
    // Fields beyond the car, each a different value so a missing copy shows.
    RaceCarCommands::Command8(1, V(1, 2, 3, 4), V(5, 6, 7, 8), 9, 1);
    const auto& replace = *reinterpret_cast<const RaceCarCommands::ReplaceCarCommand*>(Last(*in.raceCar).data);
    EXPECT_EQ(replace.position.w, 4.0f);
    EXPECT_EQ(replace.forward.x, 5.0f);
    EXPECT_EQ(replace.vehicleId, 9u);
    EXPECT_EQ(replace.stream, 1u);
    // The last two arguments are 1 and 2, not two equal flags, so that exchanging speedInMph and
    // placementFlag is caught.
    RaceCarCommands::PlaceCar(V(1, 2, 3, 1), V(0, 0, -1, 0), 4, 9.0f, 1, 2);
    const auto& place = *reinterpret_cast<const RaceCarCommands::PlaceCarMovingCommand*>(Last(*in.raceCar).data);
    EXPECT_EQ(place.position.y, 2.0f);
    EXPECT_EQ(place.forward.z, -1.0f);
    EXPECT_EQ(place.speed, 9.0f);
    EXPECT_EQ(place.speedInMph, 1u);
    EXPECT_EQ(place.placementFlag, 2u);
    RaceCarCommands::SetCarTransform(Numbered(10), 4, 3.0f, 1, 2);
    const auto& transform =
        *reinterpret_cast<const RaceCarCommands::PlaceCarWithVelocityCommand*>(Last(*in.raceCar).data);
    EXPECT_EQ(transform.placement.rows[1].y, 15.0f);
    EXPECT_EQ(transform.speed, 3.0f);
    EXPECT_EQ(transform.speedInMph, 1u);
    EXPECT_EQ(transform.placementFlag, 2u);
    // The matrices hold 0 to 15 and 16 to 31. As the ranges do not overlap, swapping the earlier
    // and later sample cannot go unnoticed.
    RaceCarCommands::Command5(Numbered(0), Numbered(16), V(9, 9, 9, 9), 4);
    const auto& pose = *reinterpret_cast<const RaceCarCommands::SetCarPoseFromSamplesCommand*>(Last(*in.raceCar).data);
    EXPECT_EQ(pose.earlier.rows[0].y, 1.0f);
    EXPECT_EQ(pose.later.rows[0].x, 16.0f);
    EXPECT_EQ(pose.passed.w, 9.0f);
    RaceCarCommands::ChangeRaceCar(4, 77, 1);
    EXPECT_EQ(Last(*in.raceCar).U32(20), 77u);
    EXPECT_EQ(Last(*in.raceCar).U8(24), 1u);
    RaceCarCommands::SetCarColour(4, 6);
    EXPECT_EQ(Last(*in.raceCar).U32(20), 6u);
    RaceCarCommands::SetToughness(4, 2.0f);
    EXPECT_EQ(Last(*in.raceCar).F32(20), 2.0f);
    RaceCarCommands::SetEngineState(4, 1);
    EXPECT_EQ(Last(*in.raceCar).U8(20), 1u);
}

TEST(TrafficCommands, TimesComeFromTheSimulationClockLowWordFirst)
{
    Inboxes in;
    // The posters take the time from the system module behind the published handle; it is not an
    // argument. This value splits into a low word of 5 and a high word of 10, so a swapped pair of
    // halves shows.
    in.systemModule->simClock.timeUs = 0x0000000A00000005ull;
    TrafficCommands::ClearTrafficInRadius(V(10, 0, 20, 1), 150.0f, 0);
    Posted p = Last(*in.traffic);
    EXPECT_EQ(p.Id(), 2u);
    EXPECT_EQ(p.Status(), nullptr);
    EXPECT_EQ(p.F32(16), 10.0f);
    EXPECT_EQ(p.F32(24), 20.0f);
    EXPECT_EQ(p.F32(32), 150.0f);
    EXPECT_EQ(p.U32(40), 5u);
    EXPECT_EQ(p.U32(44), 10u);
    EXPECT_EQ(p.U8(48), 0u);

    TrafficCommands::SpawnRoadblockVehicle(Numbered(1), 2.5f, 44, 1);
    p = Last(*in.traffic);
    EXPECT_EQ(p.Id(), 11u);
    // The matrix fills bytes 16 to 79, so the clock's two words follow at 80 and 84, with the
    // remaining fields behind them.
    EXPECT_EQ(p.F32(16), 1.0f);
    EXPECT_EQ(p.U32(80), 5u);
    EXPECT_EQ(p.U32(84), 10u);
    EXPECT_EQ(p.F32(88), 2.5f);
    EXPECT_EQ(p.U32(92), 44u);
    EXPECT_EQ(p.U32(96), 1u);

    // Here the 64-bit value comes from the caller and not from the clock. It is aligned to 8,
    // which leaves a gap after the byte at 16 and puts its halves at 24 and 28; the set top bit
    // must survive the split.
    TrafficCommands::Command15(1, 0x8000000000000001ull);
    p = Last(*in.traffic);
    EXPECT_EQ(p.Id(), 15u);
    EXPECT_EQ(p.U8(16), 1u);
    EXPECT_EQ(p.U32(24), 1u);
    EXPECT_EQ(p.U32(28), 0x80000000u);
}

TEST(TrafficCommands, TheRestCarryTheirIdsAndFields)
{
    Inboxes in;
    TrafficCommands::EnableKillTrafficAtLocation(V(1, 2, 3, 1), 1, 0);
    EXPECT_EQ(Last(*in.traffic).Id(), 0u);
    EXPECT_EQ(Last(*in.traffic).U8(32), 1u);
    TrafficCommands::SetKillTrafficLocation(V(4, 5, 6, 1));
    EXPECT_EQ(Last(*in.traffic).Id(), 1u);
    EXPECT_EQ(Last(*in.traffic).F32(20), 5.0f);
    TrafficCommands::Command3(0.5f, 0.25f, 1);
    EXPECT_EQ(Last(*in.traffic).F32(20), 0.25f);
    EXPECT_EQ(Last(*in.traffic).U8(24), 1u);
    TrafficCommands::SetTrafficDensity(0.3f, 1);
    EXPECT_EQ(Last(*in.traffic).Id(), 4u);
    EXPECT_EQ(Last(*in.traffic).F32(16), 0.3f);
    TrafficCommands::Command5On(2, 6);
    EXPECT_EQ(Last(*in.traffic).U32(16), 2u);
    EXPECT_EQ(Last(*in.traffic).U32(20), 6u);
    EXPECT_EQ(Last(*in.traffic).U8(24), 1u);
    // The on and off forms send the same fields and differ in the byte at 24.
    TrafficCommands::Command5Off(2, 6);
    EXPECT_EQ(Last(*in.traffic).U8(24), 0u);
    const std::pair<void (*)(), uint32_t> plain[] = {{TrafficCommands::StopTraffic, 6},
                                                     {TrafficCommands::Command7, 7},
                                                     {TrafficCommands::ResetTraffic, 8},
                                                     {TrafficCommands::StartTraffic, 9},
                                                     {TrafficCommands::Command13, 13}};
    for (const auto& [post, id] : plain)
    {
        post();
        EXPECT_EQ(Last(*in.traffic).Id(), id);
    }
    TrafficCommands::SetHitTrafficVehicle(8, 9);
    EXPECT_EQ(Last(*in.traffic).U32(20), 9u);
    TrafficCommands::Command12(Numbered(2), 3, 4);
    EXPECT_EQ(Last(*in.traffic).U32(84), 4u);
    RequestStatus reply;
    TrafficCommands::Command14(&reply, Numbered(3));
    // The command keeps the address of the reply, so its owner has to keep the record alive for as
    // long as the command may still be answered.
    EXPECT_EQ(reinterpret_cast<const TrafficSpawnAtCommand*>(Last(*in.traffic).data)->header.status, &reply);
    EXPECT_EQ(Last(*in.traffic).F32(16), 3.0f);
}

TEST(WorldCommands, PropsTheMessagePropsAndTheRebuildGoToTheWorld)
{
    Inboxes in;
    // State 5 is a value the poster would not produce by itself. Unlike the AI requests, which set
    // the state to 1 when queued, creating a prop must leave it untouched, so the caller prepares
    // the status before posting.
    RequestStatus reply{5, 0};
    DovResource::THandle model;
    model.offset = 12;
    WorldCommands::CreateProp(reply, model, 31, Numbered(0), 2, 3);
    const auto& create = *reinterpret_cast<const WorldCreateEntityCommand*>(Last(*in.world).data);
    EXPECT_EQ(create.head.id, 2u);
    EXPECT_EQ(create.definition.offset, 12u);
    EXPECT_EQ(create.key, 31u);
    EXPECT_EQ(create.transform.rows[3].w, 15.0f);
    EXPECT_EQ(create.velocity.x, 0.0f);
    EXPECT_EQ(create.physicsWord, 2u);
    EXPECT_EQ(create.collisionKind, 3u);
    EXPECT_EQ(create.head.status, &reply);
    EXPECT_EQ(reply.state, 5u) << "left as its caller set it";
    // Both forms queue the same command type. This one supplies the velocity that CreateProp fills
    // with zero.
    WorldCommands::CreatePropWithVector(reply, model, 31, Numbered(0), V(7, 0, 0, 0), 0, 0);
    EXPECT_EQ(reinterpret_cast<const WorldCreateEntityCommand*>(Last(*in.world).data)->velocity.x, 7.0f);

    WorldCommands::RemoveProp(31, 2);
    EXPECT_EQ(Last(*in.world).Id(), 3u);
    EXPECT_EQ(Last(*in.world).U32(16), 31u);
    EXPECT_EQ(Last(*in.world).U32(20), 2u);
    WorldCommands::SetPropTransform(31, Numbered(0));
    EXPECT_EQ(Last(*in.world).Id(), 4u);
    WorldCommands::Command5(V(1, 2, 3, 1), V(0, 0, 1, 0));
    EXPECT_EQ(Last(*in.world).Id(), 5u);
    EXPECT_EQ(Last(*in.world).F32(16), 1.0f);
    WorldCommands::Command6();
    EXPECT_EQ(Last(*in.world).Id(), 6u);
    WorldCommands::Command7();
    EXPECT_EQ(Last(*in.world).Id(), 7u);
    // The command stores the pointer and not a copy of the text, and the check below compares
    // addresses. The name must therefore outlive the command, which a static array does.
    static const char kWorld[] = "DUNMOOR";
    WorldCommands::Command8(kWorld);
    EXPECT_EQ(Last(*in.world).Id(), 8u);
    EXPECT_EQ(Last(*in.world).size, uint32_t(sizeof(WorldSetNameCommand)));
    EXPECT_EQ(reinterpret_cast<const WorldSetNameCommand*>(Last(*in.world).data)->name, kWorld);
    // The boolean selects the command id, 12 for true and 13 for false; it is not sent as a field.
    WorldCommands::SetMessageProp(4, 5, true);
    EXPECT_EQ(Last(*in.world).Id(), 12u);
    EXPECT_EQ(Last(*in.world).U32(16), 4u);
    EXPECT_EQ(Last(*in.world).U32(20), 5u);
    WorldCommands::SetMessageProp(4, 5, false);
    EXPECT_EQ(Last(*in.world).Id(), 13u);
    WorldCommands::ForceBody(31);
    EXPECT_EQ(Last(*in.world).Id(), 19u);
    EXPECT_EQ(Last(*in.world).U32(16), 31u);
    WorldCommands::RebuildZoneEntities();
    EXPECT_EQ(Last(*in.world).Id(), 20u);
    // Sixteen bytes is the head alone, so the rebuild carries no fields.
    EXPECT_EQ(Last(*in.world).size, 16u);

    VehicleWorldPosts::PushObject(V(1, 2, 3, 0), 300);
    const auto& push = *reinterpret_cast<const VehicleWorldCommands::PushObjectCommand*>(Last(*in.vehicleWorld).data);
    EXPECT_EQ(push.id, 23u);
    // The caller passed 0 in w, yet 100 is queued: the poster overwrites that component and keeps
    // x, y and z. A caller cannot use w to send a value of its own.
    EXPECT_EQ(push.push.w, 100.0f);
    EXPECT_EQ(push.push.y, 2.0f);
    EXPECT_EQ(push.entryId, 300u);

    TriggerCommands::Command0(1);
    EXPECT_EQ(Last(*in.trigger).Id(), 0u);
    // This command's byte sits at 8, where the commands with the usual head hold their status
    // pointer, so Status() must not be used on it.
    EXPECT_EQ(Last(*in.trigger).U8(8), 1u);
}
} // namespace module_commands_test
