#pragma once
#include <cstdint>
#include <cstring>

// The shader-model-3 token format of the renderer's vertex and pixel programs, as one table that
// the stream walk, the disassembler and the assembler share. A program is a version token, then
// comment blocks and instructions, then the end token. Every instruction token states how many
// tokens follow it, so the walk steps over literals and parameters without reading them: a
// literal that happens to equal the end token cannot end the program early.
namespace platform::shader
{
constexpr uint32_t kVertexVersion3 = 0xFFFE0300u;
constexpr uint32_t kPixelVersion3 = 0xFFFF0300u;
constexpr uint32_t kEndToken = 0x0000FFFFu;
constexpr uint32_t kCommentOpcode = 0xFFFEu;
constexpr uint32_t kLongestComment = 0x7FFFu;
constexpr uint32_t kLongestInstruction = 15;

// Comment tags this game's programs carry.
constexpr uint32_t kConstantTableTag = 0x42415443u; // "CTAB"
constexpr uint32_t kVariantTag = 0x49524156u;       // "VARI"

// ---- instruction token
inline uint32_t Opcode(uint32_t token) { return token & 0xFFFFu; }
inline uint32_t Controls(uint32_t token) { return (token >> 16) & 0xFFu; }
inline uint32_t InstructionLength(uint32_t token) { return (token >> 24) & 0xFu; }
inline bool IsPredicated(uint32_t token) { return (token >> 28) & 1u; }
inline bool IsComment(uint32_t token) { return Opcode(token) == kCommentOpcode; }
inline uint32_t CommentLength(uint32_t token) { return (token >> 16) & kLongestComment; }
constexpr uint32_t kPredicatedBit = 1u << 28;
inline uint32_t MakeInstruction(uint32_t opcode, uint32_t controls, uint32_t length, bool predicated)
{
    return opcode | controls << 16 | length << 24 | (predicated ? kPredicatedBit : 0u);
}
inline uint32_t MakeComment(uint32_t length) { return kCommentOpcode | length << 16; }

// Comparison controls of if_comp, break_comp and setp.
enum Comparison : uint8_t
{
    kCompareGt = 1,
    kCompareEq = 2,
    kCompareGe = 3,
    kCompareLt = 4,
    kCompareNe = 5,
    kCompareLe = 6,
};
// texld controls.
constexpr uint32_t kTexldProject = 1, kTexldBias = 2;

// ---- parameter tokens
enum RegisterType : uint8_t
{
    kRegTemp = 0,
    kRegInput = 1,
    kRegConst = 2,
    kRegAddress = 3,
    kRegRasterOut = 4,
    kRegAttributeOut = 5,
    kRegOutput = 6,
    kRegConstInt = 7,
    kRegColourOut = 8,
    kRegDepthOut = 9,
    kRegSampler = 10,
    kRegConst2 = 11,
    kRegConst3 = 12,
    kRegConst4 = 13,
    kRegConstBool = 14,
    kRegLoop = 15,
    kRegTempFloat16 = 16,
    kRegMisc = 17,
    kRegLabel = 18,
    kRegPredicate = 19,
    kRegisterTypes = 20,
};
// Numbers of the two misc registers of pixel programs.
constexpr uint32_t kMiscPosition = 0, kMiscFace = 1;

enum SourceModifier : uint8_t
{
    kSrcNone = 0,
    kSrcNegate = 1,
    kSrcAbs = 11,
    kSrcAbsNegate = 12,
    kSrcNot = 13,
};
// Result modifiers of a destination.
constexpr uint32_t kDstSaturate = 1, kDstPartialPrecision = 2, kDstCentroid = 4;
constexpr uint32_t kIdentitySwizzle = 0xE4;
constexpr uint32_t kParameterBit = 0x80000000u;
constexpr uint32_t kRelativeBit = 1u << 13;

inline uint32_t RegisterTypeOf(uint32_t p) { return ((p >> 28) & 7u) | ((p >> 8) & 0x18u); }
inline uint32_t RegisterNumber(uint32_t p) { return p & 0x7FFu; }
inline bool IsRelative(uint32_t p) { return (p & kRelativeBit) != 0; }
inline uint32_t WriteMask(uint32_t p) { return (p >> 16) & 0xFu; }
inline uint32_t ResultModifiers(uint32_t p) { return (p >> 20) & 0xFu; }
inline uint32_t ResultShift(uint32_t p) { return (p >> 24) & 0xFu; }
inline uint32_t SwizzleOf(uint32_t p) { return (p >> 16) & 0xFFu; }
inline uint32_t SourceModifierOf(uint32_t p) { return (p >> 24) & 0xFu; }
inline uint32_t MakeRegister(uint32_t type, uint32_t number)
{
    return kParameterBit | (type & 7u) << 28 | (type & 0x18u) << 8 | (number & 0x7FFu);
}
inline uint32_t MakeDestination(uint32_t type, uint32_t number, uint32_t mask, uint32_t modifiers)
{
    return MakeRegister(type, number) | mask << 16 | modifiers << 20;
}
inline uint32_t MakeSource(uint32_t type, uint32_t number, uint32_t swizzle, uint32_t modifier)
{
    return MakeRegister(type, number) | swizzle << 16 | modifier << 24;
}

// ---- declarations
enum DeclUsage : uint8_t
{
    kUsagePosition = 0,
    kUsageBlendWeight = 1,
    kUsageBlendIndices = 2,
    kUsageNormal = 3,
    kUsagePointSize = 4,
    kUsageTexcoord = 5,
    kUsageTangent = 6,
    kUsageBinormal = 7,
    kUsageTessFactor = 8,
    kUsagePositionT = 9,
    kUsageColour = 10,
    kUsageFog = 11,
    kUsageDepth = 12,
    kUsageSample = 13,
    kDeclUsages = 14,
};
enum TextureType : uint8_t
{
    kTexture2D = 2,
    kTextureCube = 3,
    kTextureVolume = 4,
};
// The token after dcl: usage and index for inputs and outputs, the texture type for samplers.
inline uint32_t MakeUsageToken(uint32_t usage, uint32_t index) { return kParameterBit | usage | index << 16; }
inline uint32_t MakeSamplerToken(uint32_t textureType) { return kParameterBit | textureType << 27; }
inline uint32_t UsageOf(uint32_t token) { return token & 0x1Fu; }
inline uint32_t UsageIndexOf(uint32_t token) { return (token >> 16) & 0xFu; }
inline uint32_t TextureTypeOf(uint32_t token) { return (token >> 27) & 0xFu; }

// ---- the opcode table
enum OpcodeNumber : uint16_t
{
    kOpNop = 0,
    kOpMov = 1,
    kOpAdd = 2,
    kOpSub = 3,
    kOpMad = 4,
    kOpMul = 5,
    kOpRcp = 6,
    kOpRsq = 7,
    kOpDp3 = 8,
    kOpDp4 = 9,
    kOpMin = 10,
    kOpMax = 11,
    kOpSlt = 12,
    kOpSge = 13,
    kOpExp = 14,
    kOpLog = 15,
    kOpLit = 16,
    kOpDst = 17,
    kOpLrp = 18,
    kOpFrc = 19,
    kOpM4x4 = 20,
    kOpM4x3 = 21,
    kOpM3x4 = 22,
    kOpM3x3 = 23,
    kOpM3x2 = 24,
    kOpCall = 25,
    kOpCallNz = 26,
    kOpLoop = 27,
    kOpRet = 28,
    kOpEndLoop = 29,
    kOpLabel = 30,
    kOpDcl = 31,
    kOpPow = 32,
    kOpCrs = 33,
    kOpSgn = 34,
    kOpAbs = 35,
    kOpNrm = 36,
    kOpSinCos = 37,
    kOpRep = 38,
    kOpEndRep = 39,
    kOpIf = 40,
    kOpIfC = 41,
    kOpElse = 42,
    kOpEndIf = 43,
    kOpBreak = 44,
    kOpBreakC = 45,
    kOpMova = 46,
    kOpDefB = 47,
    kOpDefI = 48,
    kOpTexKill = 65,
    kOpTex = 66,
    kOpExpp = 78,
    kOpLogp = 79,
    kOpDef = 81,
    kOpCmp = 88,
    kOpDp2Add = 90,
    kOpDsx = 91,
    kOpDsy = 92,
    kOpTexLdd = 93,
    kOpSetp = 94,
    kOpTexLdl = 95,
    kOpBreakP = 96,
};

// What each operand position takes.
enum OperandKind : char
{
    kOperandDst = 'd',       // a writable register with a mask and result modifiers
    kOperandSrc = 's',       // a readable float register with swizzle and modifier
    kOperandSampler = 'S',   // s#
    kOperandCondition = 'b', // b#, or p0 with a one-component swizzle and an optional "!"
    kOperandPredicate = 'q', // p0 with a one-component swizzle and an optional "!"
    kOperandLabel = 'l',     // l#
    kOperandLoop = 'L',      // aL
    kOperandInteger = 'i',   // i#
    kOperandPredicateDst = 'P',
    kOperandAddressDst = 'a', // a0
    kOperandKill = 'k',       // texkill's register, encoded as a destination
};

constexpr uint8_t kModelVertex = 1, kModelPixel = 2, kModelBoth = 3;

enum class OpcodeShape : uint8_t
{
    Plain,      // the operands of `operands`
    Comparison, // the same with a comparison in the controls (if_gt, break_lt, setp_ge)
    Declaration,
    DefineFloat,
    DefineInt,
    DefineBool,
};

struct OpcodeInfo
{
    uint16_t opcode;
    uint8_t controls; // texld's form (0, project, bias); 0 elsewhere
    const char* name;
    const char* operands; // OperandKind letters, in token order
    uint8_t models;
    OpcodeShape shape;
    // Opens (1), continues (2: else) or closes (3) a block; 0 for the rest.
    uint8_t block;
    // The opcode that closes the block this one opens.
    uint16_t closer;
};

const OpcodeInfo* OpcodeTable(uint32_t* count);
// The entry of an instruction token (its opcode and, for texld, its form); null when none.
const OpcodeInfo* FindOpcode(uint32_t opcode, uint32_t controls);
// The entry named so (without modifiers or comparison suffix); null when none.
const OpcodeInfo* FindOpcodeByName(const char* name, size_t length);

const char* ComparisonName(uint32_t comparison); // "gt" ... or null
const char* UsageName(uint32_t usage);           // "position" ... or null
const char* TextureTypeName(uint32_t type);      // "2d", "cube", "volume" or null

// How a register type is written and how many of it a model has (0: not in that model).
struct RegisterInfo
{
    const char* prefix; // "r", "v", "c", ...; the misc registers and oDepth are named alone
    uint16_t vertexCount;
    uint16_t pixelCount;
};
const RegisterInfo& RegisterTypeInfo(uint32_t type);

// ---- the walk
enum class TokenBlock : uint8_t
{
    Comment,
    Instruction,
};

inline uint32_t ReadWord(const void* code, uint32_t index)
{
    uint32_t v;
    std::memcpy(&v, static_cast<const uint8_t*>(code) + size_t(index) * 4, 4);
    return v;
}

// Steps through the program after its version token, calling visit(kind, index, length) for
// each comment block and instruction (index of its first token, tokens after it); visit answers
// false to stop. Answers the words up to and including the end token, or 0 when the stream
// ends (or a block runs past `bytes`) before it, or the visitor stopped.
template <class Visit> uint32_t WalkShaderTokens(const void* code, uint32_t bytes, Visit&& visit)
{
    if (code == nullptr)
        return 0;
    const uint32_t words = bytes / 4;
    uint32_t i = 1;
    while (i < words)
    {
        const uint32_t token = ReadWord(code, i);
        if (token == kEndToken)
            return i + 1;
        const bool comment = IsComment(token);
        const uint32_t length = comment ? CommentLength(token) : InstructionLength(token);
        if (uint64_t(i) + 1 + length > words)
            return 0;
        if (!visit(comment ? TokenBlock::Comment : TokenBlock::Instruction, i, length))
            return 0;
        i += 1 + length;
    }
    return 0;
}

// Words of the program through its end token, or 0 when it has none within `bytes`.
inline uint32_t ShaderTokenWords(const void* code, uint32_t bytes)
{
    return WalkShaderTokens(code, bytes, [](TokenBlock, uint32_t, uint32_t) { return true; });
}

// The words of the first comment block whose first word is `tag` (the tag excluded), or null.
const uint8_t* FindCommentBlock(const void* code, uint32_t bytes, uint32_t tag, uint32_t* blockBytes);
} // namespace platform::shader
