/*
 * Holds everything a module touches in one object, so a test can run it without an effect or a
 * runner. The constructor builds the shared values, the block pool and the emitter record inside
 * the bench's own arrays, then points the context at them. A test fills a Block, passes it to
 * Create, sets up streams and context, calls Execute or Initialise and reads the streams back. The
 * context persists from one execute to the next until ResetContext.
 */
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/math/vector.h"
#include "core/memory/linear_arena.h"
#include "effects/quon_images.h"
#include "effects/quon_storage.h"
#include "effects/quon_values.h"

// A bench for one emitter or initialiser module at a time: a shared set and an effect value area
// at fixed places, a small pool of particle blocks and a block-storage emitter record that
// spawns go to, and the contexts a create and an execute are given.
namespace quon_module_test
{
using KoMathVPU::Vector4;

// Shared values (offsets in the set's value area).
constexpr uint32_t kRenderInterfaceAt = 0, kSimAt = 688, kLightManagerAt = 816, kRandomAt = 1344,
                   kBindingsAt = 1520, kTableAt = 1568, kSetValueBytes = 1632;
// Effect values.
constexpr uint32_t kTransformAt = 0, kVelocityAt = 64, kSwitchAt = 80, kIntensityAt = 84, kValue48At = 96,
                   kContactAt = 144, kContactListAt = 224, kEffectValueBytes = 7920;
// Streams of a block of 8 particles.
constexpr uint32_t kPerBlock = 8;
// Offsets from the start of the block, past its 16-byte head. Eight vectors take 128 bytes, so
// positions fill 16 to 143 and velocities start at 144; eight floats take 32, so ages run from 272
// to 303.
constexpr uint32_t kPositionStream = 16, kVelocityStream = 144, kAgeStream = 272, kInverseStream = 304,
                   kFloatStream = 336, kByteStream = 368, kVectorStream = 384, kLightStream = 512,
                   kSecondFloatStream = 1024;

// Parameter blocks written field by field.
struct Block
{
    // Starts as zeros, so a field that is not written reads as 0. Offsets are not checked: each
    // write must end within the size given.
    std::vector<uint8_t> bytes;
    explicit Block(uint32_t size) : bytes(size, 0) {}
    Block& U8(uint32_t at, uint8_t v)
    {
        bytes[at] = v;
        return *this;
    }
    Block& U32(uint32_t at, uint32_t v)
    {
        QuonRuntime::WriteU32(&bytes[at], v);
        return *this;
    }
    // The setters return the block so that calls chain: Block(32).F32(16, -9.0f) sets g of the
    // plain position and velocity module, whose four handles take bytes 0 to 15.
    Block& F32(uint32_t at, float v)
    {
        std::memcpy(&bytes[at], &v, 4);
        return *this;
    }
    Block& V4(uint32_t at, const Vector4& v)
    {
        std::memcpy(&bytes[at], &v, 16);
        return *this;
    }
    // Passed on as the available bytes; a motion module's create returns null when this is less
    // than its instance needs.
    uint32_t Size() const { return uint32_t(bytes.size()); }
};

class ModuleBench
{
public:
    ModuleBench()
    {
        // The set's head: its value area 16 bytes in.
        QuonRuntime::WriteU16(set, 16);
        // The end of the value area, counted from the start of the set. SetValueBytes subtracts
        // the two words: 1648 - 16 = 1632.
        QuonRuntime::WriteU16(set + 2, 16 + kSetValueBytes);
        QuonRuntime::WriteU16(descriptor + 4, kEffectValueBytes);
        Sim().Init();
        // Set after Init so that it stands. With g = -9, one motion step changes the y velocity by
        // -9 / 30 = -0.3.
        Sim().delta = 1.0f / 30.0f;
        RenderInterface::Init(&Render());
        Lights().Reset();
        Random().Seed();
        // The motion modules use the previous output before they draw, so the number of draws made
        // here decides the values their first step sees.
        Random().Draw();
        Random().Draw();
        Bindings().Init();
        // Sixteen floats from 1568 end at 1632, exactly the end of the value area.
        for (uint32_t i = 0; i < 16; ++i)
            Table()[i] = 1.0f;
        arena.Init(memory, sizeof memory);
        QuonRuntime::InitContext(&pool, &arena, kChunks);
        emitter = static_cast<uint8_t*>(arena.Allocate(sizeof(QuonEmitter)));
        // The ring offsets stay zero as well, so BaseBytes takes the emitter's blocks to be of
        // full size, 2048 bytes.
        std::memset(emitter, 0, sizeof(QuonEmitter));
        emitter[QuonImage::kFlags] = QuonImage::kFlagChunked;
        QuonRuntime::WriteU32(emitter + QuonImage::kCapacityUnit, kPerBlock);
        // Counted in particles: 4 blocks of 8 make 32.
        SetLimit(kChunks * kPerBlock);
        instances.Init(instanceMemory, sizeof instanceMemory);
        // Comes last because it copies the emitter pointer, which is null until the allocation
        // above.
        ResetContext();
    }
    // The context, arenas and emitter point into this object's arrays; a copy would go on using
    // the first bench's memory.
    ModuleBench(const ModuleBench&) = delete;
    ModuleBench& operator=(const ModuleBench&) = delete;

    QuonCreationContext Creation() { return QuonCreationContext{descriptor, values, set}; }
    // A fresh run's context, as the runner makes it for a module with no initialisers.
    void ResetContext()
    {
        // Drops the stretch and spawn fields too. A test of an updating module sets block, first
        // and count afterwards; with a null block, Stretch yields null and the motion modules
        // return true with nothing changed.
        context = QuonModuleContext{};
        context.valueArea = values;
        context.interfaceSet = set;
        context.pool = &pool;
        context.emitter = emitter;
    }
    void SetLimit(uint32_t limit) { QuonRuntime::WriteU32(emitter + QuonImage::kChunkLimit, limit); }

    uint8_t* Create(uint32_t module, const Block& b)
    {
        // Instances come from an arena of their own, 4096 bytes for the life of the bench, and
        // take nothing from the particle blocks.
        return QuonModuleTable[module].create(&instances, b.bytes.data(), b.Size(), Creation());
    }
    bool Execute(uint32_t module, uint8_t* instance)
    {
        // The instance must not be null: the motion modules read their handles from it at once.
        return QuonModuleTable[module].execute(instance, &context);
    }
    // An initialiser over `count` new particles from `first` of block 1.
    bool Initialise(uint32_t module, uint8_t* instance, uint32_t first, uint32_t count)
    {
        // Keep first + count within 8. StreamAt checks against the end of the block, not of the
        // stream, so slot 8 of the positions would be slot 0 of the velocities.
        context.spawnBlock = Chunk(1);
        context.newFirst = first;
        context.newCount = count;
        return Execute(module, instance);
    }

    // Particles spawned into the emitter so far.
    uint32_t Spawned() const { return QuonRuntime::ReadU32(emitter + QuonImage::kChunkCount); }
    uint8_t* Chunk(uint32_t link) { return reinterpret_cast<uint8_t*>(pool.Chunk(link)); }
    Vector4 VectorAt(uint32_t stream, uint32_t slot, uint32_t link = 1)
    {
        Vector4 v;
        // Slot 3 of the positions lies at 16 + 16 * 3 = 64. The slot is not checked.
        std::memcpy(&v, Chunk(link) + stream + 16 * slot, 16);
        return v;
    }
    void SetVector(uint32_t stream, uint32_t slot, const Vector4& v, uint32_t link = 1)
    {
        std::memcpy(Chunk(link) + stream + 16 * slot, &v, 16);
    }
    float FloatAt(uint32_t stream, uint32_t slot, uint32_t link = 1)
    {
        float f;
        std::memcpy(&f, Chunk(link) + stream + 4 * slot, 4);
        return f;
    }
    void SetFloat(uint32_t stream, uint32_t slot, float f, uint32_t link = 1)
    {
        std::memcpy(Chunk(link) + stream + 4 * slot, &f, 4);
    }

    uint8_t* Value(uint32_t at) { return values + at; }
    void SetEffectVector(uint32_t at, const Vector4& v) { std::memcpy(values + at, &v, 16); }
    void SetTransform(const Vector4& r0, const Vector4& r1, const Vector4& r2, const Vector4& r3)
    {
        const Vector4 rows[4] = {r0, r1, r2, r3};
        // Four rows fill bytes 0 to 63, right up to the velocity at 64.
        std::memcpy(values + kTransformAt, rows, 64);
    }
    void SetSwitch(bool on) { values[kSwitchAt] = on ? 1 : 0; }

    // Returns an address in the shared set and stores nothing. It is the place Global reaches for
    // the same offset, so a test and a module work on one object.
    uint8_t* SetValue(uint32_t at) { return set + 16 + at; }
    SimInterface& Sim() { return *reinterpret_cast<SimInterface*>(SetValue(kSimAt)); }
    QuonRenderInterface& Render()
    {
        return *reinterpret_cast<QuonRenderInterface*>(SetValue(kRenderInterfaceAt));
    }
    LightManager& Lights() { return *reinterpret_cast<LightManager*>(SetValue(kLightManagerAt)); }
    QuonRandom& Random() { return *reinterpret_cast<QuonRandom*>(SetValue(kRandomAt)); }
    QuonBindings& Bindings() { return *reinterpret_cast<QuonBindings*>(SetValue(kBindingsAt)); }
    float* Table() { return reinterpret_cast<float*>(SetValue(kTableAt)); }

    static constexpr uint32_t kChunks = 4;

    alignas(16) uint8_t set[16 + kSetValueBytes] = {};
    alignas(16) uint8_t values[kEffectValueBytes] = {};
    alignas(16) uint8_t descriptor[8] = {};
    // Room for the four blocks, and 256 bytes more for the emitter record taken from the same
    // arena.
    alignas(16) uint8_t memory[kChunks * kQuonChunkBytes + 256] = {};
    alignas(16) uint8_t instanceMemory[4096] = {};
    LinearArena arena;
    LinearArena instances;
    QuonChunkPool pool;
    uint8_t* emitter = nullptr;
    QuonModuleContext context;
};
} // namespace quon_module_test
