#include "core/memory/static_general_allocator.h"

#include <gtest/gtest.h>

namespace
{
TEST(StaticGeneralAllocatorTest, OneInstanceWithoutCoreMemory)
{
    GeneralAllocator& a = GetStaticGeneralAllocator();
    EXPECT_EQ(&a, &GetStaticGeneralAllocator());
    // Nothing to hand out until a core block is added.
    EXPECT_EQ(a.Malloc(64), nullptr);
}
} // namespace
