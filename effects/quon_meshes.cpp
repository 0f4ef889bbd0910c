// Mesh particles: every visible particle becomes a 3x4 instance matrix in a slot chosen by its
// serial number, and full sets of sixteen go to the primitive list as mesh batches.
#include <cmath>
#include <cstring>

#include "core/math/frustum.h"
#include "core/math/quaternion.h"
#include "effects/quon_render_modules.h"
#include "effects/quon_render_support.h"
#include "effects/quon_storage.h"
#include "effects/quon_values.h"

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace quon_meshes_detail
{
// Per-module settings, filled by CreateMesh word by word from the parameter block, so the order of
// the nine uint32_t fields is the order of that block and must not change on its own.
struct MeshInstance
{
    uint32_t renderInterface;
    uint32_t position;
    uint32_t orientation;
    uint32_t age;
    uint32_t inverseLifetime;
    uint32_t scale;
    uint32_t materialResource;
    uint32_t materialOffset;
    uint32_t paintColour; // RenderMesh only
    uint8_t tinted;
    uint8_t pad[3];
};

// The one staging area of both mesh modules: safe because the render job runs the module lists
// one at a time.
struct MeshStaging
{
    // Three rows to a slot: slot 5 owns rows[15] to rows[17].
    Vector4 rows[3 * EffectMeshBatch::kInstances];
    // One bit per slot, set once its rows are written; sixteen bits allow no more than sixteen
    // slots.
    uint16_t occupied;
};
MeshStaging g_meshStaging;

// Zeroes the rows as well as the mask, so a slot nobody fills goes out as an all-zero matrix
// rather than the previous batch's.
void QuonMeshBatchReset()
{
    std::memset(static_cast<void*>(&g_meshStaging), 0, sizeof g_meshStaging);
}

void SubmitStaging(EffectPrimitiveList* list, const Material* material)
{
    QuonMeshBatchSubmit(list, material, EffectMeshBatch::kFirstNumber, EffectMeshBatch::kSecondNumber,
                        g_meshStaging.rows);
}

// Returns null when the parameters are absent or too short, or when the arena gives no room. The
// size is nine words (36 bytes) with the paint colour and eight (32 bytes) without.
uint8_t* CreateMesh(LinearArena* arena, const uint8_t* p, uint32_t bytes, bool tinted)
{
    if (p == nullptr || bytes < (tinted ? 36u : 32u))
        return nullptr;
    auto* s =
        reinterpret_cast<MeshInstance*>(QuonRenderModules::ReserveInstance(arena, sizeof(MeshInstance), 4));
    if (s == nullptr)
        return nullptr;
    // Without a tint the loop below stops before paintColour, which then stays 0 from this clear.
    std::memset(s, 0, sizeof *s);
    uint32_t* words = &s->renderInterface;
    for (uint32_t i = 0; i < (tinted ? 9u : 8u); ++i)
        words[i] = QuonRuntime::ReadU32(p + 4 * i);
    s->tinted = tinted ? 1 : 0;
    return reinterpret_cast<uint8_t*>(s);
}
} // namespace quon_meshes_detail

uint8_t* QuonRenderModules::CreateRenderMesh(LinearArena* arena, const uint8_t* parameters, uint32_t bytes,
                                             const QuonCreationContext&)
{
    using namespace quon_meshes_detail;
    return CreateMesh(arena, parameters, bytes, true);
}

uint8_t* QuonRenderModules::CreateRenderMeshNoPaintColour(LinearArena* arena, const uint8_t* parameters,
                                                          uint32_t bytes, const QuonCreationContext&)
{
    using namespace quon_meshes_detail;
    return CreateMesh(arena, parameters, bytes, false);
}

// Staged matrices survive between calls: the first call clears them, later calls add to them and
// the last stretch submits what remains.
bool QuonRenderModules::ExecuteRenderMesh(uint8_t* instance, QuonModuleContext* context)
{
    using namespace quon_meshes_detail;
    const auto& s = *reinterpret_cast<const MeshInstance*>(instance);
    QuonRenderFrame frame;
    if (!QuonGetRenderFrame(context, s.renderInterface, &frame))
        return true;
    EffectPrimitiveList* list = frame.list;
    if (context->firstCall != 0)
    {
        // Only the batch recorded next carries the paint colour.
        const uint8_t* paint = s.tinted != 0 ? QuonEffectValue(context, s.paintColour, 28) : nullptr;
        // The value is 28 bytes long because the three floats start at byte 16: 16 + 12 = 28. With
        // the batch list full, the colour is left unset.
        if (paint != nullptr && list->meshBatchCount < EffectPrimitiveList::kMeshBatches)
        {
            float rgb[3];
            std::memcpy(rgb, paint + 16, sizeof rgb);
            list->staging.paintColour = {std::sqrt(rgb[0]), std::sqrt(rgb[1]), std::sqrt(rgb[2]), 1.0f};
            list->staging.paintColourFlag = 1;
        }
        QuonMeshBatchReset();
    }
    const Material* material = QuonResolveMaterial(s.materialResource, s.materialOffset);
    const Vector4* planes = frame.values->frustum;
    const auto* positions = reinterpret_cast<const Vector4*>(QuonStreamBase(context, s.position, 16));
    const auto* orientations = reinterpret_cast<const Vector4*>(QuonStreamBase(context, s.orientation, 16));
    const auto* ages = reinterpret_cast<const float*>(QuonStreamBase(context, s.age, 4));
    const auto* inverses = reinterpret_cast<const float*>(QuonStreamBase(context, s.inverseLifetime, 4));
    const auto* scales = reinterpret_cast<const float*>(QuonStreamBase(context, s.scale, 4));
    if (positions != nullptr && orientations != nullptr && ages != nullptr && inverses != nullptr &&
        scales != nullptr)
    {
        // A particle keeps its slot while its neighbours live: slots go by serial number.
        uint32_t slot = context->serial % EffectMeshBatch::kInstances;
        // The slot advances in the loop header, so a skipped particle still uses up its number.
        // With sixteen slots, serial 14 and count 4 give slots 14, 15, 0, 1.
        for (uint32_t k = 0; k < context->count; ++k, slot = (slot + 1) % EffectMeshBatch::kInstances)
        {
            const uint32_t i = context->first + k;
            const Vector4& p = positions[i];
            const float scale = scales[i];
            // Age times inverse lifetime reaches 1 at the end of life: age 3 with inverse 0.25
            // gives 0.75 and is drawn, age 4 gives 1 and is not. The negated test also drops a
            // NaN. The scale doubles as the radius of the culling sphere.
            if (!(ages[i] * inverses[i] < 1.0f) ||
                !Frustum::TestSphereFourPlanes(planes, p, {scale, scale, scale, scale}))
                continue;
            const uint16_t bit = uint16_t(1u << slot);
            // A batch goes out when a slot is needed a second time, not when all are filled, so
            // culled particles leave gaps in it. The reset must follow the submit, or the old bits
            // would force another submit for each later particle.
            if ((g_meshStaging.occupied & bit) != 0)
            {
                SubmitStaging(list, material);
                QuonMeshBatchReset();
            }
            Matrix44 m;
            KoMathVPU::MatrixFromQuaternion(m,
                                            KoMathVPU::Transform{orientations[i], {0.0f, 0.0f, 0.0f, 1.0f}});
            // Rows of the rotation (as it turns a column vector) scaled, the position last.
            Vector4* rows = g_meshStaging.rows + 3 * slot;
            // Each output row gathers one component from all three matrix rows, which transposes
            // the rotation, and the fourth lane takes the matching position component.
            rows[0] = {m.rows[0].x * scale, m.rows[1].x * scale, m.rows[2].x * scale, p.x};
            rows[1] = {m.rows[0].y * scale, m.rows[1].y * scale, m.rows[2].y * scale, p.y};
            rows[2] = {m.rows[0].z * scale, m.rows[1].z * scale, m.rows[2].z * scale, p.z};
            g_meshStaging.occupied = uint16_t(g_meshStaging.occupied | bit);
        }
    }
    // This also runs when a stream was missing above, so matrices staged by earlier calls are
    // still sent. An empty mask submits nothing.
    if (context->lastStretch != 0 && g_meshStaging.occupied != 0)
        SubmitStaging(list, material);
    return true;
}
