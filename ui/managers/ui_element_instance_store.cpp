/*
 * Keeps two fixed tables of instance pointers, where a null entry is a free slot and the entry's
 * position is the index callers hold. Updatable instances live in blocks of the heap that SetArena
 * sets up, so allocation fails until then; drawables are only pointed to. Compact moves blocks and
 * raises a flag, which the next RebuildDrawList consumes to file the drawables' players afresh.
 */
#include "ui/managers/ui_element_instance_store.h"

#include "ui/runtime/animation/animation_group.h"

void UIElementInstanceStore::Empty()
{
    for (auto& u : updatables)
        u = nullptr;
    for (auto& d : drawables)
        d = nullptr;
    heap.Clear();
    arena = nullptr;
    arenaWord = word = 0;
    arenaSet = 0;
    rebuild = 0;
}

bool UIElementInstanceStore::SetArena(void* block, uint32_t size, uint32_t secondWord)
{
    if (arenaSet != 0)
        return true;
    if (block == nullptr)
        return false;
    // Rounds the size down to a multiple of 16, so 100 bytes give a heap of 96.
    heap.Initialise(block, size & ~15u);
    arena = block;
    arenaWord = secondWord;
    arenaSet = 1;
    return true;
}

uint32_t UIElementInstanceStore::AddDrawable(UIDrawableInstance* instance)
{
    for (uint32_t i = 0; i < kDrawables; ++i)
        if (drawables[i] == nullptr)
        {
            drawables[i] = instance;
            return i;
        }
    return kNone;
}

void UIElementInstanceStore::SetDrawable(uint32_t index, UIDrawableInstance* instance)
{
    if (index < kDrawables)
        drawables[index] = instance;
}

void UIElementInstanceStore::RemoveDrawable(uint32_t index)
{
    if (index < kDrawables)
        drawables[index] = nullptr;
}

// The block's start is stored as a UIUpdatableInstance pointer, so the caller must construct an
// object with that base at offset zero before Update, Compact or IsSettled next calls through the
// slot.
void* UIElementInstanceStore::AllocateUpdatable(uint32_t size, uint32_t& index)
{
    index = kNone;
    if (arena == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < kUpdatables; ++i)
    {
        if (updatables[i] != nullptr)
            continue;
        void* block = heap.Allocate(size, i);
        if (block == nullptr)
            return nullptr;
        // The slot is taken by the caller's construction; mark it now so that a second
        // allocation does not take it too.
        updatables[i] = static_cast<UIUpdatableInstance*>(block);
        index = i;
        return block;
    }
    return nullptr;
}

void UIElementInstanceStore::RemoveUpdatable(uint32_t index, uint32_t wordA, uint32_t wordB)
{
    if (index >= kUpdatables || updatables[index] == nullptr)
        return;
    // Remove runs while the memory is still the instance's own; no destructor is called here, so
    // it is the instance's last chance to clean up.
    updatables[index]->Remove(wordA, wordB);
    heap.Free(updatables[index]);
    updatables[index] = nullptr;
}

bool UIElementInstanceStore::Compact()
{
    if (arena == nullptr || !heap.Compact(reinterpret_cast<void**>(updatables), kUpdatables))
        return false;
    for (UIUpdatableInstance* instance : updatables)
        if (instance != nullptr)
            instance->Relocate(this);
    rebuild = 1;
    return true;
}

void UIElementInstanceStore::RebuildDrawList(DovUIAnimation::AnimationGroupSet& drawList)
{
    if (rebuild == 0)
        return;
    // Clearing first keeps players filed earlier from being listed twice.
    drawList.ClearMembersOfActive();
    for (UIDrawableInstance* d : drawables)
        if (d != nullptr)
            d->FilePlayers(drawList);
    rebuild = 0;
}

bool UIElementInstanceStore::IsSettled(uint32_t index) const
{
    // An empty or out-of-range index counts as not settled.
    const UIUpdatableInstance* u = GetUpdatable(index);
    return u != nullptr && u->GetProgress() == 1.0f;
}

void UIElementInstanceStore::Update(void* gameLogic, bool layoutsUpdate)
{
    if (!layoutsUpdate)
        return;
    for (UIUpdatableInstance* u : updatables)
        if (u != nullptr)
            u->Update(gameLogic);
}

uint32_t UIElementInstanceStore::UpdatableCount() const
{
    uint32_t n = 0;
    for (const UIUpdatableInstance* u : updatables)
        n += u != nullptr ? 1 : 0;
    return n;
}

bool UIElementInstanceStore::Shutdown()
{
    if (arena == nullptr)
        return true;
    // Refuses while an updatable remains, since clearing the heap would leave its pointer
    // dangling; drawables do not block it.
    if (UpdatableCount() != 0)
        return false;
    heap.Clear();
    arena = nullptr;
    arenaSet = 0;
    return true;
}
