#pragma once

struct ForceFeedbackSources;
class GameApplication;

// The controller output's sources: the UI's rumble player, the race cars' three players and their
// four car values.
void InstallForceFeedbackLinks(ForceFeedbackSources& sources, GameApplication& app);
