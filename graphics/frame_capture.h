#pragma once
#include <cstdint>

#include "graphics/frame_requests.h"

// The frame's side of the raster write and screen capture requests: served at the start of the
// frame, a pixel capture drawn near its end and read back in a later frame.

// Locks level 0 of the request's raster and copies the rows, each cut to the raster's width and
// the rows to its height; status 3. Status 4 (nothing written) when the lock fails, the pixel
// size is 0 or the source pitch is shorter than a row.
void ServeRasterWrite(const RasterWriteRequest& request);

// The part of the capture source a capture target takes: fractions of its width and height.
struct CaptureRect
{
    float left, top, right, bottom;
};
// Crops the wider of the two aspects evenly on both sides.
CaptureRect CaptureSourceRect(uint32_t sourceWidth, uint32_t sourceHeight, uint32_t targetWidth,
                              uint32_t targetHeight);

struct CaptureSize
{
    uint32_t width, height;
};
CaptureSize CaptureTargetSize(uint32_t sizeSelector);
// width x height x 4 plus 128 bytes of room for the reader's header.
uint32_t CaptureBufferBytes(const CaptureSize& size);

// What the capture steps ask of the neighbour passes.
struct CapturePasses
{
    void* context = nullptr;
    // Copies the source rectangle of the capture source into the capture target of that size.
    void (*copyToTarget)(void* context, const CaptureSize& target, const CaptureRect& source) = nullptr;
    // Copies the whole capture source into the normal output, so the frame shows as usual.
    void (*copyToOutput)(void* context) = nullptr;
    // Reads the capture target back into the request's buffer.
    void (*readBack)(void* context, const CaptureSize& target, void* buffer, uint32_t bufferSize) = nullptr;
};

struct FrameCaptureState
{
    FrameCaptureRequest request{};
    uint8_t pending = 0;
    uint8_t drawn = 0;
    uint8_t drawnThisFrame = 0;
    // The renderer's capture record: busy while a descriptor was taken this frame.
    uint8_t busy = 0;
    uint8_t keepBusy = 0;
    uint8_t descriptor[FrameCaptureRequest::kDescriptorBytes] = {};

    // Frame start: takes the request over unless one is pending; a second one gets status 4 with
    // words 2 and 3 all ones and the pending one is left as it is.
    void TakeOver(const FrameCaptureRequest& incoming);
    // While a pixel capture waits to be drawn, the frame's output is the capture source.
    bool RedirectsOutput() const;
    // Near the frame's end: draws a pending pixel capture into its target (status 4 and dropped
    // when the buffer is too small), or clears the drawn-this-frame mark of one drawn before.
    void Draw(uint32_t sourceWidth, uint32_t sourceHeight, const CapturePasses& passes);
    // After the present: a descriptor capture is done at once; a pixel capture drawn in an
    // earlier frame is read back and done.
    void Complete(const CapturePasses& passes);
    // The frame's end clears the busy flag unless the record's second flag keeps it.
    void EndFrame();
};
