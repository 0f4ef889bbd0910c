#pragma once
#include <cstdint>

#include "render/device/raster.h"
#include "render/device/render_states.h"
#include "render/packets/render_packet_buffer.h"

namespace KoMathVPU
{
struct Matrix44;
}

// Program-wide ids of shader constants (0 to 159), samplers (0 to 47) and techniques (0 to 47),
// and the per-writer sets that record which values changed since the writer's last packet.

constexpr uint32_t kShaderConstantIds = 160;
constexpr uint32_t kSamplerIds = 48;
constexpr uint32_t kGlobalTextureSlots = 16;
constexpr uint32_t kTechniqueIds = 48;
constexpr uint32_t kZeroBlockBytes = 8192;
// A changed list holds a u8 count.
constexpr uint32_t kChangedListCapacity = 255;

enum BuiltInConstant : uint8_t
{
    kConstantWorld = 0,
    kConstantView = 1,
    kConstantProjection = 2,
    kConstantViewProjection = 3,
    kConstantWorldViewProj = 4,
    kConstantWorldViewProjectionInverse = 5,
    kConstantInstancingMatrixArray = 6,
    kConstantInstancingIndexArray = 7,
};

struct ShaderConstantEntryInfo
{
    uint16_t units;       // element size x count / 16, rounded down
    uint16_t elementSize; // bytes (a program constant may pass 255)
    uint8_t elementCount;
    uint32_t vertexUpload; // address last uploaded to vertex registers
    uint32_t pixelUpload;
};

class ShaderConstantRegistry
{
public:
    // Clears every entry and registers the eight built-in ids.
    ShaderConstantRegistry();
    ~ShaderConstantRegistry();
    ShaderConstantRegistry(const ShaderConstantRegistry&) = delete;
    ShaderConstantRegistry& operator=(const ShaderConstantRegistry&) = delete;

    // False (nothing stored) for an id past 159 or a value larger than the 8,192-byte zero block.
    bool Register(uint32_t id, const char* name, uint32_t elementSize);
    bool RegisterArray(uint32_t id, const char* name, uint32_t elementSize, uint32_t count);
    // Exact, case-sensitive; an unknown name gives 0.
    uint8_t FindByName(const char* name) const;
    // -1 for an unknown name.
    int32_t Find(const char* name) const;
    void ResetUploadCache();
    // Takes a 16-byte aligned heap copy of `bytes` bytes (zeros when `data` is null).
    void SetDefault(uint32_t id, const void* data, uint32_t bytes);
    // The id's default data, or the zero block.
    const uint8_t* DefaultData(uint32_t id) const;
    // Bytes readable at DefaultData(id): the default's size rounded to 16, or the zero block's.
    uint32_t DefaultBytes(uint32_t id) const;

    uint32_t ReservationUnits(uint32_t id) const { return id < kShaderConstantIds ? m_reservation[id] : 0; }
    const ShaderConstantEntryInfo& Entry(uint32_t id) const { return m_entries[id]; }
    ShaderConstantEntryInfo& Entry(uint32_t id) { return m_entries[id]; }
    const char* Name(uint32_t id) const { return id < kShaderConstantIds ? m_names[id] : nullptr; }
    uint32_t Count() const { return m_count; }
    static const uint8_t* ZeroBlock();
    // Back to the built-ins only (tests and a restart).
    void Reset();

private:
    void ClearAll();
    ShaderConstantEntryInfo m_entries[kShaderConstantIds];
    char* m_names[kShaderConstantIds];
    uint16_t m_reservation[kShaderConstantIds];
    uint8_t* m_defaults[kShaderConstantIds];
    uint32_t m_defaultBytes[kShaderConstantIds] = {};
    uint8_t m_count = 0;
};
ShaderConstantRegistry& GetShaderConstantRegistry();

struct GlobalTextureSlot
{
    KoRaster* texture;
    SamplerState* sampler;
    uint8_t stage;
    char* name;
};

class SamplerRegistry
{
public:
    SamplerRegistry();
    ~SamplerRegistry();
    SamplerRegistry(const SamplerRegistry&) = delete;
    SamplerRegistry& operator=(const SamplerRegistry&) = delete;

    bool Register(uint32_t id, const char* name);
    // Exact, case-sensitive; an unknown name gives 0.
    uint8_t FindByName(const char* name) const;
    // -1 for an unknown name. Every id is searched: names are registered at sparse ids.
    int32_t Find(const char* name) const;
    bool RegisterExtra(uint32_t slot, const char* name, uint8_t stage);
    uint8_t FindExtraByName(const char* name) const;
    // Binds every named slot that holds a sampler state to its stage (flag 0).
    void BindGlobalTextures() const;
    GlobalTextureSlot& Slot(uint32_t slot) { return m_slots[slot]; }
    const char* Name(uint32_t id) const { return id < kSamplerIds ? m_names[id] : nullptr; }
    uint32_t Count() const { return m_count; }
    void Reset();

private:
    char* m_names[kSamplerIds];
    uint8_t m_count = 0;
    GlobalTextureSlot m_slots[kGlobalTextureSlots];
    uint8_t m_slotCount = 0;
};
SamplerRegistry& GetSamplerRegistry();

class TechniqueNameTable
{
public:
    TechniqueNameTable();
    ~TechniqueNameTable();
    TechniqueNameTable(const TechniqueNameTable&) = delete;
    TechniqueNameTable& operator=(const TechniqueNameTable&) = delete;

    void Clear();
    bool SetNames(uint32_t id, const char* list);
    // The comma-separated list of technique `id`, or null.
    const char* Names(uint32_t id) const { return id < kTechniqueIds ? m_lists[id] : nullptr; }
    // Position of `name` in technique id's list (whole entries only), or -1.
    int32_t Position(uint32_t id, const char* name) const;

private:
    char* m_lists[kTechniqueIds];
};
TechniqueNameTable& GetTechniqueNameTable();

// Writes a changed list {u8 ids padded to 4, u32 pointers, padded to 16} and answers the
// 16-byte aligned address past it.
uint8_t* WriteChangedIds(uint8_t* destination, const uint8_t* ids, const uint32_t* pointers, uint32_t count);
constexpr uint32_t ChangedListUnits(uint32_t count)
{
    return (count * 4 + ((count + 3) & ~3u) + 15) / 16;
}

struct ShaderConstantSet
{
    uint32_t values[kShaderConstantIds];
    RenderCommandBuffer* commands;
    uint8_t changedCount;
    // Set when an id had to be listed past the list's capacity: the next list carries every id.
    uint8_t overflowed;
    uint8_t changed[kChangedListCapacity];

    void Clear();
    // Null (nothing listed) when the frame memory cannot give the room.
    uint8_t* Reserve(uint32_t id);
    uint8_t* ReserveUntracked(uint32_t id);
    // Reserves the id and copies as much of the value in as the id's reservation holds. False
    // when nothing could be reserved.
    bool SetBytes(uint32_t id, const void* data, uint32_t bytes);
    // The same without listing the id as changed.
    bool SetUntrackedBytes(uint32_t id, const void* data, uint32_t bytes);
    // Reserves the id and copies the matrix in; an id registered smaller than a matrix takes
    // only its own room. False when nothing could be reserved.
    bool SetMatrix(uint32_t id, const KoMathVPU::Matrix44& matrix);
    void MarkAllChanged();
    uint8_t* WriteChangedList(uint8_t* destination, uint8_t* countOut);
};

// A sampler slot as the packets' sampler groups read it: two 32-bit words, the texture's address
// then the state's (low memory, so both fit), the rest of the 16-byte slot zero.
void WriteSamplerSlot(uint8_t* slot, const SamplerState* state, const KoRaster* texture);

struct SamplerBindingSet
{
    uint32_t values[kSamplerIds];
    RenderCommandBuffer* commands;
    uint8_t changedCount;
    uint8_t overflowed;
    uint8_t changed[kChangedListCapacity];

    void Clear();
    uint8_t* Reserve(uint32_t id);
    uint8_t* ReserveUntracked(uint32_t id);
    // Reserves the id and writes its slot with WriteSamplerSlot. False when nothing could be
    // reserved.
    bool SetBinding(uint32_t id, const SamplerState* state, const KoRaster* texture);
    void MarkAllChanged();
    uint8_t* WriteChangedList(uint8_t* destination, uint8_t* countOut);
};

// One constant a program names, as its table gives it.
struct ProgramConstantInfo
{
    const char* name;
    uint8_t registerCount;
    const void* defaultValue; // the program's default registers, or null for zeros
};

// Looks up each name (registering an unknown one under the next free id with its default data),
// stores the ids, then moves the first InstancingMatrixArray and then the first world entry to
// the front, carrying the parallel arrays. False when some name found no room (it gets id 0).
bool RegisterProgramConstants(uint8_t* ids, uint8_t* programPositions, uint32_t* pointers,
                              const ProgramConstantInfo* programInfo, uint32_t count);
