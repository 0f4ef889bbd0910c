/*
 * Turns loaded camera records into the settings of the chase, second and in-car views. Each fill
 * first has CameraRecordWords confirm that the record is long enough, then picks words by fixed
 * index through small readers that check nothing themselves. The check comes before any member is
 * written, so a record that fails it leaves the earlier values standing.
 */
#include "camera/driving_camera_settings.h"

#include <bit>
#include <cstring>

#include "core/math/vpu_rotation.h"

using ko::math::vpu::kDegreesToRadians;

namespace
{
// Each count is the highest word index read plus one. The readers below have no bounds check, so
// reading a higher word means raising the count as well.
constexpr uint32_t kChaseRecordWords = 35;        // up to word 34
constexpr uint32_t kSecondViewRecordWords = 14;   // up to word 13
constexpr uint32_t kLensRecordWords = 12;         // up to word 11
constexpr uint32_t kInternalLeanRecordWords = 14; // up to word 13

// Loaded records need not be aligned: each word is copied out.
uint32_t Word(const uint8_t* w, uint32_t n)
{
    uint32_t v;
    std::memcpy(&v, w + 4 * n, sizeof v);
    return v;
}

float Real(const uint8_t* w, uint32_t n)
{
    return std::bit_cast<float>(Word(w, n));
}

// An integer word as a real.
float FromInteger(const uint8_t* w, uint32_t n)
{
    // Goes through a signed type, so a word of 0xFFFFFFFF gives -1 and not about 4.29 billion.
    return float(int32_t(Word(w, n)));
}

KoMathVPU::Vector4 Splat(float v)
{
    return KoMathVPU::Vector4{v, v, v, v};
}

// (a, b, c, a) of the record's words.
KoMathVPU::Vector4 Offset(const uint8_t* w, uint32_t a, uint32_t b, uint32_t c)
{
    // The fourth lane repeats the first word rather than holding 0 or 1, whereas the offsets set
    // by the Reset methods have 0 there.
    return KoMathVPU::Vector4{Real(w, a), Real(w, b), Real(w, c), Real(w, a)};
}
} // namespace

const uint8_t* CameraRecordWords(const DovResource::THandle& record, uint32_t count)
{
    const uint8_t* data = record.GetData();
    // The product is taken in 64 bits so that a large count cannot wrap and pass. The chase
    // record's 35 words need at least 140 bytes; longer records are accepted.
    if (data == nullptr || uint64_t(count) * 4 > record.GetBytes())
        return nullptr;
    return data;
}

void ChaseCameraSettings::Reset()
{
    setMarker = 1;
    shakeA = {0.0f, 0.0f, 3.0f, 1.0f};
    shakeB = {0.0f, 0.0f, 3.0f, 1.0f};
    shakeC = {0.5f, 0.0f, 0.0f, 0.1f};
    EyeOffset = {0.0f, 0.8f, -4.7f, 0.0f};
    LookOffset = {0.0f, 0.0f, 1.0f, 0.0f};
    TargetOffset = {0.0f, 0.0f, 2.0f, 0.0f};
    PitchLimitDivisor = 8.0f;
    RollLimitDivisor = 2.0f;
    limitThird = 0.75f;
    PitchSmoothingRest = 0.0f;
    YawSmoothingReset = 0.0f;
    FovSlow = 90.0f;
    FovFast = 90.0f;
    constant60 = 60.0f;
    constant0 = 0.0f;
    YawSmoothingFast = 0.0f;
    constantQuarter = 0.25f;
    FovSpeedLow = 60.0f;
    FovSpeedHigh = 140.0f;
    word11 = 0.25f;
    word12 = 0.25f;
    word32 = 90.0f;
    word31 = 160.0f;
    FovSpeedBoost = 10.0f;
    // Drops the handle kept by an earlier Fill, while Loaded still becomes 1: the built-in values
    // count as usable settings.
    record = DovResource::THandle{};
    Loaded = 1;
}

bool ChaseCameraSettings::Fill(const DovResource::THandle& chaseRecord)
{
    const uint8_t* w = CameraRecordWords(chaseRecord, kChaseRecordWords);
    if (w == nullptr)
        return false;
    // The three shake blocks are not touched here and keep what Reset gave them.
    setMarker = 1;
    EyeOffset = Offset(w, 24, 25, 26);
    LookOffset = Offset(w, 21, 22, 23);
    TargetOffset = Offset(w, 18, 19, 20);
    PitchLimitDivisor = 8.0f;
    RollLimitDivisor = 2.0f;
    limitThird = 0.75f;
    PitchSmoothingRest = Real(w, 13);
    YawSmoothingReset = Real(w, 14);
    smoothingThird = Real(w, 15);
    // The record stores these pairs in the opposite order to the members: fast at 27 before slow
    // at 28, and likewise high speed at 16 before low at 17.
    FovSlow = Real(w, 28);
    FovFast = Real(w, 27);
    constant60 = 60.0f;
    constant0 = 0.0f;
    YawSmoothingFast = Real(w, 34);
    constantQuarter = 0.25f;
    // The speeds are integer words; reading them with Real would reinterpret the bits, and 60
    // would become a tiny fraction.
    FovSpeedLow = FromInteger(w, 17);
    FovSpeedHigh = FromInteger(w, 16);
    word11 = Real(w, 11);
    word12 = Real(w, 12);
    word32 = FromInteger(w, 32);
    word31 = FromInteger(w, 31);
    FovSpeedBoost = Real(w, 29);
    record = chaseRecord;
    Loaded = 1;
    return true;
}

void SecondViewSettings::Reset()
{
    offset = {0.0f, 1.3f, 0.2f, 0.0f};
    angle = {};
    lens[0] = 40.0f;
    lens[1] = 4.0f;
    lens[2] = 0.1f;
    lens[3] = 300.0f;
    // Marks the lean vectors as not filled; their contents are left as they were.
    placed = 0;
    set = 1;
}

bool SecondViewSettings::FillPlacement(const DovResource::THandle& internalRecord)
{
    const uint8_t* w = CameraRecordWords(internalRecord, kInternalLeanRecordWords);
    if (w == nullptr)
        return false;
    // Gain and rate are swapped in the record, with the rate at the lower word of each pair. Only
    // 14 words are required, so a record too short for InternalCameraSettings::Fill can still
    // serve here.
    lean[0] = Splat(Real(w, 11));
    lean[1] = Splat(Real(w, 10));
    lean[2] = Splat(Real(w, 13));
    lean[3] = Splat(Real(w, 12));
    placed = 1;
    return true;
}

bool SecondViewSettings::FillLens(const DovResource::THandle& secondViewRecord)
{
    const uint8_t* w = CameraRecordWords(secondViewRecord, kSecondViewRecordWords);
    if (w == nullptr)
        return false;
    offset = Offset(w, 10, 11, 12);
    angle = Splat(Real(w, 13) * kDegreesToRadians);
    DovResource::THandle lensHandle;
    // The handle is embedded in the record as raw bytes from byte 32, which need not be aligned
    // for its type, so it is copied out before use.
    std::memcpy(&lensHandle, w + 4 * 8, sizeof lensHandle);
    const uint8_t* l = CameraRecordWords(lensHandle, kLensRecordWords);
    if (l == nullptr)
        return false;
    lens[0] = Real(l, 10);
    lens[1] = Real(l, 8);
    lens[2] = Real(l, 11);
    lens[3] = Real(l, 9);
    set = 1;
    return true;
}

namespace
{
// The in-car record's words per view: eye x, y, z; rear eye x, y, z; look yaw left, right; the
// two further angles; look smoothing; the five further values; fov slow, fast; tilt pitch gain,
// smoothing; tilt roll gain, smoothing; pitch offset (none: -1); fov speed low, high (integers).
struct InternalWords
{
    uint32_t eye[3], rearEye[3], yawLeft, yawRight, angles[2], smoothing, values[5], fovSlow, fovFast;
    uint32_t tilt[4];
    int32_t pitchOffset;
    uint32_t speedLow, speedHigh;
};
// The first view has its pitch offset at word 14, which the second lacks. Words below 14 therefore
// match in both rows, and every later one is one lower in the second: 15, 16, 17 become 14, 15,
// 16. The initialisers are positional, so their order must follow the struct.
constexpr InternalWords kInternalWords[2] = {
    {{23, 24, 25},
     {20, 21, 22},
     28,
     29,
     {30, 27},
     26,
     {8, 9, 15, 16, 17},
     32,
     31,
     {11, 10, 13, 12},
     14,
     19,
     18},
    {{22, 23, 24},
     {19, 20, 21},
     27,
     28,
     {29, 26},
     25,
     {8, 9, 14, 15, 16},
     31,
     30,
     {11, 10, 13, 12},
     -1,
     18,
     17},
};
// One size serves both views. Word 32 is the first view's slow field of view; the second view
// reads no further than 31.
constexpr uint32_t kInternalRecordWords = 33; // up to word 32

KoMathVPU::Vector4 Eye(const uint8_t* w, const uint32_t (&words)[3])
{
    return Offset(w, words[0], words[1], words[2]);
}
} // namespace

void InternalCameraSettings::Reset()
{
    Loaded = 0;
    ImpactShake = {0.0f, 0.0f, 3.0f, 1.0f};
    SpeedShake = {0.0f, 0.0f, 3.0f, 1.0f};
}

bool InternalCameraSettings::Fill(const DovResource::THandle& record, uint32_t view)
{
    // A view of 2 or more is handled like an unreadable record, which keeps the table lookup below
    // within its two rows.
    const uint8_t* w = view < 2 ? CameraRecordWords(record, kInternalRecordWords) : nullptr;
    if (w == nullptr)
        return false;
    const InternalWords& k = kInternalWords[view];
    EyeOffset = Eye(w, k.eye);
    RearEyeOffset = Eye(w, k.rearEye);
    LookYawLeft = Real(w, k.yawLeft) * kDegreesToRadians;
    LookYawRight = Real(w, k.yawRight) * kDegreesToRadians;
    furtherAngles[0] = Real(w, k.angles[0]) * kDegreesToRadians;
    furtherAngles[1] = Real(w, k.angles[1]) * kDegreesToRadians;
    LookSmoothing = Real(w, k.smoothing);
    for (int i = 0; i < 5; ++i)
        furtherValues[i] = Real(w, k.values[i]);
    FovSlow = Real(w, k.fovSlow);
    FovFast = Real(w, k.fovFast);
    TiltPitchGain = Real(w, k.tilt[0]);
    TiltPitchSmoothing = Real(w, k.tilt[1]);
    TiltRollGain = Real(w, k.tilt[2]);
    TiltRollSmoothing = Real(w, k.tilt[3]);
    // For the second view PitchOffset is not written at all, so it keeps whatever it held. The
    // test must come before the cast, which would turn -1 into a huge word index.
    if (k.pitchOffset >= 0)
        PitchOffset = Real(w, uint32_t(k.pitchOffset)) * kDegreesToRadians;
    FovSpeedLow = FromInteger(w, k.speedLow);
    FovSpeedHigh = FromInteger(w, k.speedHigh);
    Loaded = 1;
    return true;
}
