/*
 * Cycles the junctions of the loaded zones and drives the lights they control. UpdateJunctions is
 * the entry: when a phase runs out it writes the lanes' stop flags and calls SetState per light,
 * then Tick finishes the changes to red. Both edit a record and hand the lamp switches to
 * PostLamp, which queues commands for the world. Initialise has to run first, since it fills the
 * lamp hashes those commands carry and resets the records.
 */
#include "traffic/traffic_lights.h"

#include "app/modules/module_directory.h"
#include "core/text/crc.h"
#include "traffic/traffic_system.h"
#include "world/world_commands.h"

void TrafficLights::Initialise()
{
    s_red = Crc32Raw("TrafficLight_Red", 16);
    s_amber = Crc32Raw("TrafficLight_Amber", 18);
    s_green = Crc32Raw("TrafficLight_Green", 18);
    // A reset record says green but has no flags set and posts nothing, so no lamp is switched
    // until the first SetState.
    for (TrafficLightRecord& r : records)
    {
        r = TrafficLightRecord{};
        r.state = TrafficLightRecord::kGreen;
    }
}

void TrafficLights::PostLamp(uint32_t objectId, uint32_t hash, bool on)
{
    ModuleCommandBuffer* world = GetModuleDirectory().GetInbox(InboxSlot::World);
    // Without an inbox, or room in it, the lamp change is dropped, though the caller's record has
    // already moved on.
    if (world == nullptr)
        return;
    void* place = world->AllocateWorldCommand(sizeof(WorldComponentsCommand));
    if (place == nullptr)
        return;
    WorldComponentsCommand c;
    c.head.id = on ? kWorldActivateComponents : kWorldDeactivateComponents;
    c.key = objectId;
    c.typeWord = hash;
    *static_cast<WorldComponentsCommand*>(place) = c;
}

void TrafficLights::SetState(uint32_t record, uint32_t state)
{
    if (record >= kRecords)
        return;
    TrafficLightRecord& r = records[record];
    if (state == TrafficLightRecord::kChangingToRed)
    {
        r.state = TrafficLightRecord::kChangingToRed;
        r.timer = kChangeSeconds;
        // 0xFA clears the red and green bits: 0xF5 becomes 0xF0, then 0xF2 with the changing bit.
        // Bits 3 to 7 are kept.
        r.flags = uint8_t((r.flags & 0xFA) | TrafficLightRecord::kShowsChanging);
        PostLamp(r.objectId, s_amber, true);
        PostLamp(r.objectId, s_red, true);
        PostLamp(r.objectId, s_green, false);
    }
    else if (state == TrafficLightRecord::kGreen)
    {
        r.state = TrafficLightRecord::kGreen;
        r.flags = uint8_t((r.flags & 0xFC) | TrafficLightRecord::kShowsGreen);
        PostLamp(r.objectId, s_green, true);
        PostLamp(r.objectId, s_amber, false);
        PostLamp(r.objectId, s_red, false);
    }
}

void TrafficLights::Tick(uint32_t record, float dt)
{
    if (record >= kRecords)
        return;
    TrafficLightRecord& r = records[record];
    if (r.state != TrafficLightRecord::kChangingToRed)
        return;
    r.timer -= dt;
    if (r.timer > 0.0f)
        return;
    r.state = TrafficLightRecord::kRed;
    r.timer = 0.0f;
    r.flags = uint8_t((r.flags & 0xF9) | TrafficLightRecord::kShowsRed);
    PostLamp(r.objectId, s_red, true);
    PostLamp(r.objectId, s_amber, false);
    PostLamp(r.objectId, s_green, false);
}

void TrafficLights::UpdateJunctions(TrafficSystem& system, float dt)
{
    const TrafficData* data = system.GetData();
    if (data == nullptr)
        return;
    TrafficLights& lights = system.lights;
    for (uint32_t i = 0; i < system.loadedZones.count; ++i)
    {
        const uint16_t id = system.loadedZones.zones[i];
        const TrafficZone* zone = data->GetZone(id);
        // The id is checked before it indexes the table; 0xFF stands for no slot and is skipped
        // below.
        const uint8_t slotIndex = id < TrafficLimits::kZoneIds ? system.zoneToSlot[id] : 0xFF;
        if (zone == nullptr || slotIndex >= TrafficLimits::kZoneSlots)
            continue;
        TrafficZoneSlot& slot = system.zoneSlots[slotIndex];
        const TrafficJunction* junctions = zone->junctions.Get();
        for (uint32_t j = 0; j < zone->junctionCount && j < TrafficZoneSlot::kJunctions; ++j)
        {
            const TrafficJunction& junction = junctions[j];
            slot.phaseTimer[j] -= dt;
            if (slot.phaseTimer[j] > 0.0f)
                continue;
            // The load refused a junction without phases.
            const uint8_t phase = uint8_t((slot.phase[j] + 1) % junction.phaseCount);
            slot.phase[j] = phase;
            // Adding rather than assigning carries the overshoot: at -0.1 a duration of 30 gives
            // 2.9 seconds. One call enters at most one phase per junction.
            slot.phaseTimer[j] += float(junction.durations[phase]) * kDurationUnit;
            for (uint32_t g = 0; g < junction.groupCount; ++g)
            {
                const TrafficLightGroup& group = junction.groups[g];
                // Bit g of the mask stops group g: 0x2 stops group 1 and lets group 0 go.
                const bool stop = ((junction.stopMasks[phase] >> g) & 1u) != 0;
                for (uint32_t lane = 0; lane < group.laneCount; ++lane)
                {
                    // A lane may lie in another zone, so that zone's slot is looked up; lanes
                    // without a slot are passed over.
                    const uint16_t laneZone = group.laneZones[lane];
                    const uint8_t laneSlot = laneZone < TrafficLimits::kZoneIds ? system.zoneToSlot[laneZone] : 0xFF;
                    if (laneSlot < TrafficLimits::kZoneSlots)
                        system.zoneSlots[laneSlot].stopFlag[group.laneMarkers[lane]] = stop ? 1 : 0;
                }
                for (uint32_t l = 0; l < group.lightCount; ++l)
                {
                    const uint16_t record = group.lightRecords[l];
                    if (!stop)
                        lights.SetState(record, TrafficLightRecord::kGreen);
                    else if (record < kRecords && lights.records[record].state != TrafficLightRecord::kRed)
                        lights.SetState(record, TrafficLightRecord::kChangingToRed);
                }
            }
        }
        // endLight is exclusive. Ticking after the phases means a light set to change in this call
        // already loses dt.
        for (uint32_t r = zone->firstLight; r < zone->endLight && r < kRecords; ++r)
            lights.Tick(r, dt);
    }
}
