/*
 * Keeps a road ambience and a boost speed sound going for the local car, and loads the data for
 * them and for the first HL bundle. What it knows of the game comes through the link table, where
 * an unset link gives a fallback value. The ambience's Load is meant to be called again and again:
 * it steps through its loads and, once they are over, runs Update at each call. Update picks the
 * wanted ambience, moves the fade states on and finishes with the speed sound. The HL slots load
 * separately and report when they are done.
 */
#include "gamelogic/sounds/ambience_sounds.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/text/crc.h"
#include "gamelogic/field_readers.h"
#include "resource/vastrel_definition.h"

namespace AmbienceWorld
{
Links& GetLinks()
{
    // Built at the first call, so it is ready even for code that runs during static
    // initialisation.
    static Links links;
    return links;
}

void ResetLinks()
{
    GetLinks() = Links{};
}
} // namespace AmbienceWorld

namespace
{
using AmbienceWorld::RoutingPair;

const AmbienceWorld::Links& L()
{
    return AmbienceWorld::GetLinks();
}

// Calls a link, or gives the fallback when it is unset. The types are deduced from both the link
// and the values, so they must match exactly: hence 5u for a uint32_t, 0.0f for a float and the
// cast on a null pointer.
template <class R, class... A> R Ask(R (*f)(A...), R otherwise, A... args)
{
    return f != nullptr ? f(args...) : otherwise;
}

float Clamp01(float v)
{
    return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
}

uint32_t WordAt(const uint8_t* record, uint32_t offset)
{
    uint32_t w;
    // Copied bytewise, so the offset needs no alignment. Nothing checks the record's length; the
    // caller must know that four bytes lie there.
    std::memcpy(&w, record + offset, sizeof w);
    return w;
}

// Inside the resource's bytes, `size` bytes from `p`.
bool Inside(const DovResource::THandle& handle, const void* p, size_t size)
{
    const uint8_t* base = handle.GetData();
    const auto* at = static_cast<const uint8_t*>(p);
    // The size is compared before it is subtracted, so the subtraction cannot wrap. In a resource
    // of 64 bytes, 8 bytes fit at offset 56 but not at 57.
    return base != nullptr && at != nullptr && at >= base && size <= handle.GetBytes() &&
           size_t(at - base) <= handle.GetBytes() - size;
}

// The sound a speed sound definition names: its "Sound" field, a 64-bit id; 0 without one.
uint64_t SoundOf(const VastrelInstance& definition)
{
    const VastrelFieldRecord* field = definition.FindField(StringCrc32("Sound"));
    const uint8_t* data = definition.data.Get();
    // A narrower field is refused, as the eight-byte copy would run into whatever follows it.
    if (field == nullptr || data == nullptr || field->elementSize < sizeof(uint64_t))
        return 0;
    uint64_t id;
    std::memcpy(&id, data + field->offset, sizeof id);
    return id;
}

const VastrelInstance* Record(const DovResource::THandle& handle)
{
    return handle.GetData() != nullptr ? reinterpret_cast<const VastrelInstance*>(handle.GetData()) : nullptr;
}
} // namespace

void AmbienceSoundManager::Construct(void* logic)
{
    gameLogic = logic;
    Reset();
}

void AmbienceSoundManager::Reset()
{
    reverbRoadData = {};
    speedData = {};
    bundles.Reset();
    request.Reset();
    desiredAmbience = currentAmbience = 0;
    ambienceHandle = speedSoundHandle = kNoSound;
    volumeMode = 0;
    fadeTime = holdTime = 0.0f;
    loadState = 0;
    fadeState = kIdle;
    // With the flag cleared, a boost already under way at the first update counts as just begun.
    previousStateFlag = 0;
    speedSoundVolume = 0.0f;
    enabled = 1;
    m_routing = {};
}

// Advances at most to the next wait per call; the fallthroughs start the next step in the call
// that finds the last one finished. A load counts as over when it is no longer pending, whatever
// came of it, so the code that uses the data tests for null itself.
void AmbienceSoundManager::Load()
{
    switch (loadState)
    {
    case 0:
        if (!Ask(L().worldStarted, false))
            return;
        loadState = 1;
        [[fallthrough]];
    case 1:
        bundles.ResetAndAddBundle(kAmbienceBundle, kAmbienceFlags, &m_bundleCompletion, 0);
        bundles.Submit();
        loadState = 2;
        return;
    case 2:
        if (Contract::IsPending(bundles.state))
            return;
        loadState = 3;
        [[fallthrough]];
    case 3:
    {
        // A configuration that names no speed data has none to load.
        const uint32_t number = Ask(L().speedDataNumber, 0u);
        if (number != 0)
        {
            request.ResetAndAddByNumber(kSpeedBundle, kSpeedFlags, number, 0, 0, kSpeedDataType, &m_requestCompletion,
                                        &speedData, 0);
            request.Submit();
            loadState = 4;
            return;
        }
        // Skips the wait of state 4; the reverb data is requested at the next call.
        loadState = 5;
        break;
    }
    case 4:
        if (Contract::IsPending(request.state))
            return;
        loadState = 5;
        [[fallthrough]];
    case 5:
        // This is the same request object the speed data used, so it may be reset only after state
        // 4 has seen that load end.
        request.ResetAndAdd(kReverbBundle, kReverbFlags, uint32_t(NameHash64(kReverbResource)), 0, kReverbDataType,
                            &m_requestCompletion, &reverbRoadData, 0);
        request.Submit();
        loadState = 6;
        return;
    case 6:
        if (Contract::IsPending(request.state))
            return;
        loadState = 7;
        [[fallthrough]];
    case 7:
        Update();
        return;
    default:
        loadState = 0;
        return;
    }
}

float AmbienceSoundManager::VolumeFactor() const
{
    if (volumeMode != 1)
        return 1.0f;
    // Mode 1 fades the ambience out as the car gains speed: a quarter of the top speed gives 0.5,
    // and from half the top speed on it is silent.
    return Clamp01(1.0f - 2.0f * Ask(L().localSpeedFraction, 0.0f));
}

// Writes the output only on success. After a false the caller still holds the ambience wanted at
// the previous update, so a short loss of the road does not change the sound.
bool AmbienceSoundManager::RoadAmbience(uint64_t& desired) const
{
    uint32_t roadId = 0, lanes = 0;
    int32_t lane = -1;
    if (L().localRoadElement == nullptr || !L().localRoadElement(roadId, lanes, lane))
        return false;
    const uint8_t* data = reverbRoadData.GetData();
    // The pointer at 48 and the count at 52 are four bytes each, so the header needs 56 bytes.
    if (data == nullptr || reverbRoadData.GetBytes() < 56)
        return false;
    Ptr32<const ReverbRoadRecord> records;
    std::memcpy(&records, data + 48, sizeof records);
    const uint32_t count = WordAt(data, 52);
    // Records and sound ids outside the resource are not read.
    if (count == 0 || uintptr_t(records.Get()) % alignof(ReverbRoadRecord) != 0 ||
        !Inside(reverbRoadData, records.Get(), size_t(count) * sizeof(ReverbRoadRecord)))
        return false;
    enum Side
    {
        kLeft,
        kRight,
        kMiddle
    } side = kMiddle;
    // Only roads of more than four lanes have sides. With six lanes, 0 and 1 are left, 4 and 5
    // right, 2 and 3 middle; a negative lane also counts as left.
    if (lanes > 4)
    {
        if (lane < 2)
            side = kLeft;
        else if (lane >= int32_t(lanes) - 2)
            side = kRight;
    }
    const bool night = Ask(L().isNight, false);
    for (uint32_t i = 0; i < count; ++i)
    {
        const ReverbRoadRecord& r = records.Get()[i];
        if (r.roadId != roadId)
            continue;
        const ReverbRoadAmbience& entry = side == kLeft    ? (night ? r.nightLeft : r.dayLeft)
                                          : side == kRight ? (night ? r.nightRight : r.dayRight)
                                                           : (night ? r.nightMiddle : r.dayMiddle);
        // The first record with the road's id decides: if its sound lies outside the resource the
        // search ends, and later records with the same id are not tried.
        if (!Inside(reverbRoadData, entry.sound.Get(), sizeof(uint64_t)))
            return false;
        std::memcpy(&desired, entry.sound.Get(), sizeof desired);
        return true;
    }
    return false;
}

int32_t AmbienceSoundManager::RequestAmbience()
{
    // Nothing new starts while layer 5 or 6 is up. The refusal leaves the state idle, so Update
    // asks again at its next call.
    if (Ask(L().uiHasLayer, false, 5u) || Ask(L().uiHasLayer, false, 6u) || L().requestSound == nullptr)
        return kNoSound;
    return L().requestSound("Ambience", desiredAmbience, 5, 4, m_routing.Owner(), 1.0f, -1, 1);
}

void AmbienceSoundManager::Update()
{
    const float dt = Ask(L().clockStep, 0.0f);
    // 1-2: the weather and the ambience's routing.
    const float weather = Ask(L().weather, 0.0f);
    const bool second = Ask(L().secondEnvironmentFlag, false);
    // Dry weather without the second flag. It becomes the volume mode only when a sound starts, so
    // a change of weather does not alter the mode of one already playing.
    const uint32_t quiet = weather <= 0.0f && !second ? 1u : 0u;
    m_routing = Ask(L().audioRoutingPair, RoutingPair{}, 0u);
    // 3: the road's ambience.
    RoadAmbience(desiredAmbience);
    // 4: the overrides of the ambience record.
    if (const uint8_t* record = Ask(L().ambienceRecord, static_cast<const uint8_t*>(nullptr)))
    {
        // The record holds only the low 32 bits of a sound id; the high half is the same constant
        // for every override.
        const auto override = [&](uint32_t word) { return uint64_t(word) | (uint64_t(kOverrideHighWord) << 32); };
        // At most one override applies, with weather before the tunnel and the tunnel before the
        // second flag. Both the id and the routing must be settled before RequestAmbience reads
        // them.
        if (weather > 0.0f)
        {
            desiredAmbience = override(WordAt(record, 36));
            m_routing = Ask(L().audioRoutingPair, RoutingPair{}, 1u);
        }
        else if (Ask(L().raceCarReverbFlag, false))
        {
            if (WordAt(record, 48) != 0)
                desiredAmbience = override(WordAt(record, 48));
        }
        else if (second && Ask(L().renderInterfaceFlag, false))
        {
            if (WordAt(record, 32) != 0)
            {
                desiredAmbience = override(WordAt(record, 32));
                m_routing = Ask(L().audioRoutingPair, RoutingPair{}, 1u);
            }
        }
    }
    // 5.
    if (enabled == 0)
        desiredAmbience = 0;
    // 6.
    if (fadeState == kIdle)
    {
        // While idle the current ambience is 0, so a wanted ambience of 0 matches here and is
        // never requested.
        if (currentAmbience == desiredAmbience)
        {
            UpdateSpeedSound();
            return;
        }
        const int32_t handle = RequestAmbience();
        if (handle == kNoSound)
        {
            UpdateSpeedSound();
            return;
        }
        // The state moves on only once there is a handle; the first fade step then follows in this
        // same update.
        ambienceHandle = handle;
        currentAmbience = desiredAmbience;
        volumeMode = quiet;
        fadeTime = kFadeTime;
        holdTime = kHoldTime;
        fadeState = kFadingIn;
    }
    UpdateFade(dt, VolumeFactor());
    // 7.
    UpdateSpeedSound();
}

// The tests are separate ifs, not a chain, so a state that ends hands over to the next within one
// call. The wanted ambience is compared only while playing: a change during a fade waits until
// that fade is over.
void AmbienceSoundManager::UpdateFade(float dt, float volume)
{
    const auto setVolume = [&](float v)
    {
        if (L().setSoundVolume != nullptr && ambienceHandle != kNoSound)
            L().setSoundVolume(ambienceHandle, v);
    };
    if (fadeState == kFadingIn)
    {
        fadeTime -= dt;
        if (fadeTime > 0.0f)
        {
            // 0.6666667 is 1 / 1.5, so the slope fits a fade of 1.5 seconds: with 0.75 left the
            // factor is 0.5. A longer fade time would start below zero, so the two have to change
            // together.
            setVolume(volume * (1.0f - fadeTime * 0.6666667f));
            return;
        }
        fadeTime = 0.0f;
        fadeState = kPlaying;
    }
    if (fadeState == kPlaying)
    {
        setVolume(volume);
        holdTime -= dt;
        float nextFade = kFadeTime;
        if (holdTime <= 0.0f)
        {
            holdTime = kHoldTime;
            // When the hold time runs out, the sound is cut without a fade and requested anew at
            // the next update, even if the same ambience is wanted. Behind layer 5 that request
            // would be refused, so the sound is kept and the hold starts again.
            if (!Ask(L().uiHasLayer, false, 5u))
            {
                currentAmbience = 0;
                nextFade = 0.0f;
            }
        }
        if (currentAmbience == desiredAmbience)
            return;
        fadeTime = nextFade;
        fadeState = kFadingOut;
    }
    if (fadeState == kFadingOut)
    {
        fadeTime -= dt;
        if (fadeTime > 0.0f)
        {
            setVolume(volume * (fadeTime * 0.6666667f));
            return;
        }
        fadeTime = 0.0f;
        if (L().stopSound != nullptr && ambienceHandle != kNoSound)
            L().stopSound(ambienceHandle);
        ambienceHandle = kNoSound;
        currentAmbience = 0;
        volumeMode = 0;
        // Update has already passed its idle test by now, so a replacement starts at the next
        // update at the earliest.
        fadeState = kIdle;
    }
}

void AmbienceSoundManager::UpdateSpeedSound()
{
    const uint8_t flag = Ask(L().raceCarStateFlag, false) ? 1 : 0;
    const bool on = flag != 0 && previousStateFlag == 0;
    const bool off = flag == 0 && previousStateFlag != 0;
    // Stored before any return, so a boost's start or end counts once: one that comes while a
    // speed sound is still queued is used up, not saved for later.
    previousStateFlag = flag;
    const float s = Ask(L().localSpeedFraction, 0.0f);
    if (speedSoundHandle != kNoSound)
    {
        // Once the sound has left the queue the handle is dropped, and the same call may go on to
        // start a new one.
        if (!Ask(L().isSoundInQueue, false, speedSoundHandle))
            speedSoundHandle = kNoSound;
        else
        {
            if (Ask(L().isSoundPlaying, false, speedSoundHandle) && L().setSoundVolume != nullptr)
                L().setSoundVolume(speedSoundHandle, speedSoundVolume);
            return;
        }
    }
    const VastrelInstance* data = Record(speedData);
    if (data == nullptr || (!on && !off))
        return;
    // Start and end of the boost have separate definitions; one that is absent simply makes no
    // sound.
    const auto* definition = static_cast<const VastrelInstance*>(
        VastrelFieldAccessor::ReadReference(*data, on ? kSpeedOnField : kSpeedOffField));
    if (definition == nullptr)
        return;
    const float lower = VastrelFieldAccessor::ReadFloat(*definition, kLowerFractionField);
    const float upper = VastrelFieldAccessor::ReadFloat(*definition, kUpperFractionField);
    // Negated so that a speed or limit that is not a number starts nothing.
    if (!(s >= lower))
        return;
    // A definition whose range is empty (or not a number) plays at its full scale rather than at
    // a volume of infinity.
    const float t = upper > lower ? Clamp01((s - lower) / (upper - lower)) : 1.0f;
    const uint64_t sound = SoundOf(*definition);
    if (sound == 0 || L().requestSound == nullptr)
        return;
    const float scale = VastrelFieldAccessor::ReadFloat(*definition, kVolumeScaleField);
    const float base = VastrelFieldAccessor::ReadFloat(*data, kBaseVolumeField);
    const RoutingPair camera = Ask(L().cameraRoutingPair, RoutingPair{});
    // With limits 0.4 and 0.8, a speed fraction of 0.6 gives t = 0.5; a scale of 0.5 and a base of
    // 0.8 then start the sound at (0.25 + 1) * 0.8 = 1.0.
    const int32_t handle = L().requestSound("Speed", sound, 0, 0, camera.Owner(), (scale * t + 1.0f) * base, -1, 1);
    if (handle == kNoSound)
        return;
    speedSoundHandle = handle;
    // Takes over from the starting volume once the sound is playing. It stays fixed at the speed
    // of the moment the sound began.
    speedSoundVolume = VastrelFieldAccessor::ReadFloat(*data, kSustainFactorField) * t;
}

// Takes a position in the list counted from 1, not the number in the file name: if the list starts
// with 12, position 1 gives HL_12. On failure the text is left empty.
bool FormatHlBundleName(uint32_t bundleNumber, char (&out)[32])
{
    out[0] = '\0';
    uint32_t count = 0;
    const uint32_t* list = L().hlBundleList != nullptr ? L().hlBundleList(count) : nullptr;
    if (list == nullptr || bundleNumber == 0 || bundleNumber - 1 >= count)
        return false;
    std::snprintf(out, sizeof out, "GAMELOGIC\\HL_%d.BNDL", int(list[bundleNumber - 1]));
    return true;
}

void HlBundleSlots::Construct(void* logic)
{
    gameLogic = logic;
    request.Reset();
    unload.Reset();
    for (Slot& s : slots)
        s = Slot{};
    current = 0;
    state = kConstructed;
}

// To be called until it returns true, which means the wait is over and not that data arrived.
bool HlBundleSlots::Load()
{
    switch (state)
    {
    case kConstructed:
    {
        char name[32];
        uint32_t count = 0;
        const uint32_t* list = L().hlBundleList != nullptr ? L().hlBundleList(count) : nullptr;
        if (!FormatHlBundleName(1, name) || list == nullptr || count == 0)
        {
            // No HL data in this configuration: nothing to wait for.
            state = kLoaded;
            return true;
        }
        // The request is given the addresses of this object's members, so the object must stay
        // where it is while the load is pending.
        request.ResetAndAdd(name, kFlags, list[0], kHighWord, kDataType, &m_completion, &slots[current].data, 0);
        request.Submit();
        // The position in the list, as FormatHlBundleName takes it, not the value found there.
        slots[current].number = 1;
        state = kWaiting;
        return false;
    }
    case kWaiting:
        if (Contract::IsPending(request.state))
            return false;
        state = kLoaded;
        return true;
    case kLoaded:
        return true;
    default:
        // An unknown state starts the load over at the next call.
        state = kConstructed;
        return false;
    }
}
