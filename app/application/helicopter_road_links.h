#pragma once

struct HelicopterLinks;

// The helicopter's road queries: the road placement walks over the AI module's road graph with
// the game logic's route choices, the surface under a point, and the nearest road node, its
// next node in a direction and the road height under a point, and the graph the pilot measures
// its road path over; the helicopter's body looks up the ground under its rotor in the same graph.
void InstallHelicopterRoadLinks(HelicopterLinks& links);
