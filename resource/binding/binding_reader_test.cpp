/*
 * Checks evaluation from path text to final slot, then the modifier operators, both through the
 * typed readers and by direct calls. The evaluation tests build a Fixture, parse a path against
 * its manager and let a RecordingReader note the outcome. The operator tables append modifiers to
 * a Sample path, or parse a bare path when only the modifiers matter. Outputs that a reader fills
 * start from a value no case expects, so a missing write shows up as a failure.
 */
#include "resource/binding/binding_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "resource/binding/binding_operators.h"
#include "resource/binding/binding_test_fixture.h"
#include "resource/binding/typed_binding_readers.h"

namespace
{
using namespace BindingTest;
using DovBinding::BindingPath;

// Notes which slot ended the evaluation and with what.
class RecordingReader : public DovBinding::BindingReader
{
public:
    using BindingReader::BindingReader;
    void OnInt32(int32_t v) override { Note("Int32", v); }
    void OnFloat(float v) override { Note("Float", v); }
    void OnNull() override { Note("Null", 0); }
    void OnIndexOutOfRange(uint32_t i) override { Note("Index", i); }
    void OnUnsupportedType(uint32_t c) override { Note("Unsupported", c); }

    std::string slot;
    // A double holds every int32, uint32 and float exactly, so one field serves all the slots.
    double value = 0;
    // Counts slot calls, which exposes an evaluation that reports twice even if the last report is
    // right.
    int calls = 0;

private:
    void Note(const char* s, double v)
    {
        slot = s;
        value = v;
        ++calls;
    }
};

TEST(BindingEvaluation, EndsInExactlyOneSlot)
{
    Fixture f;
    NamedSource source;
    f.manager.RegisterNamedSource(&source);
    Child child{3};
    // The reference is null by default and must point somewhere before Sample.Child.Level can
    // yield 3.
    f.sample.child = &child;
    // A component without brackets reads element 1, while an explicit [0] stays 0 and ends in the
    // index slot. GetItem[8] reaches list[7], which is 17. A quoted key becomes a hash used as the
    // index, which is why GetKeyed has no upper limit.
    struct
    {
        const char* path;
        const char* slot;
        double value;
    } const cases[] = {
        {"Sample.I32", "Int32", 5},
        {"Sample.List[3]", "Int32", 12},
        {"Sample.GetItem[8]", "Int32", 17},
        {"Sample.GetKeyed[\"MAIN\"]", "Int32", 77},
        {"Sample.Inner[2].A", "Int32", 2},
        {"Sample.GetFloat", "Float", 2.5},
        {"Sample.Inner", "Unsupported", 10},
        {"Sample.Child", "Unsupported", 11},
        {"Sample.I16", "Unsupported", 0}, // the base slot reports its own code
        {"Sample.List[0]", "Index", 0},
        {"Sample.List[9]", "Index", 9},
        {"Sample.GetNothing", "Null", 0},
        {"Sample.Missing", "Null", 0},
        {"Sample.Child.Level", "Int32", 3},
        {"Sample.GetChild[9].Level", "Null", 0}, // the reference getter has no value
        {"Nobody.I32", "Null", 0},
        {"Source", "Int32", 42},
        {"Sample", "Null", 0},
        {"A..B", "Null", 0},
    };
    for (const auto& c : cases)
    {
        BindingPath path = f.Path(c.path);
        RecordingReader reader(&path, &f.manager);
        reader.Evaluate();
        EXPECT_EQ(reader.calls, 1) << c.path;
        EXPECT_EQ(reader.slot, c.slot) << c.path;
        EXPECT_DOUBLE_EQ(reader.value, c.value) << c.path;
    }
    // Evaluate passes the literal 1 as the source's second argument.
    EXPECT_EQ(source.lastOne, 1u);

    source.answer = false; // a source that declines leaves the value null
    BindingPath path = f.Path("Source");
    RecordingReader reader(&path, &f.manager);
    reader.Evaluate();
    EXPECT_EQ(reader.slot, "Null");
}

TEST(BindingEvaluation, AFieldRegisteredUnboundedReadsOnlyItsFirstElement)
{
    Fixture f;
    // For a field, -1 does not lift the limit as it does for the keyed getter. Open[1] reads
    // list[0], which is 10, and index 100000 is refused before memory is touched.
    f.manager.RegisterField("Sample", "Open", nullptr, offsetof(Sample, list), -1, Type::Int32, 0, "");
    BindingPath first = f.Path("Sample.Open[1]");
    BindingPath beyond = f.Path("Sample.Open[100000]");
    RecordingReader a(&first, &f.manager), b(&beyond, &f.manager);
    a.Evaluate();
    b.Evaluate();
    EXPECT_EQ(a.slot, "Int32");
    EXPECT_EQ(a.value, 10);
    EXPECT_EQ(b.slot, "Index");
}

// FloorTo cuts the quotient toward zero: -7.3 / 2 = -3.65 becomes -3, hence -6 and not -8. RoundTo
// takes the half upward here: 7 / 2 = 3.5 becomes 4, hence 8.
TEST(BindingOperators, RoundingToMultiples)
{
    using namespace DovBinding;
    EXPECT_FLOAT_EQ(FloorTo(7.3f, 2.0f), 6.0f);
    EXPECT_FLOAT_EQ(FloorTo(-7.3f, 2.0f), -6.0f);
    EXPECT_FLOAT_EQ(CeilTo(7.3f, 2.0f), 8.0f);
    EXPECT_FLOAT_EQ(CeilTo(6.0f, 2.0f), 6.0f);
    EXPECT_FLOAT_EQ(RoundTo(7.0f, 2.0f), 8.0f);
    EXPECT_FLOAT_EQ(RoundTo(6.9f, 2.0f), 6.0f);
    EXPECT_DOUBLE_EQ(FloorTo(7.3, 2.0), 6.0);
    EXPECT_DOUBLE_EQ(CeilTo(7.3, 2.0), 8.0);
    EXPECT_DOUBLE_EQ(RoundTo(6.9, 2.0), 6.0);
    // No multiple of 0, and no 32-bit quotient: the value stays.
    EXPECT_FLOAT_EQ(FloorTo(7.3f, 0.0f), 7.3f);
    EXPECT_FLOAT_EQ(CeilTo(7.3f, 0.0f), 7.3f);
    EXPECT_FLOAT_EQ(RoundTo(7.3f, 0.0f), 7.3f);
    // The quotient is 5e11, far above the 32-bit limit of about 2.1e9, so the input comes back
    // unchanged.
    EXPECT_FLOAT_EQ(FloorTo(1e12f, 2.0f), 1e12f);
    EXPECT_FLOAT_EQ(RoundTo(-1e12f, 0.5f), -1e12f);
    EXPECT_DOUBLE_EQ(CeilTo(1e300, 1e-300), 1e300);
    EXPECT_TRUE(std::isnan(FloorTo(NAN, 2.0f)));
}

float ReadFloat(Fixture& f, const char* text)
{
    BindingPath path = f.Path(text);
    DovBinding::FloatBindingReader reader(&path, &f.manager);
    // If the reader stores nothing, -99 is returned and no table entry matches it.
    float out = -99.0f;
    reader.Read(&out);
    return out;
}

TEST(BindingOperators, ModifiersThroughTheFloatReader)
{
    Fixture f;
    // Modifiers run left to right: (2.5 + 1) * 2 = 7, but 2.5 * 2 + 1 = 6. LERP maps 0.25 in 0..1
    // to 10 + 0.25 * 10 = 12.5, clamps outside the input range, and gives the low output when that
    // range is empty. A non-numeric operand or an unknown operator leaves the value alone.
    struct
    {
        float value;
        const char* modifiers;
        float expected;
    } const cases[] = {
        {2.5f, "ADD:1, MULT:2", 7.0f},     {2.5f, "MULT:2, ADD:1", 6.0f},   {7.3f, "FLOOR_TO:2", 6.0f},
        {-7.3f, "FLOOR_TO:2", -6.0f},      {7.3f, "CEIL_TO:2", 8.0f},       {7.0f, "ROUND_TO:2", 8.0f},
        {6.9f, "ROUND_TO:2", 6.0f},        {9.0f, "DIV:2", 4.5f},           {3.0f, "POW:2", 9.0f},
        {5.0f, "MINUS:1.5", 3.5f},         {7.3f, "FLOOR_TO:X", 7.3f},      {0.25f, "LERP,0,1,10,20", 12.5f},
        {-1.0f, "LERP,0,1,10,20", 10.0f},  {3.0f, "LERP,0,1,10,20", 20.0f}, {0.5f, "LERP,1,1,10,20", 10.0f},
        {2.5f, "NOTANOP:3", 2.5f},
    };
    for (const auto& c : cases)
    {
        // The property refers to the live member, so changing it is enough and nothing needs
        // registering again.
        f.sample.flt = c.value;
        const std::string text = std::string("Sample.Float(") + c.modifiers + ")";
        EXPECT_FLOAT_EQ(ReadFloat(f, text.c_str()), c.expected) << c.value << " " << c.modifiers;
    }
}

TEST(BindingOperators, ComparisonsTakeTheFirstFound)
{
    Fixture f;
    // I32 is 5. EQUALS tolerates a difference of 0.00001 but not 0.0001, and BETWEEN excludes its
    // lower bound. In "LTEQ:4, GTEQ:1" the first comparison fails and decides, though the second
    // would hold. Arithmetic is applied before the comparison, and NOT inverts its result.
    struct
    {
        const char* modifiers;
        bool expected;
    } const cases[] = {
        {"EQUALS:5.00001", true}, {"EQUALS:5.0001", false}, {"EQUALS,5", true},  {"BETWEEN,5,6", false},
        {"BETWEEN,4,6", true},    {"GTEQ,5", true},         {"GTEQ:6", false},   {"LTEQ:5", true},
        {"LTEQ:4, GTEQ:1", false}, {"ADD:1, EQUALS:6", true}, {"NOT", false},    {"EQUALS:5, NOT", false},
        {"IS_EMPTY", false},
    };
    for (const auto& c : cases)
    {
        const std::string text = std::string("Sample.I32(") + c.modifiers + ")";
        BindingPath path = f.Path(text.c_str());
        DovBinding::BoolBindingReader reader(&path, &f.manager);
        uint8_t out = 9;
        reader.Read(&out);
        EXPECT_EQ(out, c.expected ? 1 : 0) << c.modifiers;
    }
}

TEST(BindingOperators, AxesMasks)
{
    struct
    {
        const char* axes;
        uint32_t lanes; // x bit 0 ... w bit 3
    } const cases[] = {{"X", 1},   {"Y", 2},   {"Z", 4},    {"W", 8},    {"XY", 3},   {"XZ", 5},   {"XW", 9},
                       {"YZ", 6},  {"YW", 10}, {"ZW", 12},  {"XYZ", 7},  {"XYW", 11}, {"XZW", 13}, {"YZW", 14},
                       {"XYZW", 15}, {"Q", 15}};
    // XZ is 5, binary 0101, so lanes 0 and 2 are all ones and the others zero. An unknown name
    // such as Q selects all four lanes, as does a null path.
    for (const auto& c : cases)
    {
        BindingPath path;
        const std::string text = std::string("A.B(AXES:") + c.axes + ")";
        path.Parse(text.c_str(), nullptr);
        uint32_t mask[4];
        DovBinding::AxesMask(&path, mask);
        for (int lane = 0; lane < 4; ++lane)
            EXPECT_EQ(mask[lane], (c.lanes >> lane) & 1 ? 0xFFFFFFFFu : 0u) << c.axes << lane;
    }
    uint32_t mask[4];
    DovBinding::AxesMask(nullptr, mask);
    EXPECT_EQ(mask[3], 0xFFFFFFFFu);
}

TEST(BindingOperators, TextEqualsComparesTheUpperCasedHash)
{
    BindingPath path;
    path.Parse("A.B(EQUALS:Hello)", nullptr);
    bool result = false;
    // The return value says whether an EQUALS was found; the match itself goes to result.
    ASSERT_TRUE(DovBinding::FindTextEquals(&path, "hello", result));
    EXPECT_TRUE(result);
    ASSERT_TRUE(DovBinding::FindTextEquals(&path, "help", result));
    EXPECT_FALSE(result);
    // The argument keeps 23 characters, so EQUALS holds 16 of the value.
    path.Parse("A.B(EQUALS:ABCDEFGHIJKLMNOPQRSTUVW)", nullptr);
    // The prefix "EQUALS:" takes 7 of the 23 characters, leaving A to P, so this 16-letter text
    // matches in full.
    ASSERT_TRUE(DovBinding::FindTextEquals(&path, "abcdefghijklmnop", result));
    EXPECT_TRUE(result);
    ASSERT_TRUE(DovBinding::FindTextEquals(&path, std::string(300, 'a').c_str(), result));
    EXPECT_FALSE(result);
    path.Parse("A.B(NOT)", nullptr);
    EXPECT_FALSE(DovBinding::FindTextEquals(&path, "x", result));
}

TEST(BindingOperators, IntegerArithmeticTruncatesTheOperand)
{
    BindingPath path;
    path.Parse("A.B(ADD:2.9, MINUS:1.5, MULT:10)", nullptr);
    // The operands become 2 and 1, giving 5000000000 + 2 - 1. MULT has no effect in the integer
    // version.
    EXPECT_EQ(DovBinding::ApplyIntegerArithmetic(&path, 5000000000LL), 5000000001LL);
    path.Parse("A.B(DIV:4)", nullptr);
    // Doubles divide by the single-precision reciprocal.
    EXPECT_DOUBLE_EQ(DovBinding::ApplyArithmetic(&path, 1.0), double(1.0f / 4.0f));
    path.Parse("A.B(DIV:3)", nullptr);
    // The float reciprocal of 3 is slightly too large, so the result is about 1.00000003, not
    // exactly 1. With 4 the reciprocal is exact and the difference would not show.
    EXPECT_DOUBLE_EQ(DovBinding::ApplyArithmetic(&path, 3.0), 3.0 * double(1.0f / 3.0f));
}
} // namespace
