#pragma once
#include "racecar/race_car_links.h"

// Fills in what the race cars ask of game logic's competitors: who drives a car and the
// controls they give it each step, the car-select screen's controls, the competitor kinds and
// the competitors' cars.
void InstallCompetitorLinks(RaceCarLinks& links);
