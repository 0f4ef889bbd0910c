#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct Material;

// The frame's dynamic-light views: the main view, the rear-view mirror, the second full view and
// the six faces of the cube-map view.
enum LightViewIndex : uint32_t
{
    kLightViewMain = 0,
    kLightViewMirror = 1,
    kLightViewSecond = 2,
    kLightViewCubeFace0 = 3,
};
constexpr uint32_t kLightViews = 9;

// A point or cop light: the colour is already scaled by the intensity and carries the
// attenuation coefficient k in w.
struct alignas(16) PointLightRecord
{
    KoMathVPU::Vector4 position;
    KoMathVPU::Vector4 colour;
    uint8_t specular;
    uint8_t priority;
    float sortKey;
};

// A spot light: the direction as passed, its w the cone angle in radians.
struct alignas(16) SpotLightRecord
{
    KoMathVPU::Vector4 position;
    KoMathVPU::Vector4 colour;
    uint8_t specular;
    uint8_t priority;
    KoMathVPU::Vector4 direction;
    float sortKey;
};

// A projected headlight: its own frame (rows 0..2 the axes, row 3 the position), an attenuation
// polynomial c0..c3, the half angles in radians (h0 horizontal, h1 vertical), the frustum's
// extents in the projector's clip space (x0, y0, x1, y1) and the material it draws with.
struct alignas(16) ProjectedLightRecord
{
    KoMathVPU::Vector4 position;
    KoMathVPU::Vector4 colour;
    uint8_t specular;
    uint8_t priority;
    KoMathVPU::Matrix44 frame;
    KoMathVPU::Vector4 attenuation;
    KoMathVPU::Vector4 halfAngles;
    KoMathVPU::Vector4 extents;
    const Material* material;
    uint8_t flags;
    float sortKey;
};

// One kind of light of one view. It holds up to `capacity` records; the append that fills it
// sorts it (priority lights first, then the nearest) and cuts it back to `keep`.
template <class Record> struct LightList
{
    alignas(16) KoMathVPU::Vector4 reference{};
    Record* records = nullptr;
    uint32_t keep = 0;
    uint32_t capacity = 0;
    uint32_t count = 0;
    // Every submission of the frame, the ones cut later included.
    uint32_t total = 0;
    uint8_t open = 0;

    void Append(const Record& record);
    void SortAndTrim();
};

extern template struct LightList<PointLightRecord>;
extern template struct LightList<SpotLightRecord>;
extern template struct LightList<ProjectedLightRecord>;
