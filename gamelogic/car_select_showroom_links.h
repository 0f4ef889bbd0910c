#pragma once
// The car-select showroom's links to what game logic holds: the trigger module's state, and the
// background slot of the UI's feedback message sequences, in which the showroom plays its
// presentation (the running sequence, clearing what is pending, a start placed at the spawn
// transform, and the triggers the running sequence has raised).
struct GameLogicModuleData;

// The slot the showroom plays in ("BACKGROUND").
constexpr unsigned kShowroomSequenceSlot = 4;

void LinkShowroomSequences(GameLogicModuleData& module);
