#include "app/application/force_feedback_links.h"

#include "app/application/game_application_test_support.h"
#include "player/peripherals/force_feedback_output.h"

namespace
{
// The output reaches the UI's rumble player first, then the race cars' three, and copies the
// race cars' values.
TEST_F(GameApplicationTest, TheControllerOutputGathersTheUIAndRaceCarPlayers)
{
    Initialise();
    const ForceFeedbackSources& s = app->peripherals.forceFeedbackOutput.sources;
    ASSERT_NE(s.getPlayer, nullptr);
    EXPECT_EQ(s.getPlayer(s.context, 0), &app->ui.rumble);
    for (uint32_t n = 1; n <= 3; ++n)
        EXPECT_EQ(s.getPlayer(s.context, n), app->raceCar.GetForceFeedbackPlayer(n - 1)) << n;
    EXPECT_EQ(s.getPlayer(s.context, 4), nullptr);

    app->raceCar.carFeedback[1] = 0.5f;
    app->raceCar.carFeedback[3] = -0.25f;
    ForceFeedbackRecord r = ForceFeedbackOutput::Neutral();
    s.copyCarFeedback(s.context, r);
    EXPECT_EQ(r.carFeedback0, 1.0f);
    EXPECT_EQ(r.carFeedback1, 0.5f);
    EXPECT_EQ(r.carFeedback2, 0.0f);
    EXPECT_EQ(r.carFeedback3, -0.25f);
}
} // namespace
