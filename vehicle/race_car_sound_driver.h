#pragma once
// The race cars' sound object: what runs at the sound points of the driving update. One object
// serves every car, as it keeps nothing of its own; the sound state lives in the car.
#include "vehicle/race_car_sound_hooks.h"

class RaceCarSoundDriver final : public RaceCarSoundHooks
{
public:
    // The road, skid and scrape sounds of a car that has sound.
    void VehicleAudioStep(RaceCarPhysicsObject& car, float dt) override;
    // The engine layers are not driven from here yet; the engine models run from the engine step.
    void EngineSoundUpdate(RaceCarPhysicsObject& car, float dt) override;
    void SmoothEngineSpeed(RaceCarPhysicsObject& car) override;
    // Throttle-lift pops, then the shift and re-engage cues, on the car's engine voice pool.
    void PlayDrivetrainCues(RaceCarPhysicsObject& car, float dt) override;
};
RaceCarSoundDriver& GetRaceCarSoundDriver();
