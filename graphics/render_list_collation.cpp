/*
 * Turns the scene's visibility results into render lists in three steps ordered by framePhase.
 * GatherFrustumResults copies the results into a stream and buckets the main view's entities.
 * CollateRenderLists then goes through the views, setting each one's constants, calling the
 * submitters of other modules, flushing the lists and launching render groups. FinishCollation
 * builds blob shadows from the probe hits kept by the step before. All views share one set of
 * buckets and one stream position, so the order in which views are collated has to match the order
 * of the stream's entries.
 */
#include "graphics/render_list_collation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "app/modules/module_call_log.h"
#include "app/modules/module_command_buffer.h"
#include "app/modules/module_directory.h"
#include "collision/volumes/scene_queries.h"
#include "core/memory/stack_arena.h"
#include "effects/lighting/dynamic_light_list.h"
#include "graphics/composite.h"
#include "graphics/frame_view_block.h"
#include "graphics/global_constant_ids.h"
#include "graphics/graphics_maths.h"
#include "graphics/graphics_module.h"
#include "graphics/lamp_pattern.h"
#include "graphics/render_target_table.h"
#include "graphics/vehicle_ground_probes.h"
#include "player/system_module.h"
#include "render/device/render_target_set.h"
#include "render/packets/shader_constant_registry.h"
#include "render/resources/render_resources.h"
#include "resource/loader/resource_manager.h"

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace
{
constexpr uint32_t kGcPlayerHeadlight = 13;
constexpr uint32_t kGcShadowMapConstants = 26;
constexpr uint32_t kGcShadowMapConstants2 = 27;
constexpr uint32_t kGcShadowMapConstants3 = 28;
constexpr uint32_t kGcShadowMapConstants4 = 29;
constexpr uint32_t kGcShadowMapConstantsArray = 30;
constexpr uint32_t kGcShadowMapWorldToLight0 = 31;
constexpr uint32_t kGcShadowMapScaleOffset = 32;
constexpr uint32_t kGcDeferredCommon = 78;
constexpr uint32_t kGcDeferredSpecularChrominance = 80;

constexpr uint32_t kPuddleMapSampler = 12;
constexpr uint32_t kPlanarReflectionSampler = 13;
constexpr uint32_t kEnvironmentSpecularSampler = 14;
constexpr uint32_t kShadowMapSamplers[3] = {16, 17, 18};
constexpr uint32_t kCubeReflectionSampler = 19;
constexpr uint32_t kCubeSkyReflectionSampler = 20;
constexpr uint32_t kCubeIrradianceSampler = 21;
constexpr uint32_t kLightAccumulationSampler = 22;
constexpr uint32_t kTonemapSampler = 36;
constexpr uint32_t kGcShaderFadeInfo = 133;
constexpr uint32_t kGcWindowSize = 134;
constexpr uint32_t kGcDriveableSurfaceAntialias = 137;

// Copies `bytes` into the id's reservation, zero-filling what the id has beyond them.
void WriteConstant(ShaderConstantSet& set, uint32_t id, const void* data, size_t bytes)
{
    uint8_t* p = set.Reserve(id);
    if (p == nullptr)
        return;
    // Reservations count in units of 16 bytes. One vector written to an id of three units copies
    // 16 bytes and clears the other 32, while data longer than the room is cut to it.
    const size_t room = size_t(GetShaderConstantRegistry().ReservationUnits(id)) * 16;
    const size_t n = bytes < room ? bytes : room;
    std::memcpy(p, data, n);
    if (n < room)
        std::memset(p + n, 0, room - n);
}
void WriteConstant(ShaderConstantSet& set, uint32_t id, const Vector4& v)
{
    WriteConstant(set, id, &v, sizeof v);
}

// GatherFrustumResults takes the stream and the buckets from this arena and CollateRenderLists
// gives them back to it, so viewDataArena must not change between the two calls.
StackArena& ViewDataArena(RenderListCollation& c)
{
    return c.viewDataArena != nullptr ? *c.viewDataArena : GetModuleDirectory().GetUpdateInput();
}
// Looked up once and then remembered in the module, so a later change of the directory's output
// arena has no effect while graphicsStackArena is set.
StackArena& RenderOutputArena(GraphicsModule& m)
{
    if (m.graphicsStackArena == nullptr)
        m.graphicsStackArena = &GetModuleDirectory().GetUpdateOutput();
    return *m.graphicsStackArena;
}

// The scene module's request buffer, as the view requests reach it.
VX::Scene::SceneQueryBuffer* SceneQueries(GraphicsModule& m)
{
    return SceneRequestBuffer(m.requestSources);
}

// Matrices keep their translation in the last row, so row 3 of the camera-to-world matrix is the
// camera's position.
Vector4 CameraPosition(const RenderCamera& camera)
{
    return camera.cameraToWorld.rows[3];
}

// The fourth component is set to 0, so the result can serve as a direction row of a matrix.
Vector4 CrossXyz(const Vector4& a, const Vector4& b)
{
    return Vector4{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}

// Fills the gap with the last id, so the order of the list is not kept: removing 7 from {7, 4, 9}
// leaves {9, 4}. An id that is not in the list changes nothing.
void RemoveFirst(uint32_t* ids, uint32_t& count, uint32_t id)
{
    for (uint32_t i = 0; i < count; ++i)
        if (ids[i] == id)
        {
            ids[i] = ids[count - 1];
            --count;
            return;
        }
}

// The frame's collation step: the module, its busy bits and the submitters it calls.
class Collation
{
public:
    // The handle is kept only when the directory's graphics module is this very object. For any
    // other module it stays null, and the submitters then run without a busy bit being touched.
    Collation(GraphicsModule& module, FrameViewBlock* parameters)
        : m(module), c(module.collation), s(module.collation.submitters), params(parameters)
    {
        ModuleDirectory& d = GetModuleDirectory();
        handle = d.GetHandle(HandleSlot::Graphics);
        inbox = d.GetInbox(InboxSlot::Graphics);
        if (handle != nullptr && handle->Module<GraphicsModule>() != &m)
            handle = nullptr;
    }

    // Begin and End bracket the whole collation. The draining flag is set and cleared by mask, so
    // the inbox's other flags survive.
    void Begin()
    {
        if (handle != nullptr)
            handle->SetBusy();
        if (inbox != nullptr)
            inbox->flags = uint8_t(inbox->flags | ModuleCommandBuffer::kDraining);
    }
    void End()
    {
        if (handle != nullptr)
            handle->ClearBusy();
        if (inbox != nullptr)
            inbox->flags = uint8_t(inbox->flags & ~ModuleCommandBuffer::kDraining);
    }

    // Another module's submission runs with the graphics module's busy bit clear.
    template <typename F> void Call(F&& f)
    {
        // The bit is set again afterwards without looking at what it was before, so Call belongs
        // inside a stretch that Begin has already marked busy.
        if (handle != nullptr)
            handle->ClearBusy();
        f();
        if (handle != nullptr)
            handle->SetBusy();
    }

    ShaderConstantSet& Constants() { return m.renderer.frame.globalContext.constants; }
    void SetSampler(uint32_t id, const SamplerState* state, const KoRaster* texture)
    {
        if (uint8_t* p = m.renderer.frame.globalContext.samplers.Reserve(id))
            WriteSamplerSlot(p, state, texture);
    }
    // Null when the table has no such entry or its raster has no texture yet. The attachment index
    // is not checked and must be below RenderTargetSet::kAttachments.
    const KoRaster* TargetTexture(uint32_t entry, uint32_t attachment = 0) const
    {
        const RenderTargetSet* set = m.renderer.Targets().Entry(entry);
        if (set == nullptr)
            return nullptr;
        const KoRaster& r = set->rasters[attachment];
        return r.texture ? &r : nullptr;
    }
    // Samplers 22, 19, 20, 21 and 14: what the secondary views read of the lights and the cube.
    void SetLightAndCubeSamplers()
    {
        const RenderTargetTable& t = m.renderer.Targets();
        SetSampler(kLightAccumulationSampler,
                   m.renderer.lightBufferFilter != 0 ? t.linearSampler : t.pointSampler,
                   TargetTexture(kTargetLightAccumulation));
        SetSampler(kCubeReflectionSampler, t.linearSampler, TargetTexture(kTargetCubeReflection));
        SetSampler(kCubeSkyReflectionSampler, t.linearSampler, TargetTexture(kTargetCubeSkyReflection));
        // NextIrradianceCube has already chosen this frame's cube when this runs. The lighting job
        // may still be filling it, since only the binding happens here.
        SetSampler(kCubeIrradianceSampler, m.renderer.IrradianceSampler(), m.renderer.FrameIrradianceCube());
        SetSampler(kEnvironmentSpecularSampler, t.linearSampler, TargetTexture(kTargetCubeReflection));
    }
    void SetMainViewSamplers()
    {
        const RenderTargetTable& t = m.renderer.Targets();
        // While the puddle map is not loaded its sampler is left unwritten, unlike the others
        // here, which are written even with a null texture.
        if (const auto* puddle =
                reinterpret_cast<const KoRaster*>(m.renderer.globalResources[kResourcePuddleMap].GetData()))
            SetSampler(kPuddleMapSampler, t.linearSampler, puddle);
        SetSampler(kPlanarReflectionSampler, t.linearSampler, TargetTexture(kTargetReflectionBlur));
        SetSampler(kTonemapSampler, t.pointSampler,
                   TargetTexture(ToneMapTargetEntry(m.renderer.passSetup.toneMapIndex)));
        SetLightAndCubeSamplers();
        // The three shadow samplers read the cascade atlas's depth.
        const KoRaster* shadow = TargetTexture(kTargetShadowAtlas, RenderTargetSet::kAttachments - 1);
        for (uint32_t id : kShadowMapSamplers)
            SetSampler(id, t.pointSampler, shadow);
    }
    // Every read and write of the frame's constants in this step goes through here, so all views
    // use the module's current block if there is one and the renderer's own otherwise.
    FrameConstants& Frame()
    {
        return m.currentFrameConstants != nullptr ? *m.currentFrameConstants : m.renderer.frame.constants;
    }

    // The plain view-projection id takes the camera's frustum matrix and the modified id takes its
    // viewProjection. The same ids are rewritten for each view, so this call has to come before
    // that view's submissions.
    void SetViewConstants(const RenderCamera& camera)
    {
        WriteConstant(Constants(), kGcViewPosition, CameraPosition(camera));
        Constants().SetMatrix(kGcViewProjection, camera.frustumMatrix);
        Constants().SetMatrix(kGcViewProjectionModified, camera.viewProjection);
    }
    // The white level is a divisor and must not be zero. With a level of 4 and hdrFirst also 4 the
    // constant becomes (4, 0.25, 0, 0); the mirror passes 1 as its first value instead.
    void SetSecondaryViewConstants(float hdrFirst)
    {
        const FrameConstants& f = Frame();
        const float e = f.whiteLevel;
        WriteConstant(Constants(), kGcHdrConstants, Vector4{hdrFirst, 1.0f / e, 0, 0});
        WriteConstant(Constants(), kGcHdrToneMapping, DepthLinearisation(f.depthA, f.depthB));
    }
    // Replaces the main camera in the frame constants, so code that runs after the mirror or the
    // reflection and reads Frame() sees that view's camera.
    void CopyCameraToFrame(const RenderCamera& camera)
    {
        FrameConstants& f = Frame();
        f.cameraToWorld = camera.cameraToWorld;
        f.viewPosition = CameraPosition(camera);
    }

    // Buckets the entry at the stream position and moves past it.
    void BucketNext(const RenderCamera& camera, bool sortTraffic)
    {
        // Refills the shared buckets, so it must run before the view's submissions. One entry is
        // used up even if it is not a view entry. At the end of the stream, or without one, the
        // buckets are filled from null and the position stays where it is.
        bool present = false;
        const VisibleEntityEntry entry = c.stream != nullptr
                                             ? ReadStreamViewEntry(*c.stream, c.streamPosition, present)
                                             : VisibleEntityEntry{};
        BucketVisibleEntities(present ? &entry : nullptr, *c.entities, CameraPosition(camera), sortTraffic,
                              EntityTablePosition);
        if (c.stream != nullptr && c.streamPosition >= 0)
            c.streamPosition = c.stream->Next(c.streamPosition);
    }

    // The view points at the shared buckets and does not copy them, so after the next BucketNext
    // an older view describes the newer contents. The lighting pointer is the one in force when
    // the view is built.
    CollationView View(uint32_t kind, uint32_t index, const RenderCamera& camera)
    {
        return CollationView{kind, index, &camera, c.entities, &m.renderer.objectLists, lighting};
    }

    // A Flush stands between a view's submissions and the Launch of the groups that draw them.
    void Flush() { m.renderer.objectLists.Flush(); }
    void Launch(uint32_t group) { m.renderer.LaunchRenderGroup(group); }

    void World(const CollationView& view, const WorldSubmission& w)
    {
        if (s.world != nullptr)
            Call([&] { s.world(s.context, view, w); });
    }
    // The detail value reaches the race cars only. Traffic gets the caller's output list instead,
    // and is left out altogether for the reflection and the shadow cascades.
    void Vehicles(const CollationView& view, const CollationSlots (&slots)[3], uint32_t detail,
                  bool withTraffic)
    {
        if (s.raceCars != nullptr)
            Call([&] { s.raceCars(s.context, view, slots, detail); });
        if (withTraffic && s.traffic != nullptr)
            Call([&] { s.traffic(s.context, view, slots, trafficOutput); });
    }
    // List 0 is the main view's, 1 the mirror's, 2 the reflection's, and the cube faces follow
    // from 3, so face 2 uses list 5.
    void Lights(uint32_t list, uint32_t sources, const CollationView& view)
    {
        if (s.lights != nullptr)
            Call([&] { s.lights(s.context, list, sources, view); });
    }

    void Run(RenderInterfaceModule* renderInterface);

    GraphicsModule& m;
    RenderListCollation& c;
    const CollationSubmitters& s;
    FrameViewBlock* params;
    ModuleHandle* handle = nullptr;
    ModuleCommandBuffer* inbox = nullptr;
    VisibleEntityList* trafficOutput = nullptr;
    VehicleLightingRecord* lighting = nullptr;
};

// Stream entries are used up in a fixed order after the main view's: the cube faces, the four
// shadow views, the mirror, the reflection. Moving one of these sections would hand a view the
// entities found for another. The sections before the cube faces work on the buckets that
// GatherFrustumResults filled.
void Collation::Run(RenderInterfaceModule* renderInterface)
{
    const bool scene = m.sceneSwitch != 0;
    const bool wet = m.wetSwitch != 0;
    const bool mainView = params != nullptr && params->sceneView != 0;
    const bool groundcover = params != nullptr && params->groundcover != 0;
    const bool night = m.environment.state.isNight != 0;
    const float nightFactor = m.environment.state.lightSwitchFactor;
    const RenderCamera& mainCamera = m.viewCamera;
    // Spare buckets on the stack. The pointer to them is taken back at the end of this method,
    // since CollateRenderLists frees whatever c.entities still names into the arena.
    FilteredEntityData scratchEntities;
    if (c.entities == nullptr)
    {
        // The frame's buckets could not be taken: the views are collated with nothing visible.
        scratchEntities.worldObjectCount = scratchEntities.firstLightCount = 0;
        scratchEntities.secondLightCount = scratchEntities.raceCarCount = 0;
        scratchEntities.characterCount = scratchEntities.trafficCount = 0;
        scratchEntities.trafficDistanceCount = 0;
        c.entities = &scratchEntities;
    }

    // 1. The clocks.
    if (ModuleHandle* system = GetModuleDirectory().GetHandle(HandleSlot::System);
        system != nullptr && system->Module<SystemModule>() != nullptr)
    {
        SystemModule* clocks = system->Module<SystemModule>();
        // The division is done in double and narrowed afterwards: a float holds whole numbers
        // exactly only up to 16777216, which is under 17 seconds of microseconds. Without a system
        // module the last values stay in place.
        c.gameSeconds = float(double(clocks->GetGameClock()->timeUs) / 1000000.0);
        c.simulationSeconds = float(double(clocks->GetSimClock()->timeUs) / 1000000.0);
    }

    // The cars hand in their lamp glows anew with this frame's lighting.
    RenderInterface::GetLampEmitterBatches().Clear();

    // 2. The frame's shared constants from the main camera.
    Vector4 keyLightColour{};
    {
        Vector4 scattering{}, layerFog{}, fogColour{};
        // Must precede the sections below, which read the fog and the white level from Frame(). Of
        // the four colours it returns only the key light's is used later, for the specular
        // chrominance.
        m.SetGlobalFrameConstants(mainCamera.viewProjection, mainCamera.view, mainCamera.cameraToWorld,
                                  mainCamera.nearPlane, c.gameSeconds, c.simulationSeconds, Frame(),
                                  scattering, layerFog, fogColour, keyLightColour);
    }

    // 3. Groundcover.
    if (scene && mainView && groundcover && s.groundcover != nullptr)
    {
        Vector4 planes[8];
        mainCamera.GetFrustumPlanes(planes);
        Call([&] { s.groundcover(s.context, planes); });
    }

    // 4. The render interface's mesh particles, kept for the frame render.
    StackArena& output = RenderOutputArena(m);
    // Taken before the lighting block of section 7, so that block can go back to the stack arena
    // while this one stays for the frame render. If the allocation fails, the submitter is handed
    // null.
    if (m.frameScratch == nullptr)
        m.frameScratch = output.Allocate(kMeshParticleBytes, "QuonRendererOutputMeshParticles");
    if (s.renderInterface != nullptr)
        Call([&] { s.renderInterface(s.context, renderInterface, m.frameScratch, params); });

    // 5. The shadow-map constants.
    {
        const GlobalShadowConstants shadow = ComputeGlobalShadowConstants(m.shadowSettings);
        WriteConstant(Constants(), kGcShadowMapConstants, shadow.constants);
        WriteConstant(Constants(), kGcShadowMapConstants2, shadow.constants2);
        // The rest from the cascade atlas's block: one third of the atlas per cascade.
        float w = 512.0f, h = 512.0f;
        // An atlas of 1024 by 3072 gives each cascade 1024 by 1024. Asking for a height of at
        // least 3 keeps the integer third from becoming zero; without a usable atlas 512 by 512 is
        // assumed.
        if (const RenderTargetSet* atlas = m.renderer.Targets().Entry(kTargetShadowAtlas);
            atlas != nullptr && atlas->width != 0 && atlas->height >= 3)
        {
            w = float(atlas->width);
            h = float(atlas->height / 3);
        }
        ShadowConstantBlock block{};
        BuildShadowConstantBlock(block, m.shadowSettings, w, h);
        WriteConstant(Constants(), kGcShadowMapConstants3, block.vectors[2]);
        WriteConstant(Constants(), kGcShadowMapConstants4, block.vectors[3]);
        // Vectors 4 to 8 of the block, the same five that are copied to the light view set below.
        WriteConstant(Constants(), kGcShadowMapConstantsArray, &block.vectors[4], 5 * sizeof(Vector4));
        // The world-to-map matrices from the frame's cascade cameras and single map camera.
        ShadowLookup lookup{};
        BuildShadowLookup(lookup, m.shadowViews);
        Constants().SetMatrix(kGcShadowMapWorldToLight0, lookup.worldToCascade0);
        WriteConstant(Constants(), kGcShadowMapScaleOffset, lookup.scaleOffset, sizeof lookup.scaleOffset);
        // The light buffer pass reads the same values from the light view set: the cascades for
        // the main view, the mirror and the reflection, the single map for the cube faces.
        LightViewSet& lights = m.renderer.lightViews;
        const Vector4 cascaded[4] = {shadow.constants, shadow.constants2, block.vectors[2], block.vectors[3]};
        std::copy(std::begin(cascaded), std::end(cascaded), std::begin(lights.cascaded.constants));
        std::copy(&block.vectors[4], &block.vectors[9], std::begin(lights.cascaded.array));
        lights.cascaded.worldToLight = lookup.worldToCascade0;
        std::copy(std::begin(lookup.scaleOffset), std::end(lookup.scaleOffset), std::begin(lights.cascadedScaleOffset));
        ShadowConstantBlock single{};
        // The single map's block is built without an atlas size. It supplies vectors 2 to 8, while
        // the first two constants are common to the cascades and the single map.
        BuildFixedShadowConstantBlock(single, m.shadowSettings);
        const Vector4 singleConstants[4] = {shadow.constants, shadow.constants2, single.vectors[2], single.vectors[3]};
        std::copy(std::begin(singleConstants), std::end(singleConstants), std::begin(lights.singleCascade.constants));
        std::copy(&single.vectors[4], &single.vectors[9], std::begin(lights.singleCascade.array));
        lights.singleCascade.worldToLight = lookup.worldToSingleMap;
    }

    // 6. The fogged ambient and the per-view effect records.
    if (params != nullptr)
    {
        // Zero is stored when there is no main view, so an ambient from an earlier frame does not
        // linger in the block.
        Vector4 ambient{0, 0, 0, 0};
        if (mainView)
            m.ComputeFoggedAmbient(ambient, Frame().fog.distance, Frame().fogColour);
        std::memcpy(params->foggedAmbient, &ambient, sizeof ambient);
    }
    // Clears the first six bytes of each record and leaves the rest as it was.
    for (GraphicsParameterBlock& record : m.effectRecords)
        std::memset(&record, 0, 6);
    // The lights' frame values: the light buffer's scale and the key light's chrominance.
    {
        DynamicLightList* lights = c.lightList;
        // BeginFrame comes before the list's values are read, and Clear comes after that but
        // before the first Lights submission of section 7, so the list is empty when this frame's
        // lights are handed in. Without a list the constants are written from a default one.
        if (lights != nullptr)
            lights->BeginFrame();
        static const DynamicLightList kDefaults{};
        const DynamicLightList& l = lights != nullptr ? *lights : kDefaults;
        WriteConstant(Constants(), kGcDeferredCommon, l.deferredCommon);
        WriteConstant(Constants(), kGcDeferredSpecularChrominance,
                      l.ComputeSpecularChrominance(keyLightColour));
        if (lights != nullptr)
            lights->Clear();
    }

    // 7. The vehicles' lighting records and the light level.
    void* lightingBlock = output.Allocate(kVehicleLightingBytes, "VehicleDynamicLightingSetup");
    if (lightingBlock != nullptr)
    {
        // Zeroing leaves enable at 0 in each record that no submitter fills, and section 9 relies
        // on that to tell whether the player's car has a headlight.
        std::memset(lightingBlock, 0, kVehicleLightingBytes);
        lighting = static_cast<VehicleLightingRecord*>(lightingBlock);
    }
    // Copied before lightLevel is changed a few lines below, so it holds the level the switch had
    // on entry.
    c.lightLevels = Vector4{m.renderer.switches.lightLevel, m.renderer.switches.secondLightLevel, 0, 0};
    // Built only now so that it carries the lighting records, and usable only until the buckets
    // are refilled for the first cube face.
    const CollationView main = View(kCollationMainView, 0, mainCamera);
    if (mainView)
    {
        if (scene)
            Lights(0, kLightsWorldFirstKind | kLightsWorldSecondKind | kLightsRaceCars, main);
        m.renderer.switches.lightLevel = night ? 0.5f : 0.7f;
        if (s.raceCarLighting != nullptr)
            Call([&] { s.raceCarLighting(s.context, main); });
    }
    // 8.
    if (s.trafficLighting != nullptr)
        Call([&] { s.trafficLighting(s.context, main); });

    // 9. The local player's headlight.
    {
        Vector4 headlight[3] = {};
        // The records are read after the lighting submitters have run. With no local car, an index
        // out of range, no records or a disabled one, the three vectors stay zero and are still
        // written, which clears an earlier headlight.
        const int32_t car = s.localPlayerCar != nullptr ? s.localPlayerCar(s.context) : -1;
        if (lighting != nullptr && car >= 0 && car < int32_t(kVehicleLightingRecords) &&
            lighting[car].enable != 0)
        {
            const VehicleLightingRecord& r = lighting[car];
            // An index beyond the record's vectors falls back to the first one.
            const uint32_t h = r.headlight < VehicleLightingRecord::kVectors ? r.headlight : 0;
            // The colour grows with the lamp factor: 0.5 multiplies it by 5 and 0 turns it black.
            const float k = 10.0f * nightFactor;
            headlight[0] = Vector4{r.a[h].x, r.a[h].y, r.a[h].z, 0};
            headlight[1] = Vector4{r.b[h].x * k, r.b[h].y * k, r.b[h].z * k, 0};
            // A vector of (0, 0, 1) becomes (0, 0, 35, -35).
            headlight[2] = Vector4{r.c[h].x * 35.0f, r.c[h].y * 35.0f, r.c[h].z * 35.0f, -35.0f};
        }
        // 10. Detail levels, probes and blobs of the main view's vehicles.
        if (s.detailLevels != nullptr)
            Call([&] { s.detailLevels(s.context, main); });
        // Needs the main view's buckets, so it must stay ahead of the cube faces. This frame's
        // stream was already copied by GatherFrustumResults, so the answers to these probes can
        // arrive only with a later one.
        if (c.entities != nullptr)
            PostVehicleGroundProbes(s, *c.entities, SceneQueries(m), m.renderer.blobShadows);

        // 11. The main view's globals.
        SetViewConstants(mainCamera);
        const float fade =
            ShaderFadeScale(float(m.displayWidth), float(m.displayHeight), mainCamera.verticalFieldOfView);
        WriteConstant(Constants(), kGcShaderFadeInfo, Vector4{fade, fade != 0.0f ? 1.0f / fade : 0.0f, 0, 0});
        const float w = float(m.windowWidth), hgt = float(m.windowHeight);
        // A zero size gives a reciprocal of 0 and not infinity. A window of 1280 by 720 is written
        // as (1280, 720, 0.00078, 0.00139).
        WriteConstant(Constants(), kGcWindowSize,
                      Vector4{w, hgt, w != 0.0f ? 1.0f / w : 0.0f, hgt != 0.0f ? 1.0f / hgt : 0.0f});
        WriteConstant(Constants(), kGcDriveableSurfaceAntialias,
                      Vector4{m.fogCurve[0], m.fogCurve[1], m.fogCurve[2], m.fogCurve[3]});
        WriteConstant(Constants(), kGcPlayerHeadlight, headlight, sizeof headlight);
        SetMainViewSamplers();
        GraphicsRenderer& r = m.renderer;
        // The view constants are overwritten by each later view, while these copies in the
        // renderer keep the main camera's matrices.
        r.mainViewMatrices =
            CompositeViewMatrices{mainCamera.view, mainCamera.viewProjection, mainCamera.cameraToWorld};
        r.mainViewHalfTangent = mainCamera.xExtent;
        FillLightView(r, kLightViewMain, mainCamera);
    }

    // 12. Race cars and traffic in the main view.
    if (trafficOutput != nullptr)
        trafficOutput->count = 0;
    if (mainView)
    {
        // Three separate slot sets, flushed once and launched as groups 2, 3 and 4. The mirror and
        // the reflection pass one set twice and leave the third empty.
        const CollationSlots slots[3] = {{14, {51, 52}}, {15, {53, 54}}, {16, {55, kNoCollationSlot}}};
        Vehicles(main, slots, kNoCollationSlot, true);
        Flush();
        Launch(2);
        Launch(3);
        Launch(4);
    }

    // 13. Characters, between the irradiance constants.
    const EnvironmentFrameValues& env = m.environmentValues;
    const Vector4 zero{0, 0, 0, 0};
    WriteConstant(Constants(), kGcIrradianceControl, zero);
    WriteConstant(Constants(), kGcIrradianceQuadric, env.irradiance, sizeof env.irradiance);
    if (mainView)
    {
        if (s.characters != nullptr)
            Call([&] { s.characters(s.context, main, CollationSlots{13, {49, 50}}); });
        Flush();
        Launch(1);
    }
    // Written a second time so that whatever the characters' submission left in these two ids does
    // not reach the world's draws.
    WriteConstant(Constants(), kGcIrradianceControl, zero);
    WriteConstant(Constants(), kGcIrradianceQuadric, env.irradiance, sizeof env.irradiance);

    // 14. The world in the main view.
    const uint32_t worldTechnique = WorldTechnique(nightFactor > 0.0f, wet);
    // Any lamp factor above zero selects the night technique, so 0.1 is enough, whatever isNight
    // says.
    if (mainView)
    {
        World(main,
              WorldSubmission{12,
                              {24, 29, 34, 39, 44},
                              worldTechnique,
                              wet ? uint32_t(kTechniqueGBufferBlendWet) : uint32_t(kTechniqueGBufferBlend),
                              0});
        if (s.worldSecond != nullptr)
            Call([&] { s.worldSecond(s.context, main); });
        Flush();
        Launch(0);
    }

    // 15. The environment-map faces.
    if (scene)
    {
        // One call serves all the faces, as these two constants do not depend on the camera.
        SetSecondaryViewConstants(Frame().whiteLevel);
        StackArena& viewData = ViewDataArena(c);
        auto* envmapEntities =
            static_cast<uint8_t*>(viewData.Allocate(kEnvmapEntityBytes, "Envmap Entity Data"));
        auto* reducedEntities =
            envmapEntities != nullptr
                ? static_cast<uint8_t*>(viewData.Allocate(kEnvmapEntityBytes, "Reduced Envmap Entity Data"))
                : nullptr;
        if (envmapEntities != nullptr)
            envmapEntities[0] = 1;
        if (reducedEntities != nullptr)
            reducedEntities[0] = 1;
        for (uint32_t f = 0; f < EnvironmentCubeCameras::kFaces; ++f)
        {
            const RenderCamera& camera = m.envmapCameras.faces[f];
            if (params != nullptr)
                params->faceUpdate[f] = m.envmapFaceFlags[f];
            // Runs even without a main view, so the stream position still passes one entry for
            // each face.
            BucketNext(camera, false);
            SetViewConstants(camera);
            const CollationView face = View(kCollationEnvmapFace, f, camera);
            if (mainView)
            {
                // Slots and groups advance with the face: face 2 uses slot 8 with 8, 14 and 20,
                // and is launched as group 13.
                World(face, WorldSubmission{6 + f,
                                            {6 + f, 12 + f, kNoCollationSlot, 18 + f, kNoCollationSlot},
                                            kTechniqueGBufferLod,
                                            kTechniqueGBufferBlend,
                                            1});
                Flush();
                Launch(11 + f);
            }
            FillLightView(m.renderer, kLightViewCubeFace0 + f, camera);
            // The player car's own lights join the faces at night only, and the race cars' lights
            // are left out here.
            Lights(f + 3, kLightsWorldFirstKind | kLightsWorldSecondKind | (night ? kLightsPlayerCar : 0u),
                   face);
            StoreFaceCameraCopy(Frame(), f, camera);
        }
        // The two blocks go back in the reverse of the order in which they were taken.
        if (reducedEntities != nullptr)
        {
            reducedEntities[0] = 0;
            viewData.Free(reducedEntities, kEnvmapEntityBytes);
        }
        if (envmapEntities != nullptr)
        {
            envmapEntities[0] = 0;
            viewData.Free(envmapEntities, kEnvmapEntityBytes);
        }
    }

    // 16. The lighting records go before the secondary views.
    if (lightingBlock != nullptr)
        output.Free(lightingBlock, kVehicleLightingBytes);
    // Views built from here on carry no lighting records. The main view still holds the old
    // pointer and must not be submitted again after this.
    lighting = nullptr;

    // 17. The shadow cascades: their four entries are passed over whether or not they are drawn.
    if (m.cascadeSwitch != 0 && scene)
    {
        if (mainView && c.stream != nullptr)
        {
            // A copy is handed over because CollateCascadeViews advances the position it is given.
            // The loop below then moves the real one, so the four entries are passed exactly once
            // in either case.
            int32_t position = c.streamPosition;
            CollateCascadeViews(m, mainCamera, 1.0f, *c.entities, position, *c.stream);
            if (params != nullptr)
                params->cascadeValue = m.shadowSetting;
        }
        // Three cascades and the extra shadow view make four entries. The loop ends early if the
        // stream does.
        for (int i = 0; i < 4 && c.stream != nullptr && c.streamPosition >= 0; ++i)
            c.streamPosition = c.stream->Next(c.streamPosition);
    }

    // 18. The rear-view mirror.
    const bool mirrorShown = s.mirrorShown != nullptr && s.mirrorShown(s.context);
    // The position moves only if the mirror is drawn, so the stream must hold a mirror entry under
    // just these conditions; otherwise the reflection would read the wrong one.
    if (mirrorShown && scene && mainView)
    {
        const RenderCamera& camera = m.mirrorCamera;
        BucketNext(camera, true);
        SetViewConstants(camera);
        SetSecondaryViewConstants(1.0f);
        CopyCameraToFrame(camera);
        SetLightAndCubeSamplers();
        const CollationView mirror = View(kCollationMirror, 0, camera);
        World(mirror, WorldSubmission{18,
                                      {56, 57, kNoCollationSlot, 58, kNoCollationSlot},
                                      kTechniqueGBufferRearViewMirror,
                                      kTechniqueGBufferBlend,
                                      1});
        Flush();
        Launch(18);
        // Detail levels and traffic lighting are asked for again because the mirror's entities
        // have replaced the ones they were worked out for.
        if (s.detailLevels != nullptr)
            Call([&] { s.detailLevels(s.context, mirror); });
        if (s.trafficLighting != nullptr)
            Call([&] { s.trafficLighting(s.context, mirror); });
        const CollationSlots slots[3] = {
            {17, {59, 60}}, {17, {59, 60}}, {kNoCollationSlot, {kNoCollationSlot, kNoCollationSlot}}};
        Vehicles(mirror, slots, kNoCollationSlot, true);
        Flush();
        Launch(17);
        // The mirror takes one kind of world light and no car lights.
        Lights(1, kLightsWorldFirstKind, mirror);
        FillLightView(m.renderer, kLightViewMirror, camera);
    }

    // 19. The planar reflection.
    if (wet)
    {
        const RenderCamera& camera = m.reflectionCamera;
        // Depends on the wet switch alone: the entry is read and the constants are set even when
        // no main view follows to submit anything.
        BucketNext(camera, true);
        SetViewConstants(camera);
        SetSecondaryViewConstants(Frame().whiteLevel);
        CopyCameraToFrame(camera);
        {
            const RenderTargetTable& t = m.renderer.Targets();
            SetSampler(kLightAccumulationSampler,
                       m.renderer.lightBufferFilter != 0 ? t.linearSampler : t.pointSampler,
                       TargetTexture(kTargetLightAccumulation));
        }
        if (mainView)
        {
            const CollationView reflection = View(kCollationReflection, 0, camera);
            World(reflection, WorldSubmission{19,
                                              {61, 62, kNoCollationSlot, 63, kNoCollationSlot},
                                              kTechniqueGBufferLod,
                                              kTechniqueGBufferBlend,
                                              1});
            Lights(2, kLightsWorldFirstKind | kLightsWorldSecondKind | kLightsRaceCars, reflection);
            FillLightView(m.renderer, kLightViewSecond, camera);
            Flush();
            Launch(19);
            const bool carSelect = s.carSelectShows != nullptr && s.carSelectShows(s.context);
            const CollationSlots slots[3] = {
                {20, {64, 65}}, {20, {64, 65}}, {kNoCollationSlot, {kNoCollationSlot, kNoCollationSlot}}};
            // The reflection passes a detail value of 4, or 0 while the car select shows, where
            // the other views pass kNoCollationSlot. It submits no traffic.
            Vehicles(reflection, slots, carSelect ? 0u : 4u, false);
            Flush();
            Launch(20);
        }
    }
    // Keeps the stack buckets from being freed into the arena by the caller.
    if (c.entities == &scratchEntities)
        c.entities = nullptr;
}
} // namespace

uint32_t WorldTechnique(bool night, bool wet)
{
    if (wet)
        return night ? kTechniqueGBufferWetNight : kTechniqueGBufferWet;
    return night ? kTechniqueGBufferNight : kTechniqueGBuffer;
}

// Scales with the display relative to 1280 by 720 and with the narrowness of the view. If the
// tangent of the half angle is 0.4 the zoom is 2, and 1920 by 1080 then gives 3 times 1.5, or 4.5.
float ShaderFadeScale(float width, float height, float verticalFieldOfView)
{
    const float t = std::tan(verticalFieldOfView * 0.5f);
    float z = t != 0.0f ? 0.8f / t : 1.0f;
    // A tangent above 0.8 would give a zoom below 1 and is held at 1. Written as a negation, the
    // test also catches a zoom that is not a number.
    if (!(z > 1.0f))
        z = 1.0f;
    return (width * z / 1280.0f) * (height / 720.0f);
}

// A negative offset or an entry of another kind gives an empty entry with present false, and the
// callers then pass null to the bucketing.
VisibleEntityEntry ReadStreamViewEntry(const FrustumResultStream& stream, int32_t offset, bool& present)
{
    present = false;
    if (offset < 0 || stream.Kind(offset) != kFrustumResultView)
        return VisibleEntityEntry{};
    present = true;
    return ReadVisibleEntityEntry(stream.Payload(offset), stream.Size(offset));
}

// Takes the camera's own car out of the race cars, together with the first character found to be
// riding in it. An entity of 0xFFFF or a nonzero low byte of the flags turns this off. Gaps are
// filled from the end: if 5 rides in the car, {5, 8, 2} becomes {2, 8}. It is applied to the main
// view and the three cascades, while the other views keep the car.
void ExcludeCameraEntity(FilteredEntityData& entities, uint16_t cameraEntity, uint16_t cameraFlags,
                         int32_t (*characterVehicle)(void* context, uint32_t character), void* context)
{
    if (cameraEntity == 0xFFFF || (cameraFlags & 0xFF) != 0)
        return;
    RemoveFirst(entities.raceCars, entities.raceCarCount, cameraEntity);
    if (characterVehicle == nullptr)
        return;
    for (uint32_t i = 0; i < entities.characterCount; ++i)
        if (characterVehicle(context, entities.characters[i]) == int32_t(cameraEntity))
        {
            entities.characters[i] = entities.characters[entities.characterCount - 1];
            --entities.characterCount;
            return;
        }
}

void GraphicsModule::GatherFrustumResults()
{
    ModuleCallLog::Record(ModuleName, "GatherFrustumResults");
    if (framePhase < 4)
        return;
    // The phase advances before the allocations, so a failure below still lets CollateRenderLists
    // run; it then works with a null stream and empty buckets.
    framePhase = 5;
    RenderListCollation& c = collation;
    c.probeHitCount = 0;
    c.streamPosition = -1;
    StackArena& arena = ViewDataArena(c);
    void* streamBlock = arena.Allocate(sizeof(FrustumResultStream), "Raw Frustum Test Results");
    if (streamBlock == nullptr)
        return;
    void* entityBlock = arena.Allocate(sizeof(FilteredEntityData), "Filtered Entity Data");
    // The two blocks are held together or not at all, so a failed second allocation gives the
    // first one back.
    if (entityBlock == nullptr)
    {
        arena.Free(streamBlock, sizeof(FrustumResultStream));
        return;
    }
    c.stream = new (streamBlock) FrustumResultStream();
    c.entities = static_cast<FilteredEntityData*>(entityBlock);

    // The scene's results of this frame, byte for byte; both streams start their entries on
    // the same boundary, so the copy keeps every payload aligned.
    FrustumResultStream& stream = *c.stream;
    if (const VX::Scene::SceneOutput* source = requestSources.results; source != nullptr)
    {
        const auto& from = source->results;
        // Copies only a stream that has content, ends inside its storage and starts its entries at
        // the same offset as this one. Otherwise the stream stays empty.
        if (from.cursor > from.first && from.cursor <= sizeof from.storage && from.first == stream.first)
        {
            const uint32_t length = from.cursor - from.first;
            // The sum is formed in 64 bits so that a large length cannot wrap around and pass the
            // test.
            if (uint64_t(stream.cursor) + length <= sizeof stream.storage)
            {
                std::memcpy(stream.storage + stream.cursor, from.storage + from.first, length);
                stream.cursor += length;
                stream.count += from.count;
            }
        }
    }

    const int32_t first = stream.First();
    bool present = false;
    const VisibleEntityEntry entry = ReadStreamViewEntry(stream, first, present);
    // The first entry belongs to the main view. The position is then left on the second one, where
    // the first BucketNext of the collation picks it up.
    BucketVisibleEntities(present ? &entry : nullptr, *c.entities, CameraPosition(viewCamera), true,
                          EntityTablePosition);
    c.streamPosition = first >= 0 ? stream.Next(first) : -1;
    ExcludeCameraEntity(*c.entities, c.viewCameraEntity, c.viewCameraFlags, c.characterVehicle,
                        c.submitters.context);
}

namespace
{
KoRaster* IrradianceCube(GraphicsModule& m)
{
    // Nothing to light the cube with until the environment has blended its settings.
    if (m.environment.loadState != Environment::kLoadDone || m.environment.settingsBlended == 0)
        return nullptr;
    return m.renderer.FrameIrradianceCube();
}
} // namespace

// Fills the three slots with the default colour cube and the two of this frame, so GetFrameValues
// must have run first. Each 64-bit id is split in halves: 0x0000000500000007 gives a low word of 7
// and a high word of 5. Every slot is rewritten on each call, with null where no cube is named.
void FindTintCubes(GraphicsModule& m)
{
    const uint64_t ids[3] = {m.postFxState.GetDefaultColourCube(), m.postFxFrame.colourCubeIds[0],
                             m.postFxFrame.colourCubeIds[1]};
    for (uint32_t i = 0; i < 3; ++i)
    {
        // A low word of 0 names no cube.
        const ResourceId id{uint32_t(ids[i]), uint32_t(ids[i] >> 32)};
        m.tintCubes[i].data = id.low != 0 ? FindFixedUpResource(id, kTypeColourCube).GetData() : nullptr;
    }
}

void CollateRenderLists(GraphicsModule* module, RenderInterfaceModule* renderInterface,
                        FrameViewBlock* parameters, VisibleEntityList* trafficOutput)
{
    ModuleCallLog::Record("Graphics", "CollateRenderLists");
    // Cleared ahead of the phase test, so the caller gets an empty list even when nothing is
    // collated.
    if (trafficOutput != nullptr)
        trafficOutput->count = 0;
    if (module == nullptr || module->framePhase < 5)
        return;
    GraphicsModule& m = *module;
    m.framePhase = 6;
    // The post-processing state's blend of this frame goes to the render step.
    m.postFxState.GetFrameValues(m.postFxFrame);
    FindTintCubes(m);
    // The particles' render job is lit by the environment, weighed by the frame's 13 floats.
    if (renderInterface != nullptr)
    {
        renderInterface->quon.ambientLighting = m.GetEffectsAmbientLighting();
        renderInterface->quon.frameWeights = m.postFxFrame.bloom.values;
    }
    RenderListCollation& c = m.collation;
    // This frame's irradiance cube is the other one of the two: the one the last frame's draws
    // read is left alone while this one is locked and filled, and is bound for every view below.
    m.renderer.NextIrradianceCube();
    Collation step(m, parameters);
    step.trafficOutput = trafficOutput;
    step.Begin();
    // The irradiance cube is filled while the views are collated.
    KoRaster* irradianceCube = IrradianceCube(m);
    // The launch and the finish below use the same pointer and the same test, so a job that was
    // started is also finished before this function goes on.
    if (irradianceCube != nullptr)
        m.environment.LaunchImageBasedLighting(irradianceCube);
    step.Run(renderInterface);
    if (irradianceCube != nullptr)
        m.environment.FinishImageBasedLighting(irradianceCube);

    // 20. The frame's blocks go back, the requests go to the render step, then the overlays.
    StackArena& arena = ViewDataArena(c);
    // The buckets were allocated after the stream in GatherFrustumResults, so they go back to the
    // stack arena first.
    if (c.entities != nullptr)
    {
        arena.Free(c.entities, sizeof(FilteredEntityData));
        c.entities = nullptr;
    }
    if (c.stream != nullptr)
    {
        // The ground probes' hits are kept for the blob shadows of FinishCollation, which runs
        // once the stream has gone back to the arena.
        c.probeHitCount = 0;
        for (int32_t at = c.stream->First(); at >= 0; at = c.stream->Next(at))
        {
            // An entry must be long enough to contain its hit flag before that byte is read. Once
            // kProbeHits hits have been stored, further ones are dropped.
            if (c.stream->Kind(at) != kFrustumResultGroundProbe ||
                c.stream->Size(at) <= kGroundProbeHitOffset ||
                c.probeHitCount >= RenderListCollation::kProbeHits)
                continue;
            const uint8_t* p = c.stream->Payload(at);
            // A zero flag means the probe found no ground, so there is nothing to store.
            if (p[kGroundProbeHitOffset] == 0)
                continue;
            // The payload has the position at byte 0 and the normal at byte 16, and the fields are
            // copied out because the stream is about to be freed.
            GroundProbeHit& hit = c.probeHits[c.probeHitCount++];
            std::memcpy(&hit.position, p, sizeof hit.position);
            std::memcpy(&hit.normal, p + 16, sizeof hit.normal);
            std::memcpy(&hit.entity, p + kGroundProbeEntityOffset, 4);
            std::memcpy(&hit.distance, p + kGroundProbeDistanceOffset, 4);
        }
        c.stream->Reset();
        arena.Free(c.stream, sizeof(FrustumResultStream));
        c.stream = nullptr;
    }
    c.streamPosition = -1;
    if (parameters != nullptr)
        parameters->words[0] = 0;
    // These point into the module and not at copies, so the pending requests must stay unchanged
    // until the render step has read them. Clearing the present flags below makes each request go
    // out once.
    c.photoForRender = m.pendingPhotoPresent != 0 ? &m.pendingPhoto : nullptr;
    c.imageForRender = m.pendingImagePresent != 0 ? &m.pendingImage : nullptr;
    if (parameters != nullptr)
    {
        parameters->SetPhotoRequest(static_cast<const PhotoRequest*>(c.photoForRender));
        parameters->SetImageRequest(static_cast<const ImageRequest*>(c.imageForRender));
    }
    m.pendingPhotoPresent = 0;
    m.pendingImagePresent = 0;
    // The busy bit is cleared before the two overlay submitters, which is why they are called
    // directly and not through Call.
    step.End();
    const CollationSubmitters& s = c.submitters;
    if (s.gameLogic != nullptr)
        s.gameLogic(s.context, m.renderer.objectLists);
    if (s.userInterface != nullptr)
        s.userInterface(s.context, m.renderer.objectLists);
    m.renderer.objectLists.Flush();
    m.renderer.LaunchRenderGroup(21);
    m.renderer.LaunchRenderGroup(22);
}

// Collates three cascades and one extra shadow view, moving the caller's position past one entry
// for each. It makes its own step without Begin or End, because it is meant to run inside a
// collation that is already marked busy. That step has no lighting records, so these views carry
// none.
void CollateCascadeViews(GraphicsModule& module, const RenderCamera& mainCamera, float fade,
                         FilteredEntityData& entities, int32_t& position, const FrustumResultStream& stream)
{
    (void)mainCamera;
    (void)fade;
    if (module.sceneSwitch == 0)
        return;
    RenderListCollation& c = module.collation;
    const CollationSubmitters& s = c.submitters;
    Collation step(module, nullptr);
    const bool night = module.environment.state.isNight != 0;
    const bool wet = module.wetSwitch != 0;
    // Like BucketNext, but it moves the caller's position and can drop the camera's own car, which
    // has to happen after the buckets are refilled.
    auto bucket = [&](const RenderCamera& camera, bool exclude)
    {
        bool present = false;
        const VisibleEntityEntry entry = ReadStreamViewEntry(stream, position, present);
        BucketVisibleEntities(present ? &entry : nullptr, entities, CameraPosition(camera), false,
                              EntityTablePosition);
        if (exclude)
            ExcludeCameraEntity(entities, c.viewCameraEntity, c.viewCameraFlags, c.characterVehicle,
                                s.context);
        if (position >= 0)
            position = stream.Next(position);
    };
    // The step's View reads the buckets from c.entities, so the caller's are put there for the
    // duration and the old pointer is restored at the end.
    FilteredEntityData* saved = c.entities;
    c.entities = &entities;
    for (uint32_t k = 0; k < 3; ++k)
    {
        const RenderCamera& camera = module.shadowViews.cascades[k].camera;
        bucket(camera, true);
        step.SetViewConstants(camera);
        const CollationView view = step.View(kCollationCascade, k, camera);
        if (s.detailLevels != nullptr)
            step.Call([&] { s.detailLevels(s.context, view); });
        // Only cascades 0 and 1 receive vehicles, in groups 5 and 6. The world goes into all three
        // as groups 7 to 9, so cascade 1 uses slot 1 for the cars and slot 3 for the world, in
        // groups 6 and 8.
        if (k < 2)
        {
            const CollationSlots slots[3] = {
                {k, {k, k}}, {k, {k, k}}, {kNoCollationSlot, {kNoCollationSlot, kNoCollationSlot}}};
            step.Vehicles(view, slots, kNoCollationSlot, false);
            step.Flush();
            step.Launch(5 + k);
        }
        step.World(view, WorldSubmission{k + 2,
                                         {k + 2, kNoCollationSlot, kNoCollationSlot, k + 2, kNoCollationSlot},
                                         WorldTechnique(night, wet),
                                         kTechniqueGBufferBlend,
                                         0});
        step.Flush();
        step.Launch(7 + k);
    }
    const RenderCamera& extra = module.shadowViews.extra;
    // The extra view keeps the camera's car in its buckets and submits the world alone, with the
    // reduced technique.
    bucket(extra, false);
    step.SetViewConstants(extra);
    step.World(step.View(kCollationExtraShadow, 0, extra),
               WorldSubmission{5,
                               {5, kNoCollationSlot, kNoCollationSlot, 5, kNoCollationSlot},
                               kTechniqueGBufferLod,
                               kTechniqueGBufferBlend,
                               1});
    step.Flush();
    step.Launch(10);
    c.entities = saved;
}

// Works from the hits CollateRenderLists kept, since the stream itself has been freed by then. It
// must therefore follow that call in the same frame, which the phase test enforces.
void GraphicsModule::FinishCollation()
{
    ModuleCallLog::Record(ModuleName, "FinishCollation");
    if (framePhase < 6)
        return;
    framePhase = 7;
    RenderListCollation& c = collation;
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::Graphics);
    if (handle != nullptr && handle->Module<GraphicsModule>() != this)
        handle = nullptr;
    if (handle != nullptr)
        handle->SetBusy();
    const CollationSubmitters& s = c.submitters;
    for (uint32_t i = 0; i < c.probeHitCount; ++i)
    {
        const GroundProbeHit& hit = c.probeHits[i];
        Matrix44 world{};
        Vector4 a{}, b{};
        // An entity whose box can no longer be had gets no blob shadow.
        if (s.entityBox == nullptr || !s.entityBox(s.context, hit.entity, world, a, b))
            continue;
        const Vector4& r = world.rows[2];
        const Vector4& d = hit.normal;
        Matrix44 basis{};
        // Lays the shadow on the ground: the normal becomes row 1 and the entity's row 2 is
        // projected onto the surface. With row 2 at (0, 0, 1) and a normal of (0, 1, 0), row 0 is
        // (-1, 0, 0) and the new row 2 is (0, 0, 1) again. Nothing is normalised, so the side rows
        // shorten as the normal leans towards the entity's row 2.
        basis.rows[0] = CrossXyz(r, d);
        basis.rows[1] = Vector4{d.x, d.y, d.z, 0};
        basis.rows[2] = CrossXyz(d, basis.rows[0]);
        basis.rows[3] = Vector4{hit.position.x, hit.position.y, hit.position.z, 1};
        GraphicsRenderer::AddBlobShadow(renderer.blobShadows, basis, a, b, 5.0f * hit.distance);
    }
    // Emptied so that a second call does not add the same shadows again.
    c.probeHitCount = 0;
    if (handle != nullptr)
        handle->ClearBusy();
}
