#pragma once
// The request messages of the online lobby: leave for the post-game screen (kind 28), the game's
// attributes (42), one player's attributes (43, PlayerAttributesRequest), the game's visibility
// (44) and its player capacity (45). Each starts with {kind, 0, request id}; none holds a pointer.
#include <cstdint>

#include "network/online_game_requests.h"

using LobbyRequestHeader = OnlineRequestHeader;
struct LobbyPostGameRequest
{
    LobbyRequestHeader header{28};
};
struct LobbyVisibilityRequest
{
    LobbyRequestHeader header{44};
    uint32_t visibility = 0;
};
struct LobbyCapacityRequest
{
    LobbyRequestHeader header{45};
    uint32_t count = 0;
    uint32_t spare = 0;
};
// The game attributes in the same named-value list a player's attributes travel in.
struct LobbySettingsRequest
{
    LobbyRequestHeader header{42};
    NamedValueList list{};
};
static_assert(sizeof(LobbyPostGameRequest) == 12 && sizeof(LobbyVisibilityRequest) == 16 &&
              sizeof(LobbyCapacityRequest) == 20 && sizeof(LobbySettingsRequest) == 536);
