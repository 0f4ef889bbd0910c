/*
 * Turns vs_3_0 and ps_3_0 shader text into token words, and such words back into text. Assembler
 * takes the text line by line, checks each statement and appends its tokens to a body; once the
 * last line is read it puts the version, the constant table and the variant in front. Disassembler
 * walks the words and prints a line for each block it can express. Both take register limits and
 * opcodes from the same lookup functions, so they agree on what a model allows. Errors leave
 * either class as an exception, which AssembleShader and DisassembleShader turn into false and a
 * message.
 */
#include "platform/shader_assembler.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>

#include "platform/shader_tokens.h"

namespace platform::shader
{
namespace
{
// ---- text helpers

bool SameText(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    // The casts matter: tolower does not take negative values, which a plain char above 127 can
    // be.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool StartsWithText(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && SameText(text.substr(0, prefix.size()), prefix);
}

bool IsWordChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// What a `.constant` line can name: letters, digits and _ . [ ], not starting with a digit.
bool IsConstantName(std::string_view name)
{
    // Both directions apply this rule, so a name printed by the disassembler can be read back from
    // a .constant line. The empty test comes first because name[0] needs a character.
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0])))
        return false;
    for (char c : name)
        if (!(IsWordChar(c) || c == '.' || c == '[' || c == ']'))
            return false;
    return true;
}

// Digits only, no sign, at most 9 of them.
std::optional<uint32_t> DecimalNumber(std::string_view digits)
{
    // Nine digits reach at most 999999999, which fits 32 bits, so the sum below needs no overflow
    // test. Leading zeros count towards the nine.
    if (digits.empty() || digits.size() > 9)
        return std::nullopt;
    uint32_t v = 0;
    for (char c : digits)
    {
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + uint32_t(c - '0');
    }
    return v;
}

// Indexed by component number. Output uses these letters even where the input said r, g, b or a.
const char* const kComponentNames = "xyzw";

// texld and its forms write a temp register only.
bool IsTextureRead(uint32_t opcode)
{
    return opcode == kOpTex || opcode == kOpTexLdl || opcode == kOpTexLdd;
}

// Colour letters are second names for the same components, so .g and .y both give 1. Callers must
// test for -1 before they shift by the result.
int ComponentIndex(char c)
{
    switch (std::tolower(static_cast<unsigned char>(c)))
    {
    case 'x':
    case 'r':
        return 0;
    case 'y':
    case 'g':
        return 1;
    case 'z':
    case 'b':
        return 2;
    case 'w':
    case 'a':
        return 3;
    default:
        return -1;
    }
}

// The register set word of the constant table for each `.constant` type.
struct ConstantType
{
    const char* name;
    uint32_t registerSet;
    uint32_t registerType;
};
// Disassembler::Comment indexes this array with the register set it reads, so each entry must
// stand at the position of its registerSet.
const ConstantType kConstantTypes[] = {
    {"bool", 0, kRegConstBool},
    {"int4", 1, kRegConstInt},
    {"float4", 2, kRegConst},
    {"sampler", 3, kRegSampler},
};

// ---- the assembler

struct Failure
{
    // Carries the place of the error out of any depth of parsing; AssembleShader catches it.
    AssemblyError error;
};

// A register as written in the text. When relative is set, relativeToken holds the index token
// that must directly follow the register's own token. The column is kept so that callers can point
// at the register when it does not suit the instruction.
struct Register
{
    uint32_t type = 0;
    uint32_t number = 0;
    bool relative = false;
    uint32_t relativeToken = 0;
    uint32_t column = 0;
};

struct DeclaredConstant
{
    std::string name;
    // index is the first register taken: index 4 with count 3 holds registers 4, 5 and 6.
    uint32_t registerSet, index, count;
};

// A block still waiting for its closing instruction. The place and name are those of the opener,
// so that an error about a missing or wrong closer can refer back to it.
struct OpenBlock
{
    uint16_t opcode;   // the opener's opcode
    uint16_t closer;   // the opcode that closes it
    bool sawElse;
    uint32_t line, column;
    const char* name;
};

// An object serves for one Run, since nothing resets its state. m_text, m_current and the words
// cut from them are views into the caller's text, which has to stay alive until Run returns.
class Assembler
{
public:
    explicit Assembler(std::string_view text) : m_text(text) {}
    std::vector<uint32_t> Run();

private:
    // -- cursor over the current line
    [[noreturn]] void Fail(uint32_t column, std::string expected) const
    {
        throw Failure{AssemblyError{m_line, column, std::move(expected)}};
    }
    // Columns count from 1, and a tab counts as one.
    uint32_t Column() const { return uint32_t(m_at + 1); }
    void SkipSpaces()
    {
        // The carriage return counts as a blank so that a line ending in "\r\n" is seen to end at
        // its last character.
        while (m_at < m_current.size() && (m_current[m_at] == ' ' || m_current[m_at] == '\t' || m_current[m_at] == '\r'))
            ++m_at;
    }
    bool AtEnd()
    {
        // Moves the cursor as well as testing. Statement relies on this: it looks at
        // m_current[m_at] without skipping blanks itself.
        SkipSpaces();
        return m_at >= m_current.size();
    }
    bool Accept(char c)
    {
        // Blanks are passed over even when c is not there. That makes "r0 .xy" read like "r0.xy",
        // and leaves Column pointing at the text found in place of c.
        SkipSpaces();
        if (m_at < m_current.size() && m_current[m_at] == c)
        {
            ++m_at;
            return true;
        }
        return false;
    }
    void Expect(char c, const char* what)
    {
        if (!Accept(c))
            Fail(Column(), what);
    }
    std::string_view Word()
    {
        // The result is empty when the next character is no word character, and callers have to
        // check for that. An underscore belongs to the word, so "dcl_texcoord0" comes back whole
        // while "a0.x" stops at the dot.
        SkipSpaces();
        const size_t start = m_at;
        while (m_at < m_current.size() && IsWordChar(m_current[m_at]))
            ++m_at;
        return m_current.substr(start, m_at - start);
    }
    std::string Found() const
    {
        if (m_at >= m_current.size())
            return "the end of the line";
        // Quotes at most 16 characters, up to the next blank or comma, to keep the message short.
        size_t end = m_at;
        while (end < m_current.size() && end - m_at < 16 && m_current[end] != ' ' && m_current[end] != ',')
            ++end;
        return "\"" + std::string(m_current.substr(m_at, end - m_at)) + "\"";
    }
    void ExpectLineEnd()
    {
        if (!AtEnd())
            Fail(Column(), "the end of the line, found " + Found());
    }

    // -- statements
    void Statement();
    void Version(std::string_view word, uint32_t column);
    void Directive();
    void Instruction();
    void Declaration(const std::vector<std::string_view>& parts, uint32_t column);
    void Definition(const OpcodeInfo& op, uint32_t column, bool predicated);
    void Operand(char kind, const OpcodeInfo& op, uint32_t modifiers, std::vector<uint32_t>& out);
    void Blocks(const OpcodeInfo& op, uint32_t column);
    void Finish();

    // -- registers
    Register ParseRegister(bool allowRelative);
    uint32_t ParseMask(bool* given);
    uint32_t ParseSwizzle();
    uint32_t ParseRelative(Register& r);
    void CheckRegisterInModel(const Register& r) const;
    uint32_t Count(uint32_t type) const
    {
        const RegisterInfo& info = RegisterTypeInfo(type);
        return m_pixel ? info.pixelCount : info.vertexCount;
    }
    std::string ModelName() const { return m_pixel ? "ps_3_0" : "vs_3_0"; }
    bool Declared(uint32_t type, uint32_t number) const;
    uint32_t ParseSource(char kind, std::vector<uint32_t>& out);
    uint32_t ParsePredicateSource(bool conditionAllowsBool);

    std::vector<uint32_t> ConstantTable() const;

    std::string_view m_text;
    std::string_view m_current;
    size_t m_at = 0;
    uint32_t m_line = 0;
    bool m_haveVersion = false;
    bool m_pixel = false;
    std::optional<uint32_t> m_variant;
    std::vector<DeclaredConstant> m_constants;
    // Holds instructions alone. The header cannot be written until the end, because .constant and
    // .variant lines may stand anywhere below the model line.
    std::vector<uint32_t> m_body;
    std::vector<uint64_t> m_declared; // type << 32 | number
    // The components each declared input or output register has given to a usage so far.
    std::vector<std::pair<uint64_t, uint32_t>> m_declaredMasks;
    std::vector<OpenBlock> m_blocks;
    uint32_t m_loopDepth = 0; // loops and reps open
    uint32_t m_openLoops = 0; // loops open (aL is theirs)
    std::vector<uint32_t> m_labels;
    struct Call
    {
        uint32_t label, line, column;
    };
    // Uses of labels with their places. A label may be defined further down, so the lookup waits
    // for Finish.
    std::vector<Call> m_calls;
};

std::vector<uint32_t> Assembler::Run()
{
    size_t start = 0;
    // The bound includes the end of the text, so an empty text still counts as one empty line and
    // Finish can report the missing model. The break below ends the loop after the last line.
    while (start <= m_text.size())
    {
        size_t end = m_text.find('\n', start);
        if (end == std::string_view::npos)
            end = m_text.size();
        std::string_view line = m_text.substr(start, end - start);
        ++m_line;
        // A comment runs to the end of the line.
        const size_t semicolon = line.find(';');
        const size_t slashes = line.find("//");
        // npos is the largest size_t, so the smaller value is the nearer comment mark, and it is
        // npos just when the line has neither.
        const size_t cut = std::min(semicolon, slashes);
        if (cut != std::string_view::npos)
            line = line.substr(0, cut);
        m_current = line;
        m_at = 0;
        if (!AtEnd())
            Statement();
        if (end == m_text.size())
            break;
        start = end + 1;
    }
    // Open blocks and unresolved labels can be judged only now, and no words are put together if
    // either check throws.
    Finish();

    std::vector<uint32_t> words{m_pixel ? kPixelVersion3 : kVertexVersion3};
    const std::vector<uint32_t> table = ConstantTable();
    // The length counts the tag as well as the table. Without constants the vertex table is 28
    // bytes of header and 7 of target text, padded to 36 bytes or 9 words, which makes this
    // comment 10 words long.
    words.push_back(MakeComment(uint32_t(table.size() + 1)));
    words.push_back(kConstantTableTag);
    words.insert(words.end(), table.begin(), table.end());
    if (m_variant)
    {
        words.push_back(MakeComment(2));
        words.push_back(kVariantTag);
        words.push_back(*m_variant);
    }
    words.insert(words.end(), m_body.begin(), m_body.end());
    words.push_back(kEndToken);
    return words;
}

void Assembler::Statement()
{
    // Directives are sorted out first because the dot can begin no instruction; they too need the
    // model, since register limits depend on it.
    if (m_current[m_at] == '.')
    {
        if (!m_haveVersion)
            Fail(Column(), "the model (vs_3_0 or ps_3_0) before any directive");
        Directive();
        return;
    }
    if (!m_haveVersion)
    {
        const uint32_t column = Column();
        Version(Word(), column);
        return;
    }
    Instruction();
}

void Assembler::Version(std::string_view word, uint32_t column)
{
    if (SameText(word, "vs_3_0") || SameText(word, "ps_3_0"))
    {
        m_pixel = SameText(word, "ps_3_0");
        m_haveVersion = true;
        ExpectLineEnd();
        return;
    }
    if (StartsWithText(word, "vs_") || StartsWithText(word, "ps_") || StartsWithText(word, "tx_"))
        Fail(column, "vs_3_0 or ps_3_0: " + std::string(word) + " is an earlier model and is not accepted");
    Fail(column, "the model (vs_3_0 or ps_3_0), found \"" + std::string(word) + "\"");
}

void Assembler::Directive()
{
    ++m_at; // the dot
    const uint32_t column = Column();
    const std::string_view name = Word();
    // Directive names, and the constant types below, must match in case. Model names, opcodes and
    // registers do not have to.
    if (name == "variant")
    {
        const uint32_t at = Column();
        const auto n = DecimalNumber(Word());
        if (!n)
            Fail(at, "a variant number");
        if (m_variant)
            Fail(column, "one .variant line only");
        m_variant = *n;
        ExpectLineEnd();
        return;
    }
    if (name != "constant")
        Fail(column, ".constant or .variant");

    SkipSpaces();
    const uint32_t nameColumn = Column();
    const size_t nameStart = m_at;
    // Word would stop at a dot or bracket, and a name such as lights[0].colour holds both, so the
    // name runs to the next blank and is checked afterwards.
    while (m_at < m_current.size() && m_current[m_at] != ' ' && m_current[m_at] != '\t')
        ++m_at;
    const std::string constantName(m_current.substr(nameStart, m_at - nameStart));
    if (!IsConstantName(constantName))
        Fail(nameColumn, "the constant's name: letters, digits and _ . [ ]");
    for (const DeclaredConstant& c : m_constants)
        if (c.name == constantName)
            Fail(nameColumn, "a name not declared before (\"" + constantName + "\" is)");

    SkipSpaces();
    const uint32_t typeAt = Column();
    const std::string_view typeName = Word();
    const ConstantType* type = nullptr;
    for (const ConstantType& t : kConstantTypes)
        if (typeName == t.name)
            type = &t;
    if (type == nullptr)
        Fail(typeAt, "a constant type: bool, int4, float4 or sampler");

    SkipSpaces();
    const uint32_t registerAt = Column();
    // An index makes no sense for a fixed place in the table. ParseRegister has also checked the
    // number against the model when it returns.
    const Register r = ParseRegister(false);
    if (r.type != type->registerType)
        Fail(registerAt, std::string("a ") + RegisterTypeInfo(type->registerType).prefix + "# register for a " +
                             type->name + " constant");
    CheckRegisterInModel(r);

    SkipSpaces();
    const uint32_t countAt = Column();
    const auto count = DecimalNumber(Word());
    if (!count || *count == 0)
        Fail(countAt, "a register count of 1 or more");
    if (r.number + *count > Count(r.type))
        Fail(countAt, "a count that fits the " + ModelName() + " registers");
    if (r.number + *count > 255 || *count > 255)
        Fail(countAt, "registers below 256");
    // Two ranges clash when each starts before the other ends. With c4 to c6 taken, c6 is refused
    // (6 < 7 and 4 < 7) and c7 is free. Sets are compared first, so b0 and c0 can both be named.
    for (const DeclaredConstant& c : m_constants)
        if (c.registerSet == type->registerSet && r.number < c.index + c.count && c.index < r.number + *count)
            Fail(registerAt, "registers not already taken (\"" + c.name + "\" holds them)");
    ExpectLineEnd();
    m_constants.push_back({constantName, type->registerSet, r.number, *count});
}

// Parses a register name with its number and, where allowed, a relative index: r0, c[a0.x + 4],
// v0[aL], oC0, oDepth, vPos, aL, p0, s3 ...
Register Assembler::ParseRegister(bool allowRelative)
{
    // Letters and digits are taken apart before any lookup, and the letters must match a name as a
    // whole, so "oC0" is not mistaken for an "o" register. In "r2_abs" the scan stops at the
    // underscore and leaves the suffix to ParseSource.
    SkipSpaces();
    Register r;
    r.column = Column();
    const size_t start = m_at;
    while (m_at < m_current.size() && std::isalpha(static_cast<unsigned char>(m_current[m_at])))
        ++m_at;
    const std::string_view letters = m_current.substr(start, m_at - start);
    const size_t digitsStart = m_at;
    while (m_at < m_current.size() && std::isdigit(static_cast<unsigned char>(m_current[m_at])))
        ++m_at;
    const std::string_view digits = m_current.substr(digitsStart, m_at - digitsStart);

    struct Named
    {
        const char* name;
        uint32_t type;
        int32_t fixedNumber; // -1: numbered
    };
    static const Named kNames[] = {
        {"oDepth", kRegDepthOut, 0}, {"vPos", kRegMisc, int32_t(kMiscPosition)},
        {"vFace", kRegMisc, int32_t(kMiscFace)}, {"aL", kRegLoop, 0},
        {"oC", kRegColourOut, -1},   {"r", kRegTemp, -1},
        {"v", kRegInput, -1},        {"c", kRegConst, -1},
        {"a", kRegAddress, -1},      {"o", kRegOutput, -1},
        {"i", kRegConstInt, -1},     {"b", kRegConstBool, -1},
        {"s", kRegSampler, -1},      {"p", kRegPredicate, -1},
        {"l", kRegLabel, -1},
    };
    const Named* named = nullptr;
    for (const Named& n : kNames)
        if (SameText(letters, n.name))
            named = &n;
    if (named == nullptr)
    {
        // Back to the start of the name, so that Found quotes the whole of it.
        m_at = start;
        Fail(r.column, "a register, found " + Found());
    }
    r.type = named->type;
    // The bracket has to touch the register. It also makes the number optional, as the offset
    // inside can supply it.
    const bool bracket = m_at < m_current.size() && m_current[m_at] == '[';
    if (named->fixedNumber >= 0)
    {
        if (!digits.empty())
            Fail(r.column, "\"" + std::string(named->name) + "\" without a number");
        r.number = uint32_t(named->fixedNumber);
    }
    else
    {
        const auto n = DecimalNumber(digits);
        if (!n && !bracket)
            Fail(uint32_t(digitsStart + 1), "a register number");
        // The offset in the brackets is added to this number: c[a0.x + 4] starts from 0 and ends
        // as 4, c2[a0.x + 4] ends as 6.
        r.number = n.value_or(0);
    }
    if (bracket)
    {
        if (!allowRelative)
            Fail(Column(), "no relative index here");
        r.relative = true;
        r.relativeToken = ParseRelative(r);
    }
    // Runs after ParseRelative because the offset has changed the number. It covers the fixed part
    // alone; what the index register adds is not known until the shader runs.
    CheckRegisterInModel(r);
    return r;
}

// "[a0.x + 4]" or "[aL]" after a register; adds the offset to its number.
uint32_t Assembler::ParseRelative(Register& r)
{
    Expect('[', "\"[\"");
    SkipSpaces();
    const uint32_t at = Column();
    const std::string_view name = Word();
    uint32_t token = 0;
    if (SameText(name, "aL"))
    {
        // A rep with no loop around it leaves this count at 0, and the index is refused there.
        if (m_openLoops == 0)
            Fail(at, "aL inside a loop");
        // The swizzle is 0 here because that is the one form of aL that RegisterName accepts when
        // it reads the token back.
        token = MakeSource(kRegLoop, 0, 0, kSrcNone);
    }
    else if (SameText(name, "a0"))
    {
        if (m_pixel)
            Fail(at, "aL: ps_3_0 has no address register");
        // A bare a0 reads its x component.
        uint32_t component = 0;
        if (Accept('.'))
        {
            const uint32_t componentAt = Column();
            const std::string_view c = Word();
            if (c.size() != 1 || ComponentIndex(c[0]) < 0)
                Fail(componentAt, "one component of a0");
            component = uint32_t(ComponentIndex(c[0]));
        }
        // Multiplying by 0x55 copies the two-bit component into all four places of the swizzle: z
        // is 2 and gives 0xAA.
        token = MakeSource(kRegAddress, 0, component * 0x55u, kSrcNone);
    }
    else
        Fail(at, "a0 or aL as the index");
    if (Accept('+'))
    {
        const uint32_t offsetAt = Column();
        const auto n = DecimalNumber(Word());
        if (!n)
            Fail(offsetAt, "an offset");
        r.number += *n;
    }
    Expect(']', "\"]\"");
    return token;
}

void Assembler::CheckRegisterInModel(const Register& r) const
{
    // A count of 0 means that the model lacks this kind of register, which gets a message of its
    // own rather than "a number below 0".
    const uint32_t count = Count(r.type);
    if (count == 0)
        Fail(r.column, "a register of " + ModelName() + ": it has no such register");
    if (r.number >= count)
        Fail(r.column, "a register number below " + std::to_string(count) + " in " + ModelName());
}

// ".xyz" after a destination; full when absent.
uint32_t Assembler::ParseMask(bool* given)
{
    *given = false;
    // The caller is told whether a mask was written, because 0xF alone does not tell "no mask"
    // from ".xyzw", and a sampler declaration refuses even the latter.
    if (!Accept('.'))
        return 0xF;
    *given = true;
    const uint32_t at = Column();
    const std::string_view c = Word();
    uint32_t mask = 0;
    int last = -1;
    for (char ch : c)
    {
        const int i = ComponentIndex(ch);
        // Comparing with the last component enforces order and forbids repeats in one test. ".xz"
        // gives bits 0 and 2, so 5; ".zx" fails at x because 0 is not above 2.
        if (i < 0 || i <= last || c.size() > 4)
            Fail(at, "a write mask: components of xyzw, each once, in order");
        mask |= 1u << i;
        last = i;
    }
    // Reached with 0 when nothing readable follows the dot.
    if (mask == 0)
        Fail(at, "a write mask");
    return mask;
}

// ".xy" after a source: one to four components, the last repeated; identity when absent.
uint32_t Assembler::ParseSwizzle()
{
    if (!Accept('.'))
        return kIdentitySwizzle;
    const uint32_t at = Column();
    const std::string_view c = Word();
    if (c.empty() || c.size() > 4)
        Fail(at, "a swizzle of one to four components");
    uint32_t swizzle = 0;
    int component = 0;
    for (uint32_t i = 0; i < 4; ++i)
    {
        if (i < c.size())
        {
            component = ComponentIndex(c[i]);
            if (component < 0)
                Fail(at, "a swizzle of x, y, z and w");
        }
        // Two bits per place, x in the lowest. Once the letters run out, component still holds the
        // last one: ".xy" becomes x, y, y, y, or 0x54.
        swizzle |= uint32_t(component) << (2 * i);
    }
    return swizzle;
}

bool Assembler::Declared(uint32_t type, uint32_t number) const
{
    // The same packing as in Declaration; the two must stay alike or no register would be found.
    const uint64_t key = uint64_t(type) << 32 | number;
    for (uint64_t d : m_declared)
        if (d == key)
            return true;
    return false;
}

// p0 with a one-component swizzle and an optional "!", or (when allowed) b#.
uint32_t Assembler::ParsePredicateSource(bool conditionAllowsBool)
{
    SkipSpaces();
    const bool negate = Accept('!');
    const Register r = ParseRegister(false);
    // "!b0" does not pass here and ends in the error below, since the negation is taken for p0
    // alone.
    if (r.type == kRegConstBool && conditionAllowsBool && !negate)
        return MakeSource(r.type, r.number, kIdentitySwizzle, kSrcNone);
    if (r.type != kRegPredicate)
        Fail(r.column, conditionAllowsBool ? "b# or p0 as the condition" : "p0 as the condition");
    const uint32_t at = Column();
    const uint32_t swizzle = ParseSwizzle();
    const uint32_t x = swizzle & 3u;
    // One component repeated four times equals x * 0x55. A bare p0 gives the identity swizzle,
    // which names four different components, so here the component has to be written out.
    if (swizzle != x * 0x55u)
        Fail(at, "one component of p0");
    return MakeSource(r.type, r.number, swizzle, negate ? kSrcNot : kSrcNone);
}

uint32_t Assembler::ParseSource(char kind, std::vector<uint32_t>& out)
{
    SkipSpaces();
    const uint32_t column = Column();
    const bool negate = Accept('-');
    Register r = ParseRegister(true);
    bool abs = false;
    // "_abs" after the name (r2_abs) or after the index (c[a0.x]_abs).
    if (m_at + 4 <= m_current.size() && SameText(m_current.substr(m_at, 4), "_abs") &&
        (m_at + 4 == m_current.size() || !IsWordChar(m_current[m_at + 4])))
    {
        // The suffix test above also looks at the character behind it, so "_absx" is not taken for
        // "_abs" with something left over.
        abs = true;
        m_at += 4;
    }
    else if (m_at < m_current.size() && m_current[m_at] == '_')
        Fail(Column(), "_abs or nothing after the register");
    // The swizzle comes after the suffix, as in r2_abs.x; this is the order in which the
    // disassembler writes them.
    const uint32_t swizzle = ParseSwizzle();
    if (kind == kOperandSampler)
    {
        if (r.type != kRegSampler)
            Fail(r.column, "a sampler register");
        if (negate || abs || swizzle != kIdentitySwizzle || r.relative)
            Fail(column, "a sampler without modifiers or index");
        // The dcl must come earlier in the text than the read, as declarations are recorded while
        // the lines go by.
        if (!Declared(kRegSampler, r.number))
            Fail(r.column, "a declared sampler: s" + std::to_string(r.number) + " has no dcl");
        out.push_back(MakeSource(r.type, r.number, swizzle, kSrcNone));
        return 1;
    }
    const bool readable = r.type == kRegTemp || r.type == kRegInput || r.type == kRegConst || r.type == kRegMisc;
    if (!readable)
        Fail(r.column, "a temp, input or constant register as a source");
    if ((r.type == kRegInput || r.type == kRegMisc) && !Declared(r.type, r.number))
        Fail(r.column, "a declared input register");
    if (r.relative)
    {
        // Constants take a0 or aL as their index, inputs aL alone. Temps and the vPos and vFace
        // registers take none.
        const bool loopIndex = RegisterTypeOf(r.relativeToken) == kRegLoop;
        if (!(r.type == kRegConst || (r.type == kRegInput && loopIndex)))
            Fail(r.column, r.type == kRegInput ? "aL as the index of an input" : "a register that takes an index");
    }
    // With both signs given, as in -r1_abs, the absolute value is taken first and then negated.
    const uint32_t modifier = negate ? (abs ? kSrcAbsNegate : kSrcNegate) : (abs ? kSrcAbs : kSrcNone);
    uint32_t token = MakeSource(r.type, r.number, swizzle, modifier);
    if (r.relative)
        token |= kRelativeBit;
    // The index token must come right behind the token that carries kRelativeBit; readers look for
    // it there.
    out.push_back(token);
    if (r.relative)
        out.push_back(r.relativeToken);
    return r.relative ? 2 : 1;
}

void Assembler::Operand(char kind, const OpcodeInfo& op, uint32_t modifiers, std::vector<uint32_t>& out)
{
    SkipSpaces();
    // The kinds that may begin with a sign or "!" are parsed by their own methods. The rest begin
    // with a register name and share the code below.
    switch (kind)
    {
    case kOperandSrc:
    case kOperandSampler:
        ParseSource(kind, out);
        return;
    case kOperandCondition:
        out.push_back(ParsePredicateSource(true));
        return;
    case kOperandPredicate:
        out.push_back(ParsePredicateSource(false));
        return;
    default:
        break;
    }
    // An index is let through just for the ordinary destinations of a vertex shader; the checks
    // further down narrow that to outputs indexed by aL.
    const Register r = ParseRegister(kind == kOperandDst && !m_pixel);
    auto require = [&](bool ok, const char* what) {
        if (!ok)
            Fail(r.column, what);
    };
    switch (kind)
    {
    case kOperandLabel:
        require(r.type == kRegLabel, "a label (l#)");
        // The label instruction defines its number, and a second definition is an error at once.
        // Any other instruction with this operand is recorded as a use for Finish to check.
        if (op.opcode == kOpLabel)
        {
            for (uint32_t l : m_labels)
                if (l == r.number)
                    Fail(r.column, "a label not defined before");
            m_labels.push_back(r.number);
        }
        else
            m_calls.push_back({r.number, m_line, r.column});
        out.push_back(MakeSource(r.type, r.number, kIdentitySwizzle, kSrcNone));
        return;
    case kOperandLoop:
        require(r.type == kRegLoop, "aL");
        out.push_back(MakeSource(r.type, r.number, kIdentitySwizzle, kSrcNone));
        return;
    case kOperandInteger:
        require(r.type == kRegConstInt, "an integer constant (i#)");
        out.push_back(MakeSource(r.type, r.number, kIdentitySwizzle, kSrcNone));
        return;
    default:
        break;
    }
    bool maskGiven = false;
    // Labels, aL and integer constants have returned by now, so a mask written after one of them
    // is left on the line and reported as unexpected text.
    const uint32_t mask = ParseMask(&maskGiven);
    switch (kind)
    {
    case kOperandPredicateDst:
        require(r.type == kRegPredicate, "p0");
        break;
    case kOperandAddressDst:
        require(r.type == kRegAddress, "a0");
        break;
    case kOperandKill:
        // This operand is read although it is encoded as a destination, which is why an input is
        // allowed and has to be declared.
        require(r.type == kRegTemp || r.type == kRegInput, "a temp or input register");
        if (r.type == kRegInput && !Declared(r.type, r.number))
            Fail(r.column, "a declared input register");
        break;
    default:
        if (IsTextureRead(op.opcode))
            require(r.type == kRegTemp, "a temp register as the destination of a texture read");
        else if (m_pixel)
            require(r.type == kRegTemp || r.type == kRegColourOut || r.type == kRegDepthOut,
                    "r#, oC# or oDepth as the destination");
        else
            require(r.type == kRegTemp || r.type == kRegOutput, "r# or o# as the destination");
        // An indexed output is let past, since the register that is written depends on aL and need
        // not be the one named.
        if (r.type == kRegOutput && !Declared(r.type, r.number) && !r.relative)
            Fail(r.column, "a declared output register");
        if (r.relative && (r.type != kRegOutput || RegisterTypeOf(r.relativeToken) != kRegLoop))
            Fail(r.column, "an index only on an output, and by aL");
        break;
    }
    // Instruction passes modifiers for the first operand and 0 for later ones, so _sat and _pp end
    // up on the destination.
    uint32_t token = MakeDestination(r.type, r.number, mask, modifiers);
    if (r.relative)
        token |= kRelativeBit;
    out.push_back(token);
    if (r.relative)
        out.push_back(r.relativeToken);
}

// dcl_usageN, dcl_2d / dcl_cube / dcl_volume, or plain dcl for vPos and vFace; _pp and _centroid
// on pixel inputs.
void Assembler::Declaration(const std::vector<std::string_view>& parts, uint32_t column)
{
    std::optional<uint32_t> usage, usageIndex, textureType;
    uint32_t modifiers = 0;
    // Part 0 is "dcl" itself. The parts may come in any order, but the second usage or texture
    // type is refused.
    for (size_t i = 1; i < parts.size(); ++i)
    {
        const std::string_view p = parts[i];
        if (SameText(p, "pp"))
            modifiers |= kDstPartialPrecision;
        else if (SameText(p, "centroid"))
            modifiers |= kDstCentroid;
        else if (usage || textureType)
            Fail(column, "one usage or texture type in dcl");
        else if (SameText(p, "2d"))
            textureType = kTexture2D;
        else if (SameText(p, "cube"))
            textureType = kTextureCube;
        else if (SameText(p, "volume"))
            textureType = kTextureVolume;
        else
        {
            // Splits the index off the end of the usage: "texcoord3" becomes "texcoord" and 3. A
            // usage without digits, such as "position", has index 0.
            size_t digits = p.size();
            while (digits > 0 && std::isdigit(static_cast<unsigned char>(p[digits - 1])))
                --digits;
            for (uint32_t u = 0; u < kDeclUsages; ++u)
                if (SameText(p.substr(0, digits), UsageName(u)))
                    usage = u;
            if (!usage)
                Fail(column, "a declaration usage (position, texcoord, color, ...) or texture type, found \"" +
                                 std::string(p) + "\"");
            const auto n = digits < p.size() ? DecimalNumber(p.substr(digits)) : std::optional<uint32_t>(0);
            if (!n || *n > 15)
                Fail(column, "a usage index from 0 to 15");
            usageIndex = *n;
        }
    }
    SkipSpaces();
    const Register r = ParseRegister(false);
    bool maskGiven = false;
    const uint32_t mask = ParseMask(&maskGiven);
    uint32_t first = 0;
    if (r.type == kRegSampler)
    {
        if (!textureType)
            Fail(column, "dcl_2d, dcl_cube or dcl_volume for a sampler");
        if (maskGiven || modifiers != 0)
            Fail(r.column, "a sampler without mask or modifiers");
        first = MakeSamplerToken(*textureType);
    }
    else if (r.type == kRegMisc)
    {
        if (usage || textureType || modifiers != 0)
            Fail(column, "plain dcl for vPos and vFace");
        // These registers have no usage, but the token keeps its place so that dcl is two tokens
        // long for every register.
        first = MakeUsageToken(0, 0);
    }
    else if (r.type == kRegInput || r.type == kRegOutput)
    {
        if (!usage)
            Fail(column, "a usage (dcl_texcoord0, dcl_position, ...) for an input or output");
        if (modifiers != 0 && !(m_pixel && r.type == kRegInput))
            Fail(column, "_pp and _centroid on pixel inputs only");
        first = MakeUsageToken(*usage, *usageIndex);
    }
    else
        Fail(r.column, "an input, output, sampler, vPos or vFace to declare");
    // Inputs and outputs may carry several usages in distinct components (dcl_texcoord3 o1.xy,
    // dcl_color1 o1.zw); any other register is declared once.
    const uint64_t key = uint64_t(r.type) << 32 | r.number;
    if (r.type == kRegInput || r.type == kRegOutput)
    {
        for (auto& [k, taken] : m_declaredMasks)
            if (k == key)
            {
                // o1.xy leaves taken at 3. A later o1.zw is 12 and shares no bit with it, so taken
                // becomes 15, and from then on any declaration of o1 fails.
                if (taken & mask)
                    Fail(r.column, "a register not declared before");
                taken |= mask;
            }
        // Declared still answers for earlier lines here, as the key is added to m_declared further
        // down. Adding it sooner would leave the first declaration without its mask entry.
        if (!Declared(r.type, r.number))
            m_declaredMasks.push_back({key, mask});
    }
    else if (Declared(r.type, r.number))
        Fail(r.column, "a register not declared before");
    if (!Declared(r.type, r.number))
        m_declared.push_back(key);
    ExpectLineEnd();
    m_body.push_back(MakeInstruction(kOpDcl, 0, 2, false));
    m_body.push_back(first);
    // The sampler's mask is written in full, which is what the disassembler demands of it.
    m_body.push_back(MakeDestination(r.type, r.number, r.type == kRegSampler ? 0xFu : mask, modifiers));
}

// def c#, four floats; defi i#, four integers; defb b#, true or false.
void Assembler::Definition(const OpcodeInfo& op, uint32_t column, bool predicated)
{
    if (predicated)
        Fail(column, "no predicate on a definition");
    const uint32_t type = op.shape == OpcodeShape::DefineFloat ? kRegConst
                          : op.shape == OpcodeShape::DefineInt ? kRegConstInt
                                                               : kRegConstBool;
    const Register r = ParseRegister(false);
    if (r.type != type)
        Fail(r.column, std::string("a ") + RegisterTypeInfo(type).prefix + "# register");
    std::vector<uint32_t> literals;
    // A bool definition carries one literal, the other two carry four.
    const uint32_t count = type == kRegConstBool ? 1 : 4;
    for (uint32_t i = 0; i < count; ++i)
    {
        Expect(',', "\",\" and a value");
        SkipSpaces();
        const uint32_t at = Column();
        size_t end = m_at;
        // Word would break off at a minus sign or a decimal point, so a value runs to the next
        // comma or blank.
        while (end < m_current.size() && m_current[end] != ',' && m_current[end] != ' ' && m_current[end] != '\t')
            ++end;
        const std::string value(m_current.substr(m_at, end - m_at));
        m_at = end;
        if (type == kRegConstBool)
        {
            if (value != "true" && value != "false")
                Fail(at, "true or false");
            literals.push_back(value == "true" ? 1u : 0u);
            continue;
        }
        char* stop = nullptr;
        if (type == kRegConstInt)
        {
            // strtol clamps what does not fit a long, and where a long has 64 bits the range test
            // below refuses clamped values along with ones like 3000000000. stop shows whether the
            // text was read to its end.
            const long v = std::strtol(value.c_str(), &stop, 10);
            if (value.empty() || *stop != '\0' || v < INT32_MIN || v > INT32_MAX)
                Fail(at, "an integer");
            // Negative values keep their two's complement bits: -1 is stored as 0xFFFFFFFF.
            literals.push_back(uint32_t(int32_t(v)));
            continue;
        }
        // A float, or its bits as 0x followed by eight hex digits.
        if (value.size() == 10 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X'))
        {
            // Exactly ten characters mark a bit pattern. "0x3F800000" therefore means 1.0, whereas
            // strtof would read it as the number 1065353216. The disassembler uses this form for
            // values that decimal text does not bring back bit for bit.
            for (size_t k = 2; k < value.size(); ++k)
                if (!std::isxdigit(static_cast<unsigned char>(value[k])))
                    Fail(at, "eight hex digits after 0x");
            literals.push_back(uint32_t(std::strtoul(value.c_str() + 2, nullptr, 16)));
            continue;
        }
        const float f = std::strtof(value.c_str(), &stop);
        if (value.empty() || *stop != '\0')
            Fail(at, "a number");
        uint32_t bits;
        // Copies the float's bits unchanged; a conversion to an integer would store 1 for 1.0.
        std::memcpy(&bits, &f, 4);
        literals.push_back(bits);
    }
    ExpectLineEnd();
    // The length is the destination and the literals: 5 for def and defi, 2 for defb, as the
    // disassembler checks.
    m_body.push_back(MakeInstruction(op.opcode, 0, 1 + count, false));
    m_body.push_back(MakeDestination(type, r.number, 0xF, 0));
    m_body.insert(m_body.end(), literals.begin(), literals.end());
}

void Assembler::Blocks(const OpcodeInfo& op, uint32_t column)
{
    // Looks at loops open at any depth, not at the innermost block, so a break inside an if inside
    // a loop passes.
    if (op.opcode == kOpBreak || op.opcode == kOpBreakC || op.opcode == kOpBreakP)
        if (m_loopDepth == 0)
            Fail(column, std::string(op.name) + " inside a loop or rep");
    // block is 1 for an instruction that opens a block, 0 for one that leaves the nesting alone
    // and 2 for else. Any other value closes the innermost block.
    if (op.block == 1)
    {
        m_blocks.push_back({op.opcode, op.closer, false, m_line, column, op.name});
        if (op.opcode == kOpLoop || op.opcode == kOpRep)
            ++m_loopDepth;
        if (op.opcode == kOpLoop)
            ++m_openLoops;
        return;
    }
    if (op.block == 0)
        return;
    if (m_blocks.empty())
        Fail(column, std::string("an opening instruction before ") + op.name);
    // Blocks nest strictly, so only the innermost one can take the else or the closer.
    OpenBlock& top = m_blocks.back();
    if (op.block == 2)
    {
        // else needs an if on top that has not had one. The message names the closer that is due
        // first, for instance endloop when a loop inside the if is still open.
        if (top.closer != kOpEndIf || top.sawElse)
            Fail(column, std::string("end") + (top.closer == kOpEndIf ? "if" : top.closer == kOpEndLoop ? "loop" : "rep") +
                             " before else");
        top.sawElse = true;
        return;
    }
    if (top.closer != op.opcode)
    {
        const char* closer = top.closer == kOpEndIf ? "endif" : top.closer == kOpEndLoop ? "endloop" : "endrep";
        Fail(column, std::string(closer) + " to close the " + top.name + " at line " + std::to_string(top.line));
    }
    // Undoes what the opener counted. Both tests read top, a reference into m_blocks, so they have
    // to come before pop_back.
    if (top.opcode == kOpLoop || top.opcode == kOpRep)
        --m_loopDepth;
    if (top.opcode == kOpLoop)
        --m_openLoops;
    m_blocks.pop_back();
}

void Assembler::Instruction()
{
    // An optional predicate: (p0), (!p0.x).
    bool predicated = false;
    uint32_t predicate = 0;
    const uint32_t predicateColumn = Column();
    if (Accept('('))
    {
        predicated = true;
        SkipSpaces();
        const bool negate = Accept('!');
        const Register r = ParseRegister(false);
        if (r.type != kRegPredicate)
            Fail(r.column, "p0 as the predicate");
        // Unlike the condition of an if, a predicate may use different components, so a bare (p0)
        // is accepted.
        const uint32_t swizzle = ParseSwizzle();
        Expect(')', "\")\" after the predicate");
        predicate = MakeSource(r.type, r.number, swizzle, negate ? kSrcNot : kSrcNone);
    }
    SkipSpaces();
    const uint32_t column = Column();
    const std::string_view word = Word();
    if (word.empty())
        Fail(column, "an opcode, found " + Found());
    std::vector<std::string_view> parts;
    // "mad_sat_pp" becomes mad, sat and pp. At least one part is stored in any case, so parts[0]
    // below exists.
    for (size_t start = 0;;)
    {
        const size_t underscore = word.find('_', start);
        parts.push_back(word.substr(start, underscore == std::string_view::npos ? word.npos : underscore - start));
        if (underscore == std::string_view::npos)
            break;
        start = underscore + 1;
    }
    // Lower case, because the comparisons with the opcode table are exact.
    std::string base(parts[0]);
    for (char& c : base)
        c = char(std::tolower(static_cast<unsigned char>(c)));

    if (base == "dcl")
    {
        if (predicated)
            Fail(predicateColumn, "no predicate on a declaration");
        Declaration(parts, column);
        return;
    }
    // The comparison of if_gt, break_lt, setp_ge ...
    uint32_t comparison = 0;
    size_t next = 1;
    // A comparison found here is taken off the parts by setting next to 2, or the loop over the
    // modifiers would refuse it. When the second part is no comparison, the value stays 0 and that
    // part is judged as a modifier.
    if ((base == "if" || base == "break" || base == "setp") && parts.size() > 1)
        for (uint32_t c = kCompareGt; c <= kCompareLe; ++c)
            if (SameText(parts[1], ComparisonName(c)))
            {
                comparison = c;
                next = 2;
            }
    const OpcodeShape shape = comparison != 0 ? OpcodeShape::Comparison : OpcodeShape::Plain;
    const OpcodeInfo* op = nullptr;
    uint32_t count = 0;
    const OpcodeInfo* table = OpcodeTable(&count);
    // One name can have two rows: if takes a condition, while if_gt compares two sources. Plain
    // stands here for any shape but Comparison, so that the definitions are found as well.
    for (uint32_t i = 0; i < count; ++i)
        if (base == table[i].name && (table[i].shape == shape ||
                                      (shape == OpcodeShape::Plain && table[i].shape != OpcodeShape::Comparison)))
            op = &table[i];
    if (op == nullptr)
    {
        if (base == "setp")
            Fail(column, "a comparison after setp (setp_gt, setp_lt, ...)");
        Fail(column, "a known opcode, found \"" + std::string(word) + "\"");
    }
    if ((op->models & (m_pixel ? kModelPixel : kModelVertex)) == 0)
        Fail(column, "an instruction of " + ModelName() + ": " + op->name + " is not one");
    uint32_t modifiers = 0;
    for (size_t i = next; i < parts.size(); ++i)
    {
        if (SameText(parts[i], "sat"))
            modifiers |= kDstSaturate;
        else if (SameText(parts[i], "pp"))
            modifiers |= kDstPartialPrecision;
        else
            Fail(column, "a modifier (_sat, _pp; _centroid on a pixel input's dcl), found \"_" +
                             std::string(parts[i]) + "\"");
    }
    const bool hasDestination = op->operands[0] == kOperandDst || op->operands[0] == kOperandPredicateDst ||
                                op->operands[0] == kOperandAddressDst;
    // Address and predicate destinations count as destinations for a predicate but take no result
    // modifier.
    if (modifiers != 0 && !(hasDestination && op->operands[0] == kOperandDst))
        Fail(column, std::string("no modifier on ") + op->name);
    // The predicate token sits behind the destination, so an instruction that writes nothing
    // cannot carry one. The one exception is kOpTexKill, whose first operand is encoded like a
    // destination.
    if (predicated && !hasDestination && op->opcode != kOpTexKill)
        Fail(predicateColumn, std::string("no predicate on ") + op->name);

    // Definitions end in literals, which the operand loop below cannot parse, so they leave here.
    if (op->shape == OpcodeShape::DefineFloat || op->shape == OpcodeShape::DefineInt ||
        op->shape == OpcodeShape::DefineBool)
    {
        Definition(*op, column, predicated);
        return;
    }
    std::vector<uint32_t> operands;
    for (const char* k = op->operands; *k != '\0'; ++k)
    {
        if (k != op->operands)
            Expect(',', ("\",\" and another operand of " + std::string(op->name)).c_str());
        Operand(*k, *op, k == op->operands ? modifiers : 0, operands);
        // The predicate follows the destination.
        if (predicated && k == op->operands)
            operands.push_back(predicate);
    }
    ExpectLineEnd();
    // Runs after the operands are parsed, so a loop counts as open from the next line on.
    Blocks(*op, column);
    if (operands.size() > kLongestInstruction)
        Fail(column, "a shorter instruction");
    // The length counts tokens, not operands. "(p0) add r0, c[a0.x], r1" has a destination, a
    // predicate, a source with its index token and another source, which makes 5.
    m_body.push_back(MakeInstruction(op->opcode, op->controls | comparison, uint32_t(operands.size()), predicated));
    m_body.insert(m_body.end(), operands.begin(), operands.end());
}

void Assembler::Finish()
{
    if (!m_haveVersion)
        Fail(1, "the model (vs_3_0 or ps_3_0)");
    if (!m_blocks.empty())
    {
        // The innermost open block is reported at the line that opened it. Fail would give the
        // last line of the text, hence the direct throw.
        const OpenBlock& b = m_blocks.back();
        const char* closer = b.closer == kOpEndIf ? "endif" : b.closer == kOpEndLoop ? "endloop" : "endrep";
        throw Failure{AssemblyError{b.line, b.column, std::string(closer) + " to close this " + b.name}};
    }
    for (const Call& c : m_calls)
    {
        // By now the labels of the whole text are known, so calls ahead of their label are
        // resolved as well.
        bool defined = false;
        for (uint32_t l : m_labels)
            defined = defined || l == c.label;
        if (!defined)
            throw Failure{AssemblyError{c.line, c.column, "a label that is defined: l" + std::to_string(c.label) +
                                                              " has no label line"}};
    }
}

// The table as the reader takes it: a 28-byte header, 20-byte entries, then the names and the
// target text, padded to whole words.
std::vector<uint32_t> Assembler::ConstantTable() const
{
    const uint32_t count = uint32_t(m_constants.size());
    std::vector<uint8_t> table(28 + 20 * size_t(count));
    // The address is taken anew at each call, because the appends below can move the vector's
    // storage. A pointer kept from before would dangle.
    auto put = [&](size_t at, uint32_t v) { std::memcpy(&table[at], &v, 4); };
    auto put16 = [&](size_t at, uint16_t v) { std::memcpy(&table[at], &v, 2); };
    // Offsets count from the start of the table, not from the comment token. Bytes that nothing is
    // put into stay zero from the vector's construction.
    put(0, 28);
    put(8, m_pixel ? kPixelVersion3 : kVertexVersion3);
    put(12, count);
    put(16, 28);
    for (uint32_t i = 0; i < count; ++i)
    {
        const DeclaredConstant& c = m_constants[i];
        const size_t e = 28 + 20 * size_t(i);
        // The name begins where the table ends at this moment, so the offset must be stored before
        // the name is appended. With the one constant "tint" it is 48, the target text follows at
        // 53 and the table ends at 60 bytes, or 15 words.
        put(e, uint32_t(table.size()));
        // The values fit 16 bits because Directive keeps a constant's registers below 256.
        put16(e + 4, uint16_t(c.registerSet));
        put16(e + 6, uint16_t(c.index));
        put16(e + 8, uint16_t(c.count));
        table.insert(table.end(), c.name.begin(), c.name.end());
        table.push_back(0);
    }
    put(24, uint32_t(table.size()));
    const char* target = m_pixel ? "ps_3_0" : "vs_3_0";
    // Seven bytes: the six characters and the terminator.
    table.insert(table.end(), target, target + 7);
    while (table.size() % 4 != 0)
        table.push_back(0);
    std::vector<uint32_t> words(table.size() / 4);
    std::memcpy(words.data(), table.data(), table.size());
    return words;
}

// ---- the disassembler

struct DecodeFailure
{
    // Caught by DisassembleShader. The message already holds the word's position, since there are
    // no lines to refer to.
    std::string reason;
};

class Disassembler
{
public:
    // The code is not copied, so it must outlive the object. Bytes beyond the last whole word are
    // ignored.
    Disassembler(const void* code, uint32_t bytes) : m_code(code), m_words(bytes / 4) {}
    std::string Run();

private:
    [[noreturn]] void Fail(uint32_t at, const std::string& what) const
    {
        // Positions count words from the version token, which is word 0.
        throw DecodeFailure{"word " + std::to_string(at) + ": " + what};
    }
    uint32_t Word(uint32_t i) const { return ReadWord(m_code, i); }
    void Comment(uint32_t at, uint32_t length, bool header, bool* sawTable, bool* sawVariant);
    void Instruction(uint32_t at, uint32_t length);
    std::string RegisterName(uint32_t token, uint32_t at, uint32_t relative, bool hasRelative) const;
    std::string Destination(uint32_t at, uint32_t end, uint32_t* next, char kind, bool textureRead) const;
    std::string Source(uint32_t at, uint32_t end, uint32_t* next, char kind) const;
    uint32_t Count(uint32_t type) const
    {
        const RegisterInfo& info = RegisterTypeInfo(type);
        return m_pixel ? info.pixelCount : info.vertexCount;
    }

    const void* m_code;
    uint32_t m_words;
    bool m_pixel = false;
    std::string m_out;
};

std::string Disassembler::RegisterName(uint32_t token, uint32_t at, uint32_t relative, bool hasRelative) const
{
    const uint32_t type = RegisterTypeOf(token);
    const uint32_t number = RegisterNumber(token);
    const RegisterInfo& info = RegisterTypeInfo(type);
    // Tested before the name is built, for the prefix belongs to a register of the current model
    // only if the count is not 0.
    if (Count(type) == 0)
        Fail(at, "register type " + std::to_string(type) + " is not one of " + (m_pixel ? "ps_3_0" : "vs_3_0"));
    if (number >= Count(type))
        Fail(at, "register number " + std::to_string(number) + " is out of range");
    std::string name;
    // vPos, vFace, oDepth and aL go without a number, because ParseRegister refuses digits after
    // them.
    if (type == kRegMisc)
        name = number == kMiscPosition ? "vPos" : "vFace";
    else if (type == kRegDepthOut || type == kRegLoop)
        name = info.prefix;
    else
        name = info.prefix + std::to_string(number);
    if (!hasRelative)
        return name;
    // The text can name a0 with one component, or aL. An index token with another number, a
    // modifier or an index of its own is therefore refused rather than printed with something
    // lost.
    const uint32_t relType = RegisterTypeOf(relative);
    if ((relative & kParameterBit) == 0 || RegisterNumber(relative) != 0 || SourceModifierOf(relative) != 0 ||
        IsRelative(relative) || (relative & 0x0000C000u) != 0)
        Fail(at + 1, "not an index token");
    std::string index;
    if (relType == kRegLoop && SwizzleOf(relative) == 0)
        index = "aL";
    else if (relType == kRegAddress && !m_pixel)
    {
        const uint32_t s = SwizzleOf(relative);
        if (s != (s & 3u) * 0x55u)
            Fail(at + 1, "an index reads one component");
        index = std::string("a0.") + kComponentNames[s & 3u];
    }
    else
        Fail(at + 1, "the index is neither a0 nor aL");
    // The offset stays in the register number: c[a0.x + 4] comes back as c4[a0.x], which
    // ParseRegister reads as the same register.
    return name + "[" + index + "]";
}

std::string Disassembler::Destination(uint32_t at, uint32_t end, uint32_t* next, char kind, bool textureRead) const
{
    if (at >= end)
        Fail(at, "the instruction is too short");
    const uint32_t token = Word(at);
    if ((token & kParameterBit) == 0 || (token & 0x0000C000u) != 0 || ResultShift(token) != 0)
        Fail(at, "not a destination token");
    const bool relative = IsRelative(token);
    // Has to come before the reads of Word(at + 1) below, or the index would be taken from beyond
    // the instruction.
    if (relative && at + 1 >= end)
        Fail(at, "the index token is missing");
    const uint32_t type = RegisterTypeOf(token);
    bool ok = false;
    switch (kind)
    {
    case kOperandPredicateDst:
        ok = type == kRegPredicate;
        break;
    case kOperandAddressDst:
        ok = type == kRegAddress;
        break;
    case kOperandKill:
        ok = type == kRegTemp || type == kRegInput;
        break;
    default:
        ok = m_pixel ? (type == kRegTemp || type == kRegColourOut || type == kRegDepthOut)
                     : (type == kRegTemp || type == kRegOutput);
        break;
    }
    // Narrows the choice made by the switch, so that a texture read into an output is refused in
    // both models.
    if (textureRead && type != kRegTemp)
        ok = false;
    if (!ok)
        Fail(at, "register type " + std::to_string(type) + " cannot be written here");
    if (relative && (type != kRegOutput || RegisterTypeOf(Word(at + 1)) != kRegLoop))
        Fail(at, "only an output takes an index, by aL");
    const uint32_t modifiers = ResultModifiers(token);
    if (kind != kOperandDst && modifiers != 0)
        Fail(at, "modifiers on this operand");
    // Centroid belongs to dcl, which has a path of its own in Instruction.
    if ((modifiers & kDstCentroid) != 0 || (modifiers & ~7u) != 0)
        Fail(at, "a result modifier this instruction does not take");
    std::string text = RegisterName(token, at, relative ? Word(at + 1) : 0, relative);
    const uint32_t mask = WriteMask(token);
    // A mask of 0 has no spelling that ParseMask accepts, while a full one is printed as no mask
    // at all.
    if (mask == 0)
        Fail(at, "an empty write mask");
    if (mask != 0xF)
    {
        text += '.';
        for (uint32_t c = 0; c < 4; ++c)
            if (mask & (1u << c))
                text += kComponentNames[c];
    }
    *next = at + (relative ? 2 : 1);
    return text;
}

std::string SwizzleText(uint32_t swizzle)
{
    if (swizzle == kIdentitySwizzle)
        return "";
    char c[4];
    for (uint32_t i = 0; i < 4; ++i)
        c[i] = kComponentNames[(swizzle >> (2 * i)) & 3u];
    size_t n = 4;
    // Drops repeats at the end, which ParseSwizzle fills in again: x, y, y, y is printed as ".xy"
    // and y, y, y, y as ".y". One letter is kept in any case.
    while (n > 1 && c[n - 1] == c[n - 2])
        --n;
    return "." + std::string(c, n);
}

std::string Disassembler::Source(uint32_t at, uint32_t end, uint32_t* next, char kind) const
{
    if (at >= end)
        Fail(at, "the instruction is too short");
    const uint32_t token = Word(at);
    if ((token & kParameterBit) == 0 || (token & 0x0000C000u) != 0)
        Fail(at, "not a source token");
    const bool relative = IsRelative(token);
    if (relative && at + 1 >= end)
        Fail(at, "the index token is missing");
    const uint32_t type = RegisterTypeOf(token);
    const uint32_t modifier = SourceModifierOf(token);
    const uint32_t swizzle = SwizzleOf(token);
    *next = at + (relative ? 2 : 1);
    // For operands that the text writes as a bare register. A modifier, index or swizzle in the
    // token could not be shown, so it is an error.
    auto plain = [&](uint32_t wanted, const char* what) {
        if (type != wanted || relative || modifier != 0 || swizzle != kIdentitySwizzle)
            Fail(at, std::string("expected ") + what);
        return RegisterName(token, at, 0, false);
    };
    switch (kind)
    {
    case kOperandSampler:
        return plain(kRegSampler, "a sampler");
    case kOperandLabel:
        return plain(kRegLabel, "a label");
    case kOperandLoop:
        return plain(kRegLoop, "aL");
    case kOperandInteger:
        return plain(kRegConstInt, "an integer constant");
    case kOperandCondition:
    case kOperandPredicate:
        // A condition may be b# or p0. A bool register goes through plain, which also refuses a
        // negated one, as the assembler does.
        if (kind == kOperandCondition && type == kRegConstBool)
            return plain(kRegConstBool, "a bool constant");
        if (type != kRegPredicate || relative || (modifier != 0 && modifier != kSrcNot) ||
            swizzle != (swizzle & 3u) * 0x55u)
            Fail(at, "expected p0 with one component");
        // The swizzle repeats one component here and so is not the identity; SwizzleText writes
        // the letter that ParsePredicateSource insists on.
        return (modifier == kSrcNot ? "!" : "") + RegisterName(token, at, 0, false) + SwizzleText(swizzle);
    default:
        break;
    }
    if (!(type == kRegTemp || type == kRegInput || type == kRegConst || type == kRegMisc))
        Fail(at, "register type " + std::to_string(type) + " cannot be read here");
    if (relative)
    {
        const bool loopIndex = RegisterTypeOf(Word(at + 1)) == kRegLoop;
        if (!(type == kRegConst || (type == kRegInput && loopIndex)))
            Fail(at, "this register takes no index");
    }
    // This also keeps out kSrcNot, which is meant for predicates and conditions.
    if (modifier != kSrcNone && modifier != kSrcNegate && modifier != kSrcAbs && modifier != kSrcAbsNegate)
        Fail(at, "source modifier " + std::to_string(modifier) + " is not one of this model");
    // Built in the order ParseSource reads: sign, register with index, _abs, swizzle, as in
    // -r2_abs.x.
    std::string text = modifier == kSrcNegate || modifier == kSrcAbsNegate ? "-" : "";
    text += RegisterName(token, at, relative ? Word(at + 1) : 0, relative);
    if (modifier == kSrcAbs || modifier == kSrcAbsNegate)
        text += "_abs";
    return text + SwizzleText(swizzle);
}

void Disassembler::Comment(uint32_t at, uint32_t length, bool header, bool* sawTable, bool* sawVariant)
{
    // A comment of length 0 has no tag, and reading one would take a word of the next block.
    const uint32_t tag = length >= 1 ? Word(at + 1) : 0;
    if (header && tag == kConstantTableTag && !*sawTable)
    {
        *sawTable = true;
        // Past the comment token and the tag. The offsets stored in the table count from here, and
        // the tag is taken off the size below for the same reason.
        const uint8_t* t = static_cast<const uint8_t*>(m_code) + size_t(at + 2) * 4;
        const uint32_t size = (length - 1) * 4;
        auto word = [&](uint32_t offset) {
            uint32_t v;
            std::memcpy(&v, t + offset, 4);
            return v;
        };
        auto half = [&](uint32_t offset) {
            uint16_t v;
            std::memcpy(&v, t + offset, 2);
            return v;
        };
        // The two lambdas check no bounds, so the size must be known to cover the header before
        // anything is read through them.
        if (size < 28 || word(0) != 28)
            Fail(at, "the constant table's header does not read");
        const uint32_t count = word(12), info = word(16);
        // The first test keeps size - info from wrapping. The product is formed in 64 bits because
        // a large count times 20 would wrap in 32 and seem to fit.
        if (info > size || uint64_t(count) * 20 > size - info)
            Fail(at, "the constant table's entries run past it");
        for (uint32_t i = 0; i < count; ++i)
        {
            const uint32_t e = info + 20 * i;
            const uint32_t name = word(e);
            const uint32_t set = half(e + 4), index = half(e + 6), n = half(e + 8);
            // The terminator must lie within the table, since the string below is built by reading
            // up to it.
            if (name >= size || std::memchr(t + name, 0, size - name) == nullptr)
                Fail(at, "a constant's name runs past the table");
            // The set is used as an index into kConstantTypes further down.
            if (set >= std::size(kConstantTypes))
                Fail(at, "register set " + std::to_string(set) + " is not one of the table's");
            const std::string constantName(reinterpret_cast<const char*>(t + name));
            if (!IsConstantName(constantName))
                Fail(at, "a constant name that the text cannot hold");
            m_out += ".constant " + constantName + " " + kConstantTypes[set].name + " " +
                     RegisterTypeInfo(kConstantTypes[set].registerType).prefix + std::to_string(index) + " " +
                     std::to_string(n) + "\n";
        }
        return;
    }
    if (header && tag == kVariantTag && length == 2 && !*sawVariant)
    {
        *sawVariant = true;
        m_out += ".variant " + std::to_string(Word(at + 2)) + "\n";
        return;
    }
    // Written as a comment, so the text still assembles although this block does not come back.
    m_out += "; a comment block of " + std::to_string(length) + " words is left out\n";
}

void Disassembler::Instruction(uint32_t at, uint32_t length)
{
    const uint32_t token = Word(at);
    // Instruction tokens have the top three bits clear.
    if ((token & 0xE0000000u) != 0)
        Fail(at, "not an instruction token");
    const uint32_t opcode = Opcode(token);
    const uint32_t controls = Controls(token);
    // Several texture reads share kOpTex and differ in their controls, so for this opcode the
    // controls take part in the lookup. Elsewhere they hold a comparison or must be 0, which is
    // checked below.
    const OpcodeInfo* op = FindOpcode(opcode, opcode == kOpTex ? controls : 0);
    if (op == nullptr)
        Fail(at, "unknown opcode " + std::to_string(opcode));
    if ((op->models & (m_pixel ? kModelPixel : kModelVertex)) == 0)
        Fail(at, std::string(op->name) + " is not an instruction of " + (m_pixel ? "ps_3_0" : "vs_3_0"));
    const bool compares = op->shape == OpcodeShape::Comparison;
    if (compares ? (controls < kCompareGt || controls > kCompareLe) : (opcode != kOpTex && controls != 0))
        Fail(at, "controls " + std::to_string(controls) + " do not suit " + op->name);
    // One past the last operand token; the length does not count the instruction token itself.
    const uint32_t end = at + 1 + length;
    std::string line;
    const bool predicated = IsPredicated(token);
    std::string name = op->name;
    if (compares)
        name += std::string("_") + ComparisonName(controls);

    if (op->shape == OpcodeShape::Declaration)
    {
        if (predicated || length != 2)
            Fail(at, "dcl takes two tokens");
        const uint32_t usage = Word(at + 1);
        const uint32_t dst = Word(at + 2);
        const uint32_t type = RegisterTypeOf(dst);
        // Bits that the text has no way to show are refused here and in the branches below, so a
        // declaration is not printed with part of it missing.
        if ((usage & kParameterBit) == 0 || (dst & kParameterBit) == 0 || IsRelative(dst) ||
            (dst & 0x0000C000u) != 0 || ResultShift(dst) != 0)
            Fail(at, "a declaration's tokens do not read");
        const uint32_t modifiers = ResultModifiers(dst);
        std::string text = RegisterName(dst, at + 2, 0, false);
        if (type == kRegSampler)
        {
            const char* texture = TextureTypeName(TextureTypeOf(usage));
            if (texture == nullptr || (usage & 0x07FFFFFFu) != 0 || WriteMask(dst) != 0xF || modifiers != 0)
                Fail(at, "a sampler declaration that does not read");
            name += std::string("_") + texture;
        }
        else if (type == kRegMisc)
        {
            if (usage != kParameterBit || modifiers != 0)
                Fail(at, "vPos and vFace take a plain dcl");
        }
        else if (type == kRegInput || type == kRegOutput)
        {
            const char* u = UsageName(UsageOf(usage));
            // The mask leaves the low five bits for the usage and bits 16 to 19 for its index,
            // which can therefore reach 15, the assembler's limit as well.
            if (u == nullptr || (usage & 0x7FF0FFE0u) != 0)
                Fail(at, "an unknown declaration usage");
            name += std::string("_") + u;
            // Index 0 is left out; the assembler reads a usage without digits as 0.
            if (UsageIndexOf(usage) != 0)
                name += std::to_string(UsageIndexOf(usage));
            if ((modifiers & ~(kDstPartialPrecision | kDstCentroid)) != 0 ||
                (modifiers != 0 && !(m_pixel && type == kRegInput)))
                Fail(at, "modifiers a declaration does not take");
            if (modifiers & kDstPartialPrecision)
                name += "_pp";
            if (modifiers & kDstCentroid)
                name += "_centroid";
        }
        else
            Fail(at, "a register that cannot be declared");
        if (type != kRegSampler && WriteMask(dst) != 0xF)
        {
            if (WriteMask(dst) == 0)
                Fail(at, "an empty write mask");
            text += '.';
            for (uint32_t c = 0; c < 4; ++c)
                if (WriteMask(dst) & (1u << c))
                    text += kComponentNames[c];
        }
        m_out += name + " " + text + "\n";
        return;
    }
    if (op->shape == OpcodeShape::DefineFloat || op->shape == OpcodeShape::DefineInt ||
        op->shape == OpcodeShape::DefineBool)
    {
        const bool isBool = op->shape == OpcodeShape::DefineBool;
        const uint32_t type = op->shape == OpcodeShape::DefineFloat ? kRegConst
                              : op->shape == OpcodeShape::DefineInt ? kRegConstInt
                                                                    : kRegConstBool;
        if (predicated || length != (isBool ? 2u : 5u))
            Fail(at, std::string(op->name) + " has the wrong length");
        const uint32_t dst = Word(at + 1);
        // Building the expected token from the register number and comparing it whole catches a
        // wrong type, a partial mask, a modifier and any stray bit in one test.
        if (dst != MakeDestination(type, RegisterNumber(dst), 0xF, 0))
            Fail(at + 1, "a definition's register does not read");
        std::string text = name + " " + RegisterName(dst, at + 1, 0, false);
        for (uint32_t i = 2; i <= length; ++i)
        {
            const uint32_t v = Word(at + i);
            text += ", ";
            if (isBool)
            {
                // The text knows just true and false, so another value would come back changed.
                if (v > 1)
                    Fail(at + i, "a bool literal that is neither 0 nor 1");
                text += v ? "true" : "false";
            }
            else if (type == kRegConstInt)
                text += std::to_string(int32_t(v));
            else
            {
                float f;
                std::memcpy(&f, &v, 4);
                char buffer[32];
                // Nine significant digits are enough to bring a finite float back exactly; 0.1f is
                // printed as 0.100000001. The result is still parsed again and compared as bits,
                // and where they differ, as a NaN's may, the value is printed as 0x and eight
                // digits, which Definition reads as raw bits.
                std::snprintf(buffer, sizeof buffer, "%.9g", double(f));
                const float back = std::strtof(buffer, nullptr);
                uint32_t backBits;
                std::memcpy(&backBits, &back, 4);
                if (backBits != v)
                    std::snprintf(buffer, sizeof buffer, "0x%08X", v);
                text += buffer;
            }
        }
        m_out += text + "\n";
        return;
    }

    std::vector<std::string> operands;
    uint32_t i = at + 1;
    std::string predicate;
    for (const char* k = op->operands; *k != '\0'; ++k)
    {
        const char kind = *k;
        const bool destination = kind == kOperandDst || kind == kOperandPredicateDst || kind == kOperandAddressDst ||
                                 kind == kOperandKill;
        if (destination)
        {
            // The cursor is passed by value and also as the place for the result, so i moves on
            // only when the operand has been read in full.
            std::string text = Destination(i, end, &i, kind, IsTextureRead(op->opcode));
            if (kind == kOperandDst && k == op->operands)
            {
                // The first operand lies directly behind the instruction token. Its modifiers are
                // spelled as part of the opcode, as in mov_sat, and so are added to name.
                const uint32_t modifiers = ResultModifiers(Word(at + 1));
                if (modifiers & kDstSaturate)
                    name += "_sat";
                if (modifiers & kDstPartialPrecision)
                    name += "_pp";
            }
            operands.push_back(text);
        }
        else
            operands.push_back(Source(i, end, &i, kind));
        // The predicate token stands right after the first operand, where Assembler::Instruction
        // puts it, and must be consumed before the next operand is read.
        if (predicated && k == op->operands)
        {
            if (!destination && op->opcode != kOpTexKill)
                Fail(at, std::string(op->name) + " takes no predicate");
            if (i >= end)
                Fail(i, "the predicate token is missing");
            const uint32_t p = Word(i);
            const uint32_t modifier = SourceModifierOf(p);
            if ((p & kParameterBit) == 0 || RegisterTypeOf(p) != kRegPredicate || IsRelative(p) ||
                (p & 0x0000C000u) != 0 || (modifier != kSrcNone && modifier != kSrcNot))
                Fail(i, "expected p0 as the predicate");
            predicate = std::string("(") + (modifier == kSrcNot ? "!" : "") + RegisterName(p, i, 0, false) +
                        SwizzleText(SwizzleOf(p)) + ") ";
            ++i;
        }
    }
    // An instruction without operands does not enter the loop, so its predicate bit would
    // otherwise vanish from the text.
    if (predicated && predicate.empty())
        Fail(at, std::string(op->name) + " takes no predicate");
    // Tokens left over mean that the length and the opcode's operands disagree.
    if (i != end)
        Fail(at, "the instruction's length does not match its operands");
    // Put together last, because the suffixes and the predicate become known while the operands
    // are read.
    line = predicate + name;
    for (size_t n = 0; n < operands.size(); ++n)
        line += (n == 0 ? " " : ", ") + operands[n];
    m_out += line + "\n";
}

std::string Disassembler::Run()
{
    // Word(0) below needs at least one word.
    if (m_words < 1)
        throw DecodeFailure{"no version token"};
    const uint32_t version = Word(0);
    if (version == kVertexVersion3 || version == kPixelVersion3)
        m_pixel = version == kPixelVersion3;
    else if ((version >> 16) == 0xFFFEu || (version >> 16) == 0xFFFFu)
    {
        // The upper half tells pixel from vertex, the next byte is the major and the lowest the
        // minor number: 0xFFFF0200 reads as ps_2_0.
        const std::string model = std::string((version >> 16) == 0xFFFFu ? "ps_" : "vs_") +
                                  std::to_string((version >> 8) & 0xFFu) + "_" + std::to_string(version & 0xFFu);
        throw DecodeFailure{model + " is an earlier model and is not accepted"};
    }
    else
        throw DecodeFailure{"not a vs_3_0 or ps_3_0 program"};
    // The model has to head the text, since the assembler refuses a directive or instruction
    // before it.
    m_out = m_pixel ? "ps_3_0\n" : "vs_3_0\n";
    bool sawTable = false, sawVariant = false;
    bool pastHeader = false;
    const uint32_t words = WalkShaderTokens(m_code, m_words * 4, [&](TokenBlock kind, uint32_t at, uint32_t length) {
        if (kind == TokenBlock::Comment)
        {
            // The table and the variant head the program; the same tags further on are left out
            // as any other comment.
            Comment(at, length, !pastHeader, &sawTable, &sawVariant);
        }
        else
        {
            // From the first instruction on, comments no longer count as header.
            pastHeader = true;
            Instruction(at, length);
        }
        return true;
    });
    // Checked after the walk, when lines may already have been added to m_out; the throw discards
    // them.
    if (words == 0)
        throw DecodeFailure{"the program has no end token within its bytes"};
    return m_out;
}
} // namespace

std::string FormatAssemblyError(const AssemblyError& error)
{
    // The parser's messages are phrased to follow "expected", so a new one should name what
    // belongs at that place.
    return "line " + std::to_string(error.line) + ", column " + std::to_string(error.column) + ": expected " +
           error.expected;
}

bool AssembleShader(std::string_view text, std::vector<uint32_t>* words, AssemblyError* error)
{
    // Cleared first so that a failed run leaves no words from an earlier one. The result is
    // assigned after Run has returned, so partial output does not reach the caller.
    words->clear();
    try
    {
        *words = Assembler(text).Run();
        return true;
    }
    catch (const Failure& f)
    {
        // error may be null when the caller wants just the answer; words must not be.
        if (error != nullptr)
            *error = f.error;
        return false;
    }
}

bool DisassembleShader(const void* code, uint32_t bytes, std::string* text, std::string* error)
{
    text->clear();
    // Only DecodeFailure is turned into false here. Other exceptions, such as running out of
    // memory, go on to the caller.
    try
    {
        *text = Disassembler(code, bytes).Run();
        return true;
    }
    catch (const DecodeFailure& f)
    {
        if (error != nullptr)
            *error = f.reason;
        return false;
    }
}
} // namespace platform::shader
