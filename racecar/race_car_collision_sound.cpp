/*
 * Turns a car's hits, roll-overs and landings into voices. UpdateHitSounds drives one step: it
 * ages the timers, moves the voices still running, starts new sounds from the step's inputs and
 * hands over to UpdateLanding and ApplyHits. The choice narrows from PlayContactImpact through
 * PlayImpactSound to PlayNextCarSound, and ends in PlayCarVoice, which files the handle in
 * voiceSlots and restarts sinceLastSound. That timer is the shared brake: a sound just started
 * holds back further hits, though not landings.
 */
#include "racecar/race_car_collision_sound.h"

#include <algorithm>
#include <cmath>

#include "audio/audio_module.h"
#include "audio/module/voice_pool.h"
#include "audio/voices/sample_voices.h"
#include "racecar/race_car_module.h"

using KoMathVPU::Vector4;

namespace
{
// cos 30 degrees: within it a hit counts as from the front or the back.
constexpr float kFrontCone = 0.866025f;
// The share of the ring's spread a pitch variation takes.
constexpr float kPitchSpread = 0.3f;
// A roll-over thump is loudest from 12 m/s.
constexpr float kBumpCap = 12.0f;
// No hit is sounded within this many seconds of the car's last sound.
constexpr float kSoundGap = 0.1f;
// After this long in the air a landing adds its heavy thump.
constexpr float kLongLandingTime = 2.0f;
// From this speed in m/s a landing plays at full level; slower ones fall off towards half.
constexpr float kLandingSpeedCap = 2.5f;
// The driver flinches by these strengths.
constexpr float kStrengthClass1 = 10.0f;
constexpr float kStrengthClass2 = 25.0f;

// Which list a hit of this kind from this side plays, and which the local car adds for a
// heavy hit.
struct ImpactRow
{
    // Indexed by kind - 1, so a kind must be checked to be 1 to 3 before it gets here.
    uint32_t kinds[3];
    // Played for kind 3 on top of kinds[2], on a slot of its own.
    uint32_t second;
};
constexpr ImpactRow kFrontRow = {{kCarSoundFrontLight, kCarSoundFrontMedium, kCarSoundFrontHeavy},
                                 kCarSoundFrontMedium};
// The back and side rows name their medium list twice, so a heavy hit there differs from a medium
// one by the extra layers of the local car.
constexpr ImpactRow kBackRow = {{kCarSoundBackLight, kCarSoundBackMedium, kCarSoundBackMedium},
                                kCarSoundBackMedium};
constexpr ImpactRow kSideRow = {{kCarSoundSideLight, kCarSoundSideMedium, kCarSoundSideMedium},
                                kCarSoundSideLight};

// Level from a speed in m/s: 0.25 up to 30 mph, then a straight rise to 1 at 100 mph. At 65 mph
// the share is 0.5, which gives 0.25 + 0.75 * 0.5 = 0.625.
float ContactLevel(float speed)
{
    const float low = 30.0f * RaceCarModule::kMphToMetresPerSecond;
    const float high = 100.0f * RaceCarModule::kMphToMetresPerSecond;
    return 0.25f + 0.75f * std::clamp((speed - low) / (high - low), 0.0f, 1.0f);
}

uint32_t ContactKind(float strength, const CarSoundParameters& params)
{
    return strength < params.contactKindThreshold[0]   ? 3u
           : strength < params.contactKindThreshold[1] ? 2u
                                                       : 1u;
}
} // namespace

uint32_t RaceCarRecord::PlayCarVoice(uint32_t soundWord0, uint32_t soundWord1, uint32_t listenerWord0,
                                     uint32_t listenerWord1, int32_t slot, const Vector4& position,
                                     float level)
{
    // Leaves before sinceLastSound is touched, so a car without a pool does not open the quiet
    // gap.
    if (voicePool == nullptr)
        return 0;
    const uint32_t handle = voicePool->Play(SoundHandleFromWords(soundWord0, soundWord1), MixChannelAccessor{listenerWord0, listenerWord1});
    voicePool->SetVoicePosition(handle, position);
    voicePool->SetVoiceLevel(handle, level);
    // Compared unsigned, so a negative slot stores nothing rather than write before the slots.
    if (uint32_t(slot) < kVoiceSlots)
    {
        // A handle already in the slot is replaced without its voice being stopped here; from then
        // on UpdateHitSounds no longer moves that voice.
        voiceSlots[slot] = handle;
        slotPositions[slot] = position;
    }
    // Restarted for a slot out of range too. A roll-over thump started earlier in a step thereby
    // holds back the hits of the same step.
    sinceLastSound = 0.0f;
    return handle;
}

uint32_t RaceCarRecord::PlayNextCarSound(uint32_t list, uint32_t category, int32_t slot,
                                         const Vector4& position, float level, const CarSoundContext& sound)
{
    if (sound.lists == nullptr || sound.params == nullptr || list >= kCarSoundLists)
        return 0;
    const CarSoundList& entries = sound.lists->lists[list];
    const uint32_t* ids = entries.ids.Get();
    // The count comes from data: an empty list plays nothing.
    if (entries.count == 0 || ids == nullptr)
        return 0;
    // The counter lives in the sound parameters, not in the car, so cars given the same parameters
    // take turns through one sequence.
    uint32_t& counter = sound.params->counters[list];
    ++counter;
    // An entry is two words wide, hence the doubling. With 3 entries, a counter going from 4 to 5
    // gives 5 % 3 = 2, the pair at words 4 and 5.
    const uint32_t* entry = ids + size_t(counter % entries.count) * 2;
    // Both words stay 0 when there is no listener table or the category is out of range; the sound
    // is still played.
    uint32_t listener[2] = {};
    if (sound.listener != nullptr && category < kCarSoundCategories)
    {
        listener[0] = sound.listener->words[category][0];
        listener[1] = sound.listener->words[category][1];
    }
    return PlayCarVoice(entry[0], entry[1], listener[0], listener[1], slot, position, level);
}

// A side of 0 or 1 asks for the side to be worked out from the position. Other values are taken as
// given: 4 uses the front row, anything else the side row, so the back row is reached through the
// calculation alone.
void RaceCarRecord::PlayImpactSound(const Vector4& position, float level, const CarSoundContext& sound,
                                    int32_t side, uint32_t kind, uint8_t flag)
{
    // The flag raises a hit to heavy but does not create one: kind 0 stays 0 and is dropped below.
    if (flag != 0 && kind != 0)
        kind = 3;
    if (side == 0 || side == 1)
    {
        const Vector4& carPosition = worldMatrix.rows[3];
        const Vector4& forward = worldMatrix.rows[2];
        Vector4 u{position.x - carPosition.x, position.y - carPosition.y, position.z - carPosition.z, 0.0f};
        const float length = std::sqrt(u.x * u.x + u.y * u.y + u.z * u.z);
        // A hit at the car's own position comes from straight ahead.
        if (length > 0.0f)
            u = Vector4{u.x / length, u.y / length, u.z / length, 0.0f};
        else
            u = forward;
        // With a forward row of unit length this is the cosine of the angle off the nose. A hit 20
        // degrees off gives about 0.94 and counts as front, one at 90 degrees gives 0 and counts
        // as side.
        const float along = u.x * forward.x + u.y * forward.y + u.z * forward.z;
        side = along > kFrontCone ? 4 : along < -kFrontCone ? 1 : 2;
    }
    // Guards the kinds[kind - 1] lookup, and also leaves the impact audio value as it was.
    if (kind < 1 || kind > 3)
        return;
    const ImpactRow& row = side == 4 ? kFrontRow : side == 1 ? kBackRow : kSideRow;
    PlayNextCarSound(row.kinds[kind - 1], kCarSoundCategoryImpact, 0, position, level, sound);
    if (kind == 3 && isLocalCar != 0)
    {
        // Slots 8 and 7 keep the local car's extra layers apart from the main hit on slot 0, so
        // all three voices go on following the car.
        PlayNextCarSound(row.second, kCarSoundCategoryImpact, 8, position, level, sound);
        if (flag != 0)
            PlayNextCarSound(kCarSoundFrontHeavy, kCarSoundCategoryImpact, 7, position, level, sound);
    }
    if (isLocalCar != 0)
    {
        // A heavy front hit gives 1 | 2 = 3 and plays two debris layers; the other hits end up
        // with 1 and play one.
        const uint8_t extra = kind != 3 ? 0 : side == 4 ? 2 : (side == 2 || side == 3) ? 1 : 0;
        PlayDebrisLayers(position, level, uint8_t(1 | extra), sound);
    }
    SetImpactAudio(kind, sound.audio);
}

// The layers argument is a bit mask, and each bit has its own list, category and slot. Slot 4,
// used by bit 4, is also where UpdateLanding puts its long landing thump.
void RaceCarRecord::PlayDebrisLayers(const Vector4& position, float level, uint8_t layers,
                                     const CarSoundContext& sound)
{
    if ((layers & 2) != 0)
        PlayNextCarSound(kCarSoundDebris1, kCarSoundCategoryDebris1, 2, position, level, sound);
    if ((layers & 1) != 0)
        PlayNextCarSound(kCarSoundDebris2, kCarSoundCategoryDebris2, 1, position, level, sound);
    if ((layers & 8) != 0)
        PlayNextCarSound(kCarSoundDebris3, kCarSoundCategoryDebris3, 6, position, level, sound);
    if ((layers & 4) != 0)
        PlayNextCarSound(kCarSoundDebris4, kCarSoundCategoryDebris4, 4, position, level, sound);
}

uint32_t RaceCarRecord::PlayContactImpact(const Vector4& position, const CarContactPartner& partner,
                                          float strength, float speed, const CarSoundContext& sound,
                                          uint8_t notDrivable)
{
    // The negated comparison turns away a strength equal to the threshold, and one that is not a
    // number as well.
    if (sound.params == nullptr || !(strength > sound.params->contactThreshold))
        return kCarContactNone;
    const float level = ContactLevel(speed);
    switch (partner.kind)
    {
    case CarContactPartner::kTraffic:
        // With both state words set, the hit is a heavy front one whatever its strength or
        // direction; the threshold above still applies.
        if ((partner.trafficState[0] & 2) != 0 && partner.trafficState[1] != 0)
            PlayImpactSound(position, level, sound, 4, 3, 1);
        else
            PlayImpactSound(position, level, sound, 0, ContactKind(strength, *sound.params), notDrivable);
        return kCarContactTraffic;
    case CarContactPartner::kRaceCar:
        PlayImpactSound(position, level, sound, 0, ContactKind(strength, *sound.params), 0);
        return kCarContactRaceCar;
    default:
        if (partner.debrisCount > 0)
            PlayDebrisLayers(position, level, 8, sound);
        // The result names the kind of partner, not whether a voice started: debris may have
        // sounded here and still reports no contact, while traffic is reported even if its list
        // was empty.
        return kCarContactNone;
    }
}

void RaceCarRecord::SetImpactAudio(uint32_t kind, const AudioModule* audio)
{
    // An unknown kind keeps the earlier value and timer, unlike a missing audio module, which
    // stores 0 and restarts the timer.
    if (kind < 1 || kind > 3)
        return;
    impactAudioValue = audio != nullptr ? audio->vehicleImpactValues[kind - 1] : 0.0f;
    impactAudioTimer = 0.0f;
}

// The ends of the collision box are tested before left and right. With a centre of 0.2 and a half
// length of 2, z = 2.3 gives 1 and z = -1.9 gives 2; between them the sign of x decides, and x = 0
// gives 0. These codes differ from those PlayImpactSound uses, where 4 picks the front row.
// Without collision data x alone decides.
uint32_t RaceCarRecord::GetHitSide(const Vector4& point) const
{
    if (const auto* box = reinterpret_cast<const VehicleCollisionData*>(collisionData.GetData()))
    {
        const float centre = box->centreOffset.z;
        const float half = box->halfExtents.z;
        if (point.z > centre + half)
            return 1;
        if (point.z < centre - half)
            return 2;
    }
    return point.x > 0.0f ? 4u : point.x < 0.0f ? 3u : 0u;
}

bool RaceCarRecord::HasNoSlotSound() const
{
    // A slot can hold the handle of a voice that has ended, so the pool is asked about each one
    // instead of testing for 0. Without a pool the car counts as silent.
    for (uint32_t handle : voiceSlots)
        if (voicePool != nullptr && voicePool->FindVoice(handle) != nullptr)
            return false;
    return true;
}

// The order matters. Timers age first, so that a sound started later in the step leaves
// sinceLastSound at 0, and the velocity and wheel flags of the last step are overwritten after
// UpdateLanding has compared against them.
CarSoundHits RaceCarRecord::UpdateHitSounds(const CarSoundInputs& inputs, const CarSoundContext& sound,
                                            const Vector4& drift, float dt, bool shortStep)
{
    const bool notDrivable = inputs.IsNotDrivable();
    roadSoundContact = 0;
    sinceLastSound += dt;
    surfaceContactTimer += dt;
    scrapeContactTimer += dt;
    scrapeAge = Vector4{scrapeAge.x + dt, scrapeAge.y + dt, scrapeAge.z + dt, scrapeAge.w + dt};
    surfaceLoopAge =
        Vector4{surfaceLoopAge.x + dt, surfaceLoopAge.y + dt, surfaceLoopAge.z + dt, surfaceLoopAge.w + dt};
    if (surfaceKind != kNoSurface)
        surfaceLoopTimers = Vector4{surfaceLoopTimers.x + dt, surfaceLoopTimers.y + dt,
                                    surfaceLoopTimers.z + dt, surfaceLoopTimers.w + dt};
    if (scrapePartner != 0)
        scrapeTimers =
            Vector4{scrapeTimers.x + dt, scrapeTimers.y + dt, scrapeTimers.z + dt, scrapeTimers.w + dt};

    // A car in the air, or a wreck not resting on all four wheels, lands when it comes down.
    const bool landingSource = inputs.airborne != 0 || (notDrivable && inputs.allWheelFlagsSet == 0);
    // Follows the ageing above, so a loop timer zeroed in this call still reads 0 at the
    // just-begun tests further down.
    if (isLocalCar != 0 || notDrivable)
        UpdateContactLoops(inputs, sound);

    // The sounds travel with the car; the debris layers on slots 2 to 5 lag at half the motion.
    for (uint32_t slot = 0; slot < kVoiceSlots; ++slot)
    {
        if (voicePool == nullptr || voicePool->FindVoice(voiceSlots[slot]) == nullptr)
        {
            voiceSlots[slot] = 0;
            continue;
        }
        const float share = slot >= 2 && slot <= 5 ? 0.5f : 1.0f;
        Vector4& p = slotPositions[slot];
        p = Vector4{p.x + drift.x * share, p.y + drift.y * share, p.z + drift.z * share, p.w};
        voicePool->SetVoicePosition(voiceSlots[slot], p);
    }

    // A roll-over thumps when the body's up or at axis turns over.
    const Vector4& v = inputs.bodyVelocity;
    const Vector4& up = inputs.bodyAxes[1];
    const Vector4& at = inputs.bodyAxes[2];
    // soundState.x and soundState.y hold the signs of the previous step as -1 or 1. A differing
    // sign bit means the axis has turned over since then.
    const bool upFlipped = std::signbit(up.y) != std::signbit(soundState.x);
    const bool atFlipped = std::signbit(at.z) != std::signbit(soundState.y);
    const float along = upFlipped   ? v.x * up.x + v.y * up.y + v.z * up.z
                        : atFlipped ? v.x * at.x + v.y * at.y + v.z * at.z
                                    : 0.0f;
    const float magnitude = std::fabs(along);
    const float threshold = sound.params != nullptr ? sound.params->contactThreshold : 0.0f;
    // All four wheels on the ground (0xF) mute the thump. The last condition keeps the divisor
    // below above zero.
    if (magnitude > KoMathVPU::kEpsilon && inputs.wheelsOnGround != 0xF && magnitude > threshold &&
        threshold < kBumpCap)
    {
        // The square root lifts weak thumps: at a threshold of 3, a magnitude of 5.25 is a quarter
        // of the way to 12 and plays at level 0.5.
        const float level = std::sqrt((std::min(magnitude, kBumpCap) - threshold) / (kBumpCap - threshold));
        PlayNextCarSound(shortStep ? kCarSoundBumpShort : kCarSoundBump, kCarSoundCategoryBump, 13,
                         worldMatrix.rows[3], level, sound);
    }
    // Stored whether or not a thump was played, so one turn-over is not heard again on the next
    // step.
    soundState.x = std::signbit(up.y) ? -1.0f : 1.0f;
    soundState.y = std::signbit(at.z) ? -1.0f : 1.0f;

    // Hits close behind the last sound would only muddy it.
    if (sinceLastSound > kSoundGap)
    {
        // The whole body's speed sets how loud this step's hits are; their own closing speeds
        // decide whether they sound and as what.
        const float speed = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        const float level = ContactLevel(speed);
        if (inputs.hasWorldHit != 0)
        {
            const float strength = inputs.worldHitClosingSpeed;
            const bool loopJustBegun =
                surfaceLoopTimers.x <= KoMathVPU::kEpsilon && surfaceLoopTimers.y <= KoMathVPU::kEpsilon &&
                surfaceLoopTimers.z <= KoMathVPU::kEpsilon && surfaceLoopTimers.w <= KoMathVPU::kEpsilon;
            if (loopJustBegun && surfaceKind != kNoSurface)
            {
                // A car that cannot be driven gets its layers from a fifth of the threshold: at a
                // threshold of 5, a closing speed of 1.5 plays them, but not the surface's own
                // impact.
                if (notDrivable && strength > threshold / 5.0f)
                    PlaySurfaceHitLayers(inputs, level, landingSource, sound);
                if (strength > threshold)
                {
                    const CarSurfaceSounds* surface = sound.Surface(inputs.worldHitSurface);
                    if (surface != nullptr && sound.params != nullptr &&
                        PlaySurfaceSound(surface->impact, sound.params->surfaceCounters[0],
                                         kCarSoundCategoryImpact, 0, inputs.worldHitPoint, level, sound) != 0)
                    {
                        impactAudioValue = sound.audio != nullptr ? sound.audio->surfaceImpactValue : 0.0f;
                        impactAudioTimer = 0.0f;
                    }
                }
            }
            if (inputs.status[1] != 0 && hitSeen == 0)
            {
                // hitSeen makes a lasting status[1] sound once; it is cleared below when status[1]
                // is back at 0.
                PlayImpactSound(inputs.worldHitPoint, level, sound, 0, 3, 1);
                hitSeen = 1;
                // Starts the countdown kept in soundState.z, with the level to play at its end in
                // soundState.w. It replaces a countdown PlaySurfaceHitLayers may have started just
                // above.
                soundState.z = sound.params != nullptr ? sound.params->impact.dentLevel.z : 0.0f;
                soundState.w = 1.0f;
            }
        }
        // Stays set after the car has come down, until UpdateLanding finds all four wheels on the
        // ground and no world hit.
        if (landingSource)
            landing = 1;
        if (inputs.status[1] == 0)
            hitSeen = 0;

        const uint32_t raceCarContacts = std::min(inputs.raceCarContactCount, CarSoundInputs::kMaxContacts);
        for (uint32_t i = 0; i < raceCarContacts && !notDrivable; ++i)
        {
            const CarSoundInputs::RaceCarContact& c = inputs.raceCarContacts[i];
            const RaceCarRecord* other = module != nullptr ? module->GetCarRecord(c.otherCar) : nullptr;
            // Keeps two cars from sounding the same hit: a remote car stays silent if the other
            // one is local or already has a voice running, and updates its impact audio value
            // alone.
            const bool otherQuiet = other == nullptr || (other->HasNoSlotSound() && other->isLocalCar == 0);
            if (isLocalCar != 0 || otherQuiet)
            {
                PlayImpactSound(c.point, level, sound, c.impactType, c.severity,
                                inputs.nearbyOpponentAboutToBeWrecked);
                if (c.otherLastImpactKind4 != 0)
                    roadSoundContact = kCarContactRaceCar;
            }
            else
                SetImpactAudio(c.severity, sound.audio);
        }

        // A running scrape has already had dt added above, so with a positive dt exact zeros are
        // left to one that has just begun. Contacts of a lasting scrape are skipped.
        const bool scrapeJustBegun = scrapePartner != 0 && scrapeTimers.x == 0.0f && scrapeTimers.y == 0.0f &&
                                     scrapeTimers.z == 0.0f && scrapeTimers.w == 0.0f;
        const uint32_t vehicleContacts =
            scrapeJustBegun ? std::min(inputs.vehicleContactCount, CarSoundInputs::kMaxContacts) : 0;
        for (uint32_t i = 0; i < vehicleContacts; ++i)
        {
            const CarSoundInputs::VehicleContact& c = inputs.vehicleContacts[i];
            // Each contact overwrites the answer before it, including one left by the race car
            // loop; the last contact decides.
            roadSoundContact = PlayContactImpact(c.point, c.partner, std::fabs(c.closingSpeed), speed, sound,
                                                 notDrivable ? 1 : 0);
        }
    }

    // Stands outside the quiet gap, so a touchdown is heard even right after another sound.
    UpdateLanding(inputs, sound, dt);

    // The dent a heavy hit leaves sounds once its time has run out.
    if (soundState.z > 0.0f)
    {
        // A new hit restarts the countdown rather than adding a second one. With 0.05 s left and
        // steps of 0.02 s, the layer sounds on the third step.
        soundState.z -= dt;
        if (soundState.z <= 0.0f && soundState.w > 0.0f)
        {
            PlayDebrisLayers(worldMatrix.rows[3], soundState.w, 4, sound);
            soundState.w = 0.0f;
        }
    }
    // The next step's UpdateLanding needs these to tell which wheels are newly down and how fast
    // the body was falling before they touched.
    lastBodyVelocity = v;
    lastWheelGround = inputs.wheelsOnGround;

    return ApplyHits(inputs, sound);
}

// Takes turns as PlayNextCarSound does, but the caller passes the list and counter. One counter
// serves the impacts of every surface and another the landings. An empty list returns 0 and leaves
// the counter alone.
uint32_t RaceCarRecord::PlaySurfaceSound(const CarSoundList& list, uint32_t& counter, uint32_t category,
                                         int32_t slot, const Vector4& position, float level,
                                         const CarSoundContext& sound)
{
    const uint32_t* ids = list.ids.Get();
    if (list.count == 0 || ids == nullptr)
        return 0;
    ++counter;
    const uint32_t* entry = ids + size_t(counter % list.count) * 2;
    uint32_t listener[2] = {};
    if (sound.listener != nullptr && category < kCarSoundCategories)
    {
        listener[0] = sound.listener->words[category][0];
        listener[1] = sound.listener->words[category][1];
    }
    return PlayCarVoice(entry[0], entry[1], listener[0], listener[1], slot, position, level);
}

void RaceCarRecord::PlaySurfaceHitLayers(const CarSoundInputs& inputs, float level, bool landingSource,
                                         const CarSoundContext& sound)
{
    const Vector4& point = inputs.worldHitPoint;
    if (inputs.worldHitNormal.y > 0.0f)
    {
        // On ground facing up, the layer waits for a pending landing whose car no longer counts as
        // in the air; walls and overhangs take the other branch at once.
        if (landing != 0 && !landingSource)
            PlayNextCarSound(kCarSoundSurfaceUp, kCarSoundCategoryImpact, 10, point, level, sound);
    }
    else
    {
        PlayNextCarSound(kCarSoundSurfaceRough, kCarSoundCategoryImpact, 10, point, level, sound);
        sirenSilenced = 1;
    }
    PlayNextCarSound(kCarSoundScrapeLayer, kCarSoundCategoryScrape, 9, point, level, sound);
    if (sound.params != nullptr)
    {
        soundState.z = sound.params->scrapeLayerTime;
        soundState.w = sound.params->scrapeLayerLevel;
    }
    PlayNextCarSound(kCarSoundCrunch, kCarSoundCategoryCrumple, 11, point, level, sound);
}

void RaceCarRecord::UpdateLanding(const CarSoundInputs& inputs, const CarSoundContext& sound, float dt)
{
    if (landing == 0)
        return;
    // Tested before any touchdown is looked for, so the step that finds the car settled ends the
    // landing without a sound.
    if (inputs.hasWorldHit == 0 && inputs.wheelsOnGround == 0xF)
    {
        landing = 0;
        airborneTimer = 0.0f;
        return;
    }
    airborneTimer += dt;
    // At most one wheel a sub-step: the first to come down.
    const uint32_t landed = uint32_t(inputs.wheelsOnGround) & ~uint32_t(lastWheelGround) & 0xFu;
    if (landed == 0)
        return;
    // landed is not 0 here, so the loop ends. With wheels 0001 before and 1101 now, landed is 1100
    // and wheel 2 is chosen; wheel 3 gets no sound of its own.
    uint32_t wheel = 0;
    while ((landed & (1u << wheel)) == 0)
        ++wheel;
    const CarSurfaceSounds* surface = sound.Surface(inputs.wheelSurfaces[wheel]);
    // A surface without landing sounds also goes without the long landing thump below.
    if (surface == nullptr || surface->landing.count == 0 || surface->landing.ids.Get() == nullptr ||
        sound.params == nullptr)
        return;
    const Vector4& position = worldMatrix.rows[3];
    // The thump waits while slot 4 is still sounding, so several wheels touching down in turn do
    // not pile it up.
    if (airborneTimer >= kLongLandingTime &&
        (voicePool == nullptr || voicePool->FindVoice(voiceSlots[4]) == nullptr))
    {
        const uint32_t handle =
            PlayNextCarSound(kCarSoundLongLanding, kCarSoundCategoryLanding, 4, position, 1.0f, sound);
        if (voicePool != nullptr && module != nullptr && handle != 0)
            voicePool->SetVoiceScalar(handle, module->NextPitchVariation());
    }
    // The landing speed: how fast the body was coming down along its up axis.
    const Vector4& up = inputs.bodyAxes[1];
    // The velocity of the step before is used, as the touchdown may already have changed the
    // present one.
    const Vector4& last = lastBodyVelocity;
    const float down = std::fabs(last.x * up.x + last.y * up.y + last.z * up.z);
    // A fall of 1.25 m/s gives s = 0.5 and a level of 0.25 + 0.5 = 0.75.
    const float s = std::min(down, kLandingSpeedCap) / kLandingSpeedCap;
    PlaySurfaceSound(surface->landing, sound.params->surfaceCounters[1], kCarSoundCategoryLanding, 10,
                     position, (1.0f - s) * 0.5f + s, sound);
    sinceLastSound = 0.0f;
}

// Both bounds belong to the class below them: 10 gives 0, 10.5 and 25 give 1, and anything above
// 25 gives 2.
uint32_t HitStrengthClass(float strength)
{
    return strength > kStrengthClass2 ? 2u : strength > kStrengthClass1 ? 1u : 0u;
}

float RaceCarModule::NextPitchVariation()
{
    const float v = randomRing.NextFloat();
    // Pulls the ring's value towards 1, keeping 30 percent of its distance: 1.5 becomes 1.15 and
    // 0.5 becomes 0.85.
    return 1.0f + (v - 1.0f) * kPitchSpread;
}
