/*
 * Tests how the flow graph payload is checked and relocated, using small images built by hand word
 * by word. HSMImage is a zeroed byte buffer with writers for single record fields, and Graph and
 * Chain use it to lay out valid payloads. One test moves Graph from base to base and compares the
 * words, and the other spoils a fresh copy in one way per case and expects a refusal. The offsets
 * are literal numbers, so Graph, GraphReferences and the spoiling cases have to change together.
 */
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
    // Fills the parameter record that starts at this offset; its 64-bit id in the first 8 bytes is
    // left as it is.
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
    // The records lie end to end: header 0, node 32, descriptor 88, entry 120, child 144,
    // parameters 168 and 184, link 200, exit 224, link 256, then the nested value from 280 to 336.
    HSMImage i(336);
    i.Word(0, 32);
    i.Word(4, 1);
    i.Word(8, 88);
    i.Word(12, 1);
    i.Word(48, 120); // first child list
    i.Word(52, 1);
    i.Word(56, 144); // second child list
    i.Word(60, 1);
    i.Word(64, 168); // values
    i.Word(68, 1);
    i.Word(108, 184); // the group's values
    i.Word(112, 1);
    i.Word(132, 200);
    i.Word(136, 1);
    i.Word(152, 224);
    i.Word(156, 1);
    i.Word(244, 256);
    i.Word(248, 1);
    // The parameter at 168 holds the object at 280, its member at 288 holds the object at 304, and
    // its member at 312 holds two text addresses, at 328 and 332.
    i.Value(168, 6, 1, 280);
    i.Pair(280, 288, 1);
    i.Value(288, 6, 1, 304);
    i.Pair(304, 312, 1);
    i.Value(312, 1, 2, 328);
    i.Word(328, 24);
    i.Word(332, 28);
    i.Value(184, 2, 0, 0);
    return i;
}

// Byte offsets of the words the fix-up has to move. Some hold 0 in Graph, such as the node name at
// 72 and the values of the empty parameter at 192, and are expected to move all the same.
const std::set<uint32_t> GraphReferences = {0, 8, 48, 56, 64, 72, 96, 100, 104, 108, 132, 216, 152, 160, 244, 272, 176, 280, 296, 304, 320, 328, 332, 192};

TEST(HSMDataTest, FixUpReachesEveryReferenceToTheFullDepth)
{
    const HSMImage image = Graph();
    ASSERT_TRUE(image.Check());
    HSMImage fixed = image;
    // The last two arguments are the present base and the amount to add, so this move and the
    // later one by 0x500 add up to 0x1500.
    WorldPayload::Fix(Format::HSMData, fixed.bytes.data(), 336, 0, 0x1000);
    for (uint32_t at = 0; at < 336; at += 4)
    {
        const uint32_t expected = image.Word(at) + (GraphReferences.count(at) != 0 ? 0x1000u : 0u);
        EXPECT_EQ(fixed.Word(at), expected) << at;
    }
    // The address form checks where it lies and moves on by the same walk.
    ASSERT_TRUE(fixed.Check(0x1000));
    // The addresses now start at 0x1000, so against base 0 they lie beyond the 336 bytes.
    EXPECT_FALSE(fixed.Check(0));
    WorldPayload::Fix(Format::HSMData, fixed.bytes.data(), 336, 0x1000, 0x500);
    for (uint32_t at : GraphReferences)
        EXPECT_EQ(fixed.Word(at), image.Word(at) + 0x1500u) << at;
    // The loader's un-fix leaves the payload as it is.
    const HSMImage before = fixed;
    WorldPayload::Unfix(Format::HSMData, fixed.bytes.data(), 336, 0x1500, 0x1500);
    EXPECT_EQ(fixed.bytes, before.bytes);
}

// A descriptor whose parameters nest `depth` lists deep.
HSMImage Chain(uint32_t depth)
{
    // Each level takes 24 bytes: a 16-byte parameter, then the 8-byte object that leads to the
    // next parameter. The node count stays 0, so the chain hangs from the descriptor alone.
    HSMImage i(64 + (depth + 1) * 24);
    i.Word(0, 32);
    i.Word(8, 32);
    i.Word(12, 1);
    i.Word(32 + 20, 64);
    i.Word(32 + 24, 1);
    for (uint32_t k = 0; k < depth; ++k)
    {
        const uint32_t value = 64 + k * 24;
        i.Value(value, 6, 1, value + 16);
        i.Pair(value + 16, value + 24, 1);
    }
    i.Value(64 + depth * 24, 1, 0, 0);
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
    // Each entry breaks one rule. For example, the object at 304 is pointed back at the parameter
    // at 288 that holds it, and three texts at 328 would need 340 bytes where there are 336.
    const Case cases[] = {
        {"a list that holds itself", [](HSMImage& i) { i.Pair(304, 288, 1); }},
        {"a value array reached twice", [](HSMImage& i) { i.Word(108, 168); }},
        {"negative node count", [](HSMImage& i) { i.Word(4, 0xFFFFFFFF); }},
        {"negative element count", [](HSMImage& i) { i.Value(312, 1, -1, 328); }},
        {"negative pair count", [](HSMImage& i) { i.Pair(280, 288, -2); }},
        {"elements past the end", [](HSMImage& i) { i.Value(312, 1, 3, 328); }},
        {"a reference outside", [](HSMImage& i) { i.Word(328, 336); }},
        {"misaligned records", [](HSMImage& i) { i.Word(48, 122); }},
        {"a count under a reference", [](HSMImage& i) { i.Word(132, 280); }},
        {"a header cut short", [](HSMImage& i) { i.bytes.resize(28); }},
        {"a text that runs off the end",
         [](HSMImage& i)
         {
             // The four added bytes are all non-zero, so a text that starts among them meets no
             // terminator before the payload ends.
             i.bytes.resize(340);
             i.Word(336, 0x41414141);
             i.Word(328, 336);
         }},
        {"a child entry's text that runs off the end",
         [](HSMImage& i)
         {
             i.bytes.resize(340);
             i.Word(336, 0x43434343);
             i.Word(216, 337);
         }},
        {"a node name that runs off the end",
         [](HSMImage& i)
         {
             i.bytes.resize(340);
             i.Word(336, 0x42424242);
             i.Word(32 + 40, 337);
         }},
    };
    for (const Case& c : cases)
    {
        HSMImage image = Graph();
        c.spoil(image);
        EXPECT_FALSE(image.Check()) << c.name;
    }
}
} // namespace
