// The one-sided triangle filter in lane form. The lanes mix terms of different lanes, so the
// routines work on the lanes as plain floats and write all-ones or zero masks.
#include "collision/narrowphase/triangle_normal_lanes.h"
#include "core/math/scalar.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace ko::collision
{
namespace
{
struct TnlLanes
{
    float v[4];
};

TnlLanes TnlOf(const Vector4& a)
{
    return {{a.x, a.y, a.z, a.w}};
}

float TnlMask(bool on)
{
    return std::bit_cast<float>(on ? 0xFFFFFFFFu : 0u);
}

Vector4 TnlMasks(const bool (&m)[4])
{
    return Vector4{TnlMask(m[0]), TnlMask(m[1]), TnlMask(m[2]), TnlMask(m[3])};
}

bool TnlSet(float lane)
{
    return std::bit_cast<uint32_t>(lane) != 0u;
}

Vector4 TnlSub(const Vector4& a, const Vector4& b)
{
    return Vector4{a.x - b.x, a.y - b.y, a.z - b.z, 0.0f};
}

Vector4 TnlCross(const Vector4& a, const Vector4& b)
{
    return Vector4{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}
} // namespace

void TriangleNormalRegionMasks(const Vector4& Sv, const Vector4& Av, const Vector4& Lv, const Vector4& Fv,
                               const Vector4& Tv, const Vector4& Dv, Vector4& outK, Vector4& outE,
                               Vector4& outW)
{
    const TnlLanes S = TnlOf(Sv), A = TnlOf(Av), L = TnlOf(Lv), F = TnlOf(Fv), T = TnlOf(Tv), D = TnlOf(Dv);
    float P[4], Q[4];
    bool K[4];
    for (int i = 0; i < 4; ++i)
    {
        P[i] = std::fabs(S.v[i]) * S.v[i] * F.v[i];
        Q[i] = (F.v[i] - A.v[i] * A.v[i]) * D.v[i] * D.v[i] * L.v[i];
        K[i] = T.v[i] * T.v[i] * F.v[i] < A.v[i] * A.v[i];
    }
    enum
    {
        x,
        y,
        z,
        w
    };
    const bool c[4] = {(Q[z] < -P[z]) && (Q[x] < P[x]), (Q[x] < -P[x]) && (Q[y] < P[y]),
                       (Q[y] < -P[y]) && (Q[z] < P[z]), (Q[x] < -P[x]) && (Q[w] < P[w])};
    bool W[4];
    for (int i = 0; i < 4; ++i)
        W[i] = !K[i] && c[i];
    const bool e0 = L.v[z] * P[x] < -P[z] * L.v[x];
    const bool e1 = L.v[x] * P[y] < -P[x] * L.v[y];
    const bool e2 = L.v[y] * P[z] < -P[y] * L.v[z];
    const bool e3 = L.v[x] * P[w] < -P[x] * L.v[w];
    const bool any = c[0] || c[1] || c[2];
    const bool E[4] = {!(any || K[x]) && !e1 && e0, !(any || K[y]) && !e2 && e1, !(any || K[z]) && !e0 && e2,
                       !(any || K[w]) && !e0 && e3};
    outK = TnlMasks(K);
    outE = TnlMasks(E);
    outW = TnlMasks(W);
}

void TriangleNormalFilterLanes(Vector4& out, const Vector4& n, const Vector4& Tv, const Vector4& deltaV,
                               const Vector4& v0, const Vector4& v1, const Vector4& v2, const Vector4& limits,
                               const Vector4& M1v, const Vector4& M2v, const Vector4& M3v)
{
    const Vector4 a = TnlSub(v1, v0), b = TnlSub(v2, v1), c = TnlSub(v0, v2);
    const Vector4 F = TnlCross(a, b);
    const float F2 = ko::math::Dot3(F, F);
    const float s = ko::math::Dot3(n, F);
    const float S = s * std::fabs(s);
    const float L[3] = {ko::math::Dot3(a, a), ko::math::Dot3(b, b), ko::math::Dot3(c, c)};
    const float nn[3] = {ko::math::Dot3(n, a), ko::math::Dot3(n, b), ko::math::Dot3(n, c)};
    const float Pn[3] = {nn[0] * std::fabs(nn[0]) * F2, nn[1] * std::fabs(nn[1]) * F2,
                         nn[2] * std::fabs(nn[2]) * F2};
    const float g = F2 - s * s;
    const TnlLanes T = TnlOf(Tv), delta = TnlOf(deltaV), M1 = TnlOf(M1v), M2 = TnlOf(M2v), M3 = TnlOf(M3v);

    bool K[4];
    for (int i = 0; i < 4; ++i)
        K[i] = T.v[i] * T.v[i] * F2 < s * s;

    // g·δ²·L per edge, with the corner threshold of that edge's lane.
    float G[3];
    for (int j = 0; j < 3; ++j)
        G[j] = g * (delta.v[j] * delta.v[j]) * L[j];
    const bool R[3] = {(G[0] < Pn[0]) && (G[2] < -Pn[2]), (G[1] < Pn[1]) && (G[0] < -Pn[0]),
                       (G[2] < Pn[2]) && (G[1] < -Pn[1])};
    const bool W[3] = {R[0] && !K[0], R[1] && !K[1], R[2] && !K[2]};
    const bool anyW = W[0] || W[1] || W[2];
    const bool anyR = R[0] || R[1] || R[2];

    const float q0l = L[2] * nn[0] * std::fabs(nn[0]), q1l = L[0] * nn[1] * std::fabs(nn[1]),
                q2l = L[1] * nn[2] * std::fabs(nn[2]);
    const bool q[3] = {q0l < -nn[2] * std::fabs(nn[2]) * L[0], q1l < -nn[0] * std::fabs(nn[0]) * L[1],
                       q2l < -nn[1] * std::fabs(nn[1]) * L[2]};
    bool chosen[3];
    if (!anyW)
    {
        for (int j = 0; j < 3; ++j)
            chosen[j] = !(anyR || K[j]) && !q[(j + 1) % 3] && q[j];
    }
    else
    {
        chosen[0] = W[1] || W[0];
        chosen[1] = W[2] || W[1];
        chosen[2] = W[0] || W[2];
    }

    // The edge's inward crossing: (b·a)·na < nb·La, (c·b)·nb < nc·Lb, (c·a)·nc < na·Lc.
    const bool crossing[3] = {ko::math::Dot3(b, a) * nn[0] < nn[1] * L[0], ko::math::Dot3(c, b) * nn[1] < nn[2] * L[1],
                              ko::math::Dot3(c, a) * nn[2] < nn[0] * L[2]};
    const float e[3] = {limits.x, limits.y, limits.z};
    bool rejects[3];
    for (int j = 0; j < 3; ++j)
    {
        const float H = (L[j] - nn[j] * nn[j]) * F2;
        const float X = TnlSet(M1.v[j]) ? -S * L[j] : (TnlSet(M3.v[j]) ? -H : S * L[j]);
        rejects[j] =
            (crossing[j] && X < H * e[j] * std::fabs(e[j]) && chosen[j]) || (W[j] && TnlSet(M2.v[j]));
    }
    const bool edges = rejects[0] || rejects[1] || rejects[2];
    bool result[4];
    for (int i = 0; i < 4; ++i)
        result[i] = edges || (s > 0.0f && K[i] && TnlSet(M3.v[i]));
    out = TnlMasks(result);
}

void TriangleEdgeSideMasks(Vector4& out, const Vector4& a, const Vector4& b, const Vector4& c,
                           const Vector4& d, const Vector4& e)
{
    const float ba = ko::math::Dot3(b, a), cb = ko::math::Dot3(c, b), ca = ko::math::Dot3(c, a);
    const bool m[4] = {ba * e.x < e.y * d.x, cb * e.y < e.z * d.y, ca * e.z < e.x * d.z,
                       ca * e.w < e.x * d.w};
    out = TnlMasks(m);
}
} // namespace ko::collision
