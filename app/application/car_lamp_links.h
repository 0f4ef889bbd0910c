#pragma once
#include <cstdint>

#include "app/application/world_collation.h"
#include "core/math/vector.h"
#include "racecar/car_lamps.h"
#include "resource/loader/resource_handle.h"

struct RenderInterfaceState;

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

// Every lamp of the cars' tables as a point glow of the render interface's list: at the lamp,
// facing along its direction, at full intensity, drawn with the glow template. Nothing while
// the render phase is closed, for a list past the last or without a loaded template.
void AddLampGlows(const CarLampFrame& frame, const RenderInterfaceState* state, uint32_t list,
                  const DovResource::THandle& glow);
