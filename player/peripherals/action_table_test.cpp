/*
 * Compares the action table with expectations written out by hand: names, flags and hash lookups
 * for sampled ids, the group of each id, and the numbering of the configurable actions. The first
 * test computes the hashes before it searches by key. The other two do without them, since groups
 * and configurable positions do not depend on hashes.
 */
#include "player/peripherals/action_table.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/text/crc.h"

TEST(ActionTable, NamesIdsAndConfigurableFlagsAsTabled)
{
    ActionTable::ComputeHashes();
    struct Row
    {
        uint32_t id;
        const char* name;
        bool configurable;
    };
    // Some samples sit on both sides of a flag change, such as 20 and 21 or 30 and 31, so flags
    // shifted by one row would fail.
    const Row rows[] = {
        {0, "STEERLEFT", true},         {5, "LOOKBACK", false},          {12, "LUMIVISTA", true},
        {20, "PAUSE", true},            {21, "BIND", false},             {22, "SHUTDOWN1", false},
        {27, "SHUTDOWN6", false},       {28, "SIM_PAUSE1", false},       {30, "SIM_PAUSE3", false},
        {31, "NITROUS", true},          {32, "SKIP_CUTSCENE", true},     {36, "VANTIX_MENU_DOWN", true},
        {45, "VANTIX_VIEW_PROFILE", true}, {50, "VANTIX_FR_RECOM", true}, {56, "PM_CAMERA_TILT_RIGHT", true},
        {62, "PM_CAMERA_LOWER_DOWN", true}, {64, "PM_CAMERA_DECREASE_FOV", true}, {65, "MUSIC_ADVANCE", true},
        {66, "KEYBOARD_CANCEL", true},  {67, "KEYBOARD_ENTER", true},
    };
    for (const Row& r : rows)
    {
        ASSERT_NE(ActionTable::GetName(r.id), nullptr) << r.id;
        EXPECT_STREQ(ActionTable::GetName(r.id), r.name);
        EXPECT_EQ(ActionTable::IsConfigurable(r.id), r.configurable) << r.name;
        EXPECT_EQ(ActionTable::GetInfo(r.id).id, r.id);
        // The key is hashed from the expected name, not read from the table, so this also checks
        // the stored hash.
        EXPECT_EQ(ActionTable::FindByKey(StringCrc32(r.name)), int32_t(r.id)) << r.name;
    }
    for (uint32_t id = 0; id < 68; ++id)
        EXPECT_EQ(ActionTable::GetInfo(id).id, id) << "the id is the row";
    // 68 is the first id past the end.
    EXPECT_EQ(ActionTable::GetName(68), nullptr);
    EXPECT_FALSE(ActionTable::IsConfigurable(68));
    EXPECT_EQ(ActionTable::FindByKey(StringCrc32("STEERLEFT") + 1), -1);
}

TEST(ActionTable, GroupsAsTabled)
{
    // One digit per action, ids 0 to 67.
    const char* groups = "11111111111101111111"  // 0-19
                         "20000000000"           // 20-30
                         "10"                    // 31, 32
                         "222222222222222222"    // 33-50
                         "00000000000000"        // 51-64
                         "100";                  // 65-67
    // The literals join into one string, so a run of the wrong length would shift the digits after
    // it; the loop also needs one digit per id.
    ASSERT_EQ(std::strlen(groups), 68u);
    for (uint32_t id = 0; id < 68; ++id)
        EXPECT_EQ(uint32_t(ActionTable::GetGroup(id)), uint32_t(groups[id] - '0')) << id;
}

TEST(ActionTable, ConfigurableActionsCountInIdOrder)
{
    // 68 actions less the 11 that are not configurable: ids 5, 21 and 22 to 30.
    EXPECT_EQ(ActionTable::CountConfigurable(), 57u);
    // Position and id first differ at position 5, where id 5 is skipped. From position 20 the gap
    // is 11, because ids 21 to 30 are skipped as well.
    const struct
    {
        uint32_t n;
        int32_t id;
        const char* name;
    } cases[] = {{0, 0, "STEERLEFT"}, {4, 4, "HANDBRAKE"}, {5, 6, "CHANGECAMERA"}, {19, 20, "PAUSE"},
                 {20, 31, "NITROUS"}, {56, 67, "KEYBOARD_ENTER"}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(ActionTable::GetConfigurableId(c.n), c.id) << c.n;
        EXPECT_STREQ(ActionTable::GetConfigurableName(c.n), c.name);
    }
    // Valid positions run from 0 to 56, so 57 is the first to fail.
    EXPECT_EQ(ActionTable::GetConfigurableId(57), -1);
    EXPECT_EQ(ActionTable::GetConfigurableName(57), nullptr);
}
