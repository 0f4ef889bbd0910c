#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "resource/loader/request_lists.h"
#include "resource/loader/resource_handle.h"

struct KoRaster;
struct ModelLibrary;
struct RenderContext;
struct RenderView;
struct SamplerState;
namespace VX::Scene
{
class SceneCommandBuffer;
struct CachedTriangle;
} // namespace VX::Scene

// One chevron as game code sends it: the centre curve P(t) = c0 t^3 + c1 t^2 + c2 t + c3, four
// vectors carried for its builder, the side normal it faces, its length and kind (0 a line).
struct alignas(16) WorldShapeRecord
{
    KoMathVPU::Vector4 curve[4];
    KoMathVPU::Vector4 carried[4];
    KoMathVPU::Vector4 sideNormal;
    float length;
    uint32_t kind;
    uint8_t unused[8];

    KoMathVPU::Vector4 Evaluate(float t) const;
    // Copies the eight curve vectors and the direction, stores the kind and measures the
    // curve's length by ten chords.
    void Set(const KoMathVPU::Vector4 (&shape)[8], const KoMathVPU::Vector4& direction, uint32_t shapeKind);
};
static_assert(sizeof(WorldShapeRecord) == 160);

// What the chevrons read of the race cars and the vehicle world per car, copied in by the
// application each sub-step (FillChevronCars).
struct ChevronCarView
{
    uint8_t active = 0;         // the race car is active
    uint8_t hasVehicle = 0;     // the vehicle world holds its vehicle
    uint8_t worldCollision = 0; // the vehicle's world-collision flag
    uint8_t slotInUse = 0;      // its vehicle slot is in use in the triangle cache
    uint32_t vehicleSlot = 0;
    KoMathVPU::Vector4 position = {0.0f, 0.0f, 0.0f, 1.0f};
};

// What the chevron draw takes from the cameras and the renderer each frame.
struct ChevronDrawInputs
{
    // The camera module's published eye position.
    KoMathVPU::Vector4 eyePosition = {0.0f, 0.0f, 0.0f, 1.0f};
    // The main camera's view x projection.
    KoMathVPU::Matrix44 viewProjection = {};
    // The renderer's shared {texture, sampler} pair, bound to sampler 3.
    const KoRaster* sharedTexture = nullptr;
    const SamplerState* sharedSampler = nullptr;
};

// One vertex of a chevron strip or board: position, colour (ARGB), texture coordinate.
struct ChevronVertex
{
    float x, y, z;
    uint32_t colour;
    float u, v;
};

// The chevron barriers sent by game code: kept per kind, turned into collision triangles for
// the cars near them each sub-step. Main thread only.
struct ChevronSet
{
    static constexpr uint32_t kLines = 48;
    static constexpr uint32_t kBoards = 16;
    static constexpr uint32_t kReady = 3;
    static constexpr uint32_t kPanels = 16;
    static constexpr uint32_t kCars = 8;
    static constexpr uint32_t kStripVertices = 384;
    static constexpr uint32_t kBatchVertices = 96;
    static constexpr uint32_t kDrawSlot = 31;
    static constexpr uint32_t kLineTechnique = 13;
    static constexpr uint32_t kBoardTechnique = 0;
    static constexpr float kDrawDistance2 = 360000.0f;
    static constexpr const char* LineResourceName = "gamedb://vornex/World/ChevronTemp/Chevron?ID=596591";
    static constexpr const char* BoardResourceName =
        "gamedb://vornex/World/Materials/PSW/Chevron_BlockRoad?ID=411798";

    // No records, nothing acquired, state 0.
    void Construct();
    // One call of the staged acquisition; true once ready. A failed acquisition leaves no empty
    // handle taken for a loaded one: it is asked again.
    bool Load();
    void AddRecord(const void* record);
    // Every record of that kind, keeping the others' order; -1 removes all.
    void RemoveKind(int32_t kind);
    void SetShaderVectors(const KoMathVPU::Vector4& a, const KoMathVPU::Vector4& b);
    void UpdateCollision(const ModelLibrary* models);
    // Once per frame, when ready and holding records: the shader inputs, then the lines and the
    // boards within 600 m of the eye, each kind only while its resource is there.
    void Draw(RenderContext* context, RenderView* view, const ChevronDrawInputs& inputs);

    // A line's strip: one quad per 7 m (none for 7 m or less), 3.5 m high, faded at both ends.
    // Vertices written, at most 384: a longer line keeps its first 64 quads.
    static uint32_t BuildLineStrip(const WorldShapeRecord& record, ChevronVertex* out);
    // A board's quad from P(0) to P(1), its texture repeated along it; 6 vertices.
    static uint32_t BuildBoard(const WorldShapeRecord& record, ChevronVertex* out);

    // The surface word of the barrier: its library index << 8, the six flag bits, 64 for kind 2.
    static uint32_t SurfaceWord(const ModelLibrary* models, uint32_t kind);
    // The panels of one record for a car at q, edge folds filled; returns how many (at most 16).
    static uint32_t BuildPanels(const WorldShapeRecord& record, const KoMathVPU::Vector4& q,
                                uint32_t surfaceWord, VX::Scene::CachedTriangle* panels);
    // 1, or cos(theta / 2) of the angle between two unit normals folding over edge e.
    static float FoldValue(const KoMathVPU::Vector4& a, const KoMathVPU::Vector4& b,
                           const KoMathVPU::Vector4& e);

    DovResource::THandle lineResource;
    DovResource::THandle boardMaterial;
    ResourceAcquireList acquireList;
    WorldShapeRecord lines[kLines] = {};
    uint32_t lineCount = 0;
    WorldShapeRecord boards[kBoards] = {};
    uint32_t boardCount = 0;
    KoMathVPU::Vector4 shaderVectors[2] = {};
    uint32_t state = 0;

    ChevronCarView cars[kCars];
    // Null: the scene's inbox, found through the module directory.
    VX::Scene::SceneCommandBuffer* sceneCommands = nullptr;
    uint32_t collisionUpdates = 0;
};
