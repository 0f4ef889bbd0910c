#pragma once
#include <cstdint>

struct ImageRequest;
struct KoRaster;
struct LockedLevel;
struct PhotoRequest;
struct RenderTargetSet;

// The frame's capture bytes the frame render sets.
struct PhotoCaptureState
{
    uint8_t requested = 0;
    uint8_t rendered = 0;
    uint8_t deferred = 0;
};

constexpr uint32_t kPhotoAlignment = 64;

// Rows of the image into the locked texture level, clipped to the texture: min(height, texture
// height) rows of min(width, texture width) four-byte pixels; the destination steps by its pitch
// rounded down to four bytes, the source by (source pitch / bytes per pixel) x 4.
void CopyImagePixels(const LockedLevel& lock, const uint8_t* source, uint32_t bytesPerPixel, uint32_t width,
                     uint32_t height, uint32_t sourcePitch);

// The upload of an image request into its texture: status 3 when copied, 4 when the texture
// cannot be locked.
void UploadImageRequest(const ImageRequest& request);

// The capture target's pixels, copied through its system-memory surface, into the requester's
// buffer from its next 64-byte boundary, as RGBA (source bytes 2, 1, 0, 3) or RGB; status 3. A
// buffer too small for the picture past that boundary, or a target that cannot be copied or read,
// answers status 4 and nothing is written.
void ReadBackPhotoRequest(const PhotoRequest& request, RenderTargetSet* target);
