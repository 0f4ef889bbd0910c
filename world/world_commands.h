#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math/vector.h"
#include "resource/loader/resource_handle.h"

// The commands of the world inbox. Each begins with {u32 id, u32 0}; the payload follows at byte
// 8. Pointers are 8 bytes here, so a command's reply pointer sits in room its layout leaves
// free, and the name pointer of command 8 makes that command 16 bytes. Posters and the world
// share these structs.
enum WorldCommandId : uint32_t
{
    kWorldLoadZoneBundle = 1,
    kWorldCreateEntity = 2,
    kWorldDestroyEntity = 3,
    kWorldMoveEntity = 4,
    kWorldFixedFocus = 5,
    kWorldCameraFocus = 6,
    kWorldReload = 7,
    kWorldSetName = 8,
    kWorldSetTimeOfDay = 9,
    kWorldNoEffect10 = 10,
    kWorldStopVoices = 11,
    kWorldActivateComponents = 12,
    kWorldDeactivateComponents = 13,
    kWorldAddChevron = 14,
    kWorldRemoveChevrons = 15,
    kWorldChevronShaderVectors = 16,
    kWorldNoEffect17 = 17,
    kWorldNoEffect18 = 18,
    kWorldForceBody = 19,
    kWorldRebuildZoneEntities = 20,
    kWorldFirstExecuted = 2,
    kWorldLastExecuted = 20,
};

// What a poster waits on: state 2 pending, 3 done, with a 64-bit value at byte 8.
struct WorldReplyRecord
{
    static constexpr uint32_t kPending = 2;
    static constexpr uint32_t kDone = 3;
    uint32_t state;
    uint32_t unused;
    int64_t value;
};
static_assert(offsetof(WorldReplyRecord, value) == 8);

// The head of every world command: the id, then the word that held the reply pointer (0 here:
// replies travel in each command's own 8-byte field).
struct WorldModuleCommand
{
    uint32_t id;
    uint32_t zero;
};
static_assert(sizeof(WorldModuleCommand) == 8);

// Built but skipped by the inbox.
struct WorldLoadZoneBundleCommand
{
    WorldModuleCommand head{kWorldLoadZoneBundle, 0};
    char bundleName[128] = "test.bndl";
    char zoneName[32] = "worldzone1";
};
static_assert(sizeof(WorldLoadZoneBundleCommand) == 168 &&
              offsetof(WorldLoadZoneBundleCommand, zoneName) == 136);

struct WorldCreateEntityCommand
{
    WorldModuleCommand head{kWorldCreateEntity, 0};
    DovResource::THandle definition;
    uint32_t key = 0;
    uint8_t keyBlock[12] = {};
    KoMathVPU::Matrix44 transform = {};
    KoMathVPU::Vector4 velocity = {0.0f, 0.0f, 0.0f, 0.0f};
    uint32_t physicsWord = 0;
    uint32_t collisionKind = 0;
    WorldReplyRecord* reply = nullptr;
};
static_assert(sizeof(WorldCreateEntityCommand) == 128 &&
              offsetof(WorldCreateEntityCommand, definition) == 8 &&
              offsetof(WorldCreateEntityCommand, key) == 16 &&
              offsetof(WorldCreateEntityCommand, transform) == 32 &&
              offsetof(WorldCreateEntityCommand, velocity) == 96 &&
              offsetof(WorldCreateEntityCommand, physicsWord) == 112 &&
              offsetof(WorldCreateEntityCommand, collisionKind) == 116);

struct WorldDestroyEntityCommand
{
    WorldModuleCommand head{kWorldDestroyEntity, 0};
    uint32_t key = 0;
    uint32_t flags = 0;
};
static_assert(sizeof(WorldDestroyEntityCommand) == 16);

struct WorldMoveEntityCommand
{
    WorldModuleCommand head{kWorldMoveEntity, 0};
    uint32_t key = 0;
    uint32_t unused = 0;
    KoMathVPU::Matrix44 transform = {};
};
static_assert(sizeof(WorldMoveEntityCommand) == 80 && offsetof(WorldMoveEntityCommand, transform) == 16);

struct WorldFixedFocusCommand
{
    WorldModuleCommand head{kWorldFixedFocus, 0};
    uint8_t unused[8] = {};
    KoMathVPU::Vector4 position = {0.0f, 0.0f, 0.0f, 0.0f};
    KoMathVPU::Vector4 direction = {0.0f, 0.0f, 0.0f, 0.0f};
};
static_assert(sizeof(WorldFixedFocusCommand) == 48 && offsetof(WorldFixedFocusCommand, position) == 16 &&
              offsetof(WorldFixedFocusCommand, direction) == 32);

// Commands 6, 7, 11 and 20 carry nothing but their head.
struct WorldPlainCommand
{
    WorldModuleCommand head;
};
static_assert(sizeof(WorldPlainCommand) == 8);

struct WorldSetNameCommand
{
    WorldModuleCommand head{kWorldSetName, 0};
    const char* name = nullptr;
};
static_assert(offsetof(WorldSetNameCommand, name) == 8);

struct WorldSetTimeOfDayCommand
{
    WorldModuleCommand head{kWorldSetTimeOfDay, 0};
    uint8_t flag = 0;
};
static_assert(sizeof(WorldSetTimeOfDayCommand) == 12);

struct WorldComponentsCommand
{
    WorldModuleCommand head{kWorldActivateComponents, 0};
    uint32_t key = 0;
    uint32_t typeWord = 0;
};
static_assert(sizeof(WorldComponentsCommand) == 16);

struct WorldAddChevronCommand
{
    WorldModuleCommand head{kWorldAddChevron, 0};
    uint8_t unused[8] = {};
    uint8_t record[160] = {};
};
static_assert(sizeof(WorldAddChevronCommand) == 176 && offsetof(WorldAddChevronCommand, record) == 16);

struct WorldRemoveChevronsCommand
{
    WorldModuleCommand head{kWorldRemoveChevrons, 0};
    int32_t kind = -1;
};
static_assert(sizeof(WorldRemoveChevronsCommand) == 12);

struct WorldChevronShaderVectorsCommand
{
    WorldModuleCommand head{kWorldChevronShaderVectors, 0};
    uint8_t unused[8] = {};
    KoMathVPU::Vector4 vectors[2] = {};
};
static_assert(sizeof(WorldChevronShaderVectorsCommand) == 48 &&
              offsetof(WorldChevronShaderVectorsCommand, vectors) == 16);

struct WorldForceBodyCommand
{
    WorldModuleCommand head{kWorldForceBody, 0};
    uint32_t key = 0;
};
static_assert(sizeof(WorldForceBodyCommand) == 12);
