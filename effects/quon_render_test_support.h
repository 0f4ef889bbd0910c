/*
 * Runs one particle module through the real effect runtime and lets a test read back the geometry
 * it produced. A test fills g_parameters, calls BuildEffect, then Spawn, then Draw, and inspects
 * the results through List, VertexOf, IndexesOf and VerticesOf. BuildEffect puts a wrapper into
 * the global module table so that the module is created from g_parameters instead of the bytes in
 * the effect data. The builder, list and scratch area are reached through 32-bit fields of the
 * render interface in the set, which is why they come from the arena while the set itself is an
 * ordinary vector.
 */
#pragma once
// A software device with a material over a 32-byte vertex (position float3, colour, four texture
// floats), a builder, primitive list, scratch area and output block below 2 GiB, a shared
// interface set with the render and simulation values and the bindings, and one effect of one
// block-storage emitter whose render (or update) list holds the module under test, created from
// the test's parameter block.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "core/memory/linear_arena.h"
#include "effects/quon_images.h"
#include "effects/quon_render_support.h"
#include "effects/quon_storage.h"
#include "effects/quon_test_support.h"
#include "effects/quon_values.h"
#include "render/device/capabilities.h"
#include "render/packets/draw_test_support.h"
#include "render/resources/geometry_buffers.h"

namespace quon_render_test_support
{
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

// The shared set's values: the render interface, the bindings, the simulation values.
constexpr uint32_t kRenderInterfaceAt = 0;
constexpr uint32_t kBindingsAt = 688;
constexpr uint32_t kSimAt = 736;
// The render interface has 688 bytes, the bindings 48 (688 to 736) and the simulation values 128
// (736 to 864). SetUp puts a 16-byte header before this area, so every access adds 16 to these
// offsets.
constexpr uint32_t kSetValueBytes = 864;
constexpr uint32_t kVertexStride = 32;

// Stream offsets in a block of `perBlock` particles: the 16-byte streams first.
struct Streams
{
    // Compact: only position, velocity, life and the connect flag (trails), so that a block
    // holds more points.
    explicit Streams(uint32_t perBlock, bool compact = false)
    {
        // Starting at 16 keeps offset 0 free, and Spawn relies on that: it takes a stream offset
        // of 0 to mean that the stream is absent.
        uint32_t at = 16;
        if (compact)
        {
            position = at;
            velocity = at + 16 * perBlock;
            life = at + 32 * perBlock;
            // The life floats are rounded up to a multiple of 16. With 10 particles a block, life
            // starts at 336 and takes 40 bytes, rounded to 48, so connect starts at 384.
            connect = life + ((4 * perBlock + 15) & ~15u);
            colour = orientation = age = inverseLifetime = radius = rotation = frame = scale = 0;
            return;
        }
        // The order of this list is the order in memory. With 8 particles a block the four streams
        // start at 16, 144, 272 and 400, and the scalar streams follow at 528.
        for (uint32_t* s : {&position, &colour, &velocity, &orientation})
        {
            *s = at;
            at += 16 * perBlock;
        }
        for (uint32_t* s : {&age, &inverseLifetime, &radius, &rotation, &frame, &life, &scale, &connect})
        {
            *s = at;
            // Each scalar stream reserves four bytes a particle, connect too although Spawn writes
            // one byte for it. The rounding keeps every stream start on 16 bytes: 10 particles
            // take 48 bytes, not 40.
            at += (4 * perBlock + 15) & ~15u;
        }
    }
    uint32_t position, colour, velocity, orientation;
    uint32_t age, inverseLifetime, radius, rotation, frame, life, scale, connect;
};

// Default values for one particle, so a test sets just the fields it cares about. With the compact
// layout Spawn ignores everything except position, velocity, life and connect.
struct Particle
{
    Vector4 position{0, 0, 0, 1};
    Vector4 colour{1, 1, 1, 1};
    Vector4 velocity{0, 0, 0, 0};
    Vector4 orientation{0, 0, 0, 1};
    float age = 0.0f;
    float inverseLifetime = 0.5f;
    float radius = 1.0f;
    float rotation = 0.0f;
    float frame = 0.0f;
    float life = 1.0f;
    float scale = 1.0f;
    uint8_t connect = 1;
};

// The three Put helpers overwrite bytes in place and do not grow the vector, so the caller sizes
// it first. The memcpy in the other two allows an offset that is not aligned.
inline void Put32(std::vector<uint8_t>& v, uint32_t at, uint32_t value)
{
    QuonDataBuilder::Put32(v, at, value);
}
inline void PutFloat(std::vector<uint8_t>& v, uint32_t at, float value)
{
    std::memcpy(&v[at], &value, 4);
}
inline void PutVector(std::vector<uint8_t>& v, uint32_t at, const Vector4& value)
{
    std::memcpy(&v[at], &value, 16);
}

// The test's parameter block, given to the real create of the module under test.
inline std::vector<uint8_t> g_parameters;
// Saved by BuildEffect just before it installs CreateWithTestParameters in the module table.
inline QuonModuleCreate g_realCreate = nullptr;
inline uint8_t* CreateWithTestParameters(LinearArena* arena, const uint8_t*, uint32_t,
                                         const QuonCreationContext& context)
{
    // The parameter bytes from the effect data are ignored, so every entry BuildEffect adds
    // receives the same block.
    return g_realCreate(arena, g_parameters.data(), uint32_t(g_parameters.size()), context);
}

// Built with placement new in the arena. The 16-byte alignment of output suits the mesh batches at
// its start, which hold vectors.
struct LowBlock
{
    ImmediatePrimitiveBuilder builder;
    EffectPrimitiveList list;
    alignas(16) uint8_t scratch[32768];
    alignas(16) uint8_t output[EffectPrimitiveList::kOutputBytes];
};

class QuonRenderTest : public DrawTest
{
protected:
    static constexpr uint32_t kMaterialResource = 7;
    static constexpr uint32_t kMaterialOffset = 0x40;

    void SetUp() override
    {
        DrawTest::SetUp();
        ResetQuonModuleTable();
        layout = MakeDescriptor({VertexElement{0, 0, 0, 2, 0, 255, 255, 1, 0},
                                 VertexElement{0, 0, 12, 4, 0, 255, 255, 4, 0},
                                 VertexElement{0, 0, 16, 3, 0, 255, 255, 6, 0}});
        ASSERT_NE(layout, nullptr);
        shader = MakeShader({MakePass({})}, {{0, 0}}, layout);
        material = MakeMaterial(shader, 0x1234);
        geometry = CreateGeometryBuffers(kVertexStride * 8192, 12 * 4096, &arena);
        ASSERT_NE(geometry, nullptr);
        void* memory = arena.Allocate(uint32_t(sizeof(LowBlock)), "test", 0, 16, 0);
        ASSERT_NE(memory, nullptr);
        low = new (memory) LowBlock();
        SetBuilderCapacity(2048);
        low->list.Reset(low->output);

        set.assign(16 + kSetValueBytes, 0);
        // The header's first 16-bit word is the offset of the value area, the second the size of
        // the whole set, here 880.
        QuonRuntime::WriteU16(set.data(), 16);
        QuonRuntime::WriteU16(set.data() + 2, uint32_t(set.size()));
        RenderInterface::Init(&Ri());
        // The addresses are written after Init so that nothing it sets can replace them. They stay
        // valid because low is not moved until TearDown.
        Ri().scratch = arena.Address(low->scratch);
        Ri().scratchSize = sizeof low->scratch;
        Ri().primitiveBuffer = arena.Address(&low->builder);
        Ri().secondBuffer = arena.Address(&low->list);
        reinterpret_cast<QuonBindings*>(set.data() + 16 + kBindingsAt)->Init();
        reinterpret_cast<SimInterface*>(set.data() + 16 + kSimAt)->Init();
        SetQuonMaterialResolver(&QuonRenderTest::Resolve, this);

        poolArena.Init(poolMemory.data(), uint32_t(poolMemory.size()));
        poolArena.SetAlignment(16);
        QuonRuntime::InitContext(&pool, &poolArena, 32);
        // This is global state, so it is set for each test rather than inherited from the one
        // before.
        gGpuCapabilities.depthTextureFormat = 0;
    }
    void TearDown() override
    {
        // The resolver holds a pointer to this fixture and must not outlive it.
        SetQuonMaterialResolver(nullptr, nullptr);
        ResetQuonModuleTable();
        g_parameters.clear();
        if (low != nullptr)
            low->~LowBlock();
        // Both the geometry and low live in the base fixture's arena, so they are taken down
        // before DrawTest::TearDown. The arena does not run the destructor of low, hence the
        // explicit call above.
        DestroyGeometryBuffers(geometry, &arena);
        DrawTest::TearDown();
    }

    static const Material* Resolve(void* owner, uint32_t resource, uint32_t offset)
    {
        auto* self = static_cast<QuonRenderTest*>(owner);
        // Exactly one pair resolves, so a test can get an unresolved material by naming any other
        // resource or offset.
        return resource == kMaterialResource && offset == kMaterialOffset ? self->material : nullptr;
    }

    // Staging for this many vertices (and 1.5 times as many indexes).
    void SetBuilderCapacity(uint32_t vertices)
    {
        // The 16 extra bytes leave room to move the start up to a 16-byte boundary. Assigning may
        // reallocate both vectors, so the builder is initialised again each time with the new
        // addresses. A quad needs 4 vertices and 6 indexes, which gives the factor of 1.5: 2048
        // vertices get 3072 indexes, or 6144 bytes.
        staging.assign(kVertexStride * vertices + 16, 0);
        indexes.assign(vertices * 3 / 2 + 8, 0);
        uint8_t* aligned = reinterpret_cast<uint8_t*>((uintptr_t(staging.data()) + 15) & ~uintptr_t(15));
        low->builder.Initialize(kVertexStride * vertices, uint32_t(2 * (vertices * 3 / 2)), aligned,
                                indexes.data());
        low->builder.SetGeometryBuffers(geometry);
        low->builder.SetCommandBuffer(&views.commands);
    }

    QuonRenderInterface& Ri()
    {
        return *reinterpret_cast<QuonRenderInterface*>(set.data() + 16 + kRenderInterfaceAt);
    }
    QuonBindings& Bindings() { return *reinterpret_cast<QuonBindings*>(set.data() + 16 + kBindingsAt); }
    SimInterface& Sim() { return *reinterpret_cast<SimInterface*>(set.data() + 16 + kSimAt); }
    EffectPrimitiveList& List() { return low->list; }

    // An effect of one block-storage emitter, its render list (or its update list) holding
    // `entries` entries of the module, created from g_parameters.
    uint8_t* BuildEffect(uint8_t module, uint32_t perBlock, bool update = false, uint32_t entries = 1,
                         uint32_t valueBytes = 64, bool compact = false)
    {
        // Without this reset, a second call for the same module would save the wrapper as the real
        // create, and the wrapper would then call itself without end.
        ResetQuonModuleTable();
        QuonDataBuilder b;
        b.parameters = {{"Input", 4, 0}};
        b.dataSize = valueBytes;
        QuonDataBuilder::Emitter e;
        e.flags = QuonImage::kFlagChunked;
        e.unit = perBlock;
        e.word = 4096;
        QuonDataBuilder::List& list = update ? e.update : e.render;
        list.groups = {{uint8_t(entries), 1}};
        for (uint32_t i = 0; i < entries; ++i)
            list.modules.push_back({module, {0, 0, 0}});
        b.emitters = {e};
        data = b.BuildEffect();
        g_realCreate = QuonModuleTable[module].create;
        QuonModuleTable[module].create = CreateWithTestParameters;
        // The arena starts over on the same memory, so pointers into an instance from an earlier
        // call are no longer valid.
        instanceArena.Init(instanceMemory.data(), uint32_t(instanceMemory.size()));
        instanceArena.SetAlignment(16);
        const QuonData effect{data.data(), uint32_t(data.size())};
        uint8_t* parameters = QuonRuntime::BuildEffectParameters(&instanceArena, effect);
        instance = QuonRuntime::CreateInstance(&instanceArena, effect, parameters, set.data());
        // The 16-bit word at kEmitterTable is an offset from the start of the instance. When
        // creation fails both pointers are null, and ValueArea, Spawn and Draw must not be called.
        emitter = instance != nullptr ? instance + QuonRuntime::ReadU16(instance + QuonImage::kEmitterTable)
                                      : nullptr;
        // Spawn writes by these offsets while the module reads by the ones in g_parameters, so the
        // test must build its parameters from the same perBlock and compact values.
        streams = Streams(perBlock, compact);
        return instance;
    }
    uint8_t* ValueArea() { return instance + QuonRuntime::ReadU16(instance + QuonImage::kDataBlock); }

    // Spawns the particles through the storage and writes their streams; the update pass then
    // publishes them (unless told not to: the render pass then leaves them out).
    void Spawn(const std::vector<Particle>& particles, bool publish = true)
    {
        QuonModuleContext emit;
        emit.pool = &pool;
        size_t next = 0;
        while (next < particles.size())
        {
            // A range lies in one block and may be shorter than asked for, so the loop continues
            // with the remainder. With 8 particles a block, ten particles take at least two
            // rounds.
            const QuonEmitRange r = QuonRuntime::Emit(&emit, emitter, uint32_t(particles.size() - next));
            // A count of zero would loop forever; the assertion leaves the function instead, with
            // the remaining particles unspawned and nothing published.
            ASSERT_NE(r.count, 0u);
            for (uint32_t k = 0; k < r.count; ++k, ++next)
            {
                const Particle& p = particles[next];
                uint8_t* b = r.block;
                const uint32_t s = r.first + k;
                auto put = [&](uint32_t stream, const void* value, uint32_t bytes)
                {
                    // Offset 0 marks a stream the compact layout leaves out; writing there would
                    // overwrite the start of the block. Otherwise slot s of a stream is at its
                    // offset plus s elements: with 8 a block, the radius of slot 3 is at 592 + 12
                    // = 604.
                    if (stream != 0)
                        std::memcpy(b + stream + bytes * s, value, bytes);
                };
                put(streams.position, &p.position, 16);
                put(streams.colour, &p.colour, 16);
                put(streams.velocity, &p.velocity, 16);
                put(streams.orientation, &p.orientation, 16);
                put(streams.age, &p.age, 4);
                put(streams.inverseLifetime, &p.inverseLifetime, 4);
                put(streams.radius, &p.radius, 4);
                put(streams.rotation, &p.rotation, 4);
                put(streams.frame, &p.frame, 4);
                put(streams.life, &p.life, 4);
                put(streams.scale, &p.scale, 4);
                put(streams.connect, &p.connect, 1);
            }
        }
        if (publish)
            QuonRuntime::SimulateInstance(instance, set.data(), &pool);
    }
    // The primitive list is not emptied here; in this fixture only SetUp resets it.
    void Draw() { QuonRuntime::DrawInstance(instance, set.data(), &pool); }

    // One vertex as the builder wrote it into the frame's vertex buffer.
    struct Vertex
    {
        // The fields match the layout made in SetUp: 12 bytes of position, 4 of colour and 16 of
        // texture floats, together kVertexStride, so one copy reads exactly one vertex.
        float x, y, z;
        uint8_t colour[4];
        float u[4];
    };
    Vertex VertexOf(uint32_t primitive, uint32_t index) const
    {
        const ImmediatePrimitive& p = low->list.primitives.Get()[primitive];
        Vertex v;
        // The index counts from the primitive's own first vertex: with baseVertex 8, index 2 is
        // read at byte 320. Neither argument is checked, so compare with the list's count and
        // VerticesOf first.
        std::memcpy(&v,
                    geometry->vertexBuffer->buffer->Data() + (p.primitive.baseVertex + index) * kVertexStride,
                    sizeof v);
        return v;
    }
    const uint16_t* IndexesOf(uint32_t primitive) const
    {
        const ImmediatePrimitive& p = low->list.primitives.Get()[primitive];
        // startIndex counts 16-bit indexes, not bytes, so it is added after the cast.
        return reinterpret_cast<const uint16_t*>(geometry->indexBuffer->buffer->Data()) +
               p.primitive.startIndex;
    }
    uint32_t VerticesOf(uint32_t primitive) const
    {
        return low->list.primitives.Get()[primitive].vertexCount;
    }

    VertexDescriptor* layout = nullptr;
    Shader* shader = nullptr;
    Material* material = nullptr;
    GeometryBuffers* geometry = nullptr;
    LowBlock* low = nullptr;
    std::vector<uint8_t> staging;
    std::vector<uint16_t> indexes;
    std::vector<uint8_t> set;
    std::vector<uint8_t> data;
    std::vector<uint8_t> poolMemory = std::vector<uint8_t>(1u << 17);
    std::vector<uint8_t> instanceMemory = std::vector<uint8_t>(1u << 16);
    LinearArena poolArena;
    LinearArena instanceArena;
    QuonChunkPool pool;
    uint8_t* instance = nullptr;
    uint8_t* emitter = nullptr;
    // A placeholder until BuildEffect replaces it with the layout of the effect it builds.
    Streams streams{8};
};
} // namespace quon_render_test_support
