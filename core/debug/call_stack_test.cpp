#include "core/debug/call_stack.h"

#include <gtest/gtest.h>

namespace
{
__attribute__((noinline)) int Recurse(int depth, CallStack& stack)
{
    if (depth == 0)
    {
        CaptureCallStack(stack);
        return stack.count;
    }
    // The addition after the call keeps each frame a real frame (no tail call).
    return Recurse(depth - 1, stack) + 0 * depth;
}
} // namespace

TEST(CallStack, DeepStackKeepsTwentyFourAfterDroppingTheCapture)
{
    CallStack stack;
    Recurse(40, stack);
    EXPECT_EQ(stack.count, 24);
    // Everything moved down one place: entry i is raw entry i + 1.
    for (int32_t i = 0; i < stack.count; ++i)
        EXPECT_EQ(stack.GetAddress(i), stack.GetRawAddress(i + 1));
    EXPECT_EQ(stack.GetAddress(24), 0u);
    EXPECT_NE(stack.GetRawAddress(24), 0u);
}

TEST(CallStack, AccessorsGuardTheirIndex)
{
    CallStack stack;
    stack.rawAddresses[0] = 0x1000;
    stack.rawAddresses[1] = 0x2000;
    stack.rawAddresses[2] = 0x3000;
    EXPECT_EQ(stack.CountRaw(), 3);
    stack.CopyRawToAddresses();
    EXPECT_EQ(stack.GetAddress(-1), 0u);
    EXPECT_EQ(stack.GetAddress(3), 0u);
    EXPECT_EQ(stack.GetRawAddress(25), 0u);

    uintptr_t out[5] = {9, 9, 9, 9, 9};
    ASSERT_TRUE(stack.CopyOut(out, 5));
    EXPECT_EQ(out[0], 0x1000u);
    EXPECT_EQ(out[2], 0x3000u);
    EXPECT_EQ(out[3], 0u);
    EXPECT_EQ(out[4], 0u);

    stack.RemoveFirst();
    EXPECT_EQ(stack.count, 2);
    EXPECT_EQ(stack.GetAddress(0), 0x2000u);

    stack.Clear();
    EXPECT_FALSE(stack.HasEntries());
    EXPECT_FALSE(stack.CopyOut(out, 5));
    stack.RemoveFirst(); // nothing to drop: the count stays 0
    EXPECT_EQ(stack.count, 0);
}
