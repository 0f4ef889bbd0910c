// The whole game in the world data tool's folder, drawn on the recording device: the race's cars
// throw tyre smoke off their sliding wheels. The surface under them names the smoke, the render
// interface turns the wheel contacts into a surface effect, the "Quon" job spawns and ages its
// particles, the "QuonRenderer" job builds their sprites and the frame's effects draw hands them
// to the effects view, which draws them on the device; the effect goes once its particles have
// lived their lifetime.
#include "integration/traffic_run_support.h"

#include "effects/quon_context.h"
#include "integration/race_car_inbox_support.h"
#include "graphics/render_interface_module.h"
#include "effects/quon_images.h"
#include "effects/quon_render_support.h"
#include "platform/software_graphics.h"
#include "racecar/race_car_commands.h"
#include "render/device/raster.h"
#include "render/device/vertex_descriptor.h"
#include "render/resources/immediate_primitive_builder.h"
#include "tools/world_data/race_scene_data.h"
#include "tools/world_data/render_data.h"
#include "tools/world_data/effect_data.h"
#include "tools/world_data/world_start_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace particle_effects_test
{
using namespace traffic_run;

constexpr uint32_t kEventFrames = 900;

struct Seen
{
    bool interfaceSet = false;
    bool materialFound = false;
    uint32_t framesWithSurfaceEffect = 0;
    uint32_t firstEffectFrame = 0;
    uint32_t lastEffectFrame = 0;
    uint32_t mostPrimitives = 0;
    uint32_t mostSubmitted = 0;
    uint32_t framesWithEmitterEffect = 0;
    // The most particles a wheel-contact emitter held at once.
    uint32_t mostContactParticles = 0;
    // Draws the device logged in the frame with the most particle primitives, and in a frame
    // without any.
    uint32_t drawsWithParticles = 0;
    uint32_t drawsWithout = 0;
    bool withoutTaken = false;
    // The particles' ambient colour as the render job was handed it, and what the environment's
    // sky lighting gives against its key light with the frame's floats, at a frame once loaded.
    bool ambientTaken = false;
    KoMathVPU::Vector4 ambient{};
    KoMathVPU::Vector4 skyAmbient{};
    // The sprites on atlas frames (the spin smoke's): frames whose list held a primitive of the
    // frames' material; corners of theirs whose third texture coordinate was not a whole frame
    // from 0 to 254 or whose fourth was not 0; the frames seen; whether the material's one texture
    // came with it, its raster on the device.
    uint32_t framePrimitiveFrames = 0;
    uint32_t badFrameCorners = 0;
    std::vector<float> framesSeen;
    bool atlasBound = false;
};

Seen g_seen;

// The corners of the primitives of the frames' material in the frame's vertex buffer.
void ObserveFrameSprites(Seen& s, const EffectPrimitiveList* list)
{
    const Material* frames = QuonResolveMaterial(WorldData::kParticleFrameMaterialResource, 0);
    if (list == nullptr || !list->primitives || frames == nullptr)
        return;
    // The texture list's rasters, each the address of a loaded raster record.
    const auto* rasters = frames->textureCount == 1
                              ? reinterpret_cast<const uint32_t*>(uintptr_t(frames->textureLists[1]))
                              : nullptr;
    const auto* atlas = rasters != nullptr ? reinterpret_cast<const KoRaster*>(uintptr_t(rasters[0])) : nullptr;
    s.atlasBound = s.atlasBound || (atlas != nullptr && atlas->width == WorldData::kParticleAtlasSize &&
                                    atlas->texture.Get() != nullptr);
    const uint32_t stride = WorldData::VertexStride(WorldData::VertexFormat::ParticleFrame);
    bool any = false;
    for (uint32_t i = 0; i < list->primitiveCount; ++i)
    {
        const ImmediatePrimitive& p = list->primitives.Get()[i];
        if (p.primitive.material.Get() != frames)
            continue;
        any = true;
        const VertexBuffer* vb = p.primitive.streams[0].Get();
        const platform::GraphicsVertexBuffer* buffer = vb != nullptr ? vb->buffer.Get() : nullptr;
        if (buffer == nullptr || buffer->Data() == nullptr ||
            (size_t(p.primitive.baseVertex) + p.vertexCount) * stride > buffer->Length())
            continue;
        const uint8_t* at = buffer->Data() + size_t(p.primitive.baseVertex) * stride;
        for (uint32_t v = 0; v < p.vertexCount; ++v, at += stride)
        {
            float uvfw[4];
            std::memcpy(uvfw, at + 16, sizeof uvfw);
            const float f = uvfw[2];
            if (!(f >= 0.0f && f <= 254.0f && f == std::floor(f) && uvfw[3] == 0.0f))
                ++s.badFrameCorners;
            else if (std::find(s.framesSeen.begin(), s.framesSeen.end(), f) == s.framesSeen.end())
                s.framesSeen.push_back(f);
        }
    }
    s.framePrimitiveFrames += any ? 1 : 0;
}

uint32_t LoggedDraws()
{
    uint32_t n = 0;
    for (const std::string& line : platform::GraphicsCallLog())
        if (line.rfind("DrawIndexedPrimitive", 0) == 0 || line.rfind("DrawPrimitive", 0) == 0)
            ++n;
    return n;
}

void Observe(GameApplication& app, EventRun& run)
{
    Seen& s = g_seen;
    const RenderInterfaceModule& ri = app.renderInterface;
    const QuonContext& quon = ri.quon;
    s.interfaceSet = s.interfaceSet || quon.renderInterfaceSlot != kQuonNoSlot;
    s.materialFound = s.materialFound || !ri.GetImportHandle(0).IsNull();
    bool surface = false;
    for (const QuonInstanceRecord& r : quon.surfaces)
        surface = surface || r.HasInstance();
    bool emitter = false;
    for (const QuonInstanceRecord& r : quon.emitters)
        emitter = emitter || r.HasInstance();
    for (const QuonInstanceRecord& r : quon.surfaces)
        if (r.HasInstance())
        {
            uint8_t* instance = r.block.address;
            const uint8_t* emitter = instance + QuonRuntime::ReadU16(instance + QuonImage::kEmitterTable);
            const uint32_t count = QuonRuntime::ReadU32(emitter + QuonImage::kParticleCount);
            s.mostContactParticles = std::max(s.mostContactParticles, count);
        }
    if (surface)
    {
        if (s.framesWithSurfaceEffect == 0)
            s.firstEffectFrame = run.runFrames;
        s.lastEffectFrame = run.runFrames;
        ++s.framesWithSurfaceEffect;
    }
    if (emitter)
        ++s.framesWithEmitterEffect;
    const EffectPrimitiveList* list = quon.rendererData.list;
    const uint32_t primitives = list != nullptr ? list->primitiveCount : 0;
    ObserveFrameSprites(s, list);
    const uint32_t submitted = app.graphics.devicePasses.effects.lastParticles;
    s.mostSubmitted = std::max(s.mostSubmitted, submitted);
    if (primitives > s.mostPrimitives)
    {
        s.mostPrimitives = primitives;
        s.drawsWithParticles = LoggedDraws();
    }
    else if (primitives == 0 && !s.withoutTaken && run.runFrames > 100)
    {
        s.drawsWithout = LoggedDraws();
        s.withoutTaken = true;
    }
    if (!s.ambientTaken && run.runFrames > 200 && app.graphics.environment.loadState == Environment::kLoadDone)
    {
        QuonContext& q = app.renderInterface.quon;
        if (const auto* block = reinterpret_cast<const QuonRenderInterface*>(q.SlotAddress(q.renderInterfaceSlot)))
        {
            s.ambient = block->ambient;
            QuonAmbientLighting sky;
            sky.irradiance = &app.graphics.environment.skyLighting;
            sky.direction = app.graphics.environment.state.keyLightDirection;
            RenderInterface::ComputeAmbient(&s.skyAmbient, sky, app.graphics.postFxFrame.bloom.values);
            s.ambientTaken = true;
        }
    }
    platform::ClearGraphicsCallLog();
}

class ParticleEffects : public GameRun
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(GameRun::SetUp());
        std::string error;
        const std::string folder = std::filesystem::current_path().string();
        ASSERT_TRUE(WorldData::WriteWorldStartData(folder, &error)) << error;
        ASSERT_TRUE(WorldData::WriteSurfaceEffectsData(folder, &error)) << error;
        ASSERT_TRUE(WorldData::WriteRaceSceneData(folder, &error)) << error;
    }
};

TEST_F(ParticleEffects, SlidingWheelsThrowSmokeThatIsDrawnAndDies)
{
    g_seen = Seen{};
    run.eventFrames = kEventFrames;
    run.observe = Observe;
    ASSERT_EQ(Start(), kExitSuccess);
    for (const std::string& fault : run.faults)
        ADD_FAILURE() << fault;
    const Seen& s = g_seen;
    EXPECT_TRUE(s.interfaceSet) << "the effects' interface set was never built";
    EXPECT_TRUE(s.materialFound) << "the particles' material never arrived";
    EXPECT_GT(s.framesWithSurfaceEffect, 0u) << "no wheel-contact effect lived";
    EXPECT_GT(s.mostPrimitives, 0u) << "the render job built no particle primitive";
    EXPECT_EQ(s.mostSubmitted, s.mostPrimitives) << "the effects draw did not hand on every primitive";
    EXPECT_GT(s.drawsWithParticles, s.drawsWithout) << "the particles reached no device draw";
    // Each particle dies at the end of its lifetime: the contacts' emitter never fills up to its
    // limit of 192 (twelve blocks of 16) while the wheels keep sliding.
    EXPECT_GT(s.mostContactParticles, 0u);
    EXPECT_LT(s.mostContactParticles, 192u) << "the particles outlive their lifetime";
    EXPECT_GT(s.lastEffectFrame, s.firstEffectFrame);
    // The spinning wheels' smoke is drawn on the atlas's frames: each corner carries its sprite's
    // whole frame (0 to 254) and a 0 after it, the puffs on many different frames, and the
    // material brings the atlas.
    EXPECT_GT(s.framePrimitiveFrames, 0u) << "no sprite on atlas frames was drawn";
    EXPECT_EQ(s.badFrameCorners, 0u);
    EXPECT_GT(s.framesSeen.size(), 4u);
    EXPECT_TRUE(s.atlasBound) << "the frames' material came without its atlas";
    // The particles are lit by the environment's sky, not left white.
    ASSERT_TRUE(s.ambientTaken);
    EXPECT_FALSE(s.ambient.x == 1.0f && s.ambient.y == 1.0f && s.ambient.z == 1.0f) << "the ambient stayed white";
    EXPECT_NEAR(s.ambient.x, s.skyAmbient.x, 1e-5f);
    EXPECT_NEAR(s.ambient.y, s.skyAmbient.y, 1e-5f);
    EXPECT_NEAR(s.ambient.z, s.skyAmbient.z, 1e-5f);
    EXPECT_EQ(s.ambient.w, 1.0f);
    EXPECT_GT(s.ambient.x + s.ambient.y + s.ambient.z, 0.0f) << "the sky lights the particles";
}

// A wall hit: once the race runs, the local player's car is placed 6 m short of the district's
// wall, heading into it at 45 degrees at 15 m/s (the race-car module's own placement command), and
// scrapes along it. The world contact's surface names the sparks: the car's spark slots start the
// effect where the car meets the wall, the "Quon" job spawns sparks along the scrape and ages
// them, the "QuonRenderer" job builds a sprite of four corners for each and the device draws
// them; a slot spawns only while the car touches the wall, and once it stops the sparks die
// within their lifetime.
constexpr uint32_t kSparkSettleFrames = 90;
constexpr float kSparkPlaceSpeed = 15.0f;
constexpr float kDiagonal = 0.70710678f;
// The sparks live up to half a second (30 steps of 1/60 s), the crash's dust beside them up to
// two (120 steps); the instance goes a few frames after its last particle.
constexpr uint32_t kSparkLifetimeFrames = 120 + 6;

struct SparksSeen
{
    int32_t car = -1;
    uint32_t vehicleFrame = 0;
    bool placed = false;
    // Before the placement: frames in which a spark slot of the car was live. After it: frames on
    // the road at speed without a world contact.
    uint32_t gridSparkFrames = 0;
    uint32_t roadFrames = 0;
    // Frames with a slot spawning, the last of them, and those without a world contact; frames
    // with a world contact at speed in which no slot spawned.
    uint32_t spawningFrames = 0;
    uint32_t lastSpawningFrame = 0;
    uint32_t spawningWithoutContact = 0;
    uint32_t contactWithoutSpawning = 0;
    // Frames with a live slot running another effect, or with no effect instance.
    uint32_t foreignKeyFrames = 0;
    uint32_t framesWithoutInstance = 0;
    // Where the spawning slots stood (the contact's mean point and normal, of the wall's face and,
    // while the hull also touches the road, the road's).
    float nearestWallZ = -1e9f;
    float farthestWallZ = 1e9f;
    float mostNormalZ = -1e9f;
    float highestY = -1e9f;
    float lowestY = 1e9f;
    // The last point a spawning slot stood at (far off until the first).
    KoMathVPU::Vector4 lastContact{1e9f, 1e9f, 1e9f, 1.0f};
    // The most visible particles the sparks' instances held; frames with some, those of them with
    // the wall hit in front of the camera, of those the ones whose primitive list held the sparks'
    // sprites, the ones in which those held four corners a spark (at most one sprite a visible
    // spark), and the ones in which the device drew a primitive of as many corners as each; frames
    // without sparks in which a primitive looked like theirs; frames whose effects draw did not
    // hand on every primitive.
    uint32_t mostParticles = 0;
    uint32_t particleFrames = 0;
    uint32_t inViewFrames = 0;
    uint32_t foundFrames = 0;
    uint32_t builtFrames = 0;
    uint32_t drawnFrames = 0;
    uint32_t sparkPrimitivesWithoutSparks = 0;
    uint32_t unsubmittedFrames = 0;
    // The first frame after the last spawning one without any instance of the sparks.
    uint32_t goneFrame = 0;
    // The effect's identity as the spark slots keep it (its first word) and as the effects
    // runtime keeps its instances (the low word of its resource id).
    uint32_t sparksKey = 0;
    uint32_t sparksIdentity = 0;
};

// How far the sparks reach from the last contact: they live half a second.
constexpr float kSparkReach = 6.0f;

// The frame's primitives that are the sparks' smeared sprites, found by what they are: quads of
// the capsule material's vertex form (a float3 position on the screen, a byte colour red first, a
// float4 of offsets from the two disc centres) whose every corner is spark coloured, orange to
// yellow (blue at most 0.6 of red, which no searchlight beam and no white-hot core of the scrape's
// streak has), on the screen's depth range, in the frame's vertex buffer where the builder wrote
// them.
std::vector<uint32_t> SparkPrimitives(const EffectPrimitiveList* list)
{
    std::vector<uint32_t> out;
    const Material* capsule = QuonResolveMaterial(WorldData::kParticleCapsuleMaterialResource, 0);
    if (list == nullptr || !list->primitives || capsule == nullptr)
        return out;
    const uint32_t stride = WorldData::VertexStride(WorldData::VertexFormat::ScreenCapsule);
    for (uint32_t i = 0; i < list->primitiveCount; ++i)
    {
        const ImmediatePrimitive& p = list->primitives.Get()[i];
        if (p.primitive.material.Get() != capsule)
            continue;
        const VertexBuffer* vb = p.primitive.streams[0].Get();
        const platform::GraphicsVertexBuffer* buffer = vb != nullptr ? vb->buffer.Get() : nullptr;
        if (buffer == nullptr || buffer->Data() == nullptr || p.vertexCount == 0 ||
            (size_t(p.primitive.baseVertex) + p.vertexCount) * stride > buffer->Length())
            continue;
        const uint8_t* at = buffer->Data() + size_t(p.primitive.baseVertex) * stride;
        bool sparks = true;
        for (uint32_t v = 0; v < p.vertexCount && sparks; ++v, at += stride)
        {
            float xyz[3];
            std::memcpy(xyz, at, sizeof xyz);
            const uint8_t* colour = at + 12;
            sparks = xyz[2] >= 0.0f && xyz[2] <= 1.0f && colour[0] > 0 && float(colour[2]) <= 0.6f * float(colour[0]);
        }
        if (sparks)
            out.push_back(i);
    }
    return out;
}

SparksSeen g_sparks;

using race_car_inbox::PostToRaceCars;

// The visible particles of each of an instance's emitters.
std::vector<uint32_t> VisibleParticles(const QuonInstanceRecord& r)
{
    std::vector<uint32_t> out;
    if (!r.HasInstance())
        return out;
    uint8_t* instance = r.block.address;
    const uint32_t emitters = QuonRuntime::ReadU16(instance + QuonImage::kEmitterCount);
    for (uint32_t i = 0; i < emitters; ++i)
    {
        const uint8_t* emitter = instance + QuonRuntime::ReadU16(instance + QuonImage::kEmitterTable + 2 * i);
        out.push_back(QuonRuntime::ReadU32(emitter + QuonImage::kParticleCount));
    }
    return out;
}

// The vertex counts of the frame's logged indexed draws.
std::vector<uint32_t> LoggedDrawCorners()
{
    std::vector<uint32_t> out;
    for (const std::string& line : platform::GraphicsCallLog())
    {
        unsigned type = 0, minIndex = 0, vertices = 0;
        int base = 0;
        if (std::sscanf(line.c_str(), "DrawIndexedPrimitive %u %d %u %u", &type, &base, &minIndex, &vertices) == 4)
            out.push_back(vertices);
    }
    return out;
}

void PlaceAtTheWall(SparksSeen& s)
{
    const float wall = WorldData::SoupCoordinate(WorldData::kWallQuantum);
    RaceCarCommands::PlaceCarWithVelocityCommand place{};
    place.head = {RaceCarCommands::kPlaceCarWithVelocity, 0};
    // Rows right, up and at (the direction of travel), then the position.
    place.placement = {{{kDiagonal, 0.0f, -kDiagonal, 0.0f},
                        {0.0f, 1.0f, 0.0f, 0.0f},
                        {kDiagonal, 0.0f, kDiagonal, 0.0f},
                        {0.0f, 0.05f, wall - 6.0f, 1.0f}}};
    place.car = s.car;
    place.speed = kSparkPlaceSpeed;
    s.placed = PostToRaceCars(place);
}

void SeeSparks(GameApplication& app, EventRun& run)
{
    SparksSeen& s = g_sparks;
    const Competitor* local = app.gameLogic.competitors.GetLocalCompetitor();
    if (s.car < 0 && local != nullptr && local->car >= 0 && app.vehicleWorld.GetCarVehicle(local->car) != nullptr)
    {
        s.car = local->car;
        s.vehicleFrame = run.runFrames;
    }
    const RaceCarRenderState* state = s.car >= 0 ? app.raceCar.GetCarRenderState(s.car) : nullptr;
    if (state == nullptr)
        return;
    const EffectEmitterTable& table = app.renderInterfaceState.emitters;
    bool live = false, spawning = false;
    for (uint32_t k = 0; k < 4; ++k)
    {
        const EffectEmitterHandle h = state->sparkEmitters[k];
        if (!table.IsEmitting(h))
            continue;
        live = true;
        if (uint32_t(state->sparkEffectKeys[k]) != s.sparksKey)
            ++s.foreignKeyFrames;
        if (!app.renderInterface.quon.emitters[h & kEffectHandleIndexMask].HasInstance())
            ++s.framesWithoutInstance;
        const EffectEmitterRecord& record = table.records[h & kEffectHandleIndexMask];
        if ((record.state & kEmitterEmitting) == 0)
            continue;
        spawning = true;
        // Rows: along the wall, the contact's normal, across; then the contact point.
        const KoMathVPU::Matrix44& m = record.body.moving.transform;
        s.nearestWallZ = std::max(s.nearestWallZ, m.rows[3].z);
        s.farthestWallZ = std::min(s.farthestWallZ, m.rows[3].z);
        s.highestY = std::max(s.highestY, m.rows[3].y);
        s.lowestY = std::min(s.lowestY, m.rows[3].y);
        s.mostNormalZ = std::max(s.mostNormalZ, m.rows[1].z);
        s.lastContact = m.rows[3];
    }
    if (!s.placed)
    {
        s.gridSparkFrames += live ? 1 : 0;
        // The countdown is over and the car is the player's.
        if (run.runFrames >= s.vehicleFrame + kSparkSettleFrames)
            PlaceAtTheWall(s);
        return;
    }

    KoMathVPU::Vector4 v{};
    app.vehicleWorld.GetCarVehicleVelocity(v, s.car);
    const bool fast = v.x * v.x + v.y * v.y + v.z * v.z > 2.0f * 2.0f;
    const bool contact = app.vehicleWorld.IsVehicleInSet(s.car);
    s.roadFrames += fast && !contact && s.spawningFrames == 0 ? 1 : 0;
    s.spawningWithoutContact += spawning && !contact ? 1 : 0;
    s.contactWithoutSpawning += contact && fast && !spawning ? 1 : 0;
    if (spawning)
    {
        ++s.spawningFrames;
        s.lastSpawningFrame = run.runFrames;
    }

    // The sparks' instances: those of the car's slots and those a stopped slot leaves to die out.
    const QuonContext& quon = app.renderInterface.quon;
    uint32_t particles = 0;
    bool instances = false;
    for (const QuonInstanceRecord& r : quon.emitters)
        if (r.HasInstance() && r.identity == s.sparksIdentity)
        {
            instances = true;
            // The sparks' own sprites are their first emitter's.
            const std::vector<uint32_t> visible = VisibleParticles(r);
            particles += visible.empty() ? 0 : visible[0];
        }
    s.mostParticles = std::max(s.mostParticles, particles);
    if (s.spawningFrames > 0 && !spawning && !instances && s.goneFrame == 0)
        s.goneFrame = run.runFrames;
    const EffectPrimitiveList* list = quon.rendererData.list;
    const uint32_t primitives = list != nullptr ? list->primitiveCount : 0;
    s.unsubmittedFrames += app.graphics.devicePasses.effects.lastParticles != primitives ? 1 : 0;
    // The sparks' primitives among the frame's: the sprites that look like sparks, at the wall hit.
    const std::vector<uint32_t> sparks = SparkPrimitives(list);
    if (particles == 0)
    {
        s.sparkPrimitivesWithoutSparks += sparks.empty() ? 0 : 1;
        return;
    }
    ++s.particleFrames;
    // Sparks seen from where the camera looks: the wall hit in front of it.
    QuonContext& running = app.renderInterface.quon;
    const auto* ri = reinterpret_cast<const QuonRenderInterface*>(running.SlotAddress(running.renderInterfaceSlot));
    if (ri == nullptr)
        return;
    const KoMathVPU::Vector4& eye = ri->camera.rows[3];
    const KoMathVPU::Vector4& ahead = ri->camera.rows[2];
    const float depth = (s.lastContact.x - eye.x) * ahead.x + (s.lastContact.y - eye.y) * ahead.y +
                        (s.lastContact.z - eye.z) * ahead.z;
    if (depth < kSparkReach)
        return;
    ++s.inViewFrames;
    if (sparks.empty())
        return;
    ++s.foundFrames;
    // Four corners a spark, at most one sprite a visible spark, each primitive drawn by the device.
    uint32_t corners = 0;
    bool drawnAll = true;
    const std::vector<uint32_t> drawn = LoggedDrawCorners();
    for (uint32_t i : sparks)
    {
        const uint32_t n = list->primitives.Get()[i].vertexCount;
        corners += n;
        drawnAll = drawnAll && std::find(drawn.begin(), drawn.end(), n) != drawn.end();
    }
    s.builtFrames += corners > 0 && corners % 4 == 0 && corners <= 4 * particles ? 1 : 0;
    s.drawnFrames += drawnAll ? 1 : 0;
}

// Calls of chosen modules of the module table while a run lasts: the table's execute of each
// module counted, then called, and put back at the end.
std::atomic<uint32_t> g_moduleCalls[kQuonModuleTypes];
QuonModuleExecute g_moduleExecute[kQuonModuleTypes];

template <uint32_t Module>
bool CountedExecute(uint8_t* instance, QuonModuleContext* context)
{
    ++g_moduleCalls[Module];
    return g_moduleExecute[Module](instance, context);
}

template <uint32_t... Modules>
struct CountedModules
{
    CountedModules()
    {
        ((g_moduleCalls[Modules] = 0, g_moduleExecute[Modules] = QuonModuleTable[Modules].execute,
          QuonModuleTable[Modules].execute = CountedExecute<Modules>),
         ...);
    }
    ~CountedModules() { ((QuonModuleTable[Modules].execute = g_moduleExecute[Modules]), ...); }
    CountedModules(const CountedModules&) = delete;
    CountedModules& operator=(const CountedModules&) = delete;
};

// The device's log holds one frame's calls.
void ObserveSparks(GameApplication& app, EventRun& run)
{
    SeeSparks(app, run);
    platform::ClearGraphicsCallLog();
}

TEST_F(ParticleEffects, AWallHitThrowsSparksThatAreDrawnAndDie)
{
    g_sparks = SparksSeen{};
    {
        const WorldData::Resource sparks = WorldData::SparksEffect();
        std::memcpy(&g_sparks.sparksKey, sparks.main.data(), sizeof g_sparks.sparksKey);
        g_sparks.sparksIdentity = uint32_t(WorldData::ResourceIdOf(sparks));
    }
    run.eventFrames = 450;
    run.observe = ObserveSparks;
    // The hit's flash light made in the effect's frame, its dust's light of the ground and
    // thickness, its chunks' collision radii and their collision with the world; its glare's
    // bindings, the render run's two ways from the effect's frame into the world, its colour
    // ramps and its turn along the drift; the shards' folded cards on their frames.
    constexpr uint32_t kLocalLight = 9, kBakedLight = 10, kCollisionRadius = 11, kIntensity = 13, kCollide = 39;
    constexpr uint32_t kBindings = 29, kToWorld = 21, kToWorldLocal = 22, kRamp = 23, kAlign = 31,
                       kCards = 43;
    std::vector<uint32_t> calls;
    {
        const CountedModules<kLocalLight, kBakedLight, kCollisionRadius, kIntensity, kCollide, kBindings,
                             kToWorld, kToWorldLocal, kRamp, kAlign, kCards>
            counted;
        ASSERT_EQ(Start(), kExitSuccess);
        for (uint32_t m : {kLocalLight, kBakedLight, kCollisionRadius, kIntensity, kCollide, kBindings,
                           kToWorld, kToWorldLocal, kRamp, kAlign, kCards})
            calls.push_back(g_moduleCalls[m]);
    }
    // Each initialiser runs once for a range of new particles (the burst as the hit starts, then
    // its rate while it lasts); the collision in every frame the chunks live; the bindings in every
    // frame the glare's instance lives, its render modules and the cards in every frame their
    // particles live.
    const char* names[11] = {
        "local-space light", "baked lighting", "collision radius", "intensity",   "collision",
        "bindings",          "to world",       "to world, lifted", "colour ramp", "turned along the drift",
        "folded cards"};
    for (uint32_t i = 0; i < 11; ++i)
        EXPECT_GE(calls[i], 2u) << names[i];
    EXPECT_GT(calls[4], calls[2]) << "the chunks collide in more frames than they are made in";
    EXPECT_EQ(calls[6], calls[7]) << "the glare's halo and core are taken into the world together";
    EXPECT_EQ(calls[8], 2 * calls[6]) << "a colour ramp each for the halo and the core";
    EXPECT_GT(calls[5], calls[6]) << "the bindings run on after the last glare dies";
    for (const std::string& fault : run.faults)
        ADD_FAILURE() << fault;
    const SparksSeen& s = g_sparks;
    ASSERT_GE(s.car, 0) << "the local player's car never reached the vehicle world";
    ASSERT_TRUE(s.placed);
    EXPECT_EQ(s.gridSparkFrames, 0u) << "the car sparked on the grid";
    EXPECT_GT(s.roadFrames, 5u) << "the car did not drive on the road before the wall";
    // Sparks while, and only while, the car scrapes the wall.
    EXPECT_GT(s.spawningFrames, 20u) << "the wall hit started no sparks";
    EXPECT_EQ(s.spawningWithoutContact, 0u) << "sparks without a contact";
    EXPECT_EQ(s.contactWithoutSpawning, 0u) << "a contact at speed without sparks";
    EXPECT_EQ(s.foreignKeyFrames, 0u) << "a spark slot ran another effect";
    EXPECT_EQ(s.framesWithoutInstance, 0u) << "a spark emitter got no effect instance";
    // Where the car meets the wall: not past its face, within the car's half length in front of
    // it, between the road and the wall's top, and facing the car (away from the wall, -z).
    const float wall = WorldData::SoupCoordinate(WorldData::kWallQuantum);
    EXPECT_LE(s.nearestWallZ, wall + 0.05f);
    EXPECT_GT(s.farthestWallZ, wall - 2.5f);
    EXPECT_GE(s.lowestY, 0.0f);
    EXPECT_LT(s.highestY, WorldData::SoupCoordinate(WorldData::kWallTopQuantum));
    EXPECT_LT(s.mostNormalZ, -0.5f);
    // Spawned by the job, built into sprites and drawn.
    EXPECT_GT(s.mostParticles, 10u) << "the sparks job spawned no particles";
    EXPECT_GT(s.particleFrames, 20u);
    // The wall hit is in view while it sparks; a frame or two as the last sparks fade may have none
    // left to draw.
    EXPECT_GE(s.inViewFrames + 3, s.particleFrames) << "the wall hit was out of view";
    EXPECT_GE(s.foundFrames + 3, s.inViewFrames) << "the sparks in view were not built into sprites";
    EXPECT_EQ(s.sparkPrimitivesWithoutSparks, 0u) << "a primitive like the sparks' without sparks";
    EXPECT_EQ(s.builtFrames, s.foundFrames) << "the render job built no spark sprites";
    EXPECT_EQ(s.drawnFrames, s.foundFrames) << "the sparks reached no device draw";
    EXPECT_EQ(s.unsubmittedFrames, 0u) << "the effects draw did not hand on every primitive";
    // Gone within their lifetime once the last slot stopped.
    ASSERT_NE(s.goneFrame, 0u) << "the sparks outlived the run";
    EXPECT_LE(s.goneFrame, s.lastSpawningFrame + kSparkLifetimeFrames) << "the sparks outlived their lifetime";
}
} // namespace particle_effects_test

#include "effects/quon_context_test_support.h"
#include "tools/world_data/effect_data.h"

namespace particle_effects_test
{
// The world data tool's effects run in the effects runtime as the render interface drives it.
class ParticleEffectData : public QuonContextFixture
{
protected:
    void SetUp() override
    {
        JobSchedulerParameters p{};
        p.allocator = &jobAllocator;
        ASSERT_NE(jobs.CreateScheduler(p), nullptr);
        context = std::make_unique<QuonContext>();
        context->jobs = &jobs;
        global = WorldData::QuonGlobalParametersRecord().main;
        ASSERT_TRUE(context->BuildInterfaceSet(&heap, QuonData{global.data(), uint32_t(global.size())}));
    }
};

TEST_F(ParticleEffectData, TheToolsEffectsMakeInstances)
{
    for (const WorldData::Resource& r : {WorldData::TyreSmokeEffect(), WorldData::SparksEffect()})
    {
        SCOPED_TRACE(r.name);
        const DovResource::THandle h = effects.Add(r.main, 1);
        const QuonData data{h.GetData(), uint32_t(r.main.size())};
        LinearArena arena;
        uint8_t* parameters = context->BeginInstance(data, &arena);
        ASSERT_NE(parameters, nullptr);
        QuonInstanceRecord& record = context->emitters[0];
        EXPECT_TRUE(context->FinishInstance(&record, data, parameters, &arena, 1, "test", 0));
        context->ReleaseInstance(&record);
    }
}
} // namespace particle_effects_test

#include "effects/effect_emitter_table.h"
#include "effects/effect_run_totals.h"

#include <cmath>

namespace particle_effects_test
{
// What the sprites of the rotor dust's render runs were handed out of the scratch block: the
// motes, which live in that run only.
struct Mote
{
    KoMathVPU::Vector4 position, colour;
    float size, age, inverseLifetime;
};
std::vector<Mote> g_motes;
uint32_t g_moteBatches = 0;
QuonModuleExecute g_drawSprites = nullptr;

// The tool's particle block layout: position at 16, colour at 528, age at 1040, inverse lifetime
// at 1104, size at 1168.
bool RecordMotes(uint8_t* instance, QuonModuleContext* context)
{
    if (context->block != nullptr && context->block == context->scratchBlock)
    {
        ++g_moteBatches;
        for (uint32_t i = context->first; i < context->first + context->count; ++i)
        {
            Mote m;
            const uint8_t* b = context->block;
            std::memcpy(&m.position, b + 16 + 16 * i, 16);
            std::memcpy(&m.colour, b + 528 + 16 * i, 16);
            std::memcpy(&m.age, b + 1040 + 4 * i, 4);
            std::memcpy(&m.inverseLifetime, b + 1104 + 4 * i, 4);
            std::memcpy(&m.size, b + 1168 + 4 * i, 4);
            g_motes.push_back(m);
        }
    }
    return g_drawSprites(instance, context);
}

float MoteDot(const KoMathVPU::Vector4& a, const KoMathVPU::Vector4& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The rotor dust started as the helicopter starts it, from the emitter table, seen by a camera
// off the axes: while it raises its dust, every frame's render run hands its sprites motes in the
// air ahead of the camera, inside the box and the view, of the motes' colour faded by the
// distance; once its spawning stops, none, and the effects line counts only the frames with motes.
TEST_F(ParticleEffectData, TheRotorDustsMotesFloatInTheAirAheadOfTheCamera)
{
    const WorldData::Resource dust = WorldData::RotorDustEffect();
    const DovResource::THandle handle = effects.Add(dust.main, 0x5151);
    g_motes.clear();
    g_moteBatches = 0;
    g_drawSprites = QuonModuleTable[47].execute;
    QuonModuleTable[47].execute = RecordMotes;

    EffectEmitterTable table;
    EffectEmitterHandle emitter = kEffectHandleNone;
    KoMathVPU::Matrix44 place{};
    place.rows[0] = {1, 0, 0, 0};
    place.rows[1] = {0, 1, 0, 0};
    place.rows[2] = {0, 0, 1, 0};
    place.rows[3] = {36, 0, -4, 1};
    table.Create(&emitter, place, {0, 0, 0, 0}, handle, 0);
    ASSERT_NE(emitter, kEffectHandleNone);
    EffectEmitterRecord* record = table.GetRecord(emitter);
    ASSERT_NE(record, nullptr);
    ASSERT_NE(record->state & kEmitterEmitting, 0);

    const KoMathVPU::Vector4 eye = {30, 5, -12, 1}, target = {40, 4, 0, 1}, up = {0, 1, 0, 0};
    camera.InitializeDefault();
    camera.LookAt(eye, up, target);
    const float length = std::sqrt(100.0f + 1.0f + 144.0f);
    const KoMathVPU::Vector4 forward = {10 / length, -1 / length, 12 / length, 0};
    const KoMathVPU::Vector4 centre = {eye.x + 4 * forward.x, eye.y + 4 * forward.y, eye.z + 4 * forward.z, 1};
    QuonFrameInput frame;
    frame.camera = &camera;
    frame.emitters = table.records;
    frame.delta = 1.0f / 60.0f;

    EffectRunTotals& totals = GetEffectRunTotals();
    totals.EndFrame();
    const uint64_t before = totals.Frames(EffectPass::ParametricVolumes);
    constexpr uint32_t kFrames = 5;
    size_t previous = 0;
    for (uint32_t f = 0; f < kFrames; ++f)
    {
        frame.time = float(f) * frame.delta;
        RunFrame(frame);
        totals.EndFrame();
        ASSERT_TRUE(context->emitters[0].HasInstance()) << "frame " << f;
        const size_t seen = g_motes.size() - previous;
        previous = g_motes.size();
        // 96 candidates a frame, the view keeps some of them.
        EXPECT_GT(seen, 5u) << "frame " << f;
        EXPECT_LE(seen, 96u) << "frame " << f;
    }
    EXPECT_EQ(totals.Frames(EffectPass::ParametricVolumes), before + kFrames);
    // Batches of at most 16, the scratch block's room.
    EXPECT_GE(g_moteBatches, kFrames);
    EXPECT_GE(16 * g_moteBatches, g_motes.size());
    uint32_t placeholders = 0;
    for (const Mote& m : g_motes)
    {
        // A slot the view's test left over lies at the camera, dead to the sprites.
        if (m.age * m.inverseLifetime >= 1.0f)
        {
            ++placeholders;
            continue;
        }
        const KoMathVPU::Vector4 away = {m.position.x - eye.x, m.position.y - eye.y, m.position.z - eye.z, 0};
        SCOPED_TRACE(testing::Message() << m.position.x << " " << m.position.y << " " << m.position.z);
        EXPECT_LE(std::fabs(m.position.x - centre.x), 4.0f + 1e-3f);
        EXPECT_LE(std::fabs(m.position.y - centre.y), 4.0f + 1e-3f);
        EXPECT_LE(std::fabs(m.position.z - centre.z), 4.0f + 1e-3f);
        // Ahead of the camera, past its near plane.
        EXPECT_GT(MoteDot(away, forward), camera.nearPlane - m.size);
        EXPECT_GE(m.size, 0.012f);
        EXPECT_LE(m.size, 0.03f);
        EXPECT_EQ(m.age, 0.5f);
        EXPECT_EQ(m.inverseLifetime, 1.0f);
        // The dust's colour, its alpha fading to nothing 10 m from the camera.
        EXPECT_EQ(m.colour.x, 0.72f);
        EXPECT_EQ(m.colour.y, 0.64f);
        EXPECT_EQ(m.colour.z, 0.52f);
        const float fade = 1.0f - MoteDot(away, away) / 100.0f;
        EXPECT_NEAR(m.colour.w, 0.6f * fade, 1e-4f);
    }
    EXPECT_LT(placeholders, g_motes.size() / 4);

    // The helicopter climbs: spawning stops, the motes with it, though the effect lives on while
    // its cone's dust dies out.
    record->state = kEmitterAlive;
    g_motes.clear();
    RunFrame(frame);
    totals.EndFrame();
    EXPECT_TRUE(context->emitters[0].HasInstance());
    EXPECT_TRUE(g_motes.empty());
    EXPECT_EQ(totals.Frames(EffectPass::ParametricVolumes), before + kFrames);
    table.Stop(emitter);
    RunFrame(frame);
}
} // namespace particle_effects_test
