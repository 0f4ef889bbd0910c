#include "world/controllers/world_effect_controllers.h"

#include <cmath>
#include <cstring>
#include <new>

#include "core/math/quaternion.h"
#include "core/math/rotation_utilities.h"
#include "effects/effect_emitter_table.h"
#include "gamelogic/weapon_data.h"
#include "racecar/car_controller_maths.h"
#include "racecar/race_car_module.h"
#include "racecar/vehicle_controller_services.h"
#include "render/device/render_maths.h"
#include "resource/ai_data.h"
#include "resource/zone_resources.h"

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;
using namespace CarControllerMaths;

namespace
{
uint32_t g_blinkingState = 1;

// The effect named by two id words.
DovResource::THandle EffectOfWords(const uint8_t* at)
{
    DovResource::THandle h;
    h.entry.SetRaw(DataWord(at, 0));
    h.offset = DataWord(at, 4);
    return h;
}

Vector4 Unit(const Vector4& v)
{
    const float n = std::sqrt(Dot3(v, v));
    return n > 0.0f ? Vector4{v.x / n, v.y / n, v.z / n, 0.0f} : Vector4{0.0f, 0.0f, 0.0f, 0.0f};
}

// The inverse of the rotation rows (cofactors over the determinant) with the position undone.
Matrix44 InverseOf(const Matrix44& m)
{
    Matrix44 out;
    InvertMatrix(out, m);
    return out;
}

// The blink's phase is in an even half-period (lit); a phase run off to infinity is dark.
bool IsEvenPhase(float phase)
{
    const double whole = std::floor(double(phase));
    return std::isfinite(whole) && std::fmod(whole, 2.0) == 0.0;
}

Matrix44 Placement(const KeyedPlacement& p)
{
    return LocatorMatrix(ReadVector(p.rotation), ReadVector(p.position));
}
} // namespace

// --- Shared ---------------------------------------------------------------------------------------

Matrix44 WorldEffectController::ObjectMatrix() const
{
    Matrix44 m = owner->GetTransform();
    for (int r = 0; r < 3; ++r)
        m.rows[r].w = 0.0f;
    m.rows[3].w = 1.0f;
    return m;
}

const KeyedRecord* WorldEffectController::FindLocators(uint32_t key, uint32_t* count) const
{
    *count = 0;
    const KeyedRecordList* list = owner->GetKeyedRecords();
    if (list == nullptr)
        return nullptr;
    const uint64_t begin = owner->definition.entry->data[MAIN];
    const uint64_t end = begin + owner->definition.entry->size[MAIN];
    // Every array the list names lies whole and aligned in the object's data before it is read.
    const uint64_t records = list->records.Raw();
    if (records == 0 || list->count == 0 || records < begin || records % alignof(KeyedRecord) != 0 ||
        records + uint64_t(list->count) * sizeof(KeyedRecord) > end)
        return nullptr;
    const uint64_t keys = list->keys.Raw();
    if (keys != 0 && (keys < begin || keys % 4 != 0 || keys + uint64_t(list->count) * 4 > end))
        return nullptr;
    const KeyedRecord* record = list->Find(key);
    if (record == nullptr)
        return nullptr;
    const uint64_t placements = record->placements.Raw();
    if (placements == 0 || placements < begin || placements % alignof(KeyedPlacement) != 0 ||
        placements + uint64_t(record->itemCount) * sizeof(KeyedPlacement) > end)
        return nullptr;
    *count = record->itemCount;
    return record;
}

void WorldEffectController::ReleaseLightsAndChildren()
{
    if (lightRegistered != 0)
        owner->RemoveLightSource(this);
    if (attached != 0 && context != nullptr && context->lightPool != nullptr)
        owner->DetachChild(this, *context->lightPool, context->GetSceneInbox());
    lightRegistered = 0;
    attached = 0;
}

bool WorldEffectController::AttachToObject()
{
    if (context == nullptr || context->lightPool == nullptr || owner->FindChild(this) >= 0)
        return false;
    return owner->AttachChild(this, *context->lightPool);
}

void WorldEffectController::OnContact(const Vector4* point, uint32_t dataA, uint32_t dataB,
                                      const Vector4* contact, uint16_t otherEntityId)
{
    (void)dataA;
    (void)dataB;
    (void)contact;
    const int32_t slot = owner->FindComponent(this);
    const bool isActive = slot >= 0 && (owner->activeComponents >> slot & 1u) != 0;
    if (contactStart == 0)
    {
        if (contactStop != 0)
        {
            // Through the object, so it stops updating too.
            if (isActive)
                owner->DeactivateComponent(uint32_t(slot));
            else
                Stop();
            contactStop = 0;
        }
        return;
    }
    if (slot >= 0 && !isActive)
        owner->ActivateComponent(uint32_t(slot));
    else
        Start();
    contactStart = 0;
    const uint8_t* instance = instanceRef.GetInstance(kImpactEffectAt + 8);
    if (instance == nullptr || point == nullptr)
        return;
    if (DataWord(instance, kImpactEffectAt) == 0 && DataWord(instance, kImpactEffectAt + 4) == 0)
        return;
    RaceCarRecord* car = context != nullptr ? context->FindActiveRaceCar(otherEntityId) : nullptr;
    EffectEmitterTable* table = context != nullptr ? context->GetEmitters() : nullptr;
    if (car == nullptr || table == nullptr)
        return;
    const Vector4 p = {point->x, point->y + kContactLift, point->z, 1.0f};
    const Vector4 carVelocity = *car->GetVelocity();
    Vector4 d;
    ko::math::vpu::Vector3SafeNormalise(d, carVelocity, car->GetWorldMatrix()->rows[2]);
    d.w = 0.0f;
    const Vector4 s = Unit(Cross(Vector4{0.0f, 1.0f, 0.0f, 0.0f}, d));
    const Vector4 u = Cross(d, s);
    const Matrix44 placed = {{s, u, d, p}};
    context->SetEmittersBusy(true);
    if (!table->IsEmitting(contactEmitter))
        table->Create(&contactEmitter, placed, carVelocity, EffectOfWords(instance + kImpactEffectAt), 0);
    context->SetEmittersBusy(false);
    // Kept in the object's frame, so the effect rides on the object as it moves.
    contactOffset = Multiply(placed, InverseOf(ObjectMatrix()));
}

// --- Blinking -------------------------------------------------------------------------------------

void BlinkingEffectController::ResetClassState()
{
    g_blinkingState = 1;
}

uint32_t BlinkingEffectController::GetListCount(uint32_t listAt, uint32_t countAt) const
{
    const uint8_t* instance = instanceRef.GetInstance(kInstanceBytes);
    if (instance == nullptr)
        return 0;
    const uint64_t begin = instanceRef.instance.entry->data[MAIN];
    const uint64_t end = begin + instanceRef.instance.entry->size[MAIN];
    const uint64_t list = DataWord(instance, listAt);
    if (list < begin || list >= end)
        return 0;
    // No more entries than the block has room for, however large the count in the data.
    const uint64_t room = (end - list) / 4;
    const uint32_t count = DataWord(instance, countAt);
    return count < room ? count : uint32_t(room);
}

const uint8_t* BlinkingEffectController::GetListEntry(uint32_t listAt, uint32_t countAt, uint32_t i,
                                                      uint32_t bytes) const
{
    const uint8_t* instance = instanceRef.GetInstance(kInstanceBytes);
    if (instance == nullptr || i >= GetListCount(listAt, countAt))
        return nullptr;
    const uint64_t begin = instanceRef.instance.entry->data[MAIN];
    const uint64_t end = begin + instanceRef.instance.entry->size[MAIN];
    const uint64_t list = DataWord(instance, listAt);
    const uint64_t at = DataWord(reinterpret_cast<const uint8_t*>(uintptr_t(list)), i * 4);
    if (at < begin || at + bytes > end)
        return nullptr;
    return reinterpret_cast<const uint8_t*>(uintptr_t(at));
}

template <class Visit>
uint32_t BlinkingEffectController::WalkLocators(uint32_t listAt, uint32_t countAt, uint32_t bytes,
                                                uint32_t keyAt, Visit visit) const
{
    uint32_t visited = 0;
    const uint32_t count = GetListCount(listAt, countAt);
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint8_t* entry = GetListEntry(listAt, countAt, i, bytes);
        uint32_t n = 0;
        const KeyedRecord* locators = entry != nullptr ? FindLocators(DataWord(entry, keyAt), &n) : nullptr;
        for (uint32_t j = 0; j < n; ++j)
            if (!visit(entry, locators->placements.Get()[j], visited++))
                return visited;
    }
    return visited;
}

BlinkingEffectController* BlinkingEffectController::Create(MemoryHeap& heap, const ControllerInstanceRef& ref,
                                                           WorldEntity* object,
                                                           const WorldControllerContext* context)
{
    const uint8_t* instance = ref.GetInstance(kInstanceBytes);
    if (instance == nullptr)
        return nullptr;
    // A probe over the same data counts the emitters before the room for their handles is
    // taken: a u8 sum of data counts, held at 255 so the handles never run past their array.
    BlinkingEffectController probe(ref, object, context);
    probe.instanceRef = ref;
    const uint32_t emitters = probe.WalkLocators(kEffectsAt, kEffectCountAt, kEffectBytes, kEffectKeyAt,
                                                 [](const uint8_t*, const KeyedPlacement&, uint32_t k)
                                                 { return k + 1 < kMaxEmitters; });
    const uint32_t lights = probe.WalkLocators(kLightsAt, kLightCountAt, kDefinitionBytes, kDefinitionKeyAt,
                                               [](const uint8_t*, const KeyedPlacement&, uint32_t k)
                                               { return k + 1 < kMaxLights; });
    void* memory = heap.Allocate(uint32_t(sizeof(BlinkingEffectController) + emitters * sizeof(uint32_t)),
                                 ControllerTypeRegistry::kControllerAlignment);
    if (memory == nullptr)
        return nullptr;
    auto* c = new (memory) BlinkingEffectController(ref, object, context);
    c->instanceRef = ref;
    c->emitterCount = uint8_t(emitters);
    c->lightCount = lights;
    for (uint32_t i = 0; i < emitters; ++i)
        c->Emitters()[i] = kNoEmitter;
    // One class-wide state stepped per lamp with the object's id below it: lamps side by side
    // blink out of step.
    g_blinkingState = g_blinkingState * kClassMultiplier + kClassIncrement;
    c->ring.Seed((uint64_t(g_blinkingState) << 32) | uint64_t(object->id));
    c->radius = DataFloat(instance, kRadiusAt);
    c->spawnPassed = uint8_t(DataFloat(instance, kProbabilityAt) > c->ring.NextUnitFloat());
    c->startFlag = uint8_t(c->spawnPassed != 0 && (instance[kAlwaysStartAt] != 0 || c->radius > 0.0f));
    const float period = DataFloat(instance, kHalfPeriodAt);
    if (period > 0.0f)
    {
        const float u = c->ring.NextUnitFloat();
        c->blinkRate = (0.9f + 0.20000005f * u) / period;
        c->blinkPhase = 2.0f * c->ring.NextUnitFloat();
    }
    c->startHour = instance[kStartHourAt];
    c->endHour = instance[kEndHourAt];
    c->contactStart = instance[kStartOnContactAt];
    c->contactStop = instance[kStopOnContactAt];
    return c;
}

bool BlinkingEffectController::IsInWindow() const
{
    return IsHourInWindow(context != nullptr ? context->GetTimeOfDay() : 0.0f, startHour, endHour);
}

bool BlinkingEffectController::LightsOn() const
{
    const uint8_t* instance = instanceRef.GetInstance(kInstanceBytes);
    if (instance == nullptr || DataWord(instance, kLightCountAt) == 0)
        return false;
    const bool night = instance[kLightsNightOnlyAt] == 0 || (context != nullptr && context->AreLightsOn());
    return night && IsEvenPhase(blinkPhase);
}

bool BlinkingEffectController::AttachmentsOn() const
{
    const uint8_t* instance = instanceRef.GetInstance(kInstanceBytes);
    if (instance == nullptr || DataWord(instance, kAttachmentCountAt) == 0)
        return false;
    const bool night =
        instance[kAttachmentsNightOnlyAt] == 0 || (context != nullptr && context->AreLightsOn());
    return night && IsEvenPhase(blinkPhase);
}

void BlinkingEffectController::CreateEmitters()
{
    EffectEmitterTable* table = context != nullptr ? context->GetEmitters() : nullptr;
    const uint8_t* instance = instanceRef.GetInstance(kInstanceBytes);
    if (table == nullptr || instance == nullptr)
        return;
    if (emitterCount == 0)
        return;
    const Matrix44 object = ObjectMatrix();
    context->SetEmittersBusy(true);
    WalkLocators(kEffectsAt, kEffectCountAt, kEffectBytes, kEffectKeyAt,
                 [&](const uint8_t* effect, const KeyedPlacement& place, uint32_t k)
                 {
                     uint32_t& handle = Emitters()[k];
                     if (!table->IsEmitting(handle))
                         table->Create(&handle, Multiply(Placement(place), object), owner->velocity,
                                       EffectOfWords(effect + kEffectIdsAt), 0);
                     return k + 1 < emitterCount;
                 });
    context->SetEmittersBusy(false);
}

void BlinkingEffectController::SwitchEmittersOff()
{
    EffectEmitterTable* table = context != nullptr ? context->GetEmitters() : nullptr;
    if (table == nullptr)
        return;
    context->SetEmittersBusy(true);
    for (uint32_t k = 0; k < emitterCount; ++k)
        VehicleControllers::SetSpawning(*table, Emitters()[k], false);
    VehicleControllers::SetSpawning(*table, contactEmitter, false);
    context->SetEmittersBusy(false);
}

void BlinkingEffectController::UpdateEmitters()
{
    EffectEmitterTable* table = context != nullptr ? context->GetEmitters() : nullptr;
    const uint8_t* instance = instanceRef.GetInstance(kInstanceBytes);
    if (table == nullptr || instance == nullptr)
        return;
    const Matrix44 object = ObjectMatrix();
    context->SetEmittersBusy(true);
    if (EffectEmitterRecord* r =
            table->IsEmitting(contactEmitter) ? table->GetRecord(contactEmitter) : nullptr)
    {
        r->body.moving.transform = Multiply(contactOffset, object);
        r->body.moving.velocity = owner->velocity;
    }
    if (active == 0)
    {
        context->SetEmittersBusy(false);
        return;
    }
    // The road line under the object: from its nearest road node to the linked node best
    // along the way; without one the emitters keep the heights of their locators.
    bool road = false;
    Vector4 a = {}, b = {};
    float inverseLength = 0.0f;
    const AIData* ai = context->aiData;
    if (instance[kRoadAlignedAt] != 0 && ai != nullptr)
    {
        const Vector4 o = object.rows[3];
        const uint16_t nearest = ai->FindNearestNode(nullptr, o.x, o.y, o.z, nullptr, false, false, nullptr);
        const AIRoadNode* n = nearest != AINoNode ? ai->Node(nearest) : nullptr;
        if (n != nullptr)
        {
            const Vector4 np = {n->x, n->y, n->z, 0.0f};
            const Vector4 no = np - o;
            const float limit = Dot3(no, no);
            float best = limit;
            const AIRoadNode* m = nullptr;
            for (int32_t l = 0; l < n->linkCount && l < 4; ++l)
            {
                const AIRoadNode* linked = n->links[l] >= 0 ? ai->Node(uint16_t(n->links[l])) : nullptr;
                if (linked == nullptr)
                    continue;
                const float along = Dot3(Vector4{linked->x, linked->y, linked->z, 0.0f} - o, no);
                if (along < best)
                {
                    best = along;
                    m = linked;
                }
            }
            if (m != nullptr)
            {
                a = np;
                b = {m->x, m->y, m->z, 0.0f};
                const Vector4 ab = b - a;
                const float lengthSquared = Dot3(ab, ab);
                if (lengthSquared > 0.0f)
                {
                    inverseLength = 1.0f / lengthSquared;
                    road = true;
                }
            }
        }
    }
    if (emitterCount != 0)
        WalkLocators(kEffectsAt, kEffectCountAt, kEffectBytes, kEffectKeyAt,
                     [&](const uint8_t*, const KeyedPlacement& place, uint32_t k)
                     {
                         Matrix44 placed = Multiply(Placement(place), object);
                         if (road)
                         {
                             // Along the line, not clamped to its ends.
                             const Vector4 ab = b - a;
                             const float t = Dot3(placed.rows[3] - a, ab) * inverseLength;
                             placed.rows[3].y = a.y + t * ab.y;
                         }
                         const uint32_t handle = Emitters()[k];
                         if (EffectEmitterRecord* r =
                                 table->IsEmitting(handle) ? table->GetRecord(handle) : nullptr)
                         {
                             r->body.moving.transform = placed;
                             r->body.moving.velocity = owner->velocity;
                         }
                         return k + 1 < emitterCount;
                     });
    context->SetEmittersBusy(false);
}

void BlinkingEffectController::Start()
{
    if (emitterCount != 0 && spawnPassed != 0 && radius == 0.0f)
    {
        CreateEmitters();
        active = 1;
    }
    accumulator = 0.0f;
}

bool BlinkingEffectController::Stop()
{
    ReleaseLightsAndChildren();
    SwitchEmittersOff();
    active = 0;
    return false;
}

bool BlinkingEffectController::Update(float dt)
{
    accumulator += dt;
    if (context == nullptr || !context->IsClockPaused())
        return false;
    const float step = accumulator;
    accumulator = 0.0f;
    blinkPhase += blinkRate * step;
    const bool inWindow = IsInWindow();
    if (LightsOn() && inWindow)
    {
        if (lightRegistered == 0)
            lightRegistered = uint8_t(owner->AddLightSource(this));
    }
    else if (lightRegistered != 0)
    {
        owner->RemoveLightSource(this);
        lightRegistered = 0;
    }
    if (AttachmentsOn() && inWindow)
    {
        if (attached == 0)
            attached = uint8_t(AttachToObject());
    }
    else if (attached != 0)
    {
        if (context->lightPool != nullptr)
            owner->DetachChild(this, *context->lightPool, context->GetSceneInbox());
        attached = 0;
    }
    if (radius > 0.0f && emitterCount != 0)
    {
        Vector4 camera;
        float d = INFINITY;
        if (context->GetCameraPosition(camera))
        {
            const Vector4 offset = ObjectMatrix().rows[3] - camera;
            d = std::sqrt(Dot3(offset, offset));
        }
        if (active == 0 && d < radius && inWindow)
        {
            CreateEmitters();
            active = 1;
        }
        else if (active != 0 && (!(d < radius) || !inWindow))
        {
            SwitchEmittersOff();
            active = 0;
        }
    }
    UpdateEmitters();
    return false;
}

uint32_t BlinkingEffectController::GetLightSources(WorldLocator* transforms,
                                                   DovResource::THandle* definitions, uint32_t capacity)
{
    if (capacity == 0)
        return 0;
    return WalkLocators(kLightsAt, kLightCountAt, kDefinitionBytes, kDefinitionKeyAt,
                        [&](const uint8_t* light, const KeyedPlacement& place, uint32_t k)
                        {
                            transforms[k] = {ReadVector(place.rotation), ReadVector(place.position)};
                            definitions[k] = DataHandle(light);
                            return k + 1 < capacity;
                        });
}

uint32_t BlinkingEffectController::GetLightParts(WorldLightPart* parts, uint32_t capacity)
{
    if (capacity == 0)
        return 0;
    return WalkLocators(kAttachmentsAt, kAttachmentCountAt, kDefinitionBytes, kDefinitionKeyAt,
                        [&](const uint8_t* attachment, const KeyedPlacement& place, uint32_t k)
                        {
                            parts[k].rotation = ReadVector(place.rotation);
                            parts[k].position = ReadVector(place.position);
                            parts[k].definition = DataHandle(attachment);
                            return k + 1 < capacity;
                        });
}

void BlinkingEffectController::SetLightPart(uint32_t k, LightInstance* light)
{
    (void)k;
    (void)light;
}

// --- Target tracking ------------------------------------------------------------------------------

TargetTrackingEffectController* TargetTrackingEffectController::Create(MemoryHeap& heap,
                                                                       const ControllerInstanceRef& ref,
                                                                       WorldEntity* object,
                                                                       const WorldControllerContext* context)
{
    if (ref.GetInstance(kInstanceBytes) == nullptr)
        return nullptr;
    void* memory = AllocateWorldController<TargetTrackingEffectController>(heap);
    if (memory == nullptr)
        return nullptr;
    auto* c = new (memory) TargetTrackingEffectController(ref, object, context);
    c->instanceRef = ref;
    // It starts on its object's trigger.
    c->startFlag = 1;
    return c;
}

WorldLocator TargetTrackingEffectController::GetLocator() const
{
    const uint8_t* instance = instanceRef.GetInstance(kInstanceBytes);
    uint32_t n = 0;
    const KeyedRecord* locators =
        instance != nullptr ? FindLocators(DataWord(instance, kLocatorKeyAt), &n) : nullptr;
    if (locators == nullptr || n == 0)
        return WorldLocator{{0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f}};
    const KeyedPlacement& p = locators->placements.Get()[0];
    return WorldLocator{ReadVector(p.rotation), ReadVector(p.position)};
}

void TargetTrackingEffectController::EndTracking()
{
    ReleaseLightsAndChildren();
    child = nullptr;
    EffectEmitterTable* table = context != nullptr ? context->GetEmitters() : nullptr;
    if (table != nullptr && table->IsEmitting(trackingEmitter))
    {
        context->SetEmittersBusy(true);
        table->Stop(trackingEmitter);
        context->SetEmittersBusy(false);
    }
    trackingEmitter = kNoEmitter;
}

void TargetTrackingEffectController::Start()
{
    accumulator = 0.0f;
}

bool TargetTrackingEffectController::Stop()
{
    EndTracking();
    return false;
}

bool TargetTrackingEffectController::Update(float dt)
{
    accumulator += dt;
    if (context == nullptr || !context->IsClockPaused())
        return false;
    accumulator = 0.0f;
    const WeaponData* weapon = context->FindWeaponDataById(uint16_t(owner->id));
    if (weapon == nullptr || weapon->active == 0)
    {
        EndTracking();
        return true;
    }
    const Matrix44 object = ObjectMatrix();
    const WorldLocator locator = GetLocator();
    Vector4 l = RowTimes(Vector4{locator.position.x, locator.position.y, locator.position.z, 1.0f}, object);
    l.w = 1.0f;
    Vector4 d = Unit(weapon->position - l);
    // The beam always points down: a steeper beam keeps its heading and drops to the highest
    // slope. (Clamping y and normalising again would lift y back above the limit.)
    if (!(d.y <= kHighestBeam))
    {
        const float h = std::sqrt(d.x * d.x + d.z * d.z);
        const float keep = std::sqrt(1.0f - kHighestBeam * kHighestBeam);
        d = h > 0.0f ? Vector4{d.x * keep / h, kHighestBeam, d.z * keep / h, 0.0f}
                     : Vector4{keep, kHighestBeam, 0.0f, 0.0f};
    }
    const Vector4 a = Unit(Cross(d, Vector4{1.0f, 0.0f, 0.0f, 0.0f}));
    const Vector4 b = Cross(a, d);
    // The frame and the locator in the object's own frame.
    Matrix44 rotation = object;
    rotation.rows[3] = {0.0f, 0.0f, 0.0f, 1.0f};
    const Matrix44 inverse = InverseOf(rotation);
    Matrix44 local;
    local.rows[0] = RowTimes(b, inverse);
    local.rows[1] = RowTimes(a, inverse);
    local.rows[2] = RowTimes(d, inverse);
    const Vector4 offset = l - object.rows[3];
    local.rows[3] = RowTimes(Vector4{offset.x, offset.y, offset.z, 0.0f}, inverse);
    for (int r = 0; r < 3; ++r)
        local.rows[r].w = 0.0f;
    local.rows[3].w = 1.0f;
    KoMathVPU::QuatFromRotationRows(orientation, local, Vector4{0.0f, 0.0f, 0.0f, 0.0f});
    if (lightRegistered == 0)
        lightRegistered = uint8_t(owner->AddLightSource(this));
    if (attached == 0)
        attached = uint8_t(AttachToObject());
    if (child != nullptr)
        owner->PlaceChildLight(child, local);
    EffectEmitterTable* table = context->GetEmitters();
    if (table == nullptr)
        return true;
    const uint8_t* instance = instanceRef.GetInstance(kInstanceBytes);
    // The effects place an aimed emitter's start through its entity's matrix when they draw it,
    // so the emitter takes the locator in the object's frame (given in the world, the start would
    // be moved by the object's place a second time).
    const Vector4 start = local.rows[3];
    context->SetEmittersBusy(true);
    if (context->AreLightsOn())
    {
        if (EffectEmitterRecord* r =
                table->IsEmitting(trackingEmitter) ? table->GetRecord(trackingEmitter) : nullptr)
        {
            r->body.cone.localPosition = start;
            r->body.cone.direction = d;
            r->body.cone.entityId = owner->id;
        }
        else if (instance != nullptr)
            table->SpawnAimed(&trackingEmitter, DataWord(instance, kEffectIdsAt),
                              DataWord(instance, kEffectIdsAt + 4), start, d, owner->id, 0);
    }
    else if (table->IsEmitting(trackingEmitter))
        table->Stop(trackingEmitter);
    context->SetEmittersBusy(false);
    return true;
}

uint32_t TargetTrackingEffectController::GetLightSources(WorldLocator* transforms,
                                                         DovResource::THandle* definitions, uint32_t capacity)
{
    const uint8_t* instance = instanceRef.GetInstance(kInstanceBytes);
    if (capacity == 0 || instance == nullptr)
        return 0;
    transforms[0] = {orientation, GetLocator().position};
    definitions[0] = DataHandle(instance + kLightAt);
    return 1;
}

uint32_t TargetTrackingEffectController::GetLightParts(WorldLightPart* parts, uint32_t capacity)
{
    const uint8_t* instance = instanceRef.GetInstance(kInstanceBytes);
    if (capacity == 0 || instance == nullptr)
        return 0;
    parts[0].rotation = orientation;
    parts[0].position = GetLocator().position;
    parts[0].definition = DataHandle(instance + kAttachmentAt);
    return 1;
}

void TargetTrackingEffectController::SetLightPart(uint32_t k, LightInstance* light)
{
    (void)k;
    child = light;
}
