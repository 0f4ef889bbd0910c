/*
 * Answers request messages by posting results to the network module under the id found in the
 * message head. Player attributes take two steps: SetPlayerAttributes applies them and notes the
 * id in playerUpdates, and a later Update posts the success. Refusals are posted at once, as are
 * the failures of the stats and locker services, which share one handler.
 */
#include "network/network_services.h"

#include <cstring>

#include "network/network_module.h"
#include "network/online_game_requests.h"

namespace
{
// The caller must have checked that the message holds a whole head.
uint32_t RequestId(const void* message)
{
    NetworkRequestHead head{};
    std::memcpy(&head, message, sizeof head);
    return head.requestId;
}

void Answer(NetworkModule& module, uint32_t requestId, uint32_t code, int32_t extra)
{
    // The record repeats id, code and extra as its three words; an extra of -1 is stored as
    // 0xFFFFFFFF.
    const uint32_t record[3] = {requestId, code, uint32_t(extra)};
    module.PostResult(requestId, code, record, sizeof record, extra);
}
} // namespace

NetworkGameService::NetworkGameService()
{
    Reset();
}

void NetworkGameService::Reset()
{
    for (uint32_t& id : playerUpdates)
        id = kNoUpdate;
}

void NetworkGameService::SetPlayerAttributes(NetworkModule& module, const void* message, uint32_t size)
{
    if (message == nullptr || size < sizeof(PlayerAttributesRequest))
        return;
    PlayerAttributesRequest request;
    std::memcpy(static_cast<void*>(&request), message, sizeof request);
    const uint32_t id = request.header.requestId;
    if (module.hasCurrentGame == 0)
        return Answer(module, id, kNoGame, -1);
    const uint32_t player = request.player;
    // The range test comes first, so playerUpdates is not indexed with a slot number from outside.
    // Such a player falls through to the next check and gets kNoSuchPlayer.
    if (player < GamePlayerSlots::kSlots && playerUpdates[player] != kNoUpdate)
        return Answer(module, id, kUpdateRunning, -1); // "Already updating player attributes for this player"
    if (player >= GamePlayerSlots::kSlots || !module.playerSlots.HasPlayer(int32_t(player)) ||
        module.playerSlots.GetPlayerId(int32_t(player)) == 0)
        return Answer(module, id, kNoSuchPlayer, -1); // "Player not found"
    // The list comes from the sender: its count is bounded before any entry is read.
    const uint32_t count = request.list.count < NamedValueList::kEntries ? request.list.count : NamedValueList::kEntries;
    for (uint32_t i = 0; i < count; ++i)
    {
        char name[NamedValueList::kNameChars];
        std::memcpy(name, request.list.entries[i].name, sizeof name);
        // The sender's name may fill the field without a terminator; its last byte is given up for
        // one.
        name[sizeof name - 1] = 0;
        // The value text the game manager keeps: at most 19 characters.
        char value[20] = {};
        // An entry with an empty name or a value that does not render is skipped, and the rest
        // still apply.
        if (name[0] != 0 && request.list.Render(i, value, sizeof value))
            module.SetPlayerAttribute(int32_t(player), name, value);
    }
    // From here until Update answers, another request for this player gets kUpdateRunning.
    playerUpdates[player] = id;
}

void NetworkGameService::Update(NetworkModule& module)
{
    for (uint32_t& id : playerUpdates)
        if (id != kNoUpdate)
        {
            const uint32_t record[3] = {id, kSuccess, 0};
            // The id is freed only once its result has been posted, so a refused post keeps the
            // slot busy.
            if (!module.PostResult(id, kSuccess, record, sizeof record, 0))
                continue; // answered next time
            id = kNoUpdate;
        }
}

bool NetworkStatsService::HandlesKind(uint32_t kind)
{
    return kind == 56 || kind == 57 || kind == 58 || kind == 65;
}

void NetworkStatsService::HandleRequest(NetworkModule& module, const void* message, uint32_t size)
{
    if (message == nullptr || size < sizeof(NetworkRequestHead))
        return;
    // "Fenra is not initialised": no hub, so no report goes out.
    Answer(module, RequestId(message), 1, -1);
}

bool NetworkLockerService::HandlesKind(uint32_t kind)
{
    return kind >= 59 && kind <= 64;
}

void NetworkLockerService::HandleRequest(NetworkModule& module, const void* message, uint32_t size)
{
    NetworkStatsService::HandleRequest(module, message, size);
}
