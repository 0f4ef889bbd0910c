#pragma once
#include <cstddef>
#include <cstdint>

#include "app/modules/module_command_header.h"
#include "core/math/vector.h"
#include "resource/loader/resource_handle.h"

// The commands of the world inbox. Each begins with the module command header; only command 2
// carries a status reference. Pointers are 8 bytes here, so the header is 16 bytes and the
// payload follows at byte 16. Posters and the world share these structs.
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

// What a poster of command 2 waits on: state 2 while pending, 3 once done, with the entity id
// (-1 none made) as the result.
inline constexpr uint32_t kWorldRequestPending = 2;

// The entity-request tag every creator of world entities draws from: 1 to 1023, then 1 again.
inline uint32_t NextEntityTag()
{
    static uint32_t last = 0;
    last = last >= 1023 ? 1 : last + 1;
    return last;
}

// Built but skipped by the inbox.
struct WorldLoadZoneBundleCommand
{
    ModuleCommandHeader head{kWorldLoadZoneBundle, nullptr};
    char bundleName[128] = "test.bndl";
    char zoneName[32] = "worldzone1";
};
static_assert(sizeof(WorldLoadZoneBundleCommand) == 176 &&
              offsetof(WorldLoadZoneBundleCommand, bundleName) == 16 &&
              offsetof(WorldLoadZoneBundleCommand, zoneName) == 144);

// The one command with a status reference: the poster learns the new entity's id (-1 for none).
struct WorldCreateEntityCommand
{
    ModuleCommandHeader head{kWorldCreateEntity, nullptr};
    DovResource::THandle definition;
    uint32_t key = 0;
    uint8_t keyBlock[12] = {};
    KoMathVPU::Matrix44 transform = {};
    KoMathVPU::Vector4 velocity = {0.0f, 0.0f, 0.0f, 0.0f};
    uint32_t physicsWord = 0;
    uint32_t collisionKind = 0;
};
static_assert(sizeof(WorldCreateEntityCommand) == 144 &&
              offsetof(WorldCreateEntityCommand, definition) == 16 &&
              offsetof(WorldCreateEntityCommand, key) == 24 &&
              offsetof(WorldCreateEntityCommand, transform) == 48 &&
              offsetof(WorldCreateEntityCommand, velocity) == 112 &&
              offsetof(WorldCreateEntityCommand, physicsWord) == 128 &&
              offsetof(WorldCreateEntityCommand, collisionKind) == 132);

struct WorldDestroyEntityCommand
{
    ModuleCommandHeader head{kWorldDestroyEntity, nullptr};
    uint32_t key = 0;
    uint32_t flags = 0;
};
static_assert(sizeof(WorldDestroyEntityCommand) == 24 && offsetof(WorldDestroyEntityCommand, key) == 16 &&
              offsetof(WorldDestroyEntityCommand, flags) == 20);

struct WorldMoveEntityCommand
{
    ModuleCommandHeader head{kWorldMoveEntity, nullptr};
    uint32_t key = 0;
    uint32_t unused = 0;
    KoMathVPU::Matrix44 transform = {};
};
static_assert(sizeof(WorldMoveEntityCommand) == 96 && offsetof(WorldMoveEntityCommand, key) == 16 &&
              offsetof(WorldMoveEntityCommand, transform) == 32);

struct WorldFixedFocusCommand
{
    ModuleCommandHeader head{kWorldFixedFocus, nullptr};
    KoMathVPU::Vector4 position = {0.0f, 0.0f, 0.0f, 0.0f};
    KoMathVPU::Vector4 direction = {0.0f, 0.0f, 0.0f, 0.0f};
};
static_assert(sizeof(WorldFixedFocusCommand) == 48 && offsetof(WorldFixedFocusCommand, position) == 16 &&
              offsetof(WorldFixedFocusCommand, direction) == 32);

// Commands 6, 7, 11 and 20 carry nothing but their head.
struct WorldPlainCommand
{
    ModuleCommandHeader head;
};
static_assert(sizeof(WorldPlainCommand) == 16);

struct WorldSetNameCommand
{
    ModuleCommandHeader head{kWorldSetName, nullptr};
    const char* name = nullptr;
};
static_assert(sizeof(WorldSetNameCommand) == 24 && offsetof(WorldSetNameCommand, name) == 16);

struct WorldSetTimeOfDayCommand
{
    ModuleCommandHeader head{kWorldSetTimeOfDay, nullptr};
    uint8_t flag = 0;
};
static_assert(offsetof(WorldSetTimeOfDayCommand, flag) == 16);

struct WorldComponentsCommand
{
    ModuleCommandHeader head{kWorldActivateComponents, nullptr};
    uint32_t key = 0;
    uint32_t typeWord = 0;
};
static_assert(sizeof(WorldComponentsCommand) == 24 && offsetof(WorldComponentsCommand, key) == 16 &&
              offsetof(WorldComponentsCommand, typeWord) == 20);

struct WorldAddChevronCommand
{
    ModuleCommandHeader head{kWorldAddChevron, nullptr};
    uint8_t record[160] = {};
};
static_assert(sizeof(WorldAddChevronCommand) == 176 && offsetof(WorldAddChevronCommand, record) == 16);

struct WorldRemoveChevronsCommand
{
    ModuleCommandHeader head{kWorldRemoveChevrons, nullptr};
    int32_t kind = -1;
};
static_assert(offsetof(WorldRemoveChevronsCommand, kind) == 16);

struct WorldChevronShaderVectorsCommand
{
    ModuleCommandHeader head{kWorldChevronShaderVectors, nullptr};
    KoMathVPU::Vector4 vectors[2] = {};
};
static_assert(sizeof(WorldChevronShaderVectorsCommand) == 48 &&
              offsetof(WorldChevronShaderVectorsCommand, vectors) == 16);

struct WorldForceBodyCommand
{
    ModuleCommandHeader head{kWorldForceBody, nullptr};
    uint32_t key = 0;
};
static_assert(offsetof(WorldForceBodyCommand, key) == 16);
