#pragma once
#include <cstddef>
#include <cstdint>

#include "app/modules/module_command_buffer.h"
#include "app/modules/module_command_header.h"
#include "app/modules/module_stand_in.h"
#include "core/math/vector.h"
#include "core/text/fixed_string.h"
#include "resource/loader/resource_handle.h"

// What the render step hands the render interface of the main camera.
struct CameraViewRecord
{
    float viewMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float fieldOfView = 0.0f;
};

// Least version of the camera module's lifecycle and the two values the render step reads.
class CameraEntityModule : public ModuleStandIn
{
public:
    CameraEntityModule() : ModuleStandIn("CameraEntity", 2) {}

    void Initialise()
    {
        Log("Initialise");
        state = 0;
        renderValue = 0.0f;
    }
    bool Prepare() { return StandInPrepare(); }
    void Update() { Log("Update"); }
    void PostUpdate() { Log("PostUpdate"); }
    bool Shutdown() { return StandInShutdown(); }
    void Release() { Log("Release"); }

    float renderValue = 0.0f;
    CameraViewRecord viewRecord;
    // The current camera's place, which world streaming can follow; set by whoever drives it.
    KoMathVPU::Vector4 position = {0.0f, 0.0f, 0.0f, 1.0f};
    KoMathVPU::Vector4 direction = {0.0f, 0.0f, 1.0f, 0.0f};
    // The blend weight of the active player camera's pose; game logic slows the simulation to it.
    float activePoseBlendWeight = 1.0f;
};

// The camera module's published handle.
struct CameraEntityModuleState : ModuleHandle
{
    using ModuleHandle::ModuleHandle;
    CameraEntityModule* GetModule() const { return Module<CameraEntityModule>(); }
    const KoMathVPU::Vector4* GetCameraPosition() const { return module ? &GetModule()->position : nullptr; }
    const KoMathVPU::Vector4* GetCameraDirection() const { return module ? &GetModule()->direction : nullptr; }
};

using CameraEntityInbox = ModuleCommandBufferStorage<8, 4096>;

// The camera module's inbox commands. Each addresses one player camera, in the word after the
// head.
enum CameraCommandId : uint32_t
{
    kCameraSetViewMode = 0,
    kCameraSnapBehindCar = 1,
    kCameraTransition = 2,
    kCameraSetTransitionLocation = 3,
    kCameraTak = 4,
    kCameraUseBound = 5,
    kCameraReturn = 6,
    kCameraUseCarSelect = 7,
    kCameraReturnToo = 8,
    kCameraStartSequence = 9,
    kCameraEndSequence = 10,
    kCameraPhoto = 11,
    kCameraOverhead = 12,
    kCameraFinishLine = 13,
    kCameraFov = 14,
    kCameraTakeContext = 15,
    kCameraTakeList = 16,
};

// A place to look from: position, the unit direction to look along, and whether it is given.
struct CameraLocation
{
    KoMathVPU::Vector4 position;
    KoMathVPU::Vector4 direction;
    uint8_t present;
};

// 1, 6, 8 and 10: the player alone.
struct CameraPlayerCommand
{
    ModuleCommandHeader header;
    uint32_t player;
};

// 0: the driving view, -1 none or 0..2.
struct CameraViewModeCommand
{
    ModuleCommandHeader header;
    uint32_t player;
    int32_t viewMode;
};

// 2: a blend from location A (or the current camera) to location B (or the return camera).
struct alignas(16) CameraTransitionCommand
{
    ModuleCommandHeader header;
    uint32_t player;
    CameraLocation from;
    CameraLocation to;
    float duration;
    uint32_t mode;
};

// 3: the running blend's end moves.
struct alignas(16) CameraTransitionLocationCommand
{
    ModuleCommandHeader header;
    uint32_t player;
    CameraLocation location;
};

// 4: the authored camera on (start 1 with a take), paused (start 1, take 0) or off (start 0).
struct CameraTakCommand
{
    ModuleCommandHeader header;
    uint32_t player;
    uint8_t start;
    uint32_t take;
    uint8_t timeFrozen;
    uint8_t avoidance;
};

// 5: the bound camera from a camera data record and two binding paths (empty: the record's).
struct CameraBoundCommand
{
    ModuleCommandHeader header;
    uint32_t player;
    DovResource::THandle cameraData;
    FixedStringN<256> positionPath;
    FixedStringN<256> targetPath;
    uint8_t first;
    uint8_t second;
};

// 7: the car-select camera with its two binding paths and a word.
struct CameraCarSelectCommand
{
    ModuleCommandHeader header;
    uint32_t player;
    FixedStringN<256> cameraPath;
    FixedStringN<256> spawnPath;
    uint32_t word;
};

// 9: a camera sequence from its data.
struct CameraSequenceCommand
{
    ModuleCommandHeader header;
    uint32_t player;
    DovResource::THandle sequence;
};

// 11 (photo) and 12 (overhead): a flag.
struct CameraFlagCommand
{
    ModuleCommandHeader header;
    uint32_t player;
    uint8_t on;
};

// 13: the finish-line camera at a trigger.
struct CameraFinishLineCommand
{
    ModuleCommandHeader header;
    uint32_t player;
    uint32_t trigger;
    uint8_t on;
};

// 14: the field-of-view override (degrees).
struct CameraFovCommand
{
    ModuleCommandHeader header;
    uint32_t player;
    uint8_t on;
    float fieldOfView;
};

// 15: the take context the authored camera takes.
struct CameraTakeContextCommand
{
    ModuleCommandHeader header;
    uint32_t player;
    void* takeContext;
};

// 16: the authored camera's whole take list, built by its caller.
struct CameraTakeEntry
{
    uint8_t data[56];
    uint8_t flag;
    uint8_t pad[3];
};
struct CameraTakeListCommand
{
    static constexpr uint32_t kEntries = 64;
    ModuleCommandHeader header;
    uint32_t player;
    CameraTakeEntry entries[kEntries];
    int32_t count;
};

static_assert(sizeof(CameraLocation) == 48 && offsetof(CameraLocation, present) == 32);
static_assert(offsetof(CameraPlayerCommand, player) == 16 && offsetof(CameraViewModeCommand, viewMode) == 20);
static_assert(offsetof(CameraTransitionCommand, from) == 32 && offsetof(CameraTransitionCommand, to) == 80 &&
              offsetof(CameraTransitionCommand, duration) == 128 && offsetof(CameraTransitionCommand, mode) == 132);
static_assert(offsetof(CameraTransitionLocationCommand, location) == 32);
static_assert(offsetof(CameraTakCommand, start) == 20 && offsetof(CameraTakCommand, take) == 24 &&
              offsetof(CameraTakCommand, timeFrozen) == 28 && offsetof(CameraTakCommand, avoidance) == 29);
// The two commands with binding paths are not standard layout (the paths are FixedStrings):
// their offsets are checked by the tests.
static_assert(offsetof(CameraSequenceCommand, sequence) == 20);
static_assert(offsetof(CameraFlagCommand, on) == 20 && offsetof(CameraFinishLineCommand, on) == 24);
static_assert(offsetof(CameraFovCommand, on) == 20 && offsetof(CameraFovCommand, fieldOfView) == 24);
static_assert(offsetof(CameraTakeContextCommand, takeContext) == 24);
static_assert(sizeof(CameraTakeEntry) == 60 && offsetof(CameraTakeEntry, flag) == 56);
static_assert(offsetof(CameraTakeListCommand, entries) == 20 && offsetof(CameraTakeListCommand, count) == 20 + 64 * 60);
// The largest command still fits the inbox.
static_assert(RecordSlotBytes(sizeof(CameraTakeListCommand)) <= CameraEntityInbox::kDataBytes);
