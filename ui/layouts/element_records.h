/*
 * Gives names to the byte positions at which the builders read raw element records. The structs
 * hold constants and no data members, so they are never laid over a record; a reader adds an
 * offset to a record's start. The type id tells which struct fits an element's own record,
 * BaseRecord covers the part the kinds share, and the smaller structs describe the sub-records
 * reached through pointers. An offset is valid only for the record its struct stands for, as the
 * same numbers recur with other meanings.
 */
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
    // These values are stored in the bundles, so they are matched as they stand and cannot be
    // renumbered.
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
    // The base record is identified by this field name; its position is not a constant here, and
    // in a map record it has to lie at 316 or later.
    static constexpr const char* kFieldName = "BaseElement";
    static constexpr uint32_t kName = 32;
    // A path starting with "~" is used without it and as written; otherwise the x and y kind of
    // path is resolved under the instance's prefix.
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
    // The count at +4 counts pairs, not words: six words are a count of three. An element keeps
    // the first two pairs.
    static constexpr uint32_t kPairs = 128;
    static constexpr uint32_t kHeight = 144;
    static constexpr uint32_t kSecondList = 148;
    // Position, size and rotation are whole numbers in the record and become floats in the item;
    // x, y and rotation may be negative.
    static constexpr uint32_t kX = 164;
    static constexpr uint32_t kY = 168;
    static constexpr uint32_t kRotation = 172;
    static constexpr uint32_t kSetIndex = 176;
    static constexpr uint32_t kDrawMode = 196;
    // Each state record has its name text at +40 and its index at +60.
    static constexpr uint32_t kStateAnimations = 200;
    static constexpr uint32_t kFirstList = 212;
    // Zero means no resource. This one sets flag bit 0 and name key 1, the second one at +240 flag
    // bit 1 and name key 2.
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
    // First byte of the descriptor although it is stored last; the order is +76, +64, +68, +72.
    static constexpr uint32_t kByte0 = 76;
};

struct ShapeRecord
{
    // Four floats, so the colour takes up 32 to 47.
    static constexpr uint32_t kColour = 32;
    static constexpr uint32_t kLineWidth = 52;
    // A code that is translated, not the item's shape number: 0 gives 2 and 3 gives 0.
    static constexpr uint32_t kShape = 56;
};

struct ImageRecord
{
    static constexpr uint32_t kImagePath = 32;
    // Pointer to an OpacityValueRecord, as kColour points to a ColourValueRecord. A null opacity
    // leaves the image at 1.0.
    static constexpr uint32_t kOpacity = 52;
    static constexpr uint32_t kColour = 56;
};

struct ColourValueRecord
{
    static constexpr uint32_t kColour = 32;
    static constexpr uint32_t kPath = 48;
    // When a name is given, the palette's colour replaces the four floats at +32.
    static constexpr uint32_t kPaletteName = 56;
};

struct OpacityValueRecord
{
    static constexpr uint32_t kPath = 32;
    static constexpr uint32_t kPercent = 40;
};

struct MaskRecord
{
    // A single byte; non-zero makes the record a close, which builds no element.
    static constexpr uint32_t kClose = 40;
};

struct RepeatingListRecord
{
    static constexpr uint32_t kCollectionPath = 32;
    static constexpr uint32_t kBackwardTrigger = 40;
    static constexpr uint32_t kForwardTrigger = 48;
    static constexpr uint32_t kCountPath = 56;
    // Stored inverted in the list: 0 here becomes 1 there.
    static constexpr uint32_t kOrientation = 68;
    // This word arrives as the list's count: 5 here gives a count of 5.
    static constexpr uint32_t kPathFlags = 72;
    static constexpr uint32_t kSpacingX = 76;
    static constexpr uint32_t kFirstIndex = 80;
    static constexpr uint32_t kScrollSpeed = 84;
    static constexpr uint32_t kSpacingY = 88;
    static constexpr uint32_t kTemplate = 92;
};

// The sub-records the text and map element records point to.
struct TextStyleRecord
{
    static constexpr uint32_t kOverrideColour = 32;
    static constexpr uint32_t kFallbackColour = 48;
    static constexpr uint32_t kRichOverrideColour = 64;
    static constexpr uint32_t kColourPath = 80;
    static constexpr uint32_t kFontStyle = 88;
    static constexpr uint32_t kAlignment = 96;
    static constexpr uint32_t kFontSize = 100;
    // Two neighbouring single bytes, the second flag first. A wider read at 104 would take in the
    // one at 105 as well.
    static constexpr uint32_t kFlag2 = 104;
    static constexpr uint32_t kFlag1 = 105;
};

struct OffsetEffectRecord
{
    static constexpr uint32_t kColour = 32;
    static constexpr uint32_t kAngle = 48;
    static constexpr uint32_t kDistance = 52;
    static constexpr uint32_t kMode = 56;
};

struct EdgeEffectRecord
{
    static constexpr uint32_t kColour = 32;
    static constexpr uint32_t kSize = 48;
    static constexpr uint32_t kOn = 52;
};

struct TextContentRecord
{
    static constexpr uint32_t kPath = 32;
    static constexpr uint32_t kStringId = 40;
};

struct TextRecord
{
    static constexpr uint32_t kContent = 36;
    static constexpr uint32_t kOffsetEffect = 40;
    static constexpr uint32_t kSpacing = 44;
    static constexpr uint32_t kEdgeEffect = 48;
    // The style pointer moves from kind to kind: 52 here, 76 for rich text, 96 for scrolling text
    // and 100 for a text list.
    static constexpr uint32_t kStyle = 52;
    static constexpr uint32_t kTextFlag = 56;
};

struct RichTextRecord
{
    static constexpr uint32_t kFlagPath = 32;
    static constexpr uint32_t kContent = 44;
    static constexpr uint32_t kOffsetEffect0 = 48;
    static constexpr uint32_t kOffsetEffect1 = 52;
    static constexpr uint32_t kSecondEdge = 56;
    static constexpr uint32_t kSecondStyle = 60;
    static constexpr uint32_t kResource = 64;
    static constexpr uint32_t kSpacing = 68;
    static constexpr uint32_t kFirstEdge = 72;
    static constexpr uint32_t kStyle = 76;
    // In the second style record.
    static constexpr uint32_t kSecondStyleSecondColour = 32;
    static constexpr uint32_t kSecondStyleColour = 48;
    // In the resource record.
    static constexpr uint32_t kResourceId = 32;
};

struct ScrollingTextRecord
{
    static constexpr uint32_t kTargetPath = 32;
    static constexpr uint32_t kSourcePath = 40;
    static constexpr uint32_t kThirdPath = 48;
    static constexpr uint32_t kContent = 60;
    static constexpr uint32_t kOffsetEffect = 64;
    static constexpr uint32_t kSpacing = 68;
    static constexpr uint32_t kEdgeEffect = 76;
    static constexpr uint32_t kParameter1 = 80;
    static constexpr uint32_t kParameter2 = 84;
    static constexpr uint32_t kImage = 88;
    static constexpr uint32_t kParameter3 = 92;
    static constexpr uint32_t kStyle = 96;
    // Not a multiple of four, so this is a byte and not a word.
    static constexpr uint32_t kScrollFlag = 101;
};

struct TextListRecord
{
    static constexpr uint32_t kListPath = 32;
    static constexpr uint32_t kGap = 44;
    static constexpr uint32_t kFirstItem = 48;
    // Twelve 32-bit pointers from +48 on: the last is at 48 + 11 x 4 = 92, and they end at 96,
    // where the speed begins.
    static constexpr uint32_t kItems = 12;
    static constexpr uint32_t kSpeed = 96;
    static constexpr uint32_t kStyle = 100;
    // In an item record.
    static constexpr uint32_t kItemPath = 32;
    static constexpr uint32_t kItemStringId = 40;
};

// A sub-record that holds a base-like record (the base record's layout) at +40.
constexpr uint32_t kSubRecordBase = 40;

struct MapRecord
{
    static constexpr uint32_t kCentre = 32;
    // Indexed by colour number, not in address order. At 16 bytes each, these seven and kMapColour
    // at 80 fill 48 to 175 without a gap, up to the first path at 176.
    static constexpr uint32_t kColours[7] = {48, 96, 128, 64, 144, 112, 160};
    static constexpr uint32_t kMapColour = 80;
    static constexpr uint32_t kHeightPath = 176;
    static constexpr uint32_t kFieldOfViewPath = 184;
    static constexpr uint32_t kLookAheadPath = 192;
    static constexpr uint32_t kCentrePath = 200;
    static constexpr uint32_t kTiltPath = 208;
    static constexpr uint32_t kMapColourPath = 216;
    static constexpr uint32_t kEdgeShape = 224;
    static constexpr uint32_t kOverlayA = 232;
    static constexpr uint32_t kHeight = 240;
    static constexpr uint32_t kFieldOfView = 244;
    static constexpr uint32_t kLookAhead = 248;
    static constexpr uint32_t kTilt = 252;
    static constexpr uint32_t kOverlayB = 256;
    // Each entry is an icon definition for BuildMapIcon; the map takes sixteen at most.
    static constexpr uint32_t kIcons = 264;
    static constexpr uint32_t kResource = 276;
    static constexpr uint32_t kKeptWord = 292;
    static constexpr uint32_t kScale = 296;
    static constexpr uint32_t kSecondResource = 300;
    static constexpr uint32_t kSquareEdgeFraction = 304;
    static constexpr uint32_t kHeadingUp = 312;
    // The record's own fields run to here: a base element field must lie behind them.
    static constexpr uint32_t kBytes = 316;
};

struct MapIconRecord
{
    // The base layout runs to 244, far past the opacity at 52, so the base-like record is referred
    // to from here and not stored in place.
    static constexpr uint32_t kBase = 40;
    // Opacity and colour sit at the same offsets as in ImageRecord.
    static constexpr uint32_t kOpacity = 52;
    static constexpr uint32_t kColour = 56;
};
} // namespace UILayouts
