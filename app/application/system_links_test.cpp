#include "app/application/system_links.h"

#include "app/application/game_application_test_support.h"
#include "player/system/system_module_links.h"

namespace
{
// The session telemetry's speaker mode is the audio module's speaker setup.
TEST_F(GameApplicationTest, TheSystemModuleReadsTheSpeakerModeFromTheAudioModule)
{
    Initialise();
    ASSERT_NE(app->system.links.speakerMode, nullptr);
    for (uint32_t setup : {2u, 1u, 0u})
    {
        app->audio.output.speakerSetup = setup;
        EXPECT_EQ(app->system.links.speakerMode(), setup);
    }
    ASSERT_NE(app->system.links.timeScale, nullptr);
}
} // namespace
