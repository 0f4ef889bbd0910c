#pragma once
#include <cstdint>

#include "core/math/vector.h"

// The record every view of the frame takes its matrices from: view and projection with what is
// derived from them, the projection parameters and an optional world-space clip plane folded
// into the shader projection as an oblique near plane. Row-major, row vectors (p x M).
struct RenderCamera
{
    KoMathVPU::Matrix44 view;
    KoMathVPU::Matrix44 projection;
    // view x projection, for plane extraction (the clip plane is not folded into it, so culling
    // keeps the real near plane).
    KoMathVPU::Matrix44 frustumMatrix;
    // view x projection with the clip plane folded in, as shaders get it.
    KoMathVPU::Matrix44 viewProjection;
    // The camera's world matrix: the inverse of `view` as LookAt builds it.
    KoMathVPU::Matrix44 cameraToWorld;
    float fieldOfView; // horizontal, radians
    float xScale;      // 1 / tan(fieldOfView / 2)
    float xExtent;     // tan(fieldOfView / 2): x extent at unit distance
    float verticalFieldOfView;
    float yScale;
    float yExtent;
    float aspect;
    float nearPlane;
    float farPlane;
    alignas(16) KoMathVPU::Vector4 clipPlane;
    uint8_t clipPlaneEnabled;
    uint8_t flag;

    // The projection is set with scales taken from the field of view as the vertical angle and
    // the aspect (x scale = y scale / aspect), so the default camera has m00 0.5625 and m11 1.
    void Initialize(float fieldOfView, float aspect, float nearPlane, float farPlane);
    // pi/2, 16:9, 0.1, 1000.
    void InitializeDefault();
    // Depth maps to -1 ... 1.
    void SetPerspective();
    // Depth maps to 0 ... 1.
    void SetOrthographic(float width, float height);
    void SetOrthographicSquare(float size);
    // In double precision.
    void LookAt(const KoMathVPU::Vector4& eye, const KoMathVPU::Vector4& up,
                const KoMathVPU::Vector4& target);
    void UpdateMatrices();
    void GetViewProjectionMatrix(KoMathVPU::Matrix44& out) const;
    void CopyTo(RenderCamera& out) const;
    // The six planes (near, far, left, right, top, bottom), normalised, in the eight-vector form
    // of the frustum test. The orthographic path is taken when projection m33 is 1.
    void GetFrustumPlanes(KoMathVPU::Vector4 out[8]) const;
    void GetFrustumPlanesGeneral(KoMathVPU::Vector4 out[8]) const;
    // The same six planes before the transposition.
    void GetFrustumPlaneList(KoMathVPU::Vector4 planes[6], bool forceGeneral) const;
    // Near corners (-x, +y), (+x, +y), (+x, -y), (-x, -y), then the same at the far plane, in
    // world space.
    void GetFrustumCorners(KoMathVPU::Vector4 out[8]) const;

    // The camera code's operations: a world matrix whose right axis the view mirrors, and a
    // horizontal field of view from which the vertical one follows the aspect.
    void SetWorldMatrix(const KoMathVPU::Matrix44& world);
    void SetFieldOfView(float horizontal);
    void SetAspect(float aspect);
    // The world-space clip plane from a pose's clip vector: its x, y and z with w 1.
    void SetClipVector(const KoMathVPU::Vector4& v) { clipPlane = KoMathVPU::Vector4{v.x, v.y, v.z, 1.0f}; }
};

// A render camera followed by its view tag and flag: the layout of camera entities and of the
// graphics module's view records.
struct TaggedRenderCamera
{
    RenderCamera camera;
    uint16_t tag;
    uint8_t flag;

    // InitializeDefault, tag 0xFFFF, flag 1.
    void ResetToDefault();
};
