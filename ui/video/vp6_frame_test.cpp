/*
 * Checks a VP6 decoder from single bits up to whole pictures, mostly by encoding a stream whose
 * right answer is known and decoding it again. The writers here mirror the decoder bit by bit:
 * they must put the same bits in the same order with the same probabilities, so a change to one
 * side needs the other changed too. Whole-frame tests get those probabilities from a probe context
 * that has parsed the same header, then code the tokens with them. Contexts hold raw pointers into
 * the frame bytes, which must therefore outlive decoding. The installed kernel set is shared by
 * all tests, so tests that switch it put Plain back at the end.
 */
#include "ui/video/vp6_decode_context.h"
#include "ui/video/vp6_kernels.h"
#include "ui/video/vp6_test_frame_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

namespace Vp6
{
namespace
{
using Testing::AssembleFrame;
using Testing::BoolEncoder;

// --- Boolean decoder ----------------------------------------------------------------------------

TEST(Vp6BoolDecoder, StartsWithFourBigEndianBytes)
{
    // Five bytes, so that the test can tell the four loaded into value from the one still waiting:
    // next must point at 0x9A.
    const uint8_t data[] = {0x12, 0x34, 0x56, 0x78, 0x9A};
    BoolDecoder d;
    BoolDecoderInit(d, data, data + 5);
    EXPECT_EQ(d.range, 255u);
    EXPECT_EQ(d.value, 0x12345678u);
    EXPECT_EQ(d.bitCount, 8);
    EXPECT_EQ(d.next, data + 4);
}

// Both calls read a 0 from the same bytes yet leave different states, range 128 after probability
// 128 and range 256 after the even read. The two are therefore not interchangeable, and an encoder
// has to know which one the decoder will use for a given bit.
TEST(Vp6BoolDecoder, EvenBitAndHalfProbabilityDiffer)
{
    const uint8_t data[] = {0x10, 0xFF, 0x00, 0xAA, 0x55, 0x33};
    BoolDecoder p, e;
    BoolDecoderInit(p, data, data + 6);
    BoolDecoderInit(e, data, data + 6);
    EXPECT_EQ(DecodeBool(p, 128), 0u);
    EXPECT_EQ(DecodeBoolEven(e), 0u);
    EXPECT_EQ(p.range, 128u);
    EXPECT_EQ(e.range, 256u);
    // Eight equiprobable bits over a first byte below 128 give that byte back.
    BoolDecoder bits;
    BoolDecoderInit(bits, data, data + 6);
    EXPECT_EQ(DecodeBits(bits, 8), 0x10u);
    EXPECT_EQ(bits.range, 256u);
    // With the range already at 256, each equiprobable bit is exactly the next bit of the stream,
    // so a byte above 127 such as 0xFF comes back whole too.
    EXPECT_EQ(DecodeBits(bits, 8), 0xFFu);
}

// Seven bits v give the probability 2v, except that v = 0 gives 1, so a probability of zero cannot
// come out: 5 gives 10, 127 gives 254.
TEST(Vp6BoolDecoder, SevenBitProbability)
{
    struct Case
    {
        uint8_t firstByte;
        uint32_t probability;
    };
    // The first byte's top seven bits are v (the byte is below 128 so the range stays 256).
    const Case cases[] = {{0x00, 1}, {0x01, 2}, {0x05, 10}, {0x7E, 252}, {0x7F, 254}};
    for (const Case& c : cases)
    {
        // The shift puts the seven bits at the top of the byte, where the decoder reads first;
        // 0x05 becomes 0x0A.
        const uint8_t data[] = {uint8_t(c.firstByte << 1), 0, 0, 0};
        BoolDecoder d;
        BoolDecoderInit(d, data, data + 4);
        EXPECT_EQ(DecodeProbability7(d), c.probability) << int(c.firstByte);
    }
}

TEST(Vp6BoolDecoder, BytesPastTheEndReadAsZero)
{
    const uint8_t data[] = {0xAB, 0xCD};
    BoolDecoder d;
    BoolDecoderInit(d, data, data + 2);
    EXPECT_EQ(d.value, 0xABCD0000u);
    // One hundred bits are far more than the 16 that the data holds, so the decoder has to refill
    // past the end many times while next stays at the end pointer.
    for (int i = 0; i < 100; ++i)
        DecodeBoolEven(d);
    EXPECT_EQ(d.next, data + 2);
    BoolDecoder empty;
    // Equal begin and end pointers are a legal empty input: it decodes as an endless row of zero
    // bits.
    BoolDecoderInit(empty, data, data);
    EXPECT_EQ(empty.value, 0u);
    EXPECT_EQ(DecodeBits(empty, 16), 0u);
}

TEST(Vp6BoolDecoder, ReadsWhatTheTestEncoderWrote)
{
    // A fixed seed of a generator whose sequence the standard defines, so a failing index means
    // the same operation on every run.
    std::mt19937 random(5);
    struct Op
    {
        bool even;
        uint32_t probability;
        uint32_t bit;
    };
    std::vector<Op> ops;
    for (int i = 0; i < 5000; ++i)
    {
        const bool even = random() % 3 == 0;
        // The probability lies in 1 to 255 and is that of a zero bit. In every second stretch of
        // 500 operations the bit follows it: with p = 200 the bit is 0 for the 200 values below p
        // out of 256. Even operations carry p along but do not use it.
        const uint32_t p = 1 + random() % 255;
        // Bits follow their probability now and then, so long runs of both kinds occur.
        const uint32_t bit = (i / 500) % 2 ? (random() % 256 >= p) : random() % 2;
        ops.push_back({even, p, bit});
    }
    BoolEncoder e;
    for (const Op& op : ops)
        op.even ? e.PutEven(op.bit) : e.Put(op.bit, op.probability);
    // The decoder reads straight from this buffer through pointers, so it has to stay alive and
    // unchanged until the loop below ends.
    const std::vector<uint8_t> bytes = e.Finish();
    BoolDecoder d;
    BoolDecoderInit(d, bytes.data(), bytes.data() + bytes.size());
    for (size_t i = 0; i < ops.size(); ++i)
    {
        const uint32_t bit = ops[i].even ? DecodeBoolEven(d) : DecodeBool(d, ops[i].probability);
        // Asserts rather than expects, because one wrong bit leaves the decoder out of step and
        // all later mismatches would be noise.
        ASSERT_EQ(bit, ops[i].bit) << i;
        // The range has to be back within 128 to 256 after each read, whichever of the two calls
        // made it.
        ASSERT_GE(d.range, 128u);
        ASSERT_LE(d.range, 256u);
    }
}

// --- Header and quantiser -------------------------------------------------------------------------

TEST(Vp6Quantiser, TablesMatchTheirLiterals)
{
    struct Case
    {
        uint32_t q;
        uint8_t ac, dc;
    };
    // Samples from both ends and the middle of the 64 entries. The factors fall as q rises, from
    // 94 and 47 at q = 0 to 1 and 2 at q = 63.
    const Case cases[] = {{0, 94, 47},  {4, 86, 45},  {13, 53, 40}, {17, 49, 35},
                          {31, 33, 26}, {45, 19, 16}, {59, 5, 5},   {63, 1, 2}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(AcDequant[c.q], c.ac) << c.q;
        EXPECT_EQ(DcDequant[c.q], c.dc) << c.q;
    }
}

// Owns a frame together with the context that parsed it. The context points into the frame member,
// so the two have to live and die together.
struct ParsedHeader
{
    explicit ParsedHeader(std::vector<uint8_t> bytes, int32_t columns = 2, int32_t rows = 1)
        : frame(std::move(bytes)), context(columns, rows)
    {
        // Taken from the member and not from the constructor's argument, which has been moved from
        // by now.
        context.data = frame.data();
        context.size = frame.size();
        ParseFrameHeader(context);
    }
    std::vector<uint8_t> frame;
    Vp6DecodeContext context;
};

// Builds a key frame with an empty coefficient partition, enough for header and model tests. Mind
// the order: rows come before columns here, while contexts and ParsedHeader take columns first.
std::vector<uint8_t> KeyFrameBytes(uint32_t q, uint32_t rows, uint32_t columns, bool huffman = false)
{
    // The size fields have to come before the model updates, as the decoder reads them in that
    // order from one continuous bit stream.
    BoolEncoder modes;
    Testing::WriteKeyFrameFields(modes, rows, columns, huffman);
    Testing::WriteUnchangedCoefficientModels(modes);
    return AssembleFrame(true, q, false, modes.Finish(), {});
}

TEST(Vp6FrameHeader, KeyFrameQuantiserAndTables)
{
    for (KernelSet set : {KernelSet::Plain, KernelSet::Mmx, KernelSet::Sse2})
    {
        InstallKernelSet(set);
        std::vector<uint8_t> bytes = KeyFrameBytes(31, 1, 2);
        // Byte 0 holds q shifted left by one, 31 x 2 = 0x3E, with the top bit clear for a key
        // frame. Inter frames set that bit, as the 0x80 in the next test does.
        ASSERT_EQ(bytes[0], 0x3E);
        ParsedHeader h(bytes);
        const Vp6Quantiser& q = h.context.quantiser;
        EXPECT_EQ(h.context.frameType, FrameType::Key);
        EXPECT_EQ(q.q, 31u);
        EXPECT_EQ(q.acFactor, 33u);
        EXPECT_FALSE(h.context.sizeMismatch);
        EXPECT_TRUE(h.context.goldenRefresh);
        // Table entries are the factors times 4: DC 26 x 4 = 104 in position 0 and AC 33 x 4 = 132
        // in the other 63. That position 0 is the same in every kernel set's layout is part of
        // what is checked.
        EXPECT_EQ(q.lumaDequant[0], 104);
        EXPECT_EQ(q.chromaDequant[0], 104);
        for (int i = 1; i < 64; ++i)
        {
            EXPECT_EQ(q.lumaDequant[i], 132) << i;
            EXPECT_EQ(q.chromaDequant[i], 132) << i;
        }
        // The coefficient partition was built empty, so its offset lands exactly on the end of the
        // frame.
        EXPECT_EQ(h.context.partitionOffset, h.frame.size());
    }
    // The kernel set is not part of a context, so without this line the last choice would carry
    // over into the tests that run next.
    InstallKernelSet(KernelSet::Plain);
}

// Golden refresh in an inter frame is the top bit of byte 3: 0x7F leaves it off and 0x80 turns it
// on, whatever the lower bits hold.
TEST(Vp6FrameHeader, InterFrameGoldenRefreshFollowsByteThree)
{
    for (uint8_t byte3 : {0x00, 0x7F, 0x80, 0xFF})
    {
        std::vector<uint8_t> frame = {0x80 | (10 << 1), 0x00, 0x10, byte3, 0x44, 0x00, 0x00, 0x00};
        ParsedHeader h(frame);
        EXPECT_EQ(h.context.frameType, FrameType::Inter);
        EXPECT_EQ(h.context.quantiser.q, 10u);
        // Bytes 1 and 2 form the offset, high byte first. The value 16 lies past this 8-byte
        // frame, and header parsing still records it as written; the limit is applied when the
        // partition is started.
        EXPECT_EQ(h.context.partitionOffset, 0x10u);
        EXPECT_EQ(h.context.goldenRefresh, byte3 >= 0x80) << int(byte3);
    }
}

TEST(Vp6FrameHeader, SameQuantiserBuildsTheTablesOnce)
{
    Vp6DecodeContext context(1, 1);
    std::vector<uint8_t> a = KeyFrameBytes(20, 1, 1), b = KeyFrameBytes(21, 1, 1);
    context.data = a.data();
    context.size = a.size();
    ParseFrameHeader(context);
    EXPECT_EQ(context.quantiser.cachedAcFactor, 46u);
    // A marker that no real table would hold: if parsing the same q again rebuilt the table, it
    // would be gone.
    context.quantiser.lumaDequant[5] = 7777; // survives while q stays
    ParseFrameHeader(context);
    EXPECT_EQ(context.quantiser.lumaDequant[5], 7777);
    context.data = b.data();
    context.size = b.size();
    ParseFrameHeader(context);
    EXPECT_EQ(context.quantiser.cachedAcFactor, 45u);
    // The new q has AC factor 45, so the table is rebuilt and 45 x 4 = 180 replaces the marker.
    EXPECT_EQ(context.quantiser.lumaDequant[5], 180);
}

TEST(Vp6FrameHeader, PartitionOffsetPastTheEndIsEmpty)
{
    // The offset 0xFFF0 is far beyond these six bytes. Starting the partition has to give an empty
    // input and not a pointer outside the frame.
    std::vector<uint8_t> frame = {0x80, 0xFF, 0xF0, 0x10, 0x20, 0x30};
    ParsedHeader h(frame);
    StartCoefficientPartition(h.context);
    EXPECT_EQ(h.context.coefficientDecoder.next, h.context.coefficientDecoder.end);
    EXPECT_EQ(h.context.coefficientDecoder.value, 0u);
    // Set by hand to send the same offset through the other reader, which has to end up just as
    // empty.
    h.context.huffman = true;
    StartCoefficientPartition(h.context);
    EXPECT_EQ(h.context.huffmanReader.size, 0u);
    EXPECT_EQ(h.context.huffmanReader.Read(16), 0u);
}

// --- Coefficient models --------------------------------------------------------------------------

TEST(Vp6CoefficientModels, RememberedValuesCarryIntoTheAcPass)
{
    // Writes one DC and one AC update to show how values spread on a key frame. A node without an
    // update takes the value last remembered for that node number, 128 at first, across both plane
    // types and on into the AC models.
    BoolEncoder modes;
    Testing::WriteKeyFrameFields(modes, 1, 1, false);
    for (int pt = 0; pt < 2; ++pt)
        for (int node = 0; node < 11; ++node)
        {
            const bool update = pt == 0 && node == 3;
            modes.Put(update, DcUpdateProbs[pt][node]);
            if (update)
                modes.PutBits(30, 7); // 60
        }
    // A single 0 flag stands between the DC and the run updates. Leaving it out would shift every
    // later bit against the probabilities the decoder uses.
    modes.Put(0, 128);
    for (int set = 0; set < 2; ++set)
        for (int node = 0; node < 14; ++node)
            modes.Put(0, RunUpdateProbs[set][node]);
    for (int ct = 0; ct < 3; ++ct)
        for (int pt = 0; pt < 2; ++pt)
            for (int group = 0; group < 6; ++group)
                for (int node = 0; node < 11; ++node)
                {
                    // One AC node 5 update, later in the pass: nodes 5 before it keep 128.
                    const bool update = ct == 1 && pt == 0 && group == 2 && node == 5;
                    modes.Put(update, AcUpdateProbs[ct][pt][group][node]);
                    if (update)
                        modes.PutBits(0, 7); // 1
                }
    ParsedHeader h(AssembleFrame(true, 5, false, modes.Finish(), {}), 1, 1);
    // Called with 0 so that the models become ready without a macroblock being decoded; this
    // context has no picture buffer to write to.
    DecodeMacroblockRows(h.context, 0);
    EXPECT_EQ(h.context.DcProbs[0][3], 60);
    // Plane type 1 had no update of its own and inherits the 60 sent for node 3 of plane type 0.
    EXPECT_EQ(h.context.DcProbs[1][3], 60);
    EXPECT_EQ(h.context.DcProbs[1][2], 128);
    EXPECT_EQ(h.context.AcProbs[0][0][0][3], 60);
    EXPECT_EQ(h.context.AcProbs[1][2][5][3], 60);
    // The context's table is indexed plane type first and token context second, the reverse of the
    // update table. The update was sent for token context 1, plane type 0, group 2, so group 1
    // came earlier and keeps 128.
    EXPECT_EQ(h.context.AcProbs[0][1][1][5], 128);
    EXPECT_EQ(h.context.AcProbs[0][1][2][5], 1);
    // Plane type 1 is visited after plane type 0 within the same token context, so it already sees
    // the remembered 1.
    EXPECT_EQ(h.context.AcProbs[1][1][2][5], 1);
    EXPECT_EQ(h.context.RunProbs[1][4], 98);
    EXPECT_EQ(h.context.RunProbs[0][13], 249);
    // DC context: ((60 x 139 + 128) >> 8) + 117 = 150 for ctx 0 node 3; node 1 is always 1.
    EXPECT_EQ(h.context.DcContextProbs[0][0][3], 150);
    EXPECT_EQ(h.context.DcContextProbs[0][2][1], 1);
    // ((128 x 142 + 128) >> 8) - 16 = 55.
    EXPECT_EQ(h.context.DcContextProbs[1][2][0], 55);
}

TEST(Vp6CoefficientModels, DefaultOrderIsTheIdentity)
{
    Vp6DecodeContext context(1, 1);
    LoadDefaultReorder(context);
    BuildCoefficientOrder(context);
    for (int i = 0; i < 64; ++i)
    {
        EXPECT_EQ(context.CoeffIndexToZigzag[i], i);
        // The count for an index is how many zigzag positions a block ending there must cover. In
        // the identity order that is the index plus one.
        EXPECT_EQ(context.CountTable[i], i + 1);
    }
    // Literals of the default tables.
    EXPECT_EQ(DefaultReorder[11], 3);
    EXPECT_EQ(DefaultReorder[63], 15);
    EXPECT_EQ(DefaultReorderInterlaced[6], 5);
    EXPECT_EQ(DefaultReorderInterlaced[15], 10);
    EXPECT_EQ(AcUpdateProbs[2][0][0][6], 243);
    EXPECT_EQ(AcUpdateProbs[1][1][2][1], 251);
    EXPECT_EQ(AcUpdateProbs[0][0][5][0], 255);
    EXPECT_EQ(ReorderUpdateProbs[1], 132);
    EXPECT_EQ(ReorderUpdateProbs[36], 203);
    EXPECT_EQ(RunDefaultProbs[1][4], 98);
    EXPECT_EQ(kCategoryProbs[5][10], 254);
    EXPECT_EQ(kCategoryProbs[3][2], 155);
    // Indices 21 and 22 sit on either side of the border between groups 3 and 4, where an
    // off-by-one in the table would show.
    EXPECT_EQ(CoefficientGroup[21], 3);
    EXPECT_EQ(CoefficientGroup[22], 4);
    EXPECT_EQ(CoefficientGroup[37], 5);
    // An interlaced order: the scan visits rank 0 positions first.
    context.interlaced = true;
    LoadDefaultReorder(context);
    BuildCoefficientOrder(context);
    EXPECT_EQ(context.CoeffIndexToZigzag[1], 2);
    EXPECT_EQ(context.CoeffIndexToZigzag[2], 1);
    // Index 1 now lands on zigzag position 2, so a block ending at index 1 has to cover positions
    // 0 to 2: a count of 3, where the identity order gives 2.
    EXPECT_EQ(context.CountTable[1], 3);
}

// A context prepared for tokens: a parsed key frame's models on the given kernel set's layout.
struct TokenBench
{
    // The frame is declared before the context and so exists before the body takes pointers into
    // it. The call with 0 rows finishes the models without needing a picture.
    TokenBench() : frame(KeyFrameBytes(8, 1, 1)), context(1, 1)
    {
        context.data = frame.data();
        context.size = frame.size();
        ParseFrameHeader(context);
        DecodeMacroblockRows(context, 0);
    }
    // Restarts just the coefficient decoder, so many streams can be decoded against the same
    // models. The bytes need to live no longer than the call, since the next call points the
    // decoder elsewhere.
    uint32_t Decode(const std::vector<uint8_t>& bytes, int16_t* block, uint32_t pt, BlockContext& left,
                    BlockContext& above)
    {
        BoolDecoderInit(context.coefficientDecoder, bytes.data(), bytes.data() + bytes.size());
        return DecodeBlockTokens(context, block, pt, left, above);
    }
    std::vector<uint8_t> frame;
    Vp6DecodeContext context;
};

TEST(Vp6Tokens, BooleanTokensRoundTrip)
{
    TokenBench bench;
    struct Case
    {
        const char* name;
        std::vector<std::pair<int, int16_t>> values;
        uint32_t ctx;
        // The last non-zero index plus 2, because the end-of-block token sits one place further
        // and is counted: a last value at 40 gives 42. A value at 63 leaves no room for that token
        // and gives 64.
        uint32_t count;
    };
    // The value 2114 is the largest a token can carry: the last category starts at 67 and has 11
    // extra bits, 67 + 2047. In the final case the zero runs from index 1 on are 1, 2, 4, 6, 8 and
    // 9 long, and 9 is the first length that needs the long form.
    const Case cases[] = {
        {"eob at 1", {}, 0, 2},
        {"category 10 dc", {{0, 2114}}, 1, 2},
        {"negative dc and ac", {{0, -37}, {1, 3}, {2, -1}}, 2, 4},
        {"long run", {{0, 1}, {40, 2}}, 1, 42},
        {"every size", {{1, 2}, {2, 4}, {3, 6}, {4, 9}, {5, 20}, {6, 40}, {7, 100}, {9, -5}, {63, 1}}, 0, 64},
        {"runs of each length", {{2, 1}, {5, 1}, {10, 1}, {17, 1}, {26, 1}, {36, 1}}, 0, 38},
    };
    for (const Case& c : cases)
    {
        int16_t values[64] = {};
        for (auto [i, v] : c.values)
            values[i] = v;
        BoolEncoder e;
        Testing::PutBlockTokens(e, bench.context, 0, c.ctx, values);
        const std::vector<uint8_t> bytes = e.Finish();
        alignas(16) int16_t block[64] = {};
        // The DC context is the number of neighbours with a non-zero DC, so context 1 sets the
        // left one and context 2 sets both.
        BlockContext left{uint8_t(c.ctx >= 1), 0, 0}, above{uint8_t(c.ctx >= 2), 0, 0};
        EXPECT_EQ(bench.Decode(bytes, block, 0, left, above), c.count) << c.name;
        for (int i = 0; i < 64; ++i)
            EXPECT_EQ(block[bench.context.StoragePosition[i]], values[i]) << c.name << " " << i;
        // The flags written back depend on the DC alone. The case with every size has many AC
        // values and a zero DC, and must still leave both flags clear, or the next block would
        // pick the wrong context.
        EXPECT_EQ(left.nonZeroDc, values[0] != 0) << c.name;
        EXPECT_EQ(above.nonZeroDc, values[0] != 0) << c.name;
    }
}

// A run may carry the index beyond the block. The decoder has to stop there with a count of 64 and
// write nothing at the index it reached.
TEST(Vp6Tokens, RunPastTheLastIndexEndsTheBlock)
{
    TokenBench bench;
    // DC 1, then at index 1 a zero run of the longest form: 9 + 63 = 72 carries i past 63.
    BoolEncoder e;
    const uint8_t* d = bench.context.DcContextProbs[0][0];
    e.Put(1, d[0]);
    e.Put(0, d[2]);
    e.PutEven(0);
    // The middle index 1 is the token context after a value of magnitude 1, which the DC has just
    // been.
    const uint8_t* a = bench.context.AcProbs[0][1][0];
    const uint8_t* r = bench.context.RunProbs[0];
    e.Put(0, a[0]);
    // After the 0 that rules out a value, this 1 selects a zero run; a 0 would have ended the
    // block.
    e.Put(1, a[1]);
    e.Put(1, r[0]);
    e.Put(1, r[4]);
    // Six bits, each with a probability of its own, all 1: the 63 that is added to the base of 9.
    for (int k = 0; k < 6; ++k)
        e.Put(1, r[8 + k]);
    alignas(16) int16_t block[64] = {};
    BlockContext left, above;
    EXPECT_EQ(bench.Decode(e.Finish(), block, 0, left, above), 64u);
    EXPECT_EQ(block[0], 1);
}

// --- Huffman path ---------------------------------------------------------------------------------

// Every code of the table, found by walking the tree.
void CollectCodes(const HuffmanTable& t, uint8_t node, uint32_t code, uint32_t length,
                  std::vector<std::pair<uint32_t, uint32_t>>& codes)
{
    // A child byte with its top bit set is a leaf holding the symbol in its low seven bits;
    // otherwise it is the number of another node. Codes are stored as a pair of code and length,
    // so the leaf 0x82 on the 1 side of the root becomes codes[2] = {1, 1}. The vector must
    // already be large enough for the highest symbol.
    for (uint32_t bit = 0; bit < 2; ++bit)
    {
        const uint8_t child = t.nodes[node].child[bit];
        if (child & 0x80)
            codes[child & 0x7F] = {(code << 1) | bit, length + 1};
        else
            CollectCodes(t, child, (code << 1) | bit, length + 1, codes);
    }
}

TEST(Vp6Huffman, TreeFollowsTheInsertionRules)
{
    // The shape of the tree is part of the format: another valid tree with the same weights would
    // give other codes and misread the stream. That is why ties between equal weights are checked
    // as well.
    HuffmanTable t;
    uint32_t w[12] = {1, 2, 3};
    BuildHuffmanTree(t, w, 3);
    // node 1 = (0, 1), weight 3, goes in front of symbol 2; node 0 = (node 1, symbol 2).
    EXPECT_EQ(t.nodes[1].child[0], 0x80);
    EXPECT_EQ(t.nodes[1].child[1], 0x81);
    EXPECT_EQ(t.nodes[0].child[0], 1);
    EXPECT_EQ(t.nodes[0].child[1], 0x82);
    // The 0 side's share of the node's weight on a scale of 256: symbol 0 holds 1 of 3, which
    // gives 85.
    EXPECT_EQ(t.nodes[1].probability, 256 / 3);
    uint32_t equal[12] = {3, 3};
    BuildHuffmanTree(t, equal, 2);
    EXPECT_EQ(t.nodes[0].child[0], 0x81); // the later leaf went in front of the equal one
    EXPECT_EQ(t.nodes[0].child[1], 0x80);
    uint32_t zeros[12] = {0, 0, 0, 5};
    BuildHuffmanTree(t, zeros, 4);
    // Building raises zero weights to 1 in the caller's own array, so each symbol gets a code, and
    // callers must not expect their weights back unchanged.
    EXPECT_EQ(zeros[0], 1u);
    EXPECT_EQ(zeros[2], 1u);
    // Lookup of a 1-bit code: bits 12-15 count 1, symbol flag set.
    EXPECT_EQ(t.lookup[63] & 1, 1);
}

TEST(Vp6Huffman, AllProbabilities255GiveACompleteTree)
{
    Vp6DecodeContext context(1, 1);
    std::memset(context.DcProbs, 255, sizeof context.DcProbs);
    std::memset(context.AcProbs, 255, sizeof context.AcProbs);
    std::memset(context.RunProbs, 255, sizeof context.RunProbs);
    BuildHuffmanTables(context);
    for (const HuffmanTable* t : {&context.dcHuffman[0], &context.acHuffman[2][1][3], &context.runHuffman[1]})
    {
        // Run tables have 9 symbols and token tables 12, while codes has room for 12 in both
        // cases.
        const uint32_t symbols = t == &context.runHuffman[1] ? 9 : 12;
        // A length of 0 marks a symbol that the walk did not reach.
        std::vector<std::pair<uint32_t, uint32_t>> codes(12, {0, 0});
        CollectCodes(*t, 0, 0, 0, codes);
        double kraft = 0;
        for (uint32_t s = 0; s < symbols; ++s)
        {
            // Has to stop the test here, since a missing symbol has length 0 and the shift by 32 -
            // 0 below would be undefined.
            ASSERT_GT(codes[s].second, 0u) << s;
            kraft += 1.0 / double(1u << codes[s].second);
            // Every code decodes to its symbol through the lookup and the walk.
            const uint32_t bits = codes[s].first << (32 - codes[s].second);
            const uint8_t data[4] = {uint8_t(bits >> 24), uint8_t(bits >> 16), uint8_t(bits >> 8),
                                     uint8_t(bits)};
            HuffmanBitReader reader;
            reader.Start(data, 4);
            EXPECT_EQ(HuffmanDecodeSymbol(reader, *t), s);
            EXPECT_EQ(reader.bitPosition, codes[s].second);
        }
        // The lengths of a complete binary code satisfy sum of 1 / 2^length = 1; anything less
        // would mean bit patterns that lead nowhere. Sums of powers of two this small are exact in
        // a double.
        EXPECT_DOUBLE_EQ(kraft, 1.0);
        // The top four bits of an entry hold the number of bits it uses, and an entry using none
        // would stall the reader.
        for (uint16_t entry : t->lookup)
            EXPECT_GE(entry >> 12, 1);
    }
}

// Weights worked by hand from the leaf formulas; the trees built from the probabilities must
// be the trees of these weights.
TEST(Vp6Huffman, LeafWeightsFollowTheProbabilities)
{
    Vp6DecodeContext context(1, 1);
    std::memset(context.DcProbs, 128, sizeof context.DcProbs);
    std::memset(context.AcProbs, 128, sizeof context.AcProbs);
    std::memset(context.RunProbs, 128, sizeof context.RunProbs);
    // The weights below come from splitting 256 down the token tree. 256 x 200 >> 8 = 200 goes to
    // the zero side, of which 200 x 150 >> 8 = 117 is the end of block, symbol 11, and 200 x 105
    // >> 8 = 82 is symbol 0. The other 55 gives 55 x 100 >> 8 = 21 to symbol 1.
    const uint8_t p[11] = {200, 150, 100, 50, 220, 30, 180, 60, 90, 240, 10};
    const uint8_t r[8] = {200, 100, 50, 128, 64, 32, 16, 240};
    std::memcpy(context.DcProbs[1], p, 11);
    std::memcpy(context.RunProbs[1], r, 8);
    BuildHuffmanTables(context);
    uint32_t tokens[12] = {82, 21, 5, 1, 1, 4, 13, 1, 1, 1, 3, 117};
    // Worked the same way from r: 200 x 100 >> 8 = 78, which splits into 78 x 50 >> 8 = 15 for the
    // first symbol and 78 x 205 >> 8 = 62 for the second.
    uint32_t runs[12] = {15, 62, 60, 60, 1, 1, 10, 1, 41};
    HuffmanTable expectTokens, expectRuns;
    BuildHuffmanTree(expectTokens, tokens, 12);
    BuildHuffmanTree(expectRuns, runs, 9);
    // Twelve leaves make 11 inner nodes, and the 9 run symbols below make 8.
    for (int n = 0; n < 11; ++n)
    {
        EXPECT_EQ(context.dcHuffman[1].nodes[n].child[0], expectTokens.nodes[n].child[0]) << n;
        EXPECT_EQ(context.dcHuffman[1].nodes[n].child[1], expectTokens.nodes[n].child[1]) << n;
        EXPECT_EQ(context.dcHuffman[1].nodes[n].probability, expectTokens.nodes[n].probability) << n;
    }
    for (int n = 0; n < 8; ++n)
    {
        EXPECT_EQ(context.runHuffman[1].nodes[n].child[0], expectRuns.nodes[n].child[0]) << n;
        EXPECT_EQ(context.runHuffman[1].nodes[n].child[1], expectRuns.nodes[n].child[1]) << n;
        EXPECT_EQ(context.runHuffman[1].nodes[n].probability, expectRuns.nodes[n].probability) << n;
    }
    EXPECT_EQ(0, std::memcmp(context.dcHuffman[1].lookup, expectTokens.lookup, sizeof expectTokens.lookup));
    EXPECT_EQ(0, std::memcmp(context.runHuffman[1].lookup, expectRuns.lookup, sizeof expectRuns.lookup));
}

TEST(Vp6Huffman, DcZeroRunAfterBits11001)
{
    TokenBench bench;
    Vp6DecodeContext& context = bench.context;
    // The bench parsed a frame of the boolean kind, so the Huffman tables are built here from its
    // models before any code is looked up.
    BuildHuffmanTables(context);
    std::vector<std::pair<uint32_t, uint32_t>> dc(12), ac(12);
    CollectCodes(context.dcHuffman[0], 0, 0, 0, dc);
    CollectCodes(context.acHuffman[0][0][0], 0, 0, 0, ac);
    // DC zero token, run bits 11 0 01, then end of block at index 1 with an end run of 0 (00).
    std::vector<uint32_t> bits;
    auto put = [&](uint32_t code, uint32_t length)
    {
        for (uint32_t i = length; i-- > 0;)
            bits.push_back((code >> i) & 1);
    };
    put(dc[0].first, dc[0].second);
    put(0b11001, 5);
    put(ac[11].first, ac[11].second);
    put(0, 2);
    // Rounded up to whole bytes, plus four zero bytes so that the second block still has input to
    // read.
    std::vector<uint8_t> bytes((bits.size() + 7) / 8 + 4, 0);
    for (size_t i = 0; i < bits.size(); ++i)
        bytes[i / 8] |= uint8_t(bits[i] << (7 - i % 8));
    context.huffmanReader.Start(bytes.data(), bytes.size());
    alignas(16) int16_t block[64] = {};
    // A block holding nothing but its DC counts 1 on this path, where the boolean path gives 2 for
    // the same content.
    EXPECT_EQ(DecodeBlockTokensHuffman(context, block, 0), 1u);
    // The five run bits announce seven more blocks of this plane type with a zero DC. Each such
    // block counts the run down by one and carries no DC token, as the second call shows.
    EXPECT_EQ(context.DcZeroRun[0], 7);
    EXPECT_EQ(context.AcEndRun[0], 0);
    EXPECT_EQ(context.huffmanReader.bitPosition, bits.size());
    // The next block reads no DC symbol: only its AC end of block.
    const uint64_t before = context.huffmanReader.bitPosition;
    DecodeBlockTokensHuffman(context, block, 0);
    EXPECT_EQ(context.DcZeroRun[0], 6);
    EXPECT_GE(context.huffmanReader.bitPosition, before);
    EXPECT_EQ(block[0], 0);
}

// --- Macroblock modes and vectors ----------------------------------------------------------------

TEST(Vp6Modes, TableLiterals)
{
    EXPECT_EQ(DefaultMbTypeStats[0][0].a, 69);
    EXPECT_EQ(DefaultMbTypeStats[1][0].a, 229);
    EXPECT_EQ(DefaultMbTypeStats[2][3].b, 34);
    // Each row is flat, with a and b of a type side by side: type t sits at 2t and 2t + 1, so
    // index 16 is a of type 8.
    EXPECT_EQ(PredefinedMbTypeStats[0][1][16], 98);
    EXPECT_EQ(PredefinedMbTypeStats[15][1][0], 251);
    EXPECT_EQ(PredefinedMbTypeStats[14][2][6], 175);
    EXPECT_EQ(PredefinedMbTypeStats[4][1][5], 121);
    EXPECT_EQ(VectorUpdateProbs[0][16], 252);
    EXPECT_EQ(VectorUpdateProbs[1][0], 231);
    EXPECT_EQ(DcUpdateProbs[1][0], 179);
    EXPECT_EQ(RunUpdateProbs[1][13], 255);
    EXPECT_EQ(DcLinearCombination[2][0][1], -16);
}

TEST(Vp6Modes, SameTypeAndTreeProbabilities)
{
    Vp6DecodeContext context(1, 1);
    LoadDefaultModeModels(context);
    // With no statistics at all the division would be by zero. The case has to yield 255 instead.
    context.MbTypeStats[0][4] = {0, 0};
    ComputeMbTypeProbabilities(context);
    EXPECT_EQ(context.SameTypeProb[0][4], 255);
    // (69, 42): 255 - 255 x 69 / 112 = 255 - 157.
    EXPECT_EQ(context.SameTypeProb[0][0], 98);
    // ctx 1, previous type 0: w0 = 0, w2 = 800, w3 = w4 = 0, so node 1 = 1 + 255 x 800 / 801
    // and node 3 (w0 over w02) = 1.
    EXPECT_EQ(context.TypeTreeProbs[1][0][1], 255);
    // Type 0 weighs nothing here because the tree is entered only when the type differs from the
    // previous one, which is 0. The added 1 keeps the probability from becoming zero.
    EXPECT_EQ(context.TypeTreeProbs[1][0][3], 1);
    // node 0 = 1 + 255 x 800 / (1 + 800 + w156789); w1 = 100, w5 = 200, w6 = 100, w8 = 100.
    EXPECT_EQ(context.TypeTreeProbs[1][0][0], 1 + 255 * 800 / (1 + 800 + 500));
}

// A context of a 3 x 3 frame whose neighbours a test fills in.
struct Grid
{
    // Positions are given in grid cells, and the grid has a margin: the picture's first macroblock
    // is at row 3, column 3. Cell (4, 4) is thus the centre of this frame, with real macroblocks
    // on all sides.
    Grid() : context(3, 3) {}
    void Set(int32_t row, int32_t column, uint8_t type, MotionVector v)
    {
        const size_t cell = size_t(row) * size_t(context.gridColumns) + size_t(column);
        context.mbTypes[cell] = type;
        context.vectors[cell] = v;
    }
    Vp6DecodeContext context;
};

TEST(Vp6Modes, CandidateSearch)
{
    {
        Grid g;
        // The result is the context for the type models: 1 when no vector was found, 2 when one
        // was and 0 when two different ones were. Position 12 means that the list of neighbours
        // was searched without a find.
        EXPECT_EQ(FindCandidates(g.context, 3, 3, kRefPrevious), 1u);
        EXPECT_EQ(g.context.candidates[kRefPrevious].nearestPosition, 12u);
    }
    {
        Grid g; // equal vectors left and above count once
        g.Set(3, 4, 2, {4, 0});
        g.Set(4, 3, 3, {4, 0});
        EXPECT_EQ(FindCandidates(g.context, 4, 4, kRefPrevious), 2u);
        EXPECT_EQ(g.context.candidates[kRefPrevious].nearest, (MotionVector{4, 0}));
        EXPECT_EQ(g.context.candidates[kRefPrevious].near, (MotionVector{}));
        EXPECT_EQ(g.context.candidates[kRefPrevious].nearestPosition, 0u);
    }
    {
        Grid g; // a zero vector and the golden frame do not count for the previous frame
        g.Set(3, 4, 0, {0, 0});
        g.Set(4, 3, 6, {5, 5});
        g.Set(3, 3, 2, {-3, 1});
        g.Set(3, 5, 4, {7, 7});
        EXPECT_EQ(FindCandidates(g.context, 4, 4, kRefPrevious), 0u);
        EXPECT_EQ(g.context.candidates[kRefPrevious].nearest, (MotionVector{-3, 1}));
        EXPECT_EQ(g.context.candidates[kRefPrevious].near, (MotionVector{7, 7}));
        // The list starts above (0), then left (1), then above left (2). The first two were passed
        // over, but they still count as places in the list.
        EXPECT_EQ(g.context.candidates[kRefPrevious].nearestPosition, 2u);
        EXPECT_EQ(FindCandidates(g.context, 4, 4, kRefGolden), 2u);
        EXPECT_EQ(g.context.candidates[kRefGolden].nearest, (MotionVector{5, 5}));
        EXPECT_EQ(g.context.candidates[kRefGolden].nearestPosition, 1u);
    }
}

// A vector is coded as a difference from the nearest candidate, but only when that candidate is at
// list position 0 or 1; otherwise the base is zero. Candidates must be searched first, since the
// decoder takes them from the context.
TEST(Vp6Modes, VectorDeltaAndLongForm)
{
    Grid g;
    LoadDefaultModeModels(g.context);
    g.Set(3, 3, 2, {-3, 1}); // list position 2 from (4, 4): not the base
    FindCandidates(g.context, 4, 4, kRefPrevious);
    BoolEncoder e;
    const uint8_t* l = g.context.VectorLongProbs[0];
    // x: long form 3 -> 11 (the fourth bit is not read), negative.
    e.Put(1, g.context.VectorLongProb[0]);
    e.Put(1, l[0]);
    e.Put(1, l[1]);
    e.Put(0, l[2]);
    for (int k = 7; k >= 4; --k)
        e.Put(0, l[k]);
    e.Put(1, g.context.VectorSignProb[0]);
    // y: long form with bit 4 set (16 + 1) and the fourth bit read as 1: 25.
    const uint8_t* ly = g.context.VectorLongProbs[1];
    e.Put(1, g.context.VectorLongProb[1]);
    e.Put(1, ly[0]);
    e.Put(0, ly[1]);
    e.Put(0, ly[2]);
    e.Put(0, ly[7]);
    e.Put(0, ly[6]);
    e.Put(0, ly[5]);
    e.Put(1, ly[4]);
    e.Put(1, ly[3]);
    e.Put(0, g.context.VectorSignProb[1]);
    const std::vector<uint8_t> bytes = e.Finish();
    BoolDecoderInit(g.context.modeDecoder, bytes.data(), bytes.data() + bytes.size());
    EXPECT_EQ(DecodeVector(g.context, kRefPrevious), (MotionVector{-11, 25}));

    // Nearest at position 0 is the base; short forms 5 and 0.
    Grid h;
    LoadDefaultModeModels(h.context);
    // The cell straight above is position 0, so (8, -8) becomes the base, and the deltas 5 and 0
    // give (13, -8).
    h.Set(3, 4, 3, {8, -8});
    FindCandidates(h.context, 4, 4, kRefPrevious);
    BoolEncoder f;
    const uint8_t* p = h.context.VectorShortProbs[0];
    f.Put(0, h.context.VectorLongProb[0]);
    f.Put(1, p[0]);
    f.Put(0, p[4]);
    f.Put(1, p[5]);
    f.Put(0, h.context.VectorSignProb[0]);
    const uint8_t* py = h.context.VectorShortProbs[1];
    f.Put(0, h.context.VectorLongProb[1]);
    // Magnitude 0 is three 0 bits after the form bit, and no sign follows. Putting one here would
    // shift whatever is read next.
    f.Put(0, py[0]);
    f.Put(0, py[1]);
    f.Put(0, py[2]);
    const std::vector<uint8_t> more = f.Finish();
    BoolDecoderInit(h.context.modeDecoder, more.data(), more.data() + more.size());
    EXPECT_EQ(DecodeVector(h.context, kRefPrevious), (MotionVector{13, -8}));
}

// Writes a type through the decoder's tree.
void PutMbType(BoolEncoder& e, const Vp6DecodeContext& c, uint32_t previous, uint32_t ctx, uint32_t type)
{
    e.Put(type == previous, c.SameTypeProb[ctx][previous]);
    if (type == previous)
        return;
    // The first bit separates types 0, 2, 3, 4 from 1, 5, 6, 7, 8, 9. On the second side, p[2]
    // splits 1 and 7 from the rest and p[6] splits 5 and 6 from 8 and 9.
    const uint8_t* p = c.TypeTreeProbs[ctx][previous];
    switch (type)
    {
    case 0:
    case 2:
        e.Put(0, p[0]), e.Put(0, p[1]), e.Put(type == 2, p[3]);
        break;
    case 3:
    case 4:
        e.Put(0, p[0]), e.Put(1, p[1]), e.Put(type == 4, p[4]);
        break;
    case 5:
    case 6:
        e.Put(1, p[0]), e.Put(1, p[2]), e.Put(0, p[6]), e.Put(type == 6, p[7]);
        break;
    case 8:
    case 9:
        e.Put(1, p[0]), e.Put(1, p[2]), e.Put(1, p[6]), e.Put(type == 9, p[8]);
        break;
    default:
        e.Put(1, p[0]), e.Put(0, p[2]), e.Put(type == 7, p[5]);
        break;
    }
}

// A short-form vector component of magnitude 0 to 7 with its sign.
void PutShort(BoolEncoder& e, const Vp6DecodeContext& c, int comp, int32_t v)
{
    // Writes the short form as a small tree. For v = -3 the bits are 0 for the form, 0 for below
    // 4, 1 for 2 or 3, then 3 - 2 = 1, and last a 1 for the sign. A magnitude above 7 would leave
    // more than one bit for the last step, so callers must keep to the range.
    const uint8_t* p = c.VectorShortProbs[comp];
    const uint32_t m = uint32_t(v < 0 ? -v : v);
    e.Put(0, c.VectorLongProb[comp]);
    e.Put(m >= 4, p[0]);
    if (m >= 4)
    {
        e.Put(m >= 6, p[4]);
        e.Put(m >= 6 ? m - 6 : m - 4, m >= 6 ? p[6] : p[5]);
    }
    else
    {
        e.Put(m >= 2, p[1]);
        e.Put(m >= 2 ? m - 2 : m, m >= 2 ? p[3] : p[2]);
    }
    if (m)
        e.Put(v < 0, c.VectorSignProb[comp]);
}

TEST(Vp6Modes, EveryTypeDecodesThroughTheTree)
{
    Grid g;
    LoadDefaultModeModels(g.context);
    ComputeMbTypeProbabilities(g.context);
    struct Case
    {
        uint32_t previous, ctx, type;
    };
    std::vector<Case> cases;
    // The previous type is three further on, modulo 10, and so differs from the type: all ten go
    // through the tree and not through the one-bit shortcut.
    for (uint32_t type = 0; type < 10; ++type)
        cases.push_back({(type + 3) % 10, type % 3, type});
    cases.push_back({4, 2, 4}); // the same type again: one bit
    cases.push_back({1, 0, 1});
    BoolEncoder e;
    for (const Case& c : cases)
        PutMbType(e, g.context, c.previous, c.ctx, c.type);
    // All cases share one stream, so a type that reads too many or too few bits also spoils the
    // ones after it.
    const std::vector<uint8_t> bytes = e.Finish();
    BoolDecoderInit(g.context.modeDecoder, bytes.data(), bytes.data() + bytes.size());
    for (const Case& c : cases)
        EXPECT_EQ(DecodeMbType(g.context, c.previous, c.ctx), c.type) << c.type;
}

TEST(Vp6Modes, TypeModelsTakeAPredefinedSetAndDeltas)
{
    Grid g;
    LoadDefaultModeModels(g.context);
    BoolEncoder e;
    // For each of the three contexts a flag at 174 says whether a predefined set is loaded and a
    // flag at 254 whether deltas follow. Context 0 uses just the first, with set number 3, and
    // context 1 just the second; context 2, at the end, uses neither.
    e.Put(1, 174);
    e.PutBits(3, 4);
    e.Put(0, 254);
    e.Put(0, 174);
    e.Put(1, 254);
    // type 0: A + 4 x 10, B - 8; type 1: A - 12, B + 4; the rest unchanged.
    e.Put(1, 205), e.PutEven(0), e.Put(1, 171), e.Put(1, 199), e.PutBits(10, 7);
    // In the short delta the last bit runs against the size: 0 means 8, as here, and 1 means 4, as
    // for B of type 1 below.
    e.Put(1, 205), e.PutEven(1), e.Put(0, 171), e.Put(0, 83);
    e.Put(1, 205), e.PutEven(1), e.Put(1, 171), e.Put(0, 199), e.Put(1, 140);
    e.Put(1, 205), e.PutEven(0), e.Put(0, 171), e.Put(1, 83);
    // The remaining eight types have two values each, and every one of them needs its own flag
    // that says no delta.
    for (int k = 0; k < 16; ++k)
        e.Put(0, 205);
    e.Put(0, 174);
    e.Put(0, 254);
    const std::vector<uint8_t> bytes = e.Finish();
    BoolDecoderInit(g.context.modeDecoder, bytes.data(), bytes.data() + bytes.size());
    ParseMbTypeModels(g.context);
    // Set 3, ctx 0: 69 83 0 0 0 2 10 29 3 12 0 1 0 3 0 3 2 2 0 0.
    const uint8_t set3[20] = {69, 83, 0, 0, 0, 2, 10, 29, 3, 12, 0, 1, 0, 3, 0, 3, 2, 2, 0, 0};
    for (int type = 0; type < 10; ++type)
    {
        EXPECT_EQ(g.context.MbTypeStats[0][type].a, set3[2 * type]) << type;
        EXPECT_EQ(g.context.MbTypeStats[0][type].b, set3[2 * type + 1]) << type;
    }
    EXPECT_EQ(g.context.MbTypeStats[1][0].a, 255); // 229 + 40, clamped
    EXPECT_EQ(g.context.MbTypeStats[1][0].b, 0);
    EXPECT_EQ(g.context.MbTypeStats[1][1].a, 0); // 1 - 12, clamped
    EXPECT_EQ(g.context.MbTypeStats[1][1].b, 5);
    EXPECT_EQ(g.context.MbTypeStats[1][2].b, 8);
    EXPECT_EQ(g.context.MbTypeStats[2][0].a, 122);
    // The probabilities follow the new statistics: (69, 83) -> 255 - 255 x 69 / 153.
    EXPECT_EQ(g.context.SameTypeProb[0][0], 255 - 255 * 69 / 153);
}

// Chroma blocks take the average of the four luma vectors. The sum -11 has to give -3, where plain
// integer division would cut -2.75 to -2; the sum 5 gives 1.
TEST(Vp6Modes, FourVectorChromaAverage)
{
    struct Case
    {
        int16_t x[4];
        int16_t chroma;
    };
    const Case cases[] = {
        {{1, 1, 1, 2}, 1}, {{-1, -1, -1, -1}, -1}, {{3, 3, 3, 3}, 3}, {{-2, -3, -3, -3}, -3}};
    for (const Case& c : cases)
    {
        Grid g;
        LoadDefaultModeModels(g.context);
        ComputeMbTypeProbabilities(g.context);
        BoolEncoder e;
        // Context 1 is what the candidate search returns for an empty neighbourhood, and previous
        // type 0 matches the value set on the context below. If either differed, the type would be
        // read with the wrong probabilities.
        PutMbType(e, g.context, 0, 1, 7);
        for (int b = 0; b < 4; ++b)
        {
            e.PutEven(0), e.PutEven(1); // block type 2: a delta vector
            PutShort(e, g.context, 0, c.x[b]);
            PutShort(e, g.context, 1, 0);
        }
        const std::vector<uint8_t> bytes = e.Finish();
        BoolDecoderInit(g.context.modeDecoder, bytes.data(), bytes.data() + bytes.size());
        g.context.previousMbType = 0;
        DecodeMacroblockMode(g.context, 3, 3);
        for (int b = 0; b < 4; ++b)
        {
            EXPECT_EQ(g.context.blockTypes[b], 2);
            EXPECT_EQ(g.context.blockVectors[b], (MotionVector{c.x[b], 0}));
        }
        EXPECT_EQ(g.context.blockTypes[4], 7);
        EXPECT_EQ(g.context.blockVectors[4], (MotionVector{c.chroma, 0})) << c.x[0];
        EXPECT_EQ(g.context.blockVectors[5], (MotionVector{c.chroma, 0}));
        // Neighbours later see one vector for the whole macroblock, and it is that of the last
        // block: 2 in the first case, not the average 1.
        EXPECT_EQ(g.context.vectors[size_t(3 * g.context.gridColumns + 3)], (MotionVector{c.x[3], 0}));
        EXPECT_EQ(g.context.previousMbType, 7);
    }
}

// --- Reconstruction --------------------------------------------------------------------------------

TEST(Vp6Reconstruction, GeometryOfTheBorderedPlanes)
{
    // A border of 48 luma samples on all sides makes 32 x 16 into 128 x 112, and a chroma border
    // of 24 makes 16 x 8 into 64 x 56. The first picture sample is 48 lines down and 48 across, 48
    // x 128 + 48 = 48 x 129.
    const Vp6PlaneGeometry g = MakePlaneGeometry(2, 1, false); // W 32, H 16
    EXPECT_EQ(g.lumaStride, 128);
    EXPECT_EQ(g.chromaStride, 64);
    EXPECT_EQ(g.blockColumns, 4);
    EXPECT_EQ(g.blockRows, 2);
    EXPECT_EQ(g.lumaOrigin, 48u * 129u);
    EXPECT_EQ(g.uOrigin, 128u * 112u + 24u * 65u);
    EXPECT_EQ(g.vOrigin, 128u * 112u + 64u * 56u + 24u * 65u);
    EXPECT_EQ(g.bufferBytes, 128u * 112u * 3u / 2u);
    // With the last argument true the size is that of the luma plane alone.
    EXPECT_EQ(MakePlaneGeometry(2, 1, true).bufferBytes, 128u * 112u);
}

TEST(Vp6Reconstruction, PredictionPositions)
{
    struct Case
    {
        int16_t x;
        bool chroma;
        intptr_t whole; // column offset from the block
        intptr_t second;
        // Fraction in eighths, counted from the lower of the two positions. Luma vectors are in
        // quarter samples, so theirs is doubled: -5 is -1.25, which lies between -1 and -2, and -2
        // + 6/8 = -1.25. Chroma vectors are in eighths already, so 9 is 1 + 1/8.
        int32_t fx;
    };
    const Case cases[] = {
        {-1, false, 0, -1, 6}, {-5, false, -1, -2, 6}, {-4, false, -1, -1, 0},
        {9, true, 1, 2, 1},    {6, false, 1, 2, 4},    {-9, true, -1, -2, 7},
    };
    const int32_t stride = 200, rows = 200;
    for (const Case& c : cases)
    {
        const PredictionSource s = LocatePrediction(50, 60, {c.x, 0}, c.chroma, stride, rows);
        // The whole part is cut toward zero, so second lies to the left for negative vectors and
        // to the right for positive ones. Without a fraction both are the same position.
        EXPECT_EQ(s.whole, 50 * stride + 60 + c.whole) << c.x;
        EXPECT_EQ(s.second, 50 * stride + 60 + c.second) << c.x;
        EXPECT_EQ(s.fx, c.fx) << c.x;
        EXPECT_EQ(s.fy, 0);
    }
    // Vertical: y = -2 -> whole part 0, fraction 2 doubled, pair with the row above.
    const PredictionSource up = LocatePrediction(50, 60, {0, -2}, false, stride, rows);
    EXPECT_EQ(up.second, up.whole - stride);
    EXPECT_EQ(up.fy, 4);
    // Far outside: the area stays inside the bordered plane.
    for (MotionVector v :
         {MotionVector{-32000, -32000}, MotionVector{32000, 32000}, MotionVector{-32001, 31999}})
        for (bool chroma : {false, true})
        {
            const PredictionSource s = LocatePrediction(50, 60, v, chroma, stride, rows);
            // The limits are wider than the 8 x 8 block itself, with one sample before it and a
            // full 8 lines and 16 samples after, so reads just around the block are covered as
            // well.
            const intptr_t low = std::min(s.whole, s.second) - 1,
                           high = std::max(s.whole, s.second) + 8 * stride + 16;
            EXPECT_GE(low, 0);
            EXPECT_LT(high, intptr_t(stride) * rows);
        }
}

TEST(Vp6Reconstruction, OneRowFrameExtendsAllBorders)
{
    const Vp6PlaneGeometry g = MakePlaneGeometry(1, 1, false);
    Vp6FrameBuffer buffer(g);
    uint8_t* luma = buffer.data();
    // Sample values encode their position, 10 x line + column, so each expected border value below
    // tells which edge sample it was copied from.
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 16; ++c)
            luma[size_t(48 + r) * g.lumaStride + 48 + c] = uint8_t(10 * r + c);
    uint8_t* u = buffer.data() + g.uPlane;
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
            u[size_t(24 + r) * g.chromaStride + 24 + c] = uint8_t(200 + r + c);
    // Grid row 3 is the first picture row and, in this frame, the last one too. The single call
    // therefore has to fill the top, the bottom and both sides.
    ExtendRowBorders(g, buffer.data(), 3, false);
    auto L = [&](int r, int c) { return luma[size_t(r) * g.lumaStride + size_t(c)]; };
    EXPECT_EQ(L(0, 0), 0);                 // top-left corner: first sample
    EXPECT_EQ(L(0, g.lumaStride - 1), 15); // top-right: first line's last
    EXPECT_EQ(L(g.lumaRows - 1, 0), 150);  // bottom-left: last line's first
    EXPECT_EQ(L(g.lumaRows - 1, g.lumaStride - 1), 165);
    EXPECT_EQ(L(50, 0), 20);
    EXPECT_EQ(L(50, 100), 35);
    EXPECT_EQ(L(20, 55), 7);
    EXPECT_EQ(L(100, 60), 162);
    auto U = [&](int r, int c) { return u[size_t(r) * g.chromaStride + size_t(c)]; };
    EXPECT_EQ(U(0, 0), 200);
    EXPECT_EQ(U(g.chromaRows - 1, g.chromaStride - 1), 214);
    EXPECT_EQ(U(27, 0), 203);
}

TEST(Vp6Reconstruction, DcPredictionFromTwoNeighbours)
{
    TokenBench bench;
    Vp6DecodeContext& context = bench.context;
    const Vp6PlaneGeometry g = context.geometry;
    Vp6FrameBuffer frame(g);
    context.current = &frame;
    context.previous = context.golden = &frame;
    ResetFrameContexts(context);
    ResetRowContexts(context);
    // The fallback DC is kept by plane first and reference second. The chroma entry for intra
    // blocks starts at 128 and the one for another reference at 0.
    EXPECT_EQ(context.PrevDc[1][0], 128);
    EXPECT_EQ(context.PrevDc[2][1], 0);
    for (int b = 0; b < 6; ++b)
        context.blockTypes[b] = 1;
    context.left[0] = {0, kRefIntra, 3};
    // Two luma blocks lie side by side in a macroblock, so grid column 3 begins at entry 6.
    context.aboveLuma[2 * 3] = {0, kRefIntra, -6};
    BoolEncoder e;
    int16_t zero[64] = {};
    Testing::PutBlockTokens(e, context, 0, 0, zero);
    const std::vector<uint8_t> bytes = e.Finish();
    BoolDecoderInit(context.coefficientDecoder, bytes.data(), bytes.data() + bytes.size());
    DecodeBlock(context, 3, 3, 0);
    // The coded delta is 0, so the DC is the prediction itself: (3 - 6) / 2 = -1, cut toward zero.
    // The result goes back to the left and above neighbours and to the fallback, ready for the
    // next block.
    EXPECT_EQ(context.left[0].dc, -1);
    EXPECT_EQ(context.aboveLuma[6].dc, -1);
    EXPECT_EQ(context.aboveLuma[6].referenceFrame, kRefIntra);
    EXPECT_EQ(context.PrevDc[0][0], -1);
    // The coefficient block is reused, and a value left behind would leak into the next block
    // decoded into it.
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(context.coefficients[0][i], 0) << i; // cleared after the transform
    // DC -1 x 4 x DcDequant[8] = -172 through the n = 2 transform: m(C4, m(C4, -172)) = -86.
    const uint8_t* picture = frame.data() + g.lumaOrigin;
    EXPECT_EQ(picture[0], 128 + ((-86 + 8) >> 4));
    EXPECT_EQ(picture[7 * g.lumaStride + 7], picture[0]);
}

// --- Whole frames ---------------------------------------------------------------------------------

// m(C4, x) from the transform's definition, for the expected DC-only residuals.
int32_t C4(int32_t x)
{
    // 46341 / 65536 is close to the cosine of 45 degrees. The shift rounds down for negative
    // values too, so 100 gives 70 while -100 gives -71. The product stays within 32 bits up to a
    // magnitude of 46340.
    return (46341 * x) >> 16;
}

// Builds and checks key frames of DC-only blocks: the test mirrors the DC prediction to choose
// the coded deltas, so every block ends with the DC it was given.
struct KeyFramePlan
{
    int32_t columns, rows;
    uint32_t q;
    std::vector<int16_t> dcs; // per macroblock (row-major), 6 blocks each
    bool huffman = false;
    // Interlaced stream: one flag per macroblock (row-major); empty for a progressive stream.
    std::vector<bool> interlacedMbs;
    uint8_t interlaceProbability = 150;

    // Works in two stages. The mode partition is written first and parsed by a probe context, then
    // the blocks are coded with the probe's models in decoding order, tracking neighbours as the
    // decoder does. The plan itself is not changed.
    std::vector<uint8_t> Build() const
    {
        BoolEncoder modes;
        Testing::WriteKeyFrameFields(modes, uint32_t(rows), uint32_t(columns), huffman);
        Testing::WriteUnchangedCoefficientModels(modes);
        const bool interlaced = !interlacedMbs.empty();
        if (interlaced)
        {
            modes.PutBits(interlaceProbability, 8);
            for (int32_t r = 0; r < rows; ++r)
                for (int32_t c = 0; c < columns; ++c)
                {
                    // The flag's probability leans toward the left macroblock's kind. From 150, an
                    // interlaced left neighbour gives 150 - 75 = 75, making a 1 likelier, and a
                    // progressive one gives 150 + 53 = 203. The first macroblock of a row uses 150
                    // itself.
                    uint32_t p = interlaceProbability;
                    if (c > 0)
                        p = interlacedMbs[size_t(r * columns + c - 1)] ? p - (p >> 1)
                                                                       : uint8_t(p + ((256 - p) >> 1));
                    modes.Put(interlacedMbs[size_t(r * columns + c)], p);
                }
        }
        std::vector<uint8_t> modeBytes = modes.Finish();
        // The models the decoder will hold, from a probe of the header alone.
        std::vector<uint8_t> probeFrame = AssembleFrame(true, q, interlaced, modeBytes, {});
        Vp6DecodeContext probe(columns, rows);
        probe.data = probeFrame.data();
        probe.size = probeFrame.size();
        ParseFrameHeader(probe);
        // Needed after the header parse, before any model is used: it completes the tables, again
        // without decoding a macroblock.
        DecodeMacroblockRows(probe, 0);

        struct Ctx
        {
            bool nonZero = false;
            bool written = false;
            int16_t dc = 0;
        };
        std::vector<Ctx> aboveLuma(size_t(2 * columns)), aboveU(static_cast<size_t>(columns)),
            aboveV(static_cast<size_t>(columns));
        // Starting predictions for the three planes, equal to the decoder's after a frame reset.
        // On a key frame they matter just for the first block of each plane, as later blocks have
        // a left or an above neighbour.
        int16_t prev[3] = {0, 128, 128};
        BoolEncoder coefficients;
        std::vector<uint32_t> bits;
        auto put = [&](uint32_t code, uint32_t length)
        {
            for (uint32_t i = length; i-- > 0;)
                bits.push_back((code >> i) & 1);
        };
        for (int32_t r = 0; r < rows; ++r)
        {
            // Left neighbours start afresh in each row, while the above arrays live on from row to
            // row.
            Ctx left[4];
            for (int32_t c = 0; c < columns; ++c)
                for (int b = 0; b < 6; ++b)
                {
                    Ctx& a = b < 4 ? aboveLuma[size_t(2 * c + (b & 1))]
                                   : (b == 4 ? aboveU[size_t(c)] : aboveV[size_t(c)]);
                    // Entries 0 and 1 are the upper and lower luma blocks; blocks 4 and 5 use
                    // entries 2 and 3, so the planes do not mix.
                    Ctx& l = left[b < 4 ? b / 2 : b - 2];
                    const int plane = b < 4 ? 0 : b - 3;
                    int32_t sum = 0, count = 0;
                    if (l.written)
                        sum += l.dc, ++count;
                    if (a.written)
                        sum += a.dc, ++count;
                    const int16_t predictor =
                        count == 0 ? prev[plane] : (count == 1 ? int16_t(sum) : int16_t(int16_t(sum) / 2));
                    const int16_t wanted = dcs[size_t((r * columns + c) * 6 + b)];
                    int16_t values[64] = {};
                    // Codes the difference from the prediction. With neighbours 10 and 15 the
                    // predictor is 25 / 2 = 12, so a wanted DC of 20 is sent as 8.
                    values[0] = int16_t(wanted - predictor);
                    const uint32_t pt = b < 4 ? 0 : 1;
                    if (huffman)
                        PutHuffmanDcBlock(probe, pt, values[0], put);
                    else
                        Testing::PutBlockTokens(coefficients, probe, pt, uint32_t(l.nonZero) + a.nonZero,
                                                values);
                    // The context flag follows the coded difference and not the final DC: a block
                    // that equals its prediction counts as zero even when its DC is 12.
                    l.nonZero = a.nonZero = values[0] != 0;
                    l.written = a.written = true;
                    l.dc = a.dc = wanted;
                    prev[plane] = wanted;
                }
        }
        if (!huffman)
            return AssembleFrame(true, q, interlaced, modeBytes, coefficients.Finish());
        // Packs the bits with the first at the top of each byte and appends four zero bytes after
        // the last code.
        std::vector<uint8_t> packed((bits.size() + 7) / 8 + 4, 0);
        for (size_t i = 0; i < bits.size(); ++i)
            packed[i / 8] |= uint8_t(bits[i] << (7 - i % 8));
        return AssembleFrame(true, q, interlaced, modeBytes, packed);
    }

    // A DC token (with a zero run of 0 after a zero DC), then end of block at index 1 with an
    // end run of 0.
    template <class Put>
    static void PutHuffmanDcBlock(const Vp6DecodeContext& m, uint32_t pt, int16_t dc, Put& put)
    {
        std::vector<std::pair<uint32_t, uint32_t>> dcCodes(12), acCodes(12);
        CollectCodes(m.dcHuffman[pt], 0, 0, 0, dcCodes);
        const uint32_t mag = uint32_t(dc < 0 ? -dc : dc);
        uint32_t ct = 0;
        if (mag == 0)
        {
            put(dcCodes[0].first, dcCodes[0].second);
            put(0, 2);
        }
        else
        {
            // Lowest magnitude of each category, for symbols 5 to 10. Magnitude 20 passes 7, 11
            // and 19 but not 35, so it becomes symbol 8 with 20 - 19 = 1 in four extra bits. The
            // last category has 11 extra bits.
            static const uint32_t bias[6] = {5, 7, 11, 19, 35, 67};
            uint32_t symbol = mag <= 4 ? mag : 5;
            if (mag > 4)
                while (symbol < 10 && mag >= bias[symbol - 4])
                    ++symbol;
            put(dcCodes[symbol].first, dcCodes[symbol].second);
            if (symbol > 4)
                put(mag - bias[symbol - 5], symbol <= 9 ? symbol - 4 : 11);
            put(dc < 0, 1);
            // The DC's size picks the AC table for the next token: 0 after a zero, 1 after a
            // magnitude of 1, 2 after anything larger. A wrong choice here would write the end of
            // block with another table's code.
            ct = mag < 2 ? 1 : 2;
        }
        CollectCodes(m.acHuffman[ct][pt][0], 0, 0, 0, acCodes);
        put(acCodes[11].first, acCodes[11].second);
        put(0, 2);
    }

    uint8_t Expected(int16_t dc) const
    {
        // At q = 31 a DC of 10 gives 10 x 4 x 26 = 1040. The Huffman path counts such a block as 1
        // and takes the short formula, 1055 >> 5 = 32; the other path goes through two C4 passes,
        // 735 and then 519, and 527 >> 4 = 32. Both end at 160 here, but rounding can set them
        // apart.
        const int32_t product = dc * 4 * DcDequant[q];
        if (huffman) // count 1: the DC formula
            return uint8_t(std::clamp(128 + int32_t(int16_t((product + 15) >> 5)), 0, 255));
        const int32_t v = 128 + ((C4(int16_t(C4(product))) + 8) >> 4);
        return uint8_t(std::clamp(v, 0, 255));
    }
};

// Compares each 8 x 8 block with the single value its DC must give. A failed assertion in a helper
// leaves just the helper, so the calling test goes on.
void ExpectPicture(const KeyFramePlan& plan, const Vp6FrameBuffer& frame, const Vp6PlaneGeometry& g)
{
    for (int32_t r = 0; r < plan.rows; ++r)
        for (int32_t c = 0; c < plan.columns; ++c)
            for (int b = 0; b < 6; ++b)
            {
                const uint8_t want = plan.Expected(plan.dcs[size_t((r * plan.columns + c) * 6 + b)]);
                size_t at;
                int32_t stride;
                const bool fields =
                    !plan.interlacedMbs.empty() && plan.interlacedMbs[size_t(r * plan.columns + c)];
                if (b < 4)
                {
                    // An interlaced macroblock's blocks 0 and 1 hold the even lines, 2 and 3 the odd.
                    stride = fields ? 2 * g.lumaStride : g.lumaStride;
                    at = g.lumaOrigin + size_t(16 * r + (b / 2) * (fields ? 1 : 8)) * size_t(g.lumaStride) +
                         size_t(16 * c + 8 * (b & 1));
                }
                else
                {
                    // Chroma is not split into fields: the lines stay consecutive even in an
                    // interlaced macroblock.
                    stride = g.chromaStride;
                    at = (b == 4 ? g.uOrigin : g.vOrigin) + size_t(8 * r) * size_t(stride) + size_t(8 * c);
                }
                for (int y = 0; y < 8; ++y)
                    for (int x = 0; x < 8; ++x)
                        ASSERT_EQ(frame.data()[at + size_t(y * stride + x)], want)
                            << "mb " << r << "," << c << " block " << b << " at " << y << "," << x;
            }
}

KeyFramePlan RandomPlan(int32_t columns, int32_t rows, uint32_t q, uint32_t seed)
{
    std::mt19937 random(seed);
    KeyFramePlan plan;
    plan.columns = columns;
    plan.rows = rows;
    plan.q = q;
    // Values from -30 to 30 in the order the blocks are coded, six per macroblock. The seed fixes
    // them, so the same arguments give the same plan.
    for (int32_t i = 0; i < columns * rows * 6; ++i)
        plan.dcs.push_back(int16_t(int(random() % 61) - 30));
    return plan;
}

TEST(Vp6Frames, KeyFrameOfDcBlocksDecodesInEveryKernelSet)
{
    for (KernelSet set : {KernelSet::Plain, KernelSet::Mmx, KernelSet::Sse2})
    {
        InstallKernelSet(set);
        const KeyFramePlan plan = RandomPlan(3, 2, 40, 11);
        const std::vector<uint8_t> bytes = plan.Build();
        Vp6DecodeContext context(3, 2);
        Vp6FrameBuffer frame(context.geometry);
        // A key frame predicts from no other picture, so both reference pointers may be null.
        ASSERT_EQ(DecodeFrame(context, bytes.data(), bytes.size(), frame, nullptr, nullptr),
                  FrameResult::Decoded);
        ExpectPicture(plan, frame, context.geometry);
        // The borders replicate the edges once the last row is done.
        const Vp6PlaneGeometry& g = context.geometry;
        EXPECT_EQ(frame.data()[0], frame.data()[g.lumaOrigin]);
        EXPECT_EQ(frame.data()[g.uPlane + g.chromaStride * size_t(g.chromaRows) - 1],
                  frame.data()[g.uOrigin + size_t(15) * g.chromaStride + 23]);
        // A second key frame at another q in the same context decodes just as well.
        const KeyFramePlan again = RandomPlan(3, 2, 12, 12);
        const std::vector<uint8_t> second = again.Build();
        ASSERT_EQ(DecodeFrame(context, second.data(), second.size(), frame, nullptr, nullptr),
                  FrameResult::Decoded);
        ExpectPicture(again, frame, context.geometry);
    }
    InstallKernelSet(KernelSet::Plain);
}

TEST(Vp6Frames, HuffmanKeyFrameDecodesInEveryKernelSet)
{
    for (KernelSet set : {KernelSet::Plain, KernelSet::Mmx, KernelSet::Sse2})
    {
        InstallKernelSet(set);
        KeyFramePlan plan = RandomPlan(2, 2, 33, 41);
        plan.huffman = true;
        plan.dcs[3] = 0;  // a zero DC token with its run
        plan.dcs[7] = 90; // a category token after prediction
        // Its left neighbour is block 3, set to 0 above, and its upper one lies within 30, so the
        // prediction stays within 15. The coded magnitude is then 75 to 105, past the 67 where the
        // last category starts.
        plan.dcs[8] = -90;
        const std::vector<uint8_t> bytes = plan.Build();
        Vp6DecodeContext context(2, 2);
        Vp6FrameBuffer frame(context.geometry);
        ASSERT_EQ(DecodeFrame(context, bytes.data(), bytes.size(), frame, nullptr, nullptr),
                  FrameResult::Decoded);
        EXPECT_TRUE(context.huffman);
        ExpectPicture(plan, frame, context.geometry);
    }
    InstallKernelSet(KernelSet::Plain);
}

TEST(Vp6Frames, InterlacedMacroblocksHoldTwoFields)
{
    KeyFramePlan plan = RandomPlan(3, 2, 20, 51);
    // The pattern covers an interlaced macroblock after an interlaced one, a progressive one after
    // an interlaced one and an interlaced one after a progressive one, so both adjustments of the
    // flag's probability are used.
    plan.interlacedMbs = {true, true, false, false, true, false};
    const std::vector<uint8_t> bytes = plan.Build();
    Vp6DecodeContext context(3, 2);
    Vp6FrameBuffer frame(context.geometry);
    ASSERT_EQ(DecodeFrame(context, bytes.data(), bytes.size(), frame, nullptr, nullptr),
              FrameResult::Decoded);
    EXPECT_TRUE(context.interlaced);
    EXPECT_EQ(context.interlaceProb, 150);
    EXPECT_EQ(context.CoeffIndexToZigzag[1], 2); // the interlaced default order
    ExpectPicture(plan, frame, context.geometry);
}

TEST(Vp6Frames, KeyFrameOfAnotherSizeIsRefused)
{
    const KeyFramePlan plan = RandomPlan(3, 2, 40, 3);
    const std::vector<uint8_t> bytes = plan.Build();
    Vp6DecodeContext context(2, 2);
    Vp6FrameBuffer frame(context.geometry);
    // A snapshot of the whole buffer, borders included, to show that a refused frame writes
    // nothing at all.
    std::vector<uint8_t> before(frame.data(), frame.data() + frame.size);
    EXPECT_EQ(DecodeFrame(context, bytes.data(), bytes.size(), frame, nullptr, nullptr),
              FrameResult::RefusedSize);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), frame.data()));
    EXPECT_FALSE(context.keyFrameSeen);
    // A buffer smaller than the movie's is refused too.
    Vp6DecodeContext big(3, 2);
    // Stream and context agree on 3 x 2 this time; it is the output buffer, made for 2 x 2, that
    // causes the refusal.
    EXPECT_EQ(DecodeFrame(big, bytes.data(), bytes.size(), frame, nullptr, nullptr),
              FrameResult::RefusedSize);
}

std::vector<uint8_t> InterFrame(const Vp6DecodeContext& models, uint32_t q,
                                const std::vector<std::pair<uint32_t, std::vector<int32_t>>>& macroblocks)
{
    // Mode partition: fields, unchanged models, then per macroblock a type and its delta vector.
    BoolEncoder modes;
    Testing::WriteInterFrameFields(modes, false, false);
    Testing::WriteUnchangedModeModels(modes);
    Testing::WriteUnchangedCoefficientModels(modes);
    // A copy, so the search and the grid updates below leave the decoder's context as it was. The
    // models must come from a context that has decoded the key frame, or the probabilities will
    // not match.
    Vp6DecodeContext probe = models;
    ComputeMbTypeProbabilities(probe);
    // Type 0 is where the decoder's history starts in a frame, and column 3 is the first
    // macroblock. The grid row stays at 3, so this writer serves frames one macroblock high.
    uint32_t previous = 0;
    int32_t column = 3;
    for (const auto& [type, vector] : macroblocks)
    {
        // The decoder's own candidate search on the grid as this frame fills it.
        const uint32_t ctx = FindCandidates(probe, 3, column, kRefPrevious);
        PutMbType(modes, probe, previous, ctx, type);
        previous = type;
        // The grid is filled before the vector is coded, which is harmless: the candidates were
        // stored by the search above and are not looked up again for this macroblock.
        const size_t cell = size_t(3 * probe.gridColumns + column);
        probe.mbTypes[cell] = uint8_t(type);
        probe.vectors[cell] =
            type == 2 ? MotionVector{int16_t(vector[0]), int16_t(vector[1])} : MotionVector{};
        ++column;
        if (type == 2)
        {
            const Candidates& cand = probe.candidates[kRefPrevious];
            // Same rule as the decoder's: a candidate further down the list than position 1 does
            // not serve as the base.
            const MotionVector base = cand.nearestPosition <= 1 ? cand.nearest : MotionVector{};
            for (int comp = 0; comp < 2; ++comp)
            {
                const int32_t v = vector[size_t(comp)] - (comp ? base.y : base.x);
                const uint32_t m = uint32_t(v < 0 ? -v : v);
                if (m <= 7)
                {
                    PutShort(modes, probe, comp, v);
                    continue;
                }
                const uint8_t* l = probe.VectorLongProbs[comp];
                modes.Put(1, probe.VectorLongProb[comp]);
                // 8 to 15: bits 0 to 2 and the implied 8; 16 to 255: every bit, bit 3 read.
                const uint32_t coded = m < 16 ? m - 8 : m;
                for (int k = 0; k < 3; ++k)
                    modes.Put((coded >> k) & 1, l[k]);
                for (int k = 7; k >= 4; --k)
                    modes.Put((coded >> k) & 1, l[k]);
                // Bit 3 is sent only when a higher bit is set. Otherwise the decoder adds 8 by
                // itself, since a smaller magnitude would have used the short form: 11 is sent as
                // 3, and 25 as it is. Magnitudes above 255 do not fit.
                if (coded & 0xF0)
                    modes.Put((coded >> 3) & 1, l[3]);
                modes.Put(v < 0, probe.VectorSignProb[comp]);
            }
        }
    }
    // Coefficients: every block's DC zero and end of block, with no non-zero neighbours.
    BoolEncoder coefficients;
    int16_t zero[64] = {};
    for (size_t i = 0; i < macroblocks.size() * 6; ++i)
        Testing::PutBlockTokens(coefficients, probe, (i % 6) < 4 ? 0 : 1, 0, zero);
    return AssembleFrame(false, q, false, modes.Finish(), coefficients.Finish());
}

TEST(Vp6Frames, EmptyFrameIsRefused)
{
    // No bytes read as zeros: a key frame of size 0 x 0, which is not the movie's.
    Vp6DecodeContext context(1, 1);
    Vp6FrameBuffer frame(context.geometry);
    EXPECT_EQ(DecodeFrame(context, nullptr, 0, frame, nullptr, nullptr), FrameResult::RefusedSize);
    const uint8_t one = 0x00;
    EXPECT_EQ(DecodeFrame(context, &one, 1, frame, nullptr, nullptr), FrameResult::RefusedSize);
}

TEST(Vp6Frames, InterFrameBeforeAnyKeyFrameIsSkipped)
{
    Vp6DecodeContext context(1, 1);
    Vp6FrameBuffer a(context.geometry), b(context.geometry);
    // The offset 8 equals the frame's length, so the coefficient partition is empty. The frame is
    // skipped before that matters.
    const std::vector<uint8_t> frame = {0x80 | (20 << 1), 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(DecodeFrame(context, frame.data(), frame.size(), a, nullptr, nullptr),
              FrameResult::SkippedNoReference);
    // Reference buffers alone are not enough: the context itself has to have decoded a key frame.
    // A skipped frame does not advance the frame number either.
    EXPECT_EQ(DecodeFrame(context, frame.data(), frame.size(), a, &b, &b), FrameResult::SkippedNoReference);
    EXPECT_EQ(context.frameNumber, 0u);
}

TEST(Vp6Frames, InterFrameCopiesAndMovesBlocks)
{
    for (KernelSet set : {KernelSet::Plain, KernelSet::Sse2, KernelSet::Mmx})
    {
        InstallKernelSet(set);
        const KeyFramePlan plan = RandomPlan(2, 1, 50, 21);
        const std::vector<uint8_t> key = plan.Build();
        Vp6DecodeContext context(2, 1);
        Vp6FrameBuffer reference(context.geometry), picture(context.geometry);
        ASSERT_EQ(DecodeFrame(context, key.data(), key.size(), reference, nullptr, nullptr),
                  FrameResult::Decoded);
        const Vp6PlaneGeometry& g = context.geometry;
        // First macroblock: whole-sample vector (8, 4) quarter samples = (2, 1) samples;
        // second: no vector, a copy. The residual is zero (DC 0 after prediction from zeros).
        const std::vector<uint8_t> inter = InterFrame(context, 50, {{2, {8, 4}}, {0, {}}});
        ASSERT_EQ(DecodeFrame(context, inter.data(), inter.size(), picture, &reference, &reference),
                  FrameResult::Decoded);
        EXPECT_EQ(context.previousMbType, 0);
        EXPECT_EQ(context.vectors[size_t(3 * context.gridColumns + 3)], (MotionVector{8, 4}));
        const uint8_t* ref = reference.data() + g.lumaOrigin;
        const uint8_t* out = picture.data() + g.lumaOrigin;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
            {
                ASSERT_EQ(out[y * g.lumaStride + x], ref[(y + 1) * g.lumaStride + x + 2]) << y << "," << x;
                // The left neighbour's vector is a candidate by now, yet type 0 uses no vector and
                // copies from the same place.
                ASSERT_EQ(out[y * g.lumaStride + 16 + x], ref[y * g.lumaStride + 16 + x]) << y << "," << x;
            }
        // Chroma of the moved block: (8, 4) is one whole chroma sample right, a half down.
        const uint8_t* refU = reference.data() + g.uOrigin;
        const uint8_t* outU = picture.data() + g.uOrigin;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
            {
                const int a = refU[y * g.chromaStride + x + 1], b = refU[(y + 1) * g.chromaStride + x + 1];
                // Chroma counts the same vector in eighths: 8 is one whole sample and 4 is half a
                // line. The two lines therefore get equal weights, 64 of 128, with 64 added for
                // rounding.
                ASSERT_EQ(outU[y * g.chromaStride + x], (a * 64 + b * 64 + 64) >> 7) << y << "," << x;
            }
    }
    InstallKernelSet(KernelSet::Plain);
}

TEST(Vp6Frames, VectorFarOutsideThePictureStaysInsideThePlane)
{
    const KeyFramePlan plan = RandomPlan(1, 1, 50, 31);
    const std::vector<uint8_t> key = plan.Build();
    Vp6DecodeContext context(1, 1);
    Vp6FrameBuffer reference(context.geometry), picture(context.geometry);
    ASSERT_EQ(DecodeFrame(context, key.data(), key.size(), reference, nullptr, nullptr),
              FrameResult::Decoded);
    // -255 quarter samples left and 250 down: over 62 samples, past the 48-sample border.
    const std::vector<uint8_t> inter = InterFrame(context, 50, {{2, {-255, 250}}});
    ASSERT_EQ(DecodeFrame(context, inter.data(), inter.size(), picture, &reference, &reference),
              FrameResult::Decoded);
    // The vector is stored as it was sent. Only the place the samples are read from is clamped, so
    // the prediction of later vectors is not affected.
    EXPECT_EQ(context.vectors[size_t(3 * context.gridColumns + 3)], (MotionVector{-255, 250}));
    const Vp6PlaneGeometry& g = context.geometry;
    // The source is clamped into the border, where every sample repeats the bottom-left corner.
    const uint8_t corner = reference.data()[g.lumaOrigin + size_t(15) * g.lumaStride];
    const uint8_t* out = picture.data() + g.lumaOrigin;
    // All source samples repeat one corner, so the whole block has to come out flat, with the
    // fractional parts of the vector making no difference.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(out[y * g.lumaStride + x], corner) << y << "," << x;
}
} // namespace
} // namespace Vp6
