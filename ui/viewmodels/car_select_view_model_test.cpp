/*
 * Builds a real CarSelectManager over a small made-up vehicle world, attaches the view model to it
 * and checks what the model answers. Calls go in either directly or through a binding registry,
 * where a getter is found by the hash of its name and may answer "no value". The fixture leaves
 * the manager shown with a five-car list, but focuses no tier, so a test that needs entries calls
 * SetFocusedTier first. The later tests replace the manager's showroom callbacks and the model's
 * links on the live objects, then step the manager's loading with Update. A fixed clock keeps the
 * random draws repeatable.
 */
#include "ui/viewmodels/car_select_view_model.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "core/text/crc.h"
#include "resource/binding/binding_test_fixture.h"
#include "resource/vehicle_list.h"
#include "ui/viewmodels/managers/car_select_test_support.h"

namespace
{
using namespace CarSelectTesting;
using DovViewModels::CarSelectViewModel;

// The lists behind links.sequences. They are read at each call, so a test can fill them after
// Construct has already run.
struct Sequences
{
    std::vector<CarSelectViewModel::Sequence> idle, car;
};

class CarSelectViewModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The second number of a row is the tier and the fourth the manufacturer, which the second
        // table maps to its picture: car 11 has manufacturer 2, hence picture 902.
        world.SetVehicles({{10, 3, kSelectable, 1}, {11, 3, kSelectable, 2}, {12, 3, kSelectable, 1},
                           {30, 2, kSelectable, 2}, {31, 2, kSelectable, 1}},
                          {{1, 901}, {2, 902}});
        for (uint32_t id : {10u, 11u, 12u, 30u, 31u})
            world.withUnlocks.insert(id);
        // Car 31 is left out on purpose: it is the one locked car that the tier-built list has to
        // count.
        world.unlocked = {10, 11, 12, 30};
        world.Link(*manager);
        // The two tiers are interleaved, so filtering has to keep the manager's order (30 before
        // 31), and tier 3 comes first in the strip because car 10 leads.
        const uint32_t ids[] = {10, 30, 11, 31, 12};
        manager->BuildFromList(ids, 5, 1);
        // Most getters and SetCarSelectSequence answer only in the shown mode, so each test starts
        // from it.
        manager->Show(false);
        CarSelectViewModel::Links links;
        links.context = &sequences;
        // The link is a plain function pointer, so the lambda captures nothing and reaches the
        // lists through the context. It stops at max and returns the number written, never the
        // full list size.
        links.sequences = [](void* c, bool car, bool, CarSelectViewModel::Sequence* out, uint32_t max) {
            auto& list = car ? static_cast<Sequences*>(c)->car : static_cast<Sequences*>(c)->idle;
            uint32_t n = 0;
            for (; n < list.size() && n < max; ++n)
                out[n] = list[n];
            return n;
        };
        // A constant clock makes the reseeded generator the same on each run; the sequence test
        // depends on its first draw.
        links.systemTime = [](void*) -> uint64_t { return 0x01D0000000000000ull; };
        model->Construct(manager.get(), links);
    }

    World world;
    Sequences sequences;
    // The model keeps a raw pointer to the manager. Members are destroyed in reverse order, so the
    // model goes first, then the manager, and the world last; keep this declaration order.
    std::unique_ptr<CarSelectManager> manager = std::make_unique<CarSelectManager>();
    std::unique_ptr<CarSelectViewModel> model = std::make_unique<CarSelectViewModel>();
};

TEST(CarSelectRandomRing, TheSeedFillsEightValuesAndTheClockRefillsThem)
{
    auto model = std::make_unique<CarSelectViewModel>();
    // Neither a manager nor a clock is needed for the ring: with empty links the values come from
    // the constant seed alone.
    model->Construct(nullptr, {});
    const float seeded[] = {1.19288969f, 1.70421982f, 1.76656675f, 1.73375201f,
                            1.22346330f, 1.14250064f, 1.71049786f, 1.93718958f};
    for (uint32_t i = 0; i < 8; ++i)
    {
        EXPECT_FLOAT_EQ(model->RingValue(i), seeded[i]) << i;
        EXPECT_GE(model->RingValue(i), 1.0f);
        EXPECT_LT(model->RingValue(i), 2.0f);
    }
    // Constructing the same object again, now with a clock, must replace all eight values.
    CarSelectViewModel::Links links;
    links.systemTime = [](void*) -> uint64_t { return 0x01D0000000000000ull; };
    model->Construct(nullptr, links);
    const float reseeded[] = {1.00708008f, 1.50610352f, 1.55715871f, 1.98732829f,
                              1.29110658f, 1.25615215f, 1.17090380f, 1.99239135f};
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(model->RingValue(i), reseeded[i]) << i;
    // A fill takes kRingSize steps, so whole fills end at the position where they began.
    EXPECT_EQ(model->ringPosition, 0u) << "sixteen steps bring the position round";
    // RingValue does not advance the generator, so this is the first draw after the refill. It is
    // a raw 32-bit word, not a value scaled into the ring's range of 1 up to 2.
    EXPECT_EQ(model->NextRandom(), 0x53B959D8u);
}

TEST_F(CarSelectViewModelTest, TheFocusedTierFiltersTheManagersOrder)
{
    // The focus is still 0 here, which is not in tier 2, so the first entry takes it and is also
    // passed to the manager as its selection.
    model->SetFocusedTier(2);
    ASSERT_EQ(model->entryCount, 2u);
    EXPECT_EQ(model->entries[0].vehicleId, 30u);
    EXPECT_EQ(model->entries[1].vehicleId, 31u);
    EXPECT_EQ(model->focusedVehicle, 30u) << "the focus was not listed: the first entry";
    EXPECT_EQ(manager->GetSelectedVehicleId(), 30u);
    // The tier strip in the order the tiers first appear, with their car and unlocked counts.
    ASSERT_EQ(model->tierCount, 2u);
    // The strip covers the whole list, not just the focused tier, and is not sorted by tier
    // number.
    EXPECT_EQ(model->tiers[0].tier, 3u);
    EXPECT_EQ(model->tiers[0].carCount, 3u);
    EXPECT_EQ(model->tiers[1].tier, 2u);
    EXPECT_EQ(model->tiers[1].carCount, 2u);

    // A tier without cars empties the entries and keeps the focus.
    model->SetFocusedTier(7);
    EXPECT_EQ(model->entryCount, 0u);
    EXPECT_EQ(model->focusedVehicle, 30u);
}

// The flow's refresh as the screen becomes ready: the tier strip follows the manager's current
// list, and the focus, the entries and the manager's choice stay as they were.
TEST_F(CarSelectViewModelTest, ARefreshCountsTheTiersOfTheCurrentListAlone)
{
    struct Strip
    {
        uint16_t tier;
        uint16_t cars;
        int16_t unlocked;
    };
    // A failed ASSERT leaves only this lambda, not the test. That is enough to keep the loop from
    // comparing rows when the counts differ.
    auto expectStrip = [&](const std::vector<Strip>& want, const char* what) {
        ASSERT_EQ(model->tierCount, want.size()) << what;
        for (size_t i = 0; i < want.size(); ++i)
        {
            EXPECT_EQ(model->tiers[i].tier, want[i].tier) << what << " row " << i;
            EXPECT_EQ(model->tiers[i].carCount, want[i].cars) << what << " row " << i;
            EXPECT_EQ(model->tiers[i].unlockedCount, want[i].unlocked) << what << " row " << i;
        }
    };
    model->Refresh();
    // Car 31 counts as unlocked here although the world has it locked: a list built from given ids
    // counts each of its cars as unlocked.
    expectStrip({{3, 3, 3}, {2, 2, 2}}, "the unlock list: every car unlocked");
    EXPECT_EQ(model->entryCount, 0u) << "the entries wait for a focused tier";
    EXPECT_EQ(model->focusedVehicle, 0u);
    EXPECT_EQ(manager->GetSelectedVehicleId(), 10u) << "the build's choice is kept";

    // A new list of tier 2 alone, one car of it still locked: the strip is counted afresh.
    model->SetFocusedTier(3);
    // Building by tier does ask the world, so of cars 30 and 31 only 30 is unlocked, giving the
    // row {2, 2, 1}.
    manager->BuildFromTier(2, 1);
    ASSERT_EQ(Ids(*manager), (std::vector<uint32_t>{30, 31}));
    model->Refresh();
    expectStrip({{2, 2, 1}}, "the tier list");
    EXPECT_EQ(model->entryCount, 3u) << "the tier-3 entries stay until the focus moves";
    // The rebuild chose car 30. The model's focus is still 10 from tier 3, and Refresh must not
    // push that old focus back into the manager.
    EXPECT_EQ(manager->GetSelectedVehicleId(), 30u);

    // A null pointer is accepted with a count of 0. The strip then has no rows, so tierCount alone
    // says how many are valid.
    manager->BuildFromList(nullptr, 0, 1);
    model->Refresh();
    expectStrip({}, "an empty list");
}

TEST_F(CarSelectViewModelTest, NeighboursCountFromTheFocus)
{
    model->SetFocusedTier(3);
    ASSERT_EQ(model->focusedVehicle, 10u);
    // The focus is at 0, so this asks for 0 - 1 = -1. The index is signed, so it fails the lower
    // bound instead of wrapping round to a huge number.
    EXPECT_EQ(model->Previous(0), nullptr) << "the previous of the first has no value";
    ASSERT_NE(model->Next(0), nullptr);
    EXPECT_EQ(model->Next(0)->vehicleId, 11u);
    EXPECT_EQ(model->Next(1)->vehicleId, 12u);
    // 0 + 2 + 1 = 3 equals entryCount, one past the last entry.
    EXPECT_EQ(model->Next(2), nullptr);
    // Passing true also hands the car to the manager as the shown vehicle.
    model->SetFocusedVehicleId(12, true);
    EXPECT_EQ(manager->GetShownVehicle(), 12u);
    EXPECT_EQ(model->FocusedIndex(), 2);
    // From index 2 this is 2 - (1 + 1) = 0, the first entry.
    EXPECT_EQ(model->Previous(1)->vehicleId, 10u);
    EXPECT_EQ(model->Next(0), nullptr);
    // An unlisted id is stored as the focus without being corrected; only SetFocusedTier falls
    // back to the first entry.
    model->SetFocusedVehicleId(99, false);
    EXPECT_EQ(model->FocusedIndex(), -1);
    // With no listed focus the base is 0, so Next(0) is entry 0 + 0 + 1 = 1, and entry 0 itself is
    // skipped.
    EXPECT_EQ(model->Next(0)->vehicleId, 11u) << "an unlisted focus counts from 0";
}

TEST_F(CarSelectViewModelTest, GettersAnswerOnlyWhileShownExceptTheListedFew)
{
    BindingTest::Registry r;
    // This call takes no registry, so it acts on state outside the one just created. It comes
    // before registering so that the vehicle list types go into this test's new registry.
    ResetVehicleListBindingsRegistered();
    ASSERT_TRUE(RegisterVehicleListBindings(r.manager));
    ASSERT_TRUE(CarSelectViewModel::RegisterBindingType(r.manager, model.get()));
    const auto* type = r.manager.FindType(StringCrc32("CarSelectViewModel"));
    ASSERT_NE(type, nullptr);
    EXPECT_STREQ(type->description, "CarSelect ViewModel");
    ASSERT_NE(r.manager.FindType(StringCrc32("CarSelectVehicle")), nullptr);
    // The name, value code and description expected of a registered property. Lookup goes by the
    // hash of the name, so renaming a property makes it unfindable rather than merely mislabelled.
    struct Row
    {
        const char* name;
        uint32_t code;
        const char* description;
    } rows[] = {
        {"GetVehicleCount", 1, "Gets the number of available vehicles"},
        {"GetAvailableVehicleCount", 1, "Gets the number of available vehicles"},
        {"GetFocusedTier", 0, "GetFocusedTier"},
        {"GetVehicle", 11, "GetVehicleEntry"},
        {"GetNextVehicle", 11, "GetNextVehicleEntry"},
        {"GetPreviousVehicle", 11, "GetPreviousVehicleEntry"},
        {"GetColourTexture", 20, "Available colour texture at index"},
        {"BountyToUnlockVehicle", 1, "How much bounty is required to unlock the car at the given index?"},
        {"SpeedwallType", 8, "Gets the speedwall type for the event this car select is for"},
        {"GetSpawnPosition", 19, "GetSpawnPosition"},
        {"IsLoading", 6, "IsLoading"},
    };
    for (const Row& row : rows)
    {
        const auto* p = DovBinding::BindingManager::FindProperty(type, StringCrc32(row.name));
        ASSERT_NE(p, nullptr) << row.name;
        EXPECT_EQ(uint32_t(p->valueCode), row.code) << row.name;
        EXPECT_STREQ(p->description, row.description) << row.name;
    }

    model->SetFocusedTier(3);
    // Element numbers count from 1 on the manager's side.
    auto call = [&](const char* name, void* out, uint32_t index = 0) {
        // The result is not checked for null, so the name has to be a registered one. The index
        // given here counts from 0, and out must point to the type that the getter writes.
        const auto* p = DovBinding::BindingManager::FindProperty(type, StringCrc32(name));
        return r.manager.CallGetter(model.get(), out, p->arity, p->location, index + 1);
    };
    int32_t count = 0;
    ASSERT_TRUE(call("GetVehicleCount", &count));
    EXPECT_EQ(count, 3);
    const void* record = nullptr;
    ASSERT_TRUE(call("GetVehicle", &record, 1));
    // The getter hands out the vehicle list record, not the model's own CarSelectVehicle entry.
    EXPECT_EQ(static_cast<const VehicleListEntry*>(record)->id, 11u);
    EXPECT_FALSE(call("GetPreviousVehicle", &record, 0));
    bool loading = false;
    ASSERT_TRUE(call("IsLoading", &loading));
    // Update has not run yet, so the loading has had no chance to finish.
    EXPECT_TRUE(loading);

    manager->Hide(false);
    EXPECT_FALSE(call("GetVehicleCount", &count)) << "hidden: no value";
    EXPECT_TRUE(call("IsLoading", &loading));
    // Starts as true so that the false below proves the getter wrote it.
    bool cop = true;
    EXPECT_TRUE(call("IsCopCarSelect", &cop));
    EXPECT_FALSE(cop);
}

TEST_F(CarSelectViewModelTest, SequencesAreDrawnFromTheRingsGenerator)
{
    // The hours differ in each row, so the time of day tells which one was drawn. The idle list
    // stays empty for the refusal further down.
    sequences.car = {{501, 1.0f}, {502, 2.0f}, {503, 3.0f}, {504, 20.5f}, {505, 5.0f}};
    ASSERT_TRUE(model->SetCarSelectSequence(true));
    // The first draw after the reseed is 0x53B959D8, which is 3 modulo 5.
    manager->SetShowing(true);
    // Index 3 is sequence 504. Its hours reach the manager as seconds: 20.5 * 3600 = 73800.
    EXPECT_FLOAT_EQ(manager->GetTimeOfDay(), 20.5f * 3600.0f);
    EXPECT_FALSE(model->SetCarSelectSequence(false)) << "an empty list gives no presentation";
    manager->Hide(false);
    // The car list still has five sequences, so this refusal comes from the mode alone.
    EXPECT_FALSE(model->SetCarSelectSequence(true)) << "only while shown";
}
} // namespace

namespace
{
// A showroom car of four colours (ids 41..44, names 61..64), the third worn; pictures for colours
// 0 and 2 and for every tier picture number.
struct Paint
{
    static bool Colour(void*, int32_t car, uint32_t n, CarSelectViewModel::Colour& out)
    {
        if (car != 6 || n >= 4)
            return false;
        out.id = 41 + n;
        out.name = 61 + n;
        // Red grows by a quarter with each colour, so the worn colour, index 2, has red 0.5, a
        // value that shows how the packing rounds.
        out.base = {n * 0.25f, 0.0f, 1.0f, 1.0f};
        out.pearlescent = {0.0f, 1.0f, 0.0f, 1.0f};
        return true;
    }
};
// Only the addresses matter: &g_pictures[n] stands for picture n, so a comparison shows which
// number was asked for. The size has to exceed the largest picture number used, 902.
uint8_t g_pictures[4096];

TEST_F(CarSelectViewModelTest, ColourGettersWrapAbsoluteIndicesAndBoundRelativeOnes)
{
    manager->showroom.isCarLoaded = [](void*, int32_t car) { return car == 6; };
    manager->showroom.carColourCount = [](void*, int32_t) { return 4u; };
    manager->showroom.carCurrentColour = [](void*, int32_t) { return 43u; };
    // Answers the creation request at once; the result, 6, is the car number that the manager
    // reports later and that the other callbacks recognise.
    manager->showroom.postCreate = [](void*, uint32_t, const KoMathVPU::Matrix44&, RequestStatus* reply) {
        reply->state = 3;
        reply->result = 6;
    };
    // Stand the car in the showroom: the loading machine takes the created slot in its step 6.
    manager->showroom.dataState = [](void*) { return 4u; };
    manager->showroom.dataNumber = [](void*) { return 1u; };
    manager->showroom.triggersRunning = [](void*) { return true; };
    manager->showroom.spawnTransform = [](void*, bool, KoMathVPU::Matrix44& out) {
        out = {};
        return true;
    };
    manager->showroom.isStreamedIn = [](void*, const KoMathVPU::Vector4&) { return true; };
    manager->showroom.loadState = [](void*) { return 4u; };
    manager->showroom.carVehicle = [](void*, int32_t) { return 10u; };
    // Loading advances through Update calls; the assertion after the loop confirms that twenty
    // were enough to stand the car there.
    for (int i = 0; i < 20; ++i)
        manager->Update();
    ASSERT_EQ(manager->GetShowroomCar(), 6);
    model->links.colour = Paint::Colour;
    model->links.colourPicture = [](void*, uint32_t n) -> const void* { return n % 2 == 0 ? &g_pictures[n] : nullptr; };

    // The worn id is 43, and the ids start at 41, so its index is 2. The relative getters below
    // count from it.
    EXPECT_EQ(model->CurrentColourIndex(), 2);
    BindingTest::Registry r;
    ResetVehicleListBindingsRegistered();
    ASSERT_TRUE(RegisterVehicleListBindings(r.manager));
    ASSERT_TRUE(CarSelectViewModel::RegisterBindingType(r.manager, model.get()));
    const auto* type = r.manager.FindType(StringCrc32("CarSelectViewModel"));
    auto call = [&](const char* name, void* out, uint32_t index = 0) {
        const auto* p = DovBinding::BindingManager::FindProperty(type, StringCrc32(name));
        return r.manager.CallGetter(model.get(), out, p->arity, p->location, index + 1);
    };
    uint32_t word = 0;
    ASSERT_TRUE(call("GetColourID", &word, 5));
    EXPECT_EQ(word, 42u) << "5 modulo 4";
    ASSERT_TRUE(call("GetNextColourID", &word, 0));
    EXPECT_EQ(word, 44u);
    // 2 + 1 + 1 = 4 is out of range. The call still succeeds and writes 0, unlike the vehicle
    // neighbours, which give no value.
    ASSERT_TRUE(call("GetNextColourID", &word, 1));
    EXPECT_EQ(word, 0u) << "past the last colour";
    ASSERT_TRUE(call("GetPreviousColourID", &word, 1));
    EXPECT_EQ(word, 41u);
    // 2 - 3 = -1: a relative index does not wrap to the last colour, though an absolute one does.
    ASSERT_TRUE(call("GetPreviousColourID", &word, 2));
    EXPECT_EQ(word, 0u);
    ASSERT_TRUE(call("GetCurrentColourName", &word));
    EXPECT_EQ(word, 63u);
    ASSERT_TRUE(call("GetCurrentColour", &word));
    // Alpha is the top byte, followed by red, green and blue. Red is 0.5 * 255 = 127.5, which
    // rounds to 128, or 0x80.
    EXPECT_EQ(word, 0xFF8000FFu) << "red 0.5 (to the nearest, 128), green 0, blue 1, alpha 1";
    bool has = false;
    // 6 modulo 4 is colour 2, which has a picture.
    ASSERT_TRUE(call("ColourHasTexture", &has, 6));
    EXPECT_TRUE(has);
    ASSERT_TRUE(call("ColourHasTexture", &has, 1));
    EXPECT_FALSE(has);
    const void* picture = nullptr;
    // Without a picture the texture getter gives no value, whereas ColourHasTexture succeeds and
    // answers false.
    EXPECT_FALSE(call("GetColourTexture", &picture, 3));
    ASSERT_TRUE(call("GetColourTexture", &picture, 2));
    EXPECT_EQ(picture, &g_pictures[2]);

    // A count of 0 would leave nothing to take the index modulo of. The relative getter gives no
    // value either, rather than the 0 it writes past the end.
    manager->showroom.carColourCount = [](void*, int32_t) { return 0u; };
    EXPECT_FALSE(call("GetColourID", &word, 0)) << "no colours: no value";
    EXPECT_FALSE(call("GetNextColourID", &word, 0));
}

TEST_F(CarSelectViewModelTest, NeighbourPicturesAreTheirNamePictures)
{
    // The list is rebuilt with pictures: 10 (names 110), 11 (111), 12 (112), all tier 3.
    world.SetVehicles({{10, 3, kSelectable, 1, 100, 110}, {11, 3, kSelectable, 2, 101, 111}, {12, 3, kSelectable, 1, 102, 112}},
                      {{1, 901}, {2, 902}});
    const uint32_t ids[] = {10, 11, 12};
    // The fixture's list came from the old vehicles, so it is built and shown again before
    // anything is focused.
    manager->BuildFromList(ids, 3, 1);
    manager->Show(false);
    // The tier pictures are in once the loading machine gathered them.
    manager->showroom.dataState = [](void*) { return 4u; };
    manager->showroom.dataNumber = [](void*) { return 1u; };
    manager->showroom.triggersRunning = [](void*) { return true; };
    manager->showroom.spawnTransform = [](void*, bool, KoMathVPU::Matrix44& out) {
        out = {};
        return true;
    };
    manager->showroom.isStreamedIn = [](void*, const KoMathVPU::Vector4&) { return true; };
    manager->showroom.loadState = [](void*) { return 4u; };
    for (int i = 0; i < 12; ++i)
        manager->Update();
    // A picture must first have been gathered by the manager; this stops the test early if twelve
    // updates were too few.
    ASSERT_TRUE(manager->HasTierPicture(111));
    model->links.tierPicture = [](void*, uint32_t number) -> const void* { return &g_pictures[number]; };
    model->SetFocusedTier(3);
    // The middle car is focused so that it has a neighbour on both sides.
    model->SetFocusedVehicleId(11, false);
    BindingTest::Registry r;
    ResetVehicleListBindingsRegistered();
    ASSERT_TRUE(RegisterVehicleListBindings(r.manager));
    ASSERT_TRUE(CarSelectViewModel::RegisterBindingType(r.manager, model.get()));
    const auto* type = r.manager.FindType(StringCrc32("CarSelectViewModel"));
    auto call = [&](const char* name, void* out, uint32_t index = 0) {
        const auto* p = DovBinding::BindingManager::FindProperty(type, StringCrc32(name));
        return r.manager.CallGetter(model.get(), out, p->arity, p->location, index + 1);
    };
    const void* picture = nullptr;
    ASSERT_TRUE(call("GetNextVehicleNameImage", &picture, 0));
    EXPECT_EQ(picture, &g_pictures[112]);
    ASSERT_TRUE(call("GetPreviousVehicleNameImage", &picture, 0));
    EXPECT_EQ(picture, &g_pictures[110]);
    // Car 11 carries two pictures: 101 of the car itself and 111 of its name. This getter uses the
    // first, the neighbour getters above the second.
    ASSERT_TRUE(call("GetFocusedVehicleImage", &picture));
    EXPECT_EQ(picture, &g_pictures[101]);
    ASSERT_TRUE(call("GetFocusedManufacturerImage", &picture));
    EXPECT_EQ(picture, &g_pictures[902]);
    // The previous car is 10, whose manufacturer 1 has picture 901.
    ASSERT_TRUE(call("GetPreviousManufacturerImage", &picture, 0));
    EXPECT_EQ(picture, &g_pictures[901]);
}
} // namespace

namespace
{
TEST_F(CarSelectViewModelTest, TheCameraAndIdleTransformsAreTheSpawnsTwoCompanions)
{
    model->links.companionTransform = [](void*, uint32_t which, KoMathVPU::Matrix44& out) {
        out = {};
        // The companion number is written into the translation row, so x shows which one a getter
        // asked for: 5 for the camera (0) and 6 for the idle transform (1).
        out.rows[3] = {float(which) + 5.0f, 0.0f, 0.0f, 1.0f};
        return which < 2;
    };
    BindingTest::Registry r;
    ResetVehicleListBindingsRegistered();
    ASSERT_TRUE(RegisterVehicleListBindings(r.manager));
    ASSERT_TRUE(CarSelectViewModel::RegisterBindingType(r.manager, model.get()));
    const auto* type = r.manager.FindType(StringCrc32("CarSelectViewModel"));
    auto call = [&](const char* name, void* out) {
        const auto* p = DovBinding::BindingManager::FindProperty(type, StringCrc32(name));
        return r.manager.CallGetter(model.get(), out, p->arity, p->location, 1);
    };
    KoMathVPU::Matrix44 m = {};
    ASSERT_TRUE(call("GetCameraPosition", &m));
    EXPECT_EQ(m.rows[3].x, 5.0f);
    ASSERT_TRUE(call("GetIdlePosition", &m));
    EXPECT_EQ(m.rows[3].x, 6.0f);
    manager->Hide(false);
    // The link would still answer, so it is the hidden mode that withholds the value.
    EXPECT_FALSE(call("GetCameraPosition", &m)) << "only while shown";
}
} // namespace
