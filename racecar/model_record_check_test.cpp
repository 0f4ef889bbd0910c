// A model record is used by the cars only when every pointer word they follow is 0 or was filled
// by one of its resource's imports, and each target holds what its count asks for; the meshes it
// lists must be mesh records the loader checked, their lists inside their own blocks.
#include "racecar/model_record.h"
#include "racecar/model_record_test_support.h"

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
using model_record_test_support::LoadedModel;
using model_record_test_support::Lookup;
using model_record_test_support::Put;
using model_record_test_support::Site;
using model_record_test_support::Sites;

// Gives the checker's answer as a string, with null turned into "" so that an accepted model can
// be compared, and listed in a table, like a refusal. The reader argument stays at its default,
// RaceCar, so the wheel locator word at 16 is followed in these tests.
std::string Fault(const DovResource::THandle& h)
{
    const char* fault = FindModelRecordFault(h);
    return fault != nullptr ? fault : "";
}

// The baseline for the case table below: the unspoiled fixture has to pass, or a refusal there
// would prove nothing about the spoiled field. It also covers empty entries, since locators 0 and
// 2, attachment 1 and the second geometry word stay zero.
TEST(ModelRecordCheck, AModelWhoseEveryPointerAnImportFilledIsUsed)
{
    // Import sites are looked up in the Sites() table while this object lives, so a non-zero word
    // without a matching row counts as raw.
    ScopedImportSiteLookup lookup(Lookup);
    LoadedModel m;
    // Has to run before the second fixture is built: that constructor clears Sites() and carves
    // its entries from the start of the same memory, overwriting this model.
    EXPECT_EQ(Fault(m.Handle()), "");
    // A model naming nothing at all is sound too.
    LoadedModel bare;
    // Raw drops a word's import row as well as zeroing it, and the counts at 4, 20, 28 and 76 go
    // to zero along with the pointers.
    for (uint32_t at = 0; at < 80; at += 4)
        bare.Raw(LoadedModel::Model, at, 0);
    EXPECT_EQ(Fault(bare.Handle()), "");
}

// Each case starts from a sound model, spoils it and names the exact text expected. Several sit
// one step past a limit: the mesh's 144-byte block has its level table at 40, so a length of 104
// would just fit and 105 ends at 145.
TEST(ModelRecordCheck, HostileRecordsAreRefusedWithTheirFault)
{
    ScopedImportSiteLookup lookup(Lookup);
    using P = LoadedModel;
    // Also the answer when an import did fill the site but the word differs from its target's
    // address, as when the locator word is moved on by 80.
    const std::string raw = "a pointer word no import filled";
    // One text for two ways to fail: a count raised, as 4 locators of 80 bytes (320) against a
    // 240-byte target, or a target shortened, as 5 part ids (20 bytes) against 19.
    const std::string past = "a count past its target";
    const std::string handle = "a handle no import filled";
    struct Case
    {
        const char* what;
        // Runs on a finished fixture, so it can use the real addresses in m.e and change bytes,
        // block sizes or import rows.
        std::function<void(LoadedModel&)> spoil;
        // Compared as a whole; empty means the changed model must still pass.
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
        {"raw keyed placements", [](P& m) { m.Raw(P::Records, 16, 0x5000); }, raw},
        {"raw keyed values", [](P& m) { m.Raw(P::Records, 20, 0x5100); }, raw},
        {"raw placements of the last keyed record", [](P& m) { m.Raw(P::Records, 28, 0x5200); }, raw},
        {"keyed placements cut", [](P& m) { m.e[P::Placements]->size[MAIN] = 63; }, past},
        {"keyed values cut", [](P& m) { m.e[P::Values]->size[MAIN] = 7; }, past},
        {"a keyed item count past both lists", [](P& m) { Put(m.e[P::Records], 12, 3); }, past},
        {"keyed placements off their boundary",
         [](P& m)
         {
             // Moves the entry's address but leaves its size at 64, so two 32-byte placements
             // still fit by count and only the alignment is wrong.
             m.e[P::Placements]->data[MAIN] += 4;
             // The word has to follow the moved entry, or it would be refused as a raw pointer
             // word instead.
             Put(m.e[P::Records], 16, m.e[P::Placements]->data[MAIN]);
         },
         "a vector list off its 16-byte boundary"},
        {"a sphere list off its boundary",
         [](P& m)
         {
             // Still room for its three spheres: only the boundary is wrong.
             m.e[P::SphereData]->data[MAIN] += 8;
             Put(m.e[P::Spheres], 8, m.e[P::SphereData]->data[MAIN]);
         },
         "a vector list off its 16-byte boundary"},
        {"raw mesh in the mesh list", [](P& m) { m.Raw(P::MeshList, 4, 0x5000); }, raw},
        {"raw instance handle", [](P& m) { m.Raw(P::Attachments, 40, 0x6000); }, handle},
        {"an import site holding another address",
         [](P& m) { Put(m.e[P::Model], 16, m.e[P::Locators]->data[MAIN] + 80); }, raw},
        {"an address where the import gives a handle",
         [](P& m)
         {
             // Removes the handle row the fixture added for attachment 0, leaving the row pushed
             // next as the only one at this site.
             m.Raw(P::Attachments, 0, 0);
             // The handle flag is false here, and Lookup matches on it, so asking for a handle at
             // this site returns null.
             Sites().push_back({m.e[P::Attachments], 0, false, m.e[P::Instance]});
             // Non-zero, because a zero word would pass as an attachment without instance data.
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
        {"keys cut", [](P& m) { m.e[P::Keys]->size[MAIN] = 3 * 4 - 1; }, past},
        {"records cut", [](P& m) { m.e[P::Records]->size[MAIN] = 3 * 12 - 1; }, past},
        {"three meshes", [](P& m) { Put(m.e[P::Model], 4, 0x20000 | 3); }, past},
        {"four attachments", [](P& m) { Put(m.e[P::Model], 76, 4); }, past},
        {"an attachment count past 32 too", [](P& m) { Put(m.e[P::Model], 76, 0xFFFFFFFF); }, past},
        {"spheres cut", [](P& m) { m.e[P::Spheres]->size[MAIN] = 15; }, past},
        {"a raw sphere list", [](P& m) { m.Raw(P::Spheres, 8, 0x8000); }, raw},
        {"four spheres in room for three", [](P& m) { Put(m.e[P::Spheres], 12, 4); }, past},
        {"a cut record", [](P& m) { m.e[P::Model]->size[MAIN] = 79; }, "a cut model record"},
        // The meshes the mesh list names, and what the renderer reads through them.
        {"a mesh no render type checked", [](P& m) { LoadedModel::Unaccept(m.e[P::Mesh]); },
         "a mesh that is no checked mesh record"},
        {"a mesh record shorter than a mesh", [](P& m) { m.e[P::Mesh]->size[MAIN] = 23; }, past},
        {"a raw geometry word", [](P& m) { m.Raw(P::Mesh, P::kMeshGeometryList, 0x7000); }, raw},
        {"a geometry no render type checked", [](P& m) { LoadedModel::Unaccept(m.e[P::Geometry]); },
         "a mesh geometry that is no checked geometry record"},
        {"a geometry cut", [](P& m) { m.e[P::Geometry]->size[MAIN] = 31; }, past},
        {"a raw word past the geometry list's count",
         [](P& m)
         {
             // With a count of 3 the list covers offsets 32, 36 and 40, still inside the block, so
             // the third word itself is judged. Offset 40 is also where the level table starts.
             m.e[P::Mesh]->Main()[16] = 3;
             Put(m.e[P::Mesh], P::kMeshGeometryList + 8, 0x7100);
         },
         raw},
        {"a geometry list outside the mesh", [](P& m) { Put(m.e[P::Mesh], 0, m.e[P::Geometry]->data[MAIN]); },
         "a mesh's geometry list past its block"},
        {"a geometry list running off the mesh's end",
         [](P& m) { Put(m.e[P::Mesh], 0, m.e[P::Mesh]->data[MAIN] + P::kMeshBytes - 4); },
         "a mesh's geometry list past its block"},
        {"a level table running off the mesh's end", [](P& m) { m.e[P::Mesh]->Main()[18] = 105; },
         "a mesh's level table past its block"},
        {"a level table below the mesh", [](P& m) { Put(m.e[P::Mesh], 4, m.e[P::Mesh]->data[MAIN] - 4); },
         "a mesh's level table past its block"},
        {"a binding block past the mesh",
         [](P& m) { Put(m.e[P::Mesh], 12, m.e[P::Mesh]->data[MAIN] + P::kMeshBytes - 16); },
         "a mesh's binding block past its block"},
        {"constant ids outside the mesh", [](P& m) { Put(m.e[P::Mesh], P::kMeshBinding + 8, 0x100); },
         "a mesh's constants past its block"},
        {"three constants where two fit",
         [](P& m)
         {
             m.e[P::Mesh]->Main()[P::kMeshBinding + 1] = 3;
             // Three constants from 96 would end at 144 and fit the full mesh, so the block is cut
             // to 136: two end at 128, the third does not fit. The sampler state list at 136 now
             // lies outside too, so the constants must be judged first.
             m.e[P::Mesh]->size[MAIN] = P::kMeshConstants + 2 * 16 + 8;
         },
         "a mesh's constants past its block"},
        // Without samplers, two constants may end exactly where the mesh ends.
        {"two constants ending at the mesh's end",
         [](P& m) {
             // The sampler lists start at 128, where the block is about to end. Clearing the id
             // list's word is enough to have them skipped, though the sampler count byte stays 1.
             Put(m.e[P::Mesh], P::kMeshBinding + 20, 0);
             m.e[P::Mesh]->size[MAIN] = P::kMeshConstants + 2 * 16;
         },
         ""},
        {"two constants a byte past the mesh's end",
         [](P& m) {
             Put(m.e[P::Mesh], P::kMeshBinding + 20, 0);
             // 127 bytes, one less than the two constants need; otherwise the same setup as the
             // accepted case above.
             m.e[P::Mesh]->size[MAIN] = P::kMeshConstants + 2 * 16 - 1;
         },
         "a mesh's constants past its block"},
        {"sampler ids outside the mesh", [](P& m) { Put(m.e[P::Mesh], P::kMeshBinding + 20, 0x100); },
         "a mesh's samplers past its block"},
        {"a texture list outside the mesh", [](P& m) { Put(m.e[P::Mesh], P::kMeshBinding + 24, 0x100); },
         "a mesh's samplers past its block"},
        {"a sampler state list running off the mesh",
         [](P& m) { m.e[P::Mesh]->Main()[P::kMeshBinding + 2] = 3; }, "a mesh's samplers past its block"},
        {"a raw texture word", [](P& m) { m.Raw(P::Mesh, P::kMeshTextures, 0x7200); }, raw},
        {"a raw sampler state word", [](P& m) { m.Raw(P::Mesh, P::kMeshStates, 0x7300); }, raw},
        {"a texture cut", [](P& m) { m.e[P::Texture]->size[MAIN] = 27; }, past},
        {"a sampler state cut", [](P& m) { m.e[P::SamplerStates]->size[MAIN] = 47; }, past},
    };
    for (const Case& c : cases)
    {
        // A fresh fixture for each case: the constructor resets the import rows, and the
        // destructor forgets the render records it marked, so no spoiled state carries over.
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
    // Source and destination overlap by 64 bytes, hence memmove.
    std::memmove(model->Main() + 16, model->Main(), 80);
    std::memset(model->Main(), 0, 16);
    // Rows are keyed by the offset in the block, not in the record: the wheel locator word moves
    // from 16 to 32. Unshifted rows would make the moved words look raw.
    for (Site& s : Sites())
        if (s.owner == model)
            s.at += 16;
    DovResource::THandle h = m.Handle();
    h.offset = 16;
    EXPECT_EQ(Fault(h), "");
    // Leaves 96 - 17 = 79 bytes, one short of the fixed layout. The offset is misaligned as well,
    // so this also pins that the length is tested before the boundary.
    h.offset = 17;
    EXPECT_EQ(Fault(h), "a cut model record");
    // A record the bundle placed off a 16-byte boundary is refused before anything is read.
    model->size[MAIN] = 104;
    // 8 + 80 = 88 fits in the 104 bytes, so only the boundary can be at fault.
    h.offset = 8;
    EXPECT_EQ(Fault(h), "a model record off its 16-byte boundary");
    h.offset = 0;
    // Read from the block's start, the wheel count at 20 is the old word 4, 0x20002, far more
    // locators than the target holds. The test asks for some fault, not for a particular one.
    EXPECT_NE(Fault(h), "");
}

// Without a look-up the pointer words are taken as they stand, but the checks that need only the
// handle and the block's size still apply.
TEST(ModelRecordCheck, WithoutALoaderAndWithoutDataNothingIsFollowed)
{
    EXPECT_EQ(Fault(DovResource::THandle()), "no model data");
    LoadedModel m;
    // No lookup installed and no manager running: the words cannot be told apart and pass.
    EXPECT_EQ(Fault(m.Handle()), "");
    // Half the fixed layout: the length test does not depend on import sites, so the record is
    // still refused.
    m.e[LoadedModel::Model]->size[MAIN] = 40;
    EXPECT_EQ(Fault(m.Handle()), "a cut model record");
}
} // namespace model_record_check_test
