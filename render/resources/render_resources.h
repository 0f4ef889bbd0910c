#pragma once
#include <cstdint>

#include "core/memory/memory_requirements.h"
#include "render/resources/render_records.h"

// What the loader does to each render record: check it against the blocks the bundle gave it,
// turn stored offsets into addresses (and back), build its device objects and derived data,
// move it, and undo it all at release. The records come from bundles, so nothing is resolved
// before the whole record has been checked: every offset, size and count must stay inside its
// block and no word may be moved twice.

// The resource's blocks: addresses (0 for none) and their byte sizes.
struct RenderBlocks
{
    uint32_t main;
    uint32_t mainSize;
    uint32_t disposable;
    uint32_t disposableSize;
};

enum RenderTypeId : uint32_t
{
    kTypeRaster = 1,
    kTypeMaterial = 2,
    kTypeVertexDescriptor = 3,
    kTypeVertexProgramState = 4,
    kTypeRenderable = 5,
    kTypeMaterialState = 6,
    kTypeSamplerState = 7,
    kTypeShaderProgramBuffer = 8,
    kTypeInstanceList = 0x50,
    kTypeModel = 0x51,
    kTypeColourCube = 0x52,
    kTypeShader = 0x53,
};

// True when a stored record of the type fits its blocks. Unknown types pass.
bool ValidateRenderRecord(uint32_t typeId, const RenderBlocks& blocks);

// Checks the stored record against its blocks (bases as below, sizes[0] main and sizes[1]
// disposable bytes) and resolves it when it fits. A record that does not fit is left as stored and
// remembered: its fix-up fails, and other records do not read through it.
bool CheckAndResolveRenderRecord(uint32_t typeId, void* record, const int32_t bases[4],
                                 const uint32_t sizes[4]);
void MarkRenderRecord(uint32_t typeId, const void* record, bool valid, const RenderBlocks& blocks);
bool IsRenderRecordRejected(const void* record);
bool IsRenderRecordAcceptedAs(const void* record, uint32_t typeId, bool fixedUp = false);
// The record's block moved from `from` to `to` (a defragmentation) or was given up.
void MovedRenderRecord(const void* from, const void* to);
void ForgetRenderRecord(const void* record);

// Offsets to addresses: bases[0] the main block, bases[1] the disposable one.
void ResolveRenderRecord(uint32_t typeId, void* record, const int32_t bases[4]);
void UnresolveRenderRecord(uint32_t typeId, void* record, const int32_t bases[4]);
// Moves what the record points to in the moved kind, nothing more (no derived data rebuilt).
void RelocateRenderRecord(uint32_t typeId, void* record, const int32_t deltas[4]);
bool FixUpRenderRecord(uint32_t typeId, void* record);
// A checked shader program with its constant table built, fixing it up first when its own turn
// has not come yet; null for a program that was refused or is not one.
const ShaderProgram* FixedUpShaderProgram(const ShaderProgram* program);
void ReleaseRenderRecord(uint32_t typeId, void* record);
// The squared distance of the model's last level of detail, the farthest it is drawn at; 0 for a
// record that is not a checked model still fitting its blocks, or one without levels.
float LastSquaredDistance(const Model* m);

// Main-memory requirement of a renderable whose primitives have these stream counts.
ko::core::MemoryRequirements RenderableRequirements(uint32_t primitiveCount, const uint8_t* streamCounts);
// The main offset at which the first `n` primitives end, by the same rule.
uint32_t RenderableOffsetAfter(uint32_t n, uint32_t primitiveCount, const uint8_t* streamCounts);
ko::core::MemoryRequirements ColourCubeRequirements(const ColourCube* record);

// Index data of a primitive: count x 2 rounded up to 16.
constexpr uint32_t IndexDataBytes(uint32_t indexCount)
{
    return (indexCount * 2 + 15) & ~15u;
}

// The raster fix-up's view of the settings: HiResTextures (null config: none) and ForceAniso.
struct RenderResourceSettings
{
    bool haveSettings;
    bool hiResTextures;
    bool forceAniso;
    bool anisotropyAvailable;
};
RenderResourceSettings CurrentRenderResourceSettings();
