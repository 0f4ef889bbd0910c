// Profile pictures from outside: a picture block read from a player profile (its sizes come from
// the file) and a picture another player's machine uploaded, downloaded as PNG or JPEG. Loading
// and decoding must end in a state without reading past the block or the download, or writing
// past the pixel buffers.
#include "fuzz/fuzz_harness.h"
#include "gamelogic/images/image_manager.h"
#include "render/image/jpeg_encoder.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
class NoWebcam final : public ImageManagerHost
{
public:
    bool IsWebcamAvailable() override { return false; }
    bool IsWebcamCapturing() override { return false; }
    const WebcamFrame* GetWebcamFrame() override { return nullptr; }
    void SendWebcamCommand(uint32_t) override {}
    void PostImageUpload(RequestStatus*, KoRaster*, const void*, uint32_t, uint32_t, uint32_t) override {}
    void RequestSave() override {}
};

constexpr uint32_t kHeapBytes = 512 * 1024;

// First byte even: the rest is a stored block (padded or cut to the block's size, as the save
// game hands over a whole block); odd: a downloaded file.
void Run(const uint8_t* data, size_t size)
{
    if (size == 0)
        return;
    static std::unique_ptr<uint8_t[]> memory(new uint8_t[kHeapBytes]);
    MemoryHeap heap;
    heap.Init(memory.get(), kHeapBytes);
    NoWebcam host;
    ImageManager images;
    images.Construct(&heap, &host, nullptr);
    DOV_FUZZ_CHECK(images.Load());
    const uint8_t* body = data + 1;
    const size_t bodySize = size - 1;
    if ((data[0] & 1) == 0)
    {
        std::vector<uint8_t> stored(sizeof(ProfilePicBlock), 0);
        std::memcpy(stored.data(), body, std::min(bodySize, stored.size()));
        images.LoadFromProfile(stored.data());
        for (int i = 0; i < 6; ++i)
            images.Update();
        DOV_FUZZ_CHECK(images.decodeState == ImageManager::kDecodeIdle);
        DOV_FUZZ_CHECK(images.block->fullSize <= ProfilePicBlock::kFullBytes);
        DOV_FUZZ_CHECK(images.block->previewSize <= ProfilePicBlock::kPreviewBytes);
        DOV_FUZZ_CHECK(images.block->thumbnailSize <= ProfilePicBlock::kThumbnailBytes);
    }
    else
    {
        const uint32_t bytes = uint32_t(std::min<size_t>(bodySize, ImageManager::kDownloadBytes));
        std::memcpy(images.downloadBuffer, body, bytes);
        images.downloadedBytes = bytes;
        images.downloadState = ImageManager::kDownloadReceived;
        std::vector<uint8_t> pixels(128 * 96 * 4);
        uint32_t w = 0, h = 0;
        images.DecodeDownload(pixels.data(), &w, &h, 128, 96);
        DOV_FUZZ_CHECK(images.downloadState == ImageManager::kDownloadDecoded ||
                       images.downloadState == ImageManager::kDownloadFailed);
        DOV_FUZZ_CHECK(w <= 128 && h <= 96);
    }
    images.Shutdown();
}

std::vector<std::string> Seeds()
{
    dovfuzz::MallocAllocator heap;
    JpegEncoder encoder(&heap);
    std::vector<std::string> seeds;
    const uint32_t sides[3][2] = {{128, 96}, {48, 48}, {22, 22}};
    std::vector<uint8_t> jpegs[3];
    for (int i = 0; i < 3; ++i)
    {
        const uint32_t w = sides[i][0], h = sides[i][1];
        std::vector<uint8_t> pixels(size_t(w) * h * 4);
        for (size_t b = 0; b < pixels.size(); ++b)
            pixels[b] = uint8_t(b * 13 + b / 7);
        std::vector<uint8_t> out(16384);
        uint32_t bytes = 0;
        if (encoder.Encode(&heap, w, h, w * 4, 32, pixels.data(), 90, out.data(), uint32_t(out.size()), &bytes))
            jpegs[i].assign(out.begin(), out.begin() + bytes);
    }
    // A stored block holding the three.
    std::vector<uint8_t> block(sizeof(ProfilePicBlock), 0);
    auto* b = reinterpret_cast<ProfilePicBlock*>(block.data());
    b->fullSize = uint32_t(jpegs[0].size());
    b->previewSize = uint32_t(jpegs[1].size());
    b->thumbnailSize = uint32_t(jpegs[2].size());
    std::memcpy(b->full, jpegs[0].data(), jpegs[0].size());
    std::memcpy(b->preview, jpegs[1].data(), jpegs[1].size());
    std::memcpy(b->thumbnail, jpegs[2].data(), jpegs[2].size());
    seeds.push_back(std::string(1, '\0') + std::string(block.begin(), block.end()));
    // Downloads: a JPEG and a small PNG (grey, 2 x 2, zlib-compressed rows).
    seeds.push_back(std::string(1, '\1') + std::string(jpegs[0].begin(), jpegs[0].end()));
    static const uint8_t kPng[] = {
        0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52,
        0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x00, 0x00, 0x00, 0x00, 0x57, 0xDD, 0x52,
        0xF8, 0x00, 0x00, 0x00, 0x0E, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0x60, 0x60, 0x64, 0x60,
        0x62, 0x06, 0x00, 0x00, 0x11, 0x00, 0x07, 0x9E, 0xA2, 0x2A, 0x12, 0x00, 0x00, 0x00, 0x00, 0x49,
        0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
    seeds.push_back(std::string(1, '\1') + std::string(reinterpret_cast<const char*>(kPng), sizeof(kPng)));
    return seeds;
}
} // namespace

DOV_FUZZ_HARNESS(profile_picture, Run, Seeds)
