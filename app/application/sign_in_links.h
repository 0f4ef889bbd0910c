#pragma once
#include "flow/behaviours/flow_online_links.h"

class GameLogicModule;

// Fills in what the flow's sign-in screens and account operations ask of the game: the sign-in
// view model's screens and controls and its parameters, the remembered account, the system
// module's virtual keyboard, the screens' list bundles and their error records, and the network
// module's answers about the signed-in account. A null module leaves them empty.
void InstallSignInLinks(FlowOnlineLinks& links, GameLogicModule* module);
