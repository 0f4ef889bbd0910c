/*
 * Exercises the lock's value word and flag bits in both modes: with a real lock the flags stay 0,
 * and after Init the lock calls do nothing but set and clear bits.
 */
#include "core/text/optional_rw_lock.h"

#include <gtest/gtest.h>

namespace
{
TEST(LockableObjectTest, ValueAndFlagOperations)
{
    LockableObject object(true);
    EXPECT_TRUE(object.Threaded());
    object.SetValue(42);
    EXPECT_EQ(object.GetValue(), 42u);
    EXPECT_EQ(object.Init(), 0);
    EXPECT_FALSE(object.Threaded()); // no real lock now: only the flag bits move
    EXPECT_EQ(object.GetValue(), 0u);
    object.LockWrite();
    EXPECT_EQ(object.Flags(), LockableObject::WriteLocked);

    // ResetValue and ClearValue touch the value alone, so the write bit set above must survive
    // both.
    object.SetValue(7);
    EXPECT_TRUE(object.ResetValue());
    EXPECT_EQ(object.GetValue(), 0u);
    EXPECT_EQ(object.Flags(), LockableObject::WriteLocked);
    object.SetValue(8);
    object.ClearValue();
    EXPECT_EQ(object.GetValue(), 0u);

    // Without a real lock this cannot block, although the write bit is still set; Reset then drops
    // both bits together with the value.
    object.LockRead();
    object.SetValue(9);
    EXPECT_TRUE(object.Reset());
    EXPECT_EQ(object.Flags(), 0);
    EXPECT_EQ(object.GetValue(), 0u);
}

TEST(LockableObjectTest, RealLockKeepsFlagsClear)
{
    LockableObject object(true);
    object.LockWrite();
    EXPECT_EQ(object.Flags(), 0);
    object.UnlockWrite();
    object.LockRead();
    object.UnlockRead();
    object.SetValue(3);
    EXPECT_EQ(object.GetValue(), 3u);
}
} // namespace
