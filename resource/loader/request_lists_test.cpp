/*
 * Drives the load, unload, acquire and combined bundle-resource lists against a running manager
 * and checks both ends of the exchange: the messages that reach the units and what answers do to
 * the list. A test fills a list and submits it, then lets rig.manager.Update deliver the posts,
 * usually to a HoldingUnit put in the place of a real unit. That unit only records, so the test
 * plays the answering side by calling Notify with a hand-made finished message and the entry's
 * index. Where the real acquire or load unit is left in place, Update alone brings the answer. The
 * checks rest on state (3 filled, 2 pending, then the result), on phase, whose numbers differ
 * between the list types, and on arenaAllocs returning to 0.
 */
#include "resource/loader/request_lists.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "resource/loader/loader_messages.h"
#include "resource/loader/loader_test_support.h"

namespace
{
using loader_test::ManagerRig;

// Keeps copies of what it is sent and answers only when told to.
class HoldingUnit : public LoaderUnit
{
public:
    // Empties the inbox into messages, oldest first. Head gives the message and its size without
    // removing it, so the bytes have to be copied before Pop.
    void Update() override
    {
        uint32_t size = 0;
        while (!keepInInbox && inbox.Head(&size) != nullptr)
        {
            std::vector<uint8_t> copy(size);
            std::memcpy(copy.data(), inbox.Head(), size);
            messages.push_back(copy);
            inbox.Pop();
        }
    }
    // Copies the bytes out into a T rather than casting, since a byte vector promises no alignment
    // for T. The recorded message must be at least sizeof(T) long; an index past the end throws
    // through at(), which fails the test.
    template <class T> T Message(size_t index) const
    {
        T m;
        std::memcpy(&m, messages.at(index).data(), sizeof m);
        return m;
    }
    // When true, Update leaves the messages where they are, so the inbox can be filled up and stay
    // full.
    bool keepInInbox = false;
    // One byte vector for one message, in order of arrival and at the size it was sent with, which
    // lets a test tell message types of different length apart.
    std::vector<std::vector<uint8_t>> messages;
};

// Gives a test a started manager with one resource table. The tests address that table as number 4
// and compare the handles they get with its entries.
class RequestListTest : public ::testing::Test
{
protected:
    // The order matters: the table is added between Start and FinishSetup, and the lists need the
    // running manager because their entries come from its request arena.
    void SetUp() override
    {
        ASSERT_TRUE(rig.Start());
        table = rig.AddTable(loader_test::SmallTable(4, 16, 0x4000));
        ASSERT_TRUE(rig.manager.FinishSetup(16));
    }
    // Puts a recording unit in the place of the manager's unit with this id. Tests call it before
    // Submit, so that the posts land in the new unit's inbox. EXPECT is used because gtest's
    // ASSERT macros need a function that returns void.
    HoldingUnit& Hold(uint32_t id)
    {
        units.emplace_back(new HoldingUnit());
        HoldingUnit& unit = *units.back();
        EXPECT_TRUE(unit.Construct(&rig.manager, &rig.manager.GetDatabase(), int32_t(id),
                                   rig.managerRegion.regions[0]));
        rig.manager.ReplaceUnit(id, &unit);
        return unit;
    }
    // Value-initialised, so the fields other than type and status are zero. The tests use status 0
    // for success and 7 for failure.
    static BundleFinishedMessage Finished(uint32_t type, uint32_t status)
    {
        BundleFinishedMessage m{};
        m.type = type;
        m.status = status;
        return m;
    }

    ManagerRig rig;
    ResourceTable* table = nullptr;
    // Owned through pointers because the manager is handed a raw address: growing the vector moves
    // the pointers and not the units, so a test may hold several.
    std::vector<std::unique_ptr<HoldingUnit>> units;
};

// Covers a list before Submit: an add takes arena memory and marks the completion word as pending
// (2), and Reset gives the memory back. The header bundle keeps the caller's flag and gains its
// own bit: 0x10 | 0x40 = 0x50.
TEST_F(RequestListTest, LoadEntriesLiveInTheArenaAndMarkTheCallerPending)
{
    BundleLoadList list;
    EXPECT_EQ(list.state, 3);
    EXPECT_EQ(list.phase, 1);
    uint32_t a = 0, b = 0;
    ASSERT_TRUE(list.AddBundle("world/a.bndl", 4, &a, 0));
    ASSERT_TRUE(list.AddHeaderBundle("world/b.bndl", 11, 12, 4, &b, "b_hdr", 0x10));
    EXPECT_EQ(a, 2u);
    EXPECT_EQ(b, 2u);
    EXPECT_EQ(list.count, 2);
    EXPECT_EQ(list.arenaAllocs, 5) << "two entries, two names, one header name";
    const uintptr_t arena = reinterpret_cast<uintptr_t>(rig.manager.GetRequestArena().GetBase());
    EXPECT_GE(reinterpret_cast<uintptr_t>(list.head), arena);
    EXPECT_LT(reinterpret_cast<uintptr_t>(list.head), arena + 0x100000);
    EXPECT_EQ(list.tail->flags, 0x10u | BundleLoadList::FlagHeaderBundle);
    EXPECT_EQ(list.head->tableCount, 1u);
    list.Reset();
    EXPECT_EQ(list.arenaAllocs, 0);
    EXPECT_EQ(list.count, 0);

    // A name the arena cannot hold is refused and leaves the caller's word alone.
    std::string huge(2u << 20, 'x');
    // 9 is neither pending nor a result, so a write to the word by the refused add would show. The
    // allocation count at 0 afterwards shows that a half-made entry does not stay behind.
    uint32_t c = 9;
    EXPECT_FALSE(list.AddBundle(huge.c_str(), 4, &c, 0));
    EXPECT_EQ(c, 9u);
    EXPECT_EQ(list.arenaAllocs, 0);
}

// Names are upper-cased on the way into a load message, the header name is not. Text too long for
// its field is cut and still terminated: 150 characters arrive as 99, and a 50-character header
// name as 35.
TEST_F(RequestListTest, SubmittedLoadsBecomeTypeZeroAndOneMessagesWithNamesCutToTheirFields)
{
    HoldingUnit& loader = Hold(BundleLoadUnitId);
    BundleLoadList list;
    const std::string longName(150, 'n');
    const std::string longHeader(50, 'h');
    ASSERT_TRUE(list.AddBundleInFolder("World", "district_3.bndl", 4, nullptr, 0x20));
    ASSERT_TRUE(list.AddHeaderBundle(longName.c_str(), 0xAAAA, 0xBBBB, 4, nullptr, longHeader.c_str(), 0));
    list.Submit();
    EXPECT_EQ(list.state, 2);
    EXPECT_EQ(list.phase, 2);
    rig.manager.Update();
    ASSERT_EQ(loader.messages.size(), 2u);

    const auto plain = loader.Message<BundleLoadMessage>(0);
    EXPECT_EQ(plain.type, 0u);
    // The list is submitted from the test and not from inside a unit, and such a message carries
    // -1 as its sender.
    EXPECT_EQ(plain.sender, -1);
    EXPECT_STREQ(plain.name, "WORLD/DISTRICT_3.BNDL");
    EXPECT_EQ(plain.tableCount, 1u);
    EXPECT_EQ(plain.tableList[0], 4u);
    EXPECT_EQ(plain.flags, 0x20u);
    EXPECT_EQ(plain.contract, &list);
    EXPECT_EQ(plain.entryIndex, 0u);

    // The size is asserted first because Message copies sizeof(BundleLoadWithHeaderMessage) bytes
    // and would read past the end of a shorter plain load.
    ASSERT_EQ(loader.messages[1].size(), sizeof(BundleLoadWithHeaderMessage));
    const auto header = loader.Message<BundleLoadWithHeaderMessage>(1);
    EXPECT_EQ(header.type, 1u);
    EXPECT_EQ(std::string(header.name), std::string(99, 'N'));
    EXPECT_EQ(std::string(header.headerName), std::string(35, 'h')) << "35 characters and the terminator";
    EXPECT_EQ(header.headerWords[0], 0xAAAAu);
    EXPECT_EQ(header.headerWords[1], 0xBBBBu);
    // The caller passed flags 0, so the bit seen here was set by AddHeaderBundle.
    EXPECT_EQ(header.flags, BundleLoadList::FlagHeaderBundle);
    EXPECT_EQ(header.entryIndex, 1u);
}

// Needs no fixture: DigestMatches is static and uses neither the manager nor the arena.
TEST(BundleDigestTest, TheBytesMustHaveTheDigestInEitherCaseAndNothingElse)
{
    const char abc[] = "abc";
    const char fox[] = "The quick brown fox jumps over the lazy dog";
    struct Case
    {
        const char* bytes;
        uint32_t size;
        const char* digest;
        bool matches;
    };
    // The near misses change one thing at a time: the last digit, the first digit, the byte count,
    // then the text length at 31 and 33 characters and with a trailing space. Together they
    // require a comparison over the whole digest and a text of exactly 32 characters. The sizes 3
    // and 43 leave out the terminator of the literals.
    const Case cases[] = {
        {abc, 3, "900150983cd24fb0d6963f7d28e17f72", true},
        {abc, 3, "900150983CD24FB0D6963F7D28E17F72", true},
        {fox, 43, "9e107d9d372bb6826bd81d3542a419d6", true},
        {abc, 3, "900150983cd24fb0d6963f7d28e17f73", false},
        {abc, 3, "800150983cd24fb0d6963f7d28e17f72", false},
        {abc, 2, "900150983cd24fb0d6963f7d28e17f72", false},
        {abc, 3, "900150983cd24fb0d6963f7d28e17f7", false},
        {abc, 3, "900150983cd24fb0d6963f7d28e17f720", false},
        {abc, 3, "900150983cd24fb0d6963f7d28e17f72 ", false},
        {abc, 3, "", false},
        {abc, 3, nullptr, false},
        {nullptr, 3, "900150983cd24fb0d6963f7d28e17f72", false},
        // Neither a digit nor a hex letter can stand for one.
        {abc, 3, "9001509G3cd24fb0d6963f7d28e17f72", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.digest != nullptr ? c.digest : "(none)");
        EXPECT_EQ(BundleLoadList::DigestMatches(c.bytes, c.size, c.digest), c.matches);
    }
}

// A bundle from memory is posted as an ordinary type 0 load that also carries a pointer and a
// size. The delta flag shares the value 0x40 with FlagHeaderBundle, so that bit must not be set in
// the message.
TEST_F(RequestListTest, ABundleFromMemoryTravelsWithItsBytesAndWithoutTheDeltaBit)
{
    HoldingUnit& loader = Hold(BundleLoadUnitId);
    const char bytes[] = "abc";
    BundleLoadList list;
    uint32_t status = 0;
    EXPECT_EQ(BundleLoadList::FlagMemoryDelta, 0x40u);
    ASSERT_TRUE(list.AddBundleFromMemory("ui\\screens\\a.bndl", bytes, 3, 4, &status,
                                         "900150983cd24fb0d6963f7d28e17f72", 0x10));
    EXPECT_EQ(status, 2u);
    // The extra table goes to the entry added last, so it has to be added before b.bndl. Table 9
    // is not in the list yet and onlyWhenAbsent lets it through, which gives the tables 4 and 9.
    ASSERT_TRUE(list.AddTableToLast(9, true));
    ASSERT_TRUE(list.AddBundle("b.bndl", 4, nullptr, 0));
    list.Submit();
    rig.manager.Update();
    ASSERT_EQ(loader.messages.size(), 2u);
    const auto memory = loader.Message<BundleLoadMessage>(0);
    EXPECT_EQ(memory.type, 0u);
    EXPECT_STREQ(memory.name, "UI\\SCREENS\\A.BNDL");
    // The same address, not a copy: the message points at the caller's bytes, which is why they
    // must stay valid until the load has answered.
    EXPECT_EQ(memory.data, static_cast<const void*>(bytes));
    EXPECT_EQ(memory.dataSize, 3u);
    EXPECT_EQ(memory.flags, 0x10u);
    ASSERT_EQ(memory.tableCount, 2u);
    EXPECT_EQ(memory.tableList[0], 4u);
    EXPECT_EQ(memory.tableList[1], 9u);
    const auto disk = loader.Message<BundleLoadMessage>(1);
    EXPECT_EQ(disk.data, nullptr) << "a bundle from disk carries no bytes";
    EXPECT_EQ(disk.dataSize, 0u);
}

// Each case breaks one condition of AddBundleFromMemory and starts with a new list, so a count or
// allocation left over can only come from that case.
TEST_F(RequestListTest, BytesThatDoNotMatchTheirDigestOrADeltaAreRefusedWithoutFallingBackToTheFile)
{
    HoldingUnit& loader = Hold(BundleLoadUnitId);
    const char bytes[] = "abc";
    const char* good = "900150983cd24fb0d6963f7d28e17f72";
    struct Case
    {
        const char* label;
        const char* name;
        const void* data;
        uint32_t size;
        const char* digest;
        uint32_t flags;
    };
    // "cut bytes" passes two of the three bytes the digest was made from. "delta" has matching
    // bytes and is refused for its flag alone.
    const Case cases[] = {
        {"wrong digest", "a.bndl", bytes, 3, "00000000000000000000000000000000", 0},
        {"no digest", "a.bndl", bytes, 3, nullptr, 0},
        {"cut bytes", "a.bndl", bytes, 2, good, 0},
        {"no bytes", "a.bndl", nullptr, 3, good, 0},
        {"empty", "a.bndl", bytes, 0, good, 0},
        {"delta", "a.bndl", bytes, 3, good, 0x40},
        {"no name", nullptr, bytes, 3, good, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        BundleLoadList list;
        // Starts as pending, so a refusal that forgot to write the word would leave a caller
        // waiting for an answer that never comes.
        uint32_t status = 2;
        EXPECT_FALSE(list.AddBundleFromMemory(c.name, c.data, c.size, 4, &status, c.digest, c.flags));
        EXPECT_EQ(status, 7u) << "the caller hears a failure at once";
        EXPECT_EQ(list.count, 0);
        EXPECT_EQ(list.arenaAllocs, 0);
        EXPECT_FALSE(list.AddTableToLast(9, true)) << "nothing was added to take a table";
        // The same refusal without a completion word: the null pointer must not be written
        // through.
        EXPECT_FALSE(list.AddBundleFromMemory(c.name, c.data, c.size, 4, nullptr, c.digest, c.flags));
    }
    rig.manager.Update();
    EXPECT_TRUE(loader.messages.empty()) << "no load of the file of that name either";
}

// Answers are matched by entry index and may come in any order; here the second bundle answers
// first. The list ends when the number of accepted answers reaches its count.
TEST_F(RequestListTest, LoadAnswersFillTheCompletionWordsAndTheLastCompletesTheList)
{
    Hold(BundleLoadUnitId);
    BundleLoadList list;
    uint32_t a = 0, b = 0;
    list.AddBundle("a.bndl", 4, &a, 0);
    list.AddBundle("b.bndl", 4, &b, 0);
    list.Submit();
    const BundleFinishedMessage failed = Finished(MessageLoadFinished, 7);
    const BundleFinishedMessage done = Finished(MessageLoadFinished, 0);
    list.Notify(&failed, sizeof failed, 2, 1);
    EXPECT_EQ(b, 7u);
    EXPECT_EQ(list.state, 2);
    EXPECT_EQ(list.replies, 1);
    // With two entries the valid indices are 0 and 1. Index 7 finds no entry and is not counted;
    // otherwise it would complete the list while a.bndl is still outstanding.
    list.Notify(&done, sizeof done, 2, 7); // an index the list never sent
    EXPECT_EQ(list.replies, 1);
    list.Notify(&done, sizeof done, 2, 0);
    EXPECT_EQ(a, 0u);
    // The list ends with 0 although b.bndl failed. For loads the completion words tell which
    // bundle failed, not the state of the list.
    EXPECT_EQ(list.state, 0);
    EXPECT_EQ(list.phase, 3);
    EXPECT_EQ(list.arenaAllocs, 0);
}

// The unload list numbers its phases from 0: 0 after Reset, 1 once submitted, 2 when done, where
// the load list goes 1, 2, 3. The two kinds of add differ in the message only by withHeader.
TEST_F(RequestListTest, UnloadsAreUpperCasedTypeThreeMessagesAnsweredWithTypeFour)
{
    HoldingUnit& unloader = Hold(BundleUnloadUnitId);
    BundleUnloadList list;
    EXPECT_EQ(list.phase, 0);
    uint32_t a = 0, b = 0;
    list.AddBundle("cars/car_1.bndl", 5, &a);
    list.AddBundleWithHeader("ui/front.bndl", 6, &b);
    EXPECT_EQ(a, 2u);
    list.Submit();
    EXPECT_EQ(list.phase, 1);
    rig.manager.Update();
    ASSERT_EQ(unloader.messages.size(), 2u);
    const auto first = unloader.Message<BundleUnloadMessage>(0);
    EXPECT_EQ(first.type, 3u);
    EXPECT_STREQ(first.name, "CARS/CAR_1.BNDL");
    EXPECT_EQ(first.withHeader, 0);
    EXPECT_EQ(first.tableList[0], 5u);
    EXPECT_EQ(first.tableCount, 1u);
    const auto second = unloader.Message<BundleUnloadMessage>(1);
    EXPECT_EQ(second.withHeader, 1);
    EXPECT_EQ(second.entryIndex, 1u);
    EXPECT_EQ(second.contract, &list);

    // Both entries succeed, so one message serves for two answers; only the index passed to Notify
    // differs.
    const BundleFinishedMessage done = Finished(MessageUnloadFinished, 0);
    list.Notify(&done, sizeof done, 1, 0);
    list.Notify(&done, sizeof done, 1, 1);
    EXPECT_EQ(b, 0u);
    EXPECT_EQ(list.state, 0);
    EXPECT_EQ(list.phase, 2);
}

// Runs the manager's real acquire unit, which answers both entries within one Update. The resource
// is stored under "Textures/Road" and asked for as "textures/road", so the id made from a name
// does not depend on case.
TEST_F(RequestListTest, AcquiresFindFixedUpResourcesByNameOrIdAndEndWithTheLastStatus)
{
    const uint32_t slot = rig.AddFixedUp(*table, ResourceId::FromName("Textures/Road"), 0x40);
    const uint32_t numbered = rig.AddFixedUp(*table, ResourceId::Numbered(101051, 0, 0), 0x40);
    ResourceAcquireList list;
    DovResource::THandle byName, byNumber, missing;
    // A fresh handle is null already. The odd offset makes it visible that a failed lookup
    // overwrites the caller's handle and does not just leave it alone.
    missing.offset = 77;
    ASSERT_TRUE(list.AddResourceByName("textures/road", 4, &byName));
    ASSERT_TRUE(list.AddResourceByNumber(101051, 4, &byNumber, 0, 0));
    list.Submit();
    EXPECT_EQ(list.phase, 3);
    rig.manager.Update();
    EXPECT_EQ(list.state, 0);
    EXPECT_EQ(list.phase, 4);
    EXPECT_EQ(byName.entry.Get(), &table->GetEntry(slot));
    EXPECT_EQ(byNumber.entry.Get(), &table->GetEntry(numbered));
    EXPECT_EQ(byNumber.GetData(), table->GetEntry(numbered).Main());
    EXPECT_EQ(list.arenaAllocs, 0);

    // Not loaded: the null handle, and the list ends with 5.
    list.ResetAndAddByName("Missing", 4, &missing);
    list.Submit();
    rig.manager.Update();
    EXPECT_EQ(list.state, 5);
    EXPECT_TRUE(missing.IsNull());
    EXPECT_EQ(missing.offset, 0u);
}

TEST_F(RequestListTest, AnAcquireWaitsWhileTheDatabaseIsClaimed)
{
    const uint32_t slot = rig.AddFixedUp(*table, ResourceId::FromName("Textures/Road"), 0x40);
    ResourceDatabase& database = rig.manager.GetDatabase();
    // Allocation, fix-up or a defragmentation holds the claim: the acquire stays in the inbox.
    uint32_t ticket[2];
    ASSERT_TRUE(database.Claim(ticket));
    ResourceAcquireList list;
    DovResource::THandle handle;
    ASSERT_TRUE(list.AddResourceByName("textures/road", 4, &handle));
    list.Submit();
    // Two frames, to show that a blocked acquire stays queued and is neither dropped nor answered
    // as not found on a later try.
    rig.manager.Update();
    rig.manager.Update();
    EXPECT_EQ(list.state, 2) << "still pending";
    EXPECT_TRUE(handle.IsNull());
    EXPECT_EQ(database.IsClaimed(), true) << "the holder's claim is left as it is";
    database.ReleaseClaim();
    rig.manager.Update();
    EXPECT_EQ(list.state, 0);
    EXPECT_EQ(handle.entry.Get(), &table->GetEntry(slot));
    EXPECT_FALSE(database.IsClaimed()) << "the acquire gives its own claim back";
}

// The id is taken from the full name before the text is cut: the message holds 119 of the 130
// characters, yet idLow equals the id of all 130. An entry added by id sends an empty name and
// both id words unchanged.
TEST_F(RequestListTest, AcquireMessagesCarryTheNameUnchangedOrOnlyTheId)
{
    HoldingUnit& acquirer = Hold(AcquireUnitId);
    ResourceAcquireList list;
    DovResource::THandle h;
    list.AddResourceByName(std::string(130, 'r').c_str(), 4, &h);
    list.AddResource(0x1234, 0x01000005, 3, &h);
    list.Submit();
    rig.manager.Update();
    ASSERT_EQ(acquirer.messages.size(), 2u);
    const auto named = acquirer.Message<AcquireMessage>(0);
    EXPECT_EQ(named.type, 23u);
    EXPECT_EQ(std::string(named.name), std::string(119, 'r'));
    EXPECT_EQ(named.idLow, ResourceId::FromName(std::string(130, 'r').c_str()).low);
    EXPECT_EQ(named.idHigh, 0u);
    EXPECT_EQ(named.table, 4u);
    const auto byId = acquirer.Message<AcquireMessage>(1);
    EXPECT_STREQ(byId.name, "");
    EXPECT_EQ(byId.idLow, 0x1234u);
    EXPECT_EQ(byId.idHigh, 0x01000005u);
    EXPECT_EQ(byId.table, 3u);
    EXPECT_EQ(byId.entryIndex, 1u);
}

// With no entries there is no answer to wait for, so Submit itself has to end the list; otherwise
// it would stay pending for good. No manager Update is needed.
TEST_F(RequestListTest, EmptyListsCompleteAtOnce)
{
    BundleLoadList load;
    load.Submit();
    EXPECT_EQ(load.state, 0);
    BundleUnloadList unload;
    unload.Submit();
    EXPECT_EQ(unload.state, 0);
    ResourceAcquireList acquire;
    acquire.Submit();
    EXPECT_EQ(acquire.state, 0);
    BundleResourceRequest request;
    request.Submit();
    EXPECT_EQ(request.state, 0);
}

// A refused post will never be answered by a unit, so Submit must produce the failure itself:
// status 7 for loads and unloads, a null handle and state 5 for an acquire.
TEST_F(RequestListTest, APostThatFindsAFullInboxIsAnsweredAtOnce)
{
    HoldingUnit& loader = Hold(BundleLoadUnitId);
    HoldingUnit& unloader = Hold(BundleUnloadUnitId);
    HoldingUnit& acquirer = Hold(AcquireUnitId);
    loader.keepInInbox = unloader.keepInInbox = acquirer.keepInInbox = true;
    const UnitMessage filler{99, SenderUnset};
    // The fillers are asserted to fit: 80, 100 and 300 messages for the three units. The next post
    // to any of these inboxes is refused. The fillers are never read, so their type does not
    // matter.
    for (uint32_t i = 0; i < 80; ++i)
        ASSERT_TRUE(rig.manager.Post(BundleLoadUnitId, &filler, sizeof filler));
    for (uint32_t i = 0; i < 100; ++i)
        ASSERT_TRUE(rig.manager.Post(BundleUnloadUnitId, &filler, sizeof filler));
    for (uint32_t i = 0; i < 300; ++i)
        ASSERT_TRUE(rig.manager.Post(AcquireUnitId, &filler, sizeof filler));

    BundleLoadList load;
    uint32_t a = 0, b = 0;
    load.AddBundle("a.bndl", 4, &a, 0);
    load.AddBundle("b.bndl", 4, &b, 0);
    load.Submit();
    // Two entries matter here: the failure of the first must not end the list and free the chain
    // before the second has been dealt with. Both words at 7 show that it does not.
    EXPECT_EQ(a, 7u);
    EXPECT_EQ(b, 7u);
    EXPECT_EQ(load.state, 0);
    EXPECT_EQ(load.arenaAllocs, 0);

    BundleUnloadList unload;
    uint32_t c = 0;
    unload.AddBundle("a.bndl", 4, &c);
    unload.Submit();
    EXPECT_EQ(c, 7u);
    EXPECT_EQ(unload.state, 0);

    ResourceAcquireList acquire;
    DovResource::THandle h;
    h.offset = 5;
    acquire.AddResource(1, 0, 4, &h);
    acquire.Submit();
    EXPECT_EQ(acquire.state, 5);
    EXPECT_TRUE(h.IsNull());

    // A combined request whose load cannot be posted finishes too.
    BundleResourceRequest request;
    uint32_t status = 0;
    DovResource::THandle out;
    request.Add("a.bndl", 4, 1, 0, 4, &status, &out, 0);
    request.Submit();
    // The request ends with 0, although the lone acquire above ended with 5. A caller finds the
    // failure in the completion word and the null handle.
    EXPECT_EQ(request.state, 0);
    EXPECT_EQ(status, 7u);
    EXPECT_TRUE(out.IsNull());
}

// Follows the whole chain. Phase 2 waits for the load, 4 for the acquire and 6 is the end, while
// state stays 2 throughout, so a caller that polls it sees one single request.
TEST_F(RequestListTest, ABundleResourceRequestLoadsThenAcquires)
{
    HoldingUnit& loader = Hold(BundleLoadUnitId);
    BundleResourceRequest request;
    uint32_t status = 0;
    DovResource::THandle out;
    ASSERT_TRUE(request.AddByName("world/surfaces.bndl", 4, "SurfaceList", 4, &status, &out, 0));
    EXPECT_EQ(status, 2u);
    EXPECT_EQ(request.hasAcquire, 1);
    request.Submit();
    EXPECT_EQ(request.state, 2);
    EXPECT_EQ(request.phase, 2);
    rig.manager.Update();
    ASSERT_EQ(loader.messages.size(), 1u);
    EXPECT_STREQ(loader.Message<BundleLoadMessage>(0).name, "WORLD/SURFACES.BNDL");

    // The load is done and its resource is fixed up: the acquire goes out and finds it.
    const uint32_t slot = rig.AddFixedUp(*table, ResourceId::FromName("SurfaceList"), 0x40);
    const BundleFinishedMessage done = Finished(MessageLoadFinished, 0);
    // The answer goes to the embedded load list, which completes and reports to the request; the
    // request then submits the acquire list within this same call. The resource therefore has to
    // be in the table before the next Update, when the acquire is looked up.
    request.loadList.Notify(&done, sizeof done, 2, 0);
    EXPECT_EQ(request.phase, 4);
    EXPECT_EQ(request.state, 2);
    rig.manager.Update();
    EXPECT_EQ(request.state, 0);
    EXPECT_EQ(request.phase, 6);
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(out.entry.Get(), &table->GetEntry(slot));
    // The request and its two lists count their arena blocks separately, so all three must be back
    // at 0.
    EXPECT_EQ(request.arenaAllocs, 0);
    EXPECT_EQ(request.loadList.arenaAllocs, 0);
    EXPECT_EQ(request.acquireList.arenaAllocs, 0);
}

// A second resource of the last bundle is acquired with it; id 0 and an empty request add none.
TEST_F(RequestListTest, AResourceAddedToTheLastBundleIsAcquiredWithIt)
{
    HoldingUnit& loader = Hold(BundleLoadUnitId);
    BundleResourceRequest request;
    DovResource::THandle spare;
    EXPECT_FALSE(request.AddResourceToLast(ResourceId::FromName("Extra").low, 0, 4, &spare)) << "no bundle yet";
    uint32_t status = 0;
    DovResource::THandle out, extra;
    ASSERT_TRUE(request.AddByName("world/surfaces.bndl", 4, "SurfaceList", 4, &status, &out, 0));
    const ResourceId extraId = ResourceId::FromName("Extra");
    EXPECT_FALSE(request.AddResourceToLast(0, 0, 4, &spare)) << "id 0";
    // Taken after the refused id 0, so the increase of one below belongs to the accepted resource
    // alone: the request's own entry for it.
    const int before = request.arenaAllocs;
    ASSERT_TRUE(request.AddResourceToLast(extraId.low, extraId.high, 4, &extra));
    EXPECT_EQ(request.arenaAllocs, before + 1);
    request.Submit();
    rig.manager.Update();
    ASSERT_EQ(loader.messages.size(), 1u) << "one bundle load for both";
    const uint32_t first = rig.AddFixedUp(*table, ResourceId::FromName("SurfaceList"), 0x40);
    const uint32_t second = rig.AddFixedUp(*table, extraId, 0x40);
    const BundleFinishedMessage done = Finished(MessageLoadFinished, 0);
    // One load answer releases both acquires, and the single Update after it resolves both
    // handles.
    request.loadList.Notify(&done, sizeof done, 2, 0);
    rig.manager.Update();
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(out.entry.Get(), &table->GetEntry(first));
    EXPECT_EQ(extra.entry.Get(), &table->GetEntry(second));
}

// An id of zero means no acquire part. The request then ends with the load, and the handle is
// still set to null even though nothing was looked up.
TEST_F(RequestListTest, WithResourceIdZeroOnlyTheBundleLoads)
{
    // The manager's own load unit: no file system is published, so the stream cannot open.
    BundleResourceRequest request;
    uint32_t status = 0;
    DovResource::THandle out;
    out.offset = 3;
    ASSERT_TRUE(request.ResetAndAdd("a.bndl", 4, 0, 0, 4, &status, &out, 0));
    EXPECT_EQ(request.hasAcquire, 0);
    request.Submit();
    // The real load unit may need several frames before it reports the failure. The limit of 20
    // turns a request that never finishes into a failed check instead of an endless loop.
    for (int frame = 0; frame < 20 && Contract::IsPending(request.state); ++frame)
        rig.manager.Update();
    EXPECT_EQ(request.state, 0);
    EXPECT_EQ(status, 7u);
    EXPECT_TRUE(out.IsNull());
    EXPECT_EQ(rig.manager.acquireUnit.statistics.inboxMessages, 0u) << "the acquire list is never submitted";
}
} // namespace
