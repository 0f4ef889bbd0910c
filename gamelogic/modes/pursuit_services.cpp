#include "gamelogic/modes/pursuit_services.h"

#include "gamelogic/game_logic_module.h"
#include "network/network_message.h"

void PursuitServiceBase::HandleMessage(NetworkMessage& message)
{
    Record("HandleMessage", message.GetMessageId());
    message.handled = 1;
}

RoadblockHandle RoadblockManager::AddRoadblock(const RoadblockRequest& request)
{
    Record("AddRoadblock", count);
    if (module == nullptr || !module->modes.IsBlitzhuntActive() || count >= kMostRoadblocks)
        return {};
    // The offset across the road: wider roads keep the barrier further out. The same seed always
    // gives the same offset and side.
    const bool wide = request.roadWidth > kWideRoad;
    const float lower = wide ? 4.0f : 2.0f;
    const float upper = wide ? 5.0f : 2.5f;
    random.Seed(uint64_t(int64_t(int32_t(request.seed))));
    const float r = random.NextFloat();
    const bool negative = random.NextBit();
    float offset = lower + (upper - lower) * (r - 1.0f);
    if (negative)
        offset = -offset;
    const uint32_t slot = count++;
    records[slot] = request;
    records[slot].lateralOffset = offset;
    serials[slot] = ++nextSerial;
    return {int32_t(slot), serials[slot]};
}

RoadblockRequest* RoadblockManager::Find(const RoadblockHandle& handle)
{
    // A slot holds the same roadblock while its serial matches; removals move records down, so a
    // handle looks for its serial from its slot downwards.
    for (int32_t i = handle.slot < int32_t(count) ? handle.slot : int32_t(count) - 1; handle.IsValid() && i >= 0; --i)
        if (serials[i] == handle.serial)
            return &records[i];
    return nullptr;
}

void RoadblockManager::OnRoadblockEnded(const RoadblockHandle& handle)
{
    Record("RoadblockEnded", handle.serial);
    const RoadblockRequest* r = Find(handle);
    if (r == nullptr)
        return;
    for (uint32_t i = uint32_t(r - records); i + 1 < count; ++i)
    {
        records[i] = records[i + 1];
        serials[i] = serials[i + 1];
    }
    --count;
    records[count] = RoadblockRequest{};
    serials[count] = 0;
}

void RoadblockManager::OnRoadblockCrash(const RoadblockHandle& handle, const KoMathVPU::Vector4& centre,
                                        const KoMathVPU::Vector4& carPosition)
{
    Record("RoadblockCrash", handle.serial);
    if (RoadblockRequest* r = Find(handle))
    {
        r->crashed = 1;
        r->crashCentre = centre;
        r->crashCar = carPosition;
    }
}

uint32_t RoadblockManager::NextRoadblockSerial()
{
    const uint32_t serial = roadblockSerial;
    roadblockSerial = serial >= kLastRoadblockSerial ? 1 : serial + 1;
    return serial;
}

uint32_t RoadblockManager::NextPropId()
{
    const uint32_t id = nextPropId;
    nextPropId = id >= kLastPropId ? 1 : id + 1;
    return id;
}

namespace
{
float DistanceSquared(const KoMathVPU::Vector4& a, const KoMathVPU::Vector4& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}
} // namespace

RoadblockProp* RoadblockManager::AddProp(const KoMathVPU::Vector4& position)
{
    ReleaseAnsweredSlots();
    if (propCount >= kMostProps)
        return nullptr;
    for (uint32_t slot = 0; slot < kMostProps; ++slot)
    {
        RoadblockProp& p = props[slot];
        if (p.inUse != 0)
            continue;
        p = RoadblockProp{};
        p.inUse = 1;
        p.propId = NextPropId();
        p.position = position;
        p.physicsState = RoadblockProp::kStatic;
        propOrder[propCount++] = uint8_t(slot);
        return &p;
    }
    // Every free place in the list is held by a removed prop still waiting for its answer.
    return nullptr;
}

void RoadblockManager::WakePropsNear(const KoMathVPU::Vector4& position)
{
    uint32_t woken = 0;
    for (uint32_t i = 0; i < propCount && woken < kMostPerCall; ++i)
    {
        RoadblockProp& p = props[propOrder[i]];
        // Only static props count: one already waking or physical is left as it is, so the
        // four nearest in list order never keep the rest from waking.
        if (p.physicsState == RoadblockProp::kStatic &&
            DistanceSquared(p.position, position) < kWakeRadius * kWakeRadius)
        {
            p.physicsState = RoadblockProp::kToWake;
            ++woken;
        }
    }
}

uint32_t RoadblockManager::RemovePropsNear(const KoMathVPU::Vector4& position, uint32_t* removedIds)
{
    uint32_t removed = 0;
    for (uint32_t i = 0; i < propCount && removed < kMostPerCall;)
    {
        RoadblockProp& p = props[propOrder[i]];
        if (p.physicsState != RoadblockProp::kStatic ||
            DistanceSquared(p.position, position) >= kRemoveRadius * kRemoveRadius)
        {
            ++i;
            continue;
        }
        if (removedIds != nullptr)
            removedIds[removed] = p.propId;
        ++removed;
        p.removed = 1;
        for (uint32_t j = i; j + 1 < propCount; ++j)
            propOrder[j] = propOrder[j + 1];
        --propCount;
    }
    ReleaseAnsweredSlots();
    return removed;
}

uint32_t RoadblockManager::RemoveAllProps(uint32_t* removedIds)
{
    const uint32_t n = propCount;
    for (uint32_t i = 0; i < n; ++i)
    {
        RoadblockProp& p = props[propOrder[i]];
        if (removedIds != nullptr)
            removedIds[i] = p.propId;
        p.removed = 1;
    }
    propCount = 0;
    ReleaseAnsweredSlots();
    return n;
}

void RoadblockManager::ReleaseAnsweredSlots()
{
    for (RoadblockProp& p : props)
        if (p.inUse != 0 && p.removed != 0 && p.status.state != RequestStatus::kPending)
            p = RoadblockProp{};
}

bool RoadblockManager::IsRoadblockProp(uint32_t orderNumber) const
{
    if (propCount == 0)
        return false;
    const uint32_t first = props[propOrder[0]].propId;
    const uint32_t last = props[propOrder[propCount - 1]].propId;
    if (first <= last)
        return orderNumber >= first && orderNumber <= last;
    return orderNumber >= first || orderNumber <= last;
}
