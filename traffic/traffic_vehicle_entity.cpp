// The traffic vehicle drawing: the body through the car renderer, then the wheels of the
// vehicle model, each at its locator, turned for its side, steered on the steered axle and
// tilted with the body.
#include <algorithm>
#include <cstring>

#include "core/math/vpu_rotation.h"
#include "racecar/model_record.h"
#include "render/packets/draw_packets.h"
#include "render/packets/render_packet_buffer.h"
#include "render/packets/shader_constant_registry.h"
#include "render/resources/render_records.h"
#include "traffic/traffic_system.h"

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace TrafficWheelDrawing
{
// Room kept in the command buffer before a packet: 128 units of 16 bytes.
constexpr uint32_t kPacketRoom = 128;
constexpr float kWheelSpeedStart = 10.0f;
constexpr float kWheelSpeedRange = 1.0f / 30.0f;

template <class T> const T* WheelAt(uint32_t address)
{
    return reinterpret_cast<const T*>(uintptr_t(address));
}

void WriteWheelBytes(RenderContext& context, uint32_t id, const void* data, uint32_t bytes)
{
    RaceCarRenderer::WriteCarConstant(context, id, data, bytes);
}

// Rows 0..2 of a times the upper 3x3 of b; a's fourth row also moved by b's fourth row. The
// fourth lanes are 0 for the axes and 1 for the position.
Matrix44 WheelAffine(const Matrix44& a, const Matrix44& b)
{
    Matrix44 out = {};
    for (int r = 0; r < 4; ++r)
    {
        const Vector4& v = a.rows[r];
        Vector4& o = out.rows[r];
        o.x = v.x * b.rows[0].x + v.y * b.rows[1].x + v.z * b.rows[2].x;
        o.y = v.x * b.rows[0].y + v.y * b.rows[1].y + v.z * b.rows[2].y;
        o.z = v.x * b.rows[0].z + v.y * b.rows[1].z + v.z * b.rows[2].z;
        o.w = 0.0f;
    }
    out.rows[3].x += b.rows[3].x;
    out.rows[3].y += b.rows[3].y;
    out.rows[3].z += b.rows[3].z;
    out.rows[3].w = 1.0f;
    return out;
}

Matrix44 WheelRotation(const Vector4& r0, const Vector4& r1, const Vector4& r2)
{
    Matrix44 m = {};
    m.rows[0] = r0;
    m.rows[1] = r1;
    m.rows[2] = r2;
    m.rows[3] = {0.0f, 0.0f, 0.0f, 1.0f};
    return m;
}

// The level a wheel mesh draws at, or -1 when it has none: from the requested level down past
// the levels without geometry; level 1 without geometry falls to 0.
int32_t WheelLevel(const Model& mesh, int32_t requested)
{
    const int32_t length = mesh.lodTableLength;
    const uint8_t* table = mesh.lodTable != 0 ? WheelAt<uint8_t>(mesh.lodTable) : nullptr;
    auto missing = [&](int32_t level) {
        return table == nullptr || level < 0 || level >= length || table[level] == RaceCarRenderer::kNoLodEntry;
    };
    int32_t level = requested;
    while (level >= 1 && missing(level))
        --level;
    if (level == 1 && missing(1))
        level = 0;
    return missing(level) ? -1 : level;
}

// The geometry of a table entry; null for an entry past the mesh's geometry list.
const Renderable* WheelGeometry(const Model& mesh, uint8_t entry)
{
    if (mesh.renderables == 0 || entry >= mesh.renderableCount)
        return nullptr;
    return WheelAt<Renderable>(WheelAt<uint32_t>(mesh.renderables)[entry]);
}

// The material's constants and samplers.
void WriteWheelMaterial(RenderContext& context, const Model& mesh)
{
    if (mesh.bindingBlock == 0)
        return;
    const auto& m = *WheelAt<ModelBindingBlock>(mesh.bindingBlock);
    if (m.constantIds != 0 && m.constantWord != 0)
        for (uint32_t i = 0; i < m.constantCount; ++i)
            WriteWheelBytes(context, WheelAt<uint8_t>(m.constantIds)[i], WheelAt<uint8_t>(m.constantWord) + 16 * i, 16);
    if (m.samplerIds != 0 && m.samplerWords[0] != 0 && m.samplerWords[1] != 0)
        for (uint32_t i = 0; i < m.samplerCount; ++i)
            context.samplers.SetBinding(WheelAt<uint8_t>(m.samplerIds)[i],
                                        WheelAt<SamplerState>(WheelAt<uint32_t>(m.samplerWords[1])[i]),
                                        WheelAt<KoRaster>(WheelAt<uint32_t>(m.samplerWords[0])[i]));
}

// The locator's matrix, or null when the graphics record has no hierarchy or node there.
const Matrix44* WheelLocatorMatrix(const ModelRecordView& graphics, uint32_t at)
{
    uint32_t index = 0, hierarchy = 0;
    if (!graphics.Read(at, index) || !graphics.Read(TrafficWheelData::kHierarchyAt, hierarchy) || hierarchy == 0)
        return nullptr;
    const uint32_t nodes = *WheelAt<uint32_t>(hierarchy + TrafficWheelData::kNodeListAt);
    if (nodes == 0)
        return nullptr;
    const uint32_t node = WheelAt<uint32_t>(nodes)[index];
    return node != 0 ? WheelAt<Matrix44>(node + TrafficWheelData::kNodeMatrixAt) : nullptr;
}
} // namespace TrafficWheelDrawing

void TrafficVehicleEntity::Render(const TrafficVehiclePass& pass, const TrafficVehicleDrawRequest& request) const
{
    using namespace TrafficWheelDrawing;
    // 1. The body alone: the traffic wheels are drawn here.
    RaceCarRenderer::VehicleDrawParams body = pass.draw;
    body.drawWheels = false;
    RaceCarRenderer::SubmitVehicle(*this, body, request.body);
    const RaceCarRenderer::VehicleDrawArgs& args = request.body;
    // 2.
    if ((args.lod >= kFarLevel && args.distance > kWheelDistance) || !pass.drawDetails)
        return;
    if (pass.draw.context == nullptr)
        return;
    RenderContext& context = *pass.draw.context;
    // 3.
    if (!pass.reducedPass)
    {
        WriteWheelBytes(context, RaceCarRenderer::kPerVehicleFog, &args.fog, sizeof args.fog);
        if (args.cubeTexture != 0)
            context.samplers.SetBinding(RaceCarRenderer::kIrradianceSampler,
                                        reinterpret_cast<const SamplerState*>(args.cubeSampler),
                                        reinterpret_cast<const KoRaster*>(args.cubeTexture));
        if (request.quadricPresent)
            WriteWheelBytes(context, RaceCarRenderer::kIrradianceQuadric, args.irradiance, sizeof args.irradiance);
    }
    // 4. One sine and cosine of pitch, roll and steering for all parts.
    Vector4 s, c;
    ko::math::vpu::Vector4SinCos(Vector4{wheelPose.x, wheelPose.y, wheelPose.z, 0.0f}, s, c);
    const Matrix44 rx = WheelRotation({1, 0, 0, 0}, {0, c.x, -s.x, 0}, {0, s.x, c.x, 0});
    const Matrix44 rz = WheelRotation({c.y, -s.y, 0, 0}, {s.y, c.y, 0, 0}, {0, 0, 1, 0});
    const Matrix44 tilt = WheelAffine(WheelAffine(rx, rz), rx);
    Matrix44 tiltedWorld = WheelAffine(tilt, worldMatrix);
    tiltedWorld.rows[3] = worldMatrix.rows[3];
    const Matrix44 sideTurn = WheelRotation({-1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, 0});
    const Matrix44 steer = WheelRotation({c.z, 0, -s.z, 0}, {0, 1, 0, 0}, {s.z, 0, c.z, 0});
    // 5.
    if (!pass.reducedPass)
    {
        const float b = std::clamp((wheelPose.w - kWheelSpeedStart) * kWheelSpeedRange * pass.wheelConstantScale,
                                   0.0f, 1.0f);
        const Vector4 wheel = {b, 0.0f, 0.0f, 0.0f};
        WriteWheelBytes(context, RaceCarRenderer::kWheelConstants, &wheel, sizeof wheel);
    }
    // 6.
    const ModelRecordView model = ModelRecordView::Of(const_cast<TrafficVehicleEntity*>(this)->model);
    const ModelRecordView graphics = ModelRecordView::Of(graphicsData);
    uint32_t partsAddress = 0;
    uint8_t partCount = 0;
    if (!model.Read(TrafficWheelData::kPartsAt, partsAddress) || !model.Read(TrafficWheelData::kPartCountAt, partCount) ||
        partsAddress == 0)
        return;
    RenderListSet* lists = pass.draw.lists;
    RenderCommandBuffer* commands = pass.draw.commands;
    const uint32_t instance = pass.draw.viewSlot;
    const auto* parts = WheelAt<TrafficWheelPart>(partsAddress);
    for (uint32_t k = 0; k < partCount; ++k)
    {
        const TrafficWheelPart& part = parts[k];
        Matrix44 p = wheelBase;
        if (part.turnedSide != 0)
            p = WheelAffine(sideTurn, p);
        if (part.steered != 0)
            p = WheelAffine(p, steer);
        const uint32_t locatorAt = part.steered != 0
                                       ? (part.turnedSide != 0 ? TrafficWheelData::kSteeredTurnedSideAt
                                                               : TrafficWheelData::kSteeredFirstSideAt)
                                       : (part.turnedSide != 0 ? TrafficWheelData::kFixedTurnedSideAt
                                                               : TrafficWheelData::kFixedFirstSideAt);
        const Matrix44* locator = WheelLocatorMatrix(graphics, locatorAt);
        if (locator == nullptr || part.meshes.Get() == nullptr)
            continue;
        const Matrix44 placed = WheelAffine(WheelAffine(p, *locator), tiltedWorld);
        for (uint32_t j = 0; j < part.meshCount; ++j)
        {
            const Model* mesh = part.meshes.Get()[j].Get();
            if (mesh == nullptr)
                continue;
            const int32_t level = WheelLevel(*mesh, int32_t(args.lod));
            if (level < 0)
                continue;
            const Renderable* geometry = WheelGeometry(*mesh, WheelAt<uint8_t>(mesh->lodTable)[level]);
            if (geometry == nullptr || lists == nullptr || commands == nullptr || instance >= lists->slotCount)
                continue;
            const uint8_t state = pass.reducedPass ? kReducedState : part.turnedSide != 0 ? kTurnedSideState : kWheelState;
            lists->MarkUsed(instance);
            context.constants.SetMatrix(RaceCarRenderer::kWorldMatrix, placed);
            WriteWheelMaterial(context, *mesh);
            if (commands->UsedUnitsInBlock() + kPacketRoom >= commands->blockUnits && !commands->Grow())
                continue;
            // The pass's two sort slots, as the body's packets take them: a packet in another slot
            // is never drawn by the pass.
            const DrawPacketRef packet =
                context.WriteDrawPacket(geometry, commands, context.StartsStream(lists->buffers[instance]),
                                        pass.draw.packetSlots[0], 255, pass.draw.packetSlots[1], 0, state, 0, 255, 0,
                                        0, 0, 255, 0);
            if (packet.packet != 0)
                lists->buffers[instance].Push(0, 0, packet.packet, packet.size);
        }
    }
}
