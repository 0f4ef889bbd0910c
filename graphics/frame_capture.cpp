/*
 * Copies caller pixels into a raster and carries one screen capture at a time from request to
 * answer. TakeOver stores the request, Draw renders it, and Complete reads it back one frame
 * later, with the three flags pending, drawn and drawnThisFrame marking the stage. Within a frame
 * Draw has to run before Complete, and EndFrame comes last. A descriptor capture skips Draw and
 * finishes at the first Complete.
 */
#include "graphics/frame_capture.h"

#include "render/device/raster.h"

#include <cstring>

namespace
{
// A request may come without a result record; its outcome is then simply not reported.
void WriteResult(FrameRequestResult* result, uint32_t status, uint32_t word2, uint32_t word3)
{
    if (result == nullptr)
        return;
    result->status = status;
    result->word2 = word2;
    result->word3 = word3;
}
} // namespace

void ServeRasterWrite(const RasterWriteRequest& request)
{
    // The source step is pitch / pixel size pixels; it must reach past a whole row.
    if (request.raster == nullptr || request.pixels == nullptr || request.pixelSize == 0 ||
        request.sourcePitch / request.pixelSize < request.rowLength)
    {
        WriteResult(request.result, FrameRequestResult::kFailed, 0, 0);
        return;
    }
    LockedLevel locked{};
    if (!request.raster->Lock(2, 0, 0, &locked) || locked.data == nullptr)
    {
        WriteResult(request.result, FrameRequestResult::kFailed, 0, 0);
        return;
    }
    const uint32_t width = request.rowLength < locked.width ? request.rowLength : locked.width;
    const uint32_t rows = request.rowCount < locked.height ? request.rowCount : locked.height;
    // For 4-byte pixels a pitch of 1024 gives 256 pixels and a step of 1024 bytes again.
    const size_t sourceStep = size_t(request.sourcePitch / request.pixelSize) * 4;
    const size_t destinationStep = locked.rowPitch / 4 * 4;
    const auto* source = static_cast<const uint8_t*>(request.pixels);
    for (uint32_t y = 0; y < rows; ++y)
        std::memcpy(locked.data + y * destinationStep, source + y * sourceStep, size_t(width) * 4);
    // Unlocked before the result is written, so whoever sees kDone finds the level released.
    request.raster->Unlock(locked);
    WriteResult(request.result, FrameRequestResult::kDone, 0, 0);
}

CaptureRect CaptureSourceRect(uint32_t sourceWidth, uint32_t sourceHeight, uint32_t targetWidth,
                              uint32_t targetHeight)
{
    // The whole source, kept for equal aspects and for any zero size, which would otherwise be
    // divided by.
    CaptureRect r{0.0f, 0.0f, 1.0f, 1.0f};
    if (sourceHeight == 0 || targetHeight == 0 || sourceWidth == 0 || targetWidth == 0)
        return r;
    const float a = float(sourceWidth) / float(sourceHeight);
    const float b = float(targetWidth) / float(targetHeight);
    if (a > b)
    {
        // A 2560 x 1080 source for a 1280 x 720 target: b / a = 0.75, so c = 0.125 and the columns
        // from 0.125 to 0.875 are taken.
        const float c = (1.0f - b / a) * 0.5f;
        r.left = c;
        r.right = 1.0f - c;
    }
    else if (b > a)
    {
        const float c = (1.0f - a / b) * 0.5f;
        r.top = c;
        r.bottom = 1.0f - c;
    }
    return r;
}

CaptureSize CaptureTargetSize(uint32_t sizeSelector)
{
    return sizeSelector == FrameCaptureRequest::kSmallCapture ? CaptureSize{640, 360}
                                                              : CaptureSize{1280, 720};
}

uint32_t CaptureBufferBytes(const CaptureSize& size)
{
    // 1280 x 720 needs 3,686,528 bytes, 640 x 360 needs 921,728.
    return size.width * size.height * 4 + 128;
}

void FrameCaptureState::TakeOver(const FrameCaptureRequest& incoming)
{
    if (pending != 0)
    {
        WriteResult(incoming.result, FrameRequestResult::kFailed, 0xFFFFFFFFu, 0xFFFFFFFFu);
        return;
    }
    // The result pointer is kept and written in a later step, so it must stay valid until the
    // request is answered.
    request = incoming;
    pending = 1;
    drawn = 0;
    drawnThisFrame = 0;
}

bool FrameCaptureState::RedirectsOutput() const
{
    return pending != 0 && drawn == 0 && request.descriptorFlag == 0;
}

void FrameCaptureState::Draw(uint32_t sourceWidth, uint32_t sourceHeight, const CapturePasses& passes)
{
    if (pending == 0 || request.descriptorFlag != 0)
        return;
    // Drawn in an earlier frame: clearing the mark is what lets this frame's Complete read the
    // target back.
    if (drawn != 0)
    {
        drawnThisFrame = 0;
        return;
    }
    const CaptureSize target = CaptureTargetSize(request.sizeSelector);
    if (request.bufferSize < CaptureBufferBytes(target))
    {
        WriteResult(request.result, FrameRequestResult::kFailed, 0x800000u, 0);
        // Frees the slot, so the next TakeOver is accepted.
        pending = 0;
        return;
    }
    const CaptureRect source = CaptureSourceRect(sourceWidth, sourceHeight, target.width, target.height);
    if (passes.copyToTarget != nullptr)
        passes.copyToTarget(passes.context, target, source);
    if (passes.copyToOutput != nullptr)
        passes.copyToOutput(passes.context);
    drawn = 1;
    drawnThisFrame = 1;
}

void FrameCaptureState::Complete(const CapturePasses& passes)
{
    if (pending == 0)
        return;
    if (request.descriptorFlag != 0)
    {
        std::memcpy(descriptor, request.descriptor, sizeof descriptor);
        busy = 1;
        WriteResult(request.result, FrameRequestResult::kDone, 0, 0);
        pending = drawn = drawnThisFrame = 0;
        return;
    }
    // In the frame of the draw the mark is still 1 and nothing happens; the next frame's Draw
    // clears it and the read back follows.
    if (drawn == 0 || drawnThisFrame != 0)
        return;
    if (passes.readBack != nullptr)
        passes.readBack(passes.context, CaptureTargetSize(request.sizeSelector), request.buffer,
                        request.bufferSize);
    // Written after the read back, so the buffer is filled before the requester sees kDone.
    WriteResult(request.result, FrameRequestResult::kDone, 0, 0);
    pending = drawn = drawnThisFrame = 0;
}

void FrameCaptureState::EndFrame()
{
    if (keepBusy == 0)
        busy = 0;
}
