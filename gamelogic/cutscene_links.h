#pragma once
// The cutscene manager's view of the game: what its link table asks of game logic and the
// modules around it (the flow's world flag, the clocks, the loader, the competitors, the camera,
// traffic and race-car commands).
#include "core/math/hermite_spline.h"
#include "racecar/car_controls.h"
#include "ui/viewmodels/managers/cutscene_manager.h"

struct GameLogicModuleData;

// Fills the module's cutscene manager's links and constructs it with the module's bindings.
void LinkCutscenes(GameLogicModuleData& module);
// A car actor's drive request written into a car's controls: throttle, brake, handbrake and
// nitrous, no steering, and the headlight request when the tracks ask for one.
void ApplyCutsceneDrive(const DovViewModels::CutsceneCarDrive& drive, CarControls& controls);

// The road a spline scene runs along: the AI road spline around the scene's start, read by
// distance from where the scene's stretch begins.
struct CutsceneRoad
{
    static constexpr int32_t kPoints = 256;
    static constexpr int32_t kTableEntries = 16;

    // `behind` metres back along the direction to `reach` metres ahead, cut to the road there is;
    // false (and no road) when the graph has no road near the start.
    bool Find(const KoMathVPU::Vector4& start, const KoMathVPU::Vector4& direction, float behind, float reach,
              float* length);
    // The point `distance` metres into the stretch; false without a road.
    bool Point(float distance, KoMathVPU::Vector4* out);

    SplineControlPoint points[kPoints] = {};
    float table[kTableEntries] = {};
    PathSpline spline;
    float from = 0.0f;
    float length = 0.0f;
    bool found = false;
};
