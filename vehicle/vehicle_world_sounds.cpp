// The vehicle world's sound voices: the fixed voices of the player's engine and the two
// competitor channels, reserved and wired in Prepare, and the race cars' sound update with the
// channel hand-over and the pass-bys. Main thread only.
#include <algorithm>
#include <cmath>

#include "app/modules/module_directory.h"
#include "audio/audio_module.h"
#include "audio/module/voice_pool.h"
#include "audio/voices/sample_voices.h"
#include "core/text/crc.h"
#include "gamelogic/game_logic_module.h"
#include "physics/rigid_body.h"
#include "racecar/race_car_module.h"
#include "vehicle/vehicle_world_module.h"

using KoMathVPU::Vector4;

namespace
{
// One mile per hour is 0.44704 m/s, so 10 m/s becomes about 22.4 mph.
constexpr float kPassbyMetresPerSecondToMph = 1.0f / 0.44704f;

// A pool's voices are of its voice set's class.
template <class V> void ReserveInto(VoicePool& pool, V** list, uint32_t* count, uint32_t n)
{
    // Appends from the current count, so the caller zeroes it first and the list needs room for n
    // more. A failed reservation is skipped, which leaves no gaps: asking for five when three are
    // free gives a count of 3.
    for (uint32_t i = 0; i < n; ++i)
        if (SoundVoice* v = pool.ReserveVoice())
            list[(*count)++] = static_cast<V*>(v);
}

// The downcast is unchecked, so V must match the pool's voice class. A failed reservation stays
// null.
template <class V> V* ReserveOne(VoicePool& pool) { return static_cast<V*>(pool.ReserveVoice()); }

// A distortion or equaliser voice sends into the submix's input.
void RouteIntoSubmix(SubmixVoice* voice, const SubmixVoice* submix)
{
    // Without a submix the send target is cleared rather than left pointing at an earlier one.
    if (voice != nullptr)
        voice->sendTarget = submix != nullptr ? submix->source : nullptr;
}

float SoundsLength3(const Vector4& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

const AudioModule* SoundsAudio()
{
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::Audio);
    return handle != nullptr ? handle->Module<AudioModule>() : nullptr;
}

const GameLogicModuleState* SoundsGameLogic()
{
    return static_cast<const GameLogicModuleState*>(
        GetModuleDirectory().GetHandleSlot(HandleSlot::GameLogic));
}

const RaceCarModule* SoundsRaceCars()
{
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::RaceCar);
    return handle != nullptr ? handle->Module<RaceCarModule>() : nullptr;
}
} // namespace

// Fills the fixed voice lists, the player first, so if a shared pool runs short it is the
// competitor channels that go without. With two channels the shared pools are asked for 9 engine,
// 6 distortion and 6 equaliser voices. Run it after ReserveDelayLineVoices and before
// ConfigureEngineVoices, which walks the counts set here.
void VehicleWorldModule::ReserveEngineVoices()
{
    VoicePool& submixPool = voicePools.Pool(VehicleVoicePool::PlayerEngineSubmix);
    VoicePool& engines = voicePools.Pool(VehicleVoicePool::Engines);
    VoicePool& distortion = voicePools.Pool(VehicleVoicePool::Distortion);
    VoicePool& eq = voicePools.Pool(VehicleVoicePool::EngineEq);

    // The delay-line voices were reserved before they started (a reservation stops the voice it
    // takes): they stay on the list.
    EngineVoiceLists& player = playerEngineSound.voices;
    SubmixVoice* delayLines[3] = {};
    const uint32_t delayLineCount = player.delayLineVoiceCount;
    for (uint32_t i = 0; i < delayLineCount; ++i)
        delayLines[i] = player.delayLineVoices[i];
    // This zeroes the delay-line count as well, so the pointers and the count are saved before it
    // and put back after.
    playerEngineSound.Reset();
    for (uint32_t i = 0; i < delayLineCount; ++i)
        player.delayLineVoices[i] = delayLines[i];
    player.delayLineVoiceCount = delayLineCount;
    player.submixVoice = ReserveOne<SubmixVoice>(submixPool);
    playerEngineSound.loopsVoice = voicePools.Pool(VehicleVoicePool::PlayerVehicleLoops).ReserveVoice();
    ReserveInto(engines, player.layerVoices, &player.layerVoiceCount, 5);
    ReserveInto(distortion, player.distortionVoices, &player.distortionVoiceCount, 2);
    ReserveInto(eq, player.eqVoices, &player.eqVoiceCount, 2);

    for (CompetitorEngineChannel& channel : competitorChannels)
    {
        // Forgets the vehicle holding the channel without releasing its sound, so this belongs in
        // set-up, before any vehicle has been given a channel.
        channel.Reset();
        ReserveInto(engines, channel.engineVoices, &channel.engineVoiceCount, 2);
        ReserveInto(distortion, channel.distortionVoices, &channel.distortionVoiceCount, 2);
        ReserveInto(eq, channel.eqVoices, &channel.eqVoiceCount, 2);
        channel.submixVoice = ReserveOne<SubmixVoice>(voicePools.Pool(VehicleVoicePool::CompetitorEngineSubmix));
        VoicePool& physics = voicePools.Pool(VehicleVoicePool::CompetitorVehiclePhysics);
        // Two voices come from this pool for each channel: one goes on the list and the other is
        // kept apart in physicsVoice.
        ReserveInto(physics, channel.physicsVoices, &channel.physicsVoiceCount, 1);
        channel.physicsVoice = physics.ReserveVoice();
    }
}

void VehicleWorldModule::ReserveDelayLineVoices()
{
    EngineVoiceLists& player = playerEngineSound.voices;
    // ReserveInto appends, so the list must start empty.
    player.delayLineVoiceCount = 0;
    ReserveInto(voicePools.Pool(VehicleVoicePool::PlayerDelayLine), player.delayLineVoices, &player.delayLineVoiceCount,
                3);
}

// Wires the reserved voices together: distortion and equaliser voices send into their own submix,
// the player's and each channel's separately. Without an audio module the routing is still done,
// but the tuning and delay settings become null. The settings are kept as pointers into the audio
// module, which must therefore outlive their use.
void VehicleWorldModule::ConfigureEngineVoices(const AudioModule* audio)
{
    EngineVoiceLists& player = playerEngineSound.voices;
    for (uint32_t i = 0; i < player.distortionVoiceCount; ++i)
        RouteIntoSubmix(player.distortionVoices[i], player.submixVoice);
    for (uint32_t i = 0; i < player.eqVoiceCount; ++i)
        RouteIntoSubmix(player.eqVoices[i], player.submixVoice);
    const AudioDelaySettings* delay = audio != nullptr ? &audio->GetDelaySettings() : nullptr;
    for (uint32_t i = 0; i < player.delayLineVoiceCount; ++i)
    {
        if (delay != nullptr)
            player.delayLineVoices[i]->SetPlayArgs(MixChannelAccessor{delay->words[0], delay->words[1]});
        // The delay lines start silent, whether or not settings were found.
        player.delayLineVoices[i]->SetLevel(0.0f);
    }
    // AssignEngineChannels later hands these two pointers to the competitors' voice sets too, so
    // this must run before the first channel is assigned.
    playerEngineSound.soundTuning = audio != nullptr ? audio->GetSoundTuning() : nullptr;
    playerEngineSound.delaySettings = delay;
    for (CompetitorEngineChannel& channel : competitorChannels)
    {
        for (uint32_t i = 0; i < channel.distortionVoiceCount; ++i)
            RouteIntoSubmix(channel.distortionVoices[i], channel.submixVoice);
        for (uint32_t i = 0; i < channel.eqVoiceCount; ++i)
            RouteIntoSubmix(channel.eqVoices[i], channel.submixVoice);
    }
}

// Ranks the entry marked nearest first, then those within kChannelNearDistance, then by distance.
// Equal entries give false both ways round, as the sort requires.
bool VehicleWorldModule::CompareCompetitorEntries(const CompetitorSoundEntry& a,
                                                  const CompetitorSoundEntry& b)
{
    if (a.nearest != b.nearest)
        return a.nearest != 0;
    const bool aNear = a.distance < kChannelNearDistance;
    const bool bNear = b.distance < kChannelNearDistance;
    if (aNear != bNear)
        return aNear;
    return a.distance < b.distance;
}

// Gives the engine channels to the best-ranked competitors and takes them back from the rest.
// Releasing comes before claiming, so a channel whose fade ends in this call can be taken in the
// same call.
void VehicleWorldModule::AssignEngineChannels(CompetitorSoundEntry* entries, uint32_t count, float dt)
{
    // Reorders the caller's array, so positions noted earlier, such as that of the nearest entry,
    // no longer hold. The stable sort keeps tied entries in list order, so they do not swap
    // channels from one update to the next.
    std::stable_sort(entries, entries + count, CompareCompetitorEntries);
    const AudioModule* audio = SoundsAudio();
    // The configured count is capped at two. Without an audio module it is 0, so nobody leads and
    // each held channel is faded out.
    const uint32_t allowed =
        std::min<uint32_t>(audio != nullptr ? audio->GetConfiguration().engineChannelCount : 0, 2);
    const uint32_t leading = std::min(allowed, count);
    auto leads = [&](const void* vehicle)
    {
        for (uint32_t i = 0; i < leading; ++i)
            if (entries[i].vehicle == vehicle)
                return true;
        return false;
    };

    // Vehicles that no longer lead give their channel up; the channel is free once the fade ends.
    for (CompetitorEngineChannel& channel : competitorChannels)
    {
        if (channel.vehicle == nullptr || leads(channel.vehicle))
            continue;
        // The channel stores an untyped pointer; the cast is right because the claim below stores
        // a VehiclePhysicsObject there.
        auto* vehicle =
            const_cast<VehiclePhysicsObject*>(static_cast<const VehiclePhysicsObject*>(channel.vehicle));
        // Called again on each update, with dt moving the fade on, until it reports the end. Until
        // then the channel keeps its vehicle and so stays taken.
        if (vehicle->ReleaseSound(dt, true))
        {
            vehicle->drivesEngineSound = 0;
            channel.active = 0;
            channel.vehicle = nullptr;
        }
    }

    // The leading vehicles keep their channel, or take a free one.
    for (uint32_t i = 0; i < leading; ++i)
    {
        VehiclePhysicsObject* vehicle = entries[i].vehicle;
        bool holds = false;
        for (const CompetitorEngineChannel& channel : competitorChannels)
            holds = holds || channel.vehicle == vehicle;
        // A vehicle that already holds a channel never claims a second one, whatever the state of
        // its voice pool.
        if (holds && vehicle->HasEngineVoicePool())
            continue;
        if (holds)
            continue; // still fading out of a channel it gave up a moment ago
        // When no channel is free the vehicle goes without for now, and is tried again on the next
        // call if it still leads.
        if (CompetitorEngineChannel* claimed = simWorld.ClaimEngineChannel())
        {
            CompetitorEngineChannel& channel = *claimed;
            VehicleVoiceSet set;
            set.engineVoicePool = &voicePools.Pool(VehicleVoicePool::CompetitorVehiclePhysics);
            set.secondVoicePool = set.engineVoicePool;
            set.roadLoopPool = set.roadVoicePool = &voicePools.Pool(VehicleVoicePool::CompetitorSkids);
            EngineVoiceLists& v = set.voices;
            // Both pointers are copied even if fewer voices were reserved; the count beside them
            // says how many are usable.
            v.layerVoices[0] = channel.engineVoices[0];
            v.layerVoices[1] = channel.engineVoices[1];
            v.layerVoiceCount = channel.engineVoiceCount;
            v.distortionVoices[0] = channel.distortionVoices[0];
            v.distortionVoices[1] = channel.distortionVoices[1];
            v.distortionVoiceCount = channel.distortionVoiceCount;
            v.eqVoices[0] = channel.eqVoices[0];
            v.eqVoices[1] = channel.eqVoices[1];
            v.eqVoiceCount = channel.eqVoiceCount;
            v.submixVoice = channel.submixVoice;
            set.soundTuning = playerEngineSound.soundTuning;
            set.delaySettings = playerEngineSound.delaySettings;
            vehicle->SetUpSound(set);
            vehicle->drivesEngineSound = 1;
            // This link is what the release and holding checks above look for on the next update.
            channel.vehicle = vehicle;
        }
    }
}

// The index is good only until UpdatePassbys next runs, since that moves entries.
int32_t VehicleWorldModule::FindPassby(uint32_t key) const
{
    for (uint32_t i = 0; i < passbyCount; ++i)
        if (passbys[i].key == key)
            return int32_t(i);
    return -1;
}

// Starts a pass-by sound if the vehicle has none playing, comes toward the listener fast enough
// and is close enough. The key stays taken until UpdatePassbys sees the voice end, so one approach
// does not start a new sound on every update.
bool VehicleWorldModule::CheckPassby(uint32_t key, const PassbyParameters& parameters,
                                     float speedTowardListenerMph, float distance, float minimumFactor)
{
    // A sample count of zero must be turned away here because the draw below takes a remainder by
    // it.
    if (passbyCount >= kMaxPassbys || FindPassby(key) != -1 || parameters.sampleCount == 0)
        return false;
    // A vehicle moving away has a negative speed, so it fails any minimum of zero or more.
    if (speedTowardListenerMph < parameters.minimumSpeedMph || distance > parameters.maximumDistance)
        return false;
    // The draw is scaled to a whole number and wrapped into the sample range: 0.5 with seven
    // samples gives 500 % 7 = 3, so firstSample + 3.
    const uint32_t sample =
        parameters.firstSample + uint32_t(simWorld.DrawRandom() * 1000.0f) % parameters.sampleCount;
    VoicePool& pool = voicePools.Pool(VehicleVoicePool::Passbys);
    const uint32_t handle = pool.Play(SoundHandleFromWords(sample, 0), MixChannelAccessor{});
    // Nothing has been recorded yet, so a failed start can be tried again on the next update.
    if (handle == 0)
        return false;
    // minimumFactor is a floor and 1 the ceiling before the common scale: 0.2 with a floor of 0.4
    // gives 0.4, and 1.5 gives 1.
    const float volume = std::max(parameters.volume, minimumFactor);
    pool.SetVoiceLevel(handle, std::min(1.0f, volume) * kPassbyVolumeFactor);
    passbys[passbyCount].key = key;
    passbys[passbyCount].handles[0] = handle;
    ++passbyCount;
    return true;
}

// Returns false both without a sound record, leaving out untouched, and for a sample count of
// zero, when out has been filled but is not to be used. The field names are hashed once, on the
// first call.
bool VehicleWorldModule::ReadPassbyParameters(const VehiclePhysicsObject& vehicle, PassbyParameters& out)
{
    // The names are ours; the vehicle's sound definition carries them like its other fields.
    static const uint32_t kMinimumSpeed = StringCrc32("PassbyMinimumSpeed");
    static const uint32_t kMaximumDistance = StringCrc32("PassbyMaximumDistance");
    static const uint32_t kFirstSample = StringCrc32("PassbyFirstSample");
    static const uint32_t kSampleCount = StringCrc32("PassbySampleCount");
    static const uint32_t kVolume = StringCrc32("PassbyVolume");
    const VehicleSoundRecord* record = vehicle.GetSoundRecord();
    if (record == nullptr)
        return false;
    out.minimumSpeedMph = record->ReadField(kMinimumSpeed);
    out.maximumDistance = record->ReadField(kMaximumDistance);
    out.firstSample = record->ReadWordField(kFirstSample);
    out.sampleCount = record->ReadWordField(kSampleCount);
    out.volume = record->ReadField(kVolume);
    return out.sampleCount != 0;
}

void VehicleWorldModule::UpdatePassbys()
{
    VoicePool& pool = voicePools.Pool(VehicleVoicePool::Passbys);
    for (uint32_t i = 0; i < passbyCount;)
    {
        // A handle that no longer finds a voice means the sound has ended; dropping the entry
        // frees its key and its place.
        if (pool.FindVoice(passbys[i].handles[0]) == nullptr)
        {
            // The last entry fills the gap and i stays put so that the moved entry is checked too:
            // if the first of three has ended, the third moves to index 0 and is tested next.
            passbys[i] = passbys[--passbyCount];
            continue;
        }
        ++i;
    }
}

// Collects in one shared structure the module pointers that the vehicles' sound code reads. They
// are plain copies, so run this again after a module is loaded, replaced or removed.
void VehicleWorldModule::RefreshSoundLinks()
{
    VehicleSoundLinks& links = GetVehicleSoundLinks();
    links.gameLogic = SoundsGameLogic();
    links.simWorld = &simWorld;
    const RaceCarModule* raceCars = SoundsRaceCars();
    links.voiceSettingsA = raceCars != nullptr ? raceCars->GetEngineVoiceSettingsA() : nullptr;
    links.voiceSettingsB = raceCars != nullptr ? raceCars->GetEngineVoiceSettingsB() : nullptr;
    const AudioModule* audio = SoundsAudio();
    links.audioSoundData = audio != nullptr ? audio->GetSoundData() : nullptr;
    // Falls to 0 together with the data pointer, so the size never describes a null block.
    links.audioSoundDataBytes = audio != nullptr ? audio->GetSoundDataBytes() : 0;
}

// Lists the competitors around the listener, starts pass-bys, fills the emitters and then hands
// out engine channels. The list is rebuilt from nothing each time, and dt serves only the channel
// fades.
void VehicleWorldModule::UpdateRaceCarSounds(float dt, const Vector4& listener)
{
    const GameLogicModuleState* logic = SoundsGameLogic();

    // 1-3: the competitors of the local player, with the nearest marked.
    const int32_t localCar = logic != nullptr ? logic->GetLocalPlayerRaceCarIndex() : -1;
    // Without game logic localCar is -1 and no car is skipped, so the list must have room for
    // kRaceCars entries.
    competitorEntryCount = 0;
    int32_t nearest = -1;
    for (int32_t car = 0; car < VehicleSimWorld::kRaceCars; ++car)
    {
        VehiclePhysicsObject* vehicle = simWorld.GetCarVehicle(car);
        if (vehicle == nullptr || car == localCar)
            continue;
        const Vector4 position = vehicle->GetPosition();
        const Vector4 offset{listener.x - position.x, listener.y - position.y, listener.z - position.z, 0.0f};
        CompetitorSoundEntry& entry = competitorEntries[competitorEntryCount];
        entry = {offset, SoundsLength3(offset), vehicle, 0};
        // The strict comparison keeps the lower car index when two are equally near.
        if (nearest < 0 || entry.distance < competitorEntries[nearest].distance)
            nearest = int32_t(competitorEntryCount);
        ++competitorEntryCount;
        // The pass-by check: speed toward the listener from the vehicle's velocity.
        PassbyParameters passby;
        if (const PassbyParameters* parameters = ReadPassbyParameters(*vehicle, passby) ? &passby : nullptr)
        {
            const Vector4 v =
                vehicle->chassisBody != nullptr ? vehicle->chassisBody->linearVelocity : Vector4{};
            // offset points from the vehicle to the listener, so its dot product with the velocity
            // over the distance is the closing speed. An offset of (30, 0, 40) and a velocity of
            // (6, 0, 8) give 500 / 50 = 10 m/s. At zero distance there is no direction, so the
            // speed is 0.
            const float toward = entry.distance > 0.0f
                                     ? (v.x * offset.x + v.y * offset.y + v.z * offset.z) / entry.distance
                                     : 0.0f;
            // Entry indices start at 0 and the keys at 1, so no vehicle gets a key of zero.
            CheckPassby(uint32_t(vehicle->entryIndex) + 1, *parameters, toward * kPassbyMetresPerSecondToMph,
                        entry.distance, 0.0f);
        }
    }
    // Marked only after the loop, as a later car may still turn out nearer.
    if (nearest >= 0)
        competitorEntries[nearest].nearest = 1;

    // 5: the emitters of the race cars; only the listed competitors sound.
    for (VehicleEmitter& emitter : simWorld.vehicleEmitters)
        emitter = VehicleEmitter{};
    for (uint32_t i = 0; i < competitorEntryCount; ++i)
    {
        const CompetitorSoundEntry& entry = competitorEntries[i];
        const int32_t car = entry.vehicle->raceCarIndex;
        // Emitters are indexed by race car and not by list position, so the index is checked
        // before it is used on the array. Slots not filled here keep the default values just
        // written.
        if (car < 0 || car >= VehicleSimWorld::kRaceCars)
            continue;
        const Vector4 v =
            entry.vehicle->chassisBody != nullptr ? entry.vehicle->chassisBody->linearVelocity : Vector4{};
        const float d = entry.distance;
        // Direction from the listener; along the listener's own axis when the two coincide.
        const Vector4 direction =
            d > 1.1920929e-07f ? Vector4{-entry.offset.x / d, -entry.offset.y / d, -entry.offset.z / d, 0.0f}
                               : Vector4{0.0f, 0.0f, 1.0f, 0.0f};
        // direction is offset reversed, which is why the speed below is negated: it matches the
        // closing speed used for the pass-by. Only when vehicle and listener coincide can they
        // differ, as the pass-by then uses 0 and this uses the z axis.
        VehicleEmitter& emitter = simWorld.vehicleEmitters[car];
        emitter.word = uint32_t(entry.vehicle->entryIndex);
        emitter.values[VehicleEmitter::kDistance] = d;
        emitter.values[VehicleEmitter::kLevelScale] = 1.0f;
        // Positive while it closes in on the listener.
        emitter.values[VehicleEmitter::kSpeedTowardListener] =
            -(v.x * direction.x + v.y * direction.y + v.z * direction.z) * kPassbyMetresPerSecondToMph;
    }

    // 7-8.
    AssignEngineChannels(competitorEntries, competitorEntryCount, dt);
    // Runs after the pass-by checks, so a vehicle whose sound has just ended can start another on
    // the next update at the earliest.
    UpdatePassbys();
}
