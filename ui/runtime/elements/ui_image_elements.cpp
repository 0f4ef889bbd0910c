#include "ui/runtime/elements/ui_image_elements.h"

#include <new>

#include "ui/pages/ui_element_description.h"
#include "ui/runtime/animation/element_animator.h"

void UIImageElement::Rebuild(const UIElementDescription& description, UIModule& module, uint64_t gameTimeDelta)
{
    UIOverlayElement::Rebuild(description, module, gameTimeDelta);
    if (materialId == 0 || !meshRef.IsValid())
        return;
    static const DovUIAnimation::AnimatorArray kNoAnimators;
    colour = DovUIAnimation::Colour(description.animators != nullptr ? *description.animators : kNoAnimators, colour);
}

void UIMaskElement::Initialise(uint32_t id, uint32_t parameterWord, UIAllocationPoolRecord* context)
{
    UIOverlayElement::Initialise(id, parameterWord, context);
    resolvePending = 1;
}

void UIMaskElement::Rebuild(const UIElementDescription& description, UIModule& module, uint64_t gameTimeDelta)
{
    UIOverlayElement::Rebuild(description, module, gameTimeDelta);
    if (materialId == 0 || !meshRef.IsValid())
        return;
    position.x += description.offset.x;
    position.y += description.offset.y;
    position.z += description.offset.z;
    position.w += description.offset.w;
}

namespace
{
template <class T> UIElement* Construct(void* storage)
{
    return new (storage) T();
}
} // namespace

const UIElementFactory kUIElementFactories[8] = {
    kLeastUIElementFactories[0],
    kLeastUIElementFactories[1],
    {sizeof(UIImageElement), Construct<UIImageElement>},
    kLeastUIElementFactories[3],
    kLeastUIElementFactories[4],
    kLeastUIElementFactories[5],
    kLeastUIElementFactories[6],
    {sizeof(UIMaskElement), Construct<UIMaskElement>},
};
