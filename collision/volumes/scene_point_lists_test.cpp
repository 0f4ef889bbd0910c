/*
 * Fills the three point lists of a scene command buffer, then checks that ClearRequestLists and
 * Construct each empty them and that a full list returns null.
 */
#include <gtest/gtest.h>
#include <memory>

#include "collision/volumes/scene_commands.h"

using VX::Scene::SceneCommandBuffer;

TEST(ScenePointLists, EntriesKeepTheirLayoutAndClearWithTheRequestLists)
{
    // The sizes are fixed at compile time, so a field added to either entry breaks the build here.
    static_assert(sizeof(VX::Scene::ScenePointRegistration) == 12);
    static_assert(sizeof(VX::Scene::ScenePointUpdate) == 32);
    auto inbox = std::make_unique<SceneCommandBuffer>();
    EXPECT_EQ(inbox->pointRegistrations.count, 0u);
    *inbox->pointRegistrations.Append() = {70, 5.0f, 2};
    VX::Scene::ScenePointUpdate* u = inbox->pointUpdates.Append();
    u->point = 70;
    u->position = {1.0f, 2.0f, 3.0f, 1.0f};
    *inbox->pointRemovals.Append() = 70;
    *inbox->pointRemovals.Append() = 71;
    EXPECT_EQ(inbox->pointRegistrations.entries[0].value, 5.0f);
    // The removal list holds bare point numbers, not records.
    EXPECT_EQ(inbox->pointRemovals.count, 2u);
    inbox->ClearRequestLists();
    EXPECT_EQ(inbox->pointRegistrations.count, 0u);
    EXPECT_EQ(inbox->pointUpdates.count, 0u);
    EXPECT_EQ(inbox->pointRemovals.count, 0u);
    // Full lists refuse further entries.
    for (uint32_t i = 0; i < decltype(inbox->pointRemovals)::kCapacity; ++i)
        ASSERT_NE(inbox->pointRemovals.Append(), nullptr);
    EXPECT_EQ(inbox->pointRemovals.Append(), nullptr);
    // Construct is called on a full list here, so it must reset the count of a used buffer too.
    inbox->Construct();
    EXPECT_EQ(inbox->pointRemovals.count, 0u);
}
