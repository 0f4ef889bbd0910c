#include "resource/world_payload_types.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

namespace
{
using WorldPayload::Format;

struct HSMImage
{
    explicit HSMImage(size_t size) : bytes(size, 0) {}
    void Word(uint32_t at, uint32_t v) { std::memcpy(bytes.data() + at, &v, 4); }
    void Half(uint32_t at, uint16_t v) { std::memcpy(bytes.data() + at, &v, 2); }
    uint32_t Word(uint32_t at) const
    {
        uint32_t v;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    }
    void Value(uint32_t at, uint16_t kind, int16_t count, uint32_t data)
    {
        Word(at + 8, data);
        Half(at + 12, kind);
        Half(at + 14, uint16_t(count));
    }
    void Pair(uint32_t at, uint32_t values, int16_t count)
    {
        Word(at, values);
        Half(at + 4, uint16_t(count));
    }
    bool Check(uint32_t base = 0) const
    {
        return WorldPayload::Check(Format::HSMData, bytes.data(), uint32_t(bytes.size()), base);
    }
    std::vector<uint8_t> bytes;
};

// One node with both child lists and a value nested three lists deep, and one group.
HSMImage Graph()
{
    HSMImage i(320);
    i.Word(0, 16);
    i.Word(4, 1);
    i.Word(8, 72);
    i.Word(12, 1);
    i.Word(16 + 16, 104); // first child list
    i.Word(16 + 20, 1);
    i.Word(16 + 24, 128); // second child list
    i.Word(16 + 28, 1);
    i.Word(16 + 32, 152); // values
    i.Word(16 + 36, 1);
    i.Word(72 + 20, 168); // the group's values
    i.Word(72 + 24, 1);
    i.Word(104 + 12, 184);
    i.Word(104 + 16, 1);
    i.Word(128 + 8, 208);
    i.Word(128 + 12, 1);
    i.Word(208 + 20, 240);
    i.Word(208 + 24, 1);
    i.Value(152, 6, 1, 264);
    i.Pair(264, 272, 1);
    i.Value(272, 6, 1, 288);
    i.Pair(288, 296, 1);
    i.Value(296, 1, 2, 312);
    i.Word(312, 8);
    i.Word(316, 12);
    i.Value(168, 2, 0, 0);
    return i;
}

const std::set<uint32_t> GraphReferences = {0,   8,   32,  40,  48,  56,  80,  84,  88,  92,  116, 200,
                                            136, 144, 228, 256, 160, 264, 280, 288, 304, 312, 316, 176};

TEST(HSMDataTest, FixUpReachesEveryReferenceToTheFullDepth)
{
    const HSMImage image = Graph();
    ASSERT_TRUE(image.Check());
    HSMImage fixed = image;
    WorldPayload::Fix(Format::HSMData, fixed.bytes.data(), 320, 0, 0x1000);
    for (uint32_t at = 0; at < 320; at += 4)
    {
        const uint32_t expected = image.Word(at) + (GraphReferences.count(at) != 0 ? 0x1000u : 0u);
        EXPECT_EQ(fixed.Word(at), expected) << at;
    }
    // The address form checks where it lies and moves on by the same walk.
    ASSERT_TRUE(fixed.Check(0x1000));
    EXPECT_FALSE(fixed.Check(0));
    WorldPayload::Fix(Format::HSMData, fixed.bytes.data(), 320, 0x1000, 0x500);
    for (uint32_t at : GraphReferences)
        EXPECT_EQ(fixed.Word(at), image.Word(at) + 0x1500u) << at;
    // The loader's un-fix leaves the payload as it is.
    const HSMImage before = fixed;
    WorldPayload::Unfix(Format::HSMData, fixed.bytes.data(), 320, 0x1500, 0x1500);
    EXPECT_EQ(fixed.bytes, before.bytes);
}

// A group whose values nest `depth` lists deep.
HSMImage Chain(uint32_t depth)
{
    HSMImage i(48 + (depth + 1) * 24);
    i.Word(0, 16);
    i.Word(8, 16);
    i.Word(12, 1);
    i.Word(16 + 20, 48);
    i.Word(16 + 24, 1);
    for (uint32_t k = 0; k < depth; ++k)
    {
        const uint32_t value = 48 + k * 24;
        i.Value(value, 6, 1, value + 16);
        i.Pair(value + 16, value + 24, 1);
    }
    i.Value(48 + depth * 24, 1, 0, 0);
    return i;
}

TEST(HSMDataTest, RefusesLoopsDepthAndBadCounts)
{
    EXPECT_TRUE(Chain(64).Check());
    EXPECT_FALSE(Chain(65).Check()) << "deeper than the walk goes";
    struct Case
    {
        const char* name;
        void (*spoil)(HSMImage&);
    };
    const Case cases[] = {
        {"a list that holds itself", [](HSMImage& i) { i.Pair(288, 272, 1); }},
        {"a value array reached twice", [](HSMImage& i) { i.Word(72 + 20, 152); }},
        {"negative node count", [](HSMImage& i) { i.Word(4, 0xFFFFFFFF); }},
        {"negative element count", [](HSMImage& i) { i.Value(296, 1, -1, 312); }},
        {"negative pair count", [](HSMImage& i) { i.Pair(264, 272, -2); }},
        {"elements past the end", [](HSMImage& i) { i.Value(296, 1, 3, 312); }},
        {"a reference outside", [](HSMImage& i) { i.Word(312, 320); }},
        {"misaligned records", [](HSMImage& i) { i.Word(16 + 16, 106); }},
        {"a count under a reference", [](HSMImage& i) { i.Word(104 + 12, 264); }},
        {"cut short", [](HSMImage& i) { i.bytes.resize(12); }},
    };
    for (const Case& c : cases)
    {
        HSMImage image = Graph();
        c.spoil(image);
        EXPECT_FALSE(image.Check()) << c.name;
    }
}
} // namespace
