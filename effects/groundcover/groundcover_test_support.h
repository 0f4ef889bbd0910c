#pragma once
#include <cstdint>
#include <cstring>

#include "core/math/vector.h"
#include "effects/groundcover/groundcover_culler.h"
#include "platform/virtual_memory.h"
#include "resource/groundcover_data.h"

// A groundcover collection as it lies after its load: everything in low memory, so that its
// 32-bit addresses are real. Patches start as one instance at the box minimum with a draw radius
// of about 63, in a box of (0, 0, 0) to (4, 4, 4) with a maximum instance size of 10.
class GroundcoverScene
{
public:
    static constexpr uint32_t kMaterials = 4;
    static constexpr uint32_t kBlocks = 4;

    explicit GroundcoverScene(size_t bytes = 4u << 20) : m_capacity(bytes)
    {
        m_base = static_cast<uint8_t*>(platform::AllocateLow(bytes));
        collection = Make<GroundcoverCollection>();
        collection->version = GroundcoverCollection::kVersion;
        materials = Make<GroundcoverMaterialRecord>(kMaterials);
        blocks = Make<Ptr32<const GroundcoverInstance>>(kBlocks);
        collection->materials = materials;
        collection->instanceBlocks = blocks;
    }
    ~GroundcoverScene() { platform::Release(m_base, m_capacity); }
    GroundcoverScene(const GroundcoverScene&) = delete;
    GroundcoverScene& operator=(const GroundcoverScene&) = delete;

    template <class T> T* Make(uint32_t count = 1)
    {
        const size_t at = (m_used + 15) / 16 * 16;
        m_used = at + sizeof(T) * count;
        if (m_base == nullptr || m_used > m_capacity)
            std::abort();
        std::memset(m_base + at, 0, sizeof(T) * count);
        return reinterpret_cast<T*>(m_base + at);
    }

    // A layer of `count` nodes, each with a box around everything.
    GroundcoverNode* AddLayer(uint32_t layer, uint32_t count)
    {
        auto* nodes = Make<GroundcoverNode>(count);
        for (uint32_t i = 0; i < count; ++i)
            for (int k = 0; k < 3; ++k)
            {
                nodes[i].boxMin[k] = -1000.0f;
                nodes[i].boxMax[k] = 1000.0f;
            }
        collection->layers[layer].nodes = nodes;
        collection->layers[layer].nodeCount = count;
        if (collection->layerCount < layer + 1)
            collection->layerCount = layer + 1;
        return nodes;
    }
    GroundcoverPatch* AddPatches(GroundcoverNode& node, uint32_t count)
    {
        auto* patches = Make<GroundcoverPatch>(count);
        for (uint32_t i = 0; i < count; ++i)
        {
            GroundcoverPatch& p = patches[i];
            for (int k = 0; k < 3; ++k)
            {
                p.instanceMin[k] = 0.0f;
                p.instanceMax[k] = 4.0f;
            }
            p.maxInstanceSize = 10.0f;
            p.instanceCount = 1;
        }
        node.patches = patches;
        node.patchCount = count;
        return patches;
    }
    // Instance block `index` of `count` records, each of sizes 64 and 64 (radius 64/127 x 125).
    GroundcoverInstance* AddBlock(uint32_t index, uint32_t count)
    {
        auto* records = Make<GroundcoverInstance>(count);
        for (uint32_t i = 0; i < count; ++i)
        {
            records[i].size1 = 64;
            records[i].size2 = 64;
            records[i].colour = 0xFF000000u | i;
        }
        blocks[index] = records;
        return records;
    }

    GroundcoverCollection* collection = nullptr;
    GroundcoverMaterialRecord* materials = nullptr;
    Ptr32<const GroundcoverInstance>* blocks = nullptr;

private:
    uint8_t* m_base = nullptr;
    size_t m_capacity = 0;
    size_t m_used = 0;
};

// Job parameters that keep every box on screen and every patch wholly inside its planes, with
// the eye at `eye` looking along +z, writing into `span` (units of 16 bytes).
inline GroundcoverJobParameters OpenViewParameters(const KoMathVPU::Vector4& eye, uint8_t* span,
                                                   uint32_t* counter, uint32_t units,
                                                   GroundcoverJobOutput* output)
{
    GroundcoverJobParameters p;
    // Every point lands on the clip-space origin with w 1.
    p.viewProjection.rows[3] = {0.0f, 0.0f, 0.0f, 1.0f};
    p.cameraPosition = eye;
    p.cameraForward = {0.0f, 0.0f, 1.0f, 0.0f};
    for (KoMathVPU::Vector4& plane : p.planes)
        plane = {0.0f, 0.0f, 0.0f, 0.0f};
    p.planes[3] = {1.0e6f, 1.0e6f, 1.0e6f, 1.0e6f}; // every point deep inside
    p.output = output;
    p.writer = GroundcoverVertexWriter{span, counter, units};
    return p;
}
