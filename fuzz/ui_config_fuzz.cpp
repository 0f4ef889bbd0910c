// The UI configuration record of "UI\UICONFIG.BNDL" as the loader leaves it (its pointer and
// handle sites as the input lists them, every other handle holding the file's bytes), loaded by the
// configuration manager and asked every question the UI asks of it; the loading-screen manager
// builds its three lists from it. Nothing may be read outside the resource, and the tables keep
// their sizes.
#include "fuzz/fuzz_harness.h"

#include <cstring>
#include <memory>

#include "resource/loader/resource_manager.h"
#include "ui/managers/loading_screen_manager.h"
#include "ui/managers/ui_config_manager.h"
#include "ui/managers/ui_environment.h"

namespace
{
const char* const kColourNames[] = {"HUD_RED", "White", "", "C1"};

void Run(const uint8_t* data, size_t size)
{
    static dovfuzz::LoadedResource resource(1 << 16);
    dovfuzz::Input in(data, size);
    const uint8_t flags = in.U8();
    const uint32_t offset = in.U8() * 4u;
    if (!resource.Load(in))
        return;
    dovfuzz::LoaderAnswers loader;
    std::unique_ptr<UIConfigManager> config(new UIConfigManager());
    config->Initialise(nullptr);
    UIEnvironment env;
    env.lowDefinition = flags & 1;
    env.languageSetting = (flags >> 1) & 7;
    env.screenWidth = (flags & 16) != 0 ? 1024 : 1280;
    env.screenHeight = 768;
    config->loadState = 1;
    config->requestStatus = 0;
    config->record = resource.Handle(offset);
    DOV_FUZZ_CHECK(config->Load(10, 9, env));
    DOV_FUZZ_CHECK(config->GetColourCount() <= UIConfigManager::kMaxColours);
    DOV_FUZZ_CHECK(config->GetFontStyleCount() <= UIConfigManager::kMaxFontStyles);
    volatile uint64_t sink = 0;
    for (const char* name : kColourNames)
        sink = sink + config->FindColour(name) + uint32_t(config->FindColourNumber(name));
    for (int32_t i = -1; i <= int32_t(config->GetColourCount()); ++i)
        sink = sink + config->GetColour(i);
    for (uint32_t i = 0; i <= config->GetFontStyleCount(); ++i)
    {
        FontStyle style;
        sink = sink + (config->GetFontStyle(i, style, env) ? style.font : 0);
    }
    for (uint32_t language = 0; language < 8; ++language)
    {
        sink = sink + config->FindLanguageEntry(language).offset + config->GetLanguageCode(language);
        if (const char* name = config->GetLanguageName(language))
            sink = sink + uint8_t(name[0]);
        env.languageSetting = language;
        config->Update(env, nullptr);
        sink = sink + config->GetLanguageFlag70() + config->subtitlesFlag + config->languageFlag;
    }
    for (uint32_t key : {0u, 1u, 5u, 77u})
        sink = sink + config->FindPair(key) + config->FindInputEntry(1, key) + config->FindInputEntry(2, key);
    sink = sink + config->GetInputItemsHandle().offset + config->GetInputTextHandle().offset;
    for (uint32_t at = 32; at <= 72; at += 8)
        sink = sink + config->GetRecordHandle(at).offset;
    // The loading screens draw their lists from the same record.
    std::unique_ptr<LoadingScreenManager> screens(new LoadingScreenManager());
    screens->Initialise();
    for (uint32_t reason = 0; reason < 4; ++reason)
    {
        screens->ShowRandomLoadingScreen(reason);
        sink = sink + (screens->HasNothingToShow(reason, *config) ? 1 : 0);
    }
    screens->BuildLists(*config, 0x0123456789ull + flags);
    for (uint32_t reason = 0; reason < 4; ++reason)
        sink = sink + screens->Draw(reason) + (screens->HasNothingToShow(reason, *config) ? 1 : 0);
    (void)sink;
}

// A record of 160 bytes at 0: the colour table handle at 40 (to 160), its list of one colour at
// 192 (entry at 224), a font style list at 140 of two handles (at 288), a pair list at 104 and
// the loading lists at 88, 116 and 128 (words at 320).
std::vector<std::string> Seeds()
{
    std::string bytes(512, '\0');
    auto put = [&bytes](uint32_t at, uint32_t v) { std::memcpy(&bytes[at], &v, 4); };
    put(40, 0);
    put(44, 160);
    put(160 + 32, 192);
    put(160 + 36, 1);
    put(192, 224);
    put(224 + 32, 16); // the name, 16 bytes on
    std::memcpy(&bytes[240 + 16], "HUD_RED", 8);
    for (uint32_t i = 0; i < 4; ++i)
        put(224 + 40 + 4 * i, 0x3F800000u);
    put(140, 288);
    put(144, 2);
    put(288 + 4, 384);
    put(296 + 4, 384);
    put(104, 320);
    put(108, 1);
    for (uint32_t at : {88u, 116u, 128u})
    {
        put(at, 320);
        put(at + 4, 4);
    }
    for (uint32_t i = 0; i < 4; ++i)
        put(320 + 4 * i, 1000 + i);
    const std::vector<uint32_t> pointers = {160 + 32, 192, 140, 104, 88, 116, 128};
    const std::vector<uint32_t> handles = {40, 288, 296};
    std::vector<std::string> seeds;
    for (uint8_t flags : {0, 3, 17})
        seeds.push_back(std::string(1, char(flags)) + std::string(1, '\0') + dovfuzz::LoadedResourceSeed(pointers, handles, bytes));
    seeds.push_back(std::string(2, '\0') + dovfuzz::LoadedResourceSeed({}, {}, bytes.substr(0, 100)));
    return seeds;
}
} // namespace

DOV_FUZZ_HARNESS(ui_config, Run, Seeds)
