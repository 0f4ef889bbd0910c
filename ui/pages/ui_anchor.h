#pragma once
// The UI managers' object that places an element relative to something else: an attachment
// transform by index, and the two matrices whose product is its world matrix. An element linked
// to a mask draws through the attachment the mask's anchor names.
#include <cstdint>

#include "core/math/vector.h"

namespace DovUIAnimation
{
struct AnimatorArray;
}

class UIAnchor
{
public:
    static constexpr uint32_t kNoAttachment = 0xffffffffu;

    virtual void GetAttachmentTransform(uint32_t index, KoMathVPU::Matrix44& out) const = 0;
    virtual void GetParentMatrix(KoMathVPU::Matrix44& out) const = 0;
    virtual void GetLocalMatrix(KoMathVPU::Matrix44& out) const = 0;

    // The attachment index this anchor holds for elements linked to its element.
    uint32_t attachmentIndex = kNoAttachment;
    uint8_t active = 0;
    // The animators of the element this anchor places the element under: the parent link of the
    // element's opacity, colour, text and pixelate queries (null: none).
    const DovUIAnimation::AnimatorArray* parentAnimators = nullptr;

protected:
    ~UIAnchor() = default;
};
