// The characters' drawing in the render step: each seated driver's meshes as draw packets with
// its bone palette, its car's irradiance, its fog and its light colour.
#include <algorithm>
#include <cstring>

#include "animation/character/character_module.h"
#include "effects/environment/dynamic_lighting_setup.h"
#include "graphics/fog_parameters.h"
#include "render/packets/draw_packets.h"
#include "render/packets/render_packet_buffer.h"
#include "render/packets/shader_constant_registry.h"
#include "render/resources/render_records.h"

using KoMathVPU::Vector4;

namespace character_draw
{
namespace
{
// Room kept in the command buffer before a packet: 128 units of 16 bytes.
constexpr uint32_t kPacketRoom = 128;
constexpr uint8_t kNoLevel = 0xFF;

// Widens a 32-bit address field of a resource to a pointer, so the data it names has to lie below
// 4 GiB. Address 0 comes out as null.
template <class T> const T* DrawnAt(uint32_t address)
{
    return reinterpret_cast<const T*>(uintptr_t(address));
}

// The mesh's render object at a level: none when the level is past the mesh's table or its
// entry there is 0xFF.
const Renderable* RenderObjectAt(const Model& mesh, uint32_t level)
{
    // The level picks a table entry and the entry picks the object. With the table {255, 2, 0},
    // level 1 reads 2 and gives the third object, while level 0 reads 255 and gives none.
    if (mesh.lodTable == 0 || level >= mesh.lodTableLength)
        return nullptr;
    const uint8_t entry = DrawnAt<uint8_t>(mesh.lodTable)[level];
    if (entry == kNoLevel || mesh.renderables == 0 || entry >= mesh.renderableCount)
        return nullptr;
    return DrawnAt<Renderable>(DrawnAt<uint32_t>(mesh.renderables)[entry]);
}

// The constants and samplers the mesh's material record lists.
void WriteDrawMaterial(RenderContext& context, const Model& mesh)
{
    // A mesh without a record leaves the context's constants and samplers as they were set before
    // it.
    if (mesh.bindingBlock == 0)
        return;
    const auto& block = *DrawnAt<ModelBindingBlock>(mesh.bindingBlock);
    // Ids and values are parallel arrays: constant i has its id in byte i and its value in the 16
    // bytes at constantWord + 16 * i, so constant 2 is read from offset 32.
    if (block.constantIds != 0 && block.constantWord != 0)
        for (uint32_t i = 0; i < block.constantCount; ++i)
            context.constants.SetBytes(DrawnAt<uint8_t>(block.constantIds)[i],
                                       DrawnAt<uint8_t>(block.constantWord) + 16 * i, 16);
    // The two word arrays run in step with the ids, [0] holding raster addresses and [1] sampler
    // state addresses, so both must be present before either is indexed.
    if (block.samplerIds != 0 && block.samplerWords[0] != 0 && block.samplerWords[1] != 0)
        for (uint32_t i = 0; i < block.samplerCount; ++i)
            context.samplers.SetBinding(DrawnAt<uint8_t>(block.samplerIds)[i],
                                        DrawnAt<SamplerState>(DrawnAt<uint32_t>(block.samplerWords[1])[i]),
                                        DrawnAt<KoRaster>(DrawnAt<uint32_t>(block.samplerWords[0])[i]));
}
} // namespace
} // namespace character_draw

using namespace character_draw;

// Sets each driver's shared constants once, then writes a packet for every mesh that has an object
// at the driver's level. Drivers follow the order of the ids, and an id given twice is drawn
// twice. Returns the number of packets that reached the list.
uint32_t CharacterModule::DrawCharacters(const CharacterDrawArgs& args)
{
    // The list index is checked here because the loop below uses it on the buffers without another
    // test.
    if (args.context == nullptr || args.commands == nullptr || args.lists == nullptr || args.ids == nullptr ||
        args.list >= args.lists->slotCount)
        return 0;
    RenderContext& context = *args.context;
    uint32_t packets = 0;
    for (uint32_t n = 0; n < args.count; ++n)
    {
        const int32_t ci = CharacterIndexOf(args.ids[n]);
        if (ci < 0)
            continue;
        const uint32_t i = uint32_t(ci);
        CharacterRecord& r = records[i];
        const auto* resource = reinterpret_cast<const CharacterResource*>(r.model.GetData());
        if (r.inScene == 0 || resource == nullptr)
            continue;
        // Levels are indexed by record, but lighting and light scales by car: when record 3 drives
        // car 2, lods[3] goes with carLighting[2].
        const uint32_t level = args.lods != nullptr ? args.lods[i] : 0;
        const int32_t car = r.carIndex;
        // Guards the indexing of the two per-car arrays. A driver whose car is out of range is
        // still drawn, with zero irradiance and a light scale of 1.
        const bool knownCar = car >= 0 && car < int32_t(kCharacters);

        // The local player's driver takes the first texture; every other one the second.
        const uintptr_t texture = car != -1 && car == args.localCar ? args.textures[0] : args.textures[1];

        Vector4 irradiance[kIrradianceConstantVectors] = {};
        if (knownCar && args.carLighting != nullptr)
            PackIrradianceConstants(args.carLighting[car], irradiance);
        const float scale = knownCar && args.carLightScales != nullptr ? args.carLightScales[car] : 1.0f;
        // The scale reaches all four lanes, w included: at 1.75, {0.8, 0.6, 0.4, 2.0} becomes
        // {1.4, 1.05, 0.7, 3.5}.
        const Vector4 light = {args.lightColour.x * scale, args.lightColour.y * scale,
                               args.lightColour.z * scale, args.lightColour.w * scale};
        Vector4 fog = {0.0f, 0.0f, 0.0f, 1.0f};
        if (args.fog != nullptr)
        {
            Vector4 f;
            args.fog->ComputeFogColour(f, args.eye, r.position);
            // The fog colour is multiplied by its amount and lane 3 keeps the share left to the
            // surface: {0.2, 0.4, 0.6} at 0.25 gives {0.05, 0.1, 0.15, 0.75}.
            fog = {f.x * f.w, f.y * f.w, f.z * f.w, 1.0f - f.w};
        }

        // The palette belongs to the animation job until it is done (waiting again is harmless,
        // so the next launch still waits for its batch).
        if (jobLaunched[i] != 0)
            jobs[i].Wait();

        context.constants.SetBytes(kPaletteConstant, r.palette, uint32_t(sizeof r.palette));
        if (texture != 0)
            context.samplers.SetBinding(kTextureSampler, reinterpret_cast<const SamplerState*>(args.sampler),
                                        reinterpret_cast<const KoRaster*>(texture));
        context.constants.SetBytes(kIrradianceConstant, irradiance, uint32_t(sizeof irradiance));
        context.constants.SetBytes(kFogConstant, &fog, uint32_t(sizeof fog));
        context.constants.SetBytes(kLightColourConstant, &light, uint32_t(sizeof light));

        const uint32_t* meshes = resource->meshes.Get();
        for (uint32_t m = 0; meshes != nullptr && m < resource->meshCount; ++m)
        {
            const Model* mesh = DrawnAt<Model>(meshes[m]);
            const Renderable* object = mesh != nullptr ? RenderObjectAt(*mesh, level) : nullptr;
            if (object == nullptr)
                continue;
            RenderCommandBuffer& commands = *args.commands;
            // Tested before each packet, since one driver can write many. If the buffer cannot
            // grow, drawing ends for the remaining drivers too, and the packets already pushed
            // stay in the list and in the count.
            if (commands.UsedUnitsInBlock() + kPacketRoom >= commands.blockUnits && !commands.Grow())
                return packets;
            args.lists->MarkUsed(args.list);
            context.constants.SetMatrix(kWorldRowsConstant, r.Matrix());
            // Runs after the driver's own constants, so where a material lists the same id its
            // value replaces the driver's.
            WriteDrawMaterial(context, *mesh);
            // The two view slots end up in the packet's key: 49 and 50 give 0x31320000. The
            // environment-map pass adds its flag in the technique byte, so slots 13 and 255 give
            // 0x0DFF0400.
            const DrawPacketRef packet =
                context.WriteDrawPacket(object, &commands, context.StartsStream(args.lists->buffers[args.list]), args.slots[0], 255, args.slots[1], 0,
                                        args.envmapPass ? kEnvmapDraw : 0, 0, 255, 0, 0, 0, 255, 0);
            // A packet that could not be written or pushed is left out of the count, and the loop
            // goes on with the next mesh.
            if (packet.packet != 0 &&
                args.lists->buffers[args.list].Push(0, 0, packet.packet, packet.size) != 0)
                ++packets;
        }
    }
    return packets;
}
