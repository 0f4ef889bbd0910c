/*
 * Drives the collision scene the way its callers do and reads the results straight from its public
 * members. A typical case prepares the module, posts commands into the shared buffer, runs
 * ProcessCommands and then looks at the object table, shape store, partition or overlap generator.
 * Nothing posted takes effect before that call, so cases that depend on an earlier change run it
 * between posts. The collision-step case keeps the full order: BeginCollisionStep,
 * ProcessCommands, GenerateOverlaps, EndCollisionStep. The last cases check the request lists, the
 * pair filter and small value types, mostly without a scene.
 */
#include "collision/queries/scene_test_support.h"

#include <string>
#include <vector>

using namespace VX::Scene;

namespace
{
// The cast is unchecked, so it holds only while the scene's partition is the quadtree that
// preparation makes (kind 1). Before preparation the pointer is null and the reference must not be
// used.
const QuadTreePartition& Tree(const SceneModule& scene)
{
    return *static_cast<const QuadTreePartition*>(scene.spatialPartition.partition);
}

// Finds one end of an object's interval on the sweep list the object is on now. `end` is 0 for the
// lower end and 1 for the upper. A list value other than moving or resting falls through to the
// extra list, so callers should know that the object is present.
const SweepEndpoint& ListEndpoint(const OverlapGenerator& g, uint32_t object, uint32_t end)
{
    const SweepEndpoint* list = g.listOf[object] == OverlapGenerator::kMoving    ? g.movingEndpoints
                                : g.listOf[object] == OverlapGenerator::kResting ? g.restingEndpoints
                                                                                 : g.extraEndpoints;
    // Positions index into the list chosen above, so the list and the position must be read from
    // the same state of the generator. A reference kept across an update may name another object's
    // endpoint.
    return list[g.endpointIndex[object].position[end]];
}
const SweepEndpoint& MinEndpoint(const OverlapGenerator& g, uint32_t object)
{
    return ListEndpoint(g, object, 0);
}
const SweepEndpoint& MaxEndpoint(const OverlapGenerator& g, uint32_t object)
{
    return ListEndpoint(g, object, 1);
}
} // namespace

// ---- preparation and shutdown ----

TEST_F(SceneModuleTest, ConstructionLeavesTheModuleUnpreparedAndShutDown)
{
    EXPECT_EQ(scene->prepareStage, 0u);
    // 9 is also kShutDown: a new module counts as already shut down, and preparing it is what
    // makes a shutdown possible.
    EXPECT_EQ(scene->shutdownStage, 9u);
    EXPECT_FALSE(scene->IsRunning());
    EXPECT_EQ(scene->batchWorkspace, nullptr);
    EXPECT_NE(VolumeTypeTable[kVolumeTypeSphere], nullptr) << "the constructor fills the type table";
    EXPECT_EQ(sceneHandle.flags, 1u);
    EXPECT_EQ(sceneHandle.module, scene.get());
}

TEST_F(SceneModuleTest, PrepareRunsTheNineStagesWithTheirFigures)
{
    Prepare();
    EXPECT_TRUE(scene->IsRunning());
    EXPECT_EQ(scene->prepareStage, 9u);
    // Finished preparation rewinds the shutdown counter from 9 to 0, so the next Shutdown starts
    // at its first stage.
    EXPECT_EQ(scene->shutdownStage, 0u);

    // Triangle cache: 79 slots, slot k at triangle 44 k, empty, kind 255.
    for (uint32_t k : {0u, 1u, 78u})
    {
        const CachedObjectSlot* slot = scene->triangleCache.GetSlot(k);
        ASSERT_NE(slot, nullptr);
        // Each slot owns a fixed run of 44, so slot 1 starts at 44 and slot 78 at 3432. The runs
        // cannot overlap while no slot holds more than 44.
        EXPECT_EQ(slot->firstBatch, 44u * k);
        EXPECT_EQ(slot->batchCount, 0u);
        EXPECT_EQ(slot->kind, 255u);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(slot) % 16, 0u);
    }
    // Valid slots are 0 to 78; the first index past the end gives null instead of an address
    // beyond the array.
    EXPECT_EQ(scene->triangleCache.GetSlot(79), nullptr);
    static_assert(SceneModule::kCachedSlotBytes == 2528);

    // Polygon-soup list: 512 x 8 bytes, then the rest of the arena is its own.
    EXPECT_EQ(arena.GetFreeSize(), 0u);
    EXPECT_EQ(scene->polySoupList.handleCapacity, 512);
    EXPECT_EQ(scene->polySoupList.lists, scene->polySoupList.handles);
    // The 4096 bytes taken off are the handle array, 512 entries of 8 bytes, cut from the arena
    // first.
    EXPECT_EQ(scene->polySoupList.workArena.GetCapacity(), kArenaBytes - 4096);
    EXPECT_EQ(scene->polySoupList.workArena.GetAlignment(), 16u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(scene->polySoupList.workArena.GetBegin()) % 16, 0u);

    // The partition: a quadtree of 3 levels on 40,000 units about the origin, looseness 0.3,
    // split at 32 objects to depth 10.
    ASSERT_NE(scene->spatialPartition.partition, nullptr);
    EXPECT_EQ(scene->spatialPartition.kind, 1u);
    EXPECT_EQ(scene->spatialPartition.prepareStep, 4u);
    const QuadTreePartition& tree = Tree(*scene);
    EXPECT_TRUE(tree.IsUsable());
    EXPECT_EQ(tree.depth, 3u);
    EXPECT_EQ(tree.origin.x, 0.0f);
    EXPECT_EQ(tree.origin.w, 0.0f);
    EXPECT_EQ(tree.side.x, 40000.0f);
    EXPECT_EQ(tree.looseness.x, 0.3f);
    EXPECT_EQ(tree.splitThreshold, 32u);
    EXPECT_EQ(tree.splitDepthLimit, 10u);

    ko::BitTable* mask = scene->groupTable.mask;
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->rows, 24u);
    EXPECT_EQ(mask->columns, 24u);
    // 24 x 24 pairs are 576 bits, which fill exactly 18 words of 32 bits with none to spare.
    EXPECT_EQ(mask->wordCount, 18u);
    for (uint32_t w = 0; w < 18; ++w)
        EXPECT_EQ(mask->Words()[w], 0u);
    // The generator points at the scene's own group bytes and mask. Later group commands therefore
    // reach it without a copy, and both must outlive its use of them.
    EXPECT_EQ(scene->overlapGenerator.groupOf, scene->groupTable.groups);
    EXPECT_EQ(scene->overlapGenerator.groupPairMatrix, mask);
    EXPECT_EQ(scene->overlapGenerator.prepareStep, 2u);
    EXPECT_EQ(scene->pairContactGenerator.prepareStep, 1u);
    EXPECT_EQ(scene->pairContactGenerator.objectTable, &scene->objectTable);
    EXPECT_EQ(scene->pairContactGenerator.shapeStore, &scene->shapeStore);
    EXPECT_EQ(scene->queryContext.shapeStore, &scene->shapeStore);
    EXPECT_EQ(scene->queryContext.objectTable, &scene->objectTable);
    EXPECT_EQ(scene->queryContext.prepareStep, 2u);
    EXPECT_EQ(scene->shapeStore.GetFreeCount(), 4608u);

    // Called again while running: still true, nothing undone.
    EXPECT_TRUE(scene->Prepare());
    // The same address shows that a call on a running module returns before any stage could
    // allocate a second mask.
    EXPECT_EQ(scene->groupTable.mask, mask);
}

TEST_F(SceneModuleTest, AFailingStageIsRetriedFromThereOnTheNextCall)
{
    // Without the second allocator the partition cannot be made.
    resource->memoryArenas.allocators[1] = nullptr;
    EXPECT_FALSE(scene->Prepare());
    // The counter stays on the stage that failed, and the next call enters there. Stages 0 to 4
    // are kept as they are.
    EXPECT_EQ(scene->prepareStage, 5u);
    EXPECT_FALSE(scene->IsRunning());
    EXPECT_EQ(scene->spatialPartition.partition, nullptr);

    // A volume made now survives: stage 2 (the store) does not run again.
    ASSERT_EQ(scene->shapeStore.AddOwnedVolume(1, 0, SphereImage(1.0f).volume), 0);
    resource->memoryArenas.allocators[1] = &allocator;
    EXPECT_TRUE(scene->Prepare());
    EXPECT_EQ(scene->prepareStage, 9u);
    EXPECT_EQ(scene->shapeStore.GetFreeCount(), 4607u);

    // An overlap generator that refuses its step keeps the bit table it was given.
    SceneModuleTest::TearDown();
    // Calling the fixture's own steps by hand gives the second half a new, unprepared scene; the
    // framework still runs TearDown once more at the end.
    SceneModuleTest::SetUp();
    // A step number the generator does not accept makes its stage fail. By then the mask exists,
    // which is the case of interest: the stage is left half done.
    scene->overlapGenerator.prepareStep = 7;
    EXPECT_FALSE(scene->Prepare());
    EXPECT_EQ(scene->prepareStage, 6u);
    ko::BitTable* mask = scene->groupTable.mask;
    ASSERT_NE(mask, nullptr);
    // With the step back at 0 the same stage succeeds, and it has to find the mask already there
    // and use it.
    scene->overlapGenerator.prepareStep = 0;
    EXPECT_TRUE(scene->Prepare());
    EXPECT_EQ(scene->groupTable.mask, mask) << "made once, not leaked by the retry";
}

TEST_F(SceneModuleTest, StageNumbersAboveNineAreRefused)
{
    // 10 is past the final value 9. The call has to report failure, not treat anything at or above
    // 9 as running.
    scene->prepareStage = 10;
    EXPECT_FALSE(scene->Prepare());
    scene->shutdownStage = 10;
    EXPECT_FALSE(scene->Shutdown());
    // Puts both counters back to their constructed values, so the fixture tears down a module in a
    // state it can really be in.
    scene->prepareStage = 0;
    scene->shutdownStage = 9;
}

TEST_F(SceneModuleTest, ShutdownRunsItsStagesResumesAndThenStartsPreparationOver)
{
    Prepare();
    // Makes the generator refuse to release, which stops the shutdown in the middle.
    scene->overlapGenerator.releaseStep = 7;
    EXPECT_FALSE(scene->Shutdown());
    // As with preparation, the counter names the stage to resume at; the stages before it are not
    // repeated.
    EXPECT_EQ(scene->shutdownStage, 3u);
    EXPECT_EQ(scene->pairContactGenerator.releaseStep, 1u) << "stages 1 and 2 ran";
    EXPECT_EQ(scene->pairContactGenerator.objectTable, nullptr);
    scene->overlapGenerator.releaseStep = 0;
    EXPECT_TRUE(scene->Shutdown());
    EXPECT_EQ(scene->shutdownStage, 9u);
    // The last shutdown stage rewinds preparation to 0, so the two counters mirror each other: one
    // is at 9 when the other is at 0.
    EXPECT_EQ(scene->prepareStage, 0u);
    EXPECT_NE(scene->triangleCache.GetSlot(0), nullptr) << "the cache keeps its memory";

    // Done: true at once, no sub-object asked.
    scene->overlapGenerator.releaseStep = 7;
    // The generator would refuse again if it were asked, so a true result means that the call
    // returned on the counter alone.
    EXPECT_TRUE(scene->Shutdown());
    scene->overlapGenerator.releaseStep = 0;

    // Preparing again starts at stage 1: the object table is cleared anew.
    scene->objectTable.ActivateObject(5);
    EXPECT_TRUE(scene->Prepare());
    EXPECT_EQ(scene->objectTable.GetObject(5)->active, 0u);
    EXPECT_TRUE(scene->IsRunning());
}

TEST_F(SceneModuleTest, ReleaseResetsTheOutput)
{
    // Both output lists are given something first, since empty lists would pass even if Release
    // left them alone.
    Prepare();
    scene->output.pairs.Append(ScenePair{1, 2, 3});
    scene->output.results.Append(kResultBlocked, 8);
    scene->Release();
    EXPECT_EQ(scene->output.pairs.count, 0u);
    EXPECT_EQ(scene->output.results.GetCount(), 0u);
}

// ---- commands ----

TEST_F(SceneModuleTest, VolumeCommandsTakeTheMostRecentlyFreedSlotAndAFullStoreGivesNone)
{
    Prepare();
    for (uint16_t h = 1; h <= 3; ++h)
    {
        // Handles 1, 2 and 3 take shapes 0, 1 and 2 from the fresh store. The handle is the
        // caller's name for the volume; the shape index is the store's own choice.
        CreateVolumeCommand c;
        c.image = SphereImage(float(h));
        c.handle = h;
        c.kind = 7;
        Post(c);
    }
    ReleaseVolumeCommand release;
    release.handle = 2;
    Post(release);
    CreateVolumeCommand again;
    again.image = SphereImage(9.0f);
    again.handle = 4;
    Post(again);
    RegisterExternalVolumeCommand external;
    external.words[0] = 11;
    external.words[1] = 12;
    external.handle = 5;
    external.kind = 3;
    Post(external);
    // One pass runs these commands in posting order. Handle 2 has to exist before its release, and
    // the release has to come before handle 4 is made for shape 1 to be free again.
    scene->ProcessCommands(false);

    EXPECT_EQ(scene->shapeStore.GetEntry(1)->shape, 0u);
    // A released entry loses its shape index as well as its active flag, so a stale handle cannot
    // reach the shape that handle 4 now owns.
    EXPECT_EQ(scene->shapeStore.GetEntry(2)->shape, SceneShapeStore::kNoShape);
    EXPECT_FALSE(scene->shapeStore.GetEntry(2)->active);
    EXPECT_EQ(scene->shapeStore.GetEntry(4)->shape, 1u) << "the shape entry 2 gave back";
    EXPECT_EQ(scene->shapeStore.GetShape(1)->radius, 9.0f);
    EXPECT_EQ(scene->shapeStore.GetEntry(1)->userByte, 7u);
    EXPECT_FALSE(scene->shapeStore.GetEntry(4)->isExternal);
    const ShapeStoreEntry* e = scene->shapeStore.GetEntry(5);
    uint32_t words[2];
    std::memcpy(words, e->external, sizeof(words));
    EXPECT_EQ(words[0], 11u);
    EXPECT_EQ(words[1], 12u);
    // An external volume takes no shape from the pool. Its entry carries the two posted words
    // instead, and isExternal tells which of the two forms applies.
    EXPECT_EQ(e->shape, SceneShapeStore::kNoShape);
    EXPECT_EQ(e->userByte, 3u);
    EXPECT_TRUE(e->isExternal);
    EXPECT_TRUE(e->active);

    // Reusing handle 100 is enough to drain the pool, because each add takes another free shape.
    while (scene->shapeStore.GetFreeCount() != 0)
        scene->shapeStore.AddOwnedVolume(100, 0, SphereImage(1.0f).volume);
    CreateVolumeCommand full;
    full.handle = 6;
    full.image = SphereImage(1.0f);
    Post(full);
    scene->ProcessCommands(false);
    EXPECT_EQ(scene->shapeStore.GetEntry(6)->shape, SceneShapeStore::kNoShape);
    // The entry becomes active even though no shape was left for it. Code that follows a handle to
    // its shape has to compare the index with kNoShape; the active flag alone does not promise
    // one.
    EXPECT_TRUE(scene->shapeStore.GetEntry(6)->active);
}

TEST_F(SceneModuleTest, EntitiesAndObjectsAreRegisteredChainedAndPutInTheBroadPhase)
{
    Prepare();
    AddEntityCommand add;
    add.bounds = Vector4{1.0f, 2.0f, 3.0f, 4.0f};
    add.entity = 42;
    add.value = 9408;
    Post(add);
    scene->ProcessCommands(false);
    // The partition holds the entity with its bounds and its word as the view mask.
    EXPECT_NE(Tree(*scene).GetObjectNode(42), nullptr);
    // The entity's posted word is what the partition filters views by, and the fourth lane of the
    // bounds is the sphere's radius.
    EXPECT_EQ(Tree(*scene).objectEntries[42].viewMask, 9408u);
    EXPECT_EQ(Tree(*scene).spheres[42].x, 1.0f);
    EXPECT_EQ(Tree(*scene).spheres[42].w, 4.0f);
    // The last argument leaves the object out of the broad phase here, so that the command posted
    // below is what puts it in.
    MakeObject(42, 7, 1, 2.0f, Translation(10.0f, 0.0f, 0.0f), false);
    CreateObjectCommand second;
    second.transform = Translation(0, 5, 0);
    second.object = 8;
    second.handle = 1;
    second.entity = 42;
    Post(second);
    AddToBroadPhaseCommand broad;
    broad.motion = Vector4{0.5f, 0.0f, 0.0f, 0.0f};
    broad.object = 7;
    // The high byte is set on purpose: 0x1205 has to be stored as 0x05, since the table holds one
    // byte per object.
    broad.group = 0x1205;
    broad.flags = 4;
    Post(broad);
    scene->ProcessCommands(false);

    EXPECT_NE(Tree(*scene).GetObjectNode(42), nullptr) << "added again: still in one place";

    SceneObjectEntry* e = scene->objectTable.GetObject(42);
    EXPECT_TRUE(e->active);
    EXPECT_EQ(e->recordCount, 2u);
    // Entity 42 received object 7 and then 8, so its chain reads 8, 7. Code walking the chain sees
    // the newest object first.
    EXPECT_EQ(e->firstRecord, 8u) << "new records go to the front";
    EXPECT_EQ(scene->objectTable.NextRecord(8), 7u);
    const SceneVolumeRecord* r = scene->objectTable.GetRecord(7);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->owner, 42u);
    EXPECT_EQ(r->userWord, 1u);
    EXPECT_EQ(r->flags & 1u, 1u);
    EXPECT_EQ(r->motion.x, 0.5f);
    EXPECT_EQ(scene->groupTable.groups[7], 0x05u) << "the group's low byte";

    // Flag bit 2 put the volume's box, placed by the record's transform, on the moving list.
    const OverlapGenerator& g = scene->overlapGenerator;
    ASSERT_TRUE(g.IsPresent(7));
    EXPECT_EQ(g.listOf[7], OverlapGenerator::kMoving);
    EXPECT_EQ(g.presentCount, 1u);
    // A sphere of radius 2 at x = 10 spans 8 to 12. The motion of 0.5 does not widen the box on
    // adding; widening comes with an update.
    EXPECT_EQ(MinEndpoint(g, 7).key, 8.0f);
    EXPECT_EQ(MaxEndpoint(g, 7).key, 12.0f);
    // The upper y bound is kept negated: the box reaches y = 2, so the endpoint holds -2.
    EXPECT_EQ(MinEndpoint(g, 7).negMaxY, -2.0f);
    // Object 8 has a record but was not sent to the broad phase. Having a record and being present
    // in the generator are separate states.
    EXPECT_FALSE(g.IsPresent(8));
}

TEST_F(SceneModuleTest, ASetTransformStoresTheClampedMotionAndQueuesTheObjectAsMoved)
{
    Prepare();
    MakeObject(1, 3, 1, 1.0f, Translation(0, 0, 0));
    scene->ProcessCommands(false);
    SetObjectTransformCommand move;
    move.object = 3;
    move.transform = Translation(5.0f, -3.0f, 0.5f);
    Post(move);
    scene->ProcessCommands(false);
    const SceneVolumeRecord* r = scene->objectTable.GetRecord(3);
    // Motion is the step from the old position to the new one, limited on each axis to the range
    // -2 to 2. The step (5, -3, 0.5) is stored as (2, -2, 0.5).
    EXPECT_EQ(r->motion.x, 2.0f);
    EXPECT_EQ(r->motion.y, -2.0f);
    EXPECT_EQ(r->motion.z, 0.5f);
    // The limit applies to the motion alone; the transform takes the full new position.
    EXPECT_EQ(r->transform.rows[3].x, 5.0f);
    // The update fattened the moved box by the motion: min x 4 - 0.1, max x 6 + 2.
    OverlapGenerator& g = scene->overlapGenerator;
    EXPECT_EQ(g.changed[3], 1u);
    // The sphere of radius 1 at x = 5 spans 4 to 6. Motion of 2 towards positive x pushes the
    // upper end to 8, while the side it moves away from still gets the small margin of 0.1.
    EXPECT_EQ(MinEndpoint(g, 3).key, 4.0f - 0.1f);
    EXPECT_EQ(MaxEndpoint(g, 3).key, 8.0f);
    // Cleared by hand so that a later 1 could come only from another update.
    g.changed[3] = 0;

    // Out of the broad phase, a move is not queued.
    RemoveFromBroadPhaseCommand out;
    out.object = 3;
    Post(out);
    // Posted after the removal in the same step, so the move meets an object that has just left.
    // It must still be stored in the record without reaching the generator.
    Post(move);
    scene->ProcessCommands(false);
    EXPECT_FALSE(g.IsPresent(3));
    EXPECT_EQ(g.changed[3], 0u) << "no update reached the generator";
    // Bit 0 of the record's flags follows broad-phase membership, and it is what the move is
    // judged by here: clear means nothing is queued.
    EXPECT_EQ(scene->objectTable.GetRecord(3)->flags & 1u, 0u);
}

TEST_F(SceneModuleTest, RemovingAnEntityTakesItsObjectsOnlyWhenAsked)
{
    Prepare();
    MakeObject(4, 10, 1, 1.0f, Translation(0, 0, 0));
    CreateObjectCommand second;
    second.transform = Translation(1, 0, 0);
    second.object = 11;
    second.handle = 1;
    second.entity = 4;
    Post(second);
    AddToBroadPhaseCommand broad;
    broad.object = 11;
    broad.flags = 4;
    Post(broad);
    scene->ProcessCommands(false);

    RemoveEntityCommand keep;
    keep.entity = 4;
    // With 0 only the entity goes: it turns inactive and leaves the partition, while its two
    // objects keep their records and their places in the generator.
    keep.removeObjects = 0;
    Post(keep);
    scene->ProcessCommands(false);
    EXPECT_FALSE(scene->objectTable.GetObject(4)->active);
    EXPECT_NE(scene->objectTable.GetRecord(10), nullptr);
    EXPECT_EQ(scene->objectTable.GetRecord(10)->flags & 1u, 1u);
    EXPECT_TRUE(scene->overlapGenerator.IsPresent(10));
    EXPECT_TRUE(scene->overlapGenerator.IsPresent(11));
    EXPECT_EQ(Tree(*scene).GetObjectNode(4), nullptr) << "the entity left the partition";

    // Again, with the objects: both leave the overlap generator and the table. Records in use
    // are removed before they are added again.
    AddEntityCommand back;
    back.entity = 4;
    Post(back);
    for (uint16_t o : {uint16_t(10), uint16_t(11)})
    {
        // The broad phase is left before the record is removed, the reverse of the order in which
        // the two were set up.
        RemoveFromBroadPhaseCommand out;
        out.object = o;
        Post(out);
        RemoveObjectCommand gone;
        gone.object = o;
        Post(gone);
    }
    scene->ProcessCommands(false);
    for (uint16_t o : {uint16_t(10), uint16_t(11)})
    {
        CreateObjectCommand c;
        c.object = o;
        c.handle = 1;
        c.entity = 4;
        c.transform = Translation(0, 0, 0);
        Post(c);
        AddToBroadPhaseCommand b;
        b.object = o;
        b.flags = 4;
        Post(b);
    }
    // Removes run before adds within one step, so the removal comes a step later.
    scene->ProcessCommands(false);
    ASSERT_TRUE(scene->overlapGenerator.IsPresent(10));
    RemoveEntityCommand all;
    all.entity = 4;
    // With 1 the scene walks the entity's records itself, so no separate removal command is posted
    // for objects 10 and 11.
    all.removeObjects = 1;
    Post(all);
    scene->ProcessCommands(false);
    EXPECT_FALSE(scene->overlapGenerator.IsPresent(10));
    EXPECT_FALSE(scene->overlapGenerator.IsPresent(11));
    EXPECT_EQ(scene->overlapGenerator.presentCount, 0u);
    EXPECT_EQ(scene->objectTable.GetRecord(10), nullptr);
    EXPECT_EQ(scene->objectTable.GetRecord(11), nullptr);
}

TEST_F(SceneModuleTest, ReplaceVolumeIgnoresAnAggregateImage)
{
    Prepare();
    CreateVolumeCommand c;
    c.image = SphereImage(1.0f);
    c.handle = 1;
    Post(c);
    ReplaceVolumeCommand aggregate;
    aggregate.handle = 1;
    // The radius of 7 is there to be noticed: had the image been copied in, both the type and the
    // radius of shape 0 would differ below.
    aggregate.image.volume.Init(kVolumeTypeAggregate);
    aggregate.image.volume.radius = 7.0f;
    Post(aggregate);
    scene->ProcessCommands(false);
    EXPECT_EQ(scene->shapeStore.GetShape(0)->GetTypeId(), kVolumeTypeSphere);
    EXPECT_EQ(scene->shapeStore.GetShape(0)->radius, 1.0f);

    ReplaceVolumeCommand sphere;
    sphere.handle = 1;
    sphere.image = SphereImage(5.0f);
    Post(sphere);
    scene->ProcessCommands(false);
    // The new image goes into the same shape, index 0, so the handle and the objects that use it
    // stay valid.
    EXPECT_EQ(scene->shapeStore.GetShape(0)->radius, 5.0f);
}

TEST_F(SceneModuleTest, GroupCommandsEditTheMask)
{
    Prepare();
    SetGroupPairCommand pair;
    pair.a = 3;
    pair.b = 7;
    pair.on = 1;
    Post(pair);
    SetGroupPairCommand outside;
    // Only one of the two groups is out of range (30 of 24), and that is enough to drop the whole
    // pair, mirror bit included.
    outside.a = 30;
    outside.b = 1;
    outside.on = 1;
    Post(outside);
    scene->ProcessCommands(false);
    const ko::BitTable* mask = scene->groupTable.mask;
    uint32_t set = 0;
    for (uint32_t r = 0; r < 24; ++r)
        for (uint32_t c = 0; c < 24; ++c)
            set += mask->Get(r, c);
    // Two bits for one command: the pair is written both ways round, so a lookup need not order
    // its groups. The count also shows that the pair (30, 1) did not land on some other bit.
    EXPECT_EQ(set, 2u);
    EXPECT_TRUE(mask->Get(3, 7));
    EXPECT_TRUE(mask->Get(7, 3));

    SetAllGroupPairsCommand all;
    all.on = 1;
    Post(all);
    scene->ProcessCommands(false);
    // Whole words can be compared because the 576 bits leave no padding.
    for (uint32_t w = 0; w < 18; ++w)
        EXPECT_EQ(mask->Words()[w], 0xFFFFFFFFu);
    all.on = 0;
    Post(all);
    SetObjectGroupCommand group;
    group.object = 12;
    group.group = 9;
    Post(group);
    scene->ProcessCommands(false);
    EXPECT_EQ(mask->Words()[0], 0u);
    EXPECT_EQ(scene->groupTable.groups[12], 9u);
}

TEST_F(SceneModuleTest, PartitionCommandsAndTheSmallOnes)
{
    Prepare();
    MakeObject(2, 5, 1, 1.0f, Translation(0, 0, 0));
    scene->ProcessCommands(false);

    UpdateEntityRadiusCommand radius;
    radius.entity = 2;
    radius.value = Vector4{1.0f, 2.0f, 5.0f, 3.0f}; // a sphere: the radius is lane w
    Post(radius);
    MoveEntityCommand move;
    move.entity = 2;
    move.value = Vector4{1.0f, 2.0f, 3.0f, 0.0f};
    Post(move);
    SetEntityWordCommand word;
    word.entity = 2;
    word.word = 0xBEEF;
    Post(word);
    SetObjectMotionCommand motion;
    motion.object = 5;
    motion.motion = Vector4{0.25f, 0.0f, 0.0f, 0.0f};
    Post(motion);
    TouchObjectCommand touch;
    touch.object = 5;
    Post(touch);
    NoEffectCommand nothing;
    nothing.object = 5;
    Post(nothing);
    // Neither this id nor 1000 below has any effect here; the step finishes and the checks that
    // follow see just the commands before them.
    PostedCommand unknown = {21, 0};
    Post(unknown);
    PostedCommand far = {1000, 0};
    Post(far);
    scene->ProcessCommands(false);

    // The partition took the radius (lane w), the centre and the word as the view mask.
    const QuadTreePartition& tree = Tree(*scene);
    ASSERT_NE(tree.GetObjectNode(2), nullptr);
    EXPECT_EQ(tree.spheres[2].w, 3.0f);
    EXPECT_EQ(tree.spheres[2].x, 1.0f);
    EXPECT_EQ(tree.spheres[2].y, 2.0f);
    EXPECT_EQ(tree.spheres[2].z, 3.0f);
    EXPECT_EQ(tree.objectEntries[2].viewMask, 0xBEEFu);
    // The flags are packed 64 to a word, so object 5 is bit 5 of word 0.
    EXPECT_EQ(scene->overlapGenerator.flaggedBits[0], uint64_t(1) << 5) << "the touch flags the object";
    EXPECT_EQ(scene->overlapGenerator.changed[5], 1u) << "motion and touch both update it";
    // The unmoved sphere ends at x = 1. Motion of 0.25 replaces the 0.1 margin instead of adding
    // to it, which gives 1.25 and not 1.35.
    EXPECT_EQ(MaxEndpoint(scene->overlapGenerator, 5).key, 1.0f + 0.25f);
    EXPECT_EQ(scene->objectTable.GetRecord(5)->motion.x, 0.25f);

    ResetEntityMotionCommand reset;
    reset.entity = 2;
    Post(reset);
    scene->ProcessCommands(false);
    EXPECT_EQ(scene->objectTable.GetRecord(5)->motion.x, 0.0f);
    // With no motion left the end falls back to 1.1, the margin alone. Resetting the entity's
    // motion therefore also has to update its objects in the generator.
    EXPECT_EQ(MaxEndpoint(scene->overlapGenerator, 5).key, 1.0f + 0.1f);
    scene->overlapGenerator.changed[5] = 0;

    // A command shorter than its struct is not read.
    void* shortCommand = commands->AllocateSceneCommand(4);
    // Just the four bytes of the id are written. Reading a whole struct from here would take an
    // object number and transform from bytes that were not posted.
    const uint32_t id = kSetObjectTransform;
    std::memcpy(shortCommand, &id, 4);
    scene->ProcessCommands(false);
    EXPECT_EQ(scene->overlapGenerator.changed[5], 0u);
}

TEST_F(SceneModuleTest, AnEmptyBufferStillEndsThePartitionBatchAndEveryStepEmptiesIt)
{
    Prepare();
    // A change waiting in the tree is refitted when the batch ends, commands or none.
    auto* tree = static_cast<QuadTreePartition*>(scene->spatialPartition.partition);
    // Marks the root by hand, since no posted command will do it; the flag can then be cleared
    // only by the end of the batch.
    tree->root->flags |= PartitionNode::kChanged;
    scene->ProcessCommands(false);
    EXPECT_EQ(tree->root->flags & PartitionNode::kChanged, 0u);
    EXPECT_EQ(scene->output.triangleCache, &scene->triangleCache);

    MakeObject(1, 1, 1, 1.0f, Translation(0, 0, 0));
    // The helper posts four commands: entity, volume, object and the entry into the broad phase.
    EXPECT_EQ(commands->GetCount(), 4);
    scene->ProcessCommands(false);
    EXPECT_EQ(commands->GetCount(), 0);
    // The byte count goes back to 0 with the command count, so the next step has the full buffer
    // again.
    EXPECT_EQ(commands->list.used, 0);
    EXPECT_EQ(commands->flags, 1u) << "its reading and clearing bits are off again";
    EXPECT_EQ(sceneHandle.flags, 1u);
    // An offset of 0 means that the step gave back its scratch block. A frame stack must be
    // unwound within the step that took from it.
    EXPECT_EQ(GetModuleDirectory().GetUpdateInput().GetOffset(), 0u);
    ASSERT_GE(scene->scratchEventCount, 2u);
    EXPECT_STREQ(scene->scratchEvents[0].stack, "UpdateInput");
    EXPECT_STREQ(scene->scratchEvents[0].tag, "OverlapGeneration");
    EXPECT_EQ(scene->scratchEvents[0].size, sizeof(OverlapInput));
}

TEST_F(SceneModuleTest, ProcessCommandsWithClearingHandsTheRequestListsOverAndEmptiesThem)
{
    Prepare();
    // The three values are the slot, its radius and its kind, as the checks on slot 70 show.
    commands->slotAcquisitions.Append(SlotAcquisition{70, 5.0f, 2});
    commands->slotRefreshes.Append(70u);
    SoupAddition soup = {};
    soup.soup.offset = 64;
    soup.rebuild = 1;
    commands->soupAdditions.Append(soup);

    scene->ProcessCommands(false);
    EXPECT_EQ(commands->slotAcquisitions.count, 1u) << "kept for the collision step";
    EXPECT_FALSE(scene->triangleCache.IsActive(70));

    scene->ProcessCommands(true);
    const CachedObjectSlot* slot = scene->triangleCache.GetSlot(70);
    EXPECT_TRUE(scene->triangleCache.IsActive(70));
    EXPECT_EQ(slot->radius, 5.0f);
    EXPECT_EQ(slot->kind, 2u);
    EXPECT_EQ(slot->stale, 0u) << "refreshes are the collision step's alone";
    EXPECT_EQ(scene->polySoupList.handleCount, 1);
    EXPECT_EQ(scene->polySoupList.handles[0].offset, 64u);
    EXPECT_EQ(scene->polySoupList.levelCount, 6) << "the record asked for a rebuild";
    EXPECT_EQ(commands->slotAcquisitions.count, 0u);
    // The refresh is emptied without having been carried out. A refresh still waiting when the
    // lists are cleared this way is lost, not put off.
    EXPECT_EQ(commands->slotRefreshes.count, 0u);
    EXPECT_EQ(commands->soupAdditions.count, 0u);
}

TEST_F(SceneModuleTest, TheCollisionStepHandsOverInsertsAndClearsTheRequests)
{
    Prepare();
    CollisionBatchWorkspace workspace;
    // Releases are handed over before acquisitions: a slot given back and taken again is in use.
    commands->slotReleases.Append(3u);
    commands->slotAcquisitions.Append(SlotAcquisition{3, 2.0f, 1});
    // Handed over after the acquisition, since the slot has to be in use to be marked stale.
    commands->slotRefreshes.Append(3u);
    commands->soupClears.Append(0u);
    SoupAddition soup = {};
    commands->soupAdditions.Append(soup);
    commands->soupAdditions.Append(soup);
    TriangleInsertion insertion = {};
    insertion.slot = 3;
    // Fifty insertions fit the request list of 128 but not the slot's run of 44, so the last six
    // have to be dropped, not written into slot 4's run.
    for (int i = 0; i < 50; ++i)
        commands->triangleInsertions.Append(insertion);

    scene->BeginCollisionStep(&workspace);
    EXPECT_EQ(scene->batchWorkspace, &workspace);
    EXPECT_EQ(scene->triangleCache.pendingQueries, nullptr) << "no poly-soup entries: nothing to gather from";
    EXPECT_TRUE(scene->triangleCache.IsActive(3));
    EXPECT_EQ(scene->triangleCache.GetSlot(3)->stale, 1u);
    EXPECT_EQ(scene->polySoupList.handleCount, 2) << "cleared first, then added";
    EXPECT_FALSE(scene->polySoupList.IsBuilt()) << "no record asked for a rebuild";
    // The flag is back at 1 as soon as the step has begun, which leaves the buffer open to the
    // ProcessCommands call that follows.
    EXPECT_EQ(commands->flags, 1u);

    scene->ProcessCommands(false);
    EXPECT_TRUE(scene->GenerateOverlaps());
    scene->EndCollisionStep();
    // The insertions are waiting in the command buffer until the step ends, so the slot's batch
    // count is read after EndCollisionStep.
    EXPECT_EQ(scene->triangleCache.GetSlot(3)->batchCount, 44u) << "at most 44 per slot";
    for (uint32_t n :
         {commands->slotAcquisitions.count, commands->slotMoves.count, commands->slotReleases.count,
          commands->soupAdditions.count, commands->soupClears.count, commands->triangleInsertions.count,
          commands->slotRefreshes.count})
        EXPECT_EQ(n, 0u);
    EXPECT_EQ(commands->flags, 1u);
}

TEST_F(SceneModuleTest, GenerateOverlapsPublishesAtMost128PairsInOrder)
{
    Prepare();
    // 130 moving boxes, each over a resting twin 1000 further on; record 127 moved by 1 on x.
    OverlapGenerator& g = scene->overlapGenerator;
    ASSERT_TRUE(scene->objectTable.ActivateObject(1));
    ASSERT_TRUE(scene->objectTable.AddRecord(127, 1, 0, Translation(0, 0, 0)));
    scene->objectTable.GetRecord(127)->motion = Vector4{1.0f, 0.0f, 0.0f, 0.0f};
    for (uint32_t i = 0; i < 130; ++i)
    {
        // Boxes one unit wide and ten apart stay clear of their neighbours even with the 0.1
        // margin, so each moving box meets its twin and nothing else.
        const Vector4 lo{10.0f * float(i), 0.0f, 0.0f, 0.0f};
        const Vector4 hi{10.0f * float(i) + 1.0f, 1.0f, 1.0f, 0.0f};
        g.AddObject(i, lo, hi, OverlapGenerator::kAddMoving);
        g.AddObject(i + 1000, lo, hi, OverlapGenerator::kAddResting);
        g.UpdateObject(i, lo, hi, Vector4{0.0f, 0.0f, 0.0f, 0.0f});
    }
    // A leftover pair from an earlier frame; it must be gone afterwards, since the list is filled
    // afresh and not appended to.
    scene->output.pairs.Append(ScenePair{9, 9, 9});
    EXPECT_TRUE(scene->GenerateOverlaps());
    // 130 pairs overlap and the output holds 128, so the last two, for objects 128 and 129, are
    // left out.
    ASSERT_EQ(scene->output.pairs.count, 128u);
    EXPECT_EQ(scene->output.pairs[0].a, 0u);
    EXPECT_EQ(scene->output.pairs[0].b, 1000u);
    EXPECT_EQ(scene->output.pairs[127].a, 127u);
    EXPECT_EQ(scene->output.pairs[127].b, 1127u);
    EXPECT_EQ(scene->output.pairs[127].pairWord, 0x3F800000u) << "the bits of 1.0";
    // Objects 126 and 1126 have no record here, so there is no motion to report and the word is 0.
    EXPECT_EQ(scene->output.pairs[126].pairWord, 0u);
    EXPECT_EQ(scene->output.state, 1u);
    // One event for the take and one for the release. The log starts over with each step that
    // takes scratch.
    ASSERT_EQ(scene->scratchEventCount, 2u);
    EXPECT_STREQ(scene->scratchEvents[0].stack, "UpdateOutput");
    EXPECT_STREQ(scene->scratchEvents[0].tag, "OverlapGeneration");
    EXPECT_EQ(scene->scratchEvents[0].size, sizeof(OverlapPairList));
    EXPECT_EQ(scene->scratchEvents[1].tag, nullptr);
    EXPECT_EQ(GetModuleDirectory().GetUpdateOutput().GetOffset(), 0u);
}

TEST(OverlapInput, ListsHoldTheirCapacitiesAndRefuseMore)
{
    auto changes = std::make_unique<OverlapInput>();
    changes->Init();
    EXPECT_EQ(changes->added.capacity, 1024u);
    EXPECT_EQ(changes->moved.capacity, 1024u);
    EXPECT_EQ(changes->removed.capacity, 1024u);
    EXPECT_EQ(changes->touched.capacity, 128u);
    for (uint32_t i = 0; i < 128; ++i)
        EXPECT_TRUE(changes->touched.Append(i));
    // A full list refuses the entry and leaves its count alone, so a caller that ignores the
    // result loses the entry but corrupts nothing.
    EXPECT_FALSE(changes->touched.Append(128u));
    EXPECT_EQ(changes->touched.count, 128u);
}

TEST(SceneCommandBuffer, ConstructionInvalidationAndCapacities)
{
    auto buffer = std::make_unique<SceneCommandBuffer>();
    EXPECT_EQ(buffer->flags, 1u);
    EXPECT_EQ(buffer->list.capacity, 8192);
    EXPECT_EQ(buffer->list.byteCapacity, 262144);
    EXPECT_EQ(buffer->nextVolumeHandle, 0u);
    EXPECT_EQ(buffer->nextObjectNumber, 0u);
    EXPECT_EQ(buffer->rebuildSoups, 0u);
    const uint32_t capacities[7] = {buffer->slotAcquisitions.capacity, buffer->slotMoves.capacity,
                                    buffer->slotReleases.capacity,     buffer->soupAdditions.capacity,
                                    buffer->soupClears.capacity,       buffer->triangleInsertions.capacity,
                                    buffer->slotRefreshes.capacity};
    // The slot lists have room for one request per cache slot, 79. The others have limits of their
    // own.
    const uint32_t expected[7] = {79, 79, 79, 32, 32, 128, 79};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(capacities[i], expected[i]) << i;
    for (int i = 0; i < 79; ++i)
        EXPECT_TRUE(buffer->slotReleases.Append(uint32_t(i)));
    EXPECT_FALSE(buffer->slotReleases.Append(79u));

    buffer->rebuildSoups = 1;
    buffer->Invalidate();
    EXPECT_EQ(buffer->flags, 0u);
    // With a capacity of -1 no count can fit, so an allocation fails on the ordinary capacity
    // check and returns null, as the last line shows.
    EXPECT_EQ(buffer->list.capacity, -1);
    EXPECT_EQ(buffer->list.byteCapacity, -1);
    EXPECT_EQ(buffer->rebuildSoups, 0u);
    EXPECT_EQ(buffer->slotReleases.count, 0u);
    EXPECT_EQ(buffer->AllocateSceneCommand(16), nullptr);
}

TEST_F(SceneModuleTest, ThePairFilterKeepsPairsBetweenDifferentEntities)
{
    Prepare();
    scene->objectTable.ActivateObject(1);
    scene->objectTable.ActivateObject(2);
    scene->objectTable.AddRecord(10, 1, 0, Translation(0, 0, 0));
    scene->objectTable.AddRecord(11, 1, 0, Translation(0, 0, 0));
    scene->objectTable.AddRecord(20, 2, 0, Translation(0, 0, 0));
    auto from = std::make_unique<VX::Scene::RequestList<ScenePair, 128>>();
    auto to = std::make_unique<VX::Scene::RequestList<ScenePair, 128>>();
    // The third value numbers the input pairs, so the words left in the output tell which pairs
    // came through and in what order.
    from->Append(ScenePair{10, 11, 1}); // same entity
    from->Append(ScenePair{10, 20, 2});
    from->Append(ScenePair{11, 30, 3}); // 30 is no object
    from->Append(ScenePair{20, 11, 4});
    EXPECT_EQ(CopyPairsBetweenEntities(*from, *to, scene->objectTable), 2u);
    ASSERT_EQ(to->count, 2u);
    EXPECT_EQ((*to)[0].pairWord, 2u);
    EXPECT_EQ((*to)[1].pairWord, 4u);
}

TEST(SceneKinds, CompactKindIndexMapsTheFiveKindsAndTheRestToFive)
{
    // Inputs 5 and 6 close up to 3 and 4, so 3 and 4 as inputs must not pass through unchanged;
    // like 7 and 8 they go to 5.
    const uint32_t expected[9] = {0, 1, 2, 5, 5, 3, 4, 5, 5};
    for (uint32_t v = 0; v < 9; ++v)
        EXPECT_EQ(CompactKindIndex(v), expected[v]) << v;
    EXPECT_EQ(CompactKindIndex(0xFFFFFFFFu), 5u);
}

TEST(CameraCollisionSet, FirstIsTheBatchAtTheSetsStart)
{
    VX::Scene::CameraCollisionSet set;
    EXPECT_EQ(set.First(), nullptr);
    EXPECT_EQ(set.batchCount, 0u);
    static ko::collision::TriangleBatch4 batches[4];
    set.batches = batches;
    set.firstBatch = 2;
    set.batchCount = 2;
    // The first batch is counted from the base in whole records, so base 0 and first 2 give the
    // third record. The set merely points at the batches and does not own them.
    EXPECT_EQ(set.First(), &batches[2]);
}
