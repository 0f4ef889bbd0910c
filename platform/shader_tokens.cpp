/*
 * Holds the fixed tables that describe shader instructions, comparisons, declaration usages and
 * registers, and answers lookups by number or by name. Numeric lookups for comparisons, usages and
 * registers index straight into their arrays, so row order is part of the data, while opcodes are
 * found by a linear scan. The lookups hand out pointers or references to static data that callers
 * must not free. FindCommentBlock is separate from the tables: it walks a token stream and returns
 * a pointer into the caller's own bytecode.
 */
#include "platform/shader_tokens.h"

#include <iterator>

namespace platform::shader
{
namespace
{
// Short aliases that keep the rows below on one line; they fill the column saying which of the two
// shader models accepts the instruction.
constexpr uint8_t kOnlyVs = kModelVertex, kOnlyPs = kModelPixel, kVsPs = kModelBoth;
constexpr OpcodeShape kPlainShape = OpcodeShape::Plain, kCompareShape = OpcodeShape::Comparison;

// Every instruction of vs_3_0 and ps_3_0. Block: 1 opens, 2 continues, 3 closes.
const OpcodeInfo kShaderOpcodes[] = {
    {kOpNop, 0, "nop", "", kVsPs, kPlainShape, 0, 0},
    {kOpMov, 0, "mov", "ds", kVsPs, kPlainShape, 0, 0},
    {kOpAdd, 0, "add", "dss", kVsPs, kPlainShape, 0, 0},
    {kOpSub, 0, "sub", "dss", kVsPs, kPlainShape, 0, 0},
    {kOpMad, 0, "mad", "dsss", kVsPs, kPlainShape, 0, 0},
    {kOpMul, 0, "mul", "dss", kVsPs, kPlainShape, 0, 0},
    {kOpRcp, 0, "rcp", "ds", kVsPs, kPlainShape, 0, 0},
    {kOpRsq, 0, "rsq", "ds", kVsPs, kPlainShape, 0, 0},
    {kOpDp3, 0, "dp3", "dss", kVsPs, kPlainShape, 0, 0},
    {kOpDp4, 0, "dp4", "dss", kVsPs, kPlainShape, 0, 0},
    {kOpMin, 0, "min", "dss", kVsPs, kPlainShape, 0, 0},
    {kOpMax, 0, "max", "dss", kVsPs, kPlainShape, 0, 0},
    {kOpSlt, 0, "slt", "dss", kOnlyVs, kPlainShape, 0, 0},
    {kOpSge, 0, "sge", "dss", kOnlyVs, kPlainShape, 0, 0},
    {kOpExp, 0, "exp", "ds", kVsPs, kPlainShape, 0, 0},
    {kOpLog, 0, "log", "ds", kVsPs, kPlainShape, 0, 0},
    {kOpLit, 0, "lit", "ds", kOnlyVs, kPlainShape, 0, 0},
    {kOpDst, 0, "dst", "dss", kOnlyVs, kPlainShape, 0, 0},
    {kOpLrp, 0, "lrp", "dsss", kVsPs, kPlainShape, 0, 0},
    {kOpFrc, 0, "frc", "ds", kVsPs, kPlainShape, 0, 0},
    {kOpM4x4, 0, "m4x4", "dss", kVsPs, kPlainShape, 0, 0},
    {kOpM4x3, 0, "m4x3", "dss", kVsPs, kPlainShape, 0, 0},
    {kOpM3x4, 0, "m3x4", "dss", kVsPs, kPlainShape, 0, 0},
    {kOpM3x3, 0, "m3x3", "dss", kVsPs, kPlainShape, 0, 0},
    {kOpM3x2, 0, "m3x2", "dss", kVsPs, kPlainShape, 0, 0},
    {kOpCall, 0, "call", "l", kVsPs, kPlainShape, 0, 0},
    {kOpCallNz, 0, "callnz", "lb", kVsPs, kPlainShape, 0, 0},
    {kOpLoop, 0, "loop", "Li", kVsPs, kPlainShape, 1, kOpEndLoop},
    {kOpRet, 0, "ret", "", kVsPs, kPlainShape, 0, 0},
    {kOpEndLoop, 0, "endloop", "", kVsPs, kPlainShape, 3, 0},
    {kOpLabel, 0, "label", "l", kVsPs, kPlainShape, 0, 0},
    {kOpDcl, 0, "dcl", "", kVsPs, OpcodeShape::Declaration, 0, 0},
    {kOpPow, 0, "pow", "dss", kVsPs, kPlainShape, 0, 0},
    {kOpCrs, 0, "crs", "dss", kVsPs, kPlainShape, 0, 0},
    {kOpSgn, 0, "sgn", "dsss", kOnlyVs, kPlainShape, 0, 0},
    {kOpAbs, 0, "abs", "ds", kVsPs, kPlainShape, 0, 0},
    {kOpNrm, 0, "nrm", "ds", kVsPs, kPlainShape, 0, 0},
    {kOpSinCos, 0, "sincos", "ds", kVsPs, kPlainShape, 0, 0},
    {kOpRep, 0, "rep", "i", kVsPs, kPlainShape, 1, kOpEndRep},
    {kOpEndRep, 0, "endrep", "", kVsPs, kPlainShape, 3, 0},
    {kOpIf, 0, "if", "b", kVsPs, kPlainShape, 1, kOpEndIf},
    {kOpIfC, 0, "if", "ss", kVsPs, kCompareShape, 1, kOpEndIf},
    {kOpElse, 0, "else", "", kVsPs, kPlainShape, 2, 0},
    {kOpEndIf, 0, "endif", "", kVsPs, kPlainShape, 3, 0},
    {kOpBreak, 0, "break", "", kVsPs, kPlainShape, 0, 0},
    {kOpBreakC, 0, "break", "ss", kVsPs, kCompareShape, 0, 0},
    {kOpMova, 0, "mova", "as", kOnlyVs, kPlainShape, 0, 0},
    {kOpDefB, 0, "defb", "", kVsPs, OpcodeShape::DefineBool, 0, 0},
    {kOpDefI, 0, "defi", "", kVsPs, OpcodeShape::DefineInt, 0, 0},
    {kOpTexKill, 0, "texkill", "k", kOnlyPs, kPlainShape, 0, 0},
    {kOpTex, 0, "texld", "dsS", kOnlyPs, kPlainShape, 0, 0},
    {kOpTex, kTexldProject, "texldp", "dsS", kOnlyPs, kPlainShape, 0, 0},
    {kOpTex, kTexldBias, "texldb", "dsS", kOnlyPs, kPlainShape, 0, 0},
    {kOpExpp, 0, "expp", "ds", kOnlyVs, kPlainShape, 0, 0},
    {kOpLogp, 0, "logp", "ds", kOnlyVs, kPlainShape, 0, 0},
    {kOpDef, 0, "def", "", kVsPs, OpcodeShape::DefineFloat, 0, 0},
    {kOpCmp, 0, "cmp", "dsss", kOnlyPs, kPlainShape, 0, 0},
    {kOpDp2Add, 0, "dp2add", "dsss", kOnlyPs, kPlainShape, 0, 0},
    {kOpDsx, 0, "dsx", "ds", kOnlyPs, kPlainShape, 0, 0},
    {kOpDsy, 0, "dsy", "ds", kOnlyPs, kPlainShape, 0, 0},
    {kOpTexLdd, 0, "texldd", "dsSss", kOnlyPs, kPlainShape, 0, 0},
    {kOpSetp, 0, "setp", "Pss", kVsPs, kCompareShape, 0, 0},
    {kOpTexLdl, 0, "texldl", "dsS", kVsPs, kPlainShape, 0, 0},
    {kOpBreakP, 0, "breakp", "q", kVsPs, kPlainShape, 0, 0},
};

// Indexed by the comparison number, so the order must stay: 1 is "gt" and 6 is "le". Slot 0 is
// null because it names no comparison, which gives it the same answer as an out-of-range number.
const char* const kShaderComparisons[] = {nullptr, "gt", "eq", "ge", "lt", "ne", "le"};
// Also indexed directly, by usage number: 0 is "position" and 5 is "texcoord". Inserting a name in
// the middle would rename every usage after it.
const char* const kShaderUsages[kDeclUsages] = {"position", "blendweight", "blendindices", "normal", "psize",
                                          "texcoord", "tangent",     "binormal",     "tessfactor",
                                          "positiont", "color",      "fog",          "depth",
                                          "sample"};

// Register files of the two models; 0 where a model has none of that type.
const RegisterInfo kShaderRegisters[kRegisterTypes] = {
    {"r", 32, 32},      // temp
    {"v", 16, 10},      // input
    {"c", 256, 224},    // float constant
    {"a", 1, 0},        // address
    {nullptr, 0, 0},    // raster out (earlier models)
    {nullptr, 0, 0},    // attribute out (earlier models)
    {"o", 12, 0},       // output
    {"i", 16, 16},      // integer constant
    {"oC", 0, 4},       // colour out
    {"oDepth", 0, 1},   // depth out
    {"s", 4, 16},       // sampler
    {nullptr, 0, 0},    // constant banks above 2048
    {nullptr, 0, 0},
    {nullptr, 0, 0},
    {"b", 16, 16},      // bool constant
    {"aL", 1, 1},       // loop counter
    {nullptr, 0, 0},    // half temp (earlier models)
    {nullptr, 0, 2},    // vPos, vFace
    {"l", 2048, 2048},  // label
    {"p", 1, 1},        // predicate
};
} // namespace

// The count is of rows, not of distinct opcodes: kOpTex takes three rows, one for each controls
// value it is known by.
const OpcodeInfo* OpcodeTable(uint32_t* count)
{
    *count = uint32_t(std::size(kShaderOpcodes));
    return kShaderOpcodes;
}

const OpcodeInfo* FindOpcode(uint32_t opcode, uint32_t controls)
{
    // Controls decide the match only for kOpTex, where they separate "texld", "texldp" and
    // "texldb"; a kOpTex with some other controls value finds nothing. Every other row stores 0
    // there and matches on the opcode alone, whatever controls the caller passes.
    for (const OpcodeInfo& o : kShaderOpcodes)
        if (o.opcode == opcode && (opcode != kOpTex || o.controls == controls))
            return &o;
    return nullptr;
}

const OpcodeInfo* FindOpcodeByName(const char* name, size_t length)
{
    // The name need not be null-terminated, since length bounds it; comparing lengths first also
    // keeps memcmp inside the table's string and stops "tex" from matching "texld". The first row
    // wins, so "if" yields kOpIf and "break" yields kOpBreak, never the comparison forms kOpIfC
    // and kOpBreakC that share those names.
    for (const OpcodeInfo& o : kShaderOpcodes)
        if (std::strlen(o.name) == length && std::memcmp(o.name, name, length) == 0)
            return &o;
    return nullptr;
}

const char* ComparisonName(uint32_t comparison)
{
    return comparison < std::size(kShaderComparisons) ? kShaderComparisons[comparison] : nullptr;
}

const char* UsageName(uint32_t usage)
{
    return usage < kDeclUsages ? kShaderUsages[usage] : nullptr;
}

const char* TextureTypeName(uint32_t type)
{
    switch (type)
    {
    case kTexture2D:
        return "2d";
    case kTextureCube:
        return "cube";
    case kTextureVolume:
        return "volume";
    default:
        return nullptr;
    }
}

const RegisterInfo& RegisterTypeInfo(uint32_t type)
{
    // Static because the function returns a reference, which must stay valid after the call. An
    // out-of-range type thus looks like an empty row, with a null name and both limits 0. A null
    // name alone does not mean there are no registers: the vPos and vFace row has no name but
    // allows two in the second model.
    static const RegisterInfo none{nullptr, 0, 0};
    return type < kRegisterTypes ? kShaderRegisters[type] : none;
}

// Writes blockBytes only on a match, so the caller should set it beforehand if it reads it after a
// null result.
const uint8_t* FindCommentBlock(const void* code, uint32_t bytes, uint32_t tag, uint32_t* blockBytes)
{
    const uint8_t* found = nullptr;
    WalkShaderTokens(code, bytes, [&](TokenBlock kind, uint32_t at, uint32_t length) {
        // An empty comment has no tag word; the length test keeps the next word from being taken
        // for one, and keeps length - 1 below from wrapping.
        if (kind == TokenBlock::Comment && length >= 1 && ReadWord(code, at + 1) == tag)
        {
            // Positions and lengths count 4-byte words, and the tag is left out of the result. For
            // a comment token at word 1 with length 10, the tag is word 2, the data starts at word
            // 3 (byte 12) and blockBytes is 36.
            found = static_cast<const uint8_t*>(code) + size_t(at + 2) * 4;
            *blockBytes = (length - 1) * 4;
            return false;
        }
        return true;
    });
    return found;
}
} // namespace platform::shader
