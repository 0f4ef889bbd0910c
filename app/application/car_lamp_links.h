#pragma once
#include <cstdint>

#include "app/application/world_collation.h"
#include "core/math/vector.h"
#include "racecar/car_lamps.h"

// What the graphics module keeps of the race cars' lamps for one frame: each car's lamp table,
// and the view lighting and the world lamps near each car that the lamps are built with (the
// lighting set-ups and key-light arrays the cars are lit by are the collation's car lighting).
struct CarLampFrame
{
    static constexpr uint32_t kCars = 8;
    LampTable tables[kCars];
    ViewLighting viewLighting;
    WorldLampList worldLamps;
};

// The race cars' lamp entries of the collation: a view whose light list takes the race cars' lights
// gets every car's lamps (and, with the frame's lighting records, each car's table copied into
// its record); the main view's car lighting lights every car from the others' lamps and hands each
// car's lamp controllers to the render interface for their glows.
void InstallCarLampSubmitters(CollationSubmitters& submitters, WorldCollationLinks& links);
