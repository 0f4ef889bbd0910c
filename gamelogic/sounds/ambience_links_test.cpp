#include "gamelogic/sounds/ambience_links.h"

#include <gtest/gtest.h>

#include <memory>

#include "app/modules/module_directory.h"
#include "audio/audio_module.h"
#include "audio/module/mix_data_test_support.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/sounds/ambience_sounds.h"
#include "ui/managers/ui_managers.h"

namespace ambience_links_test
{
// The links answer from the audio module's configuration record: its ambience record, its
// speed sound data number and its HL list; nothing without the audio module.
TEST(AmbienceLinksTest, TheAudioConfigurationAnswersTheAmbienceSpeedAndHlLinks)
{
    auto logic = std::make_unique<GameLogicModuleData>();
    auto audio = std::make_unique<AudioModule>();
    ModuleHandle audioHandle{audio.get()};
    ModuleDirectory& d = GetModuleDirectory();
    void* saved = d.GetHandleSlot(HandleSlot::Audio);
    MixDataBuilder data;
    uint8_t* record = data.NewRecord(&audio->configuration.record);
    uint8_t* ambience = data.NewRecord();
    uint8_t* speed = data.NewRecord();
    MixDataBuilder::PutPointer(record, 220, ambience);
    MixDataBuilder::PutPointer(record, 260, record + 0x3F8);
    MixDataBuilder::Put<uint32_t>(record, 0x3F8, 12);
    MixDataBuilder::PutPointer(record, 376, speed);
    MixDataBuilder::Put<uint32_t>(speed, 32, 705321);

    InstallAmbienceLinks(logic.get());
    const AmbienceWorld::Links& l = AmbienceWorld::GetLinks();
    ASSERT_NE(l.ambienceRecord, nullptr);
    ASSERT_NE(l.speedDataNumber, nullptr);
    ASSERT_NE(l.hlBundleList, nullptr);
    uint32_t count = 0;
    d.SetHandleSlot(HandleSlot::Audio, nullptr);
    EXPECT_EQ(l.ambienceRecord(), nullptr) << "no audio module";
    EXPECT_EQ(l.speedDataNumber(), 0u);
    EXPECT_EQ(l.hlBundleList(count), nullptr);
    d.SetHandleSlot(HandleSlot::Audio, &audioHandle);
    EXPECT_EQ(l.ambienceRecord(), ambience);
    EXPECT_EQ(l.speedDataNumber(), 705321u);
    const uint32_t* list = l.hlBundleList(count);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(list[0], 12u);
    char name[32];
    EXPECT_TRUE(FormatHlBundleName(1, name));
    EXPECT_STREQ(name, "GAMELOGIC\\HL_12.BNDL");
    UninstallAmbienceLinks(logic.get());
    d.SetHandleSlot(HandleSlot::Audio, saved);
}
// The sound links go to the UI block of the module they were installed with: a request there
// is queued in the block's sounds and answers with a handle.
TEST(AmbienceLinksTest, SoundsAreRequestedThroughTheModulesUIBlock)
{
    auto logic = std::make_unique<GameLogicModuleData>();
    auto block = std::make_unique<UIManagers>();
    auto ui = std::make_unique<ModuleCommandBufferStorage<128, 4096>>();
    block->sounds.Initialise(nullptr);
    block->sounds.inboxes.ui = ui.get();
    logic->uiManagers = block.get();
    InstallAmbienceLinks(logic.get());
    const AmbienceWorld::Links& l = AmbienceWorld::GetLinks();
    ASSERT_NE(l.requestSound, nullptr);
    const int32_t handle = l.requestSound("ambience", 77, 0, 0, 0, 1.0f, 0, 0);
    EXPECT_NE(handle, UISoundRequestManager::kNoHandle);
    EXPECT_EQ(ui->GetCount(), 1) << "the play command posted to the UI";
    UninstallAmbienceLinks(logic.get());
    logic->uiManagers = nullptr;
}
} // namespace ambience_links_test
