/*
 * Lets a test run one particle module on its own or patch a whole effect by hand. A test fills a
 * Params, passes it to ModuleBench::Create for an instance in the bench's arena, describes a range
 * of particles with Stretch, calls Run, and reads the results through Floats or Vectors at a
 * Stream offset. EffectData redirects offsets inside effect data to a test's own Params, and
 * EffectValues builds a small instance whose value area a test can write. ModuleBench::SetUp must
 * succeed first, since the set, pool and block it prepares are used by the other helpers.
 */
#pragma once
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "core/memory/linear_arena.h"
#include "effects/quon_images.h"
#include "effects/quon_shared_set_support.h"
#include "effects/quon_storage.h"
#include "effects/quon_test_support.h"
#include "effects/quon_values.h"

// A bench for the particle modules: the shared interface set with the six values, a pool of
// particle blocks, and parameter blocks written field by field.
namespace quon_module_tests
{
using KoMathVPU::Vector4;

// Handles of the shared values.
constexpr uint32_t kRenderHandle = QuonSharedValues::kRender;
constexpr uint32_t kSimHandle = QuonSharedValues::kSim;
constexpr uint32_t kTriCacheHandle = QuonSharedValues::kTriCache;
constexpr uint32_t kLightsHandle = QuonSharedValues::kLights;
constexpr uint32_t kRandomHandle = QuonSharedValues::kRandom;
constexpr uint32_t kBindingsHandle = QuonSharedValues::kBindings;
constexpr uint32_t kSetValueBytes = QuonSharedValues::kValueBytes;

// Stream n (0 to 11) of the bench's blocks: room for ten 4-float values each, after the head.
constexpr uint32_t Stream(uint32_t n)
{
    // Ten values of 16 bytes take 160 bytes, so Stream(2) is 16 + 320 = 336 and Stream(11) ends at
    // byte 1936 of the block.
    return 16 + 160 * n;
}

inline void ExpectNear(const Vector4& actual, const Vector4& expected, float tolerance,
                       const std::string& what)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
    EXPECT_NEAR(actual.w, expected.w, tolerance) << what;
}

// A parameter block of `size` bytes.
struct Params
{
    // The block starts zeroed, so a field that a test does not write reads as 0. The float, vector
    // and byte setters do not grow it: offset plus field size must stay within `size`.
    explicit Params(uint32_t size) : bytes(size, 0) {}
    Params& U32(uint32_t at, uint32_t v)
    {
        QuonDataBuilder::Put32(bytes, at, v);
        return *this;
    }
    Params& F32(uint32_t at, float v)
    {
        // Copied as bytes because `at` need not be a multiple of the float's alignment.
        std::memcpy(&bytes[at], &v, 4);
        return *this;
    }
    Params& Vec(uint32_t at, const Vector4& v)
    {
        std::memcpy(&bytes[at], &v, 16);
        return *this;
    }
    Params& U8(uint32_t at, uint8_t v)
    {
        bytes[at] = v;
        return *this;
    }
    std::vector<uint8_t> bytes;
};

class ModuleBench : public testing::Test
{
protected:
    void SetUp() override
    {
        // Rounding the start up to a multiple of 16 skips at most 15 bytes, so the spare 16 leave
        // the arena its full kMemory.
        memory.resize(kMemory + 16);
        arena.Init(
            reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(memory.data()) + 15) & ~uintptr_t(15)),
            kMemory);
        setData = QuonSharedValues::Data();
        // A fatal failure here ends SetUp, and GoogleTest then skips the test body, so no test
        // runs on a half-built set.
        ASSERT_TRUE(shared.Build(&arena, setData));
        set = shared.set;
        render = shared.render;
        sim = shared.sim;
        triCache = shared.triCache;
        lights = shared.lights;
        random = shared.random;
        bindings = shared.bindings;
        QuonRuntime::InitContext(&pool, &arena, 8);
        ASSERT_EQ(pool.chunkCount, 8u);
        block = reinterpret_cast<uint8_t*>(pool.Chunk(1));
    }
    void TearDown() override { ResetQuonModuleTable(); }

    uint8_t* Create(uint32_t module, const Params& p)
    {
        // Of the creation context only the interface set is supplied; the other two pointers are
        // null.
        return QuonModuleTable[module].create(&arena, p.bytes.data(), uint32_t(p.bytes.size()),
                                              QuonCreationContext{nullptr, nullptr, set});
    }
    // The context of a stretch of the bench's first block.
    QuonModuleContext Stretch(uint32_t first, uint32_t count)
    {
        QuonModuleContext c;
        c.interfaceSet = set;
        c.pool = &pool;
        c.block = block;
        // The same number that SetUp gave to pool.Chunk for `block`; the two have to change
        // together.
        c.blockStorage = 1;
        c.first = first;
        c.count = count;
        return c;
    }
    bool Run(uint32_t module, uint8_t* instance, QuonModuleContext* c)
    {
        return QuonModuleTable[module].execute(instance, c);
    }
    // `stream` is a byte offset, added before the cast, not an index of floats.
    float* Floats(uint32_t stream) { return reinterpret_cast<float*>(block + stream); }
    Vector4* Vectors(uint32_t stream) { return reinterpret_cast<Vector4*>(block + stream); }

    static constexpr uint32_t kMemory = 96 * 1024;
    std::vector<uint8_t> memory;
    LinearArena arena;
    std::vector<uint8_t> setData;
    QuonSharedValues shared;
    uint8_t* set = nullptr;
    QuonRenderInterface* render = nullptr;
    SimInterface* sim = nullptr;
    TriCache* triCache = nullptr;
    LightManager* lights = nullptr;
    QuonRandom* random = nullptr;
    QuonBindings* bindings = nullptr;
    QuonChunkPool pool;
    uint8_t* block = nullptr;
};

// Effect data whose module entries and initialiser records get parameter blocks of their own,
// appended at the end and pointed at from the entry.
struct EffectData
{
    std::vector<uint8_t> bytes;

    uint32_t List(uint32_t emitter, bool renderList) const
    {
        // Three 16-bit offsets are followed: the table's, at byte 12; the emitter's, counted from
        // the start of the data; and the list's, counted from the emitter. With an emitter at 64
        // and 32 stored at byte 68, the render list is at 96.
        const uint32_t table = QuonRuntime::ReadU16(&bytes[12]);
        const uint32_t at = QuonRuntime::ReadU16(&bytes[table + 2 * emitter]);
        return at + QuonRuntime::ReadU16(&bytes[at + (renderList ? 4 : 2)]);
    }
    uint32_t Append(const Params& p)
    {
        // Padding comes before the offset is taken, so the block starts on a multiple of 16. The
        // insertion can move the storage, after which an earlier result of Data() no longer points
        // at it.
        QuonDataBuilder::Align(bytes, 16);
        const uint32_t at = uint32_t(bytes.size());
        bytes.insert(bytes.end(), p.bytes.begin(), p.bytes.end());
        return at;
    }
    void SetEntry(uint32_t emitter, bool renderList, uint32_t entry, const Params& p)
    {
        const uint32_t list = List(emitter, renderList);
        // The list's first word says where its 6-byte entries begin, counted from the list. The
        // block's offset is stored from the same base, hence the subtraction, and it has to fit in
        // 16 bits.
        const uint32_t e = list + QuonRuntime::ReadU16(&bytes[list]) + 6 * entry;
        QuonDataBuilder::Put16(bytes, e, Append(p) - list);
    }
    void SetRecord(uint32_t emitter, bool renderList, uint32_t record, const Params& p)
    {
        const uint32_t list = List(emitter, renderList);
        uint32_t e = list + QuonRuntime::ReadU16(&bytes[list + 2]);
        // Records vary in length, so they are walked one by one: 4 bytes plus the count in byte 3,
        // rounded up to even. A count of 3 gives 7, stepped over as 8.
        for (uint32_t i = 0; i < record; ++i)
            e += (4 + bytes[e + 3] + 1) & ~1u;
        QuonDataBuilder::Put16(bytes, e, Append(p) - list);
    }
    QuonData Data() const { return QuonData{bytes.data(), uint32_t(bytes.size())}; }
};
// A small effect instance whose value area holds a transform, a velocity, a float and a wheel
// contact, for the modules that read effect values.
struct EffectValues
{
    // The low bits hold the byte offset and the bits from 17 up the position in the parameter list
    // below. The contact's 80 bytes from offset 96 end at 176, the dataSize, so moving a value
    // means changing both.
    static constexpr uint32_t kTransform = 0, kVelocity = 64 | (1u << 17), kInput = 80 | (2u << 17),
                              kContact = 96 | (3u << 17);

    explicit EffectValues(LinearArena* arena, const uint8_t* set)
    {
        QuonDataBuilder b;
        b.parameters = {{"Transform", kQuonMatrix34, kTransform},
                        {"Velocity", kQuonVector3, kVelocity},
                        {"Intensity", kQuonFloat, kInput},
                        {"WheelContact", kQuonWheelContact, kContact}};
        b.dataSize = 176;
        data = b.BuildEffect();
        // Points into the member `data`, not the local builder, so the bytes last as long as this
        // object.
        const QuonData effect{data.data(), uint32_t(data.size())};
        instance = QuonRuntime::CreateInstance(arena, effect,
                                               QuonRuntime::BuildEffectParameters(arena, effect), set);
        // A failed creation leaves `values` null; check it before using At, which adds the offset
        // without a test.
        values =
            instance != nullptr ? instance + QuonRuntime::ReadU16(instance + QuonImage::kDataBlock) : nullptr;
    }
    template <class T> T* At(uint32_t handle)
    {
        return reinterpret_cast<T*>(values + QuonInterfaceHandle::Offset(handle));
    }

    std::vector<uint8_t> data;
    uint8_t* instance = nullptr;
    uint8_t* values = nullptr;
};

} // namespace quon_module_tests
