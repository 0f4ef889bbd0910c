/*
 * Checks the dispatcher against a real MemoryHeap laid over a local byte vector. Listeners write
 * to one shared log, which shows the order of calls across them, and a handler counts what reaches
 * it. The cases cover an empty listener list, the full path from attaching to freeing, and an Init
 * that cannot get its arrays.
 */
#include "network/listener_dispatcher.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/memory/memory_heap.h"

namespace
{
struct RecordingListener : DispatcherListener
{
    std::vector<int>* log;
    int name;
    ListenerDispatcher* attachedTo = nullptr;
    RecordingListener(std::vector<int>* l, int n) : log(l), name(n) {}
    void Attach(ListenerDispatcher& dispatcher) override
    {
        attachedTo = &dispatcher;
        log->push_back(name);
    }
    // Name 2 receiving 7 logs 207, which cannot be mistaken for the plain 2 of its Attach.
    void ReceiveBroadcast(uint32_t value) override { log->push_back(name * 100 + static_cast<int>(value)); }
};

struct CountingHandler : MessageHandler
{
    int calls = 0;
    bool Receive(const void*) override
    {
        ++calls;
        return true;
    }
};

struct DispatcherHeap
{
    // Declared before heap, so the memory outlives the heap that uses it.
    std::vector<uint8_t> block = std::vector<uint8_t>(64 * 1024);
    MemoryHeap heap;
    DispatcherHeap() { EXPECT_TRUE(heap.Init(block.data(), static_cast<uint32_t>(block.size()))); }
};

TEST(ListenerDispatcher, NoListenersAndTenNullHandlers)
{
    DispatcherHeap h;
    ListenerDispatcher d;
    ASSERT_TRUE(d.Init(&h.heap, nullptr, 0, 10));
    EXPECT_EQ(d.heap, &h.heap);
    EXPECT_EQ(d.listenerCount, 0);
    ASSERT_EQ(d.handlerCount, 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(d.handlers[i], nullptr);
    // With no listeners this must simply return.
    d.Broadcast(3);
    EXPECT_TRUE(d.Release());
    EXPECT_EQ(d.heap, nullptr);
    EXPECT_EQ(d.handlers, nullptr);
    EXPECT_EQ(d.handlerCount, 0);
}

TEST(ListenerDispatcher, AttachBroadcastAndDispatch)
{
    DispatcherHeap h;
    std::vector<int> log;
    RecordingListener a(&log, 1), b(&log, 2);
    DispatcherListener* const both[2] = {&a, &b};
    ListenerDispatcher d;
    ASSERT_TRUE(d.Init(&h.heap, both, 2, 4));
    EXPECT_EQ(a.attachedTo, &d);
    d.Broadcast(7);
    // Attach logs 1 and 2 during Init; the broadcast then adds 107 and 207 in the same order.
    EXPECT_EQ(log, (std::vector<int>{1, 2, 107, 207}));

    CountingHandler handler;
    EXPECT_TRUE(d.SetHandler(3, &handler));
    // Id 3 is the last of the four slots; the 99 is payload the dispatcher never looks at.
    const uint32_t message[2] = {3, 99};
    EXPECT_TRUE(d.Dispatch(message));
    EXPECT_EQ(handler.calls, 1);
    // Ids from a peer: outside the table or without a handler, nothing happens.
    for (uint32_t id : {0u, 4u, 0xFFFFFFFFu})
    {
        // 0 is in the table but has no handler, 4 is the first id past it, and 0xFFFFFFFF would
        // pass as -1 in a signed comparison.
        const uint32_t other[1] = {id};
        EXPECT_FALSE(d.Dispatch(other)) << id;
    }
    EXPECT_FALSE(d.SetHandler(4, &handler));
    EXPECT_EQ(handler.calls, 1);
    d.FreeArrays();
    EXPECT_EQ(d.listeners, nullptr);
    EXPECT_EQ(d.listenerCount, 0);
    EXPECT_EQ(d.heap, &h.heap);
    // The same message that was handled before now stops at the null table.
    EXPECT_FALSE(d.Dispatch(message));
}

TEST(ListenerDispatcher, InitFailsWithoutRoom)
{
    std::vector<uint8_t> block(4096);
    MemoryHeap heap;
    ASSERT_TRUE(heap.Init(block.data(), static_cast<uint32_t>(block.size())));
    ListenerDispatcher d;
    // 100000 pointers need far more than the 4096-byte block.
    EXPECT_FALSE(d.Init(&heap, nullptr, 0, 100000));
    EXPECT_EQ(d.handlers, nullptr);
    EXPECT_EQ(d.heap, nullptr);
    EXPECT_FALSE(d.Init(nullptr, nullptr, 0, 1));
}
} // namespace
