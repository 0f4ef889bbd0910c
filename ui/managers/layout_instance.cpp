/*
 * Fills in a layout's state from its parameters, including how long its hide transition lasts, and
 * then changes that state through flags and counters alone; the element store passed in is not
 * touched.
 */
#include "ui/managers/layout_instance.h"

void LayoutInstance::Init(const LayoutInstanceParams& params, uint32_t layoutSlot)
{
    *this = LayoutInstance();
    number = params.definitionId;
    slot = layoutSlot;
    orderIndex = params.orderIndex;
    visible = params.initiallyShown;
    active = params.initiallyShown;
    hasDefinition = params.definition.IsNull() ? 0 : 1;
    // The hide transition is the latest end of the hide tracks (the second list).
    for (uint32_t s = 0; s < params.animationSetCount && s < LayoutInstanceParams::kMaxAnimationSets; ++s)
    {
        const AnimationTrackList& hide = params.animationSets[s].tracks[1];
        for (uint32_t i = 0; i < hide.count && i < AnimationTrackList::kCapacity; ++i)
        {
            const int64_t end = hide.records[i].startUs + hide.records[i].durationUs;
            // The sign is tested before the cast, since a negative end would become a huge
            // unsigned time. Tracks ending at 200000 and 250000 leave 250000; without hide tracks
            // the time stays 0.
            if (end > 0 && uint64_t(end) > hideTimeUs)
                hideTimeUs = uint64_t(end);
        }
    }
}

void LayoutInstance::Destroy(UIElementInstanceStore*)
{
    visible = 0;
    active = 0;
}

void LayoutInstance::SetActive(UIElementInstanceStore*, uint8_t flag) { active = flag; }

void LayoutInstance::ApplyDrawOrder(UIElementInstanceStore*) { ++drawOrderApplied; }

void LayoutInstance::Update(void*) { ++updates; }

void LayoutInstance::AttachElements(UIElementInstanceStore*) { ++attachCount; }

// A null list adds nothing, whatever the count says.
void LayoutInstance::AppendElements(const uint32_t* ids, uint32_t count) { appendedElements += ids != nullptr ? count : 0; }
