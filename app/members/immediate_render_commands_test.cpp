/*
 * Drives the command interpreter and the screen-vertex drawing against a software graphics device
 * that records calls, locks and draws for the tests to inspect. A fixture creates the device, four
 * shader pairs and a vertex layout, then notes the position in the call log so that counts cover
 * only what the test caused. Most commands go through the textured handler, while other tests call
 * the pass or the ring directly. The state cache, the ring and the depth-stencil lock are globals,
 * so the fixture restores them and finally checks that no device object is left alive.
 */
#include "app/members/immediate_render_commands.h"
#include "app/members/screen_vertices.h"

#include <cstring>

#include "platform/software_graphics.h"

#include <gtest/gtest.h>

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace
{
const uint32_t kVertexTokens[] = {0xFFFE0300u, 0x0000FFFFu};
const uint32_t kPixelTokens[] = {0xFFFF0300u, 0x0000FFFFu};

class ImmediateCommandTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::ResetSoftwareGraphicsConfig();
        ASSERT_TRUE(InitDeviceLayer());
        PresentSettings present{};
        InitPresentSettings(&present, 4);
        ASSERT_TRUE(CreateDevice(&present));
        // The cache and the ring outlive a test, so both start from their defaults. A remembered
        // block or cursor from an earlier test would change the counts and offsets expected here.
        GetGraphicsStateCache() = GraphicsStateCache{};
        GetDynamicVertexRing() = DynamicVertexRing{};
        // Leaves variant at 0 and the context empty, so tests may draw or set a transform without
        // binding first.
        std::memset(&pass, 0, sizeof(pass));
        // Each variant gets its own shader objects, so comparing a pointer on the device tells
        // which variant is bound.
        for (int i = 0; i < 4; ++i)
        {
            vs[i] = ShaderProgram{};
            ps[i] = ShaderProgram{};
            platform::GraphicsShader* shader = nullptr;
            ASSERT_EQ(Device().CreateVertexShader(kVertexTokens, sizeof kVertexTokens, &shader), kDeviceOk);
            vs[i].shader = shader;
            ASSERT_EQ(Device().CreatePixelShader(kPixelTokens, sizeof kPixelTokens, &shader), kDeviceOk);
            ps[i].kind = 1;
            ps[i].shader = shader;
            pass.vertexShaders[i] = &vs[i];
            pass.pixelShaders[i] = &ps[i];
            // Float register 4 + i, four registers, of the vertex program.
            pass.transformConstants[i] = uint32_t(4 + i) | (2u << 8) | (0u << 16) | (4u << 24);
        }
        // The slots start as unused and two are then filled in: position at byte 0 and colour at
        // byte 12, as WriteColoured lays out its 16-byte vertex.
        VertexElement elements[16];
        for (VertexElement& e : elements)
            e = VertexElement{0, 0, 0, kDeclTypeUnused, 0, 255, 255, 0, 0};
        elements[0] = VertexElement{0, 16, 0, 2, 0, 255, 255, 1, 0};  // FLOAT3 position
        elements[1] = VertexElement{0, 16, 12, 4, 0, 255, 255, 4, 0}; // colour
        ASSERT_NE(VertexDescriptor::Create(descriptorMemory, elements), nullptr);
        pass.vertexDescriptor = Descriptor();
        // Taken last, so the calls made by the setup itself stay out of the counts.
        mark = platform::GraphicsCallLog().size();
    }
    void TearDown() override
    {
        // Shaders and the descriptor hold device objects, so they are released before the device
        // is shut down and before the live objects are counted.
        for (int i = 0; i < 4; ++i)
        {
            vs[i].ReleaseShader();
            ps[i].ReleaseShader();
        }
        VertexDescriptor::Release(Descriptor());
        ShutdownDevice();
        GetGraphicsStateCache() = GraphicsStateCache{};
        GetDynamicVertexRing() = DynamicVertexRing{};
        // Reset here as well as in the test that sets it, because a failed assertion could leave
        // that test early with the lock still on.
        DepthStencilLocked = 0;
        EXPECT_EQ(platform::LiveGraphicsObjects(), 0u);
        platform::ClearGraphicsCallLog();
    }

    static ImmediateCommand Command(uint32_t kind, uintptr_t first = 0, uintptr_t second = 0,
                                    uint32_t count = 0)
    {
        ImmediateCommand c;
        // Clears the whole union, so the larger scissor and matrix members are zero too. Tests for
        // those kinds fill them in afterwards, over the same bytes as args.
        std::memset(&c, 0, sizeof(c));
        c.kind = kind;
        c.args.first = first;
        c.args.second = second;
        c.args.count = count;
        return c;
    }
    template <class T> static uintptr_t Word(const T* p) { return reinterpret_cast<uintptr_t>(p); }
    // Uses the textured handler; tests of the coloured format call the other handler themselves.
    bool Run(const ImmediateCommand& c) { return textured.ExecuteImmediateCommand(c, pass); }
    platform::GraphicsDevice& Device() { return *GetGraphicsDevice(); }
    VertexDescriptor* Descriptor() { return reinterpret_cast<VertexDescriptor*>(descriptorMemory); }
    static platform::GraphicsBuffer& Ring(uint32_t i) { return *GetDynamicVertexBuffer(i)->buffer; }
    // Device calls of this name since the fixture was set up (or since the last Mark()).
    size_t Calls(const char* name) const { return platform::GraphicsCallsSince(mark, {name}).size(); }
    void Mark() { mark = platform::GraphicsCallLog().size(); }
    int32_t Draw(uint32_t type, uint32_t count, bool isTextured = false)
    {
        // Zeroed vertices, static because of their size. There are more than the largest drawable
        // count, so a call with one vertex too many still has a source that long and is refused
        // for its count alone.
        static ImmediateSourceVertex vertices[DynamicVertexRing::kMaxColouredVertices + 2];
        return pass.DrawPrimitives(type, vertices, count, isTextured);
    }

    ShaderProgram vs[4], ps[4];
    alignas(16) uint8_t descriptorMemory[48];
    ImmediateShaderPass pass;
    TexturedCommandHandler textured;
    ColouredCommandHandler coloured;
    size_t mark = 0;
};

// Targets a surface set points at live in static data (32-bit fields).
RenderTarget g_target;
} // namespace

TEST_F(ImmediateCommandTest, UnhandledKindsTouchNothing)
{
    // 13 and 16 lie on either side of the handled kinds 14 and 15, and the last value is the
    // largest a kind can hold.
    for (uint32_t kind : {9u, 11u, 12u, 13u, 16u, 100u, 0xFFFFFFFFu})
    {
        // The arguments 1 and 2 are not usable addresses, so a branch that read through them would
        // not go unnoticed.
        EXPECT_FALSE(Run(Command(kind, 1, 2, 3))) << kind;
        EXPECT_FALSE(coloured.ExecuteImmediateCommand(Command(kind), pass)) << kind;
    }
    EXPECT_EQ(Device().drawCount, 0u);
    EXPECT_EQ(platform::GraphicsCallsSince(mark).size(), 0u);
    EXPECT_EQ(CurrentImmediatePassContext(), nullptr);
}

TEST_F(ImmediateCommandTest, BindMakesThePassCurrentAndReachesTheDevice)
{
    const BlendState blend{};
    // Puts a block into the cache first, so that the null found after the bind shows a real clear.
    // The variant of 3 below serves the same purpose for the return to 0.
    SetBlendStateCached(&blend);
    pass.variant = 3;
    EXPECT_TRUE(Run(Command(0)));
    EXPECT_EQ(CurrentImmediatePassContext(), &pass.context);
    EXPECT_EQ(pass.variant, 0);
    EXPECT_EQ(Device().vertexShader, vs[0].shader.Get());
    EXPECT_EQ(Device().pixelShader, ps[0].shader.Get());
    EXPECT_EQ(Device().declaration, Descriptor()->declaration.Get());
    EXPECT_EQ(GetGraphicsStateCache().currentBlend, nullptr); // the caches were cleared
    // A second bind reaches the device again: the reset forgot what was bound.
    EXPECT_TRUE(Run(Command(0)));
    // One call for each of the two binds. With the caches left as they were, the second bind would
    // add none.
    EXPECT_EQ(Calls("SetVertexShader"), 2u);
    EXPECT_EQ(Calls("SetPixelShader"), 2u);
    EXPECT_EQ(Calls("SetVertexDeclaration"), 2u);

    EXPECT_TRUE(Run(Command(1)));
    EXPECT_EQ(CurrentImmediatePassContext(), nullptr);
}

TEST_F(ImmediateCommandTest, SelectVariantLooksOnlyAtTheVertexShader)
{
    pass.Bind();
    // Binding has already set variant 0's vertex shader, so choosing variant 0 again is reported
    // as no change.
    EXPECT_FALSE(pass.SelectVariant(0));
    // Variant 2 shares variant 0's vertex shader but not its pixel shader: still refused.
    pass.vertexShaders[2] = &vs[0];
    EXPECT_FALSE(pass.SelectVariant(2));
    EXPECT_EQ(pass.variant, 0);
    EXPECT_EQ(Device().pixelShader, ps[0].shader.Get());

    EXPECT_TRUE(pass.SelectVariant(1));
    EXPECT_EQ(pass.variant, 1);
    EXPECT_EQ(Device().vertexShader, vs[1].shader.Get());
    EXPECT_EQ(Device().pixelShader, ps[1].shader.Get());
    // The same pixel shader as the current one is not bound again.
    pass.pixelShaders[3] = &ps[1];
    const size_t pixelSets = Calls("SetPixelShader");
    // Variant 3 has a vertex shader of its own and is accepted, while its pixel shader is the
    // bound one, so the number of pixel shader calls stays the same.
    EXPECT_TRUE(pass.SelectVariant(3));
    EXPECT_EQ(Calls("SetPixelShader"), pixelSets);

    // The valid indices are 0 to 3. Both refusals leave the variant at 3, the last one accepted.
    EXPECT_FALSE(pass.SelectVariant(4));
    EXPECT_FALSE(pass.SelectVariant(-1));
    EXPECT_EQ(pass.variant, 3);
}

TEST_F(ImmediateCommandTest, StateKindsGoThroughTheCaches)
{
    const BlendState blend{kBlendWordDisabled, {15, 15, 15, 15}, 0, 0, 0, 0, 8, 0, 1};
    DepthStencilState depth{};
    depth.zFunc = 4;
    depth.zEnable = 1;
    DepthStencilState other = depth;
    other.zFunc = 7; // differs in one state only
    const RasterizerState raster{3, 2, 0, 0, 0xFFFFFFFFu, 1, 1, 0, 0, 0, 1};
    KoRaster texture{};
    texture.flags = kRasterSrgb;
    platform::GraphicsTexture* deviceTexture = nullptr;
    ASSERT_EQ(Device().CreateTexture(4, 4, 1, 0, kFormatA8R8G8B8, 1, &deviceTexture), kDeviceOk);
    texture.texture = deviceTexture;
    const SamplerState sampler{3, 3, 3, 2, 2, 2, 0, 1, 0, 0, 0, 1};

    EXPECT_TRUE(Run(Command(3, Word(&blend))));
    EXPECT_EQ(Calls("SetRenderState"), 16u); // the first apply is full
    EXPECT_TRUE(Run(Command(3, Word(&blend))));
    // Still 16: playing the same block a second time sends nothing to the device.
    EXPECT_EQ(Calls("SetRenderState"), 16u);

    Mark();
    EXPECT_TRUE(Run(Command(6, Word(&raster))));
    EXPECT_TRUE(Run(Command(6, Word(&raster))));
    // Both runs are counted together, so the 8 calls come from the first run and the second adds
    // none.
    EXPECT_EQ(Calls("SetRenderState"), 8u);

    g_target = RenderTarget{};
    g_target.surface = Device().BackBuffer();
    SurfaceSet targets{};
    // Static storage is needed for the target itself, but the set that names it may be local as it
    // is used only during this test.
    targets.colour[0] = &g_target;
    targets.marker = 1;
    Mark();
    EXPECT_TRUE(Run(Command(7, Word(&targets))));
    EXPECT_TRUE(Run(Command(7, Word(&targets))));
    EXPECT_EQ(Device().renderTargets[0], Device().BackBuffer());
    // The set is played twice, yet the depth surface is set once: the repeat is filtered out.
    EXPECT_EQ(Calls("SetDepthStencilSurface"), 1u);

    Mark();
    EXPECT_TRUE(Run(Command(8, Word(&texture), Word(&sampler))));
    EXPECT_EQ(Device().textures[0], deviceTexture);
    EXPECT_EQ(Device().samplerStates[0][kSampAddressU], 3u);
    // The raster was given the sRGB flag above, and it shows up as a sampler state on the same
    // stage.
    EXPECT_EQ(Device().samplerStates[0][kSampSrgbTexture], 1u);
    EXPECT_TRUE(Run(Command(8, Word(&texture), Word(&sampler))));
    EXPECT_EQ(Calls("SetTexture"), 1u);

    Mark();
    EXPECT_TRUE(Run(Command(4, Word(&depth))));
    EXPECT_EQ(Device().renderStates[kRsZFunc], 4u);
    EXPECT_EQ(Calls("SetRenderState"), 16u);
    // An arbitrary non-zero id, planted so that the later check for 0 shows that the cached set
    // cleared it.
    GetGraphicsStateCache().lastDepthStencilId = 9;
    Mark();
    EXPECT_TRUE(Run(Command(4, Word(&other))));
    EXPECT_EQ(Device().renderStates[kRsZFunc], 7u);
    EXPECT_EQ(Calls("SetRenderState"), 1u); // a current block was known: only what differs
    EXPECT_EQ(GetGraphicsStateCache().lastDepthStencilId, 0u);
    // The raster owns a device texture, which has to go before the fixture counts live objects.
    texture.Release();
}

TEST_F(ImmediateCommandTest, DepthStencilLockBlocksKindFourButNotKindFive)
{
    DepthStencilState depth{};
    depth.zFunc = 4;
    DepthStencilLocked = 1;
    // The command counts as handled even though the lock keeps it from reaching the device or the
    // cache.
    EXPECT_TRUE(Run(Command(4, Word(&depth))));
    EXPECT_EQ(Calls("SetRenderState"), 0u);
    EXPECT_EQ(GetGraphicsStateCache().currentDepthStencil, nullptr);

    GetGraphicsStateCache().lastDepthStencilId = 9;
    EXPECT_TRUE(Run(Command(5, Word(&depth), 0x80)));
    EXPECT_EQ(Calls("SetRenderState"), 16u);
    // The reference is the command's second argument, which the block itself does not supply.
    EXPECT_EQ(Device().renderStates[kRsStencilRef], 0x80u);
    // Forgotten, so the next cached set applies.
    EXPECT_EQ(GetGraphicsStateCache().currentDepthStencil, nullptr);
    EXPECT_EQ(GetGraphicsStateCache().lastDepthStencilId, 0u);

    DepthStencilLocked = 0;
    Mark();
    EXPECT_TRUE(Run(Command(4, Word(&depth))));
    // The same block was just applied by kind 5, but that left no current block in the cache, so
    // there is nothing to compare with and all 16 states are sent.
    EXPECT_EQ(Calls("SetRenderState"), 16u); // in full
}

TEST_F(ImmediateCommandTest, ScissorIsXYPlusSize)
{
    struct Case
    {
        int32_t x, y, w, h;
    };
    // Covers a plain rectangle, an empty one whose edges coincide, and one with a negative origin:
    // -8 + 16 = 8 and -4 + 8 = 4.
    for (Case c : {Case{10, 20, 300, 400}, Case{5, 6, 0, 0}, Case{-8, -4, 16, 8}})
    {
        ImmediateCommand command = Command(10);
        command.scissor.x = c.x;
        command.scissor.y = c.y;
        command.scissor.width = c.w;
        command.scissor.height = c.h;
        EXPECT_TRUE(Run(command));
        EXPECT_EQ(Device().scissor.left, c.x);
        EXPECT_EQ(Device().scissor.top, c.y);
        EXPECT_EQ(Device().scissor.right, c.x + c.w);
        EXPECT_EQ(Device().scissor.bottom, c.y + c.h);
    }
}

TEST_F(ImmediateCommandTest, TransformsUploadToTheVariantsConstant)
{
    pass.Bind();
    ASSERT_TRUE(pass.SelectVariant(2));
    ImmediateCommand command = Command(14);
    // Writes the four rows as one run of sixteen floats. The values 1 to 16 all differ, so a
    // transposed or shifted upload would fail the byte comparison.
    for (int i = 0; i < 16; ++i)
        (&command.matrices.a.rows[0].x)[i] = float(i + 1);
    EXPECT_TRUE(Run(command));
    EXPECT_EQ(std::memcmp(&pass.transform, &command.matrices.a, 64), 0);
    // The fixture gives variant i register 4 + i, so variant 2 starts at 6 and its four rows fill
    // registers 6 to 9.
    EXPECT_EQ(std::memcmp(Device().vertexConstants[6], &command.matrices.a, 64), 0); // variant 2: register 6

    // A product: a translation by (1, 2, 3) then a scale by 2.
    ImmediateCommand product = Command(15);
    product.matrices.a = Matrix44{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 2, 3, 1}}};
    product.matrices.b = Matrix44{{{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {0, 0, 0, 1}}};
    EXPECT_TRUE(Run(product));
    const Vector4& row3 = pass.transform.rows[3];
    // The translation is doubled because a applies first: (1, 2, 3) becomes (2, 4, 6). With the
    // factors swapped it would stay (1, 2, 3).
    EXPECT_EQ(row3.x, 2.0f);
    EXPECT_EQ(row3.y, 4.0f);
    EXPECT_EQ(row3.z, 6.0f);
    EXPECT_EQ(row3.w, 1.0f);
    EXPECT_EQ(pass.transform.rows[0].x, 2.0f);
    // Register 9 holds row 3, and its component 1 is the doubled y of the translation.
    EXPECT_EQ(Device().vertexConstants[6 + 3][1], 4.0f);
}

TEST_F(ImmediateCommandTest, DrawWritesVerticesInTheDeviceFormat)
{
    ImmediateSourceVertex source[3] = {};
    for (int i = 0; i < 3; ++i)
    {
        // The positions differ per vertex, so a wrong stride shows. The w of 99 has no place in
        // the output, where the colour follows z directly.
        source[i].position = Vector4{float(i), float(i) + 0.5f, -1.0f, 99.0f};
        const uint8_t rgba[4] = {0x11, 0x22, 0x33, 0x44};
        std::memcpy(&source[i].colour, rgba, 4);
        source[i].u = 0.25f;
        source[i].v = 0.75f;
    }
    pass.Bind();
    EXPECT_TRUE(Run(Command(2, kTriangleList, Word(source), 3)));
    EXPECT_EQ(pass.context.primitiveType, uint32_t(kTriangleList));
    ASSERT_EQ(Device().drawCount, 1u);
    const platform::GraphicsDevice::DrawRecord& draw = Device().RecentDraw(0);
    EXPECT_EQ(draw.primitiveType, uint32_t(kTriangleList));
    // The ring was reset by the fixture, so three textured vertices take bytes 0 to 71 and the
    // draw starts at vertex 0.
    EXPECT_EQ(draw.start, 0u);
    EXPECT_EQ(draw.primitiveCount, 1u);
    EXPECT_EQ(draw.stream0, &Ring(0));

    const uint8_t* data = Ring(0).Data();
    float xyz[3], uv[2];
    // Byte 24 is where the second textured vertex starts, hence x = 1 and y = 1.5.
    std::memcpy(xyz, data + 24, 12);
    EXPECT_EQ(xyz[0], 1.0f);
    EXPECT_EQ(xyz[1], 1.5f);
    EXPECT_EQ(xyz[2], -1.0f);
    EXPECT_EQ(data[24 + 12], 0x33); // B, G, R, A
    EXPECT_EQ(data[24 + 13], 0x22);
    EXPECT_EQ(data[24 + 14], 0x11);
    EXPECT_EQ(data[24 + 15], 0x44);
    std::memcpy(uv, data + 24 + 16, 8);
    EXPECT_EQ(uv[0], 0.25f);
    EXPECT_EQ(uv[1], 0.75f);
    EXPECT_FALSE(Ring(0).IsLocked());

    // The coloured handler writes 16-byte vertices after the textured ones, rounded to its stride.
    EXPECT_TRUE(coloured.ExecuteImmediateCommand(Command(2, kLineStrip, Word(source), 3), pass));
    const platform::GraphicsDevice::DrawRecord& lines = Device().RecentDraw(0);
    // 72 / 16 is 4 with a remainder, so the next whole vertex is 5, at byte 5 · 16 = 80. The draw
    // gives its start in vertices, so the offset must be a multiple of the stride.
    EXPECT_EQ(lines.start, 72u / 16 + 1); // cursor 72 rounds up to 80: vertex 5
    EXPECT_EQ(lines.primitiveCount, 2u);
    // The first coloured vertex starts at byte 80, so its blue byte is at 92.
    EXPECT_EQ(data[80 + 12], 0x33);
}

TEST_F(ImmediateCommandTest, RingLocksAppendAndMoveOnWhenFull)
{
    DynamicVertexRing& ring = GetDynamicVertexRing();
    EXPECT_EQ(Draw(kTriangleList, 3), kDeviceOk);
    // Copied by value, because RecentLock(0) refers to the newest lock and later draws add more.
    const platform::GraphicsBuffer::LockRecord first = Ring(0).RecentLock(0);
    EXPECT_EQ(first.offset, 0u);
    // Three coloured vertices of 16 bytes. The first lock of a fresh ring already appends without
    // discarding.
    EXPECT_EQ(first.size, 48u);
    EXPECT_EQ(first.flags, kLockNoOverwrite);

    EXPECT_EQ(Draw(kTriangleList, 3, true), kDeviceOk); // cursor 48 is already a multiple of 24
    EXPECT_EQ(Ring(0).RecentLock(0).offset, 48u);
    // The offset in vertices of the new stride: 48 / 24 = 2.
    EXPECT_EQ(ring.startVertex, 2u);

    // Nearly a whole buffer does not fit behind what is there: the next buffer, discarded.
    EXPECT_EQ(Draw(kTriangleList, 32766), kDeviceOk);
    EXPECT_EQ(ring.bufferIndex, 1u);
    const platform::GraphicsBuffer::LockRecord moved = Ring(1).RecentLock(0);
    EXPECT_EQ(moved.offset, 0u);
    EXPECT_EQ(moved.flags, kLockDiscard);
    EXPECT_EQ(ring.startVertex, 0u);
    EXPECT_EQ(Device().RecentDraw(0).stream0, &Ring(1));

    // Placed by hand at the last buffer with 8 bytes left, too few for one 16-byte vertex.
    ring.bufferIndex = 3;
    ring.cursor = kDefaultDynamicBufferSize - 8;
    EXPECT_EQ(Draw(kPointList, 1), kDeviceOk);
    EXPECT_EQ(ring.bufferIndex, 0u); // wraps from 3 to 0
    EXPECT_EQ(Ring(0).RecentLock(0).flags, kLockDiscard);
}

// Lists accept a count of zero, and with it a null source, while strips and fans refuse it. The
// draw still reaches the device, with no primitives.
TEST_F(ImmediateCommandTest, CountZeroOfAListDrawsNothingButStillLocks)
{
    for (uint32_t type : {uint32_t(kPointList), uint32_t(kLineList), uint32_t(kTriangleList)})
    {
        // Read anew for each type, since the lock count keeps growing over the loop.
        const uint32_t locks = Ring(0).LockCount();
        EXPECT_TRUE(Run(Command(2, type, 0, 0)));
        EXPECT_EQ(Ring(0).LockCount(), locks + 1);
        EXPECT_EQ(Ring(0).RecentLock(0).size, 0u);
        EXPECT_EQ(Device().RecentDraw(0).primitiveCount, 0u);
    }
}

TEST_F(ImmediateCommandTest, PrimitiveCountsFollowTheTable)
{
    struct Case
    {
        uint32_t type, count, primitives;
    };
    // Lists divide and drop the leftover vertices: 5 / 2 = 2 lines, 7 / 3 = 2 triangles. A line
    // strip gives count - 1, a triangle strip or fan count - 2, so the smallest accepted strips
    // give 0. Type 0 counts like points.
    for (Case c : {Case{kPointList, 5, 5}, Case{kLineList, 5, 2}, Case{kLineStrip, 1, 0},
                   Case{kLineStrip, 4, 3}, Case{kTriangleList, 7, 2}, Case{kTriangleStrip, 2, 0},
                   Case{kTriangleStrip, 6, 4}, Case{kTriangleFan, 5, 3}, Case{0, 4, 4}})
    {
        EXPECT_EQ(Draw(c.type, c.count), kDeviceOk) << c.type;
        EXPECT_EQ(Device().RecentDraw(0).primitiveCount, c.primitives) << c.type << " " << c.count;
    }
}

TEST_F(ImmediateCommandTest, CountsThatCannotBeDrawnAreRefused)
{
    struct Case
    {
        uint32_t type, count;
        bool textured;
    };
    // The first three fall below their minimum: one vertex in a triangle strip would give 1 - 2,
    // which wraps to 4294967295. The next two exceed one buffer by a single vertex, and type 7
    // lies beyond the known types.
    for (Case c :
         {Case{kTriangleStrip, 1, false}, Case{kTriangleFan, 0, false}, Case{kLineStrip, 0, true},
          Case{kTriangleList, DynamicVertexRing::kMaxTexturedVertices + 1, true},
          Case{kTriangleList, DynamicVertexRing::kMaxColouredVertices + 1, false}, Case{7, 3, false}})
    {
        EXPECT_EQ(Draw(c.type, c.count, c.textured), kDeviceInvalidCall) << c.type << " " << c.count;
    }
    EXPECT_EQ(Device().drawCount, 0u);
    // The refusal comes before the lock, so no buffer space is used up.
    EXPECT_EQ(Ring(0).LockCount(), 0u);
    // The largest counts that fit one buffer are drawn.
    EXPECT_EQ(Draw(kPointList, DynamicVertexRing::kMaxTexturedVertices, true), kDeviceOk);
    EXPECT_EQ(Draw(kPointList, DynamicVertexRing::kMaxColouredVertices, false), kDeviceOk);
    // The second draw finds no room for a full load behind the first, so the ring moves to its
    // next buffer and both are drawn.
    EXPECT_EQ(Device().drawCount, 2u);
}

TEST_F(ImmediateCommandTest, AFailedLockDrawsNothingAndReturnsTheError)
{
    Ring(0).FailNextLocks(1);
    EXPECT_EQ(Draw(kTriangleList, 3), kDeviceInvalidCall);
    EXPECT_EQ(Device().drawCount, 0u);
    // A failed lock hands out no memory, so there is nothing to unlock.
    EXPECT_EQ(Ring(0).UnlockCount(), 0u);
    EXPECT_EQ(GetDynamicVertexRing().cursor, 0u); // nothing was reserved
    // The command is still handled; the next draw works.
    Ring(0).FailNextLocks(1);
    // True says that the kind was known, not that the draw succeeded. Callers who need the draw's
    // result must call DrawPrimitives themselves.
    EXPECT_TRUE(Run(Command(2, kTriangleList, 0, 0)));
    EXPECT_EQ(Draw(kTriangleList, 3), kDeviceOk);
    EXPECT_EQ(Device().drawCount, 1u);

    // Here the lock succeeds and the draw itself fails. The code matches that of a refusal, so it
    // does not show which step failed.
    Device().FailNextDraws(1);
    EXPECT_EQ(Draw(kTriangleList, 3), kDeviceInvalidCall); // the device's own result
}

TEST_F(ImmediateCommandTest, ScreenVerticesAreTwentyBytesWithColourAsRedGreenBlueAlpha)
{
    DynamicVertexRing& ring = GetDynamicVertexRing();
    // Position 21 rounds up to byte 40: vertex 2.
    ring.cursor = 21;
    ScreenVertex v[4];
    for (int i = 0; i < 4; ++i)
        v[i] = ScreenVertex{float(i), -float(i), 0x44112233u, 0.5f, 0.25f};
    ASSERT_EQ(DrawScreenVertices(kLineStrip, v, 3), kDeviceOk);
    const platform::GraphicsBuffer::LockRecord lock = Ring(0).RecentLock(0);
    EXPECT_EQ(lock.offset, 40u);
    // Three vertices of 20 bytes each.
    EXPECT_EQ(lock.size, 60u);
    EXPECT_EQ(lock.flags, kLockNoOverwrite);
    const platform::GraphicsDevice::DrawRecord& draw = Device().RecentDraw(0);
    EXPECT_EQ(draw.start, 2u);
    EXPECT_EQ(draw.primitiveType, uint32_t(kLineStrip));
    EXPECT_EQ(draw.primitiveCount, 2u);
    const uint8_t* at = Ring(0).Data() + 40 + 20; // the second vertex
    float xy[2], uv[2];
    std::memcpy(xy, at, 8);
    // The coordinates follow 8 bytes of position and 4 of colour.
    std::memcpy(uv, at + 12, 8);
    EXPECT_EQ(xy[0], 1.0f);
    EXPECT_EQ(xy[1], -1.0f);
    EXPECT_EQ(at[8], 0x11); // 0xAARRGGBB as R, G, B, A
    EXPECT_EQ(at[9], 0x22);
    EXPECT_EQ(at[10], 0x33);
    EXPECT_EQ(at[11], 0x44);
    EXPECT_EQ(uv[0], 0.5f);
    EXPECT_EQ(uv[1], 0.25f);
    EXPECT_FALSE(Ring(0).IsLocked());

    // Primitive counts by type for four vertices.
    const struct
    {
        uint32_t type, primitives;
    } counts[] = {{kPointList, 4}, {kLineList, 2}, {kLineStrip, 3}, {kTriangleStrip, 2}, {kTriangleFan, 2}};
    // Four vertices make 4 points, 4 / 2 = 2 separate lines, 4 - 1 = 3 joined lines, and 4 - 2 = 2
    // triangles as a strip or a fan.
    for (const auto& c : counts)
    {
        ASSERT_EQ(DrawScreenVertices(c.type, v, 4), kDeviceOk);
        EXPECT_EQ(Device().RecentDraw(0).primitiveCount, c.primitives) << c.type;
    }
}

TEST_F(ImmediateCommandTest, ScreenQuadFirstAfterDeviceStartDrawsWithTheScreenLayout)
{
    // Nothing has bound a layout since the device started: the quad brings its own.
    ASSERT_EQ(Device().declaration, nullptr);
    ScreenVertex v[4];
    for (int i = 0; i < 4; ++i)
        v[i] = ScreenVertex{float(i & 1) * 2 - 1, float(i >> 1) * 2 - 1, 0xFF808080u, float(i & 1), float(i >> 1)};
    ASSERT_EQ(DrawScreenVertices(kTriangleStrip, v, 4), kDeviceOk);
    ASSERT_NE(Device().declaration, nullptr);
    // Offsets 0, 8 and 12 split the 20-byte vertex into position, colour and texture coordinates.
    const struct
    {
        uint16_t stream, offset;
        uint8_t type, usage, usageIndex;
    } want[] = {{0, 0, 1, 0, 0}, {0, 8, 8, 10, 0}, {0, 12, 1, 5, 0}};
    const std::vector<platform::GraphicsVertexElement>& got = Device().declaration->Elements();
    // Must stop the test on a mismatch, because the loop below indexes the expected table by the
    // actual size.
    ASSERT_EQ(got.size(), std::size(want));
    for (size_t i = 0; i < got.size(); ++i)
    {
        EXPECT_EQ(got[i].stream, want[i].stream) << i;
        EXPECT_EQ(got[i].offset, want[i].offset) << i;
        EXPECT_EQ(got[i].type, want[i].type) << i;
        EXPECT_EQ(got[i].usage, want[i].usage) << i;
        EXPECT_EQ(got[i].usageIndex, want[i].usageIndex) << i;
    }
    EXPECT_EQ(Device().streams[0].stride, 20u);
    EXPECT_EQ(Device().RecentDraw(0).primitiveCount, 2u);

    // After a pass that left another layout (16-byte vertices) bound, the quad rebinds its own.
    pass.Bind();
    // The pass's second element sits at byte 12. Confirming that it is not 8 makes the check after
    // the quad show a real change of layout.
    ASSERT_NE(Device().declaration->Elements()[1].offset, 8u);
    ASSERT_EQ(DrawScreenVertices(kTriangleStrip, v, 4), kDeviceOk);
    EXPECT_EQ(Device().declaration->Elements()[1].offset, 8u);
    EXPECT_EQ(Device().streams[0].stride, 20u);
}

TEST_F(ImmediateCommandTest, ScreenVerticesWrapWithADiscardAndRefuseMoreThanOneBuffer)
{
    DynamicVertexRing& ring = GetDynamicVertexRing();
    // The allocation takes no primitive type, so it counts primitives by the one stored in the
    // ring: 3 vertices make 1 triangle.
    ring.primitiveType = kTriangleList;
    // Leaves 40 bytes, while three vertices need 60, so the ring has to move on.
    ring.cursor = kDefaultDynamicBufferSize - 40;
    ASSERT_NE(AllocateScreenVertices(3), nullptr);
    EXPECT_EQ(ring.bufferIndex, 1u);
    EXPECT_EQ(ring.startVertex, 0u);
    EXPECT_EQ(ring.primitiveCount, 1u);
    EXPECT_EQ(Ring(1).RecentLock(0).flags, kLockDiscard);
    EXPECT_EQ(ring.cursor, 60u);
    // A successful allocation leaves the buffer locked for the caller to fill. Without this unlock
    // the check below would find it still locked.
    Ring(1).Unlock();

    // A count that no buffer holds locks nothing and draws nothing.
    const uint32_t tooMany = kDefaultDynamicBufferSize / 20 + 1;
    EXPECT_EQ(AllocateScreenVertices(tooMany), nullptr);
    for (uint32_t i = 0; i < kDefaultDynamicBufferCount; ++i)
        EXPECT_FALSE(Ring(i).IsLocked()) << i;
    // A refused count must also leave the earlier position alone, so the next allocation continues
    // at byte 60.
    EXPECT_EQ(ring.cursor, 60u);
    static ScreenVertex many[kDefaultDynamicBufferSize / 20 + 1];
    const uint32_t draws = Device().drawCount;
    // Only success is ruled out, so the test does not depend on which error is returned.
    EXPECT_NE(DrawScreenVertices(kTriangleList, many, tooMany), kDeviceOk);
    EXPECT_EQ(Device().drawCount, draws);
}
