#include "gamelogic/game_logic_managers.h"

#include "network/network_message.h"

void CarSelectManager::HandleMessage(NetworkMessage& message)
{
    Record("HandleMessage", message.GetMessageId());
}

void LobbyManager::HandleMessage(NetworkMessage& message)
{
    Record("HandleMessage", message.GetMessageId());
}

void TargetCheckpoint::HandleMessage(NetworkMessage& message)
{
    Record("HandleMessage", message.GetMessageId());
}
