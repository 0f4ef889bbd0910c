/*
 * Tests the memory hooks, the default allocator slot, the system allocator and the manager through
 * which modules of one process share singletons. Much of this is process-wide state that changes
 * on first use, so the tests of a first use run in a child process, while the singleton tests put
 * the process's environment variable aside and restore it afterwards. The hooks are plain
 * replaceable pointers, which lets a test swap in a counting function and put the old one back.
 */
#include "core/memory/default_allocator.h"
#include "core/memory/memory_hooks.h"
#include "core/memory/singleton_manager.h"
#include "core/memory/system_allocator.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace
{
using ko::core::MemoryBlocks;
using ko::core::MemoryRequirements;
using ko::core::SingletonManager;

// Runs check in a freshly started copy of this test binary, where no hook has been used and no
// default allocator asked for yet.
template <typename Check> void InFreshProcess(Check check)
{
    // The threadsafe style starts the binary again instead of just forking, so the child does not
    // inherit hooks that earlier tests have already installed. The child reports the check through
    // its exit code, 0 for true.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(check() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

TEST(MemoryHooks, FirstUseInstallsOnlyItsOwnGroup)
{
    InFreshProcess(
        []
        {
            const auto malloc0 = ko::core::MallocHook;
            const auto free0 = ko::core::FreeHook;
            const auto alignedMalloc0 = ko::core::AlignedMallocHook;
            const auto alignedRealloc0 = ko::core::AlignedReallocHook;
            const auto alignedFree0 = ko::core::AlignedFreeHook;
            ko::core::AlignedFreeHook(nullptr); // null is accepted
            // One call through the free hook has replaced the three aligned pointers, while the
            // plain pair waits for a call of its own.
            const bool alignedInstalled = ko::core::AlignedMallocHook != alignedMalloc0 &&
                                          ko::core::AlignedReallocHook != alignedRealloc0 &&
                                          ko::core::AlignedFreeHook != alignedFree0;
            const bool plainUntouched = ko::core::MallocHook == malloc0 && ko::core::FreeHook == free0;
            ko::core::FreeHook(nullptr);
            return alignedInstalled && plainUntouched && ko::core::MallocHook != malloc0;
        });
}

TEST(MemoryHooks, AlignedGroupAlignsAndReallocationKeepsTheBytes)
{
    for (uint32_t alignment : {0u, 1u, 4u, 16u, 256u, 4096u})
    {
        void* p = ko::core::AlignedMallocHook(100, alignment);
        ASSERT_NE(p, nullptr) << alignment;
        // Alignments 0 and 1 ask for nothing that can be checked, and a remainder by 0 is
        // undefined.
        if (alignment > 1)
        {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u) << alignment;
        }
        ko::core::AlignedFreeHook(p);
    }
    auto* p = static_cast<unsigned char*>(ko::core::AlignedMallocHook(64, 64));
    for (int i = 0; i < 64; ++i)
        p[i] = static_cast<unsigned char>(i);
    // Growing may move the block, so p is dead once the call succeeds. The 64 old bytes must come
    // along and the new alignment of 128 must hold.
    auto* q = static_cast<unsigned char*>(ko::core::AlignedReallocHook(p, 300, 128));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(q) % 128, 0u);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(q[i], i);
    auto* r = static_cast<unsigned char*>(ko::core::AlignedReallocHook(q, 8, 16));
    ASSERT_NE(r, nullptr);
    // Byte 7 is the last one that survives the cut to 8 bytes.
    EXPECT_EQ(r[7], 7);
    EXPECT_EQ(ko::core::AlignedReallocHook(r, 0, 16), nullptr); // size 0 frees
    void* fresh = ko::core::AlignedReallocHook(nullptr, 32, 32);
    ASSERT_NE(fresh, nullptr);
    ko::core::AlignedFreeHook(fresh);
}

TEST(DefaultAllocator, FirstCallBuildsTheFallbackOnlyOnce)
{
    InFreshProcess(
        []
        {
            CoreAllocator* first = ko::core::GetDefaultAllocator();
            if (first == nullptr || ko::core::GetDefaultAllocator() != first)
                return false;
            ko::core::SystemAllocator other;
            ko::core::SetDefaultAllocator(&other);
            if (ko::core::GetDefaultAllocator() != &other)
                return false;
            // Cleared after the first call: nothing falls back again.
            ko::core::SetDefaultAllocator(nullptr);
            // The fallback is a function-local static whose initialiser fills the slot at most
            // once, so the second null shows that asking again does not run it.
            return ko::core::GetDefaultAllocator() == nullptr && ko::core::GetDefaultAllocator() == nullptr;
        });
}

TEST(DefaultAllocator, AnInstalledAllocatorKeepsTheSlotOnTheFirstCall)
{
    InFreshProcess(
        []
        {
            ko::core::SystemAllocator mine;
            // Installed before the first query, so the fallback's initialiser finds the slot taken
            // and leaves it.
            ko::core::SetDefaultAllocator(&mine);
            const bool kept = ko::core::GetDefaultAllocator() == &mine;
            // The slot is emptied before mine goes out of scope and would leave a dangling pointer
            // there.
            ko::core::SetDefaultAllocator(nullptr);
            return kept && ko::core::GetDefaultAllocator() == nullptr;
        });
}

// Counts the aligned hook calls, nulls included.
int g_alignedFrees = 0;
int g_alignedNullFrees = 0;
void CountingAlignedFree(void* memory)
{
    ++g_alignedFrees;
    if (memory == nullptr)
        ++g_alignedNullFrees;
    std::free(memory);
}

TEST(SystemAllocator, OneAlignedBlockPerRequestedKindAndFreesAllFour)
{
    ko::core::SystemAllocator allocator;
    const MemoryRequirements requirements = {{{64, 16}, {0, 1}, {0, 1}, {0, 1}}};
    MemoryBlocks blocks;
    allocator.AllocateBlocks(&blocks, &requirements, "test");
    ASSERT_NE(blocks.blocks[0], nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(blocks.blocks[0]) % 16, 0u);
    EXPECT_EQ(blocks.blocks[1], nullptr);
    EXPECT_EQ(blocks.blocks[2], nullptr);
    EXPECT_EQ(blocks.blocks[3], nullptr);

    const auto saved = ko::core::AlignedFreeHook;
    // The counter goes in after the allocation: a first use of an aligned hook installs its whole
    // group and would overwrite it.
    ko::core::AlignedFreeHook = CountingAlignedFree;
    g_alignedFrees = g_alignedNullFrees = 0;
    allocator.FreeBlocks(blocks);
    ko::core::AlignedFreeHook = saved;
    // One call for each of the four kinds: one real block and three nulls.
    EXPECT_EQ(g_alignedFrees, 4);
    EXPECT_EQ(g_alignedNullFrees, 3);

    // The single-block forms go through the same path.
    void* single = allocator.Allocate(48, "test", 0, 32, 0);
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(single) % 32, 0u);
    allocator.Free(single, 48);
}

// --- Singleton manager -------------------------------------------------------------------------

class SingletonManagerTest : public ::testing::Test
{
protected:
    // The process's own module holds the record from before main; the variable is put aside
    // so each case starts as the first module of a process would.
    void SetUp() override
    {
        SingletonManager::BuildName(m_name);
        if (const char* value = std::getenv(m_name))
        {
            // Copied, because the pointer from getenv need not survive the unsetenv below.
            m_saved = value;
            m_hadValue = true;
        }
        unsetenv(m_name);
    }
    void TearDown() override
    {
        // Puts the process's own record back within reach of later lookups. If there was no
        // variable before, whatever the case left behind is removed.
        if (m_hadValue)
            setenv(m_name, m_saved.c_str(), 1);
        else
            unsetenv(m_name);
    }
    const char* Variable() const { return std::getenv(m_name); }

    char m_name[32];
    std::string m_saved;
    bool m_hadValue = false;
};

TEST_F(SingletonManagerTest, NameCarriesTheProcessIdInEightHexDigits)
{
    char expected[32];
    std::snprintf(expected, sizeof expected, "KoSingleMgrMutex%08x", unsigned(getpid()));
    EXPECT_STREQ(m_name, expected);
    EXPECT_NE(SingletonManager::ThisModule().manager, nullptr); // acquired before main
}

TEST_F(SingletonManagerTest, TwoModulesShareOneRecordThatOutlivesTheFirst)
{
    // Two states stand in for two modules of one process. They meet through the environment
    // variable, which holds the record's address in hex.
    SingletonManager::ModuleState first;
    SingletonManager::ModuleState second;
    ASSERT_TRUE(SingletonManager::Acquire(first));
    ASSERT_NE(first.manager, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(first.manager) % 16, 0u);
    EXPECT_EQ(first.manager->GetShareCount(), 1u);
    char text[32];
    std::snprintf(text, sizeof text, "%llx",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(first.manager)));
    ASSERT_NE(Variable(), nullptr);
    EXPECT_STREQ(Variable(), text);

    // Again in the same module: no count moves.
    ASSERT_TRUE(SingletonManager::Acquire(first));
    EXPECT_EQ(first.count.load(), 1);
    EXPECT_EQ(first.manager->GetShareCount(), 1u);

    ASSERT_TRUE(SingletonManager::Acquire(second));
    EXPECT_EQ(second.manager, first.manager);
    EXPECT_EQ(second.manager->GetShareCount(), 2u);

    SingletonManager::Release(first);
    EXPECT_EQ(first.manager, nullptr);
    // The first module's release removes the variable at once, while the record itself stays until
    // the second lets go.
    EXPECT_EQ(Variable(), nullptr);
    ASSERT_NE(second.manager, nullptr);
    EXPECT_EQ(second.manager->GetShareCount(), 1u);
    SingletonManager::Release(second); // the last reference frees the record (ASan would tell)
    EXPECT_EQ(second.manager, nullptr);
}

TEST_F(SingletonManagerTest, AnEmptyOrUnreadableVariableCountsAsMissing)
{
    for (const char* value : {"", "zz12", "0"})
    {
        // Text that is not hex, or a zero address, leads to a new record with a share count of 1,
        // and its address replaces the old value.
        setenv(m_name, value, 1);
        SingletonManager::ModuleState module;
        ASSERT_TRUE(SingletonManager::Acquire(module)) << value;
        EXPECT_EQ(module.manager->GetShareCount(), 1u);
        char text[32];
        std::snprintf(text, sizeof text, "%llx",
                      static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(module.manager)));
        EXPECT_STREQ(Variable(), text);
        SingletonManager::Release(module);
    }
}

TEST_F(SingletonManagerTest, ReleaseAboveZeroDoesNothingElse)
{
    SingletonManager::ModuleState module;
    ASSERT_TRUE(SingletonManager::Acquire(module));
    // The count is now 2, so the first Release merely brings it to 1 and the second does the
    // teardown.
    module.count.fetch_add(1); // as a registered singleton would
    SingletonManager::Release(module);
    EXPECT_NE(module.manager, nullptr);
    EXPECT_NE(Variable(), nullptr);
    SingletonManager::Release(module);
    EXPECT_EQ(module.manager, nullptr);
    EXPECT_EQ(Variable(), nullptr);
}

struct TestSingleton
{
    ko::core::SingletonNode node;
    int value;
};
TestSingleton g_singletonStorage;
int g_creates = 0;
ko::core::SingletonNode* CreateTestSingleton(uint32_t, void* context)
{
    ++g_creates;
    g_singletonStorage.value = *static_cast<int*>(context);
    // Starts at 0 because GetSingleton adds the caller's reference itself: one creation and two
    // calls leave 2.
    g_singletonStorage.node.shareCount = 0;
    return &g_singletonStorage.node;
}

TEST_F(SingletonManagerTest, SingletonsAreFoundByIdAndUnlinkedWithTheirLastReference)
{
    SingletonManager* manager = SingletonManager::ThisModule().manager;
    ASSERT_NE(manager, nullptr);
    // Each GetSingleton also counts on the module, which may already hold other references, so the
    // test compares against this starting count and not a fixed number.
    const int32_t moduleCount = SingletonManager::ThisModule().count.load();
    int value = 7;
    g_creates = 0;
    ko::core::SingletonNode* a = manager->GetSingleton(0x1234, CreateTestSingleton, &value);
    ko::core::SingletonNode* b = manager->GetSingleton(0x1234, CreateTestSingleton, &value);
    ASSERT_EQ(a, &g_singletonStorage.node);
    EXPECT_EQ(b, a);
    EXPECT_EQ(g_creates, 1);
    EXPECT_EQ(a->shareCount.load(), 2u);
    EXPECT_EQ(SingletonManager::ThisModule().count.load(), moduleCount + 2);
    // Without a create function an unknown id is a plain lookup that yields null.
    EXPECT_EQ(manager->GetSingleton(0x9999, nullptr), nullptr);
    EXPECT_FALSE(manager->ReleaseSingleton(a));
    // True reports the last reference: the node is off the list and the module has its two counts
    // back.
    EXPECT_TRUE(manager->ReleaseSingleton(a));
    EXPECT_EQ(SingletonManager::ThisModule().count.load(), moduleCount);
    EXPECT_EQ(manager->next, static_cast<ko::core::SingletonLink*>(manager)); // the list is empty again
}
} // namespace
