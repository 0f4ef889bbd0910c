/*
 * Keeps a bounded table of reference-counted pictures for UI pages and downloads, decodes and
 * releases them a little at a time. AddReference and DropReference only change counts; the work
 * happens in Update, which first ages the entries and then either advances the current download or
 * picks the next one. GetImage hands out a texture and also marks the entry as drawn, and that
 * mark steers both ageing and download choice until Update clears it. One request, one receive
 * buffer and one pair of decoders are shared, so a single image is in flight at a time. Stop and
 * GiveUpHeap have to be called repeatedly until they return true, with Update running in between.
 */
#include "ui/pages/vantix_image_cache.h"

#include <cstddef>
#include <cstring>
#include <new>

#include "app/modules/module_directory.h"
#include "core/memory/memory_heap.h"
#include "core/text/crc.h"
#include "core/time/game_clock.h"
#include "network/network_request_pool.h"
#include "network/online_game_requests.h"
#include "network/service_url.h"
#include "player/system_module.h"
#include "render/device/device_constants.h"
#include "render/image/jpeg_decoder.h"
#include "render/image/png_decoder.h"
#include "resource/binding/binding_path.h"
#include "resource/binding/binding_reader.h"
#include "resource/binding/ui_binding_readers.h"
#include "ui/pages/page_keys.h"
#include "ui/pages/page_runner.h"
#include "ui/pages/screen_bundle_cache.h"

namespace
{
struct Prefix
{
    const char* text;
    uint32_t length;
};
// The position in this table is the kind number that ParseImageText reports, so the order has to
// match the kind constants. Each length leaves out the terminating zero, which lets strncmp test
// the prefix alone.
const Prefix kPrefixes[VantixImageCache::kKindCount] = {{"!img:", 5}, {"!dimg:", 6}, {"!pal:", 5}, {"!pp:", 4}};

// Pictures come only from the hosts the game's services are configured on, over TLS.
bool IsServiceHostUrl(const char* url)
{
    for (uint32_t kind = 0; kind < ServiceUrl::kKindCount; ++kind)
    {
        ServiceUrl service;
        // A service whose address cannot be built is skipped. If none can be built, the URL is
        // refused.
        if (service.Build(kind) && ScreenBundleCache::IsAllowedUrl(url, service.GetText()))
            return true;
    }
    return false;
}

// Gives nullptr while the system module or its handle is absent; GameSeconds then counts the frame
// as zero seconds.
const GameClock* SystemGameClock()
{
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::System);
    SystemModule* system = handle != nullptr ? handle->Module<SystemModule>() : nullptr;
    return system != nullptr ? system->GetGameClock() : nullptr;
}

// Allocations from a module heap for the decoders' row buffers.
class DecoderAllocator : public IAllocator
{
public:
    MemoryHeap* heap = nullptr;
    void* Allocate(uint32_t size, const char*, uint32_t, uint32_t alignment, uint32_t) override
    {
        // Requests below 16-byte alignment are raised to 16 and larger ones are kept: 4 becomes
        // 16, 64 stays 64.
        return heap != nullptr ? heap->Allocate(size, alignment < 16 ? 16 : alignment) : nullptr;
    }
    void* Allocate(uint32_t size, const char*, uint32_t) override
    {
        return heap != nullptr ? heap->Allocate(size, 16) : nullptr;
    }
    void Free(void* pointer, uint32_t) override
    {
        if (heap != nullptr && pointer != nullptr)
            heap->Free(pointer);
    }
};

// The decoders live in the texture heap; their row buffers come from it through this face.
// All three are built in place in raw storage, which keeps the block standard-layout, so BlockOf
// may step back from the PNG decoder by the offset of its storage.
struct DecoderBlock
{
    alignas(DecoderAllocator) uint8_t allocator[sizeof(DecoderAllocator)];
    alignas(16) uint8_t png[sizeof(PngDecoder)];
    alignas(16) uint8_t jpeg[sizeof(JpegDecoder)];
};

// Allocate keeps no pointer to the block itself, so FreeWorkspace recovers it from the PNG
// decoder. Null must map to null, because subtracting the offset from it would give a non-null
// address that then gets freed.
DecoderBlock* BlockOf(PngDecoder* png)
{
    return png == nullptr ? nullptr
                          : reinterpret_cast<DecoderBlock*>(reinterpret_cast<uint8_t*>(png) - offsetof(DecoderBlock, png));
}
} // namespace

// On success the name points into the caller's text and is not a copy: "!dimg:abc" gives kind 1
// and "abc". On failure neither output is written.
bool VantixImageCache::ParseImageText(const char* text, uint32_t* kind, const char** name)
{
    if (text == nullptr || text[0] != '!')
        return false;
    for (uint32_t k = 0; k < kKindCount; ++k)
        if (std::strncmp(text, kPrefixes[k].text, kPrefixes[k].length) == 0)
        {
            *kind = k;
            *name = text + kPrefixes[k].length;
            return true;
        }
    return false;
}

void VantixImageCache::Init()
{
    inactive = 0;
    stopping = 0;
    count = 0;
    request.Reset();
}

// The cache stays inactive if there is no texture heap or the workspace cannot be allocated.
// References can still be collected in that state, and HeapReturned can bring the cache to life
// later.
void VantixImageCache::Start(PageRunner* owner, MemoryHeap* texHeap, MemoryHeap* names, DovBinding::IImageTable* pal,
                             VantixProfilePictures* pictures)
{
    runner = owner;
    nameHeap = names;
    palettes = pal;
    profilePictures = pictures;
    count = 0;
    inactive = 1;
    stopping = 0;
    textureHeap = texHeap;
    if (textureHeap != nullptr && Allocate())
        inactive = 0;
}

// Needs a non-null textureHeap, which both callers check. Either the whole workspace exists
// afterwards or none of it does: both allocations are tried first, and if one fails the other is
// given back.
bool VantixImageCache::Allocate()
{
    auto* block = static_cast<DecoderBlock*>(textureHeap->Allocate(sizeof(DecoderBlock), 16));
    buffer = static_cast<uint8_t*>(textureHeap->Allocate(kBufferBytes, 16));
    if (block == nullptr || buffer == nullptr)
    {
        if (block != nullptr)
            textureHeap->Free(block);
        if (buffer != nullptr)
            textureHeap->Free(buffer);
        buffer = nullptr;
        return false;
    }
    auto* allocator = new (block->allocator) DecoderAllocator();
    // The heap is set before the decoders are constructed, so any allocation they make through
    // this object already has a heap behind it.
    allocator->heap = textureHeap;
    png = new (block->png) PngDecoder(allocator);
    jpeg = new (block->jpeg) JpegDecoder(allocator);
    received = 0;
    return true;
}

// Undoes Allocate. The pointers end up null, so a second call finds nothing left to free.
void VantixImageCache::FreeWorkspace()
{
    // The network module writes into the buffer until its request has ended.
    if (request.state == NetworkRequest::kPending)
        request.Cancel();
    request.Reset();
    if (DecoderBlock* block = BlockOf(png))
    {
        // The decoders are destroyed before their block is freed, because the allocator they were
        // given lies in that same block.
        png->~PngDecoder();
        jpeg->~JpegDecoder();
        if (textureHeap != nullptr)
            textureHeap->Free(block);
    }
    png = nullptr;
    jpeg = nullptr;
    if (buffer != nullptr && textureHeap != nullptr)
        textureHeap->Free(buffer);
    buffer = nullptr;
    received = 0;
}

// Works as a poll. The first call only raises the stopping flag; Age then sends loaded images to
// release, while a download already under way runs to its end. Once no entry is busy the workspace
// is freed and the result is true. Names and entries remain in the table until Release.
bool VantixImageCache::Stop()
{
    if (inactive != 0)
        return true;
    if (stopping == 0)
    {
        stopping = 1;
        return false;
    }
    if (IsBusy())
        return false;
    FreeWorkspace();
    inactive = 1;
    stopping = 0;
    return true;
}

// Ends everything at once, without the release countdown. The workspace and the entries are freed
// before the heap pointers are cleared, since freeing needs those pointers.
void VantixImageCache::Release()
{
    if (inactive == 0)
        FreeWorkspace();
    for (uint32_t i = 0; i < count; ++i)
    {
        if (images[i].textureMemory != 0)
            images[i].texture.Release();
        if (images[i].name != nullptr && nameHeap != nullptr)
            nameHeap->Free(images[i].name);
        images[i] = VantixImage{};
    }
    request.Reset();
    count = 0;
    inactive = 1;
    stopping = 0;
    textureHeap = nameHeap = nullptr;
    runner = nullptr;
    palettes = nullptr;
    profilePictures = nullptr;
}

// The checksum rules out most entries cheaply, and strcmp settles collisions. The returned pointer
// holds only until the next RemoveAt, which may move another entry into that slot.
VantixImage* VantixImageCache::Find(const char* name)
{
    if (name == nullptr)
        return nullptr;
    const uint32_t crc = StringCrc32(name);
    for (uint32_t i = 0; i < count; ++i)
        if (images[i].nameCrc == crc && std::strcmp(images[i].name, name) == 0)
            return &images[i];
    return nullptr;
}

// A name already in the table keeps its entry and its first kind; just the count goes up. A new
// name is dropped silently when the table is full or its copy cannot be allocated.
void VantixImageCache::AddReference(const char* name, uint32_t kind)
{
    if (name == nullptr || kind >= kKindCount)
        return;
    if (VantixImage* image = Find(name))
    {
        // The count stops at 0xFFFF. Wrapping to 0 would make Age treat an image still in use as
        // unreferenced.
        if (image->references < 0xFFFF)
            ++image->references;
        return;
    }
    if (count >= kMaxImages || nameHeap == nullptr)
        return;
    const size_t length = std::strlen(name);
    // Keeps length + 1 within 32 bits for the allocation below.
    if (length >= 0xFFFFFFFFu)
        return;
    auto* copy = static_cast<char*>(nameHeap->Allocate(uint32_t(length + 1), 4));
    if (copy == nullptr)
        return;
    std::memcpy(copy, name, length + 1);
    VantixImage& image = images[count++];
    image = VantixImage{};
    image.nameCrc = StringCrc32(name);
    image.name = copy;
    image.kind = uint8_t(kind);
}

// Nothing is freed here. Age notices a count of zero on a later Update and retires the entry.
void VantixImageCache::DropReference(const char* name)
{
    if (VantixImage* image = Find(name))
        if (image->references > 0)
            --image->references;
}

// A null result means the picture is not available now, and callers are expected to ask again on
// later frames. Asking is what gets a draw-dependent image downloaded.
const KoRaster* VantixImageCache::GetImage(const char* name)
{
    if (inactive != 0 || stopping != 0)
        return nullptr;
    VantixImage* image = Find(name);
    if (image == nullptr)
        return nullptr;
    // Set before the state is looked at, so an image that is not loaded yet still counts as drawn
    // when Update chooses the next download.
    image->usedThisFrame = 1;
    if (image->kind == kPalette)
        return palettes != nullptr ? palettes->GetTextureByName(name) : nullptr;
    if (image->kind == kProfilePicture)
    {
        // The position is the size index passed on, so "medium" asks for picture 1. Any other name
        // falls through to the state test and yields nullptr, since Update does not download this
        // kind.
        static const char* const kSizes[3] = {"big", "medium", "small"};
        for (uint32_t size = 0; size < 3; ++size)
            if (std::strcmp(name, kSizes[size]) == 0)
                return profilePictures != nullptr ? profilePictures->GetLocalPicture(size) : nullptr;
    }
    // An ageing image still has its texture and can be drawn. Once it is releasing, it is
    // withheld.
    if (image->state == VantixImage::kLoaded || image->state == VantixImage::kAgeing)
        return image->textureMemory != 0 ? &image->texture : nullptr;
    return nullptr;
}

// Only marks the entry. Age releases the old texture, ResetEntry returns the entry to its first
// step, and Update then downloads it again. On an entry that is not loaded the mark is simply
// cleared.
bool VantixImageCache::Refresh(const char* name)
{
    VantixImage* image = Find(name);
    if (image == nullptr)
        return false;
    image->refresh = 1;
    return true;
}

// Affects only entries that hold a finished texture. Those still referenced become eligible for
// download again after their release.
void VantixImageCache::ReleaseAll()
{
    for (uint32_t i = 0; i < count; ++i)
        if (images[i].state == VantixImage::kLoaded || images[i].state == VantixImage::kAgeing)
        {
            images[i].state = VantixImage::kReleasing;
            images[i].releaseCountdown = kReleaseFrames;
        }
}

// Failed entries are back in the not-loaded state, so they do not hold up Stop or GiveUpHeap.
bool VantixImageCache::IsBusy() const
{
    for (uint32_t i = 0; i < count; ++i)
        if (images[i].state != VantixImage::kNotLoaded)
            return true;
    return false;
}

bool VantixImageCache::IsDownloading() const
{
    for (uint32_t i = 0; i < count; ++i)
        if (images[i].state == VantixImage::kDownloading)
            return true;
    return false;
}

// Returns true even when the path is too short or the key is unknown; the reader is then not
// called. The reported value is 1 while at least one entry sits in the failed step.
bool VantixImageCache::ResolveBinding(const DovBinding::BindingPath& path, uint32_t component,
                                      DovBinding::BindingReader& reader)
{
    if (path.componentCount <= int32_t(component))
        return true;
    if (path.componentHashes[component] == DovUI::PageKeys::kPageHasFailedDownloads)
    {
        uint8_t failed = 0;
        for (uint32_t i = 0; i < count; ++i)
            if (images[i].step == VantixImage::kFailed)
                failed = 1;
        reader.OnBool(failed);
    }
    return true;
}

// Returns false while an entry is loading, loaded or releasing, and starts no release itself;
// ReleaseAll does that. After true, the cache holds nothing from the heap and stays inactive until
// HeapReturned.
bool VantixImageCache::GiveUpHeap()
{
    if (inactive != 0)
    {
        textureHeap = nullptr;
        return true;
    }
    if (stopping != 0 || IsBusy())
        return false;
    FreeWorkspace();
    textureHeap = nullptr;
    inactive = 1;
    return true;
}

void VantixImageCache::HeapReturned(MemoryHeap* heap)
{
    // The heap already in use is ignored, so the workspace is not rebuilt for nothing.
    if (heap == nullptr || (inactive == 0 && textureHeap == heap))
        return;
    if (inactive == 0)
        FreeWorkspace();
    textureHeap = heap;
    inactive = Allocate() ? 0 : 1;
}

// Fills the gap with the last entry, so order is not kept and pointers to either entry become
// stale. With 5 entries, removing index 1 moves entry 4 there and clears slot 4.
void VantixImageCache::RemoveAt(uint32_t index)
{
    VantixImage& image = images[index];
    if (image.textureMemory != 0)
        image.texture.Release();
    if (image.name != nullptr && nameHeap != nullptr)
        nameHeap->Free(image.name);
    --count;
    if (index != count)
        image = images[count];
    images[count] = VantixImage{};
}

// Prepares an entry for a fresh download while keeping its name, kind and references. The texture
// is not touched, so it must already have been released.
void VantixImageCache::ResetEntry(VantixImage& image)
{
    image.state = VantixImage::kNotLoaded;
    image.step = VantixImage::kSend;
    image.format = VantixImage::kUnknownFormat;
    image.refresh = 0;
    image.usedThisFrame = 0;
    image.width = image.height = VantixImage::kUnknownSize;
    image.releaseCountdown = -1;
    image.releaseTimer = 0.0f;
}

// A clock set on the cache takes precedence over the system one. A step of 0.04 at scale 0.5 gives
// 0.02 seconds; a scale of 0 stops ageing altogether.
float VantixImageCache::GameSeconds() const
{
    const GameClock* c = clock != nullptr ? clock : SystemGameClock();
    return c != nullptr ? c->step * c->scale : 0.0f;
}

// Moves entries from loaded through ageing to releasing, and from there to not loaded or out of
// the table. It reads the drawn marks left since the previous Update, so it has to run before they
// are cleared.
void VantixImageCache::Age(float seconds)
{
    uint32_t i = 0;
    while (i < count)
    {
        VantixImage& image = images[i];
        switch (image.state)
        {
        case VantixImage::kNotLoaded:
            if (image.references == 0)
            {
                RemoveAt(i);
                continue; // the last entry took this place
            }
            image.refresh = 0;
            break;
        case VantixImage::kLoaded:
            if (image.refresh != 0 || stopping != 0)
            {
                image.state = VantixImage::kReleasing;
                image.releaseCountdown = kReleaseFrames;
            }
            else if (image.references < 1 || (image.kind == kDownloadedWhileDrawn && image.usedThisFrame == 0))
            {
                image.releaseTimer = kAgeingSeconds;
                image.state = VantixImage::kAgeing;
            }
            break;
        case VantixImage::kAgeing:
            if (image.refresh != 0 || stopping != 0)
            {
                image.state = VantixImage::kReleasing;
                image.releaseCountdown = kReleaseFrames;
            }
            else if (image.references > 0 &&
                     (image.kind == kDownloaded || (image.kind == kDownloadedWhileDrawn && image.usedThisFrame != 0)))
                image.state = VantixImage::kLoaded;
            else
            {
                image.releaseTimer -= seconds;
                if (image.releaseTimer < 0.0f)
                {
                    image.state = VantixImage::kReleasing;
                    image.releaseCountdown = kReleaseFrames;
                }
            }
            break;
        case VantixImage::kReleasing:
            // One step per Update: a countdown of 2 is released on the second pass after it was
            // set. GetImage has returned nullptr throughout, so the texture outlives its last
            // hand-out by those updates.
            if (--image.releaseCountdown <= 0)
            {
                if (image.textureMemory != 0)
                    image.texture.Release();
                image.texture = KoRaster{};
                // Cleared before RemoveAt can run, which would otherwise release the same texture
                // a second time.
                image.textureMemory = 0;
                if (image.references == 0)
                {
                    RemoveAt(i);
                    continue;
                }
                ResetEntry(image);
            }
            break;
        default:
            break;
        }
        ++i;
    }
}

// Choosing an image and sending its request happen in different calls, as does each later step, so
// a picture needs several updates to appear.
void VantixImageCache::Update()
{
    // Ageing may move entries within the array, so pointers into it are taken only afterwards.
    Age(GameSeconds());
    VantixImage* downloading = nullptr;
    for (uint32_t i = 0; i < count && downloading == nullptr; ++i)
        if (images[i].state == VantixImage::kDownloading)
            downloading = &images[i];
    if (downloading != nullptr)
        Download(*downloading);
    else if (inactive == 0 && stopping == 0 && count != 0)
    {
        // The first eligible image drawn this frame wins over earlier undrawn ones. If entry 0 is
        // undrawn and entry 3 drawn, both of the plain download kind, 3 is chosen; without a drawn
        // one, 0 is.
        VantixImage* first = nullptr;
        VantixImage* firstDrawn = nullptr;
        for (uint32_t i = 0; i < count && firstDrawn == nullptr; ++i)
        {
            VantixImage& image = images[i];
            // The step test leaves out failed images, which are also not loaded but must not be
            // picked again.
            if (image.state != VantixImage::kNotLoaded || image.step != VantixImage::kSend)
                continue;
            const bool drawn = image.usedThisFrame != 0;
            if (image.kind != kDownloaded && !(image.kind == kDownloadedWhileDrawn && drawn))
                continue;
            if (first == nullptr)
                first = &image;
            if (drawn)
                firstDrawn = &image;
        }
        if (VantixImage* chosen = firstDrawn != nullptr ? firstDrawn : first)
            chosen->state = VantixImage::kDownloading;
    }
    // Cleared last, because both Age and the choice above depend on these marks.
    for (uint32_t i = 0; i < count; ++i)
        images[i].usedThisFrame = 0;
}

// The entry stays in the table with its failed step, which blocks another attempt and feeds
// ResolveBinding. It disappears when its last reference goes, and adding the name again starts
// afresh.
void VantixImageCache::Fail(VantixImage& image)
{
    image.step = VantixImage::kFailed;
    image.state = VantixImage::kNotLoaded;
    if (runner != nullptr)
        runner->imageError = 1;
}

// Advances one image by at most one step per call. The image keeps its downloading state
// throughout, which holds the shared buffer and request for it alone.
void VantixImageCache::Download(VantixImage& image)
{
    switch (image.step)
    {
    case VantixImage::kSend:
    {
        ServiceUrl url;
        if (buffer == nullptr || !url.Set(image.name) || !IsServiceHostUrl(url.GetText()))
        {
            Fail(image);
            return;
        }
        VantixHttpGet message{};
        message.header.kind = kHttpDownloadRequest;
        std::memcpy(message.url, url.GetText(), std::strlen(url.GetText()));
        message.destination = buffer;
        message.capacity = kBufferBytes;
        request.Reset();
        OnlineRequest::Send(request, message);
        image.step = VantixImage::kWaiting;
        return;
    }
    case VantixImage::kWaiting:
    {
        request.Update();
        if (request.state != NetworkRequest::kDone)
            return;
        // Both values are read before the request is reset for its next use.
        const uint32_t error = request.error;
        const uint32_t length = RequestReply::Word(request, RequestReply::kCount);
        request.Reset();
        // A full request pool is not a failure. The image goes back to sending and tries again on
        // the next Update.
        if (error == NetworkRequest::kNoRoom)
        {
            image.step = VantixImage::kSend;
            return;
        }
        // The last byte of the buffer is never part of an answer.
        if (error != 0 || length > kBufferBytes - 1)
        {
            Fail(image);
            return;
        }
        received = length;
        image.step = VantixImage::kDecoding;
        return;
    }
    case VantixImage::kDecoding:
        if (!Decode(image))
        {
            Fail(image);
            return;
        }
        image.step = VantixImage::kDone;
        return;
    case VantixImage::kDone:
        image.state = VantixImage::kLoaded;
        // The last reference may have been dropped during the download, which Age does not look
        // at. Such an image skips ageing and goes straight to release.
        if (image.references == 0)
        {
            image.state = VantixImage::kReleasing;
            image.releaseCountdown = kReleaseFrames;
        }
        return;
    default:
        Fail(image);
        return;
    }
}

// The format is decided by the leading bytes received, not by the name. Pixels are decoded into a
// temporary block and then copied into the texture; a failure at any point leaves the entry
// without one.
bool VantixImageCache::Decode(VantixImage& image)
{
    if (buffer == nullptr || png == nullptr || textureHeap == nullptr)
        return false;
    uint32_t width = 0;
    uint32_t height = 0;
    if (PngDecoder::IsPng(buffer, received))
    {
        image.format = VantixImage::kPng;
        if (!png->ReadHeader(buffer, buffer + received))
            return false;
        width = png->GetWidth();
        height = png->GetHeight();
    }
    else if (JpegDecoder::IsJpeg(buffer, received))
    {
        image.format = VantixImage::kJpeg;
        if (jpeg->ReadHeader(buffer, received) != 0)
            return false;
        width = jpeg->GetWidth();
        height = jpeg->GetHeight();
    }
    else
        return false;
    // Computed in 64 bits because 65536 by 65536 pixels at 4 bytes would wrap to 0 in 32. The
    // limits are checked before the size is narrowed for the allocation.
    const uint64_t bytes = uint64_t(width) * height * 4u;
    if (width == 0 || height == 0 || width > kMaxDimension || height > kMaxDimension || bytes > textureHeap->GetSize())
        return false;
    auto* pixels = static_cast<uint8_t*>(textureHeap->Allocate(uint32_t(bytes), 16));
    if (pixels == nullptr)
        return false;
    // Both decoders report success as 0.
    bool ok = (image.format == VantixImage::kPng ? png->Decode(pixels, width, height)
                                                 : jpeg->Decode(pixels, width, height)) == 0;
    if (ok)
    {
        const RasterDescription description{0, width, height, 0, 1, 0, kFormatA8R8G8B8};
        image.texture = KoRaster{};
        KoRaster::InitializeFromDescription(&image.texture, description);
        LockedLevel locked{};
        ok = bool(image.texture.texture) && image.texture.Lock(2, 0, 0, &locked);
        if (ok)
        {
            for (uint32_t y = 0; y < height; ++y)
            {
                // Source rows are tightly packed, while texture rows are rowPitch apart. With a
                // width of 3 and a pitch of 64, row 2 is read from byte 24 and written at byte
                // 128.
                const uint8_t* from = pixels + size_t(y) * width * 4u;
                uint8_t* to = locked.data + size_t(y) * locked.rowPitch;
                for (uint32_t x = 0; x < width; ++x, from += 4, to += 4)
                {
                    // Reverses the four bytes of each pixel: 10, 20, 30, 255 is stored as 255, 30,
                    // 20, 10.
                    to[0] = from[3];
                    to[1] = from[2];
                    to[2] = from[1];
                    to[3] = from[0];
                }
            }
            image.texture.Unlock(locked);
            // Marks the texture as owned by the entry. Age, RemoveAt and Release free it only when
            // this is set.
            image.textureMemory = 1;
            image.width = uint16_t(width);
            image.height = uint16_t(height);
        }
        else
        {
            // A texture that was created but could not be locked is released here, since
            // textureMemory is still 0 and no later step would do it.
            if (image.texture.texture)
                image.texture.Release();
            image.texture = KoRaster{};
        }
    }
    // The temporary pixels go back to the heap whether or not the copy succeeded.
    textureHeap->Free(pixels);
    return ok;
}
