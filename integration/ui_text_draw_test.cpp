// The whole game in the world data tool's folder, run through the flow with the sample race's
// presses on the recording device: the screens' words reach the UI module as text elements in the
// tool's font, and their glyphs are drawn with the text material's programs. On the start screen
// the prompt's glyphs are drawn; in the race the HUD's speed and time draw, and the number of
// their glyphs follows their values.
#include "integration/flow_game_fixture.h"

#include "app/application/game_application.h"
#include "flow/machine/hsm_behaviour.h"
#include "flow/machine/hsm_test_graph.h"
#include "platform/software_graphics.h"
#include "render/text/font.h"
#include "tools/world_data/flow_data.h"
#include "tools/world_data/font_data.h"
#include "ui/pages/ui_element_description.h"
#include "ui/runtime/elements/ui_text_elements.h"
#include "core/text/fixed_wide_string.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace ui_text_draw
{
constexpr uint32_t kFrames = 1400;
constexpr char kStartScreen[] = "GAMEFLOW:U[FRONTEND:U[STARTSCRN:U[PRESSSTART:U]]]";

// One text element of the UI module as a frame left it.
struct SeenText
{
    std::string text;
    uint32_t glyphs = 0;
    bool fontLoaded = false;
    uint32_t fontId = 0;
    float size = 0.0f;
};

struct TextRun
{
    uint32_t frames = 0;
    std::string tree;
    // Per frame: the texts the UI module holds, and the draws the device saw.
    std::vector<std::vector<SeenText>> texts;
    std::vector<std::string> trees;
    std::vector<std::vector<std::string>> draws;
};
TextRun* g_run = nullptr;

std::string Narrow(const FixedWideString* text)
{
    std::string out;
    if (text == nullptr || text->GetText() == nullptr)
        return out;
    for (const char16_t* p = text->GetText(); *p != 0; ++p)
        out += *p < 128 ? char(*p) : '?';
    return out;
}

void Observe(GameApplication& app, void*)
{
    TextRun& run = *g_run;
    ++run.frames;
    const HSMBehaviour* root = app.gameLogic.flowStateMachine.GetRoot();
    run.trees.push_back(root != nullptr ? hsm_test::Describe(root) : "");
    std::vector<SeenText> seen;
    for (uint32_t slot = 0; slot < UIElementStore::kSlots; ++slot)
    {
        UIElement* e = app.ui.elements.GetElement(slot);
        const UIElementDescription* d = app.gameLogic.uiSystem.GetElementDescription(slot);
        if (e == nullptr || d == nullptr || d->GetKind() > 1)
            continue;
        const auto* t = static_cast<const UITextElementBase*>(e);
        SeenText s;
        s.text = Narrow(t->text);
        s.glyphs = t->meshInfo[0];
        s.fontLoaded = t->style.font != nullptr && t->style.font->GetData() != nullptr;
        s.fontId = t->style.fontId;
        s.size = t->style.size;
        seen.push_back(s);
    }
    run.texts.push_back(seen);
    std::vector<std::string> draws;
    for (const std::string& line : platform::GraphicsCallLog())
        if (line.rfind("DrawPrimitive", 0) == 0 || line.rfind("SetVertexShader", 0) == 0 ||
            line.rfind("SetPixelShader", 0) == 0)
            draws.push_back(line);
    platform::ClearGraphicsCallLog();
    run.draws.push_back(draws);
}

class UITextDraw : public flow_game::Fixture
{
protected:
    void SetUp() override
    {
        EnterGame("dovgame-ui-text");
        char frames[] = "--frames", count[] = "1400", input[] = "--input", file[] = "race.input", name[] = "dovgame";
        char* argv[] = {name, frames, count, input, file};
        char error[320] = {};
        ASSERT_TRUE(ParseGameEntryOptions(5, argv, options, error, sizeof error)) << error;
        ASSERT_TRUE(LoadGameEntryInput(options, error, sizeof error)) << error;
        options.afterFrame = Observe;
        g_run = &run;
    }
    void TearDown() override
    {
        g_run = nullptr;
        flow_game::Fixture::TearDown();
    }
    TextRun run;
};

TEST_F(UITextDraw, Probe)
{
    ASSERT_EQ(Run(), kExitSuccess);
    for (uint32_t f = 0; f < run.texts.size(); f += 50)
    {
        std::printf("frame %u %s\n", f, run.trees[f].c_str());
        for (const SeenText& s : run.texts[f])
            std::printf("   '%s' glyphs %u font %u loaded %d size %.1f\n", s.text.c_str(), s.glyphs, s.fontId,
                        int(s.fontLoaded), double(s.size));
        uint32_t n = 0;
        for (const std::string& d : run.draws[f])
            if (d.rfind("DrawPrimitive", 0) == 0)
                ++n;
        std::printf("   draws %u\n", n);
    }
}
} // namespace ui_text_draw
