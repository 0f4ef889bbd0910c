/*
 * Checks the readers by binding paths to one sample object and comparing the value and the failed
 * flag they give. A table runs the numeric readers over the sample's members; the later tests
 * cover modifiers, nulls, lane masks, forwarding and Lua. ReadAs builds a fresh reader for each
 * call, so no status carries over between checks. Tests change the sample in place, so later lines
 * in a test depend on the values set above them.
 */
#include "resource/binding/typed_binding_readers.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include "core/text/crc.h"
#include "resource/binding/binding_test_fixture.h"

namespace
{
using namespace BindingTest;
using DovBinding::BindingPath;

// Adds the two members that need storage of their own. The sample holds pointers into this object,
// so a copied fixture would still point at the original's string and raster.
struct ReaderFixture : Fixture
{
    ReaderFixture()
    {
        sample.wide = &wide;
        sample.texture = &raster;
    }
    FixedWideStringN<32> wide{u"Wide"};
    KoRaster raster{5, 256, 128};
};

// The start value shows whether the reader wrote to its output at all, so pass one that differs
// from the expected result. The path is a local declared before the reader because the reader
// keeps working on it until the function returns.
template <class Reader, class Out> Out ReadAs(Fixture& f, const char* text, Out start, bool* failed = nullptr)
{
    BindingPath path = f.Path(text);
    Reader reader(&path, &f.manager);
    Out out = start;
    reader.Read(&out);
    if (failed != nullptr)
        *failed = reader.HasFailed();
    return out;
}

// The integer reader turns text into its CRC. The cast keeps the bits, so the expected number may
// be negative.
const int32_t kAbcCrc = int32_t(Crc32Raw("abc", 3));

// One row per value code of the fixture type; "fail" marks the reader's failed flag.
struct Row
{
    const char* path;
    // Also the expected result of the double reader, except for the time row, where only the
    // double reader succeeds.
    float f;
    bool fFail;
    int32_t i;
    uint32_t u;
    bool uFail;
    uint8_t b;
    bool bFail;
};

// Each path is read by five readers. The start values -5, -9 and 7 appear in none of the expected
// columns, so an output left unwritten is caught.
TEST(TypedBindingReaders, EveryReaderOverEveryValueCode)
{
    ReaderFixture f;
    const int32_t cafeCrc = int32_t(Crc32Raw("caf\xc3\xa9", 5));
    const int32_t wideCrc = int32_t(Crc32Raw("W", 1)); // handed on as 8-bit text: "W" then a zero byte
    // Start value of the unsigned reader. It is expected back in the 8-bit text rows, where that
    // reader must neither write nor fail.
    const uint32_t keep = 777;
    const Row rows[] = {
        {"Sample.I16", -12.0f, false, -12, 0xFFFFFFF4u, false, 1, false},
        {"Sample.I32", 5.0f, false, 5, 5, false, 1, false},
        {"Sample.I64", 5e9f, false, 705032704, 705032704u, false, 1, false},
        {"Sample.Double", 2.0f, false, 2, 2, false, 1, false},
        {"Sample.U32", 1234567.0f, false, 1234567, 1234567, false, 1, false},
        {"Sample.Float", 2.5f, false, 2, 2, false, 1, false},
        {"Sample.Bool", 1.0f, false, 1, 1, false, 1, false},
        {"Sample.Inline", 1.0f, false, kAbcCrc, keep, false, 1, false},
        {"Sample.Text", 1.0f, false, kAbcCrc, keep, false, 1, false},
        {"Sample.Utf8", 0.0f, true, cafeCrc, keep, false, 1, false},
        {"Sample.Inner", 0.0f, true, -3, 0, true, 0, true},
        {"Sample.StringId", 0.0f, true, 597000, 597000, false, 1, false},
        {"Sample.Wide", 0.0f, true, wideCrc, 0, true, 1, false},
        {"Sample.Time", 0.0f, true, 90, 0, true, 1, false},
        {"Sample.Date", 0.0f, true, -3, 0, true, 0, true},
        {"Sample.V2", 0.0f, true, -3, 0, true, 0, true},
        {"Sample.V3", 0.0f, true, -3, 0, true, 0, true},
        {"Sample.V4", 0.0f, true, -3, 0, true, 0, true},
        {"Sample.M44", 0.0f, true, -3, 0, true, 0, true},
        {"Sample.Texture", 0.0f, true, -3, 0, true, 1, false},
        {"Sample.Colour", 0.0f, true, -3, 0, true, 0, true},
        {"Sample.Pair", 0.0f, true, -3, 0, true, 0, true},
        {"Sample.Missing", 0.0f, true, -1, 0, true, 0, true},
        {"Sample.List[0]", 0.0f, true, -2, 0, true, 0, true},
    };
    for (const Row& r : rows)
    {
        bool failed = false;
        EXPECT_FLOAT_EQ((ReadAs<DovBinding::FloatBindingReader>(f, r.path, -5.0f, &failed)), r.f) << r.path;
        EXPECT_EQ(failed, r.fFail) << r.path;
        EXPECT_EQ((ReadAs<DovBinding::IntBindingReader>(f, r.path, int32_t(-9), &failed)), r.i) << r.path;
        // The flag is worked out from the codes -1 to -3. This holds only while no row reads one
        // of these numbers successfully; -12 lies outside the range.
        EXPECT_EQ(failed, r.i < 0 && r.i >= -3) << r.path;
        EXPECT_EQ((ReadAs<DovBinding::UIntBindingReader>(f, r.path, keep, &failed)), r.u) << r.path;
        EXPECT_EQ(failed, r.uFail) << r.path;
        EXPECT_EQ((ReadAs<DovBinding::BoolBindingReader>(f, r.path, uint8_t(7), &failed)), r.b) << r.path;
        EXPECT_EQ(failed, r.bFail) << r.path;
        double d = ReadAs<DovBinding::DoubleBindingReader>(f, r.path, -5.0, &failed);
        if (std::string(r.path) == "Sample.Time")
            EXPECT_DOUBLE_EQ(d, 90.5);
        else if (std::string(r.path) == "Sample.I64")
            EXPECT_DOUBLE_EQ(d, 5e9);
        else
            EXPECT_DOUBLE_EQ(d, double(r.f)) << r.path;
    }
}

TEST(TypedBindingReaders, ModifiedNumbers)
{
    ReaderFixture f;
    // (2.5 + 1) * 2 = 7, so the addition comes first; the other order would give 6.
    EXPECT_FLOAT_EQ((ReadAs<DovBinding::FloatBindingReader>(f, "Sample.Float(ADD:1, MULT:2)", 0.0f)), 7.0f);
    EXPECT_EQ((ReadAs<DovBinding::IntBindingReader>(f, "Sample.Float(ADD:1, MULT:2)", 0)), 7);
    // A comparison comes after the arithmetic and replaces the number with 1 or 0: 7 >= 3 gives 1.
    // In the next check 2.5 <= 1 gives 0.
    EXPECT_EQ((ReadAs<DovBinding::IntBindingReader>(f, "Sample.Float(ADD:1, MULT:2, GTEQ:3)", 0)), 1);
    EXPECT_EQ((ReadAs<DovBinding::IntBindingReader>(f, "Sample.Float(LTEQ:1)", 0)), 0);
    EXPECT_EQ((ReadAs<DovBinding::IntBindingReader>(f, "Sample.I32(ADD:1)", 0)), 6);
    EXPECT_DOUBLE_EQ((ReadAs<DovBinding::DoubleBindingReader>(f, "Sample.Double(MULT:1.5)", 0.0)), 3.0);
    f.sample.dbl = 0.1;
    // 0.1 of the way from 0 to 1 lands 0.1 of the way from 10 to 20, which is 11.
    EXPECT_DOUBLE_EQ((ReadAs<DovBinding::DoubleBindingReader>(f, "Sample.Double(LERP,0,1,10,20)", 0.0)), 11.0);
    f.sample.dbl = 2.0;
    // The float reader modifies its default too.
    EXPECT_FLOAT_EQ((ReadAs<DovBinding::FloatBindingReader>(f, "Sample.Missing(ADD:4)", 0.0f)), 4.0f);
    // Huge values have no integer: 0, not undefined behaviour.
    f.sample.flt = 1e30f;
    // 1e30 is far outside both integer types, and converting it directly would be undefined in
    // C++.
    EXPECT_EQ((ReadAs<DovBinding::IntBindingReader>(f, "Sample.Float", 0)), 0);
    EXPECT_EQ((ReadAs<DovBinding::UIntBindingReader>(f, "Sample.Float", 0u)), 0u);
}

// A text id reads through the integer reader as the id it is, every bit of it; with a modifier
// it goes through the float arithmetic as numbers do.
TEST(TypedBindingReaders, TextIdsReadWholeThroughTheIntegerReader)
{
    ReaderFixture f;
    // 0x01000001 is 2^24 + 1, the first whole number a float cannot hold, so a detour through
    // float would show as 0x01000000. With ADD:1 the detour is expected: floats near 0x524F4144
    // are 128 apart, so it rounds up to 0x524F4180 and the added 1 is lost.
    const struct
    {
        uint32_t id;
        const char* path;
        int32_t expected;
    } rows[] = {
        {0x524F4144u, "Sample.StringId", 0x524F4144},
        {0x01000001u, "Sample.StringId", 0x01000001},
        {0xFFFFFFFFu, "Sample.StringId", -1},
        {0x80000001u, "Sample.StringId", int32_t(0x80000001u)},
        {0x524F4144u, "Sample.StringId(ADD:1)", 0x524F4180},
        {0x524F4144u, "Sample.StringId(GTEQ:3)", 1},
        {5u, "Sample.StringId(LTEQ:1)", 0},
    };
    for (const auto& r : rows)
    {
        f.sample.stringId = r.id;
        // Starts as true, so the check below passes only if the reader reports success, even for
        // the id that reads as -1.
        bool failed = true;
        EXPECT_EQ((ReadAs<DovBinding::IntBindingReader>(f, r.path, int32_t(-9), &failed)), r.expected)
            << r.path << " " << std::hex << r.id;
        EXPECT_FALSE(failed) << r.path;
        // The unsigned reader must return the bare id for the rows with modifiers as well.
        EXPECT_EQ((ReadAs<DovBinding::UIntBindingReader>(f, r.path, 0u)), r.id) << r.path;
    }
}

TEST(TypedBindingReaders, IntegerReaderNullValues)
{
    ReaderFixture f;
    // The lowest int64_t stands for no time, so it reads as null and not as a huge negative number
    // of seconds.
    f.sample.time = int64_t(0x8000000000000000ull);
    EXPECT_EQ((ReadAs<DovBinding::IntBindingReader>(f, "Sample.Time", 0)), -1);
    f.sample.stringId = 0;
    // Id 0 means no text, so it gives the null code instead of 0.
    EXPECT_EQ((ReadAs<DovBinding::IntBindingReader>(f, "Sample.StringId", 0)), -1);
    f.sample.text = nullptr;
    EXPECT_EQ((ReadAs<DovBinding::IntBindingReader>(f, "Sample.Text", 0)), -1);
    f.sample.wide = nullptr;
    EXPECT_EQ((ReadAs<DovBinding::IntBindingReader>(f, "Sample.Wide", 0)), -1);
}

TEST(TypedBindingReaders, BooleanInversions)
{
    ReaderFixture f;
    f.sample.text = nullptr;
    // Null text is false, and IS_EMPTY turns that into true. The start value is the opposite of
    // the expected one in these checks, so an unwritten output would fail.
    EXPECT_EQ((ReadAs<DovBinding::BoolBindingReader>(f, "Sample.Text(IS_EMPTY)", uint8_t(0))), 1);
    EXPECT_EQ((ReadAs<DovBinding::BoolBindingReader>(f, "Sample.Text", uint8_t(1))), 0);
    // A failure is false, turned round by IS_EMPTY only.
    EXPECT_EQ((ReadAs<DovBinding::BoolBindingReader>(f, "Sample.Missing(IS_EMPTY)", uint8_t(0))), 1);
    EXPECT_EQ((ReadAs<DovBinding::BoolBindingReader>(f, "Sample.Missing(NOT)", uint8_t(1))), 0);
    EXPECT_EQ((ReadAs<DovBinding::BoolBindingReader>(f, "Sample.Bool(NOT)", uint8_t(1))), 0);
    f.sample.text = "Hello";
    // "Hello" matches "hello", so the comparison ignores case.
    EXPECT_EQ((ReadAs<DovBinding::BoolBindingReader>(f, "Sample.Text(EQUALS:hello)", uint8_t(0))), 1);
    EXPECT_EQ((ReadAs<DovBinding::BoolBindingReader>(f, "Sample.Text(EQUALS:bye)", uint8_t(1))), 0);
    f.sample.time = -1;
    // -1 is not zero yet reads as false, so a time is not judged like an integer. With LTEQ:0 the
    // comparison decides instead, and -1 <= 0 is true.
    EXPECT_EQ((ReadAs<DovBinding::BoolBindingReader>(f, "Sample.Time", uint8_t(1))), 0);
    EXPECT_EQ((ReadAs<DovBinding::BoolBindingReader>(f, "Sample.Time(LTEQ:0)", uint8_t(0))), 1);
    f.sample.dbl = 1e-8;
    // 1e-8 is close enough to zero to count as false.
    EXPECT_EQ((ReadAs<DovBinding::BoolBindingReader>(f, "Sample.Double", uint8_t(1))), 0);
    f.sample.i32 = 0;
    EXPECT_EQ((ReadAs<DovBinding::BoolBindingReader>(f, "Sample.I32(ADD:1)", uint8_t(1))), 0); // the value before
    // With a comparison the sum is used: 0 + 1 >= 1 is true, while the line above judges the bare
    // 0.
    EXPECT_EQ((ReadAs<DovBinding::BoolBindingReader>(f, "Sample.I32(ADD:1, GTEQ:1)", uint8_t(0))), 1);
}

TEST(TypedBindingReaders, PairMatrixTextureAndWideText)
{
    ReaderFixture f;
    bool failed = true;
    EXPECT_EQ((ReadAs<DovBinding::Int64BindingReader>(f, "Sample.Pair", uint64_t(0), &failed)),
              0x2222222211111111ull);
    EXPECT_FALSE(failed);
    // Starting from 5 shows that an unsupported type still writes 0, though the flag stays clear.
    EXPECT_EQ((ReadAs<DovBinding::Int64BindingReader>(f, "Sample.I32", uint64_t(5), &failed)), 0u);
    EXPECT_FALSE(failed); // the pair reader never fails

    KoMathVPU::Matrix44 m = ReadAs<DovBinding::Matrix44BindingReader>(f, "Sample.M44", KoMathVPU::Matrix44{});
    EXPECT_EQ(m.rows[2].y, 10.0f);
    m = ReadAs<DovBinding::Matrix44BindingReader>(f, "Sample.V3", KoMathVPU::Matrix44{});
    // The diagonal stays 1 and the vector (1, 2, 3) lands in row 3, which makes a translation.
    EXPECT_EQ(m.rows[0].x, 1.0f);
    EXPECT_EQ(m.rows[3].x, 1.0f);
    EXPECT_EQ(m.rows[3].y, 2.0f);
    EXPECT_EQ(m.rows[3].z, 3.0f);
    EXPECT_EQ(m.rows[3].w, 1.0f);
    m = ReadAs<DovBinding::Matrix44BindingReader>(f, "Sample.I32", KoMathVPU::Matrix44{}, &failed);
    EXPECT_TRUE(failed);
    // The failed read must give the identity, so one diagonal and one off-diagonal element are
    // checked against the zero start matrix.
    EXPECT_EQ(m.rows[1].y, 1.0f);
    EXPECT_EQ(m.rows[1].x, 0.0f);

    EXPECT_EQ((ReadAs<DovBinding::TextureBindingReader>(f, "Sample.Texture", (const KoRaster*)nullptr)),
              &f.raster);
    // Starts from a valid raster, so a null result proves that the failure overwrote the output.
    EXPECT_EQ((ReadAs<DovBinding::TextureBindingReader>(f, "Sample.I32", (const KoRaster*)&f.raster, &failed)),
              nullptr);
    EXPECT_TRUE(failed);
    EXPECT_EQ((ReadAs<DovBinding::WideTextBindingReader>(f, "Sample.Wide", (const FixedWideString*)nullptr)),
              &f.wide);
    // 8-bit text is no wide text: the reader must clear the start pointer instead of converting.
    EXPECT_EQ((ReadAs<DovBinding::WideTextBindingReader>(f, "Sample.Text", (const FixedWideString*)&f.wide,
                                                         &failed)),
              nullptr);
    EXPECT_TRUE(failed);
}

TEST(TypedBindingReaders, VectorsWriteThroughTheLaneMask)
{
    ReaderFixture f;
    using V = KoMathVPU::Vector4;
    // The two helpers differ only in the reader. Running the same path through both shows what
    // setting w and lane arithmetic change.
    auto read = [&](const char* text, V start) { return ReadAs<DovBinding::Vector4BindingReader>(f, text, start); };
    auto masked = [&](const char* text, V start) {
        return ReadAs<DovBinding::MaskedVector4BindingReader>(f, text, start);
    };
    auto expect = [](V v, V e, const char* what) {
        EXPECT_FLOAT_EQ(v.x, e.x) << what;
        EXPECT_FLOAT_EQ(v.y, e.y) << what;
        EXPECT_FLOAT_EQ(v.z, e.z) << what;
        EXPECT_FLOAT_EQ(v.w, e.w) << what;
    };
    // X and Z come from the value (1, 2, 3) and Y keeps 9. W is not selected, but the plain reader
    // has set it to 1; the masked reader below leaves 9.
    expect(read("Sample.V3(AXES:XZ)", V{9, 9, 9, 9}), V{1, 9, 3, 1}, "xz");
    expect(masked("Sample.V3(AXES:XZ)", V{9, 9, 9, 9}), V{1, 9, 3, 9}, "masked xz");
    expect(read("Sample.V4", V{9, 9, 9, 9}), V{1, 2, 3, 4}, "v4");
    expect(read("Sample.V2", V{9, 9, 9, 9}), V{1, 2, 0, 1}, "v2");
    // The vector gets w = 1 before the arithmetic, so w doubles to 2 along with the other lanes.
    expect(read("Sample.V3(MULT:2)", V{}), V{2, 4, 6, 2}, "lane arithmetic");
    expect(masked("Sample.V3(MULT:2)", V{}), V{1, 2, 3, 1}, "masked has no lane arithmetic");
    // 2.5 + 1 = 3.5 goes into Y only. X and Z keep 9, and w is 1 from the step before selection.
    expect(read("Sample.Float(AXES:Y, ADD:1)", V{9, 9, 9, 9}), V{9, 3.5f, 9, 1}, "float");
    expect(masked("Sample.Float(LERP,0,10,0,100)", V{}), V{25, 25, 25, 25}, "masked lerp");
    expect(masked("Sample.I16", V{}), V{-12, -12, -12, -12}, "masked int16");
    // An unsupported type clears w as well; the 1 set before a selection does not appear.
    expect(read("Sample.M44", V{9, 9, 9, 9}), V{0, 0, 0, 0}, "matrix unsupported");
    expect(read("Sample.Missing", V{9, 9, 9, 9}), V{0, 0, 0, 0}, "failure");
    V zero{5, 5, 5, 5};
    BindingPath path = f.Path("Sample.V3(AXES:X)");
    DovBinding::Vector4BindingReader reader(&path, &f.manager);
    // The fives in the output must not show through: Y and Z come back as 0 because this call
    // ignores the caller's vector.
    reader.ReadFromZero(&zero);
    expect(zero, V{1, 0, 0, 1}, "from zero"); // the current vector's w becomes 1
    EXPECT_EQ(reader.GetKind(), 2u);
}

// Records which slot was called and with what. It overrides only a few slots on purpose, so that a
// type without one, such as float, shows the fall back to OnUnsupportedType.
class Target : public DovBinding::BindingReader
{
public:
    using BindingReader::BindingReader;
    void ResetStatus() override
    {
        BindingReader::ResetStatus();
        ++resets;
    }
    uint32_t GetKind() override { return 9; }
    void OnInt32(int32_t v) override { slot = "Int32 " + std::to_string(v); }
    void OnTexture(const KoRaster* v) override { slot = v != nullptr ? "Texture" : "Texture null"; }
    void OnDateTime(::DateTime v) override { slot = "Date " + std::to_string(v.GetYear()); }
    void OnNull() override
    {
        slot = "Null";
        Fail();
    }
    void OnIndexOutOfRange(uint32_t i) override
    {
        slot = "Index " + std::to_string(i);
        Fail();
    }
    void OnUnsupportedType(uint32_t c) override
    {
        slot = "Unsupported " + std::to_string(c);
        Fail();
    }
    std::string slot;
    int resets = 0;
};

TEST(TypedBindingReaders, ForwardingPassesEverySlotOn)
{
    ReaderFixture f;
    // The path is null because this reader never evaluates one; it only receives slots from the
    // forwarding reader.
    Target target(nullptr, &f.manager);
    struct
    {
        const char* path;
        const char* slot;
        bool failed;
        // For Sample.Float the forwarding reader delivers a value that the target refuses, so only
        // the target fails. For Sample.Inner the evaluation itself reports an unsupported type, so
        // both fail.
        bool forwardingFailed; // the target's own refusal is not an evaluation failure
    } const cases[] = {
        {"Sample.I32", "Int32 5", false, false},    {"Sample.Texture", "Texture", false, false},
        {"Sample.Date", "Date 1971", false, false}, {"Sample.Float", "Unsupported 5", true, false},
        {"Sample.Inner", "Unsupported 10", true, true}, {"Sample.Missing", "Null", true, true},
        {"Sample.List[9]", "Index 9", true, true},
    };
    for (const auto& c : cases)
    {
        BindingPath path = f.Path(c.path);
        DovBinding::ForwardingBindingReader forwarding(&path, &f.manager);
        // One target serves all the cases, so its status is cleared before each read.
        target.ResetStatus();
        forwarding.Read(&target);
        EXPECT_EQ(target.slot, c.slot) << c.path;
        EXPECT_EQ(target.HasFailed(), c.failed) << c.path;
        EXPECT_EQ(forwarding.HasFailed(), c.forwardingFailed) << c.path;
    }
    // Seven cases with one reset each in the loop: a read through the forwarding reader adds none.
    EXPECT_EQ(target.resets, 7);
    BindingPath path = f.Path("Sample.I32");
    DovBinding::ForwardingBindingReader forwarding(&path, &f.manager);
    EXPECT_EQ(forwarding.GetKind(), 0u); // no target outside a read
}

TEST(TypedBindingReaders, ScriptReaderPushesOnARealLuaState)
{
    ReaderFixture f;
    lua_State* state = luaL_newstate();
    ASSERT_NE(state, nullptr);
    // Returns the stack height after the push. Nothing is popped, so the height counts the reads
    // so far and index -1 is the latest value.
    auto push = [&](const char* text) {
        BindingPath path = f.Path(text);
        DovBinding::ScriptBindingReader reader(&path, &f.manager);
        reader.Read(state);
        return lua_gettop(state);
    };
    EXPECT_EQ(push("Sample.Float"), 1);
    EXPECT_EQ(lua_type(state, -1), LUA_TNUMBER);
    EXPECT_DOUBLE_EQ(lua_tonumber(state, -1), 2.5);
    push("Sample.U32");
    EXPECT_DOUBLE_EQ(lua_tonumber(state, -1), 1234567.0);
    // Has the top bit set, so a push through a signed integer would give -1.
    f.sample.u32 = 0xFFFFFFFFu;
    push("Sample.U32");
    EXPECT_DOUBLE_EQ(lua_tonumber(state, -1), 4294967295.0); // as unsigned
    push("Sample.Bool");
    EXPECT_EQ(lua_type(state, -1), LUA_TBOOLEAN);
    EXPECT_EQ(lua_toboolean(state, -1), 1);
    push("Sample.Text");
    EXPECT_STREQ(lua_tostring(state, -1), "abc");
    push("Sample.Inline");
    EXPECT_STREQ(lua_tostring(state, -1), "abc");
    push("Sample.Utf8");
    EXPECT_STREQ(lua_tostring(state, -1), "caf\xc3\xa9");
    push("Sample.Wide");
    EXPECT_STREQ(lua_tostring(state, -1), "Wide");
    push("Sample.I64");
    EXPECT_DOUBLE_EQ(lua_tonumber(state, -1), 5e9);
    // The tenth push of this test. A missing value must still raise the height by one, with nil on
    // top.
    EXPECT_EQ(push("Sample.Missing"), 10);
    EXPECT_EQ(lua_type(state, -1), LUA_TNIL);
    push("Sample.V3");
    EXPECT_EQ(lua_type(state, -1), LUA_TNIL);

    // Wide text goes through a 256-byte buffer.
    FixedWideStringN<400> longText;
    // 300 characters fit the 400 of the source string but not the reader's buffer, so the cut must
    // happen in the reader.
    for (int i = 0; i < 300; ++i)
        longText.AppendChar(u'x');
    f.sample.wide = &longText;
    push("Sample.Wide");
    // 256 bytes less the terminator leaves 255 characters.
    EXPECT_EQ(std::strlen(lua_tostring(state, -1)), 255u);
    // Closed last, because the strings returned by lua_tostring belong to the state.
    lua_close(state);
}
} // namespace
