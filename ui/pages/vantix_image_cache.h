#pragma once
// The pictures the rivalry pages' data names: one entry per named picture, downloaded from the web
// (PNG or JFIF JPEG) into textures one at a time, or served from the UI palettes and the local
// player's profile pictures; handed to bindings that ask for an image, and released a fixed time
// after they stop being used. A member of the page runner; main thread only.
#include <cstdint>

#include <cstddef>

#include "network/network_request.h"
#include "network/network_request_pool.h"
#include "network/online_game_requests.h"
#include "render/device/raster.h"

class MemoryHeap;
class PageRunner;
class PngDecoder;
class JpegDecoder;
struct GameClock;
namespace DovBinding
{
class BindingPath;
class BindingReader;
class IImageTable;
} // namespace DovBinding

// The local player's profile pictures as the game logic keeps them.
class VantixProfilePictures
{
public:
    enum Size : uint32_t
    {
        kBig = 0,
        kMedium = 1,
        kSmall = 2,
    };
    // The picture of that size; null while it is not ready.
    virtual const KoRaster* GetLocalPicture(uint32_t size) = 0;

protected:
    ~VantixProfilePictures() = default;
};

// The HTTP get (kind 29) the pages' data and pictures are fetched with: the URL, where the answer
// goes and how many bytes it may take.
struct VantixHttpGet
{
    OnlineRequestHeader header;
    char url[kRequestUrlCapacity];
    void* destination;
    uint32_t capacity;
    uint8_t zero;
};
static_assert(sizeof(VantixHttpGet) == sizeof(HttpDownloadRequest) &&
              offsetof(VantixHttpGet, destination) == offsetof(HttpDownloadRequest, destination) &&
              offsetof(VantixHttpGet, capacity) == offsetof(HttpDownloadRequest, capacity));

struct VantixImage
{
    enum State : uint8_t
    {
        kNotLoaded = 0,
        kDownloading = 1,
        kLoaded = 2,
        kAgeing = 3,
        kReleasing = 4,
    };
    enum Step : uint8_t
    {
        kSend = 0,
        kWaiting = 1,
        kDecoding = 2,
        kDone = 3,
        kFailed = 5,
    };
    enum Format : uint8_t
    {
        kPng = 0,
        kJpeg = 1,
        kUnknownFormat = 2,
    };
    static constexpr uint16_t kUnknownSize = 0xFFFF;

    uint32_t nameCrc = 0;
    char* name = nullptr;
    uint8_t state = kNotLoaded;
    uint8_t step = kSend;
    uint8_t format = kUnknownFormat;
    uint8_t usedThisFrame = 0;
    uint16_t references = 1;
    float releaseTimer = 0.0f;
    int8_t releaseCountdown = -1;
    uint8_t kind = 0;
    uint8_t refresh = 0;
    KoRaster texture{};
    // Set while the texture holds a device texture.
    uint8_t textureMemory = 0;
    uint16_t width = kUnknownSize;
    uint16_t height = kUnknownSize;
};

class VantixImageCache
{
public:
    enum Kind : uint8_t
    {
        kDownloaded = 0,
        kDownloadedWhileDrawn = 1,
        kPalette = 2,
        kProfilePicture = 3,
        kKindCount = 4,
    };
    static constexpr uint32_t kMaxImages = 64;
    static constexpr uint32_t kBufferBytes = 524288;
    static constexpr float kAgeingSeconds = 2.0f;
    static constexpr int8_t kReleaseFrames = 4;
    // Largest width or height taken from a downloaded picture.
    static constexpr uint32_t kMaxDimension = 4096;

    // The kind of an image text and where its name starts; false for a text without a prefix.
    // The prefixes are tried in kind order.
    static bool ParseImageText(const char* text, uint32_t* kind, const char** name);

    void Init();
    // Without a texture heap the cache stays inactive (it serves nothing and downloads nothing).
    void Start(PageRunner* runner, MemoryHeap* textureHeap, MemoryHeap* nameHeap, DovBinding::IImageTable* palettes,
               VantixProfilePictures* profilePictures);
    // Polled until true: the entries are released over the following updates first.
    bool Stop();
    // Frees what an active cache holds and clears every field.
    void Release();

    void AddReference(const char* name, uint32_t kind);
    void DropReference(const char* name);
    const KoRaster* GetImage(const char* name);
    bool Refresh(const char* name);
    void ReleaseAll();
    bool IsBusy() const;
    bool IsDownloading() const;
    // The root "Image": "PageHasFailedDownloads".
    bool ResolveBinding(const DovBinding::BindingPath& path, uint32_t component, DovBinding::BindingReader& reader);
    void Update();

    // The image memory's loan: the cache gives its heap up only while no entry is in use (its
    // buffer and decoders are freed and it goes inactive); it starts again on the heap's return.
    bool GiveUpHeap();
    void HeapReturned(MemoryHeap* heap);

    VantixImage* Find(const char* name);

    uint8_t inactive = 1;
    uint8_t stopping = 0;
    MemoryHeap* textureHeap = nullptr;
    MemoryHeap* nameHeap = nullptr;
    PageRunner* runner = nullptr;
    DovBinding::IImageTable* palettes = nullptr;
    VantixProfilePictures* profilePictures = nullptr;
    // The clock whose step ages the textures; the system module's game clock when null.
    const GameClock* clock = nullptr;
    VantixImage images[kMaxImages];
    uint32_t count = 0;
    uint8_t* buffer = nullptr;
    uint32_t received = 0;
    NetworkRequest request;
    PngDecoder* png = nullptr;
    JpegDecoder* jpeg = nullptr;

private:
    bool Allocate();
    void FreeWorkspace();
    void RemoveAt(uint32_t index);
    void ResetEntry(VantixImage& image);
    void Age(float seconds);
    void Download(VantixImage& image);
    bool Decode(VantixImage& image);
    void Fail(VantixImage& image);
    float GameSeconds() const;
};
