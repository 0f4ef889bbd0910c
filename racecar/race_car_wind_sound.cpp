// The local car's wind: the two wind holders and the gusts along the listener's probes.
#include "audio/audio_module.h"
#include "audio/module/voice_pool.h"
#include "audio/voices/sample_voices.h"
#include "racecar/race_car_collision_sound.h"
#include "racecar/race_car_module.h"
#include "racecar/race_car_support.h"
#include "resource/vastrel_definition.h"

namespace
{
// The vehicle-audio data's fields the wind reads, by key.
constexpr uint32_t kFirstWindKey = 0x875C52A3u;
constexpr uint32_t kSecondWindKey = 0xBD39963Bu;
constexpr uint32_t kFirstGustKey = 0xC7BD6D2Du;
constexpr uint32_t kSecondGustKey = 0xBB01C136u;
constexpr uint32_t kGustThresholdKey = 0x1BB1E19Fu;

// The field's first element when the data has it and its elements are exactly one record.
template <class Record> bool ReadWindField(const DovResource::THandle& data, uint32_t key, Record& out)
{
    const auto* instance = reinterpret_cast<const VastrelInstance*>(data.GetData());
    if (instance == nullptr)
        return false;
    const VastrelFieldRecord* field = instance->FindField(key);
    if (field == nullptr || field->elementSize != sizeof(Record))
        return false;
    return instance->CopyFieldElement(key, 0, &out);
}
} // namespace

void RaceCarModule::BindWindVoices()
{
    windHolders[0].voiceC = windVoices[0];
    windHolders[0].voiceD = windVoices[1];
    windHolders[1].voiceA = windVoices[2];
    windHolders[1].voiceB = windVoices[3];
    windHolders[1].voiceC = windVoices[4];
    windHolders[1].voiceD = windVoices[5];
}

void RaceCarModule::UpdateWindSounds(float speed, const DovResource::THandle& vehicleAudio)
{
    const AudioModule* audio = RaceCarSupport::FindAudio();
    if (audio == nullptr)
        return;
    WindEnvironment environment;
    for (uint32_t p = 0; p < AudioEnvironment::kProbes && p < 3; ++p)
        environment.hitFraction[p] = audioEnvironment.probes[p].hitFraction;
    const uint32_t* listener = CameraListenerWords();
    const uint32_t keys[2] = {kFirstWindKey, kSecondWindKey};
    for (uint32_t i = 0; i < 2; ++i)
    {
        WindData data;
        // A holder whose entry the data lacks stays silent rather than play zero sounds.
        if (!ReadWindField(vehicleAudio, keys[i], data))
            continue;
        windHolders[i].Update(speed, environment, data, *audio, listener);
    }
}

void RaceCarModule::UpdateLocalWind()
{
    const int32_t car = LocalPlayerRaceCar();
    if (!IsCarIndex(car))
        return;
    const KoMathVPU::Matrix44& matrix = cars[car].worldMatrix;
    const CarSoundSource& source = GetCarSoundSource();
    float speed = 0.0f, ratio = 0.0f;
    const bool ready = IsCarInVehicleWorld(car) && source.getWindSpeed != nullptr &&
                       source.getWindSpeed(cars[car].vehicleWorldSlot, speed, ratio);
    const DovResource::THandle& vehicleAudio = audioData[0];
    GustDefinition first, second;
    float threshold = 0.0f;
    bool gusts = ready;
    if (ready)
    {
        UpdateWindSounds(speed, vehicleAudio);
        gusts = ReadWindField(vehicleAudio, kFirstGustKey, first) &&
                ReadWindField(vehicleAudio, kSecondGustKey, second) &&
                ReadWindField(vehicleAudio, kGustThresholdKey, threshold);
    }
    // Without gust data no gust starts, but the ended ones are still cleared away.
    windGusts.Update(gusts, ratio, threshold, matrix, audioEnvironment.probes, first, second, poolB,
                     randomRing.state, CameraListenerWords());
}
