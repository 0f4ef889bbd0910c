/*
 * Lays out camera records by hand in one memory block and checks what the chase, second-view and
 * internal settings take from them, and which values survive a failed fill. Most tests go straight
 * to Reset and Fill with a handle built by CameraData; the RefreshTest ones set a followed car and
 * let PlayerCamera find the same records through the chain from car data to camera set to record.
 * The real words are numbered by record and index, so a failed expectation shows which word was
 * read instead. Shrinking the entry's size is how a record is made to end early.
 */
#include "camera/driving_camera_settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "camera/player_camera.h"
#include "platform/virtual_memory.h"

namespace driving_settings_test
{
using DovResource::THandle;

// One low block holding a resource entry and its MAIN data, as a loaded bundle holds them: the
// car's data record, its camera set and the camera records at offsets of their own.
struct CameraData
{
    static constexpr uint32_t kBytes = 8192;
    static constexpr uint32_t kDataBytes = 4096;
    // Handles in the data keep the entry's address in a 32-bit word, so the block has to lie below
    // 4 GB. The members are initialised in the order declared, and entry and data are computed
    // from block.
    uint8_t* block = static_cast<uint8_t*>(platform::AllocateLow(kBytes));
    ResourceEntry* entry = reinterpret_cast<ResourceEntry*>(block);
    uint8_t* data = block + 512;

    // Byte offsets from data. The camera records lie 256 bytes apart and the constructor fills 40
    // words, 160 bytes, of each, so no record runs into the next.
    static constexpr uint32_t kCarData = 0, kSet = 128, kInternal1 = 256, kInternal2 = 512, kChase = 768,
                              kSecond = 1024, kLens = 1280;

    CameraData()
    {
        std::memset(block, 0, kBytes);
        entry->data[MAIN] = uint32_t(uintptr_t(data));
        entry->size[MAIN] = kDataBytes;
        // The chain a refresh walks: the car's data names the set at byte 48, and the set names
        // its views at bytes 32, 40, 48 and 64.
        PutHandle(kCarData + 48, kSet);
        PutHandle(kSet + 32, kInternal1);
        PutHandle(kSet + 40, kInternal2);
        PutHandle(kSet + 48, kChase);
        PutHandle(kSet + 64, kSecond);
        // This handle takes bytes 32 to 39 of the second-view record, which are words 8 and 9; the
        // loop below passes over them to keep it whole.
        PutHandle(kSecond + 32, kLens);
        // Every real word of a record is 100 * record + word, unless set below.
        for (uint32_t r : {kInternal1, kInternal2, kChase, kSecond, kLens})
            for (uint32_t w = 0; w < 40; ++w)
                if (!(r == kSecond && (w == 8 || w == 9)))
                    PutReal(r + 4 * w, float(r) + float(w) / 100.0f);
        // The chase record's integer words.
        PutWord(kChase + 4 * 16, uint32_t(-150));
        // The integers go in after the reals and replace them. -150 is stored as its two's
        // complement bits, so a test can tell a signed read from an unsigned one.
        PutWord(kChase + 4 * 17, 70);
        PutWord(kChase + 4 * 31, 170);
        PutWord(kChase + 4 * 32, 95);
        PutReal(kSecond + 4 * 13, 90.0f);
    }
    ~CameraData() { platform::Release(block, kBytes); }
    void PutWord(uint32_t at, uint32_t v) { std::memcpy(data + at, &v, 4); }
    void PutReal(uint32_t at, float v) { std::memcpy(data + at, &v, 4); }
    void PutHandle(uint32_t at, uint32_t offset)
    {
        PutWord(at, uint32_t(uintptr_t(entry)));
        PutWord(at + 4, offset);
    }
    THandle At(uint32_t offset) const
    {
        THandle h;
        h.entry = entry;
        h.offset = offset;
        return h;
    }
    // What the constructor wrote there: word 28 of the chase record, at 768, is 768.28. It does
    // not hold for words since overwritten by an integer or a handle.
    float R(uint32_t record, uint32_t word) const { return float(record) + float(word) / 100.0f; }
};

TEST(ChaseCameraSettings, ResetGivesTheBuiltInValues)
{
    ChaseCameraSettings s;
    // Garbage first, so a checked field that Reset leaves out fails rather than passing on a lucky
    // zero.
    std::memset(static_cast<void*>(&s), 0xBE, sizeof s);
    s.Reset();
    EXPECT_EQ(s.setMarker, 1u);
    EXPECT_EQ(s.shakeA.drive, 3.0f);
    EXPECT_EQ(s.shakeB.damping, 1.0f);
    EXPECT_EQ(s.shakeC.jitter, 0.5f);
    EXPECT_EQ(s.shakeC.damping, 0.1f);
    EXPECT_EQ(s.EyeOffset.y, 0.8f);
    EXPECT_EQ(s.EyeOffset.z, -4.7f);
    EXPECT_EQ(s.LookOffset.z, 1.0f);
    EXPECT_EQ(s.TargetOffset.z, 2.0f);
    EXPECT_EQ(s.PitchLimitDivisor, 8.0f);
    EXPECT_EQ(s.RollLimitDivisor, 2.0f);
    EXPECT_EQ(s.limitThird, 0.75f);
    EXPECT_EQ(s.FovSlow, 90.0f);
    EXPECT_EQ(s.FovFast, 90.0f);
    EXPECT_EQ(s.constant60, 60.0f);
    EXPECT_EQ(s.constantQuarter, 0.25f);
    EXPECT_EQ(s.FovSpeedLow, 60.0f);
    EXPECT_EQ(s.FovSpeedHigh, 140.0f);
    EXPECT_EQ(s.word11, 0.25f);
    EXPECT_EQ(s.word32, 90.0f);
    EXPECT_EQ(s.word31, 160.0f);
    EXPECT_EQ(s.FovSpeedBoost, 10.0f);
    EXPECT_TRUE(s.record.IsNull());
    EXPECT_EQ(s.Loaded, 1);
}

TEST(ChaseCameraSettings, FillTakesTheRecordsWordsAndConvertsOnlyTheIntegers)
{
    CameraData d;
    ChaseCameraSettings s;
    s.Reset();
    s.setMarker = 0;
    s.Loaded = 0;
    ASSERT_TRUE(s.Fill(d.At(CameraData::kChase)));
    EXPECT_EQ(s.setMarker, 1u);
    const uint32_t c = CameraData::kChase;
    EXPECT_EQ(s.EyeOffset.x, d.R(c, 24));
    EXPECT_EQ(s.EyeOffset.y, d.R(c, 25));
    EXPECT_EQ(s.EyeOffset.z, d.R(c, 26));
    EXPECT_EQ(s.EyeOffset.w, d.R(c, 24));
    EXPECT_EQ(s.LookOffset.x, d.R(c, 21));
    EXPECT_EQ(s.LookOffset.z, d.R(c, 23));
    EXPECT_EQ(s.TargetOffset.y, d.R(c, 19));
    EXPECT_EQ(s.TargetOffset.w, d.R(c, 18));
    EXPECT_EQ(s.PitchSmoothingRest, d.R(c, 13));
    EXPECT_EQ(s.YawSmoothingReset, d.R(c, 14));
    EXPECT_EQ(s.smoothingThird, d.R(c, 15));
    EXPECT_EQ(s.FovSlow, d.R(c, 28));
    EXPECT_EQ(s.FovFast, d.R(c, 27));
    EXPECT_EQ(s.YawSmoothingFast, d.R(c, 34));
    EXPECT_EQ(s.word11, d.R(c, 11));
    EXPECT_EQ(s.word12, d.R(c, 12));
    EXPECT_EQ(s.FovSpeedBoost, d.R(c, 29));
    // Stored as the integer 70 and converted by value; its bits taken as a float would be a tiny
    // number near zero.
    EXPECT_EQ(s.FovSpeedLow, 70.0f);
    EXPECT_EQ(s.FovSpeedHigh, -150.0f);
    EXPECT_EQ(s.word32, 95.0f);
    EXPECT_EQ(s.word31, 170.0f);
    EXPECT_EQ(s.PitchLimitDivisor, 8.0f);
    EXPECT_EQ(s.constant60, 60.0f);
    EXPECT_EQ(s.shakeA.drive, 3.0f) << "the shake blocks are kept";
    EXPECT_EQ(s.record.offset, c);
    EXPECT_EQ(s.Loaded, 1);
}

TEST(ChaseCameraSettings, ARecordThatEndsEarlyOrIsMissingKeepsTheSettings)
{
    CameraData d;
    ChaseCameraSettings s;
    s.Reset();
    // Word 34 is the record's last: a record of 34 words is cut.
    d.entry->size[MAIN] = CameraData::kChase + 34 * 4;
    // The size ends at byte 904, just where word 34 starts, so the fill is refused whole. Four
    // bytes more, 908, are enough.
    EXPECT_FALSE(s.Fill(d.At(CameraData::kChase)));
    EXPECT_EQ(s.EyeOffset.z, -4.7f);
    d.entry->size[MAIN] = CameraData::kChase + 35 * 4;
    EXPECT_TRUE(s.Fill(d.At(CameraData::kChase)));
    s.Reset();
    EXPECT_FALSE(s.Fill(THandle{}));
    EXPECT_FALSE(s.Fill(d.At(CameraData::kDataBytes + 8))) << "an offset past the block";
    EXPECT_EQ(s.FovSlow, 90.0f);
}

TEST(SecondViewSettings, ResetAndBothFills)
{
    CameraData d;
    SecondViewSettings s;
    std::memset(static_cast<void*>(&s), 0xBE, sizeof s);
    s.Reset();
    EXPECT_EQ(s.offset.y, 1.3f);
    EXPECT_EQ(s.offset.z, 0.2f);
    EXPECT_EQ(s.angle.x, 0.0f);
    EXPECT_EQ(s.lens[0], 40.0f);
    EXPECT_EQ(s.lens[1], 4.0f);
    EXPECT_EQ(s.lens[2], 0.1f);
    EXPECT_EQ(s.lens[3], 300.0f);
    EXPECT_EQ(s.placed, 0);
    EXPECT_EQ(s.set, 1);
    const uint32_t i1 = CameraData::kInternal1, sv = CameraData::kSecond, l = CameraData::kLens;
    // Placement comes from the first internal record, not from the second-view one. The four leans
    // take words 11, 10, 13 and 12, in that order, and the first is seen to repeat its word in the
    // last lane.
    ASSERT_TRUE(s.FillPlacement(d.At(i1)));
    EXPECT_EQ(s.lean[0].x, d.R(i1, 11));
    EXPECT_EQ(s.lean[0].w, d.R(i1, 11));
    EXPECT_EQ(s.lean[1].y, d.R(i1, 10));
    EXPECT_EQ(s.lean[2].z, d.R(i1, 13));
    EXPECT_EQ(s.lean[3].x, d.R(i1, 12));
    EXPECT_EQ(s.placed, 1);
    s.set = 0;
    ASSERT_TRUE(s.FillLens(d.At(sv)));
    EXPECT_EQ(s.offset.x, d.R(sv, 10));
    EXPECT_EQ(s.offset.y, d.R(sv, 11));
    EXPECT_EQ(s.offset.z, d.R(sv, 12));
    EXPECT_EQ(s.offset.w, d.R(sv, 10));
    EXPECT_FLOAT_EQ(s.angle.x, 90.0f * 0.017453292f);
    EXPECT_EQ(s.angle.z, s.angle.x);
    // The lens values come from a record of their own, reached through the handle in the
    // second-view record, and in the order 10, 8, 11, 9.
    EXPECT_EQ(s.lens[0], d.R(l, 10));
    EXPECT_EQ(s.lens[1], d.R(l, 8));
    EXPECT_EQ(s.lens[2], d.R(l, 11));
    EXPECT_EQ(s.lens[3], d.R(l, 9));
    EXPECT_EQ(s.set, 1);
    // A lens record that cannot be read keeps the lens.
    s.Reset();
    d.PutWord(sv + 32, 0);
    EXPECT_FALSE(s.FillLens(d.At(sv)));
    EXPECT_EQ(s.lens[0], 40.0f);
    // A false return does not mean that nothing changed: the offset is taken from the record even
    // though the lens is not.
    EXPECT_EQ(s.offset.x, d.R(sv, 10)) << "the view's own words are read";
}

TEST(InternalCameraSettings, ResetLeavesOnlyLoadedAndTheShakes)
{
    InternalCameraSettings s;
    std::memset(static_cast<void*>(&s), 0xBE, sizeof s);
    s.Reset();
    EXPECT_EQ(s.Loaded, 0);
    // These two blocks and Loaded are all that is checked after Reset, so a caller should not
    // count on the other fields before a fill.
    for (const CameraShakeParameters& p : {s.ImpactShake, s.SpeedShake})
    {
        EXPECT_EQ(p.jitter, 0.0f);
        EXPECT_EQ(p.rollJitter, 0.0f);
        EXPECT_EQ(p.drive, 3.0f);
        EXPECT_EQ(p.damping, 1.0f);
    }
}

// Word 32 is the record's last: a record of 32 words is cut and keeps the settings, one of 33
// fills them, for either view.
TEST(InternalCameraSettings, ARecordThatEndsBeforeItsLastWordKeepsTheSettings)
{
    // Both views are held to the same length, though the highest word checked for the second one
    // is 31.
    for (const uint32_t view : {0u, 1u})
    {
        CameraData d;
        InternalCameraSettings s;
        s.Reset();
        d.entry->size[MAIN] = CameraData::kInternal1 + 32 * 4;
        EXPECT_FALSE(s.Fill(d.At(CameraData::kInternal1), view)) << view;
        EXPECT_EQ(s.Loaded, 0) << view;
        d.entry->size[MAIN] = CameraData::kInternal1 + 33 * 4;
        EXPECT_TRUE(s.Fill(d.At(CameraData::kInternal1), view)) << view;
    }
}

TEST(InternalCameraSettings, EachViewReadsItsOwnWords)
{
    CameraData d;
    struct Case
    {
        uint32_t view, record;
        uint32_t eye, rear, left, right, smoothing, slow, fast, low, high;
    };
    // The first view has a word of its own at 14, the pitch offset, so the later words listed sit
    // one lower for the second: eye at 23 against 22, low speed at 19 against 18.
    const Case cases[] = {{0, CameraData::kInternal1, 23, 20, 28, 29, 26, 32, 31, 19, 18},
                          {1, CameraData::kInternal2, 22, 19, 27, 28, 25, 31, 30, 18, 17}};
    const float k = 0.017453292f;
    for (const Case& c : cases)
    {
        d.PutWord(c.record + 4 * c.low, 45);
        d.PutWord(c.record + 4 * c.high, uint32_t(-20));
        InternalCameraSettings s;
        s.Reset();
        // A mark that Fill must overwrite for the first view and leave alone for the second.
        s.PitchOffset = 7.0f;
        ASSERT_TRUE(s.Fill(d.At(c.record), c.view)) << c.view;
        EXPECT_EQ(s.EyeOffset.x, d.R(c.record, c.eye));
        EXPECT_EQ(s.EyeOffset.y, d.R(c.record, c.eye + 1));
        EXPECT_EQ(s.EyeOffset.z, d.R(c.record, c.eye + 2));
        EXPECT_EQ(s.EyeOffset.w, d.R(c.record, c.eye));
        EXPECT_EQ(s.RearEyeOffset.x, d.R(c.record, c.rear));
        EXPECT_EQ(s.RearEyeOffset.z, d.R(c.record, c.rear + 2));
        EXPECT_FLOAT_EQ(s.LookYawLeft, d.R(c.record, c.left) * k);
        EXPECT_FLOAT_EQ(s.LookYawRight, d.R(c.record, c.right) * k);
        EXPECT_EQ(s.LookSmoothing, d.R(c.record, c.smoothing));
        EXPECT_EQ(s.FovSlow, d.R(c.record, c.slow));
        EXPECT_EQ(s.FovFast, d.R(c.record, c.fast));
        EXPECT_EQ(s.TiltPitchGain, d.R(c.record, 11));
        EXPECT_EQ(s.TiltPitchSmoothing, d.R(c.record, 10));
        EXPECT_EQ(s.TiltRollGain, d.R(c.record, 13));
        EXPECT_EQ(s.TiltRollSmoothing, d.R(c.record, 12));
        EXPECT_EQ(s.FovSpeedLow, 45.0f);
        EXPECT_EQ(s.FovSpeedHigh, -20.0f);
        EXPECT_EQ(s.furtherValues[0], d.R(c.record, 8));
        EXPECT_EQ(s.furtherValues[2], d.R(c.record, c.view == 0 ? 15 : 14));
        EXPECT_FLOAT_EQ(s.furtherAngles[0], d.R(c.record, c.view == 0 ? 30 : 29) * k);
        EXPECT_EQ(s.Loaded, 1);
        EXPECT_EQ(s.SpeedShake.drive, 3.0f) << "never read from the record";
        if (c.view == 0)
            EXPECT_FLOAT_EQ(s.PitchOffset, d.R(c.record, 14) * k);
        else
            EXPECT_EQ(s.PitchOffset, 7.0f) << "the second view has none";
    }
    // Word 32 is the first view's last: a record one word short is not read.
    InternalCameraSettings s;
    s.Reset();
    d.entry->size[MAIN] = CameraData::kInternal1 + 32 * 4;
    EXPECT_FALSE(s.Fill(d.At(CameraData::kInternal1), 0));
    EXPECT_EQ(s.Loaded, 0);
    d.entry->size[MAIN] = CameraData::kDataBytes;
    EXPECT_FALSE(s.Fill(d.At(CameraData::kInternal1), 2)) << "no third view";
}

// What the camera's callbacks answer with. The lambdas in SetUp capture nothing, so this is
// static, and SetUp has to set it anew for every test.
struct Links
{
    static inline CameraData* data = nullptr;
    static inline bool active = true;
    static inline THandle record;
};

struct RefreshTest : ::testing::Test
{
    CameraData d;
    CameraContext context;
    std::unique_ptr<PlayerCamera> camera = std::make_unique<PlayerCamera>();

    void SetUp() override
    {
        context.Construct();
        camera->Initialise(&context);
        Links::data = &d;
        Links::active = true;
        Links::record = d.At(CameraData::kCarData);
        camera->links.carActive = [](int32_t car) { return car == 3 && Links::active; };
        // Returns the address of the static record, whatever the car; a test redirects the camera
        // by assigning Links::record.
        camera->links.carDataRecord = [](int32_t) -> const THandle* { return &Links::record; };
    }
    void TearDown() override { Links::data = nullptr; }
};

TEST_F(RefreshTest, WithoutAFollowedActiveCarTheSettingsKeepTheirValues)
{
    context.targetCar = -1;
    camera->RefreshDrivingSettings();
    EXPECT_EQ(camera->chaseSettings.FovSlow, 90.0f);
    context.targetCar = 3;
    Links::active = false;
    camera->RefreshDrivingSettings();
    EXPECT_EQ(camera->chaseSettings.FovSlow, 90.0f);
    EXPECT_EQ(camera->secondViewSettings.placed, 0);
}

TEST_F(RefreshTest, EachFrameFillsEveryViewFromTheCarsCameraSet)
{
    context.targetCar = 3;
    camera->Update();
    EXPECT_EQ(camera->chaseSettings.FovSlow, d.R(CameraData::kChase, 28));
    EXPECT_EQ(camera->chaseSettings.record.offset, CameraData::kChase);
    EXPECT_EQ(camera->secondViewSettings.lean[0].x, d.R(CameraData::kInternal1, 11));
    EXPECT_EQ(camera->secondViewSettings.placed, 1);
    EXPECT_EQ(camera->secondViewSettings.lens[0], d.R(CameraData::kLens, 10));
    EXPECT_EQ(camera->internal1Settings.Loaded, 1);
    EXPECT_EQ(camera->internal1Settings.FovSlow, d.R(CameraData::kInternal1, 32));
    EXPECT_EQ(camera->internal2Settings.FovSlow, d.R(CameraData::kInternal2, 31));
    // A change of record shows in the same frame.
    d.PutReal(CameraData::kChase + 4 * 28, 33.0f);
    // The handle is the same as in the last frame, so this passes only if the words are read again
    // rather than kept per handle.
    camera->Update();
    EXPECT_EQ(camera->chaseSettings.FovSlow, 33.0f);
    // A camera set cut before its second-view handle fills nothing.
    camera->chaseSettings.Reset();
    // The data now ends at byte 196, in the middle of the second-view handle at 192 to 199. The
    // chase handle at 176 is still whole, yet the chase settings must stay as they are too.
    d.entry->size[MAIN] = CameraData::kSet + 4 * 17;
    camera->RefreshDrivingSettings();
    EXPECT_EQ(camera->chaseSettings.FovSlow, 90.0f);
    // A data record without its set's words fills nothing either.
    d.entry->size[MAIN] = CameraData::kDataBytes;
    // Puts the set's handle, 48 bytes into the record, at 4096, exactly where the data ends.
    Links::record = d.At(CameraData::kDataBytes - 48);
    camera->RefreshDrivingSettings();
    EXPECT_EQ(camera->chaseSettings.FovSlow, 90.0f);
}
} // namespace driving_settings_test
