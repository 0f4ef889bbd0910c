#pragma once
// The road map's prepared geometry: every road of the road data as a triangle strip along a cubic
// Hermite curve through its control points, and every junction as one or two fill primitives,
// finished into retained storage once per road data so later frames only submit them. The UI
// managers' road map object carries it; the map element draws it. Main thread only.
#include <cstdint>

#include "core/math/vector.h"
#include "resource/loader/resource_handle.h"

class IAllocator;
class ImmediatePrimitiveBuilder;
struct RenderPrimitive;
struct RoadMapData;
struct RoadMapSegment;

struct UIRoadMapJunctionRange
{
    uint16_t first;
    uint16_t count;
};

struct UIRoadMapJunctionPrimitive
{
    RenderPrimitive* primitive;
    uint8_t roadClass;
};

// One vertex of a strip as the builder reads it.
struct UIRoadMapStrip
{
    static constexpr uint32_t kMaxVertices = 384;
    float positions[kMaxVertices][3];
    uint32_t colours[kMaxVertices];
    float uvs[kMaxVertices][2];
    uint32_t count = 0;

    bool Add(const KoMathVPU::Vector4& p, uint32_t colour, float u, float v);
};

class UIRoadMapMeshes
{
public:
    static constexpr uint32_t kMaxRoads = 340;
    static constexpr uint32_t kMaxJunctions = 230;
    static constexpr uint32_t kMaxJunctionPrimitives = 460;
    static constexpr uint32_t kMaxSamples = 512;
    // A strip holds 384 vertices, two per sample.
    static constexpr uint32_t kMaxRoadSamples = UIRoadMapStrip::kMaxVertices / 2;
    static constexpr float kDefaultRoadWidthScale = 2.5f;
    static constexpr uint8_t kUnjoinedClass = 3;
    static constexpr uint8_t kRampClass = 4;
    static constexpr uint8_t kHighestFillClass = 5;
    static constexpr uint32_t kPositionSource = 1;
    static constexpr uint32_t kColourSource = 4;
    static constexpr uint32_t kTexcoordSource = 6;
    static constexpr uint32_t kWhite = 0xFFFFFFFFu;

    // Counts 0, width scale 2.5, not built, no road data; the primitives go to the storage.
    void Initialise(IAllocator* retainedMeshes);
    // The same, keeping the width scale; the built primitives are given back and the storage
    // forgotten.
    void Reset();
    void SetRoadData(const DovResource::THandle& handle) { roadData = handle; }
    const RoadMapData* GetRoadData() const;

    // Builds every road strip and junction fill with the material; nothing without road data.
    void BuildMeshes(const DovResource::THandle& material, ImmediatePrimitiveBuilder& builder);
    bool IsBuilt() const { return meshesBuilt != 0; }
    // The UI's vertices place a point by their first two coordinates, so the meshes keep the
    // ground's x and z first and the height last; this world matrix lays them back onto the
    // ground (x, height, z).
    static KoMathVPU::Matrix44 GroundMatrix();

    // The piece joining two roads' ends at a node (a 5-sample joint), built into this frame's
    // buffers; null unless both roads exist, touch the node and have two points.
    RenderPrimitive* BuildConnector(int32_t node, uint32_t roadA, uint32_t roadB, const void* material,
                                    ImmediatePrimitiveBuilder& builder) const;

    // Where segments a0-a1 and b0-b1 cross in the x/z plane: out = a0 + s (a1 - a0) (y too);
    // true when both parameters lie in [0, 1].
    static bool Segment2DIntersect(const KoMathVPU::Vector4& a0, const KoMathVPU::Vector4& a1,
                                   const KoMathVPU::Vector4& b0, const KoMathVPU::Vector4& b1,
                                   KoMathVPU::Vector4& out);

    // The road's curve samples: position, and the derivative with w the length along (the point
    // index plus the segment parameter). At most `capacity`; the count.
    static uint32_t SampleRoad(const KoMathVPU::Vector4* points, uint32_t count, KoMathVPU::Vector4* positions,
                               KoMathVPU::Vector4* tangents, uint32_t capacity);
    // The strip of a road's samples; false when it has fewer than 4 vertices.
    bool BuildRoadStrip(const RoadMapSegment& road, UIRoadMapStrip& strip) const;
    // The sampling step between two end tangents by their dot product.
    static float RoadStep(float dot);
    static float RampJointStep(float dot);

    RenderPrimitive* roadMeshes[kMaxRoads] = {};
    uint32_t roadMeshCount = 0;
    UIRoadMapJunctionRange junctionRanges[kMaxJunctions] = {};
    uint32_t junctionCount = 0;
    UIRoadMapJunctionPrimitive junctionPrimitives[kMaxJunctionPrimitives] = {};
    uint32_t junctionPrimitiveCount = 0;
    float roadWidthScale = kDefaultRoadWidthScale;
    uint8_t meshesBuilt = 0;
    DovResource::THandle roadData;
    IAllocator* meshStorage = nullptr;

private:
    uint32_t BuildJunction(const RoadMapData& data, int32_t junction, const void* material,
                           ImmediatePrimitiveBuilder& builder);
    static void EmitGroundVertices(const UIRoadMapStrip& strip, ImmediatePrimitiveBuilder& builder);
    RenderPrimitive* Finish(const void* material, uint32_t type, const UIRoadMapStrip& strip,
                            ImmediatePrimitiveBuilder& builder);
    bool AddJunctionPrimitive(RenderPrimitive* primitive, uint8_t roadClass);
};
