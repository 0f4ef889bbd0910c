#pragma once
#include <cstddef>
#include <cstdint>

#include "collision/volumes/collision_volume.h"
#include "core/memory/memory_requirements.h"

class BoxOverlapGatherer;
class SegmentQuery;
struct ClusteredMesh;

// The children of an aggregate volume. Queries never test an aggregate itself: they ask its
// contents for the children that meet them. Concrete collections live with whoever builds them.
class AggregateContents
{
public:
    // Bounds of all children in the aggregate's local space.
    Aabb box;

    // Serves the line-query iterator.
    virtual uint32_t GatherLineHits(SegmentQuery* query, const Matrix44* transform) = 0;
    // Adds every child whose world box meets the gatherer's query box through AddVolume, the
    // transform applied to the children (null for identity). Nonzero when all were added, zero
    // when the output filled first; the collection keeps its resume state in the gatherer.
    virtual uint32_t GatherBoxOverlaps(BoxOverlapGatherer* gatherer, const Matrix44* transform) = 0;
    // The compressed world mesh behind the children, for the scene's own walks; null when the
    // collection has none.
    virtual const ClusteredMesh* GetMesh() const { return nullptr; }

protected:
    ~AggregateContents() = default;
};

namespace AggregateVolume
{
extern const VolumeType Descriptor;

CollisionVolume& Initialize(CollisionVolume& volume, AggregateContents* contents);
// The same on the volume a pointer points to; null when there is none.
CollisionVolume* InitializeAt(CollisionVolume** where, AggregateContents* contents);
void SetContents(CollisionVolume& volume, AggregateContents* contents);
inline CollisionVolume& Self(CollisionVolume& volume)
{
    return volume;
}

bool GetBoundingBox(const CollisionVolume* volume, const Matrix44* parent, uint32_t flag, Vector4* box);
void GetBoundingExtent(const CollisionVolume* volume, Vector4* extent);
bool GetCoreShape(const CollisionVolume* volume, uint32_t a, uint32_t b, CoreShapeResult* core);
bool BuildPrimitive(const CollisionVolume* volume, CollisionPrimitive* primitive, const Matrix44* parent);
void Release(CollisionVolume* volume);
// The mesh of an aggregate's contents; null for any other volume or contents without one.
const ClusteredMesh* GetMesh(const CollisionVolume* volume);
} // namespace AggregateVolume

// A local box carried by a transform (copied when there is none).
Aabb TransformBox(const Aabb& box, const Matrix44* transform);
// The volume's matrix followed by a parent: rows 0 to 2 through the parent's 3 x 3, the position
// through the whole parent.
Matrix44 CombineTransforms(const Matrix44& own, const Matrix44& parent);
// m00 and m11 within 2^-23 of 1 and the position row's squared length below 2^-128; nothing else
// is looked at.
bool IsIdentityTransform(const Matrix44& m);

// An entry of the gatherer's stack and output.
struct alignas(16) GatheredVolume
{
    const CollisionVolume* volume;
    const Matrix44* transform; // points at transformCopy, or null
    Matrix44 transformCopy;
    Vector4 box[2];
    uint32_t tag;
    uint8_t flag;
};

// Turns a list of top-level volumes into batches of primitive volumes whose world boxes meet a
// query box, expanding aggregates through their contents. Resumable: a call that fills its output
// stops, and the next call goes on where it stopped. Lives at the start of one caller block.
class alignas(16) BoxOverlapGatherer
{
public:
    static constexpr uint32_t kWorkspaceBytes = 10208;
    // The gatherer itself takes the room of two entries at the start of its block.
    static constexpr uint32_t kHeaderBytes = 2 * sizeof(GatheredVolume);

    static ko::core::MemoryRequirements GetMemoryRequirements(uint32_t stackCapacity,
                                                              uint32_t outputCapacity);
    static BoxOverlapGatherer* Initialize(void* block, uint32_t stackCapacity, uint32_t outputCapacity);
    void Layout(uint32_t stackCapacity, uint32_t transientCapacity, uint32_t outputCapacity);

    void Begin(const CollisionVolume* const* inputs, const Matrix44* const* inputTransforms, uint32_t count,
               const Vector4* queryBox);
    // Entries in the output; 0 once the traversal has ended.
    uint32_t Gather();
    // Aggregates go to the stack, other volumes to the output; 0 when that array is full.
    uint32_t AddVolume(const CollisionVolume* volume, const Matrix44* transform, const Vector4* box,
                       uint32_t tag, uint8_t flag);
    uint32_t AddPrimitive(const CollisionVolume* volume, const Matrix44* transform, const Vector4* box,
                          uint32_t tag, uint8_t flag);

    const CollisionVolume* const* inputs;
    const Matrix44* const* inputTransforms;
    uint32_t inputCount;
    uint32_t nextInput;
    // The expansion tag and flag (those of the entry being expanded or emitted, passed on to its
    // children) and the full mark sit in alignment gaps so the gatherer keeps to two entries' room.
    uint32_t expansionTag;
    Vector4 queryBox[2];
    GatheredVolume* stack;
    const CollisionVolume* current;
    const Matrix44* currentTransform;
    Matrix44 currentTransformCopy;
    Vector4 currentBox[2];
    uint32_t currentTag;
    uint8_t currentFlag;
    uint8_t expansionFlag;
    bool full;
    uint32_t stackCount;
    uint32_t stackCapacity;
    GatheredVolume* output;
    uint32_t outputCount;
    uint32_t outputCapacity;
    CollisionVolume* transientVolumes;
    uint32_t transientCount;
    uint32_t transientCapacity;
    uint32_t resume[2]; // the collection's own, cleared whenever an aggregate finishes
    void* workspace;
};
static_assert(sizeof(GatheredVolume) % 16 == 0 && sizeof(CollisionVolume) % 16 == 0);
static_assert(sizeof(BoxOverlapGatherer) <= BoxOverlapGatherer::kHeaderBytes,
              "the block's size formula keeps two entries' room for the gatherer");
