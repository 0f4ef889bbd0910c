// The whole game in the world data tool's folder, run through the flow with the sample race's
// presses on the recording device: the screens' words reach the UI module as text elements drawn
// in the tool's font with the text material's programs. On the start screen the prompt's glyphs
// are drawn; in the race the HUD's speed and time draw, and their glyphs follow their values. No
// UI layout, page bundle or font the screens ask for is missing.
#include "integration/flow_game_fixture.h"

#include "app/application/game_application.h"
#include "core/text/fixed_wide_string.h"
#include "effects/text/string_renderer.h"
#include "flow/machine/hsm_behaviour.h"
#include "flow/machine/hsm_test_graph.h"
#include "platform/software_graphics.h"
#include "render/resources/render_records.h"
#include "tools/world_data/font_data.h"
#include "ui/pages/ui_element_description.h"
#include "ui/runtime/elements/glyph_mesh_pool.h"
#include "ui/runtime/elements/ui_text_elements.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace ui_text_draw
{
constexpr char kStartScreen[] = "GAMEFLOW:U[FRONTEND:U[STARTSCRN:U[PRESSSTART:U]]]";
constexpr char kRaceHud[] = "RACEHUD:U";

// One text element of the UI module as a frame left it.
struct SeenText
{
    std::string text;
    uint32_t glyphs = 0;
    bool fontLoaded = false;
    uint32_t fontId = 0;
    float x = 0.0f;
    float y = 0.0f;
};

struct SeenFrame
{
    std::string tree;
    std::vector<SeenText> texts;
    // The vertex count of each draw made while a text material's programs were bound: four
    // corners a glyph.
    std::vector<uint32_t> textDraws;
    uint32_t draws = 0;
};

struct TextRun
{
    std::vector<SeenFrame> frames;
    // Every pass's vertex and pixel programs of the renderer's text materials, by device label.
    std::set<std::pair<std::string, std::string>> textPrograms;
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

template <class T> const T* At(uint32_t address)
{
    return reinterpret_cast<const T*>(uintptr_t(address));
}

void AddTextPrograms(TextRun& run)
{
    if (!run.textPrograms.empty())
        return;
    for (uint32_t style = 0; style < kTextMaterialCount; ++style)
    {
        const uint8_t* data = StringRenderer::MaterialHandle(style).GetData();
        const auto* material = reinterpret_cast<const Material*>(data);
        if (material == nullptr || material->shader.Get() == nullptr)
            continue;
        for (uint32_t p = 0; p < material->shader->passCount; ++p)
        {
            const auto* pass = At<ShaderPass>(At<uint32_t>(material->shader->passes)[p]);
            const VertexProgramState* state = pass != nullptr ? pass->vertexProgramState.Get() : nullptr;
            if (state == nullptr || state->vertexProgram.Get() == nullptr || pass->pixelProgram.Get() == nullptr)
                continue;
            run.textPrograms.emplace(platform::GraphicsLabel(state->vertexProgram->shader.Get()),
                                     platform::GraphicsLabel(pass->pixelProgram->shader.Get()));
        }
    }
}

std::string Word(const std::string& line, size_t n)
{
    std::istringstream in(line);
    std::string w;
    for (size_t i = 0; i <= n && (in >> w); ++i)
    {
    }
    return w;
}

void Observe(GameApplication& app, void*)
{
    TextRun& run = *g_run;
    SeenFrame f;
    const HSMBehaviour* root = app.gameLogic.flowStateMachine.GetRoot();
    f.tree = root != nullptr ? hsm_test::Describe(root) : "";
    for (uint32_t slot = 0; slot < UIElementStore::kSlots; ++slot)
    {
        UIElement* e = app.ui.elements.GetElement(slot);
        const UIElementDescription* d = app.gameLogic.uiSystem.GetElementDescription(slot);
        if (e == nullptr || d == nullptr || d->GetKind() > 1)
            continue;
        const auto* t = static_cast<const UITextElementBase*>(e);
        SeenText s;
        s.text = Narrow(t->text);
        s.glyphs = t->hasPoolRecord != 0 && t->poolRecord != nullptr ? t->poolRecord->count : 0;
        s.fontLoaded = t->style.font != nullptr && t->style.font->GetData() != nullptr;
        s.fontId = t->style.fontId;
        s.x = d->baseX;
        s.y = d->baseY;
        f.texts.push_back(s);
    }
    AddTextPrograms(run);
    std::pair<std::string, std::string> bound;
    for (const std::string& line : platform::GraphicsCallLog())
    {
        const std::string name = Word(line, 0);
        if (name == "SetVertexShader")
            bound.first = Word(line, 1);
        else if (name == "SetPixelShader")
            bound.second = Word(line, 1);
        else if (name == "DrawPrimitive" || name == "DrawIndexedPrimitive")
        {
            ++f.draws;
            if (name == "DrawIndexedPrimitive" && run.textPrograms.count(bound) != 0)
                f.textDraws.push_back(uint32_t(std::stoul(Word(line, 4))));
        }
    }
    platform::ClearGraphicsCallLog();
    run.frames.push_back(f);
}

// A draw of that many glyphs' corners was made in the frame.
bool DrewGlyphs(const SeenFrame& f, uint32_t glyphs)
{
    for (uint32_t vertices : f.textDraws)
        if (vertices == 4 * glyphs)
            return true;
    return false;
}

// The characters of a text that draw a glyph: all but its spaces.
uint32_t Inked(const std::string& text)
{
    uint32_t n = 0;
    for (char c : text)
        n += c != ' ' ? 1u : 0u;
    return n;
}

class UITextDraw : public flow_game::Fixture
{
protected:
    void SetUp() override
    {
        EnterGame("dovgame-ui-text");
        // One step a frame, so the key file's presses and the frames the HUD shows do not depend
        // on the machine's pace.
        char name[] = "dovgame", frames[] = "--frames", count[] = "1400", input[] = "--input", file[] = "race.input",
             fixed[] = "--fixed-step";
        char* argv[] = {name, frames, count, input, file, fixed};
        char error[320] = {};
        ASSERT_TRUE(ParseGameEntryOptions(6, argv, options, error, sizeof error)) << error;
        ASSERT_TRUE(LoadGameEntryInput(options, error, sizeof error)) << error;
        options.afterFrame = Observe;
        g_run = &run;
    }
    void Play()
    {
        testing::internal::CaptureStderr();
        exitCode = Run();
        log = testing::internal::GetCapturedStderr();
    }
    // The run's lines that say a bundle was not loaded.
    std::vector<std::string> NotLoaded() const
    {
        std::vector<std::string> lines;
        std::istringstream in(log);
        for (std::string line; std::getline(in, line);)
            if (line.find("not loaded") != std::string::npos)
                lines.push_back(line);
        return lines;
    }
    void TearDown() override
    {
        g_run = nullptr;
        flow_game::Fixture::TearDown();
    }
    // The texts of the frame named `text`, with the frame's index.
    std::vector<std::pair<uint32_t, SeenText>> Texts(const std::string& tree, const std::string& text) const
    {
        std::vector<std::pair<uint32_t, SeenText>> out;
        for (uint32_t i = 0; i < run.frames.size(); ++i)
            if (run.frames[i].tree.find(tree) != std::string::npos)
                for (const SeenText& s : run.frames[i].texts)
                    if (s.text == text)
                        out.emplace_back(i, s);
        return out;
    }

    TextRun run;
    int exitCode = -1;
    std::string log;
};

// No line says a UI layout or font was not loaded; the one UI bundle missing is the music's.
TEST_F(UITextDraw, EveryUIBundleTheScreensAskForLoads)
{
    Play();
    ASSERT_EQ(exitCode, kExitSuccess);
    for (const std::string& line : NotLoaded())
    {
        EXPECT_EQ(line.find("UI\\LAYOUTS\\"), std::string::npos) << line;
        EXPECT_EQ(line.find("UI\\FONTS\\"), std::string::npos) << line;
        EXPECT_EQ(line.find("UI\\SCREENS\\"), std::string::npos) << line;
    }
}

// Without the font's bundle one line names it, the texts lay out and draw no glyph, and the rest
// of every screen draws as before: the race is played to its results.
TEST_F(UITextDraw, WithoutTheFontTheTextsDrawNothingAndTheRestDraws)
{
    ASSERT_TRUE(std::filesystem::remove(WorldData::FontBundlePath(WorldData::kUIFontId)));
    Play();
    ASSERT_EQ(exitCode, kExitSuccess);
    uint32_t fontLines = 0;
    for (const std::string& line : NotLoaded())
        fontLines += line.find("UI\\FONTS\\610001.BNDL") != std::string::npos ? 1u : 0u;
    EXPECT_EQ(fontLines, 1u) << log;
    bool results = false, prompt = false;
    uint32_t raceDraws = 0, raceFrames = 0;
    for (const SeenFrame& f : run.frames)
    {
        for (const SeenText& s : f.texts)
        {
            EXPECT_FALSE(s.fontLoaded);
            EXPECT_EQ(s.glyphs, 0u) << s.text;
            prompt = prompt || s.text == "PRESS START";
        }
        EXPECT_TRUE(f.textDraws.empty()) << f.tree;
        results = results || f.tree.find("RESULTS") != std::string::npos;
        const bool hud = f.tree.find(kRaceHud) != std::string::npos;
        raceFrames += hud ? 1u : 0u;
        raceDraws += hud && f.draws > 0 ? 1u : 0u;
    }
    EXPECT_TRUE(prompt) << "the prompt's text element is made all the same";
    EXPECT_TRUE(results);
    // How many frames the race's HUD shows depends on the machine's pace; nearly every one of
    // them draws.
    EXPECT_GE(raceFrames, 60u);
    EXPECT_GE(raceDraws * 10, raceFrames * 9) << raceDraws << " of " << raceFrames;
}

// On the start screen the prompt is a text in the UI font, laid out as one glyph for each of its
// ten letters, at its place on the canvas, and its glyphs are drawn with the text material's
// programs.
TEST_F(UITextDraw, TheStartScreenDrawsThePromptsGlyphs)
{
    // Only the opening movie's skip, as a player presses it while the movie plays: the sample
    // binds on the start screen's first frame; without its keys the screen waits for a press to
    // the run's end.
    options.input.clear();
    options.input.push_back({200, 0x20, true});
    options.input.push_back({201, 0x20, false});
    options.closeAfterFrames = 330;
    Play();
    ASSERT_EQ(exitCode, kExitSuccess);
    ASSERT_FALSE(run.textPrograms.empty()) << "the text materials never loaded";
    uint32_t drawn = 0;
    for (const auto& [frame, prompt] : Texts(kStartScreen, "PRESS START"))
    {
        if (!prompt.fontLoaded || prompt.glyphs == 0)
            continue;
        SCOPED_TRACE("frame " + std::to_string(frame));
        EXPECT_EQ(prompt.fontId, WorldData::kUIFontId);
        EXPECT_EQ(prompt.glyphs, 10u);
        EXPECT_EQ(prompt.x, 640.0f);
        EXPECT_EQ(prompt.y, 600.0f);
        drawn += DrewGlyphs(run.frames[frame], prompt.glyphs) ? 1u : 0u;
    }
    EXPECT_GE(drawn, 10u) << "the prompt's glyphs were drawn on too few frames";
}

// In the race the HUD's speed and time are texts in the UI font whose glyphs are drawn: each
// frame lays out and draws one glyph for each character of the value it shows, so the speed's
// glyph count changes as the car gathers speed, and both texts change as the values do.
TEST_F(UITextDraw, TheRaceHudsSpeedAndTimeDrawAndFollowTheirValues)
{
    Play();
    ASSERT_EQ(exitCode, kExitSuccess);
    // The HUD's texts by their places: the speed at (1100, 620), the time at (1100, 60).
    std::set<uint32_t> speedCounts;
    std::set<std::string> times, speeds;
    uint32_t hudFrames = 0, drawn = 0;
    for (uint32_t i = 0; i < run.frames.size(); ++i)
    {
        const SeenFrame& f = run.frames[i];
        if (f.tree.find(kRaceHud) == std::string::npos)
            continue;
        const SeenText* speed = nullptr;
        const SeenText* time = nullptr;
        for (const SeenText& s : f.texts)
        {
            if (s.x == 1100.0f && s.y == 620.0f)
                speed = &s;
            if (s.x == 1100.0f && s.y == 60.0f)
                time = &s;
        }
        if (speed == nullptr || time == nullptr || !speed->fontLoaded || speed->glyphs == 0 || time->glyphs == 0)
            continue;
        SCOPED_TRACE("frame " + std::to_string(i) + ": speed '" + speed->text + "', time '" + time->text + "'");
        ++hudFrames;
        EXPECT_EQ(speed->glyphs, Inked(speed->text));
        EXPECT_EQ(time->glyphs, Inked(time->text));
        EXPECT_EQ(time->text.size(), 7u) << "m:ss.hh";
        drawn += DrewGlyphs(f, speed->glyphs) && DrewGlyphs(f, time->glyphs) ? 1u : 0u;
        speedCounts.insert(speed->glyphs);
        speeds.insert(speed->text);
        times.insert(time->text);
    }
    // How many frames show the HUD depends on how fast the loading ran (the key file presses at
    // fixed frames), so a loaded machine sees fewer; sixty leave room for fifty values of each.
    ASSERT_GE(hudFrames, 60u);
    EXPECT_GE(drawn, hudFrames * 9 / 10) << "the speed's and the time's glyphs were not drawn";
    // From "0.19" to "27.69" and back: four glyphs and five.
    EXPECT_GE(speedCounts.size(), 2u) << "the speed's glyphs did not follow its value";
    EXPECT_GE(speeds.size(), 50u) << "the speed's text did not follow the car";
    EXPECT_GE(times.size(), 50u) << "the time's text did not follow the clock";
}
} // namespace ui_text_draw
