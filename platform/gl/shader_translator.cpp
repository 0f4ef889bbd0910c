/*
 * Turns a vs_3_0 or ps_3_0 token stream into GLSL 3.30 text. TranslateShader walks the stream
 * twice: the first pass gathers declarations, definitions and labels, the second writes
 * statements, and a last step wraps those in the uniforms, register variables and entry point they
 * turned out to need. Input that cannot be translated is reported through the result's failure
 * fields. Vertex text calls a dov_WriteOutputs that it only declares; VertexGlslFor appends the
 * body to suit one pixel shader's inputs. The alpha test goes into pixel text as one unbroken
 * string, so that PixelGlslWithoutAlphaTest can find it and cut it out.
 */
#include "platform/gl/shader_translator.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <map>

#include "platform/shader_tokens.h"

namespace
{
// The fixed-function alpha test, run on the first colour output before the outputs are written.
const char* const kAlphaTestText =
    "  {\n    int f = int(dov_AlphaTest.x);\n"
    "    int a = int(clamp(dov_oC[0].a, 0.0, 1.0) * 255.0 + 0.5), r = int(dov_AlphaTest.y * 255.0 + 0.5);\n"
    "    bool pass = f == 1 ? false : f == 2 ? a < r : f == 3 ? a == r : f == 4 ? a <= r : f == 5 ? a > r\n"
    "              : f == 6 ? a != r : f == 7 ? a >= r : true;\n"
    "    if (!pass) discard;\n  }\n";
} // namespace

namespace platform::gl
{
namespace
{
using namespace platform::shader;

// Stands in a Failure that belongs to no single instruction, such as a wrong version token or a
// block still open at the end.
constexpr uint32_t kNoOpcode = 0xFFFFFFFFu;
// Blocks (if, loop, rep) open at once; deeper streams are refused rather than handed to a driver
// that may not take them.
constexpr uint32_t kDeepestNesting = 24;
// Upper bound for the clamp on loop and rep counts. A count taken from a uniform is unknown here,
// so the clamp is written into the GLSL: 300 runs 255 times and -1 runs none.
constexpr uint32_t kLongestLoop = 255;

// Thrown by Translator::Fail from any depth of parsing and caught in Run, which copies it into the
// result. The offset counts 32-bit words from the start of the stream, not bytes.
struct Failure
{
    uint32_t opcode;
    uint32_t offset;
    std::string why;
};

// Helpers every translated program carries: the device's answers where GLSL leaves a value
// open or differs.
const char* const kPrelude = R"(float dov_Inf() { return uintBitsToFloat(0x7F800000u); }
vec4 dov_rcp(float x) { return vec4(x == 0.0 ? dov_Inf() : 1.0 / x); }
vec4 dov_rsq(float x) { return vec4(x == 0.0 ? dov_Inf() : inversesqrt(abs(x))); }
vec4 dov_exp(float x) { return vec4(exp2(x)); }
vec4 dov_log(float x) { return vec4(x == 0.0 ? -dov_Inf() : log2(abs(x))); }
vec4 dov_pow(float x, float y)
{
    float a = abs(x);
    if (a == 0.0)
        return vec4(y > 0.0 ? 0.0 : y == 0.0 ? 1.0 : dov_Inf());
    return vec4(pow(a, y));
}
vec4 dov_lit(vec4 s)
{
    float p = clamp(s.w, -127.9961, 127.9961);
    return vec4(1.0, max(s.x, 0.0), s.x > 0.0 && s.y > 0.0 ? pow(s.y, p) : 0.0, 1.0);
}
vec4 dov_nrm(vec4 s)
{
    float f = dov_rsq(dot(s.xyz, s.xyz)).x;
    return s * f;
}
ivec4 dov_round(vec4 x) { return ivec4(sign(x) * floor(abs(x) + 0.5)); }
)";

// Only the low two bits count, so callers can pass a swizzle shifted down without masking it
// first.
const char* Component(uint32_t c)
{
    static const char* const kNames[4] = {"x", "y", "z", "w"};
    return kNames[c & 3u];
}

// "(e).c": one component of an expression.
std::string Component(const std::string& e, const char* c)
{
    std::string s;
    s.reserve(e.size() + 4);
    s += '(';
    s += e;
    s += ").";
    s += c;
    return s;
}

// Bit 0 is x and bit 3 is w, so 0x5 gives "xz". A mask of zero gives an empty string, which is no
// valid GLSL selector.
std::string MaskText(uint32_t mask)
{
    std::string s;
    for (uint32_t c = 0; c < 4; ++c)
        if (mask & (1u << c))
            s += Component(c);
    return s;
}

// Two bits for each component, lowest first. For 0x1B the pairs read 3, 2, 1, 0, which gives
// "wzyx".
std::string SwizzleText(uint32_t swizzle)
{
    std::string s;
    for (uint32_t c = 0; c < 4; ++c)
        s += Component(swizzle >> (2 * c));
    return s;
}

// Writes the bit pattern rather than decimal digits, so 1.0 becomes uintBitsToFloat(0x3F800000u)
// and nothing is lost to rounding on the way through the GLSL compiler.
std::string FloatText(float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    char text[48];
    // Exact, whatever the value: NaN and the infinities included.
    std::snprintf(text, sizeof text, "uintBitsToFloat(0x%08" PRIX32 "u)", bits);
    return text;
}

// For scalar comparisons (if and break). Null means a reserved comparison code, which the caller
// must turn into a failure before building text from it.
const char* CompareOperator(uint32_t comparison)
{
    switch (comparison)
    {
    case kCompareGt:
        return ">";
    case kCompareEq:
        return "==";
    case kCompareGe:
        return ">=";
    case kCompareLt:
        return "<";
    case kCompareNe:
        return "!=";
    case kCompareLe:
        return "<=";
    default:
        return nullptr;
    }
}

// The component-wise counterpart of CompareOperator: GLSL's relational operators take scalars
// only, so setp needs these functions, which give a bvec4. Null again means a reserved code.
const char* CompareFunction(uint32_t comparison)
{
    switch (comparison)
    {
    case kCompareGt:
        return "greaterThan";
    case kCompareEq:
        return "equal";
    case kCompareGe:
        return "greaterThanEqual";
    case kCompareLt:
        return "lessThan";
    case kCompareNe:
        return "notEqual";
    case kCompareLe:
        return "lessThanEqual";
    default:
        return nullptr;
    }
}

// The vertex stage's outputs and the pixel stage's inputs both get their names here, and GLSL
// links such variables by name. Changing the scheme for one stage alone would break the link
// between them.
std::string SemanticName(uint32_t usage, uint32_t index)
{
    const char* name = UsageName(usage);
    return std::string("dov_") + (name != nullptr ? name : "usage") + std::to_string(index);
}

// Holds the state of one translation. Run drives Collect, then Emit, then assembles the text from
// what both left in the members. Nothing resets those members, so an object serves for one Run: on
// a second one, Collect would find its labels already defined.
class Translator
{
public:
    Translator(const void* code, uint32_t bytes) : m_code(code), m_bytes(bytes) {}

    void Run(TranslatedShader& out);

private:
    struct Destination
    {
        std::string lvalue;
        uint32_t type = 0;
        uint32_t mask = 0xF;
        bool saturate = false;
    };

    uint32_t Word(uint32_t index) const { return ReadWord(m_code, index); }
    // Reports the instruction that m_opcode and m_at currently name, so both passes update them
    // before parsing operands. Being noreturn, it may end a function that has to return a value,
    // as in RelativeIndex.
    [[noreturn]] void Fail(const std::string& why) const { throw Failure{m_opcode, m_at, why}; }

    void Collect();
    void Emit();
    void Instruction(const OpcodeInfo& op, uint32_t token, uint32_t first, uint32_t length);

    uint32_t Next();
    void CheckRegister(uint32_t type, uint32_t number) const;
    std::string RelativeIndex(uint32_t token) const;
    std::string Source(uint32_t offset = 0);
    std::string ScalarSource();
    std::string SourceAt(uint32_t token, uint32_t relative, uint32_t offset);
    std::string Condition();
    Destination ParseDestination();
    // The type names what the value expression yields; it matters only for the temporary that a
    // predicated write declares.
    void Assign(const Destination& d, const std::string& value, const char* type = "vec4");
    std::string Sampler(uint32_t* textureType);
    std::string Coordinates(const std::string& c, uint32_t textureType) const;
    void Line(const std::string& text);
    void Open(uint16_t closer, const std::string& text);
    void Close(uint16_t closer, const std::string& text);

    const void* m_code;
    uint32_t m_bytes;
    uint32_t m_words = 0;
    bool m_pixel = false;
    uint32_t m_opcode = kNoOpcode;
    uint32_t m_at = 0;

    // The whole program's declarations and definitions.
    bool m_defined[256] = {};
    // Floats are copied in as raw bits and written out by FloatText as raw bits, so a def keeps
    // its exact pattern.
    float m_defines[256][4] = {};
    bool m_definedInt[16] = {};
    int32_t m_defineInts[16][4] = {};
    bool m_definedBool[16] = {};
    bool m_defineBools[16] = {};
    // Zero means the sampler was never declared; Run declares a uniform only for entries that are
    // not zero.
    uint8_t m_samplerTypes[16] = {};
    struct Declaration
    {
        uint32_t type, reg, usage, index, mask;
        bool centroid;
    };
    std::vector<Declaration> m_declarations;
    std::vector<uint32_t> m_labels;
    // Labels seen in call and callnz. They are checked after the second pass, because a body may
    // stand later in the stream than its call.
    std::vector<uint32_t> m_calls;

    // Emission.
    std::string m_main;
    // Subroutine text by label number. m_body points into this map, which is sound because
    // std::map never moves an element when others are inserted; a vector or an unordered
    // rehash-prone flat table would not do.
    std::map<uint32_t, std::string> m_functions;
    // Where statements go at present: m_main, a label's body, or null once a body's closing ret
    // has been passed.
    std::string* m_body = nullptr;
    // One entry for each open block, holding the opcode that must close it. Its size also sets the
    // indentation and numbers the loop variables.
    std::vector<uint16_t> m_blocks;
    uint32_t m_next = 0, m_end = 0; // the operand cursor of the instruction being read
    // The predicate token of the current instruction, filled in by ParseDestination and meaningful
    // only while m_predicated is set.
    uint32_t m_predicate = 0;
    bool m_predicated = false;
    // Set as the second pass meets reads from the uniform arrays, so that Run declares just the
    // arrays the program uses.
    bool m_usesFloats = false, m_usesInts = false, m_usesBools = false;
    bool m_writesDepth = false;
    // Bit masks of the oC# and r# registers seen in the second pass: bit 2 stands for register 2.
    // CheckRegister has to bound the number before it is used as a shift.
    uint32_t m_colourOutputs = 0;
    uint32_t m_temps = 0;
};

// Takes the next operand word. The limit is the end of the instruction and not of the stream, so
// an operand count that is too small fails here instead of swallowing the following instruction.
uint32_t Translator::Next()
{
    if (m_next >= m_end)
        Fail("an instruction shorter than its operands");
    return Word(m_next++);
}

// Bounds a register number by the current stage's register file; a count of zero marks a type that
// the stage lacks. It must come before the number indexes a fixed array or becomes a shift, as
// callers rely on it for both.
void Translator::CheckRegister(uint32_t type, uint32_t number) const
{
    if (type >= kRegisterTypes)
        Fail("register type " + std::to_string(type) + " is reserved");
    const RegisterInfo& info = RegisterTypeInfo(type);
    const uint32_t count = m_pixel ? info.pixelCount : info.vertexCount;
    if (count == 0)
        Fail("register type " + std::to_string(type) + " is not one of this model");
    if (number >= count)
        Fail("register " + std::string(info.prefix != nullptr ? info.prefix : "?") + std::to_string(number) +
             " is past the register file");
}

// The integer expression for a relative operand. aL works in both stages, a0 only in vertex
// programs. For a0 the first swizzle pair picks the component, so low bits of 2 give dov_a0.z.
std::string Translator::RelativeIndex(uint32_t token) const
{
    const uint32_t type = RegisterTypeOf(token);
    if (type == kRegLoop)
        return "dov_aL";
    if (type == kRegAddress && !m_pixel)
        return std::string("dov_a0.") + Component(SwizzleOf(token));
    Fail("a relative index by a0 or aL");
}

// Builds the expression for an operand already read from the stream. Taking the tokens as
// arguments lets the matrix instructions use one operand several times with a growing offset,
// without moving the cursor.
std::string Translator::SourceAt(uint32_t token, uint32_t relative, uint32_t offset)
{
    const uint32_t type = RegisterTypeOf(token);
    // The offset is added before the range check, so a matrix whose later rows run past the
    // register file is refused.
    const uint32_t number = RegisterNumber(token) + offset;
    const bool isRelative = IsRelative(token);
    CheckRegister(type, number);
    std::string base;
    switch (type)
    {
    case kRegTemp:
        base = "r" + std::to_string(number);
        m_temps |= 1u << number;
        break;
    case kRegInput:
        // The index is known only when the shader runs, so the GLSL clamps it to the array: 10
        // inputs in a pixel program, 16 in a vertex one, matching the sizes Run declares.
        if (isRelative)
            base = "dov_v[clamp(" + RelativeIndex(relative) + " + " + std::to_string(number) + ", 0, " +
                   std::to_string(m_pixel ? 9 : 15) + ")]";
        else
            base = "dov_v[" + std::to_string(number) + "]";
        break;
    case kRegConst:
    {
        const char* file = m_pixel ? "dov_pc" : "dov_vc";
        const uint32_t last = (m_pixel ? RegisterTypeInfo(kRegConst).pixelCount : 256u) - 1;
        // A relative read always goes to the uniform array, since the register it lands on is
        // unknown here. A direct read of a defined register uses its dov_d# constant instead and
        // does not make the program need the uniform block.
        if (isRelative)
        {
            m_usesFloats = true;
            base = std::string(file) + "[clamp(" + RelativeIndex(relative) + " + " + std::to_string(number) +
                   ", 0, " + std::to_string(last) + ")]";
        }
        else if (m_defined[number])
            base = "dov_d" + std::to_string(number);
        else
        {
            m_usesFloats = true;
            base = std::string(file) + "[" + std::to_string(number) + "]";
        }
        break;
    }
    case kRegMisc:
        base = number == kMiscPosition ? "dov_vPos" : "dov_vFace";
        break;
    default:
        Fail("register type " + std::to_string(type) + " cannot be read here");
    }
    // The switch above pays no heed to the relative flag for temporaries and the misc registers,
    // so those are refused here rather than read at a fixed index.
    if (isRelative && type != kRegInput && type != kRegConst)
        Fail("a relative index on a register that takes none");
    const uint32_t swizzle = SwizzleOf(token);
    if (swizzle != kIdentitySwizzle)
        base += "." + SwizzleText(swizzle);
    // Modifiers go round the swizzled expression, and the brackets keep a negated operand whole
    // inside any larger one: r1 negated with swizzle wzyx becomes (-r1.wzyx).
    switch (SourceModifierOf(token))
    {
    case kSrcNone:
        return base;
    case kSrcNegate:
        return "(-" + base + ")";
    case kSrcAbs:
        return "abs(" + base + ")";
    case kSrcAbsNegate:
        return "(-abs(" + base + "))";
    default:
        Fail("source modifier " + std::to_string(SourceModifierOf(token)) + " is not one of this model");
    }
}

// Reads one source operand: its token and, when that is relative, the index token right after it.
// Each call moves the cursor, so calls must be made in stream order. Callers therefore put them in
// successive declarators, which C++ evaluates left to right, and not in the arguments of one call,
// whose order is open.
std::string Translator::Source(uint32_t offset)
{
    const uint32_t token = Next();
    const uint32_t relative = IsRelative(token) ? Next() : 0;
    return SourceAt(token, relative, offset);
}

// The one component a scalar instruction reads: the replicated one, or w when no swizzle was given.
std::string Translator::ScalarSource()
{
    // Looks at the token without consuming it, since Source has to read it again. With swizzle
    // yyyy on r0 the result is (r0.yyyy).x, which is y; with no swizzle it is (r0).w.
    const uint32_t token = Word(m_next);
    const bool identity = SwizzleOf(token) == kIdentitySwizzle;
    return Component(Source(), identity ? "w" : "x");
}

// b#, or p0.c with an optional not: a GLSL bool.
std::string Translator::Condition()
{
    const uint32_t token = Next();
    const uint32_t type = RegisterTypeOf(token);
    const uint32_t number = RegisterNumber(token);
    CheckRegister(type, number);
    if (type == kRegConstBool)
    {
        // A bool set by defb is known now, so the literal goes straight into the condition and no
        // uniform is needed.
        if (m_definedBool[number])
            return m_defineBools[number] ? "true" : "false";
        m_usesBools = true;
        return std::string("(") + (m_pixel ? "dov_PixelBools[" : "dov_VertexBools[") + std::to_string(number) +
               "] != 0)";
    }
    if (type != kRegPredicate)
        Fail("b# or p0 as a condition");
    // For p0 only the first swizzle pair is used, which makes the condition a single bool even
    // though the register holds four.
    const bool negate = SourceModifierOf(token) == kSrcNot;
    return std::string(negate ? "!" : "") + "dov_p0." + Component(SwizzleOf(token));
}

// Reads the destination and whatever belongs to it: first the token, then a relative index, then
// the predicate. It must run before any Source call of the same instruction, because those words
// stand ahead of the sources. It also records which temporaries, colours and depth the program
// touches, and Run's declarations depend on that.
Translator::Destination Translator::ParseDestination()
{
    const uint32_t token = Next();
    Destination d;
    d.type = RegisterTypeOf(token);
    const uint32_t number = RegisterNumber(token);
    CheckRegister(d.type, number);
    // A mask of zero is taken to mean all four components.
    d.mask = WriteMask(token) != 0 ? WriteMask(token) : 0xFu;
    d.saturate = (ResultModifiers(token) & kDstSaturate) != 0;
    if (ResultShift(token) != 0)
        Fail("a result shift, which this model has not");
    const bool relative = IsRelative(token);
    const uint32_t relativeToken = relative ? Next() : 0;
    if (relative && d.type != kRegOutput)
        Fail("a relative index on a destination other than o#");
    switch (d.type)
    {
    case kRegTemp:
        d.lvalue = "r" + std::to_string(number);
        m_temps |= 1u << number;
        break;
    case kRegInput: // texkill's register
        d.lvalue = "dov_v[" + std::to_string(number) + "]";
        break;
    case kRegOutput:
        // The clamp keeps a computed index within the 12 elements of dov_o that Run declares.
        d.lvalue = relative ? "dov_o[clamp(" + RelativeIndex(relativeToken) + " + " + std::to_string(number) + ", 0, 11)]"
                            : "dov_o[" + std::to_string(number) + "]";
        break;
    case kRegColourOut:
        d.lvalue = "dov_oC[" + std::to_string(number) + "]";
        m_colourOutputs |= 1u << number;
        break;
    case kRegDepthOut:
        d.lvalue = "dov_oDepth";
        m_writesDepth = true;
        break;
    case kRegAddress:
        d.lvalue = "dov_a0";
        break;
    case kRegPredicate:
        d.lvalue = "dov_p0";
        break;
    default:
        Fail("register type " + std::to_string(d.type) + " cannot be written");
    }
    // The predicate follows the destination in the stream. Leaving it unread would make the first
    // Source call take it for an operand.
    if (m_predicated)
        m_predicate = Next();
    return d;
}

// Appends one statement to the current body, indented by two spaces for each open block and two
// for the function itself. m_body must not be null.
void Translator::Line(const std::string& text)
{
    m_body->append(2 * (m_blocks.size() + 1), ' ');
    *m_body += text;
    *m_body += '\n';
}

// Writes the value (of `type`, four components) into the destination's masked components, under
// the predicate when the instruction has one.
void Translator::Assign(const Destination& d, const std::string& value, const char* type)
{
    std::string v = value;
    if (d.saturate)
        v = "clamp(" + v + ", 0.0, 1.0)";
    // Only one value is written here, so the mask is ignored, and a predicate becomes a plain if
    // on its first swizzle component.
    if (d.type == kRegDepthOut)
    {
        // oDepth is one value, the first component.
        const std::string set = "dov_oDepth = (" + v + ").x;";
        if (m_predicated)
        {
            const bool negate = SourceModifierOf(m_predicate) == kSrcNot;
            Line(std::string("if (") + (negate ? "!" : "") + "dov_p0." + Component(SwizzleOf(m_predicate)) + ") " +
                 set);
        }
        else
            Line(set);
        return;
    }
    // GLSL evaluates the right-hand side in full before storing, so a destination that is also a
    // source needs no copy here. With mask 0x5 and value V the line is r0.xz = (V).xz;
    if (!m_predicated)
    {
        if (d.mask == 0xF)
            Line(d.lvalue + " = " + v + ";");
        else
            Line(d.lvalue + "." + MaskText(d.mask) + " = (" + v + ")." + MaskText(d.mask) + ";");
        return;
    }
    const bool negate = SourceModifierOf(m_predicate) == kSrcNot;
    // Each component is stored under its own predicate component, so the write becomes up to four
    // separate ifs. The value goes into t first: for a mov of r0.yxzw into r0, the store to x
    // would otherwise change what y then reads. The braces keep t local, so the next predicated
    // line can declare its own.
    std::string text = std::string("{ ") + type + " t = " + v + ";";
    for (uint32_t c = 0; c < 4; ++c)
        if (d.mask & (1u << c))
            text += std::string(" if (") + (negate ? "!" : "") + "dov_p0." +
                    Component(SwizzleOf(m_predicate) >> (2 * c)) + ") " + d.lvalue + "." + Component(c) + " = t." +
                    Component(c) + ";";
    Line(text + " }");
}

// Gives the sampler's uniform name and, through the pointer, its texture type, with 2D for a
// sampler that has no declaration. Vertex samplers are numbered from kVertexSamplerUnit, because
// equally named uniforms in two linked stages are one uniform in GL. Run builds the declared name
// with the same sum.
std::string Translator::Sampler(uint32_t* textureType)
{
    const uint32_t token = Next();
    const uint32_t number = RegisterNumber(token);
    if (RegisterTypeOf(token) != kRegSampler)
        Fail("a sampler register");
    CheckRegister(kRegSampler, number);
    *textureType = m_samplerTypes[number] != 0 ? m_samplerTypes[number] : uint32_t(kTexture2D);
    return "dov_Sampler" + std::to_string(number + (m_pixel ? 0 : kVertexSamplerUnit));
}

// A 2D lookup takes two components; cube and volume lookups take three. The gradients of texldd
// are cut down the same way, as textureGrad wants them as wide as the coordinate for these three
// types.
std::string Translator::Coordinates(const std::string& c, uint32_t textureType) const
{
    return "(" + c + (textureType == kTexture2D ? ").xy" : ").xyz");
}

// The header line is written before the push and so sits at the outer depth, while what follows is
// indented one step more. The closer is the opcode that Close will insist on.
void Translator::Open(uint16_t closer, const std::string& text)
{
    if (m_blocks.size() >= kDeepestNesting)
        Fail("blocks nested deeper than " + std::to_string(kDeepestNesting));
    Line(text);
    m_blocks.push_back(closer);
}

// Pops before writing, which puts the closing brace level with the line that opened the block. The
// comparison with the innermost closer refuses crossed blocks, such as an endif that would end a
// loop.
void Translator::Close(uint16_t closer, const std::string& text)
{
    if (m_blocks.empty() || m_blocks.back() != closer)
        Fail("a block closed that is not open");
    m_blocks.pop_back();
    Line(text);
}

// The first pass: declarations, definitions and labels, wherever they stand.
void Translator::Collect()
{
    const uint32_t words = WalkShaderTokens(m_code, m_bytes, [&](TokenBlock kind, uint32_t index, uint32_t length) {
        m_at = index;
        if (kind == TokenBlock::Comment)
            return true;
        const uint32_t token = Word(index);
        m_opcode = Opcode(token);
        // Unknown opcodes and those of the other stage are refused here for the whole stream,
        // which is why Emit can use the result of the same lookup without testing it for null.
        const OpcodeInfo* op = FindOpcode(Opcode(token), Controls(token));
        if (op == nullptr)
            Fail("an opcode outside the table");
        if ((op->models & (m_pixel ? kModelPixel : kModelVertex)) == 0)
            Fail(std::string(op->name) + " is not an instruction of this model");
        // The length counts the words after the opcode token, so the operands lie from index + 1
        // up to, but not including, index + 1 + length.
        m_next = index + 1;
        m_end = index + 1 + length;
        switch (op->shape)
        {
        case OpcodeShape::Declaration:
        {
            const uint32_t usage = Next();
            const uint32_t dst = Next();
            Declaration d{};
            d.type = RegisterTypeOf(dst);
            d.reg = RegisterNumber(dst);
            CheckRegister(d.type, d.reg);
            d.usage = UsageOf(usage);
            d.index = UsageIndexOf(usage);
            d.mask = WriteMask(dst) != 0 ? WriteMask(dst) : 0xFu;
            d.centroid = (ResultModifiers(dst) & kDstCentroid) != 0;
            if (d.type == kRegSampler)
            {
                const uint32_t t = TextureTypeOf(usage);
                // Only these three types get through, so the table of sampler names in Run is
                // never indexed with another value.
                if (t != kTexture2D && t != kTextureCube && t != kTextureVolume)
                    Fail("texture type " + std::to_string(t) + " is not one of this model");
                m_samplerTypes[d.reg] = uint8_t(t);
            }
            else if (d.type == kRegInput || d.type == kRegOutput)
            {
                if (d.usage >= kDeclUsages)
                    Fail("usage " + std::to_string(d.usage) + " is reserved");
            }
            else if (d.type != kRegMisc)
                Fail("a declaration of a register that takes none");
            m_declarations.push_back(d);
            break;
        }
        case OpcodeShape::DefineFloat:
        case OpcodeShape::DefineInt:
        case OpcodeShape::DefineBool:
        {
            const uint32_t dst = Next();
            const uint32_t type = RegisterTypeOf(dst);
            const uint32_t number = RegisterNumber(dst);
            CheckRegister(type, number);
            // The opcode and the register type must agree, since each kind fills its own array. If
            // a register is defined more than once, the last definition in the stream is the one
            // used everywhere.
            if (op->shape == OpcodeShape::DefineFloat && type == kRegConst)
            {
                m_defined[number] = true;
                for (float& v : m_defines[number])
                {
                    const uint32_t bits = Next();
                    std::memcpy(&v, &bits, 4);
                }
            }
            else if (op->shape == OpcodeShape::DefineInt && type == kRegConstInt)
            {
                m_definedInt[number] = true;
                for (int32_t& v : m_defineInts[number])
                    v = int32_t(Next());
            }
            else if (op->shape == OpcodeShape::DefineBool && type == kRegConstBool)
            {
                m_definedBool[number] = true;
                m_defineBools[number] = Next() != 0;
            }
            else
                Fail("a definition of a register of another kind");
            break;
        }
        default:
            if (op->opcode == kOpLabel)
            {
                const uint32_t label = Next();
                if (RegisterTypeOf(label) != kRegLabel)
                    Fail("a label register");
                CheckRegister(kRegLabel, RegisterNumber(label));
                // Two bodies for one label would be run together in m_functions, because the
                // second pass appends to the same string.
                for (uint32_t l : m_labels)
                    if (l == RegisterNumber(label))
                        Fail("a label defined twice");
                m_labels.push_back(RegisterNumber(label));
            }
            break;
        }
        return true;
    });
    // The walk itself found no end token. The opcode is cleared because no one instruction is to
    // blame; the offset stays at the last token block reached.
    if (words == 0)
    {
        m_opcode = kNoOpcode;
        Fail("a stream that runs past its end before the end token");
    }
    m_words = words;
}

// Translates one instruction into lines of the current body. Control flow that moves between
// bodies is dealt with first, then code that cannot be reached is dropped, and the second switch
// writes the rest. It relies on Collect having checked the opcode and gathered the definitions.
void Translator::Instruction(const OpcodeInfo& op, uint32_t token, uint32_t first, uint32_t length)
{
    m_next = first;
    m_end = first + length;
    m_predicated = IsPredicated(token);
    const uint32_t comparison = Controls(token);
    switch (op.opcode)
    {
    // Collect has already dealt with the declarations and definitions, and nop yields no text.
    case kOpNop:
    case kOpDcl:
    case kOpDef:
    case kOpDefI:
    case kOpDefB:
        return;
    case kOpLabel:
    {
        if (!m_blocks.empty())
            Fail("a label inside a block");
        const uint32_t label = RegisterNumber(Next());
        // Indexing creates the entry, so a label with no statements still gets an empty function
        // that calls can reach.
        m_body = &m_functions[label];
        return;
    }
    case kOpRet:
        // Outside any block, ret ends the body. Inside one it is an early exit, and the code after
        // the block still belongs to the same body.
        if (m_blocks.empty())
        {
            // The end of main or of the label's body.
            m_body = nullptr;
        }
        else
            Line("return;");
        return;
    default:
        break;
    }
    // The block stack was empty when the body ended, and skipped instructions never touch it, so a
    // dropped if and its endif cannot upset the nesting of the next body.
    if (m_body == nullptr)
    {
        // Past a body's ret: nothing reaches it.
        return;
    }
    // Brackets surround the whole expression so that a swizzle, clamp or mask added later applies
    // to the result and not just to the last operand.
    auto binary = [&](const char* op) {
        const Destination d = ParseDestination();
        const std::string a = Source(), b = Source();
        Assign(d, "(" + a + " " + op + " " + b + ")");
    };
    auto function = [&](const char* name, uint32_t sources) {
        const Destination d = ParseDestination();
        std::string args;
        for (uint32_t i = 0; i < sources; ++i)
            args += (i ? ", " : "") + Source();
        Assign(d, std::string(name) + "(" + args + ")");
    };
    auto scalar = [&](const char* name) {
        const Destination d = ParseDestination();
        Assign(d, std::string(name) + "(" + ScalarSource() + ")");
    };
    // Dots one vector with successive registers. The row token is read once and the offset
    // supplies the rest: 4 columns and 3 rows starting at constant 10 use constants 10, 11 and 12
    // for x, y and z.
    auto matrix = [&](uint32_t columns, uint32_t rows) {
        const Destination d = ParseDestination();
        const std::string v = Source();
        const uint32_t row = Next();
        const uint32_t relative = IsRelative(row) ? Next() : 0;
        std::string value = "vec4(";
        for (uint32_t i = 0; i < 4; ++i)
        {
            if (i)
                value += ", ";
            if (i >= rows)
                value += "0.0";
            else if (columns == 4)
                value += "dot(" + v + ", " + SourceAt(row, relative, i) + ")";
            else
                value += "dot((" + v + ").xyz, (" + SourceAt(row, relative, i) + ").xyz)";
        }
        // Components past the last row hold only the 0.0 filler, so they are taken out of the mask
        // and the destination keeps its old values there. Two rows leave a mask of at most 0x3.
        Destination masked = d;
        masked.mask &= (1u << rows) - 1;
        Assign(masked, value + ")");
    };
    auto texture = [&](const char* form) {
        const Destination d = ParseDestination();
        const std::string c = Source();
        uint32_t textureType = 0;
        // Looked at before Sampler consumes it, because the swizzle on the sampler operand is
        // applied to the fetched colour further down.
        const uint32_t samplerToken = Word(m_next);
        const std::string s = Sampler(&textureType);
        const std::string at = Coordinates(c, textureType);
        std::string value;
        // GLSL has no textureProj for cube maps, so the projected cube lookup divides xyz by w
        // itself. For bias and lod the w component carries the level. Any other form is the
        // gradient one, whose two extra operands come after the sampler in the stream.
        if (std::strcmp(form, "plain") == 0)
            value = "texture(" + s + ", " + at + ")";
        else if (std::strcmp(form, "project") == 0)
            value = textureType == kTextureCube ? "texture(" + s + ", " + at + " / (" + c + ").w)"
                                                : "textureProj(" + s + ", " + c + ")";
        else if (std::strcmp(form, "bias") == 0)
            value = "texture(" + s + ", " + at + ", (" + c + ").w)";
        else if (std::strcmp(form, "lod") == 0)
            value = "textureLod(" + s + ", " + at + ", (" + c + ").w)";
        else
        {
            const std::string dx = Coordinates(Source(), textureType), dy = Coordinates(Source(), textureType);
            value = "textureGrad(" + s + ", " + at + ", " + dx + ", " + dy + ")";
        }
        if (SwizzleOf(samplerToken) != kIdentitySwizzle)
            value = "(" + value + ")." + SwizzleText(SwizzleOf(samplerToken));
        Assign(d, value);
    };
    // Gives the text "if (a < b)" with neither brace nor statement, so that it serves both ifc and
    // breakc. Only the first component of each swizzled operand is compared.
    auto compare = [&](const char* form) {
        const std::string a = Component(Source(), "x"), b = Component(Source(), "x");
        const char* o = CompareOperator(comparison);
        if (o == nullptr)
            Fail("comparison " + std::to_string(comparison) + " is reserved");
        return std::string(form) + " (" + a + " " + o + " " + b + ")";
    };

    switch (op.opcode)
    {
    // An empty name leaves just the bracketed source, which is all a move needs.
    case kOpMov:
        function("", 1);
        return;
    case kOpAdd:
        binary("+");
        return;
    case kOpSub:
        binary("-");
        return;
    case kOpMul:
        binary("*");
        return;
    case kOpMad:
    {
        const Destination d = ParseDestination();
        const std::string a = Source(), b = Source(), c = Source();
        Assign(d, "(" + a + " * " + b + " + " + c + ")");
        return;
    }
    case kOpRcp:
        scalar("dov_rcp");
        return;
    case kOpRsq:
        scalar("dov_rsq");
        return;
    case kOpLog:
    case kOpLogp:
        scalar("dov_log");
        return;
    case kOpExp:
    case kOpExpp:
        scalar("dov_exp");
        return;
    case kOpPow:
    {
        const Destination d = ParseDestination();
        const std::string a = ScalarSource(), b = ScalarSource();
        Assign(d, "dov_pow(" + a + ", " + b + ")");
        return;
    }
    case kOpDp3:
    {
        const Destination d = ParseDestination();
        const std::string a = Source(), b = Source();
        Assign(d, "vec4(dot((" + a + ").xyz, (" + b + ").xyz))");
        return;
    }
    case kOpDp4:
    {
        const Destination d = ParseDestination();
        const std::string a = Source(), b = Source();
        Assign(d, "vec4(dot(" + a + ", " + b + "))");
        return;
    }
    case kOpMin:
        function("min", 2);
        return;
    case kOpMax:
        function("max", 2);
        return;
    case kOpSlt:
    case kOpSge:
    {
        const Destination d = ParseDestination();
        const std::string a = Source(), b = Source();
        // The vec4 constructor turns the bvec4 into 1.0 for true and 0.0 for false.
        Assign(d, std::string("vec4(") + (op.opcode == kOpSlt ? "lessThan(" : "greaterThanEqual(") + a + ", " + b +
                      "))");
        return;
    }
    case kOpLit:
        function("dov_lit", 1);
        return;
    case kOpDst:
    {
        const Destination d = ParseDestination();
        const std::string a = Source(), b = Source();
        Assign(d, "vec4(1.0, (" + a + ").y * (" + b + ").y, (" + a + ").z, (" + b + ").w)");
        return;
    }
    case kOpLrp:
    {
        const Destination d = ParseDestination();
        const std::string a = Source(), b = Source(), c = Source();
        // Weight 1 gives b and weight 0 gives c: with a = 0.25, b = 8 and c = 4 it is 0.25 * 4 + 4
        // = 5.
        Assign(d, "(" + a + " * (" + b + " - " + c + ") + " + c + ")");
        return;
    }
    case kOpFrc:
    {
        const Destination d = ParseDestination();
        const std::string a = Source();
        // Subtracting the floor keeps the result at or above zero for negative input: -0.25 - (-1)
        // = 0.75.
        Assign(d, "(" + a + " - floor(" + a + "))");
        return;
    }
    case kOpM4x4:
        matrix(4, 4);
        return;
    case kOpM4x3:
        matrix(4, 3);
        return;
    case kOpM3x4:
        matrix(3, 4);
        return;
    case kOpM3x3:
        matrix(3, 3);
        return;
    case kOpM3x2:
        matrix(3, 2);
        return;
    case kOpCall:
    {
        const uint32_t label = RegisterNumber(Next());
        // Noted for Emit's final check that the label has a body. The GLSL function needs no
        // arguments, since the registers are global variables.
        m_calls.push_back(label);
        Line("dov_l" + std::to_string(label) + "();");
        return;
    }
    case kOpCallNz:
    {
        const uint32_t label = RegisterNumber(Next());
        m_calls.push_back(label);
        Line("if (" + Condition() + ") dov_l" + std::to_string(label) + "();");
        return;
    }
    // Reads x as the count, y as the start of aL and z as its step. With (3, 2, 4, 0), aL is 2, 6
    // and 10 in the three passes. An outer pair of braces holds the copy of the counts and the
    // saved aL, so a nested loop can use aL and hand it back afterwards.
    case kOpLoop:
    {
        Next(); // aL
        const uint32_t reg = Next();
        const uint32_t number = RegisterNumber(reg);
        CheckRegister(kRegConstInt, number);
        if (RegisterTypeOf(reg) != kRegConstInt)
            Fail("an integer register for the loop");
        std::string counts;
        if (m_definedInt[number])
        {
            const int32_t* v = m_defineInts[number];
            counts = "ivec4(" + std::to_string(v[0]) + ", " + std::to_string(v[1]) + ", " + std::to_string(v[2]) +
                     ", " + std::to_string(v[3]) + ")";
        }
        else
        {
            m_usesInts = true;
            counts = std::string(m_pixel ? "dov_PixelInts[" : "dov_VertexInts[") + std::to_string(number) + "]";
        }
        // Numbered by nesting depth, which keeps the variables of a loop apart from those of the
        // loops around it. endloop must work out the same number to find them.
        const std::string n = std::to_string(m_blocks.size());
        Line("{");
        m_body->append(2 * (m_blocks.size() + 2), ' ');
        *m_body += "ivec4 dov_li" + n + " = " + counts + "; int dov_sL" + n + " = dov_aL; dov_aL = dov_li" + n + ".y;\n";
        Open(kOpEndLoop, "  for (int dov_n" + n + " = 0; dov_n" + n + " < clamp(dov_li" + n + ".x, 0, " +
                             std::to_string(kLongestLoop) + "); ++dov_n" + n + ") {");
        return;
    }
    case kOpEndLoop:
    {
        // Tested here although Close tests it too: on an empty stack, size() - 1 would wrap, and
        // the step line would be written before Close could refuse.
        if (m_blocks.empty() || m_blocks.back() != kOpEndLoop)
            Fail("a block closed that is not open");
        const std::string n = std::to_string(m_blocks.size() - 1);
        // The step is the last statement of the loop body. The saved aL is restored after the
        // loop's brace, so that happens on a break as well.
        Line("dov_aL += dov_li" + n + ".z;");
        Close(kOpEndLoop, "  }");
        Line("  dov_aL = dov_sL" + n + ";");
        Line("}");
        return;
    }
    // A counted loop without aL, so it needs no outer scope: the count goes straight into the for
    // header, as a literal when defi gave it.
    case kOpRep:
    {
        const uint32_t reg = Next();
        const uint32_t number = RegisterNumber(reg);
        CheckRegister(kRegConstInt, number);
        if (RegisterTypeOf(reg) != kRegConstInt)
            Fail("an integer register for rep");
        std::string count;
        if (m_definedInt[number])
            count = std::to_string(m_defineInts[number][0]);
        else
        {
            m_usesInts = true;
            count = std::string(m_pixel ? "dov_PixelInts[" : "dov_VertexInts[") + std::to_string(number) + "].x";
        }
        const std::string n = std::to_string(m_blocks.size());
        Open(kOpEndRep, "for (int dov_n" + n + " = 0; dov_n" + n + " < clamp(" + count + ", 0, " +
                            std::to_string(kLongestLoop) + "); ++dov_n" + n + ") {");
        return;
    }
    case kOpEndRep:
        Close(kOpEndRep, "}");
        return;
    case kOpIf:
        Open(kOpEndIf, "if (" + Condition() + ") {");
        return;
    case kOpIfC:
        Open(kOpEndIf, compare("if") + " {");
        return;
    case kOpElse:
        if (m_blocks.empty() || m_blocks.back() != kOpEndIf)
            Fail("else outside an if");
        // Popped and pushed again so that "} else {" lines up with its if. The closer stays endif,
        // which ends the block in either branch.
        m_blocks.pop_back();
        Line("} else {");
        m_blocks.push_back(kOpEndIf);
        return;
    case kOpEndIf:
        Close(kOpEndIf, "}");
        return;
    case kOpBreak:
    case kOpBreakC:
    case kOpBreakP:
    {
        // The whole stack is searched, not only its top, because a break usually sits within an if
        // inside the loop. A label must start with no open blocks, so a loop in the caller is
        // never on this stack.
        bool inLoop = false;
        for (uint16_t b : m_blocks)
            inLoop = inLoop || b == kOpEndLoop || b == kOpEndRep;
        if (!inLoop)
            Fail("a break outside a loop");
        if (op.opcode == kOpBreak)
            Line("break;");
        else if (op.opcode == kOpBreakC)
            Line(compare("if") + " break;");
        else
            Line("if (" + Condition() + ") break;");
        return;
    }
    case kOpCrs:
    {
        const Destination d = ParseDestination();
        const std::string a = Source(), b = Source();
        Destination masked = d;
        // The cross product has three components; w is filler and is kept out of the destination.
        masked.mask &= 7u;
        Assign(masked, "vec4(cross((" + a + ").xyz, (" + b + ").xyz), 0.0)");
        return;
    }
    case kOpSgn:
    {
        const Destination d = ParseDestination();
        const std::string a = Source();
        // Their values are not used, but they must be read to bring the cursor to the end of the
        // instruction, or Emit would call it too long.
        Source();
        Source(); // the two scratch registers of the instruction
        Assign(d, "sign(" + a + ")");
        return;
    }
    case kOpAbs:
        function("abs", 1);
        return;
    case kOpNrm:
        function("dov_nrm", 1);
        return;
    case kOpSinCos:
    {
        Destination d = ParseDestination();
        const std::string a = ScalarSource();
        // Cosine goes to x and sine to y; z and w of the destination stay as they were.
        d.mask &= 3u;
        Assign(d, "vec4(cos(" + a + "), sin(" + a + "), 0.0, 0.0)");
        return;
    }
    case kOpMova:
    {
        const Destination d = ParseDestination();
        if (d.type != kRegAddress)
            Fail("a0 as mova's destination");
        // dov_round goes to the nearest whole number, with halves away from zero: -2.5 gives -3.
        // The type is passed because a predicated write has to hold the value in an ivec4.
        Assign(d, "dov_round(" + Source() + ")", "ivec4");
        return;
    }
    case kOpTexKill:
    {
        const Destination d = ParseDestination();
        // The operand is encoded as a destination but only read here: the pixel is dropped when x,
        // y or z is below zero, while zero itself is kept.
        Line("if (any(lessThan(" + d.lvalue + ".xyz, vec3(0.0)))) discard;");
        return;
    }
    case kOpTex:
        texture(Controls(token) == kTexldProject ? "project" : Controls(token) == kTexldBias ? "bias" : "plain");
        return;
    case kOpTexLdl:
        texture("lod");
        return;
    case kOpTexLdd:
        texture("grad");
        return;
    case kOpCmp:
    {
        const Destination d = ParseDestination();
        const std::string a = Source(), b = Source(), c = Source();
        // With a bvec4, mix selects instead of blending, so an infinity or NaN in the operand not
        // chosen cannot spoil the result. Where a is 0 or more, b is taken; otherwise c.
        Assign(d, "mix(" + c + ", " + b + ", greaterThanEqual(" + a + ", vec4(0.0)))");
        return;
    }
    case kOpDp2Add:
    {
        const Destination d = ParseDestination();
        const std::string a = Source(), b = Source(), c = Source();
        Assign(d, "vec4(dot((" + a + ").xy, (" + b + ").xy) + (" + c + ").x)");
        return;
    }
    case kOpDsx:
        function("dFdx", 1);
        return;
    case kOpDsy:
        function("dFdy", 1);
        return;
    case kOpSetp:
    {
        const Destination d = ParseDestination();
        if (d.type != kRegPredicate)
            Fail("p0 as setp's destination");
        const std::string a = Source(), b = Source();
        const char* f = CompareFunction(comparison);
        if (f == nullptr)
            Fail("comparison " + std::to_string(comparison) + " is reserved");
        // The result is a bvec4 to match dov_p0, and the type is passed on for the case where setp
        // is itself predicated.
        Assign(d, std::string(f) + "(" + a + ", " + b + ")", "bvec4");
        return;
    }
    default:
        Fail(std::string(op.name) + " has no translation");
    }
}

// The second pass: writes each instruction into main or a label's body, then makes the checks that
// need the whole program. It must follow Collect, whose definitions and sampler types alter the
// text.
void Translator::Emit()
{
    m_body = &m_main;
    WalkShaderTokens(m_code, m_bytes, [&](TokenBlock kind, uint32_t index, uint32_t length) {
        if (kind == TokenBlock::Comment)
            return true;
        m_at = index;
        const uint32_t token = Word(index);
        m_opcode = Opcode(token);
        const OpcodeInfo* op = FindOpcode(Opcode(token), Controls(token));
        Instruction(*op, token, index + 1, length);
        // Words left over mean that the instruction was read wrongly. Only plain shapes are
        // checked, as Instruction does not read the operands of declarations and definitions, nor
        // those of code skipped after a ret.
        if (m_next != index + 1 + length && op->shape == OpcodeShape::Plain && m_body != nullptr)
            Fail("an instruction longer than its operands");
        return true;
    });
    m_opcode = kNoOpcode;
    m_at = m_words - 1;
    if (!m_blocks.empty())
        Fail("a block left open at the end");
    // The call instruction itself is long past, so the failure names the call opcode, with the
    // offset of the last word of the stream.
    m_opcode = kOpCall;
    for (uint32_t label : m_calls)
        if (m_functions.find(label) == m_functions.end())
            Fail("a call of l" + std::to_string(label) + ", which has no body");
}

// Clears the result, translates, and then assembles the program. The text has to be put together
// last, because the flags and masks that decide its declarations are complete only after Emit. On
// failure the function returns before any GLSL is stored, with ok false.
void Translator::Run(TranslatedShader& out)
{
    out = TranslatedShader{};
    try
    {
        // Two words are the least that is accepted: the version token and one more for the end
        // token.
        if (m_code == nullptr || m_bytes < 8)
            throw Failure{kNoOpcode, 0, "no program"};
        const uint32_t version = Word(0);
        if (version != kVertexVersion3 && version != kPixelVersion3)
            throw Failure{kNoOpcode, 0, "a model other than vs_3_0 and ps_3_0"};
        m_pixel = version == kPixelVersion3;
        out.pixel = m_pixel;
        Collect();
        Emit();
    }
    catch (const Failure& f)
    {
        out.ok = false;
        out.failedOpcode = f.opcode;
        out.failedOffset = f.offset;
        out.failure = f.why;
        return;
    }

    const char* stage = m_pixel ? "Pixel" : "Vertex";
    std::string g = "#version 330 core\n";
    // The array has 256 elements in both stages, so the block's size is the same whatever the
    // shader reads. In std140 each vec4 takes 16 bytes, which puts constant 10 at byte 160.
    if (m_usesFloats)
        g += std::string("layout(std140) uniform dov_") + stage + "ConstantBlock { vec4 " +
             (m_pixel ? "dov_pc" : "dov_vc") + "[256]; };\n";
    if (m_usesInts)
        g += std::string("uniform ivec4 dov_") + stage + "Ints[16];\n";
    if (m_usesBools)
        g += std::string("uniform int dov_") + stage + "Bools[16];\n";
    for (uint32_t c = 0; c < 256; ++c)
        if (m_defined[c])
            g += "const vec4 dov_d" + std::to_string(c) + " = vec4(" + FloatText(m_defines[c][0]) + ", " +
                 FloatText(m_defines[c][1]) + ", " + FloatText(m_defines[c][2]) + ", " + FloatText(m_defines[c][3]) +
                 ");\n";
    // Indexed by the texture type as stored from the token, so the order of the names must follow
    // those values.
    static const char* const kSamplerTypes[] = {"sampler2D", "sampler2D", "sampler2D", "samplerCube", "sampler3D"};
    for (uint32_t s = 0; s < 16; ++s)
        if (m_samplerTypes[s] != 0)
        {
            const uint32_t unit = s + (m_pixel ? 0 : kVertexSamplerUnit);
            g += std::string("uniform ") + kSamplerTypes[m_samplerTypes[s]] + " dov_Sampler" + std::to_string(unit) +
                 ";\n";
        }
    g += kPrelude;
    // Registers are globals so that main and the label functions share them, as calls pass
    // nothing. The zero start gives a defined value to a component read before it is written.
    for (uint32_t r = 0; r < 32; ++r)
        if (m_temps & (1u << r))
            g += "vec4 r" + std::to_string(r) + " = vec4(0.0);\n";
    g += "ivec4 dov_a0 = ivec4(0);\nint dov_aL = 0;\nbvec4 dov_p0 = bvec4(false);\n";
    g += std::string("vec4 dov_v[") + (m_pixel ? "10" : "16") + "];\n";
    // Statements placed before and after the call of dov_Main: loading the inputs, and storing the
    // results.
    std::string prologue, epilogue;
    if (m_pixel)
    {
        g += "vec4 dov_oC[4];\nfloat dov_oDepth;\nvec4 dov_vPos;\nvec4 dov_vFace;\n";
        g += "uniform vec2 dov_AlphaTest;\n";
        // Only colours the program writes get an output variable. dov_oC still has all four
        // elements, so the alpha test can read element 0 even where it stays zero.
        for (uint32_t c = 0; c < 4; ++c)
            if (m_colourOutputs & (1u << c))
                g += "layout(location = " + std::to_string(c) + ") out vec4 dov_Colour" + std::to_string(c) + ";\n";
        prologue += "  for (int i = 0; i < 10; ++i) dov_v[i] = vec4(0.0);\n";
        prologue += "  for (int i = 0; i < 4; ++i) dov_oC[i] = vec4(0.0);\n";
        // Starting from the fragment's own depth means that a depth write skipped by a predicate
        // or a branch leaves the ordinary depth in place.
        prologue += "  dov_oDepth = gl_FragCoord.z;\n";
        // Pixel centres at whole numbers, and the front (clockwise on the screen) positive.
        prologue += "  dov_vPos = vec4(gl_FragCoord.xy - 0.5, 0.0, 0.0);\n";
        prologue += "  dov_vFace = vec4(gl_FrontFacing ? 1.0 : -1.0);\n";
        std::vector<GlslSemantic> seen;
        for (const Declaration& d : m_declarations)
        {
            if (d.type != kRegInput)
                continue;
            const GlslSemantic s{uint8_t(d.usage), uint8_t(d.index), d.centroid};
            const std::string name = SemanticName(d.usage, d.index);
            // Two registers may take different components of one semantic, say xy in one and zw in
            // the other. GLSL allows the variable to be declared once, while each register still
            // gets its own copy line below.
            bool known = false;
            for (const GlslSemantic& o : seen)
                known = known || o == s;
            if (!known)
            {
                seen.push_back(s);
                g += std::string(d.centroid ? "centroid " : "") + "in vec4 " + name + ";\n";
            }
            const std::string mask = MaskText(d.mask);
            prologue += "  dov_v[" + std::to_string(d.reg) + "]." + mask + " = " + name + "." + mask + ";\n";
        }
        out.semantics = seen;
        // Added whole and unchanged, since PixelGlslWithoutAlphaTest searches for exactly this
        // string. It precedes the output stores. Alpha and the reference are compared as whole
        // numbers from 0 to 255: a reference of 0.5 becomes int(128.0) = 128.
        epilogue += kAlphaTestText;
        for (uint32_t c = 0; c < 4; ++c)
            if (m_colourOutputs & (1u << c))
                epilogue += "  dov_Colour" + std::to_string(c) + " = dov_oC[" + std::to_string(c) + "];\n";
        // Written only on demand, because a shader that assigns gl_FragDepth generally costs the
        // driver its early depth test.
        if (m_writesDepth)
            epilogue += "  gl_FragDepth = dov_oDepth;\n";
    }
    else
    {
        // dov_WriteOutputs is only declared here, as its body depends on which pixel shader is
        // paired with this one. The text cannot link until VertexGlslFor has added it.
        g += "vec4 dov_o[12];\nuniform vec2 dov_PositionFixup;\nvoid dov_WriteOutputs();\n";
        prologue += "  for (int i = 0; i < 12; ++i) dov_o[i] = vec4(0.0);\n";
        prologue += "  for (int i = 0; i < 16; ++i) dov_v[i] = vec4(0.0, 0.0, 0.0, 1.0);\n";
        bool located[16] = {};
        for (const Declaration& d : m_declarations)
        {
            // A register declared twice gets one attribute, and the first declaration supplies its
            // usage. The location equals the register number, so the entry in out.inputs tells the
            // caller where to bind each semantic.
            if (d.type == kRegInput && !located[d.reg])
            {
                located[d.reg] = true;
                g += "layout(location = " + std::to_string(d.reg) + ") in vec4 dov_in" + std::to_string(d.reg) + ";\n";
                prologue += "  dov_v[" + std::to_string(d.reg) + "] = dov_in" + std::to_string(d.reg) + ";\n";
                out.inputs.push_back({uint8_t(d.usage), uint8_t(d.index), d.reg});
            }
            else if (d.type == kRegOutput)
            {
                const GlslSemantic s{uint8_t(d.usage), uint8_t(d.index), false};
                // Every output declaration is kept here with its register and mask, because
                // several registers may fill parts of one semantic. The semantics list holds each
                // semantic once.
                out.outputs.push_back({s, d.reg, d.mask});
                bool known = false;
                for (const GlslSemantic& o : out.semantics)
                    known = known || o == s;
                if (!known)
                    out.semantics.push_back(s);
            }
        }
        epilogue += "  dov_WriteOutputs();\n";
    }
    // All functions are declared before any is defined, since bodies are written in label order
    // and one may call another with a higher number.
    for (const auto& f : m_functions)
        g += "void dov_l" + std::to_string(f.first) + "();\n";
    for (const auto& f : m_functions)
        g += "void dov_l" + std::to_string(f.first) + "()\n{\n" + f.second + "}\n";
    // The program body is a function of its own so that an early ret, written as return, leaves
    // only dov_Main. main then still runs the alpha test and the output stores.
    g += "void dov_Main()\n{\n" + m_main + "}\n";
    g += "void main()\n{\n" + prologue + "  dov_Main();\n" + epilogue + "}\n";
    out.glsl = std::move(g);
    out.ok = true;
}
} // namespace

TranslatedShader TranslateShader(const void* code, uint32_t bytes)
{
    TranslatedShader out;
    Translator(code, bytes).Run(out);
    return out;
}

// Completes a translated vertex program for one set of pixel inputs by adding the out variables
// and the body of dov_WriteOutputs. The inputs should hold no repeats, as in the semantics list of
// a translated pixel shader, since each entry declares a variable. The vertex result is not
// changed, so it can be paired again with other inputs.
std::string VertexGlslFor(const TranslatedShader& vertex, const std::vector<GlslSemantic>& pixelInputs)
{
    std::string g = vertex.glsl;
    std::string body;
    bool position = false;
    for (const TranslatedShader::Output& o : vertex.outputs)
        if (o.semantic.usage == kUsagePosition && o.semantic.usageIndex == 0)
        {
            // Cleared once, before the first masked store, so that components no register supplies
            // are zero and a second position register does not wipe out the first.
            if (!position)
                body += "  gl_Position = vec4(0.0);\n";
            position = true;
            const std::string mask = MaskText(o.mask);
            body += "  gl_Position." + mask + " = dov_o[" + std::to_string(o.reg) + "]." + mask + ";\n";
        }
        else if (o.semantic.usage == kUsagePointSize)
            body += "  gl_PointSize = dov_o[" + std::to_string(o.reg) + "]." + Component(__builtin_ctz(o.mask)) + ";\n";
    // A program without a position output still gets a defined gl_Position.
    if (!position)
        body += "  gl_Position = vec4(0.0);\n";
    // The shift is multiplied by w so that the perspective division cancels it: with a fixup of
    // 0.01 and w = 4, x grows by 0.04 and moves by 0.01 after the division.
    body += "  gl_Position.xy += dov_PositionFixup * gl_Position.w;\n";
    for (const GlslSemantic& s : pixelInputs)
    {
        const std::string name = SemanticName(s.usage, s.usageIndex);
        g += std::string(s.centroid ? "centroid " : "") + "out vec4 " + name + ";\n";
        // An input that no vertex output matches reads as zero. Where several outputs match, each
        // adds the components in its own mask.
        body += "  " + name + " = vec4(0.0);\n";
        for (const TranslatedShader::Output& o : vertex.outputs)
            if (o.semantic == s)
            {
                const std::string mask = MaskText(o.mask);
                body += "  " + name + "." + mask + " = dov_o[" + std::to_string(o.reg) + "]." + mask + ";\n";
            }
    }
    g += "void dov_WriteOutputs()\n{\n" + body + "}\n";
    return g;
}

// A pixel shader that writes zero to four colour outputs. It is a string literal, so the caller
// must not free it.
const char* ZeroPixelGlsl()
{
    return "#version 330 core\n"
           "layout(location = 0) out vec4 dov_Colour0;\n"
           "layout(location = 1) out vec4 dov_Colour1;\n"
           "layout(location = 2) out vec4 dov_Colour2;\n"
           "layout(location = 3) out vec4 dov_Colour3;\n"
           "void main()\n{\n"
           "  dov_Colour0 = vec4(0.0);\n  dov_Colour1 = vec4(0.0);\n"
           "  dov_Colour2 = vec4(0.0);\n  dov_Colour3 = vec4(0.0);\n}\n";
}

// Hashes the program byte by byte, so it depends on order, and the product wraps at 32 bits.
// Different programs can share a value, so equal hashes alone do not prove equal code.
uint32_t ShaderHash(const void* code, uint32_t bytes)
{
    // Hashing only the measured token length keeps bytes after the program from changing the
    // result. If no length can be found, all whole words are used: 10 bytes give 2 words, so 8
    // bytes are hashed.
    uint32_t words = code != nullptr ? ShaderTokenWords(code, bytes) : 0;
    if (words == 0)
        words = bytes / 4;
    uint32_t h = 2166136261u;
    const auto* p = static_cast<const uint8_t*>(code);
    for (size_t i = 0; i < size_t(words) * 4; ++i)
        h = (h ^ p[i]) * 16777619u;
    return h;
}

// Cuts out the test by searching for the very string that Run inserted, starting from the end,
// where the epilogue stands. Text without it comes back unchanged. The dov_AlphaTest uniform stays
// declared, but nothing reads it any more.
std::string PixelGlslWithoutAlphaTest(const TranslatedShader& pixel)
{
    std::string text = pixel.glsl;
    const size_t at = text.rfind(kAlphaTestText);
    if (at != std::string::npos)
        text.erase(at, std::strlen(kAlphaTestText));
    return text;
}
} // namespace platform::gl
