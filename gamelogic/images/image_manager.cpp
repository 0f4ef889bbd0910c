/*
 * Captures a profile picture from the webcam, keeps it as three JPEGs in a saved block, exchanges
 * that block with the online locker and downloads pictures by gamertag or id. The work is split
 * into state machines that Update advances a little per call; a UI action, a profile load or the
 * end of another job only sets a state. One update runs at most one of capture, upload and
 * synchronisation. Upload and synchronisation talk through lockerRequest, while picture downloads
 * and the synchronisation's file fetches share downloadRequest. Construct must supply the heap,
 * and Load must bring loadState to 3, before these jobs advance.
 */
#include "gamelogic/images/image_manager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/modules/manager_call_log.h"
#include "core/memory/memory_heap.h"
#include "gamelogic/module_commands.h"
#include "gamelogic/module_interfaces.h"
#include "graphics/graphics_module.h"
#include "network/service_url.h"
#include "network/network_module.h"
#include "network/network_request_pool.h"
#include "player/peripherals/webcam_capture.h"
#include "player/save/save_game_block.h"
#include "netsdk/misc/jpeg_decoder.h"
#include "netsdk/misc/png_decoder.h"
#include "render/image/jpeg_encoder.h"
#include "resource/binding/binding_manager.h"

namespace
{
constexpr uint32_t kBufferAlignment = 128;
constexpr uint32_t kRasterFormatArgb = 21;

// Reverses the four bytes of each pixel in place, so 11 22 33 44 becomes 44 33 22 11. Applying it
// twice restores the input, which CaptureSize relies on. The count is in pixels, not bytes.
void ReversePixelBytes(uint8_t* pixels, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i, pixels += 4)
    {
        std::swap(pixels[0], pixels[3]);
        std::swap(pixels[1], pixels[2]);
    }
}

NetworkRequestHead Head(uint32_t kind)
{
    // The pool copies the id from the head into the handle it starts.
    NetworkRequest taker;
    // A throwaway handle is used just to draw a fresh request id. The id ends up in the stored
    // record, so a repeat from Finished goes out under the same id.
    taker.NextId();
    return NetworkRequestHead{kind, 0, taker.requestId};
}

// The local user is logged in to the online services.
bool ImageUserLoggedIn()
{
    const NetworkModuleState* network = NetworkModuleState::Published();
    return network != nullptr && network->IsLoggedInToServer();
}

bool IsHttps(const char* url)
{
    return std::strncmp(url, "https://", 8) == 0;
}
} // namespace

// Only stores the pointers; nothing is allocated until Load. A null host or pool selects the
// game's own one in Host and Pool, while a null heap makes Load fail.
void ImageManager::Construct(MemoryHeap* moduleHeap, ImageManagerHost* imageHost, NetworkRequestPool* requestPool)
{
    ManagerCallLog::Record("Images", "Construct");
    heap = moduleHeap;
    host = imageHost;
    pool = requestPool;
}

namespace
{
// The game's own: the peripherals module's webcam, the peripherals and graphics inboxes.
class GameImageHost final : public ImageManagerHost
{
public:
    bool IsWebcamAvailable() override { return PeripheralsInterface::IsWebcamAvailable(); }
    bool IsWebcamCapturing() override
    {
        // Capturing means no webcam error and both flags set; one missing flag is enough to make
        // HasFrame report no picture.
        return PeripheralsInterface::GetWebcamError() == 0 && PeripheralsInterface::GetWebcamFlag(0) != 0 &&
               PeripheralsInterface::GetWebcamFlag(1) != 0;
    }
    const WebcamFrame* GetWebcamFrame() override
    {
        return static_cast<const WebcamFrame*>(PeripheralsInterface::GetWebcamPicture());
    }
    // Kind 0 is what TryStartWebcamStream sends, and 1 is what pausing and stopping send. Any
    // value other than 0 ends up as Command1.
    void SendWebcamCommand(uint32_t kind) override
    {
        if (kind == 0)
            PeripheralsCommands::Command0();
        else
            PeripheralsCommands::Command1();
    }
    void PostImageUpload(RequestStatus* pending, KoRaster* raster, const void* source, uint32_t width,
                         uint32_t height, uint32_t pitch) override
    {
        ImageRequest c{};
        // The header carries the caller's status object, so that object must outlive the command;
        // Update passes a member for this reason.
        c.header = ModuleCommandHeader(kImageRequest, pending);
        c.targetTexture = raster;
        c.sourcePixels = source;
        c.bytesPerPixel = 4;
        c.width = width;
        c.height = height;
        c.sourcePitch = pitch;
        // A refused command leaves the flag pending until the next frame posts again.
        GameLogicPost::Post(InboxSlot::Graphics, c, true);
    }
    // The game's save requests go to the save game itself (AskForSave).
    void RequestSave() override {}
};
} // namespace

// The fallback host is created on first use and shared by every manager that was constructed
// without one.
ImageManagerHost& ImageManager::Host()
{
    static GameImageHost s_gameHost;
    return host != nullptr ? *host : s_gameHost;
}

// Tests the host member directly instead of calling Host(), because the fallback host's
// RequestSave does nothing. With neither a host nor a save game the request is dropped, and
// profileChanged is what still records the change.
void ImageManager::AskForSave()
{
    if (host != nullptr)
        host->RequestSave();
    else if (saveGame != nullptr)
        saveGame->RequestSave();
}

namespace
{
bool WebcamStreamGetter(void* object, void* out, uint32_t)
{
    // The raster address is written as 64 bits, so out must have room for eight bytes. Without a
    // current frame out is left untouched and false is returned.
    KoRaster* stream = static_cast<ImageManager*>(object)->GetWebcamStream();
    if (stream == nullptr)
        return false;
    *static_cast<uint64_t*>(out) = reinterpret_cast<uintptr_t>(stream);
    return true;
}
} // namespace

bool ImageManager::RegisterBindings(DovBinding::BindingManager& bindings)
{
    bool ok = bindings.RegisterType("ImageManager", sizeof(ImageManager), "Deals with Mugshots/Images from Vantix");
    // The call stands before "&& ok" on purpose: with the operands swapped, an earlier failure
    // would short-circuit and skip this registration. The result is true only if all the
    // registrations succeeded.
    ok = bindings.RegisterMethod("ImageManager", "WebcamStream", nullptr, WebcamStreamGetter, 1,
                                 DovBinding::EBindingValueType::Texture, 1, "The live image stream from the webcam") &&
         ok;
    ok = bindings.RegisterObject("Images", "ImageManager", this, "Handles Webcam and Mugshot images") && ok;
    return ok;
}

NetworkRequestPool& ImageManager::Pool()
{
    return pool != nullptr ? *pool : NetworkRequestPool::Instance();
}

// --- Module steps. ---

bool ImageManager::Load()
{
    // Load may be called repeatedly. Once everything is there it returns at once, and after a
    // partial failure it allocates only the pieces that are still null.
    if (loadState == 3)
        return true;
    if (heap == nullptr)
        return false;
    // Four bytes per pixel for each size. The index order of full, preview, thumbnail is the one
    // CaptureSize and DecodeStep use to pick a buffer.
    static constexpr uint32_t kPixelBytes[3] = {kFullWidth * kFullHeight * 4, kPreviewSide * kPreviewSide * 4,
                                                kThumbnailSide * kThumbnailSide * 4};
    if (downloadBuffer == nullptr)
        downloadBuffer = static_cast<uint8_t*>(heap->Allocate(kDownloadBytes, kBufferAlignment));
    for (uint32_t i = 0; i < 3; ++i)
        if (pixels[i] == nullptr)
            pixels[i] = static_cast<uint8_t*>(heap->Allocate(kPixelBytes[i], 16));
    if (block == nullptr)
    {
        // The block is cleared only when it is newly allocated, so a repeated load step does not
        // wipe a picture already in it. Zero sizes mean that no picture is stored.
        block = static_cast<ProfilePicBlock*>(heap->Allocate(sizeof(ProfilePicBlock), 16));
        if (block != nullptr)
            std::memset(block, 0, sizeof(ProfilePicBlock));
    }
    // State 1 marks a load in progress: Update runs no jobs yet, but Reset already knows there may
    // be buffers to give back.
    loadState = 1;
    // A heap that cannot give them now is asked again on the next load step.
    if (downloadBuffer == nullptr || pixels[0] == nullptr || pixels[1] == nullptr || pixels[2] == nullptr ||
        block == nullptr)
        return false;
    // Reset leaves the raster alone, so a Load after Reset finds it here and keeps it; Shutdown is
    // what releases it.
    if (streamRaster == nullptr)
    {
        const RasterDescription desc{0, kStreamWidth, kStreamHeight, 0, 1, 0, kRasterFormatArgb};
        streamRaster = KoRaster::InitializeFromDescription(&streamRasterRecord, desc);
    }
    downloadState = kDownloadReady;
    loadState = 3;
    return true;
}

bool ImageManager::IsReady()
{
    ManagerCallLog::Record("Images", "IsReady");
    return Load();
}

bool ImageManager::Reset()
{
    // State 0 means nothing was allocated, so there is nothing to free. States above 3 are
    // refused, and the buffers stay as they are.
    if (loadState == 0)
        return true;
    if (loadState > 3)
        return false;
    if (heap != nullptr)
    {
        for (uint8_t*& p : pixels)
        {
            if (p != nullptr)
                heap->Free(p);
            p = nullptr;
        }
        if (block != nullptr)
            heap->Free(block);
        if (downloadBuffer != nullptr)
            heap->Free(downloadBuffer);
    }
    // The pointers are cleared even when there is no heap to free them to, since Load takes a
    // non-null pointer as a buffer it already owns.
    pixels[0] = pixels[1] = pixels[2] = nullptr;
    block = nullptr;
    downloadBuffer = nullptr;
    loadState = 0;
    return true;
}

bool ImageManager::Shutdown()
{
    ManagerCallLog::Record("Images", "Shutdown");
    // Requests carry raw pointers into the block, the download buffer and the reply, so both are
    // forgotten before Reset frees that memory.
    Pool().Forget(lockerRequest);
    Pool().Forget(downloadRequest);
    lockerRequest.Clear();
    downloadRequest.Clear();
    // The buffers go back before the heap is forgotten.
    Reset();
    heap = nullptr;
    reply[0] = 0;
    gamertag[0] = 0;
    bigPicture = false;
    if (streamRaster != nullptr)
        streamRaster->Release();
    streamRaster = nullptr;
    return true;
}

// Gives back the buffers but keeps the heap and the stream raster, so a later Load can bring the
// manager up again. Shutdown is the step that drops those too.
void ImageManager::Release()
{
    ManagerCallLog::Record("Images", "Release");
    Reset();
}

void ImageManager::Update()
{
    ManagerCallLog::Record("Images", "Update");
    // The live stream does not depend on loadState, because it uses the webcam's own frame and the
    // raster rather than the manager's buffers.
    if (streamActive && HasFrame() && streamRaster != nullptr)
    {
        const WebcamFrame* frame = Host().GetWebcamFrame();
        // The flag is set before the post, so a completion reported through it cannot be
        // overwritten by this assignment.
        streamUpdatePending.state = RequestStatus::kPending;
        Host().PostImageUpload(&streamUpdatePending, streamRaster, frame->pixels, frame->width, frame->height,
                              frame->pitch);
    }
    if (loadState != 3)
        return;
    // Decoding works from the block in memory and needs no request, so it can advance in the same
    // update as one of the jobs below.
    if (decodeState != kDecodeIdle)
        DecodeStep();
    // The order of this chain is the priority. A capture rewrites the block that an upload reads,
    // and upload and synchronisation wait on the same lockerRequest, so only one of the three
    // steps per update.
    if (captureJob)
        CaptureStep();
    else if (uploadJob)
        UploadStep();
    else if (syncState != kSyncIdle)
        SyncStep();
    if (downloadState == kDownloadSent)
        PollDownload();
}

// The raster is handed out only while a usable frame exists, so a binding never shows a stale
// picture after the webcam stops capturing.
KoRaster* ImageManager::GetWebcamStream()
{
    return HasFrame() ? streamRaster : nullptr;
}

bool ImageManager::HasFrame()
{
    if (!Host().IsWebcamCapturing())
        return false;
    const WebcamFrame* frame = Host().GetWebcamFrame();
    // ScaleFrame divides by the width and height and reads four bytes per pixel, which is why zero
    // sizes and short rows are refused here. A frame 640 pixels wide needs a pitch of at least
    // 2560.
    return frame != nullptr && frame->pixels != nullptr && frame->width != 0 && frame->height != 0 &&
           frame->pitch >= frame->width * 4;
}

// --- UI actions. ---

bool ImageManager::TryStartWebcamStream()
{
    // Without a webcam nothing changes: no flag is set and no command is sent.
    if (!Host().IsWebcamAvailable())
        return false;
    streamActive = true;
    streamWanted = true;
    Host().SendWebcamCommand(0);
    return true;
}

// Leaves streamWanted set, unlike CancelWebcamStream. The frame is checked before command 1 goes
// out, so the result describes the stream as it was before the pause.
bool ImageManager::TryPauseWebcamStream()
{
    const bool hadFrame = HasFrame();
    streamActive = false;
    Host().SendWebcamCommand(1);
    return hadFrame;
}

void ImageManager::CancelWebcamStream()
{
    streamWanted = false;
    // Command 1 is sent only for a running stream, so cancelling twice does not send it twice.
    if (streamActive)
        StopStream();
}

void ImageManager::StopStream()
{
    streamActive = false;
    Host().SendWebcamCommand(1);
}

// Only arms the capture; the next Update takes the first picture. A running upload refuses it
// because that upload still reads the block the capture would overwrite.
bool ImageManager::SaveProfilePicToVantix()
{
    if (captureJob || uploadJob || loadState != 3)
        return false;
    captureJob = true;
    captureState = 0;
    return true;
}

// Reads the capture state alone: 1 once all three pictures were encoded, 2 if the frame was lost,
// otherwise 0. The state outlasts the job, so the answer holds until the next
// SaveProfilePicToVantix sets it back to 0.
uint32_t ImageManager::GetProfilePicUploadStatus() const
{
    return captureState == 4 ? 1 : captureState == 5 ? 2 : 0;
}

// --- Save game. ---

void ImageManager::SaveToProfile(void* destination)
{
    if (destination == nullptr || block == nullptr)
        return;
    // The destination must have room for a whole ProfilePicBlock. Clearing profileChanged
    // afterwards marks this content as handed over.
    std::memcpy(destination, block, sizeof(ProfilePicBlock));
    profileChanged = false;
}

void ImageManager::LoadFromProfile(const void* source)
{
    // A source whose first byte is not 0 is ignored, and the block keeps what it had.
    if (source == nullptr || block == nullptr || static_cast<const uint8_t*>(source)[0] != 0)
        return;
    std::memcpy(block, source, sizeof(ProfilePicBlock));
    // The sizes come from the file: one beyond its area leaves no picture at all.
    if (block->fullSize > ProfilePicBlock::kFullBytes || block->previewSize > ProfilePicBlock::kPreviewBytes ||
        block->thumbnailSize > ProfilePicBlock::kThumbnailBytes)
    {
        std::memset(block, 0, sizeof(ProfilePicBlock));
        return;
    }
    // State 0 queues the three stored JPEGs for decoding, which starts with the next Update once
    // the manager is loaded.
    decodeState = 0;
}

bool ImageProfileStore::NeedsSave() const
{
    return m_images->NeedsSave();
}

void ImageProfileStore::SaveToProfile(void* destination)
{
    m_images->SaveToProfile(destination);
}

void ImageProfileStore::LoadFromProfile(const void* source)
{
    m_images->LoadFromProfile(source);
}

// --- Capture. ---

void ImageManager::ScaleFrame(const uint8_t* source, uint32_t w, uint32_t h, uint32_t pitch, uint8_t* destination,
                              uint32_t W, uint32_t H)
{
    // Scales by picking source pixels without blending, after cropping the source centrally to the
    // target's shape. A 400x200 frame for a 100x100 target gives ax 0.25 and ay 0.5, so 200
    // columns are used from offset 100, and target column 99 reads source column 99 * 200 / 100 +
    // 100 = 298. The destination is tightly packed and needs W * H * 4 bytes.
    uint32_t usedWidth = w, usedHeight = h, xOffset = 0, yOffset = 0;
    const double ax = double(W) / double(w);
    const double ay = double(H) / double(h);
    if (ax != ay)
    {
        if (ay > ax)
        {
            usedWidth = uint32_t(double(W) / ay);
            xOffset = (w - usedWidth) >> 1;
        }
        else
        {
            // The source is relatively too tall here: 200x400 into 100x100 gives ax 0.5 and ay
            // 0.25, so 200 rows are kept, starting at row 100.
            usedHeight = uint32_t(double(H) / ax);
            yOffset = (h - usedHeight) >> 1;
        }
    }
    for (uint32_t y = 0; y < H; ++y)
    {
        // Multiplying before dividing keeps the integer mapping accurate, and since y stays below
        // H the row stays below yOffset + usedHeight, inside the frame.
        const uint8_t* row = source + size_t(y * usedHeight / H + yOffset) * pitch;
        for (uint32_t x = 0; x < W; ++x)
            std::memcpy(destination + (size_t(y) * W + x) * 4, row + size_t(x * usedWidth / W + xOffset) * 4, 4);
    }
}

void ImageManager::CaptureSize(uint32_t which, uint32_t width, uint32_t height, uint8_t* area, uint32_t capacity,
                               uint32_t* size)
{
    // The frame is used without a null check, so HasFrame must have returned true just before the
    // call, as CaptureStep ensures for each size.
    const WebcamFrame* frame = Host().GetWebcamFrame();
    uint8_t* buffer = pixels[which];
    ScaleFrame(frame->pixels, frame->width, frame->height, frame->pitch, buffer, width, height);
    ReversePixelBytes(buffer, width * height);
    HeapReferenceAllocator allocator;
    allocator.SetHeap(heap);
    JpegEncoder encoder(&allocator);
    uint32_t bytes = 0;
    // The size the encoder reports is what counts: 0 after a failure.
    (void)encoder.Encode(&allocator, width, height, width * 4, 32, buffer, kJpegQuality, area, capacity, &bytes);
    *size = std::min(bytes, capacity);
    // The encoder was given the reversed byte order; this second pass puts the buffer back into
    // the order the pictures are shown in.
    ReversePixelBytes(buffer, width * height);
}

void ImageManager::CaptureStep()
{
    // Each update encodes one size, which spreads the cost over three updates, and each size uses
    // the frame current at that moment. State 4 is success and 5 is a lost frame; both are
    // finished off one update later.
    switch (captureState)
    {
    case 0:
        profileChanged = false;
        [[fallthrough]];
    case 1:
        if (!HasFrame())
        {
            captureState = 5;
            break;
        }
        CaptureSize(0, kFullWidth, kFullHeight, block->full, ProfilePicBlock::kFullBytes, &block->fullSize);
        captureState = 2;
        break;
    case 2:
        if (!HasFrame())
        {
            captureState = 5;
            break;
        }
        CaptureSize(1, kPreviewSide, kPreviewSide, block->preview, ProfilePicBlock::kPreviewBytes,
                    &block->previewSize);
        captureState = 3;
        break;
    case 3:
        if (!HasFrame())
        {
            captureState = 5;
            break;
        }
        CaptureSize(2, kThumbnailSide, kThumbnailSide, block->thumbnail, ProfilePicBlock::kThumbnailBytes,
                    &block->thumbnailSize);
        // The flag lives in the saved block, so it survives a restart. If the upload does not
        // complete, a later synchronisation finds it and starts the upload again.
        block->uploadPending = 1;
        captureState = 4;
        break;
    case 4:
    case 5:
        streamWanted = false;
        if (streamActive)
            StopStream();
        // Must come before StartUploadJob, which returns without doing anything while captureJob
        // is set.
        captureJob = false;
        if (captureState == 4)
        {
            block->uploadPending = 1;
            profileChanged = true;
            localPictureUpdated = true;
            AskForSave();
            StartUploadJob();
        }
        break;
    default:
        captureJob = false;
        break;
    }
}

void ImageManager::StartUploadJob()
{
    if (captureJob || uploadJob)
        return;
    uploadJob = true;
    uploadState = 0;
}

// --- Decode. ---

bool ImageManager::DecodeJpeg(const uint8_t* data, uint32_t size, uint8_t* destination, uint32_t maxWidth,
                              uint32_t maxHeight, uint32_t* width, uint32_t* height)
{
    *width = 0;
    *height = 0;
    // Both sizes are already 0 at this point, so every failure leaves the caller with an empty
    // picture size.
    if (data == nullptr || destination == nullptr)
        return false;
    netsdk::JpegDecoder* decoder = netsdk::JpegDecoderCreate();
    if (decoder == nullptr)
        return false;
    // The SDK decoder's header check, header and decode; it refuses fewer than 16 bytes and data
    // without FF D8 itself.
    netsdk::JpegImageInfo info{};
    bool decoded = netsdk::JpegDecoderIdentify(decoder, data, size) == 1 &&
                   netsdk::JpegDecoderParseHeader(decoder, &info, data, size) == 0;
    // Checked before decoding because the decoder writes straight into destination, which is only
    // guaranteed to hold maxWidth * maxHeight pixels.
    decoded = decoded && info.width != 0 && info.height != 0 && info.width <= maxWidth && info.height <= maxHeight;
    decoded = decoded && netsdk::JpegDecoderDecode(decoder, &info, destination, info.width, info.height) >= 0;
    netsdk::JpegDecoderDestroy(decoder);
    if (!decoded)
        return false;
    ReversePixelBytes(destination, info.width * info.height);
    *width = info.width;
    *height = info.height;
    return true;
}

void ImageManager::DecodeStep()
{
    uint32_t w = 0, h = 0;
    // One JPEG per update, in the order full, preview, thumbnail. A failure goes to state 5, which
    // the default branch turns into idle, so localPictureUpdated is set only when all three
    // decoded.
    switch (decodeState)
    {
    case 0:
    case 1:
        decodeState = DecodeJpeg(block->full, std::min(block->fullSize, ProfilePicBlock::kFullBytes), pixels[0],
                                 kFullWidth, kFullHeight, &w, &h)
                          ? 2
                          : 5;
        break;
    case 2:
        decodeState = DecodeJpeg(block->preview, std::min(block->previewSize, ProfilePicBlock::kPreviewBytes),
                                 pixels[1], kPreviewSide, kPreviewSide, &w, &h)
                          ? 3
                          : 5;
        break;
    case 3:
        decodeState = DecodeJpeg(block->thumbnail, std::min(block->thumbnailSize, ProfilePicBlock::kThumbnailBytes),
                                 pixels[2], kThumbnailSide, kThumbnailSide, &w, &h)
                          ? 4
                          : 5;
        break;
    case 4:
        localPictureUpdated = true;
        decodeState = kDecodeIdle;
        break;
    default:
        decodeState = kDecodeIdle;
        break;
    }
}

// --- Requests. ---

void ImageManager::Send(NetworkRequest& slot, const void* record, uint32_t size)
{
    // A byte copy of the record is kept per slot so that Finished can send it again. Whatever the
    // record points to must therefore outlive this call, which holds for the members, block areas
    // and string literals used by the senders.
    const uint32_t which = &slot == &lockerRequest ? 0 : 1;
    if (size <= sizeof(m_lastRecord[which]))
    {
        std::memcpy(m_lastRecord[which], record, size);
        m_lastRecordBytes[which] = size;
    }
    Pool().Start(slot, record, size);
}

bool ImageManager::Finished(NetworkRequest& slot)
{
    // The network module's answer, once it has come.
    if (slot.state == NetworkRequest::kPending)
        slot.Update();
    // State 2 means the request has ended, not that it succeeded; callers look at the slot's error
    // themselves.
    if (slot.state != 2)
        return false;
    // A full pool is not reported to the caller. The kept record is started again and false is
    // returned, so the calling state machine stays in its state and asks again on the next update.
    if (slot.error == NetworkRequestPool::kPoolFull)
    {
        const uint32_t which = &slot == &lockerRequest ? 0 : 1;
        Pool().Start(slot, m_lastRecord[which], m_lastRecordBytes[which]);
        return false;
    }
    return true;
}

void ImageManager::SendList()
{
    // The three url buffers are handed over by address; the synchronisation reads its download
    // addresses from them after the listing has finished.
    LockerListRequest r{Head(kLockerListRequest), kContentType, {&urls[0], &urls[1], &urls[2]}};
    Send(lockerRequest, &r, sizeof(r));
}

void ImageManager::SendCreate()
{
    createFailed = false;
    // The create appends the upload addresses: what a listing left in the buffers goes first.
    for (FixedString& url : urls)
        url.Truncate(0);
    LockerCreateRequest r{Head(kLockerCreateRequest), {&urls[0], &urls[1], &urls[2]}, nullptr, 0, kContentType};
    Send(lockerRequest, &r, sizeof(r));
}

void ImageManager::SendConfirm(bool success)
{
    // Sent after failed uploads too, with 0 instead of 1, so a created entry still gets its
    // answer.
    LockerConfirmRequest r{Head(kLockerConfirmRequest), uint8_t(success ? 1 : 0), {},
                           {&imageIds[0], &imageIds[1], &imageIds[2]}};
    Send(lockerRequest, &r, sizeof(r));
}

void ImageManager::SendUpdate()
{
    LockerUpdateRequest r{Head(kLockerUpdateRequest), contentId, kContentType, "savedOnClient", "1"};
    Send(lockerRequest, &r, sizeof(r));
}

void ImageManager::SendDelete()
{
    LockerDeleteRequest r{Head(kLockerDeleteRequest), contentId, kContentType};
    Send(lockerRequest, &r, sizeof(r));
}

void ImageManager::SendUpload(const uint8_t* data, uint32_t bytes, const FixedString& url)
{
    HttpUploadRequest r{};
    r.head = Head(kHttpUploadRequest);
    // Copies at most one byte less than the buffer; the last byte stays 0 from the zeroed request
    // and terminates the text.
    std::strncpy(r.url, url.GetText(), sizeof(r.url) - 1);
    r.data = data;
    r.byteCount = bytes;
    r.contentType = kUploadContentTypeJpeg;
    Send(lockerRequest, &r, sizeof(r));
}

void ImageManager::SendFileDownload(NetworkRequest& slot, const char* url, void* destination, uint32_t capacity)
{
    HttpDownloadRequest r{};
    r.head = Head(kHttpDownloadRequest);
    // The request was zeroed: a longer address is cut and stays terminated.
    std::memcpy(r.url, url, strnlen(url, sizeof(r.url) - 1));
    // The reply is written directly to this memory, so it must stay allocated until the slot has
    // finished.
    r.destination = destination;
    r.capacity = capacity;
    Send(slot, &r, sizeof(r));
}

bool ImageManager::BuildSessionUrl(uint32_t kind, char* url)
{
    // The session key travels in the query, so the service must be reached over HTTPS.
    const NetworkModuleState* network = NetworkModuleState::Published();
    ServiceUrl service;
    if (network == nullptr || !service.Build(kind) || !IsHttps(service.GetText()))
    {
        // The caller gets an empty string rather than a partial address when the service cannot be
        // used.
        url[0] = 0;
        return false;
    }
    std::snprintf(url, kRequestUrlCapacity, "%s", service.GetText());
    // The session is the first query parameter and takes the question mark; everything the callers
    // append afterwards starts with an ampersand.
    return UrlAppendEncoded(url, kRequestUrlCapacity, "?session=", network->GetSessionKey()) &&
           UrlAppendEncoded(url, kRequestUrlCapacity, "&platform=", "PC");
}

bool ImageManager::SendRivalryPost()
{
    char url[kRequestUrlCapacity];
    if (!BuildSessionUrl(ServiceUrl::kPostPhoto, url) ||
        !UrlAppendInt(url, kRequestUrlCapacity, "&cid=", int32_t(contentId)) ||
        !UrlAppendEncoded(url, kRequestUrlCapacity, "&xid-full=", imageIds[0].GetText()) ||
        !UrlAppendEncoded(url, kRequestUrlCapacity, "&xid-prev=", imageIds[1].GetText()) ||
        !UrlAppendEncoded(url, kRequestUrlCapacity, "&xid-thum=", imageIds[2].GetText()) ||
        !UrlAppendEncoded(url, kRequestUrlCapacity, "&type=", "profile_pic"))
        return false;
    // Cleared only after the address has been built, since the address contains contentId. An
    // append that fails returns earlier and leaves both values untouched.
    contentId = 0;
    reply[0] = 0;
    SendFileDownload(lockerRequest, url, reply, kReplyBytes);
    return true;
}

// --- Upload. ---

void ImageManager::UploadStep()
{
    NetworkRequest& r = lockerRequest;
    // The successful path is list, delete if a copy exists, create, three file uploads, confirm,
    // post, finish. State 11 falls to the default branch and ends the job without clearing
    // uploadPending, so the picture remains marked for another attempt.
    switch (uploadState)
    {
    case 0:
        createFailed = false;
        uploadError = false;
        if (!ImageUserLoggedIn())
        {
            uploadState = 11;
            break;
        }
        SendList();
        uploadState = 1;
        break;
    case 1:
        if (!Finished(r))
            break;
        // A listing that failed is treated like an empty one, and the job goes straight to the
        // create.
        if (r.error == 0 && RequestReply::Word(r, RequestReply::kCount) > 0)
        {
            existsOnServer = true;
            contentId = RequestReply::Word(r, RequestReply::kContentId);
            serverCopyNotSaved = RequestReply::Word(r, RequestReply::kSavedFlag) == 0;
        }
        else
            existsOnServer = false;
        if (existsOnServer)
        {
            SendDelete();
            uploadState = 2;
        }
        else
        {
            SendCreate();
            uploadState = 3;
        }
        break;
    case 2:
        if (!Finished(r))
            break;
        // A failed delete leaves existsOnServer true, and the job then stops instead of creating a
        // second entry.
        if (r.error == 0)
            existsOnServer = false;
        if (existsOnServer)
        {
            uploadState = 11;
            break;
        }
        SendCreate();
        uploadState = 3;
        break;
    case 3:
        if (!Finished(r))
            break;
        if (r.error != 0)
            createFailed = true;
        if (createFailed)
        {
            uploadState = 11;
            break;
        }
        SendUpload(block->full, std::min(block->fullSize, ProfilePicBlock::kFullBytes), urls[0]);
        uploadState = 4;
        break;
    case 4:
    case 5:
        if (!Finished(r))
            break;
        // The answer belongs to the file sent on entering this state: in state 4 it is the full
        // picture's, and the preview is sent next to urls[1]. An error skips the remaining files
        // and goes to the confirm in state 7.
        uploadError = r.error != 0;
        if (uploadError)
        {
            uploadState = 7;
            break;
        }
        if (uploadState == 4)
        {
            SendUpload(block->preview, std::min(block->previewSize, ProfilePicBlock::kPreviewBytes), urls[1]);
            uploadState = 5;
        }
        else
        {
            SendUpload(block->thumbnail, std::min(block->thumbnailSize, ProfilePicBlock::kThumbnailBytes), urls[2]);
            uploadState = 6;
        }
        break;
    case 6:
        if (!Finished(r))
            break;
        uploadError = r.error != 0;
        // The thumbnail's result is the last one needed, so the confirm goes out in the same step.
        [[fallthrough]];
    case 7:
        SendConfirm(!uploadError);
        uploadState = 8;
        break;
    case 8:
        if (!Finished(r))
            break;
        // An earlier upload error survives a confirm that was itself answered without error, so
        // the job still ends in state 11. The new contentId is taken only when everything
        // succeeded, and the post needs it.
        if (r.error != 0)
            uploadError = true;
        else if (!uploadError)
            contentId = RequestReply::Word(r, RequestReply::kConfirmedId);
        if (uploadError)
        {
            uploadState = 11;
            break;
        }
        if (!SendRivalryPost())
        {
            uploadError = true;
            uploadState = 11;
            break;
        }
        uploadState = 9;
        break;
    case 9:
        if (!Finished(r))
            break;
        uploadError = r.error != 0;
        uploadState = uploadError ? 11 : 10;
        break;
    case 10:
        // Cleared only here, after the post was answered without error. The save is requested so
        // that the cleared flag reaches the profile as well.
        block->uploadPending = 0;
        profileChanged = true;
        AskForSave();
        uploadJob = false;
        break;
    default:
        uploadJob = false;
        break;
    }
}

// --- Synchronisation. ---

void ImageManager::SyncStep()
{
    struct Part
    {
        uint8_t* area;
        uint32_t capacity;
        uint32_t* size;
    };
    // Index 0 to 2 matches the order of urls, so states 2, 3 and 4 can share one branch that
    // derives its index from the state.
    const Part parts[3] = {{block->full, ProfilePicBlock::kFullBytes, &block->fullSize},
                           {block->preview, ProfilePicBlock::kPreviewBytes, &block->previewSize},
                           {block->thumbnail, ProfilePicBlock::kThumbnailBytes, &block->thumbnailSize}};
    switch (syncState)
    {
    case 0:
        if (!ImageUserLoggedIn())
        {
            syncState = 8;
            break;
        }
        SendList();
        syncState = 1;
        break;
    case 1:
        if (downloadState == kDownloadSent)
            break; // the picture download holds the second slot
        if (!Finished(lockerRequest))
            break;
        if (lockerRequest.error == 0 && RequestReply::Word(lockerRequest, RequestReply::kCount) > 0)
        {
            existsOnServer = true;
            contentId = RequestReply::Word(lockerRequest, RequestReply::kContentId);
            serverCopyNotSaved = RequestReply::Word(lockerRequest, RequestReply::kSavedFlag) == 0;
        }
        else
            existsOnServer = false;
        // With a stored picture of 5000 bytes and a saved flag of 1 nothing is fetched, and only a
        // pending upload is started. With an empty block and one listed entry, or with a saved
        // flag of 0, the server copy is downloaded instead.
        if ((!existsOnServer || block->fullSize != 0) && !serverCopyNotSaved)
        {
            if (block->uploadPending != 0)
                StartUploadJob();
            syncState = 9;
        }
        else if (ImageUserLoggedIn())
        {
            SendFileDownload(downloadRequest, urls[0].GetText(), parts[0].area, parts[0].capacity);
            syncState = 2;
        }
        else
            syncState = 8;
        break;
    case 2:
    case 3:
    case 4:
    {
        if (!Finished(downloadRequest))
            break;
        const uint32_t received = RequestReply::Word(downloadRequest, RequestReply::kCount);
        if (downloadRequest.error != 0 || received == 0)
        {
            syncState = 8;
            break;
        }
        // State 2 completes part 0 and requests part 1, state 3 completes part 1 and requests part
        // 2, and state 4 completes part 2 with nothing left to request.
        const Part& part = parts[syncState - 2];
        *part.size = std::min(received, part.capacity);
        if (syncState == 4)
        {
            syncState = 5;
            // Runs state 5 at once instead of waiting for another update. The recursion is one
            // level deep, because state 5 only sends a request and returns.
            SyncStep();
            break;
        }
        if (!ImageUserLoggedIn())
        {
            syncState = 8;
            break;
        }
        const Part& next = parts[syncState - 1];
        SendFileDownload(downloadRequest, urls[syncState - 1].GetText(), next.area, next.capacity);
        ++syncState;
        break;
    }
    case 5:
        // The block now holds the server's own pictures, so there is nothing left to upload. The
        // server entry is updated only after all three parts have arrived.
        block->uploadPending = 0;
        profileChanged = true;
        AskForSave();
        SendUpdate();
        syncState = 6;
        break;
    case 6:
        if (!Finished(lockerRequest))
            break;
        // The update's error is not consulted: the pictures are already in the block, so they are
        // decoded either way.
        decodeState = 0;
        syncState = kSyncIdle;
        break;
    case 7:
        decodeState = 0;
        syncState = kSyncIdle;
        break;
    default:
        syncState = kSyncIdle;
        break;
    }
}

// --- Picture downloads. ---

bool ImageManager::RequestDownload(uint32_t tag, uint32_t pictureId)
{
    // The synchronisation's own fetch holds the download slot while it runs.
    if (downloadState != kDownloadReady || (syncState >= 2 && syncState <= 4))
        return false;
    // One download is tracked at a time. The tag and id identify its owner to GetDownloadState,
    // and the id also selects the picture when SendDownload gets no gamertag.
    requesterTag = tag;
    requestedId = pictureId;
    downloadState = kDownloadRequested;
    return true;
}

bool ImageManager::SendDownload(const char* tag, bool big)
{
    gamertag[0] = 0;
    if (tag != nullptr)
    {
        std::strncpy(gamertag, tag, kGamertagCapacity - 1);
        gamertag[kGamertagCapacity - 1] = 0;
    }
    bigPicture = big;
    // Set before sending, because SendPictureDownload overwrites it with kDownloadFailed when no
    // address can be built.
    downloadState = kDownloadSent;
    return SendPictureDownload();
}

bool ImageManager::SendPictureDownload()
{
    char url[kRequestUrlCapacity];
    bool ok = BuildSessionUrl(ServiceUrl::kGetPhoto, url);
    // A gamertag takes precedence over the id. Both are kept in members, along with the size
    // choice, so the whole address can be rebuilt for a repeat.
    if (ok && gamertag[0] != 0)
        ok = UrlAppendEncoded(url, kRequestUrlCapacity, "&gamertag=", gamertag);
    else if (ok)
        ok = UrlAppendInt(url, kRequestUrlCapacity, "&id=", int32_t(requestedId));
    if (ok && bigPicture)
        ok = UrlAppendEncoded(url, kRequestUrlCapacity, "&big=", "true");
    if (!ok || downloadBuffer == nullptr)
    {
        downloadState = kDownloadFailed;
        return false;
    }
    SendFileDownload(downloadRequest, url, downloadBuffer, kDownloadBytes);
    return true;
}

void ImageManager::PollDownload()
{
    if (downloadRequest.state == NetworkRequest::kPending)
        downloadRequest.Update();
    if (downloadRequest.state != 2)
        return;
    // Unlike Finished, this rebuilds the request from the members, with the session key read anew.
    // The state stays kDownloadSent, so the next update polls again.
    if (downloadRequest.error == NetworkRequestPool::kPoolFull)
    {
        (void)SendPictureDownload();
        return;
    }
    if (downloadRequest.error != 0)
    {
        downloadState = kDownloadFailed;
        return;
    }
    // The reported count is limited to the buffer's size, so the decoders are never given a range
    // beyond it.
    downloadedBytes = std::min(RequestReply::Word(downloadRequest, RequestReply::kCount), kDownloadBytes);
    downloadState = kDownloadReceived;
}

uint32_t ImageManager::GetDownloadState(uint32_t tag, uint32_t pictureId) const
{
    if (downloadState == kDownloadReady)
        return kDownloadReady;
    // Anyone sees that the slot is ready, but the progress is shown only to its owner. If tag 7
    // asked for picture 12, a query for tag 7 and picture 13 gets 0.
    if (tag != requesterTag || pictureId != requestedId)
        return 0;
    return downloadState;
}

void ImageManager::DecodeDownload(uint8_t* destination, uint32_t* width, uint32_t* height, uint32_t maxWidth,
                                  uint32_t maxHeight)
{
    *width = 0;
    *height = 0;
    downloadState = kDownloadDecoding;
    const uint32_t bytes = std::min(downloadedBytes, kDownloadBytes);
    if (downloadBuffer == nullptr || destination == nullptr)
    {
        downloadState = kDownloadFailed;
        return;
    }
    // The format is decided by the data itself: what is not recognised as PNG is tried as JPEG,
    // and data that is neither ends as failed.
    if (netsdk::PngDecoderIdentify(downloadBuffer, bytes) == 0)
    {
        downloadState =
            DecodeJpeg(downloadBuffer, bytes, destination, maxWidth, maxHeight, width, height) ? kDownloadDecoded
                                                                                                : kDownloadFailed;
        return;
    }
    // Failure is recorded in advance, so each early return below leaves the right state; only a
    // complete decode replaces it.
    downloadState = kDownloadFailed;
    netsdk::PngDecoder* decoder = netsdk::PngDecoderCreate();
    if (decoder == nullptr)
        return;
    netsdk::PngImageInfo info{};
    bool decoded = netsdk::PngDecoderParseHeader(decoder, &info, downloadBuffer, downloadBuffer + bytes) == 0;
    // The destination holds at most maxWidth * maxHeight pixels, so a larger picture is refused
    // before any of it is written.
    decoded = decoded && info.width != 0 && info.height != 0 && info.width <= maxWidth && info.height <= maxHeight;
    decoded = decoded && netsdk::PngDecoderDecode(decoder, &info, destination, info.width, info.height) >= 0;
    netsdk::PngDecoderDestroy(decoder);
    if (!decoded)
        return;
    // Both decoders write A, R, G, B; the textures take the bytes the other way round.
    ReversePixelBytes(destination, info.width * info.height);
    *width = info.width;
    *height = info.height;
    downloadState = kDownloadDecoded;
}
