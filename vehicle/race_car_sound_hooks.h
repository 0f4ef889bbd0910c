#pragma once
// The race car's sound object as its driving update sees it: the points in the update where the
// sound side runs. The audio code fills these in; a car without a sound object skips them all.
class RaceCarPhysicsObject;

struct RaceCarSoundHooks
{
    virtual ~RaceCarSoundHooks() = default;
    // The road, skid and scrape sounds, once per step in either branch of the update.
    virtual void VehicleAudioStep(RaceCarPhysicsObject& car, float dt) = 0;
    // The engine sound of a car in the race, after the wheels' step of an awake car.
    virtual void EngineSoundUpdate(RaceCarPhysicsObject& car, float dt) = 0;
    // After either branch, only for a car in the race: the engine speed the sound follows.
    virtual void SmoothEngineSpeed(RaceCarPhysicsObject& car) = 0;
    // After either branch: the throttle-lift cue, then the random-effect cue.
    virtual void PlayDrivetrainCues(RaceCarPhysicsObject& car, float dt) = 0;
};
