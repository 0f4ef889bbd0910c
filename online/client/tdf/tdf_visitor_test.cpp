/*
 * Copies, measures and relocates small message objects, then checks the values, byte counts and
 * ownership that result. The fixture runs the objects on an allocator that counts what it hands
 * out and can be told to refuse, so a test can watch blocks as well as members. One helper fills a
 * full source for the broad copy test; the others build what they need by hand. Copies go through
 * Tdf::copyInto or a visitor's root visit, relocation through relocate once members point into a
 * buffer. Byte counts follow one rule: text length plus one for a string, plain length for a blob.
 */
#include "online/client/tdf/tdf_visitor.h"

#include "online/client/tdf/tdf_classes_test_support.h"
#include "online/client/tdf/tdf_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
using namespace Fenra;
using namespace Fenra::Testing;

// GoogleTest builds a new fixture for each test, so neither counts nor the refuse switch carry
// over. Objects local to a test body are destroyed before the fixture's members, so the allocator
// outlives them.
class TdfCopy : public ::testing::Test
{
protected:
    CountingAllocator allocator;
    // Must stay below the allocator: members are built in declaration order and destroyed in
    // reverse, so the allocator exists both when its address is taken here and when the groups are
    // torn down.
    ScopedMemoryGroups groups{&allocator};
};

const uint8_t kBytes[] = {9, 8, 7, 6, 5};

// A source with something in every member. Its strings with terminators: the name "gamma" 6,
// the origin's label "p" 2, the two list points' labels "aa" 3 and "" 1, the words "w1" 3 and
// "w2" 3, the attributes "k" 2 "v" 2 "K2" 3 "" 1, the union's text "u" 2 and the held point's
// label "var" 4: 32 bytes; the blob 5.
void Fill(EveryKind& source, Point& held)
{
    source.setEnabled(false);
    source.setSmall(int8_t(-100));
    source.setByte(uint8_t(7));
    source.setShort(int16_t(1234));
    // 65535 does not fit a signed 16-bit value, and 1 << 63 below needs the top bit of 64, so a
    // copy through a narrower type would show.
    source.setUShort(uint16_t(65535));
    source.setInt(-1);
    source.setUInt(3u);
    source.setLong(int64_t(-9));
    source.setULong(uint64_t(1) << 63);
    source.setRatio(-2.5f);
    source.setShade(kBlue);
    source.setFlags(0x15u);
    source.setName("gamma");
    source.setData(kBytes, 5);
    source.getOrigin().setX(11);
    source.getOrigin().setLabel("p");
    // Each of the two points gets one member changed and keeps the other's default: x stays -3 in
    // the first, the label stays empty in the second. The copy has to carry both sorts.
    source.getPoints().initVector(2);
    source.getPoints().at(0)->setLabel("aa");
    source.getPoints().at(1)->setX(99);
    source.getCounts().initVector(3);
    source.getCounts()[2] = 42;
    source.getWords().initVector(2);
    source.getWords()[0].set("w1");
    source.getWords()[1].set("w2");
    source.getAttributes().insert("k")->set("v");
    source.getAttributes().insert("K2");
    source.getPick().setText("u");
    held.setLabel("var");
    held.setX(5);
    // With false the variable refers to held without owning it, so held has to stay alive while
    // the source still refers to it. The 1 is the memory group in which the copy's clone is
    // expected.
    source.getExtra().set(&held, false, 1);
    source.setKind(FenraObjectType{4, 1});
    source.setOwner(FenraObjectId{77, {4, 1}});
    source.setWhen(TimeValue(int64_t(-42)));
}

TEST_F(TdfCopy, EveryMemberIsCopiedAndTheStringsGetOneBlock)
{
    EveryKind source(1);
    Point held(1);
    Fill(source, held);
    // 32 string bytes and 5 blob bytes. Strings inside lists, the map, the union and the
    // variable's object count towards the outermost object.
    EXPECT_EQ(TdfSizingVisitor::measure(source), 37u);

    EveryKind copy(1);
    // Drops what building the source and the empty copy recorded, so the count below covers the
    // copying alone.
    allocator.forget();
    ASSERT_TRUE(Tdf::copyInto(copy, source));
    // The allocation behind the block is 8 bytes larger than the size reported here, hence the sum
    // looked up below.
    EXPECT_EQ(copy.getMemberBlockSize(), 37u);
    // One block for the strings; the blob, the list and map storage and the clone are their own.
    EXPECT_EQ(allocator.countOfSize(37u + 8u), 1u);

    EXPECT_FALSE(copy.getEnabled());
    EXPECT_EQ(copy.getSmall(), -100);
    EXPECT_EQ(copy.getByte(), 7);
    EXPECT_EQ(copy.getShort(), 1234);
    EXPECT_EQ(copy.getUShort(), 65535);
    EXPECT_EQ(copy.getInt(), -1);
    EXPECT_EQ(copy.getUInt(), 3u);
    EXPECT_EQ(copy.getLong(), -9);
    EXPECT_EQ(copy.getULong(), uint64_t(1) << 63);
    EXPECT_EQ(copy.getRatio(), -2.5f);
    EXPECT_EQ(copy.getShade(), kBlue);
    EXPECT_EQ(copy.getFlags().getBits(), 0x15u);
    EXPECT_STREQ(copy.getName().c_str(), "gamma");
    ASSERT_EQ(copy.getData().getSize(), 5u);
    EXPECT_EQ(std::memcmp(copy.getData().getData(), kBytes, 5), 0);
    // Equal bytes at a different address: the copy has its own blob and does not share the
    // source's.
    EXPECT_NE(copy.getData().getData(), source.getData().getData());
    EXPECT_EQ(copy.getOrigin().getX(), 11);
    EXPECT_STREQ(copy.getOrigin().getLabel().c_str(), "p");
    ASSERT_EQ(copy.getPoints().vectorSize(), 2u);
    EXPECT_STREQ(copy.getPoints().at(0)->getLabel().c_str(), "aa");
    EXPECT_EQ(copy.getPoints().at(0)->getX(), -3);
    EXPECT_EQ(copy.getPoints().at(1)->getX(), 99);
    ASSERT_EQ(copy.getCounts().vectorSize(), 3u);
    EXPECT_EQ(copy.getCounts()[0], 0u);
    EXPECT_EQ(copy.getCounts()[2], 42u);
    ASSERT_EQ(copy.getWords().vectorSize(), 2u);
    EXPECT_STREQ(copy.getWords()[1].c_str(), "w2");
    ASSERT_EQ(copy.getAttributes().mapSize(), 2u);
    // The keys went in as "k" and "K2" and are looked up as "K" and "k2", so the map's lookup
    // ignores case. The assertion ends the test before a null result could be dereferenced.
    ASSERT_NE(copy.getAttributes().find("K"), nullptr);
    EXPECT_STREQ(copy.getAttributes().find("K")->c_str(), "v");
    EXPECT_STREQ(copy.getAttributes().find("k2")->c_str(), "");
    EXPECT_EQ(copy.getPick().getActiveMemberIndex(), 1u);
    EXPECT_STREQ(copy.getPick().getText()->c_str(), "u");
    // The variable holds an owned clone made in the reference's clone group.
    ASSERT_NE(copy.getExtra().get(), nullptr);
    EXPECT_NE(copy.getExtra().get(), &held);
    EXPECT_TRUE(copy.getExtra().isOwned());
    EXPECT_EQ(copy.getExtra().getObjectMemoryGroup(), 1);
    EXPECT_STREQ(static_cast<Point*>(copy.getExtra().get())->getLabel().c_str(), "var");
    EXPECT_EQ(static_cast<Point*>(copy.getExtra().get())->getX(), 5);
    EXPECT_EQ(copy.getKind().componentId, 4);
    EXPECT_EQ(copy.getKind().typeId, 1);
    EXPECT_EQ(copy.getOwner().id, 77);
    EXPECT_EQ(copy.getOwner().type.componentId, 4);
    EXPECT_EQ(copy.getWhen().getMicroSeconds(), -42);

    // Strings refer into the block; none owns its text.
    EXPECT_FALSE(copy.getName().isOwned());
    EXPECT_FALSE(copy.getPoints().at(0)->getLabel().isOwned());

    // The copy lives on when the source goes.
    source.getExtra().set(nullptr, false, 0);
    // If both names shared storage, this new text would show up in the copy.
    source.getName().set("overwritten!");
    EXPECT_STREQ(copy.getName().c_str(), "gamma");
}

TEST_F(TdfCopy, ObjectsWithoutStringsOrBlobsGetNoBlock)
{
    Numbers source(1);
    source.setA(8u);
    Numbers copy(1);
    copy.allocateMemory(4); // a stale block goes
    // Comes after the stale block was made, so that allocation is not counted against the copy.
    allocator.forget();
    ASSERT_TRUE(Tdf::copyInto(copy, source));
    EXPECT_EQ(allocator.allocations, 0u);
    EXPECT_EQ(allocator.liveCount(), 0u);
    EXPECT_EQ(copy.getA(), 8u);
    EXPECT_EQ(copy.getB(), -2);
}

// The label is never set, yet it takes 0 + 1 bytes, so even a default point gets a block.
TEST_F(TdfCopy, AnEmptyStringCostsItsTerminator)
{
    Point source(1);
    Point copy(1);
    ASSERT_TRUE(Tdf::copyInto(copy, source));
    EXPECT_EQ(copy.getMemberBlockSize(), 1u);
    EXPECT_STREQ(copy.getLabel().c_str(), "");
}

TEST_F(TdfCopy, AUnionCopiesItsActiveMemberAndAnUnsetOneStaysUnset)
{
    Choice source(1);
    source.switchActiveMember(2);
    source.getWhere()->setX(12);
    source.getWhere()->setLabel("here");
    Choice copy(1);
    // Makes member 1 active first, so the copy has to switch the union to member 2 and not merely
    // fill it. The old text adds nothing to the block: "here" takes 4 + 1 = 5 bytes.
    copy.setText("old");
    ASSERT_TRUE(Tdf::copyInto(copy, source));
    EXPECT_EQ(copy.getActiveMemberIndex(), 2u);
    EXPECT_EQ(copy.getWhere()->getX(), 12);
    EXPECT_STREQ(copy.getWhere()->getLabel().c_str(), "here");
    EXPECT_EQ(copy.getMemberBlockSize(), 5u);

    Choice unset(1);
    Choice target(1);
    ASSERT_TRUE(Tdf::copyInto(target, unset));
    EXPECT_EQ(target.getActiveMemberIndex(), 127u);
    MemberRecorder recorder;
    // The object serves as its own reference because the walk needs one. Index 127 means that no
    // member is active, so the recorder is handed nothing.
    recorder.visit(target, target);
    EXPECT_TRUE(recorder.seen.empty());
}

// The destination starts longer than the source in both lists, 5 points against 2 and 4 counts
// against 1. Copying has to shrink them, not just overwrite the front.
TEST_F(TdfCopy, ALongerListEndsWithExactlyTheReferencesElements)
{
    EveryKind source(1);
    source.getPoints().initVector(2);
    source.getPoints().at(1)->setX(2);
    source.getCounts().initVector(1);
    source.getCounts()[0] = 5;
    EveryKind copy(1);
    copy.getPoints().initVector(5);
    copy.getPoints().at(4)->setLabel("gone");
    copy.getCounts().initVector(4);
    ASSERT_TRUE(Tdf::copyInto(copy, source));
    ASSERT_EQ(copy.getPoints().vectorSize(), 2u);
    EXPECT_EQ(copy.getPoints().at(0)->getX(), -3);
    EXPECT_EQ(copy.getPoints().at(1)->getX(), 2);
    ASSERT_EQ(copy.getCounts().vectorSize(), 1u);
    EXPECT_EQ(copy.getCounts()[0], 5u);
}

// The copy visitor reads an enum as its int32.
class EnumCounter : public TdfCopyVisitor
{
public:
    using TdfCopyVisitor::visit;
    // Records the tag and then forwards to the base, which does the actual assignment; without the
    // forward the value would stay uncopied.
    void visit(Tdf& root, Tdf& parent, uint32_t tag, int32_t& value, int32_t reference, int32_t d) override
    {
        seen.push_back(tag);
        TdfCopyVisitor::visit(root, parent, tag, value, reference, d);
    }
    std::vector<uint32_t> seen;
};

// Calls the visitor directly instead of copyInto, so there is no write position and strings stay
// empty; the enum needs none. The lists, union and variable are empty here, so the one nested
// int32 comes from the origin.
TEST_F(TdfCopy, EnumsGoThroughTheInt32Visit)
{
    EveryKind source(1);
    source.setShade(kRed);
    EveryKind copy(1);
    EnumCounter counter;
    counter.visit(copy, source);
    EXPECT_EQ(counter.seen, (std::vector<uint32_t>{0x06u, 0x0Bu, 0x10u})); // int, shade, origin's x
    EXPECT_EQ(copy.getShade(), kRed);
}

TEST_F(TdfCopy, AFailedBlockLeavesEmptyStringsAndSaysSo)
{
    Point source(1);
    source.setLabel("refused");
    source.setX(3);
    Point copy(1);
    copy.setLabel("before");
    // Refusal starts after both labels are stored, so it is the copy's block that fails. The label
    // must then be empty rather than still "before", while x, which needs no block, is copied all
    // the same.
    allocator.refuse = true;
    EXPECT_FALSE(Tdf::copyInto(copy, source));
    EXPECT_STREQ(copy.getLabel().c_str(), "");
    EXPECT_EQ(copy.getX(), 3);
    EXPECT_EQ(copy.getMemberBlockSize(), 0u);

    Choice text(1);
    text.setText("t");
    Choice target(1);
    EXPECT_FALSE(Tdf::copyInto(target, text));
    // The active member is switched even though its text could not be stored.
    EXPECT_EQ(target.getActiveMemberIndex(), 1u);
    EXPECT_STREQ(target.getText()->c_str(), "");
}

TEST_F(TdfCopy, RelocationMovesEveryStringAndBlobOutOfTheReceiveBuffer)
{
    // The explicit length 11 keeps the embedded zeros: "east" fills offsets 0 to 4, "zz" 5 to 7
    // and the three blob bytes 8 to 10. The references below use these offsets.
    auto* buffer = new std::string("east\0zz\0\x01\x02\x03", 11);
    EveryKind object(1);
    object.getName().setReference(buffer->data());
    object.getOrigin().getLabel().setReference(buffer->data() + 5);
    object.getData().setReference(reinterpret_cast<uint8_t*>(buffer->data() + 8), 3);
    object.getPoints().initVector(1); // its label: a member the payload lacked

    // The size passed in is a lower bound: 4 is raised to the 12 bytes the object needs, whereas
    // 100 further down is kept.
    TdfRelocatingVisitor relocator(4); // less than the strings need
    ASSERT_TRUE(relocator.relocate(object));
    // "east" 5, "zz" 3, the point's "" 1, blob 3.
    EXPECT_EQ(object.getMemberBlockSize(), 12u);
    // Overwritten before it is freed, so that a reference left behind would not go on reading the
    // old text by luck.
    std::fill(buffer->begin(), buffer->end(), '#');
    delete buffer;

    EXPECT_STREQ(object.getName().c_str(), "east");
    EXPECT_STREQ(object.getOrigin().getLabel().c_str(), "zz");
    ASSERT_EQ(object.getData().getSize(), 3u);
    EXPECT_EQ(object.getData().getData()[2], 3);
    EXPECT_FALSE(object.getData().isOwned());
    // Even the empty text of the element now lives in the block.
    const TdfString fresh;
    EXPECT_NE(object.getPoints().at(0)->getLabel().c_str(), fresh.c_str());

    // A larger size than needed is kept; a second relocation reads the strings from the block
    // it replaces.
    const uint32_t live = allocator.liveCount();
    TdfRelocatingVisitor again(100);
    ASSERT_TRUE(again.relocate(object));
    EXPECT_EQ(object.getMemberBlockSize(), 100u);
    EXPECT_STREQ(object.getName().c_str(), "east");
    EXPECT_EQ(object.getData().getData()[0], 1);
    EXPECT_EQ(allocator.liveCount(), live); // the old block went
}

// With no block to move to, the label has to let go of the buffer and become empty, since the
// caller may free the buffer whatever the result.
TEST_F(TdfCopy, AFailedRelocationKeepsNoReferenceToTheBuffer)
{
    std::string buffer("foreign", 8);
    Point object(1);
    object.getLabel().setReference(buffer.data());
    allocator.refuse = true;
    TdfRelocatingVisitor relocator(8);
    EXPECT_FALSE(relocator.relocate(object));
    EXPECT_STREQ(object.getLabel().c_str(), "");
}

TEST_F(TdfCopy, TheSizingVisitorCountsStringsWithTerminatorsAndBlobBytes)
{
    EveryKind object(1);
    TdfSizingVisitor sizing;
    sizing.visit(object, object);
    EXPECT_EQ(sizing.getStringBytes(), 2u); // the name and the origin's label, both empty
    EXPECT_EQ(sizing.getBlobBytes(), 0u);
    object.setData(kBytes, 4);
    object.getPick().setText("four");
    // A new visitor starts both counts at zero, so the first measurement does not leak into this
    // one.
    TdfSizingVisitor second;
    second.visit(object, object);
    // The two empty strings from before plus "four" with its terminator: 2 + 5. The union had no
    // active member earlier and so added nothing.
    EXPECT_EQ(second.getStringBytes(), 7u);
    EXPECT_EQ(second.getBlobBytes(), 4u);
    EXPECT_EQ(second.getTotalBytes(), 11u);
}
} // namespace
