/*
 * Runs the unlock view model, its picture loader and the tier source against a small made-up world
 * instead of game logic. A fixture points the global world pointer at its own data, fills the
 * links with functions that answer from it, and registers the model and the source with a binding
 * manager. Tests then edit the world, call the model's actions and read results back mostly
 * through binding paths, as a screen would. Picture requests go to a logging double whose pending
 * flags the test clears by hand, so each Update can be checked as a single step. The pointer must
 * be set before a link runs.
 */
#include "ui/viewmodels/unlocks_view_model.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/text/crc.h"
#include "resource/binding/binding_test_fixture.h"
#include "ui/managers/ui_managers_test_support.h"
#include "ui/viewmodels/read_path_test_support.h"

namespace unlocks_view_model_test
{
using namespace DovViewModels;
using read_path_test::Answer;
using read_path_test::Slot;
using E = DovBinding::EBindingValueType;

// Ranks 1xx, weapons 2xx, cars 3xx, tiers 4xx, events 5xx.
struct World
{
    bool cop = false;
    // One list serves both careers, since the links that read it ignore their side argument.
    std::vector<uint32_t> newUnlocks;
    // Kept apart because the tier rules need both: car 306 in the tier test is unlocked but has no
    // entries, so it adds to its tier's unlocked cars.
    std::set<uint32_t> unlocked, withEntries;
    std::map<uint32_t, int32_t> bounties;
    std::map<uint32_t, uint32_t> sequences;
    struct Entry
    {
        // The walk is resumed by unlockId, while asset is what the model tests for its kind and
        // returns.
        uint32_t unlockId, asset;
    };
    std::vector<Entry> table; // in bounty order
    // The cop career's table when it has entries; else both careers walk `table`.
    std::vector<Entry> copTable;
    std::map<uint32_t, std::pair<int32_t, uint32_t>> pictures; // asset -> bundle, count
    // The side starts at -1, no event in progress, so the event's busts are left out until a test
    // picks a side.
    int32_t profileBusts = 0, eventBusts = 0, eventSide = -1;
    struct Car
    {
        uint32_t id, flags, tier, name;
    };
    std::vector<Car> cars;
    struct TierDef
    {
        uint32_t headline, description;
        const char* icon;
    };
    std::vector<TierDef> tiers;
    bool online = false;
    uint32_t onlineTier = 0;
};

// Links holds plain function pointers, which a lambda can fill only if it captures nothing, so the
// functions reach the world through this global.
World* g = nullptr;

// Starts from reset links, so a link replaced by an earlier test cannot leak into the next one.
void Install()
{
    UnlocksWorld::ResetLinks();
    auto& l = UnlocksWorld::GetLinks();
    l.localIsCop = [] { return g->cop; };
    l.newUnlockCount = [](bool) { return int32_t(g->newUnlocks.size()); };
    // The index is not checked here; the model has to stay below newUnlockCount.
    l.newUnlock = [](bool, int32_t i) { return g->newUnlocks[size_t(i)]; };
    l.isUnlocked = [](uint32_t a) { return g->unlocked.count(a) != 0; };
    l.hasUnlockEntries = [](uint32_t a) { return g->withEntries.count(a) != 0; };
    // An asset without an entry has bounty 0. The count test relies on this: the showcase sequence
    // has none listed and so falls under any limit from 0 up.
    l.unlockBounty = [](uint32_t a) {
        auto it = g->bounties.find(a);
        return it != g->bounties.end() ? it->second : 0;
    };
    l.sequence = [](uint32_t a) {
        auto it = g->sequences.find(a);
        return it != g->sequences.end() ? it->second : 0u;
    };
    // Entries after `after` (from the start when 0); the bounty is not used by this world.
    l.nextUnlock = [](bool cop, int32_t, uint32_t after, uint32_t* id, uint32_t* asset) {
        // With after 0 the first entry qualifies. Otherwise the walk first has to meet the entry
        // whose id is after.
        bool passed = after == 0;
        // An empty cop table means the cop career walks the common one, so tests that do not care
        // about sides fill just one table.
        for (const auto& e : cop && !g->copTable.empty() ? g->copTable : g->table)
        {
            if (passed)
            {
                *id = e.unlockId;
                *asset = e.asset;
                return true;
            }
            // Reached only while nothing has qualified yet. With ids 11, 12, 13 and after 12 it
            // turns true at 12, and 13 is returned on the next turn. An after that is last or not
            // in the table ends the loop with false.
            passed = e.unlockId == after;
        }
        return false;
    };
    // False for an unknown asset is what keeps the loader waiting until a test adds the pictures.
    l.pictures = [](uint32_t a, int32_t* bundle, uint32_t* count) {
        auto it = g->pictures.find(a);
        if (it == g->pictures.end())
            return false;
        *bundle = it->second.first;
        *count = it->second.second;
        return true;
    };
    // Asset in the high half, picture number from 1 in the low half, so an id shows both which
    // asset and which picture was asked for: index 4 of asset 301 ends in 5.
    l.pictureId = [](uint32_t a, uint32_t i) { return (uint64_t(a) << 32) | (i + 1); };
    // Integer division makes the hundreds the kind: 101 / 100 is 1, a rank. 999 gives 9 and 815087
    // gives 8150, which match no kind, so sequences have to be told by their ids.
    l.isRank = [](uint32_t a) { return a / 100 == 1; };
    l.isWeapon = [](uint32_t a) { return a / 100 == 2; };
    l.isVehicle = [](uint32_t a) { return a / 100 == 3; };
    l.isTier = [](uint32_t a) { return a / 100 == 4; };
    l.isEvent = [](uint32_t a) { return a / 100 == 5; };
    // The base shows which side was passed: bounty 4000 gives 74000 for a cop and 84000 for a
    // racer.
    l.rankNameForBounty = [](int32_t bounty, bool cop) { return uint32_t((cop ? 70000 : 80000) + bounty); };
    l.tierName = [](uint32_t a) { return a + 1000; };
    l.weaponName = [](uint32_t a) { return a + 2000; };
    // Each weapon has two stats. The offset of 5 keeps values apart from names: for 203 the names
    // are 2030 and 2031, the values 2035 and 2036.
    l.weaponStat = [](uint32_t a, uint32_t i, uint32_t* name, uint32_t* value) {
        if (i >= 2)
            return false;
        *name = a * 10 + i;
        *value = a * 10 + i + 5;
        return true;
    };
    l.profileBusts = [] { return g->profileBusts; };
    l.eventBusts = [] { return g->eventBusts; };
    l.eventSide = [] { return g->eventSide; };
    l.vehicleCount = [] { return uint32_t(g->cars.size()); };
    // No range check, unlike the tier definitions below; callers must stay below vehicleCount.
    l.vehicle = [](uint32_t i, uint32_t* id, uint32_t* flags, uint32_t* tier, uint32_t* name) {
        *id = g->cars[i].id;
        *flags = g->cars[i].flags;
        *tier = g->cars[i].tier;
        *name = g->cars[i].name;
        return true;
    };
    l.tierCount = [] { return uint32_t(g->tiers.size()); };
    l.tierDefinition = [](uint32_t i, uint32_t* headline, uint32_t* description, const char** icon) {
        if (i >= g->tiers.size())
            return false;
        *headline = g->tiers[i].headline;
        *description = g->tiers[i].description;
        *icon = g->tiers[i].icon;
        return true;
    };
    // The tier is written even when offline, so the return value alone says whether it counts.
    l.onlineCarTier = [](uint32_t* tier) {
        *tier = g->onlineTier;
        return g->online;
    };
}

// The loader's requests as a log; each stays pending until the test lets it finish.
class Requests final : public UnlockPictureRequests
{
public:
    void LoadBundle(const char* name) override
    {
        log.push_back(std::string("load ") + name);
        loadPending = true;
    }
    bool IsLoadPending() override { return loadPending; }
    void Acquire(const uint64_t* ids, uint32_t count, DovResource::THandle* handles) override
    {
        log.push_back("acquire " + std::to_string(count));
        // Copied so that a test can look at the ids after the call has returned.
        acquired.assign(ids, ids + count);
        // Real records go into the handles at once, while the request still counts as pending. A
        // picture that reads as null during acquiring is therefore held back by the loader's
        // state, not by an empty handle.
        for (uint32_t i = 0; i < count; ++i)
            handles[i] = data->HandleOf(data->Record(16));
        acquirePending = true;
    }
    bool IsAcquirePending() override { return acquirePending; }
    void UnloadBundle(const char* name) override
    {
        log.push_back(std::string("unload ") + name);
        unloadPending = true;
    }
    bool IsUnloadPending() override { return unloadPending; }

    // Must be set before the first Acquire, which takes its records from here; the fixture does
    // so.
    UIRecordBuilder* data = nullptr;
    std::vector<std::string> log;
    std::vector<uint64_t> acquired;
    // The requests raise these flags and nothing in this class lowers them; a test does that to
    // let a step finish.
    bool loadPending = false, acquirePending = false, unloadPending = false;
};

struct Fixture : BindingTest::Registry
{
    World world;
    std::unique_ptr<UnlocksViewModel> model = std::make_unique<UnlocksViewModel>();
    TierDataSource tier;
    UIRecordBuilder data;
    Requests requests;
    int module = 0;

    Fixture()
    {
        // The world is in place before Init and Attach, so a link called from either finds it.
        g = &world;
        Install();
        // The address of a plain int serves as the module pointer; the tests need no real module
        // data.
        auto* owner = reinterpret_cast<GameLogicModuleData*>(&module);
        EXPECT_TRUE(model->Init(owner, manager));
        tier.Attach(owner, manager);
        requests.data = &data;
        // Replaces the model's default, which is the model itself, so loader steps end up in the
        // log instead of the resource lists.
        model->requests = &requests;
    }
    ~Fixture()
    {
        // Links go back to their defaults before the pointer is cleared, so no installed function
        // is left that would read through a null world.
        UnlocksWorld::ResetLinks();
        g = nullptr;
    }
    Answer Read(const std::string& path) const { return read_path_test::ReadPath(manager, path.c_str()); }
};

TEST(UnlocksViewModelTest, Registration)
{
    Fixture f;
    // The third column is the number of places in a property and follows the model's array sizes,
    // such as 120 for VehicleUnlock and kMostVehicles. Descriptions are part of the check and have
    // to match the registered text word for word.
    const read_path_test::PropertyRow rows[] = {
        {"GetRankUnlockName", E::StringId, 1, 0, "The name of the rank"},
        {"GetTierUnlockName", E::StringId, 1, 0, "The current tier name"},
        {"GetWeaponName", E::StringId, 1, 0, "The current weapon name"},
        {"GetRankBounty", E::Int32, 1, 0, "The bounty for the rank"},
        {"GetWeaponBounty", E::Int32, 1, 0, "The bounty for the rank"},
        {"Image", E::Texture, 5, 2, "Array of images for the unlock"},
        {"GetWeaponStatName", E::StringId, 3, 2, "The unlocked car for this type."},
        {"GetWeaponStatValue", E::StringId, 3, 2, "The unlocked car for this type."},
        {"GetRankSequence", E::StringId, 1, 1, "The sequence to play when this rank is unlocked."},
        {"GetTierSequence", E::StringId, 1, 1, "The sequence to play when this rank is unlocked."},
        {"GetWeaponSequence", E::StringId, 1, 1, "The sequence to play when this weapon is unlocked."},
        {"RankUnlock", E::StringId, 20, 2, "Array of rank unlocks"},
        {"TierUnlock", E::StringId, 10, 2, "Array of tier unlocks"},
        {"WeaponUnlock", E::StringId, 20, 2, "Array of weapon unlocks"},
        {"VehicleUnlock", E::StringId, 120, 2, "Array of weapon unlocks"},
        {"SequenceUnlock", E::StringId, 5, 2, "Array of sequence unlocks"},
        {"SequenceUnlockSkippable", E::Bool, 5, 2, "Is the sequence skippable"},
        {"NumRankUnlocks", E::Int32, 1, 1, "The number of rank unlocks"},
        {"NumTierUnlocks", E::Int32, 1, 1, "The number of tier unlocks"},
        {"NumWeaponUnlocks", E::Int32, 1, 1, "The number of weapon unlocks"},
        {"NumVehicleUnlocks", E::Int32, 1, 1, "The number of vehicle unlocks"},
        {"NumSequenceUnlocks", E::Int32, 1, 1, "The number of sequence unlocks"},
        {"NumShowcaseSequenceUnlocks", E::Int32, 1, 1, "The number of sequence unlocks"},
        {"BustCount", E::Int32, 1, 1, "The number of busts"},
    };
    // The 24 is the length of the table above and has to change with it.
    read_path_test::ExpectProperties(f.manager, "UnlocksViewModel", rows, 24);
    const auto* type = f.manager.FindType(StringCrc32("UnlocksViewModel"));
    EXPECT_STREQ(type->description, "Unlock ViewModel");
    EXPECT_EQ(type->size, uint32_t(sizeof(UnlocksViewModel)));
    const auto* root = f.manager.FindObject(StringCrc32("Unlocks"));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->object, f.model.get());
    EXPECT_STREQ(root->description, "Unlocks ViewModel");
    EXPECT_EQ(f.manager.FindNamedSource(StringCrc32("Tier")), &f.tier);
    EXPECT_EQ(f.Read("Unlocks.NumShowcaseSequenceUnlocks").number, 0);
}

TEST(UnlocksViewModelTest, SetupFilesEachUnlockByKind)
{
    Fixture f;
    // The screens' case: an opening sequence, a car and the showcase.
    f.world.newUnlocks = {824456, 301, 815087};
    f.model->SetupUnlocks();
    EXPECT_EQ(f.Read("Unlocks.NumSequenceUnlocks").number, 2);
    EXPECT_EQ(f.Read("Unlocks.SequenceUnlock[1]").number, 824456);
    EXPECT_EQ(f.Read("Unlocks.SequenceUnlock[2]").number, 815087);
    Answer a = f.Read("Unlocks.SequenceUnlockSkippable[1]");
    EXPECT_EQ(a.slot, Slot::Bool);
    // The opening sequence cannot be skipped; the general showcase in place 2 can.
    EXPECT_EQ(a.number, 0);
    a = f.Read("Unlocks.SequenceUnlockSkippable[2]");
    EXPECT_EQ(a.number, 1);
    // Place 3 exists, as the property has five, but holds nothing after this setup, so the read
    // gives null rather than out of range.
    EXPECT_EQ(f.Read("Unlocks.SequenceUnlockSkippable[3]").slot, Slot::Null);
    EXPECT_EQ(f.Read("Unlocks.NumVehicleUnlocks").number, 1);
    EXPECT_EQ(f.Read("Unlocks.VehicleUnlock[1]").number, 301);

    // Every kind, duplicates skipped, events and unknown ids ignored; the closing sequence
    // replaces the list, a later showcase is not added twice.
    f.world.newUnlocks = {101, 201, 301, 401, 501, 999, 101, 815087, 824580, 815087, 302, 402};
    f.model->SetupUnlocks();
    const struct
    {
        const char* count;
        int64_t n;
        const char* list;
        std::vector<int64_t> ids;
    } cases[] = {
        {"NumRankUnlocks", 1, "RankUnlock", {101}},
        {"NumWeaponUnlocks", 1, "WeaponUnlock", {201}},
        {"NumVehicleUnlocks", 2, "VehicleUnlock", {301, 302}},
        {"NumTierUnlocks", 2, "TierUnlock", {401, 402}},
        {"NumSequenceUnlocks", 2, "SequenceUnlock", {824580, 815087}},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(f.Read(std::string("Unlocks.") + c.count).number, c.n) << c.count;
        // Binding paths count from 1 while the expected ids count from 0, hence the i + 1.
        for (size_t i = 0; i < c.ids.size(); ++i)
            EXPECT_EQ(f.Read(std::string("Unlocks.") + c.list + "[" + std::to_string(i + 1) + "]").number, c.ids[i])
                << c.list;
        // Past the count: no value.
        EXPECT_EQ(f.Read(std::string("Unlocks.") + c.list + "[" + std::to_string(c.ids.size() + 1) + "]").slot,
                  Slot::Null)
            << c.list;
    }
    // One rank, one weapon, two cars, two tiers and two sequences; without a bounty all five lists
    // count in full.
    EXPECT_EQ(f.model->GetUnlocksCount(false, 0), 8);
}

TEST(UnlocksViewModelTest, ListsStopAtTheirSizes)
{
    Fixture f;
    // Ids 100 to 124, of which the first 20 stay, so place 20 holds 119. The tiers below run from
    // 400 to 411 and end at 409 in the same way.
    for (uint32_t i = 0; i < 25; ++i)
        f.world.newUnlocks.push_back(100 + i % 100); // 25 ranks
    for (uint32_t i = 0; i < 12; ++i)
        f.world.newUnlocks.push_back(400 + i);
    for (uint32_t i = 0; i < 22; ++i)
        f.world.newUnlocks.push_back(200 + i);
    f.model->SetupUnlocks();
    EXPECT_EQ(f.model->rankCount, 20u);
    EXPECT_EQ(f.model->tierCount, 10u);
    EXPECT_EQ(f.model->weaponCount, 20u);
    EXPECT_EQ(f.Read("Unlocks.RankUnlock[20]").number, 119);
    // Place 21 is beyond the property's size and reads as out of range, whereas an unfilled place
    // within the size reads as null.
    EXPECT_EQ(f.Read("Unlocks.RankUnlock[21]").slot, Slot::OutOfRange);
    EXPECT_EQ(f.Read("Unlocks.TierUnlock[10]").number, 409);
    // 130 cars: 120 kept. A setup starts the lists again.
    f.world.newUnlocks.clear();
    for (uint32_t i = 0; i < 130; ++i)
        f.world.newUnlocks.push_back(300000 + i);
    // The usual hundreds rule would give 3000 for these ids and reject them, so the car test is
    // swapped here; the fixture's destructor resets it.
    UnlocksWorld::GetLinks().isVehicle = [](uint32_t a) { return a >= 300000; };
    f.model->SetupUnlocks();
    EXPECT_EQ(f.model->vehicleCount, 120u);
    EXPECT_EQ(f.model->rankCount, 0u);
    EXPECT_EQ(f.Read("Unlocks.VehicleUnlock[120]").number, 300119);
    EXPECT_EQ(f.Read("Unlocks.NumVehicleUnlocks").number, 120);
}

TEST(UnlocksViewModelTest, ShownAssets)
{
    Fixture f;
    f.world.bounties = {{102, 4000}, {402, 900}, {203, 1500}, {305, 2500}};
    f.world.sequences = {{102, 9102}, {402, 9402}, {203, 9203}};
    f.model->SetCurrentRankUnlock(102);
    EXPECT_EQ(f.Read("Unlocks.GetRankBounty").number, 4000);
    // 80000 for the racer side plus the rank's bounty of 4000.
    EXPECT_EQ(f.Read("Unlocks.GetRankUnlockName").number, 84000); // racer side
    EXPECT_EQ(f.Read("Unlocks.GetRankSequence").number, 9102);
    f.world.cop = true;
    // The same rank is set again after the local side has changed, and its name now comes from the
    // cop side.
    f.model->SetCurrentRankUnlock(102);
    EXPECT_EQ(f.Read("Unlocks.GetRankUnlockName").number, 74000);
    f.model->SetCurrentTierUnlock(402);
    EXPECT_EQ(f.Read("Unlocks.GetTierUnlockName").number, 1402);
    // Read from the field because the property table has no tier bounty; the same goes for the car
    // unlock and its bounty at the end.
    EXPECT_EQ(f.model->tierBounty, 900);
    EXPECT_EQ(f.Read("Unlocks.GetTierSequence").number, 9402);
    EXPECT_EQ(f.Read("Unlocks.GetWeaponSequence").number, 0);
    EXPECT_EQ(f.Read("Unlocks.GetWeaponStatName[1]").slot, Slot::Null); // no weapon shown
    f.model->SetCurrentWeaponUnlock(203);
    EXPECT_EQ(f.Read("Unlocks.GetWeaponName").number, 2203);
    EXPECT_EQ(f.Read("Unlocks.GetWeaponBounty").number, 1500);
    EXPECT_EQ(f.Read("Unlocks.GetWeaponSequence").number, 9203);
    // Place 2 is stat index 1: 203 * 10 + 1. Place 1 of the values is 203 * 10 + 0 + 5.
    EXPECT_EQ(f.Read("Unlocks.GetWeaponStatName[2]").number, 2031);
    EXPECT_EQ(f.Read("Unlocks.GetWeaponStatValue[1]").number, 2035);
    Answer a = f.Read("Unlocks.GetWeaponStatName[3]");
    // With a weapon on show a missing stat is a text id of 0, while with no weapon at all the same
    // property reads as null.
    EXPECT_EQ(a.slot, Slot::StringId); // past the weapon's stats: 0
    EXPECT_EQ(a.number, 0);
    // Asset 0 clears the weapon. The world's name link would answer 2000 for it, so a name of 0
    // shows that its answer is not used.
    f.model->SetCurrentWeaponUnlock(0);
    EXPECT_EQ(f.Read("Unlocks.GetWeaponName").number, 0);
    EXPECT_EQ(f.Read("Unlocks.GetWeaponBounty").number, 0);
    f.model->SetCurrentVehicleUnlock(305);
    EXPECT_EQ(f.model->vehicleUnlock, 305u);
    EXPECT_EQ(f.model->vehicleBounty, 2500);
}

TEST(UnlocksViewModelTest, NextUnlocksAndCounts)
{
    Fixture f;
    f.world.table = {{11, 501}, {12, 201}, {13, 101}, {14, 301}, {15, 202}};
    EXPECT_EQ(f.model->GetNextRankUnlock(0, 0), 101u);
    EXPECT_EQ(f.model->GetNextWeaponUnlock(0, 0), 201u);
    // The second argument is an unlock id, not an asset. After 12 the walk passes 101 and 301,
    // which are no weapons, and stops at 202.
    EXPECT_EQ(f.model->GetNextWeaponUnlock(0, 12), 202u);
    EXPECT_EQ(f.model->GetNextVehicleUnlock(0, 0), 301u);
    // Entry 13 is itself the only rank, and the walk starts behind it, so nothing is left and the
    // answer is 0.
    EXPECT_EQ(f.model->GetNextRankUnlock(0, 13), 0u);
    EXPECT_EQ(f.model->GetNextVehicleUnlock(0, 99), 0u);

    f.world.newUnlocks = {101, 201, 301, 401, 815087};
    f.world.bounties = {{101, 100}, {201, 500}, {301, 1000}, {401, 2000}};
    f.model->SetupUnlocks();
    EXPECT_EQ(f.model->GetUnlocksCount(false, 0), 5);
    EXPECT_EQ(f.model->GetUnlocksCount(true, 500), 3); // 101, 201 and the sequence (bounty 0)
    EXPECT_EQ(f.model->GetUnlocksCount(true, 2000), 5);
    // A limit of -1 shuts out even the sequence with its bounty of 0.
    EXPECT_EQ(f.model->GetUnlocksCount(true, -1), 0);
}

TEST(UnlocksViewModelTest, TheFindFormsWalkTheCareerGivenFromItsStart)
{
    Fixture f;
    f.world.table = {{11, 501}, {12, 201}, {13, 101}, {14, 301}};
    f.world.copTable = {{21, 302}, {22, 102}, {23, 202}};
    // Both local sides are tried because the answers must depend on the career passed in, not on
    // who is playing.
    for (bool local : {false, true})
    {
        f.world.cop = local;
        EXPECT_EQ(f.model->FindNextRankUnlock(false, 0), 101u) << local;
        EXPECT_EQ(f.model->FindNextWeaponUnlock(false, 0), 201u) << local;
        EXPECT_EQ(f.model->FindNextVehicleUnlock(false, 0), 301u) << local;
        EXPECT_EQ(f.model->FindNextRankUnlock(true, 0), 102u) << local;
        EXPECT_EQ(f.model->FindNextWeaponUnlock(true, 0), 202u) << local;
        EXPECT_EQ(f.model->FindNextVehicleUnlock(true, 0), 302u) << local;
    }
    // The script form walks the local career.
    f.world.cop = true;
    EXPECT_EQ(f.model->GetNextRankUnlock(0, 0), 102u);
    // The table is not empty, so the world does not fall back to the common one; rank 101 there
    // must not turn up as the cop's.
    f.world.copTable = {{21, 302}};
    EXPECT_EQ(f.model->FindNextRankUnlock(true, 0), 0u) << "the cop career has no rank";
}

TEST(UnlocksViewModelTest, BustCount)
{
    Fixture f;
    f.world.profileBusts = 40;
    f.world.eventBusts = 3;
    // No event gives the profile's 40, a racer's event leaves it at 40, and a cop's event adds its
    // own 3 to make 43.
    EXPECT_EQ(f.Read("Unlocks.BustCount").number, 40);
    f.world.eventSide = 0;
    EXPECT_EQ(f.Read("Unlocks.BustCount").number, 40);
    f.world.eventSide = 1;
    EXPECT_EQ(f.Read("Unlocks.BustCount").number, 43);
}

TEST(UnlocksViewModelTest, PicturesLoadFiveOfSeven)
{
    Fixture f;
    UnlocksViewModel& m = *f.model;
    m.Update();
    EXPECT_TRUE(f.requests.log.empty()); // nothing to show
    m.SetCurrentVehicleUnlock(301);
    m.Update();
    EXPECT_TRUE(f.requests.log.empty()); // no pictures yet
    // Seven pictures are on offer, more than the five handles the model has. The earlier Update
    // without pictures left the loader waiting, so it asks again on this one.
    f.world.pictures[301] = {12, 7};
    m.Update();
    ASSERT_EQ(f.requests.log.size(), 1u);
    EXPECT_EQ(f.requests.log[0], "load UI\\IMAGES\\UNLOCKS\\UNLOCK12.BNDL");
    // States are compared by number: 0 waiting, 1 loading the bundle, 2 acquiring, 3 showing, 4
    // unloading.
    EXPECT_EQ(m.pictureState, 1);
    // With the load still pending, a further Update must not send the request twice.
    m.Update();
    EXPECT_EQ(f.requests.log.size(), 1u);
    f.requests.loadPending = false;
    m.Update();
    EXPECT_EQ(f.requests.log.back(), "acquire 5");
    ASSERT_EQ(f.requests.acquired.size(), 5u);
    EXPECT_EQ(f.requests.acquired[4], (uint64_t(301) << 32) | 5);
    EXPECT_EQ(m.pictureState, 2);
    EXPECT_EQ(f.Read("Unlocks.Image[1]").slot, Slot::Null); // not while acquiring
    f.requests.acquirePending = false;
    m.Update();
    EXPECT_EQ(m.pictureState, 3);
    EXPECT_EQ(m.Image(0), m.pictures[0].GetData());
    EXPECT_NE(m.Image(4), nullptr);
    // Index 5 is past the five pictures kept, although the asset has seven.
    EXPECT_EQ(m.Image(5), nullptr);
    EXPECT_EQ(f.Read("Unlocks.Image[6]").slot, Slot::OutOfRange);
    // Still the same asset: it stays.
    m.Update();
    EXPECT_EQ(m.pictureState, 3);
    EXPECT_EQ(f.requests.log.size(), 2u);
}

TEST(UnlocksViewModelTest, AChangeWhileLoadingFinishesUnloadsThenLoadsTheNewOne)
{
    Fixture f;
    UnlocksViewModel& m = *f.model;
    f.world.pictures[301] = {3, 2};
    f.world.pictures[102] = {44, 1};
    m.SetCurrentVehicleUnlock(301);
    m.Update();
    // The car unlock goes; the shown rank is next in line.
    m.SetCurrentVehicleUnlock(0);
    m.SetCurrentRankUnlock(102);
    // The load for 301 is still pending, so the new asset changes nothing yet; a started request
    // is never dropped midway.
    m.Update();
    f.requests.loadPending = false;
    m.Update(); // the old load finishes: its pictures are acquired
    // Two is the picture count of 301; asset 102 has one. The loader finishes the asset it began
    // with, not the one now wanted.
    EXPECT_EQ(f.requests.log.back(), "acquire 2");
    f.requests.acquirePending = false;
    m.Update(); // showing
    m.Update(); // the asset changed: unload
    EXPECT_EQ(f.requests.log.back(), "unload UI\\IMAGES\\UNLOCKS\\UNLOCK3.BNDL");
    // The handles are already empty when the unload is requested, not just when it finishes, so no
    // picture points into a bundle on its way out.
    EXPECT_TRUE(m.pictures[0].IsNull());
    EXPECT_TRUE(m.pictures[1].IsNull());
    EXPECT_EQ(m.Image(0), nullptr);
    m.Update();
    EXPECT_EQ(m.pictureState, 4); // the unload is pending
    f.requests.unloadPending = false;
    m.Update();
    // The end of the unload leads back to waiting, and the next asset is taken up by a later
    // Update, never in the same step.
    EXPECT_EQ(m.pictureState, 0);
    EXPECT_EQ(m.currentPictureAsset, 0u);
    EXPECT_FALSE(m.HasUnlockOnShow());
    m.Update();
    EXPECT_EQ(f.requests.log.back(), "load UI\\IMAGES\\UNLOCKS\\UNLOCK44.BNDL");
    EXPECT_EQ(m.currentPictureAsset, 102u);
    EXPECT_TRUE(m.HasUnlockOnShow());
    const std::vector<std::string> expected = {"load UI\\IMAGES\\UNLOCKS\\UNLOCK3.BNDL", "acquire 2",
                                               "unload UI\\IMAGES\\UNLOCKS\\UNLOCK3.BNDL",
                                               "load UI\\IMAGES\\UNLOCKS\\UNLOCK44.BNDL"};
    // The whole log shows the order that matters: the old bundle is unloaded before the new one is
    // requested.
    EXPECT_EQ(f.requests.log, expected);
}

TEST(UnlocksViewModelTest, BundleNameStaysWithinItsBuffer)
{
    Fixture f;
    // The smallest 32-bit value has the longest text, 11 characters. It is written as a
    // subtraction because 2147483648 does not fit an int before the minus sign applies. The full
    // name comes to 24 + 11 + 5 = 40 characters, within the 63 the buffer can hold.
    f.world.pictures[301] = {-2147483647 - 1, 1};
    f.model->SetCurrentVehicleUnlock(301);
    f.model->Update();
    EXPECT_EQ(f.requests.log[0], "load UI\\IMAGES\\UNLOCKS\\UNLOCK-2147483648.BNDL");
    EXPECT_LT(std::strlen(f.model->bundleName), 64u);
}

TEST(UnlocksViewModelTest, TierSource)
{
    Fixture f;
    EXPECT_EQ(f.Read("Tier.NumTiers").number, 0);
    f.world.tiers = {{601, 701, "icon_a"}, {602, 702, "icon_b"}, {603, 703, "icon_c"}};
    // Flag bit 1: selectable.
    f.world.cars = {{301, 0x2, 1, 9301}, {302, 0x2, 1, 9302}, {303, 0x0, 2, 9303},
                    {304, 0x2, 2, 9304}, {305, 0x2, 3, 9305}, {306, 0x2, 1, 9306}};
    // Car 306 is missing here on purpose. Tier 1 is open through 302, which is selectable, has
    // entries and is unlocked; 301 has entries but is locked.
    f.world.withEntries = {301, 302, 303, 304, 305};
    f.world.unlocked = {302, 303, 305, 306};
    EXPECT_EQ(f.Read("Tier.NumTiers").number, 3);
    Answer a = f.Read("Tier.Icon[1]");
    EXPECT_EQ(a.slot, Slot::Text);
    EXPECT_EQ(a.text, "icon_a");
    // Tier 2's only selectable car is locked (the unlocked one is not selectable).
    EXPECT_EQ(f.Read("Tier.Icon[2]").text, "locked");
    EXPECT_EQ(f.Read("Tier.Icon[3]").text, "icon_c");
    // Icon takes places from 1 to the number of tiers; 0 and 4 both read as null.
    EXPECT_EQ(f.Read("Tier.Icon[4]").slot, Slot::Null);
    EXPECT_EQ(f.Read("Tier.Icon[0]").slot, Slot::Null);
    EXPECT_EQ(f.Read("Tier.Tiers[2].Headline").number, 602);
    EXPECT_EQ(f.Read("Tier.Tiers[2].Description").number, 702);
    a = f.Read("Tier.Tiers[2].IsLocked");
    EXPECT_EQ(a.slot, Slot::Bool);
    EXPECT_EQ(a.number, 1);
    EXPECT_EQ(f.Read("Tier.Tiers[1].IsLocked").number, 0);
    // Having unlock entries matters for opening the tier but not for this count, so 306 is
    // included.
    EXPECT_EQ(f.Read("Tier.Tiers[1].NumUnlockedVehicles").number, 2); // 302 and 306
    // Names follow the order of the vehicle list, with locked cars left out: 302 comes first in
    // tier 1 and 306 second.
    for (const auto& [path, name] : {std::pair<const char*, int64_t>{"Tier.Tiers[1].UnlockedVehicleNames[2]", 9306},
                                     {"Tier.Tiers[1].UnlockedVehicleNames[1]", 9302},
                                     {"Tier.Tiers[3].UnlockedVehicleNames[1]", 9305}})
    {
        const Answer names = f.Read(path);
        EXPECT_EQ(names.slot, Slot::StringId) << path;
        EXPECT_EQ(names.number, name) << path;
        EXPECT_EQ(names.calls, 1) << path;
    }
    EXPECT_EQ(f.Read("Tier.Tiers[1].UnlockedVehicleNames[3]").slot, Slot::Null);
    EXPECT_EQ(f.Read("Tier.Tiers[4].Headline").slot, Slot::Null);
    EXPECT_EQ(f.Read("Tier.Tiers[0].Headline").slot, Slot::Null);
    EXPECT_EQ(f.Read("Tier.Tiers[1].Other").slot, Slot::Null);
    // Offline there is no current tier, so paths below it give null.
    EXPECT_EQ(f.Read("Tier.CurrentTier.Headline").slot, Slot::Null);
    f.world.online = true;
    f.world.onlineTier = 3;
    // The online tier counts from 1, so 3 picks the third definition, with headline 603.
    EXPECT_EQ(f.Read("Tier.CurrentTier.Headline").number, 603);
    EXPECT_EQ(f.Read("Tier.CurrentTier.NumUnlockedVehicles").number, 1);
    EXPECT_EQ(f.Read("Tier.Other").slot, Slot::Null);
    // An empty vehicle list locks every tier.
    f.world.cars.clear();
    // The icon was readable before the cars were cleared, with no setup in between: the lock state
    // is worked out on each read, and a tier without cars has none that could open it.
    EXPECT_EQ(f.Read("Tier.Icon[1]").text, "locked");
}
} // namespace unlocks_view_model_test
