/*
 * Holds the fixed table of animated elements, turns it into descriptors, and supplies the code
 * that packs, unpacks and captures their values. BuildElementTable comes first and registers one
 * descriptor per row with the shared manager. BuildCategoryTable must follow, because it works out
 * the parameters that Quantise and Dequantise rely on and sorts element indexes into per-category
 * lists. CreateElementValues is a separate step, taken after registration, that gives elements a
 * current value and an enabled flag. The state sits in g_manager and g_categories, which are used
 * here without locking, and DestroyElementManager ends the manager's life.
 */
#include "camera/cinematic/tak_elements.h"

#include <cstring>

#include "camera/cinematic/tak_math.h"
#include "camera/cinematic/tak_memory.h"
#include "camera/cinematic/tak_take.h"

namespace TAK
{
namespace
{
constexpr const char* kBooleanNames[] = {"No", "Yes"};
constexpr const char* kSpaceNames[] = {"Player", "World", "Hybrid", "Scene"};
constexpr const char* kShakeNames[] = {"Default",     "HandheldBig", "HandheldSmall", "Jog",      "RunFast",
                                       "RunLow",      "Still",       "StrafeRight",   "WalkBack", "WalkFast",
                                       "WalkForward", "WalkGetUp",   "WalkLow",       "WalkSlow"};
constexpr const char* kColourNames[] = {"Black", "White", "Red", "Green", "Blue"};

// Indexed by the Category enum, so the order here must follow the enum's numbering.
constexpr const char* kCategoryNames[kCategoryCount] = {
    "MAIN",      "LENS", "EXPOSURE", "RAWFOCUS",   "SHAKE",    "TIME",        "TAG", "OVERLAY",
    "LETTERBOX", "FADE", "ASSEMBLY", "SHAKE_DATA", "GAMEPLAY", "MOTION_BLUR", "LAG", "BYSTANDERCAM"};

// Selects which name array BuildElementTable attaches to a descriptor; kNone leaves the pointer
// null and the count 0.
enum Names : uint8_t
{
    kNone,
    kBoolean,
    kSpace,
    kShakeTypes,
    kColour,
};

// One line of the table below, in plain form. BuildElementTable copies it into a TAKElementDesc
// and picks the constructor from the type.
struct Row
{
    // The slot the descriptor is registered under. It is spelled out because the rows are not in
    // index order.
    uint32_t index;
    const char* key;
    const char* displayName;
    uint32_t category;
    uint32_t perKey;
    uint32_t type;
    // Width of one stored sample. For kRawReal rows this number is provisional: SetUpQuantisation
    // replaces it with 32, so the 8 and 7 of the two lag acceleration rows never last.
    uint32_t bits;
    // Doubles hold both kinds of bound exactly. The event tag maximum 0x0FFFFFFF needs 28
    // significant bits, and a float would round it up to 268435456.
    double defaultValue, minValue, maxValue;
    // Element indexes of the companion cubic switch and tangent, or N for none. EYE_X, for
    // instance, points at 45 (CUBIC_EYE) and 7 (TANGENT_EYE).
    uint32_t cubic, tangent;
    Names names;
    // The editor columns default to zero so that rows without them can stop after the names
    // column.
    uint32_t editorKind = 0, editorIdA = 0, editorIdB = 0;
    float editor0 = 0, editor1 = 0, editor2 = 0;
    uint32_t editorFlag = 0;
};

// Short alias that keeps the rows readable. The value lies outside the table, so looking it up
// with Descriptor gives null.
constexpr uint32_t N = kNoElement;

// Listed in the order the table has always registered them; only the indexes matter.
const Row kRows[kElementCount] = {
    {0, "EYE_X", "Eye X", kMain, 0, kRawReal, 32, -4.7, -100000, 100000, 45, 7, kNone, 1, 36, 35, 90, 0.45f,
     45},
    {1, "EYE_Y", "Eye Y", kMain, 0, kRawReal, 32, 0, -100000, 100000, 45, 7, kNone, 1, 38, 37, 90, 0.45f, 45},
    {2, "EYE_Z", "Eye Z", kMain, 0, kRawReal, 32, 1.6, -100000, 100000, 45, 7, kNone, 3, 21, 19, 10, 0.05f,
     10},
    {3, "LOOK_X", "Look X", kMain, 0, kRawReal, 32, 0, -100000, 100000, 46, 8, kNone},
    {4, "LOOK_Y", "Look Y", kMain, 0, kRawReal, 32, 0, -100000, 100000, 46, 8, kNone},
    {5, "LOOK_Z", "Look Z", kMain, 0, kRawReal, 32, 0, -100000, 100000, 46, 8, kNone},
    {6, "DUTCH", "Dutch", kMain, 0, kQuantised, 10, 0, -0.25, 0.25, 45, 7, kNone, 3, 15, 17, 0.05f, 0.005f,
     1},
    {7, "TANGENT_EYE", "Tangent Eye", kMain, 0, kQuantised, 6, 1, 0, 8, N, N, kNone},
    {8, "TANGENT_LOOK", "Tangent Look", kMain, 0, kQuantised, 6, 1, 0, 8, N, N, kNone},
    {9, "LENS_LENGTH", "Lens Length", kMain, 0, kQuantised, 9, 24, 10, 500, 45, 7, kNone, 3, 13, 11, 20, 0.1f,
     10},
    {10, "LENS_FISHEYE_WARP", "Fisheye Warp", kLens, 0, kQuantised, 7, 0, -0.5, 0.5, 61, 13, kNone},
    {11, "LENS_FISHEYE_SCALE", "Fisheye Scale", kLens, 0, kQuantised, 7, 1, 0.5, 2, 61, 13, kNone},
    {12, "LENS_FISHEYE_POWER", "Fisheye Power", kLens, 0, kQuantised, 7, 2, 0, 2, 61, 13, kNone},
    {13, "TANGENT_LENS", "Tangent Lens", kLens, 0, kQuantised, 6, 1, 0, 8, N, N, kNone},
    {14, "EXPOSURE_BIAS", "Exposure Bias", kExposure, 0, kQuantised, 8, 0, -8, 8, 63, 16, kNone},
    {15, "APERTURE", "Aperture", kExposure, 0, kUnsignedInteger, 6, 37, 0, 37, 63, 16, kNone, 2, 13, 11, 4, 0,
     0},
    {16, "TANGENT_EXPOSURE", "Tangent Exposure", kExposure, 0, kQuantised, 6, 1, 0, 8, N, N, kNone},
    {17, "NEAR_FOCUS", "Near Focus", kRawFocus, 0, kQuantised, 16, 0, 0, 10000, 64, 21, kNone},
    {18, "FAR_FOCUS", "Far Focus", kRawFocus, 0, kQuantised, 16, 0, 0, 10000, 64, 21, kNone},
    {19, "BLUR_FALLOFF", "Blur Falloff", kRawFocus, 0, kQuantised, 7, 0, 0, 1, 64, 21, kNone},
    {20, "BLUR_INTENSITY", "Blur Intensity", kRawFocus, 0, kQuantised, 7, 0, 0, 1, 64, 21, kNone},
    {21, "TANGENT_RAWFOCUS", "Tangent Focus", kRawFocus, 0, kQuantised, 6, 1, 0, 8, N, N, kNone},
    {22, "SHAKE_AMPLITUDE", "Shake Amplitude", kShake, 0, kQuantised, 7, 0, 0, 1, N, N, kNone},
    {23, "SHAKE_FREQUENCY", "Shake Frequency", kShake, 0, kQuantised, 7, 0, 0, 1, N, N, kNone},
    {24, "TIME_SCALE", "Time Scale", kTime, 0, kUnsignedInteger, 7, 100, 0, 100, N, N, kNone, 2, 38, 37, 10,
     0, 0},
    {25, "LETTERBOX", "Letterbox", kLetterbox, 0, kUnsignedInteger, 7, 0, 0, 100, N, N, kNone, 2, 38, 37, 20,
     0, 0},
    {26, "FADE", "Fade", kFade, 0, kUnsignedInteger, 7, 0, 0, 100, N, N, kNone, 2, 38, 37, 20, 0, 0},
    {27, "SHAKE_QUAT_X", "SHAKE_QUAT_X", kShakeData, 0, kQuantised, 16, 0, -1, 1, N, N, kNone},
    {28, "SHAKE_QUAT_Y", "SHAKE_QUAT_Y", kShakeData, 0, kQuantised, 16, 0, -1, 1, N, N, kNone},
    {29, "SHAKE_QUAT_Z", "SHAKE_QUAT_Z", kShakeData, 0, kQuantised, 16, 0, -1, 1, N, N, kNone},
    {30, "SHAKE_POS_X", "SHAKE_POS_X", kShakeData, 0, kQuantised, 16, 0, -1, 1, N, N, kNone},
    {31, "SHAKE_POS_Y", "SHAKE_POS_Y", kShakeData, 0, kQuantised, 16, 0, -1, 1, N, N, kNone},
    {32, "SHAKE_POS_Z", "SHAKE_POS_Z", kShakeData, 0, kQuantised, 16, 0, -1, 1, N, N, kNone},
    {45, "CUBIC_EYE", "Cubic Eye", kMain, 1, kUnsignedInteger, 1, 1, 0, 1, N, N, kBoolean},
    {46, "CUBIC_LOOK", "Cubic Look", kMain, 1, kUnsignedInteger, 1, 1, 0, 1, N, N, kBoolean},
    {47, "SPACE_EYE", "Eye Space (Start)", kMain, 1, kUnsignedInteger, 3, 0, 0, 4, N, N, kSpace},
    {48, "SPACE_LOOK", "Look Space (Start)", kMain, 1, kUnsignedInteger, 3, 0, 0, 4, N, N, kSpace},
    {49, "AVATAR_EYE", "Avatar Eye (Start)", kMain, 1, kUnsignedInteger, 5, 0, 0, 31, N, N, kNone},
    {50, "AVATAR_LOOK", "Avatar Look (Start)", kMain, 1, kUnsignedInteger, 5, 0, 0, 31, N, N, kNone},
    {51, "AVOID_DYNAMIC_OBJECTS", "Avoid Dynamic Objects", kMain, 1, kUnsignedInteger, 1, 0, 0, 1, N, N,
     kBoolean},
    {52, "AVOID_STATIC_OBJECTS", "Avoid Static Objects", kMain, 1, kUnsignedInteger, 1, 0, 0, 1, N, N,
     kBoolean},
    {53, "PLAYER_SPACE_LOCK_TO_RENDER_OBJECT", "Lock to Render Object", kMain, 1, kUnsignedInteger, 1, 0, 0,
     1, N, N, kBoolean},
    {54, "PLAYER_SPACE_NOROLL", "Player Space NoRoll", kMain, 1, kUnsignedInteger, 1, 0, 0, 1, N, N,
     kBoolean},
    {55, "PLAYER_SPACE_LAG", "Player Space Lag", kMain, 1, kUnsignedInteger, 1, 0, 0, 1, N, N, kBoolean},
    {56, "PLAYER_SPACE_BUNGEE", "Player Space Bungee", kMain, 1, kUnsignedInteger, 1, 0, 0, 1, N, N,
     kBoolean},
    {61, "CUBIC_LENS", "Cubic Lens", kLens, 1, kUnsignedInteger, 1, 1, 0, 1, N, N, kBoolean},
    {62, "LENS_OVERRIDE", "Override", kLens, 1, kUnsignedInteger, 1, 0, 0, 1, N, N, kBoolean},
    {63, "CUBIC_EXPOSURE", "Cubic Focus", kExposure, 1, kUnsignedInteger, 1, 1, 0, 1, N, N, kBoolean},
    {64, "CUBIC_RAWFOCUS", "Cubic Focus", kRawFocus, 1, kUnsignedInteger, 1, 1, 0, 1, N, N, kBoolean},
    {65, "RAWFOCUS_OVERRIDE", "Override", kRawFocus, 1, kUnsignedInteger, 1, 0, 0, 1, N, N, kBoolean},
    {66, "SHAKE_TYPE", "Shake Type", kShake, 1, kUnsignedInteger, 5, 0, 0, 14, N, N, kShakeTypes},
    {67, "EVENT_TAG", "Event Tag", kTagCategory, 1, kTag, 32, 0, 0, 0x0FFFFFFF, N, N, kNone, 0, 0, 0, 0, 0, 0,
     1},
    {68, "OVERLAY", "Overlay", kOverlay, 1, kUnsignedInteger, 4, 0, 0, 15, N, N, kNone, 0, 0, 0, 0, 0, 0, 1},
    {69, "FADE_TO_COLOR", "Fade to", kFade, 1, kUnsignedInteger, 3, 0, 0, 5, N, N, kColour},
    {70, "TAKE_START", "Take Start", kAssembly, 1, kQuantised, 16, 0, 0, 1, N, N, kNone},
    {71, "TAKE_NUMBER", "Take Number", kAssembly, 1, kUnsignedInteger, 6, 0, 0, 63, N, N, kNone},
    {72, "CONTAINS_SUBTAKE", "Contains Subtake", kAssembly, 1, kUnsignedInteger, 1, 0, 0, 1, N, N, kBoolean},
    {33, "GAME_CAM_BLEND", "Game Camera Blend", kGameplay, 0, kRawReal, 32, 0, 0, 1, N, N, kNone},
    {36, "MOTION_BLUR_VEHICLE", "Motion Blur Vehicle", kMotionBlur, 0, kRawReal, 32, 0, 0, 1, N, N, kNone},
    {37, "MOTION_BLUR_WORLD", "Motion Blur World", kMotionBlur, 0, kRawReal, 32, 0, 0, 1, N, N, kNone},
    {57, "SPACE_EYE_2", "Eye Space (End)", kMain, 1, kUnsignedInteger, 3, 0, 0, 4, N, N, kSpace},
    {58, "SPACE_LOOK_2", "Look Space (End)", kMain, 1, kUnsignedInteger, 3, 0, 0, 4, N, N, kSpace},
    {59, "AVATAR_EYE_2", "Avatar Eye (End)", kMain, 1, kUnsignedInteger, 5, 0, 0, 31, N, N, kNone},
    {60, "AVATAR_LOOK_2", "Avatar Look (End)", kMain, 1, kUnsignedInteger, 5, 0, 0, 31, N, N, kNone},
    {34, "EYE_SPACE_BLEND", "Eye Space Blend", kGameplay, 0, kRawReal, 32, 0, 0, 1, N, N, kNone},
    {35, "LOOK_SPACE_BLEND", "Look Space Blend", kGameplay, 0, kRawReal, 32, 0, 0, 1, N, N, kNone},
    {73, "ENVMAP_OVERRIDE", "Environment Map Override", kGameplay, 1, kUnsignedInteger, 1, 0, 0, 1, N, N,
     kBoolean},
    {38, "LAG_ACCELERATION_MAX", "Lag Acceleration Max", kLag, 0, kRawReal, 8, 1, 0.1, 100, 74, 40, kNone},
    {39, "LAG_ACCELERATION_SCALE", "Lag Acceleration", kLag, 0, kRawReal, 7, 0.05, 0, 1, 74, 40, kNone},
    {40, "TANGENT_LAG", "Tangent Lag", kLag, 0, kQuantised, 6, 1, 0, 8, N, N, kNone},
    {74, "CUBIC_LAG", "Cubic Lag", kLag, 1, kUnsignedInteger, 1, 1, 0, 1, N, N, kBoolean},
    {41, "BYSTANDER_PERCEIVED_DISTANCE", "Perceived Distance", kBystanderCam, 0, kQuantised, 16, 10, 0, 1000,
     75, 44, kNone},
    {42, "BYSTANDER_MIN_FOV", "Min Fov", kBystanderCam, 0, kQuantised, 12, 10, 10, 180, 75, 44, kNone},
    {43, "BYSTANDER_MAX_FOV", "Max Fov", kBystanderCam, 0, kQuantised, 12, 90, 10, 180, 75, 44, kNone},
    {75, "CUBIC_BYSTANDER", "Cubic Bystander", kBystanderCam, 1, kUnsignedInteger, 1, 1, 0, 1, N, N,
     kBoolean},
    {44, "TANGENT_BYSTANDER", "", kBystanderCam, 0, kQuantised, 6, 1, 0, 8, N, N, kNone},
    {76, "BYSTANDER_ENABLE", "Bystander Enable", kBystanderCam, 1, kUnsignedInteger, 1, 0, 0, 1, N, N,
     kBoolean},
};

// Null until BuildElementTable succeeds in making it, and null again after DestroyElementManager.
TAKElementManager* g_manager = nullptr;
// Zeroed at start, so names are null and lists empty until BuildCategoryTable runs.
TAKCategoryRecord g_categories[kCategoryCount] = {};

// Puts a table number into the union member that matches its type. Integers lose any fraction and
// pass through int64_t first, so a number above the int32_t range is not converted straight from
// floating point, which would be undefined.
TAKValue SlotOf(uint32_t type, double v)
{
    return type == kQuantised || type == kRawReal
               ? TAKValue::Real(static_cast<float>(v))
               : TAKValue::Int(static_cast<int32_t>(static_cast<int64_t>(v)));
}
} // namespace

// Constructor for the real types; default and range go into the float member of their slots. The
// strings and the enum name array are kept as pointers, so they must outlive the descriptor. The
// quantisation fields stay zero until SetUpQuantisation runs.
TAKElementDesc::TAKElementDesc(const char* key_, const char* displayName_, uint32_t category_,
                               uint32_t perKey_, uint32_t type_, uint32_t bits_, float defaultValue_,
                               float minValue_, float maxValue_, uint32_t cubicElement_,
                               uint32_t tangentElement_, uint32_t editorKind_, uint32_t editorIdA_,
                               uint32_t editorIdB_, float editorValue0, float editorValue1,
                               float editorValue2, uint32_t editorFlag_, const char* const* enumNames_,
                               uint32_t enumCount_, uint8_t flag0, uint8_t flag1)
    : key(key_), displayName(displayName_), category(category_), perKey(perKey_), type(type_), bits(bits_),
      defaultValue(TAKValue::Real(defaultValue_)), minValue(TAKValue::Real(minValue_)),
      maxValue(TAKValue::Real(maxValue_)), cubicElement(cubicElement_), tangentElement(tangentElement_),
      editorKind(editorKind_), editorIdA(editorIdA_),
      editorIdB(editorIdB_), editorValues{editorValue0, editorValue1, editorValue2}, editorFlag(editorFlag_),
      enumNames(enumNames_), enumCount(enumCount_), flags{flag0, flag1}
{
}

// Constructor for the integer types. Only the type of the default, minimum and maximum arguments
// separates it from the one above, so callers must pass int32_t here; the slots are then valid
// through their i member, not f.
TAKElementDesc::TAKElementDesc(const char* key_, const char* displayName_, uint32_t category_,
                               uint32_t perKey_, uint32_t type_, uint32_t bits_, int32_t defaultValue_,
                               int32_t minValue_, int32_t maxValue_, uint32_t cubicElement_,
                               uint32_t tangentElement_, uint32_t editorKind_, uint32_t editorIdA_,
                               uint32_t editorIdB_, float editorValue0, float editorValue1,
                               float editorValue2, uint32_t editorFlag_, const char* const* enumNames_,
                               uint32_t enumCount_, uint8_t flag0, uint8_t flag1)
    : key(key_), displayName(displayName_), category(category_), perKey(perKey_), type(type_), bits(bits_),
      defaultValue(TAKValue::Int(defaultValue_)), minValue(TAKValue::Int(minValue_)),
      maxValue(TAKValue::Int(maxValue_)), cubicElement(cubicElement_), tangentElement(tangentElement_),
      editorKind(editorKind_), editorIdA(editorIdA_),
      editorIdB(editorIdB_), editorValues{editorValue0, editorValue1, editorValue2}, editorFlag(editorFlag_),
      enumNames(enumNames_), enumCount(enumCount_), flags{flag0, flag1}
{
}

// A selector other than 0 or 1 yields the default. The caller must read the union member that fits
// the element type, or use BoundReal.
TAKValue TAKElementDesc::Bound(uint32_t selector) const
{
    return selector == 0 ? minValue : (selector == 1 ? maxValue : defaultValue);
}

// Converts integer bounds by value instead of reinterpreting their bits: TIME_SCALE has the
// integer default 100 and comes back as 100.0f. Integers beyond 24 bits may be rounded.
float TAKElementDesc::BoundReal(uint32_t selector) const
{
    const TAKValue v = Bound(selector);
    return IsReal() ? v.f : static_cast<float>(v.i);
}

// Samples are counted as packed bits and rounded up to whole 32-bit words. Ten samples of 10 bits
// make 100 bits, (100 + 31) / 32 = 4 words, so 16 bytes; a count of zero gives 0. The 64-bit
// product keeps a large count from overflowing before the division. For kRawReal elements the
// result is right only after SetUpQuantisation has widened bits to 32.
uint32_t TAKElementDesc::BlockSize(uint32_t count) const
{
    return 4u * static_cast<uint32_t>((static_cast<uint64_t>(count) * bits + 31) / 32);
}

// Splits the code range at the default value so that the default has a code of its own and decodes
// without error. LENS_LENGTH has 9 bits, default 24 and range 10 to 500: levels is 511, upRange
// 476, downRange 14, upCodes 476 * 511 / 490 = 496.4, rounded to 496, and zeroCode 15. Codes 0 to
// 15 then cover 10 to 24, and codes 15 to 511 cover 24 to 500.
void TAKElementDesc::SetUpQuantisation()
{
    // Cleared first so that types which leave early hold zeros, and a repeated call starts afresh.
    upCodes = upRange = zeroCode = downRange = 0.0f;
    if (type == kRawReal)
        bits = 32;
    if (type != kQuantised)
        return;
    // The shift requires bits to be below 32; the quantised rows use at most 16, which a float
    // also represents exactly.
    const float levels = static_cast<float>((1u << bits) - 1u);
    upRange = maxValue.f - defaultValue.f;
    downRange = defaultValue.f - minValue.f;
    upCodes = static_cast<float>(RoundHalfUp(upRange * levels / (maxValue.f - minValue.f)));
    // Taken as the remainder, not rounded separately, so both sides always add up to levels and
    // the maximum lands on the highest code.
    zeroCode = levels - upCodes;
}

// Inverse of Quantise, with a separate slope on each side of the default. With the LENS_LENGTH
// numbers, code 0 gives 24 - 15 * 14 / 15 = 10 and code 21 gives 24 + 6 * 476 / 496, about 29.76.
// It is meant for kQuantised elements after SetUpQuantisation. The code is not clamped, so it must
// fit in bits, or the result runs past the maximum.
float TAKElementDesc::Dequantise(uint32_t code) const
{
    const float d = static_cast<float>(code) - zeroCode;
    if (d < 0.0f && zeroCode > 0.0f)
        return defaultValue.f + d * downRange / zeroCode;
    // upCodes is zero when the default equals the maximum, as for LENS_FISHEYE_POWER, and also
    // before setup; the test avoids dividing by it.
    if (d > 0.0f && upCodes > 0.0f)
        return defaultValue.f + d * upRange / upCodes;
    // Reached at zeroCode itself, which is how the default survives a round trip exactly.
    return defaultValue.f;
}

// Maps a real to the nearest code on its side of the default. For LENS_LENGTH, 30 lies 6 above the
// default, so 6 * 496 / 476 + 15 = 21.25 gives code 21. It needs the parameters from
// SetUpQuantisation; until then they are zero and so is the code.
uint32_t TAKElementDesc::Quantise(float value) const
{
    // Clamping first keeps the code within 0 to levels, so it fits the element's bit width.
    const float v = Clamp(value, minValue.f, maxValue.f);
    const float d = v - defaultValue.f;
    int32_t code;
    // The range tests prevent a division by zero when the default sits on one end of the range.
    // NEAR_FOCUS, with default and minimum both 0, has no lower side at all.
    if (d < 0.0f && downRange > 0.0f)
        code = RoundHalfUp(d * zeroCode / downRange + zeroCode);
    else if (d > 0.0f && upRange > 0.0f)
        code = RoundHalfUp(d * upCodes / upRange + zeroCode);
    else
        code = RoundHalfUp(zeroCode);
    // A negative result would turn into a huge number when cast to unsigned, so it is held at 0.
    return code > 0 ? static_cast<uint32_t>(code) : 0u;
}

// The manager owns its descriptors and the value array, and both go here. Pointers obtained from
// Get or FindValue are dangling afterwards.
TAKElementManager::~TAKElementManager()
{
    for (TAKElementDesc*& descriptor : descriptors)
    {
        Delete(descriptor, "TAKElementDesc");
        descriptor = nullptr;
    }
    if (values != nullptr)
    {
        // The array is preceded by its count, as it was allocated.
        uint8_t* block = reinterpret_cast<uint8_t*>(values) - 16;
        // The size comes from the stored prefix, not from registeredCount, so it matches what
        // CreateElementValues asked for even if the counter has changed since.
        uint32_t count;
        std::memcpy(&count, block, sizeof(count));
        Free(block, 16 + count * static_cast<uint32_t>(sizeof(TAKElementValue)), "TAKElementValue");
        values = nullptr;
    }
    registeredCount = perKeyCount = interpolatedCount = 0;
}

// Takes ownership of the descriptor. A null descriptor or an index past the table is ignored
// without touching the counts, which lets BuildElementTable pass on a failed allocation. Register
// each index only once: the slot is overwritten and the counters rise on every accepted call.
void TAKElementManager::Register(uint32_t index, TAKElementDesc* descriptor)
{
    if (descriptor == nullptr || index >= kElementCount)
        return;
    descriptors[index] = descriptor;
    ++registeredCount;
    if (descriptor->perKey != 0)
        ++perKeyCount;
    else
        ++interpolatedCount;
}

// The category is part of the key because display names repeat: "Override" belongs to both the
// lens and the raw focus category. The comparison is case-sensitive, and displayName must not be
// null.
int32_t TAKElementManager::Find(uint32_t category, const char* displayName) const
{
    for (uint32_t e = 0; e < kElementCount; ++e)
    {
        const TAKElementDesc* d = descriptors[e];
        if (d != nullptr && d->category == category && std::strcmp(d->displayName, displayName) == 0)
            return static_cast<int32_t>(e);
    }
    return -1;
}

// Makes one record per registered element, each with value 0 and enabled set to 1. Call it once
// registration is complete: the array is sized here, while FindValue and EnableAll loop up to the
// current registeredCount. If the array already exists, it returns true and leaves the records as
// they are. On a failed allocation it returns false and values stays null.
bool TAKElementManager::CreateElementValues()
{
    if (values != nullptr)
        return true;
    // The count sits in a 16-byte prefix so that the records keep the hooks' alignment.
    const uint32_t count = registeredCount;
    auto* block = static_cast<uint8_t*>(
        Allocate(16 + count * static_cast<uint32_t>(sizeof(TAKElementValue)), "TAKElementValue"));
    if (block == nullptr)
        return false;
    std::memcpy(block, &count, sizeof(count));
    // values points past the prefix, so it is not the address that was allocated; the destructor
    // steps back the same 16 bytes before freeing.
    values = reinterpret_cast<TAKElementValue*>(block + 16);
    for (uint32_t i = 0; i < count; ++i)
    {
        new (&values[i]) TAKElementValue{};
        // Record i stands for element i, which assumes the registered indexes run from 0 without
        // gaps, as they do after a complete build.
        values[i].element = i;
    }
    return true;
}

// Searches by the element field. Null means the array has not been created or the element has no
// record, and the methods below rely on that to do nothing in either case.
TAKElementValue* TAKElementManager::FindValue(uint32_t element)
{
    if (values == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < registeredCount; ++i)
        if (values[i].element == element)
            return &values[i];
    return nullptr;
}

// Returns 0 for a disabled element and also for one without a record, so the two cannot be told
// apart here.
uint8_t TAKElementManager::IsEnabled(uint32_t element)
{
    const TAKElementValue* v = FindValue(element);
    return v != nullptr ? v->enabled : 0;
}

// Stores the flag as given, without reducing it to 0 or 1.
void TAKElementManager::SetEnabled(uint32_t element, uint8_t flag)
{
    if (TAKElementValue* v = FindValue(element))
        v->enabled = flag;
}

// Leaves exactly 0 or 1 whatever nonzero flag was stored before: 5 becomes 0, and the next call
// makes it 1.
void TAKElementManager::ToggleEnabled(uint32_t element)
{
    if (TAKElementValue* v = FindValue(element))
        v->enabled = v->enabled != 0 ? 0 : 1;
}

void TAKElementManager::EnableAll()
{
    if (values != nullptr)
        for (uint32_t i = 0; i < registeredCount; ++i)
            values[i].enabled = 1;
}

// Copies the take's values at the given index into the records of one category, restricted to
// either per-key or interpolated elements. perKey is compared for equality, so pass 0 or 1 as in
// the table. Enabled flags are neither consulted nor changed, and nothing is captured before
// CreateElementValues has run.
void TAKElementManager::CaptureValues(uint32_t perKey, uint32_t category, uint32_t index, const TAKTake& take)
{
    for (uint32_t e = 0; e < kElementCount; ++e)
    {
        const TAKElementDesc* d = descriptors[e];
        if (d == nullptr || d->perKey != perKey || d->category != category)
            continue;
        if (TAKElementValue* v = FindValue(e))
            v->value = take.ValueAt(e, index);
    }
}

// The caller gets a borrowed pointer, which is null before the table is built and after it is
// destroyed.
TAKElementManager* ElementManager()
{
    return g_manager;
}

// An out-of-range category falls back to record 0, so the reference is always valid but a bad
// number goes unreported: 20 returns the MAIN record.
const TAKCategoryRecord& CategoryRecord(uint32_t category)
{
    return g_categories[category < kCategoryCount ? category : 0];
}

// cubicElement and tangentElement can be passed in directly, since kNoElement lies outside the
// table and gives null.
const TAKElementDesc* Descriptor(uint32_t element)
{
    return g_manager != nullptr ? g_manager->Get(element) : nullptr;
}

// Creates the manager if there is none, then registers a descriptor for every row. A descriptor
// that cannot be allocated leaves its slot null and makes the result false, but the loop goes on
// with the remaining rows. Quantisation is not ready until BuildCategoryTable has run.
bool BuildElementTable()
{
    if (g_manager == nullptr)
        g_manager = New<TAKElementManager>("TAKElementManager");
    if (g_manager == nullptr)
        return false;
    bool complete = true;
    for (const Row& row : kRows)
    {
        const char* const* names = nullptr;
        uint32_t count = 0;
        // The counts are written by hand and must be kept equal to the lengths of the name arrays
        // above.
        switch (row.names)
        {
        case kBoolean:
            names = kBooleanNames, count = 2;
            break;
        case kSpace:
            names = kSpaceNames, count = 4;
            break;
        case kShakeTypes:
            names = kShakeNames, count = 14;
            break;
        case kColour:
            names = kColourNames, count = 5;
            break;
        case kNone:
            break;
        }
        TAKElementDesc* d;
        // The casts to float here, and the int32_t members taken from SlotOf below, select the
        // constructor overload and with it the union member that is filled.
        if (row.type == kQuantised || row.type == kRawReal)
            d = New<TAKElementDesc>("TAKElementDesc", row.key, row.displayName, row.category, row.perKey,
                                    row.type, row.bits, static_cast<float>(row.defaultValue),
                                    static_cast<float>(row.minValue), static_cast<float>(row.maxValue),
                                    row.cubic, row.tangent, row.editorKind, row.editorIdA, row.editorIdB,
                                    row.editor0, row.editor1, row.editor2, row.editorFlag, names, count,
                                    uint8_t{0}, uint8_t{0});
        else
            d = New<TAKElementDesc>("TAKElementDesc", row.key, row.displayName, row.category, row.perKey,
                                    row.type, row.bits, SlotOf(row.type, row.defaultValue).i,
                                    SlotOf(row.type, row.minValue).i, SlotOf(row.type, row.maxValue).i,
                                    row.cubic, row.tangent, row.editorKind, row.editorIdA, row.editorIdB,
                                    row.editor0, row.editor1, row.editor2, row.editorFlag, names, count,
                                    uint8_t{0}, uint8_t{0});
        complete &= d != nullptr;
        g_manager->Register(row.index, d);
    }
    return complete;
}

// Run after BuildElementTable. The records are reset before being filled, so a repeated call does
// not add elements twice. Walking by index rather than by row keeps the lists ascending: the lens
// category gets 10, 11, 12, 13 as interpolated and 61, 62 as per-key.
void BuildCategoryTable()
{
    for (uint32_t g = 0; g < kCategoryCount; ++g)
    {
        g_categories[g] = TAKCategoryRecord{};
        g_categories[g].name = kCategoryNames[g];
    }
    // Tested after the names are set, so the categories have names even without a manager; only
    // their lists stay empty.
    if (g_manager == nullptr)
        return;
    for (uint32_t e = 0; e < kElementCount; ++e)
    {
        TAKElementDesc* d = g_manager->descriptors[e];
        if (d == nullptr)
            continue;
        d->SetUpQuantisation();
        // category is used as an index without a range check, so each descriptor's category must
        // be below kCategoryCount.
        TAKCategoryRecord& record = g_categories[d->category];
        if (d->perKey != 0)
        {
            // The limits match the array sizes in TAKCategoryRecord. Elements 45 to 76 are the 32
            // per-key ones and 0 to 44 the 45 interpolated ones, so the present table fits even if
            // a single category held them all. Extending the table means revisiting both sizes.
            if (record.perKeyCount < 32)
                record.perKey[record.perKeyCount++] = e;
        }
        else if (record.interpolatedCount < 45 && e < kInterpolatedElementCount)
        {
            record.interpolated[record.interpolatedCount++] = e;
        }
    }
}

// Clearing the pointer makes ElementManager and Descriptor return null again and lets
// BuildElementTable start over. The category records are left alone; they hold indexes and literal
// names, not pointers into the manager.
void DestroyElementManager()
{
    Delete(g_manager, "TAKElementManager");
    g_manager = nullptr;
}
} // namespace TAK
