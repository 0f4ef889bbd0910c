/*
 * Moves pixels between callers' memory and textures on the CPU: an image into a locked texture,
 * and a rendered picture out to a buffer. Both request functions check everything first, copy,
 * unlock, and then report through Answer. They are free functions that take their texture or
 * target as an argument, so they run without a renderer. The renderer's own methods forward to
 * them, and ReadBackPhoto also picks the target and handles the capture bytes.
 */
#include "graphics/photo_capture.h"

#include <cstring>

#include "graphics/graphics_module.h"
#include "graphics/render_target_table.h"
#include "render/device/raster.h"
#include "render/device/render_target_set.h"

namespace
{
// The status is optional. Clearing the result along with the new state removes whatever an earlier
// use of the record left there.
void Answer(RequestStatus* status, uint32_t value)
{
    if (status == nullptr)
        return;
    status->state = value;
    status->result = 0;
}
} // namespace

void CopyImagePixels(const LockedLevel& lock, const uint8_t* source, uint32_t bytesPerPixel, uint32_t width,
                     uint32_t height, uint32_t sourcePitch)
{
    // The zero test also protects the division by bytesPerPixel below.
    if (lock.data == nullptr || source == nullptr || bytesPerPixel == 0)
        return;
    const uint32_t rows = height < lock.height ? height : lock.height;
    const uint32_t columns = width < lock.width ? width : lock.width;
    const uint32_t destinationStep = lock.rowPitch & ~3u;
    // The pitch is turned into whole pixels and back into four-byte ones: 2050 bytes at 4 a pixel
    // is 512 pixels, a step of 2048.
    const uint32_t sourceStep = sourcePitch / bytesPerPixel * 4;
    uint8_t* d = lock.data;
    const uint8_t* s = source;
    for (uint32_t y = 0; y < rows; ++y, d += destinationStep, s += sourceStep)
        std::memcpy(d, s, size_t(columns) * 4);
}

void GraphicsRenderer::CopyPixels(const LockedLevel& lock, const uint8_t* source, uint32_t bytesPerPixel,
                                  uint32_t width, uint32_t height, uint32_t sourcePitch)
{
    CopyImagePixels(lock, source, bytesPerPixel, width, height, sourcePitch);
}

void UploadImageRequest(const ImageRequest& request)
{
    auto* texture = static_cast<KoRaster*>(request.targetTexture);
    LockedLevel lock{};
    // The null test comes first, so Lock is reached only with a texture.
    if (texture == nullptr || !texture->Lock(2, 0, 0, &lock))
    {
        Answer(request.header.status, GraphicsRequestStatus::kRefused);
        return;
    }
    CopyImagePixels(lock, static_cast<const uint8_t*>(request.sourcePixels), request.bytesPerPixel,
                    request.width, request.height, request.sourcePitch);
    texture->Unlock(lock);
    Answer(request.header.status, GraphicsRequestStatus::kCaptured);
}

void GraphicsRenderer::UploadImage(const ImageRequest& request)
{
    UploadImageRequest(request);
}

void ReadBackPhotoRequest(const PhotoRequest& request, RenderTargetSet* target)
{
    // An explicit result record wins over the one reached through the header. Either may be
    // missing, so each use below tests for null.
    GraphicsRequestStatus* result =
        request.result != nullptr ? request.result : GraphicsRequestStatus::Of(request.header.status);
    const uint32_t width = request.smallCapture == 1 ? 640 : 1280;
    const uint32_t height = request.smallCapture == 1 ? 360 : 720;
    const uint32_t bytesPerPixel = request.fourBytePixels == 1 ? 4 : 3;
    // At most 1280 x 720 x 4 = 3686400. The size check asks for 63 bytes more whatever the address
    // is, so a small four-byte picture needs 921663.
    const uint32_t bytes = bytesPerPixel * width * height;
    // The picture starts at the next 64-byte boundary, so the buffer must hold it from there.
    if (request.destination == nullptr ||
        uint64_t(request.destinationSize) < uint64_t(bytes) + (kPhotoAlignment - 1))
    {
        Answer(result != nullptr ? &result->request : nullptr, GraphicsRequestStatus::kRefused);
        return;
    }
    // The target is copied to its system-memory surface, which the CPU then reads.
    platform::GraphicsTexture* copy = target != nullptr ? target->ReadBackSurface() : nullptr;
    platform::GraphicsLockedRect lock{};
    // The size test keeps the loops below inside the copy. The lock comes last, so no refusal
    // leaves the surface locked.
    if (copy == nullptr || copy->Width() < width || copy->Height() < height ||
        !target->GetSurfaceData(0, 0) ||
        copy->LockRect(0, 0, &lock, platform::kLockReadOnly) != platform::kGraphicsOk)
    {
        Answer(result != nullptr ? &result->request : nullptr, GraphicsRequestStatus::kRefused);
        return;
    }
    // An address ending in 0x10 becomes 0x4F and is masked to 0x40, 48 bytes on. An aligned
    // address stays where it is.
    const uintptr_t at =
        (uintptr_t(request.destination) + (kPhotoAlignment - 1)) & ~uintptr_t(kPhotoAlignment - 1);
    auto* out = reinterpret_cast<uint8_t*>(at);
    // Rows are read by the surface's pitch but written without gaps. The source advances four
    // bytes a pixel even when three are written.
    for (uint32_t y = 0; y < height; ++y)
    {
        const uint8_t* s = static_cast<const uint8_t*>(lock.bits) + size_t(y) * uint32_t(lock.pitch);
        for (uint32_t x = 0; x < width; ++x, s += 4)
        {
            *out++ = s[2];
            *out++ = s[1];
            *out++ = s[0];
            if (bytesPerPixel == 4)
                *out++ = s[3];
        }
    }
    copy->UnlockRect(0, 0);
    if (result != nullptr)
    {
        // These fields are filled before Answer sets the state that announces them. The byte count
        // leaves out the bytes skipped for alignment.
        result->width = width;
        result->height = height;
        result->pixels = reinterpret_cast<void*>(at);
        result->byteCount = bytes;
    }
    Answer(result != nullptr ? &result->request : nullptr, GraphicsRequestStatus::kCaptured);
}

void GraphicsRenderer::ReadBackPhoto(const PhotoRequest& request)
{
    // A deferred capture returns without an answer and keeps its bytes for a later call.
    if (photoCapture.deferred != 0)
        return;
    // This tests smallCapture the same way as ReadBackPhotoRequest, so the target chosen matches
    // the size read from it.
    const uint32_t entry = request.smallCapture == 1 ? kPhotoSmallTarget : kPhotoLargeTarget;
    ReadBackPhotoRequest(request, Targets().Entry(entry));
    // The capture bytes are reset whether the photo was captured or refused.
    photoCapture = PhotoCaptureState{};
}
