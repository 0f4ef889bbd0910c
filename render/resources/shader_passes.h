#pragma once
#include <cstdint>

#include "render/resources/render_records.h"

// Pass selection per technique, the layer rule, the small ids of programs and vertex layouts,
// and the binding of a pass's constant and sampler names to registry ids.

struct ShaderLayerRule
{
    const char* fragment;
    uint8_t layer;
};
extern const ShaderLayerRule kShaderLayerRules[7];
constexpr uint8_t kDefaultShaderLayer = 3;
uint8_t ShaderLayerFor(const char* shaderName);

class RenderIdMap
{
public:
    static constexpr uint32_t kBuckets = 101;
    static constexpr uint32_t kEntries = 512;
    static constexpr uint16_t kNone = 0xFFFF;

    struct Bucket
    {
        int32_t count;
        uint16_t first;
        uint16_t last;
    };
    struct Entry
    {
        uint32_t key;
        uint16_t id;
        uint16_t next;
        uint16_t previous;
    };

    RenderIdMap() { Clear(); }
    // The key's id, adding it when new; -1 when the map is full (the key is refused).
    int32_t GetId(uint32_t key);
    const Entry* Find(uint32_t key, uint32_t* bucketOut) const;
    void Clear();
    uint32_t Count() const { return m_count; }
    const Bucket& BucketAt(uint32_t b) const { return m_buckets[b]; }
    const Entry& EntryAt(uint32_t i) const { return m_entries[i]; }

private:
    void Insert(uint16_t index);
    uint16_t m_count = 0;
    Bucket m_buckets[kBuckets];
    Entry m_entries[kEntries];
};

RenderIdMap& VertexProgramIds();
RenderIdMap& VertexDescriptorIds();
RenderIdMap& PixelProgramIds();
void ClearRenderIdMaps();
// The compact-key flag (kept beside the GPU pool).
uint8_t& CompactSortKeys();

uint32_t PassSortWord(uint8_t layer, uint32_t vp, uint32_t vd, uint32_t pp, bool compact);

// Shader name table: {u32 count, count u32 offsets from the table}; null for a bad index.
const char* ShaderNameAt(const Shader* shader, uint32_t index);

void BindPassLists(ShaderPass* pass, const Shader* shader, const ShaderProgram* vertexProgram,
                   const ShaderProgram* pixelProgram);
void FinishPassBinding(ShaderPass* pass, const Shader* shader);
// Technique table, pass binding and sort words. False when an id map refused a key.
bool FixUpShader(Shader* shader);
