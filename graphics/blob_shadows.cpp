/*
 * Collects soft shadows for vehicles and draws each as a strip of eight vertices lying just above
 * the ground. AddBlobShadow turns a ground basis into a record of centre, axes and stations, with
 * the height tucked into the width axis. DrawBlobShadows later turns a record into world-space
 * positions, fading and widening the strip with height and fading it further with fog. Both read
 * the same constants, so a height that is accepted maps to a fade of at most 1. A small writer
 * hides whether constants and primitives go through a render context or a packet processor.
 */
#include "graphics/blob_shadows.h"

#include "graphics/composite.h"
#include "graphics/fog_parameters.h"
#include "graphics/frame_constants.h"
#include "graphics/global_constant_ids.h"
#include "graphics/graphics_renderer.h"
#include "render/device/primitive_types.h"
#include "render/packets/draw_packets.h"
#include "render/packets/view_records.h"

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace
{
// The blobs' constants and submission for either kind of view record: through the render
// context of record 0, or into the packet processor's tables (records 1 to 4) from the view
// builder's command buffer.
struct BlobViewWriter
{
    RenderView* view;
    RenderContext* context;
    ImmediateQuadPass pass;

    bool SetMatrix(uint32_t id, const Matrix44& m)
    {
        return context != nullptr ? context->constants.SetMatrix(id, m) : pass.SetMatrix(id, m);
    }
    void SetVector(uint32_t id, const Vector4& v)
    {
        if (context == nullptr)
        {
            pass.SetVector(id, v);
            return;
        }
        // The table hands out the memory to write into; if it has none, the constant is left
        // unwritten.
        if (auto* p = reinterpret_cast<float*>(context->constants.Reserve(id)))
        {
            p[0] = v.x;
            p[1] = v.y;
            p[2] = v.z;
            p[3] = v.w;
        }
    }
    void Submit(const RenderPrimitive* primitive, uint32_t slot, uint32_t technique)
    {
        if (context != nullptr)
            view->SubmitPrimitiveWithContext(context, primitive, slot, technique);
        else
            view->SubmitPrimitive(primitive, slot, technique);
    }
};
} // namespace

const BlobShadowConstants& GetBlobShadowConstants()
{
    static const BlobShadowConstants constants{
        {0.0f, 0.03f, 0.0f, 0.0f}, {1.25f, 1.25f, 1.25f, 1.25f}, {0.4f, 0.4f, 0.4f, 0.4f}};
    return constants;
}

// Returns false just for a full list, and that test comes first, so a full list refuses even a
// blob that is too high to be stored. A height of 1.25 is still stored, while 1.2501 is reported
// as added without using a record.
bool GraphicsRenderer::AddBlobShadow(BlobShadowList& list, const Matrix44& basis, const Vector4& stations,
                                     const Vector4& width, float h)
{
    if (list.count >= BlobShadowList::kCapacity)
        return false;
    const BlobShadowConstants& k = GetBlobShadowConstants();
    if (h > k.heightLimit.x)
        return true;
    BlobShadowRecord& r = list.records[list.count];
    const Vector4& ground = basis.rows[3];
    r.centre = Vector4{ground.x + k.lift.x, ground.y + k.lift.y, ground.z + k.lift.z, ground.w + k.lift.w};
    r.lengthAxis = basis.rows[2];
    const Vector4& side = basis.rows[0];
    // The fourth lane carries h in place of a direction component, so code that uses this axis as
    // a vector has to replace w.
    r.widthAxis = Vector4{side.x * width.x, side.y * width.y, side.z * width.z, h};
    r.stations = stations;
    ++list.count;
    return true;
}

void GraphicsRenderer::DrawBlobShadows(const BlobShadowList& list, const Vector4& eye,
                                       const Vector4 viewProjection[4], RenderView* view, uint32_t slot,
                                       const FogParameters& fog)
{
    if (list.enabled == 0 || list.count == 0 || view == nullptr)
        return;
    ImmediatePrimitiveBuilder* builder = view->Builder();
    if (builder == nullptr)
        return;
    // A record that holds neither a context nor a processor of its own tables is not drawn into.
    BlobViewWriter out{view, ViewRenderContext(*view),
                       ImmediateQuadPass(ViewPacketProcessor(*view), builder)};
    if (out.context == nullptr && !out.pass.Ready())
        return;
    // The positions built below are already in world space, hence the identity.
    out.SetMatrix(kGcWorld, kFrameIdentity);
    Matrix44 vp;
    for (int i = 0; i < 4; ++i)
        vp.rows[i] = viewProjection[i];
    out.SetMatrix(kGcViewProjectionModified, vp);

    const BlobShadowConstants& k = GetBlobShadowConstants();
    alignas(16) float uv[8][4];
    // The texture coordinates are the same for each blob and are built once. Pair 1, for example,
    // gives vertices 2 and 3 the v value 0.1875, with u 0 on one side and 1 on the other.
    for (int i = 0; i < 4; ++i)
    {
        uv[2 * i][0] = 0.0f;
        uv[2 * i][1] = kBlobShadowV[i];
        uv[2 * i][2] = 0.0f;
        uv[2 * i][3] = 0.0f;
        uv[2 * i + 1][0] = 1.0f;
        uv[2 * i + 1][1] = kBlobShadowV[i];
        uv[2 * i + 1][2] = 1.0f;
        uv[2 * i + 1][3] = 1.0f;
    }
    for (uint32_t b = 0; b < list.count; ++b)
    {
        const BlobShadowRecord& r = list.records[b];
        float f = r.widthAxis.w / k.heightLimit.x;
        // A height below the ground is kept as well, and the clamp treats it as height 0: full
        // strength and no growth.
        f = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
        const float g = 1.0f + k.growth.x * f;

        Vector4 fogged{};
        fog.ComputeFogColour(fogged, eye, r.centre);
        // Fog is taken once at the centre, so the whole strip has one opacity. Height 0.625 gives
        // f = 0.5, and with half fog o = 0.5 x 0.5 = 0.25.
        const float o = (1.0f - f) * (1.0f - fogged.w);
        out.SetVector(kGcBlobbyShadowOpacity, Vector4{o, o, o, o});

        const Vector4& c = r.centre;
        const Vector4& l = r.lengthAxis;
        // The fourth lane is zeroed because the record keeps the height there, which would
        // otherwise shift the w of the positions.
        const Vector4 w{r.widthAxis.x * g, r.widthAxis.y * g, r.widthAxis.z * g, 0.0f};
        // The end stations grow with the blob; the inner ones stay.
        const float along[4] = {r.stations.x * g, r.stations.w, r.stations.z, r.stations.y * g};
        alignas(16) Vector4 positions[8];
        for (int i = 0; i < 4; ++i)
        {
            const Vector4 p{c.x + l.x * along[i], c.y + l.y * along[i], c.z + l.z * along[i],
                            c.w + l.w * along[i]};
            positions[2 * i] = Vector4{p.x - w.x, p.y - w.y, p.z - w.z, p.w - w.w};
            positions[2 * i + 1] = Vector4{p.x + w.x, p.y + w.y, p.z + w.z, p.w + w.w};
        }
        if (!builder->Begin(list.material, kTriangleStrip, kImmediateNonIndexed))
            continue;
        // A failure here skips the vertices but still reaches End, which closes the primitive that
        // Begin opened.
        if (builder->BeginVertices(8, 0))
        {
            builder->SetVector4Source(kBlobPositionSemantic, positions, sizeof(Vector4));
            builder->SetVector4Source(kBlobTexcoordSemantic, uv, sizeof uv[0]);
            builder->EmitVertices();
        }
        if (RenderPrimitive* p = builder->End())
            out.Submit(p, slot, kBlobShadowTechnique);
    }
}
