#pragma once
#include <cstdint>

struct KoRaster;

// The two requests other parts of the game hand the frame through the view settings: a block of
// 32-bit pixels to write into a texture, and a capture of the finished frame into a buffer.

// The requester's result record.
struct FrameRequestResult
{
    static constexpr uint32_t kDone = 3;
    static constexpr uint32_t kFailed = 4;

    uint32_t status;
    uint32_t word1;
    uint32_t word2;
    uint32_t word3;
};

struct RasterWriteRequest
{
    FrameRequestResult* result;
    KoRaster* raster;
    const void* pixels; // 32-bit pixels
    uint32_t pixelSize;
    uint32_t rowLength; // pixels
    uint32_t rowCount;
    uint32_t sourcePitch; // bytes
};

// In the order of the requester's 25 words; the pointer words are full width here.
struct FrameCaptureRequest
{
    static constexpr uint32_t kSmallCapture = 1; // 640 x 360; anything else is 1280 x 720
    static constexpr uint32_t kDescriptorBytes = 64;

    uint32_t word0;
    FrameRequestResult* result;
    uint32_t word2;
    uint32_t sizeSelector;
    void* buffer; // the read-back's destination
    uint32_t bufferSize;
    uint32_t word6;
    uint32_t word7;
    uint8_t descriptorFlag; // non-zero: copy the descriptor instead of pixels
    uint8_t descriptor[kDescriptorBytes];
    uint32_t remaining[7];
};
