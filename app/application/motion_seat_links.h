#pragma once

struct MotionSeatSources;
class GameApplication;

// The motion-seat feed's view of the game: the event and race tests, the cutscene of the local
// player's competitor and the local player's car from the race cars and the vehicle world.
void InstallMotionSeatLinks(MotionSeatSources& sources, GameApplication& app);
