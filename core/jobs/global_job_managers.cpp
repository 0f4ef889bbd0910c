#include "core/jobs/global_job_managers.h"

namespace Ot::Jobs
{
// The destructor of each shuts the manager down at exit when a scheduler is still there.
JobManager& GetMainJobManager()
{
    static JobManager manager;
    return manager;
}

JobManager& GetSecondJobManager()
{
    static JobManager manager;
    return manager;
}
} // namespace Ot::Jobs
