/*
 * Drives a CameraSequenceManager through whole sequences, with real take, bound and hold cameras
 * but a clock and camera flags set by hand. Each test lays out items in low memory with
 * LowSequence, calls Start to prepare the first usable item, then steps Update to have it shown,
 * timed, failed or skipped, and calls End where the cameras' release matters. Nothing moves
 * between Updates unless the test changes g_now or the flags, so the results are exact to the
 * microsecond.
 */
#include <gtest/gtest.h>

#include <memory>

#include "camera/camera_sequence_test_support.h"
#include "camera/player_camera.h"

namespace camera_sequences_test
{
using sequence_test::LowSequence;
using sequence_test::SequenceItemSpec;

// In microseconds, so a tolerance of 2.0 runs out after 2000000 of these.
uint64_t g_now = 5000000;
// Given to the manager as its gameClockTime, which makes g_now the time it reads.
bool Now(uint64_t* us)
{
    *us = g_now;
    return true;
}

// A bound camera's data record in its own low block.
struct CameraData
{
    // Low memory, because the entry holds the data's address in 32 bits and a higher address would
    // be cut short.
    uint8_t* block = static_cast<uint8_t*>(platform::AllocateLow(4096));
    CameraData()
    {
        std::memset(block, 0, 4096);
        auto* entry = reinterpret_cast<ResourceEntry*>(block);
        // The data starts 256 bytes into the block, clear of the entry at its front.
        entry->data[MAIN] = uint32_t(uintptr_t(block + 256));
        entry->size[MAIN] = 128;
    }
    ~CameraData() { platform::Release(block, 4096); }
    // The handle points into this block, so the record has to outlive the sequences that use it.
    DovResource::THandle Handle() const
    {
        DovResource::THandle h;
        h.entry = reinterpret_cast<ResourceEntry*>(block);
        return h;
    }
};

// With the default tolerance of 0 a blocked item fails on the Update that finds it blocked,
// without the clock moving.
SequenceItemSpec TakeItem(uint32_t take, float tolerance = 0.0f)
{
    SequenceItemSpec s;
    s.take = take;
    s.tolerance = tolerance;
    return s;
}

class CameraSequencesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The clock is a global that tests advance, so each test has to start it afresh.
        g_now = 5000000;
        context = std::make_unique<CameraContext>();
        context->Construct();
        tak = std::make_unique<TakCameraBehaviour>();
        bound = std::make_unique<BoundCameraBehaviour>();
        hold = std::make_unique<HoldCameraBehaviour>();
        meanwhile = std::make_unique<HoldCameraBehaviour>();
        tak->Initialise(context.get());
        bound->Initialise(context.get());
        m.SetBehaviours(tak.get(), bound.get(), hold.get());
        m.gameClockTime = Now;
        m.Reset();
    }
    // The shot's checks as the camera's pose flags report them.
    void Flags(CameraBehaviour& camera, uint64_t flags) { camera.pose.flags = CameraPose::kValid | flags; }

    // Members are destroyed in reverse order: the manager goes first, while the cameras it points
    // to still exist, and the context last, after the cameras initialised with it. Keep this order
    // when adding members.
    std::unique_ptr<CameraContext> context;
    std::unique_ptr<TakCameraBehaviour> tak;
    std::unique_ptr<BoundCameraBehaviour> bound;
    std::unique_ptr<HoldCameraBehaviour> hold;
    // The camera given to Start as the one already showing. It is a separate object from hold so
    // that a test can tell which of the two is shown.
    std::unique_ptr<HoldCameraBehaviour> meanwhile;
    CameraSequenceManager m;
};

TEST_F(CameraSequencesTest, ALoneTakeIsShownBlockedAndFailsOnceTheBlockHasLastedItsTolerance)
{
    LowSequence data(8, {TakeItem(12, 2.0f)});
    m.Start(data.Handle(), meanwhile.get());
    // Start only prepares the item; it takes an Update to show it.
    EXPECT_EQ(m.state, CameraSequenceManager::kPreparing);
    EXPECT_EQ(m.preparedCamera, tak.get());
    EXPECT_EQ(tak->takeNumber, 12u);
    EXPECT_EQ(tak->queriesEnabled, 1) << "entered";
    Flags(*tak, 0x40);
    m.Update();
    EXPECT_EQ(m.state, CameraSequenceManager::kShowing) << "the last item is shown whatever its checks";
    EXPECT_EQ(m.shownCamera, tak.get());
    EXPECT_EQ(m.shownItem, 0);
    m.Update();
    EXPECT_EQ(m.shownSince, 5000000u) << "the block's start";
    EXPECT_EQ(m.failed, 0u);
    // One microsecond short of two seconds after the block's start at 5000000, so it must not fail
    // yet; the single step further on makes it exactly two.
    g_now += 1999999;
    m.Update();
    EXPECT_EQ(m.failed, 0u);
    // Starts as true so that the getter has to write false for the check to pass.
    bool failed = true;
    CameraSequenceManager::GetHasSequenceFailed(&m, &failed, 7);
    EXPECT_FALSE(failed);
    g_now += 1;
    m.Update();
    EXPECT_EQ(m.failed, 1u);
    CameraSequenceManager::GetHasSequenceFailed(&m, &failed, 7);
    EXPECT_TRUE(failed) << "id 8 is n + 1";
    CameraSequenceManager::GetHasSequenceFailed(&m, &failed, 8);
    EXPECT_FALSE(failed);
    EXPECT_TRUE(m.HasFailed(8)) << "the member form compares n itself";
    uint32_t id = 0;
    CameraSequenceManager::GetSequenceID(&m, &id, 0);
    EXPECT_EQ(id, 8u);
    // Clearing the block takes back both the failure and its start time, so a later block would be
    // timed from its own beginning.
    Flags(*tak, 0);
    m.Update();
    EXPECT_EQ(m.failed, 0u);
    EXPECT_EQ(m.shownSince, CameraSequenceManager::kNoTime) << "clear again";
    m.End();
    CameraSequenceManager::GetSequenceID(&m, &id, 0);
    EXPECT_EQ(id, 0u) << "no data";
    EXPECT_EQ(tak->takeNumber, 0u) << "released";
    EXPECT_EQ(tak->queriesEnabled, 0);
}

TEST_F(CameraSequencesTest, ANegativeToleranceNeverFailsForBlocking)
{
    LowSequence data(1, {TakeItem(12, -1.0f)});
    m.Start(data.Handle(), meanwhile.get());
    Flags(*tak, 0x40);
    m.Update();
    for (int i = 0; i < 3; ++i)
    {
        // Ten seconds a step, far past any small tolerance. Since shownSince stays at kNoTime, the
        // block is not even being timed.
        g_now += 10000000;
        m.Update();
        EXPECT_EQ(m.failed, 0u);
        EXPECT_EQ(m.shownSince, CameraSequenceManager::kNoTime);
    }
}

TEST_F(CameraSequencesTest, AFailingShotIsSkippedAndTheSecondTakeShowsTheHoldCameraMeanwhile)
{
    // Both items need the one take camera, and both have a tolerance of 0.
    LowSequence data(1, {TakeItem(12), TakeItem(13)});
    m.Start(data.Handle(), meanwhile.get());
    Flags(*tak, 0);
    m.Update();
    ASSERT_EQ(m.shownCamera, tak.get());
    // The first take is blocked with no tolerance: the second is prepared on the same camera, so
    // the hold camera shows meanwhile.
    Flags(*tak, 0x40);
    m.Update();
    EXPECT_EQ(m.failed, 1u);
    EXPECT_EQ(m.state, CameraSequenceManager::kPreparing);
    EXPECT_EQ(m.preparingItem, 1);
    EXPECT_EQ(m.shownCamera, hold.get());
    EXPECT_EQ(tak->takeNumber, 13u);
    Flags(*tak, 0);
    m.Update();
    EXPECT_EQ(m.shownCamera, tak.get());
    EXPECT_EQ(m.shownItem, 1);
}

// The pose flags and the result bits run in the same order: a result bit is the flag shifted right
// by 6, as 0x40 gives 0x1 and 0x400 gives 0x10, unless the item's byte excuses that check. All
// five flags, 0x7C0, give 0x1F.
TEST_F(CameraSequencesTest, EachCheckHasItsBitAndItsItemByte)
{
    struct Case
    {
        const char* what;
        uint64_t flags;
        SequenceItemSpec item;
        uint32_t mask;
    } cases[] = {
        {"blocked", 0x40, TakeItem(1), 0x1},
        {"ground", 0x80, TakeItem(1), 0x2},
        {"ground allowed", 0x80, [] { auto s = TakeItem(1); s.groundAllowed = 1; return s; }(), 0x0},
        {"out of view, not failing", 0x100, TakeItem(1), 0x0},
        {"out of view, failing", 0x100, [] { auto s = TakeItem(1); s.failOutOfView = 1; return s; }(), 0x4},
        {"paint, not failing", 0x200, TakeItem(1), 0x0},
        {"paint, failing", 0x200, [] { auto s = TakeItem(1); s.failOnPaint = 1; return s; }(), 0x8},
        {"overlap", 0x400, TakeItem(1), 0x10},
        {"all", 0x7C0, [] { auto s = TakeItem(1); s.failOnPaint = s.failOutOfView = 1; return s; }(), 0x1F},
    };
    for (const Case& c : cases)
    {
        LowSequence data(1, {c.item});
        m.Start(data.Handle(), meanwhile.get());
        // Two 32-bit hops: the word at offset 152 is the address of the item array, and the
        // array's first word is the address of item 0.
        const uint8_t* item = reinterpret_cast<const uint8_t*>(uintptr_t(
            *reinterpret_cast<const uint32_t*>(uintptr_t(*reinterpret_cast<const uint32_t*>(data.data + 152)))));
        Flags(*tak, c.flags);
        EXPECT_EQ(m.CheckItem(tak.get(), item, nullptr), c.mask) << c.what;
        // One manager serves all the cases, so each sequence ends before its data goes out of
        // scope.
        m.End();
    }
}

TEST_F(CameraSequencesTest, ATakeItemSetsUpTheTakeCameraFromItsEntriesAndTexts)
{
    SequenceItemSpec s = TakeItem(21);
    // The takes close up over the empty text: three entries give two takes. There is a single flag
    // byte, so only the first take gets a value from it.
    s.entries = {"first", "", "third"};
    s.flags = {4};
    s.anchor = "Scene.Anchor";
    s.shake = "Scene.Shake";
    s.avoidance = 1;
    LowSequence data(1, {s});
    m.Start(data.Handle(), meanwhile.get());
    EXPECT_EQ(tak->takeCount, 2u) << "the empty entry is left out";
    EXPECT_EQ(tak->takes[0].flag, 4);
    EXPECT_EQ(tak->takes[1].flag, 0) << "past the flag bytes";
    EXPECT_EQ(tak->anchorEnabled, 1);
    EXPECT_EQ(tak->shakeEnabled, 1);
    EXPECT_EQ(tak->avoidance, 1);
    EXPECT_EQ(tak->takeNumber, 21u);
    m.End();
    EXPECT_EQ(tak->takeCount, 0u);
    EXPECT_EQ(tak->anchorEnabled, 0);
    EXPECT_EQ(tak->shakeEnabled, 0);

    // An entry past the item's count is not read, texts after it or not.
    SequenceItemSpec counted = TakeItem(22);
    counted.entries = {"one", "two"};
    LowSequence shorter(1, {counted});
    const uint8_t* array = reinterpret_cast<const uint8_t*>(uintptr_t(*reinterpret_cast<const uint32_t*>(shorter.data + 152)));
    uint8_t* item = reinterpret_cast<uint8_t*>(uintptr_t(*reinterpret_cast<const uint32_t*>(array)));
    // Offset 80 holds the entry count, 2 as built. Writing 1 leaves the second text in place but
    // uncounted.
    LowSequence::Put(item, 80, 1);
    m.Start(shorter.Handle(), meanwhile.get());
    EXPECT_EQ(tak->takeCount, 1u);
    m.End();
}

TEST_F(CameraSequencesTest, ABoundItemConfiguresTheBoundCameraAndOneWithoutDataFails)
{
    CameraData record;
    SequenceItemSpec withData;
    withData.cameraData = record.Handle();
    withData.entries = {"Pos.M44", "Target.M44"};
    // Has neither a take number nor camera data, so no camera can be prepared for it.
    SequenceItemSpec without;
    {
        LowSequence data(1, {withData});
        m.Start(data.Handle(), meanwhile.get());
        EXPECT_EQ(m.preparedCamera, bound.get());
        EXPECT_EQ(bound->positionReadOnce, 1) << "no flag bytes: read once";
        EXPECT_EQ(bound->targetReadOnce, 0);
        EXPECT_EQ(bound->active, 1);
        EXPECT_EQ(bound->overridePresent, 0);
        m.End();
    }
    {
        // Without camera data first: it is skipped for the next.
        LowSequence data(1, {without, withData});
        // Start leaves nothing prepared for the item without data; the Update after it moves on to
        // item 1.
        m.Start(data.Handle(), meanwhile.get());
        EXPECT_EQ(m.preparedCamera, nullptr);
        m.Update();
        EXPECT_EQ(m.preparingItem, 1);
        EXPECT_EQ(m.preparedCamera, bound.get());
        m.End();
    }
    {
        // Alone: the camera shown meanwhile stays, failed.
        LowSequence data(1, {without});
        // With no next item to turn to, the manager goes on showing the camera it was given and
        // reports the failure.
        m.Start(data.Handle(), meanwhile.get());
        m.Update();
        EXPECT_EQ(m.state, CameraSequenceManager::kShowing);
        EXPECT_EQ(m.shownCamera, meanwhile.get());
        EXPECT_EQ(m.failed, 1u);
        m.Update();
        EXPECT_TRUE(m.HasFailed(1));
        m.End();
    }
}

// Each case spoils one field of a good two-item sequence, then starts and updates it as usual.
TEST_F(CameraSequencesTest, ItemsOutsideTheResourceAreNotRead)
{
    struct Case
    {
        const char* what;
        int spoil;
    } cases[] = {{"item count past the resource", 0}, {"item array outside", 1}, {"an item outside", 2},
                 {"the record cut short", 3}};
    for (const Case& c : cases)
    {
        LowSequence d(1, {TakeItem(31), TakeItem(32)});
        // At four bytes an address, 0x40000000 items come to 2^32 bytes, which is 0 in 32 bits, so
        // a size worked out in 32 bits would seem to fit.
        if (c.spoil == 0)
            LowSequence::Put(d.data, 156, 0x40000000u);
        // The block's own start is an address outside the resource's data, so the array must be
        // refused by its range and not for being null.
        if (c.spoil == 1)
            LowSequence::Put(d.data, 152, LowSequence::Address(d.block));
        if (c.spoil == 2)
        {
            uint8_t* array = reinterpret_cast<uint8_t*>(uintptr_t(*reinterpret_cast<uint32_t*>(d.data + 152)));
            LowSequence::Put(array, 0, LowSequence::Address(d.block + 8));
        }
        // 100 bytes end before the array address at 152 and the count at 156.
        if (c.spoil == 3)
            d.entry->size[MAIN] = 100;
        m.Start(d.Handle(), meanwhile.get());
        if (c.spoil == 0)
            EXPECT_EQ(tak->takeNumber, 31u) << c.what << ": the count is held to the resource";
        else
            EXPECT_EQ(m.preparedCamera, nullptr) << c.what;
        // Updates must cope with the spoiled data too, since they go on to later items.
        for (int i = 0; i < 3; ++i)
            m.Update();
        m.End();
    }
}
} // namespace camera_sequences_test
