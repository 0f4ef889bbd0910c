/*
 * Drives the host through the save-game block's interface and reads the runner's fields to see
 * that each call arrived, once over a full life from Init to Reset and once with no heap.
 */
#include "ui/pages/page_runner_host.h"

#include <gtest/gtest.h>

#include "ui/pages/page_runner_test_support.h"

namespace
{
TEST(PageRunnerHostTest, TheBlocksCallsReachTheRunnerAndPageValuesAreSessionTexts)
{
    // Declared before the host, so the manager and heap it points to are destroyed after it.
    page_test::Bindings bindings;
    page_test::TestHeap session;
    PageRunnerHost host;
    host.bindings = &bindings.manager;
    host.sessionHeap = &session.heap;
    SaveGamePageRunner& pages = host;
    ASSERT_TRUE(pages.Init());
    EXPECT_EQ(host.runner.bindingManager, &bindings.manager);
    EXPECT_EQ(host.runner.session.GetAllocator(), &session.heap);
    pages.Start();
    EXPECT_EQ(host.runner.active, 1);
    // Set by hand so that the 0 checked below can only come from Update.
    host.runner.online = 1;
    pages.Update(0.5f);
    EXPECT_EQ(host.runner.online, 0) << "updated: no network";

    EXPECT_TRUE(host.SetPageValue("Rank", "3"));
    EXPECT_TRUE(host.SetPageValue("Rival", "{PageRunner.FirstVisit}")) << "a game value is no template";
    // A null value is stored as an empty text and succeeds, while a null or empty name is refused
    // before the session is touched.
    EXPECT_TRUE(host.SetPageValue("Empty", nullptr));
    EXPECT_FALSE(host.SetPageValue("", "1"));
    EXPECT_FALSE(host.SetPageValue(nullptr, "1"));
    EXPECT_STREQ(host.runner.session.ReadString("Rank", ""), "3");
    EXPECT_STREQ(host.runner.session.ReadString("Rival", ""), "{PageRunner.FirstVisit}");
    EXPECT_STREQ(host.runner.session.ReadString("Empty", ""), "");
    EXPECT_EQ(host.runner.pageError, 0);

    pages.Stop();
    EXPECT_EQ(host.runner.active, 0);
    pages.Reset();
    EXPECT_EQ(host.runner.bindingManager, nullptr);
    EXPECT_EQ(host.runner.session.root, nullptr);
    EXPECT_FALSE(host.SetPageValue("Rank", "4")) << "no session after the reset";
}

TEST(PageRunnerHostTest, ARunnerWithoutSessionMemoryIsNotBuilt)
{
    PageRunnerHost host;
    EXPECT_FALSE(static_cast<SaveGamePageRunner&>(host).Init());
    // Reset has to cope with a runner whose Init failed.
    host.runner.Reset();
}
} // namespace
