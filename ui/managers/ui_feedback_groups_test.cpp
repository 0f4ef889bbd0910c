#include "ui/managers/ui_feedback_groups.h"

#include <gtest/gtest.h>

#include <string>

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
    loader_test::ManagerRig rig;
    UIFeedbackGroups groups;

    GroupsFixture()
    {
        EXPECT_TRUE(rig.Start());
        groups.Initialise();
        groups.language = 6;
    }
    UIFeedbackGroups::Slot& Slot(uint32_t i) { return groups.slots[i]; }
    void FinishLoad(uint32_t i) { Slot(i).request.state = Contract::StateComplete; }
    void FinishUnload(uint32_t i) { Slot(i).unload.state = Contract::StateComplete; }
    void Frames(uint32_t n)
    {
        for (uint32_t k = 0; k < n; ++k)
            groups.Update();
    }
};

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
    f.groups.Release(7);
    EXPECT_EQ(f.Slot(0).refCount, 0) << "never below zero";
    f.FinishUnload(0);
    f.groups.Update();
    EXPECT_EQ(f.Slot(0).state, 0u) << "an unreferenced group frees its slot";
    EXPECT_EQ(f.Slot(0).number, 0u);
    EXPECT_EQ(f.groups.FindLoadedGroup(7), nullptr);
}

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
    f.groups.Release();
    for (uint32_t i = 0; i < 7; ++i)
        EXPECT_EQ(f.Slot(i).state, 0u);
}

TEST(UIFeedbackGroups, DefinitionsAreFoundOnlyInLoadedGroups)
{
    GroupsFixture f;
    UIRecordBuilder data;
    uint8_t* definitions[3];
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

TEST(UIFeedbackGroupTable, ResolvesOnceTheConfigurationHasLoaded)
{
    UIRecordBuilder data;
    UIConfigManager config;
    uint8_t* record = data.Record(160);
    uint8_t* table = data.Record(64);
    data.Handle(record, 72, table);
    uint8_t* entries[2] = {data.Record(64), data.Record(64)};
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
    config.loadState = 0;
    EXPECT_TRUE(ref.Resolve()) << "stays resolved";
}
} // namespace
