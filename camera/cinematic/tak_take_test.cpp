/*
 * Exercises the stored take block and the player that binds to it, using small takes whose
 * expected bytes and curves can be worked out by hand. A test fills a TakeSpec with tracks and raw
 * codes, has the fixture place it as a block, attaches a TAKTake and compares what it reads,
 * writes or evaluates with those figures. Both suites run on one fixture class under two names,
 * the first covering storage and the second evaluation over time. Order matters inside a test:
 * attaching fills the tracks and value pointers, and moving the time selects the current key and
 * its segments, which later checks read.
 */
#include "camera/cinematic/tak_take.h"

#include <gtest/gtest.h>

#include <cstring>

#include "camera/cinematic/tak_test_support.h"

namespace tak_take_test
{
using namespace TAK;
using namespace tak_test;

using TakTakeData = TakLibrary;
using TakEvaluation = TakLibrary;

// Expected block size by the stored layout, from the element widths of the table.
uint32_t ExpectedSize(const TakeSpec& plan)
{
    // Key 0 always sits at time 0 and point 0, and the last key always starts two points before
    // the end, so neither is stored. A track therefore holds keys - 2 control indexes and keys - 1
    // key times, with no underflow for tracks of one key or none. Three keys give 1 + 2 = 3
    // entries.
    uint32_t entries = 0;
    for (uint32_t g = 0; g < 16; ++g)
        entries += (plan.keys[g] > 2 ? plan.keys[g] - 2 : 0) + (plan.keys[g] > 1 ? plan.keys[g] - 1 : 0);
    // Entries are two bytes each, and the tables are padded so that the value blocks start on a
    // word.
    uint32_t size = (116 + 2 * entries + 3) & ~3u;
    // Each element's values are packed bit by bit, but its block is rounded up to whole 32-bit
    // words: three 7-bit values are 21 bits and take one word.
    for (uint32_t e = 0; e < 77; ++e)
        size += 4 * ((ValueCount(plan, e) * kBits[e] + 31) / 32);
    return size;
}

// MAIN: 3 keys over 5 control points (key 1 at point 2: a cut between keys 0 and 1), LENS: one
// key, TIME: 2 keys, ASSEMBLY none.
TakeSpec ThreeTracks()
{
    // The first list passed to Track holds the start codes of keys 1 onwards, the second the
    // control indexes of the middle keys. MAIN's key 2 gets point 5 - 2 = 3 without being listed,
    // so it continues from key 1, which spans points 2 and 3.
    TakeSpec plan;
    plan.duration = 2.0f;
    plan.Track(kMain, 3, 5, {20000, 40000}, {2});
    plan.Track(kLens, 1, 2);
    plan.Track(kTime, 2, 3, {30000});
    // EYE_X is interpolated and has one value per control point, five here, while SPACE_EYE steps
    // and has one per key, three here.
    plan.values[EYE_X] = {RealBits(1.5f), RealBits(-2.0f), RealBits(3.25f), RealBits(4.0f), RealBits(8.0f)};
    plan.values[SPACE_EYE] = {1, 3, 2};
    plan.values[10] = {0, 127}; // LENS_FISHEYE_WARP codes
    plan.values[TIME_SCALE] = {100, 37, 5};
    plan.values[61] = {0}; // CUBIC_LENS
    plan.values[AVATAR_LOOK] = {31, 0, 17};
    return plan;
}

TEST_F(TakTakeData, SizeFollowsTheLayoutAndMaxSizeStartsFromRoomForEveryKey)
{
    const TakeSpec plan = ThreeTracks();
    const TAKTakeData* block = Place(plan);
    EXPECT_EQ(block->Size(), ExpectedSize(plan));
    EXPECT_EQ(block->Size(), BuildBlock(plan).size());
    TakeSpec empty;
    EXPECT_EQ(Place(empty)->Size(), 116u);
    // Odd table entries are padded to a word: one control entry, no key times... here 3 entries.
    TakeSpec odd;
    // Three entries take 6 bytes, so the tables end at 122 and the value blocks begin at 124.
    odd.Track(kFade, 3, 2, {1, 2}, {0});
    EXPECT_EQ(Place(odd)->Size(), ExpectedSize(odd));
    EXPECT_EQ(ExpectedSize(odd) % 4, 0u);

    // The bound is rounded to a word after every element, so it has to be accumulated in element
    // order. Elements from 45 on are given 199 values and the earlier ones 200: 200 values of 7
    // bits are 1400 bits, or 175 bytes, which advance the total by 176.
    uint32_t max = 12756;
    for (uint32_t e = 0; e < 77; ++e)
        max = (max + ((e >= 45 ? 199 : 200) * kBits[e] + 7) / 8 + 3) & ~3u;
    EXPECT_EQ(TAKTakeData::MaxSize(), max);
}

TEST_F(TakTakeData, NewTakeIsInitialisedAndFreedWithItsTake)
{
    TAKTake* take = New<TAKTake>("TAKTake");
    ASSERT_NE(take, nullptr);
    ASSERT_TRUE(take->NewTake());
    const TAKTakeData* block = take->data;
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->next, 0u);
    EXPECT_EQ(block->prev, 0u);
    EXPECT_EQ(block->id, 0xFFFFFFFFu);
    EXPECT_STREQ(block->name, "New Take");
    for (size_t i = std::strlen("New Take"); i < 28; ++i)
        EXPECT_EQ(block->name[i], 0);
    EXPECT_EQ(block->group, 0u);
    EXPECT_FLOAT_EQ(block->duration, 1.0f);
    EXPECT_EQ(block->owned, 1u);
    EXPECT_EQ(block->Size(), 116u);
    // Size() is only the 116-byte header here, yet the allocation spans MaxSize() bytes.
    // Everything from the counts at offset 52 to that end must be zero, because keys and values
    // added later come to lie in this space.
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(block);
    for (uint32_t i = 52; i < TAKTakeData::MaxSize(); ++i)
        ASSERT_EQ(bytes[i], 0) << i;
    EXPECT_EQ(LiveWithTag("TAKTakeData"), 1u);
    // Every element reads its default on a take with no keys.
    EXPECT_FLOAT_EQ(take->GetFloat(EYE_X), -4.7f);
    EXPECT_FLOAT_EQ(take->GetFloat(LENS_LENGTH), 24.0f);
    EXPECT_EQ(take->GetInt(TIME_SCALE), 100);
    EXPECT_EQ(take->GetInt(45), 1);
    // The take owns the block it made, so deleting the take must bring the count of live blocks
    // back to zero.
    Delete(take, "TAKTake");
    EXPECT_EQ(LiveWithTag("TAKTakeData"), 0u);
}

TEST_F(TakTakeData, AttachWalksTheTablesAndValueBlocksOfItsBlock)
{
    TAKTake take;
    const TakeSpec plan = ThreeTracks();
    TAKTakeData* block = Place(plan);
    // With keepAssembly false the block becomes the main data and no sub-take is set.
    ASSERT_EQ(take.Attach(block, false), block);
    EXPECT_EQ(take.data, block);
    EXPECT_EQ(take.subData, nullptr);
    EXPECT_EQ(take.KeyCount(kMain), 3);
    EXPECT_EQ(take.ControlCount(kMain), 5);
    EXPECT_EQ(take.KeyCount(kTime), 2);
    // Values of several categories, so a walk that drifts shows.
    const float eyes[] = {1.5f, -2.0f, 3.25f, 4.0f, 8.0f};
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(take.ValueAt(EYE_X, i), eyes[i]) << i;
    EXPECT_EQ(take.IntValueAt(SPACE_EYE, 0), 1);
    EXPECT_EQ(take.IntValueAt(SPACE_EYE, 1), 3);
    EXPECT_EQ(take.IntValueAt(SPACE_EYE, 2), 2);
    EXPECT_EQ(take.IntValueAt(AVATAR_LOOK, 0), 31);
    EXPECT_EQ(take.IntValueAt(AVATAR_LOOK, 2), 17);
    EXPECT_FLOAT_EQ(take.ValueAt(10, 0), -0.5f);
    EXPECT_FLOAT_EQ(take.ValueAt(10, 1), 0.5f);
    EXPECT_EQ(take.IntValueAt(TIME_SCALE, 1), 37);
    EXPECT_EQ(take.IntValueAt(TIME_SCALE, 2), 5);
    // Past the values a block holds, and in categories without keys: the default.
    EXPECT_FLOAT_EQ(take.ValueAt(EYE_X, 5), -4.7f);
    EXPECT_EQ(take.IntValueAt(SPACE_EYE, 3), 0);
    EXPECT_FLOAT_EQ(take.ValueAt(14, 0), 0.0f);
    EXPECT_EQ(take.IntValueAt(15, 0), 37);
    // Integer types read as reals, reals round half up as integers.
    EXPECT_FLOAT_EQ(take.ValueAt(TIME_SCALE, 1), 37.0f);
    EXPECT_EQ(take.IntValueAt(EYE_X, 2), 3);
    EXPECT_EQ(take.IntValueAt(EYE_X, 1), -2);
    // Pointers lie inside the block.
    const uint8_t* base = reinterpret_cast<const uint8_t*>(block);
    for (uint32_t e = 0; e < 77; ++e)
    {
        // The upper bound is inclusive because an element without values still gets the position
        // where its block would start, which can be the very end of the block.
        EXPECT_GE(take.ValueBlock(e), base + 116) << e;
        EXPECT_LE(take.ValueBlock(e), base + block->Size()) << e;
    }
    // Element 76 comes last in the walk, so its block must finish exactly at Size(). An error in
    // the width or count of an element before it would move this pointer.
    EXPECT_EQ(take.ValueBlock(76), base + block->Size() - 4 * ((plan.keys[15] * 1 + 31) / 32));

    // Detaching must leave nothing pointing into the old block: counts go to zero, value pointers
    // to null and the current key to 0xFFFF, which stands for no key.
    take.Attach(nullptr, false);
    EXPECT_EQ(take.data, nullptr);
    EXPECT_EQ(take.KeyCount(kMain), 0);
    EXPECT_EQ(take.CurrentKey(kMain), 0xFFFF);
    EXPECT_EQ(take.ValueBlock(0), nullptr);
}

TEST_F(TakTakeData, AssemblyTrackStaysWhenASubTakeIsKept)
{
    TakeSpec assembly;
    // An assembly track can have keys with no control points, since its elements hold one value
    // per key.
    assembly.Track(kAssembly, 2, 0, {30000});
    assembly.values[TAKE_NUMBER] = {4, 9};
    assembly.values[CONTAINS_SUBTAKE] = {1, 1};
    TAKTakeData* a = Place(assembly);
    EXPECT_TRUE(a->IsAssembly());
    TAKTake take;
    take.Attach(a, false);
    // The assembly's current key has to be chosen before a sub-take is attached, because the later
    // checks expect its TAKE_NUMBER, 4, to survive the attach.
    take.SetTime(0.0f, true);
    EXPECT_EQ(take.GetInt(TAKE_NUMBER), 4);
    const uint8_t* assemblyBlock = take.ValueBlock(TAKE_NUMBER);

    TakeSpec sub = ThreeTracks();
    sub.Track(kAssembly, 1, 0); // its own assembly counts still size its walk
    sub.values[TAKE_NUMBER] = {60};
    TAKTakeData* s = Place(sub);
    // Keeping the assembly splits the sources: the assembly track, its value pointers and its
    // current value stay with the first block, and every other track moves to the sub-take. If the
    // sub-take's own assembly values leaked through, TAKE_NUMBER would read 60.
    take.Attach(s, true);
    EXPECT_EQ(take.data, a);
    EXPECT_EQ(take.subData, s);
    EXPECT_EQ(take.KeyCount(kAssembly), 2);
    EXPECT_EQ(take.ValueBlock(TAKE_NUMBER), assemblyBlock);
    EXPECT_EQ(take.GetInt(TAKE_NUMBER), 4);
    EXPECT_EQ(take.KeyCount(kMain), 3);
    EXPECT_FLOAT_EQ(take.ValueAt(EYE_X, 4), 8.0f);
    // Elements after the assembly's in the walk are still found in the sub-take.
    EXPECT_EQ(take.IntValueAt(AVATAR_LOOK, 2), 17);

    // A null block with keepAssembly true drops the sub-take alone. The assembly stays playable
    // while tracks such as MAIN become empty.
    take.Attach(nullptr, true);
    EXPECT_EQ(take.data, a);
    EXPECT_EQ(take.subData, nullptr);
    EXPECT_EQ(take.KeyCount(kAssembly), 2);
    EXPECT_EQ(take.GetInt(TAKE_NUMBER), 4);
    EXPECT_EQ(take.KeyCount(kMain), 0);
}

TEST_F(TakTakeData, PackedValuesReadAndWriteMostSignificantBitFirst)
{
    TakeSpec plan;
    plan.Track(kTime, 1, 4);
    plan.Track(kTagCategory, 2, 0, {100});
    plan.values[TIME_SCALE] = {0x55, 0x2A, 0x7F, 0x01};
    plan.values[EVENT_TAG] = {0x0ABCDEF1, 7};
    TAKTakeData* block = Place(plan);
    TAKTake take;
    take.Attach(block, false);
    // The 7-bit value at index 1 covers bits 7..13.
    const uint8_t* bytes = take.ValueBlock(TIME_SCALE);
    EXPECT_EQ(bytes[0], 0xAA); // 1010101 then the first bit of 0101010
    EXPECT_EQ(take.IntValueAt(TIME_SCALE, 1), 0x2A);
    // Bits 7..13 straddle the first two bytes, so the write must mask both and leave the
    // neighbouring values as they were.
    take.SetValue(TIME_SCALE, 1, TAKValue::Int(0x63));
    EXPECT_EQ(take.IntValueAt(TIME_SCALE, 0), 0x55);
    EXPECT_EQ(take.IntValueAt(TIME_SCALE, 1), 0x63);
    EXPECT_EQ(take.IntValueAt(TIME_SCALE, 2), 0x7F);
    EXPECT_EQ(take.IntValueAt(TIME_SCALE, 3), 0x01);
    // Building the same plan with the new value and comparing every byte also catches stray writes
    // to the header, tables or padding, which reading the values back would miss.
    TakeSpec again = plan;
    again.values[TIME_SCALE][1] = 0x63;
    const std::vector<uint8_t> expected = BuildBlock(again);
    EXPECT_EQ(std::memcmp(block, expected.data(), expected.size()), 0);
    // Only the low bits are stored; a write outside the values is ignored.
    take.SetValue(TIME_SCALE, 2, TAKValue::Int(0x180));
    // 0x180 has only bits 7 and 8 set, so the seven bits that are kept are all zero.
    EXPECT_EQ(take.IntValueAt(TIME_SCALE, 2), 0);
    take.SetValue(TIME_SCALE, 4, TAKValue::Int(5));
    EXPECT_EQ(take.IntValueAt(TIME_SCALE, 3), 0x01);
    // A 32-bit tag is packed like the rest, most significant byte first.
    EXPECT_EQ(take.RawValueAt(EVENT_TAG, 0).u, 0x0ABCDEF1u);
    EXPECT_EQ(take.ValueBlock(EVENT_TAG)[0], 0x0A);
    EXPECT_EQ(take.RawValueAt(EVENT_TAG, 1).u, 7u);
}

TEST_F(TakTakeData, SignedQuantisedAndRawRealValues)
{
    TakeSpec plan;
    plan.Track(kExposure, 1, 3);
    plan.Track(kMain, 1, 2);
    plan.values[15] = {0x3F, 0x1F, 0x20}; // APERTURE, read as signed below
    plan.values[DUTCH] = {0, 1023};
    plan.values[EYE_Y] = {RealBits(-123.5f), RealBits(1e-3f)};
    TAKTakeData* block = Place(plan);
    TAKTake take;
    take.Attach(block, false);
    EXPECT_EQ(take.IntValueAt(15, 0), 63);
    // The same six bits as a signed type: two's complement.
    TAKElementDesc* aperture = ElementManager()->descriptors[15];
    // The type is changed on the element manager's descriptor, not in the block. The attached take
    // follows it at the next read, so the same stored bits can be read both ways without attaching
    // again.
    aperture->type = kSignedInteger;
    EXPECT_EQ(take.IntValueAt(15, 0), -1);
    EXPECT_EQ(take.IntValueAt(15, 1), 31);
    EXPECT_EQ(take.IntValueAt(15, 2), -32);
    // In six bits -5 is 111011, which reads as 59 once the type is unsigned again. The following
    // value must still be -32, so the sign bits above the sixth must not spill over.
    take.SetValue(15, 1, TAKValue::Int(-5));
    EXPECT_EQ(take.IntValueAt(15, 1), -5);
    EXPECT_EQ(take.IntValueAt(15, 2), -32);
    aperture->type = kUnsignedInteger;
    EXPECT_EQ(take.IntValueAt(15, 1), 59);
    // A type the library does not know reads as the default.
    aperture->type = 9;
    EXPECT_EQ(take.RawValueAt(15, 0).i, 37);
    // The descriptor belongs to the element manager and outlives this take, so the type has to be
    // put back by hand.
    aperture->type = kUnsignedInteger;

    // DUTCH is stored as a code from 0 to 1023 spread linearly over -0.25 to 0.25.
    EXPECT_FLOAT_EQ(take.ValueAt(DUTCH, 0), -0.25f);
    EXPECT_FLOAT_EQ(take.ValueAt(DUTCH, 1), 0.25f);
    take.SetValue(DUTCH, 0, TAKValue::Real(0.1f));
    // One code step is 0.5 / 1023, about 0.00049, and the tolerance is about the same. Rounding to
    // the nearest code errs by at most half of that.
    EXPECT_NEAR(take.ValueAt(DUTCH, 0), 0.1f, 0.25f / 511);
    EXPECT_FLOAT_EQ(take.ValueAt(DUTCH, 1), 0.25f);
    EXPECT_FLOAT_EQ(take.ValueAt(EYE_Y, 0), -123.5f);
    EXPECT_FLOAT_EQ(take.ValueAt(EYE_Y, 1), 1e-3f);
    take.SetValue(EYE_Y, 1, TAKValue::Real(6.5f));
    // Raw singles take four bytes each, so the second value starts at byte 4. They are stored
    // least significant byte first, the reverse of the packed values.
    const uint8_t* y = take.ValueBlock(EYE_Y) + 4;
    uint32_t bits = RealBits(6.5f);
    EXPECT_EQ(y[0], uint8_t(bits));
    EXPECT_EQ(y[3], uint8_t(bits >> 24));
    EXPECT_FLOAT_EQ(take.ValueAt(EYE_Y, 0), -123.5f);
}

TEST_F(TakTakeData, KeysControlIndexesAndCuts)
{
    TakeSpec plan;
    // Key 3 starts at point 8 - 2 = 6 by the rule for last keys, and EXPOSURE's key 1 at 2 - 2 =
    // 0.
    plan.Track(kMain, 4, 8, {1000, 30000, 50000}, {1, 4});
    plan.Track(kLens, 1, 2);
    plan.Track(kExposure, 2, 2, {32768});
    TAKTakeData* block = Place(plan);
    TAKTake take;
    take.Attach(block, false);
    EXPECT_EQ(take.ControlIndex(kMain, 0), 0);
    EXPECT_EQ(take.ControlIndex(kMain, 1), 1);
    EXPECT_EQ(take.ControlIndex(kMain, 2), 4);
    EXPECT_EQ(take.ControlIndex(kMain, 3), 6);
    EXPECT_EQ(take.ControlIndex(kLens, 0), 0);
    EXPECT_EQ(take.ControlIndex(kExposure, 1), 0);
    EXPECT_FLOAT_EQ(take.KeyTime(kMain, 0), 0.0f);
    EXPECT_FLOAT_EQ(take.KeyTime(kMain, 2), 30000.0f / 65535.0f);
    EXPECT_FLOAT_EQ(take.KeyTime(kMain, 4), 1.0f);
    EXPECT_FLOAT_EQ(take.KeyDuration(kMain, 3), 1.0f - 50000.0f / 65535.0f);
    // Key 4 does not exist, but its time reads as 1, which gives the last key its end. The
    // duration of no key is 1 as well, not an out-of-range table read.
    EXPECT_FLOAT_EQ(take.KeyDuration(kMain, 0xFFFF), 1.0f);
    // Keys 0 and 1 share point 1; 1 -> 2 jumps from 1 to 4; 2 -> 3 from 4 to 6.
    EXPECT_TRUE(take.IsCut(kMain, 0, false));
    // Two keys are continuous when the second starts one point after the first. Key 1 at point 1
    // would need key 2 at point 2, but it is at 4, hence a cut. The outer sides of the first and
    // last keys count as cuts because nothing adjoins them.
    EXPECT_FALSE(take.IsCut(kMain, 0, true));
    EXPECT_FALSE(take.IsCut(kMain, 1, false));
    EXPECT_TRUE(take.IsCut(kMain, 1, true));
    EXPECT_TRUE(take.IsCut(kMain, 3, false));
    EXPECT_TRUE(take.IsCut(kMain, 3, true));
    EXPECT_TRUE(take.IsCut(kLens, 0, false));

    std::vector<uint8_t> before(reinterpret_cast<uint8_t*>(block),
                                reinterpret_cast<uint8_t*>(block) + block->Size());
    // These five writes address values that are implied and have no table entry: time 0, the end
    // time, and the control indexes of first and last keys. They must be dropped, since storing
    // them would overwrite a neighbouring entry.
    take.SetKeyTime(kMain, 0, 0.5f);
    take.SetKeyTime(kMain, 4, 0.5f);
    take.SetControlIndex(kMain, 0, 3);
    take.SetControlIndex(kMain, 3, 3);
    take.SetControlIndex(kExposure, 1, 3);
    EXPECT_EQ(std::memcmp(before.data(), block, before.size()), 0);
    // 0.75 x 65535 is 49151.25, so the code stored is 49151 and the time reads back slightly below
    // 0.75.
    take.SetKeyTime(kMain, 3, 0.75f);
    EXPECT_FLOAT_EQ(take.KeyTime(kMain, 3), float(RoundHalfUp(0.75f * 65535.0f)) / 65535.0f);
    // Moving key 2 to point 2 places it right after key 1 at point 1, which removes the cut
    // between them.
    take.SetControlIndex(kMain, 2, 2);
    EXPECT_EQ(take.ControlIndex(kMain, 2), 2);
    EXPECT_FALSE(take.IsCut(kMain, 1, true));
    EXPECT_FLOAT_EQ(take.KeyTime(kMain, 1), 1000.0f / 65535.0f);
    EXPECT_EQ(TimeCode(-1.0f), 0);
    EXPECT_EQ(TimeCode(2.0f), 65535);
    EXPECT_EQ(TimeCode(0.5f), 32768);
}

TEST_F(TakTakeData, EqualsFromTheIdAndCopyFromTheCounts)
{
    TakeSpec plan = ThreeTracks();
    TAKTakeData* a = Place(plan);
    TAKTakeData* b = Place(plan);
    // The list links differ between two copies of one take depending on where they are registered,
    // so they must not affect equality.
    a->next = 0x1234;
    b->prev = 0x5678;
    EXPECT_TRUE(a->Equals(*b));
    // Flipping one bit in the final byte shows that the comparison reaches the end of the block;
    // flipping it again restores equality for the next check.
    reinterpret_cast<uint8_t*>(b)[b->Size() - 1] ^= 1;
    EXPECT_FALSE(a->Equals(*b));
    reinterpret_cast<uint8_t*>(b)[b->Size() - 1] ^= 1;
    b->id = 99;
    EXPECT_FALSE(a->Equals(*b));
    TakeSpec shorter = plan;
    shorter.Track(kTime, 0, 0);
    EXPECT_FALSE(a->Equals(*Place(shorter)));

    TAKTake owner;
    ASSERT_TRUE(owner.NewTake());
    // The copy target comes from NewTake so that it has room for any take, though its own Size()
    // is still just the header.
    TAKTakeData* copy = owner.data;
    copy->next = 0xAA;
    a->group = 0x777;
    a->owned = 0;
    // The links and the owned word describe the target block itself, so they are kept: taking over
    // the source's 0 would mark a block the library allocated as part of a resource. The id, name,
    // group and duration are taken from the source.
    copy->CopyFrom(*a);
    EXPECT_EQ(copy->next, 0xAAu);
    EXPECT_EQ(copy->owned, 1u);
    EXPECT_EQ(copy->group, 0x777u);
    EXPECT_EQ(copy->id, a->id);
    EXPECT_FLOAT_EQ(copy->duration, 2.0f);
    EXPECT_STREQ(copy->name, "Take");
    EXPECT_EQ(copy->Size(), a->Size());
    // From offset 52 on, the counts, tables and value blocks must match byte for byte.
    EXPECT_EQ(std::memcmp(reinterpret_cast<uint8_t*>(copy) + 52, reinterpret_cast<uint8_t*>(a) + 52,
                          a->Size() - 52),
              0);
    a->group = 0;
}

TEST_F(TakTakeData, CheckRefusesWhatCannotBeReadInPlace)
{
    const TakeSpec good = ThreeTracks();
    const uint32_t size = ExpectedSize(good);
    EXPECT_TRUE(Place(good)->Check(size));
    EXPECT_FALSE(Place(good)->Check(size - 4));
    // 100 bytes cannot even hold the header, so the counts must not be relied on.
    EXPECT_FALSE(Place(good)->Check(100));
    TakeSpec index = good;
    index.controlIndexes[kMain] = {4}; // point 4 + 1 is past the 5 points
    EXPECT_FALSE(Place(index)->Check(size));
    // Point 3 + 1 = 4 is the last of the five points, the highest index that still leaves a next
    // one.
    index.controlIndexes[kMain] = {3};
    EXPECT_TRUE(Place(index)->Check(size));
    TakeSpec points = good;
    // A LENS key needs a point at each end, so one point is refused. The generous byte limit rules
    // out the size as the reason.
    points.Track(kLens, 1, 1);
    EXPECT_FALSE(Place(points)->Check(1u << 16));
    TakeSpec times = good;
    times.keyTimes[kMain] = {40000, 20000};
    EXPECT_FALSE(Place(times)->Check(size));
    // Equal times are accepted: they only make a key of no length.
    times.keyTimes[kMain] = {20000, 20000};
    EXPECT_TRUE(Place(times)->Check(size));
    // A count far beyond the bytes: the size alone refuses it.
    TakeSpec huge = good;
    TAKTakeData* block = Place(huge);
    block->counts[kShakeData].controlCount = 60000;
    EXPECT_FALSE(block->Check(size));
}

// ---- Evaluation ---------------------------------------------------------------------------------

TEST_F(TakEvaluation, FindKeyAtStartsEndsAndAfterJumps)
{
    TakeSpec plan;
    plan.Track(kMain, 4, 5, {16384, 32768, 49152}, {1, 2});
    TAKTake take;
    take.Attach(Place(plan), false);
    struct Case
    {
        float t;
        uint16_t key;
        float start, end;
    };
    // The order is deliberate, because each search starts with the key the previous case left
    // current. The cases step forwards and jump both ways. A key owns its start time but not its
    // end, except that the last key also owns time 1; 0.75 is code 49151, one short of key 3.
    const Case cases[] = {
        {0.0f, 0, 0, 16384},
        {16384 / 65535.0f, 1, 16384, 32768},
        {0.49f, 1, 16384, 32768},
        {1.0f, 3, 49152, 65535},
        {0.75f, 2, 32768, 49152},
        {0.1f, 0, 0, 16384},
        {49152 / 65535.0f, 3, 49152, 65535},
        {0.99f, 3, 49152, 65535},
    };
    for (const Case& c : cases)
    {
        const TAKTake::KeySpan span = take.FindKey(kMain, c.t);
        EXPECT_EQ(span.key, c.key) << c.t;
        EXPECT_FLOAT_EQ(span.start, c.start / 65535.0f) << c.t;
        EXPECT_FLOAT_EQ(span.end, c.end / 65535.0f) << c.t;
        EXPECT_EQ(take.CurrentKey(kMain), c.key);
    }
    // The same key again is no change.
    EXPECT_FALSE(take.FindKey(kMain, 0.995f).changed);
    // 0.3 is about code 19661, which falls in key 1, so leaving key 3 is reported as a change.
    EXPECT_TRUE(take.FindKey(kMain, 0.3f).changed);
    // One key spans everything; no keys have none.
    TakeSpec one;
    one.Track(kMain, 1, 2);
    take.Attach(Place(one), false);
    for (float t : {0.0f, 0.5f, 1.0f})
    {
        const TAKTake::KeySpan span = take.FindKey(kMain, t);
        EXPECT_EQ(span.key, 0);
        EXPECT_FLOAT_EQ(span.start, 0.0f);
        EXPECT_FLOAT_EQ(span.end, 1.0f);
    }
    EXPECT_EQ(take.FindKey(kLens, 0.5f).key, 0xFFFF);
}

TEST_F(TakEvaluation, LinearKeysAndRoundedIntegers)
{
    TakeSpec plan;
    // Key 1 starts at point 4 - 2 = 2, so the track cuts from 6 to -1 in the middle.
    plan.Track(kMain, 2, 4, {32768});
    plan.values[LOOK_X] = {RealBits(2), RealBits(6), RealBits(-1), RealBits(3)};
    plan.values[46] = {0, 0}; // CUBIC_LOOK: linear
    plan.Track(kExposure, 1, 2);
    plan.values[15] = {49, 50}; // APERTURE
    plan.values[63] = {0};
    TAKTake take;
    take.PlayAt(Place(plan), 0.25f);
    // Key 0 runs 0 .. 0.5 over points 0 and 1: 2 -> 6.
    EXPECT_NEAR(take.GetFloat(LOOK_X), 4.0f, 1e-3f);
    // EXPOSURE has one key spanning the whole take, so its fraction is the time itself: 49 + 0.25.
    // Integers are interpolated as reals and rounded only at the end.
    EXPECT_EQ(take.GetInt(15), 49); // 49.25
    // 0.5 x 65535 is 32767.5, which rounds half up to key 1's code 32768, so key 1 is already
    // current. The result is false although the values change, so it does not tell whether an
    // evaluation took place.
    EXPECT_TRUE(take.SetTime(0.5f, false) == false);
    EXPECT_EQ(take.CurrentKey(kMain), 1);
    EXPECT_NEAR(take.GetFloat(LOOK_X), -1.0f, 1e-3f);
    EXPECT_EQ(take.GetInt(15), 50); // 49.5 rounds up
    take.SetTime(0.4f, false);
    EXPECT_EQ(take.GetInt(15), 49); // 49.4
    // Halfway through key 1, between -1 and 3.
    take.SetTime(0.75f, false);
    EXPECT_NEAR(take.GetFloat(LOOK_X), 1.0f, 1e-3f);
    // Elements of unkeyed categories keep their defaults.
    EXPECT_FLOAT_EQ(take.GetFloat(11), 1.0f);
    EXPECT_EQ(take.GetInt(TIME_SCALE), 100);
    // Keyed elements without stored codes read code 0: LENS_LENGTH (MAIN) at its minimum.
    EXPECT_FLOAT_EQ(take.GetFloat(LENS_LENGTH), 10.0f);
}

TEST_F(TakEvaluation, CubicTangentsAverageContinuousChords)
{
    TakeSpec plan;
    // Three keys of one third each over points 0..3, all continuous.
    plan.Track(kMain, 3, 4, {21845, 43690}, {1});
    plan.values[EYE_X] = {RealBits(0), RealBits(3), RealBits(9), RealBits(10)};
    plan.values[CUBIC_EYE] = {1, 1, 0};
    // TANGENT_EYE codes: 8 is 1; 15 is 1 + 7 x 7 / 55.
    plan.values[TANGENT_EYE] = {8, 15, 8, 8};
    TAKTake take;
    take.PlayAt(Place(plan), 0.5f);
    ASSERT_EQ(take.CurrentKey(kMain), 1);
    // Key 1 starts at point 1, whose tangent code is 15, so this scale applies there.
    const float scale = 1.0f + 7.0f * 7.0f / 55.0f;
    const float dk = 43690 / 65535.0f - 21845 / 65535.0f, dj = 21845 / 65535.0f;
    // The previous chord is converted to this key's length by dk / dj, and the shorter key gets
    // the larger weight. With equal lengths both weights are 0.5, giving (1.5 + 3) x 1.891, about
    // 8.51.
    float wk = dj / (dj + dk), wj = (1 - wk) * dk / dj;
    EXPECT_NEAR(take.Tangent(EYE_X, kMain, 1, false), (3.0f * wj + 6.0f * wk) * scale, 1e-4f);
    // The end of key 1 meets key 2, which is linear: its chord still counts (the rule looks at
    // this key's cubic flag only).
    EXPECT_NEAR(take.Tangent(EYE_X, kMain, 1, true), (1.0f * 0.5f + 6.0f * 0.5f) * 1.0f, 1e-3f);
    // Key 0's start is the first key's start: its chord, scaled.
    take.SetTime(0.1f, false);
    EXPECT_NEAR(take.Tangent(EYE_X, kMain, 0, false), 3.0f, 1e-4f);
    // A linear key: the chord, unscaled.
    take.SetTime(0.9f, false);
    // Key 2 runs from 9 to 10. The segments hold the ends of the current key, so the time has to
    // be inside key 2 before the next check reads p0 and p1.
    EXPECT_NEAR(take.Tangent(EYE_X, kMain, 2, false), 1.0f, 1e-5f);
    // An element without a cubic link is linear too (TANGENT_EYE itself).
    EXPECT_FLOAT_EQ(take.Tangent(TANGENT_EYE, kMain, 2, false),
                    take.segments[TANGENT_EYE].p1 - take.segments[TANGENT_EYE].p0);
    // The segment passes through its points.
    take.SetTime(21845 / 65535.0f, false);
    EXPECT_NEAR(take.GetFloat(EYE_X), 3.0f, 1e-4f);
    // One code before key 2 starts, key 1 is still current and has almost reached its end point.
    // At 43690 itself the value would come from key 2 instead.
    take.SetTime(43689 / 65535.0f, false);
    EXPECT_NEAR(take.GetFloat(EYE_X), 9.0f, 2e-3f);
}

TEST_F(TakEvaluation, CutsKeepTheChordAtTheCut)
{
    TakeSpec plan;
    plan.Track(kMain, 2, 4, {32768});
    plan.values[EYE_X] = {RealBits(0), RealBits(4), RealBits(10), RealBits(11)};
    plan.values[CUBIC_EYE] = {1, 1};
    plan.values[TANGENT_EYE] = {8, 8, 8, 8};
    TAKTake take;
    take.PlayAt(Place(plan), 0.2f);
    // Key 1 starts at point 2 (m - 2), not at key 0's end point 1: a cut.
    EXPECT_NEAR(take.Tangent(EYE_X, kMain, 0, true), 4.0f, 1e-5f);
    take.SetTime(0.8f, false);
    EXPECT_NEAR(take.Tangent(EYE_X, kMain, 1, false), 1.0f, 1e-5f);
    // With the chord as tangent at both ends the cubic becomes a straight line, so plain
    // interpolation gives the expected value, about 10.6.
    EXPECT_NEAR(take.GetFloat(EYE_X), 10.0f + 1.0f * ((0.8f - 32768 / 65535.0f) / (1 - 32768 / 65535.0f)),
                1e-3f);
}

TEST_F(TakEvaluation, SetTimeClampsAndSkipsTheSameTime)
{
    TakeSpec plan;
    plan.Track(kMain, 1, 2);
    plan.values[EYE_Z] = {RealBits(0), RealBits(10)};
    plan.values[CUBIC_EYE] = {0};
    TAKTake take;
    take.PlayAt(Place(plan), -3.0f);
    EXPECT_FLOAT_EQ(take.time, 0.0f);
    EXPECT_FLOAT_EQ(take.GetFloat(EYE_Z), 0.0f);
    take.SetTime(7.0f, false);
    EXPECT_FLOAT_EQ(take.time, 1.0f);
    EXPECT_FLOAT_EQ(take.GetFloat(EYE_Z), 10.0f);
    // The planted 123 shows whether an evaluation ran. The clamped time is what gets compared, so
    // 1 equals the earlier 7 and is skipped, while forcing it recomputes the value.
    take.values[EYE_Z].f = 123.0f;
    EXPECT_FALSE(take.SetTime(1.0f, false));
    EXPECT_FLOAT_EQ(take.GetFloat(EYE_Z), 123.0f);
    take.SetTime(1.0f, true);
    EXPECT_FLOAT_EQ(take.GetFloat(EYE_Z), 10.0f);
}

TEST_F(TakEvaluation, AKeyOfNoLengthSitsAtItsEnd)
{
    TakeSpec plan;
    // The last key starts at time 1: it runs from 1 to 1.
    plan.Track(kMain, 3, 4, {30000, 65535}, {1});
    plan.values[EYE_X] = {RealBits(0), RealBits(2), RealBits(5), RealBits(7)};
    plan.values[CUBIC_EYE] = {0, 0, 0};
    TAKTake take;
    // Start and end are both 1, so the usual fraction would be 0 / 0. The key has to give its end
    // point, 7, rather than its start, 5.
    take.PlayAt(Place(plan), 1.0f);
    EXPECT_EQ(take.CurrentKey(kMain), 2);
    EXPECT_FLOAT_EQ(take.GetFloat(EYE_X), 7.0f);
    // Going away to key 1 and back reaches the same key through a key change, not only on the
    // first evaluation after attaching.
    take.SetTime(0.5f, false);
    take.SetTime(1.0f, false);
    EXPECT_EQ(take.CurrentKey(kMain), 2);
    EXPECT_FLOAT_EQ(take.GetFloat(EYE_X), 7.0f);
}
} // namespace tak_take_test
