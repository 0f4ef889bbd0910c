#pragma once
// The game flow's bundle, which every run needs: without it the game has nothing to run. The
// process entry looks for it before it starts, and game logic says the same when its load fails.
namespace GameFlowData
{
inline constexpr const char* kBundlePath = "GAMELOGIC\\HSMDATA.BNDL";
inline constexpr const char* kMissingTitle = "No game data";
inline constexpr const char* kMissingText =
    "The game flow \"GAMELOGIC/HSMDATA.BNDL\" cannot be loaded: the game runs in the folder it is started "
    "from, which must hold its data (scripts/run uses the test world when it has none).";
} // namespace GameFlowData
