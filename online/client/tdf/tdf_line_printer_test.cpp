#include "online/client/tdf/tdf_line_printer.h"

#include "online/client/tdf/heat2_classes_test_support.h"
#include "online/client/tdf/heat2_encoder.h"
#include "online/client/tdf/tdf_registration.h"
#include "online/client/tdf/tdf_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using namespace Fenra;
using namespace Fenra::Testing;

class LinePrinter : public ::testing::Test
{
protected:
    CountingAllocator allocator;
    ScopedMemoryGroups groups{&allocator};
};

// A message with a string, a nested struct, a union, a map and a list of numbers.
void FillLines(Wide& wide)
{
    wide.getInner().setText("in");
    wide.getNames().insert(2u)->set("x");
    wide.getNumbers().initVector(2);
    wide.getNumbers()[0] = 5;
    wide.getNumbers()[1] = -1;
    wide.getPick().setNumber(3u);
}

TEST_F(LinePrinter, AMessagePrintsOneMemberALineWithMapKeysAndValuesSharingOne)
{
    Lists lists(1);
    lists.getNumbers().initVector(2);
    lists.getNumbers()[0] = 5;
    lists.getNumbers()[1] = -1;
    lists.getNames().insert(2u)->set("x");
    lists.getNest().initVector(1);
    char text[1024];
    TdfLinePrinter printer(text, sizeof(text));
    EXPECT_TRUE(printer.visit(lists, lists));
    EXPECT_STREQ(text, "LIST.vector=\n"
                       "{\n"
                       "  LIST.int=5 (0x5)\n"
                       "  LIST.int=-1 (0xffffffffffffffff)\n"
                       "}\n"
                       "MAP .map=\n"
                       "{\n"
                       "  MAP .int=2 (0x2) = MAP .string=\"x\"\n"
                       "}\n"
                       "NEST.vector=\n"
                       "{\n"
                       "  NEST.struct=\n"
                       "  {\n"
                       "    TXT .string=\"\"\n"
                       "    VAL .int=7 (0x7)\n"
                       "  }\n"
                       "}\n"
                       "STRS.vector=\n"
                       "{\n"
                       "}\n");
    EXPECT_EQ(printer.getLength(), std::string(text).size());
}

TEST_F(LinePrinter, ItStopsAtTheEndOfItsArrayTerminated)
{
    Inner inner(1);
    char text[12];
    TdfLinePrinter printer(text, sizeof(text));
    EXPECT_FALSE(printer.visit(inner, inner));
    EXPECT_TRUE(printer.isTruncated());
    EXPECT_STREQ(text, "TXT .string");
}

TEST_F(LinePrinter, FramesDeeperThanTheStackStillPrintAtTheDeepestIndentation)
{
    char text[8192];
    TdfLinePrinter printer(text, sizeof(text));
    for (int i = 0; i < 40; ++i)
        printer.open(0x84000000u, TdfLinePrinter::kStruct);
    printer.printValue(0x84000000u, "int", "1");
    const std::string all(text);
    EXPECT_NE(all.find(std::string(64, ' ') + "A   .int=1\n"), std::string::npos);
    EXPECT_EQ(all.find(std::string(66, ' ') + "A"), std::string::npos);
}

TEST_F(LinePrinter, TheWalkerPrintsAnEncodedPayloadFromItsHeadersAlone)
{
    TdfRegistration registration("Fenra::Testing::Inner", &Inner::createTdf, Inner::TDF_ID);
    Small small(1);
    Inner held(1);
    small.setRatio(0.5f);
    small.setName("hi");
    small.getPick().setNumber(3u);
    held.setValue(1);
    small.getExtra().set(&held, false, 1);
    RawBuffer buffer(0u);
    Heat2Encoder encoder;
    encoder.setBuffer(&buffer);
    ASSERT_TRUE(encoder.visit(small, small));
    char text[1024];
    TdfLinePrinter printer(text, sizeof(text));
    EXPECT_TRUE(heat2PrintPayload(buffer.data(), buffer.datasize(), printer));
    EXPECT_STREQ(text, "FLT .float=0.500000\n"
                       "INNR.struct=\n"
                       "{\n"
                       "  TXT .string=\"\"\n"
                       "  VAL .int=7 (0x7)\n"
                       "}\n"
                       "NAME.string=\"hi\"\n"
                       "PICK.union=\n"
                       "{\n"
                       "  NUM .int=3 (0x3)\n"
                       "}\n"
                       "U32 .int=9 (0x9)\n"
                       "VAR .struct=\n"
                       "{\n"
                       "  TXT .string=\"\"\n"
                       "  VAL .int=1 (0x1)\n"
                       "}\n");

    // The same bytes cut anywhere, or with a bad header type, are refused without a crash.
    for (uint32_t cut = 1; cut < buffer.datasize(); ++cut)
    {
        std::vector<uint8_t> part(buffer.data(), buffer.data() + cut);
        TdfLinePrinter partial(text, sizeof(text));
        heat2PrintPayload(part.data(), cut, partial);
    }
    const uint8_t bad[] = {0x84, 0x00, 0x00, 0x0B};
    TdfLinePrinter refused(text, sizeof(text));
    EXPECT_FALSE(heat2PrintPayload(bad, sizeof(bad), refused));
    const uint8_t cutString[] = {0x84, 0x00, 0x00, 0x01, 0x02, 'a', 'b'};
    EXPECT_FALSE(heat2PrintPayload(cutString, sizeof(cutString), refused));
}

TEST_F(LinePrinter, TheVisitorAndTheWalkerAgreeOnMapsAndLists)
{
    Wide wide(1);
    FillLines(wide);
    RawBuffer buffer(0u);
    Heat2Encoder encoder;
    encoder.setBuffer(&buffer);
    ASSERT_TRUE(encoder.visit(wide, wide));
    char walked[4096];
    TdfLinePrinter walker(walked, sizeof(walked));
    ASSERT_TRUE(heat2PrintPayload(buffer.data(), buffer.datasize(), walker));
    const std::string text(walked);
    EXPECT_NE(text.find("MAP .map=\n{\n  MAP .int=2 (0x2) = MAP .string=\"x\"\n}\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("LIST.vector=\n{\n  LIST.int=5 (0x5)\n  LIST.int=-1 (0xffffffffffffffff)\n}\n"),
              std::string::npos);
}
} // namespace
