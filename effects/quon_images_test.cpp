/*
 * Checks the packed byte images the effect runtime builds, the lookups that read them, and the
 * refusal of damaged input. In the image tests, QuonDataBuilder writes effect or global data, the
 * Build functions turn it into a parameter image in an arena, and CreateInstance combines effect
 * data and parameters into an instance whose u16 offsets are read back by hand. Smaller tests
 * cover the module and type tables, name hash, text builder, gamma and handle ranges.
 * QuonModuleTable is shared by all of them, so a test that replaces a create function has to call
 * ResetQuonModuleTable before it finishes.
 */
#include "effects/quon_images.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <cstring>
#include <string>
#include <vector>

#include "core/memory/linear_arena.h"
#include "effects/quon_test_support.h"

namespace quon_image_tests
{
using namespace QuonRuntime;

// A LinearArena over its own heap buffer, with the start on a 16-byte boundary so that alignment
// padding comes out the same in every run. The vector must not be resized after construction,
// because the arena points into its storage.
struct Arena
{
    explicit Arena(uint32_t size) : bytes(size + 16)
    {
        // Rounding up skips at most 15 bytes, which the 16 extra bytes cover. A buffer at 0x1008
        // gives (0x1008 + 15) & ~15 = 0x1010, so 8 bytes are skipped and the full size still fits
        // behind it.
        auto p = reinterpret_cast<uintptr_t>(bytes.data());
        arena.Init(reinterpret_cast<void*>((p + 15) & ~uintptr_t(15)), size);
    }
    std::vector<uint8_t> bytes;
    LinearArena arena;
};

// The smallest useful effect, reused and altered by most instance tests. The matrix fills bytes 0
// to 63 of the 80-byte value area and IsEmitting sits at 0x40 = 64, which is also where the four
// initial bytes land. Changing these sizes breaks the literal offsets the tests expect.
QuonDataBuilder OneEmitterEffect()
{
    QuonDataBuilder b;
    b.parameters = {{"Transform", kQuonMatrix34, 0x00000000}, {"IsEmitting", kQuonBool, 0x00020040}};
    b.dataSize = 80;
    b.initial = {1, 2, 3, 4};
    b.initialAt = 64;
    QuonDataBuilder::Emitter e;
    e.update.groups = {{2, 1}};
    // After the module number come the first initialiser slot, the slot count and the flags,
    // stored as bytes 3, 4 and 5 of the list entry. Module 27 therefore reads back with flags 1.
    e.update.modules = {{27, {0, 0, 1}}, {37, {0, 0, 0}}};
    e.render.groups = {{1, 0}};
    e.render.modules = {{47, {0, 0, 0}}};
    b.emitters = {e};
    return b;
}

// A module entry in effect data stores its type as a number that indexes this table, so an
// inserted or moved row would make existing data run the wrong module. Neighbouring pairs such as
// 16 and 17 or 33 and 34 expose a shift by one.
TEST(QuonModuleTable, NamesInTypeOrder)
{
    const std::pair<uint32_t, const char*> cases[] = {
        {0, "EmitterConePlus"},
        {1, "EmitterNull"},
        {16, "InitialisePosVelToWorldSpace"},
        {17, "InitialisePosVelToWorldSpaceWithLocalTransform"},
        {33, "UpdateParametricFadeOverDistance"},
        {34, "UpdateParametricLighting"},
        {41, "UpdateWheelBindings"},
        {42, "Render3dSprite"},
        {49, "RenderSpriteSubUV"},
        {50, "RenderTrail"},
    };
    EXPECT_EQ(kQuonModuleTypes, 51u);
    for (const auto& [type, name] : cases)
        EXPECT_STREQ(QuonModuleTable[type].name, name) << type;
}

TEST(QuonParameterTypeTable, SizesAndAlignments)
{
    // Every size is a multiple of its alignment, for example 176 = 11 * 16 for Random and 36 = 9 *
    // 4 for Bindings, so values of one type can be packed back to back.
    const struct
    {
        const char* name;
        uint32_t size, alignment;
    } expected[15] = {{"Bool", 1, 1},
                      {"UInt", 4, 4},
                      {"Float", 4, 4},
                      {"Matrix34", 64, 16},
                      {"Vector3", 16, 16},
                      {"Random", 176, 16},
                      {"SimInterface", 128, 16},
                      {"RenderInterface", 688, 16},
                      {"WheelContactList", 7696, 16},
                      {"WheelContact", 80, 16},
                      {"Bindings", 36, 4},
                      {"TriCache", 3248, 16},
                      {"VehicleParams", 48, 16},
                      {"ConeParams", 32, 16},
                      {"LightManager", 528, 16}};
    EXPECT_EQ(kQuonParameterTypes, 15u) << "ids from 15 on name no type";
    for (uint32_t i = 0; i < 15; ++i)
    {
        EXPECT_STREQ(QuonParameterTypeTable[i].name, expected[i].name);
        EXPECT_EQ(QuonParameterTypeTable[i].size, expected[i].size) << i;
        EXPECT_EQ(QuonParameterTypeTable[i].alignment, expected[i].alignment) << i;
    }
}

// The same CRC bit by bit, low nibble of each byte first.
uint32_t BitwiseHash(const std::string& text)
{
    // The register stays within 12 bits, since the start value and 0xC07 both do. For "a" (0x61),
    // nibble 1 takes 0xFFF to 0x3FE and nibble 6 then takes that to 0xC38, which is the result
    // because nothing is inverted at the end.
    uint32_t value = 0xFFF;
    for (unsigned char c : text)
        for (uint32_t nibble : {uint32_t(c & 15), uint32_t(c >> 4)})
        {
            value ^= nibble;
            for (int k = 0; k < 4; ++k)
                value = (value & 1) != 0 ? (value >> 1) ^ 0xC07 : value >> 1;
        }
    return value;
}

// With no input the start value comes back unchanged, which fixes both the seed and the lack of a
// final step. The names are then compared with the slow version above, so the two must change
// together.
TEST(QuonNameHash, EmptyTextIsFffAndNamesMatchTheBitwiseCrc)
{
    EXPECT_EQ(QuonNameHash(""), 0xFFFu);
    for (const char* name : {"a", "SimInterface", "RenderInterface", "Random", "WheelContactList"})
    {
        EXPECT_EQ(QuonNameHash(name), BitwiseHash(name)) << name;
        EXPECT_LE(QuonNameHash(name), 0xFFFu);
    }
    // The array has no terminator and the length stops before 'c', so this form has to go by the
    // count and not look for a zero byte.
    const uint8_t bytes[] = {'a', 'b', 'c'};
    EXPECT_EQ(QuonNameHash(bytes, 2), BitwiseHash("ab"));
}

// Two less than the capacity is the most the text holds before it has to make room. At capacity
// 256 that is 254 characters; the next append drops 16 and adds one, leaving 239, and the text now
// starts with 'a' + 16 = 'q'.
TEST(QuonTextBuilder, DropsTheOldestCharactersWhenFull)
{
    // The amount dropped depends on the capacity: 4096 gives up 32 characters at once, while 256
    // and 1024 both give up 16.
    const std::pair<uint32_t, uint32_t> cases[] = {{256, 16}, {4096, 32}, {1024, 16}};
    for (const auto& [capacity, dropped] : cases)
    {
        std::vector<char> buffer(capacity);
        QuonTextBuilder text(buffer.data(), capacity);
        for (uint32_t i = 0; i < capacity - 2; ++i)
            text.AppendChar(char('a' + i % 26));
        ASSERT_EQ(text.Position(), capacity - 2);
        text.AppendChar('!');
        EXPECT_EQ(text.Position(), capacity - 2 - dropped + 1) << capacity;
        EXPECT_EQ(text.Text()[0], char('a' + dropped % 26)) << capacity;
    }
}

TEST(QuonTextBuilder, Formats)
{
    char buffer[256];
    QuonTextBuilder text(buffer, sizeof buffer);
    text.AppendSigned(-42);
    text.AppendChar(' ');
    text.AppendUnsigned(4294967295u);
    text.AppendChar(' ');
    text.AppendBool(true);
    text.AppendBool(false);
    text.AppendChar(' ');
    text.AppendAddress(0xABCD12);
    text.AppendChar(' ');
    text.AppendAddress(0);
    // The three blanks after NULL in the expected text come from the column setting, as no space
    // is appended by hand here. Addresses are padded to eight lower-case hex digits, except that
    // zero prints as NULL.
    text.SetColumns(3);
    text.AppendColumns();
    text.EndLine();
    EXPECT_STREQ(text.Text(), "-42 4294967295 truefalse 0x00abcd12 NULL   \n");
    EXPECT_EQ(text.ReadMark(), -1);
}

TEST(QuonGammaEncode, RaisesColourAndKeepsAlpha)
{
    // The exponent is 1/2.2, so 0.25 becomes about 0.53. Zero and one are unchanged by any
    // positive power and only show that no offset is added. An alpha of 0.5 would come out near
    // 0.73 if it were encoded too.
    const KoMathVPU::Vector4 out = QuonGammaEncode({0.25f, 1.0f, 0.0f, 0.5f});
    EXPECT_FLOAT_EQ(out.x, std::pow(0.25f, 0.45454544f));
    EXPECT_FLOAT_EQ(out.y, 1.0f);
    EXPECT_FLOAT_EQ(out.z, 0.0f);
    EXPECT_FLOAT_EQ(out.w, 0.5f);
}

TEST(QuonGlobalParameters, ImageHeadBlockCopyAndDataBlock)
{
    QuonDataBuilder b;
    // Random's handle holds offset 0x80 = 128, right behind the 128-byte SimInterface. Its 176
    // bytes end at 304, inside the 320-byte value area.
    b.parameters = {{"SimInterface", kQuonSimInterface, 0}, {"Random", kQuonRandom, 0x00040080}};
    b.dataSize = 320;
    const std::vector<uint8_t> data = b.BuildGlobal();
    Arena a(4096);
    uint8_t* image = BuildGlobalParameters(&a.arena, QuonData{data.data(), uint32_t(data.size())});
    ASSERT_NE(image, nullptr);
    // The descriptor starts at byte 16 of the data and keeps its own length in the u16 at +2. It
    // is copied unchanged to byte 16 of the image, behind the image head, and the value block
    // starts at a 16-byte boundary after it.
    const uint32_t length = ReadU16(data.data() + 18);
    EXPECT_EQ(std::memcmp(image + 16, data.data() + 16, length), 0);
    const uint32_t dataOffset = ReadU16(image);
    EXPECT_EQ(dataOffset % 16, 0u);
    EXPECT_GE(dataOffset, 16 + length);
    EXPECT_EQ(ReadU16(image + 2), dataOffset + 320);
    EXPECT_EQ(ReadU32(image + 4), 0u);

    // Starting from zero shows that the lookup writes the reference in both outcomes: the handle
    // when found, 0xFFFFFFFF when missing. The type argument may be left out, as the second call
    // does.
    uint32_t reference = 0;
    uint8_t type = 0;
    EXPECT_TRUE(FindGlobalSlot(QuonData{data.data(), uint32_t(data.size())}, &reference, "Random", &type));
    EXPECT_EQ(reference, 0x00040080u);
    EXPECT_EQ(type, kQuonRandom);
    EXPECT_FALSE(FindGlobalSlot(QuonData{data.data(), uint32_t(data.size())}, &reference, "Bindings"));
    EXPECT_EQ(reference, 0xFFFFFFFFu);
}

// Walks one instance from front to back: head, emitter offsets, parameter copy, value block, then
// the emitter with its update list and ring. Offsets in the instance head count from the instance,
// those in the emitter from the emitter, and those in a list from the list.
TEST(QuonEffectInstance, LayoutInBuildOrder)
{
    const QuonDataBuilder b = OneEmitterEffect();
    const std::vector<uint8_t> data = b.BuildEffect();
    const QuonData effect{data.data(), uint32_t(data.size())};
    Arena a(8192);
    uint8_t* parameters = BuildEffectParameters(&a.arena, effect);
    ASSERT_NE(parameters, nullptr);
    // The caller's data: the first 80 bytes of the parameter image's data block.
    std::memset(parameters + ReadU16(parameters), 0x5A, 80);
    // The order inside CreateInstance matters: it copies the caller's value block first and then
    // lays the effect's initial data over it. That is why byte 0 is still 0x5A while bytes 64 to
    // 67 hold 1 to 4, although all 80 were filled with 0x5A.
    uint8_t* instance = CreateInstance(&a.arena, effect, parameters, 0);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(instance) % 16, 0u);
    EXPECT_EQ(ReadU16(instance + 0), 1u);
    EXPECT_EQ(ReadU16(instance + 2), 10u); // after the 8-byte head and one emitter offset
    const uint32_t dataBlock = ReadU16(instance + 4);
    EXPECT_EQ(dataBlock % 16, 0u);
    EXPECT_EQ(instance[dataBlock], 0x5A);
    EXPECT_EQ(std::memcmp(instance + dataBlock + 64, "\1\2\3\4", 4), 0);
    const uint32_t emitterAt = ReadU16(instance + 8);
    EXPECT_EQ(emitterAt, dataBlock + 80);
    uint8_t* emitter = instance + emitterAt;
    EXPECT_EQ(ReadU32(emitter + 8), 8u);  // capacity unit
    EXPECT_EQ(ReadU32(emitter + 12), 0u); // particle count
    // The update list follows the emitter image directly.
    uint8_t* update = emitter + 36;
    EXPECT_EQ(update[QuonImage::kListGroups], 1);
    EXPECT_EQ(update[QuonImage::kListModules], 2);
    EXPECT_EQ(update[QuonImage::kListGroupWords], 2);
    EXPECT_EQ(update[QuonImage::kListGroupWords + 1], 1);
    const uint8_t* entry = update + ReadU16(update);
    EXPECT_EQ(entry[2], 27);
    EXPECT_EQ(entry[3], 0); // first initialiser slot
    EXPECT_EQ(entry[5], 1); // flags
    // Ring storage: a 16-aligned area whose first 16 bytes are clear.
    const uint32_t ring = ReadU16(emitter + 16);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(emitter + ring) % 16, 0u);
    // The emitter's size runs to the end of its 64-byte ring: 16 clear bytes and 48 for particles,
    // which is room for 12 of four bytes. The instance size on the next line ends at the same
    // byte.
    EXPECT_EQ(ReadU16(emitter + 4), ring + 64);
    EXPECT_EQ(ReadU16(instance + 6), emitterAt + ring + 64);
}

// The space needed is measured by a first run and then offered exactly and one byte short. Running
// out must give null instead of a partly built instance that looks usable.
TEST(QuonEffectInstance, AnArenaOneByteShortFails)
{
    const QuonDataBuilder b = OneEmitterEffect();
    const std::vector<uint8_t> data = b.BuildEffect();
    const QuonData effect{data.data(), uint32_t(data.size())};
    // The parameters get an arena of their own so that the used size measured below counts the
    // instance alone.
    Arena p(4096);
    uint8_t* parameters = BuildEffectParameters(&p.arena, effect);
    Arena whole(8192);
    ASSERT_NE(CreateInstance(&whole.arena, effect, parameters, 0), nullptr);
    const uint32_t used = whole.arena.GetUsedSize();
    Arena exact(used);
    EXPECT_NE(CreateInstance(&exact.arena, effect, parameters, 0), nullptr);
    Arena shortOne(used - 1);
    EXPECT_EQ(CreateInstance(&shortOne.arena, effect, parameters, 0), nullptr);
}

// Counts calls to CountingCreate. It is a global because the function is reached through the
// module table and has no argument for test state; the test sets it to zero before building.
uint32_t g_sharedCreates = 0;
uint8_t* CountingCreate(LinearArena* arena, const uint8_t*, uint32_t, const QuonCreationContext&)
{
    ++g_sharedCreates;
    return static_cast<uint8_t*>(arena->Allocate(4));
}

TEST(QuonEffectInstance, ASharedModuleIsCreatedOnceForAllItsSlots)
{
    QuonDataBuilder b = OneEmitterEffect();
    b.emitters[0].update.slotCount = 3;
    // One module, type 13, serves slots 0, 1 and 2. Its create function must run once, and all
    // three slots then refer to the same block.
    b.emitters[0].update.shared = {{13, {0, 1, 2}}};
    const std::vector<uint8_t> data = b.BuildEffect();
    const QuonData effect{data.data(), uint32_t(data.size())};
    Arena a(8192);
    uint8_t* parameters = BuildEffectParameters(&a.arena, effect);
    g_sharedCreates = 0;
    QuonModuleTable[13].create = CountingCreate;
    uint8_t* instance = CreateInstance(&a.arena, effect, parameters, 0);
    // The table is restored before the first assertion, so a failure that leaves the test early
    // can't pass the counting function on to later tests.
    ResetQuonModuleTable();
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(g_sharedCreates, 1u);
    const uint8_t* update = instance + ReadU16(instance + 8) + 36;
    EXPECT_EQ(update[QuonImage::kListShared], 1) << "the list records its one shared module";
    EXPECT_EQ(update[QuonImage::kListSlotCount], 3);
    // A slot takes four bytes: the u16 offset of the module's block, then the module type in byte
    // 2.
    const uint8_t* slots = update + ReadU16(update + 2);
    for (int s = 0; s < 3; ++s)
    {
        EXPECT_EQ(ReadU16(slots + 4 * s), ReadU16(slots)) << s;
        EXPECT_EQ(slots[4 * s + 2], 13) << s;
    }
    // Three slots left at zero would also compare equal in the loop, so the offset has to be shown
    // to be set.
    EXPECT_NE(ReadU16(slots), 0u);
}

// Tries every shorter length of otherwise good data, then two complete images with an index or
// offset out of range. The parameters come from the uncut data, so a null result is due to the
// effect data alone.
TEST(QuonEffectInstance, TruncatedOrOutOfRangeDataFailsCleanly)
{
    const QuonDataBuilder b = OneEmitterEffect();
    const std::vector<uint8_t> data = b.BuildEffect();
    Arena p(4096);
    uint8_t* parameters = BuildEffectParameters(&p.arena, QuonData{data.data(), uint32_t(data.size())});
    for (uint32_t size = 0; size < data.size(); ++size)
    {
        // A copy of exactly `size` bytes, so reading past it is caught by the sanitizer too.
        std::vector<uint8_t> cut(data.begin(), data.begin() + size);
        Arena a(8192);
        uint8_t* instance = CreateInstance(&a.arena, QuonData{cut.data(), size}, parameters, 0);
        // The last module description is only handed to the module, which reads none of it.
        if (size + QuonDataBuilder::kDescriptionBytes < data.size())
        {
            EXPECT_EQ(instance, nullptr) << size;
        }
    }
    // An initial-data destination past the data block.
    std::vector<uint8_t> bad = data;
    // The u16 at byte 8 is where the initial data goes. Four bytes from 78 would end at 82, past
    // the 80-byte value area; 76 would be the last position that fits.
    QuonDataBuilder::Put16(bad, 8, 78);
    Arena a(8192);
    EXPECT_EQ(CreateInstance(&a.arena, QuonData{bad.data(), uint32_t(bad.size())}, parameters, 0), nullptr);
    // A shared module naming a slot the list does not have.
    QuonDataBuilder c = OneEmitterEffect();
    // With a single slot the only valid number is 0, so slot 1 is the first one out of range.
    c.emitters[0].update.slotCount = 1;
    c.emitters[0].update.shared = {{13, {1}}};
    const std::vector<uint8_t> slotData = c.BuildEffect();
    Arena s(8192);
    EXPECT_EQ(CreateInstance(&s.arena, QuonData{slotData.data(), uint32_t(slotData.size())}, parameters, 0),
              nullptr);
}

// Image offsets and sizes are u16. A ring of 0xFFF0 = 65520 bytes behind the 36-byte emitter head
// already ends past 65535, so the size could not be stored and building has to fail.
TEST(QuonEffectInstance, AnImagePastTheU16LimitFails)
{
    QuonDataBuilder b = OneEmitterEffect();
    b.emitters[0].ringBytes = 0xFFF0;
    const std::vector<uint8_t> data = b.BuildEffect();
    const QuonData effect{data.data(), uint32_t(data.size())};
    // 256 KiB is far more than the image needs, which rules out a full arena as the cause of the
    // null result.
    Arena a(1u << 18);
    uint8_t* parameters = BuildEffectParameters(&a.arena, effect);
    EXPECT_EQ(CreateInstance(&a.arena, effect, parameters, 0), nullptr);
}

TEST(QuonEffectSlots, FoundByPositionOrMissing)
{
    const QuonDataBuilder b = OneEmitterEffect();
    const std::vector<uint8_t> data = b.BuildEffect();
    const QuonData effect{data.data(), uint32_t(data.size())};
    uint32_t reference = 0;
    EXPECT_TRUE(FindEffectSlot(effect, &reference, "IsEmitting"));
    EXPECT_EQ(reference, 0x00020040u);
    EXPECT_FALSE(FindEffectSlot(effect, &reference, "Velocity"));
    EXPECT_EQ(reference, 0xFFFFFFFFu);
    // A name cut by one character must miss as well, so matching on a prefix is not enough. The
    // reference still holds the miss value from the call before.
    EXPECT_FALSE(FindEffectSlot(effect, &reference, "IsEmittin"));
    EXPECT_EQ(reference, 0xFFFFFFFFu);
}

TEST(QuonModuleTable, VersionsAreThreeTwoOrOne)
{
    // EmitterConePlus 3, EmitterWheelContactPlus and RenderSpriteMotionBlur 2, the rest 1.
    for (uint32_t i = 0; i < kQuonModuleTypes; ++i)
    {
        const uint32_t expected = i == 0 ? 3u : (i == 4 || i == 48) ? 2u : 1u;
        // Asserted before the call on the next line, since calling through an empty entry would
        // end the whole test run.
        ASSERT_NE(QuonModuleTable[i].version, nullptr) << i;
        EXPECT_EQ(QuonModuleTable[i].version(), expected) << QuonModuleTable[i].name;
    }
    EXPECT_STREQ(QuonModuleTable[4].name, "EmitterWheelContactPlus");
    EXPECT_STREQ(QuonModuleTable[48].name, "RenderSpriteMotionBlur");
}

// A second table with its own numbering, not interchangeable with the 15-entry one: Bool is 5 here
// and 0 there, Float is 0 here and 2 there.
TEST(QuonParameterTypeTable, TheSevenParameterTypes)
{
    const struct
    {
        const char* name;
        uint32_t size, alignment;
    } expected[7] = {{"Float", 4, 4},   {"RGBA", 4, 4}, {"Vector3", 16, 16}, {"Vector4", 16, 16},
                     {"Quat", 16, 16},  {"Bool", 1, 1}, {"Light", 64, 16}};
    ASSERT_EQ(kQuonParameterValueTypes, 7u);
    for (uint32_t i = 0; i < 7; ++i)
    {
        EXPECT_STREQ(QuonParameterValueTypeTable[i].name, expected[i].name) << i;
        EXPECT_EQ(QuonParameterValueTypeTable[i].size, expected[i].size) << i;
        EXPECT_EQ(QuonParameterValueTypeTable[i].alignment, expected[i].alignment) << i;
    }
}

// Velocity is a prefix of VelocityScale, so a lookup that compares only the shorter length would
// return the wrong handle for one of them. Case counts too, and the empty name finds nothing.
TEST(QuonInterfaceLookup, WholeNamesExactlyThroughTheHandleTable)
{
    QuonDataBuilder b;
    b.parameters = {{"Velocity", kQuonVector3, 0x00040010}, {"VelocityScale", kQuonFloat, 0x00060024},
                    {"Intensity", kQuonFloat, 0x00080028}};
    b.dataSize = 48;
    const std::vector<uint8_t> data = b.BuildEffect();
    const QuonData effect{data.data(), uint32_t(data.size())};
    EXPECT_EQ(FindInterface(effect, "Velocity"), 0x00040010u);
    EXPECT_EQ(FindInterface(effect, "VelocityScale"), 0x00060024u);
    EXPECT_EQ(FindInterface(effect, "Intensity"), 0x00080028u);
    for (const char* absent : {"intensity", "Velocit", "VelocityScaleX", ""})
        EXPECT_EQ(FindInterface(effect, absent), 0xFFFFFFFFu) << absent;
    const std::vector<uint8_t> global = b.BuildGlobal();
    EXPECT_EQ(FindGlobalInterface(QuonData{global.data(), uint32_t(global.size())}, "Intensity"), 0x00080028u);
    // A handle packs the byte offset into its low 16 bits and the mask bit number from bit 17 up:
    // 0x00080028 gives offset 0x28 = 40 and 0x80000 >> 17 = 4.
    EXPECT_EQ(QuonInterfaceHandle::Offset(0x00080028u), 0x28u);
    EXPECT_EQ(QuonInterfaceHandle::MaskBit(0x00080028u), 4u);
}

// The name count is a single byte, so 255 is its largest value. The descriptor has an 8-byte head,
// then one type code per name, then the names, which puts the first name at 16 + 8 + 255.
TEST(QuonInterfaceLookup, ADescriptorOf255Names)
{
    QuonDataBuilder b;
    for (uint32_t i = 0; i < 255; ++i)
        b.parameters.push_back({"n" + std::to_string(i), kQuonFloat, (i * 4) | ((i & 31) << 17)});
    b.dataSize = 1020;
    const std::vector<uint8_t> data = b.BuildEffect();
    const QuonData effect{data.data(), uint32_t(data.size())};
    EXPECT_EQ(data[16], 255);
    EXPECT_EQ(data[16 + 8], kQuonFloat);
    EXPECT_EQ(data[16 + 8 + 255], 'n') << "names follow the type codes";
    // Entry 254 has offset 254 * 4 = 1016, the last float in the 1020-byte area, and mask bit 254
    // & 31 = 30.
    EXPECT_EQ(FindInterface(effect, "n254"), (254u * 4) | (30u << 17));
    // Zero is a valid handle, for offset 0 and mask bit 0, so callers must test for 0xFFFFFFFF to
    // detect a missing name.
    EXPECT_EQ(FindInterface(effect, "n0"), 0u);
    EXPECT_TRUE(CheckEffect(effect));
}

// Cut or corrupt effect data: the one check refuses it and nothing is built from it.
TEST(QuonEffectCheck, BadDataBuildsNothing)
{
    const std::vector<uint8_t> good = OneEmitterEffect().BuildEffect();
    // The u16 at byte 12 locates the emitter table, whose entries count from the start of the
    // data. From there on the offsets are relative: the update list to the emitter, the entries to
    // the list.
    const uint32_t emitter = ReadU16(good.data() + ReadU16(good.data() + 12));
    const uint32_t update = emitter + ReadU16(good.data() + emitter + 2);
    const uint32_t entries = update + ReadU16(good.data() + update);
    // One way to damage the data. Each is applied to a fresh copy of the good bytes, so a failure
    // points to the single change named in the text.
    struct Case
    {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> spoil;
    };
    // Most values sit just past a limit: module numbers end at 50, and the 48 particle bytes of
    // the ring hold 12 four-byte particles, so 13 is too many. The handle table is moved to leave
    // four bytes for two handles.
    const Case cases[] = {
        {"cut inside the emitter", [emitter](std::vector<uint8_t>& d) { d.resize(emitter + 14); }},
        {"a name runs past its descriptor", [](std::vector<uint8_t>& d) { d[16 + 2] = uint8_t(d[16 + 2] - 3); }},
        {"more names than the descriptor holds", [](std::vector<uint8_t>& d) { d[16] = 40; }},
        {"handle table past the end", [](std::vector<uint8_t>& d) { QuonDataBuilder::Put16(d, 10, uint32_t(d.size() - 4)); }},
        {"default values past the value area", [](std::vector<uint8_t>& d) { QuonDataBuilder::Put16(d, 8, 78); }},
        {"emitter table past the end", [](std::vector<uint8_t>& d) { QuonDataBuilder::Put16(d, 0, 900); }},
        {"module number 51", [entries](std::vector<uint8_t>& d) { d[entries + 2] = 51; }},
        {"initialiser slots past the list's", [entries](std::vector<uint8_t>& d) { d[entries + 4] = 1; }},
        {"ring capacity past the ring", [emitter](std::vector<uint8_t>& d) { QuonDataBuilder::Put32(d, emitter + 12, 13); }},
        {"block capacity past 2032 bytes", [emitter](std::vector<uint8_t>& d)
         {
             // Byte 10 of the emitter data switches from ring to block storage, which has its own
             // limit: 509 * 4 = 2036 bytes is over 2032.
             d[emitter + 10] = 1;
             QuonDataBuilder::Put32(d, emitter + 12, 509);
         }},
    };
    {
        // The undamaged data has to pass first; otherwise the refusals below would prove nothing
        // about the damage.
        const QuonData effect{good.data(), uint32_t(good.size())};
        ASSERT_TRUE(CheckEffect(effect));
        Arena a(8192);
        ASSERT_NE(CreateInstance(&a.arena, effect, BuildEffectParameters(&a.arena, effect), nullptr), nullptr);
    }
    for (const Case& c : cases)
    {
        std::vector<uint8_t> bad = good;
        c.spoil(bad);
        const QuonData effect{bad.data(), uint32_t(bad.size())};
        EXPECT_FALSE(CheckEffect(effect)) << c.what;
        Arena a(8192);
        EXPECT_EQ(BuildEffectParameters(&a.arena, effect), nullptr) << c.what;
        EXPECT_EQ(CreateInstance(&a.arena, effect, nullptr, nullptr), nullptr) << c.what;
        // A used size of zero shows that the check runs before the first allocation, so a refused
        // effect costs the caller's arena nothing.
        EXPECT_EQ(a.arena.GetUsedSize(), 0u) << c.what << ": nothing is built";
    }
    // The largest capacities that still fit: 508 four-byte particles in a block, 12 in the ring.
    std::vector<uint8_t> edge = good;
    QuonDataBuilder::Put32(edge, emitter + 12, 12);
    EXPECT_TRUE(CheckEffect(QuonData{edge.data(), uint32_t(edge.size())}));
    edge[emitter + 10] = 1;
    QuonDataBuilder::Put32(edge, emitter + 12, 508);
    EXPECT_TRUE(CheckEffect(QuonData{edge.data(), uint32_t(edge.size())}));
}

TEST(QuonEffectCheck, SharedDescriptionWithANameCutShortBuildsNothing)
{
    QuonDataBuilder b;
    // Random starts at 688, directly behind the RenderInterface, and its 176 bytes end exactly at
    // the 864-byte area.
    b.parameters = {{"RenderInterface", kQuonRenderInterface, 0}, {"Random", kQuonRandom, 688}};
    b.dataSize = 864;
    std::vector<uint8_t> global = b.BuildGlobal();
    Arena a(8192);
    ASSERT_NE(BuildGlobalParameters(&a.arena, QuonData{global.data(), uint32_t(global.size())}), nullptr);
    // Only the length in the descriptor shrinks, not the data. The last name's bytes are still
    // present but now lie outside the descriptor, and that alone must be refused.
    global[16 + 2] = uint8_t(global[16 + 2] - 2); // "Random" loses its end
    Arena b2(8192);
    EXPECT_FALSE(CheckGlobalParameters(QuonData{global.data(), uint32_t(global.size())}));
    EXPECT_EQ(BuildGlobalParameters(&b2.arena, QuonData{global.data(), uint32_t(global.size())}), nullptr);
    // A handle table cut off by the end.
    std::vector<uint8_t> cut = b.BuildGlobal();
    cut.resize(cut.size() - 1);
    EXPECT_FALSE(CheckGlobalParameters(QuonData{cut.data(), uint32_t(cut.size())}));
}

TEST(QuonHandles, StreamAndValueRangesAtCreate)
{
    // Bits 4 to 17 the stream offset, bit 0 the scratch block; initialisers read bits 4 to 15.
    EXPECT_EQ(QuonStreamHandle::Offset(0x3FFF1u), 0x3FFF0u);
    EXPECT_EQ(QuonStreamHandle::InitialiserOffset(0x3FFF1u), 0xFFF0u);
    EXPECT_TRUE(QuonStreamHandle::InScratch(0x101u));
    EXPECT_FALSE(QuonStreamHandle::InScratch(0x100u));
    // A stream must end within 2048 bytes. 0x10 + 127 * 16 is exactly 2048 and fits, while one
    // more slot gives 2064. An empty stream may start at the very end, 0x800.
    const struct
    {
        uint32_t handle, element, slots;
        bool fits;
    } streams[] = {{0x10, 16, 127, true},  {0x10, 16, 128, false}, {0x7F0, 4, 4, true},
                   {0x7F0, 4, 5, false},   {0x800, 4, 0, true},    {0x3FFF0, 4, 1, false},
                   {0x0, 4, 0xFFFFFFFF, false}};
    for (const auto& c : streams)
        EXPECT_EQ(QuonStreamHandle::Fits(c.handle, c.element, c.slots), c.fits) << std::hex << c.handle;
    // The low two bits are not part of the offset: 0x00020042 reads as 64, and 64 + 16 = 80 still
    // fits. The miss value 0xFFFFFFFF is refused even for one byte, so a failed lookup can't pass
    // as an offset.
    const struct
    {
        uint32_t handle, size, area;
        bool fits;
    } values[] = {{0x00020040, 16, 80, true}, {0x00020040, 16, 79, false}, {0x00020042, 16, 80, true},
                  {0xFFFFFFFF, 1, 0x10000, false}, {0x0000FFFC, 4, 0x10000, true}, {0x0000FFFC, 8, 0x10000, false}};
    for (const auto& c : values)
        EXPECT_EQ(QuonInterfaceHandle::Fits(c.handle, c.size, c.area), c.fits) << std::hex << c.handle;
}

// A module whose create checks what its parameters name: the effect fails when it does not fit.
uint8_t* CheckingCreate(LinearArena* arena, const uint8_t* parameters, uint32_t bytes, const QuonCreationContext& c)
{
    // Both handles are read as u32 below, so eight bytes must be present first.
    if (bytes < 8)
        return nullptr;
    const uint32_t stream = ReadU32(parameters), value = ReadU32(parameters + 4);
    if (!QuonStreamHandle::Fits(stream, 16, 8) || !QuonInterfaceHandle::Fits(value, 16, c.ValueAreaBytes()))
        return nullptr;
    return static_cast<uint8_t*>(arena->Allocate(8));
}

TEST(QuonHandles, ACreateSeesTheInstanceAndFailsTheEffect)
{
    const std::vector<uint8_t> data = OneEmitterEffect().BuildEffect();
    const QuonData effect{data.data(), uint32_t(data.size())};
    // Static locals can be used in the lambda without a capture, which lets it record the context
    // it is given.
    static const uint8_t* seenDescriptor;
    static uint8_t* seenValues;
    static const uint8_t* seenSet;
    QuonModuleTable[37].create = [](LinearArena* arena, const uint8_t*, uint32_t, const QuonCreationContext& c)
    {
        seenDescriptor = c.descriptor;
        seenValues = c.valueArea;
        seenSet = c.interfaceSet;
        return static_cast<uint8_t*>(arena->Allocate(4));
    };
    const uint8_t set[16] = {};
    Arena a(8192);
    uint8_t* parameters = BuildEffectParameters(&a.arena, effect);
    uint8_t* instance = CreateInstance(&a.arena, effect, parameters, set);
    ASSERT_NE(instance, nullptr);
    // The context points into the new instance, at its own descriptor copy and value block, and
    // not at the caller's parameter image. The interface set is handed through as the same
    // pointer.
    EXPECT_EQ(seenDescriptor, instance + ReadU16(instance + QuonImage::kParameterCopy));
    EXPECT_EQ(seenValues, instance + ReadU16(instance + QuonImage::kDataBlock));
    EXPECT_EQ(seenSet, set);
    // The other two members are null to show that the value area's size comes from the descriptor
    // alone.
    const QuonCreationContext seen{seenDescriptor, nullptr, nullptr};
    EXPECT_EQ(seen.ValueAreaBytes(), 80u);

    // Module 47's parameters are the builder's eight zero bytes: stream 0, value offset 0.
    QuonModuleTable[47].create = CheckingCreate;
    Arena b(8192);
    EXPECT_NE(CreateInstance(&b.arena, effect, BuildEffectParameters(&b.arena, effect), nullptr), nullptr);
    std::vector<uint8_t> far = data;
    // The render list's module parameters: a stream whose eight slots run past the block.
    const uint32_t emitter = ReadU16(far.data() + ReadU16(far.data() + 12));
    const uint32_t render = emitter + ReadU16(far.data() + emitter + 4);
    const uint32_t entry = render + ReadU16(far.data() + render);
    // An entry begins with the offset of its module's parameters, counted from the list.
    // CheckingCreate asks for 8 slots of 16 bytes: 0x790 + 128 = 2064 passes the 2048 limit, where
    // 0x780 would just fit. Its null return has to fail the whole effect.
    QuonDataBuilder::Put32(far, render + ReadU16(far.data() + entry), 0x790);
    Arena c(8192);
    const QuonData farEffect{far.data(), uint32_t(far.size())};
    EXPECT_EQ(CreateInstance(&c.arena, farEffect, BuildEffectParameters(&c.arena, farEffect), nullptr), nullptr);
    // Modules 37 and 47 both still have test functions here, and tests that run later use the same
    // table.
    ResetQuonModuleTable();
}
} // namespace quon_image_tests
