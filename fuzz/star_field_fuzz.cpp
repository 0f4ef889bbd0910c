// The star data file as the star field loads it: whatever the file holds, the stars load only
// when the whole 53136 bytes arrive, then hold exactly those bytes; anything shorter is refused
// for good, and neither way draws outside the buffer or leaves the file open.
#include "core/memory/default_allocator.h"
#include "effects/environment/star_field.h"
#include "fuzz/fuzz_harness.h"
#include "platform/software_graphics.h"
#include "render/device/device.h"
#include "render/device/vertex_descriptor.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace
{
void Run(const uint8_t* data, size_t size)
{
    static const bool deviceReady = [] {
        PresentSettings settings{};
        InitPresentSettings(&settings, 4);
        if (!InitDeviceLayer() || !CreateDevice(&settings))
            return false;
        // One device for the whole run, given back at the end so the leak check stays quiet.
        std::atexit([] { ShutdownDevice(); });
        return true;
    }();
    DOV_FUZZ_CHECK(deviceReady);
    dovfuzz::StartFileSystem();
    const std::string folder = dovfuzz::ScratchFolder::Get().DrivePath() + "/ENVIRONMENTSETTINGS";
    std::filesystem::create_directories(folder);
    FILE* f = std::fopen((folder + "/STARDATA.DAT").c_str(), "wb");
    DOV_FUZZ_CHECK(f != nullptr);
    DOV_FUZZ_CHECK(size == 0 || std::fwrite(data, 1, size, f) == size);
    std::fclose(f);

    StarField stars;
    DOV_FUZZ_CHECK(stars.Initialise(ko::core::GetDefaultAllocator()));
    bool loaded = false;
    for (uint32_t i = 0; i < 20000 && !loaded && !stars.Failed(); ++i)
    {
        loaded = stars.Load();
        if (!loaded)
            ::usleep(50);
    }
    DOV_FUZZ_CHECK(loaded == (size >= StarField::kFileBytes));
    DOV_FUZZ_CHECK(loaded || stars.Failed());
    if (loaded)
    {
        const auto* buffer = static_cast<const platform::GraphicsBuffer*>(stars.Buffer()->buffer.Get());
        DOV_FUZZ_CHECK(std::memcmp(buffer->Data(), data, StarField::kFileBytes) == 0);
    }
    KoMathVPU::Matrix44 v = {};
    v.rows[0].x = v.rows[1].y = v.rows[2].z = v.rows[3].w = 1.0f;
    stars.Draw(v, 1.0f, 1.0f);
    stars.Release();
}

std::vector<std::string> Seeds()
{
    std::string whole(StarField::kFileBytes, '\0');
    for (uint32_t i = 0; i < StarField::kStars; ++i)
    {
        const float record[3] = {float(i % 97) / 97.0f, float(i % 89) / 89.0f, float(i % 7) / 7.0f};
        std::memcpy(&whole[i * 12], record, sizeof record);
    }
    return {whole, whole.substr(0, StarField::kFileBytes - 1), whole.substr(0, 12), std::string()};
}
} // namespace

DOV_FUZZ_HARNESS(star_field, Run, Seeds)
