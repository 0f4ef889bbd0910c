// The per-road lists of drivers in the order they drive, kept sorted from tick to tick.
#include <utility>

#include "traffic/traffic_system.h"

namespace
{
// Ends a list in both directions and marks an empty head.
constexpr uint16_t kNoDriver = TrafficZoneSlot::kNoVehicle;

// Lane-list order: by key, equal keys by driver index.
bool Precedes(float keyA, uint32_t a, float keyB, uint32_t b)
{
    return keyA < keyB || (keyA == keyB && a < b);
}
} // namespace

uint16_t TrafficSystem::FindInLaneList(uint16_t start, float key, uint32_t driver) const
{
    uint16_t n = start;
    if (Precedes(laneNodes[n].key, n, key, driver))
    {
        for (uint16_t next = laneNodes[n].ahead; next != kNoDriver && Precedes(laneNodes[next].key, next, key, driver);
             next = laneNodes[n].ahead)
            n = next;
        return n;
    }
    for (uint16_t next = laneNodes[n].behind; next != kNoDriver && !Precedes(laneNodes[next].key, next, key, driver);
         next = laneNodes[n].behind)
        n = next;
    return n;
}

// The driver must be unlinked first, or it could find itself as the neighbour and be linked to
// itself. For a zone without a slot nothing changes.
void TrafficSystem::InsertInLaneList(uint32_t driver, uint16_t zone, uint8_t road, float key)
{
    const uint8_t slot = zone < TrafficLimits::kZoneIds ? zoneToSlot[zone] : 0xFF;
    if (slot >= TrafficLimits::kZoneSlots)
        return;
    uint16_t& head = zoneSlots[slot].laneHead[road];
    TrafficLaneNode& node = laneNodes[driver];
    node.key = key;
    const auto d = static_cast<uint16_t>(driver);
    if (head == kNoDriver)
    {
        node.ahead = node.behind = kNoDriver;
        head = d;
        return;
    }
    const uint16_t n = FindInLaneList(head, key, driver);
    // The neighbour found may lie on either side, so the order is tested again. A driver that
    // precedes the whole list lands here and becomes the head.
    if (Precedes(key, driver, laneNodes[n].key, n))
    {
        node.ahead = n;
        node.behind = laneNodes[n].behind;
        if (node.behind != kNoDriver)
            laneNodes[node.behind].ahead = d;
        else
            head = d;
        laneNodes[n].behind = d;
    }
    else
    {
        node.behind = n;
        node.ahead = laneNodes[n].ahead;
        if (node.ahead != kNoDriver)
            laneNodes[node.ahead].behind = d;
        laneNodes[n].ahead = d;
    }
}

void TrafficSystem::UnlinkFromLaneList(uint32_t driver)
{
    TrafficLaneNode& node = laneNodes[driver];
    if (node.ahead != kNoDriver)
        laneNodes[node.ahead].behind = node.behind;
    if (node.behind != kNoDriver)
        laneNodes[node.behind].ahead = node.ahead;
    // The list is looked up by the previous zone and road, because a driver that changed roads
    // already carries the new ones while still linked in the old list.
    const TrafficDriver& d = drivers[driver];
    const auto zone = static_cast<uint16_t>(d.previousZone);
    const uint8_t slot = d.previousZone >= 0 && zone < TrafficLimits::kZoneIds ? zoneToSlot[zone] : 0xFF;
    if (slot < TrafficLimits::kZoneSlots && d.previousRoad >= 0)
    {
        uint16_t& head = zoneSlots[slot].laneHead[static_cast<uint8_t>(d.previousRoad)];
        if (head == driver)
            head = node.ahead;
    }
    node.ahead = node.behind = kNoDriver;
}

// The two must be direct neighbours, given in either order. With 2, 5, 7 from the head, swapping 2
// and 5 gives 5, 2, 7 and makes 5 the head.
void TrafficSystem::SwapInLaneList(uint32_t a, uint32_t b)
{
    // Make a the one behind.
    if (laneNodes[b].ahead == a)
        std::swap(a, b);
    TrafficLaneNode& back = laneNodes[a];
    TrafficLaneNode& front = laneNodes[b];
    const uint16_t before = back.behind;
    const uint16_t after = front.ahead;
    front.behind = before;
    front.ahead = static_cast<uint16_t>(a);
    back.behind = static_cast<uint16_t>(b);
    back.ahead = after;
    if (after != kNoDriver)
        laneNodes[after].behind = static_cast<uint16_t>(a);
    if (before != kNoDriver)
    {
        laneNodes[before].ahead = static_cast<uint16_t>(b);
        return;
    }
    const uint8_t slot = drivers[a].zone < TrafficLimits::kZoneIds ? zoneToSlot[drivers[a].zone] : 0xFF;
    if (slot < TrafficLimits::kZoneSlots && zoneSlots[slot].laneHead[drivers[a].road] == a)
        zoneSlots[slot].laneHead[drivers[a].road] = static_cast<uint16_t>(b);
}

void TrafficSystem::UpdateLaneLists()
{
    constexpr uint8_t kListFlags =
        TrafficDriver::kNewOnLaneList | TrafficDriver::kRemovedFromLaneLists | TrafficDriver::kRoadChanged;
    uint16_t removed[TrafficLimits::kDrivers];
    uint16_t changed[TrafficLimits::kDrivers];
    uint16_t added[TrafficLimits::kDrivers];
    uint16_t sorted[TrafficLimits::kDrivers];
    uint32_t removedCount = 0, changedCount = 0, addedCount = 0, sortedCount = 0;
    for (uint32_t i = 0; i < TrafficLimits::kDrivers; ++i)
    {
        TrafficDriver& d = drivers[i];
        const auto index = static_cast<uint16_t>(i);
        // Removal wins over the other flags, and such a driver is not counted.
        if ((d.stateFlags & TrafficDriver::kRemovedFromLaneLists) != 0)
            removed[removedCount++] = index;
        else if ((d.releaseFlags & TrafficDriver::kActive) != 0)
        {
            laneNodes[i].key = d.param;
            const uint8_t slot = d.zone < TrafficLimits::kZoneIds ? zoneToSlot[d.zone] : 0xFF;
            const TrafficZone* zone = data != nullptr ? data->GetZone(d.zone) : nullptr;
            // Counts are only added to here, so they must be zeroed before each call.
            if (slot < TrafficLimits::kZoneSlots && zone != nullptr)
                ++zoneSlots[slot].classCount[zone->roads.Get()[d.road].roadClass];
            if ((d.stateFlags & TrafficDriver::kNewOnLaneList) != 0)
                added[addedCount++] = index;
            else
            {
                // A driver that changed roads is listed here too, but it is unlinked before the
                // sort and then has no neighbours to swap with.
                sorted[sortedCount++] = index;
                if ((d.stateFlags & TrafficDriver::kRoadChanged) != 0)
                    changed[changedCount++] = index;
            }
        }
        d.stateFlags = static_cast<uint8_t>(d.stateFlags & ~kListFlags);
    }
    // Removed and changed drivers leave before the sort, so that their keys are not compared with
    // old neighbours. Inserting waits until after it, as FindInLaneList relies on sorted lists.
    for (uint32_t k = 0; k < removedCount; ++k)
        UnlinkFromLaneList(removed[k]);
    for (uint32_t k = 0; k < changedCount; ++k)
        UnlinkFromLaneList(changed[k]);
    // Drivers rarely overtake, so a pass restarted after each swap stays short.
    for (uint32_t k = 0; k < sortedCount;)
    {
        const uint16_t i = sorted[k];
        const uint16_t ahead = laneNodes[i].ahead;
        const uint16_t behind = laneNodes[i].behind;
        // Equal keys stay as they are, whatever their indices, so drivers that draw level do not
        // swap.
        if (ahead != kNoDriver && laneNodes[ahead].key < laneNodes[i].key)
            SwapInLaneList(i, ahead);
        else if (behind != kNoDriver && laneNodes[behind].key > laneNodes[i].key)
            SwapInLaneList(i, behind);
        else
        {
            ++k;
            continue;
        }
        // A swap gives drivers already checked new neighbours, so checking starts over. With 2, 5,
        // 7, 9 at 1.5, 1.25, 1.75 and 0.1, the list turns into 5, 2, 7, 9, then 5, 2, 9, 7, then
        // 5, 9, 2, 7 and last 9, 5, 2, 7.
        k = 0;
    }
    for (uint32_t k = 0; k < addedCount; ++k)
        InsertInLaneList(added[k], drivers[added[k]].zone, drivers[added[k]].road, laneNodes[added[k]].key);
    for (uint32_t k = 0; k < changedCount; ++k)
        InsertInLaneList(changed[k], drivers[changed[k]].zone, drivers[changed[k]].road, laneNodes[changed[k]].key);
}

// Gives the last driver at or before key, but the head when the whole list lies beyond it: 0.1 on
// a road whose first driver is at 0.25 returns that driver. A caller that needs one behind key has
// to compare.
uint16_t TrafficSystem::FindOnRoad(uint16_t zone, uint8_t road, float key) const
{
    const uint8_t slot = zone < TrafficLimits::kZoneIds ? zoneToSlot[zone] : 0xFF;
    if (slot >= TrafficLimits::kZoneSlots)
        return kNoDriver;
    const uint16_t head = zoneSlots[slot].laneHead[road];
    if (head == kNoDriver)
        return kNoDriver;
    // An index above every driver's: drivers at the key itself count as before it.
    return FindInLaneList(head, key, kNoDriver);
}
