/*
 * Runs the markers against a fake world and reads the outcome from the UI's road map, looking
 * icons up by the ids kept in the records. Tests that need icons place a local competitor and call
 * Load before the first Update, since no icon exists until both are done. Blinking is driven by
 * writing the simulation clock directly, so no test waits for real time.
 */
#include "core/text/crc.h"
#include "gamelogic/hud/rival_map_markers.h"

#include <gtest/gtest.h>

#include <string>

#include "gamelogic/hud/hud_test_world.h"

namespace rival_map_markers_test
{
using hud_test::Hud;
class RivalMarkersTest : public hud_test::HudWorldTest
{
protected:
    RivalMapMarkers& markers() { return module->rivalMarkers; }
    const MapIcon* Icon(uint32_t record) { return GetUIRoadMapData().FindIcon(markers().GetRecord(record).iconId); }
    // Sets the absolute simulation time in microseconds, so a test can also step backwards.
    void At(int64_t us) { system->GetSimClock()->timeUs = uint64_t(us); }
};

TEST_F(RivalMarkersTest, InitAndLoad)
{
    RivalMapMarkers m;
    m.Init(module.get());
    for (uint32_t i = 0; i < 8; ++i)
    {
        EXPECT_EQ(m.GetRecord(i).competitor, int32_t(i));
        EXPECT_EQ(m.GetRecord(i).displayMode, 1u);
        EXPECT_EQ(m.GetRecord(i).iconId, 0u);
    }
    EXPECT_EQ(m.GetRecord(8).competitor, -1);
    EXPECT_EQ(m.loaded, 0);
    // Init leaves the road map pointer null, so this update returns before it looks for a local
    // competitor.
    m.Update();
    EXPECT_EQ(GetUIRoadMapData().GetIconCount(), 0u) << "nothing before the load";
    EXPECT_TRUE(m.Load());
    EXPECT_EQ(m.roadMap, &GetUIRoadMapData());
    EXPECT_TRUE(m.Load());
}

TEST_F(RivalMarkersTest, NineIconsOnceTheLocalCompetitorIsKnown)
{
    markers().Load();
    markers().Update();
    EXPECT_EQ(GetUIRoadMapData().GetIconCount(), 0u) << "no local competitor yet";
    // Slot 3 is used rather than 0, so the local icon sits between rivals and the loop below can
    // tell a skipped slot from a shifted one.
    Place(3, false, kCompetitorLocalPlayer);
    markers().Update();
    ASSERT_EQ(GetUIRoadMapData().GetIconCount(), 9u);
    for (uint32_t i = 0; i < 8; ++i)
    {
        const MapIcon* icon = Icon(i);
        ASSERT_NE(icon, nullptr) << i;
        if (i == 3)
        {
            EXPECT_EQ(icon->nameHash, StringCrc32("LocalPlayer"));
            EXPECT_EQ(icon->owner, -1);
        }
        else
        {
            EXPECT_EQ(icon->nameHash, StringCrc32("DefaultRival")) << i;
            EXPECT_EQ(icon->styleHash, StringCrc32("ClampedRival")) << i;
            EXPECT_EQ(icon->owner, int32_t(i));
        }
    }
    ASSERT_NE(Icon(8), nullptr);
    EXPECT_EQ(Icon(8)->nameHash, StringCrc32("LocalPlayer"));
    EXPECT_NE(Icon(8)->id, Icon(3)->id);
    // Changing the local index after creation must not rebuild or restyle anything: slot 5 keeps
    // the rival image it was given.
    module->competitors.localIndex = 5;
    markers().Update();
    EXPECT_EQ(GetUIRoadMapData().GetIconCount(), 9u) << "made once";
    EXPECT_EQ(Icon(5)->nameHash, StringCrc32("DefaultRival"));
}

TEST_F(RivalMarkersTest, ABlinkingMarkerShowsInEvenHalfSeconds)
{
    Place(0, false, kCompetitorLocalPlayer);
    Place(2, false, kCompetitorAI, {7.0f, 1.0f, -3.0f, 0.0f}, 90.0f);
    markers().Load();
    struct Row
    {
        int64_t us;
        bool shown;
    };
    // The rows include both sides of a phase edge: 499999 / 500000 is 0 and shows, 500000 gives 1
    // and hides, 1000000 gives 2 and shows. Their times are out of order, which shows that
    // visibility depends on the clock alone and not on the previous update.
    for (const Row row : {Row{200000, true}, Row{700000, false}, Row{1100000, true}, Row{499999, true},
                          Row{500000, false}, Row{1000000, true}})
    {
        markers().SetDisplayMode(2, 2);
        At(row.us);
        markers().Update();
        EXPECT_EQ(Icon(2)->visible, row.shown ? 1 : 0) << row.us;
    }
    // Hidden ones keep their last pose; shown ones take the car's.
    raceCars->cars[2].worldMatrix.rows[3] = {50.0f, 0.0f, 50.0f, 1.0f};
    // The loop ended on a shown frame, so the icon already holds the placed pose. Hiding it now
    // has to leave x at 7 although the car has moved to 50.
    markers().SetDisplayMode(2, 1);
    markers().Update();
    EXPECT_EQ(Icon(2)->visible, 0);
    EXPECT_EQ(Icon(2)->position.x, 7.0f);
    EXPECT_FLOAT_EQ(Icon(2)->heading, float(-3.14159265358979323846 / 2.0)) << "facing +x";
    markers().SetDisplayMode(2, 0);
    markers().Update();
    EXPECT_EQ(Icon(2)->visible, 1);
    EXPECT_EQ(Icon(2)->position.x, 50.0f);
    markers().SetDisplayMode(2, 7);
    markers().Update();
    EXPECT_EQ(Icon(2)->visible, 0) << "any other mode hides";
}

TEST_F(RivalMarkersTest, HeadingsFollowTheForwardRow)
{
    Place(0, false, kCompetitorLocalPlayer);
    struct Row
    {
        float yaw;
        double heading;
    };
    const double pi = 3.14159265358979323846;
    for (const Row row : {Row{0.0f, 0.0}, Row{90.0f, -pi / 2}, Row{180.0f, -pi}, Row{-90.0f, pi / 2}, Row{45.0f, -pi / 4}})
    {
        Place(1, false, kCompetitorAI, {}, row.yaw);
        KoMathVPU::Vector4 position;
        float heading = 9.0f;
        markers().GetMarkerPose(markers().GetRecord(1), position, heading);
        // At 180 degrees the forward x is only a rounding remainder whose sign decides between +pi
        // and -pi, so the magnitude alone is compared here and the signed check skips that row.
        EXPECT_NEAR(std::fabs(heading), std::fabs(row.heading), 1e-6) << row.yaw;
        if (row.yaw != 180.0f)
        {
            EXPECT_NEAR(heading, row.heading, 1e-6) << row.yaw;
        }
    }
}

TEST_F(RivalMarkersTest, WithoutALoadedCarOrOnceEliminatedAMarkerNeverShows)
{
    Place(0, false, kCompetitorLocalPlayer);
    Place(4, false);
    Place(6, false);
    AddCompetitor(5, kCompetitorAI, false, -1, -1);
    markers().Load();
    module->modes.playerStatusManager->SetEliminated(6, true);
    raceCars->cars[4].hasModel = 0;
    // Each of the four is hidden for a different reason: 4 has no model, 5 was added without being
    // placed, 6 is eliminated and 7 was never added.
    for (int32_t c : {4, 5, 6, 7})
        markers().SetDisplayMode(c, 0);
    markers().Update();
    for (int32_t c : {4, 5, 6, 7})
    {
        EXPECT_EQ(Icon(uint32_t(c))->visible, 0) << c;
        EXPECT_EQ(markers().GetRecord(uint32_t(c)).displayMode, 1u) << c;
    }
    EXPECT_EQ(Icon(8)->visible, 0) << "the extra record is hidden for good";
    // The earlier update replaced the requested mode with hidden, so getting the model back is not
    // enough by itself.
    raceCars->cars[4].hasModel = 1;
    markers().Update();
    EXPECT_EQ(Icon(4)->visible, 0) << "it stays hidden until its mode is set again";
    markers().SetDisplayMode(4, 0);
    markers().Update();
    EXPECT_EQ(Icon(4)->visible, 1);
}
} // namespace rival_map_markers_test
