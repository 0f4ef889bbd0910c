#include "world/controllers/world_motion_controllers.h"

#include <cmath>
#include <new>

#include "racecar/car_part_pose.h"

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace
{
// a x r0 + b x r1 + c x r2, w lane 0.
Vector4 Combine(float a, float b, float c, const Matrix44& m)
{
    return Vector4{a * m.rows[0].x + b * m.rows[1].x + c * m.rows[2].x,
                   a * m.rows[0].y + b * m.rows[1].y + c * m.rows[2].y,
                   a * m.rows[0].z + b * m.rows[1].z + c * m.rows[2].z, 0.0f};
}
} // namespace

RotatorController* RotatorController::Create(MemoryHeap& heap, const ControllerInstanceRef& ref,
                                             WorldEntity* object, const WorldControllerContext* context)
{
    const uint8_t* instance = ref.GetInstance(kStartFlagAt + 1);
    if (instance == nullptr)
        return nullptr;
    void* memory = AllocateWorldController<RotatorController>(heap);
    if (memory == nullptr)
        return nullptr;
    auto* c = new (memory) RotatorController(ref, object, context);
    Vector4 a = InstanceVector(instance, kAxisAt);
    const float length = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    if (length > 0.0f)
        a = Vector4{a.x / length, a.y / length, a.z / length, 0.0f};
    c->axis = a;
    c->rate = InstanceFloat(instance, kRateAt) * kDegreesToRadians;
    c->startFlag = instance[kStartFlagAt];
    return c;
}

void RotatorController::Start()
{
    rest = owner->transform;
    angle = 0.0f;
}

bool RotatorController::Update(float dt)
{
    // The cosine is the sine a quarter turn on.
    const Vector4 sc = VectorSin(Vector4{angle, angle + 1.5707964f, 0.0f, 0.0f});
    const float s = sc.x;
    const float c = sc.y;
    const float x = axis.x, y = axis.y, z = axis.z;
    const float t = 1.0f - c;
    const float r[3][3] = {{c + x * x * t, x * y * t + z * s, x * z * t - y * s},
                           {x * y * t - z * s, c + y * y * t, y * z * t + x * s},
                           {x * z * t + y * s, y * z * t - x * s, c + z * z * t}};
    Matrix44 m;
    for (int i = 0; i < 3; ++i)
        m.rows[i] = Combine(r[i][0], r[i][1], r[i][2], rest);
    m.rows[3] = rest.rows[3];
    owner->SetTransform(m);
    // Never wrapped: the sine and cosine take any angle.
    angle += rate * dt;
    return true;
}

SliderController* SliderController::Create(MemoryHeap& heap, const ControllerInstanceRef& ref,
                                           WorldEntity* object, const WorldControllerContext* context)
{
    const uint8_t* instance = ref.GetInstance(kStartFlagAt + 1);
    if (instance == nullptr)
        return nullptr;
    const uint32_t index = InstanceWord(instance, kAxisIndexAt);
    // Only the object's three axes can carry it.
    if (index > 2)
        return nullptr;
    void* memory = AllocateWorldController<SliderController>(heap);
    if (memory == nullptr)
        return nullptr;
    auto* c = new (memory) SliderController(ref, object, context);
    c->axisIndex = index;
    c->distance = InstanceFloat(instance, kDistanceAt);
    c->startFlag = instance[kStartFlagAt];
    return c;
}

void SliderController::Start()
{
    rest = owner->transform;
    offset = 0.0f;
}

bool SliderController::Update(float dt)
{
    (void)dt;
    const float f = context != nullptr ? context->GetValue(owner->id, controllerId) : 0.0f;
    offset = std::fmin(distance * f, distance);
    float v[3] = {0.0f, 0.0f, 0.0f};
    v[axisIndex] = offset;
    Matrix44 m = rest;
    const Vector4 move = Combine(v[0], v[1], v[2], rest);
    m.rows[3] =
        Vector4{rest.rows[3].x + move.x, rest.rows[3].y + move.y, rest.rows[3].z + move.z, rest.rows[3].w};
    owner->SetTransform(m);
    return true;
}
