/*
 * Checks the vector maths, word lists and constants, then the command builders, entity component
 * walk, startup words and a job resource's count. The command tests fill a record through its
 * builder and read it back by byte offset, so they pin the layout as well as the values. Objects
 * are local to their test, apart from the startup words, which are read as they stood before main.
 */
#include "world/world_maths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/memory/memory_requirements.h"
#include "resource/loader/loader_test_support.h"
#include "world/world_command_builders.h"
#include "world/world_entity.h"
#include "world/world_startup.h"

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace
{
// Copies the bytes out instead of casting the pointer, so alignment and the field's declared type
// do not matter. The offset is not checked against the size of c, so the caller must stay inside
// the record.
template <class T> uint16_t U16At(const T& c, size_t at)
{
    uint16_t v;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(&c) + at, 2);
    return v;
}
template <class T> uint32_t U32At(const T& c, size_t at)
{
    uint32_t v;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(&c) + at, 4);
    return v;
}
template <class T> float F32At(const T& c, size_t at)
{
    float v;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(&c) + at, 4);
    return v;
}
} // namespace

TEST(WorldMaths, RefinedReciprocalsAndTwoDimensionalLengths)
{
    Vector4 r;
    WorldMaths::Reciprocal(r, Vector4{3.0f, 0.5f, -8.0f, 1000.0f});
    // A third has no exact float, so this lane is held to a small tolerance instead of to
    // equality.
    EXPECT_NEAR(r.x, 1.0f / 3.0f, 1e-7f);
    EXPECT_FLOAT_EQ(r.y, 2.0f);
    EXPECT_FLOAT_EQ(r.z, -0.125f);
    EXPECT_NEAR(r.w, 0.001f, 1e-10f);
    // 1/4 is exact in binary, so 8 x 0.25 can be compared with plain equality.
    WorldMaths::ScaleByReciprocal(r, Vector4{2.0f, 4.0f, 6.0f, 8.0f}, 4.0f);
    EXPECT_EQ(r.w, 2.0f);
    // The 100s in z and w would swamp the result if they were counted; (3, 4) alone gives 5,
    // repeated in w.
    WorldMaths::Length2D(r, Vector4{3.0f, 4.0f, 100.0f, 100.0f});
    EXPECT_FLOAT_EQ(r.x, 5.0f);
    EXPECT_FLOAT_EQ(r.w, 5.0f);
    WorldMaths::LengthSquared2D(r, Vector4{3.0f, 4.0f, 0.0f, 0.0f});
    EXPECT_EQ(r.z, 25.0f);
    WorldMaths::Normalise2D(r, Vector4{3.0f, 4.0f, 0.0f, 0.0f});
    EXPECT_NEAR(r.x, 0.6f, 1e-7f);
    EXPECT_NEAR(r.y, 0.8f, 1e-7f);
    WorldMaths::SqrtBroadcast(r, 16.0f);
    EXPECT_EQ(r.y, 4.0f);
}

TEST(WorldMaths, SelectToleranceAndBytes)
{
    // All-ones bits are a NaN when read as a float, so the mask lane is built by copying bits and
    // no float literal could stand in for it.
    uint32_t ones = 0xFFFFFFFFu;
    float all;
    std::memcpy(&all, &ones, 4);
    Vector4 out;
    WorldMaths::Select(out, Vector4{all, 0.0f, all, 0.0f}, Vector4{1, 2, 3, 4}, Vector4{5, 6, 7, 8});
    EXPECT_EQ(out.x, 1.0f);
    EXPECT_EQ(out.y, 6.0f);
    EXPECT_EQ(out.z, 3.0f);
    EXPECT_EQ(out.w, 8.0f);
    // -0.1 against 0.1 shows that the bound is inclusive and the sign is dropped. The w lane of 99
    // against 0 shows that w is not tested.
    EXPECT_TRUE(
        WorldMaths::WithinTolerance(Vector4{-0.1f, 0.2f, 0.3f, 99.0f}, Vector4{0.1f, 0.2f, 0.3f, 0.0f}));
    EXPECT_FALSE(
        WorldMaths::WithinTolerance(Vector4{0.0f, 0.0f, -0.31f, 0.0f}, Vector4{1.0f, 1.0f, 0.3f, 0.0f}));
    EXPECT_EQ(WorldMaths::WordFromBytes(0x01, 0x02, 0x03, 0x04), 0x04030201u);
}

TEST(WorldMaths, QuaternionToMatrix)
{
    Matrix44 m;
    QuaternionToMatrix(m, Vector4{0.0f, 0.0f, 0.0f, 1.0f}, Vector4{1.0f, 2.0f, 3.0f, 1.0f});
    const float identity[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    for (int r = 0; r < 3; ++r)
    {
        // Indexing from x relies on the four lanes lying next to each other as floats.
        const float* row = &m.rows[r].x;
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(row[c], identity[r][c], 1e-6f) << r << "," << c;
    }
    EXPECT_EQ(m.rows[3].y, 2.0f);
    // A quarter turn about y: right goes to -z, at goes to +x.
    const float h = 0.70710678f;
    // h is the sine and cosine of 45 degrees, half of the 90 degree turn, as a quaternion holds
    // half angles.
    QuaternionPosition block{{0.0f, h, 0.0f, h}, {0.0f, 0.0f, 0.0f, 1.0f}};
    QuaternionToMatrix(m, block);
    EXPECT_NEAR(m.rows[0].x, 0.0f, 1e-6f);
    EXPECT_NEAR(m.rows[0].z, -1.0f, 1e-6f);
    EXPECT_NEAR(m.rows[2].x, 1.0f, 1e-6f);
    EXPECT_NEAR(m.rows[1].y, 1.0f, 1e-6f);
    // Row 3 is the position copied whole, so its w comes from the block and not from the rotation.
    EXPECT_EQ(m.rows[3].w, 1.0f);
}

TEST(WorldMaths, CopyQwordsCopiesExactlyTheCount)
{
    // The counts cover no copy, a lone partial block of 1 or 7, one whole block, and partial
    // blocks followed by one or two whole ones.
    for (uint32_t count : {0u, 1u, 7u, 8u, 9u, 17u})
    {
        // Both arrays are longer than the largest count, so a word written past the end shows up
        // as a lost 0xDEAD mark.
        std::vector<uint64_t> source(20), destination(20, 0xDEADull);
        for (size_t i = 0; i < source.size(); ++i)
            source[i] = i + 1;
        CopyQwords(destination.data(), source.data(), count);
        for (size_t i = 0; i < destination.size(); ++i)
            EXPECT_EQ(destination[i], i < count ? i + 1 : 0xDEADull) << count << " at " << i;
    }
}

TEST(WorldMaths, WordLists)
{
    WorldWordList<4> list{};
    list.Clear();
    EXPECT_EQ(list.Append(7), 0);
    EXPECT_EQ(list.Append(8), 1);
    EXPECT_EQ(list.Append(7), 2);
    EXPECT_EQ(list.Append(9), 3);
    // The list holds four words, so the fifth is refused and the count stays at 4.
    EXPECT_EQ(list.Append(10), -1);
    // 7, 8, 7, 9 closes up to 7, 7, 9, so order is kept and the second 7 moves to index 1.
    list.RemoveAt(1);
    EXPECT_EQ(list.count, 3u);
    EXPECT_EQ(list.words[1], 7u);
    // Both 7s go in one call and the 9 moves down to index 0.
    list.RemoveValue(7);
    ASSERT_EQ(list.count, 1u);
    EXPECT_EQ(list.words[0], 9u);
    // Index 5 is past the single remaining word, so the call must change nothing.
    list.RemoveAt(5);
    EXPECT_EQ(list.count, 1u);
    // Only addresses are compared; the table is never read, and its 200 bytes keep both results
    // inside it.
    uint8_t table[200] = {};
    EXPECT_EQ(ZoneRecordAt<80>(table, 2), table + 160);
    EXPECT_EQ(ZoneRecordAt<96>(table, 1), table + 96);
}

TEST(WorldMaths, Constants)
{
    // The lanes checked differ from line to line, which also samples the splat across x, y, z and
    // w.
    EXPECT_EQ(WorldConstants::kEpsilon.x, 1.1920929e-7f);
    EXPECT_EQ(WorldConstants::kRpmPerRadian.y, 9.5492966f);
    EXPECT_EQ(WorldConstants::kRadianPerRpm.z, 0.10471976f);
    EXPECT_EQ(WorldConstants::kSqrt2.w, 1.4142135f);
    EXPECT_EQ(WorldConstants::kGravity.x, 9.81f);
    EXPECT_EQ(WorldConstants::k511Half.x, 511.5f);
    EXPECT_EQ(WorldConstants::kWorldMinimum.z, -13000.0f);
    EXPECT_EQ(WorldConstants::kWorldMaximum.y, 1000.0f);
    EXPECT_EQ(WorldConstants::kChevronYellow.y, 0.82f);
    EXPECT_EQ(WorldConstants::kChevronOrange.y, 0.27f);
}

TEST(WorldCommandBuilders, FieldsLandAtTheirOffsets)
{
    VX::Scene::AddEntityCommand add;
    WorldCommands::BuildAddEntity(add, Vector4{1, 2, 3, 4}, 77, 0x55);
    EXPECT_EQ(U32At(add, 0), 3u);
    // Reading 4 at byte 28 places the four-lane vector at bytes 16 to 31, with the 16-bit id right
    // after it.
    EXPECT_EQ(F32At(add, 28), 4.0f);
    EXPECT_EQ(U16At(add, 32), 77);
    EXPECT_EQ(U32At(add, 36), 0x55u);

    VX::Scene::RemoveEntityCommand remove;
    WorldCommands::BuildRemoveEntity(remove, 12, 1);
    EXPECT_EQ(U32At(remove, 0), 4u);
    EXPECT_EQ(U16At(remove, 8), 12);

    VX::Scene::ReleaseVolumeCommand release;
    WorldCommands::BuildReleaseVolume(release, 9);
    EXPECT_EQ(U32At(release, 0), 2u);
    EXPECT_EQ(U16At(release, 8), 9);

    Matrix44 t = {};
    t.rows[3] = {5, 6, 7, 1};
    // Built over a record that held another command: every word is the new command's.
    VX::Scene::CreateObjectCommand object;
    object.id = 99;
    object.zero = 0x5A5A5A5A;
    WorldCommands::BuildCreateObject(object, nullptr, t, 1, 2, 3);
    EXPECT_EQ(U32At(object, 0), 5u);
    EXPECT_EQ(U32At(object, 4), 0u);
    // The matrix starts at byte 16, row 3 is 48 bytes in and y another 4, so this is the
    // translation's y.
    EXPECT_EQ(F32At(object, 16 + 48 + 4), 6.0f);
    EXPECT_EQ(U16At(object, 80), 1);
    EXPECT_EQ(U16At(object, 82), 2);
    EXPECT_EQ(U16At(object, 84), 3);

    VX::Scene::MoveEntityCommand move;
    // One builder serves both record types, and the first word follows the type passed in: 13 for
    // the move, 10 for the radius.
    WorldCommands::BuildEntityVector(move, Vector4{1, 2, 3, 4}, 40);
    EXPECT_EQ(U32At(move, 0), 13u);
    EXPECT_EQ(F32At(move, 20), 2.0f);
    EXPECT_EQ(U16At(move, 32), 40);
    VX::Scene::UpdateEntityRadiusCommand radius;
    WorldCommands::BuildEntityVector(radius, Vector4{2, 2, 2, 2}, 41);
    EXPECT_EQ(U32At(radius, 0), 10u);

    VX::Scene::RemoveObjectCommand removeObject;
    WorldCommands::BuildObjectCommand(removeObject, 600);
    EXPECT_EQ(U32At(removeObject, 0), 6u);
    EXPECT_EQ(U16At(removeObject, 8), 600);
    VX::Scene::RemoveFromBroadPhaseCommand out;
    // The same builder as for removeObject, with the first word again taken from the record type.
    WorldCommands::BuildObjectCommand(out, 601);
    EXPECT_EQ(U32At(out, 0), 7u);

    VX::Scene::SetObjectTransformCommand transform;
    WorldCommands::BuildSetObjectTransform(transform, 3, t);
    EXPECT_EQ(U32At(transform, 0), 15u);
    EXPECT_EQ(U16At(transform, 8), 3);
    EXPECT_EQ(F32At(transform, 16 + 48), 5.0f);
    VX::Scene::SetObjectMotionCommand motion;
    WorldCommands::BuildSetObjectMotion(motion, 4, Vector4{9, 8, 7, 6});
    EXPECT_EQ(U32At(motion, 0), 17u);
    EXPECT_EQ(F32At(motion, 16), 9.0f);

    VehicleWorldCommands::PlaceObjectCommand body;
    WorldCommands::BuildBodyTransform(body, 21, t);
    // The first word is 7 here and on the RemoveFromBroadPhaseCommand above, so that word alone
    // does not tell the two records apart.
    EXPECT_EQ(U32At(body, 0), 7u);
    EXPECT_EQ(U16At(body, 8), 21);
    // 16 for the matrix start, 48 for row 3 and 8 for z give the translation's 7.
    EXPECT_EQ(F32At(body, 16 + 56), 7.0f);
    VehicleWorldCommands::RemoveObjectCommand give;
    WorldCommands::BuildReleaseBody(give, 30, 31);
    EXPECT_EQ(U32At(give, 0), 8u);
    EXPECT_EQ(U16At(give, 8), 30);
    EXPECT_EQ(U16At(give, 10), 31);
}

TEST(WorldCommandBuilders, CreateVolumeCopyInFillsTheReferenceFirst)
{
    ModuleCommandBufferStorage<2, 512> inbox;
    VX::Scene::CreateVolumeCommand create;
    WorldCommands::BuildCreateVolume(create, nullptr, VolumeImage{}, 321, 4);
    EXPECT_EQ(sizeof create, 160u);
    // Filled with 9s so that each of the three fields has to be overwritten for the checks below
    // to pass.
    SceneVolumeReference reference{9, 9, 9};
    auto* posted = WorldCommands::PostCreateVolume(inbox, create, &reference);
    ASSERT_NE(posted, nullptr);
    EXPECT_EQ(reference.state, 2u);
    EXPECT_EQ(reference.volumeId, 321u);
    EXPECT_EQ(reference.word, 0u);
    EXPECT_EQ(U16At(*posted, 144), 321);
    EXPECT_EQ(posted->kind, 4);
    EXPECT_EQ(inbox.GetEntry(0).size, 160u);
    // The reference is optional: with null the command is still posted. This is the second post,
    // and the third returns null.
    EXPECT_NE(WorldCommands::PostCreateVolume(inbox, create, nullptr), nullptr);
    EXPECT_EQ(WorldCommands::PostCreateVolume(inbox, create, nullptr), nullptr) << "full: dropped";

    RequestStatus reply{};
    WorldCommands::SetReplyPending(reply, -5);
    EXPECT_EQ(reply.state, 2u);
    EXPECT_EQ(reply.result, -5);
    // Marking the reply done replaces the pending result as well as the state.
    WorldCommands::SetReplyDone(reply, -1);
    EXPECT_EQ(reply.state, 3u);
    EXPECT_EQ(reply.result, -1);

    WorldCommands::SceneIdCounters ids;
    // The call returns the first id of the range taken: 3 ids from 0 leave 3 as the next start,
    // and 2 more leave 5. Volume ids count separately, from 0 again.
    EXPECT_EQ(ids.TakeBodyIds(3), 0u);
    EXPECT_EQ(ids.TakeBodyIds(2), 3u);
    EXPECT_EQ(ids.nextBody, 5u);
    EXPECT_EQ(ids.TakeVolumeIds(4), 0u);
    EXPECT_EQ(ids.TakeVolumeIds(1), 4u);
}

namespace
{
// A controller that appends its letter to a shared log, so the log shows which components ran and
// in what order. moves is the fixed answer Update gives. The log is held by pointer and must
// outlive the recorder.
struct Recorder : EntityController
{
    Recorder(std::string* log, char name, bool moves) : log(log), name(name), moves(moves) {}
    bool Update(float step) override
    {
        *log += name;
        lastStep = step;
        return moves;
    }
    std::string* log;
    char name;
    bool moves;
    float lastStep = 0.0f;
};
} // namespace

TEST(WorldEntity, UpdateComponentsWalksActiveOnesInOrder)
{
    std::string log;
    std::vector<Recorder> parts;
    // The recorders are all added before their addresses are taken, since growth of the vector
    // would move them. Only the third, c, reports a move.
    for (int i = 0; i < 20; ++i)
        parts.emplace_back(&log, char('a' + i), i == 2);
    WorldEntity entity;
    for (uint32_t i = 0; i < WorldEntity::kMaxComponents; ++i)
        entity.components[i] = &parts[i];
    // The active bits have not been set yet, so four present components still give no update.
    entity.componentCount = 4;
    EXPECT_FALSE(WorldEntity::UpdateComponents(entity, 0.5f)) << "no component active";
    // Bits 0, 1 and 3 run a, b and d. The result is false because c, the one that moves, is
    // switched off.
    entity.activeComponents = 0b1011;
    EXPECT_FALSE(WorldEntity::UpdateComponents(entity, 0.5f));
    EXPECT_EQ(log, "abd");
    // Bits 1 and 2 run b and c, and c's true becomes the result although b returned false.
    entity.activeComponents = 0b0110;
    log.clear();
    EXPECT_TRUE(WorldEntity::UpdateComponents(entity, 0.25f));
    EXPECT_EQ(log, "bc");
    EXPECT_EQ(parts[2].lastStep, 0.25f);
    entity.componentCount = 0;
    EXPECT_FALSE(WorldEntity::UpdateComponents(entity, 0.5f));
    // A count past the record's sixteen places walks only those.
    entity.componentCount = 32;
    entity.activeComponents = ~uint64_t(0);
    log.clear();
    WorldEntity::UpdateComponents(entity, 0.1f);
    EXPECT_EQ(log, "abcdefghijklmnop");
}

TEST(WorldEntity, TransformWithModelOffsetAndModelReference)
{
    WorldEntity entity;
    // A quarter turn about y, which makes the rotated offset differ from the plain one.
    entity.transform.rows[0] = {0, 0, -1, 0};
    entity.transform.rows[1] = {0, 1, 0, 0};
    entity.transform.rows[2] = {1, 0, 0, 0};
    entity.transform.rows[3] = {10, 20, 30, 1};
    Matrix44 out;
    // With no model offset set, the transform comes back unchanged.
    WorldEntity::GetTransformWithModelOffset(out, entity);
    EXPECT_EQ(out.rows[3].x, 10.0f);
    const Vector4 offset = {1, 2, 3, 0};
    // The entity holds a pointer, so offset must live as long as it is used. (1, 2, 3) through the
    // rows becomes (3, 2, -1), which moves (10, 20, 30) to (13, 22, 29).
    entity.modelOffset = &offset;
    WorldEntity::GetTransformWithModelOffset(out, entity);
    EXPECT_EQ(out.rows[3].x, 13.0f);
    EXPECT_EQ(out.rows[3].y, 22.0f);
    EXPECT_EQ(out.rows[3].z, 29.0f);
    EXPECT_EQ(out.rows[0].z, -1.0f);

    WorldModelReference reference;
    reference.flag = 1;
    reference.value = 3.5f;
    // The reset clears the value alone; the flag has to survive it.
    WorldModelReference::ResetValue(reference);
    EXPECT_EQ(reference.value, 0.0f);
    EXPECT_EQ(reference.flag, 1);

    ko::core::MemoryRequirements requirements;
    // Set fills kind 0. Kind 3 keeps its start values, size 0 with alignment 1.
    requirements.Set(96, 16);
    EXPECT_EQ(requirements.kinds[0].size, 96u);
    EXPECT_EQ(requirements.kinds[0].alignment, 16u);
    EXPECT_EQ(requirements.kinds[3].size, 0u);
    EXPECT_EQ(requirements.kinds[3].alignment, 1u);
}

TEST(WorldStartup, IdentityWordsAndPlaceholderStateStandBeforeMain)
{
    const WorldStartup::Words& words = WorldStartup::Get();
    EXPECT_EQ(words.nullHandleIdentity, 0xFFFFFFu);
    EXPECT_EQ(words.identities[0], 0xFFFFFFu);
    EXPECT_EQ(words.identities[1], 0xFFFFFFu);
    // Asserted first, so the fixed 35 of the loop cannot run past the array.
    ASSERT_EQ(WorldStartup::kPlaceholderStateWords, 35u);
    for (uint32_t i = 0; i < 35; ++i)
        EXPECT_EQ(words.placeholderState[i], 0u) << i;
}

TEST(VehicleJobResource, SelectCountReadsTheThirdWordOfTheChosenResource)
{
    loader_test::LowBlock block(8192);
    // Placed at the start of the block, with the resource data from byte 1024 on, clear of the
    // entry.
    auto* entry = new (block.Base()) ResourceEntry();
    entry->data[MAIN] = block.Address(1024);
    uint8_t* main = block.Base() + 1024;
    // First handle's data at 0: the address of a record whose third word is 7. Second handle's
    // data at 64: its own third word is 9.
    const uint32_t recordAddress = block.Address(1024 + 256);
    std::memcpy(main, &recordAddress, 4);
    const uint32_t record[3] = {1, 2, 7};
    std::memcpy(main + 256, record, sizeof record);
    const uint32_t own[3] = {4, 5, 9};
    std::memcpy(main + 64, own, sizeof own);

    VehicleJobResource object;
    // Both handles share one entry and differ only in their offset, so the test tells apart the
    // two ways of reading and not two resources.
    object.first.entry = entry;
    object.second.entry = entry;
    object.second.offset = 64;
    // The first handle goes through one more step: the word at its data is an address, and the
    // count is the third word there. The second handle's count lies in its own data.
    uint32_t* field = VehicleJobResource::SelectCount(object);
    EXPECT_EQ(field, &object.count);
    EXPECT_EQ(object.count, 7u);
    object.useSecond = 1;
    EXPECT_EQ(*VehicleJobResource::SelectCount(object), 9u);
    // An empty handle must overwrite the 9 left from the last call, not keep it.
    object.second = DovResource::THandle();
    EXPECT_EQ(*VehicleJobResource::SelectCount(object), 0u) << "a resource that is not there counts 0";
}
