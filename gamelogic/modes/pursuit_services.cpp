#include "gamelogic/modes/pursuit_services.h"

#include "gamelogic/game_logic_module.h"
#include "network/network_message.h"

void PursuitServiceBase::HandleMessage(NetworkMessage& message)
{
    Record("HandleMessage", message.GetMessageId());
    message.handled = 1;
}
