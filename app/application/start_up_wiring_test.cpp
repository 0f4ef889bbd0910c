#include "app/application/game_application_test_support.h"

#include "animation/character/character_module.h"
#include "app/application/car_lamp_links.h"
#include "app/application/character_collation.h"
#include "app/application/race_car_collation.h"
#include "app/application/traffic_collation.h"
#include "app/application/vehicle_shadow_links.h"
#include "app/application/world_collation.h"
#include "graphics/render_list_collation.h"
#include "traffic/traffic_module.h"

#include <string>
#include <vector>

namespace start_up_wiring_test
{
// Every start makes the character inbox afresh, whatever the last lifetime left in it: its
// commands dropped, its flags back to valid and each character's driving input cleared.
TEST_F(GameApplicationTest, InitialiseGivesTheCharactersAFreshInbox)
{
    const PostedCommand command{7, 0x1234};
    ASSERT_NE(app->characterInbox.PostCommand(command), nullptr);
    app->characterInbox.flags = ModuleCommandBuffer::kPosting;
    app->characterInbox.inputs[5].steering = -0.5f;
    app->characterInbox.inputs[5].impactSide = 3;
    app->characterInbox.inputs[0].reversing = 1;
    ASSERT_TRUE(app->Initialise(&settings));
    EXPECT_EQ(app->characterInbox.flags, ModuleCommandBuffer::kValid);
    EXPECT_EQ(app->characterInbox.GetCount(), 0);
    EXPECT_EQ(app->characterInbox.inputs[5].steering, 0.0f);
    EXPECT_EQ(app->characterInbox.inputs[5].impactSide, 0u);
    EXPECT_EQ(app->characterInbox.inputs[0].reversing, 0u);
    EXPECT_EQ(GetModuleDirectory().GetInboxSlot(InboxSlot::Character), &app->characterInbox);
    // The inbox takes commands again from its first byte.
    ASSERT_NE(app->characterInbox.PostCommand(command), nullptr);
    EXPECT_EQ(app->characterInbox.GetCount(), 1);
}

// The modules that read what the scene answered last frame read the scene module's own output.
TEST_F(GameApplicationTest, TheWorldTrafficTriggersAndGraphicsReadTheScenesOutput)
{
    Initialise();
    const VX::Scene::SceneOutput* output = &app->scene.output;
    EXPECT_EQ(app->world.sceneOutput, output);
    EXPECT_EQ(app->traffic.system.sceneOutput, output);
    EXPECT_EQ(app->trigger.links.sceneOutput, output);
    EXPECT_EQ(app->graphics.requestSources.results, output);
    EXPECT_EQ(app->raceCar.links.sceneOutput, output);
}

// The frame's collation draws every kind of thing through the submitters the application gives
// it, each over the application's one collation record: the world's, the graphics module's, the
// race cars', the traffic's, the characters', the shadows' and the car lamps'.
TEST_F(GameApplicationTest, TheCollationDrawsThroughEverySubmitterOverTheApplicationsCollation)
{
    Initialise();
    WorldCollationLinks& links = app->worldCollation;
    EXPECT_EQ(links.world, &app->world);
    EXPECT_EQ(links.graphics, &app->graphics);
    EXPECT_EQ(links.raceCars, &app->raceCar);
    EXPECT_EQ(links.traffic, &app->traffic);
    EXPECT_EQ(links.characters, &app->character);

    CollationSubmitters expected;
    InstallWorldSubmitters(expected, links);
    InstallGraphicsSubmitters(expected, links);
    InstallRaceCarSubmitter(expected, links);
    InstallTrafficSubmitter(expected, links);
    InstallTrafficPose(expected, links);
    InstallCharacterSubmitter(expected, links);
    InstallVehicleShadowSubmitters(expected, links);
    InstallCarLampSubmitters(expected, links);

    const CollationSubmitters& s = app->graphics.collation.submitters;
    EXPECT_EQ(s.context, &links);
    // Each entry as its installer gives it; the ones no module fills yet stay empty.
    std::vector<std::string> empty;
#define SUBMITTER(name)                                                                                      \
    {                                                                                                        \
        SCOPED_TRACE(#name);                                                                                 \
        EXPECT_EQ(s.name, expected.name);                                                                    \
        if (s.name == nullptr)                                                                               \
            empty.push_back(#name);                                                                          \
    }
    SUBMITTER(groundcover)
    SUBMITTER(renderInterface)
    SUBMITTER(raceCarLighting)
    SUBMITTER(trafficLighting)
    SUBMITTER(detailLevels)
    SUBMITTER(raceCars)
    SUBMITTER(traffic)
    SUBMITTER(characters)
    SUBMITTER(world)
    SUBMITTER(worldSecond)
    SUBMITTER(lights)
    SUBMITTER(gameLogic)
    SUBMITTER(userInterface)
    SUBMITTER(raceCarPose)
    SUBMITTER(trafficPose)
    SUBMITTER(entityBox)
    SUBMITTER(mirrorShown)
    SUBMITTER(carSelectShows)
    SUBMITTER(localPlayerCar)
#undef SUBMITTER
    // No module gives these here, and the collation skips each: traffic draws its vehicles
    // without lighting records and nothing reads theirs; game logic has no draw work of its own;
    // the UI draws into its stages from the render step, right after the collation, as it draws
    // in the loading frames too, which collate nothing; and the
    // game's UI system reports no rear-view mirror, so the mirror is neither asked of the scene
    // nor collated.
    EXPECT_EQ(empty, (std::vector<std::string>{"trafficLighting", "gameLogic", "userInterface", "mirrorShown"}));
    // The local player's car is the one game logic names to the race cars.
    ASSERT_NE(s.localPlayerCar, nullptr);
    EXPECT_EQ(s.localPlayerCar(s.context), app->raceCar.links.getLocalPlayerRaceCar());
}
} // namespace start_up_wiring_test
