/*
 * Plays a car's tyre sounds by turning wheel, drift and contact state into voices each step. Start
 * stores the pools that later calls play into. Update then picks the surface, refreshes the drift
 * values and the random walks, steps the two skid loops, and last drives the rolling and texture
 * voices, so each stage reads what the one before it stored. NoteContact runs the cue timer that
 * the skid stage reads. Voices are held as handles and looked up again at each use, because one
 * may have ended since the last step.
 */
#include "vehicle/vehicle_road_sound.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "audio/module/voice_pool.h"
#include "audio/voices/sample_voices.h"
#include "physics/rigid_body.h"
#include "vehicle/physics_object_classes.h"
#include "vehicle/vehicle_sound_bank.h"

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;
using KoMathVPU::Vector4Splat;

namespace
{
Vector4 RsMax(const Vector4& a, const Vector4& b)
{
    return Vector4{std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z), std::max(a.w, b.w)};
}

// A record of type T at a handle, checked against the resource's MAIN bytes.
template <typename T> const T* RsRecordAt(const DovResource::THandle& handle)
{
    const SoundDataRef ref = SoundDataRefFromHandle(handle);
    // The offset is compared with the size first, so the subtraction after it cannot wrap below
    // zero. With 4096 bytes and offset 4088, 8 bytes are left, too few for a 48-byte record, and
    // the result is null. The alignment test keeps the cast below valid.
    if (ref.resource == nullptr || ref.offset > ref.bytes || ref.bytes - ref.offset < sizeof(T) ||
        reinterpret_cast<uintptr_t>(ref.resource + ref.offset) % alignof(T) != 0)
        return nullptr;
    return reinterpret_cast<const T*>(ref.resource + ref.offset);
}

bool RsSameHandle(const DovResource::THandle& a, const DovResource::THandle& b)
{
    return a.entry.Get() == b.entry.Get() && a.offset == b.offset;
}

// Whether a surface-sound record names a road sound.
bool RsHasSound(const DovResource::THandle& surface)
{
    // A handle that fails the check counts as silent, just like a record whose sound is null.
    const RoadSurfaceSoundRecord* record = RsRecordAt<RoadSurfaceSoundRecord>(surface);
    return record != nullptr && !record->sound.IsNull();
}

// Both outputs are cleared before the call, so a lookup that writes nothing for an index, or no
// lookup at all, gives a null handle at tier 0.
void RsLookUp(uint32_t surfaceIndex, bool lowQuality, DovResource::THandle* out, uint32_t* tier)
{
    *out = DovResource::THandle{};
    *tier = 0;
    const RoadSurfaceSource& source = GetRoadSurfaceSource();
    if (source.lookup != nullptr)
        source.lookup(source.context, surfaceIndex, lowQuality, out, tier);
    // Tiers index three word pairs; a larger one reads as the basic tier.
    if (*tier >= RoadSoundSet::kTiers)
        *tier = 0;
}

uint32_t RsSurfaceIndex(uint32_t contactSurface)
{
    // The index is bits 8 to 14, so it lies in 0..127: 0x0100 gives 1, and the low eight bits and
    // bit 15 have no effect.
    return (contactSurface >> 8) & 0x7Fu;
}

// The velocity stays zero when the chassis body is missing or inactive, while the pose still comes
// from the vehicle's transform.
CrossfadeLoop::Motion RsMotionOf(const VehiclePhysicsObject& vehicle)
{
    CrossfadeLoop::Motion m{vehicle.transform, Vector4{}};
    const RigidBody* body = vehicle.chassisBody;
    if (body != nullptr && !body->IsInactive())
        m.velocity = body->linearVelocity;
    return m;
}
} // namespace

RoadSurfaceSource& GetRoadSurfaceSource()
{
    // One instance for the whole program, returned by reference so that it can be assigned. The
    // context pointer is borrowed: whoever sets it must clear it before the object behind it goes
    // away.
    static RoadSurfaceSource source;
    return source;
}

const RoadSoundRecord* ResolveRoadSoundRecord(const DovResource::THandle& handle)
{
    const RoadSoundRecord* record = RsRecordAt<RoadSoundRecord>(handle);
    if (record == nullptr)
        return nullptr;
    const SoundDataRef ref = SoundDataRefFromHandle(handle);
    // One list that does not fit rejects the whole record, so a caller with a non-null record can
    // index its lists by their counts without checking them again.
    for (const SoundSampleList* list : {&record->textureB, &record->rolling, &record->skidKind1,
                                        &record->skidKinds2And3, &record->textureA, &record->skidKind4})
        if (!SampleListInside(*list, ref.resource, ref.bytes, record, sizeof *record))
            return nullptr;
    return record;
}

// --- The cross-fading skid loop -------------------------------------------------------------------

void CrossfadeLoop::Reset()
{
    *this = CrossfadeLoop{};
}

// Stops both voices, since during a cross-fade the older one may still be sounding, then returns
// to idle. A waiting sample is dropped with the rest of the state, and that happens without a pool
// too.
void CrossfadeLoop::Release(VoicePool* pool)
{
    if (pool != nullptr)
        for (uint32_t v : voices)
            pool->Stop(v);
    Reset();
}

void CrossfadeLoop::FadeOut()
{
    // The waiting sample is dropped because the fading-out state starts whatever is queued. One
    // picked for the kind that is ending would otherwise come straight back in.
    nextSet = 0;
    nextKind = 0;
    fade.x = kFadeOut;
    state = kFadingOut;
}

// Plays the waiting sample into the active slot and empties the queue. A caller that wants the old
// voice to go on sounding must flip the active slot first. Without a pool the handle is 0, and
// Step then falls back to idle.
void CrossfadeLoop::Begin(VoicePool* pool, float fadeInLength)
{
    voices[active] = pool != nullptr ? pool->Play(SoundHandleFromWords(next[0], next[1]), MixChannelAccessor{next[2], next[3]}) : 0;
    kind = nextKind;
    nextSet = 0;
    nextKind = 0;
    for (uint32_t& w : next)
        w = 0;
    // The voice starts silent, and Apply blends it up from there.
    if (pool != nullptr)
        pool->SetVoiceLevel(voices[active], 0.0f);
    fade.z = fadeInLength;
    state = kFadingIn;
}

// Gives the active slot the factor and the other slot the remainder. With slot 0 active, factor
// 0.25 and level 0.8, the targets are 0.2 and 0.6. Only the x components of level and pitch are
// used.
void CrossfadeLoop::Apply(VoicePool* pool, const Motion& motion, float factor, const Vector4& level,
                          const Vector4& pitch)
{
    if (pool == nullptr)
        return;
    const float factors[2] = {active == 0 ? factor : 1.0f - factor, active == 1 ? factor : 1.0f - factor};
    for (uint32_t i = 0; i < 2; ++i)
    {
        SoundVoice* v = pool->FindVoice(voices[i]);
        // A slot that is empty or whose voice has ended is skipped, so the other one still follows
        // the car.
        if (v == nullptr)
            continue;
        v->SetTransform(motion.pose);
        v->SetVelocity(motion.velocity);
        v->BlendLevel(level.x * factors[i], kBlend);
        v->SetPitch(pitch.x);
    }
}

// Handles one state per call, except that idle goes straight on into fading in once a sample
// waits. The caller's kind is read only while playing; in the other states a change of kind has no
// effect yet.
void CrossfadeLoop::Step(VoicePool* pool, const Motion& motion, uint8_t callerKind, const Vector4& level,
                         const Vector4& pitch, float dt)
{
    auto current = [&]() -> SoundVoice*
    { return pool != nullptr ? pool->FindVoice(voices[active]) : nullptr; };
    auto startWaiting = [&]
    {
        if (!HasNext())
            return;
        // Flipping the slot leaves the old voice in the other one, where Apply lowers it as the
        // new one rises.
        active ^= 1;
        Begin(pool, kCrossfade);
    };
    switch (state)
    {
    case kIdle:
        if (!HasNext())
            return;
        Begin(pool, kFadeIn);
        [[fallthrough]];
    case kFadingIn:
    {
        SoundVoice* v = current();
        if (v == nullptr)
        {
            // The active voice has ended or never started, so the loop goes back to idle, where
            // the next queued sample begins a fresh fade-in.
            Reset();
            return;
        }
        // Remembered as the level from which a later fade-out starts.
        fade.y = level.y;
        const float position = v->readBack[0];
        // The factor runs over the 0.4 s cross-fade length in both cases. A first sample leaves
        // this state just past 0.2 s, near factor 0.5, and the next step asks for the full level;
        // a cross-fading one leaves at 0.4 s, where the factor has reached 1.
        const float f = std::clamp(position / kCrossfade, 0.0f, 1.0f);
        if (position > fade.z)
            state = kPlaying;
        Apply(pool, motion, f, level, pitch);
        return;
    }
    case kPlaying:
    {
        SoundVoice* v = current();
        if (v == nullptr)
        {
            Reset();
            return;
        }
        fade.y = level.y;
        Apply(pool, motion, 1.0f, level, pitch);
        // A sample near its end hands over to the waiting one.
        if (v->readBack[1] > 0.0f && v->readBack[1] - v->readBack[0] < kCrossfade)
            startWaiting();
        // Tested after the possible handover, so the caller's kind is compared with that of the
        // sample now in charge. A caller passing 0 ends the loop this way too.
        if (callerKind != kind)
            FadeOut();
        return;
    }
    case kFadingOut:
    {
        fade.x -= dt;
        if (fade.x <= 0.0f)
        {
            Release(pool);
            return;
        }
        if (current() == nullptr)
        {
            Reset();
            return;
        }
        // Scales the remembered level, not the caller's, which may already belong to another kind.
        // With 0.1 s left of 0.2 s and a last level of 0.8, the target is 0.4.
        Apply(pool, motion, 1.0f, Vector4Splat<float>(fade.y * (fade.x / kFadeOut)), pitch);
        // FadeOut emptied the queue, so a sample waiting here was chosen after the fade began and
        // takes over without waiting for its end.
        startWaiting();
        return;
    }
    default:
        Reset();
        return;
    }
}

// --- The road sound ----------------------------------------------------------------------------

void VehicleRoadSound::ResetWalks()
{
    for (NoiseGenerator::Drift& walk : walks)
        walk = {0.0f, 0.0f, 1.0f};
}

// Forgets the handles without stopping their voices; Stop is the call that ends them first.
void VehicleRoadSound::Reset()
{
    *this = VehicleRoadSound{};
}

// Succeeds even when no default record can be read; the texture handles then stay 0. Voices of an
// earlier run are not stopped here, so Stop comes before a second Start. The rolling voice is left
// to the first Update, which plays it because its handle is 0.
bool VehicleRoadSound::Start(VoicePool* loops, VoicePool* voices, const SoundDataRef& soundData,
                             const RoadSoundSet& set)
{
    loopPool = loops;
    voicePool = voices;
    vehicleSoundData = soundData;
    skidLoops[0].Reset();
    skidLoops[1].Reset();
    ResetWalks();
    // The side-wheel timer starts at its limit, so the first update with a positive time step
    // picks the wheels at once.
    motion = Vector4{0.0f, 0.0f, 0.0f, kSideWheelRefresh};
    // Must come before the texture voices are played, as it sets the tier they use. It also gives
    // the first update a surface to compare with.
    RsLookUp(0, false, &surfaceSound, &tier);
    const VehicleSoundBank* bank = ResolveVehicleSoundBank(vehicleSoundData);
    const RoadSoundRecord* fallback =
        bank != nullptr ? ResolveRoadSoundRecord(bank->defaultRoadSound) : nullptr;
    auto playFirst = [&](const SoundSampleList& list) -> uint32_t
    {
        if (voicePool == nullptr || list.IsEmpty())
            return 0;
        // Takes entry 0 and leaves the list counters alone, so the first PlayNext on a list moves
        // on to entry 1.
        const SoundSamplePair& e = list.entries.Get()[0];
        const uint32_t handle = voicePool->Play(SoundHandleFromWords(e.a, e.b),
                                                  MixChannelAccessor{set.texture[tier][0], set.texture[tier][1]});
        voicePool->SetVoiceLevel(handle, 0.0f);
        return handle;
    };
    if (fallback != nullptr)
    {
        textureVoiceA = playFirst(fallback->textureA);
        textureVoiceB = playFirst(fallback->textureB);
    }
    return true;
}

bool VehicleRoadSound::Stop()
{
    // The voices are stopped while the pools and handles are still known, since the Reset at the
    // end clears both.
    skidLoops[0].Release(loopPool);
    skidLoops[1].Release(loopPool);
    ResetWalks();
    if (voicePool != nullptr)
    {
        for (uint32_t v : {rollingVoice, textureVoiceA, textureVoiceB})
            voicePool->Stop(v);
        // Voices left over from a surface change may still be fading, so they are ended as well.
        for (uint32_t v : fadingVoices)
            voicePool->Stop(v);
    }
    Reset();
    return true;
}

// Call it once a frame, also without contact, because it counts the timer down as well. The cue
// starts at 0.71, just above the 0.7 that UpdateSkids accepts, so it stays unheard while contact
// lasts. After one contact-free frame of 0.05 s the timer is 0.66 and the cue plays.
void VehicleRoadSound::NoteContact(int32_t contactClass, const Vector4& dt)
{
    if (contactClass == 1 || contactClass == 2)
    {
        contactCue.x = 1.0f;
        contactCue.y = 1.0f;
        contactCue.z = kCueStart;
        return;
    }
    contactCue.z = std::max(contactCue.z - dt.x, 0.0f);
}

bool VehicleRoadSound::SelectSurface(const VehiclePhysicsObject& vehicle, bool lowQuality)
{
    DovResource::THandle chosen;
    uint32_t chosenTier = 0;
    bool chosenHasSound = false;
    for (uint32_t w = 0; w < 4; ++w)
    {
        DovResource::THandle handle;
        uint32_t t = 0;
        RsLookUp(RsSurfaceIndex(vehicle.wheels[w].contactSurface), lowQuality, &handle, &t);
        const bool hasSound = RsHasSound(handle);
        // The last wheel with sound wins; the first wheel stands while none has any.
        if (w == 0 || hasSound)
        {
            chosen = handle;
            chosenTier = t;
            chosenHasSound = hasSound;
        }
    }
    // Needs the old handle, so it comes before the assignment below. Going from one silent surface
    // to another is no change, and neither is a new tier on the same handle: sounding voices keep
    // their words, and the new tier applies to samples chosen later.
    const bool changed = !RsSameHandle(chosen, surfaceSound) && (chosenHasSound || RsHasSound(surfaceSound));
    surfaceSound = chosen;
    tier = chosenTier;
    return changed;
}

const RoadSoundRecord* VehicleRoadSound::CurrentRecord() const
{
    // A surface that names a sound decides the result alone. The default is used only when the
    // surface record is unreadable or names none.
    if (const RoadSurfaceSoundRecord* surface = RsRecordAt<RoadSurfaceSoundRecord>(surfaceSound))
        if (!surface->sound.IsNull())
            return ResolveRoadSoundRecord(surface->sound);
    const VehicleSoundBank* bank = ResolveVehicleSoundBank(vehicleSoundData);
    return bank != nullptr ? ResolveRoadSoundRecord(bank->defaultRoadSound) : nullptr;
}

uint32_t VehicleRoadSound::PlayNext(const SoundSampleList& list, uint8_t& counter,
                                    const RoadSoundSet::TierWords& words)
{
    if (voicePool == nullptr || list.IsEmpty())
        return 0;
    // Advances before choosing, and takes the remainder by the present list's length, so one
    // counter can serve lists of different lengths. A counter of 2 from a three-entry list becomes
    // 3 mod 2 = 1 on a list of two. The empty test above keeps the divisor from being zero.
    counter = uint8_t((uint32_t(counter) + 1) % list.count);
    const SoundSamplePair& e = list.entries.Get()[counter];
    return voicePool->Play(SoundHandleFromWords(e.a, e.b), MixChannelAccessor{words[tier][0], words[tier][1]});
}

void VehicleRoadSound::Update(const RoadSoundSet& set, const VehiclePhysicsObject& vehicle, bool lowQuality,
                              const Vector4& dt)
{
    // 1.
    const bool changed = SelectSurface(vehicle, lowQuality);
    // 2.
    motion.w += dt.x;
    // The chosen pair is kept between refreshes, so quick steering changes do not swap the wheels
    // on every step.
    if (motion.w > kSideWheelRefresh)
    {
        motion.w = 0.0f;
        vehicle.GetOutsideWheelPair(sideWheels);
    }
    // 3. Only the full driving model drifts.
    float driftAngle = 0.0f;
    // The type test is what makes the downcast valid; other vehicles keep a drift angle of zero.
    if (vehicle.IsA(&RaceCarPhysicsObject::kTypeToken))
        driftAngle = static_cast<const RaceCarPhysicsObject&>(vehicle).drift.driftAngle;
    const Vector4 v = Vector4Splat<float>(driftAngle);
    // Taken before motion.x is overwritten, so both components build on the same elapsed time.
    const float t = motion.x + dt.x;
    motion.x = v.x != 0.0f ? std::min(t, kDriftTimeCap) : 0.0f;
    const float ty = v.y != 0.0f ? std::min(t, kDriftTimeCap) : 0.0f;
    // The amount grows with angle and time. An angle of 17.5 held for 1 s gives 0.5 x 1 / 2 = 0.25
    // and reaches 0.625 at the 2.5 s cap; an angle of 35 or more reaches 1 after 2 s. An angle of
    // zero drops it to 0 at once.
    motion.y = std::min(std::min(std::fabs(v.y) / kDriftAngleFull, 1.0f) * ty / 2.0f, 1.0f);
    NoiseGenerator::StepBouncingDrift(&walks[0],
                                      LerpEaseIn(0.4f, 1.0f, std::min(motion.x / kDriftTimeCap, 1.0f)));
    NoiseGenerator::StepBouncingDrift(&walks[1], 5.0f);
    NoiseGenerator::StepBouncingDrift(&walks[2], 0.9f);

    const CrossfadeLoop::Motion carMotion = RsMotionOf(vehicle);
    // 4-5.
    UpdateSkids(set, vehicle, changed, carMotion, dt.x);
    UpdateRoad(set, vehicle, changed, carMotion);
}

// Reduces the two side wheels to one skid state and gives each loop a kind, with 0 for silence. A
// contact cue may replace the level and the kinds. Each loop then gets a sample queued if it needs
// one and is stepped once.
void VehicleRoadSound::UpdateSkids(const RoadSoundSet& set, const VehiclePhysicsObject& vehicle,
                                   bool surfaceChanged, const CrossfadeLoop::Motion& carMotion, float dt)
{
    uint32_t best = 0;
    Vector4 level{};
    for (int32_t side : sideWheels)
    {
        const VehicleWheel& wheel = vehicle.wheels[side & 3];
        // Only a strictly higher state is read, so of two wheels in the same state the first sets
        // the level. When the second is higher, the level is the larger of both.
        if (wheel.contactState > best)
        {
            best = wheel.contactState;
            Vector4 value;
            wheel.GetSkidAudioValue(&value);
            level = RsMax(level, value);
        }
    }
    Vector4 pitch = Vector4Splat<float>(1.0f);
    uint8_t kinds[2] = {uint8_t(best), 0};
    // Kind 2 has loop 1 to itself, and the other kinds use loop 0. Moving between them therefore
    // fades one loop out while the other fades in.
    if (best == 2)
    {
        kinds[0] = 0;
        kinds[1] = 2;
    }
    const float timer = contactCue.z;
    const float walk2 = walks[2].value + 0.5f;
    // While the cue runs it replaces the skid level and pitch even if a tyre is skidding, but then
    // the kinds stay the tyre's own.
    if (timer > 0.0f && timer <= kCueTime)
    {
        level = Vector4Splat<float>(contactCue.x * walk2);
        pitch = Vector4Splat<float>(contactCue.y);
        if (best == 0)
        {
            // With no skid, the cue plays as kind 2 and falls with the timer. At timer 0.35 and a
            // walk value of 0, walk2 is 0.5 and the level is 0.5 x 0.75 = 0.375.
            level = Vector4Splat<float>((timer / kCueTime) * (0.5f + 0.5f * walk2) * contactCue.x);
            kinds[0] = 0;
            kinds[1] = 2;
        }
    }

    const RoadSoundRecord* record = CurrentRecord();
    for (uint32_t i = 0; i < 2; ++i)
    {
        CrossfadeLoop& loop = skidLoops[i];
        const uint8_t kind = kinds[i];
        if (kind != 0 && !surfaceChanged)
        {
            // One sample waits at a time. It starts within this update if the loop is idle or
            // fading out, and near the end of the current sample if it is playing. If the kind
            // changes while playing, Step may drop it, and the next update picks again.
            if (!loop.HasNext() && record != nullptr)
            {
                const SoundSampleList* list = nullptr;
                const RoadSoundSet::TierWords* words = nullptr;
                if (kind == 1)
                {
                    list = &record->skidKind1;
                    words = &set.skidKind1;
                }
                else if (kind == 2 || kind == 3)
                {
                    list = &record->skidKinds2And3;
                    words = &set.skidKinds2And3;
                }
                else if (kind == 4)
                {
                    list = &record->skidKind4;
                    words = &set.skidKind4;
                }
                if (list != nullptr && !list->IsEmpty())
                {
                    const SoundSamplePair& e =
                        list->entries.Get()[GetVehicleSoundRandom().GetU32() % list->count];
                    // The order matters to Begin, which reads the first two words as the sound and
                    // the last two as the mix channel.
                    loop.next[0] = e.a;
                    loop.next[1] = e.b;
                    loop.next[2] = (*words)[tier][0];
                    loop.next[3] = (*words)[tier][1];
                    loop.nextKind = kind;
                    loop.nextSet = 1;
                }
            }
        }
        else if (loop.state == CrossfadeLoop::kPlaying)
        {
            // A surface change needs this explicit fade, since the skid kind may be unchanged and
            // Step would see no reason to stop. The new surface's sample is queued on the next
            // update. A loop still fading in is left alone until it plays.
            loop.FadeOut();
            loop.kind = 0;
        }
    }
    // Drift raises the pitch of kind 1 by up to a fifth: an amount of 0.5 gives 1.1.
    if (best == 1)
        pitch = Vector4Splat<float>(std::max(pitch.x, 1.0f + 0.2f * motion.y));
    for (uint32_t i = 0; i < 2; ++i)
        skidLoops[i].Step(loopPool, carMotion, kinds[i], level, pitch, dt);
}

void VehicleRoadSound::UpdateRoad(const RoadSoundSet& set, const VehiclePhysicsObject& vehicle,
                                  bool surfaceChanged, const CrossfadeLoop::Motion& carMotion)
{
    if (voicePool == nullptr)
        return;
    // The order matches the slots of fadingVoices, which keep the outgoing handles so that Stop
    // can still end them.
    uint32_t* current[3] = {&rollingVoice, &textureVoiceA, &textureVoiceB};
    if (surfaceChanged)
        for (uint32_t i = 0; i < 3; ++i)
        {
            if (voicePool->FindVoice(*current[i]) == nullptr)
                continue;
            fadingVoices[i] = *current[i];
            voicePool->StartVoiceFadeOut(fadingVoices[i], kVoiceFadeOut);
            *current[i] = 0;
        }
    const RoadSoundRecord* record = CurrentRecord();
    // A handle of 0 is tried again on each update, so the rolling voice starts as soon as a record
    // can be read.
    if ((rollingVoice == 0 || surfaceChanged) && record != nullptr)
        rollingVoice = PlayNext(record->rolling, listCounters[0], set.rolling);

    float rolling = 0.0f;
    for (int32_t side : sideWheels)
    {
        float first = 0.0f;
        Vector4 second;
        vehicle.wheels[side & 3].GetSkidRenderValues(&first, &second);
        rolling = side == sideWheels[0] ? first : std::max(rolling, first);
    }
    if (SoundVoice* v = voicePool->FindVoice(rollingVoice))
    {
        // Set directly, while the texture voices below are blended towards their level.
        v->SetLevel(rolling);
        v->SetTransform(carMotion.pose);
        v->SetVelocity(carMotion.velocity);
    }
    // Unlike the rolling voice, the textures are replaced only on a surface change. They start
    // silent, and the blending below raises them.
    if (surfaceChanged && record != nullptr)
    {
        textureVoiceA = PlayNext(record->textureA, listCounters[1], set.texture);
        voicePool->SetVoiceLevel(textureVoiceA, 0.0f);
        textureVoiceB = PlayNext(record->textureB, listCounters[2], set.texture);
        voicePool->SetVoiceLevel(textureVoiceB, 0.0f);
    }

    float a = 0.0f;
    Vector4 b{};
    // The textures listen to all four wheels, not just the side pair. Starting from zero means
    // negative values never lower the result.
    for (const VehicleWheel& wheel : vehicle.wheels)
    {
        a = std::max(a, wheel.tyreState.y);
        float first = 0.0f;
        Vector4 second;
        wheel.GetSkidRenderValues(&first, &second);
        b = RsMax(b, second);
    }
    const float drift = motion.y;
    voicePool->BlendVoiceLevel(textureVoiceA, std::max(b.x, drift), 0.3f);
    voicePool->SetVoiceTransform(textureVoiceA, carMotion.pose);
    voicePool->SetVoiceVector(textureVoiceA, carMotion.velocity);

    Vector4 turn;
    vehicle.GetControlVector(&turn);
    const float s = turn.x;
    const float r1 = walks[0].value + 0.5f;
    const float r2 = walks[1].value + 0.5f;
    // Angular speed counts fully from 40 on: at 20 with a = 1 this is 0.5 x 0.6 = 0.3.
    const float y = std::min(std::fabs(vehicle.angularVelocity.x) / 40.0f, 1.0f) * a * 0.6f;
    // The loudest of three causes wins, and each is thinned by a random walk so the level wavers.
    // A drift of 0.5 with a walk value of 0 has r1 = 0.5 and a factor of 0.6, which gives 0.3.
    const float target =
        std::max({b.x * s * (1.0f - 0.8f * r1), drift * (1.0f - 0.8f * r1), y * (1.0f - 0.8f * r2)});
    voicePool->BlendVoiceLevel(textureVoiceB, target, 0.5f);
    voicePool->SetVoiceScalar(textureVoiceB, 1.0f + 0.3f * drift);
    voicePool->SetVoiceTransform(textureVoiceB, carMotion.pose);
    voicePool->SetVoiceVector(textureVoiceB, carMotion.velocity);
}
