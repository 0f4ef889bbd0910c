/*
 * Checks the camera element table against a full written-out copy, then the quantisation, category
 * lists, name lookup and enable flags that rest on it. Most tests run on TakLibrary, where a
 * started library gives them a finished table through Descriptor, CategoryRecord and
 * ElementManager. The tests on TakElementsUnbuilt begin without a started library and call the
 * build steps themselves, BuildElementTable before BuildCategoryTable, so they can look at the
 * state in between. The row index ties the tests together: 0 to 44 are interpolated elements, 45
 * to 76 are per-key elements, and rows refer to one another by that number.
 */
#include "camera/cinematic/tak_elements.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "camera/cinematic/tak_test_support.h"

namespace tak_elements_test
{
using namespace TAK;
using tak_test::TakLibrary;

using TakElements = TakLibrary;

// The rows of kExpected are filled by position, so the fields cannot be reordered or extended in
// the middle without rewriting the rows.
struct ExpectedRow
{
    // The same number is passed to Descriptor and appears in the cubic and tangent columns of
    // other rows.
    uint32_t index;
    const char* key;
    const char* display;
    uint32_t category;
    // 0 for the rows before 45 and 1 from there on.
    uint32_t perKey;
    // In this table 1 goes with whole-number ranges, 2 with the event tag, 3 with reals packed
    // into a few bits and 4 with reals kept at 32 bits.
    uint32_t type;
    uint32_t bits;
    // Default first, then the limits; the descriptor keeps them in another order, see the
    // BoundReal calls.
    float def, min, max;
    // Row indices of the elements that belong to this one. EYE_X has 45 and 7, which are the rows
    // CUBIC_EYE and TANGENT_EYE.
    uint32_t cubic, tangent;
    // How many value names the descriptor must carry, or 0 when it has none. The test also uses
    // this count to pick the list to compare with.
    uint32_t enumCount;
};

// Stands for no linked row in the cubic and tangent columns. It is far outside the valid indices 0
// to 76, so it cannot be mistaken for a link.
constexpr uint32_t N = 65535;

// Every row of the element table, in index order (bits after setup: raw reals are 32).
const ExpectedRow kExpected[77] = {
    {0, "EYE_X", "Eye X", 0, 0, 4, 32, -4.7f, -100000, 100000, 45, 7, 0},
    {1, "EYE_Y", "Eye Y", 0, 0, 4, 32, 0, -100000, 100000, 45, 7, 0},
    {2, "EYE_Z", "Eye Z", 0, 0, 4, 32, 1.6f, -100000, 100000, 45, 7, 0},
    {3, "LOOK_X", "Look X", 0, 0, 4, 32, 0, -100000, 100000, 46, 8, 0},
    {4, "LOOK_Y", "Look Y", 0, 0, 4, 32, 0, -100000, 100000, 46, 8, 0},
    {5, "LOOK_Z", "Look Z", 0, 0, 4, 32, 0, -100000, 100000, 46, 8, 0},
    {6, "DUTCH", "Dutch", 0, 0, 3, 10, 0, -0.25f, 0.25f, 45, 7, 0},
    {7, "TANGENT_EYE", "Tangent Eye", 0, 0, 3, 6, 1, 0, 8, N, N, 0},
    {8, "TANGENT_LOOK", "Tangent Look", 0, 0, 3, 6, 1, 0, 8, N, N, 0},
    {9, "LENS_LENGTH", "Lens Length", 0, 0, 3, 9, 24, 10, 500, 45, 7, 0},
    {10, "LENS_FISHEYE_WARP", "Fisheye Warp", 1, 0, 3, 7, 0, -0.5f, 0.5f, 61, 13, 0},
    {11, "LENS_FISHEYE_SCALE", "Fisheye Scale", 1, 0, 3, 7, 1, 0.5f, 2, 61, 13, 0},
    {12, "LENS_FISHEYE_POWER", "Fisheye Power", 1, 0, 3, 7, 2, 0, 2, 61, 13, 0},
    {13, "TANGENT_LENS", "Tangent Lens", 1, 0, 3, 6, 1, 0, 8, N, N, 0},
    {14, "EXPOSURE_BIAS", "Exposure Bias", 2, 0, 3, 8, 0, -8, 8, 63, 16, 0},
    {15, "APERTURE", "Aperture", 2, 0, 1, 6, 37, 0, 37, 63, 16, 0},
    {16, "TANGENT_EXPOSURE", "Tangent Exposure", 2, 0, 3, 6, 1, 0, 8, N, N, 0},
    {17, "NEAR_FOCUS", "Near Focus", 3, 0, 3, 16, 0, 0, 10000, 64, 21, 0},
    {18, "FAR_FOCUS", "Far Focus", 3, 0, 3, 16, 0, 0, 10000, 64, 21, 0},
    {19, "BLUR_FALLOFF", "Blur Falloff", 3, 0, 3, 7, 0, 0, 1, 64, 21, 0},
    {20, "BLUR_INTENSITY", "Blur Intensity", 3, 0, 3, 7, 0, 0, 1, 64, 21, 0},
    {21, "TANGENT_RAWFOCUS", "Tangent Focus", 3, 0, 3, 6, 1, 0, 8, N, N, 0},
    {22, "SHAKE_AMPLITUDE", "Shake Amplitude", 4, 0, 3, 7, 0, 0, 1, N, N, 0},
    {23, "SHAKE_FREQUENCY", "Shake Frequency", 4, 0, 3, 7, 0, 0, 1, N, N, 0},
    {24, "TIME_SCALE", "Time Scale", 5, 0, 1, 7, 100, 0, 100, N, N, 0},
    {25, "LETTERBOX", "Letterbox", 8, 0, 1, 7, 0, 0, 100, N, N, 0},
    {26, "FADE", "Fade", 9, 0, 1, 7, 0, 0, 100, N, N, 0},
    {27, "SHAKE_QUAT_X", "SHAKE_QUAT_X", 11, 0, 3, 16, 0, -1, 1, N, N, 0},
    {28, "SHAKE_QUAT_Y", "SHAKE_QUAT_Y", 11, 0, 3, 16, 0, -1, 1, N, N, 0},
    {29, "SHAKE_QUAT_Z", "SHAKE_QUAT_Z", 11, 0, 3, 16, 0, -1, 1, N, N, 0},
    {30, "SHAKE_POS_X", "SHAKE_POS_X", 11, 0, 3, 16, 0, -1, 1, N, N, 0},
    {31, "SHAKE_POS_Y", "SHAKE_POS_Y", 11, 0, 3, 16, 0, -1, 1, N, N, 0},
    {32, "SHAKE_POS_Z", "SHAKE_POS_Z", 11, 0, 3, 16, 0, -1, 1, N, N, 0},
    {33, "GAME_CAM_BLEND", "Game Camera Blend", 12, 0, 4, 32, 0, 0, 1, N, N, 0},
    {34, "EYE_SPACE_BLEND", "Eye Space Blend", 12, 0, 4, 32, 0, 0, 1, N, N, 0},
    {35, "LOOK_SPACE_BLEND", "Look Space Blend", 12, 0, 4, 32, 0, 0, 1, N, N, 0},
    {36, "MOTION_BLUR_VEHICLE", "Motion Blur Vehicle", 13, 0, 4, 32, 0, 0, 1, N, N, 0},
    {37, "MOTION_BLUR_WORLD", "Motion Blur World", 13, 0, 4, 32, 0, 0, 1, N, N, 0},
    {38, "LAG_ACCELERATION_MAX", "Lag Acceleration Max", 14, 0, 4, 32, 1, 0.1f, 100, 74, 40, 0},
    {39, "LAG_ACCELERATION_SCALE", "Lag Acceleration", 14, 0, 4, 32, 0.05f, 0, 1, 74, 40, 0},
    {40, "TANGENT_LAG", "Tangent Lag", 14, 0, 3, 6, 1, 0, 8, N, N, 0},
    {41, "BYSTANDER_PERCEIVED_DISTANCE", "Perceived Distance", 15, 0, 3, 16, 10, 0, 1000, 75, 44, 0},
    {42, "BYSTANDER_MIN_FOV", "Min Fov", 15, 0, 3, 12, 10, 10, 180, 75, 44, 0},
    {43, "BYSTANDER_MAX_FOV", "Max Fov", 15, 0, 3, 12, 90, 10, 180, 75, 44, 0},
    {44, "TANGENT_BYSTANDER", "", 15, 0, 3, 6, 1, 0, 8, N, N, 0},
    {45, "CUBIC_EYE", "Cubic Eye", 0, 1, 1, 1, 1, 0, 1, N, N, 2},
    {46, "CUBIC_LOOK", "Cubic Look", 0, 1, 1, 1, 1, 0, 1, N, N, 2},
    {47, "SPACE_EYE", "Eye Space (Start)", 0, 1, 1, 3, 0, 0, 4, N, N, 4},
    {48, "SPACE_LOOK", "Look Space (Start)", 0, 1, 1, 3, 0, 0, 4, N, N, 4},
    {49, "AVATAR_EYE", "Avatar Eye (Start)", 0, 1, 1, 5, 0, 0, 31, N, N, 0},
    {50, "AVATAR_LOOK", "Avatar Look (Start)", 0, 1, 1, 5, 0, 0, 31, N, N, 0},
    {51, "AVOID_DYNAMIC_OBJECTS", "Avoid Dynamic Objects", 0, 1, 1, 1, 0, 0, 1, N, N, 2},
    {52, "AVOID_STATIC_OBJECTS", "Avoid Static Objects", 0, 1, 1, 1, 0, 0, 1, N, N, 2},
    {53, "PLAYER_SPACE_LOCK_TO_RENDER_OBJECT", "Lock to Render Object", 0, 1, 1, 1, 0, 0, 1, N, N, 2},
    {54, "PLAYER_SPACE_NOROLL", "Player Space NoRoll", 0, 1, 1, 1, 0, 0, 1, N, N, 2},
    {55, "PLAYER_SPACE_LAG", "Player Space Lag", 0, 1, 1, 1, 0, 0, 1, N, N, 2},
    {56, "PLAYER_SPACE_BUNGEE", "Player Space Bungee", 0, 1, 1, 1, 0, 0, 1, N, N, 2},
    {57, "SPACE_EYE_2", "Eye Space (End)", 0, 1, 1, 3, 0, 0, 4, N, N, 4},
    {58, "SPACE_LOOK_2", "Look Space (End)", 0, 1, 1, 3, 0, 0, 4, N, N, 4},
    {59, "AVATAR_EYE_2", "Avatar Eye (End)", 0, 1, 1, 5, 0, 0, 31, N, N, 0},
    {60, "AVATAR_LOOK_2", "Avatar Look (End)", 0, 1, 1, 5, 0, 0, 31, N, N, 0},
    {61, "CUBIC_LENS", "Cubic Lens", 1, 1, 1, 1, 1, 0, 1, N, N, 2},
    {62, "LENS_OVERRIDE", "Override", 1, 1, 1, 1, 0, 0, 1, N, N, 2},
    {63, "CUBIC_EXPOSURE", "Cubic Focus", 2, 1, 1, 1, 1, 0, 1, N, N, 2},
    {64, "CUBIC_RAWFOCUS", "Cubic Focus", 3, 1, 1, 1, 1, 0, 1, N, N, 2},
    {65, "RAWFOCUS_OVERRIDE", "Override", 3, 1, 1, 1, 0, 0, 1, N, N, 2},
    {66, "SHAKE_TYPE", "Shake Type", 4, 1, 1, 5, 0, 0, 14, N, N, 14},
    {67, "EVENT_TAG", "Event Tag", 6, 1, 2, 32, 0, 0, float(0x0FFFFFFF), N, N, 0},
    {68, "OVERLAY", "Overlay", 7, 1, 1, 4, 0, 0, 15, N, N, 0},
    {69, "FADE_TO_COLOR", "Fade to", 9, 1, 1, 3, 0, 0, 5, N, N, 5},
    {70, "TAKE_START", "Take Start", 10, 1, 3, 16, 0, 0, 1, N, N, 0},
    {71, "TAKE_NUMBER", "Take Number", 10, 1, 1, 6, 0, 0, 63, N, N, 0},
    {72, "CONTAINS_SUBTAKE", "Contains Subtake", 10, 1, 1, 1, 0, 0, 1, N, N, 2},
    {73, "ENVMAP_OVERRIDE", "Environment Map Override", 12, 1, 1, 1, 0, 0, 1, N, N, 2},
    {74, "CUBIC_LAG", "Cubic Lag", 14, 1, 1, 1, 1, 0, 1, N, N, 2},
    {75, "CUBIC_BYSTANDER", "Cubic Bystander", 15, 1, 1, 1, 1, 0, 1, N, N, 2},
    {76, "BYSTANDER_ENABLE", "Bystander Enable", 15, 1, 1, 1, 0, 0, 1, N, N, 2},
};

// Compares the descriptors field by field with kExpected, then the value names, then the editor
// data, and finally the number of live allocations.
TEST_F(TakElements, DescriptorsMatchTheTable)
{
    TAKElementManager* manager = ElementManager();
    ASSERT_NE(manager, nullptr);
    // The two smaller counts must add up to this one: 45 interpolated and 32 per-key elements make
    // 77.
    EXPECT_EQ(manager->registeredCount, 77u);
    EXPECT_EQ(manager->perKeyCount, 32u);
    EXPECT_EQ(manager->interpolatedCount, 45u);
    for (const ExpectedRow& row : kExpected)
    {
        const TAKElementDesc* d = Descriptor(row.index);
        // An assertion rather than an expectation, because the lines below dereference the
        // pointer.
        ASSERT_NE(d, nullptr) << row.index;
        EXPECT_STREQ(d->key, row.key);
        EXPECT_STREQ(d->displayName, row.display);
        EXPECT_EQ(d->category, row.category) << row.key;
        EXPECT_EQ(d->perKey, row.perKey) << row.key;
        EXPECT_EQ(d->type, row.type) << row.key;
        EXPECT_EQ(d->bits, row.bits) << row.key;
        // Slot 2 of BoundReal is the default, slot 0 the minimum and slot 1 the maximum.
        EXPECT_FLOAT_EQ(d->BoundReal(2), row.def) << row.key;
        EXPECT_FLOAT_EQ(d->BoundReal(0), row.min) << row.key;
        // For EVENT_TAG both sides are floats, and 0x0FFFFFFF (268435455) becomes 268435456 in a
        // float. That is why the integer slot is checked separately further down.
        EXPECT_FLOAT_EQ(d->BoundReal(1), row.max) << row.key;
        EXPECT_EQ(d->cubicElement, row.cubic) << row.key;
        EXPECT_EQ(d->tangentElement, row.tangent) << row.key;
        EXPECT_EQ(d->enumCount, row.enumCount) << row.key;
        EXPECT_EQ(d->links[0] | d->links[1], 0u);
        EXPECT_EQ(d->flags[0] | d->flags[1], 0);
    }
    // The array has a fixed size of 77, so a row left out would still compile and leave a
    // zero-filled row at the end. Comparing each index with its position catches that as well as
    // swapped rows.
    for (uint32_t e = 0; e < 77; ++e)
        EXPECT_EQ(kExpected[e].index, e) << "the table is whole and in order";
    // The value name lists, whole.
    const std::vector<std::string> noYes = {"No", "Yes"};
    const std::vector<std::string> space = {"Player", "World", "Hybrid", "Scene"};
    const std::vector<std::string> shake = {"Default",  "HandheldBig", "HandheldSmall", "Jog",     "RunFast",
                                            "RunLow",   "Still",       "StrafeRight",   "WalkBack", "WalkFast",
                                            "WalkForward", "WalkGetUp", "WalkLow",      "WalkSlow"};
    const std::vector<std::string> colour = {"Black", "White", "Red", "Green", "Blue"};
    for (const ExpectedRow& row : kExpected)
    {
        const TAKElementDesc* d = Descriptor(row.index);
        // The counts 2, 4, 14 and 5 are all different, so the count alone identifies the list. A
        // new list that reused one of these lengths would need another way to choose.
        const std::vector<std::string>* names = row.enumCount == 2    ? &noYes
                                                : row.enumCount == 4  ? &space
                                                : row.enumCount == 14 ? &shake
                                                : row.enumCount == 5  ? &colour
                                                                      : nullptr;
        if (names == nullptr)
            continue;
        // Stops before the loop below would index a null list.
        ASSERT_NE(d->enumNames, nullptr) << row.key;
        for (size_t n = 0; n < names->size(); ++n)
            EXPECT_EQ(std::string(d->enumNames[n]), (*names)[n]) << row.key << " " << n;
    }
    // The tag's range is an integer slot, not a rounded real.
    EXPECT_EQ(Descriptor(67)->maxValue.i, 0x0FFFFFFF);
    // These spot checks name a row and a position literally, so they do not depend on the
    // selection by enumCount above.
    EXPECT_STREQ(Descriptor(66)->enumNames[13], "WalkSlow");
    EXPECT_STREQ(Descriptor(66)->enumNames[1], "HandheldBig");
    EXPECT_STREQ(Descriptor(47)->enumNames[3], "Scene");
    EXPECT_STREQ(Descriptor(69)->enumNames[4], "Blue");
    EXPECT_STREQ(Descriptor(72)->enumNames[1], "Yes");
    // Editor data of the rows that give it.
    EXPECT_EQ(Descriptor(0)->editorIdA, 36u);
    EXPECT_FLOAT_EQ(Descriptor(2)->editorValues[1], 0.05f);
    EXPECT_EQ(Descriptor(67)->editorFlag, 1u);
    struct Editor
    {
        uint32_t index, kind, idA, idB;
        float values[3];
        uint32_t flag;
    };
    // Rows 67 and 68 carry just the flag, with the other editor fields at zero; the rows before
    // them carry a kind, two ids and values, with the flag at zero.
    const Editor editors[] = {
        {0, 1, 36, 35, {90, 0.45f, 45}, 0},  {1, 1, 38, 37, {90, 0.45f, 45}, 0}, {2, 3, 21, 19, {10, 0.05f, 10}, 0},
        {6, 3, 15, 17, {0.05f, 0.005f, 1}, 0}, {9, 3, 13, 11, {20, 0.1f, 10}, 0}, {15, 2, 13, 11, {4, 0, 0}, 0},
        {24, 2, 38, 37, {10, 0, 0}, 0},      {25, 2, 38, 37, {20, 0, 0}, 0},     {26, 2, 38, 37, {20, 0, 0}, 0},
        {67, 0, 0, 0, {0, 0, 0}, 1},         {68, 0, 0, 0, {0, 0, 0}, 1},
    };
    for (const Editor& e : editors)
    {
        const TAKElementDesc* d = Descriptor(e.index);
        EXPECT_EQ(d->editorKind, e.kind) << e.index;
        EXPECT_EQ(d->editorIdA, e.idA) << e.index;
        EXPECT_EQ(d->editorIdB, e.idB) << e.index;
        for (int v = 0; v < 3; ++v)
            EXPECT_FLOAT_EQ(d->editorValues[v], e.values[v]) << e.index << " " << v;
        EXPECT_EQ(d->editorFlag, e.flag) << e.index;
    }
    // The per-key rows form one unbroken block at the end of the table, so index 45 is the border
    // between the two groups.
    for (uint32_t e = 0; e < 77; ++e)
        EXPECT_EQ(Descriptor(e)->perKey, e >= 45 ? 1u : 0u) << e;
    // Each descriptor is an allocation of its own, while the values of all elements share a single
    // block, as the count of 1 for TAKElementValue shows.
    EXPECT_EQ(LiveWithTag("TAKElementDesc"), 77u);
    EXPECT_EQ(LiveWithTag("TAKElementManager"), 1u);
    EXPECT_EQ(LiveWithTag("TAKElementValue"), 1u);
}

// Quantisation splits an element's codes at its default, with separate scales above and below.
// upCodes is the number of codes above the default and zeroCode is the code of the default itself,
// so together they make the largest code: 512 + 511 = 1023 for the 10 bits of DUTCH.
TEST_F(TakElements, QuantisationSetup)
{
    struct Case
    {
        uint32_t element;
        float upCodes, zeroCode;
    };
    // The share above the default is rounded to a whole number. For TANGENT_EYE it is 7 x 63 / 8 =
    // 55.1, so 55, which leaves 8 codes below. TAKE_START has its default at the minimum, so
    // nothing is left below and zeroCode is 0.
    const Case cases[] = {
        {6, 512, 511},      // DUTCH
        {7, 55, 8},         // TANGENT_EYE
        {44, 55, 8},        // TANGENT_BYSTANDER
        {27, 32768, 32767}, // SHAKE_QUAT_X
        {70, 65535, 0},     // TAKE_START
        {9, 496, 15},       // LENS_LENGTH: 476 x 511 / 490 = 496.4
    };
    for (const Case& c : cases)
    {
        const TAKElementDesc* d = Descriptor(c.element);
        EXPECT_FLOAT_EQ(d->upCodes, c.upCodes) << d->key;
        EXPECT_FLOAT_EQ(d->zeroCode, c.zeroCode) << d->key;
    }
    // The distances from the default 24 to the limits: 500 - 24 = 476 and 24 - 10 = 14.
    EXPECT_FLOAT_EQ(Descriptor(9)->upRange, 476.0f);
    EXPECT_FLOAT_EQ(Descriptor(9)->downRange, 14.0f);
    // Not quantised: all four parameters are zero.
    for (uint32_t e : {0u, 15u, 45u, 67u})
    {
        // The four rows are of types 4, 1, 1 and 2, so none is a packed real of type 3.
        const TAKElementDesc* d = Descriptor(e);
        EXPECT_EQ(d->upCodes + d->zeroCode + d->upRange + d->downRange, 0.0f) << d->key;
    }
}

// Exercises both directions of the conversion at the limits, at the default, between codes and
// outside the range.
TEST_F(TakElements, DequantiseAndQuantise)
{
    const TAKElementDesc* dutch = Descriptor(6);
    EXPECT_FLOAT_EQ(dutch->Dequantise(0), -0.25f);
    // Code 511 is the zeroCode of DUTCH, so the default comes back exactly although 1023 codes
    // have no middle one.
    EXPECT_FLOAT_EQ(dutch->Dequantise(511), 0.0f);
    EXPECT_FLOAT_EQ(dutch->Dequantise(1023), 0.25f);
    const TAKElementDesc* lens = Descriptor(9);
    EXPECT_FLOAT_EQ(lens->Dequantise(0), 10.0f);
    EXPECT_FLOAT_EQ(lens->Dequantise(15), 24.0f);
    EXPECT_FLOAT_EQ(lens->Dequantise(511), 500.0f);
    // One code below the default. The lower side spreads a range of 14 over 15 codes, so a step is
    // 14 / 15, while a step above the default is 476 / 496.
    EXPECT_FLOAT_EQ(lens->Dequantise(14), 24.0f - 14.0f / 15.0f);
    // Values outside the range are held at the first or last code; they do not wrap.
    EXPECT_EQ(lens->Quantise(600.0f), 511u);
    EXPECT_EQ(lens->Quantise(-5.0f), 0u);
    EXPECT_EQ(lens->Quantise(24.0f), 15u);
    EXPECT_EQ(lens->Quantise(500.0f), 511u);
    // 0.125 is half of the upper range, so 0.5 x 512 + 511 = 767.
    EXPECT_EQ(dutch->Quantise(0.125f), 767u);
    EXPECT_EQ(dutch->Quantise(-0.125f), 256u); // -0.125 x 511 / 0.25 + 511 = 255.5 rounds up
    const TAKElementDesc* tangent = Descriptor(7);
    EXPECT_FLOAT_EQ(tangent->Dequantise(8), 1.0f);
    EXPECT_FLOAT_EQ(tangent->Dequantise(63), 8.0f);
    EXPECT_FLOAT_EQ(tangent->Dequantise(0), 0.0f);
    const TAKElementDesc* start = Descriptor(70);
    EXPECT_FLOAT_EQ(start->Dequantise(0), 0.0f);
    EXPECT_FLOAT_EQ(start->Dequantise(65535), 1.0f);
    EXPECT_FLOAT_EQ(start->Dequantise(32768), 32768.0f / 65535.0f);
    // 0.5 x 65535 = 32767.5, and the half goes up.
    EXPECT_EQ(start->Quantise(0.5f), 32768u);
    // Round trip over the codes of a narrow element.
    const TAKElementDesc* warp = Descriptor(10);
    // 7 bits give the codes 0 to 127. Going through a real and back must not move any of them, or
    // saving a loaded value would change it.
    for (uint32_t code = 0; code < 128; ++code)
        EXPECT_EQ(warp->Quantise(warp->Dequantise(code)), code);
    // BlockSize packs the codes bit by bit and rounds up to whole 32-bit words, given in bytes: 7
    // x 6 = 42 bits need two words, 32 bits fit one exactly, and no keys take no space.
    EXPECT_EQ(Descriptor(15)->BlockSize(7), 8u);  // 42 bits
    EXPECT_EQ(Descriptor(45)->BlockSize(33), 8u); // 33 bits
    EXPECT_EQ(Descriptor(45)->BlockSize(32), 4u);
    EXPECT_EQ(Descriptor(45)->BlockSize(0), 0u);
}

// Each category keeps two lists of element indices, interpolated and per key, both ascending.
TEST_F(TakElements, CategoriesListTheirElementsInIndexOrder)
{
    const char* names[16] = {"MAIN",     "LENS",        "EXPOSURE",  "RAWFOCUS",    "SHAKE",    "TIME",
                             "TAG",      "OVERLAY",     "LETTERBOX", "FADE",        "ASSEMBLY", "SHAKE_DATA",
                             "GAMEPLAY", "MOTION_BLUR", "LAG",       "BYSTANDERCAM"};
    for (uint32_t g = 0; g < 16; ++g)
        EXPECT_STREQ(CategoryRecord(g).name, names[g]);
    const TAKCategoryRecord& main = CategoryRecord(0);
    ASSERT_EQ(main.interpolatedCount, 10u);
    for (uint32_t i = 0; i < 10; ++i)
        EXPECT_EQ(main.interpolated[i], i);
    // The per-key elements of the first category continue at 45, because the indices between 10
    // and 44 belong to other categories.
    const uint32_t mainKeys[] = {45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60};
    ASSERT_EQ(main.perKeyCount, 16u);
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(main.perKey[i], mainKeys[i]);
    const TAKCategoryRecord& gameplay = CategoryRecord(12);
    ASSERT_EQ(gameplay.interpolatedCount, 3u);
    EXPECT_EQ(gameplay.interpolated[0], 33u);
    EXPECT_EQ(gameplay.interpolated[2], 35u);
    ASSERT_EQ(gameplay.perKeyCount, 1u);
    EXPECT_EQ(gameplay.perKey[0], 73u);
    const TAKCategoryRecord& assembly = CategoryRecord(10);
    // A category may have one of its lists empty, as here.
    EXPECT_EQ(assembly.interpolatedCount, 0u);
    ASSERT_EQ(assembly.perKeyCount, 3u);
    EXPECT_EQ(assembly.perKey[0], 70u);
    EXPECT_EQ(assembly.perKey[2], 72u);
    uint32_t total = 0;
    for (uint32_t g = 0; g < 16; ++g)
        total += CategoryRecord(g).interpolatedCount + CategoryRecord(g).perKeyCount;
    // Equal to the number of registered elements, so an element dropped from its category or
    // listed twice would show up here.
    EXPECT_EQ(total, 77u);
}

// Display names repeat between categories, such as Override in 1 and 3, so a lookup needs the
// category too. The match is case sensitive, and -1 means not found.
TEST_F(TakElements, FindByCategoryAndDisplayName)
{
    const TAKElementManager* m = ElementManager();
    EXPECT_EQ(m->Find(1, "Override"), 62);
    EXPECT_EQ(m->Find(3, "Override"), 65);
    EXPECT_EQ(m->Find(2, "Cubic Focus"), 63);
    EXPECT_EQ(m->Find(3, "Cubic Focus"), 64);
    EXPECT_EQ(m->Find(0, "Override"), -1);
    EXPECT_EQ(m->Find(0, "Eye X"), 0);
    EXPECT_EQ(m->Find(0, "eye x"), -1);
    EXPECT_EQ(m->Find(15, ""), 44);
}

TEST_F(TakElements, ElementValuesAndTheirFlags)
{
    TAKElementManager* m = ElementManager();
    ASSERT_NE(m->values, nullptr);
    // The first and last rows and one in between.
    for (uint32_t e : {0u, 40u, 76u})
    {
        TAKElementValue* v = m->FindValue(e);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->element, e);
        // The value starts at zero and not at the default of the descriptor: row 40 has a default
        // of 1.
        EXPECT_EQ(v->value, 0.0f);
        EXPECT_EQ(v->enabled, 1);
    }
    // 77 is the first index past the table. The lookup returns null and the flag reads as
    // disabled, without touching memory beyond the values.
    EXPECT_EQ(m->FindValue(77), nullptr);
    EXPECT_EQ(m->IsEnabled(77), 0);
    m->SetEnabled(5, 0);
    EXPECT_EQ(m->IsEnabled(5), 0);
    // Disabling one element must leave its neighbour alone.
    EXPECT_EQ(m->IsEnabled(6), 1);
    m->ToggleEnabled(5);
    EXPECT_EQ(m->IsEnabled(5), 1);
    // Leaves 6 and 7 disabled by two different routes, so that EnableAll has something to restore.
    m->ToggleEnabled(6);
    m->SetEnabled(7, 0);
    m->EnableAll();
    EXPECT_EQ(m->IsEnabled(6), 1);
    EXPECT_EQ(m->IsEnabled(7), 1);
}

class TakElementsUnbuilt : public TakLibrary
{
protected:
    // Returning false leaves the start to the tests, which need to see half-built tables and
    // failed starts.
    bool StartLibrary() override { return false; }
};

// Registration stores a narrow bit count for rows 38 and 39, and BuildCategoryTable then raises it
// to 32. Code that reads bits between the two steps sees the narrow figure.
TEST_F(TakElementsUnbuilt, RawRealsAreRegisteredNarrowAndWidenedBySetup)
{
    ASSERT_TRUE(BuildElementTable());
    EXPECT_EQ(Descriptor(38)->bits, 8u);
    EXPECT_EQ(Descriptor(39)->bits, 7u);
    BuildCategoryTable();
    EXPECT_EQ(Descriptor(38)->bits, 32u);
    EXPECT_EQ(Descriptor(39)->bits, 32u);
    // Setup runs again harmlessly.
    BuildCategoryTable();
    // A second run must not append to the lists or rescale twice: the count stays 10 instead of
    // growing to 20.
    EXPECT_FLOAT_EQ(Descriptor(6)->upCodes, 512.0f);
    EXPECT_EQ(CategoryRecord(0).interpolatedCount, 10u);
}

TEST_F(TakElementsUnbuilt, AStartThatRunsOutOfMemoryFreesWhatItMade)
{
    // Each budget makes a different allocation fail. The descriptors, the manager and the values
    // take 79 blocks, so 40 cannot cover them, and the larger budgets show that Startup needs
    // further memory beyond those.
    for (int budget : {0, 1, 2, 5, 40, 81, 82, 83, 84, 85, 86, 89})
    {
        tak_test::g_failAfter = budget;
        EXPECT_FALSE(Startup()) << budget;
        // Turns the forced failure off again before the cleanup and the next round.
        tak_test::g_failAfter = -1;
        // Shutdown has to cope with a start that stopped at any of these points and release what
        // exists so far.
        Shutdown();
        EXPECT_TRUE(m_live.empty()) << budget;
    }
}
} // namespace tak_elements_test
