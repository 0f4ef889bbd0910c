#pragma once
#include <cstdint>

// The audio side's vehicle-audio record: the twelve values the parameters are built from.
struct VehicleAudioValues
{
    float contactKindThreshold[2] = {};
    float contactThreshold = 0.0f;
    float hitThreshold = 0.0f;
    float crumpleThreshold = 0.0f;
    float dentThreshold = 0.0f;
    float tearThreshold = 0.0f;
    // Stored doubled: the parameters take half of it.
    float dentTime = 0.0f;
    float loopPitchRange = 1.0f;
    float loopAgeOffset = 0.0f;
    float loopOverlap = 0.0f;
    float wreckLoopSpeedScale = 1.0f;
};
static_assert(sizeof(VehicleAudioValues) == 48);
