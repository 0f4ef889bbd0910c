#pragma once
// Test support for drawing through the OpenGL backend by the graphics device's own calls: a
// fixture that, in the OpenGL shadow runs (DOV_TEST_GRAPHICS=gl), makes a device over the shared
// backend with a vertex declaration of the test's, keeps what the test makes and releases it, and
// fails the test when GL reported an error, a GLSL failure or a skipped draw. Render targets are
// made, cleared and read back by size; with DOV_TEST_DUMP=FOLDER every readback is also written
// there as a PNG for a reviewer to look at. Outside the shadow runs the tests are skipped.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gl/gl_backend.h"
#include "platform/gl/gl_test_context.h"
#include "platform/software_graphics.h"
#include "render/image/png_encoder.h"

namespace gl_test
{
class GlDeviceTest : public ::testing::Test
{
protected:
    static constexpr uint32_t kArgb = 21;

    // The device with a back buffer of the size, its declaration made of `elements` (ending with
    // the end element) and set; depth test off, no culling, every colour channel written.
    void SetUpDevice(uint32_t width, uint32_t height, const platform::GraphicsVertexElement* elements)
    {
        using namespace platform;
        const char* graphics = std::getenv("DOV_TEST_GRAPHICS");
        if (graphics == nullptr || std::strcmp(graphics, "gl") != 0)
            GTEST_SKIP() << "drawn in the OpenGL shadow runs";
        attached = AttachedGraphicsBackend();
        std::string why;
        backend = SharedBackend(&why);
        ASSERT_NE(backend, nullptr) << why;
        before = backend->Counters();
        ResetSoftwareGraphicsConfig();
        AttachGraphicsBackend(backend);
        system = CreateGraphicsSystem(kSdkVersion);
        ASSERT_NE(system, nullptr);
        GraphicsPresentParameters pp{};
        pp.backBufferWidth = width;
        pp.backBufferHeight = height;
        pp.backBufferFormat = kArgb;
        pp.backBufferCount = 1;
        pp.windowed = 1;
        ASSERT_EQ(system->CreateDevice(0, 1, nullptr, kCreateHardwareVertexProcessing, &pp, &device), kGraphicsOk);
        ASSERT_EQ(device->CreateVertexDeclaration(elements, &declaration), kGraphicsOk);
        device->SetVertexDeclaration(declaration);
        device->SetRenderState(7, 0);
        device->SetRenderState(22, 1);
        device->SetRenderState(168, 0xF);
    }

    void TearDown() override
    {
        using namespace platform;
        if (backend == nullptr)
            return;
        for (GraphicsObject* o : made)
            o->Release();
        if (declaration != nullptr)
            declaration->Release();
        if (device != nullptr)
            device->Release();
        if (system != nullptr)
            system->Release();
        // The shadow run's backend stays under the tests that follow.
        AttachGraphicsBackend(attached);
        ResetSoftwareGraphicsConfig();
        EXPECT_EQ(backend->Counters().glErrors, before.glErrors);
        EXPECT_EQ(backend->Counters().glslFailures, before.glslFailures);
        EXPECT_EQ(backend->Counters().skippedDraws, before.skippedDraws);
    }

    template <class T> T* Keep(T* object)
    {
        made.push_back(object);
        return object;
    }

    // A program from its tokens, kept.
    platform::GraphicsShader* ProgramFromWords(const std::vector<uint32_t>& words, bool pixel)
    {
        using namespace platform;
        GraphicsShader* s = nullptr;
        if (words.empty())
            return nullptr;
        if (pixel)
            EXPECT_EQ(device->CreatePixelShader(words.data(), uint32_t(words.size() * 4), &s), kGraphicsOk);
        else
            EXPECT_EQ(device->CreateVertexShader(words.data(), uint32_t(words.size() * 4), &s), kGraphicsOk);
        return s != nullptr ? Keep(s) : nullptr;
    }

    // A render target of the size, bound with its viewport and cleared to opaque black.
    platform::GraphicsSurface* Target(uint32_t width, uint32_t height)
    {
        using namespace platform;
        GraphicsTexture* t = nullptr;
        EXPECT_EQ(device->CreateTexture(width, height, 1, kUsageRenderTarget, kArgb, kPoolDefault, &t), kGraphicsOk);
        Keep(t);
        GraphicsSurface* level = nullptr;
        EXPECT_EQ(t->GetSurfaceLevel(0, 0, &level), kGraphicsOk);
        Keep(level);
        device->SetRenderTarget(0, level);
        device->SetViewport({0, 0, width, height, 0.0f, 1.0f});
        EXPECT_EQ(device->Clear(0, nullptr, 1, 0xFF000000u, 1.0f, 0), kGraphicsOk);
        return level;
    }

    // The target's pixels, row by row, as A8R8G8B8 words.
    std::vector<uint32_t> Read(platform::GraphicsSurface* target, uint32_t width, uint32_t height, const char* name)
    {
        using namespace platform;
        GraphicsTexture* into = nullptr;
        EXPECT_EQ(device->CreateTexture(width, height, 1, 0, kArgb, kPoolSystemMemory, &into), kGraphicsOk);
        Keep(into);
        GraphicsSurface* destination = nullptr;
        EXPECT_EQ(into->GetSurfaceLevel(0, 0, &destination), kGraphicsOk);
        EXPECT_EQ(device->GetRenderTargetData(target, destination), kGraphicsOk);
        destination->Release();
        std::vector<uint32_t> out(size_t(width) * height);
        for (uint32_t row = 0; row < height; ++row)
            std::memcpy(&out[size_t(row) * width], into->LevelData(0, 0) + size_t(row) * into->RowPitch(0), width * 4);
        if (const char* folder = std::getenv("DOV_TEST_DUMP"))
            png_encoder::WritePngFile((std::string(folder) + "/" + name + ".png").c_str(), out.data(), width, height,
                                      width, true, nullptr);
        return out;
    }

    platform::GraphicsBackend* attached = nullptr;
    platform::gl::GlBackend* backend = nullptr;
    platform::gl::GlCounters before;
    platform::GraphicsSystem* system = nullptr;
    platform::GraphicsDevice* device = nullptr;
    platform::GraphicsVertexDeclaration* declaration = nullptr;
    std::vector<platform::GraphicsObject*> made;
};
} // namespace gl_test
