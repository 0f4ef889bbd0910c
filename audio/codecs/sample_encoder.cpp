/*
 * Keeps a registry of encoder records and makes encoders from them, with memory from the system's
 * allocator. A record found by its tag can go to CreateEncoder, which puts the new encoder in a
 * holder; EncodeS16 then converts planar 16-bit samples to interleaved floats chunk by chunk and
 * passes them to the encoder's virtual Encode. The system must outlive its encoders, because
 * DestroyEncoder frees them through its allocator.
 */
#include "audio/codecs/sample_encoder.h"

#include <algorithm>

#include "audio/codecs/gcadpcm_encoder.h"
#include "audio/codecs/pcm_encoder.h"
#include "audio/codecs/speex_encoder.h"
#include "audio/codecs/xas_encoder.h"
#include "audio/core/mixer.h"
#include "audio/dsp/sample_conversion.h"
#include "core/memory/allocator.h"

namespace ko::audio::core
{
namespace
{
constexpr uint32_t kChunkFrames = 256;
constexpr const char* kChunkTag = "EncodeS16 samples";
} // namespace

void SampleEncoder::Release()
{
    // The pointer is read first, since the member is gone once the destructor has run.
    System* owner = system;
    this->~SampleEncoder();
    owner->allocator->Free(this, 0);
}

void* SampleEncoder::AllocateObject(System* system, uint32_t size)
{
    if (system == nullptr || system->allocator == nullptr)
        return nullptr;
    return system->allocator->Allocate(size, nullptr, 0, 16, 0);
}


EncoderRegistry* CreateEncoderRegistry(System* system)
{
    if (system == nullptr || system->allocator == nullptr)
        return nullptr;
    auto* registry = static_cast<EncoderRegistry*>(system->allocator->Allocate(sizeof(EncoderRegistry), nullptr, 0, 16, 0));
    if (registry == nullptr)
        return nullptr;
    *registry = EncoderRegistry{nullptr, nullptr, 0, system};
    if (system->encoderRegistry == nullptr)
        system->encoderRegistry = registry;
    return registry;
}

void DestroyEncoderRegistry(EncoderRegistry* registry)
{
    if (registry == nullptr)
        return;
    System* system = registry->system;
    // Only the system's own registry clears this pointer, so destroying a second one leaves the
    // first in place.
    if (system->encoderRegistry == registry)
        system->encoderRegistry = nullptr;
    system->allocator->Free(registry, 0);
}

EncoderDescriptor* FindEncoder(const EncoderRegistry* registry, uint32_t tag)
{
    for (EncoderDescriptor* r = registry != nullptr ? registry->head : nullptr; r != nullptr; r = r->next)
        if (r->tag == tag)
            return r;
    return nullptr;
}

EncoderDescriptor* RegisterEncoder(EncoderRegistry* registry, EncoderDescriptor* record)
{
    // Pushing a record that is already the head would make it its own successor, and FindEncoder
    // could loop for ever.
    if (EncoderDescriptor* present = FindEncoder(registry, record->tag))
        return present;
    record->next = registry->head;
    // Later records go in front, so the first one stays the tail.
    if (registry->head == nullptr)
        registry->tail = record;
    registry->head = record;
    ++registry->count;
    return record;
}

void RegisterAudioEncoders(EncoderRegistry* registry)
{
    if (registry == nullptr)
        return;
    for (EncoderDescriptor* record : {GetXasEncoderRecord(), GetPcmEncoderRecord(), GetGcadpcmEncoderRecord(),
                                      GetSpeexEncoderRecord()})
        RegisterEncoder(registry, record);
}

EncoderHolder* CreateEncoder(const EncoderDescriptor* record, uint32_t channels, uint32_t sampleRate, System* system)
{
    if (record == nullptr || record->create == nullptr || system == nullptr || system->allocator == nullptr)
        return nullptr;
    auto* holder = static_cast<EncoderHolder*>(system->allocator->Allocate(sizeof(EncoderHolder), nullptr, 0, 16, 0));
    if (holder == nullptr)
        return nullptr;
    SampleEncoder* encoder = record->create(channels, sampleRate, system);
    if (encoder == nullptr)
    {
        // The holder is made before the encoder, so it must be given back here.
        system->allocator->Free(holder, 0);
        return nullptr;
    }
    holder->encoder = encoder;
    // Set here as well as in Construct, so an encoder whose create function only builds the object
    // still gets its base fields.
    encoder->system = system;
    encoder->record = record;
    encoder->sampleRate = sampleRate;
    encoder->channels = uint8_t(channels);
    return holder;
}

void DestroyEncoder(EncoderHolder* holder)
{
    if (holder == nullptr)
        return;
    // Release frees the encoder, so its system pointer is copied out while it can still be read.
    System* system = holder->encoder->system;
    holder->encoder->Release();
    system->allocator->Free(holder, 0);
}

int32_t EncodeS16(EncoderHolder* holder, const int16_t* const* channels, uint8_t* output, int32_t frames,
                  uint32_t* totalBytes, uint32_t capacity, uint32_t* secondTotal, uint32_t last)
{
    // Cleared before the checks, so an early return leaves both totals at 0.
    if (totalBytes != nullptr)
        *totalBytes = 0;
    if (secondTotal != nullptr)
        *secondTotal = 0;
    if (holder == nullptr || frames < 1)
        return 0;
    SampleEncoder* encoder = holder->encoder;
    const uint32_t count = std::min<uint32_t>(encoder->channels, kEncoderMaxChannels);
    const int16_t* cursors[kEncoderMaxChannels];
    // The loop below never moves these pointers; it relies on the conversion to advance the
    // copies, and the caller's own array stays unchanged.
    std::copy(channels, channels + count, cursors);
    // The conversion pads every chunk to 256 frames.
    auto* chunk = static_cast<float*>(
        encoder->system->allocator->Allocate(kChunkFrames * std::max<uint32_t>(count, 1) * 4, kChunkTag, 0, 16, 0));
    if (chunk == nullptr)
        return 0;
    int32_t completed = 0;
    uint32_t left = uint32_t(frames);
    while (left > 0)
    {
        // 600 frames go as 256, 256 and 88.
        const uint32_t n = std::min(left, kChunkFrames);
        Int16ToFloatInterleaved(cursors, chunk, count, n);
        uint32_t bytes = 0, second = 0;
        // An encoder may complete fewer frames than it was given, so its own count is summed, not
        // n.
        completed += int32_t(encoder->Encode(chunk, output, n, &bytes, capacity, &second, last));
        output += bytes;
        if (totalBytes != nullptr)
            *totalBytes += bytes;
        capacity += second;
        if (secondTotal != nullptr)
            *secondTotal += second;
        left -= n;
    }
    encoder->system->allocator->Free(chunk, 0);
    return completed;
}
} // namespace ko::audio::core
