#pragma once
#include "app/application/world_collation.h"

// The race cars' entries of the collation's submitters: each view's listed cars drawn through the
// race-car renderer with the frame's lighting, and the local player's car, whose lighting record
// gives the main view its player headlight. The other entries are left as they are.
void InstallRaceCarSubmitter(CollationSubmitters& submitters, WorldCollationLinks& links);

namespace RaceCarRenderer
{
struct CarViewArgs;
struct VehicleDrawParams;
} // namespace RaceCarRenderer

// What the race-car renderer is handed for one of the collation's views; false when the view
// cannot draw cars (no entities, lists or renderer).
bool RaceCarViewFor(const WorldCollationLinks& links, const CollationView& view, const CollationSlots& slots,
                    uint32_t detailLevel, RaceCarRenderer::CarViewArgs& out,
                    RaceCarRenderer::VehicleDrawParams& params, uint32_t (&lods)[8]);
