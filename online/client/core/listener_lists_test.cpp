#include "online/client/core/callback_registry.h"
#include "online/client/core/listener_dispatcher.h"
#include "online/client/core/object_pool.h"
#include "online/client/tdf/tdf_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace Fenra::Testing
{
namespace
{
// A listener that records its calls in a shared log and may act from inside its call.
struct LoggingListener
{
    std::string name;
    std::vector<std::string>* log;
    std::function<void()> action;
    void called()
    {
        log->push_back(name);
        if (action)
        {
            auto once = std::move(action);
            action = nullptr;
            once();
        }
    }
};

void DispatchAll(ListenerDispatcher& list)
{
    list.dispatch<LoggingListener>([](LoggingListener* listener) { listener->called(); });
}

struct Target
{
    int calls = 0;
    uint32_t last = 0;
    void take(uint32_t value)
    {
        ++calls;
        last = value;
    }
};
} // namespace

class ListenerListsTest : public ::testing::Test
{
protected:
    CountingAllocator allocator;
    ScopedMemoryGroups groups{&allocator};
    std::vector<std::string> log;
};

TEST_F(ListenerListsTest, DispatchCallsListenersInOrderOnceEachAndReusesEmptiedSlots)
{
    ListenerDispatcher list;
    LoggingListener a{"a", &log, {}}, b{"b", &log, {}}, c{"c", &log, {}}, d{"d", &log, {}};
    list.add(&a);
    list.add(&b);
    list.add(&a);
    list.add(&c);
    DispatchAll(list);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c"}));
    list.remove(&b);
    EXPECT_EQ(list.slotCount(), 3u);
    EXPECT_EQ(list.slot(1), nullptr);
    list.add(&d);
    EXPECT_EQ(list.slot(1), &d);
    log.clear();
    DispatchAll(list);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "d", "c"}));
}

TEST_F(ListenerListsTest, ChangesDuringADispatchWaitForTheOutermostOne)
{
    ListenerDispatcher list;
    LoggingListener a{"a", &log, {}}, b{"b", &log, {}}, c{"c", &log, {}}, late{"late", &log, {}};
    list.add(&a);
    list.add(&b);
    list.add(&c);
    // a adds late and removes c; b, nested, dispatches the list again.
    a.action = [&]
    {
        list.add(&late);
        list.remove(&c);
    };
    b.action = [&]
    {
        DispatchAll(list);
        EXPECT_EQ(list.pendingCount(), 1u) << "the inner dispatch leaves the addition waiting";
    };
    DispatchAll(list);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "a", "b"}));
    EXPECT_EQ(list.pendingCount(), 0u);
    log.clear();
    DispatchAll(list);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "late"}));
    // Joining after the dispatch, it took c's emptied slot.
    EXPECT_EQ(list.slot(2), &late);
    EXPECT_EQ(list.slotCount(), 3u);
}

TEST_F(ListenerListsTest, AListenerRemovingItselfIsNotCalledAgain)
{
    ListenerDispatcher list;
    LoggingListener a{"a", &log, {}}, b{"b", &log, {}};
    list.add(&a);
    list.add(&b);
    a.action = [&] { list.remove(&a); };
    DispatchAll(list);
    DispatchAll(list);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "b"}));
}

TEST_F(ListenerListsTest, AListenerAddedAndRemovedDuringADispatchNeverJoins)
{
    ListenerDispatcher list;
    LoggingListener a{"a", &log, {}}, guest{"guest", &log, {}};
    list.add(&a);
    a.action = [&]
    {
        list.add(&guest);
        list.remove(&guest);
    };
    DispatchAll(list);
    DispatchAll(list);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "a"}));
    EXPECT_FALSE(list.contains(&guest));
}

TEST_F(ListenerListsTest, TheListGrowsPastItsEightInlineSlotsThroughTheDefaultGroup)
{
    ListenerDispatcher list;
    std::vector<LoggingListener> many;
    for (int i = 0; i < 12; ++i)
        many.push_back({std::to_string(i), &log, {}});
    for (int i = 0; i < 8; ++i)
        list.add(&many[size_t(i)]);
    EXPECT_EQ(allocator.allocations, 0u);
    for (int i = 8; i < 12; ++i)
        list.add(&many[size_t(i)]);
    EXPECT_EQ(allocator.allocations, 1u);
    EXPECT_EQ(allocator.requests.back().flags, 1u);
    DispatchAll(list);
    ASSERT_EQ(log.size(), 12u);
    EXPECT_EQ(log[11], "11");
}

TEST_F(ListenerListsTest, CallbackIdsCountFromOneAndSkipZeroAfterTheWrap)
{
    CallbackRegistry registry;
    Target first, second;
    EXPECT_EQ(registry.add(Functor<uint32_t>::bind<&Target::take>(&first)), 1u);
    EXPECT_EQ(registry.add(Functor<uint32_t>::bind<&Target::take>(&second)), 2u);
    registry.setNextId(0xFFFFFFFFu);
    EXPECT_EQ(registry.add(Functor<uint32_t>::bind<&Target::take>(&second)), 0xFFFFFFFFu);
    EXPECT_EQ(registry.add(Functor<uint32_t>::bind<&Target::take>(&first)), 1u) << "1 again, never 0";

    FunctorBase found;
    ASSERT_TRUE(registry.fetch(2, found, false));
    Functor<uint32_t>::from(found)(42);
    EXPECT_EQ(second.last, 42u);
    ASSERT_TRUE(registry.fetch(2, found, true));
    EXPECT_FALSE(registry.fetch(2, found, true));
    registry.remove(0xFFFFFFFFu);
    EXPECT_FALSE(registry.fetch(0xFFFFFFFFu, found, false));
    registry.removeForProvider(&first);
    EXPECT_EQ(registry.size(), 0u);
}

TEST_F(ListenerListsTest, CallbacksOfOneProviderGoTogetherAndOthersStay)
{
    CallbackRegistry registry;
    Target mine, other;
    const uint32_t a = registry.add(Functor<uint32_t>::bind<&Target::take>(&mine));
    const uint32_t b = registry.add(Functor<uint32_t>::bind<&Target::take>(&other));
    const uint32_t c = registry.add(Functor<uint32_t>::bind<&Target::take>(&mine));
    registry.removeForProvider(&mine);
    FunctorBase found;
    EXPECT_FALSE(registry.fetch(a, found, false));
    EXPECT_FALSE(registry.fetch(c, found, false));
    ASSERT_TRUE(registry.fetch(b, found, false));
    EXPECT_EQ(found.getObject(), &other);
}

TEST_F(ListenerListsTest, PoolSlotsComeFromTheFreeListThenTheAllocator)
{
    ObjectPool pool(kDefaultMemoryGroup);
    pool.init(3, 24);
    ASSERT_EQ(allocator.allocations, 1u);
    EXPECT_EQ(allocator.requests.back().size, 72u);
    EXPECT_EQ(allocator.requests.back().flags, 1u);
    void* slots[3] = {pool.alloc(24, "OverflowMem"), pool.alloc(24, "OverflowMem"),
                      pool.alloc(24, "OverflowMem")};
    const uint8_t* block = static_cast<uint8_t*>(slots[0]);
    EXPECT_EQ(static_cast<uint8_t*>(slots[1]), block + 24);
    EXPECT_EQ(static_cast<uint8_t*>(slots[2]), block + 48);
    void* extra = pool.alloc(24, "OverflowMem");
    EXPECT_FALSE(pool.owns(extra));
    EXPECT_EQ(allocator.allocations, 2u);
    EXPECT_EQ(allocator.requests.back().tag, nullptr) << "the name stays with the caller";
    pool.free(extra);
    EXPECT_EQ(allocator.frees, 1u);
    // Slots go back on top of the free list, the last freed first out.
    pool.free(slots[2]);
    pool.free(slots[0]);
    EXPECT_EQ(pool.alloc(24, "x"), slots[0]);
    EXPECT_EQ(pool.alloc(24, "x"), slots[2]);
    EXPECT_EQ(allocator.frees, 1u);
    pool.init(5, 24);
    EXPECT_EQ(allocator.allocations, 2u) << "a pool is made once";
    pool.release();
    EXPECT_EQ(allocator.liveCount(), 0u);
}

TEST_F(ListenerListsTest, PoolSlotsAlwaysHoldAPointer)
{
    ObjectPool pool(kDefaultMemoryGroup);
    pool.init(2, 1);
    EXPECT_EQ(allocator.requests.back().size, 2 * sizeof(void*));
    void* first = pool.alloc(1, "x");
    void* second = pool.alloc(1, "x");
    EXPECT_EQ(static_cast<uint8_t*>(second) - static_cast<uint8_t*>(first), ptrdiff_t(sizeof(void*)));
    pool.free(first);
    pool.free(second);
    ObjectPool empty(kDefaultMemoryGroup);
    empty.init(0, 16);
    EXPECT_EQ(allocator.allocations, 1u);
}
} // namespace Fenra::Testing
