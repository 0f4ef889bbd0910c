/*
 * Checks the message object base, sample generated classes, a union and the variable member: which
 * memory group an allocation goes to, what a clone copies, and which objects are destroyed.
 * Cloning packs an object's strings into one member block, so the assertions look at block sizes
 * and live counts rather than at single strings. Where groups must be told apart, a test puts a
 * second CountingAllocator into one slot while the fixture's allocator serves the others.
 */
#include "online/client/tdf/tdf.h"

#include "online/client/tdf/tdf_registration.h"
#include "online/client/tdf/tdf_classes_test_support.h"
#include "online/client/tdf/tdf_test_support.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
using namespace Fenra;
using namespace Fenra::Testing;

class TdfObject : public ::testing::Test
{
protected:
    // Has to outlive groups, whose destructor takes it out of the slots.
    CountingAllocator allocator;
    ScopedMemoryGroups groups{&allocator};
};

// The least class: only what the base leaves abstract.
class Bare : public Tdf
{
public:
    explicit Bare(MemoryGroup group) : Tdf(group) {}
    // The tests using this class look only at names and the member block and call neither
    // function, so stubs are enough.
    void visit(TdfVisitor&, Tdf&, const Tdf&) override {}
    Tdf* clone(MemoryGroup) const override { return nullptr; }
};

TEST_F(TdfObject, TheBaseAnswersEmptyNamesNoIdAndNoMemberTable)
{
    Bare bare(0x81);
    EXPECT_EQ(bare.getMemoryGroup(), 0x81);
    EXPECT_EQ(bare.getMemberInfo(), nullptr);
    EXPECT_STREQ(bare.getClassName(), "");
    EXPECT_STREQ(bare.getFullClassName(), "");
    EXPECT_EQ(bare.getTdfId(), 0u);
    EXPECT_FALSE(bare.isRegisteredTdf());
    EXPECT_EQ(bare.getMemberBlockSize(), 0u);
}

TEST_F(TdfObject, TheMemberBlockCarriesTheGroupAndIsReplacedOrDropped)
{
    Bare bare(0x85);
    void* first = bare.allocateMemory(10);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(bare.getMemoryGroup(), 0x85); // read from the block's header now
    // The size asked for, without the header in front of it.
    EXPECT_EQ(bare.getMemberBlockSize(), 10u);
    ASSERT_EQ(allocator.requests.size(), 1u);
    EXPECT_EQ(allocator.requests[0].flags, 0u);
    EXPECT_GE(allocator.requests[0].size, 10u + 5u); // header: u32 size, u8 group

    // A second block frees the first before it is made.
    void* second = bare.allocateMemory(3);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(allocator.frees, 1u);
    EXPECT_EQ(allocator.liveCount(), 1u);

    // Size 0 frees the block and answers null; the group is kept.
    EXPECT_EQ(bare.allocateMemory(0), nullptr);
    EXPECT_EQ(allocator.liveCount(), 0u);
    // The header that held the group is gone, so the object itself must have it again; otherwise
    // the next block would go to the wrong allocator.
    EXPECT_EQ(bare.getMemoryGroup(), 0x85);
    EXPECT_EQ(bare.getMemberBlockSize(), 0u);

    bare.allocateMemory(4);
    allocator.refuse = true;
    // Unlike the set functions of strings and blobs, which keep their content when refused, this
    // frees first: a failure leaves the object with no block at all.
    EXPECT_EQ(bare.allocateMemory(8), nullptr);
    EXPECT_EQ(allocator.liveCount(), 0u); // the old block went all the same
    EXPECT_EQ(bare.getMemoryGroup(), 0x85);
}

TEST_F(TdfObject, TheDestructorFreesTheBlockInTheGroupOfItsHeader)
{
    CountingAllocator other;
    // Slot 7 gets an allocator of its own, so a block freed through another group would still
    // count as live here.
    FenraHub::setAllocator(7, &other);
    {
        Bare bare(7);
        bare.allocateMemory(16);
        EXPECT_EQ(other.liveCount(), 1u);
    }
    EXPECT_EQ(other.liveCount(), 0u);
    EXPECT_EQ(allocator.allocations, 0u);
}

TEST_F(TdfObject, AGeneratedClassStartsAtItsDeclaredDefaults)
{
    EveryKind object(0x81);
    EXPECT_EQ(object.getMemoryGroup(), 0x81);
    EXPECT_TRUE(object.getEnabled());
    EXPECT_EQ(object.getSmall(), -4);
    // Defaults such as 200, 60000 and 4000000000 do not fit the signed type of the same width, so
    // a member stored or converted through the wrong type would show.
    EXPECT_EQ(object.getByte(), 200);
    EXPECT_EQ(object.getShort(), -300);
    EXPECT_EQ(object.getUShort(), 60000);
    EXPECT_EQ(object.getInt(), -70000);
    EXPECT_EQ(object.getUInt(), 4000000000u);
    EXPECT_EQ(object.getLong(), -5000000000);
    EXPECT_EQ(object.getULong(), 18000000000000000000ull);
    EXPECT_EQ(object.getRatio(), 0.75f);
    EXPECT_EQ(object.getShade(), kGreen);
    EXPECT_EQ(object.getFlags().getBits(), 0u);
    EXPECT_STREQ(object.getName().c_str(), ""); // strings start empty, whatever their default
    EXPECT_EQ(object.getName().getMemoryGroup(), 0x81);
    EXPECT_EQ(object.getData().getData(), nullptr);
    EXPECT_EQ(object.getData().getMemoryGroup(), 0x81);
    EXPECT_EQ(object.getOrigin().getX(), -3);
    EXPECT_EQ(object.getOrigin().getMemoryGroup(), 0x81);
    EXPECT_EQ(object.getPoints().vectorSize(), 0u);
    EXPECT_EQ(object.getPoints().getMemoryGroup(), 0x81);
    EXPECT_EQ(object.getCounts().vectorSize(), 0u);
    EXPECT_EQ(object.getWords().vectorSize(), 0u);
    EXPECT_EQ(object.getAttributes().mapSize(), 0u);
    // 127 stands for a union with no active member.
    EXPECT_EQ(object.getPick().getActiveMemberIndex(), 127u);
    EXPECT_EQ(object.getExtra().get(), nullptr);
    EXPECT_EQ(object.getExtra().getObjectMemoryGroup(), 0);
    // The two groups differ: create makes its object in the first (0), while a copy of the message
    // clones it into the second (1).
    EXPECT_EQ(object.getExtra().getCloneMemoryGroup(), 1);
    EXPECT_FALSE(object.getExtra().isOwned());
    EXPECT_EQ(object.getKind().componentId, 0);
    EXPECT_EQ(object.getOwner().id, 0);
    EXPECT_EQ(object.getWhen().getMicroSeconds(), 123456789);
    // Construction allocates nothing.
    EXPECT_EQ(allocator.allocations, 0u);
}

TEST_F(TdfObject, MembersAreVisitedInTagOrderWithTheirDefaults)
{
    Point point(1);
    MemberRecorder recorder;
    // The object serves as its own reference, since the recorder only notes what it meets.
    EXPECT_TRUE(recorder.visit(point, point));
    // Kind, tag in hex, then a number: the default for an int32, but the maximum length for a
    // string, whose default text follows. The label thus has a maximum of 12 and the default "pt".
    const std::vector<std::string> expected = {"int32 00000010 -3", "string 00000020 12 pt"};
    EXPECT_EQ(recorder.seen, expected);
}

TEST_F(TdfObject, CloneMakesTheClassInTheGivenGroupAndCopiesIt)
{
    CountingAllocator five;
    // Slot 5 also serves group 0x85: bit 7 does not take part in choosing the slot.
    FenraHub::setAllocator(5, &five);
    Point point(1);
    point.setX(41);
    point.setLabel("north");
    Point* copy = point.clone(0x85);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getMemoryGroup(), 0x85);
    EXPECT_EQ(copy->getX(), 41);
    EXPECT_STREQ(copy->getLabel().c_str(), "north");
    EXPECT_NE(copy->getLabel().c_str(), point.getLabel().c_str());
    // "north" takes 5 characters and a terminator; Point has no other string to place.
    EXPECT_EQ(copy->getMemberBlockSize(), 6u);
    // The object and its block, both with flags 0 (bit 7).
    ASSERT_EQ(five.requests.size(), 2u);
    EXPECT_EQ(five.requests[0].size, uint32_t(sizeof(Point)));
    EXPECT_EQ(five.requests[1].flags, 0u);
    delete copy;
    EXPECT_EQ(five.liveCount(), 0u);

    five.refuse = true;
    EXPECT_EQ(point.clone(5), nullptr);
    // An object whose strings cannot be placed is no clone: nothing is handed out.
    five.refuse = false;
    // allocations is 2 here, so the limit becomes 3: the object itself is still served, then its
    // 6-byte block is refused. The clone must destroy the finished object before it answers null.
    five.refuseAfter = int32_t(five.allocations) + 1;
    EXPECT_EQ(point.clone(5), nullptr);
    EXPECT_EQ(five.liveCount(), 0u);
}

TEST_F(TdfObject, AClassWithoutMembersClonesToAnObjectAlone)
{
    Nothing nothing(1);
    MemberRecorder recorder;
    EXPECT_TRUE(recorder.visit(nothing, nothing));
    EXPECT_TRUE(recorder.seen.empty());
    Nothing* copy = nothing.clone(1);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->getClassName(), "Nothing");
    // Without strings or blobs the measured size is 0, so no member block is requested beside the
    // object.
    EXPECT_EQ(allocator.allocations, 1u);
    delete copy;
}

TEST_F(TdfObject, AUnionVisitsItsActiveMemberOnly)
{
    Choice choice(1);
    MemberRecorder recorder;
    recorder.visit(choice, choice);
    EXPECT_TRUE(recorder.seen.empty());

    choice.setText("hello");
    EXPECT_EQ(choice.getActiveMemberIndex(), 1u);
    // The accessor of a member that is not active answers null.
    EXPECT_EQ(choice.getNumber(), nullptr);
    ASSERT_NE(choice.getText(), nullptr);
    EXPECT_STREQ(choice.getText()->c_str(), "hello");
    recorder.visit(choice, choice);
    // The line ends in a space because note writes one before any default text that is not null.
    EXPECT_EQ(recorder.seen, std::vector<std::string>{"string 00000031 20 "});

    // Switching destroys the member that was active (its text is freed).
    choice.switchActiveMember(2);
    EXPECT_EQ(allocator.liveCount(), 0u);
    ASSERT_NE(choice.getWhere(), nullptr);
    // A member starts at its defaults when it becomes active: -3 here, and 7 for the number below.
    EXPECT_EQ(choice.getWhere()->getX(), -3);
    choice.switchActiveMember(0);
    EXPECT_EQ(*choice.getNumber(), 7u);
    // An index the union does not have, or 127, leaves it unset.
    choice.switchActiveMember(3);
    EXPECT_EQ(choice.getActiveMemberIndex(), 127u);
}

TEST_F(TdfObject, AVariableDestroysOnlyWhatItOwns)
{
    CountingAllocator three;
    FenraHub::setAllocator(3, &three);
    VariableTdf variable;
    // The argument of new picks the group of the object's own memory, the constructor argument the
    // group of its members; both are 3, so one allocator sees everything.
    Point* owned = new (3) Point(3);
    owned->setLabel("held");
    variable.set(owned, true, 3);
    EXPECT_EQ(variable.get(), owned);
    Point notOwned(1);
    variable.set(&notOwned, false, 1);
    EXPECT_EQ(three.liveCount(), 0u); // the object and its text
    // A delete here would hit an object on the stack; the false passed with it is what prevents
    // that.
    variable.set(nullptr, false, 0);
    EXPECT_EQ(notOwned.getX(), -3); // untouched
}

TEST_F(TdfObject, CreatingAVariableLooksTheIdUp)
{
    TdfRegistration registration("Fenra::Testing::Point", &Point::createTdf, Point::TDF_ID);
    VariableTdf variable;

    // Id 0 ends up not owned although true was passed, whereas an unknown id takes over the flag.
    variable.create(0, true);
    EXPECT_FALSE(variable.isOwned());
    EXPECT_EQ(variable.get(), nullptr);

    variable.create(0x0BADF00Du, true); // unknown: only the flag changes
    EXPECT_TRUE(variable.isOwned());
    EXPECT_EQ(variable.get(), nullptr);

    variable.create(Point::TDF_ID, true);
    ASSERT_NE(variable.get(), nullptr);
    EXPECT_EQ(variable.get()->getTdfId(), Point::TDF_ID);
    EXPECT_EQ(variable.get()->getMemoryGroup(), 0); // the object memory group of a new variable
    // Creating again replaces the owned object instead of losing it.
    variable.create(Point::TDF_ID, true);
    // A point with no text of its own is a single allocation, so one live block shows that the
    // first object was freed.
    EXPECT_EQ(allocator.liveCount(), 1u);
    variable.create(0x0BADF00Du, false);
    EXPECT_FALSE(variable.isOwned());
    EXPECT_NE(variable.get(), nullptr);
    // Gives the ownership back, so the variable destroys its point at the end of the scope.
    variable.create(0x0BADF00Du, true);
}

TEST_F(TdfObject, MemberInfoIsFoundByTagAndByNameInAnyCase)
{
    // The larger tag stands first, so the lookups run on a table that is not in ascending order.
    static constexpr TdfMemberInfo::Entry kEntries[] = {{0xC27A6400u, "PlaygroupId", 0}, {0xBA1B6500u, "Name", 0}};
    const TdfMemberInfo info = {kEntries, 2};
    EXPECT_EQ(findMemberInfoByTag(&info, 0xBA1B6500u), &kEntries[1]);
    EXPECT_EQ(findMemberInfoByTag(&info, 0xBA1B6501u), nullptr);
    EXPECT_EQ(findMemberInfoByName(&info, "playgroupID"), &kEntries[0]);
    // The whole name must match: "Name" is only the beginning of this one.
    EXPECT_EQ(findMemberInfoByName(&info, "Names"), nullptr);
    // A null table has to be accepted, as getMemberInfo of the base answers null.
    EXPECT_EQ(findMemberInfoByName(nullptr, "Name"), nullptr);
    EXPECT_EQ(findMemberInfoByTag(nullptr, 0xBA1B6500u), nullptr);
}
} // namespace
