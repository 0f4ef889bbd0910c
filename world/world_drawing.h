#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct Model;
struct RenderContext;
struct RenderListSet;
struct RenderCommandBuffer;

// The ids the graphics module found visible: pairs of u16 (the entity id first), then the count.
struct WorldVisibleList
{
    static constexpr uint32_t kCapacity = 1024;
    uint16_t pairs[kCapacity][2];
    uint32_t count;
};

// The words the packet writer takes for one pass.
struct WorldDrawTechniques
{
    uint8_t mainSlot = 0;
    uint8_t alternateSlot = 255;
    uint8_t flaggedSlot = 255;
    uint8_t cullFlag = 0;
    uint8_t technique = 0;
    uint8_t depthSorted = 0;
    uint8_t shadowSlot = 255;
    uint8_t shadowTechnique = 0;
    uint8_t drawParameter = 0;
    uint8_t primitiveSkipMask = 0;
    uint8_t secondSlot = 255;
    uint8_t secondTechnique = 0;
};

// What one of the graphics module's passes asks of the world's drawing: where packets go, how
// they are written and from where distances are measured.
struct WorldDrawPass
{
    RenderListSet* lists = nullptr;
    RenderCommandBuffer* commands = nullptr;
    uint32_t viewSlot = 0;
    WorldDrawTechniques techniques;
    // The fixed-level path's words while the environment-map pass runs.
    WorldDrawTechniques envmapTechniques;
    float distanceScale = 1.0f;
    KoMathVPU::Vector4 cameraPosition = {0.0f, 0.0f, 0.0f, 1.0f};
    uint8_t fixedLevel = 0;
};

// A drawn model: the model, its transform rows and the largest squared distance it is drawn at.
struct WorldDrawable
{
    const Model* model = nullptr;
    KoMathVPU::Matrix44 transform = {};
    float maxDrawDistance = 0.0f;
};

// What a model asks of a draw at a level: its LOD slot's renderable index, or -1 when the slot
// lies beyond the table, names no renderable or names one past the model's count.
int32_t WorldModelMeshAt(const Model* model, uint32_t lod);
// The LOD slot for a squared distance d2 (already scaled): the first slot below the count whose
// threshold d2 does not exceed, else 8; slot 6 for the reflection when the table has it.
uint32_t WorldModelLod(const Model* model, float d2, bool reflection);
