// A model record is used by the cars only when every pointer word they follow is 0 or was filled
// by one of its resource's imports, and each target holds what its count asks for. The loader
// stands in here as a table of import sites and the entries they were filled from.
#include "racecar/model_record.h"

#include "racecar/car_part_pose.h"
#include "racecar/entity.h"
#include "resource/loader/controller_instance_ref.h"
#include "resource/loader/resource_manager.h"
#include "resource/zone_resources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace model_record_check_test
{
// Loaded data sits in low memory.
alignas(16) uint8_t g_memory[16384];

struct Site
{
    const ResourceEntry* owner;
    uint32_t at;
    bool handle;
    const ResourceEntry* target;
};
std::vector<Site> g_sites;

const ResourceEntry* Lookup(const ResourceEntry* owner, uint32_t at, bool handle, bool* known)
{
    *known = true;
    for (const Site& s : g_sites)
        if (s.owner == owner && s.at == at && s.handle == handle)
            return s.target;
    return nullptr;
}

void Put(const ResourceEntry* e, uint32_t at, uint32_t v)
{
    std::memcpy(e->Main() + at, &v, sizeof v);
}

// One loaded model with every list the cars follow, each in a resource of its own, filled as the
// loader fills imports.
struct LoadedModel
{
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
        Parts
    };
    ResourceEntry* e[Parts] = {};
    size_t used = 0;

    ResourceEntry* Add(uint32_t bytes)
    {
        auto* entry = new (g_memory + used) ResourceEntry{};
        used += 128;
        entry->data[MAIN] = uint32_t(uintptr_t(g_memory + used));
        entry->size[MAIN] = bytes;
        std::memset(g_memory + used, 0, bytes);
        used += (bytes + 15) / 16 * 16;
        return entry;
    }
    // The word at `at` of `owner` filled from `target` (its address, or a handle {entry, 0}).
    void Import(Part owner, uint32_t at, Part target, bool handle = false)
    {
        g_sites.push_back({e[owner], at, handle, e[target]});
        if (handle)
        {
            DovResource::THandle h;
            h.entry = e[target];
            std::memcpy(e[owner]->Main() + at, &h, sizeof h);
        }
        else
            Put(e[owner], at, e[target]->data[MAIN]);
    }

    LoadedModel()
    {
        g_sites.clear();
        e[Model] = Add(96);
        e[Locators] = Add(3 * 80);
        e[WheelMeshes] = Add(2 * 4);
        e[Mesh] = Add(64);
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

        Put(e[Model], 4, 0x20000 | 2); // moving parts; two meshes
        Put(e[Model], 20, 3);          // three wheel locators
        Put(e[Model], 28, 3);          // three keyed records
        Put(e[Model], 76, 3);          // three attachments
        Import(Model, 0, Spheres);
        Import(Model, 16, Locators);
        Import(Model, 24, PartTable);
        Import(Model, 32, Keys);
        Import(Model, 36, Records);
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
    }
    DovResource::THandle Handle() const
    {
        DovResource::THandle h;
        h.entry = e[Model];
        return h;
    }
    // The word at `at` of a part left as the file's bytes, no import filling it.
    void Raw(Part owner, uint32_t at, uint32_t word)
    {
        for (size_t i = 0; i < g_sites.size(); ++i)
            if (g_sites[i].owner == e[owner] && g_sites[i].at == at)
                g_sites.erase(g_sites.begin() + std::ptrdiff_t(i));
        Put(e[owner], at, word);
    }
};

std::string Fault(const DovResource::THandle& h)
{
    const char* fault = FindModelRecordFault(h);
    return fault != nullptr ? fault : "";
}

TEST(ModelRecordCheck, AModelWhoseEveryPointerAnImportFilledIsUsed)
{
    ScopedImportSiteLookup lookup(Lookup);
    LoadedModel m;
    EXPECT_EQ(Fault(m.Handle()), "");
    // A model naming nothing at all is sound too.
    LoadedModel bare;
    for (uint32_t at = 0; at < 80; at += 4)
        bare.Raw(LoadedModel::Model, at, 0);
    EXPECT_EQ(Fault(bare.Handle()), "");
}

TEST(ModelRecordCheck, HostileRecordsAreRefusedWithTheirFault)
{
    ScopedImportSiteLookup lookup(Lookup);
    using P = LoadedModel;
    const std::string raw = "a pointer word no import filled";
    const std::string past = "a count past its target";
    const std::string handle = "a handle no import filled";
    struct Case
    {
        const char* what;
        std::function<void(LoadedModel&)> spoil;
        std::string fault;
    } cases[] = {
        {"raw mesh spheres", [](P& m) { m.Raw(P::Model, 0, 0x12340); }, raw},
        {"raw wheel locators", [](P& m) { m.Raw(P::Model, 16, 0x7F001000); }, raw},
        {"raw part table", [](P& m) { m.Raw(P::Model, 24, 0xDEADBEE0); }, raw},
        {"raw keyed keys", [](P& m) { m.Raw(P::Model, 32, 0x400); }, raw},
        {"raw keyed records", [](P& m) { m.Raw(P::Model, 36, 0x400); }, raw},
        {"raw mesh list", [](P& m) { m.Raw(P::Model, 68, 0x10); }, raw},
        {"raw attachment list", [](P& m) { m.Raw(P::Model, 72, 0x80000000); }, raw},
        {"raw locator mesh list", [](P& m) { m.Raw(P::Locators, 80, 0x2000); }, raw},
        {"raw mesh in a locator's list", [](P& m) { m.Raw(P::WheelMeshes, 4, 0x2004); }, raw},
        {"raw part ids", [](P& m) { m.Raw(P::PartTable, 0, 0x3000); }, raw},
        {"raw pivots", [](P& m) { m.Raw(P::PartTable, 8, 0x3000); }, raw},
        {"raw bone indices", [](P& m) { m.Raw(P::PartTable, 12, 0x3000); }, raw},
        {"raw mesh in the mesh list", [](P& m) { m.Raw(P::MeshList, 4, 0x5000); }, raw},
        {"raw instance handle", [](P& m) { m.Raw(P::Attachments, 40, 0x6000); }, handle},
        {"an import site holding another address",
         [](P& m) { Put(m.e[P::Model], 16, m.e[P::Locators]->data[MAIN] + 80); }, raw},
        {"an address where the import gives a handle",
         [](P& m) {
             m.Raw(P::Attachments, 0, 0);
             g_sites.push_back({m.e[P::Attachments], 0, false, m.e[P::Instance]});
             Put(m.e[P::Attachments], 0, 0x4000);
         },
         handle},
        {"a handle at an offset", [](P& m) { Put(m.e[P::Attachments], 44, 16); }, handle},
        {"four locators in room for three", [](P& m) { Put(m.e[P::Model], 20, 4); }, past},
        {"three meshes in a list of two", [](P& m) { Put(m.e[P::Locators], 88, 3); }, past},
        {"six parts", [](P& m) { Put(m.e[P::PartTable], 4, 6); }, past},
        {"part ids cut", [](P& m) { m.e[P::PartIds]->size[MAIN] = 5 * 4 - 1; }, past},
        {"pivots cut", [](P& m) { m.e[P::Pivots]->size[MAIN] = 5 * 32 - 1; }, past},
        {"bones cut", [](P& m) { m.e[P::Bones]->size[MAIN] = 19; }, past},
        {"a part table cut", [](P& m) { m.e[P::PartTable]->size[MAIN] = 15; }, past},
        {"four keys", [](P& m) { Put(m.e[P::Model], 28, 4); }, past},
        {"three meshes", [](P& m) { Put(m.e[P::Model], 4, 0x20000 | 3); }, past},
        {"four attachments", [](P& m) { Put(m.e[P::Model], 76, 4); }, past},
        {"an attachment count past 32 too", [](P& m) { Put(m.e[P::Model], 76, 0xFFFFFFFF); }, past},
        {"spheres cut", [](P& m) { m.e[P::Spheres]->size[MAIN] = 15; }, past},
        {"a cut record", [](P& m) { m.e[P::Model]->size[MAIN] = 79; }, "a cut model record"},
    };
    for (const Case& c : cases)
    {
        LoadedModel m;
        c.spoil(m);
        EXPECT_EQ(Fault(m.Handle()), c.fault) << c.what;
    }
}

TEST(ModelRecordCheck, TheRecordIsCheckedWhereItsHandleStandsInItsBlock)
{
    ScopedImportSiteLookup lookup(Lookup);
    LoadedModel m;
    // The same record 16 bytes into a larger block: the sites move with it.
    ResourceEntry* model = m.e[LoadedModel::Model];
    model->size[MAIN] = 96;
    std::memmove(model->Main() + 16, model->Main(), 80);
    std::memset(model->Main(), 0, 16);
    for (Site& s : g_sites)
        if (s.owner == model)
            s.at += 16;
    DovResource::THandle h = m.Handle();
    h.offset = 16;
    EXPECT_EQ(Fault(h), "");
    h.offset = 17;
    EXPECT_EQ(Fault(h), "a cut model record");
    h.offset = 0;
    EXPECT_NE(Fault(h), "");
}

TEST(ModelRecordCheck, WithoutALoaderAndWithoutDataNothingIsFollowed)
{
    EXPECT_EQ(Fault(DovResource::THandle()), "no model data");
    LoadedModel m;
    // No lookup installed and no manager running: the words cannot be told apart and pass.
    EXPECT_EQ(Fault(m.Handle()), "");
    m.e[LoadedModel::Model]->size[MAIN] = 40;
    EXPECT_EQ(Fault(m.Handle()), "a cut model record");
}
} // namespace model_record_check_test
