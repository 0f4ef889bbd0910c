// The irradiance cube: the sky's lighting evaluated towards every texel of six small faces, on
// a job while the graphics module collates the frame.
#include <cassert>
#include <cmath>
#include <cstring>

#include "core/jobs/global_job_managers.h"
#include "core/jobs/job_declaration.h"
#include "core/jobs/job_scratch_buffers.h"
#include "effects/environment/environment.h"

using KoMathVPU::Vector4;

namespace
{
constexpr uint32_t kCubeFaces = 6;
constexpr uint32_t kFaceLockWrite = 2;
// The index encodes the signs: 4 makes x negative, 2 makes y negative and 1 makes z negative.
// Corner 5 is 4 + 1, so (-1, +1, -1).
constexpr float kCubeCorners[8][3] = {{+1, +1, +1}, {+1, +1, -1}, {+1, -1, +1}, {+1, -1, -1},
                                      {-1, +1, +1}, {-1, +1, -1}, {-1, -1, +1}, {-1, -1, -1}};
// Per face, the corners at the bottom left, bottom right, top left and top right.
constexpr uint8_t kFaceCorners[kCubeFaces][4] = {{2, 3, 0, 1}, {7, 6, 5, 4}, {4, 0, 5, 1},
                                                 {7, 3, 6, 2}, {6, 2, 4, 0}, {3, 7, 1, 5}};

float Lerp(float a, float b, float t)
{
    return a + (b - a) * t;
}

// Stores the square root of a quarter of the irradiance, which gives dark values more steps. An
// irradiance of 1 becomes 127.5, and 4 or more saturates at 255.
float Channel(float irradiance)
{
    // A lighting that is not a number lights nothing.
    float q = 0.25f * irradiance;
    // The negated test also catches a value that is not a number, since every comparison with one
    // is false. Written as q <= 0 it would pass through to the byte conversion.
    q = !(q > 0.0f) ? 0.0f : (q > 1.0f ? 1.0f : q);
    return 255.0f * std::sqrt(q);
}

// Unlocks the first count faces only, so a launch that fails partway can release just what it
// holds.
void UnlockFaces(KoRaster* cube, ImageBasedLightingBlock& block, uint32_t count)
{
    for (uint32_t f = 0; f < count; ++f)
        cube->Unlock(block.faceLocks[f]);
}

void FillFromBlock(const ImageBasedLightingBlock& block)
{
    if (block.jobMode == 0)
        RenderIrradianceCube(block.faceData, block.facePitch, block.faceWidth, block.faceHeight, block.skyLighting);
}
} // namespace

// Pitch is in bytes and must cover at least four per texel of width. A null face is skipped and
// the others are still drawn.
void RenderIrradianceCube(uint8_t* const faces[6], uint32_t pitch, uint32_t width, uint32_t height,
                          const DynamicLightingSetup& lighting)
{
    assert(width <= kIrradianceFaceMax && height <= kIrradianceFaceMax);
    // Repeats the assert for builds that drop it, because the fixed rows array would overflow with
    // a larger face.
    if (width > kIrradianceFaceMax || height > kIrradianceFaceMax)
        return;
    Vector4 rows[kIrradianceFaceMax][kIrradianceFaceMax];
    for (uint32_t f = 0; f < kCubeFaces; ++f)
    {
        if (faces[f] == nullptr)
            continue;
        // All four corners of a face share one coordinate: face 0 uses 2, 3, 0 and 1, all with x
        // at +1. The six faces run +x, -x, +y, -y, +z, -z.
        const float* p = kCubeCorners[kFaceCorners[f][0]];
        const float* q = kCubeCorners[kFaceCorners[f][1]];
        const float* r = kCubeCorners[kFaceCorners[f][2]];
        const float* s = kCubeCorners[kFaceCorners[f][3]];
        for (uint32_t j = 0; j < height; ++j)
        {
            // Samples at texel centres, with row 0 nearest the top edge: for a height of 4, t is
            // 0.125, 0.375, 0.625 and 0.875.
            const float t = (float(j) + 0.5f) / float(height);
            for (uint32_t i = 0; i < width; ++i)
            {
                const float u = (float(i) + 0.5f) / float(width);
                float v[3];
                for (uint32_t a = 0; a < 3; ++a)
                {
                    const float top = Lerp(r[a], s[a], u);
                    const float bottom = Lerp(p[a], q[a], u);
                    v[a] = Lerp(top, bottom, t);
                }
                const float length2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
                // The point lies on the cube's surface, so one coordinate is 1 or -1 and the
                // squared length is between 1 and 3. The reciprocal root never meets zero.
                const float k = _mm_cvtss_f32(KoMathVPU::ReciprocalSqrtRefinedOnce(_mm_set1_ps(length2)));
                const Vector4 e = lighting.EvaluateIrradiance(Vector4{v[0] * k, v[1] * k, v[2] * k, 0.0f});
                rows[j][i] = Vector4{Channel(e.x), Channel(e.y), Channel(e.z), 0.0f};
            }
        }
        for (uint32_t j = 0; j < height; ++j)
        {
            // Each row starts from the pitch, as a locked row may be longer than its texels.
            uint8_t* texel = faces[f] + size_t(j) * pitch;
            for (uint32_t i = 0; i < width; ++i, texel += 4)
            {
                // Bytes go out as blue, green, red, alpha. The conversion drops the fraction, so
                // 127.5 is stored as 127; Channel has already kept the value within a byte.
                texel[0] = uint8_t(rows[j][i].z);
                texel[1] = uint8_t(rows[j][i].y);
                texel[2] = uint8_t(rows[j][i].x);
                texel[3] = 255;
            }
        }
    }
}

void ImageBasedLightingJob(uintptr_t, uintptr_t block, uintptr_t, uintptr_t)
{
    if (block == 0)
        return;
    void* scratch = AcquireJobScratchBufferWaiting();
    FillFromBlock(*reinterpret_cast<const ImageBasedLightingBlock*>(block));
    if (scratch != nullptr)
        ReleaseJobScratchBuffer(scratch);
}

// Locks all six faces, fills them on a job or in place, and leaves them locked.
// FinishImageBasedLighting has to follow with the same cube to release them.
void Environment::LaunchImageBasedLighting(KoRaster* cube)
{
    ImageBasedLightingBlock& b = imageBasedLighting;
    if (b.launched != 0 || cube == nullptr)
        return;
    for (uint32_t f = 0; f < kCubeFaces; ++f)
    {
        b.faceLocks[f] = LockedLevel{};
        if (!cube->Lock(kFaceLockWrite, 0, f, &b.faceLocks[f]) || b.faceLocks[f].data == nullptr)
        {
            // A face that cannot be written leaves the cube as it was.
            UnlockFaces(cube, b, f);
            return;
        }
        b.faceData[f] = b.faceLocks[f].data;
    }
    // The job reads this copy, so the environment can change its own sky lighting while the job
    // runs.
    b.skyLighting = skyLighting;
    // Face 0's pitch and size are used for all six faces.
    b.facePitch = b.faceLocks[0].rowPitch;
    b.faceWidth = b.faceLocks[0].width;
    b.faceHeight = b.faceLocks[0].height;
    b.jobMode = 0;
    // Tested before launched is set, so a refused cube is unlocked here and not a second time by
    // FinishImageBasedLighting.
    if (b.faceWidth > kIrradianceFaceMax || b.faceHeight > kIrradianceFaceMax)
    {
        UnlockFaces(cube, b, kCubeFaces);
        return;
    }
    b.launched = 1;
    b.jobHandle = Ot::Jobs::JobHandle{};
    if (b.runAsJob != 0)
    {
        Ot::Jobs::JobDeclaration declaration(&ImageBasedLightingJob);
        declaration.SetName(kImageBasedLightingJobName);
        Ot::Jobs::JobManager& manager = jobs != nullptr ? *jobs : Ot::Jobs::GetMainJobManager();
        // The job gets the address of a member, so this environment must stay alive and in place
        // until the job has been waited for.
        manager.AddJob(b.jobHandle, declaration, 0, reinterpret_cast<uintptr_t>(&b), sizeof b, 0);
        // A manager without workers makes no job: the cube is filled here instead.
        if (b.jobHandle.IsValid())
            return;
    }
    FillFromBlock(b);
}

void Environment::FinishImageBasedLighting(KoRaster* cube)
{
    ImageBasedLightingBlock& b = imageBasedLighting;
    if (b.launched == 0)
        return;
    b.launched = 0;
    // The wait has to come before the unlock, because the job writes through the locked face
    // pointers.
    if (b.runAsJob != 0)
        b.jobHandle.Wait();
    b.jobHandle = Ot::Jobs::JobHandle{};
    if (cube != nullptr)
        UnlockFaces(cube, b, kCubeFaces);
}
