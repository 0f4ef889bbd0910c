/*
 * Checks the packed head word, the single-producer array, the append array and the byte region at
 * their limits: full, empty, wrapping and refused requests. Two tests start real threads and sort
 * what came out, so that a lost or repeated slot shows up as a wrong value. The others run on one
 * thread with small numbers that can be followed by hand.
 */
#include "core/memory/lockfree_append_array.h"
#include "core/memory/lockfree_array.h"
#include "core/memory/lockfree_head.h"

#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

TEST(LockFreeHead, PackingKeepsEachFieldInItsBits)
{
    // 0x1F keeps its low four bits, 0xF, and 0x1234567 its low 24, 0x234567.
    EXPECT_EQ(LockFreeHead::PackTagged(0x1F, 0x1234567), 0x0F234567u) << "tag and index are masked";
    EXPECT_EQ(LockFreeHead::PackAppend(0xFFFFFF, 0xABCDEF, 0x1F), 0x000FABCDEFFFFFFFull);
    const uint64_t h = LockFreeHead::PackAppend(5, 640, 3);
    EXPECT_EQ(LockFreeHead::Index(h), 5u);
    EXPECT_EQ(LockFreeHead::Offset(h), 640u);
    EXPECT_EQ(LockFreeHead::Counter(h), 3u);
    // Bits 0-51 hold the three fields, so the rest must be zero.
    EXPECT_EQ(h >> 52, 0u);

    uint32_t tag = 0, index = 0;
    // 18 is 0x12 and keeps 2; 0x1000005 has its 25th bit cut off and keeps 5.
    LockFreeArray::UnpackIndex(LockFreeArray::PackIndex(18, 0x1000005), &tag, &index);
    EXPECT_EQ(tag, 2u);
    EXPECT_EQ(index, 5u);
}

namespace
{
// An array already filled with 1000, 1001 and so on, and marked idle, so a value gives away its
// index. The array points into the vector, so a test that resizes the vector must set
// array.storage again.
struct Filled
{
    std::vector<uint32_t> storage;
    LockFreeArray array;
    explicit Filled(uint32_t n) : storage(n)
    {
        array.storage = reinterpret_cast<uint8_t*>(storage.data());
        array.elementSize = sizeof(uint32_t);
        array.ClearAndMarkBusy();
        for (uint32_t i = 0; i < n; ++i)
        {
            // Append returns the new count, hence i + 1 and not i.
            const uint32_t v = 1000 + i;
            EXPECT_EQ(array.Append(&v), i + 1);
        }
        array.MarkIdle();
    }
};
} // namespace

TEST(LockFreeArray, EmptyArrayHandsOutNothingAndLeavesTheHead)
{
    Filled f(0);
    EXPECT_EQ(f.array.busy, 0);
    LockFreeArrayReader reader;
    LockFreeArray::OpenReader(reader, &f.array);
    EXPECT_EQ(reader.cursor, -1);
    // Taken after the open, so it includes a reader counter of 1. A pop that finds nothing must
    // leave the head, out and index alone.
    const uint64_t head = f.array.head;
    uint32_t out = 7, index = 9;
    EXPECT_EQ(LockFreeArray::PopFront(reader, &out, &index), 1);
    EXPECT_EQ(f.array.head, head);
    EXPECT_EQ(out, 7u);
    EXPECT_EQ(index, 9u);
    LockFreeArray::CloseReader(reader);
    EXPECT_EQ(f.array.head, 0u);
}

TEST(LockFreeArray, TwoThreadsShareTheElementsWithoutOverlap)
{
    constexpr uint32_t N = 20000;
    Filled f(N);
    std::vector<uint32_t> seen[2];
    std::thread threads[2];
    for (int t = 0; t < 2; ++t)
        threads[t] = std::thread(
            [&, t]
            {
                LockFreeArrayReader reader;
                LockFreeArray::OpenReader(reader, &f.array);
                uint32_t value, index;
                while (LockFreeArray::PopFront(reader, &value, &index) == 0)
                {
                    // Value and index must belong to the same element, even while the other thread
                    // is popping.
                    EXPECT_EQ(value, 1000 + index);
                    seen[t].push_back(index);
                }
                // An exhausted array keeps answering 1, and a null index pointer is accepted.
                EXPECT_EQ(LockFreeArray::PopFront(reader, &value, nullptr), 1);
                LockFreeArray::CloseReader(reader);
            });
    for (auto& t : threads)
        t.join();
    // How the elements split between the threads is not fixed, so only the merged and sorted
    // indexes are compared: 0 to N - 1, each once.
    std::vector<uint32_t> all = seen[0];
    all.insert(all.end(), seen[1].begin(), seen[1].end());
    std::sort(all.begin(), all.end());
    ASSERT_EQ(all.size(), N);
    for (uint32_t i = 0; i < N; ++i)
        ASSERT_EQ(all[i], i);
    EXPECT_EQ(LockFreeHead::Tag(f.array.head), 0u);
}

TEST(LockFreeArray, ReaderCounterWrapsAndReservesSlots)
{
    Filled f(2);
    LockFreeArrayReader readers[16];
    // The counter has four bits, so the sixteenth open takes it from 15 to 0, and the close below
    // takes it from 0 back to 15.
    for (auto& r : readers)
        LockFreeArray::OpenReader(r, &f.array);
    EXPECT_EQ(LockFreeHead::Tag(f.array.head), 0u) << "15 + 1 wraps to 0";
    LockFreeArray::CloseReader(readers[0]);
    EXPECT_EQ(LockFreeHead::Tag(f.array.head), 15u);

    void* slot = nullptr;
    // The vector holds two elements, so this slot is one past its end. Only the address is
    // compared; nothing is written there.
    EXPECT_EQ(f.array.Reserve(&slot), 3u);
    EXPECT_EQ(slot, f.storage.data() + 2);
    // Growing may move the vector's memory, so the array is pointed at it again before more slots
    // are used.
    f.storage.resize(8);
    f.array.storage = reinterpret_cast<uint8_t*>(f.storage.data());
    EXPECT_EQ(f.array.Reserve(2, &slot), 5u);
    EXPECT_EQ(slot, f.storage.data() + 3);
    const uint32_t more[2] = {7, 8};
    // Count is 5 here, so 7 and 8 land in elements 5 and 6 and the new count is 7.
    EXPECT_EQ(f.array.Append(more, 2), 7u);
    EXPECT_EQ(f.storage[6], 8u);
}

TEST(LockFreeArray, ViewReadsTheDescriptorsArray)
{
    Filled f(3);
    LockFreeArrayDescriptor d{};
    d.elementSize = sizeof(uint32_t);
    d.storage = f.array.storage;
    d.array = &f.array;
    LockFreeArrayView view;
    view.Init(d, 11, 22);
    EXPECT_EQ(view.wordA, 11u);
    // Init opened a reader on the array.
    EXPECT_EQ(LockFreeHead::Tag(f.array.head), 1u);
    uint32_t v = 0;
    EXPECT_TRUE(view.GetElement(&v, 2));
    EXPECT_EQ(v, 1002u);
    EXPECT_EQ(view.GetElementAddress(1), f.storage.data() + 1);
    EXPECT_FALSE(view.GetElement(&v, 3)) << "past the count";
    EXPECT_EQ(view.GetElementAddress(3), nullptr);
    // The indexed reads above took nothing from the queue, so the first pop still gets element 0.
    EXPECT_EQ(LockFreeArray::PopFront(view.reader, &v, nullptr), 0);
    EXPECT_EQ(v, 1000u);
    view.Close();
    EXPECT_EQ(LockFreeHead::Tag(f.array.head), 0u);
}

TEST(AtomicAppendArray, PushStopsAtCapacityAndPushNReservesAllOrNothing)
{
    uint64_t storage[4] = {};
    AtomicAppendArray a;
    // 32 bytes of 8-byte elements give four slots.
    a.Init(storage, sizeof storage, sizeof(uint64_t), nullptr, 0);
    EXPECT_EQ(a.capacity, 4u);
    const uint64_t one = 11;
    EXPECT_EQ(a.Push(&one), 0);
    const uint64_t two[2] = {22, 33};
    EXPECT_EQ(a.PushN(two, 2), 1);
    const uint64_t tooMany[2] = {1, 2};
    // Three slots are taken and 3 + 2 is more than 4.
    EXPECT_EQ(a.PushN(tooMany, 2), -1);
    EXPECT_EQ(a.Count(), 3u) << "a failed PushN reserves nothing";
    EXPECT_EQ(a.PushN(tooMany, 1), 3) << "exactly the slots left";
    EXPECT_EQ(a.Push(&one), -1);
    EXPECT_EQ(a.Count(), 4u);

    EXPECT_EQ(a.BeginRead(), 4u);
    EXPECT_EQ(a.open, 0u);
    uint64_t out = 0;
    std::vector<uint64_t> read;
    while (a.ReadNext(&out) == 0)
        read.push_back(out);
    // The last 1 is tooMany[0], from the PushN that filled the final slot.
    EXPECT_EQ(read, (std::vector<uint64_t>{11, 22, 33, 1}));
    out = 5;
    EXPECT_EQ(a.ReadNext(&out), 2);
    EXPECT_EQ(out, 5u) << "nothing copied past the end";

    a.Reset();
    EXPECT_EQ(a.open, 1u);
    EXPECT_EQ(a.Count(), 0u);
}

TEST(AtomicAppendArray, ByteBlocksAreCarvedIn128ByteGranules)
{
    alignas(16) uint8_t bytes[512];
    AtomicAppendArray a;
    a.Init(nullptr, 0, 0, bytes, 512);
    EXPECT_EQ(a.capacity, AtomicAppendArray::ZeroSizeCapacity);
    EXPECT_EQ(a.AllocateBytes(1), bytes);
    EXPECT_EQ(a.ByteOffset(), 128u);
    // 200 rounds up to 256, which moves the offset from 128 to 384.
    EXPECT_EQ(a.AllocateBytes(200), bytes + 128);
    // 384 + 128 is 512, equal to the limit.
    EXPECT_EQ(a.AllocateBytes(128), nullptr) << "ending exactly at the limit fails";
    EXPECT_EQ(a.ByteOffset(), 384u);
    // The size rounds up to 0x100000000; in 32 bits it would become 0 and the call would succeed.
    EXPECT_EQ(a.AllocateBytes(0xFFFFFFFFu), nullptr);
    EXPECT_EQ(a.Push(nullptr), 0) << "zero-size elements only count";
    EXPECT_EQ(a.ByteOffset(), 384u);

    // 17 acquires on a four-bit counter leave 17 - 16 = 1. The two releases then go to 0 and wrap
    // to 15.
    for (int i = 0; i < 17; ++i)
        a.Acquire();
    EXPECT_EQ(a.ReferenceCounter(), 1u);
    a.Release();
    a.Release();
    EXPECT_EQ(a.ReferenceCounter(), 15u);
    // The wraps must not carry or borrow into the count, the offset or the bits above 51.
    EXPECT_EQ(a.Count(), 1u);
    EXPECT_EQ(a.ByteOffset(), 384u);
    EXPECT_EQ(a.head >> 52, 0u);
}

TEST(AtomicAppendArray, ConcurrentPushersGetDistinctSlots)
{
    constexpr uint32_t PerThread = 5000;
    // Ten slots more than the pushes need, so none of them may fail.
    std::vector<uint32_t> storage(4 * PerThread + 10);
    AtomicAppendArray a;
    a.Init(storage.data(), uint32_t(storage.size() * sizeof(uint32_t)), sizeof(uint32_t), nullptr, 0);
    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < 4; ++t)
        threads.emplace_back(
            [&, t]
            {
                for (uint32_t i = 0; i < PerThread; ++i)
                {
                    // Each thread writes its own range of 5000 values, so every value from 0 to
                    // 19999 is pushed once.
                    const uint32_t v = t * PerThread + i;
                    ASSERT_GE(a.Push(&v), 0);
                }
            });
    for (auto& t : threads)
        t.join();
    // Read only after the joins, when the reserved slots have also been written.
    ASSERT_EQ(a.BeginRead(), 4 * PerThread);
    std::vector<uint32_t> values(storage.begin(), storage.begin() + 4 * PerThread);
    std::sort(values.begin(), values.end());
    for (uint32_t i = 0; i < 4 * PerThread; ++i)
        ASSERT_EQ(values[i], i);
}

TEST(AtomicAppendArray, CallerCapacityFormKeepsTheStorageCountApart)
{
    uint32_t storage[10];
    AtomicAppendArray a;
    // 40 bytes hold ten elements, but the caller's capacity of 3 is what limits PushN below.
    a.InitWithCapacity(storage, sizeof storage, sizeof(uint32_t), 3, 7, 8);
    EXPECT_EQ(a.capacity, 3u);
    EXPECT_EQ(a.storageElementCount, 10u);
    EXPECT_EQ(a.byteBase, nullptr);
    EXPECT_EQ(a.callerWord0, 7u);
    const uint32_t v[4] = {1, 2, 3, 4};
    EXPECT_EQ(a.PushN(v, 4), -1);
    EXPECT_EQ(a.PushN(v, 3), 0);
}

TEST(ByteRegion, AlignsAndRefusesWhatDoesNotFit)
{
    alignas(64) uint8_t bytes[100];
    ByteRegion r{bytes, 100, 0};
    EXPECT_EQ(r.Allocate(10, 1), bytes);
    // 10 bytes are used, so the start moves up to 16 and the end is 24.
    EXPECT_EQ(r.Allocate(8, 16), bytes + 16);
    EXPECT_EQ(r.used, 24u);
    // 24 + 77 is 101, one byte too many. The next call asks for exactly the 76 bytes left, with
    // alignment 0 acting as 1.
    EXPECT_EQ(r.Allocate(77, 1), nullptr);
    EXPECT_EQ(r.Allocate(76, 0), bytes + 24);
    EXPECT_EQ(r.used, 100u);
    // A zero-byte request on a full region still succeeds and returns the end address.
    EXPECT_EQ(r.Allocate(0, 1), bytes + 100);
    EXPECT_EQ(r.Allocate(4, 3), nullptr) << "alignment must be a power of two";
}

TEST(AtomicAppendArray, CountNeverWrapsItsTwentyFourBits)
{
    AtomicAppendArray a;
    a.Init(nullptr, 0, 0, nullptr, 0); // zero-size elements: capacity 0x8FFFFFFF
    // Zero-size elements need no storage, so the count can be driven almost to its 24-bit limit in
    // one call.
    EXPECT_EQ(a.PushN(nullptr, 0xFFFFFE), 0);
    // Takes the last usable slot and leaves the count at 0xFFFFFF, so the next push is refused
    // although the capacity field is far larger.
    EXPECT_EQ(a.Push(nullptr), 0xFFFFFE);
    EXPECT_EQ(a.Push(nullptr), -1) << "a 25th bit would wrap the count to 0";
    EXPECT_EQ(a.Count(), 0xFFFFFFu);
}
