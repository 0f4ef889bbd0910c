/*
 * Builds the test world's audio records in memory as byte images with fixed field offsets. The
 * builders start from zero-filled records and set the fields that need a value, so whatever they
 * leave alone reads as zero. A reference from one record to another is an import entry, giving the
 * target's name and the byte offset of the handle, so offsets and imports must change together.
 * WriteAudioData writes the global bundle to disk; the engine sound entry and the mixer bundles
 * are handed back to the caller.
 */
#include "tools/world_data/audio_data.h"

#include "audio/audio_global_data.h"
#include "core/text/crc.h"
#include "tools/world_data/bundle_bytes.h"
#include "tools/world_data/definition_bytes.h"
#include "tools/world_data/mixer_route_data.h"
#include "tools/world_data/sound_sample_bytes.h"

#include <cmath>
#include <cstring>

namespace WorldData
{
namespace audio_data
{
constexpr uint32_t kPlainType = 0x80;
// The global record's head; its zone list follows directly, so this is also the offset of the
// first list entry.
constexpr uint32_t kHeadBytes = 56;
constexpr uint32_t kSpecialZoneSite = 32;
constexpr uint32_t kZoneListSite = 40;

// Writes the ten values in array order at bytes 0 to 36. Taking the array by reference keeps its
// length in the type, so `sizeof values` is 40 and an array of another length does not compile.
Resource Environment(const std::string& name, const float (&values)[10])
{
    Resource r{name, kPlainType, 0, {}, {}, {}, {}};
    r.main.assign(sizeof values, 0);
    for (uint32_t i = 0; i < 10; ++i)
        PutF32(r.main, i * 4, values[i]);
    return r;
}
} // namespace audio_data

Resource BuildEngineSoundEntry(const char* name, uint32_t wavesPerCycle)
{
    using namespace audio_data;
    constexpr uint32_t kBlockSamples = 32;
    // Four header bytes, which also carry the first two samples, then 15 bytes of nibbles for the
    // other 30.
    constexpr uint32_t kBlockBytes = 19;
    constexpr uint32_t total = kEngineCycles * kEngineCycleSamples;
    // One rpm interval.
    constexpr uint32_t rpmIntervals = 1;
    // Both tables store their two ends, hence one entry more than intervals or cycles: 4 * 2 + 4 *
    // 17 = 76 bytes. The blocks therefore start at 4 + 32 + 76 = 112.
    constexpr uint32_t tables = 4 * (rpmIntervals + 1) + 4 * (kEngineCycles + 1);
    constexpr uint32_t recording = 4; // after the entry's gain
    constexpr uint32_t blocksAt = recording + 32 + tables;
    Resource r{name, kPlainType, 0, {}, {}, {}, {}};
    r.main.assign(blocksAt + total / kBlockSamples * kBlockBytes, 0);
    PutF32(r.main, 0, kEngineSoundGain);
    // Copies the five letters without the terminator; the three bytes up to the lowest rpm stay
    // zero.
    std::memcpy(r.main.data() + recording, "Tvri2", 5);
    PutF32(r.main, recording + 8, kEngineSoundMinRpm);
    PutF32(r.main, recording + 12, kEngineSoundMaxRpm);
    Put32(r.main, recording + 16, rpmIntervals);
    Put32(r.main, recording + 20, kEngineCycles);
    Put32(r.main, recording + 24, total);
    Put32(r.main, recording + 28, kEngineSampleRate);
    // The lowest and highest rpm lie a few cycles inside the recording, so a choice of cycles
    // around either stays in it.
    Put32(r.main, recording + 32, 4 * kEngineCycleSamples);
    // With 16 cycles of 256 samples the two entries are 1024 and 2816: four cycles lie before the
    // first, and five run from the second to the end.
    Put32(r.main, recording + 36, (kEngineCycles - 5) * kEngineCycleSamples);
    // The inclusive bound adds a closing entry, 16 * 256 = 4096, which equals the sample total.
    for (uint32_t c = 0; c <= kEngineCycles; ++c)
        Put32(r.main, recording + 40 + 4 * c, c * kEngineCycleSamples);
    for (uint32_t b = 0; b < total / kBlockSamples; ++b)
    {
        float samples[kBlockSamples];
        for (uint32_t n = 0; n < kBlockSamples; ++n)
        {
            // Wrapping at the cycle length makes all cycles sample for sample the same. Since the
            // number of waves is whole, the sine also ends a cycle at the phase where the next one
            // starts.
            const uint32_t i = (b * kBlockSamples + n) % kEngineCycleSamples;
            // The largest positive nibble stands for 7/8 of full scale, so a peak of 0.8 fits
            // without clipping.
            samples[n] = 0.8f * std::sin(kSoundTwoPi * float(wavesPerCycle * i) / float(kEngineCycleSamples));
        }
        // A recording block: the sub-block's header, then its nibbles, with no shift.
        uint8_t* block = r.main.data() + blocksAt + b * kBlockBytes;
        EncodeSoundSubBlock(samples, 0, block, block + 4, 1);
    }
    return r;
}

Bundle BuildAudioGlobalBundle()
{
    using namespace audio_data;
    // No impulse responses come with the test world: the four entries stay none, as do the two
    // output words.
    Resource global{kAudioGlobalResource, kPlainType, 0, {}, {}, {}, {}};
    // Room for the head and one zone list entry of two 8-byte handles: the zone at 56 and its
    // environment at 64.
    global.main.assign(kHeadBytes + 16, 0);
    Put32(global.main, kZoneListSite, kHeadBytes);
    Put32(global.main, kZoneListSite + 4, 1);
    global.imports = {{"AudioTunnel", kSpecialZoneSite, true},
                      {"AudioZoneOpenRoad", kHeadBytes, true, NumberedIdOf(kOpenRoadZoneNumber)},
                      {"AudioOpenRoad", kHeadBytes + 8, true}};

    Resource tuning{kEngineSoundTuningResource, kPlainType, 0, std::vector<uint8_t>(32 * 4, 0), {}, {}, {}};
    // The table keeps word numbers as floats beside their values, hence the cast; word 13 lands at
    // byte 52.
    for (const auto& [word, value] : kEngineSoundTuningWords)
        PutF32(tuning.main, uint32_t(word) * 4, value);

    Resource zone{"AudioZoneOpenRoad", kPlainType, 0, std::vector<uint8_t>(16, 0), {}, {}, {}};
    // Must be the same id that the global record's import of this zone carries.
    zone.id = NumberedIdOf(kOpenRoadZoneNumber);
    return {kAudioGlobalBundle,
            false,
            {global, zone, Environment("AudioOpenRoad", kOpenRoadEnvironment),
             Environment("AudioTunnel", kTunnelEnvironment), tuning}};
}

std::vector<Bundle> BuildMixerBundles()
{
    using namespace audio_data;
    // The root's fields end with the delay record's pointer at 0x188.
    constexpr uint32_t kRootNumber = 105068;
    constexpr uint32_t kRootBytes = 0x190;
    constexpr uint32_t kDefaultSetAt = 0x30;
    constexpr uint32_t kAcceptSoundAt = 0xd8;
    Resource root{"MixerRoot", kPlainType, 0, std::vector<uint8_t>(kRootBytes, 0), {}, {}, {}};
    root.id = NumberedIdOf(kRootNumber);
    Put32(root.main, kAcceptSoundAt, kUIAcceptSound);
    root.imports = {{"MixerDefaultSet", kDefaultSetAt, true}};

    // The default set: the same snapshot inside the car and outside it, no blend.
    constexpr uint32_t kInCarAt = 0x20, kOutsideAt = 0x30, kSetBytes = 0x44;
    // The last word, at 0x40, is the blend and stays zero.
    Resource set{"MixerDefaultSet", kPlainType, 0, std::vector<uint8_t>(kSetBytes, 0), {}, {}, {}};
    set.imports = {{"MixerSnapshot", kInCarAt, true}, {"MixerSnapshot", kOutsideAt, true}};

    // The snapshot: a record whose fields hold the handles of the channels' records: "UI" first,
    // then the channels whose voices find their bus by their record.
    constexpr uint32_t kHandleField = 6;
    // A field is its name's hash, type, element count, offset and element size. The handles are
    // packed 8 bytes apart, so a field's position in this list fixes its offset.
    std::vector<DefinitionField> fields = {{StringCrc32(kUIChannelName), kHandleField, 1, 0, 8}};
    for (uint32_t i = 0; i < kMixerRouteCount; ++i)
        fields.push_back({StringCrc32(kMixerRoutes[i].channel), kHandleField, 1, 8 * (i + 1), 8});
    // One slot for "UI" and one per route come before it; with five routes this is 48.
    const uint32_t finalBusAt = 8 * (kMixerRouteCount + 1);
    fields.push_back({StringCrc32(kFinalBusChannelName), kHandleField, 1, finalBusAt, 8});
    const Resource definition = DefinitionResource("MixerSnapshotDef", fields);
    // Sized from the field list, so the list must be complete by now. The record already holds an
    // import of its definition, which is why the handles below are appended instead of assigned.
    // Their sites are the field offsets moved past the record's head.
    Resource snapshot = FieldRecord("MixerSnapshot", "MixerSnapshotDef", 8 * uint32_t(fields.size())).Get();
    snapshot.imports.push_back({"MixerChannelUI", kDataRecordHead, true});
    for (uint32_t i = 0; i < kMixerRouteCount; ++i)
        snapshot.imports.push_back({kMixerRoutes[i].record, kDataRecordHead + 8 * (i + 1), true});
    snapshot.imports.push_back({kFinalBusChannelRecord, kDataRecordHead + finalBusAt, true});

    // The final bus: unit levels (centre 0x34 to rear right 0x54) and its compressor's handle.
    constexpr uint32_t kCompressorAt = 0x20;
    Resource finalBus{kFinalBusChannelRecord, kPlainType, 0, std::vector<uint8_t>(kChannelRecordBytes, 0), {}, {}, {}};
    // Both ends are included, which makes nine levels.
    for (uint32_t at = 0x34; at <= 0x54; at += 4)
        PutF32(finalBus.main, at, 1.0f);
    finalBus.imports.push_back({kFinalBusCompressorRecord, kCompressorAt, true});
    const Resource compressorDefinition =
        DefinitionResource(kCompressorDefinition, {{StringCrc32("Ratio"), FieldType::kFloat, 1, 0, 4},
                                                   {StringCrc32("Threshold"), FieldType::kFloat, 1, 4, 4},
                                                   {StringCrc32("Attack"), FieldType::kFloat, 1, 8, 4},
                                                   {StringCrc32("Release"), FieldType::kFloat, 1, 12, 4},
                                                   {kCompressorGainHash, FieldType::kFloat, 1, 16, 4},
                                                   {StringCrc32("Mode"), FieldType::kInt, 1, 20, 4}});
    // The 24 bytes and the offsets written below must match the definition above: five floats,
    // then the integer mode at 20.
    FieldRecord compressor(kFinalBusCompressorRecord, kCompressorDefinition, 24);
    compressor.Float(0, kFinalBusCompressor.ratio);
    compressor.Float(4, kFinalBusCompressor.threshold);
    compressor.Float(8, kFinalBusCompressor.attack);
    compressor.Float(12, kFinalBusCompressor.release);
    compressor.Float(16, kFinalBusCompressor.gain);
    compressor.Word(20, kFinalBusCompressor.mode);

    Resource channel{"MixerChannelUI", kPlainType, 0, std::vector<uint8_t>(kChannelRecordBytes, 0), {}, {}, {}};
    for (const auto& [at, value] : kUIChannelWords)
        PutF32(channel.main, uint32_t(at), value);
    // Appends the bus lists behind the root's fixed fields and adds their imports. It has to
    // follow the assignment to root.imports, which would discard them, and precede the list below,
    // which copies root.
    AddMixerBusLists(root);

    std::vector<Resource> channels = {root, set, definition};
    for (Resource& r : BuildMixerRouteResources())
        channels.push_back(std::move(r));
    channels.push_back(snapshot);
    channels.push_back(channel);
    channels.push_back(compressorDefinition);
    channels.push_back(compressor.Get());
    channels.push_back(finalBus);

    Resource global{"MixerGlobal", kPlainType, 0, std::vector<uint8_t>(16, 0), {}, {}, {}};
    Resource music{"MixerMusic", kPlainType, 0, std::vector<uint8_t>(16, 0), {}, {}, {}};
    // The order is part of the result: callers such as the test pick the bundles by position.
    return {{"SOUND/MIXER_CHANNELS.BIN", false, channels},
            {"SOUND/GLOBAL.BIN", false, {global}},
            {"SOUND/MUSIC.BIN", false, {music}}};
}

// Covers the global bundle alone; the mixer bundles have to be written by whoever calls
// BuildMixerBundles.
bool WriteAudioData(const std::string& folder, std::string* error)
{
    return WriteBundles(folder, {BuildAudioGlobalBundle()}, error);
}
} // namespace WorldData
