#pragma once
#include "app/application/world_collation.h"

// The traffic entry of the collation's submitters: each view's near traffic vehicles, chosen and
// drawn by the traffic module into the view's first list, their ids into the drawn list.
void InstallTrafficSubmitter(CollationSubmitters& submitters, WorldCollationLinks& links);
