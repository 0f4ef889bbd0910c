#include "ui/layouts/animation_player_list.h"

#include <new>

#include "core/memory/memory_heap.h"
#include "core/text/crc.h"
#include "ui/layouts/animation_set.h"
#include "ui/pages/ui_compacting_arena.h"

namespace UILayouts
{
namespace
{
constexpr float kDegreesToRadians = 0.017453292f;

// An own set plays from the start; a set without tracks has nothing to play and is settled.
void Begin(AnimationPlayer& player)
{
    const bool hasTracks = player.lists[0] != nullptr || player.lists[1] != nullptr || player.lists[2] != nullptr;
    if (!hasTracks)
    {
        player.progress = 1.0f;
        return;
    }
    if (player.ownSet != 0)
        player.SetStateAndRestart(DovUIAnimation::kAnimatorIntro);
}
} // namespace

void AnimationPlayerList::Init(UIAllocationPoolRecord* record)
{
    animators = DovUIAnimation::AnimatorArray();
    heap = record;
}

bool AnimationPlayerList::AttachSet(const AnimationSet& set, const DovBinding::BindingManager*)
{
    if (heap == nullptr || heap->heap == nullptr || animators.count >= kCapacity)
        return false;
    MemoryHeap* pool = heap->heap;
    void* memory = pool->Allocate(sizeof(AnimationPlayer), 16);
    if (memory == nullptr)
        return false;
    AnimationPlayer* player = new (memory) AnimationPlayer();
    if (!player->InitBase(pool, set.lists[0].count > 0, set.lists[1].count > 0, set.lists[2].count > 0))
    {
        pool->Free(memory);
        return false;
    }
    ++heap->liveBlocks;
    DovUIAnimation::TextEffectFactory factory;
    factory.pool = pool;
    for (uint32_t list = 0; list < 3; ++list)
        DovUIAnimation::AppendEffects(*player, list, set.lists[list], factory, nullptr);
    player->setKind = set.kind;
    player->ownSet = set.ownSet;
    player->hasTrigger = set.hasTrigger;
    player->trigger = set.trigger;
    player->triggerIndex = set.index;
    player->nameCrc = StringCrc32(set.name.GetText());
    player->Reset();
    Begin(*player);
    animators.animators[animators.count++] = player;
    return true;
}

void AnimationPlayerList::Advance(bool paused, const DovBinding::BindingManager*,
                                  DovUIAnimation::BoundValueWatcher* watcher, DovUIAnimation::AnimationGroupSet*,
                                  uint64_t timeUs)
{
    // Hidden and inactive owners keep their players moving; the flag only holds back triggers.
    suppressed = paused ? 1 : 0;
    const int64_t dt = timeUs > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(timeUs);
    for (uint32_t i = 0; i < animators.count; ++i)
    {
        DovUIAnimation::ElementAnimator* a = animators.animators[i];
        if (a == nullptr || a->state <= DovUIAnimation::kAnimatorWaiting)
            continue;
        a->UpdateTimingAndEnds(dt, watcher);
        a->Advance(dt);
    }
}

void AnimationPlayerList::Apply()
{
    for (uint32_t i = 0; i < animators.count; ++i)
        if (animators.animators[i] && animators.animators[i]->state > DovUIAnimation::kAnimatorWaiting)
            animators.animators[i]->Evaluate();
}

void AnimationPlayerList::Reset()
{
    for (uint32_t i = 0; i < animators.count; ++i)
    {
        AnimationPlayer* p = Get(i);
        p->Reset();
        p->SetState(DovUIAnimation::kAnimatorIdle);
        Begin(*p);
    }
}

void AnimationPlayerList::ReleaseAll()
{
    for (uint32_t i = 0; i < animators.count; ++i)
    {
        AnimationPlayer* p = Get(i);
        if (p == nullptr || heap == nullptr || heap->heap == nullptr)
            continue;
        p->DestroyBase(heap->heap);
        p->~AnimationPlayer();
        heap->heap->Free(p);
        if (heap->liveBlocks > 0)
            --heap->liveBlocks;
        animators.animators[i] = nullptr;
    }
    animators.count = 0;
}

bool AnimationPlayerList::Start(uint32_t trigger, int32_t index)
{
    if (suppressed != 0)
        return false;
    for (uint32_t i = 0; i < animators.count; ++i)
    {
        AnimationPlayer* p = Get(i);
        if (p->ownSet == 0 && p->hasTrigger != 0 && p->trigger == trigger && p->triggerIndex == index)
        {
            p->SetStateAndRestart(DovUIAnimation::kAnimatorIntro);
            return true;
        }
    }
    return false;
}

void AnimationPlayerList::GetScale(float& x, float& y) const { DovUIAnimation::Scale(animators, x, y); }

KoMathVPU::Vector4 AnimationPlayerList::GetPosition(float x, float y) const
{
    const KoMathVPU::Vector4 p = DovUIAnimation::Position(animators, x, y);
    return KoMathVPU::Vector4{p.x - x, p.y - y, p.z, 0.0f};
}

KoMathVPU::Vector4 AnimationPlayerList::GetRotation() const
{
    const KoMathVPU::Vector4 a = DovUIAnimation::Angles3D(animators);
    const float z = DovUIAnimation::Angle(animators, 0.0f) * kDegreesToRadians;
    return KoMathVPU::Vector4{a.x, a.y, a.z + z, 0.0f};
}

int32_t AnimationPlayerList::FirstState() const
{
    return animators.count > 0 && animators.animators[0] ? animators.animators[0]->state : 0;
}

float AnimationPlayerList::FirstProgress() const
{
    return animators.count > 0 && animators.animators[0] ? animators.animators[0]->progress : 1.0f;
}
} // namespace UILayouts
