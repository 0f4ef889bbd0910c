#include "effects/quon_images.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/memory/linear_arena.h"
#include "effects/quon_test_support.h"

namespace quon_image_tests
{
using namespace QuonRuntime;

struct Arena
{
    explicit Arena(uint32_t size) : bytes(size + 16)
    {
        auto p = reinterpret_cast<uintptr_t>(bytes.data());
        arena.Init(reinterpret_cast<void*>((p + 15) & ~uintptr_t(15)), size);
    }
    std::vector<uint8_t> bytes;
    LinearArena arena;
};

QuonDataBuilder OneEmitterEffect()
{
    QuonDataBuilder b;
    b.parameters = {{"Transform", kQuonMatrix34, 0x00000000}, {"IsEmitting", kQuonBool, 0x00020040}};
    b.dataSize = 80;
    b.initial = {1, 2, 3, 4};
    b.initialAt = 64;
    QuonDataBuilder::Emitter e;
    e.update.groups = {{2, 1}};
    e.update.modules = {{27, {1, 0, 0}}, {37, {0, 0, 0}}};
    e.render.groups = {{1, 0}};
    e.render.modules = {{47, {0, 0, 0}}};
    b.emitters = {e};
    return b;
}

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

TEST(QuonNameHash, EmptyTextIsFffAndNamesMatchTheBitwiseCrc)
{
    EXPECT_EQ(QuonNameHash(""), 0xFFFu);
    for (const char* name : {"a", "SimInterface", "RenderInterface", "Random", "WheelContactList"})
    {
        EXPECT_EQ(QuonNameHash(name), BitwiseHash(name)) << name;
        EXPECT_LE(QuonNameHash(name), 0xFFFu);
    }
    const uint8_t bytes[] = {'a', 'b', 'c'};
    EXPECT_EQ(QuonNameHash(bytes, 2), BitwiseHash("ab"));
}

TEST(QuonTextBuilder, DropsTheOldestCharactersWhenFull)
{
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
    text.SetColumns(3);
    text.AppendColumns();
    text.EndLine();
    EXPECT_STREQ(text.Text(), "-42 4294967295 truefalse 0x00abcd12 NULL   \n");
    EXPECT_EQ(text.ReadMark(), -1);
}

TEST(QuonGammaEncode, RaisesColourAndKeepsAlpha)
{
    const KoMathVPU::Vector4 out = QuonGammaEncode({0.25f, 1.0f, 0.0f, 0.5f});
    EXPECT_FLOAT_EQ(out.x, std::pow(0.25f, 0.45454544f));
    EXPECT_FLOAT_EQ(out.y, 1.0f);
    EXPECT_FLOAT_EQ(out.z, 0.0f);
    EXPECT_FLOAT_EQ(out.w, 0.5f);
}

TEST(QuonGlobalParameters, ImageHeadBlockCopyAndDataBlock)
{
    QuonDataBuilder b;
    b.parameters = {{"SimInterface", kQuonSimInterface, 0}, {"Random", kQuonRandom, 0x00040080}};
    b.dataSize = 320;
    const std::vector<uint8_t> data = b.BuildGlobal();
    Arena a(4096);
    uint8_t* image = BuildGlobalParameters(&a.arena, QuonData{data.data(), uint32_t(data.size())});
    ASSERT_NE(image, nullptr);
    const uint32_t length = ReadU16(data.data() + 18);
    EXPECT_EQ(std::memcmp(image + 16, data.data() + 16, length), 0);
    const uint32_t dataOffset = ReadU16(image);
    EXPECT_EQ(dataOffset % 16, 0u);
    EXPECT_GE(dataOffset, 16 + length);
    EXPECT_EQ(ReadU16(image + 2), dataOffset + 320);
    EXPECT_EQ(ReadU32(image + 4), 0u);

    uint32_t reference = 0;
    uint8_t type = 0;
    EXPECT_TRUE(FindGlobalSlot(QuonData{data.data(), uint32_t(data.size())}, &reference, "Random", &type));
    EXPECT_EQ(reference, 0x00040080u);
    EXPECT_EQ(type, kQuonRandom);
    EXPECT_FALSE(FindGlobalSlot(QuonData{data.data(), uint32_t(data.size())}, &reference, "Bindings"));
    EXPECT_EQ(reference, 0xFFFFFFFFu);
}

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
    EXPECT_EQ(entry[3], 1);
    // Ring storage: a 16-aligned area whose first 16 bytes are clear.
    const uint32_t ring = ReadU16(emitter + 16);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(emitter + ring) % 16, 0u);
    EXPECT_EQ(ReadU16(emitter + 4), ring + 64);
    EXPECT_EQ(ReadU16(instance + 6), emitterAt + ring + 64);
}

TEST(QuonEffectInstance, AnArenaOneByteShortFails)
{
    const QuonDataBuilder b = OneEmitterEffect();
    const std::vector<uint8_t> data = b.BuildEffect();
    const QuonData effect{data.data(), uint32_t(data.size())};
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

uint32_t g_sharedCreates = 0;
uint8_t* CountingCreate(LinearArena* arena, const uint8_t*, uint32_t, uint32_t)
{
    ++g_sharedCreates;
    return static_cast<uint8_t*>(arena->Allocate(4));
}

TEST(QuonEffectInstance, ASharedModuleIsCreatedOnceForAllItsSlots)
{
    QuonDataBuilder b = OneEmitterEffect();
    b.emitters[0].update.slotCount = 3;
    b.emitters[0].update.shared = {{13, {0, 1, 2}}};
    const std::vector<uint8_t> data = b.BuildEffect();
    const QuonData effect{data.data(), uint32_t(data.size())};
    Arena a(8192);
    uint8_t* parameters = BuildEffectParameters(&a.arena, effect);
    g_sharedCreates = 0;
    QuonModuleTable[13].create = CountingCreate;
    uint8_t* instance = CreateInstance(&a.arena, effect, parameters, 0);
    ResetQuonModuleTable();
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(g_sharedCreates, 1u);
    const uint8_t* update = instance + ReadU16(instance + 8) + 36;
    EXPECT_EQ(update[QuonImage::kListShared], 1) << "the list records its one shared module";
    EXPECT_EQ(update[QuonImage::kListSlotCount], 3);
    const uint8_t* slots = update + ReadU16(update + 2);
    for (int s = 0; s < 3; ++s)
    {
        EXPECT_EQ(ReadU16(slots + 4 * s), ReadU16(slots)) << s;
        EXPECT_EQ(slots[4 * s + 2], 13) << s;
    }
    EXPECT_NE(ReadU16(slots), 0u);
}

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
        if (size + 8 < data.size())
        {
            EXPECT_EQ(instance, nullptr) << size;
        }
    }
    // An initial-data destination past the data block.
    std::vector<uint8_t> bad = data;
    QuonDataBuilder::Put16(bad, 8, 78);
    Arena a(8192);
    EXPECT_EQ(CreateInstance(&a.arena, QuonData{bad.data(), uint32_t(bad.size())}, parameters, 0), nullptr);
    // A shared module naming a slot the list does not have.
    QuonDataBuilder c = OneEmitterEffect();
    c.emitters[0].update.slotCount = 1;
    c.emitters[0].update.shared = {{13, {1}}};
    const std::vector<uint8_t> slotData = c.BuildEffect();
    Arena s(8192);
    EXPECT_EQ(CreateInstance(&s.arena, QuonData{slotData.data(), uint32_t(slotData.size())}, parameters, 0),
              nullptr);
}

TEST(QuonEffectInstance, AnImagePastTheU16LimitFails)
{
    QuonDataBuilder b = OneEmitterEffect();
    b.emitters[0].ringBytes = 0xFFF0;
    const std::vector<uint8_t> data = b.BuildEffect();
    const QuonData effect{data.data(), uint32_t(data.size())};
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
    EXPECT_FALSE(FindEffectSlot(effect, &reference, "IsEmittin"));
    EXPECT_EQ(reference, 0xFFFFFFFFu);
}
} // namespace quon_image_tests
