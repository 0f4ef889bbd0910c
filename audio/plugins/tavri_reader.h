#pragma once
// Reading an engine recording ("Tvri2" data): a mono ADPCM sweep through the engine's rpm range,
// a table of where each rpm lies in it, and a table of where each engine cycle starts. The data
// holds indices only, so it may sit anywhere; its tables are copied into the player's instance.
#include <cstdint>

namespace ko::audio::core
{
// The data's header, little-endian.
struct TavriHeader
{
    char magic[5]; // "Tvri2"
    uint8_t unused[3];
    float minRpm;
    float maxRpm;
    uint32_t rpmIntervals; // nA
    uint32_t cycleCount;   // nB
    uint32_t totalSamples;
    uint32_t sampleRate;
};
static_assert(sizeof(TavriHeader) == 32);

inline constexpr uint32_t kTavriBlockBytes = 19;
inline constexpr uint32_t kTavriBlockSamples = 32;
inline constexpr uint32_t kTavriCacheBlocks = 8;
// The two tables of nA + 1 and nB + 1 words, then the blocks.
inline constexpr uint32_t TavriBlocksOffset(uint32_t rpmIntervals, uint32_t cycleCount)
{
    return 40 + 4 * (rpmIntervals + cycleCount);
}

// 19 bytes to 32 samples, as floats on the 16-bit scale (no clamping).
void DecodeTavriBlock(const uint8_t* block, float* samples);

struct TavriReader
{
    uint8_t cache[kTavriCacheBlocks * kTavriBlockBytes];
    int32_t firstCachedBlock; // -1: empty
    int32_t secondMarker;
    uint8_t cacheValid;
    float continuity; // the last sample handed out
    int32_t cycleCount;
    float minRpm;
    float maxRpm;
    int32_t rpmIntervals;
    int32_t totalSamples;
    int32_t sampleRate;
    uint32_t tableAOffset; // from the reader
    uint32_t tableBOffset;
    const uint8_t* blocks;
    float shortestCycle;
    int32_t decodedBlock; // -1: none
    float decoded[kTavriBlockSamples];
    uint32_t blockCount; // blocks of the recording; nothing past them is read

    void Reset();
    // Copies the header and tables (into tableSpace, of tableSpaceBytes) and checks them: false
    // for a wrong magic, tables that do not fit, fewer than 2 cycles, a cycle table that does not
    // rise strictly or leaves the recording, or an rpm table that leaves it.
    bool Load(const uint8_t* data, uint32_t* tableSpace, uint32_t tableSpaceBytes);
    // (nA + nB) * 4 + 8, the table space the data needs; 0 for a wrong magic.
    static uint64_t DataSize(const uint8_t* data);
    // Whether bytes of data hold a whole recording that Load accepts: the header, both tables
    // and every block of the total. The player is handed only a pointer, so whoever loads the
    // data from outside checks it with this first.
    static bool Check(const uint8_t* data, uint64_t bytes);

    const uint32_t* TableA() const;
    const uint32_t* TableB() const;

    int32_t SampleForRpm(float rpm) const;
    int32_t SampleForCycle(float cycle) const;
    float CycleLength(float cycle) const;
    float CycleForSample(int32_t position) const;
    // out[0..outCount) from samples start..start+count-1, resampled from the continuity sample;
    // false, writing nothing, when those samples are not all in the recording.
    bool ReadResampled(int32_t start, int32_t count, int32_t outCount, float* out, float* scratch, bool fromCache);
    void CacheBlocks(int32_t position);

private:
    void DecodeBlockAt(int32_t block, bool fromCache);
    float SampleAt(int32_t index, bool fromCache);
};
} // namespace ko::audio::core
