#pragma once

struct OnlineSessionLinks;

// What the online session reads above the network module: the player module's network-player
// word of each game player index, and the system module's frame time times its time scale, both
// through the modules' published handles (nothing before they are published).
void InstallNetworkLinks(OnlineSessionLinks& links);
