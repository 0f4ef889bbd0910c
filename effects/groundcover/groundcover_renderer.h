#pragma once
#include <cstdint>
#include <string>

#include "core/jobs/job_manager.h"
#include "core/math/vector.h"
#include "effects/groundcover/groundcover_culler.h"
#include "render/resources/immediate_primitive_builder.h"

struct RenderView;
struct ShaderConstantSet;

// The graphics module's groundcover: two pairs of geometry buffers used in turn, the "Groundcover"
// job launched while the frame collates, and the job's batches drawn into the G-buffer view slots
// once the job is done.

struct GroundcoverDrawRecord
{
    RenderPrimitive* primitive;
    const Material* material;
    const GroundcoverMaterialRecord* materialRecord;
    uint8_t sizeShift;
    uint8_t technique;
    int8_t viewSlot;
};

// By view slot (signed), material, material record, technique and size shift, ascending.
bool CompareGroundcoverDrawRecords(const GroundcoverDrawRecord& a, const GroundcoverDrawRecord& b);

// What the groundcover has drawn since the program started, for the end-of-run report.
struct GroundcoverRunTotals
{
    uint64_t frames = 0; // frames whose batches were drawn
    uint64_t batches = 0;
    uint64_t quads = 0;
};
const GroundcoverRunTotals& GetGroundcoverRunTotals();
// "groundcover: 5 frames, 12 batches, 340 quads".
std::string DescribeGroundcoverRunTotals(const GroundcoverRunTotals& totals);

class GroundcoverRenderer
{
public:
    static constexpr uint32_t kPairs = 2;
    static constexpr uint32_t kVertexBytes = 3536384; // 221,024 units of 16 bytes
    static constexpr uint32_t kIndexBytes = 1536;     // 768 indexes: 128 quads
    static constexpr uint32_t kLockedBytes = 3536256; // the span locked each frame
    static constexpr uint32_t kLockAlignment = 128;
    static constexpr uint32_t kVertexUnits = 221024;
    static constexpr uint32_t kVertexStride = 44;
    static constexpr uint32_t kCommandBytes = 45056;
    static constexpr uint32_t kMaxDrawRecords = 256;
    static constexpr uint8_t kNoShift = 255;

    // False when either pair or the builder's command space cannot be had (what was made stays,
    // and Shutdown gives it back).
    bool Init(IAllocator* allocator);
    // From the collation. No job when the list is empty or the frame's vertex span cannot be
    // locked (the frame then draws no groundcover).
    void LaunchJob(const GroundcoverCollectionList& collections, const KoMathVPU::Matrix44& viewProjection,
                   const KoMathVPU::Vector4& cameraPosition, const KoMathVPU::Vector4& cameraForward,
                   const KoMathVPU::Vector4 planes[4]);
    // After the G-buffer pass: waits for the job and submits its batches into the view, whose
    // builder is this renderer's and whose constant table is `constants`'.
    void Draw(const GroundcoverCollectionList& collections, RenderView& view, ShaderConstantSet& constants,
              const KoMathVPU::Matrix44& viewProjection, const KoMathVPU::Matrix44& modifiedViewProjection,
              const KoMathVPU::Vector4& viewPosition);
    void SubmitBatches(RenderView& view, ShaderConstantSet& constants);
    // False (the record dropped) when 256 are held.
    bool AddDrawRecord(const GroundcoverDrawRecord& record);
    void BeginFrame() {}
    void EndFrame();
    void ReleaseDeviceBuffers();
    // False when a pair cannot be made again (that pair stays absent and its frames draw nothing).
    bool RestoreDeviceBuffers();
    void Shutdown();

    ImmediatePrimitiveBuilder& Builder() { return m_builder; }
    GeometryBuffers* Pair(uint32_t i) const { return m_pairs[i]; }
    uint32_t CurrentPair() const { return m_current; }
    const GroundcoverJobParameters& JobParameters() const { return m_parameters; }
    const GroundcoverJobOutput& JobOutput() const { return m_output; }
    uint32_t DrawRecordCount() const { return m_drawRecordCount; }
    const GroundcoverDrawRecord& DrawRecordAt(uint32_t i) const { return m_drawRecords[i]; }
    // Vertex bytes the last ended frame used and their share of a pair.
    uint32_t UsedVertexBytes() const { return m_usedBytes; }
    float UsedVertexShare() const { return m_usedShare; }

    // The job manager the job goes to; null: the program's main one.
    Ot::Jobs::JobManager* jobs = nullptr;

private:
    bool CreatePair(uint32_t i);
    bool WriteIndexPattern(GeometryBuffers* pair);

    GroundcoverDrawRecord m_drawRecords[kMaxDrawRecords] = {};
    uint32_t m_drawRecordCount = 0;
    uint32_t m_current = 0;
    Ot::Jobs::JobHandle m_job;
    GroundcoverJobParameters m_parameters;
    GroundcoverJobOutput m_output;
    GroundcoverVertexWriter m_writers[kPairs];
    uint32_t m_counters[kPairs] = {};
    GeometryBuffers* m_pairs[kPairs] = {};
    ImmediatePrimitiveBuilder m_builder;
    IAllocator* m_allocator = nullptr;
    // Set by a launch that locked the frame's span and queued the job; Draw owes it an unlock.
    bool m_launched = false;
    bool m_builderReady = false;
    uint32_t m_usedBytes = 0;
    float m_usedShare = 0.0f;
};
