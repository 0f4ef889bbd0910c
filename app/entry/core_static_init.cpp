#include "app/entry/core_static_init.h"

#include "core/jobs/global_job_managers.h"
#include "core/memory/static_general_allocator.h"
#include "online/components/component_startup_tables.h"
#include "online/components/playgroups/playgroups_messages.h"
#include "online/gamemanager/messages/replicated_game_records.h"

void RunCoreStaticInitializers()
{
    // Made now so that both are destroyed (shut down) only after everything made later.
    Ot::Jobs::GetMainJobManager();
    Ot::Jobs::GetSecondJobManager();
    // After the job managers, so it is shut down before them.
    GetStaticGeneralAllocator();
    Fenra::Playgroups::RegisterPlaygroupsStartupClasses();
    Fenra::RegisterComponentStartupClasses();
    Fenra::GameManager::RegisterGameManagerStartupClasses();
}
