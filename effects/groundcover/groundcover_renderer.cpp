/*
 * Draws the groundcover of a frame from quads that a culling job writes straight into locked
 * vertex memory. LaunchJob locks the current buffer pair and starts the job; Draw waits for it,
 * unlocks, turns the batches into primitives and submits them sorted; EndFrame finishes a job that
 * was not drawn and switches to the other pair. The m_launched flag ties these together: while it
 * is set, the job may still be using the parameters, the output and the locked span. Init comes
 * first, and device buffers can be released and restored in between.
 */
#include "effects/groundcover/groundcover_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/jobs/global_job_managers.h"
#include "core/threads/atomics.h"
#include "graphics/global_constant_ids.h"
#include "render/device/primitive_types.h"
#include "render/packets/draw_packets.h"
#include "render/packets/shader_constant_registry.h"
#include "world/groundcover_registry.h"

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace
{
constexpr uint32_t kTriangleListType = 4;
// A batch comes from a single patch, so a pattern for one patch's worth of quads serves them all.
constexpr uint32_t kPatternQuads = kGroundcoverPatchInstances;
constexpr uint32_t kTextureRegionBytes = sizeof(GroundcoverMaterialRecord::textureRegions);

GroundcoverRunTotals g_groundcoverTotals;

// The stride the material's vertex layout records: 0 when it has none.
uint32_t MaterialVertexStride(const Material* material)
{
    const Shader* shader = material != nullptr ? material->shader.Get() : nullptr;
    const VertexDescriptor* layout = shader != nullptr ? shader->immediateDescriptor.Get() : nullptr;
    return layout != nullptr && layout->elementCount != 0 ? layout->Elements()[0].stride : 0;
}
} // namespace

const GroundcoverRunTotals& GetGroundcoverRunTotals()
{
    // This refers to the live totals, which later frames go on raising; copy them to compare two
    // moments.
    return g_groundcoverTotals;
}

std::string DescribeGroundcoverRunTotals(const GroundcoverRunTotals& totals)
{
    char text[96];
    std::snprintf(text, sizeof text, "groundcover: %llu frames, %llu batches, %llu quads",
                  static_cast<unsigned long long>(totals.frames),
                  static_cast<unsigned long long>(totals.batches),
                  static_cast<unsigned long long>(totals.quads));
    return text;
}

// Sorting puts draws that share state side by side, so SubmitBatches uploads less: shifts 3, 0, 3
// under one record and technique become 0, 3, 3, two uploads instead of three. std::less is used
// because a plain < between pointers to unrelated objects has no specified result. The order of
// materials follows their addresses and may differ between runs.
bool CompareGroundcoverDrawRecords(const GroundcoverDrawRecord& a, const GroundcoverDrawRecord& b)
{
    if (a.viewSlot != b.viewSlot)
        return a.viewSlot < b.viewSlot;
    if (a.material != b.material)
        return std::less<const Material*>()(a.material, b.material);
    if (a.materialRecord != b.materialRecord)
        return std::less<const GroundcoverMaterialRecord*>()(a.materialRecord, b.materialRecord);
    if (a.technique != b.technique)
        return a.technique < b.technique;
    return a.sizeShift < b.sizeShift;
}

bool GroundcoverRenderer::CreatePair(uint32_t i)
{
    // The index pattern is written only here, so a pair made again after a device release gets it
    // back this way.
    m_pairs[i] = CreateGeometryBuffers(kVertexBytes, kIndexBytes, m_allocator);
    return m_pairs[i] != nullptr && WriteIndexPattern(m_pairs[i]);
}

// Quad q is the triangles (4q, 4q+1, 4q+2) and (4q+2, 4q+3, 4q); every batch draws from index 0.
bool GroundcoverRenderer::WriteIndexPattern(GeometryBuffers* pair)
{
    uint32_t first = 0;
    auto* indexes = static_cast<uint16_t*>(pair->LockIndexes(kPatternQuads * 6, &first));
    if (indexes == nullptr)
        return false;
    for (uint32_t q = 0; q < kPatternQuads; ++q)
    {
        // Quad 2, for example, gets 8, 9, 10 and 10, 11, 8.
        const uint16_t v = uint16_t(4 * q);
        const uint16_t quad[6] = {v, uint16_t(v + 1), uint16_t(v + 2), uint16_t(v + 2), uint16_t(v + 3), v};
        std::memcpy(indexes + 6 * q, quad, sizeof quad);
    }
    pair->UnlockIndexes();
    return true;
}

bool GroundcoverRenderer::Init(IAllocator* allocator)
{
    m_allocator = allocator;
    m_current = 0;
    bool ok = true;
    for (uint32_t i = 0; i < kPairs; ++i)
    {
        m_writers[i] = GroundcoverVertexWriter{nullptr, &m_counters[i], 0};
        AtomicExchange(&m_counters[i], 0u);
        // The call stands before `&& ok` so that the second pair is created even if the first one
        // failed. RestoreDeviceBuffers does the same.
        ok = CreatePair(i) && ok;
    }
    m_builderReady = m_builder.Initialize(kCommandBytes, 0, allocator);
    m_builder.SetGeometryBuffers(m_pairs[m_current]);
    m_launched = false;
    return ok && m_builderReady;
}

void GroundcoverRenderer::LaunchJob(const GroundcoverCollectionList& collections,
                                    const Matrix44& viewProjection, const Vector4& cameraPosition,
                                    const Vector4& cameraForward, const Vector4 planes[4])
{
    // Cleared first, so that each early return below leaves Draw and EndFrame with nothing to wait
    // for or unlock.
    m_launched = false;
    GeometryBuffers* pair = m_pairs[m_current];
    if (collections.GetCount() == 0 || pair == nullptr)
        return;
    pair->Reset();
    uint32_t size = 0, offset = 0;
    // Batch offsets count from this base, and Draw passes them on without adding `offset`. That
    // relies on the lock starting at the beginning of the buffer that was just reset.
    auto* base = static_cast<uint8_t*>(pair->LockVertices(kLockedBytes, &size, &offset, kLockAlignment));
    // Without vertex memory the job would have nowhere to write: no groundcover this frame.
    if (base == nullptr)
        return;
    m_writers[m_current] = GroundcoverVertexWriter{base, &m_counters[m_current], kVertexUnits};
    AtomicExchange(&m_counters[m_current], 0u);

    m_parameters.SetCollections(collections);
    m_parameters.viewProjection = viewProjection;
    m_parameters.cameraPosition = cameraPosition;
    m_parameters.cameraForward = cameraForward;
    for (uint32_t i = 0; i < 4; ++i)
        m_parameters.planes[i] = planes[i];
    m_parameters.viewSlot = kGroundcoverViewSlot;
    m_parameters.decalViewSlot = kGroundcoverDecalViewSlot;
    m_parameters.output = &m_output;
    m_parameters.writer = m_writers[m_current];
    m_output.Clear();

    Ot::Jobs::JobDeclaration declaration(GroundcoverJob);
    declaration.SetName("Groundcover");
    declaration.priority = Ot::Jobs::JobDefaultPriority;
    declaration.affinityMask = Ot::Jobs::JobDefaultAffinity;
    Ot::Jobs::JobManager& manager = jobs != nullptr ? *jobs : Ot::Jobs::GetMainJobManager();
    // The job gets the address of m_parameters, and through it m_output. Neither may be touched
    // again until m_job has been waited for.
    manager.AddJob(m_job, declaration, 0, reinterpret_cast<uintptr_t>(&m_parameters), sizeof m_parameters, 0);
    m_launched = true;
}

void GroundcoverRenderer::Draw(const GroundcoverCollectionList& collections, RenderView& view,
                               ShaderConstantSet& constants, const Matrix44& viewProjection,
                               const Matrix44& modifiedViewProjection, const Vector4& viewPosition)
{
    // If the list is empty here although a job was launched, the flag stays set and EndFrame waits
    // and unlocks instead.
    if (collections.GetCount() == 0 || !m_launched)
        return;
    m_launched = false;
    // The wait has to come before the unlock and before m_output is read, as the job writes to
    // both until it ends. The unlock in turn comes before the check for a builder, so that return
    // does not leave the buffer locked.
    m_job.Wait();
    GeometryBuffers* pair = m_pairs[m_current];
    pair->UnlockVertices();
    ImmediatePrimitiveBuilder* builder = view.Builder();
    m_drawRecordCount = 0;
    if (builder == nullptr)
        return;
    builder->SetGeometryBuffers(pair);
    for (uint32_t i = 0; i < m_output.batchCount && i < kGroundcoverMaxBatches; ++i)
    {
        const GroundcoverBatch& batch = m_output.batches[i];
        // A record whose material handle names nothing has nothing to draw with.
        const auto* material = reinterpret_cast<const Material*>(batch.materialRecord->material.GetData());
        // With another stride the vertices would be read at the wrong places, so the batch is left
        // out.
        if (material == nullptr || MaterialVertexStride(material) != kVertexStride)
            continue;
        // Four vertices need six indexes: a full batch of 512 vertices draws 768.
        RenderPrimitive* primitive =
            builder->AddBufferedPrimitive(material, kTriangleListType, batch.vertexCount,
                                          batch.vertexCount * 6 / 4, kVertexStride, batch.byteOffset, 0);
        if (primitive == nullptr)
            continue;
        AddDrawRecord(GroundcoverDrawRecord{primitive, material, batch.materialRecord, batch.sizeShift,
                                            batch.technique, int8_t(batch.viewSlot)});
    }
    static constexpr Matrix44 kIdentity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    constants.SetUntrackedBytes(kGcViewProjection, &viewProjection, sizeof viewProjection);
    constants.SetUntrackedBytes(kGcViewProjectionModified, &modifiedViewProjection,
                                sizeof modifiedViewProjection);
    // The job writes positions in the same space as the camera position, so no world transform is
    // left to apply.
    constants.SetUntrackedBytes(kGcWorld, &kIdentity, sizeof kIdentity);
    constants.SetUntrackedBytes(kGcViewPosition, &viewPosition, sizeof viewPosition);
    SubmitBatches(view, constants);
    ++g_groundcoverTotals.frames;
    // This counts the quads the job wrote, including those of batches skipped above, while
    // SubmitBatches counts only the batches it submits.
    g_groundcoverTotals.quads += m_output.statistics.quads;
}

bool GroundcoverRenderer::AddDrawRecord(const GroundcoverDrawRecord& record)
{
    if (m_drawRecordCount >= kMaxDrawRecords)
        return false;
    m_drawRecords[m_drawRecordCount++] = record;
    return true;
}

void GroundcoverRenderer::SubmitBatches(RenderView& view, ShaderConstantSet& constants)
{
    std::sort(m_drawRecords, m_drawRecords + m_drawRecordCount, CompareGroundcoverDrawRecords);
    const GroundcoverMaterialRecord* currentRecord = nullptr;
    // Neither start value matches a real record or shift, so the first draw uploads both
    // constants. They are tracked apart: a new record with the same shift keeps the scale.
    uint32_t currentShift = kNoShift;
    for (uint32_t i = 0; i < m_drawRecordCount; ++i)
    {
        const GroundcoverDrawRecord& r = m_drawRecords[i];
        if (r.materialRecord != currentRecord)
        {
            currentRecord = r.materialRecord;
            constants.SetUntrackedBytes(kGcGroundcoverTextureRegions, currentRecord->textureRegions,
                                        kTextureRegionBytes);
        }
        if (r.sizeShift != currentShift)
        {
            currentShift = r.sizeShift;
            // The shift becomes a power of two in all four components, for example 3 gives 8.0.
            const Vector4 scale = KoMathVPU::Vector4Splat(std::ldexp(1.0f, int(currentShift)));
            constants.SetUntrackedBytes(kGcGroundcoverConstants, &scale, sizeof scale);
        }
        view.SubmitPrimitive(r.primitive, uint32_t(int32_t(r.viewSlot)), r.technique);
        ++g_groundcoverTotals.batches;
    }
}

void GroundcoverRenderer::EndFrame()
{
    // A job the frame launched but never drew (its pass was off) ends with the frame: the next
    // launch reuses the parameters and the output.
    if (m_launched)
    {
        m_job.Wait();
        if (m_pairs[m_current] != nullptr)
            m_pairs[m_current]->UnlockVertices();
        m_launched = false;
    }
    // The counter holds 16-byte units, so a full budget of 20,000 quads is 220,000 units or
    // 3,520,000 bytes. Claims that did not fit are included. It has to be read before the switch
    // below, which selects the other pair's counter.
    m_usedBytes = m_counters[m_current] * 16;
    m_usedShare = float(m_usedBytes) / float(kVertexBytes);
    m_current = 1 - m_current;
}

void GroundcoverRenderer::ReleaseDeviceBuffers()
{
    // A job still writing into the locked span finishes before its buffer goes.
    if (m_launched)
        m_job.Wait();
    m_launched = false;
    // The loop variable is a reference, so the members themselves become null. LaunchJob then does
    // nothing until RestoreDeviceBuffers has made new pairs.
    for (GeometryBuffers*& pair : m_pairs)
    {
        DestroyGeometryBuffers(pair, m_allocator);
        pair = nullptr;
    }
    m_builder.SetGeometryBuffers(nullptr);
}

bool GroundcoverRenderer::RestoreDeviceBuffers()
{
    bool ok = true;
    // Only missing pairs are created, so a call with both in place changes nothing and returns
    // true.
    for (uint32_t i = 0; i < kPairs; ++i)
        if (m_pairs[i] == nullptr)
            ok = CreatePair(i) && ok;
    return ok;
}

void GroundcoverRenderer::Shutdown()
{
    // This waits for a running job first. The staging memory is released only if Initialize
    // succeeded, and clearing the flag keeps a second call from releasing it again.
    ReleaseDeviceBuffers();
    if (m_builderReady)
        m_builder.ReleaseStaging(m_allocator);
    m_builderReady = false;
}
