// A cutscene scene record as the cutscene bundle holds it: the reader's checks, then an accepted
// scene cast and played through to its end in a manager with a fixed cast of competitors.
#include "fuzz/fuzz_harness.h"
#include "ui/viewmodels/managers/cutscene_manager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "platform/virtual_memory.h"
#include "resource/loader/resource_entry.h"

namespace
{
using DovViewModels::CutsceneManager;
using DovViewModels::CutsceneScene;

// Two loaded paths in low memory that every actor's path words pick from: a straight one and a
// bent one with a distance track.
struct Paths
{
    // One 4096-byte block holds both paths, 2048 bytes each. Within a half the entry sits at 0,
    // the path at 256, its points at 320, the track at 512 and the track's keys at 640, so a
    // larger table must not run into the next offset.
    Paths()
    {
        block = static_cast<uint8_t*>(platform::AllocateLow(4096));
        // The block is cleared first, so the gaps between the records read as zero.
        std::memset(block, 0, 4096);
        for (int k = 0; k < 2; ++k)
        {
            uint8_t* at = block + 2048 * k;
            ResourceEntry* entry = new (at) ResourceEntry();
            auto* path = reinterpret_cast<PathAnimationData*>(at + 256);
            path->Construct();
            // Addresses are kept as 32-bit words here and in the points and tracks fields. The
            // casts keep the whole address only because the block comes from low memory.
            entry->data[MAIN] = uint32_t(uintptr_t(path));
            entry->size[MAIN] = 1024;
            handles[k].entry = entry;
            // The points step 20 along x. For k = 0 they lie on one line from 0 to 40, which
            // agrees with pathLength. For k = 1 the middle point moves to z = 5 and the last one
            // to y = 1.
            const float points[3][8] = {{0, 0, 0, 20, 20, 0, 0, 0},
                                        {20, 0, float(k) * 5, 20, 20, 0, float(k) * 5, 0},
                                        {40, float(k), 0, 0, 20, 0, 0, 0}};
            path->pointCount = 3;
            path->points = uint32_t(uintptr_t(at + 320));
            std::memcpy(at + 320, points, sizeof points);
            path->pathLength = 40.0f;
            path->duration = 4.0f;
            if (k == 1)
            {
                path->trackCount = 1;
                path->tracks = uint32_t(uintptr_t(at + 512));
                // The track and its keys are built on the stack and copied into the block, since
                // the path keeps their addresses after the constructor returns. The second key
                // starts with 4, the same number as the path's duration.
                PathAnimationTrack track{PathTrackTag("DIST"), 2, 0, uint32_t(uintptr_t(at + 640))};
                std::memcpy(at + 512, &track, sizeof track);
                const PathTrackKey keys[2] = {{0, 0, {0, 0}, 1, 0, {0, 0}}, {4, 1, {0, 0}, 1, 0, {0, 0}}};
                std::memcpy(at + 640, keys, sizeof keys);
            }
        }
    }
    uint8_t* block;
    DovResource::THandle handles[2];
};
// Built on the first call and then shared by every run, so the entries the handles point at stay
// in place from one input to the next.
const Paths& LoadedPaths()
{
    static const Paths paths;
    return paths;
}

// The probes of the frame, answered as flat ground where they point, every third one missing.
struct Ground
{
    std::vector<DovViewModels::CutsceneGroundContact> contacts;
    uint32_t spawned = 0;
    uint32_t removed = 0;
};

void Run(const uint8_t* data, size_t size)
{
    CutsceneScene scene;
    if (!DovViewModels::ReadCutsceneScene(data, size, scene))
    {
        // A refused record must leave the scene empty, with no actors or cameras from a
        // half-finished read.
        DOV_FUZZ_CHECK(scene.actorCount == 0 && scene.cameraIds.empty());
        return;
    }
    DOV_FUZZ_CHECK(scene.actorCount <= CutsceneScene::kMaxActors);
    DOV_FUZZ_CHECK(size >= CutsceneScene::kRecordBytes);
    // A camera id takes four bytes of the record, so a count above size / 4 would mean ids that
    // the input never held.
    DOV_FUZZ_CHECK(scene.cameraIds.size() <= size / 4);
    DOV_FUZZ_CHECK(std::isfinite(scene.duration) && scene.duration >= 0.0f);

    auto manager = std::make_unique<CutsceneManager>();
    CutsceneManager::Links l;
    l.worldReady = [](void*) { return true; };
    l.clockRuns = [](void*) { return true; };
    l.frameStep = [](void*) { return 0.25f; };
    // Competitors 0 to 4 are active and, of these, 1 and 3 are cops. A negative number also passes
    // this test.
    l.isActiveCompetitor = [](void*, int32_t c) { return c < 5; };
    l.isCopCompetitor = [](void*, int32_t c) { return c == 1 || c == 3; };
    l.localCompetitor = [](void*) { return 0; };
    // Bit 0 of the path word makes the lookup fail and bit 1 picks the path: 0 gives the straight
    // one, 2 the bent one, and 1 or 3 none. Any 64-bit value from the input therefore has an
    // answer.
    l.resolvePath = [](void*, uint64_t path, DovResource::THandle* out) {
        if ((path & 1) != 0)
            return false;
        *out = LoadedPaths().handles[path >> 1 & 1];
        return true;
    };
    l.worldRunning = [](void*) { return true; };
    Ground ground;
    l.context = &ground;
    l.postGroundProbe = [](void* c, uint32_t tag, const KoMathVPU::Vector4& from, const KoMathVPU::Vector4& to) {
        auto& g = *static_cast<Ground*>(c);
        // The upper 16 bits of the tag carry the probe kind and the lower 16 must stay below the
        // actor limit.
        DOV_FUZZ_CHECK((tag >> 16) == CutsceneManager::kGroundProbeKind && (tag & 0xFFFF) < CutsceneScene::kMaxActors);
        DovViewModels::CutsceneGroundContact contact;
        contact.point = {from.x, to.y * 0.5f, from.z, 1.0f};
        // The number of waiting contacts drives the pattern: with 0, 1 or 2 waiting, the normal's
        // z is 0, 1 or 2, and the third contact is marked invalid. The normals are not unit
        // length.
        contact.normal = {0.0f, 1.0f, float(g.contacts.size() % 3), 0.0f};
        contact.tag = tag;
        contact.valid = g.contacts.size() % 3 != 2 ? 1 : 0;
        // Probes that nobody reads stop piling up at 512; later ones are dropped until the list is
        // read.
        if (g.contacts.size() < 512)
            g.contacts.push_back(contact);
    };
    // Reading empties the list, so a contact is handed out at most once, and those beyond the
    // capacity are lost.
    l.readGroundContacts = [](void* c, DovViewModels::CutsceneGroundContact* out, uint32_t capacity) {
        auto& g = *static_cast<Ground*>(c);
        const uint32_t n = std::min(uint32_t(g.contacts.size()), capacity);
        std::copy(g.contacts.begin(), g.contacts.begin() + n, out);
        g.contacts.clear();
        return n;
    };
    // Spawns and removals are only counted, and the two counts are compared after the last frame.
    l.spawnModel = [](void* c, const DovResource::THandle&, uint32_t id, const KoMathVPU::Matrix44&, uint32_t k) {
        DOV_FUZZ_CHECK(id >= 1 && id <= CutsceneManager::kLastInstanceId && k >= 1 && k <= 3);
        ++static_cast<Ground*>(c)->spawned;
    };
    l.removeModel = [](void* c, uint32_t id) {
        DOV_FUZZ_CHECK(id >= 1 && id <= CutsceneManager::kLastInstanceId);
        ++static_cast<Ground*>(c)->removed;
    };
    l.placeSmallProp = [](void*, const KoMathVPU::Matrix44&, uint32_t slot, uint32_t type) {
        DOV_FUZZ_CHECK(slot < CutsceneScene::kMaxActors && type <= 5);
    };
    l.startEmitter = [](void*, const DovViewModels::CutsceneActor&) { return true; };
    // A gently bending road for the spline scenes, as long as they ask (up to 50 km).
    l.findRoute = [](void*, const KoMathVPU::Vector4&, const KoMathVPU::Vector4&, float behind, float reach,
                     float* length) {
        *length = std::min(behind + reach, 50000.0f);
        return *length > 1.0f;
    };
    l.routePoint = [](void*, float d, KoMathVPU::Vector4* out) {
        // The upper limit matches the cap in findRoute, so a distance past the longest route it
        // can report is caught here.
        DOV_FUZZ_CHECK(d >= 0.0f && d <= 50000.0f);
        *out = {std::sin(d * 0.001f) * 300.0f, 0.0f, d, 1.0f};
        return true;
    };
    // Competitor -1 maps to car 0 and competitor 4 to car 5; anything below -1 has no car.
    l.carOf = [](void*, int32_t competitor) { return competitor >= -1 ? competitor + 1 : -1; };
    manager->SetLinks(l);
    manager->Construct(nullptr);
    DOV_FUZZ_CHECK(manager->Load());
    manager->helicopterModel = LoadedPaths().handles[0];
    manager->propModels[2] = LoadedPaths().handles[1];
    // Each number from 0 to 7 appears once. 5, 6 and 7 are outside the cast that
    // isActiveCompetitor accepts.
    const uint32_t order[8] = {3, 1, 2, 0, 7, 6, 5, 4};
    manager->PlayCutscene(&scene, {0, 0, 0, 1}, {0, 0, 1, 0}, order, true, 0.0f);
    // A long scene is stopped after a few hundred frames.
    for (int i = 0; i < 400 && !manager->JustEnded(); ++i)
    {
        if (i == 300)
            manager->StopCutscene();
        manager->Update();
        for (uint32_t a = 0; a < CutsceneScene::kMaxActors; ++a)
            if (const DovViewModels::CutsceneActor* actor = manager->Actor(a))
            {
                // An actor may only exist in a slot the scene filled, and it must keep the slot
                // and kind it was read with.
                DOV_FUZZ_CHECK(a < scene.actorCount && actor->slot == a && actor->kind == scene.kinds[a]);
                (void)actor->SpeedInMph();
            }
        manager->UpdateGroundContacts();
        DovViewModels::CutsceneCarDrive drive;
        // Starts at -1 so that the lookup also meets a number that is no competitor. A NaN
        // throttle fails the check, as both comparisons are false.
        for (int32_t c = -1; c < 5; ++c)
            if (manager->DriveCompetitorCar(c, drive))
                DOV_FUZZ_CHECK(drive.throttle >= 0.0f && drive.throttle <= 1.0f);
        (void)manager->DriveCutsceneCar(drive);
        DOV_FUZZ_CHECK(manager->ArenaUsed() <= CutsceneManager::kArenaBytes);
        (void)manager->CurrentDistance();
        (void)manager->FirstCarTransform(19);
    }
    // Only a scene of zero duration has to be over by now; a longer one may still be current.
    DOV_FUZZ_CHECK(manager->JustEnded() || manager->Current() == nullptr || scene.duration > 0.0f);
    // Every object spawned is removed when its scene ends.
    if (manager->Current() == nullptr)
        DOV_FUZZ_CHECK(ground.spawned == ground.removed);
}

// Builds a 96-byte head followed by four tables back to back: paths, kinds, models and camera ids.
// An actor takes 8 + 4 + 8 = 20 bytes. With 18 actors and 2 cameras the tables start at 96, 240,
// 312 and 456, and the record is 464 bytes long.
std::string Record(uint32_t actors, uint32_t cameras, float duration, uint8_t loop)
{
    std::string b(96 + actors * 20 + cameras * 4, '\0');
    const float offset = -10.0f, length = 200.0f;
    const uint32_t paths = 96, kinds = paths + 8 * actors, models = kinds + 4 * actors, ids = models + 8 * actors,
                   mode = 1;
    std::memcpy(&b[44], &offset, 4);
    std::memcpy(&b[48], &length, 4);
    std::memcpy(&b[52], &duration, 4);
    std::memcpy(&b[60], &actors, 4);
    std::memcpy(&b[64], &cameras, 4);
    std::memcpy(&b[68], &paths, 4);
    std::memcpy(&b[72], &kinds, 4);
    std::memcpy(&b[76], &models, 4);
    std::memcpy(&b[80], &ids, 4);
    std::memcpy(&b[84], &mode, 4);
    b[90] = char(loop);
    // The kinds repeat when there are more actors than entries: 64 actors go through the 18
    // entries three times and then take the first 10.
    const uint32_t cast[] = {17, 17, 18, 18, 18, 19, 19, 19, 1, 26, 28, 27, 12, 22, 29, 30, 2, 31};
    for (uint32_t i = 0; i < actors; ++i)
    {
        // Even path words keep bit 0 clear, so resolvePath finds them all, and the actors
        // alternate between the straight and the bent path.
        const uint64_t path = i * 2;
        std::memcpy(&b[paths + 8 * i], &path, 8);
        std::memcpy(&b[kinds + 4 * i], &cast[i % (sizeof cast / sizeof cast[0])], 4);
    }
    for (uint32_t i = 0; i < cameras; ++i)
        std::memcpy(&b[ids + 4 * i], &i, 4);
    return b;
}

std::vector<std::string> Seeds()
{
    // The 100-long scene needs 400 steps, so it is still running when Run stops it at frame 300.
    // The last seed, at 91 bytes, is shorter than the head.
    return {Record(0, 0, 1.0f, 0), Record(18, 2, 3.0f, 0), Record(64, 8, 2.0f, 1), Record(3, 0, 0.0f, 0),
            Record(40, 1, 100.0f, 0), std::string(91, '\0')};
}
} // namespace

DOV_FUZZ_HARNESS(cutscene_scene, Run, Seeds)
