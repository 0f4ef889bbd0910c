#pragma once
// The road map element (kind 4): the world's roads seen through a map camera. Every update it
// works out which road segments the camera can see, sorts them into lists by road type and marks
// the route; drawn, it submits the prepared road strips and junction fills list by list with each
// type's colour, the route on top. It covers a screen rectangle and lends its camera's
// view-projection to the elements after it.
#include <cstdint>

#include "core/math/vector.h"
#include "ui/runtime/ui_element.h"

class UIRoadMapMeshes;
struct KoRaster;
struct RenderCamera;
struct RoadMapData;
struct RoadMapSegment;

// The route the player follows: its first and last segment (-1: none), the points it starts and
// ends at, and for each of those whether the route runs along the segment's own direction there.
struct UIRoadMapRoute
{
    int32_t firstSegment = -1;
    int32_t lastSegment = -1;
    KoMathVPU::Vector4 start = {0.0f, 0.0f, 0.0f, 1.0f};
    KoMathVPU::Vector4 end = {0.0f, 0.0f, 0.0f, 1.0f};
    uint8_t startForward = 1;
    uint8_t endForward = 1;
};

// What the managers describe of a map element beyond the common description.
struct UIRoadMapDescription
{
    const RenderCamera* camera = nullptr;
    KoMathVPU::Vector4 size = {1.0f, 1.0f, 1.0f, 1.0f};
    uint32_t windowMode = 2;
    uint32_t colours[7] = {};
    uint32_t baseColour = 0xFFFFFFFFu;
    float opacity = 1.0f;
    // The managers' road map and its current data instance (word 0 zero: none).
    UIRoadMapMeshes* roadMap = nullptr;
    uint32_t roadMapId[2] = {};
    // One flag word per segment; bit 1: on the route.
    const uint32_t* segmentFlags = nullptr;
    uint32_t segmentFlagCount = 0;
    UIRoadMapRoute route;
    // The mask and map textures of the two data instances, once resolved.
    const KoRaster* maskTexture = nullptr;
    const KoRaster* mapTexture = nullptr;
};

template <uint32_t N> struct UIRoadMapList
{
    static constexpr uint32_t kCapacity = N;
    uint16_t entries[N];
    uint32_t count;

    // False (dropped) once full.
    bool Add(uint32_t value)
    {
        if (count >= N)
            return false;
        entries[count++] = uint16_t(value);
        return true;
    }
};

struct UIRoadMapRouteEnd
{
    uint32_t segment;
    float start;
    float end;
};

class UIRoadMapElement final : public UIElement
{
public:
    static constexpr uint32_t kKind = 4;
    static constexpr uint32_t kPlainTechnique = 10;
    static constexpr uint32_t kMaskedTechnique = 11;
    static constexpr uint32_t kMaxPrimitives = 2048;
    static constexpr uint32_t kRouteBits = 384;
    static constexpr uint32_t kNodeBits = 256; // past the 230 junctions the meshes keep
    static constexpr float kParallel = 1.1920929e-7f;
    static constexpr uint32_t kWhite = 0xFFFFFFFFu;
    // The types drawn, in drawing order.
    static constexpr uint8_t kDrawOrder[4] = {4, 2, 1, 0};

    void Initialise(uint32_t id, uint32_t parameterWord, UIAllocationPoolRecord* allocatorContext) override;
    void Rebind(const UIElementDescription&) override {}
    void Update(const UIElementDescription& description, UIModule& module, uint64_t gameTimeDelta) override;
    void Release(UIModule& module) override;
    bool Matches(const UIElementDescription& description) const override;
    uint32_t GetRenderPath() const override { return kScenePath; }
    bool ProvidesScreenRect() const override { return true; }
    void GetScreenRect(KoMathVPU::Vector4& size, KoMathVPU::Vector4& origin, const RenderCamera* frame) const override;
    void RenderScene(UIRenderContext& context, const UISceneMaterials& materials, uint32_t stage) override;
    void GetViewMatrix(KoMathVPU::Matrix44& out) const override;
    void RenderOverlay(UIRenderContext&, const KoMathVPU::Matrix44&, uint32_t) override {}
    void RenderLinked(UIRenderContext&, const KoMathVPU::Matrix44&, uint32_t, UIElement*, UIElement*) override {}

    // The ground rectangle the camera sees: its position and, per far-plane corner, where the ray
    // through it meets y = 0 (the corner itself when the ray is parallel, meets it behind the
    // camera or past the far distance); x and z of min and max.
    static void ComputeWindow(const RenderCamera& camera, KoMathVPU::Vector4& min, KoMathVPU::Vector4& max);
    // The along value (point index plus parameter) of the point of the road nearest `point`.
    static float ProjectOntoRoad(const RoadMapSegment& road, const KoMathVPU::Vector4& point);
    // The camera's view-projection followed by the move that puts its whole view inside the
    // element's rectangle on the screen (`screen` takes the canvas there): the UI's stages draw
    // over the whole screen, so the map places its view itself.
    KoMathVPU::Matrix44 ViewInRect(const KoMathVPU::Matrix44& viewProjection, const KoMathVPU::Matrix44& screen) const;
    // The lists from the road data (windowMode, camera and route as last updated).
    void BuildLists(const RoadMapData& data, const UIRoadMapMeshes& meshes, const UIRoadMapDescription& map);

    // --- lists ---
    UIRoadMapRouteEnd routeEnds[2] = {};
    uint32_t routeEndCount = 0;
    UIRoadMapList<100> routeSegments = {};
    UIRoadMapList<2> segmentsType0 = {};
    UIRoadMapList<230> segmentsType1 = {};
    UIRoadMapList<10> segmentsType2 = {};
    UIRoadMapList<110> segmentsType4 = {};
    UIRoadMapList<100> routeNodes = {};
    UIRoadMapList<10> nodesType0 = {};
    UIRoadMapList<250> nodesType1 = {};
    UIRoadMapList<10> nodesType2 = {};
    UIRoadMapList<200> nodesType4 = {};
    // --- the rest ---
    uint32_t roadMapId[2] = {};
    uint32_t colours[7] = {};
    uint32_t baseColour = kWhite;
    const RenderCamera* camera = nullptr;
    KoMathVPU::Vector4 frustum[8] = {};
    KoMathVPU::Vector4 windowMin = {};
    KoMathVPU::Vector4 windowMax = {};
    uint32_t windowMode = 2;
    float opacity = 1.0f;
    uint32_t technique = kPlainTechnique;
    const KoRaster* maskTexture = nullptr;
    const KoRaster* mapTexture = nullptr;
    uint8_t visible = 0;
    UIRoadMapMeshes* roadMap = nullptr;
    UIRoadMapRoute route;
    uint32_t submitted = 0; // primitives of the last render

private:
    void Classify(const RoadMapData& data, const UIRoadMapMeshes& meshes, uint32_t segment, bool onRoute,
                  uint64_t* nodesSeen, uint64_t* routeNodesSeen);
    bool SegmentsOf(uint32_t type, const uint16_t** entries, uint32_t* count) const;
    bool NodesOf(uint32_t type, const uint16_t** entries, uint32_t* count) const;
};
