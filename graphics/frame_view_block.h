#pragma once
#include <cstdint>

#include "graphics/frame_requests.h"
#include "graphics/post_fx_inputs.h"
#include "graphics/render_interface_module.h"

// The view and render settings of one frame, held in the application object and handed to the
// graphics and render-interface modules. The runner writes the render steps, the camera's view
// value and the three flags every frame; the graphics module fills and reads the two optional
// records.
struct ImageRequest;
struct PhotoRequest;

struct FrameViewBlock
{
    static constexpr uint32_t kPairs = 64;

    struct Pair
    {
        uint32_t first;
        uint32_t second;
    };

    // Every field back to its start value.
    void Initialise();

    // A null source clears the record's present flag; a record whose flag is clear reads null.
    void SetCaptureRecord(const FrameCaptureRequest* request);
    const FrameCaptureRequest* GetCaptureRecord() const { return capturePresent ? &capture : nullptr; }
    void SetRasterRecord(const RasterWriteRequest* request);
    const RasterWriteRequest* GetRasterRecord() const { return rasterPresent ? &rasterWrite : nullptr; }

    uint32_t words[5] = {};
    uint32_t renderSteps = 0;
    float exposure = 0.0f;
    uint8_t deviceUsable = 0;
    uint8_t sceneView = 0;
    uint8_t loading = 0;
    uint8_t gamePostFx = 0;
    float cameraViewValue = 0.0f;
    alignas(16) float vector[4] = {};
    RenderInterfaceFrame renderInterface;
    uint8_t capturePresent = 0;
    FrameCaptureRequest capture{};
    uint8_t rasterPresent = 0;
    RasterWriteRequest rasterWrite{};
    Pair pairs[kPairs] = {};
    // 0: nothing of the world is drawn this frame.
    uint8_t worldDraw = 1;
    // Set: the frame serves its requests and presents, nothing more.
    uint8_t mainPathDisable = 0;
    // One byte per environment cube face to redraw this frame.
    uint8_t faceUpdate[6] = {};
    // Hundredths, added to the colour-cube inputs.
    int32_t colourOffsets[2] = {};
    // The image the post-processing shows while the scene view is off.
    StillImageReference stillImage;
    float timeStep = 0.0f;
    // Groundcover is drawn this frame (the scene view byte is the main-view flag).
    uint8_t groundcover = 0;
    // The collation's fogged ambient of the main view (zero without it).
    alignas(16) float foggedAmbient[4] = {};
    // The graphics value the collation leaves while it collates the shadow cascades.
    uint32_t cascadeValue = 0;
    // The frame's photo and image requests as the collation hands them over (null: none); the
    // graphics module keeps the records they point at until the frame is drawn.
    void SetPhotoRequest(const PhotoRequest* request) { photoRequest = request; }
    void SetImageRequest(const ImageRequest* request) { imageRequest = request; }
    const PhotoRequest* GetPhotoRequest() const { return photoRequest; }
    const ImageRequest* GetImageRequest() const { return imageRequest; }
    const PhotoRequest* photoRequest = nullptr;
    const ImageRequest* imageRequest = nullptr;
};
