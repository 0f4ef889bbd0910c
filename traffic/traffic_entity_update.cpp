// The traffic entities brought up to date each frame: the streamed model and its components, the
// matrix the entity is drawn with, and the wheels' pose, speed and turn.
#include <cfloat>
#include <cmath>

#include "racecar/car_part_pose.h"
#include "racecar/model_record.h"
#include "racecar/race_car_module.h"
#include "traffic/traffic_peers.h"
#include "traffic/traffic_system.h"
#include "vehicle/vehicle_world_module.h"

namespace
{
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

constexpr float kHalfPi = 1.57079632679f;
// A cutscene object that moved less than this keeps the wheel speed it had.
constexpr float kEntityMoved = FLT_EPSILON;

float EntityDot3(const Vector4& a, const Vector4& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// x * r0 + y * r1 + z * r2, w 0.
Vector4 EntityCombine(float x, float y, float z, const Vector4& r0, const Vector4& r1, const Vector4& r2)
{
    return Vector4{x * r0.x + y * r1.x + z * r2.x, x * r0.y + y * r1.y + z * r2.y, x * r0.z + y * r1.z + z * r2.z,
                   0.0f};
}

// Rows 0 to 2 of the render matrix turned by the body's pitch and roll; the position row kept.
Matrix44 TiltedByBodyPose(const Matrix44& render, float pitch, float roll)
{
    const Vector4 s = VectorSin(Vector4{pitch, roll, pitch + kHalfPi, roll + kHalfPi});
    const float sp = s.x, sr = s.y, cp = s.z, cr = s.w;
    // e0 = (1, 0, 0), u = (0, cp, sp), w = (0, -sp, cp); a = cr e0 + sr u, b = cr u - sr e0.
    const Vector4 a{cr, sr * cp, sr * sp, 0.0f};
    const Vector4 b{-sr, cr * cp, cr * sp, 0.0f};
    const Vector4 w{0.0f, -sp, cp, 0.0f};
    const Vector4 t[3] = {
        a,
        Vector4{cp * b.x + sp * w.x, cp * b.y + sp * w.y, cp * b.z + sp * w.z, 0.0f},
        Vector4{-sp * b.x + cp * w.x, -sp * b.y + cp * w.y, -sp * b.z + cp * w.z, 0.0f},
    };
    Matrix44 out = render;
    for (int k = 0; k < 3; ++k)
    {
        const Vector4 row = EntityCombine(t[k].x, t[k].y, t[k].z, render.rows[0], render.rows[1], render.rows[2]);
        out.rows[k] = Vector4{row.x, row.y, row.z, render.rows[k].w};
    }
    return out;
}

// The wheel rotation turned about the axle (x) by angle.
void TurnAboutAxle(Matrix44& wheels, float angle)
{
    const Vector4 s = VectorSin(Vector4{angle, angle + kHalfPi, 0.0f, 0.0f});
    const float sn = s.x, cs = s.y;
    const Matrix44 before = wheels;
    // Row 0 = x, row 1 = c y - s z, row 2 = s y + c z of the rotation, times the old rows.
    for (int k = 0; k < 3; ++k)
    {
        const Vector4& r = before.rows[k];
        wheels.rows[k] = Vector4{r.x, cs * r.y - sn * r.z, sn * r.y + cs * r.z, r.w};
    }
}
} // namespace

bool TrafficSystem::AddModelComponent(uint32_t model, EntityController* component)
{
    if (model >= TrafficLimits::kModels || component == nullptr)
        return false;
    return modelComponents[model].AddController(component);
}

void TrafficSystem::InitialiseComponentOnce(uint32_t model, uint32_t index)
{
    if (model < TrafficLimits::kModels)
        modelComponents[model].StartController(index);
}

void TrafficSystem::DestroyModelInstances(uint32_t model)
{
    if (model >= TrafficLimits::kModels)
        return;
    CarControllerSet& set = modelComponents[model];
    set.StopAllControllers();
    set.RemoveAllControllers();
}

void TrafficSystem::CreateModelComponents(uint32_t model, const DovResource::THandle& partSet,
                                          TrafficVehicleEntity& entity, const ControllerTypeRegistry& registry)
{
    // The descriptors sit where a race car's model keeps its attachment list.
    ModelAttachmentList list;
    if (model >= TrafficLimits::kModels || !ModelRecordView::Of(partSet).Read(kModelAttachmentsAt, list))
        return;
    // The list must lie inside the model's block: the data may be cut or damaged.
    const ControllerInstanceRef* entries = list.entries.Get();
    const auto* begin = static_cast<const uint8_t*>(partSet.GetData());
    const auto* at = reinterpret_cast<const uint8_t*>(entries);
    if (entries == nullptr || begin == nullptr || at < begin || at > begin + partSet.GetBytes() ||
        uintptr_t(at) % alignof(ControllerInstanceRef) != 0 ||
        uint64_t(list.count) * sizeof(ControllerInstanceRef) > uint64_t(begin + partSet.GetBytes() - at))
        return;
    CarControllerSet& set = modelComponents[model];
    set.SetControllerRegistry(&registry);
    // A full table gives back what it cannot take.
    for (uint32_t i = 0; i < list.count && set.GetControllerCount() < CarControllerSet::kMaxControllers; ++i)
        if (EntityController* c = registry.CreateForVehicle(entries[i], &entity))
            AddModelComponent(model, c);
}

bool TrafficSystem::UpdateEntities()
{
    const RaceCarModule* cars = TrafficPeers::RaceCars();
    const ControllerTypeRegistry* registry = cars != nullptr ? &cars->GetControllerTypeRegistry() : nullptr;
    const VehicleWorldModule* world = TrafficPeers::VehicleWorld();
    for (uint32_t i = alive.FindNext(0); i < TrafficLimits::kRecords; i = alive.FindNext(i + 1))
    {
        const TrafficVehicle& v = vehicles[i];
        TrafficVehicleEntity& entity = entities[i];
        const uint32_t m = v.model;
        if (m >= TrafficLimits::kModels)
            continue;
        // 1. The streamed model is the entity's model while it is loaded and passes its check.
        const DovResource::THandle partSet = UsableModel(m);
        const bool hasPartSet = partSet.GetData() != nullptr;
        if (!hasPartSet)
        {
            if (entity.HasModel())
                entity.DetachModel();
        }
        else if (!entity.HasModel())
            entity.AttachModel(partSet, nullptr, 0);
        // 2. Made once per model, for the first of its vehicles seen alive.
        if (hasPartSet && registry != nullptr && modelComponents[m].GetControllerCount() == 0)
            CreateModelComponents(m, partSet, entity, *registry);
        // 3.
        const Vector4 previous = entity.worldMatrix.rows[3];
        Matrix44 render;
        GetVehicleMatrix(&render, i);
        entity.worldMatrix = render;
        // 4. A model without a wheel radius turns no wheels.
        const float radius = models[m].probeVector.y;
        const float perRadius = radius > 0.0f ? 1.0f / radius : 0.0f;
        const bool isPhysical = (v.flags & TrafficVehicle::kPhysical) != 0;
        float speed = entity.wheelPose.w;
        if (i < TrafficLimits::kDrivers && !isPhysical)
        {
            speed = EntityDot3(v.velocity, render.rows[2]) * perRadius;
            entity.wheelPose = Vector4{v.bodyPose.x, v.bodyPose.y, -v.bodyPose.z, speed};
            entity.worldMatrix = TiltedByBodyPose(render, v.bodyPose.x, v.bodyPose.y);
        }
        else if (isPhysical && i < TrafficLimits::kCutsceneFirst)
        {
            speed = world != nullptr ? world->GetTrafficWheelSpin(int32_t(firstEntityId + i)).x : 0.0f;
            entity.wheelPose = Vector4{0.0f, 0.0f, 0.0f, speed};
        }
        else if (i >= TrafficLimits::kCutsceneFirst)
        {
            const Vector4 d{render.rows[3].x - previous.x, render.rows[3].y - previous.y,
                            render.rows[3].z - previous.z, 0.0f};
            const float moved = std::sqrt(EntityDot3(d, d));
            if (moved > kEntityMoved && dt > 0.0f)
                speed = moved / dt * perRadius;
            entity.wheelPose.w = speed;
        }
        // 5.
        TurnAboutAxle(entity.wheelBase, speed * dt);
    }
    bool result = false;
    for (uint32_t m = 0; m < TrafficLimits::kModels; ++m)
        if (modelComponents[m].GetActiveControllers() != 0)
            result = modelComponents[m].UpdateControllers(dt) || result;
    return result;
}
