// The world's drawing entry points: the visible world entities and zone instances as draw
// packets into the pass's view slot, and the chevrons.
#include "world/world_drawing.h"

#include <cstring>

#include "app/modules/entity_table.h"
#include "app/modules/module_directory.h"
#include "effects/lighting/dynamic_light_list.h"
#include "effects/render_interface_lists.h"
#include "graphics/graphics_module.h"
#include "render/device/render_maths.h"
#include "render/packets/draw_packets.h"
#include "render/packets/render_packet_buffer.h"
#include "render/resources/render_records.h"
#include "world/world_maths.h"
#include "world/world_module.h"

namespace
{
// Sixteen bytes up to the transform plus 64 for the matrix, so a record that passes the size check
// holds each field read from it.
constexpr uint32_t kInstanceBytes = 80;
constexpr uint32_t kTransformAt = 16;
constexpr uint32_t kMaxDrawDistanceAt = 12;
// Index into a model's LOD table, not a renderable index; WorldModelLod picks it for reflection
// drawing.
constexpr uint32_t kReflectionSlot = 6;
// The level used when no threshold covers the distance. It is still looked up in the LOD table, so
// something is drawn there only if the table has more than eight entries and this one names a
// renderable.
constexpr uint32_t kBeyondEveryThreshold = 8;
constexpr uint8_t kNoMesh = 255;
// Room kept in the command buffer before a packet: 128 units of 16 bytes.
constexpr uint32_t kPacketRoomUnits = 128;

// Light definition fields: colour, radius, cone angle (degrees) and the intensity, whose place
// differs by kind.
constexpr uint32_t kLightColourAt = 32;
// Read for two of the three light kinds; the steady kind passes a radius of 0 instead.
constexpr uint32_t kLightRadiusAt = 48;
constexpr uint32_t kLightConeAt = 52;
constexpr uint32_t kSpotIntensityAt = 60;
constexpr uint32_t kShortIntensityAt = 56;
// Flag bit 1 of a light: it belongs to a world entity, whose own glow stands for it.
constexpr uint16_t kLightCoronaOffFlag = 0x02;

// Copies the bytes rather than casting the pointer, so the record needs no float alignment.
float LightF32(const uint8_t* record, uint32_t offset)
{
    float value;
    std::memcpy(&value, record + offset, sizeof value);
    return value;
}

// One light of a light record placed by `transform`, into view `view` of the light list: spot
// lights for the two spot kinds, point lights for the point kind, the radius scaled by `scale`
// taken as the light's attenuation.
void AddRecordLight(DynamicLightList* lights, uint32_t view, const uint8_t* record, uint32_t type,
                    const KoMathVPU::Matrix44& transform, float scale)
{
    if (lights == nullptr)
        return;
    KoMathVPU::Vector4 colour;
    std::memcpy(&colour, record + kLightColourAt, sizeof colour);
    // Row 3 of the matrix is the translation. Row 2 serves as the direction of the spot lights
    // below.
    const KoMathVPU::Vector4 position = transform.rows[3];
    switch (type)
    {
    case kLightTypeAnimated:
        lights->AddSpotLight(view, position, colour, LightF32(record, kSpotIntensityAt),
                             LightF32(record, kLightConeAt), transform.rows[2],
                             LightF32(record, kLightRadiusAt) * scale, 0, 0);
        break;
    case kLightTypeSteady:
        // This kind carries no radius of its own.
        lights->AddSpotLight(view, position, colour, LightF32(record, kShortIntensityAt),
                             LightF32(record, kLightConeAt), transform.rows[2], 0.0f, 0, 0);
        break;
    // Both callers let through just three types, so this branch is reached with
    // kLightTypeAnimatedShort. A new type allowed by a caller would become a point light here
    // unless it gets its own case.
    default:
        lights->AddPointLight(view, position, colour, LightF32(record, kShortIntensityAt),
                              LightF32(record, kLightRadiusAt) * scale, 0, 0);
        break;
    }
}

// Model data stores addresses as 32-bit numbers, so what they refer to must lie in the low 4 GiB.
// Callers compare the number with 0 before they follow it.
template <class T> const T* Address(uint32_t address)
{
    return reinterpret_cast<const T*>(uintptr_t(address));
}

const Renderable* MeshOf(const Model* model, uint32_t index)
{
    if (model->renderables == 0 || index >= model->renderableCount)
        return nullptr;
    // Two steps: the model's address leads to a table of 32-bit addresses, and the chosen entry
    // leads to the renderable.
    return Address<Renderable>(Address<uint32_t>(model->renderables)[index]);
}

// The small entity's instance record, when it lies whole in its block.
bool ZoneDrawable(const SmallWorldEntity& small, WorldDrawable* out)
{
    const uint8_t* data = small.resource.GetData();
    if (data == nullptr)
        return false;
    const uint64_t size = small.resource.entry->size[MAIN];
    // The sum is done in 64 bits so that large offsets cannot wrap round and pass. With an offset
    // of 0 and a record offset of 100, the block must hold at least 180 bytes.
    if (uint64_t(small.resource.offset) + small.recordOffset + kInstanceBytes > size)
        return false;
    const uint8_t* record = data + small.recordOffset;
    out->model = reinterpret_cast<const ModelInstance*>(record)->model.Get();
    // The fields are copied out, so the drawable does not depend on the record's alignment.
    std::memcpy(&out->transform, record + kTransformAt, sizeof out->transform);
    std::memcpy(&out->maxDrawDistance, record + kMaxDrawDistanceAt, sizeof out->maxDrawDistance);
    return true;
}

// The model's parameter block: its constants (16-byte values) and sampler bindings.
void WriteParameterBlock(RenderContext* context, const Model* model)
{
    if (model->bindingBlock == 0)
        return;
    const auto* block = Address<ModelBindingBlock>(model->bindingBlock);
    // The ids and values are parallel arrays: byte i names the constant and the 16 bytes at 16 * i
    // are its value. Both must be present.
    if (block->constantIds != 0 && block->constantWord != 0)
        for (uint32_t i = 0; i < block->constantCount; ++i)
            if (uint8_t* slot = context->constants.Reserve(Address<uint8_t>(block->constantIds)[i]);
                slot != nullptr)
            {
                // Limits the copy to what the registry reserves for this constant. A reservation
                // of 0 units copies nothing, and a larger one is still given just the 16 bytes the
                // block has.
                const uint32_t room =
                    GetShaderConstantRegistry().ReservationUnits(Address<uint8_t>(block->constantIds)[i]) *
                    16;
                std::memcpy(slot, Address<uint8_t>(block->constantWord) + 16 * i, room < 16 ? room : 16);
            }
    // Three parallel arrays: sampler ids, rasters in word 0 and sampler states in word 1. All must
    // be present before any binding is set.
    if (block->samplerIds != 0 && block->samplerWords[0] != 0 && block->samplerWords[1] != 0)
        for (uint32_t i = 0; i < block->samplerCount; ++i)
            context->samplers.SetBinding(Address<uint8_t>(block->samplerIds)[i],
                                         Address<SamplerState>(Address<uint32_t>(block->samplerWords[1])[i]),
                                         Address<KoRaster>(Address<uint32_t>(block->samplerWords[0])[i]));
}

// One renderable with the drawable's transform and the model's parameters, pushed with sort key
// 0 into the pass's view slot.
bool DrawMesh(RenderContext* context, const WorldDrawable& drawable, const Renderable* mesh,
              const WorldDrawPass& pass, const WorldDrawTechniques& t)
{
    // The slot is checked here because it indexes the list set's buffers further down.
    if (mesh == nullptr || pass.lists == nullptr || pass.commands == nullptr ||
        pass.viewSlot >= pass.lists->slotCount)
        return false;
    pass.lists->MarkUsed(pass.viewSlot);
    // The transform and the model's parameters go into the context before the packet is written,
    // since WriteDrawPacket is called on that context and takes neither as an argument.
    context->constants.SetMatrix(0, drawable.transform);
    WriteParameterBlock(context, drawable.model);
    RenderCommandBuffer& commands = *pass.commands;
    // Room is made before writing, so the packet starts in a block with space left. With blocks of
    // 1024 units, Grow is called once 896 are in use. If it fails, nothing is written or pushed.
    if (commands.UsedUnitsInBlock() + kPacketRoomUnits >= commands.blockUnits && !commands.Grow())
        return false;
    const DrawPacketRef packet =
        context->WriteDrawPacket(mesh, &commands, context->StartsStream(pass.lists->buffers[pass.viewSlot]), t.mainSlot, t.alternateSlot, t.flaggedSlot,
                                 t.cullFlag, t.technique, t.depthSorted, t.shadowSlot, t.shadowTechnique,
                                 t.drawParameter, t.primitiveSkipMask, t.secondSlot, t.secondTechnique);
    if (packet.packet == 0)
        return false;
    return pass.lists->buffers[pass.viewSlot].Push(0, 0, packet.packet, packet.size) != 0;
}
} // namespace

// Turns a level of detail into a renderable index, or -1 when the level has none. With two
// renderables and the table 0, 0, 1, 255, level 2 gives 1, while level 3 and anything past the
// table give -1.
int32_t WorldModelMeshAt(const Model* model, uint32_t lod)
{
    if (model == nullptr || model->lodTable == 0 || lod >= model->lodTableLength)
        return -1;
    // The table holds single bytes. An index beyond the renderable count is treated like the
    // no-mesh mark, so callers can use any result that is not negative.
    const uint8_t mesh = Address<uint8_t>(model->lodTable)[lod];
    if (mesh == kNoMesh || mesh >= model->renderableCount)
        return -1;
    return mesh;
}

// The first threshold that is not below d2 wins, so thresholds must ascend for every level to be
// reachable. With thresholds 100 and 400, a d2 of 100 gives level 0, 250 gives 1 and 500 gives 8.
uint32_t WorldModelLod(const Model* model, float d2, bool reflection)
{
    uint32_t lod = kBeyondEveryThreshold;
    const float* thresholds = model->lodDistances != 0 ? Address<float>(model->lodDistances) : nullptr;
    for (uint32_t i = 0; thresholds != nullptr && i < model->lodCount; ++i)
        if (d2 <= thresholds[i])
        {
            lod = i;
            break;
        }
    // Replaces the level chosen by distance, even one beyond every threshold, but only when the
    // model's table has an entry 6 that names a mesh. Other models keep the distance level in
    // reflections.
    if (reflection && model->lodTableLength > kReflectionSlot && model->lodTable != 0 &&
        Address<uint8_t>(model->lodTable)[kReflectionSlot] != kNoMesh)
        lod = kReflectionSlot;
    return lod;
}

// Culls by distance, picks a level and draws it. False covers a culled instance and a level
// without a mesh as well as a failed draw, so it is not by itself an error.
bool WorldModule::DrawModelInstance(RenderContext* context, const WorldDrawable& drawable, bool reflection,
                                    const WorldDrawPass& pass)
{
    const Model* model = drawable.model;
    if (model == nullptr)
        return false;
    // The reference point: the first vector of the LOD-0 renderable through the transform.
    const int32_t first = WorldModelMeshAt(model, 0);
    const Renderable* lod0 = first >= 0 ? MeshOf(model, uint32_t(first)) : nullptr;
    // Without a LOD-0 renderable the reference is the local origin, which the transform carries to
    // the instance's own position. The w of 1 makes the translation count.
    KoMathVPU::Vector4 reference = {0.0f, 0.0f, 0.0f, 1.0f};
    if (lod0 != nullptr)
        reference = {lod0->boundingCube[0], lod0->boundingCube[1], lod0->boundingCube[2], 1.0f};
    const KoMathVPU::Vector4 at = TransformRow(reference, drawable.transform);
    const float dx = pass.cameraPosition.x - at.x, dy = pass.cameraPosition.y - at.y,
                dz = pass.cameraPosition.z - at.z;
    // Stays squared to avoid a root, so maxDrawDistance and the LOD thresholds are compared in
    // squared units too. At 30 units away and a scale of 1 the value is 900; a larger scale makes
    // instances drop detail and vanish sooner.
    const float d2 = (dx * dx + dy * dy + dz * dz) * pass.distanceScale;
    if (d2 > drawable.maxDrawDistance)
        return false;
    const int32_t mesh = WorldModelMeshAt(model, WorldModelLod(model, d2, reflection));
    if (mesh < 0)
        return false;
    return DrawMesh(context, drawable, MeshOf(model, uint32_t(mesh)), pass, pass.techniques);
}

void WorldModule::DrawEntities(RenderContext* context, const WorldVisibleList* visible,
                               const WorldDrawPass& pass)
{
    if (context == nullptr || visible == nullptr)
        return;
    // Stays false when the graphics module is not available, so drawing goes on with the normal
    // techniques and levels.
    bool reflection = false;
    if (ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::Graphics);
        handle != nullptr && handle->module != nullptr)
    {
        const uint8_t* envmap = handle->Module<GraphicsModule>()->GetEnvmapState();
        reflection = envmap[0] != 0 && envmap[1] != 0;
    }
    // Applies to the fixed-level path alone; DrawModelInstance is given the reflection flag for
    // its level choice and draws with pass.techniques.
    const WorldDrawTechniques& fixedTechniques = reflection ? pass.envmapTechniques : pass.techniques;
    // The count is clamped to the list's capacity so that the loop stays inside the pairs array.
    const uint32_t count =
        visible->count < WorldVisibleList::kCapacity ? visible->count : WorldVisibleList::kCapacity;
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t id = visible->pairs[i][0];
        // An id in the visible list may have no object in the table; it is then skipped.
        void* object = GetEntityTable().Get(id);
        if (object == nullptr)
            continue;
        WorldDrawable drawable;
        // The table gives an untyped pointer, so the type recorded under the same id decides which
        // cast is valid. Ids of other types are skipped.
        switch (GetEntityTypeTable().Get(id))
        {
        case WorldEntity::kKind:
        {
            const auto* entity = static_cast<const WorldEntity*>(object);
            // Writes the entity's own constants into the shared context now, because the draw
            // further down works from that context.
            entity->WriteComponentConstant(context->constants);
            entity->WriteKeyedVectors(context->constants);
            drawable.model = entity->model;
            drawable.transform = entity->transform;
            drawable.maxDrawDistance = entity->maxDrawDistance;
            break;
        }
        case SmallWorldEntity::kKind:
            // A small entity has no fields for these values; they are read from its resource, and
            // an entity whose record does not fit is skipped.
            if (!ZoneDrawable(*static_cast<const SmallWorldEntity*>(object), &drawable))
                continue;
            break;
        default:
            continue;
        }
        if (drawable.model == nullptr)
            continue;
        // A fixed level of 0 means the level follows the distance. The other path does no distance
        // culling and ignores maxDrawDistance.
        if (pass.fixedLevel == 0)
        {
            DrawModelInstance(context, drawable, reflection, pass);
            continue;
        }
        // Fixed level: from fixedDrawLevel down to the first slot that has a renderable.
        for (int32_t level = fixedDrawLevel; level >= 0; --level)
        {
            // Steps down past levels without a mesh. With a fixed level of 2 and the table 0, 255,
            // 255, levels 2 and 1 are passed over and level 0 is drawn. One draw is tried per
            // entity, whether or not it succeeds.
            const int32_t mesh = WorldModelMeshAt(drawable.model, uint32_t(level));
            if (mesh < 0)
                continue;
            DrawMesh(context, drawable, MeshOf(drawable.model, uint32_t(mesh)), pass, fixedTechniques);
            break;
        }
    }
}

void WorldModule::AddEntitiesToRenderList(const WorldVisibleList* visible, RenderList* list)
{
    if (visible == nullptr || list == nullptr)
        return;
    const uint32_t count =
        visible->count < WorldVisibleList::kCapacity ? visible->count : WorldVisibleList::kCapacity;
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t id = visible->pairs[i][0];
        // Small entities and lights share the visible list, so the type is tested before the
        // pointer is cast.
        if (GetEntityTypeTable().Get(id) != WorldEntity::kKind)
            continue;
        if (const auto* entity = static_cast<const WorldEntity*>(GetEntityTable().Get(id)))
            entity->AddToRenderList(*list);
    }
}

void WorldModule::DrawChevrons(RenderContext* context, RenderView* view, const ChevronDrawInputs& inputs)
{
    if (context == nullptr || view == nullptr)
        return;
    if (RenderListSet* lists = view->ListSet(); lists != nullptr)
        lists->MarkUsed(ChevronSet::kDrawSlot);
    // Empties the constants and samplers, so values set for earlier draws do not carry over into
    // the chevrons.
    context->constants.Clear();
    context->samplers.Clear();
    chevrons.Draw(context, view, inputs);
}

void WorldModule::AddEntityLightSources(const WorldVisibleList* visible, DynamicLightList* lights,
                                        uint32_t view)
{
    if (visible == nullptr || lights == nullptr)
        return;
    const uint32_t count =
        visible->count < WorldVisibleList::kCapacity ? visible->count : WorldVisibleList::kCapacity;
    // Reused for each controller, so only the first n elements are meaningful after a call.
    WorldLocator places[kLightSourcesPerController];
    DovResource::THandle definitions[kLightSourcesPerController];
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t id = visible->pairs[i][0];
        if (GetEntityTypeTable().Get(id) != WorldEntity::kKind)
            continue;
        const auto* entity = static_cast<const WorldEntity*>(GetEntityTable().Get(id));
        if (entity == nullptr)
            continue;
        const uint32_t controllers = entity->lightSourceCount < WorldEntity::kMaxLightSources
                                         ? entity->lightSourceCount
                                         : WorldEntity::kMaxLightSources;
        for (uint32_t c = 0; c < controllers; ++c)
        {
            WorldObjectLights* source = entity->lightSources[c];
            if (source == nullptr)
                continue;
            // The returned count is clamped as well as the capacity being passed in, so the loop
            // below cannot run past the two arrays.
            uint32_t n = source->GetLightSources(places, definitions, kLightSourcesPerController);
            if (n > kLightSourcesPerController)
                n = kLightSourcesPerController;
            for (uint32_t k = 0; k < n; ++k)
            {
                const uint8_t* record = definitions[k].GetData();
                if (record == nullptr)
                    continue;
                const uint32_t type = LightRecordTypeId(record);
                // AddRecordLight treats any type it does not name as a point light, so unknown
                // types have to be dropped here.
                if (type != kLightTypeAnimated && type != kLightTypeSteady && type != kLightTypeAnimatedShort)
                    continue;
                // The locator is in the object's frame; the light moves with the object.
                KoMathVPU::Matrix44 local;
                QuaternionToMatrix(local, places[k].rotation, places[k].position);
                KoMathVPU::Matrix44 placed;
                // The local matrix comes first and the entity's transform second, the order for
                // row vectors: the light is placed in the object, then the object in the world.
                MultiplyMatrix(placed, local, entity->transform);
                // The scale is 1, so the radius from the record is used unchanged.
                AddRecordLight(lights, view, record, type, placed, 1.0f);
            }
        }
    }
}

void WorldModule::AddVisibleLights(const WorldVisibleList* visible, RenderList* renderList,
                                   DynamicLightList* lights, uint32_t view)
{
    if (visible == nullptr)
        return;
    const uint32_t count =
        visible->count < WorldVisibleList::kCapacity ? visible->count : WorldVisibleList::kCapacity;
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t id = visible->pairs[i][0];
        if (GetEntityTypeTable().Get(id) != LightInstance::kEntityType)
            continue;
        // The record comes from the module by id, not from the entity table, and can be absent.
        WorldLight* light = GetLightRecord(id);
        if (light == nullptr)
            continue;
        const uint8_t* record = light->FindLightRecord();
        const KoMathVPU::Matrix44* transform = light->GetTransform();
        if (record == nullptr || transform == nullptr)
            continue;
        const uint32_t type = LightRecordTypeId(record);
        if (type != kLightTypeAnimated && type != kLightTypeSteady && type != kLightTypeAnimatedShort)
            continue;
        // Only the x component is used, for both the light's radius and the size of its glow.
        const float scale = light->GetScale().x;
        // Does nothing when the light list is null, but the glow below is still added if there is
        // a render list.
        AddRecordLight(lights, view, record, type, *transform, scale);
        // The glow of a spot or point light that stands on its own.
        if (renderList != nullptr && type != kLightTypeSteady && (light->flags & kLightCoronaOffFlag) == 0 &&
            coronaSprites.find != nullptr)
        {
            DovResource::THandle sprite{};
            float referenceSize = 0.0f;
            // The reference size must be positive because it divides the scale: a scale of 2 over
            // a reference size of 4 adds the sprite at 0.5. A light without a sprite gets no glow
            // but keeps its light.
            if (coronaSprites.find(coronaSprites.context, record, sprite, referenceSize) &&
                !sprite.IsNull() && referenceSize > 0.0f)
                renderList->AddPoint(*transform, sprite, scale / referenceSize);
        }
    }
}
