#pragma once
// The car-select showroom's links to what game logic holds: the trigger module's state, and the
// background slot of the UI's feedback message sequences, in which the showroom plays its
// presentation (the running sequence, clearing what is pending, a start placed at the spawn
// transform, and the triggers the running sequence has raised); and the resources it asks the
// loader for: the screen's data record, the tier picture bundle, the tier's pictures and the
// showroom car's colour pictures; the camera it places round the car and the report it sends.
#include "gamelogic/car_select_showroom_requests.h"
#include "ui/viewmodels/car_select_view_model.h"

struct GameLogicModuleData;

// The slot the showroom plays in ("BACKGROUND").
constexpr unsigned kShowroomSequenceSlot = 4;
// The camera mode the showroom reads while the camera module has no current behaviour.
constexpr uint32_t kNoCameraBehaviour = 0xFFFFFFFFu;

void LinkShowroomSequences(GameLogicModuleData& module);
// The data record, its spawn triggers and repeat flag, the tier bundle, the pictures.
void LinkShowroomResources(GameLogicModuleData& module);
// The camera module's current behaviour, the scripted placement round the showroom car (camera
// command 7) and the selection's telemetry event.
void LinkShowroomCamera(GameLogicModuleData& module);
// The car-select view model's presentation: its lists, read from the screen's data record, the
// camera's and the idle places beside the spawn, and the clock its random ring is reseeded from.
void LinkCarSelectSequences(GameLogicModuleData& module, DovViewModels::CarSelectViewModel::Links& links);
// The car-select view model's loaded pictures.
void LinkCarSelectPictures(GameLogicModuleData& module, DovViewModels::CarSelectViewModel::Links& links);
