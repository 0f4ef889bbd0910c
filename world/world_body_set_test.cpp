/*
 * Runs the body set alone, with two plain inboxes standing where the scene and the vehicle world
 * would be. The tests check which command numbers are posted and in what order, then look into
 * single commands for ids and transforms. No vehicle world answers here, so a test fills the view
 * by hand before it calls Simulate. The fixture's numbers recur throughout: body i has scene id
 * 2000 + i and entity id 4096 + i, and volume slots start at 100.
 */
#include "world/world_body_set.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/modules/module_command_buffer.h"

namespace
{
using Inbox = ModuleCommandBufferStorage<256, 65536>;

// Each test gets a fresh set with its ids reserved and four entities standing at x = 0 to 3, none
// of which has a body yet.
class BodySetTest : public testing::Test
{
protected:
    void SetUp() override
    {
        bodies = std::make_unique<WorldBodySet>();
        bodies->Initialise(nullptr);
        uint32_t volumes = 100, objects = 2000;
        bodies->ReserveSceneIds(&volumes, &objects);
        // The second call must change nothing; without the guard the counters would reach 228 and
        // 4048.
        bodies->ReserveSceneIds(&volumes, &objects);
        EXPECT_EQ(volumes, 164u) << "once";
        EXPECT_EQ(objects, 3024u);
        for (uint32_t i = 0; i < 4; ++i)
        {
            entities[i].Initialise(4096 + i);
            entities[i].transform.rows[3] = {float(i), 0.0f, 0.0f, 1.0f};
            entities[i].velocity = {1.0f, 0.0f, 0.0f, 0.0f};
        }
    }
    // Reads the first word of each entry, which is the command number, and then empties the inbox,
    // so the next call lists only what was posted in between.
    static std::vector<uint32_t> Ids(Inbox& inbox)
    {
        std::vector<uint32_t> ids;
        for (int32_t i = 0; i < inbox.GetCount(); ++i)
            ids.push_back(*static_cast<const uint32_t*>(inbox.GetEntry(i).data));
        inbox.list.Reset();
        return ids;
    }
    // Looks at an entry without emptying the inbox, so it has to be used before Ids.
    template <class C> static const C& At(Inbox& inbox, int32_t i)
    {
        return *static_cast<const C*>(inbox.GetEntry(i).data);
    }
    bool Add(uint32_t i, uint32_t kind, uint32_t model)
    {
        return bodies->AddBody(&scene, &entities[i], i, kind, 0, model, box);
    }

    std::unique_ptr<WorldBodySet> bodies;
    WorldEntity entities[4];
    VolumeImage box{};
    Inbox scene;
    Inbox vehicle;
    WorldBodyVehicleView view;
};
} // namespace

TEST_F(BodySetTest, EntitiesOfOneModelShareOneSceneVolume)
{
    ASSERT_TRUE(Add(0, 1, 77));
    // Create volume, create object, add to broad phase: the volume comes first because the object
    // names it.
    EXPECT_EQ(Ids(scene), (std::vector<uint32_t>{0, 5, 8}));
    ASSERT_TRUE(Add(1, 1, 77));
    const auto ids = Ids(scene);
    EXPECT_EQ(ids, (std::vector<uint32_t>{5, 8})) << "the volume exists";
    EXPECT_EQ(bodies->shapeRefs[0], 2u);
    // No scene has answered; the set writes the pending state and the id itself when it posts the
    // command.
    EXPECT_EQ(bodies->volumeReferences[0].state, 2u);
    EXPECT_EQ(bodies->volumeReferences[0].volumeId, 100u);
    EXPECT_FALSE(Add(2, 0, 77)) << "kind 0 takes no body";
    EXPECT_FALSE(Add(2, 1, 0)) << "no model, no body";

    bodies->RemoveBody(&scene, &vehicle, &view, 0);
    // Exactly two commands also shows that the two refused adds above posted nothing. The volume
    // stays, as body 1 still uses it.
    EXPECT_EQ(Ids(scene), (std::vector<uint32_t>{7, 6}));
    bodies->RemoveBody(&scene, &vehicle, &view, 1);
    // The last user is gone, so command 2 releases the volume after the body's own removal.
    EXPECT_EQ(Ids(scene), (std::vector<uint32_t>{7, 6, 2}));
    EXPECT_EQ(bodies->shapeModel[0], 0u);
    // Removing from an empty index does nothing, so the count can't drop twice.
    bodies->RemoveBody(&scene, &vehicle, &view, 1);
    EXPECT_TRUE(Ids(scene).empty());
}

TEST_F(BodySetTest, TheCreateAndBroadPhaseCommandsCarryTheBodysIds)
{
    ASSERT_TRUE(Add(2, 1, 5));
    // Index 2 gives body 2000 + 2 and entity 4096 + 2; the first model takes volume slot 0, hence
    // 100.
    const auto& create = At<VX::Scene::CreateVolumeCommand>(scene, 0);
    EXPECT_EQ(create.handle, 100u);
    const auto& object = At<VX::Scene::CreateObjectCommand>(scene, 1);
    EXPECT_EQ(object.object, 2002u);
    EXPECT_EQ(object.handle, 100u);
    EXPECT_EQ(object.entity, 4098u);
    const auto& broad = At<VX::Scene::AddToBroadPhaseCommand>(scene, 2);
    EXPECT_EQ(broad.object, 2002u);
    EXPECT_EQ(broad.flags, 4u);
    EXPECT_EQ(broad.extra, 2u);
    EXPECT_EQ(broad.group, 0u);
}

TEST_F(BodySetTest, SixtyFiveModelsLeaveTheLastWithoutABody)
{
    WorldEntity many[65];
    for (uint32_t i = 0; i < 65; ++i)
    {
        many[i].Initialise(4096 + i);
        // Every model word differs, so each body needs its own volume. Index 64 is well inside the
        // 1024 bodies, which leaves the full volume table as the only reason for the refusal.
        const bool added = bodies->AddBody(nullptr, &many[i], i, 1, 0, 1000 + i, box);
        EXPECT_EQ(added, i < 64) << i;
    }
}

TEST_F(BodySetTest, DynamicAndForcedBodiesGoToTheVehicleWorldAndComeBackAtRest)
{
    ASSERT_TRUE(Add(0, 2, 9)); // dynamic
    ASSERT_TRUE(Add(1, 1, 9));
    Ids(scene);
    // Body 0 wakes by its kind and gets a take and a placement; body 1, of kind 1, stays asleep
    // and adds nothing.
    bodies->Update(nullptr, 0, &vehicle, &view);
    ASSERT_EQ(Ids(vehicle), (std::vector<uint32_t>{6, 7})) << "handed over in the first sub-step";
    // Simulate hasn't run, so nothing marked the body held, and its dynamic bit was spent on the
    // hand-over.
    bodies->Update(nullptr, 0, &vehicle, &view);
    EXPECT_EQ(Ids(vehicle), (std::vector<uint32_t>{8})) << "not held: it goes back";

    // Held while the vehicle world holds it and it moves.
    bodies->Force(1);
    bodies->Update(nullptr, 0, &vehicle, &view);
    // One take and one placement, both for body 1; body 0 is asleep again and silent.
    ASSERT_EQ(vehicle.GetCount(), 2);
    const auto& take = At<VehicleWorldCommands::CreateObjectCommand>(vehicle, 0);
    EXPECT_EQ(take.modelNumber, 2001u);
    EXPECT_EQ(take.entryId, 4097u);
    EXPECT_EQ(take.type, 1u);
    EXPECT_EQ(take.transform.rows[3].x, 1.0f);
    Ids(vehicle);
    // Any slot of the view will do, since entries are found by entity id.
    view.entries[3].entityId = 4097;
    view.entries[3].worldMatrix.rows[3] = {7.0f, 8.0f, 9.0f, 1.0f};
    view.entries[3].velocity = {2.0f, 0.0f, 0.0f, 0.0f};
    // Posts the body's transform, its motion and the entity's bounding sphere, in that order.
    bodies->Simulate(&scene, &vehicle, &view, {0.5f, 0.5f, 0.5f, 0.5f});
    EXPECT_EQ(Ids(scene), (std::vector<uint32_t>{15, 17, 13}));
    EXPECT_EQ(entities[1].transform.rows[3].y, 8.0f);
    EXPECT_EQ(entities[1].velocity.x, 2.0f);
    EXPECT_TRUE(bodies->held.Test(1));
    bodies->Update(nullptr, 0, &vehicle, &view);
    EXPECT_TRUE(bodies->awake.Test(1)) << "stays awake through being held";
    EXPECT_EQ(Ids(vehicle), (std::vector<uint32_t>{})) << "where the vehicle world left it: not placed, "
                                                         "so it keeps its momentum";
    // Moved by someone else since: placed where its entity now stands, and only once.
    entities[1].transform.rows[3] = {3.0f, 4.0f, 5.0f, 1.0f};
    // The entity no longer matches the recorded (7, 8, 9), so a single command 7 goes out, without
    // a new take.
    bodies->Update(nullptr, 0, &vehicle, &view);
    ASSERT_EQ(vehicle.GetCount(), 1);
    const auto& place = At<VehicleWorldCommands::PlaceObjectCommand>(vehicle, 0);
    EXPECT_EQ(place.id, 7u);
    EXPECT_EQ(place.entryId, 4097u);
    EXPECT_EQ(place.transform.rows[3].x, 3.0f);
    EXPECT_EQ(place.transform.rows[3].y, 4.0f);
    EXPECT_EQ(place.transform.rows[3].z, 5.0f);
    Ids(vehicle);
    // The view still says (7, 8, 9), so this overwrites the entity's (3, 4, 5) and records the
    // same matrix, and the next update has nothing to place.
    bodies->Simulate(&scene, &vehicle, &view, {0.5f, 0.5f, 0.5f, 0.5f});
    Ids(scene);
    bodies->Update(nullptr, 0, &vehicle, &view);
    EXPECT_EQ(Ids(vehicle), (std::vector<uint32_t>{})) << "the vehicle world's again";

    // At rest: no longer held, and given back in the next update.
    view.entries[3].bodyAsleep = 1;
    // The entry's velocity is still 2; the sleep flag alone brings the entity to rest and ends the
    // hold.
    bodies->Simulate(&scene, &vehicle, &view, {0.5f, 0.5f, 0.5f, 0.5f});
    EXPECT_EQ(entities[1].velocity.x, 0.0f);
    EXPECT_FALSE(bodies->held.Test(1));
    Ids(scene);
    bodies->Update(nullptr, 0, &vehicle, &view);
    EXPECT_EQ(Ids(vehicle), (std::vector<uint32_t>{8}));
}

TEST_F(BodySetTest, TouchesWakeBodiesAndALostVehicleEntryRemovesTheBody)
{
    ASSERT_TRUE(Add(0, 1, 9));
    ASSERT_TRUE(Add(1, 1, 9));
    ASSERT_TRUE(Add(2, 1, 9));
    Ids(scene);
    // Set by hand in place of an earlier Simulate, because only a held body passes its touch on to
    // another body.
    bodies->held.Set(0);
    // Body 0 held touches body 1; a vehicle (not a body) touches body 2; 2001/2001 is itself.
    const VX::Scene::ScenePair pairs[3] = {{2000, 2001, 0}, {5, 2002, 0}, {2001, 2001, 0}};
    bodies->Update(pairs, 3, &vehicle, &view);
    EXPECT_TRUE(bodies->awake.Test(0));
    EXPECT_TRUE(bodies->awake.Test(1));
    EXPECT_TRUE(bodies->awake.Test(2));
    // Takes and placements are posted in separate passes, so all the 6s precede the 7s. Body 0 is
    // placed although held, as no transform has been recorded for it yet.
    EXPECT_EQ(Ids(vehicle), (std::vector<uint32_t>{6, 6, 6, 7, 7, 7}));

    // Body 2's entity is not in the vehicle world: the scene loses its entity and its body.
    view.entries[0].entityId = 4096;
    view.entries[1].entityId = 4097;
    // Bodies 0 and 1 post three commands each, then body 2 posts its three removals, nine in all.
    // No volume release follows, because the other two still share the volume.
    bodies->Simulate(&scene, &vehicle, &view, {1.0f, 1.0f, 1.0f, 1.0f});
    EXPECT_FALSE(bodies->HasBody(2));
    const auto ids = Ids(scene);
    ASSERT_GE(ids.size(), 9u);
    EXPECT_EQ(std::vector<uint32_t>(ids.end() - 3, ids.end()), (std::vector<uint32_t>{4, 7, 6}));
}

TEST_F(BodySetTest, KindThreeBodiesTakeTheVehicleScale)
{
    ASSERT_TRUE(Add(0, 3, 9));
    // Kind 3 wakes without a touch, which Simulate needs, as it skips bodies that aren't awake.
    bodies->Update(nullptr, 0, &vehicle, &view);
    view.entries[0].entityId = 4096;
    view.entries[0].worldMatrix.rows[0] = {1.0f, 0.0f, 0.0f, 0.0f};
    view.entries[0].worldMatrix.rows[1] = {0.0f, 1.0f, 0.0f, 0.0f};
    view.entries[0].worldMatrix.rows[2] = {0.0f, 0.0f, 1.0f, 0.0f};
    view.entries[0].scale = {2.0f, 3.0f, 4.0f, 1.0f};
    bodies->Simulate(&scene, &vehicle, &view, {1.0f, 1.0f, 1.0f, 1.0f});
    // Each unit axis has taken its own factor, so mixing up the rows or using one common scale
    // would fail here.
    EXPECT_EQ(entities[0].transform.rows[0].x, 2.0f);
    EXPECT_EQ(entities[0].transform.rows[1].y, 3.0f);
    EXPECT_EQ(entities[0].transform.rows[2].z, 4.0f);
}
