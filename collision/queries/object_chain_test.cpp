/*
 * Drives the linked chain and the number pool through tables of steps, comparing the full state
 * after each one. Rows build on each other: a step starts from what the previous row left, so
 * inserting or reordering rows changes the later expectations. The chain is compared by walking it
 * forwards while checking the backward links, the pool by its stack of free numbers. Checks after
 * the tables cover what the rows leave out, such as the links of a removed element and a pool
 * Reset.
 */
#include "collision/queries/object_chain.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace object_chain_test
{
// The chain needs only next and prev; viewMask is extra data that it leaves alone.
struct Object
{
    uint32_t viewMask;
    uint16_t next;
    uint16_t prev;
};

// The chain walked forwards, checked against the backward links, as "a b c".
std::string Walk(const ObjectChain<Object>& chain)
{
    std::string out;
    uint16_t prev = kChainEnd;
    int32_t n = 0;
    for (const Object* o = chain.First(); o != nullptr; o = chain.Next(o))
    {
        EXPECT_EQ(o->prev, prev) << "at " << chain.IndexOf(o);
        prev = chain.IndexOf(o);
        out += (out.empty() ? "" : " ") + std::to_string(prev);
        // There are just 8 objects, so a longer walk means the links form a loop; stopping keeps
        // the test from hanging.
        if (++n > 16)
            break;
    }
    // On an empty chain the loop never runs, and prev is still kChainEnd, which tail must equal
    // too.
    EXPECT_EQ(chain.tail, prev);
    return out;
}

TEST(ObjectChain, OperationsTable)
{
    enum Op
    {
        Init,
        Start,
        PushBack,
        PushBackNonEmpty,
        Remove,
        PopFront,
        PopBack,
        Clear
    };
    struct Step
    {
        Op op;
        uint16_t arg; // element, or n for Init
        const char* order;
        int32_t count;
        int32_t returned; // element returned, -1 for null, -2 when nothing is returned
    };
    const Step steps[] = {
        {Init, 0, "", 0, -2},
        {PopFront, 0, "", 0, -1},
        {PopBack, 0, "", 0, -1},
        {Init, 4, "0 1 2 3", 4, -2},
        {Remove, 0, "1 2 3", 3, -2}, // the head moves on
        {Remove, 3, "1 2", 2, -2},   // the tail moves back
        {PushBack, 5, "1 2 5", 3, -2},
        {Remove, 2, "1 5", 2, -2}, // neighbours linked
        {PushBackNonEmpty, 0, "1 5 0", 3, -2},
        {PopFront, 0, "5 0", 2, 1},
        {PopBack, 0, "5", 1, 0},
        {PopBack, 0, "", 0, 5}, // the last element leaves an empty chain
        {PushBack, 6, "6", 1, -2},
        {Remove, 6, "", 0, -2}, // fewer than two: empty
        {Start, 7, "7", 1, -2},
        {PushBack, 2, "7 2", 2, -2},
        {Clear, 0, "", 0, 7},
        {Clear, 0, "", 0, -1},
    };
    Object objects[8]{};
    ObjectChain<Object> chain{};
    for (size_t i = 0; i < sizeof steps / sizeof steps[0]; ++i)
    {
        const Step& s = steps[i];
        SCOPED_TRACE(i);
        // For Init, arg is a length and this pointer goes unused.
        Object* element = &objects[s.arg];
        Object* got = nullptr;
        switch (s.op)
        {
        case Init:
            chain.Init(objects, s.arg);
            break;
        // Start adds 1 to count instead of setting it, so the table calls it only on an empty
        // chain.
        case Start:
            chain.Start(element);
            break;
        case PushBack:
            chain.PushBack(element);
            break;
        // This one writes through base[tail] without a check, so tail must name a real element.
        case PushBackNonEmpty:
            chain.PushBackNonEmpty(element);
            break;
        case Remove:
            chain.Remove(element);
            break;
        case PopFront:
            got = chain.PopFront();
            break;
        case PopBack:
            got = chain.PopBack();
            break;
        case Clear:
            got = chain.Clear();
            break;
        }
        // An empty string stands for an empty chain.
        EXPECT_EQ(Walk(chain), s.order);
        EXPECT_EQ(chain.count, s.count);
        if (s.count == 0)
        {
            EXPECT_EQ(chain.head, kChainEnd);
            EXPECT_EQ(chain.tail, kChainEnd);
        }
        if (s.returned != -2)
        {
            EXPECT_EQ(got, s.returned < 0 ? nullptr : &objects[s.returned]);
        }
    }
    // Element 3, removed as the tail of "1 2 3", keeps its own links.
    EXPECT_EQ(objects[3].prev, 2);
    // Init had made 3 the last of four, so next was kChainEnd before the removal, and no later row
    // touches it.
    EXPECT_EQ(objects[3].next, kChainEnd);
}

TEST(IndexPool, TakeAndGiveTable)
{
    uint16_t elements[4] = {10, 11, 12, 13};
    uint16_t items[4];
    IndexPool pool;
    pool.Init(elements, items, 4);
    EXPECT_EQ(std::vector<uint16_t>(items, items + 4), (std::vector<uint16_t>{0, 1, 2, 3}));
    // Refused by the count alone: free equals capacity, and storing would write items[4], past the
    // array.
    EXPECT_FALSE(pool.Give(9)); // every number is free: no room on the stack
    struct Step
    {
        int32_t give;      // -1: take
        uint16_t expected; // the number taken
        std::vector<uint16_t> freeItems;
        uint16_t used;
    };
    // Take fills the front from the back, so numbers do not come out in order: {0, 1, 2, 3} gives
    // 0, leaves {3, 1, 2}, and then gives 3. In rows that give a number back, expected is not
    // read.
    const Step steps[] = {
        {-1, 0, {3, 1, 2}, 1}, // the last free entry moves to the front
        {-1, 3, {2, 1}, 2},    {0, 0, {2, 1, 0}, 1}, {-1, 2, {0, 1}, 2},
        {-1, 0, {1}, 3},       {-1, 1, {}, 4},       {-1, kChainEnd, {}, 4}, // empty
        {3, 0, {3}, 3},
    };
    for (size_t i = 0; i < sizeof steps / sizeof steps[0]; ++i)
    {
        const Step& s = steps[i];
        SCOPED_TRACE(i);
        if (s.give < 0)
            EXPECT_EQ(pool.Take(), s.expected);
        else
            EXPECT_TRUE(pool.Give(uint16_t(s.give)));
        // Only the first pool.free entries count; those behind them are leftovers.
        EXPECT_EQ(std::vector<uint16_t>(items, items + pool.free), s.freeItems);
        EXPECT_EQ(pool.used, s.used);
    }
    // The last row gave back 3, the sole free number, so this call gets base + 3 and the next
    // finds nothing.
    EXPECT_EQ(pool.TakeElement(), &elements[3]);
    EXPECT_EQ(pool.TakeElement(), nullptr);

    // All four numbers are out at this point; Reset makes them free again without any Give and
    // keeps the arrays.
    pool.Reset();
    EXPECT_EQ(pool.free, 4);
    EXPECT_EQ(pool.used, 0);
    EXPECT_EQ(pool.base, elements);
    EXPECT_EQ(std::vector<uint16_t>(items, items + 4), (std::vector<uint16_t>{0, 1, 2, 3}));
}
} // namespace object_chain_test
