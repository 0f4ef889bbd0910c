/*
 * Draws the glows of one view from a render list: vehicle lights, world lights, point glows and
 * one ambient effect. RunGlowPass sets up a batcher and a material table for the pass, calls the
 * four draw methods, then flushes what they gathered. The three list methods collect entries in
 * fixed-size queues on the stack and sort them by template, so that a template is evaluated once
 * per run of equal entries, before each entry is tested for distance and passed to DrawGlow.
 * Evaluations are handed the same workspace memory each time, so one should be used up before the
 * next is made.
 */
#include "effects/glow_passes.h"

#include <algorithm>
#include <cmath>

#include "effects/effect_primitive_batcher.h"
#include "effects/effect_run_totals.h"
#include "effects/glow_template.h"
#include "effects/pass_workspace.h"
#include "effects/render_interface_lists.h"
#include "render/packets/draw_packets.h"

using KoMathVPU::Vector4;

// Views the bytes in place, without a copy or a check. The data must be laid out and aligned as a
// GlowTemplate and outlive the result; null stays null and is skipped by the draw loops.
const GlowTemplate* GlowPasses::TemplateAt(const uint8_t* data)
{
    return reinterpret_cast<const GlowTemplate*>(data);
}

namespace
{
// Points into the render list, which must not change until the queue has been drawn.
struct QueuedPoint
{
    const GlowTemplate* glow;
    const RenderListPoint* point;
};

float DistanceSquared(const Vector4& a, const Vector4& b)
{
    const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return x * x + y * y + z * z;
}
} // namespace

// Sorts and draws one batch at a time, so a template that appears in two batches is evaluated
// twice. Returns how many glows DrawGlow accepted.
uint32_t GlowPasses::DrawPointGlows(GlowPass& pass, const RenderList& list)
{
    if (pass.batcher == nullptr || pass.materials == nullptr || pass.workspace == nullptr)
        return 0;
    uint32_t drawn = 0;
    QueuedPoint queue[kPointBatch];
    // The count is capped at the capacity of the list's array, so a larger one cannot read past
    // its end.
    const uint32_t total = std::min(list.pointCount, RenderList::kPoints);
    for (uint32_t first = 0; first < total; first += kPointBatch)
    {
        const uint32_t n = std::min(kPointBatch, total - first);
        for (uint32_t i = 0; i < n; ++i)
            queue[i] = {TemplateAt(list.points[first + i].glowTemplate.GetData()), &list.points[first + i]};
        // A stable sort keeps list order within one template. std::less gives a total order even
        // for pointers into unrelated objects, which a plain < does not promise.
        std::stable_sort(queue, queue + n,
                         [](const QueuedPoint& a, const QueuedPoint& b)
                         { return std::less<const GlowTemplate*>()(a.glow, b.glow); });
        // Takes one run of equal templates per turn: for A A B the runs are 0 to 2 and 2 to 3.
        // Null templates form a run of their own and are passed over.
        for (uint32_t run = 0; run < n;)
        {
            uint32_t end = run + 1;
            while (end < n && queue[end].glow == queue[run].glow)
                ++end;
            const GlowTemplate* glow = queue[run].glow;
            if (glow != nullptr && EffectPasses::IsDrawnInMode(GlowTemplates::Features(*glow), pass.mode))
            {
                const GlowEvaluation* e =
                    EvaluateGlowTemplate(*glow, pass.mode, PassWorkspace::Evaluations(pass.workspace),
                                         PassWorkspace::kEvaluationBudget);
                // Counts attempts, including those that return no evaluation.
                ++pass.evaluations;
                if (e != nullptr)
                {
                    // Compares squares to spare a root per point. A point exactly at the maximum
                    // distance is left out.
                    const float limit = e->maximumDistance * e->maximumDistance;
                    for (uint32_t i = run; i < end; ++i)
                    {
                        const RenderListPoint& p = *queue[i].point;
                        if (DistanceSquared(p.position, pass.camera) >= limit)
                            continue;
                        // A point has no orientation, so it gets the world axes.
                        const GlowPlacement at = {{p.position.x, p.position.y, p.position.z, 1.0f},
                                                  {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}},
                                                  p.intensity};
                        if (DrawGlow(*pass.batcher, *pass.materials, *e, at, pass.camera))
                            ++drawn;
                    }
                }
            }
            run = end;
        }
    }
    return drawn;
}

// Keeps the pointer, not a copy, so the lights must outlive this table. Answers false once kModels
// entries are in. A repeated id is stored but never found, because Lights stops at the first
// match.
bool VehicleLightData::Add(uint32_t modelId, const VehicleLight* lights, uint32_t count)
{
    if (m_count >= kModels)
        return false;
    m_models[m_count++] = {modelId, lights, count};
    return true;
}

// Writes the count in both outcomes; an unknown model gives null and 0, so a caller's loop simply
// does not run.
const VehicleLight* VehicleLightData::Lights(uint32_t modelId, uint32_t* count) const
{
    for (uint32_t i = 0; i < m_count; ++i)
        if (m_models[i].id == modelId)
        {
            *count = m_models[i].count;
            return m_models[i].lights;
        }
    *count = 0;
    return nullptr;
}

// Blends each factor from 1 towards its setting: a setting of 3 gives 1 at value 0, 2 at 0.5 and 3
// at 1. The value is not clamped.
void GlowPasses::LightFactors(const float settings[6], float value, float out[6])
{
    for (uint32_t i = 0; i < 6; ++i)
        out[i] = 1.0f + (settings[i] - 1.0f) * value;
}

// Reads the curve as a closed loop with one sample per unit of t, blending neighbours. With 4
// samples, t = 3.5 lies halfway between the last and the first, and t = -0.5 wraps to the same
// place. An empty curve gives 1, which leaves a product unchanged.
float GlowPasses::SampleCurve(const float* curve, uint32_t count, float t)
{
    if (curve == nullptr || count == 0)
        return 1.0f;
    float position = std::fmod(t, float(count));
    if (position < 0.0f)
        position += float(count);
    // A tiny negative t can round up to exactly count when wrapped; the remainder brings that back
    // to sample 0.
    const uint32_t i = uint32_t(position) % count;
    const float f = position - std::floor(position);
    return curve[i] + (curve[(i + 1) % count] - curve[i]) * f;
}

// Plays the curves one after another, each for its weight in units of t. With weights 2 and 3 the
// cycle is 5, so t = 8.5 wraps to 3.5 and reads the second curve at 1.5.
float GlowPasses::SampleCurveCycle(const LightCurve* curves, uint32_t count, float t)
{
    if (curves == nullptr || count == 0)
        return 1.0f;
    // A lone curve loops over its own length and its weight is not used.
    if (count == 1)
        return SampleCurve(curves[0].values, curves[0].count, t);
    float cycle = 0.0f;
    for (uint32_t i = 0; i < count; ++i)
        cycle += curves[i].weight > 0.0f ? curves[i].weight : 0.0f;
    // With no positive weight there is no cycle to divide by, so the first curve loops alone.
    if (!(cycle > 0.0f))
        return SampleCurve(curves[0].values, curves[0].count, t);
    float at = std::fmod(t, cycle);
    if (at < 0.0f)
        at += cycle;
    uint32_t last = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        const float w = curves[i].weight;
        if (!(w > 0.0f))
            continue;
        // The time within the slot is not stretched to the curve: a weight of 2 on an 8-sample
        // curve plays just its first two units.
        if (at < w)
            return SampleCurve(curves[i].values, curves[i].count, at);
        at -= w;
        last = i;
    }
    // Rounding can leave the time at the very end of the cycle: the last curve's end.
    return SampleCurve(curves[last].values, curves[last].count, curves[last].weight);
}

namespace
{
struct QueuedLight
{
    const GlowTemplate* glow;
    const RenderListObject* entry;
    const VehicleLight* light;
    float distance; // from the camera, less the bias
};

// Transforms p as a point, with the translation row added. p.w is ignored and the result's w is 1.
KoMathVPU::Vector4 Place(const KoMathVPU::Matrix44& m, const Vector4& p)
{
    return {p.x * m.rows[0].x + p.y * m.rows[1].x + p.z * m.rows[2].x + m.rows[3].x,
            p.x * m.rows[0].y + p.y * m.rows[1].y + p.z * m.rows[2].y + m.rows[3].y,
            p.x * m.rows[0].z + p.y * m.rows[1].z + p.z * m.rows[2].z + m.rows[3].z, 1.0f};
}

// The pair of factors a light type takes: the first scales its intensity, the second its size.
int32_t FactorPair(uint32_t type)
{
    // The answer is an index into the factors: type 6 gives 2, so factors[2] scales intensity and
    // factors[3] size. Types answering -1 keep both at 1.
    switch (type)
    {
    case 1:
        return 0;
    case 4:
    case 6:
        return 2;
    case 7:
        return 4;
    default:
        return -1;
    }
}

// Sorts the queue by glow template and draws each run of one template after evaluating it once;
// place(light, evaluation, template, out) gives a light's placement, or false to skip it.
template <class Queued, class Place>
uint32_t DrawQueueByTemplate(GlowPass& pass, Queued* queue, uint32_t n, Place place)
{
    std::stable_sort(queue, queue + n,
                     [](const Queued& a, const Queued& b)
                     { return std::less<const GlowTemplate*>()(a.glow, b.glow); });
    uint32_t drawn = 0;
    for (uint32_t run = 0; run < n;)
    {
        uint32_t end = run + 1;
        while (end < n && queue[end].glow == queue[run].glow)
            ++end;
        const GlowTemplate* glow = queue[run].glow;
        if (glow != nullptr && EffectPasses::IsDrawnInMode(GlowTemplates::Features(*glow), pass.mode))
        {
            const GlowEvaluation* e =
                EvaluateGlowTemplate(*glow, pass.mode, PassWorkspace::Evaluations(pass.workspace),
                                     PassWorkspace::kEvaluationBudget);
            ++pass.evaluations;
            // A failed evaluation skips the whole run through the loop condition.
            for (uint32_t i = run; e != nullptr && i < end; ++i)
            {
                GlowPlacement at{};
                // place has to run first, because it fills the placement that DrawGlow reads.
                if (place(queue[i], *e, *glow, at) &&
                    DrawGlow(*pass.batcher, *pass.materials, *e, at, pass.camera))
                    ++drawn;
            }
        }
        run = end;
    }
    return drawn;
}

uint32_t ProcessQueue(GlowPass& pass, QueuedLight* queue, uint32_t n, bool heavy,
                      const VehicleLightInputs& in)
{
    return DrawQueueByTemplate(
        pass, queue, n,
        [&](const QueuedLight& q, const GlowEvaluation& ev, const GlowTemplate& glowTemplate,
            GlowPlacement& out)
        {
            // The queued distance is already less the bias, so a light is kept up to the maximum
            // distance plus kDistanceBias.
            if (q.distance >= ev.maximumDistance)
                return false;
            // In a heavy scene the bias is added back and the true distance is held to the
            // template's size plus 1: a size of 20 keeps lights up to 21 away.
            if (heavy && q.distance + GlowPasses::kDistanceBias > glowTemplate.size + 1.0f)
                return false;
            const VehicleLight& l = *q.light;
            float intensity = 1.0f, size = 1.0f;
            if (const int32_t pair = FactorPair(l.type); pair >= 0)
            {
                intensity *= in.factors[pair];
                size = in.factors[pair + 1];
            }
            if (l.night != 0)
                intensity *= in.lightSwitch;
            // The object's flash rate scales the light's own rate, and the offset shifts the
            // phase: rate 2, flash rate 1.5, time 4 and offset 0.5 sample the cycle at 12.5.
            if (l.curves != nullptr)
                intensity *= GlowPasses::SampleCurveCycle(
                    l.curves, l.curveCount, l.curveRate * q.entry->flashRate * in.time + l.curveOffset);
            const KoMathVPU::Matrix44& m = q.entry->transform;
            // The position is moved as a point, while the axes are the transform's rows as they
            // stand, so any scale in them is passed on.
            out = GlowPlacement{Place(m, l.position),
                                {m.rows[0], m.rows[1], m.rows[2]},
                                intensity,
                                GlowPasses::kExtentScale * size};
            return true;
        });
}
} // namespace

uint32_t GlowPasses::DrawVehicleLights(GlowPass& pass, const RenderList& list, const VehicleLightInputs& in)
{
    if (pass.batcher == nullptr || pass.materials == nullptr || pass.workspace == nullptr ||
        in.data == nullptr)
        return 0;
    // Decided once from the weight of the whole list, so one heavy scene shortens the reach of all
    // its vehicle lights.
    const bool heavy = float(list.totalWeight) > kHeavyWeight;
    QueuedLight queue[kVehicleQueue];
    uint32_t n = 0, drawn = 0;
    const uint32_t objects = std::min(list.objectCount, RenderList::kObjects);
    for (uint32_t o = 0; o < objects; ++o)
    {
        const RenderListObject& entry = list.objects[o];
        for (uint32_t m = 0; m < entry.idCount && m < 3; ++m)
        {
            uint32_t count = 0;
            const VehicleLight* lights = in.data->Lights(entry.modelIds[m], &count);
            for (uint32_t i = 0; i < count; ++i)
            {
                const VehicleLight& l = lights[i];
                // The range test must come first, since shifting a 32-bit one by 32 or more is
                // undefined. Type 4 is drawn when bit 16 of the mask is set.
                if (l.type >= 32 || (entry.lightMask & (1u << l.type)) == 0)
                    continue;
                // A full queue is drawn and emptied before the next light goes in, so none is
                // dropped. Sorting covers one queueful, so a template may be evaluated again in
                // the next.
                if (n == kVehicleQueue)
                {
                    drawn += ProcessQueue(pass, queue, n, heavy, in);
                    n = 0;
                }
                // Measured from the light itself, not the object's origin. The real root is needed
                // here because the bias is subtracted from the plain distance.
                const Vector4 at = Place(entry.transform, l.position);
                queue[n++] = {l.glow, &entry, &l,
                              std::sqrt(DistanceSquared(at, pass.camera)) - kDistanceBias};
            }
        }
    }
    if (n != 0)
        drawn += ProcessQueue(pass, queue, n, heavy, in);
    return drawn;
}

namespace
{
struct QueuedWorldLight
{
    const GlowTemplate* glow;
    const RenderListInstance* entry;
    const WorldGlowLight* light;
    float intensity;
};

uint32_t ProcessWorldQueue(GlowPass& pass, QueuedWorldLight* queue, uint32_t n)
{
    return DrawQueueByTemplate(
        pass, queue, n,
        [&](const QueuedWorldLight& q, const GlowEvaluation& ev, const GlowTemplate&, GlowPlacement& out)
        {
            // Gathers the instance's four rows into a matrix so that Place can be used for world
            // lights too.
            const KoMathVPU::Matrix44 m = {
                {q.entry->rows[0], q.entry->rows[1], q.entry->rows[2], q.entry->rows[3]}};
            const Vector4 at = Place(m, q.light->position);
            if (DistanceSquared(at, pass.camera) >= ev.maximumDistance * ev.maximumDistance)
                return false;
            out = GlowPlacement{at, {m.rows[0], m.rows[1], m.rows[2]}, q.intensity};
            return true;
        });
}
} // namespace

uint32_t GlowPasses::DrawWorldLights(GlowPass& pass, const RenderList& list, const WorldLightInputs& in)
{
    if (pass.batcher == nullptr || pass.materials == nullptr || pass.workspace == nullptr ||
        in.lights == nullptr)
        return 0;
    QueuedWorldLight queue[kWorldLightBatch];
    uint32_t n = 0, drawn = 0;
    // A light is drawn in the modes its flags name: mode 2 tests bit 4. The mode must stay below
    // 32 for this shift.
    const uint32_t modeBit = 1u << pass.mode;
    const uint32_t instances = std::min(list.instanceCount, RenderList::kInstances);
    for (uint32_t e = 0; e < instances; ++e)
    {
        const RenderListInstance& entry = list.instances[e];
        for (uint32_t k = 0; k < entry.idCount && k < 4; ++k)
        {
            uint32_t count = 0;
            // The lookup belongs to the caller and may return null, which the loop below tests
            // for.
            const WorldGlowLight* lights = in.lights(in.lightsContext, entry.lightListIds[k], &count);
            for (uint32_t i = 0; lights != nullptr && i < count; ++i)
            {
                const WorldGlowLight& l = lights[i];
                if ((l.modeFlags & modeBit) == 0)
                    continue;
                float factor = 1.0f;
                // Night lights ask the switch by the instance's light id. Without a switch
                // function they burn at full strength, like the others.
                if (l.night != 0)
                    factor = in.lightSwitch != nullptr
                                 ? in.lightSwitch(in.switchContext, kNightLightFlags, entry.lightId)
                                 : 1.0f;
                // Switched-off lights are dropped before they take a queue slot. Written as a
                // negation, the test also drops a NaN.
                if (!(factor > kSwitchedOff))
                    continue;
                if (n == kWorldLightBatch)
                {
                    drawn += ProcessWorldQueue(pass, queue, n);
                    n = 0;
                }
                queue[n++] = {l.glow, &entry, &l, factor};
            }
        }
    }
    if (n != 0)
        drawn += ProcessWorldQueue(pass, queue, n);
    return drawn;
}

// Draws at most one glow, with no test against the maximum distance here. The null test on the
// template comes first because the mode test dereferences it.
bool GlowPasses::DrawAmbientEffect(GlowPass& pass, const AmbientGlowInputs& in)
{
    if (in.glow == nullptr || pass.batcher == nullptr || pass.materials == nullptr ||
        pass.workspace == nullptr ||
        !EffectPasses::IsDrawnInMode(GlowTemplates::Features(*in.glow), pass.mode))
        return false;
    // Held as non-const because the element colours are multiplied in place below, before DrawGlow
    // reads them.
    GlowEvaluation* e = EvaluateGlowTemplate(*in.glow, pass.mode, PassWorkspace::Evaluations(pass.workspace),
                                             PassWorkspace::kEvaluationBudget);
    ++pass.evaluations;
    if (e == nullptr)
        return false;
    auto times = [](const Vector4& a, const Vector4& b) {
        return Vector4{a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w};
    };
    for (uint32_t k = 0; k < kGlowKinds; ++k)
        for (uint32_t i = 0; e->elements[k] != nullptr && i < e->counts[k]; ++i)
        {
            GlowEvaluatedElement& el = e->elements[k][i];
            // Halos whose reference is further than kAmbientMatch from the input's take the second
            // factor; all other elements take the first.
            const bool first = k != kGlowHalos || std::fabs(el.reference - in.reference) <= kAmbientMatch;
            el.colour = times(el.colour, first ? in.factor : in.secondFactor);
        }
    // Sits a fixed distance along the direction, shifted by the offset, so the direction's length
    // scales how far out it lies.
    const GlowPlacement at{{kAmbientDistance * in.direction.x + in.offset.x,
                            kAmbientDistance * in.direction.y + in.offset.y,
                            kAmbientDistance * in.direction.z + in.offset.z, 1.0f},
                           {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}},
                           1.0f};
    return DrawGlow(*pass.batcher, *pass.materials, *e, at, pass.camera);
}

namespace
{
// Holds pointers to the frame and to RunGlowPass's local table, so it must not be used after that
// call returns.
struct PassFlush
{
    const GlowPassFrame* frame;
    GlowMaterialTable* materials;
};

// Lets the batcher flush part way through the pass. It passes the same arguments as the closing
// flush in RunGlowPass, and the two must be kept in step.
void FlushPass(EffectPrimitiveBatcher* batcher, void* context)
{
    auto* f = static_cast<PassFlush*>(context);
    batcher->Flush(f->frame->view, f->frame->viewSlot, f->frame->technique, f->materials->entries,
                   f->materials->count);
}
} // namespace

uint32_t GlowPasses::RunGlowPass(const GlowPassFrame& frame, const RenderList& list,
                                 const VehicleLightInputs& vehicles, const WorldLightInputs& world,
                                 const AmbientGlowInputs& ambient)
{
    if (frame.workspace == nullptr)
        return 0;
    // The batcher and the material table live only for the pass; the batcher's areas are the
    // workspace's first bytes.
    EffectPrimitiveBatcher batcher;
    GlowMaterialTable materials;
    // The batcher needs its storage, view axes and flush callback before the first draw method
    // runs.
    batcher.SetUp(PassWorkspace::BatcherStorage(frame.workspace), EffectPrimitiveBatcher::kStorageBytes);
    batcher.right = frame.right;
    batcher.up = frame.up;
    batcher.scale = frame.scale;
    PassFlush flush{&frame, &materials};
    batcher.flush = FlushPass;
    batcher.flushContext = &flush;
    // Queries belong to mode 0 alone, and are begun before any glow is drawn; their coronas are
    // flushed near the end under the same mode test.
    if (frame.mode == 0)
    {
        batcher.BeginQueries(frame.visibilityWidth, frame.visibilityHeight);
        if (frame.context != nullptr && frame.visibilityTexture != nullptr)
            frame.context->samplers.SetBinding(kVisibilityBufferSampler, frame.visibilitySampler,
                                               frame.visibilityTexture);
    }
    GlowPass pass;
    pass.batcher = &batcher;
    pass.materials = &materials;
    pass.workspace = frame.workspace;
    pass.mode = frame.mode;
    pass.camera = frame.camera;
    // The four sources share one batcher and one material table, so materials.count has its final
    // value only after the last of them.
    uint32_t drawn = DrawVehicleLights(pass, list, vehicles);
    drawn += DrawWorldLights(pass, list, world);
    drawn += DrawPointGlows(pass, list);
    drawn += DrawAmbientEffect(pass, ambient) ? 1u : 0u;
    // The main view's glows are drawn too before its corona queries: they read the visibility the
    // previous frame's queries wrote.
    if (batcher.keyCount != 0)
        batcher.Flush(frame.view, frame.viewSlot, frame.technique, materials.entries, materials.count);
    if (frame.mode == 0 && frame.corona != nullptr)
        batcher.FlushCoronas(frame.view, frame.context, frame.corona, frame.technique, frame.depthWidth,
                             frame.depthHeight, frame.depthTexture, frame.depthSampler);
    batcher.Reset();
    // The pass is marked only when at least one glow was accepted, not merely because it ran.
    if (drawn != 0)
        MarkEffectPass(EffectPass::Glow);
    return drawn;
}
