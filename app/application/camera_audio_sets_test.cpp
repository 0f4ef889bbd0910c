// The camera views hear through the audio module's camera audio sets in the running game: the
// chase view the exterior set, the two in-car views the interior one; the local player's car
// takes the set of the view shown as its play settings.
#include "app/application/game_application_test_support.h"

namespace
{
TEST_F(GameApplicationTest, TheCameraViewsHearThroughTheAudioModulesSets)
{
    Initialise();
    CameraAudioSets& sets = app->audio.cameraAudioSets;
    // Words of the audio module's own, so a copy kept by the camera would show.
    sets.exterior.listenerWords[0] = 0x1234;
    sets.exterior.listenerWords[1] = 1;
    sets.interior.listenerWords[0] = 0x5678;
    sets.interior.listenerWords[1] = 7;
    PlayerCamera& camera = app->camera.playerCamera;
    ASSERT_NE(app->raceCar.links.cameraAudioSet, nullptr);
    const struct Case
    {
        int32_t behaviour;
        const CameraState* set;
    } cases[] = {{4, &sets.exterior}, {5, &sets.interior}, {6, &sets.interior}, {7, &sets.exterior}};
    for (const Case& c : cases)
    {
        camera.SetBehaviour(c.behaviour);
        EXPECT_EQ(camera.GetAudioSet(), c.set) << c.behaviour;
        EXPECT_EQ(app->cameraHandle.GetCameraState(), c.set) << c.behaviour;
        EXPECT_EQ(app->cameraHandle.GetListenerWords(), c.set->listenerWords) << c.behaviour;
        EXPECT_EQ(app->raceCar.links.cameraAudioSet(), c.set) << c.behaviour;
    }
    EXPECT_TRUE(sets.exterior.IsOneOrTwo());
    EXPECT_FALSE(sets.interior.IsOneOrTwo());
}
} // namespace
