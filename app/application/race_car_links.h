#pragma once
#include "racecar/race_car_links.h"

// Fills in what the race cars read of the game flow, game logic, the vehicle world and the
// scene's results. Entries whose owners have nothing to answer yet stay empty.
void InstallRaceCarLinks(RaceCarLinks& links, const VX::Scene::SceneOutput* sceneOutput);
// The online exchange's entries: players, competitors, the update recipient and distance bands,
// and the vehicle world's network states. Called by InstallRaceCarLinks.
void InstallRaceCarOnlineLinks(RaceCarLinks& links);

class VehicleAssetStreamer;
// The streamer behind the race cars' asset links; InstallRaceCarLinks constructs it afresh.
VehicleAssetStreamer& GetRaceCarAssetStreamer();
