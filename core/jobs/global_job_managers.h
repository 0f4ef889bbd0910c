#pragma once
#include "core/jobs/job_manager.h"

// The program's two job managers: the main one, whose workers run the game's jobs, and the second
// one with a single worker, which the audio module prepares on. Each is made on first use (no
// scheduler yet; profiling on, the words 100 and 1) and shut down when the process exits, so no
// unit can reach one before it exists, whatever the link order.
namespace Ot::Jobs
{
JobManager& GetMainJobManager();
JobManager& GetSecondJobManager();
} // namespace Ot::Jobs
