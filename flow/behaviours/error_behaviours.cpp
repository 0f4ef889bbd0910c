/*
 * Takes the exit on the first poll and reports itself finished on the first leaving poll.
 */
#include "flow/behaviours/error_behaviours.h"

#include "flow/machine/flow_ids.h"

void SysErrorBehaviour::OnFirstEnter()
{
    stepCounter = 0;
}

uint32_t SysErrorBehaviour::ChooseExit()
{
    return ChooseExitId(FlowIds::Exit.Value());
}

uint32_t SysErrorBehaviour::IsFinished()
{
    stepCounter = 4;
    return 1;
}
