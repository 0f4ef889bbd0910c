#include "effects/quon_initialisers.h"

#include <cstring>

#include "effects/quon_emit_access.h"
#include "effects/quon_sincos.h"
#include "effects/quon_storage.h"
#include "effects/quon_values.h"

namespace QuonInitialisers
{
using namespace QuonEmitAccess;
using QuonRuntime::ReadU32;

namespace
{
constexpr float kInitTwoPi = 6.2831855f;
// The shortest lifetime a particle is given, so that its inverse stays finite.
constexpr float kShortestLifetime = 0.0001f;
constexpr float kCollisionRadiusStep = 0.003882353f;
constexpr float kCollisionRadiusBase = 0.01f;

float ParameterFloat(const uint8_t* parameters, uint32_t at)
{
    return LoadFloat(parameters + at);
}

// A copy of the first `bytes` parameter bytes, as the instance of the modules that keep them.
uint8_t* CopyParameters(LinearArena* arena, const uint8_t* p, uint32_t bytes, uint32_t instanceBytes,
                        uint32_t alignment)
{
    uint8_t* instance = Reserve(arena, instanceBytes, alignment);
    if (instance != nullptr)
        std::memcpy(instance, p, bytes);
    return instance;
}

uint32_t Word(const uint8_t* instance, uint32_t at)
{
    return ReadU32(instance + at);
}

// A point through a transform's rows (row 3 the position), all four lanes.
Vector4 TransformPoint(const uint8_t* m, const Vector4& p)
{
    return Add(
        Add(Add(Scale(LoadVector(m), p.x), Scale(LoadVector(m + 16), p.y)), Scale(LoadVector(m + 32), p.z)),
        LoadVector(m + 48));
}
Vector4 TransformDirection(const uint8_t* m, const Vector4& v)
{
    return Add(Add(Scale(LoadVector(m), v.x), Scale(LoadVector(m + 16), v.y)),
               Scale(LoadVector(m + 32), v.z));
}
} // namespace

// ---- Initialise2dRotation ----------------------------------------------------------------------

namespace
{
struct alignas(16) Rotation2dInstance
{
    float lower[2]; // -h, a0
    float range[2]; // 2h, a1 - a0
    uint32_t random, secondStream, firstStream;
};
static_assert(sizeof(Rotation2dInstance) == 32);
} // namespace

uint8_t* Create2dRotation(LinearArena* arena, const uint8_t* p, uint32_t bytes, const QuonCreationContext& c)
{
    if (bytes < 24)
        return nullptr;
    Rotation2dInstance m{};
    const float a0 = ParameterFloat(p, 12), a1 = ParameterFloat(p, 16), h = ParameterFloat(p, 20);
    m.lower[0] = -h;
    m.lower[1] = a0;
    m.range[0] = 2.0f * h;
    m.range[1] = a1 - a0;
    m.random = ReadU32(p);
    m.firstStream = ReadU32(p + 4);
    m.secondStream = ReadU32(p + 8);
    if (!GlobalFits(c, m.random, kRandomBytes, 16))
        return nullptr;
    return Place(arena, m, 16);
}

bool Execute2dRotation(uint8_t* instance, QuonModuleContext* context)
{
    const auto& m = *reinterpret_cast<const Rotation2dInstance*>(instance);
    const Range r = NewParticles(context);
    QuonRandom* random = RandomBlock(context, m.random);
    uint8_t* first = Stream(r, m.firstStream, 4);
    uint8_t* second = Stream(r, m.secondStream, 4);
    if (random == nullptr || first == nullptr || second == nullptr)
        return true;
    for (uint32_t i = 0; i < r.count; ++i)
    {
        const float x = random->output[0], y = random->output[1];
        random->Draw();
        StoreFloat(second + 4 * i, x * m.range[0] + m.lower[0]);
        StoreFloat(first + 4 * i, m.lower[1] + y * m.range[1]);
    }
    return true;
}

// ---- Initialise3dRotation ----------------------------------------------------------------------

uint8_t* Create3dRotation(LinearArena* arena, const uint8_t* p, uint32_t bytes, const QuonCreationContext& c)
{
    if (bytes < 20 || !GlobalFits(c, ReadU32(p), kRandomBytes, 16))
        return nullptr;
    return CopyParameters(arena, p, 20, 20, 4);
}

bool Execute3dRotation(uint8_t* instance, QuonModuleContext* context)
{
    const Range r = NewParticles(context);
    QuonRandom* random = RandomBlock(context, Word(instance, 0));
    uint8_t* orientation = Stream(r, Word(instance, 4), 16);
    uint8_t* spin = Stream(r, Word(instance, 8), 16);
    if (random == nullptr || orientation == nullptr || spin == nullptr)
        return true;
    const float omega = LoadFloat(instance + 16) * kInitTwoPi;
    for (uint32_t i = 0; i < r.count; ++i)
    {
        // The turn by nothing about whatever axis the particle has.
        StoreVector(orientation + 16 * i, Vector4{0.0f, 0.0f, 0.0f, 1.0f});
        const float r0 = random->output[0];
        random->Draw();
        const float r1 = random->output[0];
        random->Draw();
        StoreVector(spin + 16 * i, Scale(QuonRandomUnitVector(r0, r1), omega));
    }
    return true;
}

// ---- InitialiseAgeAndLifetime ------------------------------------------------------------------

uint8_t* CreateAgeAndLifetime(LinearArena* arena, const uint8_t* p, uint32_t bytes,
                              const QuonCreationContext& c)
{
    if (bytes < 29 || !GlobalFits(c, ReadU32(p), kRandomBytes, 16) ||
        !GlobalFits(c, ReadU32(p + 4), kSimBytes) || !TableIndexFits(c, ReadU32(p + 8), p[28]))
        return nullptr;
    return CopyParameters(arena, p, 29, 32, 4);
}

bool ExecuteAgeAndLifetime(uint8_t* instance, QuonModuleContext* context)
{
    const Range r = NewParticles(context);
    QuonRandom* random = RandomBlock(context, Word(instance, 0));
    const uint8_t* sim = GlobalValue(context, Word(instance, 4), kSimBytes);
    uint8_t* age = Stream(r, Word(instance, 12), 4);
    uint8_t* inverse = Stream(r, Word(instance, 16), 4);
    if (random == nullptr || sim == nullptr || age == nullptr || inverse == nullptr)
        return true;
    const float f = TableValue(context, Word(instance, 8), instance[28]);
    const float low = LoadFloat(instance + 20) * f, high = LoadFloat(instance + 24) * f;
    const float dt = LoadFloat(sim + kSimDelta);
    for (uint32_t i = 0; i < r.count; ++i)
    {
        float lifetime = low + random->previous[0] * (high - low);
        random->Draw();
        // Not a number, nothing or less: the shortest lifetime.
        if (!(lifetime > kShortestLifetime))
            lifetime = kShortestLifetime;
        StoreFloat(inverse + 4 * i, 1.0f / lifetime);
        const float later = random->output[0];
        random->Draw();
        StoreFloat(age + 4 * i, later * dt);
    }
    return true;
}

// ---- InitialiseAndSubmitLight, InitialiseAndSubmitLightLocalSpace ------------------------------

namespace
{
constexpr uint32_t kLightTemplateBytes = 56;
constexpr uint32_t kLightParameterBytes = 92;
constexpr uint32_t kLightInstanceBytes = 96;
constexpr uint32_t kRenderInterfaceBytes = sizeof(QuonRenderInterface);
// Byte 85 of the instance (padding in the data): the transform is there to read.
constexpr uint32_t kLightTransformChecked = 85;

void SubmitLights(uint8_t* instance, QuonModuleContext* context, bool localSpace)
{
    const Range r = NewParticles(context);
    const uint8_t* render = GlobalValue(context, Word(instance, 56), kRenderInterfaceBytes);
    const uint8_t* bindingValues = GlobalValue(context, Word(instance, 60), kBindingsBytes);
    uint8_t* managerBytes = GlobalValue(context, Word(instance, 64), sizeof(LightManager));
    const uint8_t* position = Stream(r, Word(instance, 68), 16);
    const uint8_t* age = Stream(r, Word(instance, 72), 4);
    const uint8_t* inverse = Stream(r, Word(instance, 76), 4);
    uint8_t* record = Stream(r, Word(instance, 80), sizeof(QuonLight));
    if (render == nullptr || bindingValues == nullptr || managerBytes == nullptr ||
        reinterpret_cast<uintptr_t>(managerBytes) % alignof(LightManager) != 0 || position == nullptr ||
        age == nullptr || inverse == nullptr || record == nullptr)
        return;
    const uint8_t* transform = nullptr;
    if (localSpace)
    {
        if (instance[kLightTransformChecked] == 0 || context->valueArea == nullptr)
            return;
        transform = EffectValue(context, Word(instance, 88));
    }
    auto* manager = reinterpret_cast<LightManager*>(managerBytes);
    const Vector4 viewer = LoadVector(render + offsetof(QuonRenderInterface, camera) + 48);
    Vector4 frustum[8];
    std::memcpy(frustum, render + offsetof(QuonRenderInterface, frustum), sizeof frustum);
    float bindings[QuonBindings::kValues];
    std::memcpy(bindings, bindingValues, sizeof bindings);
    for (uint32_t i = 0; i < r.count; ++i)
    {
        uint8_t* light = record + sizeof(QuonLight) * i;
        std::memcpy(light, instance, kLightTemplateBytes);
        light[kLightTemplateBytes] = instance[84];
        QuonLight copy;
        std::memcpy(static_cast<void*>(&copy), light, sizeof copy);
        Vector4 p = LoadVector(position + 16 * i);
        if (transform != nullptr)
            p = TransformPoint(transform, p);
        manager->Submit(copy, p, LoadFloat(age + 4 * i), LoadFloat(inverse + 4 * i), frustum, viewer,
                        bindings);
    }
}
} // namespace

uint8_t* CreateLight(LinearArena* arena, const uint8_t* p, uint32_t bytes, const QuonCreationContext& c)
{
    if (bytes < kLightParameterBytes || !GlobalFits(c, ReadU32(p + 56), kRenderInterfaceBytes) ||
        !GlobalFits(c, ReadU32(p + 60), kBindingsBytes) ||
        !GlobalFits(c, ReadU32(p + 64), sizeof(LightManager), alignof(LightManager)) ||
        !TableIndexFits(c, ReadU32(p + 60), p[84], kBindingsBytes))
        return nullptr;
    uint8_t* instance = CopyParameters(arena, p, kLightParameterBytes, kLightInstanceBytes, 16);
    if (instance != nullptr)
        instance[kLightTransformChecked] = EffectFits(c, ReadU32(p + 88), kMatrixBytes) ? 1 : 0;
    return instance;
}

bool ExecuteLight(uint8_t* instance, QuonModuleContext* context)
{
    SubmitLights(instance, context, false);
    return true;
}

bool ExecuteLightLocalSpace(uint8_t* instance, QuonModuleContext* context)
{
    SubmitLights(instance, context, true);
    return true;
}

// ---- InitialiseBakedLighting, InitialiseColourBasedOnIntensity, InitialiseIntensity ------------

namespace
{
// The value whose four floats at byte 32 are the baked colour.
constexpr uint32_t kBakedColourAt = 32;
} // namespace

uint8_t* CreateBakedLighting(LinearArena* arena, const uint8_t* p, uint32_t bytes,
                             const QuonCreationContext& c)
{
    if (bytes < 8 || !EffectFits(c, ReadU32(p), kBakedColourAt + 16))
        return nullptr;
    return CopyParameters(arena, p, 8, 8, 4);
}

bool ExecuteBakedLighting(uint8_t* instance, QuonModuleContext* context)
{
    const Range r = NewParticles(context);
    uint8_t* colour = Stream(r, Word(instance, 4), 16);
    if (colour == nullptr || context->valueArea == nullptr)
        return true;
    const Vector4 baked = LoadVector(EffectValue(context, Word(instance, 0)) + kBakedColourAt);
    for (uint32_t i = 0; i < r.count; ++i)
        StoreVector(colour + 16 * i, baked);
    return true;
}

uint8_t* CreateColourBasedOnIntensity(LinearArena* arena, const uint8_t* p, uint32_t bytes,
                                      const QuonCreationContext&)
{
    return bytes < 4 ? nullptr : CopyParameters(arena, p, 4, 4, 4);
}

bool ExecuteColourBasedOnIntensity(uint8_t* instance, QuonModuleContext* context)
{
    const Range r = NewParticles(context);
    uint8_t* value = Stream(r, Word(instance, 0), 4);
    if (value != nullptr)
        for (uint32_t i = 0; i < r.count; ++i)
            StoreFloat(value + 4 * i, 1.0f);
    return true;
}

uint8_t* CreateIntensity(LinearArena* arena, const uint8_t* p, uint32_t bytes, const QuonCreationContext& c)
{
    if (bytes < 8 || !EffectFits(c, ReadU32(p), 4))
        return nullptr;
    return CopyParameters(arena, p, 8, 8, 4);
}

bool ExecuteIntensity(uint8_t* instance, QuonModuleContext* context)
{
    const Range r = NewParticles(context);
    uint8_t* intensity = Stream(r, Word(instance, 4), 4);
    if (intensity == nullptr || context->valueArea == nullptr)
        return true;
    const float value = LoadFloat(EffectValue(context, Word(instance, 0)));
    for (uint32_t i = 0; i < r.count; ++i)
        StoreFloat(intensity + 4 * i, value);
    return true;
}

// ---- InitialiseCollisionRadius -----------------------------------------------------------------

uint8_t* CreateCollisionRadius(LinearArena* arena, const uint8_t* p, uint32_t bytes,
                               const QuonCreationContext&)
{
    return bytes < 20 ? nullptr : CopyParameters(arena, p, 20, 20, 4);
}

bool ExecuteCollisionRadius(uint8_t* instance, QuonModuleContext* context)
{
    const Range r = NewParticles(context);
    uint8_t* radius = Stream(r, Word(instance, 0), 4);
    if (radius == nullptr)
        return true;
    const uint8_t* table = instance + 4;
    for (uint32_t k = 0; k < r.count; ++k)
        StoreFloat(radius + 4 * k,
                   float(table[(context->serial + k) % 16]) * kCollisionRadiusStep + kCollisionRadiusBase);
    return true;
}

// ---- InitialiseRadius --------------------------------------------------------------------------

uint8_t* CreateRadius(LinearArena* arena, const uint8_t* p, uint32_t bytes, const QuonCreationContext& c)
{
    if (bytes < 21 || !TableIndexFits(c, ReadU32(p), p[20]) ||
        !GlobalFits(c, ReadU32(p + 4), kRandomBytes, 16))
        return nullptr;
    return CopyParameters(arena, p, 21, 24, 4);
}

bool ExecuteRadius(uint8_t* instance, QuonModuleContext* context)
{
    const Range r = NewParticles(context);
    QuonRandom* random = RandomBlock(context, Word(instance, 4));
    uint8_t* radius = Stream(r, Word(instance, 8), 4);
    if (random == nullptr || radius == nullptr)
        return true;
    const float f = TableValue(context, Word(instance, 0), instance[20]);
    const float low = LoadFloat(instance + 12) * f, high = LoadFloat(instance + 16) * f;
    for (uint32_t i = 0; i < r.count; ++i)
    {
        StoreFloat(radius + 4 * i, low + random->output[0] * (high - low));
        random->Draw();
    }
    return true;
}

// ---- InitialisePosOffset -----------------------------------------------------------------------

uint8_t* CreatePosOffset(LinearArena* arena, const uint8_t* p, uint32_t bytes, const QuonCreationContext& c)
{
    const uint32_t table = bytes >= 52 ? ReadU32(p + 36) : kQuonNoSlot;
    if (bytes < 52 || !TableIndexFits(c, table, p[32]) || !TableIndexFits(c, table, p[33]) ||
        !TableIndexFits(c, table, p[34]))
        return nullptr;
    return CopyParameters(arena, p, 52, 64, 16);
}

bool ExecutePosOffset(uint8_t* instance, QuonModuleContext* context)
{
    const Range r = NewParticles(context);
    uint8_t* position = Stream(r, Word(instance, 40), 16);
    const uint8_t* velocity = Stream(r, Word(instance, 44), 16);
    const uint8_t* age = Stream(r, Word(instance, 48), 4);
    if (position == nullptr || velocity == nullptr || age == nullptr)
        return true;
    const uint32_t table = Word(instance, 36);
    const float tx = TableValue(context, table, instance[32]);
    const float ty = TableValue(context, table, instance[33]);
    const float tz = TableValue(context, table, instance[34]);
    const Vector4 b = LoadVector(instance), s = LoadVector(instance + 16);
    // The fourth lane takes the first element again.
    const Vector4 offset{b.x + s.x * tx, b.y + s.y * ty, b.z + s.z * tz, b.w + s.w * tx};
    for (uint32_t i = 0; i < r.count; ++i)
    {
        const Vector4 p = Add(LoadVector(position + 16 * i), offset);
        StoreVector(position + 16 * i, Add(p, Scale(LoadVector(velocity + 16 * i), LoadFloat(age + 4 * i))));
    }
    return true;
}

// ---- InitialisePosVelToWorldSpace --------------------------------------------------------------

uint8_t* CreatePosVelToWorldSpace(LinearArena* arena, const uint8_t* p, uint32_t bytes,
                                  const QuonCreationContext& c)
{
    if (bytes < 20 || !EffectFits(c, ReadU32(p), kMatrixBytes) ||
        !EffectFits(c, ReadU32(p + 4), kVectorBytes))
        return nullptr;
    return CopyParameters(arena, p, 20, 20, 4);
}

bool ExecutePosVelToWorldSpace(uint8_t* instance, QuonModuleContext* context)
{
    const Range r = NewParticles(context);
    const uint8_t* age = Stream(r, Word(instance, 8), 4);
    uint8_t* position = Stream(r, Word(instance, 12), 16);
    uint8_t* velocity = Stream(r, Word(instance, 16), 16);
    if (age == nullptr || position == nullptr || velocity == nullptr || context->valueArea == nullptr)
        return true;
    const uint8_t* m = EffectValue(context, Word(instance, 0));
    const Vector4 inherited = LoadVector(EffectValue(context, Word(instance, 4)));
    for (uint32_t i = 0; i < r.count; ++i)
    {
        const Vector4 v = TransformDirection(m, LoadVector(velocity + 16 * i));
        const Vector4 p = TransformPoint(m, LoadVector(position + 16 * i));
        StoreVector(velocity + 16 * i, v);
        StoreVector(position + 16 * i, Add(p, Scale(Sub(v, inherited), LoadFloat(age + 4 * i))));
    }
    return true;
}

// ---- InitialisePosVelToWorldSpaceWithLocalTransform --------------------------------------------

uint8_t* CreatePosVelToWorldSpaceWithLocalTransform(LinearArena* arena, const uint8_t* p, uint32_t bytes,
                                                    const QuonCreationContext& c)
{
    const uint32_t table = bytes >= 76 ? ReadU32(p + 52) : kQuonNoSlot;
    if (bytes < 76 || !TableIndexFits(c, table, p[48]) || !TableIndexFits(c, table, p[49]) ||
        !TableIndexFits(c, table, p[50]) || !EffectFits(c, ReadU32(p + 56), kMatrixBytes) ||
        !EffectFits(c, ReadU32(p + 60), kVectorBytes))
        return nullptr;
    return CopyParameters(arena, p, 76, 80, 16);
}

bool ExecutePosVelToWorldSpaceWithLocalTransform(uint8_t* instance, QuonModuleContext* context)
{
    const Range r = NewParticles(context);
    const uint8_t* age = Stream(r, Word(instance, 64), 4);
    uint8_t* position = Stream(r, Word(instance, 68), 16);
    uint8_t* velocity = Stream(r, Word(instance, 72), 16);
    if (age == nullptr || position == nullptr || velocity == nullptr || context->valueArea == nullptr)
        return true;
    const uint8_t* m = EffectValue(context, Word(instance, 56));
    const Vector4 inherited = LoadVector(EffectValue(context, Word(instance, 60)));
    // The local rotation from the quaternion scaled by sqrt(2): each doubled product is one
    // multiply, each diagonal two halves.
    const Vector4 q = Scale(LoadVector(instance), 1.41421356f);
    const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z, wx = q.w * q.x, wy = q.w * q.y,
                wz = q.w * q.z;
    const Vector4 local[3] = {{(0.5f - yy) + (0.5f - zz), xy + wz, xz - wy, 0.0f},
                              {xy - wz, (0.5f - xx) + (0.5f - zz), yz + wx, 0.0f},
                              {xz + wy, yz - wx, (0.5f - xx) + (0.5f - yy), 0.0f}};
    Vector4 axes[3];
    for (int k = 0; k < 3; ++k)
        axes[k] = TransformDirection(m, local[k]);
    const uint32_t table = Word(instance, 52);
    const Vector4 t0 = LoadVector(instance + 16), ts = LoadVector(instance + 32);
    const Vector4 t{t0.x + ts.x * TableValue(context, table, instance[48]),
                    t0.y + ts.y * TableValue(context, table, instance[49]),
                    t0.z + ts.z * TableValue(context, table, instance[50]), 0.0f};
    const Vector4 origin = TransformPoint(m, t);
    for (uint32_t i = 0; i < r.count; ++i)
    {
        const Vector4 v0 = LoadVector(velocity + 16 * i), p0 = LoadVector(position + 16 * i);
        const Vector4 v = Add(Add(Scale(axes[0], v0.x), Scale(axes[1], v0.y)), Scale(axes[2], v0.z));
        const Vector4 p =
            Add(Add(Add(Scale(axes[0], p0.x), Scale(axes[1], p0.y)), Scale(axes[2], p0.z)), origin);
        StoreVector(velocity + 16 * i, v);
        StoreVector(position + 16 * i, Add(p, Scale(Sub(v, inherited), LoadFloat(age + 4 * i))));
    }
    return true;
}

// ---- InitialiseVelocityInheritance -------------------------------------------------------------

uint8_t* CreateVelocityInheritance(LinearArena* arena, const uint8_t* p, uint32_t bytes,
                                   const QuonCreationContext& c)
{
    if (bytes < 40 || !EffectFits(c, ReadU32(p), kVectorBytes) ||
        !TableIndexFits(c, ReadU32(p + 4), ReadU32(p + 24)) ||
        !GlobalFits(c, ReadU32(p + 8), kRandomBytes, 16))
        return nullptr;
    uint8_t* instance = CopyParameters(arena, p, 40, 40, 4);
    // The last field keeps the width of the range.
    if (instance != nullptr)
        StoreFloat(instance + 36, ParameterFloat(p, 36) - ParameterFloat(p, 32));
    return instance;
}

bool ExecuteVelocityInheritance(uint8_t* instance, QuonModuleContext* context)
{
    const Range r = NewParticles(context);
    QuonRandom* random = RandomBlock(context, Word(instance, 8));
    const uint8_t* age = Stream(r, Word(instance, 12), 4);
    uint8_t* position = Stream(r, Word(instance, 16), 16);
    uint8_t* velocity = Stream(r, Word(instance, 20), 16);
    if (random == nullptr || age == nullptr || position == nullptr || velocity == nullptr ||
        context->valueArea == nullptr)
        return true;
    const Vector4 inherited = LoadVector(EffectValue(context, Word(instance, 0)));
    const float f = TableValue(context, Word(instance, 4), Word(instance, 24));
    const float low = LoadFloat(instance + 32), width = LoadFloat(instance + 36);
    for (uint32_t i = 0; i < r.count; ++i)
    {
        const float rnd = random->output[0];
        random->Draw();
        const float k = low * f + rnd * width * f;
        const Vector4 d = Scale(inherited, k);
        StoreVector(velocity + 16 * i, Add(LoadVector(velocity + 16 * i), d));
        StoreVector(position + 16 * i, Add(LoadVector(position + 16 * i), Scale(d, LoadFloat(age + 4 * i))));
    }
    return true;
}
} // namespace QuonInitialisers
