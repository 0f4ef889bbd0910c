#pragma once
// Test support: a graphics device over the program's OpenGL backend (gl_test_context.h) for
// drawing the game's own programs and reading their pixels back. The fixture attaches the backend
// for the test, makes a 64 x 64 device with the derived fixture's vertex layout, and at the end
// puts back what was attached and checks that GL reported no error, no program failed to
// translate and no draw was skipped. With DOV_TEST_DUMP=FOLDER, ReadArgb also writes what it read
// there as a PNG for a reviewer to look at.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gl/gl_backend.h"
#include "platform/gl/gl_test_context.h"
#include "platform/graphics_backend.h"
#include "platform/shader_assembler.h"
#include "platform/shader_tokens.h"
#include "platform/software_graphics.h"
#include "render/image/png_encoder.h"

namespace gl_test
{
class GlProgramTest : public ::testing::Test
{
protected:
    static constexpr uint32_t kArgb = 21;
    static constexpr uint32_t kStrip = 5;

    // The vertex layout the fixture's draws use, ended by the end element.
    virtual std::vector<platform::GraphicsVertexElement> Layout() const = 0;

    void SetUp() override
    {
        using namespace platform;
        std::string why;
        backend = SharedBackend(&why);
        ASSERT_NE(backend, nullptr) << why;
        attached = AttachedGraphicsBackend();
        before = backend->Counters();
        ResetSoftwareGraphicsConfig();
        AttachGraphicsBackend(backend);
        system = CreateGraphicsSystem(kSdkVersion);
        ASSERT_NE(system, nullptr);
        GraphicsPresentParameters pp{};
        pp.backBufferWidth = 64;
        pp.backBufferHeight = 64;
        pp.backBufferFormat = kArgb;
        pp.backBufferCount = 1;
        pp.windowed = 1;
        ASSERT_EQ(system->CreateDevice(0, 1, nullptr, kCreateHardwareVertexProcessing, &pp, &device), kGraphicsOk);
        const std::vector<GraphicsVertexElement> elements = Layout();
        ASSERT_EQ(device->CreateVertexDeclaration(elements.data(), &declaration), kGraphicsOk);
        device->SetVertexDeclaration(declaration);
        device->SetRenderState(7, 0);
        device->SetRenderState(22, 1);
        device->SetRenderState(168, 0xF);
    }

    void TearDown() override
    {
        if (backend == nullptr)
            return;
        for (platform::GraphicsObject* o : made)
            o->Release();
        if (declaration != nullptr)
            declaration->Release();
        if (device != nullptr)
            device->Release();
        if (system != nullptr)
            system->Release();
        // A shadow run's backend stays under the tests that follow.
        platform::AttachGraphicsBackend(attached);
        platform::ResetSoftwareGraphicsConfig();
        EXPECT_EQ(backend->Counters().glErrors, before.glErrors);
        EXPECT_EQ(backend->Counters().glslFailures, before.glslFailures);
        EXPECT_EQ(backend->Counters().skippedDraws, before.skippedDraws);
    }

    template <class T> T* Keep(T* object)
    {
        made.push_back(object);
        return object;
    }

    // The program assembled from its text, or null (with a failure) when it does not assemble.
    platform::GraphicsShader* Program(const char* source)
    {
        std::vector<uint32_t> words;
        platform::shader::AssemblyError error;
        EXPECT_TRUE(platform::shader::AssembleShader(source, &words, &error))
            << platform::shader::FormatAssemblyError(error);
        return ProgramFromWords(words);
    }

    // The program of the tokens (a pixel or a vertex program by its version word), kept; null
    // when there are none.
    platform::GraphicsShader* ProgramFromWords(const std::vector<uint32_t>& words)
    {
        platform::GraphicsShader* s = nullptr;
        if (words.empty())
            return nullptr;
        if (words[0] == platform::shader::kPixelVersion3)
            EXPECT_EQ(device->CreatePixelShader(words.data(), uint32_t(words.size() * 4), &s), platform::kGraphicsOk);
        else
            EXPECT_EQ(device->CreateVertexShader(words.data(), uint32_t(words.size() * 4), &s), platform::kGraphicsOk);
        return s != nullptr ? Keep(s) : nullptr;
    }

    // A managed texture of one level whose texel (x, y) is texel(x, y), one Texel each.
    template <class Texel, class Fill>
    platform::GraphicsTexture* Texture(uint32_t width, uint32_t height, uint32_t format, const Fill& texel)
    {
        platform::GraphicsTexture* t = nullptr;
        EXPECT_EQ(device->CreateTexture(width, height, 1, 0, format, platform::kPoolManaged, &t), platform::kGraphicsOk);
        Keep(t);
        platform::GraphicsLockedRect rect{};
        EXPECT_EQ(t->LockRect(0, 0, &rect, 0), platform::kGraphicsOk);
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x)
            {
                const Texel v = texel(x, y);
                std::memcpy(static_cast<uint8_t*>(rect.bits) + size_t(y) * rect.pitch + x * sizeof(Texel), &v,
                            sizeof(Texel));
            }
        EXPECT_EQ(t->UnlockRect(0, 0), platform::kGraphicsOk);
        return t;
    }

    // The texture on the stage, clamped on every axis, with the filter for both directions.
    void Sample(uint32_t stage, platform::GraphicsTexture* texture, uint32_t filter)
    {
        device->SetTexture(stage, texture);
        for (uint32_t s : {1u, 2u, 3u})
            device->SetSamplerState(stage, s, 3);
        device->SetSamplerState(stage, 5, filter);
        device->SetSamplerState(stage, 6, filter);
        device->SetSamplerState(stage, 7, 0);
    }

    // A render-target texture of the format, bound as target 0 with its whole viewport, cleared
    // to opaque black.
    platform::GraphicsSurface* Target(uint32_t width, uint32_t height, uint32_t format = kArgb)
    {
        platform::GraphicsTexture* t = nullptr;
        EXPECT_EQ(device->CreateTexture(width, height, 1, platform::kUsageRenderTarget, format, platform::kPoolDefault, &t),
                  platform::kGraphicsOk);
        Keep(t);
        platform::GraphicsSurface* level = nullptr;
        EXPECT_EQ(t->GetSurfaceLevel(0, 0, &level), platform::kGraphicsOk);
        Keep(level);
        device->SetRenderTarget(0, level);
        device->SetViewport({0, 0, width, height, 0.0f, 1.0f});
        EXPECT_EQ(device->Clear(0, nullptr, 1, 0xFF000000u, 1.0f, 0), platform::kGraphicsOk);
        return level;
    }

    // The target's pixels, row after row, as texels of the type.
    template <class Texel>
    std::vector<Texel> ReadTexels(platform::GraphicsSurface* target, uint32_t width, uint32_t height, uint32_t format)
    {
        platform::GraphicsTexture* into = nullptr;
        EXPECT_EQ(device->CreateTexture(width, height, 1, 0, format, platform::kPoolSystemMemory, &into),
                  platform::kGraphicsOk);
        Keep(into);
        platform::GraphicsSurface* destination = nullptr;
        EXPECT_EQ(into->GetSurfaceLevel(0, 0, &destination), platform::kGraphicsOk);
        EXPECT_EQ(device->GetRenderTargetData(target, destination), platform::kGraphicsOk);
        destination->Release();
        std::vector<Texel> out(size_t(width) * height);
        for (uint32_t row = 0; row < height; ++row)
            std::memcpy(&out[size_t(row) * width], into->LevelData(0, 0) + size_t(row) * into->RowPitch(0),
                        width * sizeof(Texel));
        return out;
    }

    // An 8-bit target's pixels as A8R8G8B8 words, also written to DOV_TEST_DUMP as NAME.png.
    std::vector<uint32_t> ReadArgb(platform::GraphicsSurface* target, uint32_t width, uint32_t height, const char* name)
    {
        std::vector<uint32_t> out = ReadTexels<uint32_t>(target, width, height, kArgb);
        if (const char* folder = std::getenv("DOV_TEST_DUMP"))
            png_encoder::WritePngFile((std::string(folder) + "/" + name + ".png").c_str(), out.data(), width, height,
                                      width, true, nullptr);
        return out;
    }

    // A strip of four vertices of the type, drawn from a managed buffer.
    template <class Vertex> void DrawStrip(const Vertex (&strip)[4])
    {
        platform::GraphicsBuffer* vb = nullptr;
        ASSERT_EQ(device->CreateVertexBuffer(uint32_t(sizeof strip), platform::kUsageWriteOnly, 0,
                                             platform::kPoolManaged, &vb),
                  platform::kGraphicsOk);
        Keep(vb);
        void* bits = nullptr;
        ASSERT_EQ(vb->Lock(0, 0, &bits, 0), platform::kGraphicsOk);
        std::memcpy(bits, strip, sizeof strip);
        ASSERT_EQ(vb->Unlock(), platform::kGraphicsOk);
        device->SetStreamSource(0, vb, 0, sizeof(Vertex));
        ASSERT_EQ(device->DrawPrimitive(kStrip, 0, 2), platform::kGraphicsOk);
    }

    // A triangle list of `vertexCount` vertices `stride` bytes apart and `indexCount` 16-bit
    // indexes, drawn from managed buffers.
    void DrawIndexedList(const void* vertices, uint32_t vertexCount, uint32_t stride, const uint16_t* indices,
                         uint32_t indexCount)
    {
        platform::GraphicsBuffer* vb = nullptr;
        platform::GraphicsBuffer* ib = nullptr;
        const uint32_t vbytes = vertexCount * stride, ibytes = indexCount * 2;
        ASSERT_EQ(device->CreateVertexBuffer(vbytes, platform::kUsageWriteOnly, 0, platform::kPoolManaged, &vb),
                  platform::kGraphicsOk);
        Keep(vb);
        ASSERT_EQ(device->CreateIndexBuffer(ibytes, platform::kUsageWriteOnly, 101, platform::kPoolManaged, &ib),
                  platform::kGraphicsOk);
        Keep(ib);
        void* bits = nullptr;
        ASSERT_EQ(vb->Lock(0, 0, &bits, 0), platform::kGraphicsOk);
        std::memcpy(bits, vertices, vbytes);
        ASSERT_EQ(vb->Unlock(), platform::kGraphicsOk);
        ASSERT_EQ(ib->Lock(0, 0, &bits, 0), platform::kGraphicsOk);
        std::memcpy(bits, indices, ibytes);
        ASSERT_EQ(ib->Unlock(), platform::kGraphicsOk);
        device->SetStreamSource(0, vb, 0, stride);
        device->SetIndices(ib);
        ASSERT_EQ(device->DrawIndexedPrimitive(4, 0, 0, vertexCount, 0, indexCount / 3), platform::kGraphicsOk);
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
