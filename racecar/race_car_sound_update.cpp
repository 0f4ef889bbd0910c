// A ready race car's sounds each sub-step: the parameter block, the listener, the looped
// contact sounds, the dents of the hits and the driver's flinch.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "animation/character/character_module.h"
#include "app/modules/module_directory.h"
#include "audio/audio_module.h"
#include "audio/module/voice_pool.h"
#include "audio/voices/sample_voices.h"
#include "racecar/effect_vector_math.h"
#include "racecar/race_car_collision_sound.h"
#include "racecar/race_car_module.h"
#include "racecar/race_car_support.h"
#include "resource/loader/resource_entry.h"
#include "resource/vastrel_definition.h"
#include "resource/vastrel_field_records.h"

using EffectVectorMath::Dot3;
using KoMathVPU::Vector4;
using RaceCarSupport::FindAudio;

namespace
{
// A contact slower than this neither starts nor keeps a loop.
constexpr float kLoopContactSpeed = 0.05f;
// A loop fades out over this long after its last contact.
constexpr float kLoopEndTime = 0.1f;
// The level drops by this factor for each unit of age: eight units past the start leave 1.09^-8,
// about half.
constexpr float kLoopAgeBase = 1.09f;
// Without a last-impact entry, a flagged hit against the world dents with this force.
constexpr float kFlaggedImpactForce = 5.0f;

// A world-space direction in the car's model space.
Vector4 CarModelDirection(const KoMathVPU::Matrix44& world, const Vector4& d)
{
    // Dotting with the rows applies the transpose of the rotation, which is its inverse only while
    // the rows are unit length and at right angles. The translation row plays no part, and w comes
    // out as 0.
    return Vector4{Dot3(d, world.rows[0]), Dot3(d, world.rows[1]), Dot3(d, world.rows[2]), 0.0f};
}

// The car's origin is taken off before rotating; the other order would rotate the offset too. With
// an unturned car at {10, 0, 0}, the point {12, 0, 1} becomes {2, 0, 1, 1}.
Vector4 CarModelPoint(const KoMathVPU::Matrix44& world, const Vector4& p)
{
    const Vector4& o = world.rows[3];
    Vector4 m = CarModelDirection(world, Vector4{p.x - o.x, p.y - o.y, p.z - o.z, 0.0f});
    m.w = 1.0f;
    return m;
}

// The entry whose float at byte 8 the dent reads its force from.
struct ContactForceEntry
{
    uint32_t words[2] = {};
    float force = 0.0f;
};

// One hit as the dent takes it: the frame (normal, then the patch axes) and point in model space.
CarImpact BuildContactImpact(const KoMathVPU::Matrix44& world, const Vector4& point,
                             const CarSoundInputs::ContactShape& shape, const ContactForceEntry* entry,
                             bool valid)
{
    CarImpact hit;
    hit.frame[0] = CarModelDirection(world, shape.normal);
    hit.frame[1] = CarModelDirection(world, shape.patch[0]);
    hit.frame[2] = CarModelDirection(world, shape.patch[1]);
    hit.point = CarModelPoint(world, point);
    // The patch axes carry their extents in w. They are read from the shape because the conversion
    // into the frame sets w to 0.
    const float a = shape.patch[0].w;
    const float b = shape.patch[1].w;
    hit.extentA = Vector4{a, a, a, a};
    hit.extentB = Vector4{b, b, b, b};
    const float s = shape.strength;
    hit.strength = Vector4{s, s, s, s};
    // The address is stored, not the force, so the entry must live as long as the hit is used.
    hit.forceEntry = reinterpret_cast<const uint8_t*>(entry);
    hit.valid = valid ? 1 : 0;
    return hit;
}

// One looped contact sound's state in the car record.
struct CarContactLoop
{
    // Slot 0 is the current voice and slot 1 the one fading out beneath it during a takeover. The
    // members refer straight into the car record, so changes made through this view persist
    // between sub-steps.
    uint32_t* voices;
    float& contactTimer;
    KoMathVPU::Vector4& timers;
    KoMathVPU::Vector4& age;
};

// A loop begins with its age at minus the offset, so the exponent starts at 0 and the level at 1,
// then falls as the age grows.
float ContactLoopLevel(const CarContactLoop& loop, const CarSoundParameters& params)
{
    return std::pow(kLoopAgeBase, -(loop.age.x + params.loopAgeOffset));
}
} // namespace

// The names are matched to lists by position, so their order must agree with the list indexes such
// as kCarSoundScrapeLoop. The last two lie past the indexed lists and are read into the impact
// sounds as crumple and tear.
const char* const kMetalCarSoundFields[kCarSoundLists + 2] = {"ImpactFrontLight",
                                                              "ImpactFrontMedium",
                                                              "ImpactFrontHeavy",
                                                              "ImpactSideLight",
                                                              "ImpactSideMedium",
                                                              "ImpactBackLight",
                                                              "ImpactBackMedium",
                                                              "Debris1",
                                                              "Debris2",
                                                              "Debris3",
                                                              "Debris4",
                                                              "Bump",
                                                              "BumpShort",
                                                              "SurfaceHitUp",
                                                              "SurfaceHitRough",
                                                              "ScrapeLayer",
                                                              "Crunch",
                                                              "ScrapeLoop",
                                                              "LongLanding",
                                                              "Crumple",
                                                              "Tear"};

// True means the record itself could be read, not that its lists hold anything: a field that is
// missing or malformed leaves just its own list empty. The output is emptied first, so a false
// return leaves no addresses from an earlier read.
bool ReadMetalCarSoundLists(const DovResource::THandle& data, MetalCarSoundLists& out)
{
    // The data's own type of a list of resource handles, 8 bytes each.
    constexpr uint32_t kSoundHandleListType = 6;
    constexpr uint32_t kSoundHandleBytes = 8;
    out = MetalCarSoundLists{};
    const auto* record = reinterpret_cast<const VastrelInstance*>(data.GetData());
    // The offset is compared with the size before it is subtracted from it; the difference is
    // unsigned and would otherwise wrap to a huge value and pass.
    if (record == nullptr || data.offset > data.entry->size[MAIN] ||
        data.entry->size[MAIN] - data.offset < sizeof(VastrelInstance))
        return false;
    // The record's fields and a list's entries must lie in the resource the record came with.
    const uintptr_t first = reinterpret_cast<uintptr_t>(data.entry->Main());
    const uint64_t bytes = data.entry->size[MAIN];
    const VastrelBounds within{first, uintptr_t(first + bytes), 0};
    // Accepts two layouts for a list, a header of sound handles or a stored CarSoundList, and
    // brings both to the same address and count before the shared range check at the end.
    auto read = [&](const char* name, CarSoundList& list)
    {
        const VastrelFieldRecord* field = record->FindField(name);
        // A list of sound handles is the sound list itself: its header's element address and
        // count, which the loader's fix-up of the record makes an address. Otherwise only a
        // field of exactly one list entry is a list; anything else stays empty.
        const bool handles = field != nullptr && (field->type & kVastrelListFlag) != 0 &&
                             (field->type & kVastrelTypeCodeMask) == kSoundHandleListType &&
                             field->elementSize == kSoundHandleBytes;
        if (handles)
        {
            // The header lies inside the record's data at the field's offset. It must be inside
            // the resource and aligned before it is copied out.
            const uint8_t* header = record->data.Get() != nullptr ? record->data.Get() + field->offset : nullptr;
            if (header == nullptr || !within.Holds(header, sizeof(VastrelListHeader)) ||
                reinterpret_cast<uintptr_t>(header) % alignof(VastrelListHeader) != 0)
            {
                list = CarSoundList{};
                return;
            }
            VastrelListHeader h;
            std::memcpy(static_cast<void*>(&h), header, sizeof h);
            list.ids.SetRaw(h.elements.Raw());
            list.count = h.count;
            // Entries of another size would put the two-word stride out of step, so such a list is
            // dropped whole.
            if (h.elementSize != kSoundHandleBytes || list.ids.Get() == nullptr)
            {
                list = CarSoundList{};
                return;
            }
        }
        else if (field == nullptr || field->elementSize != sizeof(CarSoundList) ||
                 !record->CopyFieldElement(name, 0, &list, uint32_t(sizeof list), within) || list.ids.Get() == nullptr)
        {
            list = CarSoundList{};
            return;
        }
        const uintptr_t at = reinterpret_cast<uintptr_t>(list.ids.Get());
        // The tests run in an order that keeps each subtraction from going below zero, and the
        // count is widened before it is multiplied. With 100 bytes in the resource and entries at
        // offset 40, 60 bytes remain: 7 entries need 56 and pass, 8 need 64 and empty the list.
        if (at < first || at - first > bytes || at % alignof(uint32_t) != 0 ||
            uint64_t(list.count) * 8u > bytes - (at - first))
            list = CarSoundList{};
    };
    for (uint32_t i = 0; i < kCarSoundLists; ++i)
        read(kMetalCarSoundFields[i], out.lists[i]);
    read(kMetalCarSoundFields[kCarSoundLists], out.impact.crumple);
    read(kMetalCarSoundFields[kCarSoundLists + 1], out.impact.tear);
    return true;
}

// Fills in the tuned values without resetting the structure, so the play counters kept in it carry
// on and the sounds do not start their turns over.
void BuildCarSoundParameters(const VehicleAudioValues& values, CarSoundParameters& out)
{
    // The impact thresholds are stored with the same value in four lanes, while the loop
    // parameters stay plain floats.
    auto lanes = [](float v) { return Vector4{v, v, v, v}; };
    out.contactKindThreshold[0] = values.contactKindThreshold[0];
    out.contactKindThreshold[1] = values.contactKindThreshold[1];
    out.contactKindMidpoint = (values.contactKindThreshold[0] + values.contactKindThreshold[1]) * 0.5f;
    out.contactThreshold = values.contactThreshold;
    out.hitThreshold = values.hitThreshold;
    out.loopPitchRange = values.loopPitchRange;
    out.loopAgeOffset = values.loopAgeOffset;
    out.loopOverlap = values.loopOverlap;
    out.wreckLoopSpeedScale = values.wreckLoopSpeedScale;
    out.scrapeLayerTime = values.dentTime * 0.5f;
    out.scrapeLayerLevel = values.hitThreshold;
    out.impact.crumpleThreshold = lanes(values.crumpleThreshold);
    out.impact.dentThreshold = lanes(values.dentThreshold);
    out.impact.tearThreshold = lanes(values.tearThreshold);
    out.impact.dentLevel = lanes(values.dentTime * 0.5f);
}

// One source shared by the whole program, built at the first call. Until its getInputs is set,
// UpdateCarSounds returns without doing anything.
CarSoundSource& GetCarSoundSource()
{
    static CarSoundSource source;
    return source;
}

// Runs two independent loops, surface then scrape, through the same steps: begin on a new surface
// or partner, carryOn while contact lasts, fade once it is lost. Contact timers are cleared and
// read here but not advanced, so the fade depends on them being moved on between calls.
void RaceCarRecord::UpdateContactLoops(const CarSoundInputs& inputs, const CarSoundContext& sound)
{
    if (voicePool == nullptr || sound.params == nullptr)
        return;
    const CarSoundParameters& params = *sound.params;
    const bool notDrivable = inputs.IsNotDrivable();
    // The range is held at 1 or more, which keeps the lower clamp bound 1/c from exceeding the
    // upper bound c. With a range of 2, speed ratios of 0, 0.5 and 1 give pitches of 0.5, 1 and 2.
    const float c = std::max(params.loopPitchRange, 1.0f);
    const float pitch = std::clamp(std::pow(c, 2.0f * inputs.speedRatio - 1.0f), 1.0f / c, c);

    auto listener = [&sound](uint32_t category, uint32_t word)
    { return sound.listener != nullptr ? sound.listener->words[category][word] : 0u; };
    // Returns 0 for an empty list and leaves the counter alone. Otherwise the counter moves first,
    // so from 0 a list of three plays entry 1, then 2, then 0.
    auto start = [&](const CarSoundList& list, uint32_t& counter, uint32_t category) -> uint32_t
    {
        const uint32_t* ids = list.ids.Get();
        if (list.count == 0 || ids == nullptr)
            return 0;
        ++counter;
        const uint32_t* entry = ids + size_t(counter % list.count) * 2;
        // A loop is not a hit: it leaves the sound clock alone.
        return voicePool->Play(SoundHandleFromWords(entry[0], entry[1]),
                               MixChannelAccessor{listener(category, 0), listener(category, 1)});
    };
    // Cuts both voices without a fade and starts afresh. It sets no position, pitch or level:
    // carryOn follows in the same step and does that.
    auto begin = [&](CarContactLoop& loop, const CarSoundList& list, uint32_t& counter, uint32_t category)
    {
        voicePool->Stop(loop.voices[0]);
        voicePool->Stop(loop.voices[1]);
        loop.voices[1] = 0;
        loop.voices[0] = start(list, counter, category);
        loop.contactTimer = 0.0f;
        loop.timers = Vector4{};
        loop.age = Vector4{-params.loopAgeOffset, -params.loopAgeOffset, -params.loopAgeOffset,
                           -params.loopAgeOffset};
    };
    // Keeps one sample running into the next for as long as contact lasts. If the current voice
    // has gone, or none could be started, it tries again on each call.
    auto carryOn = [&](CarContactLoop& loop, const CarSoundList& list, uint32_t& counter, uint32_t category,
                       const Vector4& point)
    {
        // The second read-back value less the first is what is left of the sample. With an overlap
        // of 0.5, a sample of 4 that has reached 3.6 has 0.4 left, so the next one starts and both
        // fades last 0.4. A second value of 0 starts no takeover.
        const SoundVoice* current = voicePool->FindVoice(loop.voices[0]);
        if (current == nullptr)
            loop.voices[0] = start(list, counter, category);
        else if (current->readBack[1] > 0.0f && current->readBack[1] - current->readBack[0] < params.loopOverlap)
        {
            // The next sample takes over across what is left of this one.
            const float left = current->readBack[1] - current->readBack[0];
            // Slot 1 is about to be overwritten, so whatever it still holds is stopped first;
            // otherwise its handle would be lost and nothing here could end it.
            voicePool->Stop(loop.voices[1]);
            loop.voices[1] = loop.voices[0];
            voicePool->StartVoiceFadeOut(loop.voices[1], left);
            loop.voices[0] = start(list, counter, category);
            voicePool->StartVoiceFadeIn(loop.voices[0], left);
        }
        const float level = ContactLoopLevel(loop, params);
        for (uint32_t i = 0; i < 2; ++i)
        {
            voicePool->SetVoicePosition(loop.voices[i], point);
            voicePool->SetVoiceScalar(loop.voices[i], pitch);
            voicePool->SetVoiceLevel(loop.voices[i], level);
        }
        // Restarts the count towards the fade, so contact that flickers for less than kLoopEndTime
        // does not end the loop.
        loop.contactTimer = 0.0f;
    };
    // Lost contact: the loop fades for a tenth of a second, then ends. True once it has ended.
    auto fade = [&](CarContactLoop& loop) -> bool
    {
        if (loop.contactTimer < kLoopEndTime)
        {
            // The factor runs from 1 down to 0 over the fade: 0.025 after the last contact it is
            // 0.075 * 10 = 0.75 of the loop's level.
            const float level = (kLoopEndTime - loop.contactTimer) * 10.0f * ContactLoopLevel(loop, params);
            voicePool->SetVoiceLevel(loop.voices[0], level);
            voicePool->SetVoiceLevel(loop.voices[1], level);
            return false;
        }
        voicePool->Stop(loop.voices[0]);
        voicePool->Stop(loop.voices[1]);
        loop.voices[0] = loop.voices[1] = 0;
        loop.timers = Vector4{};
        return true;
    };

    // The surface loop.
    CarContactLoop surface{surfaceLoopVoices, surfaceContactTimer, surfaceLoopTimers, surfaceLoopAge};
    // A car that cannot be driven has its threshold scaled, so a wreck can start and keep the
    // surface loop at a different speed from a running car.
    const float least = kLoopContactSpeed * (notDrivable ? params.wreckLoopSpeedScale : 1.0f);
    const bool touching = inputs.hasWorldHit != 0 && std::fabs(inputs.worldHitClosingSpeed) >= least;
    // Takes the seven bits above the low byte, so 0x8305 gives kind 3. Words that differ in other
    // bits count as the same kind and do not restart the loop.
    const uint8_t kind = uint8_t((inputs.worldHitSurface >> 8) & 0x7Fu);
    static const CarSoundList kNoList;
    const CarSurfaceSounds* surfaceSounds = touching ? sound.Surface(inputs.worldHitSurface) : nullptr;
    const CarSoundList& loopList = surfaceSounds != nullptr ? surfaceSounds->loop : kNoList;
    uint32_t& loopCounter = sound.params->surfaceCounters[2];
    if (touching && kind != surfaceKind)
    {
        // Done even when the new surface has no loop sounds: the old surface's voices must stop,
        // and the new kind must be remembered so that this is not repeated each step.
        begin(surface, loopList, loopCounter, kCarSoundCategorySurfaceLoop);
        surfaceKind = kind;
    }
    // The kind is forgotten only once the fade has ended, so touching the same surface again
    // before then picks the loop up at its present age instead of beginning anew.
    if (touching)
        carryOn(surface, loopList, loopCounter, kCarSoundCategorySurfaceLoop, inputs.worldHitPoint);
    else if (surfaceKind != kNoSurface && fade(surface))
        surfaceKind = kNoSurface;

    // The scrape: along the race cars when the car touches any, else along the vehicle table's.
    CarContactLoop scrape{scrapeVoices, scrapeContactTimer, scrapeTimers, scrapeAge};
    // A key of 0 means that no contact is fast enough. The searches below stop at the first one
    // that is, not at the fastest.
    uint32_t key = 0;
    Vector4 point{};
    // The counts are cut to the size of the contact arrays, so a larger reported count cannot lead
    // past their end.
    const uint32_t raceCars = std::min(inputs.raceCarContactCount, CarSoundInputs::kMaxContacts);
    const uint32_t vehicles = std::min(inputs.vehicleContactCount, CarSoundInputs::kMaxContacts);
    for (uint32_t i = 0; i < raceCars && key == 0; ++i)
        if (std::fabs(inputs.raceCarContacts[i].closingSpeed) >= kLoopContactSpeed)
        {
            // The sum does not depend on which of the two is named as the car's own: 5 + 9 and 9 +
            // 5 both give 14, so the scrape is not restarted when they swap.
            key = inputs.raceCarContacts[i].ownEntityId + inputs.raceCarContacts[i].otherEntityId;
            point = inputs.raceCarContacts[i].point;
        }
    // A race car contact too slow to scrape still rules out the vehicle table, because the test is
    // on the count and not on whether a key was found.
    for (uint32_t i = 0; raceCars == 0 && i < vehicles && key == 0; ++i)
        if (std::fabs(inputs.vehicleContacts[i].closingSpeed) >= kLoopContactSpeed)
        {
            key = inputs.vehicleContacts[i].ownEntityId + inputs.vehicleContacts[i].otherEntityId;
            point = inputs.vehicleContacts[i].point;
        }
    const CarSoundList* scrapeList =
        sound.lists != nullptr ? &sound.lists->lists[kCarSoundScrapeLoop] : &kNoList;
    uint32_t& scrapeCounter = sound.params->counters[kCarSoundScrapeLoop];
    if (key != 0 && key != scrapePartner)
    {
        begin(scrape, *scrapeList, scrapeCounter, kCarSoundCategoryScrape);
        scrapePartner = key;
        // The first touch grinds; played off the slots' sound clock like the loop itself.
        if (sound.lists != nullptr)
        {
            const CarSoundList& layer = sound.lists->lists[kCarSoundScrapeLayer];
            // The handle is not kept in the record, so the layer plays out by itself: neither a
            // new partner nor the fade stops it.
            const uint32_t handle =
                start(layer, sound.params->counters[kCarSoundScrapeLayer], kCarSoundCategoryScrape);
            voicePool->SetVoicePosition(handle, point);
            voicePool->SetVoiceLevel(handle, 1.0f);
        }
    }
    // Also reached in the step that began the loop, to give the new voice its position. With the
    // same partner a short break in contact carries on, as for the surface.
    if (key != 0)
        carryOn(scrape, *scrapeList, scrapeCounter, kCarSoundCategoryScrape, point);
    else if (scrapePartner != 0 && fade(scrape))
        scrapePartner = 0;
}

// Applies the world hit first, then race cars, then the vehicle table, and reports the side of the
// strongest contact and its strength class. Without an impact environment it dents nothing and
// returns default values.
CarSoundHits RaceCarRecord::ApplyHits(const CarSoundInputs& inputs, const CarSoundContext& sound)
{
    CarSoundHits hits;
    if (sound.impactEnvironment == nullptr)
        return hits;
    // Missing parameters or lists do not hold back the dents; without parameters the sounds are
    // switched off for every hit.
    CarImpactSoundParameters* params = sound.params != nullptr ? &sound.params->impact : nullptr;
    const MetalCarImpactSounds* metal = sound.lists != nullptr ? &sound.lists->impact : nullptr;
    float strongest = 0.0f;
    bool anyHit = false;
    auto apply = [&](const Vector4& point, const CarSoundInputs::ContactShape& shape, float force, bool valid,
                     bool wear, bool tear, bool sounds)
    {
        // The entry must stay alive until ApplyImpact returns, because the hit holds its address.
        const ContactForceEntry entry{{0, 0}, force};
        const CarImpact hit = BuildContactImpact(worldMatrix, point, shape, &entry, valid);
        ApplyImpact(hit, params, metal, wear, tear, sounds && params != nullptr, *sound.impactEnvironment);
        // The driver reacts to the side of the frame's strongest contact; the first of equals.
        if (!anyHit || shape.strength > strongest)
        {
            // Uses the hit's point in model space, so the side is relative to the car and not to
            // the world.
            hits.hitSide = GetHitSide(hit.point);
            strongest = shape.strength;
        }
        anyHit = true;
    };
    if (inputs.hasWorldHit != 0)
    {
        CarSoundInputs::ContactShape shape{inputs.worldHitNormal,
                                           {inputs.worldHitPatch[0], inputs.worldHitPatch[1]},
                                           inputs.worldHitStrength};
        // A world hit with neither a last impact nor the flag is still passed on, marked invalid,
        // and its strength still counts towards the strongest.
        const bool valid = inputs.hasLastImpact != 0 || inputs.impactFlagged != 0;
        const float force = inputs.hasLastImpact != 0 ? inputs.lastImpactForce : kFlaggedImpactForce;
        apply(inputs.worldHitPoint, shape, force, valid, true, false, true);
    }
    const uint32_t raceCars = std::min(inputs.raceCarContactCount, CarSoundInputs::kMaxContacts);
    for (uint32_t i = 0; i < raceCars; ++i)
    {
        const CarSoundInputs::RaceCarContact& c = inputs.raceCarContacts[i];
        // For contacts between vehicles the shape's strength doubles as the force. Wear and tear
        // are the reverse of the world hit: wear off, tear on.
        apply(c.point, c.shape, c.shape.strength, true, false, true, true);
    }
    const uint32_t vehicles = std::min(inputs.vehicleContactCount, CarSoundInputs::kMaxContacts);
    for (uint32_t i = 0; i < vehicles; ++i)
    {
        const CarSoundInputs::VehicleContact& c = inputs.vehicleContacts[i];
        // Such partners neither dent the car nor count towards the side and strength the driver
        // reacts to.
        if (c.partner.kind == CarContactPartner::kOther)
            continue;
        // The hit dents whatever the remaining partner is, but it sounds only when the partner is
        // a race car.
        apply(c.point, c.shape, c.shape.strength, true, false, true,
              c.partner.kind == CarContactPartner::kRaceCar);
    }
    hits.strengthClass = HitStrengthClass(strongest);
    return hits;
}

// The local player's car is heard through the camera's listener, other cars through the audio
// module's default one, and without an audio module the words are zero. The same pair goes into
// every category.
void RaceCarModule::GetCarSoundListener(int32_t car, CarSoundListener& out) const
{
    const AudioModule* audio = FindAudio();
    static const uint32_t kNoListener[2] = {0, 0};
    const uint32_t* words = LocalPlayerRaceCar() == car ? CameraListenerWords()
                            : audio != nullptr          ? audio->defaultListener
                                                        : kNoListener;
    for (auto& pair : out.words)
    {
        pair[0] = words[0];
        pair[1] = words[1];
    }
}

// Gathers one car's contacts, lists and listener, hands them to the record's UpdateHitSounds, then
// passes the outcome on to the driver's animation. Nothing happens when the car has no record or
// the source has no inputs for it.
void RaceCarModule::UpdateCarSounds(int32_t car, const CarTransformRecord& transform,
                                    CarSoundParameters& params, const DovResource::THandle& metalCarData,
                                    float dt)
{
    (void)transform;
    RaceCarRecord* r = GetCarRecord(car);
    const CarSoundSource& source = GetCarSoundSource();
    CarSoundInputs inputs;
    if (r == nullptr || source.getInputs == nullptr || !source.getInputs(r->vehicleWorldSlot, inputs))
        return;
    // The loader may move the data between frames and mend the addresses inside it, so the lists
    // are read through the handle each time rather than kept from an earlier read.
    const bool haveLists = ReadMetalCarSoundLists(metalCarData, metalCarLists);

    CarSoundListener listener;
    GetCarSoundListener(car, listener);
    const AudioModule* audio = FindAudio();
    CarImpactEnvironment environment;
    BuildImpactEnvironment(*r, environment);
    // BuildImpactEnvironment leaves these out, so they are added before the context is handed on;
    // crumple sounds then use the car's own pool and its crumple listener.
    environment.pool = r->voicePool;
    environment.listenerWords[0] = listener.words[kCarSoundCategoryCrumple][0];
    environment.listenerWords[1] = listener.words[kCarSoundCategoryCrumple][1];

    CarSoundContext sound;
    sound.pool = r->voicePool;
    // Lists that could not be read are passed as null, which the loops treat as an empty scrape
    // list while surface sounds still work.
    sound.lists = haveLists ? &metalCarLists : nullptr;
    sound.params = &params;
    // The context holds addresses of locals in this function, so it must not be kept after the
    // call.
    sound.listener = &listener;
    sound.audio = audio;
    sound.findSurface = source.findSurface;
    sound.impactEnvironment = &environment;

    const Vector4 drift = audio != nullptr ? audio->soundDrift : Vector4{};
    // Turns the drift, a rate, into the distance covered in this sub-step: 3 per second over 0.02
    // gives 0.06.
    const Vector4 motion{drift.x * dt, drift.y * dt, drift.z * dt, 0.0f};
    // A shortened sub-step thumps with the short bump.
    const float fullStep = SimulationDt();
    const CarSoundHits hits = r->UpdateHitSounds(inputs, sound, motion, dt, dt < fullStep);
    WriteDriverInput(car, inputs, hits);
}

// Writes one driver's input record straight into the character module's inbox. It does nothing
// without a car record, an inbox or a driver index in range.
void RaceCarModule::WriteDriverInput(int32_t car, const CarSoundInputs& inputs, const CarSoundHits& hits)
{
    RaceCarRecord* r = GetCarRecord(car);
    auto* inbox = static_cast<CharacterInbox*>(GetModuleDirectory().GetInboxSlot(InboxSlot::Character));
    // The sign is tested before the cast, since a negative index has no driver and would become a
    // large unsigned number.
    if (r == nullptr || r->driverCharacter < 0 || uint32_t(r->driverCharacter) >= CharacterInbox::kCharacters ||
        inbox == nullptr)
        return;
    DriverAnimationInput input = {};
    // A top speed of zero or less is replaced by 1, so the division below stays defined.
    const float top = inputs.topSpeed > 0.0f ? inputs.topSpeed : 1.0f;
    // Takes the part of the velocity along the third body axis: 30 against a top speed of 60 gives
    // 0.5. Motion the other way along that axis is negative and is clamped to 0.
    input.speedFraction = std::clamp(Dot3(inputs.bodyVelocity, inputs.bodyAxes[2]) / top, 0.0f, 1.0f);
    // The gain of 2.5 reaches full lock at a steering value of 0.4; anything beyond that is cut to
    // 1 or -1.
    input.steering = std::clamp(2.5f * inputs.frontSteering, -1.0f, 1.0f);
    input.impactSide = hits.hitSide;
    input.impactSeverity = hits.strengthClass;
    const int32_t direction = links.getCarTravelDirection != nullptr ? links.getCarTravelDirection(car) : -1;
    // The last direction is kept in the record, so a change is reported once and not again while
    // it holds. With no link the direction is -1, which counts as a change if another value was
    // stored.
    if (direction != r->driverTravelDirection)
    {
        input.directionChanged = 1;
        r->driverTravelDirection = direction;
    }
    input.bustInProgress =
        links.isLocalCompetitorBeingBusted != nullptr && links.isLocalCompetitorBeingBusted() ? 1 : 0;
    // The posting flag is raised before the record is written and dropped after it, so it marks
    // the time when the input may be half copied. The other flag bits keep their values.
    inbox->flags = uint8_t(inbox->flags | ModuleCommandBuffer::kPosting);
    inbox->inputs[r->driverCharacter] = input;
    inbox->flags = uint8_t(inbox->flags & ~ModuleCommandBuffer::kPosting);
}
