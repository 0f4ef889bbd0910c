#include "network/network_module.h"
#include "network/online_game_requests.h"

namespace
{
bool FileResult(void* context, const void* record, uint32_t size)
{
    auto* module = static_cast<NetworkModule*>(context);
    uint32_t words[4] = {};
    std::memcpy(words, record, size < sizeof words ? size : sizeof words);
    return module->PostResult(words[0], words[1], record, size, int32_t(words[2]));
}
} // namespace

void NetworkModule::DeliverResults()
{
    httpRequests.Update(FileResult, this);
    gameService.Update(*this);
}

void NetworkModule::DispatchRequests(NetworkModuleInput& input)
{
    ModuleCommandBuffer& requests = input.requests;
    for (int32_t i = 0; i < requests.GetCount(); ++i)
    {
        const RecordEntry& entry = requests.GetEntry(i);
        uint32_t kind = 0;
        if (entry.data == nullptr || entry.size < sizeof(NetworkRequestHead))
            continue;
        std::memcpy(&kind, entry.data, sizeof kind);
        if (HttpRequestManager::HandlesKind(kind))
        {
            if (!httpRequests.IsReady())
                httpRequests.Init(); // the first request, or one after a shutdown
            httpRequests.StartRequest(entry.data, entry.size);
        }
        else if (kind == kSetPlayerAttributesRequest)
            gameService.SetPlayerAttributes(*this, entry.data, entry.size);
        else if (NetworkStatsService::HandlesKind(kind))
            NetworkStatsService::HandleRequest(*this, entry.data, entry.size);
        else if (NetworkLockerService::HandlesKind(kind))
            NetworkLockerService::HandleRequest(*this, entry.data, entry.size);
    }
    requests.list.Reset();
    // No service here abandons an operation: cancelled requests still end through their results.
    input.cancelCount = 0;
}
