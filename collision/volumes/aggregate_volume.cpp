/*
 * Implements a volume that stands for a collection of children, and the gatherer that expands it
 * into primitives near a query box. Gather takes one top-level input at a time, tests its world
 * box and hands it to AddVolume, which stacks aggregates and outputs other volumes. A popped
 * aggregate asks its contents for children, and these come back through AddVolume on the same
 * gatherer. Initialize comes first, as it lays out the block, then Begin sets the query, and
 * Gather is called until it returns 0.
 */
#include "collision/volumes/aggregate_volume.h"

#include "collision/volumes/volume_math.h"

#include <cmath>
#include <new>

using namespace VolumeMath;
using ko::math::vpu::Cross;

namespace AggregateVolume
{
// No IsValid and no IntersectSegment: queries expand an aggregate instead of testing it.
const VolumeType Descriptor = {
    kVolumeTypeAggregate, GetBoundingBox, GetBoundingExtent, nullptr,           GetCoreShape,
    BuildPrimitive,       nullptr,        Release,           "AggregateVolume", 0};

CollisionVolume& Initialize(CollisionVolume& volume, AggregateContents* contents)
{
    volume.Init(kVolumeTypeAggregate);
    volume.SetAggregateContents(contents);
    return volume;
}

CollisionVolume* InitializeAt(CollisionVolume** where, AggregateContents* contents)
{
    if (where == nullptr || *where == nullptr)
        return nullptr;
    return &Initialize(**where, contents);
}

void SetContents(CollisionVolume& volume, AggregateContents* contents)
{
    volume.SetAggregateContents(contents);
}

namespace
{
Aabb LocalBox(const CollisionVolume* volume)
{
    const AggregateContents* contents = volume->GetAggregateContents();
    if (contents == nullptr)
        return Aabb{Vector4{}, Vector4{}};
    return contents->box;
}
} // namespace

bool GetBoundingBox(const CollisionVolume* volume, const Matrix44* parent, uint32_t, Vector4* box)
{
    const Matrix44 m = parent != nullptr ? CombineTransforms(volume->transform, *parent) : volume->transform;
    const Aabb world = TransformBox(LocalBox(volume), &m);
    box[0] = world.minimum;
    box[1] = world.maximum;
    return true;
}

void GetBoundingExtent(const CollisionVolume* volume, Vector4* extent)
{
    // Uses the volume's own transform without a parent, and the result is the full size along each
    // axis, not half of it.
    const Aabb placed = TransformBox(LocalBox(volume), &volume->transform);
    *extent = placed.maximum - placed.minimum;
}

bool GetCoreShape(const CollisionVolume*, uint32_t, uint32_t, CoreShapeResult*)
{
    return false;
}

// An aggregate has no primitive form: the refusal leaves the output unwritten, and
// VolumeViewList::ViewOf passes the false on to its caller.
bool BuildPrimitive(const CollisionVolume*, CollisionPrimitive*, const Matrix44*)
{
    return false;
}

// Leaves the contents alone: the volume only points at them, and their lifetime belongs to whoever
// built them.
void Release(CollisionVolume*) {}

const ClusteredMesh* GetMesh(const CollisionVolume* volume)
{
    if (volume == nullptr || volume->GetTypeId() != kVolumeTypeAggregate)
        return nullptr;
    const AggregateContents* contents = volume->GetAggregateContents();
    return contents != nullptr ? contents->GetMesh() : nullptr;
}
} // namespace AggregateVolume

Aabb TransformBox(const Aabb& box, const Matrix44* t)
{
    if (t == nullptr)
        return box;
    const Vector4 c = (box.minimum + box.maximum) * 0.5f;
    const Vector4 e = (box.maximum - box.minimum) * 0.5f;
    const Vector4* r = t->rows;
    const Vector4 centre = (((r[0] * c.x) + (r[1] * c.y)) + (r[2] * c.z)) + r[3];
    // Absolute rows keep the half size from going negative or cancelling under rotation: a quarter
    // turn about z turns half sizes (1, 2, 3) into (2, 1, 3), where signed rows would give a
    // negative size on one axis.
    const Vector4 half = ((Abs(r[0]) * e.x) + (Abs(r[1]) * e.y)) + (Abs(r[2]) * e.z);
    return Aabb{centre - half, centre + half};
}

Matrix44 CombineTransforms(const Matrix44& own, const Matrix44& parent)
{
    return PlaceFrame(own, &parent);
}

bool IsIdentityTransform(const Matrix44& m)
{
    // In a rotation, m00 and m11 both at 1 force the rest of the 3 x 3 to the identity, which is
    // why two elements can stand for nine.
    const Vector4& p = m.rows[3];
    return std::fabs(m.rows[0].x - 1.0f) < 1.1920929e-7f && std::fabs(m.rows[1].y - 1.0f) < 1.1920929e-7f &&
           Dot3(p, p) < kTwoToMinus128;
}

// ---- the gatherer ----

namespace
{
uint32_t BlockSize(uint32_t stackCapacity, uint32_t outputCapacity)
{
    // Must cover what Layout hands out. The 2 is the header's room, and transient volumes are
    // counted by outputCapacity: a stack of 4 and an output of 8 need 14 entries, 8 volumes and
    // the workspace.
    return static_cast<uint32_t>(sizeof(GatheredVolume)) * (stackCapacity + outputCapacity + 2) +
           static_cast<uint32_t>(sizeof(CollisionVolume)) * outputCapacity +
           BoxOverlapGatherer::kWorkspaceBytes;
}

bool Overlaps(const Vector4* a, const Vector4* b)
{
    // The comparisons are inclusive, so boxes that just touch overlap; w is not compared.
    return a[0].x <= b[1].x && b[0].x <= a[1].x && a[0].y <= b[1].y && b[0].y <= a[1].y && a[0].z <= b[1].z &&
           b[0].z <= a[1].z;
}

void Fill(GatheredVolume& entry, const CollisionVolume* volume, const Matrix44* transform, const Vector4* box,
          uint32_t tag, uint8_t flag)
{
    entry.volume = volume;
    if (transform != nullptr)
    {
        // The entry keeps its own copy, so the caller's matrix may go out of scope. The pointer
        // aims into this very entry, so a plain struct copy would still refer to the old one.
        entry.transformCopy = *transform;
        entry.transform = &entry.transformCopy;
    }
    else
        entry.transform = nullptr;
    entry.box[0] = box[0];
    entry.box[1] = box[1];
    entry.tag = tag;
    entry.flag = flag;
}
} // namespace

ko::core::MemoryRequirements BoxOverlapGatherer::GetMemoryRequirements(uint32_t stackCapacity,
                                                                       uint32_t outputCapacity)
{
    ko::core::MemoryRequirements r = {
        {{BlockSize(stackCapacity, outputCapacity), 16}, {0, 1}, {0, 1}, {0, 1}}};
    return r;
}

BoxOverlapGatherer* BoxOverlapGatherer::Initialize(void* block, uint32_t stackCapacity,
                                                   uint32_t outputCapacity)
{
    auto* gatherer = new (block) BoxOverlapGatherer{};
    gatherer->Layout(stackCapacity, outputCapacity, outputCapacity);
    return gatherer;
}

void BoxOverlapGatherer::Layout(uint32_t stackCap, uint32_t transientCap, uint32_t outputCap)
{
    // Header, stack, transient volumes, output and workspace follow one another. Element sizes are
    // multiples of 16, so in a 16-byte aligned block each part stays aligned without padding.
    uint8_t* cursor = reinterpret_cast<uint8_t*>(this) + kHeaderBytes;
    stack = reinterpret_cast<GatheredVolume*>(cursor);
    stackCapacity = stackCap;
    cursor += sizeof(GatheredVolume) * stackCap;
    transientVolumes = reinterpret_cast<CollisionVolume*>(cursor);
    transientCapacity = transientCap;
    cursor += sizeof(CollisionVolume) * transientCap;
    output = reinterpret_cast<GatheredVolume*>(cursor);
    outputCapacity = outputCap;
    cursor += sizeof(GatheredVolume) * outputCap;
    workspace = cursor;
    stackCount = outputCount = transientCount = 0;
}

void BoxOverlapGatherer::Begin(const CollisionVolume* const* inputList, const Matrix44* const* transforms,
                               uint32_t count, const Vector4* box)
{
    // Both arrays are kept by pointer and must live until the last Gather, while the query box is
    // copied. A null transform array means no input has a parent.
    inputs = inputList;
    inputTransforms = transforms;
    inputCount = count;
    nextInput = 0;
    queryBox[0] = box[0];
    queryBox[1] = box[1];
    stackCount = 0;
    current = nullptr;
    currentTransform = nullptr;
    outputCount = 0;
    transientCount = 0;
    resume[0] = resume[1] = 0;
    expansionTag = 0;
    expansionFlag = 0;
    full = false;
}

uint32_t BoxOverlapGatherer::AddPrimitive(const CollisionVolume* volume, const Matrix44* transform,
                                          const Vector4* box, uint32_t tag, uint8_t flag)
{
    if (outputCount >= outputCapacity)
        return 0;
    Fill(output[outputCount++], volume, transform, box, tag, flag);
    return 1;
}

uint32_t BoxOverlapGatherer::AddVolume(const CollisionVolume* volume, const Matrix44* transform,
                                       const Vector4* box, uint32_t tag, uint8_t flag)
{
    if (volume->GetTypeId() != kVolumeTypeAggregate)
        return AddPrimitive(volume, transform, box, tag, flag);
    if (stackCount >= stackCapacity)
        return 0;
    Fill(stack[stackCount++], volume, transform, box, tag, flag);
    return 1;
}

uint32_t BoxOverlapGatherer::Gather()
{
    // Each call overwrites the previous batch, so its entries must be used first. The stack,
    // current volume, input position and resume words stay, since they are where the traversal
    // goes on.
    outputCount = 0;
    transientCount = 0;
    expansionFlag = 0;
    full = false;
    for (;;)
    {
        if (full || (nextInput >= inputCount && current == nullptr && stackCount == 0))
            break;
        if (current == nullptr && stackCount == 0 && nextInput < inputCount)
        {
            const CollisionVolume* volume = inputs[nextInput];
            if ((volume->flags & CollisionVolume::kEnabled) == 0)
            {
                ++nextInput;
                continue;
            }
            const Matrix44* transform = inputTransforms != nullptr ? inputTransforms[nextInput] : nullptr;
            Vector4 box[2];
            volume->type->GetBoundingBox(volume, transform, 0, box);
            if (Overlaps(box, queryBox))
                AddVolume(volume, transform, box, 0, 0);
            ++nextInput;
        }
        if (current == nullptr)
        {
            if (stackCount == 0)
                continue;
            // The popped slot is free for the next push, which may come while this volume expands,
            // so its fields are copied out and the transform pointer moves to the copy.
            const GatheredVolume& top = stack[--stackCount];
            current = top.volume;
            if (top.transform != nullptr)
            {
                currentTransformCopy = top.transformCopy;
                currentTransform = &currentTransformCopy;
            }
            else
                currentTransform = nullptr;
            currentBox[0] = top.box[0];
            currentBox[1] = top.box[1];
            currentTag = top.tag;
            currentFlag = top.flag;
        }
        expansionTag = currentTag;
        expansionFlag = currentFlag;
        if (current->GetTypeId() == kVolumeTypeAggregate)
        {
            Matrix44 combined;
            const Matrix44* childTransform;
            if (currentTransform != nullptr)
            {
                combined = CombineTransforms(current->transform, *currentTransform);
                childTransform = &combined;
            }
            else
                childTransform = IsIdentityTransform(current->transform) ? nullptr : &current->transform;
            AggregateContents* contents = current->GetAggregateContents();
            // Null contents count as finished. With an output of 2 and one aggregate of three
            // matching children, the first Gather returns 2 and keeps the aggregate current; the
            // second re-enters the same contents with its resume words and returns 1, and the
            // third returns 0.
            if (contents == nullptr || contents->GatherBoxOverlaps(this, childTransform) != 0)
            {
                // The next aggregate shares these words and must not inherit this one's position.
                resume[0] = resume[1] = 0;
                current = nullptr;
                currentTransform = nullptr;
            }
            else
                full = true;
            continue;
        }
        if (AddPrimitive(current, currentTransform, currentBox, currentTag, currentFlag) != 0)
        {
            current = nullptr;
            currentTransform = nullptr;
        }
        else
            full = true;
    }
    return outputCount;
}
