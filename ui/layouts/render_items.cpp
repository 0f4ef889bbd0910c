/*
 * Gives render items a slot in the pool's table, values that can be bound to paths, extra
 * parameters and animation players, with small additions for shapes, images and masks. Init sets
 * defaults and claims a slot; bindings and parameters then take heap blocks through one capped
 * owned list. Update advances the players, refreshes bound values and applies the players. Release
 * takes bindings out of the tree before it frees the blocks that hold their paths.
 */
#include "ui/layouts/render_items.h"

#include <cstring>
#include <new>

#include "core/memory/memory_heap.h"
#include "core/text/crc.h"
#include "resource/binding/binding_path.h"
#include "resource/binding/binding_tree.h"
#include "ui/layouts/layout_elements.h"
#include "ui/runtime/animation/animation_group.h"

namespace UILayouts
{
namespace
{
// The tree has to let go of the path while its block is still allocated, so this runs before the
// owned blocks are freed. Without a tree the field is only reset.
void RemoveBound(DovUIAnimation::CachedBoundValue& field, DovBinding::BindingTree* tree)
{
    if (field.path != nullptr && tree != nullptr)
        tree->RemoveBinding(*field.path);
    field = DovUIAnimation::CachedBoundValue();
}

// Reads into a copy, so a failed read leaves the field at its last value.
template <class T> void Evaluate(BoundField<T>& field, const DovBinding::BindingManager* context)
{
    T value = field.value;
    if (field.bound.Read(context, value))
        field.value = value;
}
} // namespace

// Takes the first free slot; with the table full the index stays kNoElement and the rest is set up
// as usual. The owned list is overwritten, not freed, so an item in use must go through Release
// before another Init.
uint32_t RenderItem::Init(ElementPool& pool, uint32_t viewIndex)
{
    resource = DovResource::THandle();
    tableIndex = kNoElement;
    for (uint32_t i = 0; i < ElementPool::kItems; ++i)
        if (pool.items[i] == nullptr)
        {
            pool.items[i] = this;
            tableIndex = i;
            break;
        }
    size = KoMathVPU::Vector4{0, 0, 0, 0};
    firstPlayer = nullptr;
    flagByte = {0, {}};
    rotation = {0.0f, {}};
    x = {0.0f, {}};
    y = {0.0f, {}};
    scaleX = {1.0f, {}};
    scaleY = {1.0f, {}};
    for (ItemParameter*& p : parameters)
        p = nullptr;
    parameterCount = 0;
    std::memset(pairs, 0, sizeof pairs);
    pairCount = 0;
    flags = 0;
    const uint64_t empty = NameHash64("");
    for (uint64_t& key : nameKeys)
        key = empty;
    players.Init(pool.bindingHeap);
    drawMode = kDrawModeDefault;
    anchor = 0;
    provider = nullptr;
    maskA = kNoElement;
    maskB = kNoElement;
    colour = KoMathVPU::Vector4{0, 0, 0, 0};
    for (void*& block : owned)
        block = nullptr;
    ownedCount = 0;
    view = viewIndex;
    drawOrder = 0;
    heap = pool.bindingHeap;
    pathsParsed = 0;
    return kNoElement;
}

void RenderItem::Release(ElementPool& pool, DovBinding::BindingTree* tree, const DovBinding::BindingManager*)
{
    // The slot is cleared only while it still points here, so an entry that now belongs to another
    // item survives.
    if (tableIndex < ElementPool::kItems && pool.items[tableIndex] == this)
        pool.items[tableIndex] = nullptr;
    tableIndex = kNoElement;
    RemoveBound(flagByte.bound, tree);
    RemoveBound(rotation.bound, tree);
    RemoveBound(x.bound, tree);
    RemoveBound(y.bound, tree);
    RemoveBound(scaleX.bound, tree);
    RemoveBound(scaleY.bound, tree);
    // Parameters live in owned blocks themselves, so they are unbound before the loop below frees
    // those blocks.
    for (uint32_t i = 0; i < parameterCount && i < kMaxParameters; ++i)
        if (parameters[i] != nullptr)
            RemoveBound(parameters[i]->bound, tree);
    parameterCount = 0;
    players.ReleaseAll();
    firstPlayer = nullptr;
    for (uint32_t i = 0; i < ownedCount && i < kMaxOwned; ++i)
    {
        if (owned[i] != nullptr && heap != nullptr && heap->heap != nullptr)
        {
            heap->heap->Free(owned[i]);
            if (heap->liveBlocks > 0)
                --heap->liveBlocks;
        }
        owned[i] = nullptr;
    }
    for (ItemParameter*& p : parameters)
        p = nullptr;
    ownedCount = 0;
    heap = nullptr;
}

void RenderItem::Update(const LayoutServices& frame)
{
    const bool wasRunning = firstPlayer != nullptr && firstPlayer->state > 1;
    const uint64_t step = LayoutTimeValue(frame);
    players.Advance((flags & kFlagHidden) != 0, frame.bindings, frame.watcher, frame.drawList, step);
    firstPlayer = players.Count() > 0 ? players.Get(0) : nullptr;
    // Without a player, or with the first one at state 1 or below, nothing bound is read and the
    // fields keep their last values.
    if (firstPlayer != nullptr && firstPlayer->state > 1)
    {
        Evaluate(flagByte, frame.bindings);
        Evaluate(rotation, frame.bindings);
        // Position and scale wait until the first player was already running when the update
        // began. If its state goes from 1 to 2 in this update, only the flag byte, rotation and
        // parameters are read now; x, y and scale follow in the next.
        if (wasRunning)
        {
            Evaluate(x, frame.bindings);
            Evaluate(y, frame.bindings);
            Evaluate(scaleX, frame.bindings);
            Evaluate(scaleY, frame.bindings);
        }
        if (DovUIAnimation::AnimationOutput* o = players.Get(0)->output)
        {
            o->basePosition[0] = x.value;
            o->basePosition[1] = y.value;
            o->rotationDefault = rotation.value;
        }
        for (uint32_t i = 0; i < parameterCount && i < kMaxParameters; ++i)
            if (ItemParameter* p = parameters[i])
            {
                KoMathVPU::Vector4 v = p->value;
                if (p->bound.Read(frame.bindings, v))
                    p->value = v;
            }
    }
    players.Apply();
}

void RenderItem::AddToDrawList(DovUIAnimation::AnimationGroupSet& drawList) const
{
    DovUIAnimation::RegisterAllInGroups(players.Animators(), drawList);
}

// For use after the item has moved in memory, since the table keeps a raw address. Paths and
// parameters sit in heap blocks that do not move with the item.
void RenderItem::Relocate(ElementPool& pool)
{
    if (tableIndex < ElementPool::kItems)
        pool.items[tableIndex] = this;
}

// Paths and parameters share the kMaxOwned entries, and a block goes back only in Release. A full
// list, a missing heap and a failed allocation all give null and leave the counts unchanged.
void* RenderItem::AllocateOwned(uint32_t bytes)
{
    if (ownedCount >= kMaxOwned || heap == nullptr || heap->heap == nullptr)
        return nullptr;
    void* block = heap->heap->Allocate(bytes, 16);
    if (block == nullptr)
        return nullptr;
    ++heap->liveBlocks;
    owned[ownedCount++] = block;
    return block;
}

// False leaves the field as it was: there was no context or text, or no block was left.
bool RenderItem::Bind(DovUIAnimation::CachedBoundValue& field, const char* text,
                      const DovBinding::BindingManager* context, DovBinding::BindingTree* tree)
{
    if (context == nullptr || text == nullptr || *text == 0)
        return false;
    void* block = AllocateOwned(sizeof(DovBinding::BindingPath));
    if (block == nullptr)
        return false;
    DovBinding::BindingPath* path = new (block) DovBinding::BindingPath();
    path->Parse(text, context);
    ++pathsParsed;
    if (tree != nullptr)
        tree->AddBinding(*path);
    field.SetPath(path);
    return true;
}

// Returns the index to pass to BindParameter, or -1 when parameters or owned blocks run out. A
// parameter costs one block, and binding it costs a second.
int32_t RenderItem::AddParameter(const uint8_t descriptor[4], const KoMathVPU::Vector4& value)
{
    if (parameterCount >= kMaxParameters)
        return -1;
    void* block = AllocateOwned(sizeof(ItemParameter));
    if (block == nullptr)
        return -1;
    ItemParameter* p = new (block) ItemParameter();
    std::memcpy(p->descriptor, descriptor, 4);
    p->value = value;
    parameters[parameterCount] = p;
    return int32_t(parameterCount++);
}

bool RenderItem::BindParameter(uint32_t index, const char* text, const DovBinding::BindingManager* context,
                               DovBinding::BindingTree* tree)
{
    // This also refuses a -1 passed on from AddParameter, which is 0xFFFFFFFF as an unsigned
    // index.
    if (index >= parameterCount || index >= kMaxParameters || parameters[index] == nullptr)
        return false;
    return Bind(parameters[index]->bound, text, context, tree);
}

bool RenderItem::AddPair(uint32_t a, uint32_t b)
{
    if (pairCount >= kMaxPairs)
        return false;
    pairs[pairCount][0] = a;
    pairs[pairCount][1] = b;
    ++pairCount;
    return true;
}

void RenderItem::SetHidden(bool hidden)
{
    if (hidden)
        flags |= kFlagHidden;
    else
        flags &= ~kFlagHidden;
}

uint32_t ShapeItem::Init(ElementPool& pool, uint32_t viewIndex)
{
    const uint32_t r = RenderItem::Init(pool, viewIndex);
    colourWord = 0xFF000000u;
    shape = kShapeNone;
    lineWidth = 1.0f;
    return r;
}

// The match is exact and case-sensitive. Null or an unknown name gives kShapeNone and drops the
// shape set before.
void ShapeItem::ParseShape(const char* text)
{
    shape = kShapeNone;
    if (text == nullptr)
        return;
    if (std::strcmp(text, "FRAME") == 0)
        shape = kShapeFrame;
    else if (std::strcmp(text, "BOX") == 0)
        shape = kShapeBox;
    else if (std::strcmp(text, "CIRCLE") == 0)
        shape = kShapeCircle;
}

uint32_t ImageItem::Init(ElementPool& pool, uint32_t viewIndex)
{
    const uint32_t r = RenderItem::Init(pool, viewIndex);
    pivot = KoMathVPU::Vector4{0, 0, 0, 0};
    colourWord = {0xFFFFFFFFu, {}};
    opacity = {1.0f, {}};
    imageName = DovUIAnimation::CachedBoundValue();
    imageState = 0;
    image = DovResource::THandle();
    imageWord = 0;
    textureTransform = KoMathVPU::Matrix44{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    imageFloat = 0.0f;
    return r;
}

// These bindings go first because the base Release frees the blocks their paths live in; the other
// way round, RemoveBinding would be handed freed memory.
void ImageItem::Release(ElementPool& pool, DovBinding::BindingTree* tree, const DovBinding::BindingManager* context)
{
    RemoveBound(colourWord.bound, tree);
    RemoveBound(opacity.bound, tree);
    RemoveBound(imageName, tree);
    RenderItem::Release(pool, tree, context);
}

// Replaces the literal only; a path already bound to the colour stays bound.
void ImageItem::SetColourByName(const char* name, const LayoutServices* services)
{
    colourWord.value = FindPaletteColour(services, name);
}

uint32_t NamedImageItem::Init(ElementPool& pool, uint32_t viewIndex)
{
    const uint32_t r = ImageItem::Init(pool, viewIndex);
    imageText.Truncate(0);
    return r;
}

// The caller's view is ignored, so an empty item is in kView whatever was asked for.
uint32_t EmptyItem::Init(ElementPool& pool, uint32_t) { return RenderItem::Init(pool, kView); }

uint32_t MaskItem::Init(ElementPool& pool, uint32_t viewIndex)
{
    const uint32_t r = RenderItem::Init(pool, viewIndex);
    rectangle = KoMathVPU::Vector4{0, 0, 0, 0};
    return r;
}
} // namespace UILayouts
