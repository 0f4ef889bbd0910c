#include "app/application/game_application_test_support.h"
#include "graphics/render_target_table.h"
#include "platform/virtual_memory.h"
#include "render/device/render_states.h"

namespace
{
bool Fits(const SamplerState* state)
{
    return state != nullptr && uintptr_t(state) + sizeof(SamplerState) <= platform::LowMemoryLimit;
}
} // namespace

// The game's start-up hands the renderer its low arena; the table's sampler states must land
// where a 32-bit sampler slot reaches them.
TEST_F(GameApplicationTest, StartUpPlacesTheTableSamplerStatesLow)
{
    Initialise();
    const RenderTargetTable& t = app->graphics.renderer.Targets();
    EXPECT_TRUE(Fits(t.pointSampler));
    EXPECT_TRUE(Fits(t.linearSampler));
    EXPECT_EQ(t.failures, 0u);
}

// Before an arena is given the renderer falls back to the process's allocator, which may hand
// memory anywhere; the table's sampler states still fit.
TEST_F(GameApplicationTest, StartUpWithoutTheRendererArenaStillPlacesThemLow)
{
    SetRendererAllocator(nullptr);
    Initialise();
    const RenderTargetTable& t = app->graphics.renderer.Targets();
    EXPECT_TRUE(Fits(t.pointSampler));
    EXPECT_TRUE(Fits(t.linearSampler));
    // What the module took from the process's heap goes back through its own release.
    app->graphics.Release();
}
