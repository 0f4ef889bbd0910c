#pragma once
// A vehicle model as the loader leaves it, for the tests of the model record check: every list
// the cars follow in a resource of its own, each pointer word filled as the loader fills imports,
// and the loader's look-up of import sites standing in as a table of sites and the entries they
// were filled from. The mesh is a model render record the loader took, with its geometry,
// texture and sampler state.
#include "racecar/model_record.h"

#include "racecar/entity.h"
#include "render/resources/render_resources.h"
#include "resource/loader/resource_manager.h"

#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

namespace model_record_test_support
{
struct Site
{
    const ResourceEntry* owner;
    uint32_t at;
    bool handle;
    const ResourceEntry* target;
};

inline std::vector<Site>& Sites()
{
    static std::vector<Site> sites;
    return sites;
}

inline const ResourceEntry* Lookup(const ResourceEntry* owner, uint32_t at, bool handle, bool* known)
{
    *known = true;
    for (const Site& s : Sites())
        if (s.owner == owner && s.at == at && s.handle == handle)
            return s.target;
    return nullptr;
}

inline void Put(const ResourceEntry* e, uint32_t at, uint32_t v)
{
    std::memcpy(e->Main() + at, &v, sizeof v);
}

// Loaded data sits in low memory: the fixture's resources are carved from one static block.
inline uint8_t* Memory()
{
    alignas(16) static uint8_t memory[32768];
    return memory;
}
constexpr size_t kMemoryBytes = 32768;

class LoadedModel
{
public:
    enum Part
    {
        Model,
        Locators,
        WheelMeshes,
        Mesh,
        PartTable,
        PartIds,
        Pivots,
        Bones,
        Keys,
        Records,
        Spheres,
        MeshList,
        Attachments,
        Instance,
        Geometry,
        Texture,
        SamplerStates,
        SphereData,
        Placements,
        Values,
        Parts
    };
    // Where the mesh record keeps its lists in its own block.
    static constexpr uint32_t kMeshGeometryList = 32; // two geometry words
    static constexpr uint32_t kMeshLevels = 40;       // three level entries
    static constexpr uint32_t kMeshBinding = 48;      // the binding block
    static constexpr uint32_t kMeshConstantIds = 80;  // two constants
    static constexpr uint32_t kMeshConstants = 96;
    static constexpr uint32_t kMeshSamplerIds = 128; // one sampler
    static constexpr uint32_t kMeshTextures = 132;
    static constexpr uint32_t kMeshStates = 136;
    static constexpr uint32_t kMeshBytes = 144;

    ResourceEntry* e[Parts] = {};

    ResourceEntry* Add(uint32_t bytes)
    {
        if (m_used + 128 + bytes + 16 > kMemoryBytes)
            return nullptr;
        auto* entry = new (Memory() + m_used) ResourceEntry{};
        m_used += 128;
        entry->data[MAIN] = uint32_t(uintptr_t(Memory() + m_used));
        entry->size[MAIN] = bytes;
        std::memset(Memory() + m_used, 0, bytes);
        m_used += (bytes + 15) / 16 * 16;
        return entry;
    }
    // The word at `at` of `owner` filled from `target` (its address, or a handle {entry, 0}).
    static void Import(const ResourceEntry* owner, uint32_t at, const ResourceEntry* target,
                       bool handle = false)
    {
        Sites().push_back({owner, at, handle, target});
        if (handle)
        {
            DovResource::THandle h;
            h.entry = const_cast<ResourceEntry*>(target);
            std::memcpy(owner->Main() + at, &h, sizeof h);
        }
        else
            Put(owner, at, target->data[MAIN]);
    }
    void Import(Part owner, uint32_t at, Part target, bool handle = false)
    {
        Import(e[owner], at, e[target], handle);
    }
    // The word at `at` left as the file's bytes, no import filling it.
    static void Raw(const ResourceEntry* owner, uint32_t at, uint32_t word)
    {
        std::vector<Site>& sites = Sites();
        for (size_t i = sites.size(); i-- > 0;)
            if (sites[i].owner == owner && sites[i].at == at)
                sites.erase(sites.begin() + std::ptrdiff_t(i));
        Put(owner, at, word);
    }
    void Raw(Part owner, uint32_t at, uint32_t word) { Raw(e[owner], at, word); }
    // A render record of the type, as the loader marks those it checked.
    static void Accept(const ResourceEntry* entry, uint32_t typeId)
    {
        MarkRenderRecord(typeId, entry->Main(), true,
                         RenderBlocks{entry->data[MAIN], entry->size[MAIN], 0, 0});
        Accepted().push_back(entry->Main());
    }
    static void Unaccept(const ResourceEntry* entry) { ForgetRenderRecord(entry->Main()); }

    LoadedModel()
    {
        Sites().clear();
        e[Model] = Add(96);
        e[Locators] = Add(3 * 80);
        e[WheelMeshes] = Add(2 * 4);
        e[Mesh] = Add(kMeshBytes);
        e[PartTable] = Add(16);
        e[PartIds] = Add(5 * 4);
        e[Pivots] = Add(5 * 32);
        e[Bones] = Add(5 * 4);
        e[Keys] = Add(3 * 4);
        e[Records] = Add(3 * 12);
        e[Spheres] = Add(2 * 8);
        e[MeshList] = Add(2 * 4);
        e[Attachments] = Add(3 * 20);
        e[Instance] = Add(48);
        e[Geometry] = Add(32);
        e[Texture] = Add(28);
        e[SamplerStates] = Add(48);
        e[SphereData] = Add(3 * 16);
        e[Placements] = Add(2 * 32);
        e[Values] = Add(2 * 4);

        Put(e[Model], 4, 0x20000 | 2); // moving parts; two meshes
        Put(e[Model], 20, 3);          // three wheel locators
        Put(e[Model], 28, 3);          // three keyed records
        Put(e[Model], 76, 3);          // three attachments
        Import(Model, 0, Spheres);
        // Mesh 1 has three bounding spheres, mesh 0 none.
        Put(e[Spheres], 8 + 4, 3);
        Import(Spheres, 8, SphereData);
        Import(Model, 16, Locators);
        Import(Model, 24, PartTable);
        Import(Model, 32, Keys);
        Import(Model, 36, Records);
        // Keyed record 1 has two items, with their placements and values; 0 and 2 none.
        Put(e[Records], 12, 2);
        Import(Records, 12 + 4, Placements);
        Import(Records, 12 + 8, Values);
        Import(Model, 68, MeshList);
        Import(Model, 72, Attachments);
        // Locator 1 has two meshes, locators 0 and 2 none.
        Put(e[Locators], 80 + 8, 2);
        Import(Locators, 80, WheelMeshes);
        Import(WheelMeshes, 0, Mesh);
        Import(WheelMeshes, 4, Mesh);
        Put(e[PartTable], 4, 5); // five parts
        Import(PartTable, 0, PartIds);
        Import(PartTable, 8, Pivots);
        Import(PartTable, 12, Bones);
        Import(MeshList, 0, Mesh);
        Import(MeshList, 4, Mesh);
        // Attachments 0 and 2 carry instance data, 1 none.
        Import(Attachments, 0, Instance, true);
        Import(Attachments, 40, Instance, true);

        // The mesh: two geometry words (the second empty), a level table of three, a binding
        // block with two constants and one sampler, its lists in the mesh's own block.
        const ResourceEntry* mesh = e[Mesh];
        const uint32_t at = mesh->data[MAIN];
        Put(mesh, 0, at + kMeshGeometryList);
        Put(mesh, 4, at + kMeshLevels);
        Put(mesh, 12, at + kMeshBinding);
        mesh->Main()[16] = 2; // geometry words
        mesh->Main()[18] = 3; // level table length
        Import(Mesh, kMeshGeometryList, Geometry);
        mesh->Main()[kMeshLevels + 0] = 0;
        mesh->Main()[kMeshLevels + 1] = 0xFF;
        mesh->Main()[kMeshLevels + 2] = 0;
        mesh->Main()[kMeshBinding + 1] = 2; // constants
        mesh->Main()[kMeshBinding + 2] = 1; // samplers
        Put(mesh, kMeshBinding + 8, at + kMeshConstantIds);
        Put(mesh, kMeshBinding + 12, at + kMeshConstants);
        Put(mesh, kMeshBinding + 20, at + kMeshSamplerIds);
        Put(mesh, kMeshBinding + 24, at + kMeshTextures);
        Put(mesh, kMeshBinding + 28, at + kMeshStates);
        Import(Mesh, kMeshTextures, Texture);
        Import(Mesh, kMeshStates, SamplerStates);
        Accept(e[Mesh], kTypeModel);
        Accept(e[Geometry], kTypeRenderable);
    }
    ~LoadedModel()
    {
        for (const void* record : Accepted())
            ForgetRenderRecord(record);
        Accepted().clear();
    }
    LoadedModel(const LoadedModel&) = delete;
    LoadedModel& operator=(const LoadedModel&) = delete;

    DovResource::THandle Handle() const
    {
        DovResource::THandle h;
        h.entry = e[Model];
        return h;
    }

private:
    static std::vector<const void*>& Accepted()
    {
        static std::vector<const void*> records;
        return records;
    }
    // Each fixture starts at the block's start: one fixture lives at a time.
    size_t m_used = 0;
};
} // namespace model_record_test_support
