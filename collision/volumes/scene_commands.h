#pragma once
#include <cstddef>
#include <cstdint>

#include "app/modules/module_command_buffer.h"
#include "collision/volumes/collision_volume.h"
#include "collision/volumes/request_list.h"
#include "resource/loader/resource_handle.h"

// What other modules post to the collision scene: commands into its inbox and requests to the
// triangle cache and the polygon-soup list beside it. The offsets are the scene's contract with
// every poster; each command has one struct, shared by all of them.
namespace VX::Scene
{
enum SceneCommandId : uint32_t
{
    kCreateVolume = 0,
    kRegisterExternalVolume = 1,
    kReleaseVolume = 2,
    kAddEntity = 3,
    kRemoveEntity = 4,
    kCreateObject = 5,
    kRemoveObject = 6,
    kRemoveFromBroadPhase = 7,
    kAddToBroadPhase = 8,
    kReplaceVolume = 9,
    kUpdateEntityRadius = 10,
    kSetAllGroupPairs = 11,
    kSetGroupPair = 12,
    kMoveEntity = 13,
    kSetEntityWord = 14,
    kSetObjectTransform = 15,
    kSetObjectGroup = 16,
    kSetObjectMotion = 17,
    kResetEntityMotion = 18,
    kTouchObject = 19,
    kNoEffect = 20,
    kLastSceneCommand = 20,
};

struct CreateVolumeCommand
{
    static constexpr uint32_t kId = kCreateVolume;
    uint32_t id = kId;
    uint32_t zero = 0;
    void* reply = nullptr; // the poster's own record; the scene does not write it
    VolumeImage image;
    uint16_t handle = 0;
    uint8_t kind = 0;
};
static_assert(offsetof(CreateVolumeCommand, image) == 16 && offsetof(CreateVolumeCommand, handle) == 144 &&
              offsetof(CreateVolumeCommand, kind) == 146);

struct RegisterExternalVolumeCommand
{
    static constexpr uint32_t kId = kRegisterExternalVolume;
    uint32_t id = kId;
    uint32_t zero = 0;
    uint32_t words[2] = {};
    uint16_t handle = 0;
    uint8_t kind = 0;
};
static_assert(offsetof(RegisterExternalVolumeCommand, words) == 8 &&
              offsetof(RegisterExternalVolumeCommand, handle) == 16 &&
              offsetof(RegisterExternalVolumeCommand, kind) == 18);

struct ReleaseVolumeCommand
{
    static constexpr uint32_t kId = kReleaseVolume;
    uint32_t id = kId;
    uint32_t zero = 0;
    uint16_t handle = 0;
};
static_assert(offsetof(ReleaseVolumeCommand, handle) == 8 && sizeof(ReleaseVolumeCommand) == 12);

struct AddEntityCommand
{
    static constexpr uint32_t kId = kAddEntity;
    uint32_t id = kId;
    uint32_t zero = 0;
    uint8_t unused0[8] = {};
    Vector4 bounds = {0.0f, 0.0f, 0.0f, 0.0f}; // centre xyz, radius w
    uint16_t entity = 0;
    uint8_t unused1[2] = {};
    uint32_t value = 0;
    uint8_t unused2[8] = {};
};
static_assert(sizeof(AddEntityCommand) == 48 && offsetof(AddEntityCommand, bounds) == 16);
static_assert(offsetof(AddEntityCommand, entity) == 32 && offsetof(AddEntityCommand, value) == 36);

struct RemoveEntityCommand
{
    static constexpr uint32_t kId = kRemoveEntity;
    uint32_t id = kId;
    uint32_t zero = 0;
    uint16_t entity = 0;
    uint8_t removeObjects = 0;
    uint8_t unused = 0;
};
static_assert(sizeof(RemoveEntityCommand) == 12 && offsetof(RemoveEntityCommand, entity) == 8 &&
              offsetof(RemoveEntityCommand, removeObjects) == 10);

struct CreateObjectCommand
{
    static constexpr uint32_t kId = kCreateObject;
    uint32_t id = kId;
    uint32_t zero = 0;
    void* reply = nullptr; // the poster's own record; the scene does not write it
    Matrix44 transform = {};
    uint16_t object = 0;
    uint16_t handle = 0;
    uint16_t entity = 0;
};
static_assert(offsetof(CreateObjectCommand, transform) == 16 && offsetof(CreateObjectCommand, object) == 80 &&
              offsetof(CreateObjectCommand, handle) == 82 && offsetof(CreateObjectCommand, entity) == 84);

// Commands 6, 7, 19 and 20 carry only an object number.
template <uint32_t Id> struct ObjectCommand
{
    static constexpr uint32_t kId = Id;
    uint32_t id = kId;
    uint32_t zero = 0;
    uint16_t object = 0;
};
using RemoveObjectCommand = ObjectCommand<kRemoveObject>;
using RemoveFromBroadPhaseCommand = ObjectCommand<kRemoveFromBroadPhase>;
using TouchObjectCommand = ObjectCommand<kTouchObject>;
using NoEffectCommand = ObjectCommand<kNoEffect>;
static_assert(sizeof(RemoveObjectCommand) == 12 && offsetof(RemoveObjectCommand, object) == 8);

struct AddToBroadPhaseCommand
{
    static constexpr uint32_t kId = kAddToBroadPhase;
    uint32_t id = kId;
    uint32_t zero = 0;
    uint8_t unused0[8] = {};
    Vector4 motion = {0.0f, 0.0f, 0.0f, 0.0f};
    uint16_t object = 0;
    uint8_t unused1[2] = {};
    uint32_t group = 0;
    uint8_t flags = 0;
    uint8_t extra = 0;
};
static_assert(offsetof(AddToBroadPhaseCommand, motion) == 16 &&
              offsetof(AddToBroadPhaseCommand, object) == 32 &&
              offsetof(AddToBroadPhaseCommand, group) == 36 && offsetof(AddToBroadPhaseCommand, flags) == 40);

struct ReplaceVolumeCommand
{
    static constexpr uint32_t kId = kReplaceVolume;
    uint32_t id = kId;
    uint32_t zero = 0;
    uint16_t handle = 0;
    VolumeImage image;
};
static_assert(offsetof(ReplaceVolumeCommand, handle) == 8 && offsetof(ReplaceVolumeCommand, image) == 16);

// Commands 10 and 13: a vector and an entity. Command 10's posters fill all four lanes with the
// radius; command 13 carries the new position.
template <uint32_t Id> struct EntityVectorCommand
{
    static constexpr uint32_t kId = Id;
    uint32_t id = kId;
    uint32_t zero = 0;
    uint8_t unused0[8] = {};
    Vector4 value = {0.0f, 0.0f, 0.0f, 0.0f};
    uint16_t entity = 0;
    uint8_t unused1[14] = {};
};
using UpdateEntityRadiusCommand = EntityVectorCommand<kUpdateEntityRadius>;
using MoveEntityCommand = EntityVectorCommand<kMoveEntity>;
static_assert(sizeof(MoveEntityCommand) == 48 && offsetof(MoveEntityCommand, value) == 16 &&
              offsetof(MoveEntityCommand, entity) == 32);

struct SetAllGroupPairsCommand
{
    static constexpr uint32_t kId = kSetAllGroupPairs;
    uint32_t id = kId;
    uint32_t zero = 0;
    uint8_t on = 0;
};
static_assert(offsetof(SetAllGroupPairsCommand, on) == 8);

struct SetGroupPairCommand
{
    static constexpr uint32_t kId = kSetGroupPair;
    uint32_t id = kId;
    uint32_t zero = 0;
    uint32_t a = 0;
    uint32_t b = 0;
    uint8_t on = 0;
};
static_assert(offsetof(SetGroupPairCommand, a) == 8 && offsetof(SetGroupPairCommand, b) == 12 &&
              offsetof(SetGroupPairCommand, on) == 16);

struct SetEntityWordCommand
{
    static constexpr uint32_t kId = kSetEntityWord;
    uint32_t id = kId;
    uint32_t zero = 0;
    uint16_t entity = 0;
    uint32_t word = 0;
};
static_assert(offsetof(SetEntityWordCommand, entity) == 8 && offsetof(SetEntityWordCommand, word) == 12);

struct SetObjectTransformCommand
{
    static constexpr uint32_t kId = kSetObjectTransform;
    uint32_t id = kId;
    uint32_t zero = 0;
    uint16_t object = 0;
    Matrix44 transform = {};
};
static_assert(offsetof(SetObjectTransformCommand, object) == 8 &&
              offsetof(SetObjectTransformCommand, transform) == 16);

struct SetObjectGroupCommand
{
    static constexpr uint32_t kId = kSetObjectGroup;
    uint32_t id = kId;
    uint32_t zero = 0;
    uint16_t object = 0;
    uint8_t unused[2] = {};
    uint8_t group = 0;
};
static_assert(offsetof(SetObjectGroupCommand, object) == 8 && offsetof(SetObjectGroupCommand, group) == 12);

struct SetObjectMotionCommand
{
    static constexpr uint32_t kId = kSetObjectMotion;
    uint32_t id = kId;
    uint32_t zero = 0;
    uint32_t object = 0;
    Vector4 motion = {0.0f, 0.0f, 0.0f, 0.0f};
};
static_assert(offsetof(SetObjectMotionCommand, object) == 8 &&
              offsetof(SetObjectMotionCommand, motion) == 16);

struct ResetEntityMotionCommand
{
    static constexpr uint32_t kId = kResetEntityMotion;
    uint32_t id = kId;
    uint32_t zero = 0;
    uint16_t entity = 0;
};
static_assert(offsetof(ResetEntityMotionCommand, entity) == 8);

// ---- request lists ----

struct SlotAcquisition
{
    uint32_t slot;
    float radius;
    uint8_t kind;
};
static_assert(sizeof(SlotAcquisition) == 12);

struct alignas(16) SlotMove
{
    uint32_t slot;
    uint8_t unused[12];
    Vector4 sphere; // centre xyz, radius w
};
static_assert(sizeof(SlotMove) == 32);

struct SoupAddition
{
    DovResource::THandle soup;
    uint32_t word;
    uint8_t rebuild;
};
static_assert(sizeof(SoupAddition) == 16);

// A world triangle as the triangle cache keeps it.
struct alignas(16) CachedTriangle
{
    Vector4 vectors[14];
};
static_assert(sizeof(CachedTriangle) == 224);

struct alignas(16) TriangleInsertion
{
    uint32_t slot;
    uint8_t unused[12];
    CachedTriangle triangle;
};
static_assert(sizeof(TriangleInsertion) == 240);

// The scene's tracked points, which the camera keeps up to date: a registration gives the point's
// initial w and a kind byte, an update a new place and weight, a removal only the point.
struct ScenePointRegistration
{
    uint32_t point;
    float value;
    uint8_t kind;
};
static_assert(sizeof(ScenePointRegistration) == 12);

struct alignas(16) ScenePointUpdate
{
    uint32_t point;
    Vector4 position; // x, y, z and the weight
};
static_assert(sizeof(ScenePointUpdate) == 32 && offsetof(ScenePointUpdate, position) == 16);

// The scene's inbox: a command buffer of 8,192 commands in 262,144 bytes, two id counters, the
// soup-rebuild request and the seven request lists. Posters set bit 3 of the first byte while
// they write; the scene sets bit 4 while it reads and bit 3 while it clears the lists.
class SceneCommandBuffer : public ModuleCommandBuffer
{
public:
    static constexpr int32_t kCommands = 8192;
    static constexpr uint32_t kDataBytes = 262144;

    SceneCommandBuffer() { Construct(); }

    // Capacities above, every count 0, state word 1.
    void Construct();
    // The counts of all seven request lists and the three point lists to 0.
    void ClearRequestLists();
    // Request-list counts 0, command and byte capacity -1, table pointers null, state 0,
    // rebuildSoups 0: nothing can be posted any more.
    void Invalidate();

    // Next volume-handle id and next object number, for posters that reserve blocks of them.
    uint32_t nextVolumeHandle = 0;
    uint32_t nextObjectNumber = 0;
    uint32_t rebuildSoups = 0;

    RequestList<SlotAcquisition, 79> slotAcquisitions;
    RequestList<SlotMove, 79> slotMoves;
    RequestList<uint32_t, 79> slotReleases;
    RequestList<SoupAddition, 32> soupAdditions;
    RequestList<uint32_t, 32> soupClears;
    RequestList<TriangleInsertion, 128> triangleInsertions;
    RequestList<uint32_t, 79> slotRefreshes;
    RequestList<ScenePointRegistration, 16> pointRegistrations;
    RequestList<ScenePointUpdate, 16> pointUpdates;
    RequestList<uint32_t, 16> pointRemovals;

private:
    RecordEntry m_entries[kCommands];
    alignas(16) uint8_t m_data[kDataBytes];
};
static_assert(sizeof(CreateVolumeCommand) <= 160 && sizeof(ReplaceVolumeCommand) <= 160,
              "scene commands keep their 32-bit sizes, so the 262,144 bytes hold as many");

// ---- the overlap generator's input and output blocks ----

struct alignas(16) OverlapAddRecord
{
    Vector4 minimum;
    Vector4 maximum;
    uint32_t group; // not read by the overlap generator
    uint32_t object;
    uint32_t flags; // bit 2: the moving list; else bit 1: the resting list; neither: ignored
    uint16_t objectNumber;
};
static_assert(sizeof(OverlapAddRecord) == 48);

struct alignas(16) OverlapUpdateRecord
{
    Vector4 minimum;
    Vector4 maximum;
    Vector4 motion; // the displacement that fattens the box
    uint32_t object;
    uint16_t objectNumber;
};
static_assert(sizeof(OverlapUpdateRecord) == 64);

// The overlap generator's input of one ProcessCommands, taken from the large frame stack under
// "OverlapGeneration". The scene sets bit 3 of the first byte while it fills the lists, the
// generator bit 4 while it applies them.
struct OverlapInput
{
    static constexpr uint8_t kBusy = 0x08;
    static constexpr uint8_t kReading = 0x10;
    uint32_t state = 1;
    RequestList<OverlapAddRecord, 1024> added;
    RequestList<OverlapUpdateRecord, 1024> moved;
    RequestList<uint16_t, 1024> removed;
    RequestList<uint32_t, 128> touched;

    void Init()
    {
        state = 1;
        added.Construct();
        moved.Construct();
        removed.Construct();
        touched.Construct();
    }
    ~OverlapInput()
    {
        added.count = moved.count = removed.count = touched.count = 0;
        state = 0;
    }
};

// One overlap pair; the scene's pair list reads the motion's bits as its pair word.
struct OverlapPair
{
    uint32_t a; // a < b
    uint32_t b;
    float relativeMotionSq;
    uint8_t groupFlag;
};
static_assert(sizeof(OverlapPair) == 16);

struct OverlapPairList
{
    static constexpr uint32_t kCapacity = 1024;
    static constexpr uint8_t kBusy = 0x08;
    uint32_t state;
    OverlapPair* records;
    uint32_t capacity;
    uint32_t count;
    OverlapPair storage[kCapacity];

    void Init()
    {
        state = 1;
        records = storage;
        capacity = kCapacity;
        count = 0;
    }
    void Finish()
    {
        count = 0;
        state = 0;
    }
};

// A published pair: two objects and the broad phase's word.
struct ScenePair
{
    uint16_t a;
    uint16_t b;
    uint32_t pairWord;
};
static_assert(sizeof(ScenePair) == 8);
} // namespace VX::Scene
