#pragma once
// The night sky's fixed stars: 4428 points read from the star data file straight into a static
// vertex buffer, drawn at the far plane in seven sky patches, each star twinkling with its own
// phase. Render thread only.
#include <cstdint>

#include "core/filesystem/request.h"
#include "core/math/vector.h"
#include "core/memory/memory_requirements.h"
#include "render/device/shader_program.h"

class CoreAllocator;
struct VertexBuffer;
struct VertexDescriptor;

// One sky patch: a star at (x, y) lies at o + x a + y b; its records are first .. first + count.
struct StarPatch
{
    KoMathVPU::Vector4 a;
    KoMathVPU::Vector4 b;
    KoMathVPU::Vector4 o;
    uint32_t first;
    uint32_t count;
};

class StarField
{
public:
    static constexpr uint32_t kStars = 4428;
    static constexpr uint32_t kRecordBytes = 12;
    static constexpr uint32_t kFileBytes = kStars * kRecordBytes; // 53136
    static constexpr uint32_t kPatches = 7;
    static constexpr const char* kFileName = "ENVIRONMENTSETTINGS/STARDATA.DAT";
    static const StarPatch kPatchTable[kPatches];

    enum LoadState : uint8_t
    {
        kCreated = 0,
        kOpening = 1,
        kReading = 2,
        kReady = 3,
    };

    // The programs (the pixel program's variant from the depth-texture format), their four
    // constants, the one-element descriptor and the static buffer; load state 0. False, with
    // nothing kept, when any of them cannot be made.
    bool Initialise(CoreAllocator* allocator);
    void Release();
    // One loading step: open, read the whole file into the locked buffer, close. True once the
    // close has completed; a pending step answers false and is tried again. An error or a short
    // file sticks: false from then on, and Failed() tells it from a pending step.
    bool Load();
    // A star field that was never made counts as failed too: there is nothing to wait for.
    bool Failed() const { return m_failed != 0 || m_buffer == nullptr; }
    // The per-frame poll: always ready.
    bool Poll() const { return true; }
    LoadState State() const { return m_state; }
    const VertexBuffer* Buffer() const { return m_buffer; }
    // All stars through the sky's view-projection with intensity s and brightness k; nothing
    // before the stars are in. Each draw steps the twinkle once.
    void Draw(const KoMathVPU::Matrix44& viewProjection, float intensity, float brightness);

    const KoMathVPU::Vector4& TwinklePhases() const { return m_phases; }
    static constexpr KoMathVPU::Vector4 kFirstPhases = {0.1f, 0.2f, 0.3f, 0.4f};
    static constexpr KoMathVPU::Vector4 kTwinkleRates = {0.02f, 0.022f, 0.025f, 0.029f};

    // The patch's rows a V, b V and o V + V3, each row's depth replaced by its w.
    static KoMathVPU::Matrix44 PatchMatrix(const StarPatch& patch, const KoMathVPU::Matrix44& viewProjection);
    // What the programs compute for one star of brightness z at (x, y): the star value passed
    // on, and the colour it is drawn with.
    static float StarValue(float x, float y, float z, const KoMathVPU::Vector4& phases, float intensity);
    static float StarColour(float value, float brightness);

    // What the sky last asked of the stars (drawn or not): the count, the matrix and intensity.
    uint32_t requests = 0;
    KoMathVPU::Matrix44 lastViewProjection{};
    float lastIntensity = 0.0f;

private:
    void Fail();

    CoreAllocator* m_allocator = nullptr;
    ShaderProgram* m_vertex = nullptr;
    ShaderProgram* m_pixel = nullptr;
    ko::core::MemoryBlocks m_programBlocks[2] = {};
    ShaderConstantLocation m_worldViewProjection{};
    ShaderConstantLocation m_twinkle{};
    ShaderConstantLocation m_intensity{};
    ShaderConstantLocation m_params{};
    VertexDescriptor* m_descriptor = nullptr;
    ko::core::MemoryBlocks m_descriptorBlocks{};
    VertexBuffer* m_buffer = nullptr;
    ko::core::MemoryBlocks m_bufferBlocks{};
    ko::core::filesystem::Request m_request;
    ko::core::filesystem::FileHandle* m_file = nullptr;
    uint8_t m_locked = 0;
    LoadState m_state = kCreated;
    uint8_t m_failed = 0;
    KoMathVPU::Vector4 m_phases = kFirstPhases;
};
