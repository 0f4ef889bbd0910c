#pragma once
#include "racecar/race_car_links.h"

// Fills in the controls the race cars ask of game logic each step: a competitor's for its car,
// and the car-select screen's for a car without an owner while that screen shows.
void InstallCompetitorLinks(RaceCarLinks& links);
