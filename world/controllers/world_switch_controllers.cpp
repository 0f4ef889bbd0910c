#include "world/controllers/world_switch_controllers.h"

#include "app/modules/module_command_buffer.h"
#include "collision/volumes/scene_commands.h"

#include <cstring>
#include <new>

using KoMathVPU::Vector4;

namespace
{
const Vector4 kOn = {1.0f, 1.0f, 1.0f, 1.0f};
const Vector4 kOff = {0.0f, 0.0f, 0.0f, 0.0f};

void SetLane(Vector4& v, uint32_t lane, float value)
{
    (&v.x)[lane] = value;
}
} // namespace

ParameterSwitchController* ParameterSwitchController::Create(MemoryHeap& heap,
                                                             const ControllerInstanceRef& ref,
                                                             WorldEntity* object,
                                                             const WorldControllerContext* context)
{
    const uint8_t* instance = ref.GetInstance(kStartFlagAt + 1);
    if (instance == nullptr)
        return nullptr;
    void* memory = AllocateWorldController<ParameterSwitchController>(heap);
    if (memory == nullptr)
        return nullptr;
    auto* c = new (memory) ParameterSwitchController(ref, object, context);
    c->startFlag = instance[kStartFlagAt];
    return c;
}

void ParameterSwitchController::Start()
{
    owner->SetKeyedVector(WorldObjectParameters::kSwitch, kOn);
}
bool ParameterSwitchController::Stop()
{
    owner->SetKeyedVector(WorldObjectParameters::kSwitch, kOff);
    return false;
}
void ParameterSwitchController::OnTrigger()
{
    owner->SetKeyedVector(WorldObjectParameters::kSwitch, kOff);
}

LightColourController* LightColourController::Create(MemoryHeap& heap, const ControllerInstanceRef& ref,
                                                     WorldEntity* object,
                                                     const WorldControllerContext* context)
{
    const uint8_t* instance = ref.GetInstance(kWriteColourAt + 1);
    if (instance == nullptr)
        return nullptr;
    const uint32_t slot = InstanceWord(instance, kSlotAt);
    // Eight light slots: a lane of one of two parameter triples.
    if (slot >= kSlots)
        return nullptr;
    void* memory = AllocateWorldController<LightColourController>(heap);
    if (memory == nullptr)
        return nullptr;
    auto* c = new (memory) LightColourController(ref, object, context);
    c->colour = InstanceVector(instance, kColourAt);
    c->scale = InstanceFloat(instance, kScaleAt);
    c->slot = slot;
    c->writeIntensity = instance[kWriteIntensityAt];
    c->writeColour = instance[kWriteColourAt];
    c->startFlag = instance[kStartFlagAt];
    return c;
}

bool LightColourController::Update(float dt)
{
    (void)dt;
    float f = 1.0f;
    if (startFlag == 0)
        f = context != nullptr ? context->GetValue(owner->id, controllerId) : 0.0f;
    f *= context != nullptr ? context->GetLightSwitchFactor(kSwitchFlags, 0) : 0.0f;
    if (writeIntensity != 0)
        owner->SetKeyedVector(WorldObjectParameters::kLightIntensity, Vector4{f, f, f, f});
    if (writeColour != 0)
    {
        const float c[3] = {colour.x * scale * f, colour.y * scale * f, colour.z * scale * f};
        const uint8_t base =
            slot < 4 ? WorldObjectParameters::kLowSlotColour : WorldObjectParameters::kHighSlotColour;
        for (uint8_t i = 0; i < 3; ++i)
        {
            Vector4 v = owner->GetKeyedVector(uint8_t(base + i));
            SetLane(v, slot % 4, c[i]);
            owner->SetKeyedVector(uint8_t(base + i), v);
        }
    }
    return false;
}

MarkerController* MarkerController::Create(MemoryHeap& heap, const ControllerInstanceRef& ref,
                                           WorldEntity* object, const WorldControllerContext* context)
{
    const uint8_t* instance = ref.GetInstance(kStartFlagAt + 1);
    if (instance == nullptr)
        return nullptr;
    void* memory = AllocateWorldController<MarkerController>(heap);
    if (memory == nullptr)
        return nullptr;
    auto* c = new (memory) MarkerController(ref, object, context);
    c->startFlag = instance[kStartFlagAt];
    return c;
}

void QueryFlagsController::Post(uint32_t flags)
{
    ModuleCommandBuffer* inbox = context != nullptr ? context->GetSceneInbox() : nullptr;
    if (inbox == nullptr)
        return;
    inbox->flags = uint8_t(inbox->flags | ModuleCommandBuffer::kPosting);
    // The scene's struct leaves two bytes of padding after the entity id; the record sends them
    // as 0.
    VX::Scene::SetEntityWordCommand command;
    static_assert(sizeof command == 16);
    std::memset(static_cast<void*>(&command), 0, sizeof command);
    command.id = VX::Scene::SetEntityWordCommand::kId;
    command.entity = uint16_t(owner->id);
    command.word = flags;
    if (void* place = inbox->AllocateCommand(uint32_t(sizeof command)); place != nullptr)
        std::memcpy(place, &command, sizeof command);
    inbox->flags = uint8_t(inbox->flags & ~ModuleCommandBuffer::kPosting);
}

QueryFlagsOnStartController* QueryFlagsOnStartController::Create(MemoryHeap& heap,
                                                                 const ControllerInstanceRef& ref,
                                                                 WorldEntity* object,
                                                                 const WorldControllerContext* context)
{
    const uint8_t* instance = ref.GetInstance(kStartFlagAt + 1);
    if (instance == nullptr)
        return nullptr;
    void* memory = AllocateWorldController<QueryFlagsOnStartController>(heap);
    if (memory == nullptr)
        return nullptr;
    auto* c = new (memory) QueryFlagsOnStartController(ref, object, context);
    c->startFlag = instance[kStartFlagAt];
    c->startFlags = 0;
    c->stopFlags = kFlags;
    return c;
}

QueryFlagsOffStartController* QueryFlagsOffStartController::Create(MemoryHeap& heap,
                                                                   const ControllerInstanceRef& ref,
                                                                   WorldEntity* object,
                                                                   const WorldControllerContext* context)
{
    const uint8_t* instance = ref.GetInstance(kStartFlagAt + 1);
    if (instance == nullptr)
        return nullptr;
    void* memory = AllocateWorldController<QueryFlagsOffStartController>(heap);
    if (memory == nullptr)
        return nullptr;
    auto* c = new (memory) QueryFlagsOffStartController(ref, object, context);
    c->startFlag = instance[kStartFlagAt];
    c->startFlags = kFlags;
    c->stopFlags = 0;
    return c;
}

void QueryFlagsOffStartController::OnTrigger()
{
    if (startFlag == 0)
        Stop();
}
