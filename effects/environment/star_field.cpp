/*
 * Brings a fixed set of star points from a file into a static vertex buffer and draws them as
 * seven point lists with a twinkling shader pair. Initialise makes the device objects, then Load
 * is polled and moves one step at a time through open, read and close, with one request object
 * carrying the result of each step to the next call. Draw does nothing until the state reaches
 * kReady. Load, Fail and Release share the file handle and the lock flag, which say what still has
 * to be given back. StarValue and StarColour repeat the shader arithmetic on the CPU, and Draw
 * does not call them.
 */
#include "effects/environment/star_field.h"

#include <cmath>

#include "core/filesystem/manager.h"
#include "core/memory/allocator.h"
#include "core/threads/deadline.h"
#include "effects/postfx/post_fx_pass_support.h"
#include "render/device/capabilities.h"
#include "render/device/device.h"
#include "render/device/device_constants.h"
#include "render/device/device_state.h"
#include "render/device/embedded_programs.h"
#include "render/device/graphics_state_cache.h"
#include "render/device/primitive_types.h"
#include "render/device/vertex_descriptor.h"
#include "render/text/shader_sets.h"

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;
namespace fs = ko::core::filesystem;

// The record ranges must stay contiguous and cover the buffer: each first is the previous first
// plus its count, as in 842 + 759 = 1601, and the last ends at 3978 + 450 = 4428, which is kStars.
const StarPatch StarField::kPatchTable[kPatches] = {
    {{0.667376f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -0.723033f, 0.0f}, {-0.000367f, 1.0f, -0.017163f, 0.0f}, 0, 842},
    {{0.0f, 0.0f, -0.594323f, 0.0f}, {0.205941f, -0.497184f, 0.0f, 0.0f}, {0.874973f, 0.500754f, -0.009043f, 0.0f}, 842,
     759},
    {{0.496362f, 0.0f, -0.286575f, 0.0f}, {0.102907f, -0.496879f, 0.17824f, 0.0f}, {0.441782f, 0.49754f, 0.756806f, 0.0f},
     1601, 576},
    {{0.506287f, 0.0f, 0.292305f, 0.0f}, {-0.103364f, -0.499084f, 0.179031f, 0.0f}, {-0.431137f, 0.50086f, 0.761364f, 0.0f},
     2177, 636},
    {{0.0f, 0.0f, 0.605724f, 0.0f}, {-0.20589f, -0.497063f, 0.0f, 0.0f}, {-0.875983f, 0.498316f, 0.008236f, 0.0f}, 2813,
     711},
    {{-0.494591f, 0.0f, 0.285552f, 0.0f}, {-0.102179f, -0.493363f, -0.176979f, 0.0f},
     {-0.42379f, 0.500627f, -0.765717f, 0.0f}, 3524, 454},
    {{-0.52628f, 0.0f, -0.303848f, 0.0f}, {0.103329f, -0.498914f, -0.17897f, 0.0f}, {0.430146f, 0.500342f, -0.762184f, 0.0f},
     3978, 450},
};

namespace
{
constexpr const char* kStarTag = "StarField";
constexpr uint32_t kStarDeclFloat3 = 2;
constexpr uint8_t kStarSemanticPosition = 1;

// Clip position = row0 x + row1 y + row3; t = frac(x p0 + y p1 + z p2 + p3), w = min(t, 1 - t),
// value = (0.6 + 2 x 0.4 x w)(z + s - 1), from gIntensityParams = (s - 1, 0.4, 0.6, 0).
const char kStarVertexSource[] = "vs_3_0\n"
                                 ".constant gWorldViewProjection float4 c0 4\n"
                                 ".constant gTwinkleVector float4 c4 1\n"
                                 ".constant gIntensityParams float4 c5 1\n"
                                 "def c6, 1, 2, 0, 0\n"
                                 "dcl_position v0\n"
                                 "dcl_position o0\n"
                                 "dcl_texcoord o1.x\n"
                                 "mul r0, c0, v0.x\n"
                                 "mad r0, c1, v0.y, r0\n"
                                 "add o0, r0, c3\n"
                                 "dp3 r1.x, v0, c4\n"
                                 "add r1.x, r1.x, c4.w\n"
                                 "frc r1.x, r1.x\n"
                                 "add r1.y, c6.x, -r1.x\n"
                                 "min r1.x, r1.x, r1.y\n"
                                 "mul r1.x, r1.x, c5.y\n"
                                 "mad r1.x, r1.x, c6.y, c5.z\n"
                                 "add r1.y, v0.z, c5.x\n"
                                 "mul o1.x, r1.x, r1.y\n";

// colour = gParams.x max(value, 0)^2 (gParams.y is the exponent, 2), alpha 1.
const char kStarPixelSource[] = "ps_3_0\n"
                                ".constant gParams float4 c0 1\n"
                                "def c1, 0, 1, 0, 0\n"
                                "dcl_texcoord v0.x\n"
                                "max r0.x, v0.x, c1.x\n"
                                "mul r0.x, r0.x, r0.x\n"
                                "mul oC0.xyz, r0.x, c0.x\n"
                                "mov oC0.w, c1.y\n";

// Clears the location first, so a failed lookup cannot leave one from an earlier Initialise
// behind.
bool FindStarConstant(const ShaderProgram* program, const char* name, ShaderConstantLocation& out)
{
    out = {};
    return program->FindConstant(name, &out);
}

// Transforms d as a direction, a row vector times the first three rows. d.w and the translation
// row are ignored, so PatchMatrix adds rows[3] itself where it is wanted.
Vector4 Scaled(const Matrix44& v, const Vector4& d)
{
    const Vector4* r = v.rows;
    return {d.x * r[0].x + d.y * r[1].x + d.z * r[2].x, d.x * r[0].y + d.y * r[1].y + d.z * r[2].y,
            d.x * r[0].z + d.y * r[1].z + d.z * r[2].z, d.x * r[0].w + d.y * r[1].w + d.z * r[2].w};
}
} // namespace

bool StarField::Initialise(CoreAllocator* allocator)
{
    Release();
    if (allocator == nullptr)
        return false;
    // Must be set before anything is made: Release returns at once while it is null, so the
    // failure path below would free nothing.
    m_allocator = allocator;
    const uint32_t variant = GetDepthTextureVariant() == 2 ? 2 : 1;
    m_vertex = CreateEmbeddedProgram(BuildEmbeddedProgram(kStarVertexSource, 0), false, allocator, &m_programBlocks[0],
                                     kStarTag);
    m_pixel = m_vertex != nullptr ? CreateEmbeddedProgram(BuildEmbeddedProgram(kStarPixelSource, variant), true,
                                                          allocator, &m_programBlocks[1], kStarTag)
                                  : nullptr;
    // The order matters: FindStarConstant dereferences its program, so both null tests have to
    // come first.
    bool ok = m_vertex != nullptr && m_pixel != nullptr &&
              FindStarConstant(m_vertex, "gWorldViewProjection", m_worldViewProjection) &&
              FindStarConstant(m_vertex, "gTwinkleVector", m_twinkle) &&
              FindStarConstant(m_vertex, "gIntensityParams", m_intensity) &&
              FindStarConstant(m_pixel, "gParams", m_params);
    if (ok)
    {
        // One float3 carries a whole 12-byte record. Its z is the star's brightness, not a depth,
        // and the vertex program uses it that way.
        const VertexElement position = {0, 0, 0, kStarDeclFloat3, 0, 255, 255, kStarSemanticPosition, 0};
        m_descriptor = CreateVertexLayout(allocator, &position, 1, m_descriptorBlocks, kStarTag);
        ok = m_descriptor != nullptr;
    }
    if (ok)
    {
        ko::core::MemoryRequirements requirements;
        VertexBuffer::GetResourceDescriptor(&requirements);
        allocator->AllocateBlocks(&m_bufferBlocks, &requirements, kStarTag);
        void* memory = m_bufferBlocks.blocks[ko::core::MemoryKindMain];
        m_buffer = memory != nullptr ? VertexBuffer::Create(memory, VertexBufferDescription{0, kFileBytes}) : nullptr;
        ok = m_buffer != nullptr && m_buffer->buffer;
    }
    if (!ok)
    {
        Release();
        return false;
    }
    m_state = kCreated;
    m_failed = 0;
    return true;
}

void StarField::Release()
{
    if (m_allocator == nullptr)
        return;
    // A load in flight finishes before its buffer and file go.
    if (m_request.GetResult() == fs::RequestPending)
        fs::Request::Wait(&m_request, WaitForever);
    // Comes after the wait above because a read in flight writes into the locked memory.
    if (m_locked != 0 && m_buffer != nullptr && m_buffer->buffer)
        m_buffer->buffer->Unlock();
    m_locked = 0;
    if (m_file != nullptr)
    {
        // The close runs through m_request too, so it is waited for before the request is replaced
        // below.
        fs::Request::Close(&m_request, m_file, nullptr, nullptr, 0);
        fs::Request::Wait(&m_request, WaitForever);
        m_file = nullptr;
    }
    if (m_buffer != nullptr)
    {
        m_buffer->Release();
        m_allocator->FreeBlocks(m_bufferBlocks);
    }
    if (m_descriptor != nullptr)
    {
        VertexDescriptor::Release(m_descriptor);
        m_allocator->FreeBlocks(m_descriptorBlocks);
    }
    if (m_pixel != nullptr)
        ReleaseEmbeddedProgram(&m_pixel, m_allocator, &m_programBlocks[1]);
    if (m_vertex != nullptr)
        ReleaseEmbeddedProgram(&m_vertex, m_allocator, &m_programBlocks[0]);
    m_buffer = nullptr;
    m_descriptor = nullptr;
    m_bufferBlocks = {};
    m_descriptorBlocks = {};
    m_allocator = nullptr;
    m_state = kCreated;
    m_failed = 0;
    // Load takes the file from m_request.file, so a later load must start from a fresh request.
    // m_phases is not reset, and the twinkle carries on after another Initialise.
    m_request = fs::Request{};
}

// Makes the failure stick: Load answers false from its first test until Release or Initialise
// clears the flag. Load calls this before its first request or after the pending check, so no read
// is still writing when the buffer is unlocked. The programs and the buffer stay until Release.
void StarField::Fail()
{
    m_failed = 1;
    if (m_locked != 0)
        m_buffer->buffer->Unlock();
    m_locked = 0;
    // The file is given back at once; the state stays where it failed.
    if (m_file != nullptr)
    {
        fs::Request::Close(&m_request, m_file, nullptr, nullptr, 0);
        fs::Request::Wait(&m_request, WaitForever);
        m_file = nullptr;
    }
}

// Makes at most one transition per call, so success takes at least four calls: one asks for the
// open, one for the read, one for the close, and one sees the close done.
bool StarField::Load()
{
    if (m_failed != 0 || m_buffer == nullptr)
        return false;
    const int32_t result = m_request.GetResult();
    switch (m_state)
    {
    case kCreated:
        // The stars read through the game's file system when one runs; an open would otherwise
        // start one of its own that nothing shuts down.
        if (fs::Manager::Peek() == nullptr)
        {
            Fail();
            return false;
        }
        fs::Request::Open(&m_request, kFileName, fs::OpenExisting, nullptr, nullptr, 0);
        m_state = kOpening;
        return false;
    case kOpening:
    {
        if (result == fs::RequestPending)
            return false;
        m_file = result == fs::RequestDone ? m_request.file : nullptr;
        void* data = nullptr;
        if (m_file == nullptr)
        {
            Fail();
            return false;
        }
        if (m_buffer->buffer->Lock(0, 0, &data, 0) != kDeviceOk || data == nullptr)
        {
            Fail();
            return false;
        }
        // The lock outlives this call, since the read fills data later. The kReading step, Fail or
        // Release gives it back.
        m_locked = 1;
        fs::Request::Read(&m_request, m_file, data, 0, kFileBytes, nullptr, nullptr, 0);
        m_state = kReading;
        return false;
    }
    case kReading:
        if (result == fs::RequestPending)
            return false;
        if (result != fs::RequestDone || m_request.done != kFileBytes)
        {
            Fail();
            return false;
        }
        fs::Request::Close(&m_request, m_file, nullptr, nullptr, 0);
        // Cleared as soon as the close is asked for, so that neither Fail nor Release closes the
        // file a second time.
        m_file = nullptr;
        m_buffer->buffer->Unlock();
        m_locked = 0;
        // The buffer is complete and unlocked here, so Draw may use it from now on, although Load
        // answers true only after the close has finished.
        m_state = kReady;
        return false;
    case kReady:
        if (result == fs::RequestPending)
            return false;
        if (result != fs::RequestDone)
        {
            m_failed = 1;
            return false;
        }
        return true;
    }
    return false;
}

// Row 2 stays zero because the vertex program never reads it: z is brightness, and position comes
// from rows 0, 1 and 3. With z equal to w in those rows, each star has z / w = 1 whatever its x
// and y.
Matrix44 StarField::PatchMatrix(const StarPatch& patch, const Matrix44& v)
{
    Matrix44 m = {};
    m.rows[0] = Scaled(v, patch.a);
    m.rows[1] = Scaled(v, patch.b);
    const Vector4 o = Scaled(v, patch.o);
    m.rows[3] = {o.x + v.rows[3].x, o.y + v.rows[3].y, o.z + v.rows[3].z, o.w + v.rows[3].w};
    // On the far plane: every row's depth is its w.
    for (Vector4& r : m.rows)
        r.z = r.w;
    return m;
}

float StarField::StarValue(float x, float y, float z, const Vector4& p, float intensity)
{
    const float sum = x * p.x + y * p.y + z * p.z + p.w;
    // floor, unlike trunc, matches the shader's frc for negative sums: -0.25 gives 0.75.
    const float t = sum - std::floor(sum);
    // A triangle wave from 0 to 0.5 and back, which keeps the twinkle factor between 0.6 and 1.
    // With t = 0.7, w is 0.3 and the factor 0.84.
    const float w = std::fmin(t, 1.0f - t);
    return (0.6f + 2.0f * 0.4f * w) * (z + intensity - 1.0f);
}

float StarField::StarColour(float value, float brightness)
{
    // Clamped before squaring, or a negative value would come out as a positive colour.
    const float v = std::fmax(value, 0.0f);
    return 3.5f * brightness * v * v;
}

void StarField::Draw(const Matrix44& viewProjection, float intensity, float brightness)
{
    ++requests;
    lastViewProjection = viewProjection;
    lastIntensity = intensity;
    platform::GraphicsDevice* device = GetGraphicsDevice();
    if (m_state != kReady || device == nullptr)
        return;
    // The blend, depth and rasterizer blocks the caller chose are applied as it sets them.
    ResetTextureStages();
    SetVertexShaderCached(m_vertex);
    SetPixelShaderCached(m_pixel);
    SetVertexDescriptorCached(m_descriptor);
    SetStreamSourceDeferred(m_buffer, 0, 0);
    FlushStreamSources(0, 0);

    // Steps the four components through a pointer, which relies on x, y, z and w lying next to
    // each other.
    float* p = &m_phases.x;
    const float* r = &kTwinkleRates.x;
    for (int i = 0; i < 4; ++i)
    {
        // The step is per draw, not per second. From 0.1 the first phase goes to 0.116 and is
        // stored as 1.116, and the next draw gives 1.132; dropping the whole part and adding 1
        // keeps it in [1, 2).
        p[i] += 0.8f * r[i];
        p[i] = p[i] - std::trunc(p[i]) + 1.0f;
    }
    SetShaderConstantsOnDevice(&m_phases, m_twinkle);
    const Vector4 intensityParams = {intensity - 1.0f, 0.4f, 0.6f, 0.0f};
    SetShaderConstantsOnDevice(&intensityParams, m_intensity);
    // The pixel program squares by multiplying and never reads the 2, so changing it here does not
    // change the exponent.
    const Vector4 params = {3.5f * brightness, 2.0f, 0.0f, 0.0f};
    SetShaderConstantsOnDevice(&params, m_params);
    for (const StarPatch& patch : kPatchTable)
    {
        const Matrix44 m = PatchMatrix(patch, viewProjection);
        SetShaderConstantsOnDevice(&m, m_worldViewProjection);
        // A point list has one vertex per primitive, so the star count serves directly as the
        // primitive count.
        device->DrawPrimitive(kPointList, patch.first, patch.count);
    }
}
