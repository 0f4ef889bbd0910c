/*
 * Turns a voice's channel record in the mixer snapshot into routing, blended channel values and
 * positional values. The record is resolved from the voice's channel and the snapshot; the bus
 * search and the blend do that themselves, while the positional part takes the record as an
 * argument. The blend keeps pointers to its arguments in the object, so those must outlive later
 * use of them. A null record leads to no bus, unchanged channel values or the positional presets.
 */
#include "audio/module/voice_channel.h"

#include <algorithm>
#include <cmath>

#include "audio/module/mixer_bus.h"
#include "audio/voices/sound_voice.h"

namespace
{
using KoMathVPU::Vector4;
float Dot3(const Vector4& a, const Vector4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float Clamp(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }
// 1 inside near, falling to 0 at far; with far not beyond near a step at near.
float DistanceCurve(float dist, float nearDistance, float farDistance)
{
    // Guards the division below against a zero or negative span; the negated test also sends a NaN
    // distance here. The near edge counts as inside: with both at 10, a dist of 10 gives 1 and
    // 10.5 gives 0.
    if (!(farDistance > nearDistance))
        return dist <= nearDistance ? 1.0f : 0.0f;
    return Clamp(1.0f - (dist - nearDistance) / (farDistance - nearDistance), 0.0f, 1.0f);
}
float Directivity(float directivity, float cosine)
{
    // Maps 0..1 to -1..1, which fades out one half of the pattern: 0 leaves front alone, 0.5 gives
    // front + back = 1 in every direction, 1 leaves back alone. For 0.25 and cosine 0, b is -0.5
    // and the result 0.5 + 0.5 * 0.5 = 0.75.
    const float b = (directivity - 0.5f) * 2.0f;
    const float front = (1.0f + cosine) * 0.5f;
    const float back = (1.0f - cosine) * 0.5f;
    return b < 0.0f ? front + (b + 1.0f) * back : (1.0f - b) * front + back;
}
} // namespace

const uint8_t* VoiceChannel::GetRecord(const SoundVoice& voice, const uint8_t* snapshot)
{
    return GetChannelRecordData(voice.channel, snapshot);
}

void* VoiceChannel::FindBusConnector(const SoundVoice& voice, const uint8_t* snapshot, const BusChannelList* busLists,
                                     uint32_t busCount)
{
    const uint8_t* record = GetRecord(voice, snapshot);
    if (record == nullptr || busLists == nullptr)
        return nullptr;
    const uint32_t block = ReadMixField<uint32_t>(record, MixChannelField::Bus);
    for (uint32_t bus = 0; bus < busCount; ++bus)
    {
        const BusChannelList& list = busLists[bus];
        for (uint32_t i = 0; i < list.count && i < BusChannelList::kCapacity; ++i)
            if (list.channels[i][0] == block)
                return list.connector;
    }
    return nullptr;
}

void VoiceChannel::RouteSend(MixCore& core, const SoundVoice& voice, VoiceSlotRecord& record, CoreVoice* coreVoice,
                             uint32_t sendIndex, const uint8_t* snapshot, const BusChannelList* busLists,
                             uint32_t busCount)
{
    void* connector = FindBusConnector(voice, snapshot, busLists, busCount);
    // A null connector is passed on too, so a voice whose channel matches no bus does not keep its
    // previous destination.
    core.SetSendDestination(coreVoice, sendIndex, connector);
    record.busConnector = connector;
}

void VoiceChannel::Blend(const SnapshotBlend& frameBlend, SoundVoice& target)
{
    blend = &frameBlend;
    voice = &target;
    record = GetRecord(target, frameBlend.snapshot);
    // Taken before the record check, so the start values are fresh even when the blend starts
    // without a record. Later frames blend from them, not from the last result, so the curve does
    // not compound.
    if (frameBlend.IsStarting())
        for (int i = 0; i < 3; ++i)
            target.channelStart[i] = target.channelValues[i];
    if (record == nullptr)
        return;
    const float lo = MixFloat(record, MixChannelField::ValueCLow);
    const float hi = MixFloat(record, MixChannelField::ValueCHigh);
    const float targets[3] = {MixFloat(record, MixChannelField::ValueA), MixFloat(record, MixChannelField::ValueB),
                              lo + (hi - lo) * frameBlend.extra[0]};
    for (int i = 0; i < 3; ++i)
        target.channelValues[i] = frameBlend.Blend(target.channelStart[i], targets[i]);
}

void VoiceChannel::Compute3D(const SoundVoice& voice, PositionalValues* out, const ListenerState& listener,
                             const uint8_t* channelRecord, const SnapshotBlend& frameBlend)
{
    *out = {1.0f, 1.0f, 0.0f, 1.0f, 24000.0f, 0.0f, 1.0f};
    const uint8_t* c = channelRecord;
    const uint8_t* d = c != nullptr ? MixRecordData(MixHandle(c, MixChannelField::DistanceRecord), kChannelRecordBytes) : nullptr;
    // The presets then stand as they are; the fixed direction and directivity are not applied
    // either.
    if (d == nullptr)
        return;
    const Vector4& position = voice.Position();
    const Vector4 delta = {position.x - listener.position.x, position.y - listener.position.y,
                           position.z - listener.position.z, 0.0f};
    const float dist = std::sqrt(Dot3(delta, delta));
    // Kept when the voice is practically at the listener, where dividing by dist would blow up;
    // the voice then counts as straight ahead.
    Vector4 n = listener.rows[2];
    if (dist > 1e-6f)
        n = {delta.x / dist, delta.y / dist, delta.z / dist, 0.0f};

    out->azimuth = SignedAngleAroundAxis(listener.rows[2], n, listener.rows[1]);
    const float cosF = Clamp(Dot3(listener.rows[2], n), -1.0f, 1.0f);
    const float cosV = Clamp(Dot3(voice.transform.rows[2], n), -1.0f, 1.0f);

    const float nearDistance = MixFloat(d, 0x4c);
    const float g = std::pow(DistanceCurve(dist, nearDistance, MixFloat(d, 0x40)), MixFloat(d, 0x20));
    out->nearFactor = nearDistance > 0.0f ? Clamp(dist / nearDistance, 0.0f, 1.0f) : 1.0f;

    const float filterNear = MixFloat(d, 0x50);
    // At least 0.1 beyond near, so the division for u cannot be by zero.
    const float filterFar = std::max(MixFloat(d, 0x44), filterNear + 0.1f);
    const float u = Clamp((dist - filterNear) / (filterFar - filterNear), 0.0f, 1.0f);
    out->filterValue = MixFloat(d, 0x2c) + (MixFloat(d, 0x28) - MixFloat(d, 0x2c)) * u;

    float s = std::pow(DistanceCurve(dist, MixFloat(d, 0x54), MixFloat(d, 0x48)), MixFloat(d, 0x24));
    if (d[0x58] != 0)
        s -= s * s * (1.0f - frameBlend.extra[0]);

    // Uses g before directivity, so turning the voice does not move the cutoff. With g = 0.25 and
    // a field of 48000 it is 24000 * 0.75² = 13500.
    out->lowPassCutoff = 24000.0f * std::pow(1.0f - g, MixFloat(d, 0x34) / 24000.0f);

    const uint32_t dopplerMode = ReadMixField<uint32_t>(c, MixChannelField::DopplerMode);
    if (dopplerMode >= 1 && dopplerMode <= 3)
    {
        const float k = dopplerMode == 1 ? 680.0f : (dopplerMode == 2 ? 340.0f : 170.0f);
        const Vector4 relative = {voice.velocity.x - listener.velocity.x, voice.velocity.y - listener.velocity.y,
                                  voice.velocity.z - listener.velocity.z, 0.0f};
        // n points from the listener to the voice, so vr is positive while they move apart and the
        // ratio drops below 1: 34 in mode 2 gives 340 / 374.
        const float vr = Dot3(relative, n);
        const float ratio = std::fabs(k / (vr + k));
        // When vr is exactly -k the ratio is infinite and clamps to 8. NaN would pass through
        // Clamp, hence the separate test.
        out->doppler = std::isnan(ratio) ? 1.0f : Clamp(ratio, 0.0f, 8.0f);
    }

    // Replaces azimuth and filter value only; the gains and doppler still follow the real
    // position.
    if (c[MixChannelField::FixedDirection] != 0)
    {
        Vector4 v = {-MixFloat(c, MixChannelField::FixedX), 0.0f, -MixFloat(c, MixChannelField::FixedZ), 0.0f};
        const float length = std::sqrt(Dot3(v, v));
        v = length > 1e-6f ? Vector4{v.x / length, 0.0f, v.z / length, 0.0f} : Vector4{0.0f, 0.0f, 1.0f, 0.0f};
        out->azimuth = SignedAngleAroundAxis(Vector4{0.0f, 0.0f, 1.0f, 0.0f}, v, Vector4{0.0f, 1.0f, 0.0f, 0.0f});
        out->filterValue = MixFloat(c, MixChannelField::FixedFilter);
    }

    const float fv = Directivity(MixFloat(c, MixChannelField::EmitterDirectivity), cosV);
    const float fl = Directivity(MixFloat(c, MixChannelField::ListenerDirectivity), cosF);
    out->directGain = g * fv * fl;
    out->reverbSend = s * fv * fl;
}
