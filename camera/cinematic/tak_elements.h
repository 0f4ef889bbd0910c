#pragma once
// The 77 elements a take animates, their descriptors (storage width and encoding, default and
// range, category, per-key or interpolated, cubic and tangent links) and the 16 categories that
// key them. The table is built once at start-up and never changes.
#include <cstdint>

namespace TAK
{
// A value slot: an integer for element types 0..2, a real for types 3 and 4.
union TAKValue
{
    int32_t i;
    uint32_t u;
    float f;

    static TAKValue Int(int32_t v)
    {
        TAKValue slot;
        slot.i = v;
        return slot;
    }
    static TAKValue Real(float v)
    {
        TAKValue slot;
        slot.f = v;
        return slot;
    }
};

constexpr uint32_t kElementCount = 77;
constexpr uint32_t kInterpolatedElementCount = 45;
constexpr uint32_t kCategoryCount = 16;
constexpr uint32_t kNoElement = 65535;

enum ElementType : uint32_t
{
    kSignedInteger = 0,
    kUnsignedInteger = 1,
    kTag = 2,
    kQuantised = 3,
    kRawReal = 4,
};

enum Category : uint32_t
{
    kMain = 0,
    kLens = 1,
    kExposure = 2,
    kRawFocus = 3,
    kShake = 4,
    kTime = 5,
    kTagCategory = 6,
    kOverlay = 7,
    kLetterbox = 8,
    kFade = 9,
    kAssembly = 10,
    kShakeData = 11,
    kGameplay = 12,
    kMotionBlur = 13,
    kLag = 14,
    kBystanderCam = 15,
};

// Element indexes the library itself reads.
enum Element : uint32_t
{
    EYE_X = 0,
    EYE_Y = 1,
    EYE_Z = 2,
    LOOK_X = 3,
    LOOK_Y = 4,
    LOOK_Z = 5,
    DUTCH = 6,
    TANGENT_EYE = 7,
    LENS_LENGTH = 9,
    SHAKE_AMPLITUDE = 22,
    SHAKE_FREQUENCY = 23,
    TIME_SCALE = 24,
    SHAKE_QUAT_X = 27,
    SHAKE_QUAT_Y = 28,
    SHAKE_QUAT_Z = 29,
    SHAKE_POS_X = 30,
    SHAKE_POS_Y = 31,
    SHAKE_POS_Z = 32,
    EYE_SPACE_BLEND = 34,
    LOOK_SPACE_BLEND = 35,
    LAG_ACCELERATION_MAX = 38,
    LAG_ACCELERATION_SCALE = 39,
    CUBIC_EYE = 45,
    SPACE_EYE = 47,
    SPACE_LOOK = 48,
    AVATAR_EYE = 49,
    AVATAR_LOOK = 50,
    AVOID_DYNAMIC_OBJECTS = 51,
    AVOID_STATIC_OBJECTS = 52,
    PLAYER_SPACE_LOCK_TO_RENDER_OBJECT = 53,
    PLAYER_SPACE_NOROLL = 54,
    PLAYER_SPACE_LAG = 55,
    PLAYER_SPACE_BUNGEE = 56,
    SPACE_EYE_2 = 57,
    SPACE_LOOK_2 = 58,
    AVATAR_EYE_2 = 59,
    AVATAR_LOOK_2 = 60,
    SHAKE_TYPE = 66,
    EVENT_TAG = 67,
    TAKE_START = 70,
    TAKE_NUMBER = 71,
    CONTAINS_SUBTAKE = 72,
    // The lens and post-effect channels the game reads of a playing take.
    LENS_FISHEYE_WARP = 10,
    LENS_FISHEYE_SCALE = 11,
    LENS_FISHEYE_POWER = 12,
    EXPOSURE_BIAS = 14,
    FAR_FOCUS = 18,
    BLUR_FALLOFF = 19,
    BLUR_INTENSITY = 20,
    GAME_CAM_BLEND = 33,
    MOTION_BLUR_VEHICLE = 36,
    MOTION_BLUR_WORLD = 37,
    BYSTANDER_PERCEIVED_DISTANCE = 41,
    BYSTANDER_MIN_FOV = 42,
    BYSTANDER_MAX_FOV = 43,
    LENS_OVERRIDE = 62,
    ENVMAP_OVERRIDE = 73,
    BYSTANDER_ENABLE = 76,
};

struct TAKElementDesc
{
    TAKElementDesc(const char* key, const char* displayName, uint32_t category, uint32_t perKey,
                   uint32_t type, uint32_t bits, float defaultValue, float minValue, float maxValue,
                   uint32_t cubicElement, uint32_t tangentElement, uint32_t editorKind, uint32_t editorIdA,
                   uint32_t editorIdB, float editorValue0, float editorValue1, float editorValue2,
                   uint32_t editorFlag, const char* const* enumNames, uint32_t enumCount, uint8_t flag0,
                   uint8_t flag1);
    TAKElementDesc(const char* key, const char* displayName, uint32_t category, uint32_t perKey,
                   uint32_t type, uint32_t bits, int32_t defaultValue, int32_t minValue, int32_t maxValue,
                   uint32_t cubicElement, uint32_t tangentElement, uint32_t editorKind, uint32_t editorIdA,
                   uint32_t editorIdB, float editorValue0, float editorValue1, float editorValue2,
                   uint32_t editorFlag, const char* const* enumNames, uint32_t enumCount, uint8_t flag0,
                   uint8_t flag1);

    bool IsReal() const { return type == kQuantised || type == kRawReal; }
    // selector 0 minimum, 1 maximum, 2 default.
    TAKValue Bound(uint32_t selector) const;
    float BoundReal(uint32_t selector) const;
    float DefaultReal() const { return BoundReal(2); }
    // 4 x ceil(count x bits / 32).
    uint32_t BlockSize(uint32_t count) const;
    // Sets the quantisation parameters; type 4 becomes 32 bits wide.
    void SetUpQuantisation();
    float Dequantise(uint32_t code) const;
    uint32_t Quantise(float value) const;

    uint32_t links[2] = {0, 0};
    const char* key;
    const char* displayName;
    uint32_t category;
    uint32_t perKey;
    uint32_t type;
    uint32_t bits;
    TAKValue defaultValue, minValue, maxValue;
    float upCodes = 0, upRange = 0, zeroCode = 0, downRange = 0;
    uint32_t cubicElement;
    uint32_t tangentElement;
    // Read only by authoring tools.
    uint32_t editorKind, editorIdA, editorIdB;
    float editorValues[3];
    uint32_t editorFlag;
    const char* const* enumNames;
    uint32_t enumCount;
    uint8_t flags[2];
};

struct TAKElementValue
{
    uint32_t element = kNoElement;
    float value = 0.0f;
    uint8_t enabled = 1;
};

class TAKTake;

class TAKElementManager
{
public:
    virtual ~TAKElementManager();

    void Register(uint32_t index, TAKElementDesc* descriptor);
    const TAKElementDesc* Get(uint32_t index) const
    {
        return index < kElementCount ? descriptors[index] : nullptr;
    }
    // First registered element of the category with that display name, or -1.
    int32_t Find(uint32_t category, const char* displayName) const;
    bool CreateElementValues();
    TAKElementValue* FindValue(uint32_t element);
    uint8_t IsEnabled(uint32_t element);
    void SetEnabled(uint32_t element, uint8_t flag);
    void ToggleEnabled(uint32_t element);
    void EnableAll();
    void CaptureValues(uint32_t perKey, uint32_t category, uint32_t index, const TAKTake& take);

    uint32_t registeredCount = 0;
    uint32_t perKeyCount = 0;
    uint32_t interpolatedCount = 0;
    TAKElementDesc* descriptors[kElementCount] = {};
    TAKElementValue* values = nullptr;
};

struct TAKCategoryRecord
{
    const char* name;
    uint32_t interpolatedCount;
    uint32_t interpolated[45];
    uint32_t perKeyCount;
    uint32_t perKey[32];
};

// The library's element manager and category table.
TAKElementManager* ElementManager();
const TAKCategoryRecord& CategoryRecord(uint32_t category);
// Makes the element manager and registers the 77 descriptors; false when memory runs out (what
// was made is kept for DestroyElementManager).
bool BuildElementTable();
// Quantisation setup of every descriptor, then the category lists in element-index order.
void BuildCategoryTable();
void DestroyElementManager();
// The descriptor of a registered element (null outside the table or before it is built).
const TAKElementDesc* Descriptor(uint32_t element);
} // namespace TAK
