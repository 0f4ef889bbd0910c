/*
 * Defines the byte layouts through which posters hand orders to the race-car module. A poster
 * fills the struct that belongs to an id, and the reader picks the struct by the id in the head,
 * because several structs share a layout and the car index does not sit at one fixed place. The
 * offset checks at the end hold both sides to the same bytes. The inbox averages 32 bytes a
 * command, less than a spawn takes, so its bytes can be a tighter limit than its count.
 */
#pragma once
#include <cstddef>
#include <cstdint>

#include "app/modules/module_command_header.h"
#include "app/modules/module_command_buffer.h"
#include "core/math/vector.h"

// The race-car module's inbox commands, shared by every poster. Each starts with its id and a
// zero word; a car is an index 0..7. Ids above 37 (and 13) are not commands.
namespace RaceCarCommands
{
// The numbers are written out because they travel in the command heads; renumbering one changes
// what an already agreed id means.
enum Id : uint32_t
{
    kSpawnVehicle = 0,
    kRemoveCar = 1,
    kChangeRaceCar = 2,
    kPlaceCarMoving = 3,
    kPlaceCarWithVelocity = 4,
    kSetCarPoseFromSamples = 5,
    kSetDriverCharacter = 6,
    kEnableLocalRaceCarRumble = 7,
    kReplaceCar = 8,
    kSetCarColour = 9,
    kNextCarColour = 10,
    kPlayCarImpact = 11,
    kSetSirenState = 12,
    kSetEngineState = 14,
    kSetCarControlFlag = 15,
    kSetHeadlightsState = 16,
    kReloadCarVehicle = 17,
    kResetCarDamageLevel = 18,
    kSetCarDamageLevel = 19,
    kSetBurstTyres = 20,
    kResetBurstTyres = 21,
    kStopCarSounds = 22,
    kSetVulnerableToWrecking = 23,
    kSetDriveState = 24,
    kSetRaceCarDamageAllowed = 25,
    kSetHardStopAllowed = 26,
    kSetRaceCarInvulnerable = 27,
    kExtendInvulnerability = 28,
    kSetToughness = 29,
    kSetSpoiler = 30,
    kSetAirBrake = 31,
    kSetVents = 32,
    kPlayCarImpactSound = 33,
    kStartPositionalSound = 34,
    kStopPositionalSound = 35,
    kPlayNextMetalSound = 36,
    kCameraTargetChanged = 37,
    // Equal to the highest id and has to move with it. A check against this bound alone still lets
    // the unused 13 through.
    kLastId = 37,
};

// Every command starts with the module command header; only the spawn carries a status reference,
// whose record the race-car module answers with the car taken (-1 none free) and state 3. The
// reference is a full pointer here, so the commands' own fields start at byte 16.
using Head = ModuleCommandHeader;

struct alignas(16) SpawnVehicleCommand
{
    Head head;
    uint32_t owner; // competitor handle, all bits set for none
    uint32_t vehicleId;
    uint32_t colourIndex;
    // Fills the fourth word after the head so that position starts at byte 32, on a 16-byte
    // boundary.
    uint32_t pad;
    KoMathVPU::Vector4 position;
    KoMathVPU::Vector4 forward;
    uint8_t engineOn;
    uint8_t streamVehicle;
    uint8_t placeNow;
};

// The aliases below are one and the same type, so the compiler cannot tell a removal from a
// repaint. The id in the head alone separates them.
struct CarCommand
{
    Head head;
    int32_t car;
};
using RemoveCarCommand = CarCommand;
using NextCarColourCommand = CarCommand;
using ReloadCarVehicleCommand = CarCommand;
using ResetCarDamageLevelCommand = CarCommand;
using ResetBurstTyresCommand = CarCommand;
using StopCarSoundsCommand = CarCommand;

// Car at 16, a word at 20.
struct CarWordCommand
{
    Head head;
    int32_t car;
    uint32_t value;
};
using SetDriverCharacterCommand = CarWordCommand;
using SetCarColourCommand = CarWordCommand;
using SetDriveStateCommand = CarWordCommand;

// Car at 16, a byte at 20.
struct CarByteCommand
{
    Head head;
    int32_t car;
    // Bytes 21 to 23 are padding without a set value, so this has to be read as a byte and not as
    // the word CarWordCommand has at the same offset.
    uint8_t value;
};
using SetEngineStateCommand = CarByteCommand;
using SetCarControlFlagCommand = CarByteCommand;
using SetVulnerableToWreckingCommand = CarByteCommand;
using SetRaceCarDamageAllowedCommand = CarByteCommand;
using SetHardStopAllowedCommand = CarByteCommand;

// Car at 16, a float at 20.
struct CarFloatCommand
{
    Head head;
    int32_t car;
    // Shares offset 20 with the word and byte forms, but the bits are a float: 1.0 read as a word
    // would be 0x3F800000.
    float value;
};
using SetToughnessCommand = CarFloatCommand;
using SetSpoilerCommand = CarFloatCommand;
using SetAirBrakeCommand = CarFloatCommand;
using SetVentsCommand = CarFloatCommand;

struct ChangeRaceCarCommand
{
    Head head;
    int32_t car;
    uint32_t vehicleId;
    uint8_t stream;
};

// The vectors come first here, so the car index is at byte 48 and not 16. Code that reads the car
// before looking at the id would pick up part of the position.
struct alignas(16) PlaceCarMovingCommand
{
    Head head;
    KoMathVPU::Vector4 position;
    KoMathVPU::Vector4 forward;
    int32_t car;
    float speed;
    uint8_t speedInMph;
    uint8_t placementFlag;
};

// Two compact poses (four rows each) and a vector the vehicle world is handed as it is.
struct alignas(16) SetCarPoseFromSamplesCommand
{
    Head head;
    KoMathVPU::Matrix44 earlier;
    KoMathVPU::Matrix44 later;
    KoMathVPU::Vector4 passed;
    int32_t car;
};

// The velocity direction at byte 48 is the placement's forward row: the two share their bytes.
struct alignas(16) PlaceCarWithVelocityCommand
{
    Head head;
    KoMathVPU::Matrix44 placement;
    int32_t car;
    float speed;
    uint8_t speedInMph;
    uint8_t placementFlag;

    // Row 2 lies at 16 + 2 * 16 = 48. The result refers into this command, so it is valid no
    // longer than the command's storage, and a change to the placement's row changes the direction
    // too.
    const KoMathVPU::Vector4& Direction() const { return placement.rows[2]; }
};

// Carries no car index, so the receiver has to find the local car by itself.
struct EnableLocalRaceCarRumbleCommand
{
    Head head;
    uint32_t flag;
};

// Unlike ChangeRaceCarCommand, the vehicle id and stream byte follow the vectors, at 64 and 68.
// The car and pad end at byte 24, and the vector's alignment carries position on to 32.
struct alignas(16) ReplaceCarCommand
{
    Head head;
    int32_t car;
    uint32_t pad;
    KoMathVPU::Vector4 position;
    KoMathVPU::Vector4 forward;
    uint32_t vehicleId;
    uint8_t stream;
};

struct alignas(16) PlayCarImpactCommand
{
    Head head;
    int32_t car;
    uint32_t pad;
    KoMathVPU::Vector4 impact;
    float strength;
};

// The two flags come before the car; the explicit pad bytes keep the index at 20.
struct SetSirenStateCommand
{
    Head head;
    uint8_t sirenOn;
    uint8_t secondSiren;
    uint8_t pad[2];
    int32_t car;
};

// State first, car second: the reverse of CarWordCommand. Filling one as the other would swap
// index and state without any size mismatch to reveal it.
struct SetHeadlightsStateCommand
{
    Head head;
    uint32_t state;
    int32_t car;
};

struct SetCarDamageLevelCommand
{
    Head head;
    int32_t car;
    float level;
    uint8_t spread;
};

// One byte per tyre; the count is taken no further than the bytes the command holds.
struct SetBurstTyresCommand
{
    static constexpr uint32_t kMaxTyres = 16;
    Head head;
    int32_t car;
    uint32_t count;
    // The bytes run from 24 to 40, so a count above 16 used unchecked would read past the command.
    uint8_t burst[kMaxTyres];
};

// The byte is at 16 and the car at 20, so this cannot be an alias of CarByteCommand, which has
// them the other way round.
struct SetRaceCarInvulnerableCommand
{
    Head head;
    uint8_t value;
    uint8_t pad[3];
    int32_t car;
};

// Seconds and car are in the opposite order to CarFloatCommand; read through that struct, the
// float's bits would become a car index.
struct ExtendInvulnerabilityCommand
{
    Head head;
    float seconds;
    int32_t car;
};

// Names no car: the sound's place comes with the command as a whole world matrix.
struct alignas(16) PlayCarImpactSoundCommand
{
    Head head;
    KoMathVPU::Matrix44 worldMatrix;
    KoMathVPU::Vector4 impulse;
    float level;
};

struct StartPositionalSoundCommand
{
    Head head;
    uint32_t soundId; // 0: nothing plays
    uint32_t parameter;
};

// Command 36 as game logic posts it, a matrix after the head; the module reads the head alone.
struct alignas(16) MatrixCommand
{
    Head head;
    KoMathVPU::Matrix44 matrix;
};

using StopPositionalSoundCommand = Head;
using PlayNextMetalSoundCommand = Head;

struct CameraTargetChangedCommand
{
    Head head;
    uint32_t target;
};

// The offsets below count from a 16-byte head, and the status reference at byte 8 fills its second
// half. A build with 4-byte pointers would fail here instead of shifting fields unnoticed.
static_assert(sizeof(Head) == 16);
static_assert(offsetof(SpawnVehicleCommand, head.status) == 8 && offsetof(SpawnVehicleCommand, owner) == 16);
static_assert(offsetof(SpawnVehicleCommand, vehicleId) == 20 &&
              offsetof(SpawnVehicleCommand, colourIndex) == 24);
static_assert(offsetof(SpawnVehicleCommand, position) == 32 && offsetof(SpawnVehicleCommand, forward) == 48);
static_assert(offsetof(SpawnVehicleCommand, engineOn) == 64 &&
              offsetof(SpawnVehicleCommand, streamVehicle) == 65);
static_assert(offsetof(SpawnVehicleCommand, placeNow) == 66);
static_assert(offsetof(CarCommand, car) == 16);
static_assert(offsetof(CarWordCommand, value) == 20 && offsetof(CarByteCommand, value) == 20);
static_assert(offsetof(CarFloatCommand, value) == 20);
static_assert(offsetof(ChangeRaceCarCommand, vehicleId) == 20 &&
              offsetof(ChangeRaceCarCommand, stream) == 24);
static_assert(offsetof(PlaceCarMovingCommand, position) == 16 &&
              offsetof(PlaceCarMovingCommand, forward) == 32);
static_assert(offsetof(PlaceCarMovingCommand, car) == 48 && offsetof(PlaceCarMovingCommand, speed) == 52);
static_assert(offsetof(PlaceCarMovingCommand, speedInMph) == 56 &&
              offsetof(PlaceCarMovingCommand, placementFlag) == 57);
static_assert(offsetof(SetCarPoseFromSamplesCommand, earlier) == 16 &&
              offsetof(SetCarPoseFromSamplesCommand, later) == 80);
static_assert(offsetof(SetCarPoseFromSamplesCommand, passed) == 144 &&
              offsetof(SetCarPoseFromSamplesCommand, car) == 160);
// Ties Direction to byte 48; a change to the matrix's row order or size would break the build
// here.
static_assert(offsetof(PlaceCarWithVelocityCommand, placement) == 16 &&
              offsetof(PlaceCarWithVelocityCommand, placement.rows[2]) == 48);
static_assert(offsetof(PlaceCarWithVelocityCommand, car) == 80 &&
              offsetof(PlaceCarWithVelocityCommand, speed) == 84);
static_assert(offsetof(PlaceCarWithVelocityCommand, speedInMph) == 88 &&
              offsetof(PlaceCarWithVelocityCommand, placementFlag) == 89);
static_assert(offsetof(EnableLocalRaceCarRumbleCommand, flag) == 16);
static_assert(offsetof(ReplaceCarCommand, car) == 16 && offsetof(ReplaceCarCommand, position) == 32);
static_assert(offsetof(ReplaceCarCommand, forward) == 48 && offsetof(ReplaceCarCommand, vehicleId) == 64);
static_assert(offsetof(ReplaceCarCommand, stream) == 68);
static_assert(offsetof(PlayCarImpactCommand, car) == 16 && offsetof(PlayCarImpactCommand, impact) == 32);
// The strength ends at byte 52 and the 16-byte alignment rounds the size up to 64.
static_assert(offsetof(PlayCarImpactCommand, strength) == 48 && sizeof(PlayCarImpactCommand) == 64);
static_assert(offsetof(SetSirenStateCommand, sirenOn) == 16 &&
              offsetof(SetSirenStateCommand, secondSiren) == 17);
static_assert(offsetof(SetSirenStateCommand, car) == 20);
static_assert(offsetof(SetHeadlightsStateCommand, state) == 16 &&
              offsetof(SetHeadlightsStateCommand, car) == 20);
static_assert(offsetof(SetCarDamageLevelCommand, level) == 20 &&
              offsetof(SetCarDamageLevelCommand, spread) == 24);
static_assert(offsetof(SetBurstTyresCommand, count) == 20 && offsetof(SetBurstTyresCommand, burst) == 24);
static_assert(offsetof(SetRaceCarInvulnerableCommand, value) == 16 &&
              offsetof(SetRaceCarInvulnerableCommand, car) == 20);
static_assert(offsetof(ExtendInvulnerabilityCommand, seconds) == 16 &&
              offsetof(ExtendInvulnerabilityCommand, car) == 20);
static_assert(offsetof(PlayCarImpactSoundCommand, worldMatrix) == 16);
static_assert(offsetof(PlayCarImpactSoundCommand, impulse) == 80 &&
              offsetof(PlayCarImpactSoundCommand, level) == 96);
static_assert(offsetof(StartPositionalSoundCommand, soundId) == 16 &&
              offsetof(StartPositionalSoundCommand, parameter) == 20);
static_assert(offsetof(CameraTargetChangedCommand, target) == 16);
// 16 for the head and 64 for the matrix leave no padding at the end.
static_assert(offsetof(MatrixCommand, matrix) == 16 && sizeof(MatrixCommand) == 80);
} // namespace RaceCarCommands

// The race-car module's inbox: 1024 commands in 32 KiB.
using RaceCarInbox = ModuleCommandBufferStorage<1024, 32768>;
