#include "network/services/game_service.h"

#include <cstring>
#include <iterator>

#include "network/online_game_requests.h"
#include "network/request_router.h"

namespace
{
constexpr uint32_t kGameKinds[] = {21, 22, 23, 24, 25, 26, 27, 28, 40, 42, 43, 44, 45, 47, 48};
} // namespace

GameService::GameService()
{
    for (uint32_t& id : playerUpdates)
        id = kNoUpdate;
}

void GameService::RegisterTypes(RequestRouter& router)
{
    for (const uint32_t kind : kGameKinds)
        router.RegisterType(kind, this);
}

void GameService::Answer(uint32_t requestId, uint32_t code, int32_t extra)
{
    const uint32_t record[3] = {requestId, code, uint32_t(extra)};
    pending.CompleteWithResult12(record, "");
}

void GameService::HandleRequest(const void* message, uint32_t size)
{
    uint32_t kind = 0;
    if (message == nullptr || size < sizeof(NetworkRequestHead))
        return;
    std::memcpy(&kind, message, sizeof kind);
    if (kind != kSetPlayerAttributesRequest || size < sizeof(PlayerAttributesRequest))
        return;
    PlayerAttributesRequest request;
    std::memcpy(static_cast<void*>(&request), message, sizeof request);
    const uint32_t id = request.header.requestId;
    if (!pending.Acquire(kind, id))
        return;
    if (m_game.hasCurrentGame == 0)
        return Answer(id, kNoGame, -1);
    const uint32_t player = request.player;
    if (player < GamePlayerSlots::kSlots && playerUpdates[player] != kNoUpdate)
        return Answer(id, kUpdateRunning, -1); // "Already updating player attributes for this player"
    if (player >= GamePlayerSlots::kSlots || !playerSlots.HasPlayer(int32_t(player)) ||
        playerSlots.GetPlayerId(int32_t(player)) == 0)
        return Answer(id, kNoSuchPlayer, -1); // "Player not found"
    // The list comes from the sender: its count is bounded before any entry is read.
    const uint32_t count = request.list.count < NamedValueList::kEntries ? request.list.count : NamedValueList::kEntries;
    for (uint32_t i = 0; i < count; ++i)
    {
        char name[NamedValueList::kNameChars];
        std::memcpy(name, request.list.entries[i].name, sizeof name);
        name[sizeof name - 1] = 0;
        // The value text the game manager keeps: at most 19 characters.
        char value[20] = {};
        if (name[0] != 0 && request.list.Render(i, value, sizeof value))
            SetPlayerAttribute(int32_t(player), name, value);
    }
    playerUpdates[player] = id;
}

void GameService::EarlyUpdate(NetworkMessageChannels& channels)
{
    playerSlots.EarlyUpdate(channels);
    for (uint32_t& id : playerUpdates)
        if (id != kNoUpdate)
        {
            Answer(id, kSuccess, 0);
            id = kNoUpdate;
        }
}

void GameService::LateUpdate(const RecordList& outgoing, const NetworkMessageChannels& channels, uint64_t muteMask,
                             uint64_t unmuteMask)
{
    playerSlots.LateUpdate(outgoing, channels);
    playerSlots.ApplyVoiceMasks(muteMask, unmuteMask);
    for (uint8_t& flag : frameFlags)
        flag = 0;
}

void GameService::Release()
{
    pending.Reset();
    for (uint32_t& id : playerUpdates)
        id = kNoUpdate;
    m_game = CurrentGame{};
    for (Attribute& a : m_gameAttributes)
        a = Attribute{};
    for (auto& row : m_playerAttributes)
        for (Attribute& a : row)
            a = Attribute{};
}

const char* GameService::FindPlayerAttribute(int32_t player, const char* name) const
{
    return player >= 0 && uint32_t(player) < GamePlayerSlots::kSlots
               ? FindAttribute(m_playerAttributes[player], kPlayerAttributes, name)
               : nullptr;
}

bool GameService::SetPlayerAttribute(int32_t player, const char* name, const char* value)
{
    return player >= 0 && uint32_t(player) < GamePlayerSlots::kSlots &&
           SetAttribute(m_playerAttributes[player], kPlayerAttributes, name, value);
}

const char* GameService::FindAttribute(const Attribute* table, uint32_t count, const char* name)
{
    for (uint32_t i = 0; name != nullptr && i < count; ++i)
        if (table[i].name[0] != 0 && std::strcmp(table[i].name, name) == 0)
            return table[i].value;
    return nullptr;
}

bool GameService::SetAttribute(Attribute* table, uint32_t count, const char* name, const char* value)
{
    if (name == nullptr || value == nullptr)
        return false;
    Attribute* free = nullptr;
    for (uint32_t i = 0; i < count; ++i)
    {
        Attribute& a = table[i];
        if (a.name[0] != 0 && std::strncmp(a.name, name, a.kNameChars - 1) == 0)
            free = &a;
        else if (a.name[0] == 0 && free == nullptr)
            free = &a;
    }
    if (free == nullptr)
        return false;
    // Each field is cut to its room, terminated and zero to its end.
    std::memset(free->name, 0, sizeof free->name);
    std::memcpy(free->name, name, strnlen(name, free->kNameChars - 1));
    std::memset(free->value, 0, sizeof free->value);
    std::memcpy(free->value, value, strnlen(value, free->kValueChars - 1));
    return true;
}
