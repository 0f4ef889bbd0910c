#pragma once
// Byte offsets of the layout definitions' element records. Element records are data instances in
// the layout bundles: texts are offsets from the field itself, lists a 32-bit pointer to record
// pointers followed by a count, sub-records 32-bit pointers (null when absent).
#include <cstdint>

namespace UILayouts
{
// The layout definition record as the instances read it.
struct LayoutDefinitionRecord
{
    // The element records: a list of 32-bit pointers to data instances, each of which names its
    // data definition, whose first leading word is the element type id.
    static constexpr uint32_t kElements = 104;
};

// Element type ids of the records' data definitions.
enum EElementTypeId : uint32_t
{
    kTypeEmpty = 3957,
    kTypeText = 8114,
    kTypeRichText = 8115,
    kTypeShape = 8116,
    kTypeMiniMap = 10243,
    kTypeImage = 114072,
    kTypeNamedImage = 232006,
    kTypeRepeatingList = 232348,
    kTypeMap = 249415,
    kTypeTextList = 367071,
    kTypeMask = 367187,
    kTypeScrollingText = 747197,
};

// The "BaseElement" record every element record holds.
struct BaseRecord
{
    static constexpr const char* kFieldName = "BaseElement";
    static constexpr uint32_t kScaleYPath = 40;
    static constexpr uint32_t kXPath = 56;
    static constexpr uint32_t kYPath = 64;
    static constexpr uint32_t kRotationPath = 72;
    static constexpr uint32_t kTrigger = 80;
    static constexpr uint32_t kResource = 88;
    static constexpr uint32_t kSetName = 96;
    static constexpr uint32_t kScaleXPath = 104;
    static constexpr uint32_t kAnchor = 112;
    static constexpr uint32_t kShaderParameters = 116;
    static constexpr uint32_t kPairs = 128;
    static constexpr uint32_t kHeight = 144;
    static constexpr uint32_t kSecondList = 148;
    static constexpr uint32_t kX = 164;
    static constexpr uint32_t kY = 168;
    static constexpr uint32_t kRotation = 172;
    static constexpr uint32_t kSetIndex = 176;
    static constexpr uint32_t kDrawMode = 196;
    static constexpr uint32_t kStateAnimations = 200;
    static constexpr uint32_t kFirstList = 212;
    static constexpr uint32_t kFirstExtraResource = 224;
    static constexpr uint32_t kThirdList = 228;
    static constexpr uint32_t kSecondExtraResource = 240;
    static constexpr uint32_t kWidth = 244;
};

struct ShaderParameterRecord
{
    static constexpr uint32_t kValue = 32;
    static constexpr uint32_t kPath = 48;
    static constexpr uint32_t kRegister = 64; // stored as register + 6
    static constexpr uint32_t kByte2 = 68;
    static constexpr uint32_t kByte3 = 72;
    static constexpr uint32_t kByte0 = 76;
};

struct ShapeRecord
{
    static constexpr uint32_t kColour = 32;
    static constexpr uint32_t kLineWidth = 52;
    static constexpr uint32_t kShape = 56;
};

struct ImageRecord
{
    static constexpr uint32_t kImagePath = 32;
    static constexpr uint32_t kOpacity = 52;
    static constexpr uint32_t kColour = 56;
};

struct ColourValueRecord
{
    static constexpr uint32_t kColour = 32;
    static constexpr uint32_t kPath = 48;
    static constexpr uint32_t kPaletteName = 56;
};

struct OpacityValueRecord
{
    static constexpr uint32_t kPath = 32;
    static constexpr uint32_t kPercent = 40;
};

struct MaskRecord
{
    static constexpr uint32_t kClose = 40;
};

struct RepeatingListRecord
{
    static constexpr uint32_t kCollectionPath = 32;
    static constexpr uint32_t kBackwardTrigger = 40;
    static constexpr uint32_t kForwardTrigger = 48;
    static constexpr uint32_t kCountPath = 56;
    static constexpr uint32_t kOrientation = 68;
    static constexpr uint32_t kPathFlags = 72;
    static constexpr uint32_t kSpacingX = 76;
    static constexpr uint32_t kFirstIndex = 80;
    static constexpr uint32_t kScrollSpeed = 84;
    static constexpr uint32_t kSpacingY = 88;
    static constexpr uint32_t kTemplate = 92;
};
} // namespace UILayouts
