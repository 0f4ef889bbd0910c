// The engine sound settings as they arrive in the audio module's global bundle: a resource of any
// size, read through a handle whose offset the first byte picks. A settings record the reader
// keeps holds 32 finite words read from inside the resource; anything else leaves all zero.
#include "audio/audio_global_data.h"
#include "fuzz/fuzz_harness.h"
#include "resource/loader/resource_entry.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
void Run(const uint8_t* data, size_t size)
{
    if (size == 0)
        return;
    static dovfuzz::LowBlock block(4096);
    static dovfuzz::LowBlock entryBlock(256);
    block.Place(data + 1, size - 1);
    auto* entry = reinterpret_cast<ResourceEntry*>(entryBlock.Zeros(sizeof(ResourceEntry)));
    entry->data[MAIN] = block.Address();
    entry->size[MAIN] = uint32_t(block.Used());
    DovResource::THandle handle;
    handle.entry.Set(entry);
    handle.offset = data[0];
    SoundTuning tuning;
    const bool read = ReadSoundTuning(handle, tuning);
    for (float w : tuning.words)
        if (!std::isfinite(w) || (!read && w != 0.0f))
            std::abort();
}

std::vector<std::string> Seeds()
{
    std::string seed(1 + 128, '\0');
    const float level = 1.0f;
    std::memcpy(seed.data() + 1 + 23 * 4, &level, 4);
    return {seed};
}
} // namespace

DOV_FUZZ_HARNESS(audio_sound_tuning, Run, Seeds)
