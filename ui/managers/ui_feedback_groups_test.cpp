/*
 * Steps the group slots through their states with Update and checks what each step leaves in the
 * slot. The plain tests run against a resource manager that leaves every request open, so the test
 * writes the completion states, the load status and the group handle itself and then calls Update
 * to have them noticed. The bundle tests let a manager read bundles built in memory, updating the
 * manager and the groups in turn. The last test builds a configuration record by hand and looks
 * entries up through the table reference.
 */
#include "ui/managers/ui_feedback_groups.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "resource/loader/bundle_test_support.h"
#include "resource/loader/loader_messages.h"
#include "resource/loader/loader_test_support.h"
#include "ui/managers/ui_config_manager.h"
#include "ui/managers/ui_managers_test_support.h"

namespace
{
using B = UIRecordBuilder;

// The resource manager runs but never answers, so every submitted list stays busy until the
// test finishes it.
struct GroupsFixture
{
    // Members are destroyed in reverse order, so the groups let go of their handles while the
    // records and the manager behind them still exist.
    loader_test::ManagerRig rig;
    ScopedImportSiteLookup imports{EveryHandleSiteImported};
    UIRecordBuilder data;
    UIFeedbackGroups groups;

    GroupsFixture()
    {
        EXPECT_TRUE(rig.Start());
        groups.Initialise();
        // No currentLanguage reader is set in this fixture, so this value picks the folder; 6
        // gives the DE prefix seen in the bundle names below.
        groups.language = 6;
    }
    UIFeedbackGroups::Slot& Slot(uint32_t i) { return groups.slots[i]; }
    // The load answers as a good one does: done, with the group resource.
    void FinishLoad(uint32_t i)
    {
        // A good load needs both the completed request and the done status, and the slot turns
        // Loaded at the next Update, not here. A handle the test has already put in the slot is
        // kept, which lets a test supply its own group record.
        Slot(i).request.state = Contract::StateComplete;
        Slot(i).loadStatus = LoadStatusDone;
        if (Slot(i).group.IsNull())
            Slot(i).group = data.HandleOf(data.Record(64));
    }
    void FinishUnload(uint32_t i) { Slot(i).unload.state = Contract::StateComplete; }
    void Frames(uint32_t n)
    {
        for (uint32_t k = 0; k < n; ++k)
            groups.Update();
    }
};

// Acquire fills the load and unload lists together, before any Update, so both name the same
// bundle. The slot then goes 1, 2, 3: submitted by Acquire, Loading after one Update, and Loaded
// at the first Update that finds the request complete.
TEST(UIFeedbackGroups, LoadsTheLocalisedBundleAndItsGroupResource)
{
    GroupsFixture f;
    ASSERT_TRUE(f.groups.Acquire(123));
    UIFeedbackGroups::Slot& s = f.Slot(0);
    EXPECT_EQ(s.state, 1u);
    EXPECT_EQ(s.refCount, 1);
    const BundleLoadEntry* load = s.request.loadList.head;
    ASSERT_NE(load, nullptr);
    EXPECT_STREQ(load->name, "DE/FEEDBACKGROUPS\\123.BNDL");
    ASSERT_EQ(load->tableCount, 3u) << "the group's own table, then 9 and 6, each once";
    EXPECT_EQ(load->table[0], 10u);
    EXPECT_EQ(load->table[1], 9u);
    EXPECT_EQ(load->table[2], 6u);
    EXPECT_EQ(load->flags, 16u);
    const ResourceAcquireEntry* acquire = s.request.acquireList.head;
    ASSERT_NE(acquire, nullptr);
    EXPECT_EQ(acquire->idLow, 123u);
    EXPECT_EQ(acquire->idHigh, 0x1000000u);
    EXPECT_EQ(acquire->table, 10u);
    const BundleUnloadEntry* unload = s.unload.head;
    ASSERT_NE(unload, nullptr);
    EXPECT_STREQ(unload->name, "DE/FEEDBACKGROUPS\\123.BNDL");
    ASSERT_EQ(unload->tableCount, 3u);
    EXPECT_EQ(unload->tableList[0], 10u);
    EXPECT_EQ(unload->tableList[1], 9u);
    EXPECT_EQ(unload->tableList[2], 6u);

    f.groups.Update();
    EXPECT_EQ(s.state, 2u);
    EXPECT_FALSE(f.groups.IsGroupLoaded(123));
    f.Frames(3);
    EXPECT_EQ(s.state, 2u) << "stays while busy";
    f.FinishLoad(0);
    f.groups.Update();
    EXPECT_EQ(s.state, 3u);
    EXPECT_TRUE(f.groups.IsGroupLoaded(123));
    EXPECT_EQ(f.groups.FindLoadedGroup(123), &s);
    EXPECT_EQ(f.groups.FindLoadedGroup(124), nullptr);
}

TEST(UIFeedbackGroups, ThreeAcquiresNeedThreeReleases)
{
    GroupsFixture f;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(f.groups.Acquire(7));
    EXPECT_EQ(f.Slot(0).refCount, 3);
    EXPECT_EQ(f.Slot(1).state, 0u) << "one slot per group";
    f.groups.Update();
    f.FinishLoad(0);
    // The load is finished but no Update has seen it yet. The first release (3 to 2) therefore
    // arrives while the slot is still Loading, and the Update after it makes the slot Loaded; the
    // second release (2 to 1) leaves one reference, which is enough to keep it there.
    for (int i = 0; i < 2; ++i)
    {
        f.groups.Release(7);
        f.groups.Update();
        EXPECT_EQ(f.Slot(0).state, 3u) << i;
    }
    f.groups.Release(7);
    f.groups.Update();
    EXPECT_EQ(f.Slot(0).state, 5u) << "unload submitted at once";
    EXPECT_EQ(f.Slot(0).unload.state, Contract::StateWaiting);
    // One release too many, while the unload is running. If the count went to -1, the next Acquire
    // would bring it to 0 and the new holder's group would look unreferenced.
    f.groups.Release(7);
    EXPECT_EQ(f.Slot(0).refCount, 0) << "never below zero";
    f.FinishUnload(0);
    f.groups.Update();
    EXPECT_EQ(f.Slot(0).state, 0u) << "an unreferenced group frees its slot";
    EXPECT_EQ(f.Slot(0).number, 0u);
    EXPECT_EQ(f.groups.FindLoadedGroup(7), nullptr);
    // A freed slot gives back what its lists held.
    EXPECT_EQ(f.Slot(0).request.loadList.head, nullptr);
    EXPECT_EQ(f.Slot(0).request.acquireList.head, nullptr);
    EXPECT_EQ(f.Slot(0).request.arenaAllocs, 0);
    EXPECT_EQ(f.Slot(0).request.state, Contract::StateIdle);
    EXPECT_EQ(f.Slot(0).unload.head, nullptr);
    EXPECT_EQ(f.Slot(0).unload.state, Contract::StateIdle);
}

// The whole wait takes eleven Updates after the unload has finished: the first enters Unloaded,
// sets the countdown to 10 and takes it to 9, nine more bring it to 0 with the slot still
// Unloaded, and the eleventh submits the load again.
TEST(UIFeedbackGroups, ReacquiredDuringTheUnloadReloadsAfterTenFrames)
{
    GroupsFixture f;
    ASSERT_TRUE(f.groups.Acquire(42));
    f.groups.Update();
    f.FinishLoad(0);
    f.groups.Update();
    f.groups.Release(42);
    f.groups.Update();
    ASSERT_EQ(f.Slot(0).state, 5u);
    // The slot keeps its number while it unloads, so both calls find it and just raise the count
    // from 0 to 2. No second slot is taken, and the reload has to wait until the unload is over.
    ASSERT_TRUE(f.groups.Acquire(42));
    ASSERT_TRUE(f.groups.Acquire(42));
    EXPECT_EQ(f.Slot(0).refCount, 2);
    f.FinishUnload(0);
    f.groups.Update();
    EXPECT_EQ(f.Slot(0).state, 6u);
    EXPECT_EQ(f.Slot(0).countdown, 9u) << "set to 10 and counted in the same frame";
    f.Frames(9);
    EXPECT_EQ(f.Slot(0).state, 6u) << "ten frames of countdown";
    EXPECT_EQ(f.Slot(0).countdown, 0u);
    f.groups.Update();
    EXPECT_EQ(f.Slot(0).state, 1u) << "the same group loads anew";
    EXPECT_EQ(f.Slot(0).number, 42u);
    EXPECT_EQ(f.Slot(0).refCount, 2) << "both references are kept";
    ASSERT_NE(f.Slot(0).request.loadList.head, nullptr);
    EXPECT_STREQ(f.Slot(0).request.loadList.head->name, "DE/FEEDBACKGROUPS\\42.BNDL");
    EXPECT_EQ(f.Slot(0).request.loadList.head->next, nullptr) << "the lists are made anew, not added to";
    EXPECT_EQ(f.Slot(0).request.acquireList.head->next, nullptr);
    ASSERT_NE(f.Slot(0).unload.head, nullptr);
    EXPECT_STREQ(f.Slot(0).unload.head->name, "DE/FEEDBACKGROUPS\\42.BNDL");
    EXPECT_EQ(f.Slot(0).unload.head->next, nullptr);
    EXPECT_EQ(f.Slot(0).unload.state, Contract::StateIdle);
    f.groups.Update();
    EXPECT_EQ(f.Slot(0).state, 2u);
}

TEST(UIFeedbackGroups, AllSlotsBusyRefusesAnotherGroup)
{
    GroupsFixture f;
    for (uint32_t g = 1; g <= 7; ++g)
        ASSERT_TRUE(f.groups.Acquire(g));
    EXPECT_FALSE(f.groups.Acquire(8));
    for (uint32_t i = 0; i < 7; ++i)
        EXPECT_EQ(f.Slot(i).number, i + 1);
    EXPECT_EQ(f.groups.FindLoadedGroup(8), nullptr);
    EXPECT_TRUE(f.groups.Acquire(3)) << "a held group still counts up";
    EXPECT_EQ(f.Slot(2).refCount, 2);
    // The overload without a number empties every slot at once, although all of them still have
    // references and a load under way; no Update is needed for the states to read Free.
    f.groups.Release();
    for (uint32_t i = 0; i < 7; ++i)
        EXPECT_EQ(f.Slot(i).state, 0u);
}

TEST(UIFeedbackGroups, DefinitionsAreFoundOnlyInLoadedGroups)
{
    GroupsFixture f;
    UIRecordBuilder data;
    uint8_t* definitions[3];
    // Id 204330 stands in both groups on purpose: group A holds definitions 0 and 1, group B holds
    // definition 2. The pointer that comes back therefore tells which group was searched first.
    const uint32_t ids[3] = {204330, 3002, 204330};
    for (int i = 0; i < 3; ++i)
    {
        definitions[i] = data.Record(320);
        B::U32(definitions[i], 16, ids[i]);
    }
    uint8_t* groupA = data.Record(64);
    data.HandleList(groupA, 32, definitions, 2);
    uint8_t* groupB = data.Record(64);
    data.HandleList(groupB, 32, definitions + 2, 1);

    ASSERT_TRUE(f.groups.Acquire(11));
    ASSERT_TRUE(f.groups.Acquire(12));
    f.groups.Update();
    // Set before FinishLoad, which would otherwise fill the empty handle with a blank record that
    // has no definitions.
    f.Slot(1).group = data.HandleOf(groupB);
    f.FinishLoad(1);
    f.groups.Update();
    uint32_t group = 0;
    DovResource::THandle found = f.groups.FindMessageDefinition(204330, &group);
    EXPECT_EQ(found.GetData(), definitions[2]) << "group 11 is still loading";
    EXPECT_EQ(group, 12u);

    f.Slot(0).group = data.HandleOf(groupA);
    f.FinishLoad(0);
    f.groups.Update();
    found = f.groups.FindMessageDefinition(204330, &group);
    EXPECT_EQ(found.GetData(), definitions[0]) << "the first slot wins";
    EXPECT_EQ(group, 11u);
    EXPECT_EQ(f.groups.FindMessageDefinition(3002, &group).GetData(), definitions[1]);
    group = 99;
    EXPECT_TRUE(f.groups.FindMessageDefinition(5, &group).IsNull());
    EXPECT_EQ(group, 99u) << "untouched when absent";
}

// A finished load that gave no group is not a loaded group, however the load ended.
TEST(UIFeedbackGroups, ALoadWithoutItsGroupNeverReadsAsLoaded)
{
    // Each case defeats a shortcut. Looking at the status alone would accept the second, where the
    // status is done but the handle is null; looking at the handle alone would accept the third,
    // where a handle is present but the status is failed. Both have to be good.
    const struct
    {
        const char* what;
        uint32_t status;
        bool group;
    } cases[] = {
        {"the bundle failed", LoadStatusFailed, false},
        {"the bundle loaded without the group resource", LoadStatusDone, false},
        {"a failed status with a handle left over", LoadStatusFailed, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        GroupsFixture f;
        ASSERT_TRUE(f.groups.Acquire(31));
        ASSERT_TRUE(f.groups.Acquire(32));
        f.groups.Update();
        f.FinishLoad(1);
        UIFeedbackGroups::Slot& s = f.Slot(0);
        s.request.state = Contract::StateComplete;
        s.loadStatus = c.status;
        if (c.group)
            s.group = f.data.HandleOf(f.data.Record(64));
        // Five Updates run under the capture and the whole text is compared, so a message repeated
        // each frame would fail the test.
        testing::internal::CaptureStderr();
        f.Frames(5);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "UIFeedbackGroups: feedback group 31 did not load (status " + std::to_string(c.status) + ")\n")
            << "said once";
        EXPECT_EQ(s.state, 2u) << "still loading for those who wait";
        EXPECT_FALSE(f.groups.IsGroupLoaded(31));
        EXPECT_EQ(f.groups.FindLoadedGroup(31), &s);
        EXPECT_TRUE(f.groups.FindMessageDefinition(0, nullptr).IsNull());
        EXPECT_TRUE(f.groups.IsGroupLoaded(32)) << "the other slot is loaded";
        ASSERT_TRUE(f.groups.Acquire(31));
        EXPECT_EQ(s.refCount, 2);
        f.groups.Release(31);
        f.Frames(3);
        EXPECT_EQ(s.state, 2u) << "one reference is left";
        f.groups.Release(31);
        // The count is now 0 and the slot goes from Loading straight to Unloading without having
        // been Loaded. The unload is still needed, since in the second case the bundle itself did
        // come in, and the handle left over in the third case must be cleared with it.
        f.groups.Update();
        EXPECT_EQ(s.state, 5u) << "its bundle is unloaded like a loaded one's";
        EXPECT_EQ(s.unload.state, Contract::StateWaiting);
        EXPECT_TRUE(s.group.IsNull());
        f.FinishUnload(0);
        f.groups.Update();
        EXPECT_EQ(s.state, 0u);
        EXPECT_EQ(f.Slot(1).state, 3u);
    }
}

// Bundles read through the resource manager from files the test writes.
class FeedbackGroupLoadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        using loader_test::LoadTable;
        ASSERT_TRUE(rig.Start({LoadTable(10, 16, 1u << 18, 0), LoadTable(9, 4, 1u << 12, 0), LoadTable(6, 4, 1u << 12, 0)}));
        groups.Initialise();
    }
    // A bundle holding group resources of these numbers, each 96 bytes of a pattern.
    std::vector<uint8_t> GroupBundle(std::initializer_list<uint32_t> numbers)
    {
        std::vector<loader_test::BundleResource> resources;
        for (uint32_t n : numbers)
        {
            loader_test::BundleResource r;
            r.id = ResourceId::Numbered(n, 0, 0);
            r.typeId = loader_test::LoadRig::PlainType;
            // The pattern depends on the number, so comparing the bytes later shows that the right
            // group's resource was loaded, not merely some resource.
            r.main = loader_test::Pattern(96, n);
            // The list of definitions at 32 is empty.
            std::memset(r.main.data() + 32, 0, 8);
            resources.push_back(r);
        }
        return loader_test::WriteBundle(resources, false);
    }
    // Frames of the resource manager, then the groups.
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i)
        {
            // The manager goes first, so an answer it gives in this frame is seen by the groups in
            // the same frame.
            rig.manager.Update();
            groups.Update();
        }
    }
    const BundleRecord* BundleOf(const char* name)
    {
        return rig.manager.FindBundleRecord(10, ResourceId::FromName(name).low, BundleRecord::BundlePart);
    }

    loader_test::LoadRig rig;
    UIFeedbackGroups groups;
};

// A cut, missing or group-less bundle keeps its slot loading (and tells once) while it is held;
// released, the slot frees, and the good bundle acquired afterwards loads in the same slot.
TEST_F(FeedbackGroupLoadTest, ABadBundleIsNeverLoadedAndAGoodOneLoadsAfterIt)
{
    const char* name = "DE/FEEDBACKGROUPS\\123.BNDL";
    const std::vector<uint8_t> good = GroupBundle({123});
    const struct
    {
        const char* what;
        std::vector<uint8_t> file;
        // Whether the manager still has a record of the bundle while the failed slot is held. The
        // bundle of group 124 is whole and stays loaded, it just lacks group 123; the cut and the
        // missing one leave no record.
        bool bundleKept;
    } cases[] = {
        {"cut in half", std::vector<uint8_t>(good.begin(), good.begin() + long(good.size() / 2)), false},
        {"missing", {}, false},
        {"another group's bundle", GroupBundle({124}), true},
    };
    groups.language = 6;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        rig.files.clear();
        if (!c.file.empty())
            rig.files[name] = c.file;
        ASSERT_TRUE(groups.Acquire(123));
        const UIFeedbackGroups::Slot& s = groups.slots[0];
        testing::internal::CaptureStderr();
        Frames(40);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("UIFeedbackGroups: feedback group 123 did not load"), std::string::npos) << said;
        EXPECT_EQ(s.state, 2u);
        EXPECT_FALSE(groups.IsGroupLoaded(123));
        EXPECT_TRUE(s.group.IsNull());
        EXPECT_EQ(BundleOf(name) != nullptr, c.bundleKept);
        groups.Release(123);
        Frames(20);
        EXPECT_EQ(s.state, 0u) << "freed once released";
        EXPECT_EQ(BundleOf(name), nullptr) << "nothing of it is kept";

        rig.files[name] = good;
        // The slot was freed with no references left, so this is a first acquire again and does
        // not go through the ten-frame countdown. Reaching Loaded in slot 0 shows that the earlier
        // failure left nothing behind in it.
        ASSERT_TRUE(groups.Acquire(123));
        Frames(40);
        ASSERT_EQ(s.state, 3u);
        EXPECT_TRUE(groups.IsGroupLoaded(123));
        ASSERT_NE(s.group.GetData(), nullptr);
        // Just the first 32 bytes are compared, because GroupBundle cleared the eight bytes that
        // follow and they no longer match the pattern.
        EXPECT_EQ(std::memcmp(s.group.GetData(), loader_test::Pattern(96, 123).data(), 32), 0);
        EXPECT_NE(BundleOf(name), nullptr);
        groups.Release(123);
        Frames(20);
        EXPECT_EQ(s.state, 0u);
        EXPECT_EQ(BundleOf(name), nullptr);
    }
}

// Acquired before anyone has handed the language over, the group is named in the game's current
// language, read as the bundle is named; a reader with no language leaves the one handed over.
TEST_F(FeedbackGroupLoadTest, AGroupAcquiredBeforeTheFirstUpdateLoadsFromTheCurrentLanguage)
{
    // The reader is a plain function pointer, so the lambda cannot capture anything; static
    // variables are what it can still reach.
    static uint32_t current = 0;
    static bool known = true;
    groups.currentLanguage = [](uint32_t* language)
    {
        if (!known)
            return false;
        *language = current;
        return true;
    };
    rig.files["DE/FEEDBACKGROUPS\\649160.BNDL"] = GroupBundle({649160});
    rig.files["IT/FEEDBACKGROUPS\\77.BNDL"] = GroupBundle({77});
    rig.files["IT/FEEDBACKGROUPS\\78.BNDL"] = GroupBundle({78});
    current = 6;
    ASSERT_TRUE(groups.Acquire(649160));
    // The names are checked before any frame has run, which shows that the language is read inside
    // Acquire and not by a later Update.
    EXPECT_STREQ(groups.slots[0].request.loadList.head->name, "DE/FEEDBACKGROUPS\\649160.BNDL");
    EXPECT_STREQ(groups.slots[0].unload.head->name, "DE/FEEDBACKGROUPS\\649160.BNDL");
    EXPECT_EQ(groups.language, 6u);
    // The language changes before the second group is asked for.
    current = 5;
    ASSERT_TRUE(groups.Acquire(77));
    EXPECT_STREQ(groups.slots[1].request.loadList.head->name, "IT/FEEDBACKGROUPS\\77.BNDL");
    known = false;
    groups.language = 5;
    ASSERT_TRUE(groups.Acquire(78));
    EXPECT_STREQ(groups.slots[2].request.loadList.head->name, "IT/FEEDBACKGROUPS\\78.BNDL");
    Frames(60);
    EXPECT_TRUE(groups.IsGroupLoaded(649160));
    EXPECT_TRUE(groups.IsGroupLoaded(77));
    EXPECT_TRUE(groups.IsGroupLoaded(78));
    EXPECT_EQ(std::memcmp(groups.slots[0].group.GetData(), loader_test::Pattern(96, 649160).data(), 32), 0);
    groups.Release();
    // The static outlives the test, so it is put back for a repeated run in the same process.
    known = true;
}

TEST(UIFeedbackGroupTable, ResolvesOnceTheConfigurationHasLoaded)
{
    UIRecordBuilder data;
    UIConfigManager config;
    uint8_t* record = data.Record(160);
    uint8_t* table = data.Record(64);
    data.Handle(record, 72, table);
    uint8_t* entries[2] = {data.Record(64), data.Record(64)};
    // The key of entry 1 equals the id of entry 0 (1001). A search that read the wrong field, 16
    // instead of 44 or the reverse, would return the other entry and be noticed.
    B::U32(entries[0], 16, 1001);
    B::U32(entries[0], 44, 0xAAAA);
    B::U32(entries[1], 16, 1002);
    B::U32(entries[1], 44, 1001);
    data.HandleList(table, 32, entries, 2);

    UIFeedbackGroupTable ref;
    ref.Initialise(&config);
    EXPECT_EQ(ref.state, 0u);
    EXPECT_FALSE(ref.Resolve());
    EXPECT_EQ(ref.state, 1u);
    EXPECT_EQ(ref.FindEntry(0xAAAA), nullptr);
    config.record = data.HandleOf(record);
    config.loadState = 2;
    EXPECT_TRUE(ref.Resolve());
    EXPECT_EQ(ref.state, 2u);
    EXPECT_EQ(ref.FindEntry(0xAAAA), entries[0]);
    EXPECT_EQ(ref.FindEntry(1001), entries[1]) << "by key, not by id";
    EXPECT_EQ(ref.FindEntryById(1001), entries[0]);
    EXPECT_EQ(ref.FindEntryById(1002), entries[1]);
    EXPECT_EQ(ref.FindEntryById(0xAAAA), nullptr);
    // The table handle was taken when the reference resolved, so a configuration that later reads
    // as not loaded does not undo it.
    config.loadState = 0;
    EXPECT_TRUE(ref.Resolve()) << "stays resolved";
}
} // namespace
