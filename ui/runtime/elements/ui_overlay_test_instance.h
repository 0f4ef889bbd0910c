#pragma once
// An overlay element's data instance for the element tests: "MaterialRef" (a word), "Meshes"
// and "TextureHandle" (references) over a mesh record whose sixth word is a primitive and a
// texture handle naming the first of two rasters, and a table of UI materials. Loaded data keeps
// 32-bit pointers, so the instance and all it points at live in static storage, below 2 GiB.
#include <cstdint>
#include <cstring>
#include <map>

#include "core/text/crc.h"
#include "render/resources/render_records.h"
#include "resource/loader/resource_entry.h"
#include "resource/vastrel_definition.h"
#include "ui/pages/ui_material.h"

namespace UIOverlayTest
{
struct InstanceDefinition
{
    VastrelDefinition head;
    VastrelFieldRecord records[3];
};
inline InstanceDefinition g_definition;
inline ResourceEntry g_definitionEntry;
alignas(16) inline uint8_t g_instanceData[32];
alignas(16) inline uint8_t g_meshRecord[32];
alignas(16) inline uint8_t g_textureWord[4];
alignas(16) inline uint8_t g_rasters[2][64];
alignas(16) inline uint8_t g_primitive[RenderPrimitive::Size(1)];
inline VastrelInstance g_instance;
inline VastrelInstance g_mesh;
inline VastrelInstance g_texture;

template <class T> void Put(uint8_t* at, T value)
{
    std::memcpy(at, &value, sizeof value);
}
inline uint32_t Address(const void* p)
{
    return uint32_t(reinterpret_cast<uintptr_t>(p));
}

inline void MakeOverlayInstance(uint32_t materialId)
{
    VastrelFieldRecord* r = g_definition.records;
    r[0] = {StringCrc32("MaterialRef"), 0, 1, 0, 4};
    r[1] = {StringCrc32("Meshes"), 11, 1, 4, 8};
    r[2] = {StringCrc32("TextureHandle"), 11, 1, 12, 8};
    g_definition.head = {{0, 0}, g_definition.records, 3};
    g_definitionEntry = ResourceEntry{};
    g_definitionEntry.data[MAIN] = Address(&g_definition);
    g_definitionEntry.size[MAIN] = sizeof g_definition;
    g_instance.definition = DovResource::THandle();
    g_instance.definition.entry = &g_definitionEntry;
    g_instance.data = g_instanceData;
    Put<uint32_t>(g_instanceData + 0, materialId);
    Put<uint32_t>(g_instanceData + 4, Address(&g_mesh));
    Put<uint32_t>(g_instanceData + 8, 0);
    Put<uint32_t>(g_instanceData + 12, Address(&g_texture));
    Put<uint32_t>(g_instanceData + 16, 0);
    g_mesh.data = g_meshRecord;
    std::memset(g_meshRecord, 0, sizeof g_meshRecord);
    Put<uint32_t>(g_meshRecord + 20, Address(g_primitive)); // word 5: the primitive
    g_texture.data = g_textureWord;
    Put<uint32_t>(g_textureWord, Address(g_rasters[0]));
}
// The UI materials by id, as the managers would hand them.
class MaterialTable final : public UIMaterialTable
{
public:
    const UIMaterial* Find(uint32_t id) const override
    {
        const auto it = materials.find(id);
        return it != materials.end() ? &it->second : nullptr;
    }
    std::map<uint32_t, UIMaterial> materials;
};
} // namespace UIOverlayTest
