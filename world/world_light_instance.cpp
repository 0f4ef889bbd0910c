/*
 * Turns a light record in loaded data into a brightness and tells the scene about it through
 * posted commands. InitFromZone or Bind first points the handle at data; Update then follows it to
 * the record, picks the base intensity by record type, applies any animation and multiplies by the
 * graphics module's switch factor. The stored intensity feeds GetScale, which supplies the radius
 * in the add and radius commands. kAdded and kMoved carry state from one update to the next, so an
 * update posts at most one command. Clock, environment and random table are shared by all lights.
 */
#include "world/world_light_instance.h"

#include <cmath>
#include <cstring>

#include "app/modules/module_command_buffer.h"
#include "app/modules/module_directory.h"
#include "core/math/shake_random.h"
#include "graphics/graphics_module.h"
#include "player/system_module.h"

using DovResource::THandle;
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace
{
// Loaded data is read by offset; nothing promises these fields are aligned for a direct load.
float ReadF32(const uint8_t* record, uint32_t offset)
{
    float value;
    std::memcpy(&value, record + offset, sizeof(value));
    return value;
}

uint32_t ReadU32(const uint8_t* record, uint32_t offset)
{
    uint32_t value;
    std::memcpy(&value, record + offset, sizeof(value));
    return value;
}

THandle ReadHandle(const uint8_t* record, uint32_t offset)
{
    THandle handle;
    std::memcpy(&handle, record + offset, sizeof(handle));
    return handle;
}

constexpr uint32_t kReferenceIntensityOffset = 0x30;

uint32_t RecordTypeId(const uint8_t* record)
{
    return LightRecordTypeId(record);
}

// These are the same three kinds Update has cases for. GetScale relies on this test before it
// reads the reference intensity, since another record type may keep something else there.
bool IsLightKind(uint32_t typeId)
{
    return typeId == kLightTypeAnimated || typeId == kLightTypeAnimatedShort || typeId == kLightTypeSteady;
}

// The record stores the block's address as a 32-bit word, so the block has to lie in the low 4 GB.
// A zero word gives null, which EvaluateLightAnimation treats as no animation.
const LightAnimationParameters* ReadAnimation(const uint8_t* record, uint32_t offset)
{
    Ptr32<const LightAnimationParameters> parameters;
    parameters.SetRaw(ReadU32(record, offset));
    return parameters.Get();
}

// Converts the clock's microseconds to seconds, 1500000 becoming 1.5, and gives 0 while no System
// module is published. Double keeps the fraction accurate as the clock grows.
double SimulationSeconds()
{
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::System);
    if (handle == nullptr || handle->module == nullptr)
        return 0.0;
    return double(handle->Module<SystemModule>()->GetSimClock()->timeUs) / 1000000.0;
}

// No graphics module, no environment: every light reads as switched off.
float LightSwitchFactor(uint32_t mask, uint16_t group)
{
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::Graphics);
    if (handle == nullptr || handle->module == nullptr)
        return 0.0f;
    return handle->Module<GraphicsModule>()->GetEnvironmentState()->GetLightSwitchFactor(mask, group);
}

// w when M - w < 0, else M.
float Above(float minimum, float w)
{
    return minimum - w < 0.0f ? w : minimum;
}

// Copies the command bytewise into the inbox. False means nothing was queued, and Update uses that
// to decide whether a flag may change.
template <class Command> bool Post(ModuleCommandBuffer* inbox, const Command& command)
{
    if (inbox == nullptr)
        return false;
    void* record = inbox->AllocateSceneCommand(sizeof(Command), ModuleCommandBuffer::kNoTag);
    if (record == nullptr)
        return false;
    std::memcpy(record, &command, sizeof(Command));
    return true;
}
} // namespace

float EvaluateLightAnimation(float base, const LightAnimationParameters* parameters)
{
    if (parameters == nullptr || parameters->mode == LightAnimationParameters::None)
        return base;
    const double t = SimulationSeconds() + double(parameters->phase);
    const double period = double(parameters->onTime) + double(parameters->offTime);
    // Wraps t into one period that starts with the off phase. With 1 s on, 1 s off and t = 2.5, f
    // is 0.5.
    const double f = t - std::floor(t / period) * period;
    // Negative during the off phase, then the seconds elapsed in the on phase: f = 0.5 gives -0.5
    // and f = 1.5 gives 0.5.
    const float r = float(f - double(parameters->offTime));
    const float minimum = parameters->minimum;

    switch (parameters->mode)
    {
    case LightAnimationParameters::Blink:
        return r >= 0.0f ? base : minimum;
    case LightAnimationParameters::Pulse:
    {
        // A V shape over the on phase: 1 at its start, 0 in the middle, back towards 1 at its end.
        // The off phase holds 1, so the level does not jump where the phases meet.
        const float w = r >= 0.0f ? 2.0f * std::fabs(r / parameters->onTime - 0.5f) : 1.0f;
        // The minimum serves both as the floor of the weight and as the added offset. Base 10,
        // minimum 0.2 and w = 0 give 9.8 * 0.2 + 0.2 = 2.16.
        return (base - minimum) * Above(minimum, w) + minimum;
    }
    case LightAnimationParameters::Flicker:
    {
        // Drawn whether or not the light is in its on phase, so lights evaluated one after the
        // other never share an entry.
        const float x = GetLightShakeRandom().NextUnitFloat();
        return r >= 0.0f ? (base - minimum) * Above(minimum, x) + minimum : base;
    }
    default:
        return base;
    }
}

LightInstance::LightInstance(uint32_t entityId)
    : EntityHead(kEntityType, entityId), lightGroup(uint16_t(entityId))
{
}

void LightInstance::Initialise(uint32_t entityId)
{
    ConstructHead(kEntityType, entityId);
    Reset();
    // Has to follow Reset, which clears the group. Only the low 16 bits of the id are kept.
    lightGroup = uint16_t(entityId);
}

void LightInstance::Release()
{
    handle = THandle();
    flags = 0;
    intensity = 0.0f;
}

void LightInstance::InitFromZone(const THandle& placements, uint32_t offset)
{
    flags = 0;
    intensity = 0.0f;
    handle = placements;
    // Both offsets count from the start of the same block, so a list at 0x100 and a placement 0x50
    // into it give 0x150.
    handle.offset = placements.offset + offset;
}

void LightInstance::InitRandomTable()
{
    SeedLightShakeRandom();
}

bool LightInstance::Reset()
{
    handle = THandle();
    flags = 0;
    lightGroup = 0;
    intensity = 0.0f;
    return true;
}

void LightInstance::Bind(const void* address, ResourceEntry* entry, uint32_t bias)
{
    handle = THandle();
    if (entry != nullptr && entry->data[MAIN] != 0)
    {
        const uintptr_t base = uintptr_t(entry->data[MAIN]) + bias;
        const uintptr_t at = reinterpret_cast<uintptr_t>(address);
        // The first test keeps the subtraction from wrapping when the address lies before the
        // base; the second keeps the cast to 32 bits lossless.
        if (at >= base && at - base <= UINT32_MAX)
        {
            handle.entry = entry;
            handle.offset = uint32_t(at - base);
        }
    }
    intensity = 0.0f;
}

Matrix44* LightInstance::GetTransform()
{
    // Needs no handle, so an inline light has a transform even while unbound. That is why Update
    // checks the record as well.
    if ((flags & kTransformInline) != 0)
        return reinterpret_cast<Matrix44*>(this + 1);
    return reinterpret_cast<Matrix44*>(ResourceReference::GetData(handle));
}

uint32_t LightRecordTypeId(const uint8_t* record)
{
    // A data-definition record begins with the handle of its type descriptor, whose second word
    // is the type id.
    const uint8_t* descriptor = ReadHandle(record, 0).GetData();
    return descriptor != nullptr ? ReadU32(descriptor, 4) : 0;
}

// An inline light's handle already leads to the record; otherwise one more handle, stored behind
// the placement's transform, is followed. Either step can end in null.
const uint8_t* LightInstance::FindLightRecord() const
{
    const uint8_t* data = handle.GetData();
    if (data == nullptr || (flags & kTransformInline) != 0)
        return data;
    return ReadHandle(data, kPlacementLightHandleOffset).GetData();
}

Vector4 LightInstance::GetScale() const
{
    float scale = 1.0f;
    const uint8_t* record = FindLightRecord();
    if (record != nullptr && IsLightKind(RecordTypeId(record)))
        scale = std::sqrt(intensity / ReadF32(record, kReferenceIntensityOffset));
    return Vector4{scale, scale, scale, scale};
}

void LightInstance::Update(float timeStep, ModuleCommandBuffer* sceneInbox)
{
    (void)timeStep;
    const uint8_t* record = FindLightRecord();
    Matrix44* transform = GetTransform();
    // Not bound to a record (or its placement lost it): nothing to light, nothing to tell.
    if (record == nullptr || transform == nullptr)
        return;

    // Stays in use for record types without a case below, which therefore start from the intensity
    // already stored.
    float base = intensity;
    uint8_t nightByte = 0;
    switch (RecordTypeId(record))
    {
    case kLightTypeAnimated:
        nightByte = record[0x40];
        base = EvaluateLightAnimation(ReadF32(record, 0x3C), ReadAnimation(record, 0x38));
        break;
    case kLightTypeAnimatedShort:
        nightByte = record[0x3C];
        base = EvaluateLightAnimation(ReadF32(record, 0x38), ReadAnimation(record, 0x34));
        break;
    case kLightTypeSteady:
        base = ReadF32(record, 0x38);
        break;
    default:
        break;
    }
    // The flag can only switch the night channel on; it does not cancel a record's own night byte.
    if ((flags & kNightLight) != 0)
        nightByte = 1;

    uint32_t mask = 1;
    if ((flags & kNoThirdChannel) == 0)
        mask |= 4;
    if (nightByte != 0)
        mask |= 2;

    const float newIntensity = base * LightSwitchFactor(mask, lightGroup);
    // Written so that a NaN on either side counts as a change.
    const bool changed = !(newIntensity == intensity);
    // Stored before any command is built because GetScale reads it. The comparison above needs the
    // old value, so it comes first.
    intensity = newIntensity;

    const uint16_t entityId = uint16_t(id);
    const bool added = (flags & kAdded) != 0;
    // A full inbox drops the command; the flags change only once the scene has it, so the next
    // update posts it again.
    if (!added)
    {
        // Tests the flag and the level, not a change, so an add that was dropped is retried even
        // when the intensity stays the same.
        if (newIntensity > 0.0f)
        {
            VX::Scene::AddEntityCommand add;
            const Vector4& position = transform->rows[3];
            add.bounds = Vector4{position.x, position.y, position.z, GetScale().w};
            add.entity = entityId;
            add.value = kLightSceneValue;
            if (Post(sceneInbox, add))
                flags = uint16_t(flags | kAdded);
        }
        return;
    }
    if (newIntensity <= 0.0f)
    {
        VX::Scene::RemoveEntityCommand remove;
        remove.entity = entityId;
        if (Post(sceneInbox, remove))
            flags = uint16_t(flags & ~kAdded);
        return;
    }
    // A move takes precedence over a new radius and ends the update, keeping it to one command.
    if ((flags & kMoved) != 0)
    {
        VX::Scene::MoveEntityCommand move;
        move.value = transform->rows[3];
        move.entity = entityId;
        if (Post(sceneInbox, move))
            flags = uint16_t(flags & ~kMoved);
        return;
    }
    if (changed)
    {
        VX::Scene::UpdateEntityRadiusCommand setScale;
        setScale.value = GetScale();
        setScale.entity = entityId;
        Post(sceneInbox, setScale);
    }
}
