#pragma once
// The element instances of every layout: 450 that are updated each frame and 470 that are drawn,
// all in one compacting heap. Holders keep indexes; a compaction moves the updatable instances
// and asks them to relocate, and marks the draw list for a rebuild.
#include <cstdint>

#include "ui/pages/ui_compacting_arena.h"

namespace DovUIAnimation
{
struct AnimationGroupSet;
}
class UIElementInstanceStore;

class UIUpdatableInstance
{
public:
    virtual void Update(void* gameLogic) = 0;
    // Called after a compaction moved the instance.
    virtual void Relocate(UIElementInstanceStore* store) = 0;
    virtual void Remove(uint32_t wordA, uint32_t wordB) = 0;
    // The element's animation progress; 1.0 when it has settled.
    virtual float GetProgress() const = 0;

protected:
    ~UIUpdatableInstance() = default;
};

class UIDrawableInstance
{
public:
    // Files the element's animation players in the draw list.
    virtual void FilePlayers(DovUIAnimation::AnimationGroupSet& drawList) = 0;

protected:
    ~UIDrawableInstance() = default;
};

class UIElementInstanceStore
{
public:
    static constexpr uint32_t kUpdatables = 450;
    static constexpr uint32_t kDrawables = 470;
    static constexpr uint32_t kNone = 0x7fffffff;

    // Both tables empty, no heap, flags clear.
    void Empty();
    // Once: the whole block becomes the heap. Later calls answer true and change nothing.
    bool SetArena(void* block, uint32_t size, uint32_t word);
    bool HasArena() const { return arena != nullptr; }

    uint32_t AddDrawable(UIDrawableInstance* instance);
    void SetDrawable(uint32_t index, UIDrawableInstance* instance);
    void RemoveDrawable(uint32_t index);
    UIDrawableInstance* GetDrawable(uint32_t index) const { return index < kDrawables ? drawables[index] : nullptr; }

    // An updatable's memory in the heap: the first free index, or kNone (and null) when the table
    // or the heap is full. The caller constructs the instance in the block.
    void* AllocateUpdatable(uint32_t size, uint32_t& index);
    UIUpdatableInstance* GetUpdatable(uint32_t index) const
    {
        return index < kUpdatables ? updatables[index] : nullptr;
    }
    void RemoveUpdatable(uint32_t index, uint32_t wordA, uint32_t wordB);
    bool Compact();
    void RebuildDrawList(DovUIAnimation::AnimationGroupSet& drawList);
    bool IsSettled(uint32_t index) const;
    void Update(void* gameLogic, bool layoutsUpdate);
    bool Shutdown();
    uint32_t UpdatableCount() const;

    UIUpdatableInstance* updatables[kUpdatables] = {};
    UIDrawableInstance* drawables[kDrawables] = {};
    UICompactingArena heap;
    void* arena = nullptr;
    uint32_t arenaWord = 0;
    uint32_t word = 0;
    uint8_t arenaSet = 0;
    uint8_t rebuild = 0;
};
