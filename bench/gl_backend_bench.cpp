// The graphics device's cost per call, with the call log off: 5,000 state changes and draws
// through the front on the recording device alone, and with the OpenGL backend under it (SDL's
// offscreen driver; Mesa's software rasteriser draws one-pixel triangles, so the figure is mostly
// the front's and the backend's own work and the driver's queueing).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/gl/sdl_gl_host.h"
#include "platform/shader_assembler.h"

namespace
{
using namespace platform;

// Counts pairs, not single calls: each step makes one state change and one draw, so a timed
// iteration issues 10,000 calls and one Present.
constexpr int kCalls = 5000;

const char* const kVertexProgram = "vs_3_0\ndcl_position v0\ndcl_position o0\nmov o0, v0\n";
const char* const kPixelProgram = "ps_3_0\ndef c0, 1, 1, 1, 1\nmov oC0, c0\n";

// A null `backend` is the one sign of failure callers test; window and context may still be set
// when it is null.
struct GlContext
{
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    std::unique_ptr<gl::GlBackend> backend;
};

// The static initialiser runs once per process, so a failed attempt is remembered and not retried.
// The result is never freed, which keeps the backend alive past each device that uses it.
GlContext* OpenContext()
{
    static GlContext* made = [] {
        auto* c = new GlContext;
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        // The final 0 keeps a thread count already set in the environment, whereas the driver
        // choice above overrides one. Both are set before SDL_Init, which picks the video driver.
        setenv("LP_NUM_THREADS", "2", 0);
        if (SDL_Init(SDL_INIT_VIDEO) != 0)
            return c;
        gl::AskForCoreContext(false);
        c->window = SDL_CreateWindow("bench", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        c->context = c->window != nullptr ? SDL_GL_CreateContext(c->window) : nullptr;
        if (c->context == nullptr)
            return c;
        std::string why;
        c->backend = gl::GlBackend::Create(gl::SdlGlHost(c->window), &why);
        return c;
    }();
    return made;
}

void DrawCalls(benchmark::State& state, bool withGl)
{
    // The recording run never opens a context, so it does not depend on SDL or OpenGL being
    // available.
    gl::GlBackend* backend = withGl ? OpenContext()->backend.get() : nullptr;
    if (withGl && backend == nullptr)
    {
        state.SkipWithError("no OpenGL 3.3 core context");
        return;
    }
    ResetSoftwareGraphicsConfig();
    AttachGraphicsBackend(backend);
    EnableGraphicsCallLog(false);
    GraphicsSystem* system = CreateGraphicsSystem(kSdkVersion);
    GraphicsPresentParameters pp{};
    pp.backBufferWidth = 64;
    pp.backBufferHeight = 64;
    pp.backBufferFormat = 21;
    pp.windowed = 1;
    GraphicsDevice* device = nullptr;
    system->CreateDevice(0, 1, nullptr, kCreateHardwareVertexProcessing, &pp, &device);
    std::vector<uint32_t> vs, ps;
    shader::AssemblyError error;
    shader::AssembleShader(kVertexProgram, &vs, &error);
    shader::AssembleShader(kPixelProgram, &ps, &error);
    GraphicsShader* vertex = nullptr;
    GraphicsShader* pixel = nullptr;
    device->CreateVertexShader(vs.data(), uint32_t(vs.size() * 4), &vertex);
    device->CreatePixelShader(ps.data(), uint32_t(ps.size() * 4), &pixel);
    const GraphicsVertexElement elements[] = {{0, 0, 2, 0, 0, 0}, {0xFF, 0, 17, 0, 0, 0}};
    GraphicsVertexDeclaration* declaration = nullptr;
    device->CreateVertexDeclaration(elements, &declaration);
    // Clip space spans 2 units over 64 pixels, so the 0.03 legs are 0.03 * 32 = 0.96 pixel long,
    // in the viewport's top left corner.
    const float triangle[] = {-1.0f, 1.0f, 0.5f, -0.97f, 1.0f, 0.5f, -1.0f, 0.97f, 0.5f};
    GraphicsBuffer* vb = nullptr;
    device->CreateVertexBuffer(sizeof triangle, kUsageWriteOnly, 0, kPoolManaged, &vb);
    void* bits = nullptr;
    vb->Lock(0, 0, &bits, 0);
    std::memcpy(bits, triangle, sizeof triangle);
    vb->Unlock();
    device->SetVertexShader(vertex);
    device->SetPixelShader(pixel);
    device->SetVertexDeclaration(declaration);
    // The stride of 12 is three 4-byte floats, so the 36-byte buffer holds exactly the one
    // triangle.
    device->SetStreamSource(0, vb, 0, 12);
    device->SetViewport({0, 0, 64, 64, 0.0f, 1.0f});
    device->SetRenderState(168, 0xF);
    for (auto _ : state)
    {
        for (int i = 0; i < kCalls; ++i)
        {
            // Alternates 0 and 1 so that no call repeats the value before it. With an even kCalls
            // an iteration ends on 1 and the next starts on 0.
            device->SetRenderState(27, uint32_t(i & 1));
            device->DrawPrimitive(4, 0, 1);
        }
        device->Present();
    }
    state.SetItemsProcessed(state.iterations() * kCalls * 2);
    vb->Release();
    declaration->Release();
    vertex->Release();
    pixel->Release();
    device->Release();
    system->Release();
    // The backend is detached only after the device is gone; the call log and configuration are
    // process-wide and the next benchmark shares them.
    AttachGraphicsBackend(nullptr);
    EnableGraphicsCallLog(true);
    ResetSoftwareGraphicsConfig();
}

void BM_DeviceCalls_Recording(benchmark::State& state)
{
    DrawCalls(state, false);
}
void BM_DeviceCalls_GlAttached(benchmark::State& state)
{
    DrawCalls(state, true);
}
// Times are per iteration of 10,000 calls: 1,000 microseconds means 100 nanoseconds a call, with
// Present's share included.
BENCHMARK(BM_DeviceCalls_Recording)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DeviceCalls_GlAttached)->Unit(benchmark::kMicrosecond);
} // namespace
