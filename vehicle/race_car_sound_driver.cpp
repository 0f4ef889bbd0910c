/*
 * Passes each sound point of the driving update on to the sound parts held in the car, once it has
 * checked that the car has what the sound needs. Road and engine layers run only in sound state 2,
 * while engine speed and drivetrain cues depend on the engine-sound object and the voice pool
 * instead.
 */
#include "vehicle/race_car_sound_driver.h"

#include "app/modules/module_directory.h"
#include "physics/rigid_body.h"
#include "racecar/race_car_module.h"
#include "vehicle/physics_object_classes.h"

// Built on the first call, and the language guarantees that happens once even with several
// threads.
RaceCarSoundDriver& GetRaceCarSoundDriver()
{
    static RaceCarSoundDriver driver;
    return driver;
}

void RaceCarSoundDriver::VehicleAudioStep(RaceCarPhysicsObject& car, float dt)
{
    if (car.soundState != 2 || car.engineVoicePool == nullptr)
        return;
    const KoMathVPU::Vector4 step = KoMathVPU::Vector4Splat(dt);
    // The contact the race car's hit sounds heard this step cues the road sound's contact layer.
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::RaceCar);
    RaceCarModule* raceCars = handle != nullptr ? handle->Module<RaceCarModule>() : nullptr;
    // If the handle, module or record is missing, the contact falls back to 0 and the road sound
    // still gets its update.
    const RaceCarRecord* record = raceCars != nullptr ? raceCars->GetCarRecord(car.raceCarIndex) : nullptr;
    car.roadSound.NoteContact(record != nullptr ? int32_t(record->roadSoundContact) : 0, step);
    car.roadSound.Update(car.roadSoundSet, car, false, step);
    car.UpdateBumpCue(step);
}

void RaceCarSoundDriver::EngineSoundUpdate(RaceCarPhysicsObject& car, float dt)
{
    if (car.soundState == 2)
        car.UpdateEngineLayers(dt);
}

void RaceCarSoundDriver::SmoothEngineSpeed(RaceCarPhysicsObject& car)
{
    RaceCarEngineVoice* object = car.raceEngineSound.engineSoundObject;
    // Without its engine-sound object the car has nothing to shape for.
    if (object == nullptr)
        return;
    // Has to come before SetParameters, which reads the smoothed speed written here.
    car.engineCues.SmoothEngineSpeed(car.engineSpeed.rpm);
    const float load = RaceCarEngineCues::ShapeLoad(car.powertrain.demand.x);
    object->SetParameters(car.gearbox.Ratio(), load, car.engineCues.smoothedEngineSpeed.x);
}

void RaceCarSoundDriver::PlayDrivetrainCues(RaceCarPhysicsObject& car, float dt)
{
    if (car.engineVoicePool == nullptr)
        return;
    const uint32_t* listenerWords = car.GetSoundListener();
    car.engineCues.UpdatePops(dt, car.powertrain, car.engineSpeed.rpm.x, car.engineVoicePool, car.soundBank,
                              listenerWords);
    // A car without a chassis body plays its cues with zero velocity.
    const KoMathVPU::Vector4 velocity =
        car.chassisBody != nullptr ? car.chassisBody->linearVelocity : KoMathVPU::Vector4{};
    car.engineCues.UpdateCues(car.powertrain, car.engineVoicePool, car.soundBank, car.soundFade,
                              car.transform, velocity, listenerWords);
}
