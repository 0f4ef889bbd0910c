/*
 * Puts a frame's view settings to their start values and keeps copies of the optional capture and
 * raster requests. Initialise empties both records through their setters, so presence is decided
 * in one place.
 */
#include "graphics/frame_view_block.h"

#include <cstring>

void FrameViewBlock::Initialise()
{
    const uint32_t startWords[5] = {0, 50, 50, 0, 0};
    std::memcpy(words, startWords, sizeof(words));
    renderSteps = 1;
    exposure = 1.0f;
    deviceUsable = 1;
    sceneView = 1;
    loading = 0;
    gamePostFx = 0;
    cameraViewValue = 0.0f;
    vector[0] = vector[1] = vector[2] = 0.0f;
    vector[3] = 1.0f;
    renderInterface.Construct();
    SetCaptureRecord(nullptr);
    SetRasterRecord(nullptr);
    for (Pair& pair : pairs)
        pair = {0, 0};
    worldDraw = 1;
    mainPathDisable = 0;
    for (uint8_t& face : faceUpdate)
        face = 0;
    colourOffsets[0] = colourOffsets[1] = 0;
    stillImage = StillImageReference{};
    timeStep = 0.0f;
    groundcover = 0;
    for (float& v : foggedAmbient)
        v = 0.0f;
    cascadeValue = 0;
    photoRequest = nullptr;
    imageRequest = nullptr;
}

void FrameViewBlock::SetCaptureRecord(const FrameCaptureRequest* source)
{
    // A null source leaves the old copy behind the cleared flag. The copy is shallow: its result
    // and buffer pointers still lead to the requester's memory.
    capturePresent = source != nullptr;
    if (source != nullptr)
        capture = *source;
}

void FrameViewBlock::SetRasterRecord(const RasterWriteRequest* source)
{
    rasterPresent = source != nullptr;
    if (source != nullptr)
        rasterWrite = *source;
}
