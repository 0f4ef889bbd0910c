/*
 * Tests the material table reader against a small resource built in memory. A fixture writes a
 * valid table, and the tests read it as it stands, spoil it one word or one length at a time, or
 * move its entries to the limits. Results are checked through the technique lookup, which hands
 * out pointers into the record, so the record has to outlive each check.
 */
#include "ui/pages/ui_material.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// A material resource of 176 bytes: the table at 48 with technique 10's two entries at 80 and
// technique 12's one at 144; technique 11 lists none.
struct TableBytes
{
    TableBytes()
    {
        Put(48, 0x504D4955u);
        Put(52, 2);
        Put(56, 80);
        Put(68, 1);
        Put(72, 144);
        Entry(80, 91, 1, 2, 2.0f);
        Entry(112, 95, 0, 4, 3.0f);
        Entry(144, 93, 3, 1, 4.0f);
    }
    // Writes four bytes without a bounds check, so at may be 172 at the highest.
    void Put(uint32_t at, uint32_t v) { std::memcpy(bytes.data() + at, &v, 4); }
    void PutFloat(uint32_t at, float v) { std::memcpy(bytes.data() + at, &v, 4); }
    void Entry(uint32_t at, uint32_t constant, uint32_t first, uint32_t count, float value)
    {
        Put(at, constant);
        Put(at + 4, first);
        Put(at + 8, count);
        // The defaults rise by a half per component, so a swapped component shows: 2.0 gives 2.0,
        // 2.5, 3.0, 3.5.
        for (uint32_t c = 0; c < 4; ++c)
            PutFloat(at + 16 + 4 * c, value + 0.5f * float(c));
    }
    // The initializer runs before the constructor's body, so Put has storage to write to. The zero
    // fill also gives technique 11 its count and offset of 0.
    std::vector<uint8_t> bytes = std::vector<uint8_t>(176, 0);
};

TEST(UIMaterialRecord, ReadsEachTechniquesParametersInOrder)
{
    TableBytes t;
    UIMaterialRecord record;
    ASSERT_TRUE(record.Read(t.bytes.data(), uint32_t(t.bytes.size())));
    struct Row
    {
        uint32_t technique, index, constant, first, count;
        float defaults[4];
    };
    const Row rows[] = {
        {10, 0, 91, 1, 2, {2.0f, 2.5f, 3.0f, 3.5f}},
        {10, 1, 95, 0, 4, {3.0f, 3.5f, 4.0f, 4.5f}},
        {12, 0, 93, 3, 1, {4.0f, 4.5f, 5.0f, 5.5f}},
    };
    EXPECT_EQ(record.material.ForTechnique(10)->count, 2u);
    EXPECT_EQ(record.material.ForTechnique(11)->count, 0u);
    EXPECT_EQ(record.material.ForTechnique(11)->parameters, nullptr);
    EXPECT_EQ(record.material.ForTechnique(12)->count, 1u);
    // 13 - 10 is 3, one past the last index; 9 is turned away before the unsigned subtraction
    // could wrap.
    EXPECT_EQ(record.material.ForTechnique(13), nullptr);
    EXPECT_EQ(record.material.ForTechnique(9), nullptr);
    for (const Row& r : rows)
    {
        SCOPED_TRACE(testing::Message() << "technique " << r.technique << " entry " << r.index);
        const UIMaterialParameter& p = record.material.ForTechnique(r.technique)->parameters[r.index];
        EXPECT_EQ(p.constantId, r.constant);
        EXPECT_EQ(p.firstComponent, r.first);
        EXPECT_EQ(p.componentCount, r.count);
        EXPECT_EQ(p.defaults.x, r.defaults[0]);
        EXPECT_EQ(p.defaults.y, r.defaults[1]);
        EXPECT_EQ(p.defaults.z, r.defaults[2]);
        EXPECT_EQ(p.defaults.w, r.defaults[3]);
    }
}

// Every spoiled table is refused whole, and a record read before keeps nothing of it.
TEST(UIMaterialRecord, RefusesASpoiledTableWhole)
{
    struct Case
    {
        const char* what;
        uint32_t at;
        uint32_t value;
        uint32_t size;
    };
    // Offset 0 marks a case that changes no word and only passes a shorter size. At 170 bytes
    // technique 10 still fits, but technique 12 has 26 bytes left for its 32-byte entry, so the
    // refusal comes after an accepted technique.
    const Case cases[] = {
        {"another tag", 48, 0x504D4956u, 176},
        {"eight entries", 52, 8, 176},
        {"an entry past the end", 72, 160, 176},
        {"a first entry past the end", 72, 400, 176},
        {"cut inside an entry", 0, 0, 170},
        {"cut inside the header", 0, 0, 75},
        {"constant 89", 80, 89, 176},
        {"constant 97", 144, 97, 176},
        {"a constant listed twice", 112, 91, 176},
        {"no components", 152, 0, 176},
        {"components past the fourth", 152, 2, 176},
        {"a first component past the fourth", 84, 4, 176},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TableBytes t;
        if (c.at != 0)
            t.Put(c.at, c.value);
        UIMaterialRecord record;
        // Filling the record first makes the zero counts below prove that the failed read emptied
        // it; a fresh record would have them anyway.
        TableBytes good;
        ASSERT_TRUE(record.Read(good.bytes.data(), uint32_t(good.bytes.size())));
        EXPECT_FALSE(record.Read(t.bytes.data(), c.size));
        for (uint32_t technique = 10; technique <= 12; ++technique)
            EXPECT_EQ(record.material.ForTechnique(technique)->count, 0u) << technique;
    }
    UIMaterialRecord record;
    EXPECT_FALSE(record.Read(nullptr, 176));
}

// The same constant at two techniques is two parameters, the first and last constants and
// components are taken, and a table that ends with its last entry is whole.
TEST(UIMaterialRecord, TakesAConstantOncePerTechniqueAndATableEndingAtItsLastEntry)
{
    TableBytes t;
    t.Entry(80, 90, 0, 4, 1.0f);
    t.Entry(112, 96, 3, 1, 1.0f);
    // Only the constant changes, so this entry keeps first component 3 and count 1. Constant 90 is
    // already used at technique 10, yet it passes because duplicates are tracked afresh for each
    // technique.
    t.Put(144, 90);
    UIMaterialRecord record;
    ASSERT_TRUE(record.Read(t.bytes.data(), 176));
    EXPECT_EQ(record.material.ForTechnique(10)->parameters[0].constantId, 90u);
    EXPECT_EQ(record.material.ForTechnique(10)->parameters[0].componentCount, 4u);
    EXPECT_EQ(record.material.ForTechnique(10)->parameters[1].constantId, 96u);
    EXPECT_EQ(record.material.ForTechnique(12)->parameters[0].constantId, 90u);
}
} // namespace
