/*
 * Plays one sound from an object's instance data on the voice pool and keeps its handle in voice,
 * where zero means nothing is held. Start and a hard contact fill the handle only while it is
 * zero; Stop clears it, and so does Update once the pool no longer finds the voice. Update also
 * moves the voice with the object and ages the controller, and early in that life it checks for a
 * knock by the local player's car, which it reports as a command in the race cars' inbox.
 */
#include "world/controllers/world_sound_controllers.h"

#include <new>

#include "app/modules/module_command_buffer.h"
#include "audio/module/voice_pool.h"
#include "audio/voices/sample_voices.h"
#include "core/math/rotation_utilities.h"
#include "racecar/race_car_commands.h"
#include "racecar/race_car_module.h"

#include <cmath>
#include <cstring>

namespace
{
float Length3(const KoMathVPU::Vector4& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}
} // namespace

SpotSoundController* SpotSoundController::Create(MemoryHeap& heap, const ControllerInstanceRef& ref,
                                                 WorldEntity* object, const WorldControllerContext* context)
{
    // Asks for 79 bytes, up to and including the start flag at 78. That is the furthest byte read
    // below, so this one check covers them all.
    const uint8_t* instance = ref.GetInstance(kStartFlagAt + 1);
    if (instance == nullptr)
        return nullptr;
    void* memory = AllocateWorldController<SpotSoundController>(heap);
    if (memory == nullptr)
        return nullptr;
    // Built in place in heap memory, so it must be given back by calling the destructor and
    // freeing it to the same heap, not with delete.
    auto* c = new (memory) SpotSoundController(ref, object, context);
    c->instanceRef = ref;
    c->voices = context != nullptr ? context->voices : nullptr;
    c->offset = InstanceVector(instance, kOffsetAt);
    c->startOnContact = instance[kStartOnContactAt];
    c->stopOnContact = instance[kStopOnContactAt];
    c->startFlag = instance[kStartFlagAt];
    return c;
}

// Leaves words untouched when it returns false. Object 7 with three sounds takes entry 1; for a
// list at byte 96 that is the pair at 104.
bool SpotSoundController::GetSound(uint32_t words[2]) const
{
    const uint8_t* instance = instanceRef.GetInstance(kStartFlagAt + 1);
    if (instance == nullptr)
        return false;
    const uint32_t count = InstanceWord(instance, kSoundCountAt);
    const int32_t offset = int32_t(InstanceWord(instance, kSoundListAt));
    // Must come before the modulo below, which would divide by zero on an empty list.
    if (count == 0 || offset == 0)
        return false;
    // The bytes left from this instance to the block's end. The 64-bit sums keep a huge count or a
    // negative offset from wrapping into range.
    const int64_t size =
        int64_t(instanceRef.instance.entry->size[MAIN]) - int64_t(instanceRef.instance.offset);
    const int64_t entry = int64_t(kSoundListAt) + offset + int64_t(owner->id % count) * 8;
    // The whole list must lie in the block, not only the entry picked.
    const int64_t end = int64_t(kSoundListAt) + offset + int64_t(count) * 8;
    if (int64_t(kSoundListAt) + offset < 0 || end > size)
        return false;
    words[0] = InstanceWord(instance, uint32_t(entry));
    words[1] = InstanceWord(instance, uint32_t(entry + 4));
    return true;
}

void SpotSoundController::Start()
{
    if (voice != 0 || voices == nullptr)
        return;
    const uint32_t* bank = context != nullptr ? context->FindAudioSetting(kBankField) : nullptr;
    uint32_t sound[2] = {};
    if (bank == nullptr || !GetSound(sound))
        return;
    voice = voices->Play(SoundHandleFromWords(sound[0], sound[1]), MixChannelAccessor{bank[0], bank[1]});
}

bool SpotSoundController::Stop()
{
    if (voice != 0 && voices != nullptr)
        voices->Stop(voice);
    // Forgotten at once, though the pool may still be fading the voice out; Update no longer moves
    // it from here on.
    voice = 0;
    return false;
}

void SpotSoundController::OnContact(const KoMathVPU::Vector4* point, uint32_t dataA, uint32_t dataB,
                                    const KoMathVPU::Vector4* contact, uint16_t otherEntityId)
{
    (void)point;
    (void)dataA;
    (void)dataB;
    if (startOnContact != 0 && voice == 0)
    {
        // A hard enough knock by an active race car plays the sound from that car's sounds.
        const float* threshold = context != nullptr ? context->GetVehicleImpactThreshold() : nullptr;
        RaceCarRecord* car = context != nullptr ? context->FindActiveRaceCar(otherEntityId) : nullptr;
        if (threshold != nullptr && contact != nullptr && std::fabs(contact->x) > *threshold &&
            car != nullptr)
        {
            uint32_t sound[2] = {};
            if (voices != nullptr && GetSound(sound))
                voice = voices->Play(SoundHandleFromWords(sound[0], sound[1]),
                                     MixChannelAccessor{car->soundData.entry.Raw(), car->soundData.offset});
            // Leaves before the stop check, so with both flags set the contact that starts the
            // sound does not also end it.
            return;
        }
    }
    if (stopOnContact != 0)
        Stop();
}

bool SpotSoundController::Update(float dt)
{
    if (voice != 0)
    {
        if (SoundVoice* v = voices != nullptr ? voices->FindVoice(voice) : nullptr)
        {
            KoMathVPU::Matrix44 pose = owner->transform;
            // The offset is added along the world axes and does not turn with the object: (40, 50,
            // 60) with (1, 2, 3) gives (41, 52, 63).
            pose.rows[3] = {pose.rows[3].x + offset.x, pose.rows[3].y + offset.y, pose.rows[3].z + offset.z,
                            pose.rows[3].w};
            v->SetTransform(pose);
        }
        else
            voice = 0;
    }
    // Tested before dt is added, with both ends excluded, so an age of exactly 0.1 is still too
    // young.
    if (done == 0 && age > kKnockFrom && age < kKnockUntil)
        CheckKnockedByPlayer();
    age += dt;
    return false;
}

void SpotSoundController::CheckKnockedByPlayer()
{
    const KoMathVPU::Vector4 velocity = owner->velocity;
    if (!(Length3(velocity) > kMovingSpeed))
        return;
    // Spent as soon as the object is seen moving, whatever follows. A slow object returns above
    // and keeps its chance until the window closes.
    done = 1;
    RaceCarRecord* car = context != nullptr ? context->GetLocalPlayerCar() : nullptr;
    if (car == nullptr)
        return;
    const KoMathVPU::Vector4 carVelocity = *car->GetVelocity();
    if (!(Length3(carVelocity) > kMovingSpeed))
        return;
    const KoMathVPU::Vector4 forward = car->GetWorldMatrix()->rows[2];
    const KoMathVPU::Vector4 relative = {velocity.x - carVelocity.x, velocity.y - carVelocity.y,
                                         velocity.z - carVelocity.z, velocity.w - carVelocity.w};
    KoMathVPU::Vector4 carDirection, relativeDirection;
    ko::math::vpu::Vector3SafeNormalise(carDirection, carVelocity, forward);
    ko::math::vpu::Vector3SafeNormalise(relativeDirection, relative, forward);
    // Car at (10, 0, 0) and object at (-4, 0, 0) give a relative velocity of -14 along x and a
    // cosine of -1. The limit of -0.5 admits angles beyond 120 degrees.
    const float cosine = carDirection.x * relativeDirection.x + carDirection.y * relativeDirection.y +
                         carDirection.z * relativeDirection.z;
    if (!(cosine < kHeadOnCosine))
        return;
    // No null check on context is needed here, since a car could only have come from it.
    ModuleCommandBuffer* inbox = context->GetRaceCarInbox();
    if (inbox == nullptr)
        return;
    RaceCarCommands::PlayCarImpactSoundCommand command;
    static_assert(sizeof command == 112);
    // Clears padding and unset fields too, as the whole struct is copied out as bytes.
    std::memset(static_cast<void*>(&command), 0, sizeof command);
    command.head.id = RaceCarCommands::kPlayCarImpactSound;
    command.worldMatrix = owner->transform;
    command.impulse = relative;
    command.level = cosine;
    if (void* place = inbox->AllocateCommand(uint32_t(sizeof command)); place != nullptr)
        std::memcpy(place, &command, sizeof command);
}
