#pragma once
// Where a layout is drawn: the pivot of its anchor on the 1280 x 720 canvas, its transform
// operations, the animated transform of its own players and the view it is placed in. Matrices
// are row-vector form (p x M) with the translation in row 3; angles are radians.
#include <cstdint>

#include "core/math/vector.h"
#include "ui/runtime/animation/bound_value.h"

namespace UILayouts
{
struct LayoutServices;

enum LayoutView : uint32_t
{
    kViewMain = 0,
    kViewMiniMap = 1,
    kViewTriggers = 2,
    kViewWorldNoCam = 3,
    kViewMapNoCam = 4,
    kViewWorld = 5,
    kViewMap = 6,
};
constexpr uint32_t kViewCount = 7;
extern const char* const kViewNames[kViewCount];
// The index of the first name equal to the text without regard to case; 0 for an unknown name.
uint32_t LayoutViewFromName(const char* name);

enum ETransformKind : uint32_t
{
    kTransformTranslate = 1,
    kTransformRotate = 2,
    kTransformScale = 3,
};

struct LayoutTransformOp
{
    KoMathVPU::Vector4 value{0, 0, 0, 0};
    DovUIAnimation::CachedBoundValue bound;
    KoMathVPU::Vector4 constant{0, 0, 0, 0};
    uint32_t kind = 0;
};

// The canvas vector (1280, 720, 0, 1280).
KoMathVPU::Vector4 Canvas();
// The anchor's fraction of the canvas; (0, 0) for a code past 8.
void AnchorFraction(uint32_t code, float& fx, float& fy);
// The anchor's point on the canvas, z and w zero.
KoMathVPU::Vector4 Pivot(uint32_t anchor);

KoMathVPU::Matrix44 Translation(float x, float y, float z);
KoMathVPU::Matrix44 Scaling(float x, float y, float z);
// Rx(x) x Ry(y) x Rz(z).
KoMathVPU::Matrix44 Rotation(float x, float y, float z);
KoMathVPU::Matrix44 Multiply(const KoMathVPU::Matrix44& a, const KoMathVPU::Matrix44& b);

// I = T(-P) x Op1 x ... x Opn x T(P); bound values are read first through the context.
KoMathVPU::Matrix44 ComposeTransformOps(LayoutTransformOp* ops, uint32_t count, uint32_t anchor,
                                        const DovBinding::BindingManager* context);
// A = T(-P) x S(sx, sy, 1) x T(position) x Rx x Ry x Rz x T(P).
KoMathVPU::Matrix44 ComputeAnimatedTransform(float sx, float sy, const KoMathVPU::Vector4& position,
                                             const KoMathVPU::Vector4& rotation, uint32_t anchor);
// W from M = I x A for the view; the cameras come from the services (none: the rows stay).
KoMathVPU::Matrix44 PlaceInView(const KoMathVPU::Matrix44& m, uint32_t view, const LayoutServices* services);
} // namespace UILayouts
