#include "gamelogic/game_logic_managers.h"

#include "player/save/profile_database.h"

#include "network/network_message.h"

