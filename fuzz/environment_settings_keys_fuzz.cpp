// An environment region record and its settings keys come from the environment bundle: the
// keyframe addresses must stay inside the record's resource, a key too short for its groups
// must count as zeros, and whatever values the keys hold, the blend, the frame's values, the
// lightning and the irradiance cube must stay inside their memory. The input: a loaded resource
// (see LoadedResource), the region record's offset in it, four key offsets and four weights,
// then the clock, the flags, the storm and the camera.
#include "effects/environment/environment.h"
#include "fuzz/fuzz_harness.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr size_t kCapacity = 1u << 13;

void Run(const uint8_t* data, size_t size)
{
    static dovfuzz::LoadedResource resource(kCapacity);
    dovfuzz::LoaderAnswers answers;
    dovfuzz::Input in(data, size);
    if (!resource.LoadSized(in))
        return;
    static Environment environment;
    environment.Construct(nullptr);
    environment.loadState = Environment::kLoadDone;
    const uint32_t regionAt = in.U16();
    environment.environmentRegionRecords[0].Build(resource.Handle(regionAt));
    environment.environmentRegionCount = 1;
    for (uint32_t i = 0; i < 4; ++i)
        environment.keyHandles[i] = resource.Handle(in.U16());
    for (float& w : environment.keyWeights)
        w = in.Float();
    environment.timeOfDay = in.Float();
    environment.timeFlags = in.U32();
    environment.frameTime = in.Float();
    environment.cloudScrollTime = in.Float();
    environment.BlendSettings();

    environment.UpdateEnvironmentRegion(1, KoMathVPU::Vector4{}, true);
    environment.UpdateSettingsKeys();
    environment.UpdateLightning(in.Float());
    DOV_FUZZ_CHECK(environment.strikeLimit <= 40);

    EnvironmentFrameParameters frame;
    frame.camera = {in.Float(), in.Float(), in.Float(), 1.0f};
    environment.GetFrameParameters(frame);
    const float limit = frame.starIntensity;
    DOV_FUZZ_CHECK(!(limit < 0.0f) && !(limit > 1.0f));

    // The cube from whatever lighting that left.
    static uint8_t faces[6][16 * 16 * 4];
    uint8_t* pointers[6];
    for (uint32_t f = 0; f < 6; ++f)
        pointers[f] = faces[f];
    const uint32_t side = 1 + in.U8() % 16;
    RenderIrradianceCube(pointers, 64, side, side, environment.skyLighting);
    DOV_FUZZ_CHECK(faces[0][3] == 255 && faces[5][4 * (side - 1) + 3] == 255);
}

std::vector<std::string> Seeds()
{
    std::vector<std::string> seeds;
    // A region record at 0 with two keys at 6:00 and 18:00, each a whole settings record.
    constexpr uint32_t kArrayAt = 0x60, kFirstKey = 0x80, kStride = 0x400;
    std::string bytes(kFirstKey + 2 * kStride, '\0');
    const int32_t count = 2;
    std::memcpy(&bytes[32], &kArrayAt, 4);
    std::memcpy(&bytes[36], &count, 4);
    for (uint32_t k = 0; k < 2; ++k)
    {
        const uint32_t at = kFirstKey + k * kStride;
        std::memcpy(&bytes[kArrayAt + 4 * k], &at, 4);
        const float hours = 6.0f + 12.0f * float(k);
        std::memcpy(&bytes[at + 40], &hours, 4);
        for (uint32_t f = 0; f < (kSettingsKeyRecordBytes - 0x40) / 4; ++f)
        {
            const float v = 0.25f * float(k + 1) + 0.001f * float(f);
            std::memcpy(&bytes[at + 0x40 + 4 * f], &v, 4);
        }
        const float storm = 1.0f;
        std::memcpy(&bytes[at + kSettingsGroupAt[7]], &storm, 4);
    }
    std::string s = dovfuzz::SizedResourceSeed({32, kArrayAt, kArrayAt + 4}, {}, bytes);
    dovfuzz::PutU16(s, 0);
    dovfuzz::PutU16(s, uint16_t(kFirstKey));
    dovfuzz::PutU16(s, uint16_t(kFirstKey + kStride));
    dovfuzz::PutU16(s, uint16_t(kFirstKey));
    dovfuzz::PutU16(s, 7000);
    for (float w : {0.5f, 0.25f, 0.125f, 0.125f})
        dovfuzz::PutRaw(s, w);
    dovfuzz::PutRaw(s, 43200.0f);
    dovfuzz::PutU32(s, 4 | 8);
    dovfuzz::PutRaw(s, 0.5f);
    dovfuzz::PutRaw(s, 2.0f);
    dovfuzz::PutRaw(s, 60.0f);
    for (float v : {1.0f, -150.0f, 3.0f})
        dovfuzz::PutRaw(s, v);
    s += '\x0F';
    seeds.push_back(s);
    // Keyframe addresses past the resource and keys at its very end.
    std::string cut = dovfuzz::SizedResourceSeed({32}, {}, std::string(0x40, '\x7F'));
    for (uint16_t v : {0, 0x3C, 0x3C, 0, 0})
        dovfuzz::PutU16(cut, v);
    seeds.push_back(cut);
    return seeds;
}
} // namespace

DOV_FUZZ_HARNESS(environment_settings_keys, Run, Seeds)
