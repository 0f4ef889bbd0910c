/*
 * Checks the stream cache, the binds, the depth-stencil block, target binding and the clears by
 * comparing the calls that reached the device with the exact list expected. Mark starts a new
 * stretch of the call log and Since returns what came after it, so setup calls must be followed by
 * Mark to stay out of a comparison. Each logged call is a string of the function name and its
 * arguments, which makes both the order and the values part of the test.
 */
#include "render/device/device_state.h"

#include "render/device/device_errors.h"
#include "render/device/device_test_support.h"

namespace
{
// Gives each test four vertex buffers with device objects and room for one descriptor. The stream
// state is a global of the process, so it is reset at both ends; otherwise pending bits and
// pointers to this fixture's buffers would reach the next test.
class StreamTest : public DeviceTest
{
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        GetDeviceStreamState() = DeviceStreamState{};
        for (VertexBuffer& b : buffers)
            VertexBuffer::Create(&b, VertexBufferDescription{1, 1024});
        Mark();
    }
    void TearDown() override
    {
        // The buffers and the descriptor go before the base class tears down, and the stream table
        // that may point at them is emptied before they are destroyed with the fixture.
        for (VertexBuffer& b : buffers)
            b.Release();
        // Runs for every test of the fixture, including those that never built a descriptor and
        // leave the memory zeroed.
        VertexDescriptor::Release(Descriptor());
        GetDeviceStreamState() = DeviceStreamState{};
        DeviceTest::TearDown();
    }
    // A descriptor with a FLOAT3 on stream 0 (stride 16) and a per-instance FLOAT4 on stream 1.
    VertexDescriptor* MakeDescriptor()
    {
        // All sixteen entries are first set to the unused type, so only the two filled in below
        // describe data.
        VertexElement in[16];
        for (VertexElement& e : in)
            e = VertexElement{0, 0, 0, kDeclTypeUnused, 0, 255, 255, 0, 0};
        // The second value is the stride, seen again as the last argument of SetStreamSource. The
        // final value is the stream class; the 2 on the next element is what marks stream 1 as
        // per-instance.
        in[0] = VertexElement{0, 16, 0, 2, 0, 255, 255, 1, 0};
        in[1] = VertexElement{1, 32, 0, 3, 0, 255, 255, 7, 2};
        VertexDescriptor* d = VertexDescriptor::Create(memory, in);
        Mark();
        return d;
    }
    // The descriptor is built inside the fixture's own memory, so its address is that of the
    // array. Valid only after MakeDescriptor.
    VertexDescriptor* Descriptor() { return reinterpret_cast<VertexDescriptor*>(memory); }
    std::string L(int i) { return Label(buffers[i].buffer.Get()); }

    VertexBuffer buffers[4];
    alignas(16) uint8_t memory[64] = {};
};
} // namespace

TEST_F(StreamTest, OnlyPendingStreamsReachTheDeviceAndTheLastRecordWins)
{
    FlushStreamSources(0, 0);
    EXPECT_TRUE(Since().empty());

    // No descriptor is bound here, so the stride is written by hand.
    GetDeviceStreamState().streamStride[2] = 12;
    SetStreamSourceDeferred(&buffers[0], 2, 0);
    SetStreamSourceDeferred(&buffers[1], 2, 48);
    EXPECT_TRUE(Since().empty()); // recording reaches nothing
    FlushStreamSources(0, 0);
    EXPECT_EQ(Since(), (Calls{"SetStreamSourceFreq 2 1", "SetStreamSource 2 " + L(1) + " 48 12"}));
    Mark();
    // A second flush with nothing newly recorded must stay silent, which shows that the first one
    // cleared the pending bits.
    FlushStreamSources(0, 0);
    EXPECT_TRUE(Since().empty());

    // An empty stream gets no frequency call, even in an instanced flush.
    SetStreamSourceDeferred(nullptr, 5, 0);
    FlushStreamSources(3, 0);
    EXPECT_EQ(Since(), Calls{"SetStreamSource 5 null 0 0"});
}

TEST_F(StreamTest, ABoundDescriptorRebindsItsStreamsAndPendingOnesBesides)
{
    SetStreamSourceDeferred(&buffers[0], 0, 0);
    SetStreamSourceDeferred(&buffers[1], 1, 64);
    SetStreamSourceDeferred(&buffers[3], 3, 0);
    FlushStreamSources(0, 0);
    // MakeDescriptor marks the log before Apply runs, so the calls of the flush above drop out and
    // only the declaration is left to see.
    MakeDescriptor()->Apply();
    EXPECT_EQ(Since(), Calls{"SetVertexDeclaration " + Label(Descriptor()->declaration.Get())});
    EXPECT_EQ(GetGraphicsStateCache().currentVertexDescriptor, Descriptor());
    EXPECT_EQ(GetDeviceStreamState().streamCount, 2);
    EXPECT_EQ(GetDeviceStreamState().instanceStreams, 2u);
    Mark();
    SetStreamSourceDeferred(&buffers[2], 3, 0);
    // Only stream 3 was recorded again, yet 0 and 1 are sent too, now with the strides 16 and 32.
    // Stream 3 lies outside the descriptor, so its stride is still 0.
    FlushStreamSources(0, 0);
    EXPECT_EQ(Since(), (Calls{"SetStreamSourceFreq 0 1", "SetStreamSource 0 " + L(0) + " 0 16",
                              "SetStreamSourceFreq 1 1", "SetStreamSource 1 " + L(1) + " 64 32",
                              "SetStreamSourceFreq 3 1", "SetStreamSource 3 " + L(2) + " 0 0"}));
}

TEST_F(StreamTest, AnInstancedFlushSetsFrequenciesAndAdvancesInstanceStreams)
{
    MakeDescriptor()->Apply();
    SetStreamSourceDeferred(&buffers[0], 0, 0);
    SetStreamSourceDeferred(&buffers[1], 1, 64);
    Mark();
    // In decimal, 1073741834 is 0x40000000 + 10 and 2147483649 is 0x80000000 + 1. Only the
    // per-instance stream moves its offset; stream 0 stays at 0.
    FlushStreamSources(10, 4);
    EXPECT_EQ(Since(), (Calls{"SetStreamSourceFreq 0 1073741834", "SetStreamSource 0 " + L(0) + " 0 16",
                              "SetStreamSourceFreq 1 2147483649", "SetStreamSource 1 " + L(1) + " 192 32"}));
    EXPECT_EQ(Device().streams[0].frequency, 0x4000000Au);
    EXPECT_EQ(Device().streams[1].frequency, 0x80000001u);
    EXPECT_EQ(GetDeviceStreamState().pendingStreams, 0u);
    EXPECT_EQ(GetDeviceStreamState().descriptorChanged, 0);
}

TEST_F(StreamTest, StreamsPastTheTablesAreRefused)
{
    const DeviceStreamState before = GetDeviceStreamState();
    const uint32_t failures = DeviceFailureCount();
    // 8 is the first number past the tables. 31 would still be a valid shift and could set a
    // pending bit unnoticed, so the unchanged mask is checked as well.
    for (uint32_t stream : {8u, 31u, 0xFFFFFFFFu})
        SetStreamSourceDeferred(&buffers[0], stream, 0);
    EXPECT_EQ(DeviceFailureCount(), failures + 3);
    EXPECT_EQ(GetDeviceStreamState().pendingStreams, before.pendingStreams);
    FlushStreamSources(0, 0);
    EXPECT_TRUE(Since().empty());
    // 7 is the last stream accepted, and 1 << 7 is 0x80.
    SetStreamSourceDeferred(&buffers[0], 7, 0);
    EXPECT_EQ(GetDeviceStreamState().pendingStreams, 0x80u);
}

TEST_F(StreamTest, ARecordWithoutADeviceBufferIsRefused)
{
    // This record exists but has no device buffer, which is refused, while the null record below
    // is accepted as an empty stream.
    VertexBuffer empty{};
    const uint32_t failures = DeviceFailureCount();
    EXPECT_FALSE(SetStreamSourceDeferred(&empty, 0, 0));
    EXPECT_EQ(GetDeviceStreamState().pendingStreams, 0u);
    EXPECT_EQ(DeviceFailureCount(), failures + 1);
    EXPECT_TRUE(SetStreamSourceDeferred(nullptr, 0, 0));
    EXPECT_TRUE(SetStreamSourceDeferred(&buffers[0], 1, 0));
    EXPECT_TRUE(Since().empty());
}

// Nothing was bound beforehand: the eight calls are made without looking at the recorded state.
TEST_F(StreamTest, ClearStreamSourcesEmptiesAllEight)
{
    ClearStreamSources();
    Calls expected;
    for (int i = 0; i < 8; ++i)
        expected.push_back("SetStreamSource " + std::to_string(i) + " null 0 0");
    EXPECT_EQ(Since(), expected);
}

TEST(ClearColourTest, ChannelsTruncateToEightBits)
{
    EXPECT_EQ(PackClearColour({1, 0, 0, 1}), 0xFFFF0000u);
    EXPECT_EQ(PackClearColour({0.5f, 0.5f, 0.5f, 0.5f}), 0x7F7F7F7Fu);
    EXPECT_EQ(PackClearColour({0, 1, 0, 0}), 0x0000FF00u);
    // 0.999 * 255 is about 254.7, which truncates to 254 (0xFE) instead of rounding up to 255.
    EXPECT_EQ(PackClearColour({0, 0, 0.999f, 0}), 0x000000FEu);
    EXPECT_EQ(PackClearColour({2.0f, 0, 0, 0}), 0x00FE0000u); // 510 masked
    EXPECT_EQ(PackClearColour({1e30f, 0, 0, 0}), 0u);         // out of range packs as 0
}

TEST_F(DeviceTest, ClearsAndTheirFlags)
{
    ClearRenderTarget({1, 0, 0, 1});
    // The arguments in the log are count, flags, colour, depth and stencil. The flag 2 passed here
    // arrives as 3 because the colour bit is added, whereas the 6 of the next call arrives
    // unchanged.
    ClearTargets({0, 0, 0, 1}, ClearDescription{2, 0.5f, 3});
    ClearDepthStencil(ClearDescription{6, 1.0f, 255});
    EXPECT_EQ(Since(), (Calls{"Clear 0 1 0xFFFF0000 1 0", "Clear 0 3 0xFF000000 0.5 3",
                              "Clear 0 6 0x00000000 1 255"}));
}

TEST_F(DeviceTest, DepthStencilStateAllInOrderWithTheReference)
{
    DepthStencilState s{};
    // Treats the block as sixteen 32-bit words holding 100 to 115, so each expected value tells
    // which word it came from. A reordered field would show up here. 109 is never sent, and the
    // reference state gets the argument 77 instead.
    uint32_t* w = reinterpret_cast<uint32_t*>(&s);
    for (uint32_t i = 0; i < 16; ++i)
        w[i] = 100 + i;
    ApplyDepthStencilStateAll(&s, 77);
    EXPECT_EQ(Since(), (Calls{"SetRenderState 7 112", "SetRenderState 14 113", "SetRenderState 23 100",
                              "SetRenderState 52 114", "SetRenderState 185 115", "SetRenderState 56 104",
                              "SetRenderState 53 101", "SetRenderState 54 102", "SetRenderState 55 103",
                              "SetRenderState 189 108", "SetRenderState 186 105", "SetRenderState 187 106",
                              "SetRenderState 188 107", "SetRenderState 57 77", "SetRenderState 58 110",
                              "SetRenderState 59 111"}));
    Mark();
    // The static entry point must send the same sixteen states, with its own reference.
    DepthStencilState::ApplyWithReference(&s, 5);
    EXPECT_EQ(Since().size(), 16u);
    EXPECT_EQ(Device().renderStates[57], 5u);
}

namespace
{
RenderTarget g_colour0, g_colour1, g_depth;

class RenderTargetBindTest : public DeviceTest
{
protected:
    // The target count has to be in the configuration before the device is created, so the base
    // class is told not to create one and Bind does it.
    RenderTargetBindTest() { createDevice = false; }
    void Bind(uint32_t simultaneous, uint32_t srgbFlags)
    {
        Config().caps.numSimultaneousRenderTargets = simultaneous;
        ASSERT_TRUE(InitDeviceLayer());
        ASSERT_TRUE(CreateDevice(&settings));
        g_colour0 = RenderTarget{};
        g_colour0.surface = Device().BackBuffer();
        g_colour0.flags = srgbFlags;
        g_colour1 = RenderTarget{};
        g_colour1.surface = Device().BackBuffer();
        g_depth = RenderTarget{};
        g_depth.surface = Device().AutoDepthStencil();
        SurfaceSet set{};
        // Slot 1 stays empty between two filled ones, so a test can see both a null binding and a
        // target that lies past the device's limit.
        set.colour[0] = &g_colour0;
        set.colour[2] = &g_colour1;
        set.depth = &g_depth;
        set.marker = 1;
        Mark();
        ApplyRenderTargets(&set);
    }
};
} // namespace

TEST_F(RenderTargetBindTest, AsManyTargetsAsTheDeviceTakes)
{
    // With one target supported, the target in slot 2 is dropped without a call or an error. The
    // flag value 32 is what turns state 194 on.
    Bind(1, 32);
    const std::string back = Label(Device().BackBuffer()), depth = Label(Device().AutoDepthStencil());
    EXPECT_EQ(Since(), (Calls{"SetRenderTarget 0 " + back, "SetDepthStencilSurface " + depth,
                              "SetRenderState 194 1"}));
    // Bind initialises the layer and creates a device each time, so the first device is shut down
    // before the limit changes to 4.
    ShutdownDevice();
    Bind(4, 0);
    EXPECT_EQ(Since(), (Calls{"SetRenderTarget 0 " + Label(Device().BackBuffer()), "SetRenderTarget 1 null",
                              "SetRenderTarget 2 " + Label(Device().BackBuffer()), "SetRenderTarget 3 null",
                              "SetDepthStencilSurface " + Label(Device().AutoDepthStencil()),
                              "SetRenderState 194 0"}));
}

TEST_F(RenderTargetBindTest, ATargetWithoutASurfaceBindsNothing)
{
    Bind(4, 0);
    static RenderTarget empty;
    empty = RenderTarget{};
    SurfaceSet set{};
    set.colour[0] = &g_colour0;
    set.depth = &empty;
    Mark();
    const uint32_t failures = DeviceFailureCount();
    EXPECT_FALSE(SetRenderTargets(&set));
    // The first refusal came from the depth target; this one comes from a colour slot below the
    // limit. Both must be logged and neither may reach the device, although slot 0 is valid each
    // time.
    set.depth = nullptr;
    set.colour[1] = &empty;
    EXPECT_FALSE(SetRenderTargets(&set));
    EXPECT_TRUE(Since().empty());
    EXPECT_EQ(DeviceFailureCount(), failures + 2);
    set.colour[1] = nullptr;
    EXPECT_TRUE(SetRenderTargets(&set));
}

TEST_F(DeviceTest, TheImmediateBinds)
{
    const uint32_t tokens[] = {0xFFFE0300u, 0x0000FFFFu};
    platform::GraphicsShader* shader = nullptr;
    ASSERT_EQ(Device().CreateVertexShader(tokens, sizeof tokens, &shader), kDeviceOk);
    ShaderProgram program{};
    program.shader = shader;
    KoRaster raster{};
    KoRaster::Initialize(&raster, RasterCreationDesc{0, 0, 4, 4, 0, 1, 1, 0, 21});
    IndexBuffer indices{};
    ASSERT_NE(IndexBuffer::Create(&indices, IndexBufferDescription{0, 16, 6}), nullptr);
    Mark();
    BindVertexShader(&program);
    BindPixelShader(nullptr);
    EXPECT_TRUE(BindTexture(&raster, 3));
    EXPECT_TRUE(BindTexture(nullptr, 4));
    EXPECT_TRUE(BindIndexBuffer(&indices));
    EXPECT_EQ(Since(), (Calls{"SetVertexShader " + Label(shader), "SetPixelShader null",
                              "SetTexture 3 " + Label(raster.texture.Get()), "SetTexture 4 null",
                              "SetIndices " + Label(indices.buffer.Get())}));
    // An initialised but textureless raster is refused, in contrast to the null raster above,
    // which emptied stage 4.
    KoRaster empty{};
    Mark();
    EXPECT_FALSE(BindTexture(&empty, 0));
    EXPECT_TRUE(Since().empty());
    // The device objects are released in the test body, while the fixture's device still exists.
    program.ReleaseShader();
    raster.Release();
    indices.Release();
}
