#pragma once
#include "app/application/world_collation.h"

// The traffic entry of the collation's submitters: each view's near traffic vehicles, chosen and
// drawn by the traffic module into the view's first list, their ids into the drawn list.
void InstallTrafficSubmitter(CollationSubmitters& submitters, WorldCollationLinks& links);

struct TrafficVehiclePass;
// What a view's traffic is drawn with: the frame's context, the view's object lists, and the
// slots its packets name, so that their conversion reaches the lists the frame draws.
void TrafficPassFor(GraphicsModule& graphics, const CollationView& view, const CollationSlots& slots,
                    TrafficVehiclePass& pass);

struct ViewRequestSources;

// A visible traffic vehicle's pose for its ground probe or blob shadow: its drawn matrix, its model
// bounds as shadow parameters, and whether it rests.
void InstallTrafficPose(CollationSubmitters& submitters, WorldCollationLinks& links);
// The traffic vehicles' probe spheres for the graphics module's traffic ground probes.
void InstallTrafficProbeSource(ViewRequestSources& sources, WorldCollationLinks& links);
