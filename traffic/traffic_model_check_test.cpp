// A traffic vehicle type is used only when every pointer word traffic follows through its
// streamed model and its graphics record is 0 or was filled by an import of the resource holding
// it, and every target holds what its count asks for.
#include "traffic/traffic_model_check.h"

#include "traffic/traffic_model_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace traffic_model_check_test
{
using model_record_test_support::Lookup;
using model_record_test_support::Put;
using traffic_model_test_support::TrafficLoadedModel;
using T = TrafficLoadedModel;

std::string ModelFault(const DovResource::THandle& h)
{
    const char* fault = TrafficModelCheck::FindModelFault(h);
    return fault != nullptr ? fault : "";
}

std::string GraphicsFault(const DovResource::THandle& h)
{
    const char* fault = TrafficModelCheck::FindGraphicsFault(h);
    return fault != nullptr ? fault : "";
}

const std::string kRaw = "a pointer word no import filled";
const std::string kPast = "a count past its target";

// A fresh type spoiled one way, and the fault the check must give for it.
struct Case
{
    const char* what;
    std::function<void(T&)> spoil;
    std::string fault;
};

void ExpectFaults(const std::vector<Case>& cases, std::string (*check)(const T&),
                  void (*prepare)(T&) = nullptr)
{
    for (const Case& c : cases)
    {
        T m;
        if (prepare != nullptr)
        {
            prepare(m);
            EXPECT_EQ(check(m), "") << c.what << ": before it is spoiled";
        }
        c.spoil(m);
        EXPECT_EQ(check(m), c.fault) << c.what;
    }
}

std::string CheckModel(const T& m)
{
    return ModelFault(m.Handle());
}

std::string CheckGraphics(const T& m)
{
    return GraphicsFault(m.Graphics());
}

TEST(TrafficModelCheck, ALoadedTypeWhoseEveryWordAnImportFilledIsUsed)
{
    ScopedImportSiteLookup lookup(Lookup);
    T m;
    EXPECT_EQ(ModelFault(m.Handle()), "");
    EXPECT_EQ(GraphicsFault(m.Graphics()), "");
    // The race cars follow the locator word traffic reads as its part count: they refuse it.
    EXPECT_EQ(std::string(FindModelRecordFault(m.Handle())), kRaw);
    // A second look gives the same answer.
    EXPECT_EQ(ModelFault(m.Handle()), "");
    // No wheel parts, no hierarchy: nothing to follow.
    T bare;
    T::Raw(bare.e[T::Model], TrafficWheelData::kPartsAt, 0);
    T::Raw(bare.graphics, TrafficWheelData::kHierarchyAt, 0);
    EXPECT_EQ(ModelFault(bare.Handle()), "");
    EXPECT_EQ(GraphicsFault(bare.Graphics()), "");
}

TEST(TrafficModelCheck, HostileModelsAreRefusedWithTheirFault)
{
    ScopedImportSiteLookup lookup(Lookup);
    ExpectFaults(
        {
            {"a raw wheel part list",
             [](T& m) { T::Raw(m.e[T::Model], TrafficWheelData::kPartsAt, 0x40000); }, kRaw},
            {"the part list word holding another address",
             [](T& m) { Put(m.e[T::Model], TrafficWheelData::kPartsAt, m.parts->data[MAIN] + 80); }, kRaw},
            {"three parts in room for two",
             [](T& m) { m.e[T::Model]->Main()[TrafficWheelData::kPartCountAt] = 3; }, kPast},
            {"a part list cut", [](T& m) { m.parts->size[MAIN] = 159; }, kPast},
            {"a raw mesh list in the first part", [](T& m) { T::Raw(m.parts, 0, 0x50000); }, kRaw},
            {"a raw mesh list in the second part", [](T& m) { T::Raw(m.parts, 80, 0x50000); }, kRaw},
            {"three meshes in a list of two", [](T& m) { Put(m.parts, 8, 3); }, kPast},
            {"two meshes in a list of one", [](T& m) { Put(m.parts, 80 + 8, 2); }, kPast},
            {"a raw mesh word", [](T& m) { T::Raw(m.partMeshes[0], 4, 0x60000); }, kRaw},
            {"a raw word in place of the empty mesh", [](T& m) { T::Raw(m.partMeshes[1], 0, 0x60000); },
             kRaw},
            // The body's own words, as the race cars' check reads them.
            {"a raw part table", [](T& m) { T::Raw(m.e[T::Model], 24, 0x70000); }, kRaw},
            {"a raw attachment list", [](T& m) { T::Raw(m.e[T::Model], 72, 0x70000); }, kRaw},
            {"a cut model record", [](T& m) { m.e[T::Model]->size[MAIN] = 79; }, "a cut model record"},
        },
        CheckModel);
}

TEST(TrafficModelCheck, TheWheelMeshesAreCheckedAsMeshRecords)
{
    ScopedImportSiteLookup lookup(Lookup);
    // The body's mesh list names no mesh: only the wheel parts reach the mesh.
    ExpectFaults(
        {
            {"a mesh no render type checked", [](T& m) { T::Unaccept(m.e[T::Mesh]); },
             "a mesh that is no checked mesh record"},
            {"a level table off the mesh's end", [](T& m) { m.e[T::Mesh]->Main()[18] = 200; },
             "a mesh's level table past its block"},
            {"a raw geometry word", [](T& m) { T::Raw(m.e[T::Mesh], T::kMeshGeometryList, 0x9000); }, kRaw},
            {"a raw texture word", [](T& m) { T::Raw(m.e[T::Mesh], T::kMeshTextures, 0x9000); }, kRaw},
            {"a mesh shorter than a mesh record", [](T& m) { m.e[T::Mesh]->size[MAIN] = 20; }, kPast},
        },
        CheckModel, [](T& m) { T::Raw(m.e[T::Model], 68, 0); });
}

TEST(TrafficModelCheck, HostileGraphicsRecordsAreRefusedWithTheirFault)
{
    ScopedImportSiteLookup lookup(Lookup);
    ExpectFaults(
        {
            {"a raw hierarchy", [](T& m) { T::Raw(m.graphics, TrafficWheelData::kHierarchyAt, 0x80000); },
             kRaw},
            {"a hierarchy cut before its node list",
             [](T& m) { m.hierarchy->size[MAIN] = T::kHierarchyBytes - 1; }, kPast},
            {"a raw node list", [](T& m) { T::Raw(m.hierarchy, TrafficWheelData::kNodeListAt, 0x80000); },
             kRaw},
            {"a steered first-side index past the node list",
             [](T& m) { Put(m.graphics, TrafficWheelData::kSteeredFirstSideAt, 3); }, kPast},
            {"a steered turned-side index past the node list",
             [](T& m) { Put(m.graphics, TrafficWheelData::kSteeredTurnedSideAt, 3); }, kPast},
            {"a fixed first-side index past the node list",
             [](T& m) { Put(m.graphics, TrafficWheelData::kFixedFirstSideAt, 3); }, kPast},
            {"a fixed turned-side index past the node list",
             [](T& m) { Put(m.graphics, TrafficWheelData::kFixedTurnedSideAt, 0x40000000); }, kPast},
            {"a raw node word", [](T& m) { T::Raw(m.nodeList, 4, 0x80000); }, kRaw},
            {"a raw word in place of the absent node", [](T& m) { T::Raw(m.nodeList, 8, 0x80000); }, kRaw},
            {"a node cut before its matrix ends", [](T& m) { m.nodes[1]->size[MAIN] = T::kNodeBytes - 1; },
             kPast},
        },
        CheckGraphics);
}

TEST(TrafficModelCheck, AGraphicsRecordIsCheckedOnlyAsFarAsItIsRead)
{
    ScopedImportSiteLookup lookup(Lookup);
    {
        // Stopping before the fixed-axle indices: those are never read, whatever follows.
        T m;
        Put(m.graphics, TrafficWheelData::kFixedFirstSideAt, 99);
        m.graphics->size[MAIN] = TrafficWheelData::kFixedFirstSideAt;
        EXPECT_EQ(GraphicsFault(m.Graphics()), "");
        // But a steered index the record holds is still checked.
        Put(m.graphics, TrafficWheelData::kSteeredTurnedSideAt, 5);
        EXPECT_EQ(GraphicsFault(m.Graphics()), kPast);
    }
    {
        // Stopping before the hierarchy word: nothing is followed.
        T m;
        T::Raw(m.graphics, TrafficWheelData::kHierarchyAt, 0x80000);
        m.graphics->size[MAIN] = TrafficWheelData::kHierarchyAt + 3;
        EXPECT_EQ(GraphicsFault(m.Graphics()), "");
    }
    {
        // The record at an offset in its block: the import sites stand where it stands.
        T m;
        // A word the record at 16 never reads, where the record at 0 would take its hierarchy.
        Put(m.graphics, TrafficWheelData::kHierarchyAt - 16, 0x80000);
        std::memmove(m.graphics->Main() + 16, m.graphics->Main(), T::kGraphicsBytes - 16);
        for (auto& site : model_record_test_support::Sites())
            if (site.owner == m.graphics)
                site.at += 16;
        DovResource::THandle h = m.Graphics();
        h.offset = 16;
        EXPECT_EQ(GraphicsFault(h), "");
        h.offset = 0;
        EXPECT_EQ(GraphicsFault(h), kRaw) << "the hierarchy word read 16 bytes early";
    }
    EXPECT_EQ(GraphicsFault(DovResource::THandle()), "");
}

TEST(TrafficModelCheck, WithoutALoaderTheWordsCannotBeToldApartAndPass)
{
    T m;
    T::Raw(m.e[T::Model], TrafficWheelData::kPartsAt, 0x40000);
    EXPECT_EQ(ModelFault(m.Handle()), "");
    EXPECT_EQ(GraphicsFault(m.Graphics()), "");
    m.e[T::Model]->size[MAIN] = 40;
    EXPECT_EQ(ModelFault(m.Handle()), "a cut model record");
}
} // namespace traffic_model_check_test
