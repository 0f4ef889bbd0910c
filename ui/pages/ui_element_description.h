#pragma once
// Least version of the UI managers' description of one page element, as far as the UI module's
// element store and its elements read it: which element class it wants, the word that class is
// initialised with, where it sorts and draws, whether it is shown or selected, its sounds, its
// anchor, and the two store slots it links to. The managers' layouts fill the real ones; tests
// fill these.
#include <cstdint>

#include "core/math/vector.h"
#include "ui/pages/ui_material.h"

class FixedWideString;

// What positions an element relative to something else (the managers' object).
class UIAnchor;
// The element's animators (the UI runtime's).
namespace DovUIAnimation
{
struct AnimatorArray;
}

struct UIRoadMapDescription;

struct UIElementDescription
{
    static constexpr uint32_t kNoSlot = 0x7fffffff;
    static constexpr uint32_t kKinds = 8;

    static constexpr uint32_t kHighlightTextKind = 1;
    static constexpr uint32_t kShowSoundFlag = 1;
    static constexpr uint32_t kHideSoundFlag = 2;

    // The element class: 0 to 7.
    uint32_t GetKind() const { return kind; }
    // Only highlight text runs intro and outro transitions.
    bool HasTransitions() const { return kind == kHighlightTextKind; }

    uint32_t kind = 0;
    uint32_t parameterWord = 0;
    int32_t sortKey = 0;
    // The visual record's count word: the element is drawn while it is above 1.
    uint32_t visibility = 2;
    // Render layer, 0 to 6.
    uint32_t layer = 0;
    // Store slots the element draws with (overlay elements), kNoSlot or negative for none.
    int32_t linkedSlots[2] = {int32_t(kNoSlot), int32_t(kNoSlot)};
    uint8_t selected = 0;
    const UIAnchor* anchor = nullptr;
    // Bit 0: play the show sound when the element comes on; bit 1: the hide sound when it goes.
    uint32_t soundFlags = 0;
    uint64_t showSound = 0;
    uint64_t hideSound = 0;
    uint64_t introSound = 0;
    // The data instance the element draws (a two-word reference; word 0 zero: none).
    uint32_t instance[2] = {};
    const DovUIAnimation::AnimatorArray* animators = nullptr;
    // Size, its factors, base position and angle (degrees), tint, pivot (0 to 8).
    float width = 0.0f;
    float height = 0.0f;
    float factorX = 1.0f;
    float factorY = 1.0f;
    float baseX = 0.0f;
    float baseY = 0.0f;
    float baseAngle = 0.0f;
    uint32_t tintColour = 0xffffffffu;
    uint32_t pivot = 0;
    // The offset of the mask and of a transformed image without placement.
    KoMathVPU::Vector4 offset = {0.0f, 0.0f, 0.0f, 0.0f};
    // The transformed image's: its colour and opacity factor, the second-texture switch and the
    // second texture's data instance (two words), its placement matrix (identity: screen space),
    // the height it lies at, and a texture that replaces its own (0: none).
    uint32_t colour = 0xffffffffu;
    float opacityFactor = 1.0f;
    uint32_t secondTextureSwitch = 0;
    uint32_t secondTexture[2] = {};
    KoMathVPU::Matrix44 placement = {
        {{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}}};
    float placementHeight = 0.0f;
    uint32_t textureOverride = 0;
    // An image, shape or mask with no mesh of its own lays out this geometry in its rectangle:
    // 0 none, 1 a frame of the line width (layout units) inside it, 2 the whole box, 3 the
    // circle (ellipse) it holds.
    static constexpr uint32_t kNoGeometry = 0;
    static constexpr uint32_t kFrameGeometry = 1;
    static constexpr uint32_t kBoxGeometry = 2;
    static constexpr uint32_t kCircleGeometry = 3;
    uint32_t geometry = kNoGeometry;
    float lineWidth = 1.0f;
    // Kind 4: the map's camera, colours, road map, route and textures (null: nothing to draw).
    const UIRoadMapDescription* roadMap = nullptr;
    static constexpr uint32_t kParameterRecords = 8;
    UIShaderParameterRecord parameterRecords[kParameterRecords] = {};
    uint32_t parameterRecordCount = 0;
    // The second and third textures (two-word references) and how many there are (at most 2).
    static constexpr uint32_t kExtraTextures = 2;
    uint32_t extraTextures[kExtraTextures][2] = {};
    uint32_t extraTextureCount = 0;

    // Kinds 0 and 1: the text (null: none), the caret (-1: none), the text-style instances
    // (two words each; kind 0 reads the first, kind 1 the normal then the highlight style), the
    // wrap and second switches, the two effect switches with their colours, the size, the base
    // colour, kind 1's normal and highlight colours of the element and of its text, and the
    // alignment code (0, 1, 2).
    const FixedWideString* text = nullptr;
    int32_t caretIndex = -1;
    uint32_t textStyles[2][2] = {};
    uint8_t wrap = 0;
    uint8_t secondSwitch = 0;
    uint8_t firstEffectSwitch = 0;
    uint8_t secondEffectSwitch = 0;
    uint32_t firstEffectColour = 0;
    uint32_t secondEffectColour = 0;
    float textSize = 0.0f;
    uint32_t textColour = 0xffffffffu;
    uint32_t normalColour = 0xffffffffu;
    uint32_t highlightColour = 0xffffffffu;
    uint32_t normalTextColour = 0xffffffffu;
    uint32_t highlightTextColour = 0xffffffffu;
    uint32_t alignment = 0;
};
