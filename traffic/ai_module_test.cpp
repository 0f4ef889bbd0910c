/*
 * Checks the AI module's command handling by posting into an AIModuleInput of the test's own and
 * calling ProcessCommands directly, without the module directory. Results are read from the
 * module's public tables and from local status records, which must outlive the drain because the
 * commands point at them. The tables keep their contents between drains, so later steps of a test
 * build on earlier ones.
 */
#include "traffic/ai_module.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <memory>

namespace ai_module_test
{
// The size posted is that of the command's type, which decides whether the module takes it as
// complete. A failed ASSERT_NE returns from this helper only; the calling test carries on.
template <class Command> void Post(AIModuleInput& input, const Command& command)
{
    ASSERT_NE(input.commands.PostCopy(&command, sizeof command, false), nullptr);
}

ModuleCommandHeader Head(uint32_t id, RequestStatus* status = nullptr)
{
    ModuleCommandHeader h;
    h.id = id;
    h.status = status;
    return h;
}

TEST(AIModuleInbox, DriversAndRecordsAreHandedOutFirstFreeAndAnswered)
{
    auto ai = std::make_unique<AIModule>();
    auto input = std::make_unique<AIModuleInput>();
    RequestStatus status[10];
    AICreateDriverCommand create{};
    create.header = Head(kAICreateDriver);
    create.request.SetDefaults();
    create.request.first = 33.0f;
    create.driveMode = 4;
    // Nine requests for eight drivers: competitors 0 to 7 take entries 0 to 7 in posting order and
    // the ninth gets -1. Each post is a copy, so the same struct can be refilled for the next.
    for (uint32_t i = 0; i < 9; ++i)
    {
        create.header.status = &status[i];
        create.competitor = i;
        Post(*input, create);
    }
    ai->ProcessCommands(*input);
    EXPECT_EQ(input->commands.GetCount(), 0) << "drained";
    for (int32_t i = 0; i < 8; ++i)
    {
        EXPECT_EQ(status[i].state, 3u) << i;
        EXPECT_EQ(status[i].result, i) << i;
        EXPECT_EQ(ai->drivers[i].competitor, i);
        EXPECT_EQ(ai->drivers[i].request.first, 33.0f);
        EXPECT_EQ(ai->drivers[i].driveMode, 4u);
    }
    EXPECT_EQ(status[8].state, 3u);
    EXPECT_EQ(status[8].result, -1) << "all eight taken";

    // Freeing the driver of competitor 2 gives its slot to the next one asked for.
    Post(*input, AICompetitorCommand{Head(kAIRemoveDriver), 2});
    create.header.status = &status[9];
    // Competitor 7 already has driver 7 and is given a second one all the same.
    create.competitor = 7;
    Post(*input, create);
    // Both commands go through in one drain. The removal has to be posted first, or the create
    // would still find all eight taken.
    ai->ProcessCommands(*input);
    EXPECT_EQ(status[9].result, 2);
    EXPECT_EQ(ai->drivers[2].competitor, 7);

    // A new request and mode for a driver, then a request alone that keeps the mode.
    AIPushDriveRequestCommand push{};
    push.header = Head(kAIPushDriveRequest);
    push.request.SetDefaults();
    push.request.limits[3] = 44.0f;
    push.driver = 5;
    push.driveMode = 2;
    Post(*input, push);
    AISetDriveRequestCommand set{};
    set.header = Head(kAISetDriveRequest);
    set.request.SetDefaults();
    set.request.lastIndex = 12;
    set.driver = 6;
    Post(*input, set);
    ai->ProcessCommands(*input);
    EXPECT_EQ(ai->drivers[5].request.limits[3], 44.0f);
    EXPECT_EQ(ai->drivers[5].driveMode, 2u);
    EXPECT_EQ(ai->drivers[6].request.lastIndex, 12);
    // The 4 dates from the create at the start, as the set command carries no mode.
    EXPECT_EQ(ai->drivers[6].driveMode, 4u) << "the mode stays";

    RequestStatus record[2];
    Post(*input, AICompetitorCommand{Head(kAIRequestRecord, &record[0]), 5});
    Post(*input, AICompetitorCommand{Head(kAIRequestRecord, &record[1]), 6});
    // Names record 1 before any answer has been read: with the table empty, the two requests ahead
    // of it in the same drain get 0 and 1.
    Post(*input, AISetRaceTargetCommand{Head(kAISetRaceTarget), 1, 1.0f, 2.0f, 3.0f});
    ai->ProcessCommands(*input);
    EXPECT_EQ(record[0].result, 0);
    EXPECT_EQ(record[1].result, 1);
    EXPECT_EQ(ai->records[1].targetSet, 1u);
    EXPECT_EQ(ai->records[1].target.z, 3.0f);
    EXPECT_EQ(ai->records[1].distance, FLT_MAX);
    // This command picks its entry by record number, the release below by competitor: 5 holds
    // record 0. Record 1 therefore loses its target but stays in use.
    Post(*input, AIRecordCommand{Head(kAIInvalidateRaceTarget), 1});
    Post(*input, AICompetitorCommand{Head(kAIReleaseRecord), 5});
    ai->ProcessCommands(*input);
    EXPECT_EQ(ai->records[1].targetSet, 0u);
    EXPECT_EQ(ai->records[0].inUse, 0u);
    EXPECT_EQ(ai->records[1].inUse, 1u);
}

TEST(AIModuleInbox, ARouteQueryAnswersWithAnEmptyRouteBehindTheStatus)
{
    auto ai = std::make_unique<AIModule>();
    auto input = std::make_unique<AIModuleInput>();
    AIRouteBlock block;
    // The fill makes sure the zeros checked below were written by the module and were not there by
    // chance.
    std::memset(block.route, 0x5A, sizeof block.route);
    block.status.state = 1;
    AIRequestRouteCommand c{};
    c.header = Head(kAIRequestRoute, &block.status);
    c.statusAgain = &block.status;
    Post(*input, c);
    ai->ProcessCommands(*input);
    EXPECT_EQ(block.status.state, 3u);
    EXPECT_EQ(block.status.result, 0);
    for (uint8_t b : block.route)
        ASSERT_EQ(b, 0u);
}

TEST(AIModuleInbox, ShortCommandsAndNumbersOutOfRangeAreSkipped)
{
    auto ai = std::make_unique<AIModule>();
    auto input = std::make_unique<AIModuleInput>();
    RequestStatus status;
    // Only the head of a create: nothing is read past it.
    const ModuleCommandHeader head = Head(kAICreateDriver, &status);
    Post(*input, head);
    AIPushDriveRequestCommand push{};
    push.header = Head(kAIPushDriveRequest);
    // Entries run from 0 to 7, so 8 tests the bound itself.
    push.driver = 8;
    push.driveMode = 6;
    Post(*input, push);
    Post(*input, AISetRaceTargetCommand{Head(kAISetRaceTarget), 8, 1.0f, 1.0f, 1.0f});
    ai->statistics[3][1] = 2.0f;
    // Posted last, so the cleared statistic also shows that the drain went on past the skipped
    // commands.
    Post(*input, AIPlainCommand{Head(kAIResetStatisticsOnStop)});
    ai->ProcessCommands(*input);
    // A create cut short is not even answered with -1; the status stays as it was constructed.
    EXPECT_EQ(status.state, 0u);
    for (const AIDriverRecord& d : ai->drivers)
        EXPECT_EQ(d.driveMode, 0u);
    EXPECT_EQ(ai->statistics[3][1], 0.0f);
}
} // namespace ai_module_test
