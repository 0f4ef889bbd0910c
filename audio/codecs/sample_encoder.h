#pragma once
// Encoders turn interleaved float samples back into the stored formats. Each has a static record
// registered by its four-character tag; CreateEncoder builds one in the system's allocator inside
// a holder, and EncodeS16 feeds it 16-bit planar samples.
#include <cstdint>
#include <new>

namespace ko::audio::core
{
class System;
class SampleEncoder;

inline constexpr uint32_t kEncoderMaxChannels = 64;

struct EncoderDescriptor
{
    uint32_t tag;
    // Allocates and constructs an encoder; null on failure.
    SampleEncoder* (*create)(uint32_t channels, uint32_t sampleRate, System* system);
    EncoderDescriptor* next;
    uint8_t zero[3];
    uint8_t flagA; // 1 for P6B0 and Xas1; nothing reads either flag
    uint32_t flagB; // 1 for Gca0
};

class SampleEncoder
{
public:
    SampleEncoder() = default;
    SampleEncoder(const SampleEncoder&) = delete;
    SampleEncoder& operator=(const SampleEncoder&) = delete;

    // Frames whose encoding was completed and written in this call. capacity and last are read
    // by no encoder; *second (when given) is set to 0.
    virtual uint32_t Encode(const float* input, uint8_t* output, uint32_t frames, uint32_t* bytesWritten,
                            uint32_t capacity, uint32_t* second, uint32_t last) = 0;
    // Writes what is still buffered; the frames it completed.
    virtual uint32_t Flush(uint8_t* output, uint32_t* bytesWritten, uint32_t capacity, uint32_t* second,
                           uint32_t last) = 0;
    // The room beyond the encoded bytes a caller provides.
    virtual uint32_t QueryOverhead() const { return uint32_t(channels) * 10240u; }
    virtual uint32_t QueryValue(uint32_t) const { return 0; }
    // Runs the destructor without freeing, then gives the memory back to the system's allocator.
    virtual void Release();
    virtual ~SampleEncoder() = default;

    System* system = nullptr;
    const EncoderDescriptor* record = nullptr;
    float byteRate = 0.0f; // bytes of output per second
    float secondValue = 0.0f; // the Speex encoder's quality
    uint32_t value4000 = 0;
    uint32_t sampleRate = 0;
    uint8_t channels = 0;

protected:
    // A new T in the system's allocator, 16-byte aligned, its base fields set from the creation's
    // arguments; null for 0 or more than 64 channels or without memory.
    template <class T> static T* Construct(System* system, uint32_t channels, uint32_t sampleRate, float byteRate)
    {
        void* memory = channels >= 1 && channels <= kEncoderMaxChannels ? AllocateObject(system, sizeof(T)) : nullptr;
        if (memory == nullptr)
            return nullptr;
        T* e = new (memory) T;
        e->system = system;
        e->channels = uint8_t(channels);
        e->sampleRate = sampleRate;
        e->byteRate = byteRate;
        e->value4000 = 4000;
        return e;
    }

private:
    static void* AllocateObject(System* system, uint32_t size);
};

// The system's list of encoder records.
struct EncoderRegistry
{
    EncoderDescriptor* head;
    EncoderDescriptor* tail;
    uint32_t count;
    System* system;
};

// Null when the allocation fails. The first registry made for a system becomes the system's own,
// which the system's release frees.
EncoderRegistry* CreateEncoderRegistry(System* system);
void DestroyEncoderRegistry(EncoderRegistry* registry);
// Pushes the record at the head unless its tag is present; the record that holds the tag.
EncoderDescriptor* RegisterEncoder(EncoderRegistry* registry, EncoderDescriptor* record);
EncoderDescriptor* FindEncoder(const EncoderRegistry* registry, uint32_t tag);
// 'Xas1', 'P6B0', 'Gca0', 'Tsp0' in that order, so a walk from the head meets 'Tsp0' first.
void RegisterAudioEncoders(EncoderRegistry* registry);

struct EncoderHolder
{
    SampleEncoder* encoder;
};

// Null when the holder or the encoder cannot be made (nothing is left allocated then).
EncoderHolder* CreateEncoder(const EncoderDescriptor* record, uint32_t channels, uint32_t sampleRate,
                             System* system);
// Releases the encoder and frees the holder.
void DestroyEncoder(EncoderHolder* holder);
// Encodes frames of planar 16-bit samples (one pointer per encoder channel) in chunks of at most
// 256 frames; the frames the encoder completed. The output advances by each chunk's bytes and
// the capacity value by each chunk's second count; both totals are their sums.
int32_t EncodeS16(EncoderHolder* holder, const int16_t* const* channels, uint8_t* output, int32_t frames,
                  uint32_t* totalBytes, uint32_t capacity, uint32_t* secondTotal, uint32_t last);
} // namespace ko::audio::core
