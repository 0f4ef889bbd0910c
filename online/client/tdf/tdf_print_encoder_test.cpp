#include "online/client/tdf/tdf_print_encoder.h"

#include "online/client/tdf/heat2_classes_test_support.h"
#include "online/client/tdf/tdf_classes_test_support.h"
#include "online/client/tdf/tdf_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using namespace Fenra;
using namespace Fenra::Testing;

// Small with names for two of its members; the others print by their tags' characters.
class NamedSmall : public Small
{
public:
    using Small::Small;
    const TdfMemberInfo* getMemberInfo() const override
    {
        static const TdfMemberInfo::Entry kEntries[] = {{0xBA1B6500u, "mName", 0},
                                                        {0xD5348000u, "mCount", 0}};
        static const TdfMemberInfo kInfo = {kEntries, 2};
        return &kInfo;
    }
};

class TdfPrint : public ::testing::Test
{
protected:
    CountingAllocator allocator;
    ScopedMemoryGroups groups{&allocator};

    std::string print(Tdf& object, int32_t depth = 0, bool* ok = nullptr)
    {
        RawBuffer buffer(0u);
        TdfPrintEncoder printer(depth);
        printer.setBuffer(&buffer);
        const bool result = printer.visit(object, object);
        if (ok != nullptr)
            *ok = result;
        return std::string(reinterpret_cast<const char*>(buffer.data()), buffer.datasize());
    }
};

TEST_F(TdfPrint, AMessagePrintsIndentedWithNamesFromItsTableOrItsTags)
{
    NamedSmall small(1);
    Inner held(1);
    small.setRatio(12345.5f);
    small.getInner().setText("in");
    small.setName("hi");
    small.getPick().setNumber(5u);
    small.setCount(64u);
    held.setValue(1);
    small.getExtra().set(&held, false, 1);
    bool ok = false;
    EXPECT_EQ(print(small, 1, &ok), "  Small = {\n"
                                    "    FLT = 12345.50000000\n"
                                    "    INNR = {\n"
                                    "      TXT = \"in\"\n"
                                    "      VAL = 7 (0x00000007)\n"
                                    "    }\n"
                                    "    mName = \"hi\"\n"
                                    "    PICK (union : 0) = {\n"
                                    "      NUM = 5 (0x00000005)\n"
                                    "    }\n"
                                    "    mCount = 64 (0x00000040)\n"
                                    "    VAR = {\n"
                                    "      TXT = \"\"\n"
                                    "      VAL = 1 (0x00000001)\n"
                                    "    }\n"
                                    "  }\n");
    EXPECT_TRUE(ok);
}

TEST_F(TdfPrint, ListsMapsEmptyStructsAndUnsetUnionsPrintTheirOwnLayouts)
{
    Lists lists(1);
    lists.getNumbers().initVector(3);
    lists.getNumbers()[0] = 10;
    lists.getNumbers()[1] = -1;
    lists.getNumbers()[2] = 12;
    lists.getNames().insert(2u)->set("x");
    lists.getNames().insert(7u)->set("y");
    lists.getNest().initVector(1);
    EXPECT_EQ(print(lists), "Lists = {\n"
                            "  LIST = [\n"
                            "    [0] = 10 (0x0000000A)\n"
                            "    [1] = -1 (0xFFFFFFFF)\n"
                            "    [2] = 12 (0x0000000C)\n"
                            "  ]\n"
                            "  MAP = [\n"
                            "    (2 (0x00000002), \"x\")\n"
                            "    (7 (0x00000007), \"y\")\n"
                            "  ]\n"
                            "  NEST = [\n"
                            "    [0] = {\n"
                            "      TXT = \"\"\n"
                            "      VAL = 7 (0x00000007)\n"
                            "    }\n"
                            "  ]\n"
                            "  STRS = [\n"
                            "  ]\n"
                            "}\n");

    Small small(1);
    const std::string text = print(small);
    EXPECT_NE(text.find("  PICK (union : 127) = {\n  }\n"), std::string::npos) << text;
    // An empty variable prints nothing.
    EXPECT_EQ(text.find("VAR"), std::string::npos);

    RawBuffer buffer(0u);
    TdfPrintEncoder printer(0);
    printer.setBuffer(&buffer);
    Nothing nothing(1);
    printer.visit(small, small, 0x84000000u, static_cast<Tdf&>(nothing), nothing);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data()), buffer.datasize()), "A = {\n}\n");
}

TEST_F(TdfPrint, ScalarsUseTheirFormats)
{
    Wide wide(1);
    wide.setTiny(int8_t(-128));
    wide.setShort(int16_t(-32768));
    wide.setByte(uint8_t(255));
    wide.setUShort(uint16_t(65535));
    wide.setInt(-2);
    wide.setUInt(4000000000u);
    wide.setLong(INT64_MIN);
    wide.setULong(UINT64_MAX);
    wide.setMood(Mood(3));
    wide.setBits(0x81u);
    wide.setFlag(true);
    wide.setRatio(-0.25f);
    FenraObjectId owner;
    owner.type = {4, 1};
    owner.id = 77;
    wide.setOwner(owner);
    wide.setKind(FenraObjectType{4, 2});
    wide.setWhen(TimeValue(int64_t(-1)));
    const std::string text = print(wide);
    const char* lines[] = {
        "  BOOL = true\n",
        "  BYTE = 255 (0xFF)\n",
        "  ENUM = UNKNOWN (3) (0x00000003)\n",
        "  FLAG = 129 (0x00000081)\n",
        "  FLT = -0.25000000\n",
        "  I16 = -32768 (0x8000)\n",
        "  I32 = -2 (0xFFFFFFFE)\n",
        "  I64 = -9223372036854775808 (0x8000000000000000)\n",
        "  I8 = -128 (0x80)\n",
        "  NAME = \"\"\n",
        "  OID = 4/1/77\n",
        "  OTYP = 4/2\n",
        "  TIME = -1 (0xFFFFFFFFFFFFFFFF)\n",
        "  U16 = 65535 (0xFFFF)\n",
        "  U32 = 4000000000 (0xEE6B2800)\n",
        "  U64 = 18446744073709551615 (0xFFFFFFFFFFFFFFFF)\n",
    };
    for (const char* line : lines)
        EXPECT_NE(text.find(line), std::string::npos) << line << text;
    wide.setMood(kCalm);
    EXPECT_NE(print(wide).find("  ENUM = CALM (1) (0x00000001)\n"), std::string::npos);
}

TEST_F(TdfPrint, BlobsPrintAsHexLinesOfSixteenBytesPaddedWithSpaces)
{
    Wide wide(1);
    uint8_t bytes[17];
    for (uint8_t i = 0; i < 17; ++i)
        bytes[i] = uint8_t('A' + i);
    bytes[1] = 0x00;
    bytes[2] = 0x7F;
    bytes[16] = 0xFE;
    wide.setData(bytes, 17);
    const std::string text = print(wide);
    const std::string expected = "  DATA = {\n"
                                 "    41 00 7f 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50 A..DEFGHIJKLMNOP\n"
                                 "    fe                                              .               \n"
                                 "  }\n";
    EXPECT_NE(text.find(expected), std::string::npos) << text;
}

TEST_F(TdfPrint, RunningOutOfRoomStopsThePrintKeepsItsStartAndFailsTheRoot)
{
    Lists lists(1);
    lists.getNumbers().initVector(60);
    const std::string whole = print(lists);
    ASSERT_GT(whole.size(), 1024u);

    uint8_t memory[1024];
    RawBuffer buffer(memory, sizeof(memory));
    TdfPrintEncoder printer(1);
    EXPECT_STREQ(printer.getName(), "print");
    EXPECT_EQ(printer.getType(), 2u);
    printer.setBuffer(&buffer);
    EXPECT_FALSE(printer.visit(lists, lists));
    EXPECT_TRUE(printer.hasFailed());
    EXPECT_EQ(printer.getErrorCount(), 1u);
    const std::string cut(reinterpret_cast<const char*>(buffer.data()), buffer.datasize());
    const std::string wholeAtDepthOne = [&]
    {
        RawBuffer grown(0u);
        TdfPrintEncoder p(1);
        p.setBuffer(&grown);
        p.visit(lists, lists);
        return std::string(reinterpret_cast<const char*>(grown.data()), grown.datasize());
    }();
    EXPECT_GT(cut.size(), 900u);
    EXPECT_EQ(wholeAtDepthOne.compare(0, cut.size(), cut), 0);

    // setBuffer clears the failed flag; the error count stays.
    RawBuffer roomy(0u);
    printer.setBuffer(&roomy);
    EXPECT_FALSE(printer.hasFailed());
    EXPECT_TRUE(printer.visit(lists, lists));
    EXPECT_EQ(printer.getErrorCount(), 1u);
}

TEST_F(TdfPrint, AScalarReservesItsWholeRoomBeforeItPrints)
{
    // "Inner = {\n  TXT = \"\"\n  VAL = " is 29 characters; the uint32 then asks room 24 + 1, 54 in all.
    Inner inner(1);
    for (uint32_t size : {52u, 53u})
    {
        std::vector<uint8_t> memory(size);
        RawBuffer buffer(memory.data(), size);
        TdfPrintEncoder printer(0);
        printer.setBuffer(&buffer);
        EXPECT_FALSE(printer.visit(inner, inner)) << size;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data()), buffer.datasize()),
                  "Inner = {\n  TXT = \"\"\n  VAL = ");
    }
    std::vector<uint8_t> memory(54);
    RawBuffer buffer(memory.data(), 54);
    TdfPrintEncoder printer(0);
    printer.setBuffer(&buffer);
    EXPECT_TRUE(printer.visit(inner, inner));
    EXPECT_EQ(buffer.datasize(), 46u);
}

TEST_F(TdfPrint, EachScalarKindReservesTheRoomOfItsFormat)
{
    // "A = " comes first (4 characters); the value then asks its room + 1 (a string fills its
    // room, so its line feed then finds none).
    struct Case
    {
        const char* kind;
        uint32_t room;
        void (*print)(TdfPrintEncoder&, Inner&);
    };
    const Case cases[] = {
        {"bool", 16,
         [](TdfPrintEncoder& p, Inner& o)
         {
             bool v = true;
             p.visit(o, o, 0x84000000u, v, v, v);
         }},
        {"int8", 12,
         [](TdfPrintEncoder& p, Inner& o)
         {
             int8_t v = 1;
             p.visit(o, o, 0x84000000u, v, v, v);
         }},
        {"uint8", 11,
         [](TdfPrintEncoder& p, Inner& o)
         {
             uint8_t v = 1;
             p.visit(o, o, 0x84000000u, v, v, v);
         }},
        {"int16", 16,
         [](TdfPrintEncoder& p, Inner& o)
         {
             int16_t v = 1;
             p.visit(o, o, 0x84000000u, v, v, v);
         }},
        {"uint16", 15,
         [](TdfPrintEncoder& p, Inner& o)
         {
             uint16_t v = 1;
             p.visit(o, o, 0x84000000u, v, v, v);
         }},
        {"int32", 25,
         [](TdfPrintEncoder& p, Inner& o)
         {
             int32_t v = 1;
             p.visit(o, o, 0x84000000u, v, v, v);
         }},
        {"int64", 42,
         [](TdfPrintEncoder& p, Inner& o)
         {
             int64_t v = 1;
             p.visit(o, o, 0x84000000u, v, v, v);
         }},
        {"uint64", 42,
         [](TdfPrintEncoder& p, Inner& o)
         {
             uint64_t v = 1;
             p.visit(o, o, 0x84000000u, v, v, v);
         }},
        {"time", 42,
         [](TdfPrintEncoder& p, Inner& o)
         {
             TimeValue v(int64_t(1));
             p.visit(o, o, 0x84000000u, v, v, v);
         }},
        {"bitfield", 24,
         [](TdfPrintEncoder& p, Inner& o)
         {
             WireFlags v;
             p.visit(o, o, 0x84000000u, v, v);
         }},
        {"enum", 4 + 32,
         [](TdfPrintEncoder& p, Inner& o)
         {
             int32_t v = kCalm;
             p.visit(o, o, 0x84000000u, v, v, tdfEnumMapOf(kCalm), v);
         }},
        {"string", 3 + 2,
         [](TdfPrintEncoder& p, Inner& o)
         {
             TdfString v(1, "abc");
             p.visit(o, o, 0x84000000u, v, v, "", 0);
         }},
        {"object type", 256,
         [](TdfPrintEncoder& p, Inner& o)
         {
             FenraObjectType v;
             p.visit(o, o, 0x84000000u, v, v);
         }},
        {"object id", 256,
         [](TdfPrintEncoder& p, Inner& o)
         {
             FenraObjectId v;
             p.visit(o, o, 0x84000000u, v, v);
         }},
    };
    Inner inner(1);
    for (const Case& c : cases)
    {
        for (uint32_t size : {4 + c.room, 4 + c.room + 1})
        {
            std::vector<uint8_t> memory(size);
            RawBuffer buffer(memory.data(), size);
            TdfPrintEncoder printer(0);
            printer.setBuffer(&buffer);
            c.print(printer, inner);
            // One byte short: only "A = " is there; with the room the value is written too.
            EXPECT_EQ(buffer.datasize() > 4, size > 4 + c.room) << c.kind << " " << size;
        }
    }
}

TEST_F(TdfPrint, ALineSinkReceivesEveryPieceAndTheBufferEmpties)
{
    Inner inner(1);
    std::string received;
    RawBuffer buffer(0u);
    TdfPrintEncoder printer(0);
    printer.setBuffer(&buffer);
    printer.setLineSink([](const char* text, uint32_t length, void* context)
                        { static_cast<std::string*>(context)->append(text, length); },
                        &received);
    EXPECT_TRUE(printer.visit(inner, inner));
    EXPECT_EQ(received, "Inner = {\n  TXT = \"\"\n  VAL = 7 (0x00000007)\n}\n");
    EXPECT_EQ(buffer.datasize(), 0u);
}
} // namespace
