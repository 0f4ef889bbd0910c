// Which traffic vehicle models are wanted, and their streaming.
#include <algorithm>
#include <cstring>

#include "core/text/bounded_print.h"
#include "platform/debug_output.h"
#include "traffic/traffic_model_check.h"
#include "traffic/traffic_system.h"

using namespace TrafficLimits;

namespace
{
// Where a zone lists the model slots its traffic uses: a count, and the slots after the record.
constexpr uint32_t kZoneModelSlotsAt = 64;

// The flag lives in the caller's refusals byte, so each model logs its first fault and keeps quiet
// about later ones until CheckModelGraphics zeroes that byte.
void LogRefusal(uint8_t& refusals, uint32_t model, uint32_t number, const char* what, const char* fault)
{
    if ((refusals & TrafficSystem::kRefusalLogged) != 0)
        return;
    refusals = uint8_t(refusals | TrafficSystem::kRefusalLogged);
    char line[160];
    FormatToBuffer(line, sizeof line, "[traffic] model %u (%u): %s refused: %s\n", unsigned(model),
                   unsigned(number), what, fault);
    platform::DebugOutput(line);
}
} // namespace

// Starts a model's record over. With the checked handle back to null, the next IsModelRefused call
// sees any streamed model as new and checks it again.
void TrafficSystem::CheckModelGraphics(uint32_t model)
{
    if (model >= TrafficLimits::kModels)
        return;
    modelRefusals[model] = 0;
    checkedModels[model] = DovResource::THandle();
    if (const char* fault = TrafficModelCheck::FindGraphicsFault(modelB[model]))
    {
        modelRefusals[model] = kGraphicsRefused;
        LogRefusal(modelRefusals[model], model, modelNumbers[model], "graphics record", fault);
    }
}

bool TrafficSystem::IsModelRefused(uint32_t model)
{
    if (model >= TrafficLimits::kModels)
        return true;
    uint8_t& refusals = modelRefusals[model];
    const DovResource::THandle streamed = modelStreamer.GetHandle(model);
    // The model check runs only when the streamed handle differs from the one last checked, so
    // repeated calls for an unchanged model cost one comparison.
    if (streamed.entry.Get() != checkedModels[model].entry.Get() ||
        streamed.offset != checkedModels[model].offset)
    {
        checkedModels[model] = streamed;
        // Only the streamed model's verdict is dropped here. A refused graphics record stays
        // refused whatever is streamed in, and the logged bit stays too.
        refusals = uint8_t(refusals & ~kStreamedModelRefused);
        // A null handle, as when the model has been unloaded, leaves the streamed bit clear and
        // has nothing to check.
        if (streamed.GetData() != nullptr)
            if (const char* fault = TrafficModelCheck::FindModelFault(streamed))
            {
                refusals = uint8_t(refusals | kStreamedModelRefused);
                LogRefusal(refusals, model, modelNumbers[model], "vehicle model", fault);
            }
    }
    return (refusals & (kGraphicsRefused | kStreamedModelRefused)) != 0;
}

DovResource::THandle TrafficSystem::UsableModel(uint32_t model)
{
    if (IsModelRefused(model))
        return DovResource::THandle();
    return modelStreamer.GetHandle(model);
}

void TrafficSystem::MarkNeededModels(int32_t watchedCar)
{
    if (watchedCar < 0 || uint32_t(watchedCar) >= kRaceCars || data == nullptr)
        return;
    // The index m below goes into the data's number list and the streamer's slots alike, so it
    // must stay within the shorter of the two.
    const uint32_t listed = std::min<uint32_t>(data->modelCount, modelStreamer.listedCount);
    // The request mix's models, by their model numbers.
    if (const TrafficVehicleMix* mix = data->GetVehicleMix(data->requestMix))
        for (int32_t k = 0; k < mix->entryCount && mix->entries; ++k)
        {
            const TrafficVehicleMixEntry* entry = mix->entries.Get()[k].Get();
            if (entry == nullptr)
                continue;
            const DovResource::THandle description = entry->type.Handle();
            uint32_t number = 0;
            if (!DescriptionModelNumber(description, number) || !data->modelNumbers)
                continue;
            // The loop does not stop at the first match: a number listed twice marks both slots,
            // and the streamer's Update then requests the id once.
            for (uint32_t m = 0; m < listed; ++m)
                if (data->modelNumbers.Get()[m] == number)
                {
                    const uint8_t slot = uint8_t(m);
                    modelStreamer.MarkWanted(1, &slot);
                }
        }
    // The models of the zones around the watched car.
    const TrafficZoneSet& set = carZones[watchedCar];
    for (uint32_t z = 0; z < set.count && z < kZoneSetZones; ++z)
    {
        const TrafficZone* zone = data->GetZone(set.zones[z]);
        if (zone == nullptr)
            continue;
        // The slot numbers are single bytes starting 64 bytes from the zone's start. Those not
        // below listed are skipped: with six models listed, slots 9 and 5 mark only 5.
        const uint8_t* slots = reinterpret_cast<const uint8_t*>(zone) + kZoneModelSlotsAt;
        for (uint32_t k = 0; k < zone->modelSlotCount; ++k)
            if (slots[k] < listed)
                modelStreamer.MarkWanted(1, &slots[k]);
    }
}

// The order matters: old wants are cleared before new ones are marked, and Update reads the marks.
// The component sweep comes last because Update can change the handles it looks at.
void TrafficSystem::UpdateModelStreaming(int32_t watchedCar)
{
    modelStreamer.ClearWanted();
    MarkNeededModels(watchedCar);
    modelStreamer.Update();
    // A model that left the streamer loses its components in the same frame. Only the listed
    // models are walked.
    const uint32_t listed = std::min<uint32_t>(modelStreamer.listedCount, TrafficLimits::kModels);
    // UsableModel gives null for a refused model as well as for an absent one, so a model that
    // fails its check loses its components here too.
    for (uint32_t t = 0; t < listed; ++t)
        if (UsableModel(t).GetData() == nullptr && modelComponents[t].GetControllerCount() != 0)
            DestroyModelInstances(t);
}
