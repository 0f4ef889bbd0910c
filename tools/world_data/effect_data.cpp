#include "tools/world_data/effect_data.h"
#include "tools/world_data/rumble_data.h"

#include "tools/world_data/bundle_bytes.h"
#include "tools/world_data/global_render_data.h"
#include "tools/world_data/render_data.h"
#include "tools/world_data/world_start_data.h"

#include "effects/effect_techniques.h"

#include <algorithm>
#include <cmath>

namespace WorldData
{
namespace effect_data
{
// A name of a descriptor: its value type code, its place in the value area and its written bit.
struct NamedValue
{
    const char* name;
    uint8_t type;
    uint32_t offset;
    uint32_t bit;
};

uint32_t HandleOf(const NamedValue& v)
{
    return v.offset | (v.bit << 17);
}

// The shared interfaces, laid out by their sizes and alignments.
const NamedValue kShared[] = {{"RenderInterface", 7, 0, 1}, {"SimInterface", 6, 688, 2},
                              {"TriCache", 11, 816, 3},     {"LightManager", 14, 4064, 4},
                              {"Random", 5, 4592, 5},       {"Bindings", 10, 4768, 6}};
constexpr uint32_t kSharedValueBytes = 4816;
const uint32_t kRenderInterface = HandleOf(kShared[0]);
const uint32_t kSimInterface = HandleOf(kShared[1]);
const uint32_t kTriCache = HandleOf(kShared[2]);
const uint32_t kLightManager = HandleOf(kShared[3]);
const uint32_t kRandom = HandleOf(kShared[4]);
const uint32_t kBindings = HandleOf(kShared[5]);

// An effect's inputs: what the render interface writes for a surface effect and for the
// emitter records of wheels and cars.
const NamedValue kInputs[] = {{"Transform", 3, 0, 0},        {"Velocity", 4, 64, 1},
                              {"Intensity", 2, 80, 2},       {"IsEmitting", 0, 84, 3},
                              {"VehicleParams", 12, 96, 4},  {"WheelContact", 9, 144, 5},
                              {"WheelContactList", 8, 224, 6}};
constexpr uint32_t kInputValueBytes = 224 + 7696;
const uint32_t kTransform = HandleOf(kInputs[0]);
const uint32_t kVelocity = HandleOf(kInputs[1]);
const uint32_t kIntensity = HandleOf(kInputs[2]);
const uint32_t kIsEmitting = HandleOf(kInputs[3]);
const uint32_t kVehicleParams = HandleOf(kInputs[4]);
const uint32_t kWheelContactList = HandleOf(kInputs[6]);

// The particle streams of a 2048-byte block of 16 particles, after its 16-byte header; a stream's
// handle is its byte offset.
constexpr uint32_t kParticlesPerBlock = 16;
constexpr uint32_t kParticleLimit = 192;
constexpr uint32_t kPosition = 16, kVelocityStream = 272, kColour = 528, kSurfaceValue = 784;
constexpr uint32_t kAge = 1040, kInverseLifetime = 1104, kRadius = 1168, kRotation = 1232;
constexpr uint32_t kRotationRate = 1296, kAlphaScale = 1360, kContactFloat = 1424, kContinuity = 1488;
// A mesh particle's orientation (a quaternion) and its spin (radians a second about each axis).
constexpr uint32_t kOrientation = 1536, kSpin = 1792;
// A cone's chunks' collision radius, in the float only the wheel-contact emitters write.
constexpr uint32_t kCollisionRadius = kContactFloat;
// A sprite's baked light (the light of the ground where it was made), in the four floats a mesh
// particle keeps its orientation in.
constexpr uint32_t kBakedLight = kOrientation;

// Module numbers of the module table.
constexpr uint8_t kEmitterConePlus = 0, kEmitterTrail = 2, kEmitterWheelContacts = 3, kInitialise2dRotation = 5, kInitialise3dRotation = 6;
constexpr uint8_t kInitialiseAgeAndLifetime = 7, kInitialiseAndSubmitLight = 8, kInitialiseColourBasedOnIntensity = 12;
constexpr uint8_t kInitialiseAndSubmitLightLocalSpace = 9, kInitialiseBakedLighting = 10;
constexpr uint8_t kInitialiseCollisionRadius = 11, kInitialiseIntensity = 13;
constexpr uint8_t kUpdatePosVelWithWorldCollision = 39;
constexpr uint8_t kInitialiseRadius = 14, kInitialisePosOffset = 15, kInitialisePosVelToWorldSpace = 16;
constexpr uint8_t kInitialisePosVelToWorldSpaceWithLocalTransform = 17, kInitialiseVelocityInheritance = 18;
constexpr uint8_t kRenderMesh = 45, kUpdateAge = 27, kUpdateAndSubmitLight = 28, kUpdateParametricColour = 32;
constexpr uint8_t kUpdate3dRotation = 26, kUpdatePosVel = 37, kRenderMeshNoPaintColour = 46, kRenderSprite = 47;
constexpr uint8_t kUpdateTrail = 40, kRenderSpriteMotionBlur = 48, kRenderTrail = 50;
constexpr uint8_t kParametricEmitterVolume = 19, kParametricEmitterVolumeSubUV = 20;
constexpr uint8_t kEmitterWheelContactPlus = 4, kUpdateBindings = 29, kUpdateWheelBindings = 41;
constexpr uint8_t kParametricPosVelToWorldSpace = 21, kParametricPosVelToWorldSpaceWithLocalTransform = 22;
constexpr uint8_t kParametricSetColour = 23, kParametricSetColourGradient = 24, kParametricSetSubUV = 25;
constexpr uint8_t kUpdateParametric2dRotation = 30, kUpdateParametric2dRotationAlignToVelocity = 31;
constexpr uint8_t kUpdateParametricFadeOverDistance = 33, kUpdateParametricLighting = 34;
constexpr uint8_t kUpdateParametricLightingWithTunnels = 35, kUpdateParametricRadius = 36;
constexpr uint8_t kUpdatePosVelWithBouncePlane = 38, kRender3dSprite = 42, kRender3dSpriteSubUV = 43;
constexpr uint8_t kRenderSpriteSubUV = 49;
// An emitter's storage flags: its particles kept in blocks, or made afresh in every run that
// draws them (parametric).
constexpr uint8_t kBlockStorage = 1, kParametric = 8;
// A ribbon trail's point's life, 1 as the trail emitter lays it and falling to 0: the float the
// emitter sets for every new point (the other emitters' alpha scale).
constexpr uint32_t kTrailLife = kAlphaScale;
// The effects' material resources: the sprites', the chunks' and the sprites' on atlas frames.
constexpr uint32_t kSpriteMaterial = 0, kChunkMaterial = 1, kFrameMaterial = kParticleFrameMaterialResource;

// A module's parameter block as it is stored.
struct Block
{
    std::vector<uint8_t> bytes;
    void U32(uint32_t at, uint32_t v) { Put32(bytes, at, v); }
    void F32(uint32_t at, float v) { PutF32(bytes, at, v); }
    void U8(uint32_t at, uint8_t v)
    {
        if (bytes.size() <= at)
            bytes.resize(at + 1, 0);
        bytes[at] = v;
    }
    void Vec(uint32_t at, float x, float y, float z, float w)
    {
        F32(at, x);
        F32(at + 4, y);
        F32(at + 8, z);
        F32(at + 12, w);
    }
};

struct ModuleEntry
{
    uint8_t module;
    Block parameters;
    uint8_t firstSlot = 0;
    uint8_t slotCount = 0;
    uint8_t flags = 0;
};

struct Initialiser
{
    uint8_t module;
    Block parameters;
    uint8_t slot;
};

struct ModuleList
{
    // {entries in the group, iterate over particle stretches}
    std::vector<std::pair<uint8_t, uint8_t>> groups;
    std::vector<ModuleEntry> entries;
    std::vector<Initialiser> initialisers;
};

void AlignTo(std::vector<uint8_t>& out, uint32_t alignment)
{
    while (out.size() % alignment != 0)
        out.push_back(0);
}

// A list definition at the end of `out`: its header, group table, entries and initialiser
// records, then the parameter blocks (16-byte aligned), every offset from the list's start.
void AppendList(std::vector<uint8_t>& out, const ModuleList& list)
{
    AlignTo(out, 2);
    const uint32_t at = uint32_t(out.size());
    out.resize(at + 8, 0);
    out[at + 4] = uint8_t(list.groups.size());
    out[at + 5] = uint8_t(list.entries.size());
    out[at + 6] = uint8_t(list.initialisers.size());
    out[at + 7] = uint8_t(list.initialisers.size());
    for (const auto& g : list.groups)
    {
        out.push_back(g.first);
        out.push_back(g.second);
    }
    const uint32_t entries = uint32_t(out.size());
    Put16(out, at, uint16_t(entries - at));
    out.resize(entries + 6 * list.entries.size(), 0);
    AlignTo(out, 2);
    Put16(out, at + 2, uint16_t(out.size() - at));
    std::vector<uint32_t> records;
    for (const Initialiser& i : list.initialisers)
    {
        AlignTo(out, 2);
        records.push_back(uint32_t(out.size()));
        out.resize(out.size() + 4, 0);
        out[out.size() - 2] = i.module;
        out[out.size() - 1] = 1;
        out.push_back(i.slot);
    }
    auto place = [&](const Block& b)
    {
        AlignTo(out, 16);
        const uint32_t block = uint32_t(out.size());
        out.insert(out.end(), b.bytes.begin(), b.bytes.end());
        return uint16_t(block - at);
    };
    for (size_t k = 0; k < list.entries.size(); ++k)
    {
        const ModuleEntry& e = list.entries[k];
        const uint32_t entry = entries + 6 * uint32_t(k);
        Put16(out, entry, place(e.parameters));
        out[entry + 2] = e.module;
        out[entry + 3] = e.firstSlot;
        out[entry + 4] = e.slotCount;
        out[entry + 5] = e.flags;
    }
    for (size_t k = 0; k < records.size(); ++k)
        Put16(out, records[k], place(list.initialisers[k].parameters));
}

struct Emitter
{
    ModuleList simulation;
    ModuleList render;
    uint8_t flags = kBlockStorage;
    // Particles a block holds, or for a parametric emitter the particles one batch of a run hands
    // to its modules.
    uint32_t perBlock = kParticlesPerBlock;
};

void AppendDescriptor(std::vector<uint8_t>& out, const NamedValue* names, uint32_t count, uint32_t valueBytes)
{
    const uint32_t at = uint32_t(out.size());
    out.resize(at + 8, 0);
    out[at] = uint8_t(count);
    Put16(out, at + 4, uint16_t(valueBytes));
    for (uint32_t i = 0; i < count; ++i)
        out.push_back(names[i].type);
    for (uint32_t i = 0; i < count; ++i)
    {
        for (const char* c = names[i].name; *c != 0; ++c)
            out.push_back(uint8_t(*c));
        out.push_back(0);
    }
    Put16(out, at + 2, uint16_t(out.size() - at));
}

void AppendHandles(std::vector<uint8_t>& out, const NamedValue* names, uint32_t count)
{
    AlignTo(out, 4);
    for (uint32_t i = 0; i < count; ++i)
    {
        out.resize(out.size() + 4, 0);
        Put32(out, uint32_t(out.size() - 4), HandleOf(names[i]));
    }
}

// An aimed effect's inputs: what the render interface writes for an aimed emitter.
const NamedValue kAimedInputs[] = {{"IsEmitting", 0, 0, 0}, {"ConeParams", 13, 16, 1}};
constexpr uint32_t kAimedValueBytes = 48;
const uint32_t kAimedIsEmitting = HandleOf(kAimedInputs[0]);
const uint32_t kConeParams = HandleOf(kAimedInputs[1]);

// Module numbers of the aimed effect's lists.
constexpr uint8_t kEmitterNull = 1, kRenderLightBeam = 44;

// An effect: the inputs' descriptor at 16 (also its interface template), no default values, the
// handle table, then each emitter: its definition, its particle layout table and its two lists.
std::vector<uint8_t> BuildEffect(const std::vector<Emitter>& emitters, const NamedValue* inputs = kInputs,
                                 uint32_t inputCount = sizeof kInputs / sizeof kInputs[0],
                                 uint32_t valueBytes = kInputValueBytes)
{
    std::vector<uint8_t> out(16, 0);
    Put16(out, 0, uint16_t(emitters.size()));
    Put16(out, 2, 16);
    AppendDescriptor(out, inputs, inputCount, valueBytes);
    AlignTo(out, 4);
    Put16(out, 10, uint16_t(out.size()));
    AppendHandles(out, inputs, inputCount);
    const uint32_t table = uint32_t(out.size());
    Put16(out, 12, uint16_t(table));
    out.resize(table + 2 * emitters.size(), 0);
    for (size_t k = 0; k < emitters.size(); ++k)
    {
        AlignTo(out, 16);
        const uint32_t at = uint32_t(out.size());
        Put16(out, table + 2 * uint32_t(k), uint16_t(at));
        out.resize(at + 20, 0);
        out[at + 10] = emitters[k].flags;
        Put32(out, at + 12, emitters[k].perBlock);
        // Only particles kept in blocks have a limit: a parametric emitter keeps none.
        Put32(out, at + 16, (emitters[k].flags & kParametric) != 0 ? 0 : kParticleLimit);
        // The layout table: its own size in its second u16.
        Put16(out, at, uint16_t(out.size() - at));
        out.resize(out.size() + 4, 0);
        Put16(out, uint32_t(out.size() - 2), 4);
        Put16(out, at + 2, uint16_t(out.size() - at));
        AppendList(out, emitters[k].simulation);
        AlignTo(out, 2);
        Put16(out, at + 4, uint16_t(out.size() - at));
        AppendList(out, emitters[k].render);
    }
    AlignTo(out, 16);
    return out;
}

// How a kind of particle looks and moves.
struct Look
{
    float lifeLow, lifeHigh;
    float radiusLow, radiusHigh;
    float rise, drag, wind, jitter;
    float colours[3][4];
    float middle;
};

// A life between the look's two lengths, into the age and inverse lifetime streams.
Block AgeAndLifetime(const Look& look, uint32_t ageStream = kAge, uint32_t inverseStream = kInverseLifetime)
{
    Block b;
    b.U32(0, kRandom);
    b.U32(4, kSimInterface);
    b.U32(8, kBindings);
    b.U32(12, ageStream);
    b.U32(16, inverseStream);
    b.F32(20, look.lifeLow);
    b.F32(24, look.lifeHigh);
    b.U8(28, 0);
    return b;
}

Block Radius(const Look& look)
{
    Block b;
    b.U32(0, kBindings);
    b.U32(4, kRandom);
    b.U32(8, kRadius);
    b.F32(12, look.radiusLow);
    b.F32(16, look.radiusHigh);
    b.U8(20, 0);
    return b;
}

Block Rotation()
{
    Block b;
    b.U32(0, kRandom);
    b.U32(4, kRotation);
    b.U32(8, kRotationRate);
    b.F32(12, 0.0f);
    b.F32(16, 1.0f);
    b.F32(20, 0.0f);
    return b;
}

Block AgeUpdate(uint32_t ageStream, uint32_t inverseStream)
{
    Block age;
    age.U32(0, kSimInterface);
    age.U32(4, ageStream);
    age.U32(8, inverseStream);
    return age;
}

// Motion as the look has it: its rise, drag, share of the wind and jitter.
Block MotionUpdate(const Look& look, uint32_t positionStream, uint32_t velocityStream)
{
    Block motion;
    motion.U32(0, kSimInterface);
    motion.U32(4, kRandom);
    motion.U32(8, positionStream);
    motion.U32(12, velocityStream);
    motion.F32(16, look.rise);
    motion.F32(20, look.drag);
    motion.F32(24, look.wind);
    motion.F32(28, look.jitter);
    return motion;
}

// The updates every particle runs: ageing, motion, and its colour over its life.
std::vector<ModuleEntry> Updates(const Look& look)
{
    const Block age = AgeUpdate(kAge, kInverseLifetime);
    const Block motion = MotionUpdate(look, kPosition, kVelocityStream);
    Block colour;
    colour.U32(0, kAge);
    colour.U32(4, kInverseLifetime);
    colour.U32(8, kAlphaScale);
    colour.U32(12, kColour);
    colour.F32(16, look.middle);
    for (uint32_t k = 0; k < 3; ++k)
        colour.Vec(32 + 16 * k, look.colours[k][0], look.colours[k][1], look.colours[k][2], look.colours[k][3]);
    return {{kUpdateAge, age}, {kUpdatePosVel, motion}, {kUpdateParametricColour, colour}};
}

// How far behind a depth-faded sprite the scene must lie for it to show whole, in metres.
constexpr float kSmokeFadeDistance = 0.5f;

// Flat sprites drawn with the particle material: in the plain particle pass, or (`fadeDistance`
// above 0) depth-faded in the pass of mode 2, which the frame lays over the picture through the
// first headlight target.
Block Sprite(float fadeDistance = 0.0f)
{
    Block sprite;
    sprite.U32(0, kRenderInterface);
    sprite.U32(4, kPosition);
    sprite.U32(8, kAge);
    sprite.U32(12, kInverseLifetime);
    sprite.U32(16, kRadius);
    sprite.U32(20, kRotation);
    sprite.U32(24, kColour);
    if (fadeDistance > 0.0f)
    {
        // The secondary flag and mode 2 for both passes: the fade distance goes with the sprites.
        sprite.U8(29, 1);
        sprite.U8(30, 2);
        sprite.U8(31, 2);
    }
    sprite.F32(32, fadeDistance);
    // The largest half-size a sprite may take on screen, as a share of the view's extent.
    sprite.F32(36, 0.5f);
    sprite.U32(40, kSpriteMaterial);
    sprite.U32(44, 0);
    return sprite;
}

ModuleList SpriteList(float fadeDistance = 0.0f)
{
    ModuleList list;
    list.groups = {{1, 1}};
    list.entries = {{kRenderSprite, Sprite(fadeDistance)}};
    return list;
}

// An emitter's simulation list: the emitter alone in a group run once, then the updates over the
// particles; the initialisers give new particles their life, size, spin and (for emitters that
// leave it) the alpha scale.
ModuleList SimulationList(uint8_t emitterModule, const Block& emitterBlock, const Look& look, bool alphaScale)
{
    ModuleList list;
    list.initialisers = {{kInitialiseAgeAndLifetime, AgeAndLifetime(look), 0},
                         {kInitialiseRadius, Radius(look), 1},
                         {kInitialise2dRotation, Rotation(), 2}};
    if (alphaScale)
    {
        Block one;
        one.U32(0, kAlphaScale);
        list.initialisers.push_back({kInitialiseColourBasedOnIntensity, one, 3});
    }
    ModuleEntry emitter{emitterModule, emitterBlock, 0, uint8_t(list.initialisers.size()), 1};
    std::vector<ModuleEntry> updates = Updates(look);
    list.groups = {{1, 0}, {uint8_t(updates.size()), 1}};
    list.entries.push_back(emitter);
    for (ModuleEntry& u : updates)
        list.entries.push_back(std::move(u));
    return list;
}

// How long a spark's smear reaches back along its path, in seconds.
constexpr float kSparkSmearSeconds = 0.04f;

// Sparks drawn as round sprites smeared along their paths on the screen, with the capsule
// material, in the plain particle pass.
ModuleList SmearedSpriteList()
{
    Block sprite;
    sprite.U32(0, kRenderInterface);
    sprite.U32(4, kPosition);
    sprite.U32(8, kVelocityStream);
    sprite.U32(12, kAge);
    sprite.U32(16, kInverseLifetime);
    sprite.U32(20, kRadius);
    sprite.U32(24, kColour);
    sprite.U8(28, 0);
    sprite.U8(29, 0);
    sprite.U8(30, 0);
    sprite.U8(31, 0);
    sprite.U32(32, kParticleCapsuleMaterialResource);
    sprite.U32(36, 0);
    sprite.F32(40, 1.0f / kSparkSmearSeconds);
    ModuleList list;
    list.groups = {{1, 1}};
    list.entries = {{kRenderSpriteMotionBlur, sprite}};
    return list;
}

// Particles off the wheel contacts, `rate` a metre the contacts slide, keeping between `base`
// shares of the contact's velocity and thrown off it by between `thrown` shares.
Block WheelContactsEmitter(float rate, const float base[2], const float thrown[2])
{
    Block b;
    b.U32(0, kWheelContactList);
    b.U32(4, kSimInterface);
    b.U32(8, kRandom);
    b.U32(12, kPosition);
    b.U32(16, kVelocityStream);
    b.U32(20, kContactFloat);
    b.U32(24, kSurfaceValue);
    b.F32(28, 0.0f);
    b.F32(32, 250000.0f); // within 500 m of the camera
    b.F32(36, rate);
    b.F32(40, base[0]);
    b.F32(44, base[1]);
    b.F32(48, thrown[0]);
    b.F32(52, thrown[1]);
    return b;
}

// A particle every 2 cm the emitter's transform moves while it is on.
Block TrailEmitter(float jitter, float inherit)
{
    Block b;
    b.Vec(0, jitter, jitter, jitter, 0.0f);
    b.U32(16, kRandom);
    b.U32(20, kBindings);
    b.U32(24, kIsEmitting);
    b.U32(28, kTransform);
    b.U32(32, kVelocity);
    b.U32(36, kPosition);
    b.U32(40, kVelocityStream);
    b.U32(44, kAlphaScale);
    b.U32(48, kContinuity);
    b.F32(52, inherit);
    b.U8(56, 0);
    b.U8(57, 0);
    return b;
}

constexpr Look kSmoke = {0.5f, 1.0f, 0.35f, 0.7f, 0.6f, 0.6f, 0.3f, 0.3f,
                         {{0.85f, 0.85f, 0.85f, 0.5f}, {0.75f, 0.75f, 0.75f, 0.35f}, {0.7f, 0.7f, 0.7f, 0.0f}},
                         0.3f};
// The wisps the wheels' trail leaves all the while they roll: the smoke's life and motion, but
// small and thin, so that they do not hide the road behind the car.
constexpr Look kWisps = {0.5f, 1.0f, 0.06f, 0.12f, 0.6f, 0.6f, 0.3f, 0.3f,
                         {{0.85f, 0.85f, 0.85f, 0.2f}, {0.75f, 0.75f, 0.75f, 0.12f}, {0.7f, 0.7f, 0.7f, 0.0f}},
                         0.3f};
// The glowing streak a scrape leaves along the wall: a trail point every 2 cm the contact moves,
// barely thrown off it, living `kStreakSeconds`, drawn as a ribbon of capsules: a wide orange glow
// under a thin white-hot core, both narrowing to a fifth as the points die.
constexpr float kStreakSeconds = 0.3f;
constexpr float kStreakGlow[4] = {1.0f, 0.45f, 0.1f, 0.6f};
constexpr float kStreakCore[4] = {1.0f, 0.95f, 0.8f, 1.0f};
constexpr float kStreakGlowWidth = 0.16f, kStreakCoreWidth = 0.05f, kStreakTaper = 0.2f;

Emitter StreakEmitter()
{
    ModuleList simulation;
    Block trail = TrailEmitter(0.05f, 0.0f);
    trail.U32(44, kTrailLife);
    Block update;
    update.U32(0, kSimInterface);
    update.U32(4, kBindings);
    update.U32(8, kTrailLife);
    update.U32(12, kPosition);
    update.U32(16, kVelocityStream);
    update.F32(20, kStreakSeconds);
    update.U8(24, 0);
    update.F32(28, 0.9f);
    simulation.groups = {{1, 0}, {1, 1}};
    simulation.entries = {{kEmitterTrail, trail, 0, 0, 1}, {kUpdateTrail, update}};

    Block ribbon;
    ribbon.Vec(0, kStreakGlow[0], kStreakGlow[1], kStreakGlow[2], kStreakGlow[3]);
    ribbon.Vec(16, kStreakCore[0], kStreakCore[1], kStreakCore[2], kStreakCore[3]);
    ribbon.U32(32, kRenderInterface);
    ribbon.U32(36, kBindings);
    ribbon.U32(40, kPosition);
    ribbon.U32(44, kTrailLife);
    ribbon.U32(48, kContinuity);
    ribbon.U8(52, 0);
    ribbon.U8(53, 0);
    ribbon.U8(54, 0);
    ribbon.U8(55, 0);
    ribbon.U8(56, 0);
    ribbon.U32(60, kParticleCapsuleMaterialResource);
    ribbon.U32(64, 0);
    ribbon.F32(68, kStreakGlowWidth);
    ribbon.F32(72, kStreakCoreWidth);
    ribbon.F32(76, kStreakTaper);
    ModuleList render;
    render.groups = {{1, 1}};
    render.entries = {{kRenderTrail, ribbon}};
    return {simulation, render};
}

constexpr Look kSparks = {0.25f, 0.5f, 0.04f, 0.08f, -9.8f, 0.1f, 0.0f, 1.0f,
                          {{1.0f, 0.9f, 0.5f, 1.0f}, {1.0f, 0.6f, 0.2f, 0.9f}, {0.8f, 0.3f, 0.1f, 0.0f}},
                          0.4f};

// The light the scrape's sparks cast about them: a few unseen hot points laid along the scrape
// like the sparks, each carrying an orange light that fades over its short life. A block of them
// keeps only what they need (their light records take 64 bytes each): position, velocity, age,
// inverse lifetime, the trail emitter's float and continuity byte, and the light.
constexpr uint32_t kGlowPosition = 16, kGlowVelocity = 272, kGlowAge = 528, kGlowInverseLifetime = 592;
constexpr uint32_t kGlowAlphaScale = 656, kGlowContinuity = 720, kGlowLight = 736;
constexpr float kSparkLightColour[3] = {1.0f, 0.55f, 0.2f};
// Reach at full intensity: the square root of 1 / 0.12, about 2.9 m.
constexpr float kSparkLightAttenuation = 0.12f;
constexpr float kSparkLightCurve[10] = {1.0f, 0.8f, 0.5f, 0.2f, 0.0f, 0.0f, 0.2f, 0.5f, 0.8f, 1.0f};
// Living 0.15 to 0.25 s, slowed as they fly off the scrape; unseen, so without size or colour.
constexpr Look kSparkGlow = {0.15f, 0.25f, 0.0f, 0.0f, 0.0f, 0.5f, 0.0f, 0.0f, {}, 0.0f};

// A hot point's light as it is made, of `colour` and `attenuation`, fading over its life by the
// sparks' curve (the template's intensity curve: its values then keys), scaled by the first
// binding, which nothing changes from 1. The local-space light module lights it where the
// effect's transform takes it (its "Transform"), the other where it is.
Block GlowLight(const float colour[3], float attenuation)
{
    Block b;
    for (uint32_t k = 0; k < 3; ++k)
        b.F32(4 * k, colour[k]);
    b.F32(12, attenuation);
    for (uint32_t k = 0; k < 10; ++k)
        b.F32(16 + 4 * k, kSparkLightCurve[k]);
    b.U32(56, kRenderInterface);
    b.U32(60, kBindings);
    b.U32(64, kLightManager);
    b.U32(68, kGlowPosition);
    b.U32(72, kGlowAge);
    b.U32(76, kGlowInverseLifetime);
    b.U32(80, kGlowLight);
    b.U8(84, 0);
    b.U32(88, kTransform);
    return b;
}

// A hot point's light lit again in every later frame of its life.
Block GlowRelight()
{
    Block b;
    b.U32(0, kLightManager);
    b.U32(4, kRenderInterface);
    b.U32(8, kBindings);
    b.U32(12, kGlowPosition);
    b.U32(16, kGlowAge);
    b.U32(20, kGlowInverseLifetime);
    b.U32(24, kGlowLight);
    return b;
}

// Hot points laid by `emitterModule` (its block), living and moving as `look` has it, lit by
// `light` as they are made and again in every later frame; `more` initialisers after the light.
Emitter GlowEmitter(uint8_t emitterModule, const Block& emitter, const Look& look, uint8_t lightModule,
                    const Block& light, const std::vector<Initialiser>& more = {})
{
    ModuleList simulation;
    simulation.initialisers = {{kInitialiseAgeAndLifetime, AgeAndLifetime(look, kGlowAge, kGlowInverseLifetime), 0},
                               {lightModule, light, 1}};
    for (const Initialiser& i : more)
        simulation.initialisers.push_back({i.module, i.parameters, uint8_t(simulation.initialisers.size())});
    simulation.groups = {{1, 0}, {3, 1}};
    simulation.entries = {{emitterModule, emitter, 0, uint8_t(simulation.initialisers.size()), 1},
                          {kUpdateAge, AgeUpdate(kGlowAge, kGlowInverseLifetime)},
                          {kUpdatePosVel, MotionUpdate(look, kGlowPosition, kGlowVelocity)},
                          {kUpdateAndSubmitLight, GlowRelight()}};
    return {simulation, ModuleList{}};
}

Emitter SparkLightEmitter()
{
    Block trail = TrailEmitter(0.1f, 0.0f);
    trail.U32(36, kGlowPosition);
    trail.U32(40, kGlowVelocity);
    trail.U32(44, kGlowAlphaScale);
    trail.U32(48, kGlowContinuity);
    return GlowEmitter(kEmitterTrail, trail, kSparkGlow, kInitialiseAndSubmitLight,
                       GlowLight(kSparkLightColour, kSparkLightAttenuation));
}

constexpr Look kGrit = {0.6f, 1.2f, 0.06f, 0.14f, -9.8f, 0.05f, 0.0f, 0.0f,
                        {{0.4f, 0.38f, 0.35f, 1.0f}, {0.4f, 0.38f, 0.35f, 1.0f}, {0.4f, 0.38f, 0.35f, 1.0f}},
                        0.5f};
constexpr float kSmokeBase[2] = {0.2f, 0.8f}, kSmokeThrown[2] = {0.0f, 0.3f};
constexpr float kGritBase[2] = {0.3f, 0.6f}, kGritThrown[2] = {0.5f, 1.5f};

// Positions raised by `rise`, whatever the bindings hold (no scale), then moved on by their age.
Block PosOffset(float rise)
{
    Block b;
    b.Vec(0, 0.0f, rise, 0.0f, 0.0f);
    b.Vec(16, 0.0f, 0.0f, 0.0f, 0.0f);
    b.U8(32, 0);
    b.U8(33, 0);
    b.U8(34, 0);
    b.U32(36, kBindings);
    b.U32(40, kPosition);
    b.U32(44, kVelocityStream);
    b.U32(48, kAge);
    return b;
}

// A share of the effect's velocity, between `low` and `high` times the first binding.
Block VelocityInheritance(float low, float high)
{
    Block b;
    b.U32(0, kVelocity);
    b.U32(4, kBindings);
    b.U32(8, kRandom);
    b.U32(12, kAge);
    b.U32(16, kPosition);
    b.U32(20, kVelocityStream);
    b.U32(24, 0);
    b.U32(28, 0);
    b.F32(32, low);
    b.F32(36, high);
    return b;
}

// A random orientation for each new particle and a spin of up to `turns` turns a second.
Block Tumble(float turns)
{
    Block b;
    b.U32(0, kRandom);
    b.U32(4, kOrientation);
    b.U32(8, kSpin);
    b.U32(12, kSpin);
    b.F32(16, turns);
    return b;
}

// The orientation turned on by the spin every frame.
Block Spin()
{
    Block b;
    b.U32(0, kSimInterface);
    b.U32(4, kOrientation);
    b.U32(8, kSpin);
    return b;
}

// Sprite frames into `frame`: each particle from one its serial number picks, stepping on every
// `seconds` of its age.
Block Frames(uint32_t frame, float seconds)
{
    Block b;
    b.U32(0, frame);
    b.U32(4, kAge);
    b.F32(8, seconds);
    return b;
}

// Grit: stones thrown off the contacts that tumble as they fall, drawn as chunks (their radius
// their size) with the chunk material.
Emitter GritEmitter()
{
    ModuleList simulation = SimulationList(kEmitterWheelContacts, WheelContactsEmitter(0.15f, kGritBase, kGritThrown),
                                           kGrit, false);
    simulation.initialisers.push_back(
        {kInitialise3dRotation, Tumble(1.5f), uint8_t(simulation.initialisers.size())});
    // Lifted 3 cm off the road, where the stone would be at the end of its first frame, and
    // carried on by up to a fifth of the effect's own velocity.
    simulation.initialisers.push_back({kInitialisePosOffset, PosOffset(0.03f), uint8_t(simulation.initialisers.size())});
    simulation.initialisers.push_back(
        {kInitialiseVelocityInheritance, VelocityInheritance(0.05f, 0.2f), uint8_t(simulation.initialisers.size())});
    simulation.entries[0].slotCount = uint8_t(simulation.initialisers.size());
    simulation.entries.push_back({kUpdate3dRotation, Spin()});
    simulation.groups.back().first = uint8_t(simulation.groups.back().first + 1);

    Block chunk;
    chunk.U32(0, kRenderInterface);
    chunk.U32(4, kPosition);
    chunk.U32(8, kOrientation);
    chunk.U32(12, kAge);
    chunk.U32(16, kInverseLifetime);
    chunk.U32(20, kRadius);
    chunk.U32(24, kChunkMaterial);
    chunk.U32(28, 0);
    ModuleList render;
    render.groups = {{1, 1}};
    render.entries = {{kRenderMeshNoPaintColour, chunk}};
    return {simulation, render};
}

// Positions and velocities from the effect's frame into the world.
Block ToWorld(uint32_t ageStream = kAge, uint32_t positionStream = kPosition, uint32_t velocityStream = kVelocityStream)
{
    Block b;
    b.U32(0, kTransform);
    b.U32(4, kVelocity);
    b.U32(8, ageStream);
    b.U32(12, positionStream);
    b.U32(16, velocityStream);
    return b;
}

// The same after a quarter turn about the frame's X, which takes local +Z onto the frame's
// second axis, and raised by `lift` along that axis.
Block ToWorldTurnedUp(float lift)
{
    Block b;
    b.Vec(0, -0.70710678f, 0.0f, 0.0f, 0.70710678f);
    b.Vec(16, 0.0f, lift, 0.0f, 0.0f);
    b.Vec(32, 0.0f, 0.0f, 0.0f, 0.0f);
    b.U8(48, 0);
    b.U8(49, 0);
    b.U8(50, 0);
    b.U32(52, kBindings);
    b.U32(56, kTransform);
    b.U32(60, kVelocity);
    b.U32(64, kAge);
    b.U32(68, kPosition);
    b.U32(72, kVelocityStream);
    return b;
}

// A cone emitter in the effect's frame: `burst` at once, then `rate` a second while the effect
// is on, within `spread` degrees of local +Z, between `speeds` metres a second.
Block ConeEmitter(uint32_t burst, float rate, float spread, const float speeds[2])
{
    Block b;
    b.F32(0, 0.05f);
    b.F32(4, 0.05f);
    b.F32(8, 0.05f);
    b.F32(16, rate);
    b.F32(20, 0.0f);
    b.U32(24, burst);
    b.F32(28, 0.0f);
    b.F32(32, 2.0f);
    b.F32(36, 0.0f);
    b.F32(40, 250000.0f); // within 500 m of the camera
    b.F32(44, 0.0f);
    b.F32(48, spread / 4.0f);
    b.F32(52, 0.0f);
    b.F32(56, spread / 4.0f);
    b.F32(60, speeds[0]);
    b.F32(64, speeds[1]);
    b.F32(68, 0.0f);
    b.F32(72, 1000.0f);
    b.U32(80, kTransform);
    b.U32(84, kVelocity);
    b.U32(88, kIsEmitting);
    b.U32(92, kBindings);
    b.U32(96, kSimInterface);
    b.U32(100, kRandom);
    b.U32(104, kPosition);
    b.U32(108, kVelocityStream);
    return b;
}

constexpr Look kDebris = {1.0f, 1.6f, 0.08f, 0.2f, -9.8f, 0.1f, 0.0f, 0.0f,
                          {{1.0f, 1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}},
                          0.5f};
// Grey shards, fading out as they die.
constexpr Look kShards = {0.6f, 1.0f, 0.03f, 0.07f, -9.8f, 0.2f, 0.0f, 0.0f,
                          {{0.62f, 0.62f, 0.64f, 1.0f}, {0.56f, 0.56f, 0.58f, 1.0f}, {0.5f, 0.5f, 0.52f, 0.0f}},
                          0.7f};
constexpr uint32_t kShardFrame = kSurfaceValue;

// Chunks moved as the look has it that strike the world's triangles about the camera as spheres of
// their collision radius: they keep three tenths of their speed into a surface, lose 0.3 to 0.6
// of it along the surface, and come to rest on the ground once slower than 0.4 m/s.
Block ChunkCollision(const Look& look)
{
    Block b;
    b.U32(0, kSimInterface);
    b.U32(4, kRandom);
    b.U32(8, kTriCache);
    b.U32(12, kPosition);
    b.U32(16, kVelocityStream);
    b.U32(20, kSpin);
    b.U32(24, kCollisionRadius);
    b.F32(28, look.rise);
    b.F32(32, look.drag);
    b.F32(36, look.wind);
    b.F32(40, look.jitter);
    b.F32(44, 0.3f);
    b.F32(48, 0.3f);
    b.F32(52, 0.6f);
    b.F32(56, 0.4f);
    return b;
}

// The chunks' collision radii, 16 in turn: entry b stands for 0.01 + b x 0.003882353 m.
using CollisionRadii = uint8_t[16];

// The chunks of a crash: a cone emitter, its particles tumbling and taken from the effect's frame
// into the world by `toWorld` (an initialiser module and its block), given their collision radii
// in turn from `radii` and bouncing off the world with them, drawn as chunks, in the car's paint
// colour when `painted`.
Emitter CrashChunks(const Block& cone, const Look& look, uint8_t toWorldModule, const Block& toWorld, bool painted,
                    const CollisionRadii& radii)
{
    ModuleList simulation = SimulationList(kEmitterConePlus, cone, look, false);
    simulation.initialisers.push_back(
        {kInitialise3dRotation, Tumble(2.0f), uint8_t(simulation.initialisers.size())});
    simulation.initialisers.push_back({toWorldModule, toWorld, uint8_t(simulation.initialisers.size())});
    Block collision;
    collision.U32(0, kCollisionRadius);
    for (uint32_t k = 0; k < 16; ++k)
        collision.U8(4 + k, radii[k]);
    simulation.initialisers.push_back({kInitialiseCollisionRadius, collision, uint8_t(simulation.initialisers.size())});
    simulation.entries[0].slotCount = uint8_t(simulation.initialisers.size());
    // The motion update (after the emitter and the ageing) with collision.
    simulation.entries[2] = {kUpdatePosVelWithWorldCollision, ChunkCollision(look)};
    simulation.entries.push_back({kUpdate3dRotation, Spin()});
    simulation.groups.back().first = uint8_t(simulation.groups.back().first + 1);

    Block chunk;
    chunk.U32(0, kRenderInterface);
    chunk.U32(4, kPosition);
    chunk.U32(8, kOrientation);
    chunk.U32(12, kAge);
    chunk.U32(16, kInverseLifetime);
    chunk.U32(20, kRadius);
    chunk.U32(24, kChunkMaterial);
    chunk.U32(28, 0);
    if (painted)
        chunk.U32(32, kVehicleParams); // its second vector is the car's paint colour
    ModuleList render;
    render.groups = {{1, 1}};
    render.entries = {{painted ? kRenderMesh : kRenderMeshNoPaintColour, chunk}};
    return {simulation, render};
}

// The folded cards a chunk or a leaf is drawn as in the plain particle pass: with the sprites'
// material, or with `frame` above 0 on the atlas frame in that stream with the frames' material.
Block Card(uint32_t frame = 0)
{
    Block b;
    b.U32(0, kRenderInterface);
    b.U32(4, kPosition);
    b.U32(8, kAge);
    b.U32(12, kInverseLifetime);
    b.U32(16, kRadius);
    b.U32(20, kColour);
    b.U32(24, kOrientation);
    const uint32_t at = frame != 0 ? 4 : 0;
    if (frame != 0)
        b.U32(28, frame);
    b.U8(28 + at, 0);
    b.U8(29 + at, 0);
    b.U8(30 + at, 0);
    b.U8(31 + at, 0);
    b.F32(32 + at, 0.0f);
    b.U32(36 + at, frame != 0 ? kFrameMaterial : kSpriteMaterial);
    b.U32(40 + at, 0);
    return b;
}

// Bits of the car's body broken off where it hits: the cone (about the effect's local +Z) turned
// onto the contact's normal (the frame's second axis) by the local rotation, a quarter turn about
// local X.
Emitter CrashDebris()
{
    constexpr float speeds[2] = {1.5f, 4.0f};
    const Block toWorld = ToWorldTurnedUp(0.05f);
    // Spheres of 6 to 14 cm, somewhat smaller than the flat bits are drawn.
    constexpr CollisionRadii radii = {13, 18, 23, 28, 33, 15, 20, 25, 30, 16, 21, 26, 31, 14, 19, 24};
    return CrashChunks(ConeEmitter(4, 6.0f, 50.0f, speeds), kDebris, kInitialisePosVelToWorldSpaceWithLocalTransform,
                       toWorld, true, radii);
}

// Grey shards flung along the scrape (the frame's third axis, local +Z), straight into the world.
Emitter CrashShards()
{
    constexpr float speeds[2] = {2.0f, 6.0f};
    const Block toWorld = ToWorld();
    // Spheres of 2 to 5 cm.
    constexpr CollisionRadii radii = {3, 5, 8, 10, 4, 6, 9, 3, 7, 10, 5, 8, 4, 6, 9, 7};
    Emitter shards = CrashChunks(ConeEmitter(6, 10.0f, 70.0f, speeds), kShards, kInitialisePosVelToWorldSpace,
                                 toWorld, false, radii);
    // Thin, so drawn as folded cards on frames stepping on every tenth of a second (in the four
    // floats only the wheel-contact emitters write).
    shards.render.groups = {{2, 1}};
    shards.render.entries = {{kParametricSetSubUV, Frames(kShardFrame, 0.1f)},
                             {kRender3dSpriteSubUV, Card(kShardFrame)}};
    return shards;
}

constexpr Look kDust = {1.0f, 2.0f, 0.8f, 1.6f, 0.4f, 0.9f, 0.5f, 0.5f,
                        {{0.62f, 0.56f, 0.46f, 0.45f}, {0.6f, 0.55f, 0.47f, 0.3f}, {0.58f, 0.54f, 0.48f, 0.0f}},
                        0.35f};

// A puff of dust where the car hits, straight into the world, drawn as smoke: as thick as the hit
// is square on (the effect's intensity, the car's speed into the wall over its speed, squared),
// and given the light of the ground where it rises (the third vector of the car's
// "VehicleParams").
Emitter CrashDust()
{
    constexpr float speeds[2] = {0.5f, 1.5f};
    ModuleList simulation = SimulationList(kEmitterConePlus, ConeEmitter(3, 8.0f, 80.0f, speeds), kSmoke, false);
    Block thickness;
    thickness.U32(0, kIntensity);
    thickness.U32(4, kAlphaScale);
    simulation.initialisers.push_back({kInitialiseIntensity, thickness, uint8_t(simulation.initialisers.size())});
    Block baked;
    baked.U32(0, kVehicleParams);
    baked.U32(4, kBakedLight);
    simulation.initialisers.push_back({kInitialiseBakedLighting, baked, uint8_t(simulation.initialisers.size())});
    const Block toWorld = ToWorld();
    simulation.initialisers.push_back({kInitialisePosVelToWorldSpace, toWorld, uint8_t(simulation.initialisers.size())});
    simulation.entries[0].slotCount = uint8_t(simulation.initialisers.size());
    return {simulation, SpriteList()};
}

// The flash of a hit: an unseen hot point where the car meets the wall as the hit starts, then
// three a second while it lasts, barely leaving the wall, each a pale yellow light reaching about
// 4 m (the square root of 1 / 0.06) that fades over its tenth to a fifth of a second. The point
// is made in the effect's frame and lit there, through the effect's transform, before it is
// taken into the world.
constexpr float kFlashLightColour[3] = {1.0f, 0.85f, 0.55f};
constexpr float kFlashLightAttenuation = 0.06f;
constexpr Look kFlash = {0.1f, 0.2f, 0.0f, 0.0f, 0.0f, 0.5f, 0.0f, 0.0f, {}, 0.0f};

Emitter CrashFlash()
{
    constexpr float speeds[2] = {0.1f, 0.3f};
    Block cone = ConeEmitter(1, 3.0f, 20.0f, speeds);
    cone.U32(104, kGlowPosition);
    cone.U32(108, kGlowVelocity);
    return GlowEmitter(kEmitterConePlus, cone, kFlash, kInitialiseAndSubmitLightLocalSpace,
                       GlowLight(kFlashLightColour, kFlashLightAttenuation),
                       {{kInitialisePosVelToWorldSpace, ToWorld(kGlowAge, kGlowPosition, kGlowVelocity), 0}});
}

// Sprites drawn with the frames' material in the plain particle pass, each on the atlas frame in
// `frame`, which goes on as its third texture coordinate.
Block SubUVSprite(uint32_t frame)
{
    Block b = Sprite();
    b.bytes.resize(28);
    b.U32(28, frame);
    b.U8(32, 0);
    b.U8(33, 0);
    b.U8(34, 0);
    b.U8(35, 0);
    b.F32(36, 0.0f);
    b.U32(40, kFrameMaterial);
    b.U32(44, 0);
    return b;
}

// A binding's response curve: five values then five keys, each a byte standing for byte / 255.
using BindingCurve = uint8_t[10];
// One input of a binding module: its source kind, its scale and its curve.
struct BindingInput
{
    uint8_t kind;
    float scale;
    BindingCurve curve;
};
// One output: its two operand slots and its operator (7 and above: 1.0).
struct BindingOutput
{
    uint8_t first, second, op;
};
// The operator that leaves an output at 1, as the bindings start.
constexpr uint8_t kBindingOne = 7;

// A binding module's block: the shared values at 0 to 8 in the order its module reads them, the
// effect's transform, velocity and its third input at 12 to 20, then the four inputs and outputs.
Block Bindings(uint32_t first, uint32_t second, uint32_t third, uint32_t effectInput,
               const BindingInput (&inputs)[4], const BindingOutput (&outputs)[4])
{
    Block b;
    b.U32(0, first);
    b.U32(4, second);
    b.U32(8, third);
    b.U32(12, kTransform);
    b.U32(16, kVelocity);
    b.U32(20, effectInput);
    for (uint32_t i = 0; i < 4; ++i)
    {
        b.U8(24 + i, inputs[i].kind);
        b.F32(28 + 4 * i, inputs[i].scale);
        for (uint32_t k = 0; k < 10; ++k)
            b.U8(44 + 10 * i + k, inputs[i].curve[k]);
        b.U8(84 + i, outputs[i].first);
        b.U8(88 + i, outputs[i].second);
        b.U8(92 + i, outputs[i].op);
    }
    return b;
}

// The tyre's spin smoke: puffs off a wheel that spins on the spot or slides, from a flat
// ellipsoid about the hub, fired up within about 30 degrees of the wheel's up axis, the more the
// faster the tyre turns. They rise, bounce off the road's plane where they meet it, swell, turn
// slowly, step through the sprite frames as they age, thin out close to the camera and take the
// light of the ground they rise from.
// The puffs keep their base radius in the four floats a mesh particle keeps its orientation in.
constexpr uint32_t kBaseRadius = kOrientation, kFrame = kContactFloat, kGroundLight = kSurfaceValue;
// The wheel's contact value and its vehicle values: the plane of the road under it, then (its
// third vector) the ground's light.
const uint32_t kWheelContact = HandleOf(kInputs[5]);
constexpr Look kSpinSmoke = {
    0.8f,  1.6f, 0.1f,
    0.18f, 0.5f, 0.7f,
    0.3f,  0.4f, {{0.82f, 0.82f, 0.8f, 0.0f}, {0.8f, 0.8f, 0.78f, 0.22f}, {0.76f, 0.76f, 0.75f, 0.0f}},
    0.2f};
// Bindings slots the spin smoke's emitter reads: the count's (the tyre's spin share times the
// instance's own constant) and the speed's (the spin share or the car's speed share, the larger).
constexpr uint8_t kSpinCountSlot = 5, kSpinSpeedSlot = 6;

Block SpinBindings()
{
    const BindingInput inputs[4] = {
        // The tyre's spin, its share of 60 radians a second, easing in.
        {18, 60.0f, {0, 90, 170, 225, 255, 0, 40, 100, 170, 255}},
        // A constant of the instance's own between 0.6 and 1, so that the four wheels differ.
        {9, 1.0f, {153, 170, 200, 230, 255, 0, 64, 128, 191, 255}},
        // The car's speed, its share of 30 m/s.
        {5, 1.0f / 30.0f, {0, 60, 130, 200, 255, 0, 64, 128, 191, 255}},
        // The instance's running time, read by no output.
        {0, 1.0f, {255, 255, 255, 255, 255, 0, 64, 128, 191, 255}}};
    const BindingOutput outputs[4] = {{1, 2, 0}, {1, 3, 1}, {0, 0, kBindingOne}, {0, 0, kBindingOne}};
    return Bindings(kRandom, kSimInterface, kBindings, kWheelContact, inputs, outputs);
}

Block SpinSmokeEmitter()
{
    Block b;
    b.U32(0, kWheelContact);
    b.U32(4, kWheelContact);
    b.U32(8, kVehicleParams); // its third vector, the ground's light, goes with every puff
    b.U32(12, kWheelContact);
    b.U32(16, kIsEmitting);
    b.U32(20, kBindings);
    b.U32(24, kSimInterface);
    b.U32(28, kRandom);
    b.U32(32, kPosition);
    b.U32(36, kVelocityStream);
    b.U32(40, kGroundLight);
    b.F32(44, 0.0f);
    b.F32(48, 250000.0f); // within 500 m of the camera
    b.F32(52, 0.15f);     // puffs a metre the tyre's surface travels
    b.F32(56, 2.0f);      // and a second regardless
    b.F32(60, 0.3f);      // speeds
    b.F32(64, 1.0f);
    b.F32(68, 0.0f); // angles off the wheel's up axis
    b.F32(72, 8.0f);
    b.F32(76, 0.0f);
    b.F32(80, 8.0f);
    b.Vec(96, 0.15f, 0.05f, 0.2f, 0.0f); // the ellipsoid about the hub
    b.U8(112, kSpinCountSlot);
    b.U8(113, kSpinSpeedSlot);
    b.U8(114, 0); // whatever the contact's flag
    b.U8(115, 0);
    return b;
}

Emitter SpinSmoke()
{
    ModuleList simulation;
    Block radius = Radius(kSpinSmoke);
    radius.U32(8, kBaseRadius);
    Block one;
    one.U32(0, kAlphaScale);
    simulation.initialisers = {{kInitialiseAgeAndLifetime, AgeAndLifetime(kSpinSmoke), 0},
                               {kInitialiseRadius, radius, 1},
                               {kInitialise2dRotation, Rotation(), 2},
                               {kInitialisePosVelToWorldSpace, ToWorld(), 3},
                               {kInitialiseColourBasedOnIntensity, one, 4}};
    simulation.groups = {{2, 0}, {7, 1}};
    simulation.entries = {{kUpdateWheelBindings, SpinBindings()},
                          {kEmitterWheelContactPlus, SpinSmokeEmitter(), 0, 5, 1},
                          {kUpdateAge, AgeUpdate(kAge, kInverseLifetime)}};
    // Rising as the look has it, bouncing off the road's plane (the first vector of the wheel's
    // vehicle values) with a third to a half of their speed into it, losing a fifth to two fifths
    // of it along the road.
    const Block motion = MotionUpdate(kSpinSmoke, kPosition, kVelocityStream);
    Block bounce;
    bounce.U32(0, kSimInterface);
    bounce.U32(4, kRandom);
    bounce.U32(8, kVehicleParams);
    bounce.U32(12, kPosition);
    bounce.U32(16, kVelocityStream);
    for (uint32_t at = 16; at < 32; at += 4)
        bounce.bytes.insert(bounce.bytes.end(), motion.bytes.begin() + at, motion.bytes.begin() + at + 4);
    bounce.F32(36, 0.3f);
    bounce.F32(40, 0.5f);
    bounce.F32(44, 0.2f);
    bounce.F32(48, 0.4f);
    simulation.entries.push_back({kUpdatePosVelWithBouncePlane, bounce});
    simulation.entries.push_back(Updates(kSpinSmoke)[2]);
    // 0.6 of their size as they leave the hub, 1.5 times it at a fifth of their lives, 2.4 at the end.
    Block swell;
    swell.U32(0, kAge);
    swell.U32(4, kInverseLifetime);
    swell.U32(8, kBaseRadius);
    swell.U32(12, kRadius);
    swell.F32(16, 0.2f);
    swell.F32(20, 0.6f);
    swell.F32(24, 1.5f);
    swell.F32(28, 2.4f);
    simulation.entries.push_back({kUpdateParametricRadius, swell});
    Block turn;
    turn.U32(0, kSimInterface);
    turn.U32(4, kRotationRate);
    turn.U32(8, kRotation);
    simulation.entries.push_back({kUpdateParametric2dRotation, turn});
    // Clear within half a metre of the camera, whole from 2.5 m (5 m at 40 m/s and faster), a third
    // as thick again from 60 m on.
    Block fade;
    fade.U32(0, kRenderInterface);
    fade.U32(4, kPosition);
    fade.U32(8, kRadius);
    fade.U32(12, kColour);
    fade.U32(16, kColour);
    fade.Vec(32, 1.0f, 1.0f, 1.0f, 0.0f);
    fade.Vec(48, 1.0f, 1.0f, 1.0f, 1.0f);
    fade.Vec(64, 1.0f, 1.0f, 1.0f, 0.35f);
    fade.F32(80, 0.5f);
    fade.F32(84, 2.0f);
    fade.F32(88, 60.0f);
    fade.U8(92, 1);
    fade.F32(96, 4.5f);
    fade.F32(100, 40.0f);
    simulation.entries.push_back({kUpdateParametricFadeOverDistance, fade});
    Block light;
    light.U32(0, kRenderInterface);
    light.U32(4, kGroundLight);
    light.U32(8, kColour);
    light.U32(12, kColour);
    simulation.entries.push_back({kUpdateParametricLightingWithTunnels, light});

    // A frame every 0.12 s of a puff's age.
    ModuleList render;
    render.groups = {{2, 1}};
    render.entries = {{kParametricSetSubUV, Frames(kFrame, 0.12f)},
                      {kRenderSpriteSubUV, SubUVSprite(kFrame)}};
    return {simulation, render};
}

// The glare of a hit: a few short-lived hot points a second where the car meets the wall, each
// drawn twice from the points kept in the effect's frame: a wide orange halo where they are, and
// a small white core lifted 4 cm off the wall along its normal. Both flicker and grow with the
// hit (the effect's intensity), the core also a little with the distance from the camera; the
// halo is turned along the point's drift on the screen.
constexpr Look kGlare = {0.08f, 0.16f, 0.3f, 0.5f, 0.0f, 0.5f, 0.0f, 0.0f, {}, 0.0f};
constexpr float kGlareCoreRadii[2] = {0.08f, 0.12f};
constexpr float kGlareHalo[3][4] = {
    {1.0f, 0.7f, 0.35f, 0.55f}, {1.0f, 0.5f, 0.15f, 0.35f}, {0.8f, 0.3f, 0.1f, 0.0f}};
constexpr float kGlareCore[3][4] = {
    {1.0f, 1.0f, 0.95f, 1.0f}, {1.0f, 0.9f, 0.7f, 0.8f}, {1.0f, 0.7f, 0.4f, 0.0f}};
constexpr uint8_t kGlareHaloSlot = 5, kGlareCoreSlot = 6;
// The points' second radius, and the streams their render run keeps in the scratch block: each
// sprite's place and drift in the world, their colours and the halo's turn.
constexpr uint32_t kGlareCoreRadius = kContactFloat;
constexpr uint32_t kScratch = 1;
constexpr uint32_t kHaloPosition = 16 | kScratch, kHaloVelocity = 272 | kScratch,
                   kCorePosition = 528 | kScratch;
constexpr uint32_t kCoreVelocity = 784 | kScratch, kHaloColour = 1040 | kScratch,
                   kCoreColour = 1296 | kScratch;
constexpr uint32_t kHaloTurn = 1552 | kScratch;

Block GlareBindings()
{
    const BindingInput inputs[4] = {
        // The hit's intensity.
        {10, 1.0f, {60, 120, 190, 235, 255, 0, 64, 128, 191, 255}},
        // A flicker nine times a second.
        {7, 9.0f, {150, 185, 215, 240, 255, 0, 64, 128, 191, 255}},
        // The distance from the camera, its share of 60 m.
        {4, 1.0f / 60.0f, {200, 215, 230, 245, 255, 0, 64, 128, 191, 255}},
        // The instance's running time, read by no output.
        {0, 1.0f, {255, 255, 255, 255, 255, 0, 64, 128, 191, 255}}};
    const BindingOutput outputs[4] = {{1, 2, 0}, {5, 3, 0}, {0, 0, kBindingOne}, {0, 0, kBindingOne}};
    return Bindings(kRandom, kBindings, kSimInterface, kIntensity, inputs, outputs);
}

// A colour over the particles' lives, from the first key to the second at `middle` and on to
// the third, into `colourStream`.
Block ColourRamp(const float (&keys)[3][4], float middle, uint32_t colourStream)
{
    Block b;
    b.U32(0, kAge);
    b.U32(4, kInverseLifetime);
    b.U32(8, colourStream);
    b.F32(12, middle);
    for (uint32_t k = 0; k < 3; ++k)
        b.Vec(16 + 16 * k, keys[k][0], keys[k][1], keys[k][2], keys[k][3]);
    return b;
}

Block SpriteOf(uint32_t position, uint32_t radius, uint32_t rotation, uint32_t colour)
{
    Block b = Sprite();
    b.U32(4, position);
    b.U32(16, radius);
    b.U32(20, rotation);
    b.U32(24, colour);
    return b;
}

Emitter Glare()
{
    constexpr float speeds[2] = {0.05f, 0.2f};
    ModuleList simulation =
        SimulationList(kEmitterConePlus, ConeEmitter(1, 14.0f, 40.0f, speeds), kGlare, false);
    simulation.initialisers[1].parameters.U8(20, kGlareHaloSlot);
    Block core = Radius(kGlare);
    core.U32(8, kGlareCoreRadius);
    core.F32(12, kGlareCoreRadii[0]);
    core.F32(16, kGlareCoreRadii[1]);
    core.U8(20, kGlareCoreSlot);
    simulation.initialisers.push_back({kInitialiseRadius, core, uint8_t(simulation.initialisers.size())});
    simulation.entries[0].slotCount = uint8_t(simulation.initialisers.size());
    // The bindings before the emitter; the colours are the render run's, not an update's.
    simulation.entries.pop_back();
    simulation.entries.insert(simulation.entries.begin(), {kUpdateBindings, GlareBindings()});
    simulation.groups = {{2, 0}, {2, 1}};

    Block halo;
    halo.U32(0, kTransform);
    halo.U32(4, kPosition);
    halo.U32(8, kVelocityStream);
    halo.U32(12, kHaloPosition);
    halo.U32(16, kHaloVelocity);
    Block lifted = ToWorldTurnedUp(0.04f);
    lifted.U32(56, kTransform);
    lifted.U32(60, kPosition);
    lifted.U32(64, kVelocityStream);
    lifted.U32(68, kCorePosition);
    lifted.U32(72, kCoreVelocity);
    Block align;
    align.U32(0, kRenderInterface);
    align.U32(4, kHaloTurn);
    align.U32(8, kHaloVelocity);
    ModuleList render;
    render.groups = {{7, 1}};
    render.entries = {{kParametricPosVelToWorldSpace, halo},
                      {kParametricPosVelToWorldSpaceWithLocalTransform, lifted},
                      {kParametricSetColour, ColourRamp(kGlareHalo, 0.3f, kHaloColour)},
                      {kParametricSetColour, ColourRamp(kGlareCore, 0.4f, kCoreColour)},
                      {kUpdateParametric2dRotationAlignToVelocity, align},
                      {kRenderSprite, SpriteOf(kHaloPosition, kRadius, kHaloTurn, kHaloColour)},
                      {kRenderSprite, SpriteOf(kCorePosition, kGlareCoreRadius, kRotation, kCoreColour)}};
    return {simulation, render};
}

// A five-key gradient of colours at increasing positions, repeated `repeats` times over a
// particle's life, with a five-key opacity (bytes of 255) at its own positions, once over it,
// scaled by the first binding.
struct Gradient
{
    float colours[5][4];
    float positions[5];
    uint8_t opacity[5];
    uint8_t opacityPositions[5];
    float repeats;
};

Block GradientBlock(const Gradient& g)
{
    Block b;
    b.U32(0, kAge);
    b.U32(4, kInverseLifetime);
    b.U32(8, kColour);
    b.U32(12, kBindings);
    const float* c0 = g.colours[0];
    b.Vec(16, c0[0], c0[1], c0[2], c0[3]);
    for (uint32_t k = 0; k < 4; ++k)
    {
        const float* a = g.colours[k];
        const float* n = g.colours[k + 1];
        b.Vec(32 + 16 * k, n[0] - a[0], n[1] - a[1], n[2] - a[2], n[3] - a[3]);
        const float span = g.positions[k + 1] - g.positions[k];
        b.F32(96 + 4 * k, 1.0f / span);
        b.F32(112 + 4 * k, -g.positions[k] / span);
    }
    for (uint32_t k = 0; k < 5; ++k)
    {
        b.U8(128 + k, g.opacity[k]);
        b.U8(133 + k, g.opacityPositions[k]);
    }
    b.U8(138, 0);
    b.U8(139, 0);
    b.F32(140, g.repeats);
    b.F32(144, 1.0f);
    return b;
}

// Leaves the rotor wash lifts off the ground, run out along it like the dust but fewer and
// slower, falling back as they flutter: they tumble, and as they turn over they flash from their
// dark side to their light one three times over their lives, fading in as they rise and out as
// they settle.
constexpr Look kLeaves = {1.5f, 2.5f, 0.04f, 0.07f, -3.0f, 0.8f, 0.6f, 3.0f, {}, 0.0f};
constexpr Gradient kLeafShades = {{{0.3f, 0.4f, 0.15f, 1.0f},
                                   {0.45f, 0.5f, 0.2f, 1.0f},
                                   {0.58f, 0.5f, 0.22f, 1.0f},
                                   {0.46f, 0.36f, 0.16f, 1.0f},
                                   {0.3f, 0.4f, 0.15f, 1.0f}},
                                  {0.0f, 0.2f, 0.45f, 0.7f, 1.0f},
                                  {0, 255, 255, 230, 0},
                                  {0, 20, 128, 220, 255},
                                  3.0f};

Emitter Leaves(const Block& dustCone)
{
    Block cone = dustCone;
    cone.F32(16, 5.0f);
    cone.F32(60, 2.0f);
    cone.F32(64, 5.0f);
    ModuleList simulation = SimulationList(kEmitterConePlus, cone, kLeaves, false);
    simulation.initialisers.push_back(
        {kInitialise3dRotation, Tumble(1.2f), uint8_t(simulation.initialisers.size())});
    simulation.initialisers.push_back({kInitialisePosVelToWorldSpaceWithLocalTransform, ToWorldTurnedUp(0.3f),
                                       uint8_t(simulation.initialisers.size())});
    simulation.entries[0].slotCount = uint8_t(simulation.initialisers.size());
    // Their colours are the render run's: the tumble takes the colour update's place.
    simulation.entries[3] = {kUpdate3dRotation, Spin()};
    ModuleList render;
    render.groups = {{2, 1}};
    render.entries = {{kParametricSetColourGradient, GradientBlock(kLeafShades)}, {kRender3dSprite, Card()}};
    return {simulation, render};
}

// Grit in the air about the camera while the rotor raises its dust, like the motes but coarser,
// more of them and quicker with the wind, each on a sprite frame of its own, in the scene's
// particle light.
Block GritFlecksVolume()
{
    Block b;
    b.Vec(0, 0.45f, 0.4f, 0.32f, 0.45f);
    b.Vec(16, 0.4f, 0.2f, 0.1f, 0.3f);
    b.U32(32, kSimInterface);
    b.U32(36, kRenderInterface);
    b.U32(40, kBindings);
    b.U32(44, kIsEmitting);
    b.U32(48, kPosition);
    b.U32(52, kColour);
    b.U32(56, kRotation);
    b.U32(60, kRadius);
    b.U32(64, kAge);
    b.U32(68, kInverseLifetime);
    b.U32(72, kContactFloat); // the frame
    b.F32(76, 64.0f);
    b.F32(80, 10.0f);
    // A few millimetres across: the volume reaches the lens, and a sprite there has no screen
    // size limit.
    b.F32(84, 0.003f);
    b.F32(88, 0.008f);
    b.F32(92, 3.0f);
    b.F32(96, 0.9f);
    b.U8(100, 0); // in the air
    b.U8(101, 0);
    b.U8(102, 0);
    b.U8(103, 0);
    b.F32(104, 0.0f);
    return b;
}

Emitter GritFlecks()
{
    Block light;
    light.U32(0, kRenderInterface);
    light.U32(4, kColour);
    light.U32(8, kColour);
    const Block sprite = SubUVSprite(kContactFloat);
    ModuleList render;
    render.groups = {{1, 0}};
    render.entries = {{kParametricEmitterVolumeSubUV, GritFlecksVolume(), 0, 2, 1}};
    render.initialisers = {{kUpdateParametricLighting, light, 0}, {kRenderSpriteSubUV, sprite, 1}};
    Emitter flecks{ModuleList{}, render};
    flecks.flags = kParametric;
    return flecks;
}

Resource EffectRecord(const std::string& name, const std::vector<Emitter>& emitters)
{
    return Resource{name, kQuonEffectType, 0, BuildEffect(emitters), {}, {}, {}};
}

// The searchlight's beam: an emitter that spawns nothing and lives while it is on, and one glowing
// shaft from the cone's start along its direction, a capsule quad on the screen drawn with the
// capsule material.
Block LightBeam()
{
    Block b;
    b.Vec(0, kSearchlightBeamColour[0], kSearchlightBeamColour[1], kSearchlightBeamColour[2],
          kSearchlightBeamColour[3]);
    b.U32(16, kRenderInterface);
    b.U32(20, kConeParams);
    b.U32(24, kParticleCapsuleMaterialResource);
    b.U32(28, 0);
    b.F32(32, kSearchlightBeamLength);
    b.F32(36, kSearchlightBeamRadii[0]);
    b.F32(40, kSearchlightBeamRadii[1]);
    b.U8(44, 0);
    return b;
}

// The surface list's records. A pointer of them may name only a resource's own start (the loader
// points a word at a resource's start only, and the library follows a pointer inside the record's
// block, or to the start of the resource the record's import put there), so each table lies at
// the start of a record: the crash table (the fraction word at 64) in a resource of its own, the
// head's entry
// table (four handles, all the one surface's: the district's ground is surface 1) at 0, below its
// fields from 32 on (the default entry's handle at 40, the
// table's pointer at 48, its count at 52); the entry's base set at 0, its level-two model (the
// set's handle at 56) the surface's definition. The entry's own fields from 32 (its vector and
// extra models, the set's other levels) stay empty.
constexpr uint32_t kHeadBytes = 56, kEntryBytes = 82, kDefinitionBytes = 128, kSurfaces = 4;
constexpr char kHeadName[] = "WorldSurfaceList";
constexpr char kEntryName[] = "WorldSurface_0";
constexpr char kDefinitionName[] = "WorldSurface_0_Definition";
} // namespace effect_data

Resource QuonGlobalParametersRecord()
{
    using namespace effect_data;
    constexpr uint32_t count = sizeof kShared / sizeof kShared[0];
    std::vector<uint8_t> out(16, 0);
    AppendDescriptor(out, kShared, count, kSharedValueBytes);
    AlignTo(out, 4);
    Put16(out, 0, uint16_t(out.size()));
    AppendHandles(out, kShared, count);
    AlignTo(out, 16);
    return Resource{kQuonGlobalParametersName, kQuonGlobalParametersType, 0, out, {}, {}, {}};
}

Resource ParticleMaterialRecord()
{
    return MaterialRecord(kParticleMaterialName, "VFX_PARTICLE_MESH_SHADER", NumberedIdOf(kParticleMaterialNumber));
}

std::vector<Resource> ParticleShaderRecords()
{
    // The corners are in the world. Plain sprites are blended over the scene behind the surfaces
    // before them. The depth-faded ones are not depth tested, they fade out against the scene's
    // depth instead, blended into the target their pass draws into (which the frame lays over the
    // picture by its alpha).
    PassStates plain;
    plain.blend = PassBlend::Alpha;
    plain.depthWrite = false;
    PassStates faded = plain;
    faded.depthTest = false;
    return ShaderRecords("VFX_PARTICLE", "Vfx_Particle",
                         {{"Default", "particle.vsa", "particle_chunk.psa", {kEffectTechniqueDefault}, plain},
                          {"DepthFade", "particle_fade.vsa", "particle_fade.psa", {kEffectTechniqueDepthFade}, faded}},
                         VertexFormat::Particle);
}

std::vector<uint32_t> ParticleAtlasTexels()
{
    constexpr uint32_t kCell = kParticleAtlasSize / kParticleAtlasCells;
    constexpr float kMiddle = 0.5f * float(kCell);
    std::vector<uint32_t> texels(size_t(kParticleAtlasSize) * kParticleAtlasSize, 0);
    for (uint32_t k = 0; k < kParticleAtlasCells * kParticleAtlasCells; ++k)
    {
        // The blob: two to five round lumps, the first near the cell's middle and the others
        // spread round its rim, placed by a small generator of the cell's own.
        uint32_t seed = 0x9E3779B9u * (k + 1);
        const auto next = [&seed]
        {
            seed = seed * 1664525u + 1013904223u;
            return float(seed >> 8) / 16777216.0f;
        };
        const uint32_t lumps = 2 + (3 * k) % 4;
        const float turn = 6.2831853f * next();
        float lx[5], ly[5], lr[5];
        for (uint32_t i = 0; i < lumps; ++i)
        {
            lr[i] = i == 0 ? 5.0f + 3.0f * next() : 3.0f + 2.5f * next();
            const float angle = turn + 6.2831853f * (float(i) + 0.4f * next()) / float(lumps - 1);
            const float reach = i == 0 ? 2.0f * next() : 0.8f * lr[0] + 1.5f * next();
            lx[i] = kMiddle + reach * std::cos(angle);
            ly[i] = kMiddle + reach * std::sin(angle);
        }
        const uint32_t x0 = (k % kParticleAtlasCells) * kCell, y0 = (k / kParticleAtlasCells) * kCell;
        for (uint32_t y = 0; y < kCell; ++y)
            for (uint32_t x = 0; x < kCell; ++x)
            {
                // The thickest lump at the texel: opaque within half its radius, thinning to
                // nothing at its rim; lit from the upper left across it.
                const float px = float(x) + 0.5f, py = float(y) + 0.5f;
                float alpha = 0.0f, shade = 0.0f;
                for (uint32_t i = 0; i < lumps; ++i)
                {
                    const float dx = lx[i] - px, dy = ly[i] - py;
                    const float a = std::clamp(2.0f * (lr[i] - std::sqrt(dx * dx + dy * dy)) / lr[i], 0.0f, 1.0f);
                    if (a > alpha)
                    {
                        alpha = a;
                        shade = std::clamp(0.5f + 0.35f * (dx + dy) / lr[i], 0.0f, 1.0f);
                    }
                }
                if (alpha == 0.0f)
                    continue;
                const uint32_t a = uint32_t(std::lround(alpha * 255.0f));
                const uint32_t g = uint32_t(std::lround((0.72f + 0.28f * shade) * 255.0f));
                texels[size_t(y0 + y) * kParticleAtlasSize + x0 + x] = a << 24 | g << 16 | g << 8 | g;
            }
    }
    return texels;
}

Resource ParticleFrameMaterialRecord()
{
    return MaterialRecord(kParticleFrameMaterialName, "VFX_PARTICLE_FRAME_MESH_SHADER",
                          NumberedIdOf(kParticleFrameMaterialNumber), {{kParticleAtlasName, kParticleAtlasSamplerName}});
}

std::vector<Resource> ParticleFrameShaderRecords()
{
    // The atlas is read clamped and filtered linearly (one level): address U, V and W, the
    // magnifying, minifying and mip filters, the largest mip level, the anisotropy and the bias.
    constexpr uint32_t kA8R8G8B8 = 21;
    const uint32_t sampler[9] = {3, 3, 3, 2, 2, 0, 0, 1, 0};
    std::vector<Resource> out = {
        RasterRecord(kParticleAtlasName, kParticleAtlasSize, kParticleAtlasSize, kA8R8G8B8, ParticleAtlasTexels()),
        SamplerStateRecord(kParticleAtlasSamplerName, sampler)};
    // Blended over the scene behind the surfaces before them, as the plain sprites are.
    PassStates plain;
    plain.blend = PassBlend::Alpha;
    plain.depthWrite = false;
    const PassSource pass{"Default", "particle_frame.vsa", "particle_frame.psa", {kEffectTechniqueDefault}, plain,
                          {"DiffuseSampler"}};
    for (Resource& r : ShaderRecords("VFX_PARTICLE_FRAME", "Vfx_ParticleFrame", {pass}, VertexFormat::ParticleFrame))
        out.push_back(std::move(r));
    return out;
}

Resource ParticleChunkMaterialRecord()
{
    return MaterialRecord(kParticleChunkMaterialName, "VFX_PARTICLE_CHUNK_MESH_SHADER",
                          NumberedIdOf(kParticleChunkMaterialNumber));
}

std::vector<Resource> ParticleChunkShaderRecords()
{
    // Depth tested and written, as the world's surfaces are.
    return ShaderRecords("VFX_PARTICLE_CHUNK", "Vfx_ParticleChunk",
                         {{"Default", "particle_chunk.vsa", "particle_chunk.psa", {0}, PassStates{}}},
                         VertexFormat::Screen);
}

Resource ParticleCapsuleMaterialRecord()
{
    return MaterialRecord(kParticleCapsuleMaterialName, "VFX_PARTICLE_CAPSULE_MESH_SHADER",
                          NumberedIdOf(kParticleCapsuleMaterialNumber));
}

std::vector<Resource> ParticleCapsuleShaderRecords()
{
    // Blended over the scene, tested against the surfaces before the quad's nearer end.
    PassStates glow;
    glow.blend = PassBlend::Alpha;
    glow.depthWrite = false;
    return ShaderRecords("VFX_PARTICLE_CAPSULE", "Vfx_ParticleCapsule",
                         {{"Default", "particle_capsule.vsa", "particle_capsule.psa", {0}, glow}},
                         VertexFormat::ScreenCapsule);
}

Resource TyreSmokeEffect()
{
    using namespace effect_data;
    // The smoke off the contacts hugs the road: it fades where it meets it.
    const Emitter contacts{
        SimulationList(kEmitterWheelContacts, WheelContactsEmitter(0.5f, kSmokeBase, kSmokeThrown), kSmoke, true),
        SpriteList(kSmokeFadeDistance)};
    const Emitter trail{SimulationList(kEmitterTrail, TrailEmitter(0.3f, 0.2f), kWisps, false), SpriteList()};
    return EffectRecord(kTyreSmokeEffectName, {contacts, trail, GritEmitter(), SpinSmoke()});
}

Resource SparksEffect()
{
    using namespace effect_data;
    const Emitter sparks{SimulationList(kEmitterTrail, TrailEmitter(2.0f, 0.6f), kSparks, false),
                         SmearedSpriteList()};
    return EffectRecord(kSparksEffectName, {sparks, CrashDebris(), CrashShards(), CrashDust(),
                                            StreakEmitter(), SparkLightEmitter(), CrashFlash(), Glare()});
}

Resource SearchlightBeamEffect()
{
    using namespace effect_data;
    Block on;
    on.U32(0, kAimedIsEmitting);
    ModuleList simulation;
    simulation.groups = {{1, 0}};
    simulation.entries = {{kEmitterNull, on, 0, 0, 1}};
    ModuleList render;
    render.groups = {{1, 0}};
    render.entries = {{kRenderLightBeam, LightBeam()}};
    const uint32_t inputs = sizeof kAimedInputs / sizeof kAimedInputs[0];
    return Resource{kSearchlightBeamEffectName, kQuonEffectType, 0,
                    BuildEffect({{simulation, render}}, kAimedInputs, inputs, kAimedValueBytes), {}, {}, {}};
}

std::vector<Resource> SearchlightLightRecords()
{
    using namespace effect_data;
    // The type descriptor: the kind's id in its second word.
    Resource type{std::string(kSearchlightLightName) + "_TYPE", 0x80, 0, std::vector<uint8_t>(32, 0), {}, {}, {}};
    Put32(type.main, 4, kSpotLightType);
    // The record: its type's handle at 0, colour at 32, reach at 48, cone at 52, intensity at 60;
    // no animation.
    Resource light{kSearchlightLightName, 0x80, 0, std::vector<uint8_t>(80, 0), {}, {}, {}};
    for (uint32_t k = 0; k < 4; ++k)
        PutF32(light.main, 32 + 4 * k, kSearchlightLightColour[k]);
    PutF32(light.main, 48, kSearchlightLightReach);
    PutF32(light.main, 52, kSearchlightLightCone);
    PutF32(light.main, 60, kSearchlightLightIntensity);
    light.imports = {{type.name, 0, true}};
    return {type, light};
}

namespace effect_data
{
// Fine dust in the air about the camera while the rotor raises its dust: a box 8 m on a side
// ahead of the camera, 96 motes drifting slowly in their own directions and with the wind, faded
// out with the distance from the camera, those outside the view left out. The motes live only in
// the run that draws them, so the volume emitter runs in the render list and hands each batch of
// particles straight to the sprites.
Block DustMotesVolume()
{
    Block b;
    b.Vec(0, 0.72f, 0.64f, 0.52f, 0.6f);   // the motes' colour
    b.Vec(16, 0.25f, 0.06f, 0.15f, 0.5f); // their drift, its direction spread over half a turn
    b.U32(32, kSimInterface);
    b.U32(36, kRenderInterface);
    b.U32(40, kBindings);
    b.U32(44, kIsEmitting);
    b.U32(48, kPosition);
    b.U32(52, kColour);
    b.U32(56, kRotation);
    b.U32(60, kRadius);
    b.U32(64, kAge);
    b.U32(68, kInverseLifetime);
    b.U32(72, kVelocityStream);
    b.F32(76, 96.0f);  // motes a frame, before the view takes its share
    b.F32(80, 8.0f);   // the box's edge
    b.F32(84, 0.012f); // sizes
    b.F32(88, 0.03f);
    b.F32(92, 1.5f); // spin, radians a second at the most
    b.F32(96, 0.6f); // the share of the wind they drift with
    // In the air, only their alpha fading with the distance; the colour, alpha and count scales
    // all the first binding, which nothing changes.
    b.U8(100, 0);
    b.U8(101, 0);
    b.U8(102, 0);
    b.U8(103, 0);
    b.U8(104, 0);
    b.F32(108, 0.0f);
    return b;
}

Emitter DustMotes()
{
    ModuleList render;
    render.groups = {{1, 0}};
    render.entries = {{kParametricEmitterVolume, DustMotesVolume(), 0, 1, 1}};
    render.initialisers = {{kRenderSprite, Sprite(), 0}};
    Emitter motes{ModuleList{}, render};
    motes.flags = kParametric;
    return motes;
}
} // namespace effect_data

Resource RotorDustEffect()
{
    using namespace effect_data;
    // A disc 4 m across in the cone's frame, the cone nearly flat (80 to 90 degrees off its axis),
    // turned so that its axis is the world's up: the dust runs out along the ground.
    constexpr float speeds[2] = {4.0f, 9.0f};
    Block cone = ConeEmitter(0, 45.0f, 0.0f, speeds);
    cone.F32(0, 4.0f);
    cone.F32(4, 4.0f);
    cone.F32(8, 0.1f);
    cone.F32(44, 80.0f);
    cone.F32(48, 82.5f);
    cone.F32(52, 80.0f);
    cone.F32(56, 82.5f);
    cone.F32(32, 1.0e9f); // for as long as the helicopter flies
    ModuleList simulation = SimulationList(kEmitterConePlus, cone, kDust, true);
    const Block toWorld = ToWorldTurnedUp(0.3f);
    simulation.initialisers.push_back(
        {kInitialisePosVelToWorldSpaceWithLocalTransform, toWorld, uint8_t(simulation.initialisers.size())});
    simulation.entries[0].slotCount = uint8_t(simulation.initialisers.size());
    return EffectRecord(kRotorDustEffectName,
                        {{simulation, SpriteList()}, DustMotes(), Leaves(cone), GritFlecks()});
}

std::vector<Resource> SurfaceListRecords()
{
    using namespace effect_data;
    Resource head{kHeadName, 0x80, 0, std::vector<uint8_t>(kHeadBytes, 0), {}, {}, {}};
    head.id = NumberedIdOf(kSurfaceListNumber);
    Put32(head.main, 52, kSurfaces);
    for (uint32_t i = 0; i < kSurfaces; ++i)
        head.imports.push_back({kEntryName, 8 * i, true});
    head.imports.push_back({kEntryName, 40, true});
    head.imports.push_back({kHeadName, 48, false, head.id});

    Resource entry{kEntryName, 0x80, 0, std::vector<uint8_t>(kEntryBytes, 0), {}, {}, {}};
    // The crash table is a resource of its own, at whose start the fraction word points.
    entry.imports = {{kDefinitionName, 56, true}, {kCrashTableName, 64, false}, {kEntryName, 68, false}};
    // The road's rolling rumble, the entry's first extra model.
    entry.imports.push_back({kRollingRumbleName, 48, true});

    Resource definition{kDefinitionName, 0x80, 0, std::vector<uint8_t>(kDefinitionBytes, 0), {}, {}, {}};
    definition.imports = {{kSparksEffectName, 0x20, true},    {kSparksEffectName, 0x28, true},
                          {kTyreSmokeEffectName, 0x40, true}, {kTyreSmokeEffectName, 0x48, true},
                          {kTyreSmokeEffectName, 0x58, true}, {kTyreSmokeEffectName, 0x60, true}};
    // Contact smoke and tyre smoke for front and rear wheels.
    for (uint32_t at : {0x70u, 0x71u, 0x72u, 0x73u})
        definition.main[at] = 1;
    std::vector<Resource> out = {head, entry, definition, TyreSmokeEffect(), SparksEffect()};
    for (Resource& r : CrashRumbleRecords())
        out.push_back(std::move(r));
    for (Resource& r : RollingRumbleRecords())
        out.push_back(std::move(r));
    return out;
}
std::vector<Bundle> BuildSurfaceEffectsDataSet()
{
    return {Bundle{std::string(kWorldName) + "/SURFACELIST.BIN", false, SurfaceListRecords()}};
}

bool WriteSurfaceEffectsData(const std::string& folder, std::string* error)
{
    return WriteBundles(folder, BuildSurfaceEffectsDataSet(), error);
}
} // namespace WorldData
