/*
 * Drives SwapBuffer and SwapWaiter from one or several threads and checks the packed state word
 * bit by bit. The usual path sets a front, opens staging, pins, stages a second block and sees the
 * two exchanged at the last unpin. Some cases place the state word directly with SetState to reach
 * a corner quickly. The tests share nothing but the addresses of two constants.
 */
#include "audio/core/swap_buffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace ko::audio::core
{
namespace
{
// These stand in for sample data. The tests compare their addresses and do not read their values.
const int kA = 1, kB = 2;

TEST(SwapBufferTest, InitAndPins)
{
    SwapBuffer owner;
    owner.Init(nullptr);
    // Bits 28 and 29: staging is closed, and a pin would close it again.
    EXPECT_EQ(owner.State(), 0x30000000u);
    EXPECT_EQ(owner.Front(), nullptr);
    DataRef ref;
    owner.SetState(0);
    owner.SetFront(&kA);
    // ref has no owner set, so the test pins and unpins through the buffer itself.
    owner.Pin(&ref);
    EXPECT_EQ(owner.State(), 1u);
    EXPECT_EQ(ref.generation, 0);
    EXPECT_EQ(ref.base, &kA);
    owner.Unpin();
    // A used owner initialised again starts closed, with nothing staged or current.
    owner.SetState(0x123u);
    owner.Init();
    EXPECT_EQ(owner.State(), 0x30000000u);
    EXPECT_EQ(owner.Front(), nullptr);
    owner.SetFront(&kA);
    // Generation 5 sits in bits 16 to 25. The pin adds 1 to the low half and sets bit 28, which
    // turns 0x2 into 0x3 in the top digit.
    owner.SetState(0x20000000u | (5u << 16));
    owner.Pin(&ref);
    EXPECT_EQ(owner.State(), 0x30000001u | (5u << 16)) << "a pin with close-on-pin closes staging";
    EXPECT_EQ(ref.generation, 5);
}

TEST(SwapBufferTest, StagingAndTheSwapAtTheLastUnpin)
{
    SwapBuffer owner;
    owner.Init(nullptr);
    EXPECT_EQ(owner.Stage(&kB), -1) << "a fresh owner's staging is closed";
    EXPECT_EQ(owner.Staged(), nullptr);
    owner.SetFront(&kA);
    // Clears close-on-pin as well, which leaves bit 28 alone for OpenStaging to clear.
    owner.CloseStagingNow();
    EXPECT_EQ(owner.State(), 0x10000000u);
    ASSERT_EQ(owner.OpenStaging(), 0);
    EXPECT_EQ(owner.State(), 0u);
    DataRef reader{nullptr, &owner, 0, 0};
    DataRef second{nullptr, &owner, 0, 0};
    reader.Pin();
    second.Pin();
    reader.Pin(); // a second pin through one reference stays there
    // Three pins through two references count as 2 here.
    EXPECT_EQ(owner.State() & SwapBuffer::kPinMask, 2u);
    ASSERT_EQ(owner.Stage(&kB), 0);
    EXPECT_FALSE(owner.IsSettled());
    EXPECT_EQ(owner.State() & SwapBuffer::kSwapPending, SwapBuffer::kSwapPending);
    // The first of these lowers the reference's own count from 2 to 1. The second gives up its pin
    // on the buffer.
    reader.Unpin();
    reader.Unpin();
    EXPECT_EQ(owner.Front(), &kA) << "a reader still holds A";
    second.Unpin();
    EXPECT_EQ(owner.Front(), &kB);
    // The swap exchanges the two pointers, so the old front ends up in the staged slot, where the
    // owner can take it back.
    EXPECT_EQ(owner.Staged(), &kA);
    EXPECT_EQ(owner.State(), 1u << 16) << "generation 1, nothing pending";
    EXPECT_TRUE(owner.IsSettled());
    reader.Pin();
    EXPECT_EQ(reader.base, &kB);
    EXPECT_EQ(reader.generation, 1);
    reader.Unpin();
}

TEST(SwapBufferTest, GenerationWrapsAndKeepsTheOtherBits)
{
    SwapBuffer owner;
    owner.Init(nullptr);
    owner.SetFront(&kA);
    // Generation 1023 fills its ten bits, so the next one is 0. The carry must not reach bit 26,
    // and bits 27 and 30 must come through unchanged.
    owner.SetState((1023u << 16) | SwapBuffer::kSwapPending | SwapBuffer::kHoldReaders | (1u << 27));
    ASSERT_EQ(owner.TrySwap(), 0);
    EXPECT_EQ(owner.State(), SwapBuffer::kHoldReaders | (1u << 27));
    // Refusals: readers, nothing pending, staging closed, busy.
    const uint32_t refused[] = {SwapBuffer::kSwapPending | 1u, 0u, SwapBuffer::kSwapPending | SwapBuffer::kStagingClosed,
                                SwapBuffer::kSwapPending | SwapBuffer::kBusy};
    for (uint32_t s : refused)
    {
        owner.SetState(s);
        EXPECT_EQ(owner.TrySwap(), -1) << std::hex << s;
        EXPECT_EQ(owner.State(), s);
    }
}

TEST(SwapBufferTest, TakeStagedCancelsThePendingSwap)
{
    SwapBuffer owner;
    owner.Init(nullptr);
    owner.SetFront(&kA);
    owner.SetState(0);
    DataRef reader{nullptr, &owner, 0, 0};
    reader.Pin();
    ASSERT_EQ(owner.Stage(&kB), 0);
    const void* taken = nullptr;
    // The -1 reports that a swap was still pending, yet the staged pointer is handed out all the
    // same.
    EXPECT_EQ(owner.TakeStaged(&taken), -1);
    EXPECT_EQ(taken, &kB);
    EXPECT_EQ(owner.Staged(), nullptr);
    reader.Unpin();
    EXPECT_EQ(owner.Front(), &kA) << "no swap after the take-back";
    EXPECT_EQ(owner.State(), 0u);
    EXPECT_EQ(owner.TakeStaged(&taken), 0);
    // Open staging is refused while a reader holds data under close-on-pin.
    owner.SetState(SwapBuffer::kCloseOnPin | SwapBuffer::kStagingClosed | 1u);
    EXPECT_EQ(owner.OpenStaging(), -1);
    owner.CloseStaging();
    EXPECT_EQ(owner.State() & (SwapBuffer::kCloseOnPin | SwapBuffer::kStagingClosed),
              SwapBuffer::kCloseOnPin | SwapBuffer::kStagingClosed);
}

TEST(SwapBufferTest, HeldReadersWaitUntilUnblocked)
{
    SwapWaiter waiter;
    SwapBuffer owner;
    owner.Init(&waiter);
    owner.SetFront(&kA);
    // Blocked before the hold bit appears, because a reader that saw the bit first would find no
    // blocked owner to wait for.
    waiter.Block(&owner);
    owner.SetState(SwapBuffer::kHoldReaders);
    std::atomic<bool> pinned{false};
    std::thread reader([&] {
        DataRef ref{nullptr, &owner, 0, 0};
        ref.Pin();
        pinned = true;
        ref.Unpin();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(pinned.load());
    // The bit goes before the wake-up, so the woken reader finds the buffer open.
    owner.SetState(0);
    waiter.Unblock();
    reader.join();
    EXPECT_TRUE(pinned.load());
    EXPECT_EQ(owner.State(), 0u);
}

TEST(SwapBufferTest, ManyReadersAndASwap)
{
    SwapBuffer owner;
    owner.Init(nullptr);
    owner.SetFront(&kA);
    owner.SetState(0);
    // The main thread holds a pin while it stages, so the swap happens at some last unpin.
    DataRef mine{nullptr, &owner, 0, 0};
    mine.Pin();
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&] {
            DataRef ref{nullptr, &owner, 0, 0};
            for (int i = 0; i < 20000; ++i)
            {
                ref.Pin();
                const void* seen = ref.base;
                // Either block is valid, depending on whether this pin came before or after the
                // swap.
                EXPECT_TRUE(seen == &kA || seen == &kB);
                ref.Unpin();
            }
        });
    ASSERT_EQ(owner.Stage(&kB), 0);
    mine.Unpin();
    for (std::thread& t : readers)
        t.join();
    // By now the pin count has been down to zero with the swap pending, whichever thread unpinned
    // last.
    EXPECT_EQ(owner.Front(), &kB);
    EXPECT_EQ(owner.Staged(), &kA);
    EXPECT_EQ(owner.State(), 1u << 16) << "no pins left, generation 1";
}

TEST(SwapWaiterTest, ABlockedOwnerHoldsItsWaitersOnly)
{
    SwapWaiter w;
    SwapBuffer a, b;
    w.Block(&a);
    w.WaitWhileBlocked(&b); // another owner passes at once
    std::atomic<bool> passed{false};
    std::thread t([&] {
        w.WaitWhileBlocked(&a);
        passed = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(passed.load());
    w.Unblock();
    t.join();
    EXPECT_TRUE(passed.load());
}

TEST(SwapWaiterTest, WritersWaitForReaders)
{
    SwapWaiter w;
    w.BeginRead();
    EXPECT_EQ(w.ReaderCount(), 1u);
    std::atomic<bool> writing{false};
    std::thread writer([&] {
        w.BeginWrite();
        writing = true;
        w.EndWrite();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // One reader is still counted, so BeginWrite must not have returned.
    EXPECT_FALSE(writing.load());
    w.EndRead();
    writer.join();
    EXPECT_TRUE(writing.load());
    EXPECT_EQ(w.ReaderCount(), 0u);
}
} // namespace
} // namespace ko::audio::core
