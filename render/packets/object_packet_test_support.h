/*
 * Extends the draw fixture with what object packet conversion needs: a one-slot object list, a
 * writing context over its command buffer, shared state blocks, geometry buffers and ready-made
 * materials, primitives and renderables. A test calls SetMatrices, then WriteObject to put a
 * packet in the object list, then Convert to turn that list into entries in the view lists.
 * Entries reads a view list back, and SortSlot puts it in key order for code that expects a sorted
 * array.
 */
#pragma once
#include <algorithm>
#include <vector>

#include "render/packets/draw_test_support.h"

// DrawTest with an object list set and a writer's context over it, drawable materials over a
// small vertex layout, primitives over frame geometry, and the helpers that write object packets
// and read back what a conversion made of them.
class ObjectPacketTest : public DrawTest
{
protected:
    // A compact box of half extent `half` (at most 2) about the local origin, no rotation.
    static void UnitBox(RenderPrimitive* p, float half = 1.0f)
    {
        auto* b = reinterpret_cast<uint8_t*>(p->compactBox);
        std::memset(b, 0, 16);
        // Scales 0 to 2 onto a byte, dropping the fraction: 1.0 gives 127 and 2.0 gives 255. A
        // larger half would not fit.
        const uint8_t e = uint8_t(half * 127.5f);
        b[8] = b[9] = b[10] = e;
        b[12] = 127;
    }

    void SetUp() override
    {
        // The base goes first because the lines below use its frame memory, arena and device.
        DrawTest::SetUp();
        objectBuffers = arena.Make<RenderPacketBuffer>(1);
        // The object list is given the same frame memory as the views, so packets and converted
        // entries draw on one budget.
        objects.Initialize(1, objectBuffers, nullptr, memory);
        context.Initialize(&objects.commands);
        layout = MakeDescriptor({VertexElement{0, 0, 0, 2, 0, 255, 255, 1, 0}});
        geometry = CreateGeometryBuffers(4096, 1024, &arena);
        ASSERT_NE(geometry, nullptr);
        blendA = MakeBlock<BlendState>();
        blendA->blend = 0x06250625u;
        blendB = MakeBlock<BlendState>();
        blendB->blend = 0x02250225u;
        // The two blend blocks differ in their blend word alone, so a test that swaps them changes
        // just that state.
        for (BlendState* b : {blendA, blendB})
        {
            for (uint32_t& m : b->writeMasks)
                m = 15;
            b->blendingEnabled = 1;
            b->alphaFunction = 8;
        }
        depth = MakeBlock<DepthStencilState>();
        depth->zFunc = 4;
        depth->zEnable = 1;
        raster = MakeBlock<RasterizerState>();
        raster->fillMode = 3;
        raster->cullMode = 2;
    }
    void TearDown() override
    {
        // The geometry buffers go before the base fixture, which shuts down the device.
        DestroyGeometryBuffers(geometry, &arena);
        DrawTest::TearDown();
    }
    // Works for state block types that have a marker member; the rest of the block stays zero
    // until the caller fills it.
    template <typename T> T* MakeBlock()
    {
        T* b = arena.Make<T>();
        b->marker = 1;
        return b;
    }
    MaterialState* MakeState(BlendState* blend, uint32_t id)
    {
        auto* s = arena.Make<MaterialState>();
        s->blend = blend;
        s->depthStencil = depth;
        s->rasterizer = raster;
        // The first id stands for the blend block and comes from the caller, so pass a different
        // id with a different block. Depth and rasterizer blocks are shared by all states made
        // here, hence their fixed id of 1.
        s->ids[0] = id;
        s->ids[1] = 1;
        s->ids[2] = 1;
        return s;
    }
    // A material whose technique 0 draws one pass reading world (id 0) at vertex register 0.
    Material* MakeDrawable(uint32_t sortWord, uint8_t flags = 0, BlendState* blend = nullptr,
                           uint32_t blendId = 1, ShaderProgram* vp = nullptr)
    {
        PassRecipe recipe;
        recipe.sortWord = sortWord;
        recipe.flags = flags;
        recipe.drawConstantIds = {kConstantWorld};
        // Register 0 in the low byte and 4 in the top byte, one register for each row of the world
        // matrix.
        recipe.drawRegisters = {0u | 4u << 24};
        recipe.state = MakeState(blend != nullptr ? blend : blendA, blendId);
        recipe.descriptor = layout;
        recipe.vertexProgram = vp;
        Shader* shader = MakeShader({MakePass(recipe)}, {{0, 0}}, layout);
        return MakeMaterial(shader, 0xABCD1234u);
    }
    RenderPrimitive* MakePrimitive(Material* material, uint32_t startIndex = 0, uint8_t skipMask = 0)
    {
        // Takes the space of two records, so zeroed memory follows the one that is returned.
        auto* p = arena.Make<RenderPrimitive>(2);
        UnitBox(p);
        p->primitiveType = kTriangleList;
        p->startIndex = startIndex;
        p->vertexCount = 4;
        p->primitiveCount = 2;
        p->material = material;
        p->streamCount = 1;
        p->skipMask = skipMask;
        p->indexBuffer = geometry->indexBuffer;
        p->streams[0] = geometry->vertexBuffer;
        return p;
    }
    Renderable* MakeRenderable(std::initializer_list<RenderPrimitive*> primitives, float cubeHalf = 1.0f)
    {
        auto* r = arena.Make<Renderable>();
        auto* table = arena.Make<uint32_t>(uint32_t(primitives.size()));
        uint32_t i = 0;
        for (RenderPrimitive* p : primitives)
            table[i++] = arena.Address(p);
        r->primitives = arena.Address(table);
        r->primitiveCount = uint16_t(primitives.size());
        // Just the fourth value is set; the first three stay zero from the arena.
        r->boundingCube[3] = cubeHalf;
        return r;
    }
    // World and view-projection reserved in the context, as a writer does before its packet.
    void SetMatrices(const KoMathVPU::Matrix44& world, const KoMathVPU::Matrix44& viewProjection)
    {
        *reinterpret_cast<KoMathVPU::Matrix44*>(context.constants.Reserve(kConstantWorld)) = world;
        *reinterpret_cast<KoMathVPU::Matrix44*>(context.constants.Reserve(kConstantViewProjection)) =
            viewProjection;
    }
    void WriteObject(const Renderable* r, uint8_t cull = 1, uint8_t mainSlot = 0, uint8_t depthSorted = 0,
                     uint8_t skipMask = 0, uint8_t alternate = kNoSlot, uint8_t flagged = 1)
    {
        // The packet is written from the context's current constants, so SetMatrices has to come
        // before this call.
        const DrawPacketRef ref =
            context.WriteDrawPacket(r, &objects.commands, false, mainSlot, alternate, flagged, cull, 0,
                                    depthSorted, kNoSlot, 0, 0, skipMask, kNoSlot, 0);
        ASSERT_NE(ref.packet, 0u);
        // Pushed with both leading arguments zero, so objects are told apart by their order in the
        // list and not by these values.
        objects.buffers[0].Push(0, 0, ref.packet, ref.size);
    }
    void Convert(RenderPacketProcessor& processor)
    {
        processor.ConvertObjectList(objects.buffers[0], 0, -1, views);
    }
    // Returns copies, so a test may reorder or keep them without changing the list.
    std::vector<RenderPacketEntry> Entries(uint32_t slot) const
    {
        std::vector<RenderPacketEntry> out;
        for (uint32_t i = 0; i < ListEntryCount(views.buffers[slot]); ++i)
            out.push_back(*ListEntry(views.buffers[slot], i));
        return out;
    }
    // Collation's work for one list: its entries in one array, sorted by key.
    void SortSlot(uint32_t slot)
    {
        // The entries are copied out before the list gets its new array. The stable sort leaves
        // entries with equal keys in the order they were written, which keeps results repeatable.
        std::vector<RenderPacketEntry> entries = Entries(slot);
        std::stable_sort(entries.begin(), entries.end(),
                         [](const RenderPacketEntry& a, const RenderPacketEntry& b)
                         { return a.Key() < b.Key(); });
        RenderPacketBuffer& list = views.buffers[slot];
        list.ReserveArray(uint32_t(entries.size()));
        ASSERT_NE(list.array, 0u);
        // An entry is 16 bytes, and the array was reserved for exactly this many.
        std::memcpy(PacketBlockEntries(list.array), entries.data(), entries.size() * 16);
        // The count is a 16-bit field, so a slot sorted here may hold at most 65,535 entries.
        list.entryCount = uint16_t(entries.size());
    }
    static const DrawPacketHeader& Header(uint32_t packet) { return *At<DrawPacketHeader>(packet); }

    RenderPacketBuffer* objectBuffers = nullptr;
    RenderListSet objects{};
    RenderContext context{};
    VertexDescriptor* layout = nullptr;
    GeometryBuffers* geometry = nullptr;
    BlendState* blendA = nullptr;
    BlendState* blendB = nullptr;
    DepthStencilState* depth = nullptr;
    RasterizerState* raster = nullptr;
};
