#include "app/application/motion_seat_links.h"

#include "app/application/game_application_test_support.h"
#include "player/peripherals/motion_seat_feed.h"

namespace
{
// Without an event or a local player's car the feed is told so; nothing is read from a car.
TEST_F(GameApplicationTest, TheMotionSeatFeedReadsNoCarOutsideAnEvent)
{
    Initialise();
    const MotionSeatSources& s = app->peripherals.motionFeed.sources;
    ASSERT_NE(s.readCar, nullptr);
    EXPECT_EQ(s.context, app);
    EXPECT_FALSE(s.isEventActive(s.context));
    EXPECT_FALSE(s.isRaceRunning(s.context));
    EXPECT_EQ(s.uiStateWord(s.context), 0u);
    uint32_t id = 99;
    EXPECT_FALSE(s.isInCutscene(s.context, &id));
    EXPECT_EQ(id, 0u);
    MotionSeatCar car;
    EXPECT_FALSE(s.readCar(s.context, car));
    app->RunFrame();
    ASSERT_TRUE(app->peripherals.running);
    EXPECT_FALSE(app->peripherals.motionFeed.enabled) << "no kit on this machine";
}
} // namespace
