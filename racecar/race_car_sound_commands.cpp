/*
 * Turns scripted car commands into damage on a car record or voices in pool A. The impact command
 * builds one hit by hand and sends it through the record's ApplyImpact with sounds switched off.
 * The sound commands look up their lists in loaded data records, where a sound is a pair of 32-bit
 * words, and choose an entry by the random ring or by a running counter. One positional voice
 * outlives its command in positionalVoice: starting replaces it, updating moves it with the local
 * player's car, and stopping or finishing clears it.
 */
#include <cmath>
#include <cstring>

#include "racecar/race_car_module.h"
#include "racecar/race_car_support.h"
#include "resource/vastrel_definition.h"

using KoMathVPU::Vector4;

namespace
{
// A scripted hit lands with this force, so it always dents at the full radius.
constexpr float kScriptedImpactForce = 15.0f;
constexpr float kStopCarSoundsFade = 0.2f;

// The entry the scripted hit's force is read from: the force at byte 8.
struct ScriptedImpactEntry
{
    uint32_t words[2] = {};
    float force = kScriptedImpactForce;
};

// The data record behind a shared-data handle, when it is loaded.
const VastrelInstance* SharedRecord(const DovResource::THandle& handle)
{
    return reinterpret_cast<const VastrelInstance*>(handle.GetData());
}

// The field's first element as a record of this type; false when the data lacks the field or its
// elements are too short to hold one.
template <class Record>
bool ReadSoundRecord(const DovResource::THandle& handle, const char* name, Record& out)
{
    const VastrelInstance* record = SharedRecord(handle);
    if (record == nullptr)
        return false;
    return record->CopyFieldElement(name, 0, &out, uint32_t(sizeof(Record)));
}

// Entry n starts at word 2n, so entry 3 starts at word 6. The index is not checked against the
// count here; callers reduce it modulo a nonzero count first.
const uint32_t* SoundEntry(const CarSoundList& list, uint32_t n)
{
    const uint32_t* entries = list.ids.Get();
    return entries != nullptr ? entries + size_t(n) * 2 : nullptr;
}
} // namespace

// The vector serves twice: as it stands it is the point of the hit, and reversed and normalised it
// is the direction. An impact of {0, 0, 2} gives point {0, 0, 2, 1} and direction {0, 0, -1}. No
// world matrix is applied, so the vector is taken in the car's model space.
void RaceCarModule::PlayCarImpact(const RaceCarCommands::PlayCarImpactCommand& command)
{
    RaceCarRecord* r = GetCarRecord(command.car);
    if (r == nullptr)
        return;
    const Vector4& v = command.impact;
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // A zero vector names no direction to hit from.
    if (!(length > 0.0f))
        return;
    // The length is known to be positive here; the negated test above also turns away a NaN, which
    // a plain comparison with zero would let through.
    const Vector4 direction{-v.x / length, -v.y / length, -v.z / length, 0.0f};
    CarImpact hit;
    const KoMathVPU::Matrix44 frame = LookAtBasis({}, direction);
    for (int i = 0; i < 3; ++i)
        hit.frame[i] = frame.rows[i];
    hit.point = {v.x, v.y, v.z, 1.0f};
    hit.strength = {command.strength, command.strength, command.strength, command.strength};
    const ScriptedImpactEntry entry;
    // The hit keeps the address of a local, so it is valid only until this function returns.
    hit.forceEntry = reinterpret_cast<const uint8_t*>(&entry);
    hit.valid = 1;

    CarImpactEnvironment environment;
    BuildImpactEnvironment(*r, environment);
    // Without parameters and lists, and with sounds off, the hit dents silently; wear is on and
    // tear is off, as for a world hit in ApplyHits.
    r->ApplyImpact(hit, nullptr, nullptr, true, false, false, environment);
}

// Leaves the voice pool and listener words alone; UpdateCarSounds adds them afterwards for hits
// that can be heard. The tuning is not set when the graphics data is not loaded.
void RaceCarModule::BuildImpactEnvironment(const RaceCarRecord& r, CarImpactEnvironment& environment) const
{
    const ModelRecordView model = ModelRecordView::Of(r.model);
    environment.modelData = model.data;
    environment.modelDataBytes = model.bytes;
    if (const uint8_t* graphics = r.graphicsData.GetData())
    {
        Ptr32<const DamageTuning> tuning;
        std::memcpy(&tuning, graphics + kDamageTuningOffset, sizeof tuning);
        environment.tuning = tuning.Get();
    }
    environment.cutsceneHoldsDamage = links.isCutsceneRunning != nullptr && links.isCutsceneRunning();
    environment.isLocalCar = r.isLocalCar != 0;
    environment.dt = SimulationDt();
    environment.carPosition = r.worldMatrix.rows[3];
}

void RaceCarModule::StopCarSounds(int32_t car)
{
    RaceCarRecord* r = GetCarRecord(car);
    if (r == nullptr)
        return;
    for (uint32_t& handle : r->voiceSlots)
    {
        if (handle != 0)
            poolA.StartVoiceFadeOut(handle, kStopCarSoundsFade);
        // The record lets go of the voice at once, while the pool carries the fade to its end.
        handle = 0;
    }
}

void RaceCarModule::PlayCarImpactSound(const RaceCarCommands::PlayCarImpactSoundCommand& command)
{
    RaceCarImpactSoundTable table;
    if (!ReadSoundRecord(speedSounds, kImpactSoundsField, table))
        return;
    const Vector4& p = command.impulse;
    const float impulse = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
    // Both comparisons are strict and the first match wins: with thresholds 10 and 3, a length of
    // 10.5 takes list 0, 10 takes list 1 and 3 takes none.
    const CarSoundList* list = impulse > table.thresholds[0]   ? &table.sounds[0]
                               : impulse > table.thresholds[1] ? &table.sounds[1]
                                                               : nullptr;
    // The count comes from data: an empty list plays nothing rather than divide by zero.
    if (list == nullptr || list->count == 0)
        return;
    // The pick uses the state from before the step. A call that returned above makes no draw, so
    // the sequence stays where it was.
    const uint32_t high = uint32_t(randomRing.state >> 32);
    randomRing.Step();
    const uint32_t* sound = SoundEntry(*list, high % list->count);
    if (sound == nullptr)
        return;
    const uint32_t handle = poolA.Play(SoundHandleFromWords(sound[0], sound[1]), FirstCameraChannel());
    poolA.SetVoiceTransform(handle, command.worldMatrix);
    poolA.SetVoiceLevel(handle, command.level);
}

void RaceCarModule::StartPositionalSound(const RaceCarCommands::StartPositionalSoundCommand& command)
{
    if (command.soundId == 0)
        return;
    // The old voice goes before the car is checked, so a request without an active local car still
    // ends the earlier sound.
    StopPositionalSound();
    const int32_t car = LocalPlayerRaceCar();
    if (!IsCarActive(car))
        return;
    positionalVoice =
        poolA.Play(SoundHandleFromWords(command.soundId, command.parameter), FirstCameraChannel());
    poolA.SetVoiceTransform(positionalVoice, cars[car].worldMatrix);
}

void RaceCarModule::StopPositionalSound()
{
    poolA.Stop(positionalVoice);
    positionalVoice = 0;
}

// While the local car is inactive, a live voice keeps the transform it was last given.
void RaceCarModule::UpdatePositionalSound()
{
    if (positionalVoice == 0)
        return;
    if (poolA.FindVoice(positionalVoice) == nullptr)
    {
        positionalVoice = 0;
        return;
    }
    const int32_t car = LocalPlayerRaceCar();
    if (IsCarActive(car))
        poolA.SetVoiceTransform(positionalVoice, cars[car].worldMatrix);
}

void RaceCarModule::PlayNextMetalSound()
{
    // Counts the request before the data is read, so a request that plays nothing moves the turn
    // on too. From 0 with three entries the picks are 1, 2, 0.
    ++metalSoundCounter;
    CarSoundList list;
    // The count comes from data: an empty list plays nothing rather than divide by zero.
    if (!ReadSoundRecord(metalCarSounds, kMetalSoundsField, list) || list.count == 0)
        return;
    const uint32_t* sound = SoundEntry(list, metalSoundCounter % list.count);
    if (sound == nullptr)
        return;
    const uint32_t handle = poolA.Play(SoundHandleFromWords(sound[0], sound[1]), FirstCameraChannel());
    const int32_t car = LocalPlayerRaceCar();
    if (IsCarActive(car))
        poolA.SetVoiceTransform(handle, cars[car].worldMatrix);
}
