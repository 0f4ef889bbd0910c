// The traffic sounds: six voices that follow the vehicles nearest the local car.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "app/modules/module_directory.h"
#include "audio/audio_module.h"
#include "gamelogic/game_logic_module.h"
#include "player/system_module.h"
#include "racecar/race_car_module.h"
#include "traffic/traffic_system.h"
#include "vehicle/vehicle_world_module.h"

namespace
{
// Gives the voice slots to alive vehicles that ask for a sound within presenceRadius of the local
// car. UpdateVoices collects and sorts the candidates; AssignVoices finds a slot for each, starts
// a voice if that slot is empty and moves the voice with the vehicle. The two share a bit mask:
// AssignVoices clears the bit of a slot it served, and UpdateVoices then stops the voices whose
// bits are left. Slots persist between frames, and a voiceHandle of 0 marks a free one.
constexpr uint32_t kMostStartsPerFrame = 2;
// Pitches lie in [0.7, 1.3).
constexpr float kPitchSpread = 0.6f;
constexpr float kPitchLeast = 0.7f;
constexpr uint32_t kAllSlots = (1u << TrafficLimits::kVoiceSlots) - 1u;

float SimulationSeconds()
{
    const SystemModule* system = FindModule<SystemModule>(HandleSlot::System);
    const GameClock* clock = system != nullptr ? system->GetSimClock() : nullptr;
    return clock != nullptr ? float(double(clock->timeUs) * 1e-6) : 0.0f;
}

void FreeSlot(TrafficVoiceSlot& slot)
{
    // kRecords is one past the last vehicle index, so a freed slot matches no candidate.
    slot = {FLT_MAX, 0, TrafficLimits::kRecords, TrafficVoiceSlot::kNone};
}
} // namespace

void TrafficSystem::UpdateVoices()
{
    // 1. Only around a local car that drives a vehicle.
    const auto* logic = static_cast<const GameLogicModuleState*>(GetModuleDirectory().GetHandleSlot(HandleSlot::GameLogic));
    const RaceCarModule* cars = FindModule<RaceCarModule>(HandleSlot::RaceCar);
    const VehicleWorldModule* world = FindModule<VehicleWorldModule>(HandleSlot::VehicleWorld);
    const int32_t car = logic != nullptr ? logic->GetLocalPlayerRaceCarIndex() : -1;
    KoMathVPU::Vector4 at;
    // Leaves before the stopping pass, so voices already playing keep their slots and their last
    // position while there is no such car.
    if (car == -1 || cars == nullptr || world == nullptr || !cars->IsCarActive(car) ||
        world->GetCarVehicle(car) == nullptr || !cars->GetCarPosition(at, car))
        return;
    // 2.
    TrafficSoundCandidate candidates[TrafficLimits::kRecords];
    uint32_t count = 0;
    for (uint32_t i = alive.FindNext(0); i < TrafficLimits::kRecords && count < TrafficLimits::kRecords; i = alive.FindNext(i + 1))
    {
        KoMathVPU::Matrix44 m;
        GetVehicleMatrix(&m, i);
        const float dx = m.rows[3].x - at.x, dy = m.rows[3].y - at.y, dz = m.rows[3].z - at.z;
        const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
        // Written as a negation so that a NaN distance is dropped too; it would break the ordering
        // std::sort needs.
        if (!(distance < presenceRadius))
            continue;
        if ((vehicles[i].lampFlags & TrafficVehicle::kLampBreakable) != 0)
            candidates[count++] = {TrafficVoiceSlot::kSharedSound, distance, i};
        // One vehicle can add two candidates, and the loop condition only ensures room for the
        // first.
        if ((vehicles[i].lampFlags & TrafficVehicle::kLampRequest) != 0 && count < TrafficLimits::kRecords)
            candidates[count++] = {TrafficVoiceSlot::kOwnSound, distance, i};
    }
    // 3. and 4. Own sounds first, then the nearest. Distances less than a metre apart may come
    // in any order; the exact order is one of those.
    uint32_t unrefreshed = kAllSlots;
    // With no candidates each bit stays set, so the last pass stops whatever still plays.
    if (count != 0)
    {
        std::sort(candidates, candidates + count, [](const TrafficSoundCandidate& a, const TrafficSoundCandidate& b) {
            return a.kind != b.kind ? a.kind < b.kind : a.distance < b.distance;
        });
        AssignVoices(candidates, std::min(count, TrafficLimits::kVoiceSlots), unrefreshed);
    }
    // 5.
    for (uint32_t k = 0; k < TrafficLimits::kVoiceSlots; ++k)
        if ((unrefreshed & (1u << k)) != 0 && voiceSlots[k].voiceHandle != 0)
        {
            // Stop comes first because it needs the handle, which FreeSlot clears.
            voicePool.Stop(voiceSlots[k].voiceHandle);
            FreeSlot(voiceSlots[k]);
        }
}

void TrafficSystem::AssignVoices(const TrafficSoundCandidate* candidates, uint32_t count, uint32_t& unrefreshed)
{
    const AudioModule* audio = FindModule<AudioModule>(HandleSlot::Audio);
    uint32_t started = 0;
    for (uint32_t k = 0; k < count && k < TrafficLimits::kVoiceSlots; ++k)
    {
        const TrafficSoundCandidate& c = candidates[k];
        if (c.vehicle >= TrafficLimits::kRecords)
            continue;
        // 1. Its own slot (the same vehicle and kind, so a vehicle can hold both sounds), else a
        // free one, else the oldest.
        TrafficVoiceSlot* slot = nullptr;
        for (TrafficVoiceSlot& s : voiceSlots)
            if (s.vehicle == c.vehicle && s.kind == c.kind && s.voiceHandle != 0)
            {
                slot = &s;
                break;
            }
        for (uint32_t s = 0; slot == nullptr && s < TrafficLimits::kVoiceSlots; ++s)
            if (voiceSlots[s].voiceHandle == 0)
                slot = &voiceSlots[s];
        if (slot == nullptr)
        {
            // The strict comparison lets the lowest index win among equal start times. A slot
            // taken over keeps its nonzero handle, so step 2 is passed over: the voice goes on
            // with its old sound and the slot with its old record, and only the position and
            // velocity come from the new vehicle.
            slot = &voiceSlots[0];
            for (TrafficVoiceSlot& s : voiceSlots)
                if (s.startTime < slot->startTime)
                    slot = &s;
        }
        // 2.
        if (slot->voiceHandle == 0)
        {
            const uint8_t model = vehicles[c.vehicle].model;
            const DovResource::THandle* bank = c.kind == TrafficVoiceSlot::kOwnSound
                                                   ? (model < TrafficLimits::kModels ? &modelSounds[model] : nullptr)
                                                   : &sharedSoundBank;
            const uint32_t* settings = audio != nullptr ? audio->TrafficVoiceSettings(c.kind) : nullptr;
            // A candidate skipped here still uses up its place among the six, so no farther one
            // moves up; it can be tried again next frame.
            if (bank == nullptr || bank->IsNull() || settings == nullptr || started >= kMostStartsPerFrame)
                continue;
            // Only shared sounds use up the limit. Own sounds are sorted ahead of them, so the
            // limit does not hold those back.
            if (c.kind == TrafficVoiceSlot::kSharedSound)
                ++started;
            const uint32_t handle = voicePool.Play(*bank, MixChannelAccessor{settings[0], settings[1]});
            *slot = {SimulationSeconds(), handle, c.vehicle, c.kind};
            // NextFloat gives [1, 2), so a draw of 1.5 becomes 0.5 * 0.6 + 0.7 = 1.0. Each started
            // voice takes one draw.
            const float pitch = (randomB.NextFloat() - 1.0f) * kPitchSpread + kPitchLeast;
            voicePool.SetVoiceScalar(handle, pitch);
        }
        // 3.
        KoMathVPU::Matrix44 m;
        GetVehicleMatrix(&m, c.vehicle);
        voicePool.SetVoiceTransform(slot->voiceHandle, m);
        voicePool.SetVoiceVector(slot->voiceHandle, vehicles[c.vehicle].velocity);
        // The pointer difference is the slot's index: serving slot 2 first turns 0x3F into 0x3B.
        unrefreshed &= ~(1u << uint32_t(slot - voiceSlots));
    }
}
