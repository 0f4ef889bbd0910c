#pragma once
#include <cstdint>

struct CarSoundInputs;
struct CarSurfaceSounds;

// The race cars' hit, scrape and landing sounds read each car's vehicle and the world's surface
// sounds through these.
void InstallCarSoundSource();
// What the vehicle world reports of a race-car slot's vehicle this sub-step; false without one.
bool FillCarSoundInputs(int32_t slot, CarSoundInputs& out);
// The surface's sounds for a car's own contacts: the layer-1 surface-sound record of the world's
// surface table; null while no world is loaded or the surface has none.
const CarSurfaceSounds* FindCarSurfaceSounds(uint32_t surfaceIndex);
// The slot's signed speed and speed ratio, for the local car's wind; false without a vehicle.
bool GetCarWindSpeed(int32_t slot, float& speed, float& ratio);
