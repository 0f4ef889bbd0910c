#include "core/memory/static_general_allocator.h"

#include <gtest/gtest.h>

namespace
{
TEST(StaticGeneralAllocatorTest, OneInstanceThatAllocatesWithoutCoreMemory)
{
    GeneralAllocator& a = GetStaticGeneralAllocator();
    EXPECT_EQ(&a, &GetStaticGeneralAllocator());
    void* block = a.Malloc(64);
    ASSERT_NE(block, nullptr);
    EXPECT_GE(a.GetUsableSize(block), 64);
    a.Free(block);
}
} // namespace
