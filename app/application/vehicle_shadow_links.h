#pragma once
#include "app/application/world_collation.h"

// The collation's vehicle shadow entries for the race cars: a visible car probes the ground while
// its entity has a model and is active, and its probe's hit is laid out with the car's world
// matrix and the shadow box of its model bounds. Traffic has no vehicle table yet, so its entry
// stays empty. The other entries are left as they are.
void InstallVehicleShadowSubmitters(CollationSubmitters& submitters, WorldCollationLinks& links);
