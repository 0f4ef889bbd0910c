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
    const uint32_t slot = count++;
    records[slot] = request;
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
