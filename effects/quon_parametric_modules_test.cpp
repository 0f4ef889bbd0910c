#include <cmath>
#include <gtest/gtest.h>

#include "effects/effect_run_totals.h"
#include "effects/quon_update_test_support.h"
#include "effects/quon_update_modules.h"

namespace quon_module_tests
{
namespace
{
constexpr uint32_t kVolume = 19, kVolumeSubUV = 20, kToWorld = 21, kToWorldLocal = 22, kSetColour = 23,
                   kSetColourGradient = 24, kSetSubUV = 25;
// The slot the recording module borrows for the runner tests.
constexpr uint32_t kRecorder = 47;

using ParametricModules = ModuleBench;

TEST_F(ParametricModules, TransformsPlaceLocalValuesInTheWorld)
{
    EffectValues effect(&arena, set);
    ASSERT_NE(effect.instance, nullptr);
    KoMathVPU::Matrix44& m = *effect.At<KoMathVPU::Matrix44>(EffectValues::kTransform);
    m.rows[0] = {0, 1, 0, 0};
    m.rows[1] = {-1, 0, 0, 0};
    m.rows[2] = {0, 0, 2, 0};
    m.rows[3] = {5, 6, 7, 1};
    Params plain(20);
    plain.U32(0, EffectValues::kTransform)
        .U32(4, Stream(0))
        .U32(8, Stream(1))
        .U32(12, Stream(2))
        .U32(16, Stream(3));
    uint8_t* world = Create(kToWorld, plain);
    auto local = [&](const Vector4& q, const Vector4& base, const Vector4& scale)
    {
        Params p(76);
        p.Vec(0, q).Vec(16, base).Vec(32, scale).U8(48, 0).U8(49, 3).U8(50, 8).U32(52, kBindingsHandle);
        p.U32(56, EffectValues::kTransform)
            .U32(60, Stream(0))
            .U32(64, Stream(1))
            .U32(68, Stream(4))
            .U32(72, Stream(5));
        return Create(kToWorldLocal, p);
    };
    uint8_t* still = local({0, 0, 0, 1}, {0, 0, 0, 0}, {0, 0, 0, 0});
    // A quarter turn about z, moved by (1, 0, 0) + (0, 2, 0)·T[3].
    uint8_t* turned = local({0, 0, 0.70710678f, 0.70710678f}, {1, 0, 0, 0}, {0, 2, 0, 0});
    ASSERT_NE(world, nullptr);
    ASSERT_NE(still, nullptr);
    ASSERT_NE(turned, nullptr);
    bindings->values[3] = 0.5f;
    const Vector4 p[2] = {{1, 2, 3, 1}, {-1, 0, 0.5f, 1}}, v[2] = {{1, 0, 1, 0}, {0, 3, 0, 7}};
    for (uint32_t i = 0; i < 2; ++i)
    {
        Vectors(Stream(0))[5 + i] = p[i];
        Vectors(Stream(1))[5 + i] = v[i];
    }
    QuonModuleContext ctx = Stretch(5, 2);
    ctx.instance = effect.instance;
    ctx.valueArea = effect.values;
    const struct
    {
        uint8_t* module;
        uint32_t type, position, velocity;
        Vector4 worldPosition[2], worldVelocity[2];
    } cases[] = {
        {world, kToWorld, Stream(2), Stream(3), {{3, 7, 13, 1}, {5, 5, 8, 1}}, {{0, 1, 2, 0}, {-3, 0, 0, 0}}},
        {still,
         kToWorldLocal,
         Stream(4),
         Stream(5),
         {{3, 7, 13, 1}, {5, 5, 8, 1}},
         {{0, 1, 2, 0}, {-3, 0, 0, 0}}},
        {turned,
         kToWorldLocal,
         Stream(4),
         Stream(5),
         {{3, 5, 13, 1}, {5, 7, 8, 1}},
         {{-1, 0, 2, 0}, {0, -3, 0, 0}}},
    };
    int row = 0;
    for (const auto& c : cases)
    {
        EXPECT_TRUE(Run(c.type, c.module, &ctx));
        for (uint32_t i = 0; i < 2; ++i)
        {
            ExpectNear(Vectors(c.position)[5 + i], c.worldPosition[i], 1e-5f,
                       "position " + std::to_string(row));
            ExpectNear(Vectors(c.velocity)[5 + i], c.worldVelocity[i], 1e-5f,
                       "velocity " + std::to_string(row));
            // The local values stay for the next module.
            ExpectNear(Vectors(Stream(0))[5 + i], p[i], 0.0f, "local");
        }
        ++row;
    }
    // Table indexes whose floats lie past the shared values fail the create.
    Params far(76);
    far.U8(50, 12).U32(52, kBindingsHandle);
    EXPECT_EQ(Create(kToWorldLocal, far), nullptr);
    far.U8(50, 11);
    EXPECT_NE(Create(kToWorldLocal, far), nullptr);
}

TEST_F(ParametricModules, SetColourFollowsTheThreeKeys)
{
    Params p(64);
    p.U32(0, Stream(0)).U32(4, Stream(1)).U32(8, Stream(2)).F32(12, 0.4f);
    p.Vec(16, {1, 0, 0, 1}).Vec(32, {0, 1, 0, 0.5f}).Vec(48, {0, 0, 1, 0});
    uint8_t* m = Create(kSetColour, p);
    ASSERT_NE(m, nullptr);
    const struct
    {
        float a, b;
        Vector4 colour;
    } cases[] = {
        {0.0f, 1.0f, {1, 0, 0, 1}},           {0.8f, 0.5f, {0, 1, 0, 0.5f}},
        {2.0f, 0.5f, {0, 0, 1, 0}},           {4.0f, 0.5f, {0, -1.6666667f, 2.6666667f, -0.8333333f}},
        {0.1f, 2.0f, {0.5f, 0.5f, 0, 0.75f}}, {-1.0f, 0.4f, {2, -1, 0, 1.5f}},
        {0.7f, 1.0f, {0, 0.5f, 0.5f, 0.25f}},
    };
    for (uint32_t i = 0; i < 7; ++i)
    {
        Floats(Stream(0))[1 + i] = cases[i].a;
        Floats(Stream(1))[1 + i] = cases[i].b;
    }
    QuonModuleContext ctx = Stretch(1, 7);
    EXPECT_TRUE(Run(kSetColour, m, &ctx));
    for (uint32_t i = 0; i < 7; ++i)
        ExpectNear(Vectors(Stream(2))[1 + i], cases[i].colour, 2e-6f, std::to_string(i));
}

TEST_F(ParametricModules, GradientRepeatsColourAndOpacity)
{
    auto make = [&](float colourRepeat)
    {
        Params p(148);
        p.U32(0, Stream(0)).U32(4, Stream(1)).U32(8, Stream(2)).U32(12, kBindingsHandle);
        p.Vec(16, {1, 0, 0, 1}).Vec(32, {-1, 1, 0, 0}).Vec(48, {0, -1, 1, -0.5f}).Vec(64, {1, 1, 0, 0.5f});
        p.Vec(80, {-1, -1, -1, -1}).Vec(96, {4, 4, 4, 4}).Vec(112, {0, -1, -2, -3});
        const uint8_t opacity[10] = {255, 0, 255, 0, 255, 0, 64, 128, 191, 255};
        for (uint32_t k = 0; k < 10; ++k)
            p.U8(128 + k, opacity[k]);
        p.U8(138, 5).F32(140, colourRepeat).F32(144, 2.0f);
        return Create(kSetColourGradient, p);
    };
    uint8_t* once = make(1.0f);
    uint8_t* thrice = make(3.0f);
    ASSERT_NE(once, nullptr);
    bindings->values[5] = 0.8f;
    const struct
    {
        float t;
        Vector4 once, thrice;
    } cases[] = {
        {0.0f, {1, 0, 0, 0.8f}, {1, 0, 0, 0.8f}},
        {0.125f, {0.5f, 0.5f, 0, 0.003125f}, {0, 0.375f, 0.375f, 0.003125f}},
        {0.625f, {0.375f, 0.375f, 0.75f, 0.003125f}, {0.25f, 0.25f, 0.25f, 0.003125f}},
        {1.0f, {1, 0, 0, 0.8f}, {1, 0, 0, 0.8f}},
        {0.375f, {0, 0.375f, 0.375f, 0.003125f}, {0.5f, 0.5f, 0, 0.003125f}},
    };
    for (uint32_t i = 0; i < 5; ++i)
    {
        Floats(Stream(0))[i] = cases[i].t * 2.0f;
        Floats(Stream(1))[i] = 0.5f;
    }
    QuonModuleContext ctx = Stretch(0, 5);
    EXPECT_TRUE(Run(kSetColourGradient, once, &ctx));
    for (uint32_t i = 0; i < 5; ++i)
        ExpectNear(Vectors(Stream(2))[i], cases[i].once, 2e-6f, "once " + std::to_string(i));
    EXPECT_TRUE(Run(kSetColourGradient, thrice, &ctx));
    for (uint32_t i = 0; i < 5; ++i)
        ExpectNear(Vectors(Stream(2))[i], cases[i].thrice, 2e-6f, "thrice " + std::to_string(i));
    // An index past the shared values fails the create.
    Params far(148);
    far.U32(12, kBindingsHandle).U8(138, 12);
    EXPECT_EQ(Create(kSetColourGradient, far), nullptr);
}

TEST_F(ParametricModules, SubUVFramesFromTheSerialAndTheAge)
{
    auto make = [&](float secondsPerFrame)
    { return Create(kSetSubUV, Params(12).U32(0, Stream(0)).U32(4, Stream(1)).F32(8, secondsPerFrame)); };
    uint8_t* still = make(0.0f);
    uint8_t* stepping = make(0.5f);
    ASSERT_NE(still, nullptr);
    const float ages[7] = {0.0f, 0.49f, 0.5f, 1.2f, 127.5f, 300.0f, 9.0f};
    for (uint32_t i = 0; i < 7; ++i)
        Floats(Stream(1))[i] = ages[i];
    const struct
    {
        uint8_t* module;
        uint32_t serial;
        float frames[7];
    } cases[] = {
        // No stepping: (serial + i) mod 255, whatever the age.
        {still, 250, {250, 251, 252, 253, 254, 0, 1}},
        // One frame on every half second of age.
        {stepping, 0, {0, 1, 3, 5, 4, 95, 24}},
        // Serials past ten million still give frames 0 to 254.
        {still, 25499999, {254, 0, 1, 2, 3, 4, 5}},
        {still, 4294967294u, {254, 0, 0, 1, 2, 3, 4}},
    };
    for (const auto& c : cases)
    {
        QuonModuleContext ctx = Stretch(0, 7);
        ctx.serial = c.serial;
        EXPECT_TRUE(Run(kSetSubUV, c.module, &ctx));
        for (uint32_t i = 0; i < 7; ++i)
            EXPECT_EQ(Floats(Stream(0))[i], c.frames[i]) << c.serial << " particle " << i;
    }
}

// The recording module: what the initialisers of one-run particles see, stretch by stretch.
struct Seen
{
    uint32_t first, count;
    bool scratch;
    uint8_t firstCall, lastStretch;
    std::vector<Vector4> position, colour, velocity;
    std::vector<float> rotation, size, age, inverseLifetime, frame;
};
std::vector<Seen> g_seen;

// Streams of the volume emitters in the scratch block, room for four particles.
constexpr uint32_t kPosition = 16, kColour = 80, kRotation = 144, kSize = 160, kAge = 176, kLife = 192,
                   kLast = 208;

bool Record(uint8_t*, QuonModuleContext* c)
{
    Seen s{
        c->first, c->count, c->block == c->scratchBlock, c->firstCall, c->lastStretch, {}, {}, {}, {}, {}, {},
        {},       {}};
    for (uint32_t i = c->first; i < c->first + c->count; ++i)
    {
        auto v = [&](uint32_t at) { return reinterpret_cast<const Vector4*>(c->block + at)[i]; };
        auto f = [&](uint32_t at) { return reinterpret_cast<const float*>(c->block + at)[i]; };
        s.position.push_back(v(kPosition));
        s.colour.push_back(v(kColour));
        s.velocity.push_back(v(kLast));
        s.rotation.push_back(f(kRotation));
        s.size.push_back(f(kSize));
        s.age.push_back(f(kAge));
        s.inverseLifetime.push_back(f(kLife));
        s.frame.push_back(f(kLast));
    }
    g_seen.push_back(s);
    return true;
}

uint8_t* CreateRecorder(LinearArena* arena, const uint8_t*, uint32_t, const QuonCreationContext&)
{
    return static_cast<uint8_t*>(arena->Allocate(4));
}

// A volume emitter's block: white, no drift, the box 10 on a side, sizes 0.1 to 0.3, rotation
// rates up to 2; table indexes colour 1, alpha 2, count 3; six particles at T = 1.
Params VolumeParams(bool framed, const Vector4& drift = {0, 0, 0, 0})
{
    Params p(framed ? 108 : 112);
    p.Vec(0, {1, 1, 1, 1}).Vec(16, drift);
    p.U32(32, kSimHandle).U32(36, kRenderHandle).U32(40, kBindingsHandle).U32(44, 0);
    p.U32(48, kPosition).U32(52, kColour).U32(56, kRotation).U32(60, kSize).U32(64, kAge).U32(68, kLife);
    p.U32(72, kLast);
    p.F32(76, 6.0f).F32(80, 10.0f).F32(84, 0.1f).F32(88, 0.3f).F32(92, 2.0f).F32(96, 0.0f);
    if (framed)
        p.U8(101, 2).U8(102, 3);
    else
        p.U8(102, 1).U8(103, 2).U8(104, 3);
    return p;
}

// A parametric emitter of four slots whose one entry is the volume emitter, its particles
// initialised by the recorder; run through the simulation pass.
class VolumeEffect : public ModuleBench
{
protected:
    void SetUp() override
    {
        ModuleBench::SetUp();
        QuonModuleTable[kRecorder].create = CreateRecorder;
        QuonModuleTable[kRecorder].execute = Record;
        g_seen.clear();
        sim->delta = 0.5f;
    }
    void Build(uint32_t module, const Params& p, uint32_t capacity = 4)
    {
        QuonDataBuilder::List list;
        list.groups = {{1, 0}};
        list.modules = {{uint8_t(module), {0, 1, 1}}};
        list.shared = {{uint8_t(kRecorder), {0}}};
        list.slotCount = 1;
        BuildList(list, {p}, {Params(4)}, capacity);
    }
    // A parametric emitter with its own list; every entry and record gets its parameter block.
    void BuildList(const QuonDataBuilder::List& list, const std::vector<Params>& entries,
                   const std::vector<Params>& records, uint32_t capacity = 4, bool inRenderList = false)
    {
        QuonDataBuilder b;
        b.parameters = {{"IsEmitting", kQuonBool, 0}};
        b.dataSize = 16;
        b.initial = {1};
        QuonDataBuilder::Emitter e;
        e.flags = QuonImage::kFlagSpawner;
        e.unit = capacity;
        (inRenderList ? e.render : e.update) = list;
        b.emitters = {e};
        data.bytes = b.BuildEffect();
        for (uint32_t i = 0; i < entries.size(); ++i)
            data.SetEntry(0, inRenderList, i, entries[i]);
        for (uint32_t i = 0; i < records.size(); ++i)
            data.SetRecord(0, inRenderList, i, records[i]);
        instance = QuonRuntime::CreateInstance(&arena, data.Data(),
                                               QuonRuntime::BuildEffectParameters(&arena, data.Data()), set);
        ASSERT_NE(instance, nullptr);
    }
    uint8_t Frame(float dt)
    {
        sim->delta = dt;
        g_seen.clear();
        return QuonRuntime::SimulateInstance(instance, set, &pool);
    }
    uint8_t* Switch() { return instance + QuonRuntime::ReadU16(instance + QuonImage::kDataBlock); }

    EffectData data;
    uint8_t* instance = nullptr;
};

// The first eight particles of the private generator's sequence in a box of 10 around a camera
// at the origin looking along z, no drift, in the first frame of half a second.
const struct
{
    Vector4 position;
    float size, rotation, alpha, frame;
} kParticles[8] = {
    {{-1.9811186f, -0.4689741f, 1.1646295f, -3.6940811f}, 0.1305919f, 0.0352172f, 0.9647928f, 80},
    {{0.8069736f, -1.7418525f, 3.2534873f, -2.6017992f}, 0.2398201f, 0.6384603f, 0.9086692f, 68},
    {{2.2833198f, 2.3609263f, 8.2483348f, -2.7656221f}, 0.2234378f, -0.0684669f, 0.4955357f, 10},
    {{3.1140113f, -2.8060561f, 7.9278967f, -2.3217056f}, 0.2678294f, -0.8181411f, 0.4852956f, 114},
    {{1.2076664f, -0.3934154f, 7.9776916f, -2.5034325f}, 0.2496567f, 0.9848093f, 0.5823565f, 146},
    {{2.2312772f, -1.8854809f, 8.7803644f, -3.0849212f}, 0.1915079f, -0.7097927f, 0.4519780f, 240},
    {{-2.7794647f, 0.7381701f, 3.1913215f, -2.2964664f}, 0.2703534f, -0.6474670f, 0.8818889f, 171},
    {{-2.1638605f, -4.3820263f, 4.0370077f, -3.7840525f}, 0.1215948f, 0.9843749f, 0.7428360f, 58},
};

void ExpectParticle(const Seen& s, uint32_t slot, uint32_t particle, bool framed)
{
    const std::string what = "slot " + std::to_string(slot) + " particle " + std::to_string(particle);
    const auto& p = kParticles[particle];
    ExpectNear(s.position[slot], p.position, 2e-5f, what);
    ExpectNear(s.colour[slot], {1, 1, 1, p.alpha}, 2e-6f, what);
    EXPECT_NEAR(s.size[slot], p.size, 1e-6f) << what;
    EXPECT_NEAR(s.rotation[slot], p.rotation, 1e-6f) << what;
    EXPECT_EQ(s.age[slot], 0.5f) << what;
    EXPECT_EQ(s.inverseLifetime[slot], 1.0f) << what;
    if (framed)
        EXPECT_EQ(s.frame[slot], p.frame) << what;
    else
        ExpectNear(s.velocity[slot], {0, 0, 0, 0}, 0.0f, what);
}

using VolumeEmitters = VolumeEffect;

// In the render list the volume hands its batches to the list's modules as the effect is drawn,
// and each frame in which it does counts once towards the effects line; switched off, the frame
// counts nothing, nor does the simulation pass over an emitter whose volume sits in the render list.
TEST_F(VolumeEmitters, DrawnFromTheRenderListTheyCountTheirFrames)
{
    QuonDataBuilder::List list;
    list.groups = {{1, 0}};
    list.modules = {{uint8_t(kVolume), {0, 1, 1}}};
    list.shared = {{uint8_t(kRecorder), {0}}};
    list.slotCount = 1;
    BuildList(list, {VolumeParams(false)}, {Params(4)}, 4, true);
    EffectRunTotals& totals = GetEffectRunTotals();
    totals.EndFrame();
    const uint64_t before = totals.Frames(EffectPass::ParametricVolumes);
    g_seen.clear();
    EXPECT_EQ(QuonRuntime::SimulateInstance(instance, set, &pool), 0);
    EXPECT_TRUE(g_seen.empty());
    totals.EndFrame();
    EXPECT_EQ(totals.Frames(EffectPass::ParametricVolumes), before);
    QuonRuntime::DrawInstance(instance, set, &pool);
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[0].count + g_seen[1].count, 6u);
    for (uint32_t i = 0; i < 4; ++i)
        ExpectParticle(g_seen[0], i, i, false);
    totals.EndFrame();
    EXPECT_EQ(totals.Frames(EffectPass::ParametricVolumes), before + 1);
    Switch()[0] = 0;
    g_seen.clear();
    QuonRuntime::DrawInstance(instance, set, &pool);
    EXPECT_TRUE(g_seen.empty());
    totals.EndFrame();
    EXPECT_EQ(totals.Frames(EffectPass::ParametricVolumes), before + 1);
}

TEST_F(VolumeEmitters, FillTheScratchBlockBatchByBatch)
{
    for (bool framed : {false, true})
    {
        SCOPED_TRACE(framed ? "sub-UV" : "moving");
        Build(framed ? kVolumeSubUV : kVolume, VolumeParams(framed));
        // Six particles in a block of four: initialised four, then two, each batch from slot 0.
        EXPECT_EQ(Frame(0.5f), 3);
        ASSERT_EQ(g_seen.size(), 2u);
        EXPECT_EQ(g_seen[0].first, 0u);
        EXPECT_EQ(g_seen[0].count, 4u);
        EXPECT_EQ(g_seen[1].first, 0u);
        EXPECT_EQ(g_seen[1].count, 2u);
        EXPECT_TRUE(g_seen[0].scratch);
        for (uint32_t i = 0; i < 4; ++i)
            ExpectParticle(g_seen[0], i, i, framed);
        for (uint32_t i = 0; i < 2; ++i)
            ExpectParticle(g_seen[1], i, 4 + i, framed);
        // Switched off: nothing, and the emitter reports nothing.
        Switch()[0] = 0;
        EXPECT_EQ(Frame(0.5f), 0);
        EXPECT_TRUE(g_seen.empty());
    }
}

TEST_F(VolumeEmitters, TheAlphaGateAndTheCount)
{
    Build(kVolume, VolumeParams(false));
    const struct
    {
        float alpha, count;
        uint8_t status;
        size_t batches;
    } cases[] = {{0.0009f, 1.0f, 0, 0}, {0.001f, 1.0f, 3, 2}, {1.0f, 0.16f, 0, 0},
                 {1.0f, 0.17f, 3, 1},   {1.0f, -3.0f, 0, 0},  {std::nanf(""), 1.0f, 0, 0}};
    for (const auto& c : cases)
    {
        bindings->values[2] = c.alpha;
        bindings->values[3] = c.count;
        EXPECT_EQ(Frame(0.0f), c.status) << c.alpha << " " << c.count;
        EXPECT_EQ(g_seen.size(), c.batches) << c.alpha << " " << c.count;
    }
    // 0.17 × 6 = 1.02: one particle.
    bindings->values[2] = 1.0f;
    bindings->values[3] = 0.17f;
    Frame(0.0f);
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].count, 1u);
}

TEST_F(VolumeEmitters, ElapsedTimeAdvancesOnlyWhileSwitchedOn)
{
    Build(kVolume, VolumeParams(false));
    // Off, then no particles owed, then on: the rotation angle shows the elapsed time.
    Switch()[0] = 0;
    Frame(0.5f);
    Switch()[0] = 1;
    bindings->values[3] = 0.0f;
    Frame(0.5f);
    bindings->values[3] = 1.0f;
    Frame(0.5f);
    ASSERT_FALSE(g_seen.empty());
    // Te = 1.0 (two frames on): twice the first frame's angle.
    EXPECT_NEAR(g_seen[0].rotation[0], 2.0f * kParticles[0].rotation, 1e-6f);
}

TEST_F(VolumeEmitters, StillFramesRepeatAndDriftWrapsThroughTheBox)
{
    // Drift along x at 2 m/s, no spread: the first particle crosses the +x face when
    // 0.3018881 + 0.2·Te passes 1 and comes back through the -x face.
    Build(kVolume, VolumeParams(false, {2, 0, 0, 0}));
    // Each frame's step; the positions use the elapsed time before it.
    const float steps[4] = {3.4f, 0.2f, 1.4f, 0.0f};
    const float xs[4] = {-1.9811186f, 4.8188814f, -4.7811186f, -1.9811186f};
    std::vector<Seen> still;
    for (uint32_t f = 0; f < 4; ++f)
    {
        Frame(steps[f]);
        ASSERT_FALSE(g_seen.empty());
        EXPECT_NEAR(g_seen[0].position[0].x, xs[f], 2e-5f) << f;
        ExpectNear(g_seen[0].velocity[0], {2, 0, 0, 0}, 1e-6f, "drift velocity");
    }
    // Two frames of dt = 0: the same particles, field for field.
    still = g_seen;
    Frame(0.0f);
    ASSERT_EQ(g_seen.size(), still.size());
    for (size_t b = 0; b < still.size(); ++b)
        for (uint32_t i = 0; i < still[b].count; ++i)
        {
            ExpectNear(g_seen[b].position[i], still[b].position[i], 0.0f, "position");
            ExpectNear(g_seen[b].colour[i], still[b].colour[i], 0.0f, "colour");
            EXPECT_EQ(g_seen[b].size[i], still[b].size[i]);
            EXPECT_EQ(g_seen[b].rotation[i], still[b].rotation[i]);
        }
}

TEST_F(VolumeEmitters, CulledCandidatesGiveUpOwedParticlesThenSlots)
{
    Build(kVolume, VolumeParams(false));
    // One plane keeps x <= size: particles 0 and 6 of the first eight are in view.
    render->frustum[0] = {1, 0, 0, 0};
    Frame(0.5f);
    ASSERT_EQ(g_seen.size(), 1u);
    const Seen& s = g_seen[0];
    ASSERT_EQ(s.count, 4u);
    ExpectParticle(s, 0, 0, false);
    // Particles 1 and 2 took the two owed ones, 3 to 5 the batch's last three slots.
    for (uint32_t i = 1; i < 4; ++i)
    {
        ExpectNear(s.position[i], {0, 0, 0, 0}, 0.0f, "placeholder");
        ExpectNear(s.colour[i], {0, 0, 0, 0}, 0.0f, "placeholder");
        EXPECT_EQ(s.age[i], 2.0f);
        EXPECT_EQ(s.inverseLifetime[i], 1.0f);
        EXPECT_EQ(s.size[i], 0.0f);
        EXPECT_EQ(s.rotation[i], 0.0f);
    }
}

TEST_F(VolumeEmitters, TheCullLeadsByHalfAFrameOfMotion)
{
    // Drift 10 along x with k = 1: the test point moves 5 back and the reach grows by 5, so the
    // plane x + 9 culls the particles past x = 1 + size: of the first six, 2, 3 and 5. Two of them
    // take the owed particles, the third the batch's last slot.
    Build(kVolume, VolumeParams(false, {10, 0, 0, 0}));
    render->frustum[0] = {1, 0, 0, 0};
    render->frustum[3] = {-9, 0, 0, 0};
    render->passValues[0] = 1.0f;
    Frame(0.5f);
    ASSERT_EQ(g_seen.size(), 1u);
    ASSERT_EQ(g_seen[0].count, 4u);
    const uint32_t kept[3] = {0, 1, 4};
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_NEAR(g_seen[0].position[i].x, kParticles[kept[i]].position.x, 2e-5f) << i;
    EXPECT_EQ(g_seen[0].age[3], 2.0f);
}

TEST_F(VolumeEmitters, BaseColourByVariantAndFadeMask)
{
    bindings->values[1] = 0.5f;  // colour scale
    bindings->values[2] = 0.25f; // alpha scale
    const struct
    {
        bool framed, fadeAll;
        Vector4 base;
        Vector4 colour; // of particle 0, its fade 1 - |P|² / 12.5² = 0.9647928
    } cases[] = {
        {false, false, {1, 1, 1, 1}, {0.5f, 0.5f, 0.5f, 0.25f * 0.9647928f}},
        {false,
         true,
         {1, 1, 1, 1},
         {0.125f * 0.9647928f, 0.125f * 0.9647928f, 0.125f * 0.9647928f, 0.25f * 0.9647928f}},
        {true, false, {1, 1, 1, 1}, {1, 1, 1, 0.25f * 0.9647928f}},
        // A negative base colour is clamped to 0.
        {false, false, {-1, 0.5f, 1, 1}, {0, 0.25f, 0.5f, 0.25f * 0.9647928f}},
    };
    for (const auto& c : cases)
    {
        Params p = VolumeParams(c.framed);
        p.Vec(0, c.base);
        if (c.fadeAll)
            p.U8(101, 1);
        Build(c.framed ? kVolumeSubUV : kVolume, p);
        Frame(0.5f);
        ASSERT_FALSE(g_seen.empty());
        ExpectNear(g_seen[0].colour[0], c.colour, 1e-6f,
                   c.framed    ? "sub-UV"
                   : c.fadeAll ? "fade all"
                               : "alpha");
    }
}

TEST_F(VolumeEmitters, GroundPlacesParticlesOnThePlane)
{
    // G = (0, 1, 0, h): every particle at h + H, its velocity without y.
    sim->environment = {0, 1, 0, -2.0f};
    Params p = VolumeParams(false, {1, 3, 0, 0.5f});
    p.U8(100, 1).F32(108, 0.25f);
    Build(kVolume, p);
    Frame(0.5f);
    ASSERT_EQ(g_seen.size(), 2u);
    for (const Seen& s : g_seen)
        for (uint32_t i = 0; i < s.count; ++i)
        {
            EXPECT_NEAR(s.position[i].y, -1.75f, 1e-6f) << i;
            EXPECT_EQ(s.velocity[i].y, 0.0f) << i;
            EXPECT_NE(s.velocity[i].x, 0.0f) << i;
        }
    // The sub-UV form raises each particle by r.x·Hs after its batch, r.x in [0, 1).
    Params q = VolumeParams(true);
    q.U8(100, 1).F32(104, 0.5f);
    Build(kVolumeSubUV, q);
    Frame(0.5f);
    ASSERT_EQ(g_seen.size(), 2u);
    std::vector<float> heights;
    for (const Seen& s : g_seen)
        for (uint32_t i = 0; i < s.count; ++i)
        {
            EXPECT_GE(s.position[i].y, -2.0f);
            EXPECT_LT(s.position[i].y, -1.5f);
            heights.push_back(s.position[i].y);
        }
    EXPECT_NE(heights[0], heights[1]);
}

TEST_F(VolumeEmitters, InitialisersMayCutTheBatchDown)
{
    // UpdateAge before the recorder: the placeholders (age 2) at the batch's end are cut off.
    QuonDataBuilder::List list;
    list.groups = {{1, 0}};
    list.modules = {{uint8_t(kVolume), {0, 2, 1}}};
    list.shared = {{27, {0}}, {uint8_t(kRecorder), {1}}};
    list.slotCount = 2;
    const Params age = Params(12).U32(0, kSimHandle).U32(4, kAge).U32(8, kLife);
    BuildList(list, {VolumeParams(false)}, {age, Params(4)});
    render->frustum[0] = {1, 0, 0, 0};
    Frame(0.0f);
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].first, 0u);
    EXPECT_EQ(g_seen[0].count, 1u);
    ExpectNear(g_seen[0].position[0], kParticles[0].position, 2e-5f, "kept");
    // Aged past their life, all of them: the recorder does not run.
    EXPECT_EQ(Frame(0.6f), 3);
    EXPECT_TRUE(g_seen.empty());
}

TEST_F(VolumeEmitters, AnotherEntryFlushesThePendingParticles)
{
    // Two volume entries with slot ranges of their own, and a second group that never runs.
    QuonDataBuilder::List list;
    list.groups = {{2, 0}, {1, 0}};
    list.modules = {
        {uint8_t(kVolume), {0, 1, 1}}, {uint8_t(kVolume), {1, 1, 1}}, {uint8_t(kRecorder), {0, 0, 1}}};
    list.shared = {{uint8_t(kRecorder), {0, 1}}};
    list.slotCount = 2;
    Params second = VolumeParams(false);
    second.F32(76, 3.0f);
    BuildList(list, {VolumeParams(false), second, Params(4)}, {Params(4)});
    Frame(0.5f);
    const struct
    {
        uint32_t count;
        uint8_t lastStretch;
        uint32_t firstParticle;
    } batches[] = {{4, 0, 0}, {2, 0, 4}, {3, 1, 0}};
    ASSERT_EQ(g_seen.size(), 3u);
    for (uint32_t b = 0; b < 3; ++b)
    {
        EXPECT_EQ(g_seen[b].first, 0u) << b;
        EXPECT_EQ(g_seen[b].count, batches[b].count) << b;
        EXPECT_EQ(g_seen[b].lastStretch, batches[b].lastStretch) << b;
        EXPECT_EQ(g_seen[b].firstCall, b == 0 ? 1 : 0) << b;
        ExpectParticle(g_seen[b], 0, batches[b].firstParticle, false);
    }
    // Each emitter restarts the private sequence: the second's particles are the first's.
    ExpectParticle(g_seen[2], 2, 2, false);
}

TEST_F(VolumeEmitters, ShortBlocksAndTablesPastTheValuesFailTheCreate)
{
    EXPECT_EQ(Create(kVolume, Params(111)), nullptr);
    EXPECT_EQ(Create(kVolumeSubUV, Params(107)), nullptr);
    Params p = VolumeParams(false);
    p.U8(104, 12);
    EXPECT_EQ(Create(kVolume, p), nullptr);
    p.U8(104, 11);
    EXPECT_NE(Create(kVolume, p), nullptr);
    // Whichever of the three indexes reaches past the values.
    for (uint32_t at : {102u, 103u})
    {
        Params q = VolumeParams(false);
        q.U8(at, 12);
        EXPECT_EQ(Create(kVolume, q), nullptr) << at;
    }
    Params framed = VolumeParams(true);
    framed.U8(101, 12);
    EXPECT_EQ(Create(kVolumeSubUV, framed), nullptr);
    // Streams that a full block of slots would run past: nothing is emitted.
    Params q = VolumeParams(false);
    q.U32(72, 2048 - 32);
    Build(kVolume, q);
    EXPECT_EQ(Frame(0.5f), 0);
    EXPECT_TRUE(g_seen.empty());
}
} // namespace
} // namespace quon_module_tests
