/*
 * Turns a car into draw packets. SubmitVehicle looks up each body mesh's renderable for the
 * requested LOD, writes the shared shader constants once ahead of the first drawable mesh, draws
 * the bodies and then passes the wheels to SubmitWheels. Constants, samplers and matrices go into
 * the render context before the packet that needs them, so the order of writes and draws matters.
 * A missing mesh, table or LOD entry skips that part, and the returned counts cover only packets
 * pushed into a list.
 */
#include "racecar/race_car_renderer.h"

#include <algorithm>
#include <cstring>

#include "app/modules/entity_table.h"
#include "effects/effect_run_totals.h"
#include "racecar/race_car_module.h"
#include "render/packets/draw_packets.h"
#include "render/packets/render_packet_buffer.h"
#include "render/packets/shader_constant_registry.h"
#include "render/resources/render_records.h"

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace
{
// Room kept in the command buffer before a packet: 128 units of 16 bytes.
constexpr uint32_t kRendererPacketRoom = 128;
// Ordinary wheel levels run from 1 to 4; level 0 is the sharp mesh that ChooseWheelMesh picks by
// spin.
constexpr uint32_t kMaxWheelLevel = 4;
constexpr uint32_t kMaxMeshes = 32;
constexpr float kBlurStartSpin = 10.0f;
constexpr float kBlurRange = 30.0f;
constexpr float kPhotoSharpSpin = 40.0f;
constexpr float kSelfIllumScale = 4.0f;
constexpr float kMirrorFadeDistance = 400.0f;
constexpr float kIrradianceControlLane3 = 0.5f;

// Resource tables store 32-bit addresses, which are widened here to a native pointer. Callers test
// a table's address for 0 before indexing it.
template <class T> const T* RendererAddress(uint32_t address)
{
    return reinterpret_cast<const T*>(uintptr_t(address));
}

// The mesh's LOD entry at a level; 255 past its table.
uint8_t LodEntry(const Model* mesh, uint32_t level)
{
    if (mesh == nullptr || mesh->lodTable == 0 || level >= mesh->lodTableLength)
        return RaceCarRenderer::kNoLodEntry;
    return RendererAddress<uint8_t>(mesh->lodTable)[level];
}

// Takes two lookups: renderables is a table of addresses, and the entry selects the one of the
// object. Null meshes and the entry 255 yield null, so a LodEntry result can be passed straight
// in.
const Renderable* RenderObject(const Model* mesh, uint8_t entry)
{
    if (mesh == nullptr || entry == RaceCarRenderer::kNoLodEntry || mesh->renderables == 0 ||
        entry >= mesh->renderableCount)
        return nullptr;
    return RendererAddress<Renderable>(RendererAddress<uint32_t>(mesh->renderables)[entry]);
}

void WriteConstant(RenderContext& context, uint32_t id, const void* data, uint32_t bytes)
{
    RaceCarRenderer::WriteCarConstant(context, id, data, bytes);
}

void WriteVector(RenderContext& context, uint32_t id, const Vector4& v)
{
    WriteConstant(context, id, &v, sizeof v);
}

// The mesh's own constants and samplers, as its binding block lists them.
void WriteMeshBindings(RenderContext& context, const Model* mesh)
{
    if (mesh->bindingBlock == 0)
        return;
    const auto* block = RendererAddress<ModelBindingBlock>(mesh->bindingBlock);
    // Each constant fills 16 bytes, so the value for id number i starts 16 * i bytes into the
    // block.
    if (block->constantIds != 0 && block->constantWord != 0)
        for (uint32_t i = 0; i < block->constantCount; ++i)
            WriteConstant(context, RendererAddress<uint8_t>(block->constantIds)[i],
                          RendererAddress<uint8_t>(block->constantWord) + 16 * i, 16);
    // samplerWords[0] lists the rasters and samplerWords[1] the sampler states; both run in step
    // with the ids.
    if (block->samplerIds != 0 && block->samplerWords[0] != 0 && block->samplerWords[1] != 0)
        for (uint32_t i = 0; i < block->samplerCount; ++i)
            context.samplers.SetBinding(
                RendererAddress<uint8_t>(block->samplerIds)[i],
                RendererAddress<SamplerState>(RendererAddress<uint32_t>(block->samplerWords[1])[i]),
                RendererAddress<KoRaster>(RendererAddress<uint32_t>(block->samplerWords[0])[i]));
}

// One packet of the render object into a list slot with sort key 0.
bool DrawRenderObject(const RaceCarRenderer::VehicleDrawParams& params, const Model* mesh,
                      const Renderable* object, uint8_t technique, uint32_t slot)
{
    RenderListSet* lists = params.lists;
    RenderCommandBuffer* commands = params.commands;
    if (object == nullptr || lists == nullptr || commands == nullptr || slot >= lists->slotCount)
        return false;
    // The mesh is used without a null test, which holds because RenderObject returns an object
    // only for a non-null mesh.
    WriteMeshBindings(*params.context, mesh);
    // Room is secured before anything is written. With blocks of 1000 units, a block holding 872
    // or more must grow first, and if that fails the packet is dropped.
    if (commands->UsedUnitsInBlock() + kRendererPacketRoom >= commands->blockUnits && !commands->Grow())
        return false;
    lists->MarkUsed(slot);
    const DrawPacketRef packet =
        params.context->WriteDrawPacket(object, commands, params.context->StartsStream(lists->buffers[slot]),
                                        params.packetSlots[0], 255, params.packetSlots[1], 0,
                                        technique, 0, 255, 0, 0, 0, 255, 0);
    if (packet.packet == 0)
        return false;
    return lists->buffers[slot].Push(0, 0, packet.packet, packet.size) != 0;
}

// Vectors are rows here, so the product applies local first and world second; swapping the
// arguments would place a wheel wrongly.
Matrix44 Multiply(const Matrix44& local, const Matrix44& world)
{
    Matrix44 out = {};
    for (int r = 0; r < 4; ++r)
    {
        const Vector4& a = local.rows[r];
        for (int c = 0; c < 4; ++c)
        {
            // Relies on x, y, z and w lying side by side, so that index c reaches lane c of the
            // row.
            const float* w0 = &world.rows[0].x;
            const float* w1 = &world.rows[1].x;
            const float* w2 = &world.rows[2].x;
            const float* w3 = &world.rows[3].x;
            (&out.rows[r].x)[c] = a.x * w0[c] + a.y * w1[c] + a.z * w2[c] + a.w * w3[c];
        }
    }
    return out;
}

// The wheel drawn the other way round: its side axis turned.
Matrix44 Mirrored(const Matrix44& m)
{
    // Only the xyz lanes of row 0 change sign. The translation in row 3 stays, so the wheel is
    // turned in place.
    Matrix44 out = m;
    out.rows[0] = {-m.rows[0].x, -m.rows[0].y, -m.rows[0].z, m.rows[0].w};
    return out;
}

// Gives null for an index past count, an unreadable mesh list or an empty slot; RenderObject
// accepts that null and the mesh is skipped. The const_cast serves only to call GetModel, and the
// model is just read.
const Model* VehicleMesh(const Entity& vehicle, uint32_t i, uint32_t count)
{
    const ModelRecordView model = ModelRecordView::Of(*const_cast<Entity&>(vehicle).GetModel());
    RaceCarRenderer::ModelMeshList list;
    if (i >= count || !model.Read(kModelMeshListAt, list))
        return nullptr;
    const Ptr32<const Model>* meshes = list.meshes.Get();
    return meshes != nullptr ? meshes[i].Get() : nullptr;
}
} // namespace

namespace RaceCarRenderer
{
void WriteCarConstant(RenderContext& context, uint32_t id, const void* data, uint32_t bytes)
{
    context.constants.SetBytes(id, data, bytes);
}

// Looks downwards from the requested level for one the mesh has, then lets the spin decide whether
// the sharp level 0 replaces it. A null mesh or one with no usable level returns the default
// choice.
WheelMeshChoice ChooseWheelMesh(const Model* mesh, uint32_t requestedLevel, float spin, bool photo)
{
    WheelMeshChoice choice;
    if (mesh == nullptr)
        return choice;
    int32_t level = int32_t(std::clamp<uint32_t>(requestedLevel, 1, kMaxWheelLevel));
    // With level 4 requested and only 0 and 2 present, this stops at 2. If levels 1 to 4 are all
    // missing it ends at 0, which the next test checks separately.
    while (level >= 1 && LodEntry(mesh, uint32_t(level)) == kNoLodEntry)
        --level;
    if (LodEntry(mesh, uint32_t(level)) == kNoLodEntry)
        return choice;
    const bool hasSharp = LodEntry(mesh, 0) != kNoLodEntry;
    bool sharp = false;
    // Photo mode uses the sharp mesh at any level while spin is below 40; otherwise only level 1
    // does, below 10. A mesh without an entry 0 keeps the level found above.
    if (photo ? spin < kPhotoSharpSpin : level == 1 && spin < kBlurStartSpin)
        sharp = hasSharp;
    choice.level = sharp ? 0 : level;
    // Blur rises from 0 at spin 10 to 1 at spin 40, so 25 gives 15 / 30 = 0.5. The sharp mesh
    // takes none, even in photo mode at spin 30, where the formula would give 0.67.
    choice.blur = sharp ? 0.0f : std::clamp((spin - kBlurStartSpin) / kBlurRange, 0.0f, 1.0f);
    return choice;
}

// The mirror view wins over the envmap pass, and both win over the normal view. Flipping makes no
// difference in the mirror view, which has a single technique.
uint8_t WheelTechnique(const VehicleDrawParams& params, bool flipped)
{
    if (params.technique17View)
        return kRearViewMirror;
    if (params.envmapPass)
        return params.secondEnvmapFlag ? (flipped ? kWheelEnvmapFlipped : kEnvmapPlain)
                                       : (flipped ? kWheelEnvmapShadowlessFlipped : kWheelEnvmapShadowless);
    return flipped ? kWheelFlipped : kDefault;
}

// Follows the same precedence as WheelTechnique; outside the mirror view, skinning and damage
// together choose one of four techniques.
uint8_t BodyTechnique(const VehicleDrawParams& params, bool skinned, bool damaged)
{
    if (params.technique17View)
        return kRearViewMirror;
    if (params.envmapPass)
        return skinned ? (damaged ? kEnvmapSkinnedDamaged : kEnvmapSkinned)
                       : (damaged ? kEnvmapDamaged : kEnvmapPlain);
    return skinned ? (damaged ? kSkinnedDamaged : kSkinnedDefault) : (damaged ? kDamaged : kDefault);
}

// Lamp bits 1, 0 and 2 go to x, y and z in that order, each scaled by four times the intensity.
// Flags 0x05 at intensity 0.5 give {0, 2, 2, 0}.
Vector4 SelfIlluminationMask(uint32_t lampFlags, float lampIntensity)
{
    const float k = lampIntensity * kSelfIllumScale;
    auto bit = [lampFlags](uint32_t b) { return float((lampFlags >> b) & 1u); };
    return {bit(1) * k, bit(0) * k, bit(2) * k, 0.0f};
}

// The shared constants wait for the first mesh that has an object, so a car with nothing to draw
// writes none. The normal view gets the full paint and lighting set, the mirror view on its own
// just its colour, and the envmap pass neither.
uint32_t SubmitVehicle(const Entity& vehicle, const VehicleDrawParams& params, const VehicleDrawArgs& args)
{
    if (params.context == nullptr)
        return 0;
    RenderContext& context = *params.context;
    EntityModelData head{};
    // An unreadable model counts as having no meshes, and a larger count is cut to 32.
    const uint32_t count = ModelRecordView::Of(*const_cast<Entity&>(vehicle).GetModel()).Read(0, head)
                               ? std::min<uint32_t>(head.meshCount, kMaxMeshes)
                               : 0;
    Vector4 mirrorColour = {};
    if (params.technique17View)
    {
        // The index is held to 2 at most, and w grows with distance: 100 gives 0.25, 400 and
        // beyond give 1.
        mirrorColour = args.environment[std::min<uint32_t>(args.environmentIndex, 2)];
        mirrorColour.w = std::min(args.distance / kMirrorFadeDistance, 1.0f);
    }
    const EntityMaterial& m = vehicle.material;
    const float s1 = m.values[0], s2 = m.values[1];
    uint32_t packets = 0;
    bool first = true;
    for (uint32_t i = 0; i < count; ++i)
    {
        const Model* mesh = VehicleMesh(vehicle, i, count);
        const Renderable* object = RenderObject(mesh, LodEntry(mesh, args.lod));
        if (object == nullptr)
            continue;
        if (first)
        {
            // Cleared before the draw is attempted, so a failed draw does not cause the constants
            // to be written again for the next mesh.
            first = false;
            WriteVector(context, kUvAnimOffset, Vector4{});
            if (!params.envmapPass && !params.technique17View)
            {
                // The paint and lighting of the car, in the order the shaders take them.
                WriteVector(context, kSelfIlluminationMask, args.selfIlluminationMask);
                WriteVector(context, kDamageConstants, args.damageConstants);
                WriteVector(context, kPaintReflectionControls, m.vectors[3]);
                WriteVector(context, kPaintSpecularControls, m.vectors[5]);
                WriteVector(context, kPaintScratchSpecularControls, m.vectors[4]);
                WriteVector(context, kPaintEnvSpecularControls, m.vectors[1]);
                WriteVector(context, kPaintDiffuseFresnel,
                            Vector4{m.vectors[0].x, m.vectors[0].y, m.vectors[0].z, s1});
                WriteVector(context, kPaintColour, vehicle.paint[0]);
                WriteVector(context, kPearlescentColour, vehicle.paint[1]);
                WriteVector(context, kSecondaryPaintColour, vehicle.paint[2]);
                WriteVector(context, kSecondaryPearlescentColour, vehicle.paint[3]);
                // Repeats material vectors written singly above, now as one array with s2 and s1
                // in the w lanes of the first two.
                Vector4 lighting[5] = {{m.vectors[3].x, m.vectors[3].y, m.vectors[3].z, s2},
                                       {m.vectors[0].x, m.vectors[0].y, m.vectors[0].z, s1},
                                       m.vectors[5],
                                       m.vectors[1],
                                       m.vectors[2]};
                if (args.camera5Override)
                {
                    // The override replaces xyz of the first two vectors only; their w lanes still
                    // come from the material.
                    lighting[0] = {0.02f, 0.1f, 20.0f, s2};
                    lighting[1] = {1.0f, 0.5f, 1.5f, s1};
                }
                WriteConstant(context, kPaintLightingControls, lighting, sizeof lighting);
                const Vector4 primary[2] = {vehicle.paint[0], vehicle.paint[1]};
                const Vector4 secondary[2] = {vehicle.paint[2], vehicle.paint[3]};
                WriteConstant(context, kPaintPrimaryColour, primary, sizeof primary);
                WriteConstant(context, kPaintSecondaryColour, secondary, sizeof secondary);
                WriteVector(context, kIrradianceControl,
                            Vector4{args.irradianceControl.x, args.irradianceControl.y,
                                    args.irradianceControl.z, kIrradianceControlLane3});
                // The light array's second half first; all zero without one.
                Vector4 lights[kLightArrayVectors] = {};
                // The index shift swaps the halves: with 8 vectors, slots 0 to 3 would take
                // entries 4 to 7, and slots 4 to 7 entries 0 to 3.
                if (args.lightArray != nullptr)
                    for (uint32_t k = 0; k < kLightArrayVectors; ++k)
                        lights[k] = args.lightArray[(k + kLightArrayVectors / 2) % kLightArrayVectors];
                WriteConstant(context, kDirectionalLightArray, lights, sizeof lights);
                WriteConstant(context, kSelfIllumLocalPosIntensity, args.localLights,
                              sizeof args.localLights);
                WriteConstant(context, kSelfIllumLocalRecipRadiusSq, args.localRecipRadiusSq,
                              sizeof args.localRecipRadiusSq);
                WriteVector(context, kKeyLightColour, args.keyLightColour);
                WriteVector(context, kPerVehicleFog, args.fog);
                WriteConstant(context, kIrradianceQuadric, args.irradiance, sizeof args.irradiance);
                // Without a cube texture the sampler keeps its earlier binding.
                if (args.cubeTexture != 0)
                {
                    context.samplers.SetBinding(kIrradianceSampler,
                                                reinterpret_cast<const SamplerState*>(args.cubeSampler),
                                                reinterpret_cast<const KoRaster*>(args.cubeTexture));
                    MarkEffectPass(EffectPass::CarAmbient);
                }
            }
            else if (params.technique17View && !params.envmapPass)
                WriteVector(context, kRearViewMirrorColour, mirrorColour);
        }
        // Only the mesh at index 1 can be skinned, and only when the arguments ask for it.
        const bool skinned = i == 1 && args.skinnedSecondMesh;
        context.constants.SetMatrix(kWorldMatrix, vehicle.worldMatrix);
        if (DrawRenderObject(params, mesh, object, BodyTechnique(params, skinned, args.damageShading),
                             params.viewSlot))
            ++packets;
        // A mesh with an eighth entry draws that one again into the second list.
        const Renderable* second = RenderObject(mesh, LodEntry(mesh, kSecondDrawEntry));
        // Uses the world matrix and constants already set for the body draw, and is attempted even
        // if that draw failed.
        if (second != nullptr && params.secondTechnique != kNoTechnique &&
            DrawRenderObject(params, mesh, second, params.secondTechnique, params.secondSlot))
            ++packets;
    }
    // If first is still set, no body mesh had an object at this LOD, and the wheels are left out
    // along with the body.
    if (first || vehicle.hasWheels == 0 || !params.drawWheels)
        return packets;
    // The block above writes the fog for the normal view only, while the wheels take it in every
    // view. The same holds for the cube texture below.
    WriteVector(context, kPerVehicleFog, args.fog);
    if (params.technique17View)
        WriteVector(context, kRearViewMirrorColour, mirrorColour);
    if (args.cubeTexture != 0)
        context.samplers.SetBinding(kIrradianceSampler,
                                    reinterpret_cast<const SamplerState*>(args.cubeSampler),
                                    reinterpret_cast<const KoRaster*>(args.cubeTexture));
    if (!params.envmapPass && !params.technique17View)
        WriteConstant(context, kIrradianceQuadric, args.irradiance, sizeof args.irradiance);
    return packets + SubmitWheels(vehicle.GetModelId(), vehicle.parts, vehicle.partCount, vehicle.worldMatrix,
                                  args.lod, params);
}

// Draws the wheels named by entity id and returns the packets pushed. Each wheel's matrix is
// relative to the car, so world must be the car's world matrix. Ids that find nothing, or an
// entity of another type, are skipped.
uint32_t SubmitWheels(uint32_t modelId, const uint32_t* wheelIds, uint32_t wheelCount, const Matrix44& world,
                      uint32_t lod, const VehicleDrawParams& params)
{
    (void)modelId;
    if (params.context == nullptr || wheelIds == nullptr)
        return 0;
    RenderContext& context = *params.context;
    // The step of one keeps clear of the sharp level 0: body LOD 0 asks for wheel level 1, and LOD
    // 3 or higher asks for 4.
    const uint32_t level = std::clamp<uint32_t>(lod + 1, 1, kMaxWheelLevel);
    uint32_t packets = 0;
    bool blurWritten = false;
    for (uint32_t w = 0; w < wheelCount; ++w)
    {
        auto* head = static_cast<EntityHead*>(GetEntityById(wheelIds[w]));
        // The downcast below is valid only for a wheel entity, so the type has to be tested first.
        if (head == nullptr || head->GetType() != WheelEntity::kEntityType)
            continue;
        const auto& wheel = *static_cast<const WheelEntity*>(head);
        // Slowed time lowers the effective spin: 60 at a scale of 0.25 counts as 15, which gives a
        // blur of 0.17 instead of 1.
        const float spin = wheel.spinRate * params.timeScale;
        const uint32_t meshCount = std::min(wheel.meshCount, kMaxMeshes);
        for (uint32_t i = 0; wheel.meshes != nullptr && i < meshCount; ++i)
        {
            const Model* mesh = wheel.meshes[i].Get() != nullptr
                                    ? reinterpret_cast<const Model*>(wheel.meshes[i].Get())
                                    : nullptr;
            const WheelMeshChoice choice = ChooseWheelMesh(mesh, level, spin, params.photo);
            if (choice.level < 0)
                continue;
            if (!blurWritten)
            {
                // Written once per call with the blur of the first wheel mesh that has a usable
                // level; the wheels after it share that value.
                blurWritten = true;
                WriteVector(context, kWheelConstants, Vector4{choice.blur, 0.0f, 0.0f, 0.0f});
            }
            // Bit i turns the matrix of mesh i alone, whereas wheel.mirrored selects the flipped
            // technique for all meshes of the wheel. The cap of 32 meshes keeps the shift at 31 or
            // less.
            const bool mirrorMesh = ((wheel.meshMirrorBits >> i) & 1u) != 0;
            const Matrix44 local = mirrorMesh ? Mirrored(wheel.localMatrix) : wheel.localMatrix;
            context.constants.SetMatrix(kWorldMatrix, Multiply(local, world));
            const Renderable* object = RenderObject(mesh, LodEntry(mesh, uint32_t(choice.level)));
            if (DrawRenderObject(params, mesh, object, WheelTechnique(params, wheel.mirrored != 0),
                                 params.viewSlot))
                ++packets;
        }
    }
    return packets;
}
} // namespace RaceCarRenderer
