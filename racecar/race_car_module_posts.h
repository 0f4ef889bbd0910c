#pragma once
#include <cstddef>
#include <cstdint>

// GameLogic command 4 (the owner's car is ready) is the game-logic inbox's ChangeCompetitorCar.
#include "gamelogic/game_logic_commands.h"

// Commands the race cars post to the character, game-logic and camera modules, defined once.
namespace RaceCarPosts
{
// Character command 0: seat a driver of this kind in the car.
struct SeatDriverCommand
{
    static constexpr uint32_t kSirenEquippedDriver = 283199;
    static constexpr uint32_t kDriver = 117042;
    uint32_t id = 0;
    uint32_t zero = 0;
    uint32_t kind = 0;
    uint32_t unused = 0;
    int32_t car = -1;
    uint32_t pad = 0;
};
static_assert(sizeof(SeatDriverCommand) == 24 && offsetof(SeatDriverCommand, kind) == 8 &&
              offsetof(SeatDriverCommand, car) == 16);

// Character command 1: the car's driver leaves; the character module's own 12-byte form.
struct ReleaseDriverCommand
{
    uint32_t id = 1;
    uint32_t zero = 0;
    int32_t car = -1;
};
static_assert(sizeof(ReleaseDriverCommand) == 12 && offsetof(ReleaseDriverCommand, car) == 8);

// Camera command 1: the camera follows the local car to where it was put back.
struct CameraCarResetCommand
{
    uint32_t id = 1;
    uint32_t zero = 0;
    uint32_t value = 0;
};
static_assert(sizeof(CameraCarResetCommand) == 12);
} // namespace RaceCarPosts
