#include "gamelogic/field_readers.h"
#include "gamelogic/script_call.h"

#include "app/modules/module_command_buffer.h"
#include "resource/loader/loader_test_support.h"
#include "resource/loader/resource_entry.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cstring>

namespace field_readers_test
{
using namespace VastrelFieldAccessor;
using KoMathVPU::Vector4;

constexpr uint32_t kMissing = 0xF7E13DA9; // a word field this definition lacks
constexpr uint32_t kPlainFloats = 0x277D61F0;
constexpr uint32_t kArrayWords = 0x714F260B;
constexpr uint32_t kArrayFloats = 0xABEA5997;
constexpr uint32_t kStrided = 0x3F3C2FFC;

// A definition and one record laid out in low memory as a loaded bundle holds them, with the
// pointers already resolved.
class FieldReaders : public ::testing::Test
{
protected:
    void SetUp() override
    {
        base = memory.Base();
        std::memset(base, 0, 0x3000);
        auto* definition = reinterpret_cast<VastrelDefinition*>(base + 0x1000);
        const VastrelFieldRecord records[] = {
            {0x80EC992F, 8, 1, 0, 4},
            {0x525FD881, 5, 1, 4, 4},
            {0x2A48F62B, 4, 1, 8, 4},
            {0x0C686DBF, 1, 1, 12, 1},
            {0x22F56FB9, 18, 1, 16, 16},
            {kArrayWords, kVastrelListFlag | 4, 1, 32, 4},
            {kArrayFloats, kVastrelListFlag | 5, 1, 44, 4},
            {kStrided, 4, 3, 56, 8},
            {kPlainFloats, 5, 4, 80, 4},
        };
        auto* placed = reinterpret_cast<VastrelFieldRecord*>(base + 0x1000 + sizeof(VastrelDefinition));
        std::memcpy(placed, records, sizeof records);
        definition->fields = placed;
        definition->fieldCount = int32_t(sizeof records / sizeof records[0]);
        auto* entry = reinterpret_cast<ResourceEntry*>(base + 0x2000);
        entry->data[MAIN] = memory.Address(0x1000);
        entry->size[MAIN] = uint32_t(sizeof(VastrelDefinition) + sizeof records);
        record.definition.entry = entry;
        record.definition.offset = 0;

        uint8_t* data = base + 0x400;
        record.data = data;
        Put(data + 0, memory.Address(0x800));
        Put(data + 4, 2.5f);
        Put(data + 8, 0xDEADBEEFu);
        data[12] = 0xAB;
        const Vector4 v{1.0f, 2.0f, 3.0f, 4.0f};
        std::memcpy(data + 16, &v, sizeof v);
        // Three words with a stride of 8: a wrong stride reads the fillers.
        Put(data + 32, memory.Address(0x900));
        Put(data + 36, 3u);
        Put(data + 40, 8u);
        const uint32_t words[6] = {10, 0xFFFF, 20, 0xFFFF, 30, 0xFFFF};
        std::memcpy(base + 0x900, words, sizeof words);
        Put(data + 44, memory.Address(0x980));
        Put(data + 48, 2u);
        Put(data + 52, 4u);
        Put(base + 0x980, 1.5f);
        Put(base + 0x984, -2.5f);
        const uint32_t strided[6] = {7, 0xEEEE, 8, 0xEEEE, 9, 0xEEEE};
        std::memcpy(data + 56, strided, sizeof strided);
        const float plain[5] = {0.5f, 1.5f, 2.5f, 3.5f, 99.0f};
        std::memcpy(data + 80, plain, sizeof plain);
    }

    template <class T> static void Put(uint8_t* at, T value) { std::memcpy(at, &value, sizeof value); }

    loader_test::LowBlock memory{1u << 16};
    uint8_t* base = nullptr;
    VastrelInstance record{};
};

TEST_F(FieldReaders, EachKindReadsItsFieldFromTheRecord)
{
    EXPECT_EQ(ReadReference(record, 0x80EC992F), base + 0x800);
    EXPECT_EQ(ReadFloat(record, 0x525FD881), 2.5f);
    EXPECT_EQ(ReadWord(record, 0x2A48F62B), 0xDEADBEEFu);
    uint32_t word = 0;
    EXPECT_TRUE(ReadWord(record, 0x2A48F62B, word));
    EXPECT_EQ(word, 0xDEADBEEFu);
    EXPECT_EQ(ReadByte(record, 0x0C686DBF), 0xABu);
    Vector4 v{};
    ReadVector(record, 0x22F56FB9, v);
    EXPECT_EQ(v.x, 1.0f);
    EXPECT_EQ(v.w, 4.0f);
    EXPECT_EQ(ReadArrayCount(record, kArrayWords), 3u);
    const uint32_t expected[3] = {10, 20, 30};
    for (uint32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(ReadArrayElement(record, kArrayWords, i), expected[i]) << i;
        EXPECT_TRUE(ReadArrayElement(record, kArrayWords, i, word));
        EXPECT_EQ(word, expected[i]);
        EXPECT_EQ(ReadArrayPointer(record, kArrayWords, i), reinterpret_cast<const void*>(uintptr_t(expected[i])));
    }
    EXPECT_EQ(ReadStridedWord(record, kStrided, 0), 7u);
    EXPECT_EQ(ReadStridedWord(record, kStrided, 2), 9u);
}

TEST_F(FieldReaders, TheFloatByHashReaderTakesArrayElementsOrStridedFloats)
{
    EXPECT_EQ(ReadFloatAt(record, kArrayFloats, 0), 1.5f);
    EXPECT_EQ(ReadFloatAt(record, kArrayFloats, 1), -2.5f);
    EXPECT_EQ(ReadFloatAt(record, kArrayFloats, 2), 0.0f) << "past the array's count";
    const float plain[4] = {0.5f, 1.5f, 2.5f, 3.5f};
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(ReadFloatAt(record, kPlainFloats, i), plain[i]) << i;
    EXPECT_EQ(ReadFloatAt(record, kPlainFloats, 4), 0.0f) << "past the field's count";
}

TEST_F(FieldReaders, AnAbsentFieldOrAnIndexPastTheCountGivesZero)
{
    EXPECT_EQ(ReadReference(record, kMissing), nullptr);
    EXPECT_EQ(ReadFloat(record, kMissing), 0.0f);
    uint32_t word = 5;
    EXPECT_FALSE(ReadWord(record, kMissing, word));
    EXPECT_EQ(word, 0u);
    EXPECT_EQ(ReadWord(record, kMissing), 0u);
    EXPECT_EQ(ReadByte(record, kMissing), 0u);
    Vector4 v{9.0f, 9.0f, 9.0f, 9.0f};
    ReadVector(record, kMissing, v);
    EXPECT_EQ(v.x, 0.0f);
    EXPECT_EQ(v.w, 0.0f);
    EXPECT_EQ(ReadArrayCount(record, kMissing), 0u);
    EXPECT_EQ(ReadArrayElement(record, kMissing, 0), 0u);
    EXPECT_EQ(ReadArrayElement(record, kArrayWords, 3), 0u);
    EXPECT_FALSE(ReadArrayElement(record, kArrayWords, 0xFFFFFFFFu, word));
    EXPECT_EQ(ReadArrayPointer(record, kArrayWords, 3), nullptr);
    EXPECT_EQ(ReadStridedWord(record, kStrided, 3), 0u);
    EXPECT_EQ(ReadFloatAt(record, kMissing, 0), 0.0f);

    VastrelInstance noDefinition{};
    noDefinition.data = base + 0x400;
    EXPECT_EQ(ReadWord(noDefinition, 0x2A48F62B), 0u);
}

TEST(FieldReaderHashes, TheBoundFieldsByKind)
{
    EXPECT_EQ(kTimeField, 0x54696D65u);
    EXPECT_EQ(std::memcmp("Time", "\x54\x69\x6D\x65", 4), 0);
    EXPECT_EQ(kSideField, 0x53696465u);
    EXPECT_EQ(std::memcmp("Side", "\x53\x69\x64\x65", 4), 0);
    EXPECT_EQ(sizeof kReferenceFields / 4, 6u);
    EXPECT_EQ(sizeof kWordFields / 4, 19u);
    EXPECT_EQ(kWordFields[2], 0x262F2069u);
    EXPECT_EQ(kWordFields[8], 0x262F206Fu);
    EXPECT_EQ(kWordFields[12], 2206329493u);
    EXPECT_EQ(kByteFields[0], 0x0C686DBFu);
    EXPECT_EQ(kVectorFields[3], 0xD0A4CA94u);
    EXPECT_EQ(kArrayCountFields[4], 0x088E607Cu);
    EXPECT_EQ(kStridedWordFields[0], 0x3F3C2FFCu);
}

TEST(LoadedState, TrueOnlyInStateFiveWithTheIdAskedForAndGot)
{
    // Static storage lies below 2 GiB, where a handle's entry may point.
    static ResourceEntry lowEntry{};
    DovResource::THandle handle;
    DovResource::THandle held;
    held.entry = &lowEntry;
    struct Case
    {
        uint32_t requested;
        bool hasHandle;
        uint32_t loaded;
        uint32_t state;
        bool loadedAs;
    };
    const Case cases[] = {{7, true, 7, 5, true},  {7, true, 7, 4, false}, {7, true, 7, 0, false},
                          {7, true, 7, 6, false}, {6, true, 7, 5, false}, {7, true, 6, 5, false},
                          {7, false, 7, 5, false}};
    for (const Case& c : cases)
        EXPECT_EQ(IsLoadedAs(c.requested, c.hasHandle ? held : handle, c.loaded, c.state, 7), c.loadedAs)
            << c.requested << " " << c.loaded << " " << c.state << " " << c.hasHandle;
}

TEST(SharedCounter, AnAmountGoesToBothTotals)
{
    int64_t shared = 100;
    SharedCounter a{5, &shared};
    SharedCounter b{0, &shared};
    a.Add(10);
    b.Add(-3);
    a.Add(int64_t(1) << 40);
    EXPECT_EQ(a.total, 15 + (int64_t(1) << 40));
    EXPECT_EQ(b.total, -3);
    EXPECT_EQ(shared, 107 + (int64_t(1) << 40));
    SharedCounter alone;
    alone.Add(4);
    EXPECT_EQ(alone.total, 4);
}

// Twelve-byte commands go in with and without the posting bit.
TEST(InboxPost, ATwelveByteCommandIsCopiedWholeUnderTheBitOrWithout)
{
    ModuleCommandBufferStorage<2, 64> inbox;
    const uint32_t command[3] = {4, 0, 0xABCDEF01};
    inbox.flags = uint8_t(ModuleCommandBuffer::kValid | ModuleCommandBuffer::kPosting);
    ASSERT_NE(inbox.PostCopy(command, 12, false), nullptr);
    EXPECT_NE(inbox.flags & ModuleCommandBuffer::kPosting, 0) << "left alone";
    ASSERT_NE(inbox.PostCopy(command, 12, true), nullptr);
    EXPECT_EQ(inbox.flags & ModuleCommandBuffer::kPosting, 0);
    EXPECT_EQ(inbox.GetEntry(1).size, 12u);
    EXPECT_EQ(std::memcmp(inbox.GetEntry(1).data, command, 12), 0);
    inbox.flags = uint8_t(ModuleCommandBuffer::kValid | ModuleCommandBuffer::kPosting);
    EXPECT_EQ(inbox.PostCopy(command, 12, true), nullptr) << "full";
    EXPECT_EQ(inbox.flags, ModuleCommandBuffer::kValid) << "the bit is cleared after a refusal";
    EXPECT_EQ(inbox.GetCount(), 2);
}

// ---- The script call, in a real Lua state --------------------------------------------------------

int PushPosition(lua_State* state)
{
    ScriptCall call{state, 0};
    call.PushVector3Table(Vector4{1.5f, -2.0f, 3.25f, 7.0f});
    return call.resultCount;
}

TEST(ScriptCall, PushVector3TablePushesOneTableOfXYZAndCountsOneResult)
{
    lua_State* state = luaL_newstate();
    ASSERT_NE(state, nullptr);
    luaL_openlibs(state);

    ScriptCall call{state, 2};
    call.PushVector3Table(Vector4{4.0f, 5.0f, 6.0f, 9.0f});
    EXPECT_EQ(call.resultCount, 3);
    ASSERT_EQ(lua_gettop(state), 1);
    ASSERT_TRUE(lua_istable(state, -1));
    const char* lanes[] = {"x", "y", "z"};
    const double values[] = {4.0, 5.0, 6.0};
    for (int i = 0; i < 3; ++i)
    {
        lua_getfield(state, -1, lanes[i]);
        EXPECT_TRUE(lua_isnumber(state, -1)) << lanes[i];
        EXPECT_EQ(lua_tonumber(state, -1), values[i]) << lanes[i];
        lua_pop(state, 1);
    }
    lua_getfield(state, -1, "w");
    EXPECT_TRUE(lua_isnil(state, -1)) << "w is not handed on";
    lua_pop(state, 2);

    // A script sees the table as the function's one result.
    lua_register(state, "GetPosition", PushPosition);
    ASSERT_EQ(luaL_dostring(state, "local t, extra = GetPosition()\n"
                                   "local n = 0\n"
                                   "for _ in pairs(t) do n = n + 1 end\n"
                                   "return t.x, t.y, t.z, t.w == nil, extra == nil, n"),
              0)
        << lua_tostring(state, -1);
    ASSERT_EQ(lua_gettop(state), 6);
    EXPECT_EQ(lua_tonumber(state, 1), 1.5);
    EXPECT_EQ(lua_tonumber(state, 2), -2.0);
    EXPECT_EQ(lua_tonumber(state, 3), 3.25);
    EXPECT_TRUE(lua_toboolean(state, 4));
    EXPECT_TRUE(lua_toboolean(state, 5));
    EXPECT_EQ(lua_tonumber(state, 6), 3.0);
    lua_close(state);
}
} // namespace field_readers_test
