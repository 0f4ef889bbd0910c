#pragma once
#include "flow/behaviours/flow_online_links.h"

class GameLogicModule;

// Fills in what the flow's car-select, car-choice, invite and browser-input states ask of game
// logic: the car-select screen's tier strip, the new car unlocks and the unlock on show, the
// selected event and its side, the lobby's car-choice time and flags, the local competitor's
// side, the invite target, the game browser's pending join and the page runner's command link.
// A null module fills nothing: the caller starts from an empty table.
void InstallFlowChoiceLinks(FlowOnlineLinks& links, GameLogicModule* module);
