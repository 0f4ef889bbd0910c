#include "effects/pass_workspace.h"

#include <gtest/gtest.h>

namespace pass_workspace_tests
{
TEST(PassWorkspace, TheEvaluationsFollowTheBatcherWithTheirBudgetWidenedForAddresses)
{
    EXPECT_EQ(PassWorkspace::kEvaluationOffset, 59280u);
    EXPECT_EQ(PassWorkspace::kEvaluationBudget32, 6144u);
    EXPECT_EQ(PassWorkspace::kBytes32, 65424u);
    EXPECT_EQ(EffectPrimitiveBatcher::kStorageBytes, 49152u);
    // Material addresses are 8 bytes here: the budget doubles and the workspace grows with it.
    EXPECT_EQ(PassWorkspace::kEvaluationBudget, 6144u * (sizeof(void*) / 4));
    alignas(16) static uint8_t workspace[PassWorkspace::kBytes];
    EXPECT_EQ(PassWorkspace::BatcherStorage(workspace), workspace);
    EXPECT_EQ(PassWorkspace::Evaluations(workspace), workspace + 59280);
    EXPECT_EQ(PassWorkspace::Evaluations(nullptr), nullptr);
}
} // namespace pass_workspace_tests
