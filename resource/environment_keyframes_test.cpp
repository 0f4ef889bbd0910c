/*
 * Checks the environment keyframe code against records laid out by hand in a block of low memory,
 * and the blend, gradient, fog and clock functions against numbers worked out beforehand. The
 * keyframe tests share a fixture: SetHours writes the keyframe table into the block, Build reads
 * it through the handle, and the lookups then use what Build kept. Tests that spoil the table or
 * the entry put valid values back before they go on, so that each refusal has one cause. One test
 * also installs a lookup that decides whether an override handle counts as filled by an import.
 */
#include "resource/environment_keyframes.h"

#include "platform/virtual_memory.h"
#include "resource/loader/resource_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>

namespace
{
// Environment data in low memory behind an entry of its own: the data at 0x100, the keyframe
// address array at 0x200, keyframe records from 0x300 and an override resource at 0x800.
class EnvironmentKeyframesTest : public ::testing::Test
{
protected:
    static constexpr size_t BlockSize = 8192;

    void SetUp() override
    {
        // The block must lie in low memory because the data, the handle and the entry refer to
        // each other through 32-bit addresses.
        block_ = static_cast<uint8_t*>(platform::AllocateLow(BlockSize));
        ASSERT_NE(block_, nullptr);
        // Zeroed memory gives every keyframe record an empty override handle until a test sets
        // one.
        std::memset(block_, 0, BlockSize);
        // Both entries are built inside the block, so they go with it in TearDown and must not be
        // deleted.
        entry_ = new (block_) ResourceEntry();
        entry_->data[MAIN] = Address(0x100);
        // The data's block runs from 0x100 up to, not including, 0x800. The override resource at
        // 0x800 therefore lies just outside it.
        entry_->size[MAIN] = 0x700;
        overrideEntry_ = new (block_ + 0x80) ResourceEntry();
        overrideEntry_->data[MAIN] = Address(0x800);
        handle_.entry.Set(entry_);
        handle_.offset = 0;
    }
    void TearDown() override { platform::Release(block_, BlockSize); }

    // The cast to 32 bits loses nothing as long as the block comes from low memory.
    uint32_t Address(uint32_t offset) const { return uint32_t(reinterpret_cast<uintptr_t>(block_)) + offset; }
    EnvironmentData& Data() { return *reinterpret_cast<EnvironmentData*>(block_ + 0x100); }
    // Records are 64 bytes apart although only 44 bytes of each are read: record 1 lies at 0x340
    // and record 2 at 0x380.
    EnvironmentKeyframeRecord& Record(int32_t i)
    {
        return *reinterpret_cast<EnvironmentKeyframeRecord*>(block_ + 0x300 + i * 64);
    }
    // Writes the table with full addresses and leaves the rest of each record as it was. Tests
    // call it again to undo their damage, but keyframes_ takes over new times only at the next
    // Build. The hours must be given in ascending order. An empty list sets the count to 0 while
    // the table address stays valid.
    void SetHours(std::initializer_list<float> hours)
    {
        Data().keyframes.SetRaw(Address(0x200));
        Data().keyframeCount = int32_t(hours.size());
        auto* array = reinterpret_cast<Ptr32<EnvironmentKeyframeRecord>*>(block_ + 0x200);
        int32_t i = 0;
        for (float h : hours)
        {
            Record(i).hours = h;
            array[i].Set(&Record(i));
            ++i;
        }
    }

    uint8_t* block_ = nullptr;
    ResourceEntry* entry_ = nullptr;
    ResourceEntry* overrideEntry_ = nullptr;
    DovResource::THandle handle_;
    EnvironmentKeyframes keyframes_;
};

TEST_F(EnvironmentKeyframesTest, FindsTheKeyframesAroundATimeWrappingAtMidnight)
{
    SetHours({6, 18});
    ASSERT_TRUE(keyframes_.Build(handle_));
    ASSERT_EQ(keyframes_.KeyframeCount(), 2);
    EXPECT_FLOAT_EQ(keyframes_.KeyframeTime(0), 21600.0f);
    EXPECT_FLOAT_EQ(keyframes_.KeyframeTime(1), 64800.0f);
    struct Case
    {
        float hours;
        int32_t previous;
        float previousWeight;
        int32_t next;
        float nextWeight;
    };
    // Each weight is the share of the gap already covered. At 9:00, 3 of the 12 hours from 6:00 to
    // 18:00 have passed, so the next keyframe gets 0.25. At 3:00, 9 of the 12 hours from 18:00
    // over midnight to 6:00 have passed, giving 0.75. Exactly on a keyframe, that one is the
    // previous with weight 1.
    const Case cases[] = {
        {12, 0, 0.5f, 1, 0.5f},   {0, 1, 0.5f, 0, 0.5f},  {9, 0, 0.75f, 1, 0.25f},
        {6, 0, 1.0f, 1, 0.0f},    {18, 1, 1.0f, 0, 0.0f}, {21, 1, 0.75f, 0, 0.25f},
        {3, 1, 0.25f, 0, 0.75f},
    };
    for (const Case& c : cases)
    {
        EnvironmentKeyframes::Pick pick{};
        ASSERT_TRUE(keyframes_.FindKeyframes(c.hours * 3600.0f, &pick));
        EXPECT_EQ(pick.previous, c.previous) << c.hours;
        EXPECT_EQ(pick.next, c.next) << c.hours;
        EXPECT_FLOAT_EQ(pick.previousWeight, c.previousWeight) << c.hours;
        EXPECT_FLOAT_EQ(pick.nextWeight, c.nextWeight) << c.hours;
    }
    // One keyframe blends with itself.
    SetHours({10});
    ASSERT_TRUE(keyframes_.Build(handle_));
    EnvironmentKeyframes::Pick pick{};
    // From 10:00 to 10:00 the next day is 24 hours, and 22:00 is 12 of them in, hence 0.5.
    ASSERT_TRUE(keyframes_.FindKeyframes(22 * 3600.0f, &pick));
    EXPECT_EQ(pick.previous, 0);
    EXPECT_EQ(pick.next, 0);
    EXPECT_FLOAT_EQ(pick.nextWeight, 0.5f);
}

TEST_F(EnvironmentKeyframesTest, KeyframeDataPrefersALoadedOverride)
{
    SetHours({6, 18});
    ASSERT_TRUE(keyframes_.Build(handle_));
    // Set after Build on purpose: the override is looked up in the record at each call and is not
    // part of the time table.
    Record(1).override.entry.Set(overrideEntry_);
    Record(1).override.offset = 16;
    DovResource::THandle out;
    ASSERT_TRUE(keyframes_.KeyframeData(1, &out, true));
    EXPECT_EQ(out.GetData(), block_ + 0x800 + 16);
    ASSERT_TRUE(keyframes_.KeyframeData(1, &out, false));
    EXPECT_EQ(out.GetData(), reinterpret_cast<uint8_t*>(&Record(1)));
    // An override whose block is not loaded, or none at all, gives the record.
    overrideEntry_->data[MAIN] = 0;
    ASSERT_TRUE(keyframes_.KeyframeData(1, &out, true));
    EXPECT_EQ(out.GetData(), reinterpret_cast<uint8_t*>(&Record(1)));
    // Record 0 still has the zeroed handle from SetUp, the case of no override at all.
    ASSERT_TRUE(keyframes_.KeyframeData(0, &out, true));
    EXPECT_EQ(out.GetData(), reinterpret_cast<uint8_t*>(&Record(0)));
    // With two keyframes, index 2 is the first one past the end.
    EXPECT_FALSE(keyframes_.KeyframeData(2, &out, false));
    EXPECT_FALSE(keyframes_.KeyframeData(-1, &out, false));

    DovResource::THandle previous, next;
    float wp = 0, wn = 0;
    // 15:00 is 9 of the 12 hours from 6:00 to 18:00, so the weights are 0.25 and 0.75.
    ASSERT_TRUE(keyframes_.PairForTime(15 * 3600.0f, false, &previous, &next, &wp, &wn));
    EXPECT_EQ(previous.GetData(), reinterpret_cast<uint8_t*>(&Record(0)));
    EXPECT_EQ(next.GetData(), reinterpret_cast<uint8_t*>(&Record(1)));
    EXPECT_FLOAT_EQ(wp, 0.25f);
    EXPECT_FLOAT_EQ(wn, 0.75f);
}

namespace
{
// What the loader answers for the override's handle site: filled by an import of the entry
// named, or by none.
const ResourceEntry* g_overrideImport = nullptr;
// Gives the same answer for whatever site is asked about. With known set and a null result, the
// site is one the loader knows of but no import has filled.
const ResourceEntry* OverrideSite(const ResourceEntry*, uint32_t, bool, bool* known)
{
    *known = true;
    return g_overrideImport;
}
} // namespace

TEST_F(EnvironmentKeyframesTest, AnOverrideNoImportFilledHoldsTheFilesBytesAndIsNotFollowed)
{
    SetHours({6, 18});
    ASSERT_TRUE(keyframes_.Build(handle_));
    Record(1).override.entry.Set(overrideEntry_);
    Record(1).override.offset = 16;
    // The override's block is loaded throughout this test, so only the lookup's answer changes
    // which data comes back.
    ScopedImportSiteLookup lookup(OverrideSite);
    DovResource::THandle out;
    g_overrideImport = nullptr;
    ASSERT_TRUE(keyframes_.KeyframeData(1, &out, true));
    EXPECT_EQ(out.GetData(), reinterpret_cast<uint8_t*>(&Record(1)));
    // Filled by an import of another entry: not this handle's either.
    g_overrideImport = entry_;
    ASSERT_TRUE(keyframes_.KeyframeData(1, &out, true));
    EXPECT_EQ(out.GetData(), reinterpret_cast<uint8_t*>(&Record(1)));
    // Now the import's entry and the entry in the handle agree, and the override is followed with
    // its offset of 16.
    g_overrideImport = overrideEntry_;
    ASSERT_TRUE(keyframes_.KeyframeData(1, &out, true));
    EXPECT_EQ(out.GetData(), block_ + 0x800 + 16);
    // The global outlives the test, so it goes back to its starting value.
    g_overrideImport = nullptr;
}

TEST_F(EnvironmentKeyframesTest, BuildRefusesDataWithoutKeyframes)
{
    // A default handle names no entry, so there is no data to read.
    EXPECT_FALSE(keyframes_.Build(DovResource::THandle{}));
    SetHours({});
    EXPECT_FALSE(keyframes_.Build(handle_));
    EnvironmentKeyframes::Pick pick{};
    // The refused Build left no times, so there is nothing to find.
    EXPECT_FALSE(keyframes_.FindKeyframes(0, &pick));
    SetHours({6, 18});
    // The first keyframe is still good here. One null entry refuses the whole table, and no
    // partial one is kept.
    reinterpret_cast<Ptr32<EnvironmentKeyframeRecord>*>(block_ + 0x200)[1].SetRaw(0);
    EXPECT_FALSE(keyframes_.Build(handle_));
    EXPECT_EQ(keyframes_.KeyframeCount(), 0);
}

TEST_F(EnvironmentKeyframesTest, BuildRefusesKeyframesOutsideTheDataBlock)
{
    auto* array = reinterpret_cast<Ptr32<EnvironmentKeyframeRecord>*>(block_ + 0x200);
    // The addresses come from the file: a keyframe past the block, one straddling its end, one
    // misaligned, the array running past the end, and a count that would wrap.
    const uint32_t bad[] = {Address(0x800), Address(0x800 - 20), Address(0x301)};
    for (uint32_t address : bad)
    {
        SetHours({6, 18});
        array[1].SetRaw(address);
        EXPECT_FALSE(keyframes_.Build(handle_)) << std::hex << address;
        EXPECT_EQ(keyframes_.KeyframeCount(), 0);
    }
    SetHours({6, 18});
    // Four bytes are left at this place, room for one keyframe address where two are needed.
    Data().keyframes.SetRaw(Address(0x800 - 4));
    EXPECT_FALSE(keyframes_.Build(handle_));
    SetHours({6, 18});
    // In 32 bits, 0x7FFFFFFF * 4 is 0xFFFFFFFC. Added to the table's offset 0x100 that wraps to
    // 0xFC, which would look as if it lay inside the data.
    Data().keyframeCount = 0x7FFFFFFF;
    EXPECT_FALSE(keyframes_.Build(handle_));
    // Data shorter than its record.
    SetHours({6, 18});
    entry_->size[MAIN] = sizeof(EnvironmentData) - 1;
    EXPECT_FALSE(keyframes_.Build(handle_));
    // With the size restored the same data builds, which shows that the size alone was the cause
    // and that earlier refusals leave nothing behind.
    entry_->size[MAIN] = 0x700;
    EXPECT_TRUE(keyframes_.Build(handle_));
    EXPECT_EQ(keyframes_.KeyframeCount(), 2);
}

// The bundle stores the table's and the keyframes' words as offsets from the data's start, and
// nothing makes addresses of them: read as they are, they name the same keyframes.
TEST_F(EnvironmentKeyframesTest, BuildReadsTheWordsAsTheBundleStoresThemAsOffsets)
{
    // Only the hours and the count from this call are kept; the addresses it writes are replaced
    // by offsets below.
    SetHours({6.5f, 12.0f, 19.0f});
    auto* array = reinterpret_cast<uint32_t*>(block_ + 0x200);
    // Offsets count from the data at 0x100, so 0x100 means the table at 0x200 in the block, and
    // 0x200 means record 0 at 0x300.
    Data().keyframes.SetRaw(0x100);
    for (int32_t i = 0; i < 3; ++i)
        array[i] = 0x200 + uint32_t(i) * 64;
    ASSERT_TRUE(keyframes_.Build(handle_));
    ASSERT_EQ(keyframes_.KeyframeCount(), 3);
    EXPECT_FLOAT_EQ(keyframes_.KeyframeTime(0), 6.5f * 3600.0f);
    EXPECT_FLOAT_EQ(keyframes_.KeyframeTime(1), 12.0f * 3600.0f);
    EXPECT_FLOAT_EQ(keyframes_.KeyframeTime(2), 19.0f * 3600.0f);
    // The record as a handle lies at its offset in the data's block.
    DovResource::THandle key;
    ASSERT_TRUE(keyframes_.KeyframeData(2, &key, false));
    EXPECT_EQ(key.GetData(), block_ + 0x300 + 2 * 64);

    // An offset whose record runs past the data, a misaligned one, and a table that does.
    const struct
    {
        uint32_t table;
        uint32_t keyframe;
    } bad[] = {{0x100, 0x700 - 20}, {0x100, 0x201}, {0x700 - 8, 0x200}};
    // In turn: 20 bytes left for a 44-byte record, an odd offset, and a table with 8 bytes left
    // where three keyframes need 12.
    for (const auto& b : bad)
    {
        Data().keyframes.SetRaw(b.table);
        array[1] = b.keyframe;
        EXPECT_FALSE(keyframes_.Build(handle_)) << std::hex << b.table << " " << b.keyframe;
        EXPECT_EQ(keyframes_.KeyframeCount(), 0);
        // Puts record 1's offset back (0x200 + 64) so that the next case fails for its own reason;
        // the table offset is set anew each round.
        array[1] = 0x240;
    }
}

// All other fields stay zero, so a case depends on the magnitude and angle alone.
EnvironmentBlendState PairState(float magnitude, float angle)
{
    EnvironmentBlendState s{};
    s.magnitude = magnitude;
    s.angleDegrees = angle;
    return s;
}

TEST(EnvironmentBlendTest, BlendsLinearlyAndThePairAsAVector)
{
    struct Case
    {
        float m[4], a[4], w[4];
        float magnitude, angle;
    };
    // Magnitude and angle act as a vector's length and direction. Half of (0, 1) plus half of (1,
    // 0) is (0.5, 0.5): length 0.7071 at 45 degrees. Opposite directions cancel to length 0, for
    // which angle 0 is expected. Results lie above -180 and up to 180 degrees, so 200 comes back
    // as -160 while 180 stays.
    const Case cases[] = {
        {{1, 1, 0, 0}, {90, 0, 0, 0}, {0.5f, 0.5f, 0, 0}, 0.70710677f, 45.0f},
        {{1, 1, 0, 0}, {0, 180, 0, 0}, {0.5f, 0.5f, 0, 0}, 0.0f, 0.0f},
        {{3, 0, 0, 0}, {200, 0, 0, 0}, {1, 0, 0, 0}, 3.0f, -160.0f},
        {{1, 1, 1, 1}, {10, 20, 30, 40}, {0.25f, 0.25f, 0.25f, 0.25f}, 0.98106027f, 25.0f},
        {{2, 0, 0, 0}, {180, 0, 0, 0}, {1, 0, 0, 0}, 2.0f, 180.0f},
    };
    for (const Case& c : cases)
    {
        EnvironmentBlendState out{};
        BlendEnvironmentStates(&out, PairState(c.m[0], c.a[0]), PairState(c.m[1], c.a[1]),
                               PairState(c.m[2], c.a[2]), PairState(c.m[3], c.a[3]), c.w[0], c.w[1], c.w[2],
                               c.w[3]);
        EXPECT_NEAR(out.magnitude, c.magnitude, 1e-4f) << c.a[0];
        EXPECT_NEAR(out.angleDegrees, c.angle, 1e-3f) << c.a[0];
    }
    EnvironmentBlendState a{}, b{}, none{};
    const float aFirst[4] = {1, 2, 3, 4}, bFirst[4] = {3, 2, 1, 0};
    std::memcpy(a.first, aFirst, sizeof aFirst);
    std::memcpy(b.first, bFirst, sizeof bFirst);
    a.second[0] = 8;
    a.scalar32 = 10;
    a.scalar64 = 4;
    b.scalar32 = 20;
    b.scalar48 = 6;
    EnvironmentBlendState out{};
    // With weights 0.25 and 0.75, first[0] is 0.25 * 1 + 0.75 * 3 = 2.5 and scalar32 is 0.25 * 10
    // + 0.75 * 20 = 17.5. Fields set in only one state show that state's weight directly.
    BlendEnvironmentStates(&out, a, b, none, none, 0.25f, 0.75f, 0, 0);
    EXPECT_FLOAT_EQ(out.first[0], 2.5f);
    EXPECT_FLOAT_EQ(out.first[3], 1.0f);
    EXPECT_FLOAT_EQ(out.second[0], 2.0f);
    EXPECT_FLOAT_EQ(out.scalar32, 17.5f);
    EXPECT_FLOAT_EQ(out.scalar48, 4.5f);
    EXPECT_FLOAT_EQ(out.scalar64, 1.0f);
}

TEST(EnvironmentBlendTest, GradientStopsSortByPosition)
{
    const float records[30] = {
        0.9f, 1, 1, 1, 2,    // white, twice as bright
        0.1f, 1, 0, 0, 1,    // red
        0.5f, 0, 1, 0, 0,    // intensity 0: black
        0.0f, 0, 0, 1, 0.5f, // blue at half
        1.0f, 1, 1, 0, 1,    // yellow
        0.3f, 0.5f, 0.5f, 0.5f, 1,
    };
    KoMathVPU::Vector4 out[6];
    BuildEnvironmentGradient(records, out);
    const float positions[6] = {0.0f, 0.1f, 0.3f, 0.5f, 0.9f, 1.0f};
    for (int i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(out[i].w, positions[i]) << i;
    // Index 0 is the blue record, moved up from fourth place by its position 0.0 and scaled by its
    // intensity 0.5.
    EXPECT_FLOAT_EQ(out[0].z, 0.5f);
    EXPECT_FLOAT_EQ(out[1].x, 1.0f);
    EXPECT_FLOAT_EQ(out[3].y, 0.0f);
    // White at intensity 2 stays 2, as colours are not clamped to 1. The black stop at index 3
    // likewise keeps its place in the order.
    EXPECT_FLOAT_EQ(out[4].x, 2.0f);
    EXPECT_FLOAT_EQ(out[5].y, 1.0f);
}

TEST(EnvironmentFogTest, DensityTransmittanceAndClockText)
{
    // 5.64386 is log2(50), and the density is that number divided by the distance.
    EXPECT_FLOAT_EQ(FogDensity(1.0f), 5.64386f);
    EXPECT_FLOAT_EQ(FogDensity(100.0f), 0.0564386f);
    // At the visibility distance 1/50 of the light comes through: 2^-(5.64386) = 0.02.
    EXPECT_NEAR(std::exp2(-FogDensity(250.0f) * 250.0f), 0.02f, 1e-5f);

    // p0 = 0 makes the logistic term p2 / 2; with p3 = 0 the density is p2 / (2 |y|).
    const KoMathVPU::Vector3 ray = {0, 2, 0, 0};
    // 4 / (2 * 2) gives density 1, and the ray is 2 long, so 2^-2 = 0.25 of the light is left.
    EXPECT_FLOAT_EQ(FogTransmittance(ray, {0, 0, 4, 0}), std::exp2(-1.0f * 2.0f));
    // 2^(p1 + p0 y) = 2^(1 + 1) = 4: the term is p2 / 5; minus p3.
    EXPECT_FLOAT_EQ(FogTransmittance({3, 1, 0, 0}, {1, 1, 10, 1}), std::exp2(-1.0f * std::sqrt(10.0f)));

    char text[8];
    // 47100 seconds are 13 hours and 5 minutes. The result is the number of characters written.
    EXPECT_EQ(FormatHoursMinutes(text, sizeof text, 47100.0f), 4);
    EXPECT_STREQ(text, "1305");
    // Seconds are cut off, not rounded: 59 is still 0000 and 86399 is 2359.
    FormatHoursMinutes(text, sizeof text, 59.0f);
    EXPECT_STREQ(text, "0000");
    FormatHoursMinutes(text, sizeof text, 86399.0f);
    EXPECT_STREQ(text, "2359");
    // Times before midnight are held at 0000.
    FormatHoursMinutes(text, sizeof text, -5.0f);
    EXPECT_STREQ(text, "0000");
    char small[3];
    // Three bytes hold two characters and the terminating zero.
    FormatHoursMinutes(small, sizeof small, 47100.0f);
    EXPECT_STREQ(small, "13") << "cut to the buffer";
}
} // namespace
