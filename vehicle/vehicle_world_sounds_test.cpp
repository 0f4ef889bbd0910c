/*
 * Checks the sound side of the vehicle world: the voices reserved at start, the links renewed by
 * an update, the choice of competitors for the engine channels, the pass-by limits and a
 * competitor's engine bank. Apart from the ordering test, which only calls a comparison, the tests
 * bring the module up with PrepareUntilRunning and then step it with VehicleWorldUpdate or call
 * one sound routine directly. Results are read back from the module's pools, channels and
 * vehicles. That state carries over within a test, so later expectations depend on the calls
 * before them.
 */
#include "vehicle/vehicle_world_test_support.h"

#include "physics/rigid_body.h"
#include "vehicle/race_car_sound_driver.h"
#include "racecar/sound_test_resource.h"
#include "vehicle/vehicle_sound_bank.h"

#include <cmath>
#include <memory>
#include <new>

namespace world_sounds_test
{
using KoMathVPU::Vector4;

class VehicleWorldSoundsTest : public VehicleWorldTest
{
protected:
    void TearDown() override
    {
        // The links are reached through a global accessor, so pointers left by one test would
        // still be there for the next.
        GetVehicleSoundLinks() = VehicleSoundLinks{};
        VehicleWorldTest::TearDown();
        // Loaded data outlives the vehicles that point into it.
        bank.reset();
    }
    // Stays empty in tests that load no engine bank; resetting it then does nothing.
    std::unique_ptr<SoundTestResource> bank;
    // Puts a ready car at (x, 0, z) through the translation row of its world matrix. With the
    // listener and the local car at the origin and z at 0, x is the distance: PlaceCar(1, 30, 0)
    // stands 30 units away.
    void PlaceCar(int32_t car, float x, float z)
    {
        MakeCarReady(car, 100 + uint32_t(car), 9);
        raceCars->cars[car].worldMatrix.rows[3] = Vector4{x, 0.0f, z, 1.0f};
    }
    // Matches by pointer, so a null vehicle would find a channel that has no vehicle. Check that
    // the car exists before drawing conclusions from the result.
    const CompetitorEngineChannel* ChannelOf(const VehiclePhysicsObject* vehicle) const
    {
        for (const CompetitorEngineChannel& c : module->competitorChannels)
            if (c.vehicle == vehicle)
                return &c;
        return nullptr;
    }
};

TEST_F(VehicleWorldSoundsTest, PrepareReservesAndWiresTheEngineVoices)
{
    // Set before preparation, because the delay line voices take these words while they are being
    // set up. Two different numbers show a swap: 17 must arrive as the offset and 18 as the valid
    // count.
    audio->configuration.delaySettings.words[0] = 17;
    audio->configuration.delaySettings.words[1] = 18;
    PrepareUntilRunning();
    const PlayerEngineSound& player = module->playerEngineSound;
    EXPECT_EQ(player.voices.layerVoiceCount, 5u);
    EXPECT_EQ(player.voices.distortionVoiceCount, 2u);
    EXPECT_EQ(player.voices.eqVoiceCount, 2u);
    EXPECT_EQ(player.voices.delayLineVoiceCount, 3u);
    // ASSERT rather than EXPECT, since the submix is dereferenced below and the test must stop
    // here if it is null.
    ASSERT_NE(player.voices.submixVoice, nullptr);
    EXPECT_NE(player.loopsVoice, nullptr);
    // Routed into the submix: they send to its input.
    ASSERT_NE(player.voices.submixVoice->source, nullptr);
    EXPECT_EQ(player.voices.distortionVoices[1]->sendTarget, player.voices.submixVoice->source);
    EXPECT_EQ(player.voices.eqVoices[0]->sendTarget, player.voices.submixVoice->source);
    for (uint32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(player.voices.delayLineVoices[i]->channel.offset, 17u);
        EXPECT_EQ(player.voices.delayLineVoices[i]->channel.valid, 18u);
        EXPECT_EQ(player.voices.delayLineVoices[i]->level, 0.0f);
    }
    for (const CompetitorEngineChannel& c : module->competitorChannels)
    {
        EXPECT_EQ(c.engineVoiceCount, 2u);
        EXPECT_EQ(c.distortionVoiceCount, 2u);
        EXPECT_EQ(c.eqVoiceCount, 2u);
        EXPECT_EQ(c.physicsVoiceCount, 1u);
        ASSERT_NE(c.submixVoice, nullptr);
        EXPECT_NE(c.physicsVoice, nullptr);
        ASSERT_NE(c.submixVoice->source, nullptr);
        EXPECT_EQ(c.distortionVoices[0]->sendTarget, c.submixVoice->source);
        EXPECT_EQ(c.eqVoices[1]->sendTarget, c.submixVoice->source);
        // A channel owns its voices from the start but stays inactive until a competitor is
        // assigned to it.
        EXPECT_EQ(c.active, 0);
    }
    // The engines pool holds nine voices: five for the player, two for each channel.
    auto reserved = [&](VehicleVoicePool pool) {
        // Counts the voices of one pool whose handle carries the reserved mark.
        uint32_t n = 0;
        for (uint32_t i = 0; i < VehicleVoicePools::GetVoiceCount(pool); ++i)
            n += module->voicePools.Voice(pool, i).handle == SoundVoiceHandle::kReserved ? 1 : 0;
        return n;
    };
    EXPECT_EQ(reserved(VehicleVoicePool::Engines), 9u);
    // Two for the player and two for each of the two channels: 2 + 2 x 2 = 6.
    EXPECT_EQ(reserved(VehicleVoicePool::Distortion), 6u);
    EXPECT_EQ(reserved(VehicleVoicePool::CompetitorVehiclePhysics), 4u);
    // Reserving must hand out different voices, or two competitors would drive the same one.
    EXPECT_NE(module->competitorChannels[0].engineVoices[0], module->competitorChannels[1].engineVoices[0]);
}

TEST_F(VehicleWorldSoundsTest, EveryUpdateFeedsThePoolsAndTheCompetitorSubmixesFollowTheListener)
{
    PrepareUntilRunning();
    audio->listener.position = Vector4{1.0f, 2.0f, 3.0f, 1.0f};
    audio->configuration.vehicleSetting = 6;
    // Stops the simulation clock, so the update below runs as a paused one.
    system->simClock.running = 0;
    VoicePool& competitorSubmix = module->voicePools.Pool(VehicleVoicePool::CompetitorEngineSubmix);
    // An engine voice that plays on its core voice.
    VoicePool& engines = module->voicePools.Pool(VehicleVoicePool::Engines);
    SoundVoice& engine = module->voicePools.Voice(VehicleVoicePool::Engines, 0);
    engine.Play(DovResource::THandle{}, MixChannelAccessor{});
    // The slot gets the handle read after Play, so that it names the voice as it is while playing.
    audio->Graph().FindVoiceSet(engines.voiceSetId)->slots[0].ownerHandle = engine.handle;
    VehicleWorldUpdate();
    EXPECT_EQ(engine.state, SoundVoice::kPauseRequested) << "paused: the pools are still updated";
    // The listener was moved after preparation, so this value can only have reached the pool
    // through the update.
    EXPECT_EQ(competitorSubmix.listenerPosition.z, 3.0f);
    // Six audible voices: both competitor submixes move toward full priority gain.
    EXPECT_GT(module->voicePools.Voice(VehicleVoicePool::CompetitorEngineSubmix, 0).poolGain, 0.99f);
}

TEST_F(VehicleWorldSoundsTest, EachUpdateLinksTheSoundModelsToTheModulesOfThisFrame)
{
    PrepareUntilRunning();
    // Wipes whatever preparation left, so the expectations below prove that this one update filled
    // the links.
    GetVehicleSoundLinks() = VehicleSoundLinks{};
    // The loaded sound data as the audio module holds it: the engines read their gains from it.
    alignas(16) static const uint8_t soundData[96] = {};
    // Only the address and the size of the data are compared. Its static storage keeps the pointer
    // good through teardown.
    audio->soundData = reinterpret_cast<const AudioSoundData*>(soundData);
    audio->soundDataBytes = sizeof soundData;
    system->simClock.running = 0;
    VehicleWorldUpdate();
    const VehicleSoundLinks& links = GetVehicleSoundLinks();
    EXPECT_EQ(links.gameLogic, &gameLogicState) << "set before the vehicles step, paused or not";
    EXPECT_EQ(links.voiceSettingsA, raceCars->GetEngineVoiceSettingsA());
    EXPECT_EQ(links.voiceSettingsB, raceCars->GetEngineVoiceSettingsB());
    EXPECT_EQ(links.simWorld, &module->simWorld) << "the competitors' engines read their emitters' levels from it";
    EXPECT_EQ(static_cast<const void*>(links.audioSoundData), static_cast<const void*>(soundData));
    EXPECT_EQ(links.audioSoundDataBytes, 96u);
    // Release must also take the links down, so that no sound model keeps pointers into a released
    // module.
    module->Release();
    EXPECT_EQ(GetVehicleSoundLinks().gameLogic, nullptr);
}

TEST_F(VehicleWorldSoundsTest, NoCompetitorNoChannel)
{
    PrepareUntilRunning();
    // The only car is the local player's, which does not count as a competitor, so the list stays
    // empty and both channels idle.
    SetLocalPlayerCar(0);
    PlaceCar(0, 0.0f, 0.0f);
    VehicleWorldUpdate();
    VehicleWorldUpdate();
    EXPECT_EQ(module->competitorEntryCount, 0u);
    EXPECT_EQ(module->competitorChannels[0].active, 0);
    EXPECT_EQ(module->competitorChannels[1].active, 0);
}

TEST_F(VehicleWorldSoundsTest, CompetitorsAreOrderedNearestThenWithin65ThenByDistance)
{
    using Entry = VehicleWorldModule::CompetitorSoundEntry;
    // The second field is the distance and the last one marks the nearest competitor. The marked
    // entry gets the larger distance, 80 against 10, to show that the mark outranks distance.
    const Entry nearest{{}, 80.0f, nullptr, 1};
    const Entry close{{}, 64.0f, nullptr, 0};
    const Entry closer{{}, 10.0f, nullptr, 0};
    const Entry far{{}, 70.0f, nullptr, 0};
    EXPECT_TRUE(VehicleWorldModule::CompareCompetitorEntries(nearest, closer));
    // A swapped pair has to give false, because sorting needs a strict order.
    EXPECT_FALSE(VehicleWorldModule::CompareCompetitorEntries(closer, nearest));
    // 64 lies inside the limit of 65 and 70 outside it.
    EXPECT_TRUE(VehicleWorldModule::CompareCompetitorEntries(close, far));
    EXPECT_TRUE(VehicleWorldModule::CompareCompetitorEntries(closer, close));
    EXPECT_FALSE(VehicleWorldModule::CompareCompetitorEntries(far, close));
}

TEST_F(VehicleWorldSoundsTest, TheTwoNearestCompetitorsSoundAndAFartherOneGivesItsChannelUp)
{
    PrepareUntilRunning();
    audio->listener.position = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
    SetLocalPlayerCar(0);
    PlaceCar(0, 0.0f, 0.0f);
    PlaceCar(1, 30.0f, 0.0f);
    PlaceCar(2, 50.0f, 0.0f);
    PlaceCar(3, 200.0f, 0.0f);
    for (int i = 0; i < 6; ++i)
        VehicleWorldUpdate();
    VehiclePhysicsObject* car1 = module->GetCarVehicle(1);
    VehiclePhysicsObject* car2 = module->GetCarVehicle(2);
    VehiclePhysicsObject* car3 = module->GetCarVehicle(3);
    // A null car would make the channel check below meaningless and crash the voice pool check.
    ASSERT_NE(car3, nullptr);
    // The list is not cut to the number of channels: car 3 at 200 is listed but gets no voices.
    EXPECT_EQ(module->competitorEntryCount, 3u);
    ASSERT_NE(ChannelOf(car1), nullptr);
    ASSERT_NE(ChannelOf(car2), nullptr);
    EXPECT_EQ(ChannelOf(car3), nullptr);
    EXPECT_TRUE(car1->HasEngineVoicePool());
    EXPECT_FALSE(car3->HasEngineVoicePool());
    EXPECT_EQ(ChannelOf(car1)->active, 1);

    // Car 3 comes closest; car 2 is now the farthest and fades out of its channel over 0.5 s,
    // after which car 3 takes it.
    using Entry = VehicleWorldModule::CompetitorSoundEntry;
    const float dt = 1.0f / 60.0f;
    auto assign = [&]
    {
        // Distances are fixed by hand, so no car has to move. The array is built anew for each
        // call, so nothing the assignment does to it carries over, and the nearest car stands last
        // to show that array order does not decide.
        Entry entries[3] = {{{}, 30.0f, car1, 0}, {{}, 50.0f, car2, 0}, {{}, 5.0f, car3, 1}};
        module->AssignEngineChannels(entries, 3, dt);
    };
    assign();
    EXPECT_EQ(car2->soundState, 3u) << "the release fade runs";
    EXPECT_EQ(ChannelOf(car3), nullptr) << "no channel is free while the fade runs";
    // Starts at one for the call above. The limit of 100 keeps a fade that never ends from hanging
    // the test.
    int calls = 1;
    while (ChannelOf(car2) != nullptr && calls < 100)
    {
        assign();
        ++calls;
    }
    // 0.5 s x 60 steps per second = 30 fading calls, and one more that stops the sound: 31.
    EXPECT_EQ(calls, 31) << "0.5 s of 1/60 s steps, then the final stop";
    EXPECT_EQ(car2->soundState, 1u);
    EXPECT_EQ(car2->drivesEngineSound, 0);
    // Car 1 is still among the two best, so the exchange must not disturb its channel.
    EXPECT_NE(ChannelOf(car1), nullptr);
    assign();
    ASSERT_NE(ChannelOf(car3), nullptr);
    EXPECT_EQ(ChannelOf(car3)->active, 1);
    EXPECT_TRUE(car3->HasEngineVoicePool());
}

TEST_F(VehicleWorldSoundsTest, OneEngineChannelWhenTheAudioConfigurationAllowsOne)
{
    // Set before preparation like the other configuration values. With one channel the car at 30
    // wins over the one at 50.
    audio->configuration.engineChannelCount = 1;
    PrepareUntilRunning();
    SetLocalPlayerCar(0);
    PlaceCar(0, 0.0f, 0.0f);
    PlaceCar(1, 30.0f, 0.0f);
    PlaceCar(2, 50.0f, 0.0f);
    VehicleWorldUpdate();
    VehicleWorldUpdate();
    EXPECT_NE(ChannelOf(module->GetCarVehicle(1)), nullptr);
    EXPECT_EQ(ChannelOf(module->GetCarVehicle(2)), nullptr);
}

TEST_F(VehicleWorldSoundsTest, AtMostThreePassbysAndNoneTwiceForOneVehicle)
{
    PrepareUntilRunning();
    VoicePool& pool = module->voicePools.Pool(VehicleVoicePool::Passbys);
    VehicleWorldModule::PassbyParameters p;
    p.minimumSpeedMph = 40.0f;
    p.maximumDistance = 30.0f;
    p.firstSample = 500;
    p.sampleCount = 4;
    p.volume = 0.5f;
    // Each refusal breaks one limit only: 39 is below the minimum speed of 40, and 31 is beyond
    // the maximum distance of 30.
    EXPECT_FALSE(module->CheckPassby(1, p, 39.0f, 10.0f, 0.0f)) << "too slow";
    EXPECT_FALSE(module->CheckPassby(1, p, 60.0f, 31.0f, 0.0f)) << "too far";
    ASSERT_TRUE(module->CheckPassby(1, p, 60.0f, 10.0f, 0.0f));
    SoundVoice* first = pool.FindVoice(module->passbys[0].handles[0]);
    ASSERT_NE(first, nullptr);
    EXPECT_FLOAT_EQ(first->level, 0.75f) << "min(1, 0.5) x 1.5";
    // The sample is picked from firstSample up to firstSample + sampleCount - 1, here 500 to 503.
    EXPECT_GE(first->sound.entry.Raw(), 500u);
    EXPECT_LT(first->sound.entry.Raw(), 504u);
    EXPECT_FALSE(module->CheckPassby(1, p, 60.0f, 10.0f, 0.0f)) << "already playing one";
    // A volume above one is capped first: min(1, 3) x 1.5 = 1.5.
    p.volume = 3.0f;
    EXPECT_TRUE(module->CheckPassby(2, p, 60.0f, 10.0f, 0.0f));
    EXPECT_FLOAT_EQ(pool.FindVoice(module->passbys[1].handles[0])->level, 1.5f);
    // The last argument of CheckPassby is a floor for the volume: 0.1 is raised to 0.3, giving 0.3
    // x 1.5 = 0.45.
    p.volume = 0.1f;
    EXPECT_TRUE(module->CheckPassby(3, p, 60.0f, 10.0f, VehicleWorldModule::kTrafficPassbyMinimumFactor));
    EXPECT_FLOAT_EQ(pool.FindVoice(module->passbys[2].handles[0])->level, 0.3f * 1.5f);
    // Vehicle 4 has no pass-by yet, so it is the limit of three that refuses it, not the rule
    // against duplicates.
    EXPECT_FALSE(module->CheckPassby(4, p, 60.0f, 10.0f, 0.0f)) << "a fourth in the same moment";
    EXPECT_EQ(module->passbyCount, 3u);

    // An ended pass-by frees its place.
    FinishTestVoice(*first);
    // Ended voices are dropped here: the count goes from 3 to 2, and vehicle 1 is no longer found
    // (-1).
    module->UpdatePassbys();
    EXPECT_EQ(module->passbyCount, 2u);
    EXPECT_EQ(module->FindPassby(1), -1);
    EXPECT_TRUE(module->CheckPassby(4, p, 60.0f, 10.0f, 0.0f));
}

TEST_F(VehicleWorldSoundsTest, ACompetitorSoundsItsOwnEngineBankAtFullLevelWhileListed)
{
    // Car 1's engine bank, as its streamer slot hands it over.
    bank = std::make_unique<SoundTestResource>(256);
    // Built in place inside the resource's memory, so it is never deleted by itself and is valid
    // only as long as the resource.
    auto* engineBank = new (bank->main) VehicleSoundBank{};
    // Each layer names engine data in the same resource.
    const uint32_t entryWord = bank->At(0).entry.Raw();
    // The offsets become 160, 176, 192 and 208, all different, so a played offset tells which pair
    // was used.
    for (uint32_t i = 0; i < 4; ++i)
        engineBank->engine.layers[i] = {entryWord, 160 + 16 * i};

    PrepareUntilRunning();
    audio->listener.position = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
    SetLocalPlayerCar(0);
    PlaceCar(0, 0.0f, 0.0f);
    PlaceCar(1, 30.0f, 0.0f);
    raceCars->cars[1].soundData = bank->At(0);
    for (int i = 0; i < 3; ++i)
        VehicleWorldUpdate();
    VehiclePhysicsObject* car1 = module->GetCarVehicle(1);
    ASSERT_NE(car1, nullptr);
    EXPECT_EQ(car1->soundData, &engineBank->engine);
    const auto* raceCar1 = static_cast<const RaceCarPhysicsObject*>(car1);
    EXPECT_EQ(raceCar1->soundBank, &engineBank->cues) << "its drivetrain cues come from the same bank";
    EXPECT_EQ(raceCar1->soundObject, &GetRaceCarSoundDriver());
    EXPECT_EQ(static_cast<const void*>(car1->soundPlaySettings), audio->GetVehiclePlaySettings(true));
    ASSERT_NE(ChannelOf(car1), nullptr);
    ASSERT_NE(car1->layerVoices[0], nullptr);
    ASSERT_NE(car1->layerVoices[1], nullptr);
    // The engine layer plays the first pair, the exhaust layer the third.
    EXPECT_EQ(car1->layerVoices[0]->sound.entry.Raw(), entryWord);
    EXPECT_EQ(car1->layerVoices[0]->sound.offset, 160u);
    EXPECT_EQ(car1->layerVoices[1]->sound.entry.Raw(), entryWord);
    // The second voice skips a pair: 160 + 16 x 2 = 192 is the third.
    EXPECT_EQ(car1->layerVoices[1]->sound.offset, 192u);
    // The channel's distortion and equaliser voices and its submix become the car's own, each to its slot.
    const CompetitorEngineChannel& channel = *ChannelOf(car1);
    EXPECT_EQ(car1->distortionVoices[0], channel.distortionVoices[0]);
    EXPECT_EQ(car1->distortionVoices[1], channel.distortionVoices[1]);
    EXPECT_EQ(car1->eqVoices[0], channel.eqVoices[0]);
    EXPECT_EQ(car1->eqVoices[1], channel.eqVoices[1]);
    EXPECT_NE(car1->eqVoices[0], car1->eqVoices[1]);
    EXPECT_EQ(car1->submixVoice, channel.submixVoice);

    const VehicleSimWorld& world = module->simWorld;
    const VehicleEmitter& emitter = world.vehicleEmitters[1];
    EXPECT_EQ(emitter.word, uint32_t(car1->entryIndex));
    EXPECT_FLOAT_EQ(emitter.values[1], 1.0f) << "a listed competitor sounds at full level";
    const Vector4 p = car1->GetPosition();
    // The listener is at the origin, so the distance is the length of the car's position. It is
    // taken from the vehicle itself, not from the 30 it was placed at.
    EXPECT_NEAR(emitter.values[0], std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z), 1e-3f);
    EXPECT_EQ(world.vehicleEmitters[0].values[1], 0.0f) << "the local car is no competitor";
    EXPECT_EQ(world.vehicleEmitters[5].values[1], 0.0f) << "no car, no sound";
}
} // namespace world_sounds_test
