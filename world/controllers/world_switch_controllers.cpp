/*
 * Builds the controllers that switch an object's lights, sounds and collision flags, and runs
 * their behaviour. Each Create asks the reference for enough instance bytes to cover the furthest
 * field it reads, allocates from the heap, constructs in place and copies fields out, returning
 * null if the bytes or the memory cannot be had. Afterwards the switch and light controllers write
 * keyed vectors on their owner, the pass-by sound either registers an emitter with its owner or
 * plays a voice itself, and the query-flag controllers post commands to the scene's inbox. Sound
 * references and bank names are not copied but read from the instance at each request.
 */
#include "world/controllers/world_switch_controllers.h"

#include "audio/module/voice_pool.h"
#include "audio/voices/sample_voices.h"

#include "app/modules/module_command_buffer.h"
#include "collision/volumes/scene_commands.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

using KoMathVPU::Vector4;

namespace
{
const Vector4 kOn = {1.0f, 1.0f, 1.0f, 1.0f};
const Vector4 kOff = {0.0f, 0.0f, 0.0f, 0.0f};

// Indexes the four floats from x onward, so lane must be 0 to 3; callers reduce a slot with % 4
// first.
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
    // The start flag is the furthest byte read, at 42, so 43 bytes are enough.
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
// No count is kept of the controllers sharing the key, so stopping one zeroes it even if another
// on the same object is still running.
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
    // The colour-write flag at 68 lies beyond the start flag at 67, so it sets the size to ask
    // for.
    const uint8_t* instance = ref.GetInstance(kWriteColourAt + 1);
    if (instance == nullptr)
        return nullptr;
    const uint32_t slot = InstanceWord(instance, kSlotAt);
    // Eight light slots: a lane of one of two parameter triples.
    if (slot >= kSlots)
        return nullptr;
    // Allocation comes after the slot check, so a rejected instance takes nothing from the heap.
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
    // A nonzero start flag means full strength; otherwise the strength is the context's value for
    // this object and controller.
    float f = 1.0f;
    if (startFlag == 0)
        f = context != nullptr ? context->GetValue(owner->id, controllerId) : 0.0f;
    // The switch factor applies in both cases. Without a context it is 0, so the writes below
    // still happen but with zeros, even when the start flag is set.
    f *= context != nullptr ? context->GetLightSwitchFactor(kSwitchFlags, 0) : 0.0f;
    if (writeIntensity != 0)
        owner->SetKeyedVector(WorldObjectParameters::kLightIntensity, Vector4{f, f, f, f});
    if (writeColour != 0)
    {
        const float c[3] = {colour.x * scale * f, colour.y * scale * f, colour.z * scale * f};
        // Slot 6, for example, gives base 20 and lane 2, so its red, green and blue go to the z
        // lane of keys 20, 21 and 22.
        const uint8_t base =
            slot < 4 ? WorldObjectParameters::kLowSlotColour : WorldObjectParameters::kHighSlotColour;
        for (uint8_t i = 0; i < 3; ++i)
        {
            // Four slots share each vector, so it is read back and only this slot's lane replaced;
            // writing a fresh vector would wipe the other three lights.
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
    // The start flag is the one instance field kept, as the class overrides none of the base's
    // operations.
    c->startFlag = instance[kStartFlagAt];
    return c;
}

PassBySoundController* PassBySoundController::Create(MemoryHeap& heap, const ControllerInstanceRef& ref,
                                                     WorldEntity* object,
                                                     const WorldControllerContext* context)
{
    const uint8_t* instance = ref.GetInstance(kSelfPlayedAt + 1);
    if (instance == nullptr)
        return nullptr;
    void* memory = AllocateWorldController<PassBySoundController>(heap);
    if (memory == nullptr)
        return nullptr;
    auto* c = new (memory) PassBySoundController(ref, object, context);
    // Kept because GetSoundReference and GetBankName go back to the instance each time they are
    // called.
    c->instanceRef = ref;
    c->voices = context != nullptr ? context->voices : nullptr;
    c->endHour = InstanceWord(instance, kEndHourAt);
    c->startHour = InstanceWord(instance, kStartHourAt);
    c->minimumSpeed = InstanceFloat(instance, kMinimumSpeedAt);
    c->timeFactor = InstanceFloat(instance, kTimeFactorAt);
    c->selfPlayed = instance[kSelfPlayedAt];
    // The sound's length, when its data is there to read.
    DovResource::THandle sound;
    std::memcpy(static_cast<void*>(&sound), instance + kSoundReferenceAt, sizeof sound);
    // The length is the float in bytes 20 to 23, hence the 24, and the sum is 64-bit so a large
    // offset cannot wrap past the check. A stored 2500 ms becomes a leadTime of 2.5 s. If the data
    // cannot be read leadTime stays 0, and PassesBy then finds no time that fits its limits.
    if (const uint8_t* data = sound.GetData();
        data != nullptr && uint64_t(sound.offset) + 24 <= uint64_t(sound.entry->size[MAIN]))
        c->leadTime = CarControllerMaths::DataFloat(data, 20) * 0.001f;
    // Must follow the hour fields, which InWindow reads. The window is sampled once here for the
    // start flag; Update tests it again as time moves on.
    c->startFlag = uint8_t(instance[kStartFlagAt] != 0 && c->InWindow());
    return c;
}

PassBySoundController::~PassBySoundController()
{
    // The object's sound sources must not keep a controller that is gone.
    if (registered != 0 && owner != nullptr)
        RemoveSoundSource(*owner, &emitter);
}

bool PassBySoundController::InWindow(float timeOfDay, uint32_t startHour, uint32_t endHour)
{
    // Before midnight, or not a time at all: shut.
    if (!(timeOfDay >= 0.0f))
        return false;
    return IsHourInWindow(timeOfDay, startHour, endHour);
}

bool PassBySoundController::InWindow() const
{
    // Without a context the time counts as 0, the very start of the day.
    return InWindow(context != nullptr ? context->GetTimeOfDay() : 0.0f, startHour, endHour);
}

bool PassBySoundController::Update(float dt)
{
    (void)dt;
    if (selfPlayed == 0)
    {
        const uint8_t now = uint8_t(InWindow());
        // Acts only when the window opens or closes, so the emitter is added once and removed once
        // per opening. The destructor relies on registered matching what the owner holds.
        if (now != registered)
        {
            if (now != 0)
                AddSoundSource(*owner, &emitter);
            else
                RemoveSoundSource(*owner, &emitter);
            registered = now;
        }
        return false;
    }
    const WorldListener* listener = context != nullptr ? context->listener : nullptr;
    if (voices == nullptr || listener == nullptr)
        return false;
    // While a voice is alive it only follows the object. Once the pool no longer finds it the id
    // is cleared, and a new pass can be tested from the next Update at the earliest.
    if (voice != 0)
    {
        if (SoundVoice* v = voices->FindVoice(voice))
        {
            v->SetPosition(VoicePosition(owner->transform.rows[3], listener->position));
            v->SetVelocity(owner->velocity);
        }
        else
            voice = 0;
        return false;
    }
    if (!InWindow())
        return false;
    const KoMathVPU::Vector4& at = owner->transform.rows[3];
    // p points from the object to the listener while w is the object's velocity as the listener
    // sees it, so a positive dot product means the two are closing.
    const KoMathVPU::Vector4 p = {listener->position.x - at.x, listener->position.y - at.y,
                                  listener->position.z - at.z, 0.0f};
    const KoMathVPU::Vector4 w = {owner->velocity.x - listener->velocity.x,
                                  owner->velocity.y - listener->velocity.y,
                                  owner->velocity.z - listener->velocity.z, 0.0f};
    uint32_t sound[2] = {};
    // The context cannot be null here, since the listener tested above came from it.
    const uint32_t* bank = context->FindAudioSetting(GetBankName());
    // PassesBy comes last because success overwrites closestDistance, which should change only
    // when a voice is about to be played.
    if (bank == nullptr || !GetSoundReference(sound) || !PassesBy(p, w))
        return false;
    voice = voices->Play(SoundHandleFromWords(sound[0], sound[1]), MixChannelAccessor{bank[0], bank[1]});
    if (SoundVoice* v = voices->FindVoice(voice))
    {
        // PassesBy has just set closestDistance to the current distance, so the voice begins at
        // the object itself.
        v->SetPosition(VoicePosition(at, listener->position));
        v->SetVelocity(owner->velocity);
    }
    return false;
}

bool PassBySoundController::PassesBy(const KoMathVPU::Vector4& p, const KoMathVPU::Vector4& w)
{
    const float ww = w.x * w.x + w.y * w.y + w.z * w.z;
    // Written as a negated comparison so that a NaN speed fails too. The zero test matters when
    // minimumSpeed is negative, as ww is a divisor below.
    if (!(std::sqrt(ww) > minimumSpeed) || ww == 0.0f)
        return false;
    const float pp = p.x * p.x + p.y * p.y + p.z * p.z;
    const float pw = p.x * w.x + p.y * w.y + p.z * w.z;
    // The distance by which the object will miss the listener on a straight course. With p = (100,
    // 30, 0) and w = (50, 0, 0), pp is 10900, pw 5000 and ww 2500, leaving the root of 900, or 30.
    // The max stops rounding from putting a negative number under the root.
    const float approach = std::sqrt(std::max(0.0f, pp - pw * pw / ww));
    if (!(approach < kFarthestApproach))
        return false;
    // Seconds until the closest point, negative once it is behind; the example above gives 2.
    const float t = pw / ww;
    // With a leadTime of 2.5 and a timeFactor of 1, the sound may start from 2.5 s before the
    // closest point until just under 2.5 s after it.
    if (t > timeFactor * leadTime || !(t > -leadTime))
        return false;
    // Seeds the running minimum in VoicePosition with the present distance, not with the predicted
    // miss distance.
    closestDistance = std::sqrt(pp);
    return true;
}

KoMathVPU::Vector4 PassBySoundController::VoicePosition(const KoMathVPU::Vector4& object,
                                                        const KoMathVPU::Vector4& listener)
{
    const KoMathVPU::Vector4 toward = {listener.x - object.x, listener.y - object.y, listener.z - object.z,
                                       0.0f};
    const float d = std::sqrt(toward.x * toward.x + toward.y * toward.y + toward.z * toward.z);
    // Has a side effect: closestDistance is the smallest distance seen so far in this pass, so
    // calls must follow the object's movement.
    closestDistance = std::min(closestDistance, d);
    if (d == 0.0f)
        return object;
    // While the object nears, d equals the minimum, the share is 0 and the voice stays on the
    // object. As it recedes the voice is held at the closest distance: with d at 40 and a minimum
    // of 30 the share is 0.25, which puts the voice 10 toward the listener and 30 away from it.
    const float share = (d - closestDistance) / d;
    return {object.x + toward.x * share, object.y + toward.y * share, object.z + toward.z * share, object.w};
}

SoundSourceRecord* SoundSourceRecord::Create(MemoryHeap& heap, const ControllerInstanceRef& ref,
                                             WorldEntity* object, const WorldControllerContext* context)
{
    const uint8_t* instance = ref.GetInstance(kStartFlagAt + 1);
    if (instance == nullptr)
        return nullptr;
    void* memory = AllocateWorldController<SoundSourceRecord>(heap);
    if (memory == nullptr)
        return nullptr;
    auto* c = new (memory) SoundSourceRecord(ref, object, context);
    // The record's sound reference and bank name are looked up through this later; only the data
    // word is copied.
    c->instanceRef = ref;
    c->dataWord = InstanceWord(instance, kDataWordAt);
    c->startFlag = instance[kStartFlagAt];
    return c;
}

namespace
{
// The sound reference's two words at `at` in an instance of at least `bytes`.
bool ReadSoundReference(const ControllerInstanceRef& ref, uint32_t bytes, uint32_t at, uint32_t words[2])
{
    const uint8_t* instance = ref.GetInstance(bytes);
    if (instance == nullptr)
        return false;
    words[0] = InstanceWord(instance, at);
    words[1] = InstanceWord(instance, at + 4);
    return true;
}

// The string a self-relative offset at `at` names; null for offset 0, or a string that does not
// start and end inside the instance's block.
const char* ReadBankName(const ControllerInstanceRef& ref, uint32_t bytes, uint32_t at)
{
    const uint8_t* instance = ref.GetInstance(bytes);
    if (instance == nullptr)
        return nullptr;
    // Signed, so the string may lie before the field as well as after it.
    const int32_t offset = int32_t(InstanceWord(instance, at));
    if (offset == 0)
        return nullptr;
    const int64_t size = int64_t(ref.instance.entry->size[MAIN]) - int64_t(ref.instance.offset);
    // The offset counts from its own field: 100 stored at 40 names byte 140 of the instance. The
    // 64-bit sums keep extreme offsets from wrapping back into range.
    const int64_t start = int64_t(at) + offset;
    if (start < 0 || start >= size)
        return nullptr;
    const char* text = reinterpret_cast<const char*>(instance + start);
    // The search stops at the end of the block, so text without a terminator is refused. The
    // pointer returned leads into the instance's own data and lasts no longer than that data.
    if (std::memchr(text, 0, size_t(size - start)) == nullptr)
        return nullptr;
    return text;
}
} // namespace

bool PassBySoundController::GetSoundReference(uint32_t words[2]) const
{
    return ReadSoundReference(instanceRef, kSelfPlayedAt + 1, kSoundReferenceAt, words);
}

const char* PassBySoundController::GetBankName() const
{
    return ReadBankName(instanceRef, kSelfPlayedAt + 1, kBankNameAt);
}

bool SoundSourceRecord::GetSoundReference(uint32_t words[2]) const
{
    return ReadSoundReference(instanceRef, kStartFlagAt + 1, kSoundReferenceAt, words);
}

const char* SoundSourceRecord::GetBankName() const
{
    return ReadBankName(instanceRef, kStartFlagAt + 1, kBankNameAt);
}

void QueryFlagsController::Post(uint32_t flags)
{
    ModuleCommandBuffer* inbox = context != nullptr ? context->GetSceneInbox() : nullptr;
    if (inbox == nullptr)
        return;
    // The mark is raised before space is taken and lowered after the copy, on the path where no
    // space was found as well.
    inbox->flags = uint8_t(inbox->flags | ModuleCommandBuffer::kPosting);
    // The scene's struct leaves two bytes of padding after the entity id; the record sends them
    // as 0.
    VX::Scene::SetEntityWordCommand command;
    static_assert(sizeof command == 16);
    std::memset(static_cast<void*>(&command), 0, sizeof command);
    command.id = VX::Scene::SetEntityWordCommand::kId;
    command.entity = uint16_t(owner->id);
    command.word = flags;
    // With no room the change is dropped; nothing here keeps it for another attempt.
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
    // The reverse of the off-start controller: starting clears the word and stopping sets it to
    // kFlags.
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
    // Stop posts stopFlags, which Create set to 0, so a trigger clears the word; a nonzero start
    // flag makes triggers do nothing.
    if (startFlag == 0)
        Stop();
}
