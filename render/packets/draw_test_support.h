/*
 * Sets up what a draw test needs: a low-memory arena, a block of frame memory, a set of view lists
 * and builders for shader, pass and material records. The records refer to one another by 32-bit
 * address, so the builders take their storage from the arena and store its addresses. A test
 * usually works inward to outward: MakeDescriptor and MakeProgram feed a PassRecipe, MakePass
 * turns it into a pass, MakeShader gathers passes under techniques, and MakeMaterial wraps the
 * shader. Programs and descriptors are also noted in vectors, from which TearDown releases them
 * before the device fixture ends.
 */
#pragma once
#include <cstring>
#include <vector>

#include "platform/virtual_memory.h"
#include "render/device/device_test_support.h"
#include "render/packets/draw_packets.h"
#include "render/packets/render_packet_buffer.h"
#include "render/packets/shader_constant_registry.h"
#include "render/resources/immediate_primitive_builder.h"
#include "render/resources/render_records.h"

// Records that hold 32-bit addresses live in low memory: a bump arena that counts what is still
// held, so a test can check that everything taken was given back.
class LowArena final : public IAllocator
{
public:
    // The default capacity is 4 MiB. If the low block cannot be had, m_base stays null and each
    // Allocate answers null.
    explicit LowArena(size_t capacity = 4u << 20) : m_capacity(capacity)
    {
        m_base = static_cast<uint8_t*>(platform::AllocateLow(capacity));
    }
    // The whole block goes at once, so no pointer or 32-bit address taken from the arena may be
    // used after it is destroyed.
    ~LowArena() override { platform::Release(m_base, m_capacity); }
    LowArena(const LowArena&) = delete;
    LowArena& operator=(const LowArena&) = delete;

    void* Allocate(uint32_t size, const char*, uint32_t, uint32_t alignment, uint32_t) override
    {
        // The counter is tested before it is lowered: with refuseAfter at 2, two calls go through,
        // the third gets null, and the value stays at 0 so that later calls are refused too.
        // Negative values skip both tests.
        if (refuseAfter == 0)
            return nullptr;
        if (refuseAfter > 0)
            --refuseAfter;
        const size_t a = alignment < 16 ? 16 : alignment;
        // Rounds the used offset up to a multiple of a, which is at least 16. With 20 bytes used
        // and a at 16, (20 + 15) / 16 * 16 gives 32. The offset is aligned, not the address, so
        // the result is as aligned as m_base allows.
        const size_t at = (m_used + a - 1) / a * a;
        if (m_base == nullptr || at + size > m_capacity)
            return nullptr;
        m_used = at + size;
        ++live;
        return m_base + at;
    }
    void* Allocate(uint32_t size, const char* tag, uint32_t flags) override
    {
        return Allocate(size, tag, flags, 16, 0);
    }
    void Free(void* p, uint32_t) override
    {
        // Only the count changes. The bytes are not handed out again, because m_used never moves
        // back, so a test that allocates in a loop uses up capacity even if it frees.
        if (p != nullptr)
            --live;
    }
    // Returns count zeroed records without running a constructor, so T has to be a plain record
    // for which all-zero bytes are a valid start. The memory is cleared without a test for null:
    // arm refuseAfter after the fixture's records are built.
    template <typename T> T* Make(uint32_t count = 1)
    {
        void* p = Allocate(uint32_t(sizeof(T) * count), "test", 0, alignof(T) < 16 ? 16 : alignof(T), 0);
        std::memset(p, 0, sizeof(T) * count);
        return static_cast<T*>(p);
    }
    // Keeps the low 32 bits, which is the full address only for low memory such as this arena's.
    // Do not pass the address of a stack or ordinary heap object.
    uint32_t Address(const void* p) const { return uint32_t(uintptr_t(p)); }

    int live = 0;
    // Allocations left before every further one is refused; -1 never refuses.
    int refuseAfter = -1;

private:
    uint8_t* m_base = nullptr;
    size_t m_capacity = 0;
    size_t m_used = 0;
};

// A device, frame memory and a list set of `slots` view slots; materials, shaders and passes
// are built in the arena.
class DrawTest : public DeviceTest
{
protected:
    static constexpr uint32_t kSlots = 8;
    static constexpr uint32_t kFrameUnits = 1u << 16;

    void SetUp() override
    {
        DeviceTest::SetUp();
        // The registry is reached through a global accessor, so constants and cached uploads left
        // by an earlier test would carry over without these two resets.
        GetShaderConstantRegistry().Reset();
        GetShaderConstantRegistry().ResetUploadCache();
        // 65,536 units of 16 bytes plus a 4,096-byte head: 1,052,672 bytes in all. The units begin
        // after the head, and the head holds the word that FrameMemory's second field points to.
        frameBytes = size_t(kFrameUnits) * 16 + 4096;
        frame = static_cast<uint8_t*>(platform::AllocateLow(frameBytes));
        ASSERT_NE(frame, nullptr);
        memory = FrameMemory{uint32_t(uintptr_t(frame + 4096)), reinterpret_cast<uint32_t*>(frame),
                             kFrameUnits, 0};
        buffers = arena.Make<RenderPacketBuffer>(kSlots);
        views.Initialize(kSlots, buffers, used, memory);
        // These two are the defaults MakePass falls back on, so they must exist before a test
        // builds its first pass.
        vertexShader = MakeProgram(false);
        pixelShader = MakeProgram(true);
    }
    void TearDown() override
    {
        // Shaders and descriptors are given back while the device fixture is still up. Their
        // records stay in the arena, which outlives this call as a member of the fixture.
        for (ShaderProgram* p : programs)
            p->ReleaseShader();
        for (VertexDescriptor* d : descriptors)
            VertexDescriptor::Release(d);
        // The stream state is shared beyond this fixture, so it is put back to its default before
        // the test's buffers and frame memory go away.
        GetStreamStateReset();
        platform::Release(frame, frameBytes);
        GetShaderConstantRegistry().Reset();
        DeviceTest::TearDown();
    }
    static void GetStreamStateReset() { GetDeviceStreamState() = DeviceStreamState{}; }

    ShaderProgram* MakeProgram(bool pixel)
    {
        static const uint32_t kVertexTokens[] = {0xFFFE0300u, 0x0000FFFFu};
        static const uint32_t kPixelTokens[] = {0xFFFF0300u, 0x0000FFFFu};
        auto* program = arena.Make<ShaderProgram>();
        platform::GraphicsShader* shader = nullptr;
        if (pixel)
            Device().CreatePixelShader(kPixelTokens, sizeof kPixelTokens, &shader);
        else
            Device().CreateVertexShader(kVertexTokens, sizeof kVertexTokens, &shader);
        program->kind = pixel ? 1 : 0;
        program->shader = shader;
        programs.push_back(program);
        return program;
    }
    // Elements up to the first of type kDeclTypeUnused.
    VertexDescriptor* MakeDescriptor(std::initializer_list<VertexElement> list)
    {
        // Every element starts out as unused, so the entries after the caller's list end it. The
        // list may hold at most kMaxVertexElements entries, as the copy below has no bound of its
        // own.
        VertexElement elements[kMaxVertexElements];
        for (VertexElement& e : elements)
            e = VertexElement{0, 0, 0, kDeclTypeUnused, 0, 255, 255, 0, 0};
        uint32_t i = 0;
        for (const VertexElement& e : list)
            elements[i++] = e;
        // This local hides the fixture's FrameMemory member of the same name.
        auto* memory = arena.Allocate(16 + 16 * kMaxVertexElements, "test", 0, 16, 0);
        VertexDescriptor* d = VertexDescriptor::Create(memory, elements);
        if (d != nullptr)
            descriptors.push_back(d);
        return d;
    }

    // A pass with per-draw constants (vertex side) and optional per-draw samplers.
    struct PassRecipe
    {
        uint32_t sortWord = 0;
        uint8_t layer = 3;
        uint8_t flags = 0;
        std::vector<uint8_t> drawConstantIds; // vertex group 2
        // Parallel to drawConstantIds and at least as long, since MakePass reads both with one
        // index. For example, 4u << 24 means register 0 with a count of 4.
        std::vector<uint32_t> drawRegisters;  // byte 0 register, byte 3 count
        std::vector<uint8_t> drawSamplerIds;
        MaterialState* state = nullptr;
        ShaderProgram* vertexProgram = nullptr;
        ShaderProgram* pixelProgram = nullptr;
        VertexDescriptor* descriptor = nullptr;
    };
    // Copies the recipe into zeroed arena tables, so the recipe may be a temporary. There is room
    // for 32 constants and 16 samplers. The tables at index 1 stay zeroed but still get real
    // addresses.
    ShaderPass* MakePass(const PassRecipe& recipe)
    {
        auto* pass = arena.Make<ShaderPass>();
        const uint32_t n = uint32_t(recipe.drawConstantIds.size());
        auto* ids = arena.Make<uint8_t>(32);
        auto* entries = arena.Make<uint8_t>(32);
        auto* registers = arena.Make<uint32_t>(32);
        for (uint32_t i = 0; i < n; ++i)
        {
            ids[i] = recipe.drawConstantIds[i];
            registers[i] = recipe.drawRegisters[i];
        }
        pass->ids[0] = arena.Address(ids);
        pass->ids[1] = arena.Address(arena.Make<uint8_t>(16));
        pass->entries[0] = arena.Address(entries);
        pass->entries[1] = arena.Address(arena.Make<uint8_t>(16));
        pass->registers[0] = arena.Address(registers);
        pass->registers[1] = arena.Address(arena.Make<uint32_t>(16));
        // Per-draw constants are the second group, hence index 1; the other groups keep a count of
        // zero.
        pass->groupCounts[1] = uint8_t(n);
        pass->groupLengths[1] = uint8_t(n);
        auto* samplers = arena.Make<uint8_t>(16);
        for (size_t i = 0; i < recipe.drawSamplerIds.size(); ++i)
            samplers[i] = recipe.drawSamplerIds[i];
        pass->samplerIds = arena.Address(samplers);
        pass->drawSamplerCount = uint8_t(recipe.drawSamplerIds.size());
        pass->textureStages = arena.Address(arena.Make<uint8_t>(16));
        // Hides the fixture's programs vector; nothing is registered for release here, since
        // MakeProgram has already done that.
        auto* programs = arena.Make<VertexProgramState>();
        programs->vertexProgram = recipe.vertexProgram != nullptr ? recipe.vertexProgram : vertexShader;
        programs->descriptor = recipe.descriptor;
        pass->vertexProgramState = programs;
        pass->pixelProgram = recipe.pixelProgram != nullptr ? recipe.pixelProgram : pixelShader;
        pass->materialState = recipe.state;
        pass->sortWord = recipe.sortWord;
        pass->layer = recipe.layer;
        pass->flags = recipe.flags;
        return pass;
    }
    // A shader whose technique t draws pass techniquePasses[t] (255: not drawn).
    Shader* MakeShader(std::initializer_list<ShaderPass*> passes,
                       std::initializer_list<std::pair<uint8_t, uint8_t>> techniques,
                       VertexDescriptor* immediate = nullptr)
    {
        auto* shader = arena.Make<Shader>();
        // The extra entry leaves a zero word after the last pass address, and gives an empty pass
        // list a table too.
        auto* table = arena.Make<uint32_t>(uint32_t(passes.size()) + 1);
        uint32_t i = 0;
        for (ShaderPass* p : passes)
            table[i++] = arena.Address(p);
        shader->passes = arena.Address(table);
        shader->passCount = uint8_t(passes.size());
        // Techniques not named by the caller must read as not drawn; left at zero they would
        // select pass 0.
        std::memset(shader->techniquePass, kTechniqueNotDrawn, sizeof shader->techniquePass);
        for (const auto& [technique, pass] : techniques)
            shader->techniquePass[technique] = pass;
        shader->immediateDescriptor = immediate;
        // Per-draw samplers bind to stages 0, 1, ... of the per-draw sampler block.
        auto* stages = arena.Make<uint8_t>(16);
        for (uint8_t s = 0; s < 16; ++s)
            stages[s] = s;
        shader->samplerBlocks[1].count = 16;
        shader->samplerBlocks[1].lists[0] = arena.Address(stages);
        return shader;
    }
    Material* MakeMaterial(Shader* shader, uint32_t sortValue)
    {
        auto* material = arena.Make<Material>();
        material->shader = shader;
        material->sortValue = sortValue;
        return material;
    }
    // A matrix value in frame-independent low memory, as a constant pointer.
    uint32_t MatrixValue(const KoMathVPU::Matrix44& m)
    {
        auto* value = arena.Make<KoMathVPU::Matrix44>();
        *value = m;
        return arena.Address(value);
    }

    LowArena arena;
    uint8_t* frame = nullptr;
    size_t frameBytes = 0;
    FrameMemory memory{};
    RenderPacketBuffer* buffers = nullptr;
    uint8_t used[kSlots] = {};
    RenderListSet views{};
    ShaderProgram* vertexShader = nullptr;
    ShaderProgram* pixelShader = nullptr;
    std::vector<ShaderProgram*> programs;
    std::vector<VertexDescriptor*> descriptors;
};
