#include "effects/glow_passes.h"

#include <algorithm>

#include "effects/effect_primitive_batcher.h"
#include "effects/glow_template.h"
#include "effects/pass_workspace.h"
#include "effects/render_interface_lists.h"

using KoMathVPU::Vector4;

const GlowTemplate* GlowPasses::TemplateAt(const uint8_t* data)
{
    return reinterpret_cast<const GlowTemplate*>(data);
}

namespace
{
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

uint32_t GlowPasses::DrawPointGlows(GlowPass& pass, const RenderList& list)
{
    if (pass.batcher == nullptr || pass.materials == nullptr || pass.workspace == nullptr)
        return 0;
    uint32_t drawn = 0;
    QueuedPoint queue[kPointBatch];
    const uint32_t total = std::min(list.pointCount, RenderList::kPoints);
    for (uint32_t first = 0; first < total; first += kPointBatch)
    {
        const uint32_t n = std::min(kPointBatch, total - first);
        for (uint32_t i = 0; i < n; ++i)
            queue[i] = {TemplateAt(list.points[first + i].glowTemplate.GetData()), &list.points[first + i]};
        std::stable_sort(queue, queue + n,
                         [](const QueuedPoint& a, const QueuedPoint& b)
                         { return std::less<const GlowTemplate*>()(a.glow, b.glow); });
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
                if (e != nullptr)
                {
                    const float limit = e->maximumDistance * e->maximumDistance;
                    for (uint32_t i = run; i < end; ++i)
                    {
                        const RenderListPoint& p = *queue[i].point;
                        if (DistanceSquared(p.position, pass.camera) >= limit)
                            continue;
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
