// The whole game in the world data tool's folder, on the recording device: the environment bundle
// loads whole (its regions, settings, settings keys and cloud textures), and the day moves. Once
// the player's driver is seated a time-of-day command sets noon with the clock running an hour a
// second; two frames an in-game hour apart publish different lighting, and a command for 23:00
// turns it into night. The sky dome is drawn in every frame, the stars only at night.
#include "integration/driver_run_support.h"

#include "effects/environment/environment.h"
#include "gamelogic/module_commands.h"
#include "graphics/graphics_module.h"
#include "platform/software_graphics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace environment_day_test
{
using namespace traffic_run;
using KoMathVPU::Vector4;

constexpr uint32_t kEventFrames = 420;
constexpr float kNoon = 12.0f * 3600.0f;
constexpr float kNight = 23.0f * 3600.0f;
// An hour of the day a real second.
constexpr float kRate = 3600.0f;

struct Sample
{
    bool taken = false;
    float time = 0.0f;
    EnvironmentState state{};
    Vector4 keyLightColour{};
    Vector4 fogColour{};
    // The frame's dome draws (1080 vertices, 360 triangles) and star patches (point lists).
    uint32_t domeDraws = 0;
    std::vector<uint32_t> starPatches;
    bool skyHanded = false;
};

struct Seen
{
    bool seated = false;
    uint32_t seatedAt = 0;
    // What the loading made.
    uint32_t loadState = 0;
    bool settingsValid = false;
    uint32_t regions = 0, fogRegions = 0;
    bool keyframesBuilt = false;
    uint32_t keyframes = 0;
    bool cloudTexturesIn = false;
    uint8_t cloudShadowsCopied = 0;
    bool starsReady = false;
    float cloudShadowSpread = 0.0f;
    uint32_t currentRegion = Environment::kNoRegion;
    uint8_t fogValid = 0;
    uint8_t blended = 0;
    bool noonSent = false, nightSent = false;
    Sample first, hourLater, night;
    uint32_t nightSentAt = 0;
};

void Take(GameApplication& app, Sample& s)
{
    const Environment& e = app.graphics.environment;
    s.taken = true;
    s.time = e.timeOfDay;
    s.state = *app.graphics.GetEnvironmentState();
    s.keyLightColour = app.graphics.environmentValues.keyLightColour;
    s.fogColour = app.graphics.environmentValues.fogColour;
    s.skyHanded = app.graphics.devicePasses.skyInputs != nullptr;
    for (const std::string& line : platform::GraphicsCallLog())
    {
        std::istringstream in(line);
        std::string name;
        in >> name;
        std::vector<int64_t> args;
        for (int64_t v; in >> v;)
            args.push_back(v);
        if (name == "DrawIndexedPrimitive" && args.size() == 6 && args[0] == 4 && args[3] == 1080 && args[5] == 360)
            ++s.domeDraws;
        else if (name == "DrawPrimitive" && args.size() == 3 && args[0] == 1)
            s.starPatches.push_back(uint32_t(args[2]));
    }
}

void Observe(GameApplication& app, EventRun& run)
{
    Seen& s = DriverRun<Seen>::Current();
    Environment& e = app.graphics.environment;
    // The log holds one frame: read by a sample after the frame, emptied for the next.
    struct ClearAfter
    {
        ~ClearAfter() { platform::ClearGraphicsCallLog(); }
    } clearAfter;
    if (!s.seated)
    {
        if (PlayerDriverSeated(app, run))
        {
            s.seated = true;
            s.seatedAt = run.runFrames;
            s.loadState = e.loadState;
            s.settingsValid = e.settings.IsValid();
            s.regions = e.environmentRegionCount;
            s.fogRegions = e.fogRegionCount;
            s.keyframes = e.environmentRegionCount > 0 ? uint32_t(e.environmentRegionRecords[0].KeyframeCount()) : 0;
            s.cloudTexturesIn = true;
            for (uint32_t i = 0; i < kCloudTextureCount; ++i)
                s.cloudTexturesIn = s.cloudTexturesIn && !GetCloudTextureTable()[i].full.IsNull() &&
                                    !GetCloudTextureTable()[i].low.IsNull();
            s.cloudTexturesIn = s.cloudTexturesIn && !e.dayCloudTexture.IsNull();
            s.cloudShadowsCopied = e.cloudShadowMapCopied;
            float low = 1.0f, high = 0.0f;
            for (float x = -400.0f; x <= 400.0f; x += 37.0f)
            {
                const float v = e.GetCloudShadow(x, 0.5f * x);
                low = std::fmin(low, v);
                high = std::fmax(high, v);
            }
            s.cloudShadowSpread = high - low;
            s.starsReady = app.graphics.renderer.sky.stars.State() == StarField::kReady;
        }
        return;
    }
    if (!s.noonSent)
    {
        s.currentRegion = e.currentRegion;
        s.fogValid = e.fogRegionValid;
        s.blended = e.settingsBlended;
        GraphicsCommands::SetTimeOfDay(kNoon, kNight, kRate, 0, 0.0f);
        s.noonSent = true;
        return;
    }
    if (!s.first.taken)
    {
        if (e.timeOfDay > kNoon)
            Take(app, s.first);
        return;
    }
    if (!s.hourLater.taken)
    {
        if (e.timeOfDay >= s.first.time + 3600.0f)
            Take(app, s.hourLater);
        return;
    }
    if (!s.nightSent)
    {
        GraphicsCommands::SetTimeOfDay(kNight, kNight, 0.0f, 0, 0.0f);
        s.nightSent = true;
        s.nightSentAt = run.runFrames;
        return;
    }
    // The key light follows in steps of a tenth of a degree: a few frames settle it.
    if (!s.night.taken && run.runFrames >= s.nightSentAt + 5)
        Take(app, s.night);
}

using EnvironmentDay = DriverRun<Seen>;

bool Differs(const Vector4& a, const Vector4& b, float by)
{
    return std::fabs(a.x - b.x) > by || std::fabs(a.y - b.y) > by || std::fabs(a.z - b.z) > by;
}

TEST_F(EnvironmentDay, TheBundleLoadsWholeAndTheDayMoves)
{
    ASSERT_NO_FATAL_FAILURE(RunEvent(kEventFrames, Observe));
    ASSERT_TRUE(seen.seated) << "the player's driver never took the seat";

    // Everything the bundle holds is in: the settings record's seven sub-records, the one region
    // with its four keys, the fog region, the 24 cloud textures and the day's, the cloud shadows.
    EXPECT_EQ(seen.loadState, uint32_t(Environment::kLoadDone));
    EXPECT_TRUE(seen.settingsValid) << "the settings record's sub-records were not found";
    EXPECT_EQ(seen.regions, 1u);
    EXPECT_EQ(seen.fogRegions, 1u);
    EXPECT_EQ(seen.keyframes, 4u) << "the region record's keyframe table was not read";
    EXPECT_TRUE(seen.cloudTexturesIn);
    EXPECT_EQ(seen.cloudShadowsCopied, 1);
    EXPECT_GT(seen.cloudShadowSpread, 0.05f) << "the cloud shadows do not vary over the district";
    // The view stands in the district's region and fog region, and its keys are blended.
    EXPECT_EQ(seen.currentRegion, 0u);
    EXPECT_EQ(seen.fogValid, 1);
    EXPECT_EQ(seen.blended, 1);

    ASSERT_TRUE(seen.first.taken) << "the clock never passed noon";
    ASSERT_TRUE(seen.hourLater.taken) << "the clock never ran an hour";
    ASSERT_TRUE(seen.night.taken);
    const Sample& a = seen.first;
    const Sample& b = seen.hourLater;
    EXPECT_NEAR(b.time - a.time, 3600.0f, 120.0f);
    // An hour on, the sun stands elsewhere, the key light has followed and the colours the keys
    // give have changed.
    EXPECT_TRUE(Differs(a.state.sunDirection, b.state.sunDirection, 0.02f));
    EXPECT_TRUE(Differs(a.state.keyLightDirection, b.state.keyLightDirection, 0.02f));
    EXPECT_TRUE(Differs(a.keyLightColour, b.keyLightColour, 0.01f));
    EXPECT_TRUE(Differs(a.fogColour, b.fogColour, 0.005f));
    // By day the sun is above the horizon and no night light is on.
    EXPECT_GT(a.state.sunDirection.y, 0.5f);
    EXPECT_EQ(a.state.isNight, 0);
    EXPECT_EQ(a.state.lightSwitchFactor, 0.0f);
    EXPECT_EQ(b.state.isNight, 0);
    // At 23:00 it is night: the sun is below the horizon, the night lights are fully on and the
    // sun's colour is the night key's, dimmed by its scale.
    const Sample& n = seen.night;
    EXPECT_FLOAT_EQ(n.time, kNight);
    EXPECT_EQ(n.state.isNight, 1);
    EXPECT_EQ(n.state.isDeepNight, 1);
    EXPECT_LT(n.state.sunDirection.y, 0.0f);
    EXPECT_FLOAT_EQ(n.state.lightSwitchFactor, 1.0f);
    EXPECT_LT(n.state.lightingColour0.x, a.state.lightingColour0.x);
    EXPECT_LT(n.keyLightColour.x, a.keyLightColour.x);

    // The sky: handed to the frame with its material and four cloud layers, and the main view's
    // dome drawn by day and by night. The stars are in, and drawn, all seven patches, only at night.
    EXPECT_TRUE(seen.starsReady) << "the star catalogue did not load";
    for (const Sample* sample : {&a, &b, &n})
    {
        EXPECT_TRUE(sample->skyHanded) << sample->time;
        EXPECT_GE(sample->domeDraws, 1u) << "no sky dome drawn at " << sample->time;
    }
    // No stars by day.
    EXPECT_TRUE(a.starPatches.empty());
    EXPECT_TRUE(b.starPatches.empty());
    EXPECT_EQ(n.starPatches, (std::vector<uint32_t>{842, 759, 576, 636, 711, 454, 450}));
}
} // namespace environment_day_test
