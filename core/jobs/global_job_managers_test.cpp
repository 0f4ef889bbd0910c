/*
 * Checks that the two accessors return distinct managers, that repeated calls give the same
 * object, and that neither manager holds a scheduler before one is created.
 */
#include "core/jobs/global_job_managers.h"

#include <gtest/gtest.h>

namespace
{
using namespace Ot::Jobs;

TEST(GlobalJobManagers, TwoManagersEachMadeOnceWithoutASchedulerYet)
{
    JobManager& main = GetMainJobManager();
    JobManager& second = GetSecondJobManager();
    EXPECT_NE(&main, &second);
    EXPECT_EQ(&GetMainJobManager(), &main);
    EXPECT_EQ(&GetSecondJobManager(), &second);
    for (JobManager* manager : {&main, &second})
    {
        EXPECT_EQ(manager->GetScheduler(), nullptr);
    }
}
} // namespace
