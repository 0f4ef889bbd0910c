// Some app tests run whole memory passes, which leave the engine core's default allocator
// pointing at a released arena. ctest runs every test in a process of its own, but a developer
// running app_tests directly gets them all in one: put the slot back after each test so later
// tests start from the process's own default.
#include "core/memory/default_allocator.h"

#include <gtest/gtest.h>

namespace
{
class DefaultAllocatorGuard : public ::testing::EmptyTestEventListener
{
    void OnTestStart(const ::testing::TestInfo&) override { m_saved = ko::core::GetDefaultAllocator(); }
    void OnTestEnd(const ::testing::TestInfo&) override { ko::core::SetDefaultAllocator(m_saved); }

    CoreAllocator* m_saved = nullptr;
};

const bool g_installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new DefaultAllocatorGuard);
    return true;
}();
} // namespace
