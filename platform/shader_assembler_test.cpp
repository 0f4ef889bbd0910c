/*
 * Checks the shader assembler and disassembler against each other and against token words written
 * out by hand. Small helpers turn text into words and words into text and report a failure where
 * it happens. The opcode, usage and round-trip tests then compare the results exactly, while two
 * tables of bad input check the refusals and their messages. The last tests load assembled
 * programs into a software graphics device and compare three separate walks over the stream: the
 * bytecode size function, the device's own copy of the program, and the disassembler. Those tests
 * use a fixture that creates the graphics system and device before the test and releases them
 * after it.
 */
#include "platform/shader_assembler.h"

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/shader_constant_table.h"
#include "platform/shader_tokens.h"
#include "platform/software_graphics.h"

namespace
{
using platform::shader::AssembleShader;
using platform::shader::AssemblyError;
using platform::shader::DisassembleShader;

// The check is an EXPECT, so a source that fails to assemble marks the test failed but still
// returns here, with an empty vector. Callers that would go on to index or compare the words
// therefore assert that the result isn't empty first.
std::vector<uint32_t> Assemble(const std::string& text)
{
    std::vector<uint32_t> words;
    AssemblyError error;
    EXPECT_TRUE(AssembleShader(text, &words, &error)) << platform::shader::FormatAssemblyError(error) << "\n"
                                                      << text;
    return words;
}

// DisassembleShader takes its length in bytes, hence the factor of 4. On failure the text comes
// back empty and the reason is printed with the failed check.
std::string Disassemble(const std::vector<uint32_t>& words)
{
    std::string text, error;
    EXPECT_TRUE(DisassembleShader(words.data(), uint32_t(words.size() * 4), &text, &error)) << error;
    return text;
}

// The words of a program after its version token and constant table, without the end token.
std::vector<uint32_t> Body(const std::vector<uint32_t>& words)
{
    // Guards the read of words[1] and the iterator arithmetic below, since a failed Assemble hands
    // over an empty vector.
    if (words.size() < 3)
        return {};
    // The second word is the comment token that holds the constant table, and bits 16 to 30 give
    // its length in words. For 0x000AFFFE this yields 10.
    const uint32_t tableWords = (words[1] >> 16) & 0x7FFFu;
    // The 2 skips the version token and the comment token, and the -1 drops the end token.
    // "ps_3_0" with one mov and no constants is 16 words with a table of 10, so words 12 to 14
    // remain, which are the mov. A variant block would stay in the result, so the callers use
    // sources without a .variant line.
    return std::vector<uint32_t>(words.begin() + 2 + tableWords, words.end() - 1);
}

// Each instruction as text and as the words the format gives it, written out by hand. The
// prologue declares what the body reads; its words are left out of the comparison (the dcl cases
// check those).
struct OpcodeCase
{
    // The model line has no line break of its own; the test adds it when it builds the header.
    const char* model;
    const char* prologue;
    // Must be spelled just as the disassembler prints it, line breaks included, because the test
    // compares the text read back with this string and not only the words.
    const char* body;
    // Leaves out the version token, the constant table, the prologue's words and the end token.
    std::vector<uint32_t> words;
};

// The assembler refuses a v# register that has no dcl line, so the cases that read v0 need this in
// front of them.
const char* const kVsInputs = "dcl_position v0\n";
// A texture read needs its sampler declared as well as its coordinate input, so both stand here
// together.
const char* const kPsInputs = "dcl_texcoord v0\ndcl_2d s0\n";

// Each case is checked three ways: text to words against the table, words back to the same text,
// and that text to the same words again. The first check is what ties the format down, as a
// mistake shared by both directions would still pass the other two.
TEST(ShaderTokensTest, EveryOpcodeReadsAndWritesAsTheFormatGivesIt)
{
    // An instruction token holds its length in bits 24 to 27 and its opcode in the low 16 bits. In
    // the mad_sat case, 0x04000004 is opcode 4 with four words to follow; in its destination
    // 0x80170001 the 7 is the mask xyz, the 1 beside it is _sat, and the low 1 is r1. In -r2_abs,
    // 0x8CE40002, C is the modifier and E4 the plain xyzw swizzle. An index such as [a0.x] or a
    // predicate adds a word, so the length rises by one: mov r0, c3[a0.x] starts with 0x03000001
    // and not 0x02000001.
    const OpcodeCase cases[] = {
        {"vs_3_0", "", "nop\n", {0x00000000}},
        {"vs_3_0", "", "mov r0, c0\n", {0x02000001, 0x800F0000, 0xA0E40000}},
        {"vs_3_0", "", "add r0, r1, c0\n", {0x03000002, 0x800F0000, 0x80E40001, 0xA0E40000}},
        {"vs_3_0", "", "sub r0, r1, c0\n", {0x03000003, 0x800F0000, 0x80E40001, 0xA0E40000}},
        {"vs_3_0", "", "mad_sat r1.xyz, r0, c4.x, -r2_abs\n", {0x04000004, 0x80170001, 0x80E40000, 0xA0000004, 0x8CE40002}},
        {"vs_3_0", "", "mul r0, r1, c0\n", {0x03000005, 0x800F0000, 0x80E40001, 0xA0E40000}},
        {"vs_3_0", "", "rcp r0.x, c0.w\n", {0x02000006, 0x80010000, 0xA0FF0000}},
        {"vs_3_0", "", "rsq r0.y, r1_abs.z\n", {0x02000007, 0x80020000, 0x8BAA0001}},
        {"vs_3_0", "", "dp3 r0.x, r1, c0\n", {0x03000008, 0x80010000, 0x80E40001, 0xA0E40000}},
        {"vs_3_0", "", "dp4 r0.w, r1, c0\n", {0x03000009, 0x80080000, 0x80E40001, 0xA0E40000}},
        {"vs_3_0", "", "min r0, r1, -c0\n", {0x0300000A, 0x800F0000, 0x80E40001, 0xA1E40000}},
        {"vs_3_0", "", "max r0, r1, c0.yxwz\n", {0x0300000B, 0x800F0000, 0x80E40001, 0xA0B10000}},
        {"vs_3_0", "", "slt r0, r1, c0\n", {0x0300000C, 0x800F0000, 0x80E40001, 0xA0E40000}},
        {"vs_3_0", "", "sge r0, r1, c0\n", {0x0300000D, 0x800F0000, 0x80E40001, 0xA0E40000}},
        {"vs_3_0", "", "exp r0, c0.x\n", {0x0200000E, 0x800F0000, 0xA0000000}},
        {"vs_3_0", "", "log r0, c0.x\n", {0x0200000F, 0x800F0000, 0xA0000000}},
        {"vs_3_0", "", "lit r0, c0\n", {0x02000010, 0x800F0000, 0xA0E40000}},
        {"vs_3_0", "", "dst r0, r1, c0\n", {0x03000011, 0x800F0000, 0x80E40001, 0xA0E40000}},
        {"vs_3_0", "", "lrp r0, c0.x, r1, r2\n", {0x04000012, 0x800F0000, 0xA0000000, 0x80E40001, 0x80E40002}},
        {"vs_3_0", "", "frc r0.xy, c0\n", {0x02000013, 0x80030000, 0xA0E40000}},
        {"vs_3_0", kVsInputs, "m4x4 r0, v0, c0\n", {0x03000014, 0x800F0000, 0x90E40000, 0xA0E40000}},
        {"vs_3_0", kVsInputs, "m4x3 r0.xyz, v0, c0\n", {0x03000015, 0x80070000, 0x90E40000, 0xA0E40000}},
        {"vs_3_0", kVsInputs, "m3x4 r0, v0, c0\n", {0x03000016, 0x800F0000, 0x90E40000, 0xA0E40000}},
        {"vs_3_0", kVsInputs, "m3x3 r0.xyz, v0, c0\n", {0x03000017, 0x80070000, 0x90E40000, 0xA0E40000}},
        {"vs_3_0", kVsInputs, "m3x2 r0.xy, v0, c0\n", {0x03000018, 0x80030000, 0x90E40000, 0xA0E40000}},
        {"vs_3_0", "", "pow r0.x, c0.x, c1.y\n", {0x03000020, 0x80010000, 0xA0000000, 0xA0550001}},
        {"vs_3_0", "", "crs r0.xyz, r1, c0\n", {0x03000021, 0x80070000, 0x80E40001, 0xA0E40000}},
        {"vs_3_0", "", "sgn r0, c0, r1, r2\n", {0x04000022, 0x800F0000, 0xA0E40000, 0x80E40001, 0x80E40002}},
        {"vs_3_0", "", "abs r0, c0\n", {0x02000023, 0x800F0000, 0xA0E40000}},
        {"vs_3_0", "", "nrm r0.xyz, c0\n", {0x02000024, 0x80070000, 0xA0E40000}},
        {"vs_3_0", "", "sincos r0.xy, c0.x\n", {0x02000025, 0x80030000, 0xA0000000}},
        {"vs_3_0", "", "expp r0, c0.x\n", {0x0200004E, 0x800F0000, 0xA0000000}},
        {"vs_3_0", "", "logp r0, c0.x\n", {0x0200004F, 0x800F0000, 0xA0000000}},
        {"vs_3_0", "", "mova a0.x, c0.x\n", {0x0200002E, 0xB0010000, 0xA0000000}},
        {"vs_3_0", "", "mov r0, c3[a0.x]\n", {0x03000001, 0x800F0000, 0xA0E42003, 0xB0000000}},
        {"vs_3_0", "", "mov r0.x, -c7[a0.y].z\n", {0x03000001, 0x80010000, 0xA1AA2007, 0xB0550000}},
        {"vs_3_0", "", "call l2\nret\nlabel l2\nret\n",
         {0x01000019, 0xA0E41002, 0x0000001C, 0x0100001E, 0xA0E41002, 0x0000001C}},
        {"vs_3_0", "", "callnz l0, b3\nret\nlabel l0\nret\n",
         {0x0200001A, 0xA0E41000, 0xE0E40803, 0x0000001C, 0x0100001E, 0xA0E41000, 0x0000001C}},
        {"vs_3_0", "", "callnz l0, !p0.y\nret\nlabel l0\nret\n",
         {0x0200001A, 0xA0E41000, 0xBD551000, 0x0000001C, 0x0100001E, 0xA0E41000, 0x0000001C}},
        {"vs_3_0", kVsInputs, "loop aL, i1\nmov r0, c2[aL]\nbreak\nendloop\n",
         {0x0200001B, 0xF0E40800, 0xF0E40001, 0x03000001, 0x800F0000, 0xA0E42002, 0xF0000800, 0x0000002C,
          0x0000001D}},
        {"vs_3_0", "", "rep i0\nbreak_ne c0.x, c1.x\nendrep\n",
         {0x01000026, 0xF0E40000, 0x0205002D, 0xA0000000, 0xA0000001, 0x00000027}},
        {"vs_3_0", "", "rep i2\nbreakp !p0.x\nendrep\n",
         {0x01000026, 0xF0E40002, 0x01000060, 0xBD001000, 0x00000027}},
        {"vs_3_0", "", "if b0\nnop\nelse\nnop\nendif\n",
         {0x01000028, 0xE0E40800, 0x00000000, 0x0000002A, 0x00000000, 0x0000002B}},
        {"vs_3_0", "", "if p0.w\nendif\n", {0x01000028, 0xB0FF1000, 0x0000002B}},
        {"vs_3_0", "", "if_gt c0.x, c1.y\nendif\n", {0x02010029, 0xA0000000, 0xA0550001, 0x0000002B}},
        {"vs_3_0", "", "if_le r0.z, -c1.w\nendif\n", {0x02060029, 0x80AA0000, 0xA1FF0001, 0x0000002B}},
        {"vs_3_0", "", "setp_ge p0, r0, c0\n", {0x0303005E, 0xB00F1000, 0x80E40000, 0xA0E40000}},
        {"vs_3_0", "", "(p0.x) mov r0, c0\n", {0x13000001, 0x800F0000, 0xB0001000, 0xA0E40000}},
        {"vs_3_0", "", "(!p0) add r0.xy, r1, c0\n", {0x14000002, 0x80030000, 0xBDE41000, 0x80E40001, 0xA0E40000}},
        {"vs_3_0", "", "def c0, 1, 0.5, -2, 0\n", {0x05000051, 0xA00F0000, 0x3F800000, 0x3F000000, 0xC0000000, 0}},
        {"vs_3_0", "", "defi i0, 65535, -1, 0, 7\n", {0x05000030, 0xF00F0000, 0x0000FFFF, 0xFFFFFFFF, 0, 7}},
        {"vs_3_0", "", "defb b1, true\n", {0x0200002F, 0xE00F0801, 1}},
        {"vs_3_0", "", "dcl_position v0\n", {0x0200001F, 0x80000000, 0x900F0000}},
        {"vs_3_0", "", "dcl_blendweight v1.xy\n", {0x0200001F, 0x80000001, 0x90030001}},
        {"vs_3_0", "", "dcl_color1 o2\n", {0x0200001F, 0x8001000A, 0xE00F0002}},
        {"vs_3_0", "", "dcl_2d s3\n", {0x0200001F, 0x90000000, 0xA00F0803}},
        {"vs_3_0", "dcl_texcoord o0\n", "loop aL, i0\nmov o0[aL], c0\nendloop\n",
         {0x0200001B, 0xF0E40800, 0xF0E40000, 0x03000001, 0xE00F2000, 0xF0000800, 0xA0E40000, 0x0000001D}},
        {"ps_3_0", "", "dcl_texcoord1 v2.xy\n", {0x0200001F, 0x80010005, 0x90030002}},
        {"ps_3_0", "", "dcl_texcoord_centroid v0\n", {0x0200001F, 0x80000005, 0x904F0000}},
        {"ps_3_0", "", "dcl_color_pp v1.xyz\n", {0x0200001F, 0x8000000A, 0x90270001}},
        {"ps_3_0", "", "dcl_cube s1\n", {0x0200001F, 0x98000000, 0xA00F0801}},
        {"ps_3_0", "", "dcl_volume s2\n", {0x0200001F, 0xA0000000, 0xA00F0802}},
        {"ps_3_0", "", "dcl vFace\n", {0x0200001F, 0x80000000, 0x900F1001}},
        {"ps_3_0", "", "dcl vPos.xy\n", {0x0200001F, 0x80000000, 0x90031000}},
        {"ps_3_0", kPsInputs, "texld r0, v0, s0\n", {0x03000042, 0x800F0000, 0x90E40000, 0xA0E40800}},
        {"ps_3_0", kPsInputs, "texldp_pp r1, v0, s0\n", {0x03010042, 0x802F0001, 0x90E40000, 0xA0E40800}},
        {"ps_3_0", kPsInputs, "texldb r0, v0, s0\n", {0x03020042, 0x800F0000, 0x90E40000, 0xA0E40800}},
        {"ps_3_0", kPsInputs, "texldl r0, v0, s0\n", {0x0300005F, 0x800F0000, 0x90E40000, 0xA0E40800}},
        {"ps_3_0", kPsInputs, "texldd r0, v0, s0, r1, r2\n",
         {0x0500005D, 0x800F0000, 0x90E40000, 0xA0E40800, 0x80E40001, 0x80E40002}},
        {"ps_3_0", "", "texkill r0\n", {0x01000041, 0x800F0000}},
        {"ps_3_0", kPsInputs, "texkill v0.xyz\n", {0x01000041, 0x90070000}},
        {"ps_3_0", "", "dsx r0, r1\n", {0x0200005B, 0x800F0000, 0x80E40001}},
        {"ps_3_0", "", "dsy_pp r0.xy, r1\n", {0x0200005C, 0x80230000, 0x80E40001}},
        {"ps_3_0", "", "cmp oC0, r1, c0, c1\n", {0x04000058, 0x800F0800, 0x80E40001, 0xA0E40000, 0xA0E40001}},
        {"ps_3_0", "", "dp2add r0.x, r1, c0, c1.x\n", {0x0400005A, 0x80010000, 0x80E40001, 0xA0E40000, 0xA0000001}},
        {"ps_3_0", "", "mov oDepth, c0.x\n", {0x02000001, 0x900F0800, 0xA0000000}},
        {"ps_3_0", "dcl vFace\ndcl vPos.xy\n", "add r0, vFace, vPos.xyxy\n",
         {0x03000002, 0x800F0000, 0x90E41001, 0x90441000}},
        {"ps_3_0", "dcl_texcoord v0\n", "loop aL, i0\nadd r0, r0, v0[aL]\nendloop\n",
         {0x0200001B, 0xF0E40800, 0xF0E40000, 0x04000002, 0x800F0000, 0x80E40000, 0x90E42000, 0xF0000800,
          0x0000001D}},
    };
    for (const OpcodeCase& c : cases)
    {
        const std::string header = std::string(c.model) + "\n" + c.prologue;
        // Assembling the header alone shows how many words the prologue takes, so the table needs
        // no count of its own. For an empty prologue this is an empty vector.
        const std::vector<uint32_t> prologue = Body(Assemble(header));
        const std::vector<uint32_t> words = Assemble(header + c.body);
        std::vector<uint32_t> body = Body(words);
        // Stops the test before the erase below could run past the end, which would happen if the
        // whole source failed to assemble and left the body empty.
        ASSERT_GE(body.size(), prologue.size()) << c.body;
        // The prologue stands before the body in the source, so its words are the first ones here
        // and can be cut from the front.
        body.erase(body.begin(), body.begin() + ptrdiff_t(prologue.size()));
        EXPECT_EQ(body, c.words) << c.body;
        // Read back: the same text, and the text assembles to the same words.
        const std::string text = Disassemble(words);
        // Holds only while the case is written in the printed form: a body with extra spaces or
        // another spelling of a number would give the right words and still fail here.
        EXPECT_EQ(text, header + c.body);
        EXPECT_EQ(Assemble(text), words) << c.body;
    }
}

// Goes through the numbers one by one, because the opcode table above uses just some of the usages
// and comparisons.
TEST(ShaderTokensTest, EveryUsageAndComparisonHasItsNumber)
{
    // The declaration usages, in the format's numbering: the usage token of dcl_NAME3 v1.
    const std::pair<const char*, uint32_t> usages[] = {
        {"position", 0}, {"blendweight", 1}, {"blendindices", 2}, {"normal", 3},      {"psize", 4},
        {"texcoord", 5}, {"tangent", 6},     {"binormal", 7},     {"tessfactor", 8},  {"positiont", 9},
        {"color", 10},   {"fog", 11},        {"depth", 12},       {"sample", 13},
    };
    for (const auto& [name, usage] : usages)
    {
        // The 3 appended to the name is the usage index, so "color" becomes dcl_color3 v1. An
        // index other than zero shows that it lands in its own bits and doesn't disturb the usage
        // number.
        const std::vector<uint32_t> body = Body(Assemble(std::string("vs_3_0\ndcl_") + name + "3 v1\n"));
        ASSERT_EQ(body.size(), 3u) << name;
        // A dcl is three words: the instruction, the usage token and the register. The usage token
        // has the index from bit 16 up and the usage in the low bits, so color, number 10, with
        // index 3 gives 0x8003000A.
        EXPECT_EQ(body[1], 0x80030000u | usage) << name;
    }
    // The comparisons, in the controls of if_comp (opcode 41).
    const std::pair<const char*, uint32_t> comparisons[] = {{"gt", 1}, {"eq", 2}, {"ge", 3},
                                                            {"lt", 4}, {"ne", 5}, {"le", 6}};
    for (const auto& [name, comparison] : comparisons)
    {
        // The endif is needed because an if left open is an error. It adds the fourth word of the
        // body, after the instruction and its two operands.
        const std::vector<uint32_t> body =
            Body(Assemble(std::string("vs_3_0\nif_") + name + " c0.x, c1.x\nendif\n"));
        ASSERT_EQ(body.size(), 4u) << name;
        // The comparison sits in the control bits from 16 up; the shift binds tighter than the |.
        // For "gt" this gives 0x02010029, for "le" 0x02060029.
        EXPECT_EQ(body[0], 0x02000029u | comparison << 16) << name;
    }
}

// Guards the table that pairs opcodes with names. Two entries that share an opcode and controls
// would make decoding ambiguous, and two that share a name and shape would do the same for
// assembling.
TEST(ShaderTokensTest, TheTableNamesEveryInstructionOnce)
{
    uint32_t count = 0;
    const platform::shader::OpcodeInfo* table = platform::shader::OpcodeTable(&count);
    for (uint32_t i = 0; i < count; ++i)
    {
        const platform::shader::OpcodeInfo& op = table[i];
        // Compares addresses, not contents. If two entries had the same opcode and controls, the
        // lookup could return just one of them and the check would fail for the other.
        EXPECT_EQ(platform::shader::FindOpcode(op.opcode, op.controls), &op) << op.name;
        // Compares each entry with the ones before it, so a pair is looked at once. A name may
        // appear twice as long as the shapes differ.
        for (uint32_t j = 0; j < i; ++j)
            EXPECT_FALSE(std::strcmp(table[j].name, op.name) == 0 && table[j].shape == op.shape) << op.name;
    }
    // Opcode 66 takes controls 0, 1 and 2, for texld, texldp and texldb. The lookup has to refuse
    // the next value instead of falling back to an entry with the same opcode.
    EXPECT_EQ(platform::shader::FindOpcode(66, 3), nullptr); // texld has three forms
    EXPECT_EQ(platform::shader::FindOpcode(80, 0), nullptr); // cnd is not a model-3 instruction
}

// A vertex and a pixel program that use every instruction, modifier, register type and
// declaration between them.
const char kVertexCorpus[] = "vs_3_0\n"
                             ".constant gOffsetXYZ float4 c0 1\n"
                             ".constant worldViewProj float4 c4 4\n"
                             ".constant gCount int4 i0 2\n"
                             ".constant gFlags bool b0 3\n"
                             ".constant VertexSampler sampler s0 1\n"
                             ".variant 3\n"
                             "def c20, 1, 0.5, -0.25, 4.2949673e+09\n"
                             "def c21, 0x7FC00001, 9.18340949e-41, -0, inf\n"
                             "defi i3, 65535, 0, -7, 2147483647\n"
                             "defb b5, false\n"
                             "dcl_position v0\n"
                             "dcl_normal v1.xyz\n"
                             "dcl_texcoord3 v2.xy\n"
                             "dcl_blendindices v3\n"
                             "dcl_tangent v4\n"
                             "dcl_binormal v5\n"
                             "dcl_psize v6.x\n"
                             "dcl_tessfactor v7\n"
                             "dcl_positiont v8\n"
                             "dcl_fog v9\n"
                             "dcl_depth v10\n"
                             "dcl_sample v11\n"
                             "dcl_position o0\n"
                             "dcl_color o1\n"
                             "dcl_texcoord o2.xy\n"
                             "dcl_2d s0\n"
                             "m4x4 o0, v0, c4\n"
                             "mova a0.xy, v3\n"
                             "mov r0, c8[a0.x]\n"
                             "add r1, r0, -c9[a0.y]_abs.zw\n"
                             "sub r2.xyz, r1_abs, -v1\n"
                             "mad_sat r3, r2.xyz, c20.x, -r1_abs\n"
                             "mul r3.xw, r3.wzyx, v4.w\n"
                             "dp3 r4.x, v1, v5\n"
                             "dp4 r4.y, r3, c20\n"
                             "rcp r4.z, r4.x\n"
                             "rsq r4.w, r4_abs.y\n"
                             "min r5, r4, c20.y\n"
                             "max r5, r5, -c20.y\n"
                             "slt r6, r5, v7\n"
                             "sge r6.y, r5, v8\n"
                             "exp r7.x, v9.x\n"
                             "log r7.y, v10.y\n"
                             "expp r7.z, v11.z\n"
                             "logp r7.w, v6.x\n"
                             "lit r8, r7\n"
                             "dst r9, r8, r7\n"
                             "lrp r10, c20.y, r9, r8\n"
                             "frc r11, r10\n"
                             "m4x3 r12.xyz, r11, c4\n"
                             "m3x4 r13, r12, c4\n"
                             "m3x3 r14.xyz, r13, c4\n"
                             "m3x2 r15.xy, r14, c4\n"
                             "pow r16.x, r15.x, c20.z\n"
                             "crs r17.xyz, r16, v1\n"
                             "sgn r18, r17, r30, r31\n"
                             "abs r19, r18\n"
                             "nrm r20.xyz, r19\n"
                             "sincos r21.xy, r20.x\n"
                             "texldl r22, v2, s0\n"
                             "setp_lt p0, r21, c20\n"
                             "(p0.x) mov r23, r22\n"
                             "(!p0) add r23.xy, r23, c21\n"
                             "loop aL, i0\n"
                             "add r24, r24, c10[aL]\n"
                             "breakp p0.z\n"
                             "break_ge r24.x, c20.w\n"
                             "endloop\n"
                             "rep i1\n"
                             "if b0\n"
                             "callnz l1, b1\n"
                             "else\n"
                             "callnz l2, !p0.w\n"
                             "endif\n"
                             "if_ne r24.y, c20.x\n"
                             "break\n"
                             "endif\n"
                             "if !p0.y\n"
                             "call l1\n"
                             "endif\n"
                             "endrep\n"
                             "mov o1, r24\n"
                             "mov o2.xy, v2\n"
                             "nop\n"
                             "ret\n"
                             "label l1\n"
                             "if_eq r0.x, c0.x\n"
                             "mov r25, c1\n"
                             "endif\n"
                             "ret\n"
                             "label l2\n"
                             "ret\n";

// Written in the disassembler's own spelling, since the round-trip test compares the whole text.
// That covers the order of suffixes, as in mul_sat_pp, and one space after each comma. The three
// samplers are declared as 2d, cube and volume, so each sampler type passes through text and back,
// and a new pixel-only instruction belongs here as well as in the opcode cases.
const char kPixelCorpus[] = "ps_3_0\n"
                            ".constant DiffuseSampler sampler s0 1\n"
                            ".constant CubeSampler sampler s1 1\n"
                            ".constant VolumeSampler sampler s2 1\n"
                            ".constant gTint float4 c0 1\n"
                            "def c1, 0, 1, 0.5, 2\n"
                            "dcl_texcoord v0.xy\n"
                            "dcl_texcoord1_centroid v1\n"
                            "dcl_color_pp v2\n"
                            "dcl vPos.xy\n"
                            "dcl vFace\n"
                            "dcl_2d s0\n"
                            "dcl_cube s1\n"
                            "dcl_volume s2\n"
                            "texld r0, v0, s0\n"
                            "texldp r1, v1, s0\n"
                            "texldb_pp r2, v1, s1\n"
                            "texldl r3, v1, s2\n"
                            "dsx r4, v0.xy\n"
                            "dsy_pp r5, v0\n"
                            "texldd r6, v0, s0, r4, r5\n"
                            "texkill r6\n"
                            "cmp r7, -r6, c1.x, c1.y\n"
                            "dp2add r8.x, r7, c1, c1.z\n"
                            "add r9, vPos.xyxy, vFace\n"
                            "mul_sat_pp r10, r9, v2\n"
                            "loop aL, i0\n"
                            "add r11, r11, v0[aL]\n"
                            "endloop\n"
                            "mov oC1, r10\n"
                            "mov oDepth, r8.x\n"
                            "mad oC0, r0, c0, r1\n";

// Two usages in distinct components of one output register, as vertex programs pack them.
TEST(ShaderAssemblerTest, AnOutputRegisterCarriesUsagesInDistinctComponents)
{
    // The masks xy and zw don't overlap, so the second dcl of o1 is accepted. With xy and yz the y
    // component would be claimed twice, and the error cases below expect that to be refused.
    const char* source = "vs_3_0\ndcl_texcoord3 o1.xy\ndcl_color1 o1.zw\nmov o1, c0\n";
    const std::vector<uint32_t> words = Assemble(source);
    ASSERT_FALSE(words.empty());
    EXPECT_EQ(Disassemble(words), source);
}

// Comparing words and not floats matters for the literals of the vertex program: 0x7FC00001 is a
// NaN, which never equals itself as a float, and -0 would compare equal to 0. The value
// 9.18340949e-41 has the bits 0x0000FFFF, the same as the end token, so it also checks that
// literals aren't taken for tokens.
TEST(ShaderAssemblerTest, EveryInstructionGoesThroughTextAndBackUnchanged)
{
    for (const char* source : {kVertexCorpus, kPixelCorpus})
    {
        const std::vector<uint32_t> words = Assemble(source);
        // Without this, a source that failed to assemble would go on to produce further failures
        // that say nothing new.
        ASSERT_FALSE(words.empty());
        const std::string text = Disassemble(words);
        EXPECT_EQ(text, source);
        const std::vector<uint32_t> again = Assemble(text);
        // The second pass runs on the text that was produced, not on the source, so the test still
        // tells whether the output is stable when the comparison with the source has failed.
        EXPECT_EQ(again, words);
        EXPECT_EQ(Disassemble(again), text);
    }
}

// Reads the assembled program through the runtime's own constant table reader, so the assembler's
// output is checked by code other than its counterpart, the disassembler.
TEST(ShaderAssemblerTest, TheTablesReadBackAsDeclared)
{
    const std::vector<uint32_t> words = Assemble(kVertexCorpus);
    platform::ShaderConstantTable* table = nullptr;
    ASSERT_EQ(platform::ReadShaderConstantTable(words.data(), uint32_t(words.size() * 4), 0, &table),
              platform::kGraphicsOk);
    struct Entry
    {
        const char* name;
        // The set numbers follow the type on the .constant line: bool is 0, int4 is 1, float4 is 2
        // and sampler is 3. The index is the register number alone, so c4 gives 4.
        uint32_t set, index, count;
    };
    // Has to stay in step with the .constant lines at the top of the vertex program, in the same
    // order, because entry i is compared with constant i.
    const Entry expected[] = {{"gOffsetXYZ", 2, 0, 1},
                              {"worldViewProj", 2, 4, 4},
                              {"gCount", 1, 0, 2},
                              {"gFlags", 0, 0, 3},
                              {"VertexSampler", 3, 0, 1}};
    // Fatal on purpose: the loop below indexes the expected entries by the table's count, and a
    // longer table would read past them.
    ASSERT_EQ(table->ConstantCount(), std::size(expected));
    for (uint32_t i = 0; i < table->ConstantCount(); ++i)
    {
        platform::ShaderConstantInfo info{};
        // Tells GetConstantDesc that there is room for one description. It is set again on each
        // pass because the call receives its address and may change it.
        uint32_t n = 1;
        table->GetConstantDesc(table->GetConstant(0, i), &info, &n);
        EXPECT_STREQ(info.name, expected[i].name);
        EXPECT_EQ(info.registerSet, expected[i].set) << expected[i].name;
        EXPECT_EQ(info.registerIndex, expected[i].index) << expected[i].name;
        EXPECT_EQ(info.registerCount, expected[i].count) << expected[i].name;
    }
    // The table isn't used after this point. The checks below read the variant block from the
    // words themselves.
    table->Release();
    // The variant block: a two-word comment after the table, "VARI" then the number.
    uint32_t bytes = 0;
    const uint8_t* variant = platform::shader::FindCommentBlock(words.data(), uint32_t(words.size() * 4),
                                                                platform::FourCC('V', 'A', 'R', 'I'), &bytes);
    ASSERT_NE(variant, nullptr);
    // The block is two words, the tag and the number. The size excludes the tag, and the pointer
    // is to the number that follows it, so 4 bytes remain.
    ASSERT_EQ(bytes, 4u);
    uint32_t value;
    // The block comes back as a byte pointer, and copying the bytes out avoids reading a uint32_t
    // through a cast pointer.
    std::memcpy(&value, variant, 4);
    EXPECT_EQ(value, 3u);
    // No constants: an empty table all the same, and no variant block.
    const std::vector<uint32_t> plain = Assemble("ps_3_0\nmov oC0, c0\n");
    // Two words for the version and comment tokens, ten for the empty table, three for the mov and
    // one for the end token.
    ASSERT_EQ(plain.size(), 2u + 10u + 3u + 1u);
    // The low half FFFE marks a comment and the upper half is its length, 0x000A, the ten table
    // words counted above.
    EXPECT_EQ(plain[1], 0x000AFFFEu);
    // The first word inside the table comment is its tag. The cut table in the refusal test
    // further down starts with the same word.
    EXPECT_EQ(plain[2], 0x42415443u);
    EXPECT_EQ(platform::shader::FindCommentBlock(plain.data(), uint32_t(plain.size() * 4),
                                                 platform::FourCC('V', 'A', 'R', 'I'), &bytes),
              nullptr);
}

struct ErrorCase
{
    const char* source;
    // Columns count characters from 1 and include leading spaces, so the model in "  ps_1_4" is at
    // column 3.
    uint32_t line, column;
    const char* expected; // a part of the message
};

// Each bad source has to give an exact place and leave no words behind, so the output vector can't
// be mistaken for a program.
TEST(ShaderAssemblerTest, ErrorsGiveTheirLineAndColumnAndWriteNothing)
{
    // The place is where the expected thing should have stood. In "add r0, c0" the missing operand
    // is reported at column 11, one past the last character, and in "mov r0.yx, c0" the bad mask
    // at column 8, just after the dot. A block never closed is reported at its opening line, while
    // a wrong closing instruction is reported where it stands and names the line of the open
    // block. A range that overlaps points at the register: A takes c0 and c1, so B at c1 fails at
    // column 20.
    const ErrorCase cases[] = {
        {"", 1, 1, "the model"},
        {"vs_2_0\nmov r0, c0\n", 1, 1, "vs_2_0 is an earlier model"},
        {"  ps_1_4\n", 1, 3, "ps_1_4 is an earlier model"},
        {"vs_3_0\nmvo r0, c0\n", 2, 1, "a known opcode, found \"mvo\""},
        {"vs_3_0\nmov r0, c0\n  texkill r0\n", 3, 3, "texkill is not one"},
        {"ps_3_0\nmova a0.x, c0\n", 2, 1, "mova is not one"},
        {"ps_3_0\nmov r0, c0[a0.x]\n", 2, 12, "ps_3_0 has no address register"},
        {"vs_3_0\nmov oC0, c0\n", 2, 5, "it has no such register"},
        {"vs_3_0\nmov r32, c0\n", 2, 5, "below 32"},
        {"ps_3_0\nmov r0, c224\n", 2, 9, "below 224"},
        {"vs_3_0\nmov c0, r0\n", 2, 5, "r# or o# as the destination"},
        {"ps_3_0\ndcl_2d s0\nadd r0, s0, c0\n", 3, 9, "a temp, input or constant register as a source"},
        {"vs_3_0\nmov r0, v0\n", 2, 9, "a declared input register"},
        {"vs_3_0\nmov o0, c0\n", 2, 5, "a declared output register"},
        {"vs_3_0\nmov r0.yx, c0\n", 2, 8, "a write mask"},
        {"vs_3_0\nmov r0.xx, c0\n", 2, 8, "a write mask"},
        {"vs_3_0\nmov r0.q, c0\n", 2, 8, "a write mask"},
        {"vs_3_0\nmov r0, c0.xyzwx\n", 2, 12, "a swizzle of one to four"},
        {"vs_3_0\nmov r0, c0.xq\n", 2, 12, "a swizzle of x, y, z and w"},
        {"ps_3_0\ndcl_texcoord v0\ntexld r0, v0, s1\n", 3, 15, "s1 has no dcl"},
        {"vs_3_0\n.constant A float4 c0 2\n.constant B float4 c1 1\n", 3, 20, "\"A\" holds them"},
        {"vs_3_0\n.constant A float4 c0 1\n.constant A float4 c1 1\n", 3, 11, "\"A\" is"},
        {"vs_3_0\n.constant A float4 s0 1\n", 2, 20, "c# register for a float4 constant"},
        {"vs_3_0\n.constant A float3 c0 1\n", 2, 13, "bool, int4, float4 or sampler"},
        {"vs_3_0\n.constant A float4 c255 2\n", 2, 25, "fits the vs_3_0 registers"},
        {"vs_3_0\n.constant A float4 c0 0\n", 2, 23, "a register count of 1 or more"},
        {"vs_3_0\n.colour 3\n", 2, 2, ".constant or .variant"},
        {"vs_3_0\n.variant 1\n.variant 2\n", 3, 2, "one .variant line only"},
        {".variant 1\nvs_3_0\n", 1, 1, "the model (vs_3_0 or ps_3_0) before any directive"},
        {"vs_3_0\nif b0\nmov r0, c0\n", 2, 1, "endif to close this if"},
        {"vs_3_0\nrep i0\nif b0\nendrep\n", 4, 1, "endif to close the if at line 3"},
        {"vs_3_0\nendif\n", 2, 1, "an opening instruction before endif"},
        {"vs_3_0\nif b0\nelse\nelse\nendif\n", 4, 1, "endif before else"},
        {"vs_3_0\nloop aL, i0\n", 2, 1, "endloop to close this loop"},
        {"vs_3_0\nbreak\n", 2, 1, "break inside a loop or rep"},
        {"vs_3_0\ncall l3\nret\n", 2, 6, "l3 has no label line"},
        {"vs_3_0\nmov r0, c0 c1\n", 2, 12, "the end of the line"},
        {"vs_3_0\nadd r0, c0\n", 2, 11, "\",\" and another operand of add"},
        {"vs_3_0\nmov_x2 r0, c0\n", 2, 1, "a modifier"},
        {"ps_3_0\nmov_centroid r0, c0\n", 2, 1, "a modifier"},
        {"ps_3_0\ndcl_texcoord v0\ndcl_2d s0\nloop aL, i0\ntexld r0, v0, s0[aL]\nendloop\n", 5, 15,
         "a sampler without modifiers or index"},
        {"vs_3_0\nmov r0, c2[aL]\n", 2, 12, "aL inside a loop"},
        {"vs_3_0\nsetp p0, r0, c0\n", 2, 1, "a comparison after setp"},
        {"vs_3_0\nif_gt_sat c0.x, c1.x\nendif\n", 2, 1, "no modifier on if"},
        {"vs_3_0\n(p0) dcl_position v0\n", 2, 1, "no predicate on a declaration"},
        {"vs_3_0\n(r0) mov r0, c0\n", 2, 2, "p0 as the predicate"},
        {"vs_3_0\nif p0.xy\nendif\n", 2, 6, "one component of p0"},
        {"vs_3_0\nmov r0, c0_bx2\n", 2, 11, "_abs or nothing"},
        {"vs_3_0\ndef c0, 1, 2, 3\n", 2, 16, "\",\" and a value"},
        {"vs_3_0\ndef c0, 1, 2, three, 4\n", 2, 15, "a number"},
        {"vs_3_0\ndefi i0, 1.5, 2, 3, 4\n", 2, 10, "an integer"},
        {"vs_3_0\ndefb b0, 1\n", 2, 10, "true or false"},
        {"vs_3_0\ndcl_texcoord16 v0\n", 2, 1, "a usage index from 0 to 15"},
        {"vs_3_0\ndcl_colour v0\n", 2, 1, "a declaration usage"},
        {"vs_3_0\ndcl_position v0\ndcl_normal v0\n", 3, 12, "a register not declared before"},
        {"vs_3_0\ndcl_texcoord3 o1.xy\ndcl_color1 o1.yz\n", 3, 12, "a register not declared before"},
        {"ps_3_0\ndcl s0\n", 2, 1, "dcl_2d, dcl_cube or dcl_volume"},
        {"vs_3_0\ndcl_texcoord_centroid o0\n", 2, 1, "_pp and _centroid on pixel inputs only"},
        {"ps_3_0\nmov r0, v[a0.x]\n", 2, 11, "ps_3_0 has no address register"},
        {"vs_3_0\ndcl_position v0\nmov r0, v0[a0.x]\n", 3, 9, "aL as the index of an input"},
        {"vs_3_0\nloop aL, i0\nmov r0[aL], c0\nendloop\n", 3, 5, "an index only on an output"},
        {"ps_3_0\ndcl_texcoord v0\ndcl_2d s0\ntexld oC0, v0, s0\n", 4, 7, "a temp register as the destination"},
    };
    for (const ErrorCase& c : cases)
    {
        // Starts out filled so that the empty check below proves the assembler clears the vector
        // on failure. An empty start would pass even if it were left untouched.
        std::vector<uint32_t> words{1, 2, 3};
        AssemblyError error;
        EXPECT_FALSE(AssembleShader(c.source, &words, &error)) << c.source;
        EXPECT_TRUE(words.empty()) << c.source;
        EXPECT_EQ(error.line, c.line) << c.source << ": " << error.expected;
        EXPECT_EQ(error.column, c.column) << c.source << ": " << error.expected;
        // Looks for a part of the message, so the wording around it can change without breaking
        // the case.
        EXPECT_NE(error.expected.find(c.expected), std::string::npos) << c.source << ": " << error.expected;
    }
    AssemblyError error{3, 7, "endif"};
    EXPECT_EQ(platform::shader::FormatAssemblyError(error), "line 3, column 7: expected endif");
}

// These streams are given as raw words, because the assembler refuses to write them. They cover
// damaged programs as well as well-formed tokens that the text has no way to express.
TEST(ShaderAssemblerTest, StreamsThatTheTextCannotStateAreRefused)
{
    struct Case
    {
        const char* what;
        std::vector<uint32_t> words;
        const char* reason;
    };
    // Each case bends one thing in a small program. For "length past the end", 0x05000001 claims
    // five words while two follow, so the end token is swallowed as an operand and no end is
    // found. In "comparison out of range" the controls are 7, and the comparisons run from 1 to 6.
    // In "register out of range", 0x20 is register 32, one past r31. In "length that disagrees", a
    // mov that needs two words claims three.
    const Case cases[] = {
        {"empty", {}, "no version token"},
        {"earlier vertex model", {0xFFFE0200, 0x0000FFFF}, "vs_2_0 is an earlier model"},
        {"earlier pixel model", {0xFFFF0104, 0x0000FFFF}, "ps_1_4 is an earlier model"},
        {"not a program", {0x12345678, 0x0000FFFF}, "not a vs_3_0 or ps_3_0 program"},
        {"no end token", {0xFFFE0300, 0x02000001, 0x800F0000, 0xA0E40000}, "no end token"},
        {"length past the end", {0xFFFE0300, 0x05000001, 0x800F0000, 0x0000FFFF}, "no end token"},
        {"unknown opcode", {0xFFFE0300, 0x00000050, 0x0000FFFF}, "unknown opcode 80"},
        {"pixel-only in a vertex program", {0xFFFE0300, 0x0100005B, 0x800F0000, 0x0000FFFF}, "dsx is not"},
        {"length that disagrees", {0xFFFE0300, 0x03000001, 0x800F0000, 0xA0E40000, 0xA0E40000, 0x0000FFFF},
         "length does not match"},
        {"short instruction", {0xFFFE0300, 0x01000002, 0x800F0000, 0x0000FFFF}, "too short"},
        {"parameter bit missing", {0xFFFE0300, 0x02000001, 0x000F0000, 0xA0E40000, 0x0000FFFF}, "not a destination"},
        {"empty mask", {0xFFFE0300, 0x02000001, 0x80000000, 0xA0E40000, 0x0000FFFF}, "empty write mask"},
        {"earlier source modifier", {0xFFFE0300, 0x02000001, 0x800F0000, 0xA2E40000, 0x0000FFFF},
         "source modifier 2"},
        {"bool literal", {0xFFFE0300, 0x0200002F, 0xE00F0800, 2, 0x0000FFFF}, "neither 0 nor 1"},
        {"comparison out of range", {0xFFFE0300, 0x02070029, 0xA0000000, 0xA0000001, 0x0000002B, 0x0000FFFF},
         "controls 7"},
        {"register out of range", {0xFFFE0300, 0x02000001, 0x800F0020, 0xA0E40000, 0x0000FFFF}, "out of range"},
        {"cut table", {0xFFFE0300, 0x0002FFFE, 0x42415443, 28, 0x0000FFFF}, "header does not read"},
        {"texture read into an output", {0xFFFF0300, 0x03000042, 0x800F0800, 0x90E40000, 0xA0E40800, 0x0000FFFF},
         "cannot be written here"},
    };
    for (const Case& c : cases)
    {
        // Filled beforehand, so the check below shows that a refusal clears the text.
        std::string text = "left over", reason;
        // In the "empty" case data() may be a null pointer with a length of 0, so the length has
        // to be looked at before the first word is read.
        EXPECT_FALSE(DisassembleShader(c.words.data(), uint32_t(c.words.size() * 4), &text, &reason)) << c.what;
        EXPECT_TRUE(text.empty()) << c.what;
        EXPECT_NE(reason.find(c.reason), std::string::npos) << c.what << ": " << reason;
    }
}

// ---- the walks over the stream

class ShaderWalkTest : public testing::Test
{
protected:
    // The configuration is reset before the system is created, so that settings left by an earlier
    // test in the same process can't change how this device behaves.
    void SetUp() override
    {
        platform::ResetSoftwareGraphicsConfig();
        system = platform::CreateGraphicsSystem(platform::kSdkVersion);
        ASSERT_NE(system, nullptr);
        // The braces zero the fields that aren't set below. The tests on this fixture create
        // shaders and draw nothing, so a small back buffer is enough.
        platform::GraphicsPresentParameters pp{};
        pp.backBufferWidth = 64;
        pp.backBufferHeight = 64;
        pp.backBufferFormat = 21;
        pp.windowed = 1;
        ASSERT_EQ(system->CreateDevice(0, 1, nullptr, 0x40, &pp, &device), platform::kGraphicsOk);
    }
    // Releases in the reverse order of creation, the device before the system that made it. The
    // log is cleared last, so the calls made during the test and the releases don't show up in a
    // later test.
    void TearDown() override
    {
        device->Release();
        system->Release();
        platform::ResetSoftwareGraphicsConfig();
        platform::ClearGraphicsCallLog();
    }
    // The program's words as the device keeps them (0 when it refuses the program).
    uint32_t DeviceWords(const std::vector<uint32_t>& words, bool pixel) const
    {
        // The device finds the end of the program by its own walk, which makes its stored size a
        // second opinion on ShaderBytecodeSize. The two create calls take the same arguments, so
        // `pixel` only picks between them; it has to match the version token of the words.
        platform::GraphicsShader* shader = nullptr;
        const uint32_t bytes = uint32_t(words.size() * 4);
        if ((pixel ? device->CreatePixelShader(words.data(), bytes, &shader)
                   : device->CreateVertexShader(words.data(), bytes, &shader)) != platform::kGraphicsOk)
            return 0;
        uint32_t size = 0;
        // With no buffer given, the call reports the size of the stored program in bytes and
        // copies nothing. Dividing by 4 below turns that into words.
        shader->GetFunction(nullptr, &size);
        // The size has already been copied to a local, so the shader can go at once and the
        // callers have nothing to release.
        shader->Release();
        return size / 4;
    }
    // Created anew by SetUp for each test and owned by the fixture. The tests use them without
    // releasing them.
    platform::GraphicsSystem* system = nullptr;
    platform::GraphicsDevice* device = nullptr;
};

// A walk that looked at each word on its own would stop at the first literal 0x0000FFFF. The
// length in the instruction token is what lets a walk step over the literals, and all three walks
// have to use it.
TEST_F(ShaderWalkTest, ALiteralEqualToTheEndTokenDoesNotEndTheProgram)
{
    // The 65535 of the defi and the first value of the def have the bits of the end token.
    // 0x0040FFFE has the form of a comment token 64 words long, which would carry a careless walk
    // far past the end of the program.
    const std::vector<uint32_t> words = Assemble("vs_3_0\n"
                                                 ".constant gOffsetXYZ float4 c0 1\n"
                                                 "defi i0, 65535, 0, 0, 0\n"
                                                 "def c1, 0x0000FFFF, 0x0040FFFE, 0, 0\n"
                                                 "mov r0, c0\n");
    const uint32_t bytes = uint32_t(words.size() * 4);
    EXPECT_EQ(platform::ShaderBytecodeSize(words.data(), bytes), bytes);
    // The byte count is an upper limit and not the program's length: with 64 bytes more the answer
    // is the same. The extra bytes lie past the vector, so the walk must stop at the end token and
    // not read on.
    EXPECT_EQ(platform::ShaderBytecodeSize(words.data(), bytes + 64), bytes);
    // One word less leaves out the end token, and 0 is the answer for a program without an end.
    EXPECT_EQ(platform::ShaderBytecodeSize(words.data(), bytes - 4), 0u);
    // The stored size includes the end token and the constant table, so it equals the full word
    // count.
    EXPECT_EQ(DeviceWords(words, false), words.size());
    std::string text, reason;
    EXPECT_TRUE(DisassembleShader(words.data(), bytes, &text, &reason)) << reason;

    // A literal that reads as a comment token in front of the table does not hide it.
    const std::vector<uint32_t> table = Assemble("ps_3_0\n.constant Tint float4 c3 1\n");
    // Version token, then def c0 with five words to follow: the register and four literals. The
    // first literal, 0x0002FFFE, has the form of a comment two words long, and the second has the
    // bits of the end token. A search for the table that didn't step over the def as a whole would
    // go wrong at either.
    std::vector<uint32_t> moved{0xFFFF0300u, 0x05000051u, 0xA00F0000u, 0x0002FFFEu, 0x0000FFFFu, 0, 0};
    // Skips the version token of the assembled program, as the vector already has one. What is
    // appended is the table's comment and the end token.
    moved.insert(moved.end(), table.begin() + 1, table.end());
    platform::ShaderConstantTable* constants = nullptr;
    EXPECT_EQ(platform::ReadShaderConstantTable(moved.data(), uint32_t(moved.size() * 4), 0, &constants),
              platform::kGraphicsOk);
    ASSERT_EQ(constants->ConstantCount(), 1u);
    constants->Release();
    EXPECT_EQ(DeviceWords(moved, true), moved.size());
}

// Generated programs reach combinations that the fixed cases don't. Each is checked whole, where
// the walks have to agree on the length, and then without its end token, where they all have to
// refuse it.
TEST_F(ShaderWalkTest, TheWalksAgreeOnGeneratedStreams)
{
    // Each stream: generated instructions (with literals that look like end and comment tokens)
    // around a comment block of a different length each time, up to 199 words of any content.
    const char* const lines[] = {"mov r0, c0",
                                 "add r1.xy, r0, -c1_abs.x",
                                 "defi i1, 65535, 65534, 0, 0",
                                 "def c9, 0x0000FFFF, 0xFFFE, 0x0001FFFE, 0",
                                 "mad_sat r2, r1, c2, r0",
                                 "sincos r4.xy, r0.x",
                                 "if_lt r0.x, c0.y\nmov r0, c1\nendif",
                                 "defb b0, true",
                                 "m4x4 r5, r0, c4",
                                 "(p0.y) mul r6, r0, c1",
                                 "setp_ne p0, r0, c1",
                                 "rep i0\nbreak_eq r0.x, c1.x\nendrep",
                                 "mov r3, c3[aL]"};
    // A fixed seed, and a generator whose output the standard defines, give the same numbers on
    // each run. The stream number printed on failure is then enough to find the program again.
    std::mt19937 random(228);
    for (uint32_t stream = 0; stream < 200; ++stream)
    {
        // Even streams are vertex programs and odd ones pixel programs, so both get comment
        // lengths spread over the whole range.
        const bool pixel = stream % 2 == 1;
        std::string source = pixel ? "ps_3_0\n" : "vs_3_0\n";
        source += ".constant A float4 c0 1\n";
        // Between 1 and 12 picks, since the remainder runs from 0 to 11. A pick may add several
        // lines, such as the if and rep blocks.
        const uint32_t count = 1 + random() % 12;
        for (uint32_t i = 0; i < count; ++i)
        {
            const std::string line = lines[random() % std::size(lines)];
            // aL is accepted only inside a loop, so a line that uses it gets a loop of its own.
            // The other lines need no setup: r#, c# and p0 can be read without a declaration.
            source += line.find("aL") != std::string::npos ? "loop aL, i0\n" + line + "\nendloop\n" : line + "\n";
        }
        // Kept out of the shared list because ps_3_0 has no address register, and a pixel program
        // with a0 would fail to assemble.
        if (!pixel)
            source += "mova a0.x, c0.x\nmov r7, c3[a0.x]\n";
        std::vector<uint32_t> words = Assemble(source);
        ASSERT_FALSE(words.empty()) << source;
        // The comment block goes right after the version token.
        std::vector<uint32_t> comment{platform::shader::MakeComment(stream)};
        for (uint32_t w = 0; w < stream; ++w)
        {
            // A quarter of the words have the bits of the end token, a quarter look like the start
            // of a three-word comment, and the rest are arbitrary. A walk that looks inside the
            // comment would almost surely be led astray.
            const uint32_t pick = random() % 4;
            comment.push_back(pick == 0 ? 0x0000FFFFu : pick == 1 ? 0x0003FFFEu : uint32_t(random()));
        }
        // Puts the block in front of the constant table, so finding the table means stepping over
        // a comment of this length first. The assembler has no syntax for such a block, which is
        // why it is added to the words.
        words.insert(words.begin() + 1, comment.begin(), comment.end());
        const uint32_t bytes = uint32_t(words.size() * 4);
        // Two words more than the program has are allowed, to check that the end token decides the
        // size and not the limit.
        EXPECT_EQ(platform::ShaderBytecodeSize(words.data(), bytes + 8), bytes) << stream;
        EXPECT_EQ(DeviceWords(words, pixel), words.size()) << stream;
        std::string text, reason;
        // Only success is checked here, not the text, since the inserted comment has no form in
        // the source language.
        EXPECT_TRUE(DisassembleShader(words.data(), bytes + 8, &text, &reason)) << stream << ": " << reason;
        // One word short of the end token: none of them finds the end.
        EXPECT_EQ(platform::ShaderBytecodeSize(words.data(), bytes - 4), 0u) << stream;
        // Removes the end token. `bytes` still holds the old length, so `bytes - 4` below is the
        // vector's size now, while DeviceWords works out its own from the shortened vector.
        words.pop_back();
        EXPECT_EQ(DeviceWords(words, pixel), 0u) << stream;
        EXPECT_FALSE(DisassembleShader(words.data(), bytes - 4, &text, &reason)) << stream;
    }
}
} // namespace
