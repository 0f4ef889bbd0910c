/*
 * Checks the story message classes from three sides: their tables as text, their values after
 * construction and decoding, and the ownership of what they hold. A static table of function
 * pointers lets one loop build and visit each class in turn, while the other tests work on
 * concrete messages through encode and decode round trips. Every test runs in a fixture that
 * routes the memory groups to a counting allocator, so messages may be created only while it
 * exists. The live block count then shows whether clones, lists and carried messages were
 * released.
 */
#include "online/components/vantix/vantix_story_messages.h"

#include "online/client/tdf/tdf_member_list_test_support.h"
#include "online/client/tdf/tdf_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

// The story, speedwall, road-rule and bounty messages of the rivalry set: their member tables,
// starting values, nested story and the message a pair carries.
namespace Fenra::Testing
{
namespace
{
// Turns a member table into text by visiting a throwaway message with a MemberList. The entries,
// joined by a bar, hold tag, kind and then the declared default, or the limit for a text; lists,
// maps, structs and variable members give only their kind. StoryRequest, for example, gives
// "0x8ACA6400 int64 0|0x9E5B8000 string 33".
template <class T> std::string StoryMembersOf()
{
    // The text shows the declared default and not the current value: SpeedwallRequest is built
    // holding the cop side, 1, yet its entry reads "enum 0".
    T message(kDefaultMemoryGroup);
    MemberList list;
    message.visit(list, message, message);
    return list.text;
}

// Hides the concrete type behind Tdf*, so one function pointer type fits every class in the table.
// The caller owns the result and has to delete it while the fixture's allocator is still
// installed.
template <class T> Tdf* MakeStoryMessage()
{
    // The group is given twice: the placement argument picks where the object's own block comes
    // from, and the constructor takes it as its parameter.
    return new (kDefaultMemoryGroup) T(kDefaultMemoryGroup);
}

// One row of the class table. It keeps functions instead of finished objects because the table is
// static and exists before any fixture has installed the memory groups that building a message
// needs.
struct StoryClassCase
{
    std::string (*members)();
    Tdf* (*make)();
    const char* name;
    // Compared as one string, so a changed tag, type, default, limit or order each fails the row.
    const char* expected;
};

// Takes both the type and the expected name from the one argument, so the two cannot drift apart.
// PRV:: is added here, which limits the table to classes of that namespace.
#define FENRA_PRV_TEST_CASE(Class, expected) {&StoryMembersOf<PRV::Class>, &MakeStoryMessage<PRV::Class>, #Class, expected}

// Holds a row for each class the header generates. A class added there stays unchecked until it
// gets a row here, as nothing compares the two sets. Adjacent literals join into one string, so
// each broken line has to end with its bar.
const StoryClassCase kStoryClasses[] = {
    FENRA_PRV_TEST_CASE(Story, "0x8ACA6400 int64 0|0x9768B900 int32 0|0x976BB400 uint32 0|0x976D2D00 int32 0|"
                               "0x9E5B8000 string 33|0xC21CAD00 map|0xC2FCF400 int64 0|0xC32A6F00 uint32 0|"
                               "0xCF58AA00 string 33|0xD29B6500 string 33"),
    FENRA_PRV_TEST_CASE(WisdomOfCrowdsStory, "0x8AED3900 int32 0|0x976BB400 uint32 0|0x9B293300 uint8 0|"
                                             "0x9E5B8000 string 33|0xD29B6500 int32 0"),
    FENRA_PRV_TEST_CASE(StoryRequest, "0x8ACA6400 int64 0|0x9E5B8000 string 33"),
    FENRA_PRV_TEST_CASE(SingleStoryRequest, "0x8ACA6400 int64 0|0x976BB400 uint32 0|0x9B2BA400 bool false|"
                                            "0x9E5B8000 string 33|0xC2FCF400 int64 0"),
    FENRA_PRV_TEST_CASE(MultipleStoryRequest, "0x8ACA6400 int64 0|0x976D3300 list|0x9B2BA400 bool false|"
                                              "0x9E5BB300 list|0xD7397200 bool false"),
    FENRA_PRV_TEST_CASE(StoryResponse, "0xCF4BF200 list"),
    FENRA_PRV_TEST_CASE(SingleStoryResponse, "0xCF4BF200 struct"),
    FENRA_PRV_TEST_CASE(VantixGenerateStoriesRequest, "0x9B2BA400 bool true|0xB7492600 list|0xBEEB0000 bool false"),
    FENRA_PRV_TEST_CASE(VantixFenraIdTdfPair, "0x8ACA6400 int64 0|0xCA5C2F00 variable"),
    FENRA_PRV_TEST_CASE(FriendsPlayRequest, "0x8ACA6400 int64 0"),
    FENRA_PRV_TEST_CASE(FriendsPlayResponse, "0xCF4BF200 list|0xDE9CE400 list"),
    FENRA_PRV_TEST_CASE(SpeedwallRequest, "0x8ACA6400 int64 0|0x976BB400 uint32 0|0xD39C2500 string 33|"
                                          "0xDA5D3900 enum 0"),
    FENRA_PRV_TEST_CASE(SpeedwallResponseRow, "0x874B7000 uint16 0|0x8ACA6400 int64 0|0x8AED3900 int32 0|"
                                              "0xD29B6500 int32 0|0xDA5A2900 uint32 0|0xDE9B8000 uint32 0"),
    FENRA_PRV_TEST_CASE(SpeedwallResponse, "0xCAFDF300 list"),
    FENRA_PRV_TEST_CASE(MultipleSpeedwallRequest, "0x8ACA6400 int64 0|0xCA5C4000 list"),
    FENRA_PRV_TEST_CASE(MultipleSpeedwallResponse, "0xCAFDF300 list"),
    FENRA_PRV_TEST_CASE(AggregateSpeedwallRequest, "0x8ACA6400 int64 0|0xC2CCF400 uint32 0|0xD39C2500 string 33"),
    FENRA_PRV_TEST_CASE(AggregateSpeedwallResponseRow, "0x8ACA6400 int64 0|0xBB5B4000 uint8 0|0xD2FD2200 int32 0|"
                                                       "0xD2FD2C00 int32 0"),
    FENRA_PRV_TEST_CASE(AggregateSpeedwallResponse, "0xCAFDF300 list"),
    FENRA_PRV_TEST_CASE(CoreStatSpeedwallRequest, "0x8ACA6400 int64 0|0xD39C2500 string 33|0xDA5D3900 enum 0"),
    FENRA_PRV_TEST_CASE(CoreStatSpeedwallResponseRow, "0x8ACA6400 int64 0|0xDA1B0000 uint32 0"),
    FENRA_PRV_TEST_CASE(CoreStatSpeedwallResponse, "0xCAFDF300 list"),
    FENRA_PRV_TEST_CASE(RoadRulesRequest, "0x8ACA6400 int64 0|0xDA5D3900 enum 0"),
    FENRA_PRV_TEST_CASE(RoadRuleSpeedwallRow, "0x8ACA6400 int64 0|0xD29B6500 int32 0|0xD7093400 uint32 0|"
                                              "0xDA5A2900 uint32 0"),
    FENRA_PRV_TEST_CASE(RoadRuleSpeedwall, "0xCAF86400 uint32 0|0xCAFDF300 list"),
    FENRA_PRV_TEST_CASE(RoadRulesResponse, "0xCAFDF300 list"),
    FENRA_PRV_TEST_CASE(AggregateBountyAndBustsRequest, "0x8ACA6400 int64 0|0x9ECBE200 bool false"),
    FENRA_PRV_TEST_CASE(AggregateBountyAndBustsResponse, "0x8B5CF400 int32 0|0x8E2D3900 int32 0|0x9738F000 int32 0|"
                                                         "0xCA2D3900 int32 0"),
};

// A class with an id of its own that nobody registers.
#define FENRA_PRV_TEST_LOOSE_MEMBERS(M) M(0xD29B6500u, int32_t, Score, 0)
// The generated messages report id 0, so a carried message with an id of its own has to come from
// a class made here. The id alone does not let a decoder build the class; that takes a registry
// entry.
class LooseStoryRecord : public Tdf
{
    FENRA_TDF_CLASS(LooseStoryRecord, "Fenra::Testing::LooseStoryRecord", FENRA_PRV_TEST_LOOSE_MEMBERS)
    FENRA_TDF_REGISTERED(LooseStoryRecord, 0x5EED0123u)
};

// Members are destroyed in reverse order, so groups goes before the allocator it points to. Locals
// of a test body are gone before either, which means their blocks still return to this allocator.
class VantixStories : public ::testing::Test
{
protected:
    CountingAllocator allocator;
    ScopedMemoryGroups groups{&allocator};
};
} // namespace

TEST_F(VantixStories, EachClassNamesItselfAndVisitsItsMembersInTagOrder)
{
    for (const StoryClassCase& c : kStoryClasses)
    {
        EXPECT_EQ(c.members(), c.expected) << c.name;
        Tdf* object = c.make();
        // Fatal on purpose, since the lines below dereference the object.
        ASSERT_NE(object, nullptr);
        EXPECT_STREQ(object->getClassName(), c.name);
        EXPECT_EQ(std::string(object->getFullClassName()), std::string("Fenra::PRV::") + c.name);
        // Id 0 together with isRegisteredTdf being false is what marks a class generated without
        // FENRA_TDF_REGISTERED.
        EXPECT_EQ(object->getTdfId(), 0u) << c.name;
        EXPECT_FALSE(object->isRegisteredTdf()) << c.name;
        delete object;
    }
    // Covers both the objects deleted in the loop and the temporary messages StoryMembersOf built,
    // lists and texts included.
    EXPECT_EQ(allocator.liveCount(), 0u);
}

TEST_F(VantixStories, StartingValuesAndWhatADecodeWithoutThemLeaves)
{
    PRV::VantixGenerateStoriesRequest generate(kDefaultMemoryGroup);
    EXPECT_TRUE(generate.getFlag());
    EXPECT_FALSE(generate.getOtherFlag());
    PRV::VantixGenerateStoriesRequest decodedGenerate(kDefaultMemoryGroup);
    // No bytes at all is a valid message: the decode succeeds and every member takes its declared
    // default, which for Flag is true.
    ASSERT_EQ(DecodeHeat2({}, decodedGenerate), 0u);
    EXPECT_TRUE(decodedGenerate.getFlag());
    generate.setFlag(false);
    // A false Flag has to be written out. Were it dropped as a zero value, the receiver would fall
    // back to the declared true and this would fail.
    ASSERT_EQ(DecodeHeat2(EncodeHeat2(generate), decodedGenerate), 0u);
    EXPECT_FALSE(decodedGenerate.getFlag());

    // The side starts at the cop side; a request received without it reads 0.
    const std::vector<uint8_t> userOnly = {0x8A, 0xCA, 0x64, 0x00, 0x0A};
    PRV::SpeedwallRequest speedwall(kDefaultMemoryGroup);
    PRV::CoreStatSpeedwallRequest coreStat(kDefaultMemoryGroup);
    PRV::RoadRulesRequest roadRules(kDefaultMemoryGroup);
    // Tdf has no accessor for the side, so each case brings lambdas that cast down to its own
    // class. They capture nothing, which is what allows them to convert to plain function
    // pointers.
    const struct
    {
        Tdf* message;
        PRV::VehicleType (*side)(Tdf*);
        int64_t (*user)(Tdf*);
    } cases[] = {
        {&speedwall, [](Tdf* m) { return static_cast<PRV::SpeedwallRequest*>(m)->getVehicleType(); },
         [](Tdf* m) { return static_cast<PRV::SpeedwallRequest*>(m)->getUserId(); }},
        {&coreStat, [](Tdf* m) { return static_cast<PRV::CoreStatSpeedwallRequest*>(m)->getVehicleType(); },
         [](Tdf* m) { return static_cast<PRV::CoreStatSpeedwallRequest*>(m)->getUserId(); }},
        {&roadRules, [](Tdf* m) { return static_cast<PRV::RoadRulesRequest*>(m)->getVehicleType(); },
         [](Tdf* m) { return static_cast<PRV::RoadRulesRequest*>(m)->getUserId(); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.message->getClassName());
        // Has to be read before the decode, which overwrites the starting value.
        EXPECT_EQ(c.side(c.message), PRV::VEHICLE_TYPE_COP);
        ASSERT_EQ(DecodeHeat2(userOnly, *c.message), 0u);
        // The last payload byte, 0x0A, is the user id 10. Seeing it proves the bytes were read, so
        // the 0 below comes from the missing tag and not from a decode that did nothing.
        EXPECT_EQ(c.user(c.message), 10);
        EXPECT_EQ(c.side(c.message), PRV::VehicleType(0));
    }
}

TEST_F(VantixStories, ASingleStoryIsHeldByValueAndCloned)
{
    PRV::SingleStoryResponse response(kDefaultMemoryGroup);
    // A reference to the embedded story, which exists as soon as the response does; there is no
    // null case to handle.
    const PRV::Story& fresh = response.getStory();
    EXPECT_EQ(fresh.getUserId(), 0);
    EXPECT_EQ(fresh.getEventId(), 0u);
    EXPECT_STREQ(fresh.getGameText().c_str(), "");
    EXPECT_STREQ(fresh.getScore().c_str(), "");
    EXPECT_EQ(fresh.getParameters().mapSize(), 0u);

    response.getStory().setUserId(1001);
    response.getStory().setScore("2:31.07");
    // insert adds the key and returns its value for filling in place.
    response.getStory().getParameters().insert("rival")->set("Merlin");
    Tdf* copy = response.clone(kDefaultMemoryGroup);
    ASSERT_NE(copy, nullptr);
    // Changed after the clone, so the copy can still show "2:31.07" only if it holds a text of its
    // own.
    response.getStory().setScore("changed");
    const PRV::Story& story = static_cast<PRV::SingleStoryResponse*>(copy)->getStory();
    EXPECT_EQ(story.getUserId(), 1001);
    EXPECT_STREQ(story.getScore().c_str(), "2:31.07");
    // find gives null for an unknown key, so this stops the test before the next line would
    // dereference it.
    ASSERT_NE(story.getParameters().find("rival"), nullptr);
    EXPECT_STREQ(story.getParameters().find("rival")->c_str(), "Merlin");
    // A clone belongs to whoever asked for it.
    delete copy;
}

TEST_F(VantixStories, FriendsPlayWritesItsStoriesBeforeTheCrowdsAndEitherMayBeEmpty)
{
    PRV::FriendsPlayResponse response(kTemporaryMemoryGroup);
    // Empty lists are left out.
    EXPECT_EQ(EncodeHeat2(response), std::vector<uint8_t>{});
    // Filled in the reverse of wire order: the crowds come first here, yet the stories are written
    // first because 0xCF4BF200 is below 0xDE9CE400.
    response.getWisdomOfCrowdsData().pullBack()->setScore(7);
    response.getStories().pullBack()->setEventId(3u);
    const std::vector<uint8_t> both = EncodeHeat2(response);
    // Three tag bytes, 04 for a list, 03 for struct elements and 01 for the element count.
    const std::vector<uint8_t> storiesHeader = {0xCF, 0x4B, 0xF2, 0x04, 0x03, 0x01};
    // The three-iterator std::equal reads as many bytes from both as the header has, so the length
    // must be known to suffice.
    ASSERT_GT(both.size(), storiesHeader.size());
    EXPECT_TRUE(std::equal(storiesHeader.begin(), storiesHeader.end(), both.begin()));
    const std::vector<uint8_t> crowdsHeader = {0xDE, 0x9C, 0xE4, 0x04, 0x03, 0x01};
    // Searched for instead of compared at a fixed offset, because the story written before it
    // decides where this header lands.
    EXPECT_NE(std::search(both.begin(), both.end(), crowdsHeader.begin(), crowdsHeader.end()), both.end());
    response.getStories().clearVector();
    PRV::FriendsPlayResponse decoded(kDefaultMemoryGroup);
    // With the stories cleared only the crowds are sent, so an absent list has to read back as
    // empty and not as an error.
    ASSERT_EQ(DecodeHeat2(EncodeHeat2(response), decoded), 0u);
    EXPECT_EQ(decoded.getStories().vectorSize(), 0u);
    ASSERT_EQ(decoded.getWisdomOfCrowdsData().vectorSize(), 1u);
    EXPECT_EQ(decoded.getWisdomOfCrowdsData().at(0)->getScore(), 7);

    // The shared list of uint32 carries integers.
    PRV::MultipleStoryRequest stories(kDefaultMemoryGroup);
    EXPECT_EQ(stories.getEventIds().getElementWireType(), kTdfWireInteger);
    *stories.getEventIds().pullBack() = 31u;
    *stories.getEventIds().pullBack() = 0xFFFFFFFFu;
    stories.getGameTexts().pullBack()->set("copTime");
    PRV::MultipleStoryRequest back(kDefaultMemoryGroup);
    ASSERT_EQ(DecodeHeat2(EncodeHeat2(stories), back), 0u);
    ASSERT_EQ(back.getEventIds().vectorSize(), 2u);
    // The largest uint32_t checks that an element keeps all 32 bits through the variable-length
    // integer form.
    EXPECT_EQ(back.getEventIds()[1], 0xFFFFFFFFu);
    EXPECT_STREQ(back.getGameTexts()[0].c_str(), "copTime");
    back.getEventIds().clearVector();
    EXPECT_EQ(back.getEventIds().vectorSize(), 0u);
}

TEST_F(VantixStories, APairCarriesARegisteredMessageOnlyAndFreesItOnlyWhenItOwnsIt)
{
    // Nothing held travels as nothing.
    PRV::VantixFenraIdTdfPair empty(kDefaultMemoryGroup);
    empty.setUserId(9);
    PRV::VantixFenraIdTdfPair emptyBack(kDefaultMemoryGroup);
    ASSERT_EQ(DecodeHeat2(EncodeHeat2(empty), emptyBack), 0u);
    // The pair still arrives with its user id; only the carried message is null, so a reader has
    // to test get() before using it.
    EXPECT_EQ(emptyBack.getMessage().get(), nullptr);
    EXPECT_EQ(emptyBack.getUserId(), 9);

    // A message of a class the registry does not know is a decoding error.
    LooseStoryRecord loose(kDefaultMemoryGroup);
    loose.setScore(12);
    PRV::VantixGenerateStoriesRequest request(kDefaultMemoryGroup);
    PRV::VantixFenraIdTdfPair* pair = request.getVariableTdfs().pullBack();
    ASSERT_NE(pair, nullptr);
    pair->setUserId(5005);
    // The false means the pair does not own the record. It is a local of this test, so freeing it
    // through the pair would be invalid. Being declared before request, it also outlives the pair
    // that points to it.
    pair->getMessage().set(&loose, false, kDefaultMemoryGroup);
    const std::vector<uint8_t> bytes = EncodeHeat2(request);
    PRV::VantixGenerateStoriesRequest received(kDefaultMemoryGroup);
    // The unknown message sits inside a pair inside a list, yet its failure becomes the result of
    // the whole decode.
    EXPECT_NE(DecodeHeat2(bytes, received), 0u);

    // A held message it does not own outlives the pair; an owned one goes with it.
    const uint32_t before = allocator.liveCount();
    {
        PRV::VantixFenraIdTdfPair holder(kDefaultMemoryGroup);
        holder.getMessage().set(&loose, false, kDefaultMemoryGroup);
    }
    // Reads the record after its holder is destroyed, which is valid only because the holder left
    // it alone.
    EXPECT_EQ(loose.getScore(), 12);
    {
        PRV::VantixFenraIdTdfPair owner(kDefaultMemoryGroup);
        owner.getMessage().set(new (kDefaultMemoryGroup) LooseStoryRecord(kDefaultMemoryGroup), true,
                               kDefaultMemoryGroup);
        // The pair itself is on the stack, so the one extra block is the record it was given.
        EXPECT_EQ(allocator.liveCount(), before + 1);
    }
    EXPECT_EQ(allocator.liveCount(), before);
}
} // namespace Fenra::Testing
