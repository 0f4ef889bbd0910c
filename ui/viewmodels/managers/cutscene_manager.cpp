/*
 * Reads cutscene records, casts their actors onto competitors, and plays the scene by moving
 * actors along path animations. PlayCutscene only stores a request. Update, called once a frame,
 * loads resources, then steps a state machine through SetUpScene, Advance and EndScene. Advance
 * poses actors and posts ground probes; UpdateGroundContacts must run afterwards, as it reads the
 * answers to place cars, spawn models and start emitters. The game world is reached through the
 * optional callbacks in links, which are tested for null before use. Actors live in fixed pools,
 * and actorSlots maps a scene's actor number to its pool entry.
 */
#include "ui/viewmodels/managers/cutscene_manager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "app/modules/manager_call_log.h"
#include "resource/binding/binding_manager.h"
#include "resource/loader/resource_entry.h"

namespace DovViewModels
{
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace CutsceneDetail
{
// Copies through memcpy so that a field at an unaligned offset can be read, in the machine's byte
// order. There is no bounds check here: the caller must already know that four bytes exist at this
// offset.
uint32_t U32At(const uint8_t* bytes, size_t at)
{
    uint32_t v = 0;
    std::memcpy(&v, bytes + at, sizeof v);
    return v;
}
float F32At(const uint8_t* bytes, size_t at)
{
    float v = 0.0f;
    std::memcpy(&v, bytes + at, sizeof v);
    return v;
}
uint64_t U64At(const uint8_t* bytes, size_t at)
{
    uint64_t v = 0;
    std::memcpy(&v, bytes + at, sizeof v);
    return v;
}
// The array of count items of width bytes that the reference at byte `at` names, or false when
// it leaves the record. An empty array needs no reference.
bool ArrayWithin(const uint8_t* bytes, size_t size, size_t at, uint32_t count, size_t width, size_t* offset,
                 uint32_t base)
{
    *offset = uint32_t(U32At(bytes, at) - base);
    // A count of zero passes whatever the reference holds, so the offset must not be used in that
    // case.
    if (count == 0)
        return true;
    // Dividing the remaining bytes avoids the overflow that count * width could produce. With size
    // 100, offset 68 and width 8, 32 bytes remain, so up to 4 items fit and a count of 5 is
    // refused. The offset test comes first because size - *offset would wrap if the offset were
    // larger.
    return *offset <= size && (size - *offset) / width >= count;
}

Matrix44 Identity()
{
    Matrix44 m;
    m.rows[0] = {1.0f, 0.0f, 0.0f, 0.0f};
    m.rows[1] = {0.0f, 1.0f, 0.0f, 0.0f};
    m.rows[2] = {0.0f, 0.0f, 1.0f, 0.0f};
    m.rows[3] = {0.0f, 0.0f, 0.0f, 1.0f};
    return m;
}
// Only x, y and z take part and w comes out 0, so the result is a direction. The order of
// arguments matters: (0, 1, 0) with (0, 0, 1) gives (1, 0, 0), which is how right is derived from
// up and forward.
Vector4 Cross(const Vector4& a, const Vector4& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}
// Unit length; a zero vector stays zero.
Vector4 Normalised(const Vector4& v)
{
    const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return l > 0.0f ? Vector4{v.x / l, v.y / l, v.z / l, 0.0f} : Vector4{0.0f, 0.0f, 0.0f, 0.0f};
}
// A frame facing along forward with up near (0, 1, 0): rows right, up, forward, position.
Matrix44 FrameFacing(const Vector4& forward, const Vector4& position)
{
    // The up vector is a hint that gets rebuilt: right comes from up and forward, then the true up
    // from forward and right. If forward is zero or parallel to y, the cross product is zero and
    // the right and up rows come out as zero.
    const Vector4 up = {0.0f, 1.0f, 0.0f, 0.0f};
    const Vector4 f = Normalised(forward);
    const Vector4 r = Normalised(Cross(up, f));
    const Vector4 u = Normalised(Cross(f, r));
    Matrix44 m;
    m.rows[0] = r;
    m.rows[1] = u;
    m.rows[2] = f;
    m.rows[3] = {position.x, position.y, position.z, 1.0f};
    return m;
}
// Row-vector product: a's frame expressed in b's.
Matrix44 Multiply(const Matrix44& a, const Matrix44& b)
{
    Matrix44 out;
    for (int i = 0; i < 4; ++i)
    {
        // Walks the four floats of a row from x onward, so this relies on Vector4 holding x, y, z
        // and w next to each other.
        const float* r = &a.rows[i].x;
        float o[4];
        for (int j = 0; j < 4; ++j)
            o[j] = r[0] * (&b.rows[0].x)[j] + r[1] * (&b.rows[1].x)[j] + r[2] * (&b.rows[2].x)[j] +
                   r[3] * (&b.rows[3].x)[j];
        out.rows[i] = {o[0], o[1], o[2], o[3]};
    }
    return out;
}
float Clamp01(float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; }
} // namespace CutsceneDetail
using namespace CutsceneDetail;

// Parses one record whose array references become offsets once base is subtracted. Pass the value
// the references are relative to. The subtraction is done in 32 bits, so a reference below base
// wraps to a huge offset and is normally refused by the size check in ArrayWithin.
bool ReadCutsceneScene(const uint8_t* bytes, size_t size, CutsceneScene& out, uint32_t base)
{
    // Cleared before any check, so a caller that ignores a false result sees a default scene and
    // not the previous one.
    out = CutsceneScene();
    if (bytes == nullptr || size < CutsceneScene::kRecordBytes)
        return false;
    const float startOffset = F32At(bytes, 44);
    const float length = F32At(bytes, 48);
    const float duration = F32At(bytes, 52);
    // A NaN or infinite value would spread into every time and distance computed from the scene. A
    // duration of zero is accepted, which is why CurrentDistance tests for it before dividing.
    if (!std::isfinite(startOffset) || !std::isfinite(length) || !std::isfinite(duration) || duration < 0.0f)
        return false;
    const uint32_t actors = U32At(bytes, 60);
    const uint32_t cameras = U32At(bytes, 64);
    // The actor arrays in CutsceneScene have a fixed size, so this limit has to hold before the
    // copy loop. Cameras go into a vector and need no such limit.
    if (actors > CutsceneScene::kMaxActors)
        return false;
    size_t paths = 0, kinds = 0, models = 0, cameraIds = 0;
    // All four arrays are checked before anything is copied, because the loops below read through
    // these offsets unchecked. Paths and models have 8-byte entries, kinds and camera ids 4-byte
    // ones.
    if (!ArrayWithin(bytes, size, 68, actors, 8, &paths, base) ||
        !ArrayWithin(bytes, size, 72, actors, 4, &kinds, base) ||
        !ArrayWithin(bytes, size, 76, actors, 8, &models, base) ||
        !ArrayWithin(bytes, size, 80, cameras, 4, &cameraIds, base))
        return false;
    // Filled as a local and moved out only at the end, so out never holds a half-read scene.
    CutsceneScene scene;
    scene.startOffset = startOffset;
    scene.length = length;
    scene.duration = duration;
    scene.groupId = U32At(bytes, 56);
    scene.actorCount = actors;
    for (uint32_t i = 0; i < actors; ++i)
    {
        scene.paths[i] = U64At(bytes, paths + 8 * size_t(i));
        scene.kinds[i] = U32At(bytes, kinds + 4 * size_t(i));
        scene.models[i] = U64At(bytes, models + 8 * size_t(i));
    }
    // The count is already bounded by the bytes left in the record, so a corrupt value cannot ask
    // for an arbitrarily large allocation.
    scene.cameraIds.resize(cameras);
    for (uint32_t i = 0; i < cameras; ++i)
        scene.cameraIds[i] = U32At(bytes, cameraIds + 4 * size_t(i));
    scene.placementMode = U32At(bytes, 84);
    scene.paused = bytes[88];
    scene.loop = bytes[90];
    out = std::move(scene);
    return true;
}

bool ReadLoadedCutsceneScene(const DovResource::THandle& scene, CutsceneScene& out)
{
    const uint8_t* bytes = scene.GetData();
    if (bytes == nullptr)
    {
        out = CutsceneScene();
        return false;
    }
    // Loaded references hold addresses below 4 GiB: the record's own address is their base.
    return ReadCutsceneScene(bytes, scene.GetBytes(), out, uint32_t(uintptr_t(bytes)));
}

// Packs the four letters with the first in the lowest byte: "THRT" becomes 0x54524854. The table
// order must follow the CutsceneTrack enumerators, and a value past the end falls back to the
// first tag.
uint32_t CutsceneTrackTag(CutsceneTrack track)
{
    static const char kTags[kTrackCount][5] = {"THRT", "BRKE", "HBRK", "NITR", "DAMG",
                                               "SPLR", "ABRK", "AVNT", "HLGT", "SIRN"};
    const char* t = kTags[track < kTrackCount ? uint32_t(track) : 0u];
    return uint32_t(uint8_t(t[0])) | uint32_t(uint8_t(t[1])) << 8 | uint32_t(uint8_t(t[2])) << 16 |
           uint32_t(uint8_t(t[3])) << 24;
}

// Turns a car's animation tracks into controls and change requests. The value callback returns
// false for a track that does not exist, and the matching field of the result then keeps its
// default. Throttle, brake, handbrake and nitrous are reported whenever their track exists, while
// damage, vents and siren values are compared with the car's present state first.
CutsceneCarDrive ReadCutsceneCarTracks(bool (*value)(void* context, uint32_t tag, float* out), void* context,
                                       const CutsceneCarState& car)
{
    CutsceneCarDrive drive;
    if (value == nullptr)
        return drive;
    float v = 0.0f;
    // Indexed by the distance from kTrackThrottle, so this order has to match the enumerators from
    // throttle to nitrous.
    float* controls[4] = {&drive.throttle, &drive.brake, &drive.handbrake, &drive.nitrous};
    for (uint32_t t = kTrackThrottle; t <= kTrackNitrous; ++t)
        if (value(context, CutsceneTrackTag(CutsceneTrack(t)), &v))
            *controls[t - kTrackThrottle] = Clamp01(v);
    for (uint32_t t = kTrackDamage; t <= kTrackVents; ++t)
    {
        const uint32_t n = t - kTrackDamage;
        // Compares the clamped value, so a track at 1.4 on a car already at 1.0 sends nothing.
        // Without the comparison the same value would be sent again each frame.
        if (value(context, CutsceneTrackTag(CutsceneTrack(t)), &v) && Clamp01(v) != car.values[n])
            drive.send[n] = Clamp01(v);
    }
    if (value(context, CutsceneTrackTag(kTrackHeadlights), &v))
    {
        // Values strictly between -1 and 1 ask for no change and leave the mode at its default.
        if (v >= 1.0f)
            drive.headlightMode = 2;
        else if (v <= -1.0f)
            drive.headlightMode = 1;
    }
    if (value(context, CutsceneTrackTag(kTrackSiren), &v))
    {
        // The siren track works in bands: -1 or less is off, from 1 up to 2 is siren without the
        // second sound flag, and 2 or more is both. Anything between -1 and 1 leaves the siren
        // alone. The 2 test must precede the 1 test, or the higher band could never be reached.
        if (v <= -1.0f)
        {
            if (car.sirenOn)
                drive.sirenOn = 0, drive.sirenSecond = 0;
        }
        else if (v >= 2.0f)
        {
            if (!car.sirenOn || !car.sirenSecond)
                drive.sirenOn = 1, drive.sirenSecond = 1;
        }
        else if (v >= 1.0f)
        {
            if (!car.sirenOn || car.sirenSecond)
                drive.sirenOn = 1, drive.sirenSecond = 0;
        }
    }
    return drive;
}

// Measures the distance between the last two poses and divides it by the manager's last frame
// step. A move of 1.5 over a step of 0.05 is 30 per second before conversion. It is right only if
// the actor was evaluated exactly once in that frame, since each evaluation overwrites previous.
float CutsceneActor::SpeedInMph() const
{
    const float step = owner != nullptr ? owner->LastStep() : 0.0f;
    // Written as a negated comparison so that a NaN step is also turned away, along with zero and
    // negative ones.
    if (!(step > 0.0f))
        return 0.0f;
    const float dx = current.rows[3].x - previous.rows[3].x;
    const float dy = current.rows[3].y - previous.rows[3].y;
    const float dz = current.rows[3].z - previous.rows[3].z;
    return std::sqrt(dx * dx + dy * dy + dz * dz) / step * CutsceneManager::kMphPerMetrePerSecond;
}

namespace CutsceneDetail
{
// Copies the raw bytes of the value, so the caller's buffer must be at least as large as the type
// the binding was registered with.
template <class T> bool Write(void* out, const T& value)
{
    std::memcpy(out, &value, sizeof value);
    return true;
}
const CutsceneActor& ActorOf(void* object) { return *static_cast<const CutsceneActor*>(object); }
const CutsceneManager& ManagerOf(void* object) { return *static_cast<const CutsceneManager*>(object); }
bool GetActorSpeed(void* o, void* out, uint32_t) { return Write(out, ActorOf(o).SpeedInMph()); }
bool GetActorPosition(void* o, void* out, uint32_t) { return Write(out, ActorOf(o).current.rows[3]); }
bool GetActorTransform(void* o, void* out, uint32_t) { return Write(out, ActorOf(o).current); }
// These getters pick cars by kind number: 19 for racers, 18 for cops and 17 for the player. With
// no such car in the scene FirstCarTransform yields the identity, so the binding still gets a
// value.
bool GetFirstRacer(void* o, void* out, uint32_t) { return Write(out, ManagerOf(o).FirstCarTransform(19)); }
bool GetFirstCop(void* o, void* out, uint32_t) { return Write(out, ManagerOf(o).FirstCarTransform(18)); }
bool GetPlayer(void* o, void* out, uint32_t) { return Write(out, ManagerOf(o).FirstCarTransform(17)); }
bool GetCurrentTime(void* o, void* out, uint32_t) { return Write(out, ManagerOf(o).Time()); }
bool GetCurrentDistance(void* o, void* out, uint32_t) { return Write(out, ManagerOf(o).CurrentDistance()); }
bool WriteActor(void* out, const CutsceneActor* actor)
{
    // Reports failure without touching out when the index names no actor. On success it writes the
    // pointer itself, not a copy of the actor.
    return actor != nullptr && Write(out, actor);
}
bool GetRacer(void* o, void* out, uint32_t i) { return WriteActor(out, ManagerOf(o).CarActor(19, i)); }
bool GetCop(void* o, void* out, uint32_t i) { return WriteActor(out, ManagerOf(o).CarActor(18, i)); }
bool GetCamera(void* o, void* out, uint32_t i) { return WriteActor(out, ManagerOf(o).CameraActor(i)); }
bool GetActor(void* o, void* out, uint32_t i) { return WriteActor(out, ManagerOf(o).Actor(i)); }
} // namespace CutsceneDetail
using namespace CutsceneDetail;

bool CutsceneActor::RegisterBindingType(DovBinding::BindingManager& manager)
{
    using DovBinding::EBindingValueType;
    constexpr const char* kType = "CutsceneActor";
    bool ok = manager.RegisterType(kType, sizeof(CutsceneActor), "A cutscene actor");
    // The call stands to the left of && so it runs even after an earlier registration failed.
    // Swapping the operands would skip the remaining methods once ok is false.
    ok = manager.RegisterMethod(kType, "SpeedInMPH", nullptr, GetActorSpeed, 1, EBindingValueType::Float, 1,
                                "Actor speed") &&
         ok;
    ok = manager.RegisterMethod(kType, "Position", nullptr, GetActorPosition, 1, EBindingValueType::Vector3, 1,
                                "Actor position") &&
         ok;
    ok = manager.RegisterMethod(kType, "Transform", nullptr, GetActorTransform, 1, EBindingValueType::Matrix44, 1,
                                "Actor transform") &&
         ok;
    return ok;
}

// Puts the manager in its idle state and, if a binding manager is given, publishes it. With null
// bindings only the reset happens. An arena block from an earlier Load is kept and just emptied.
void CutsceneManager::Construct(DovBinding::BindingManager* bindings)
{
    ManagerCallLog::Record("Cutscenes", "Construct");
    ClearActors();
    requested = current = nullptr;
    playState = kIdle;
    justEnded = 0;
    playback = CutscenePlayback();
    lastStep = 0.0f;
    bundleState = 0;
    modelsState = 0;
    origin = Identity();
    startPosition = startDirection = Vector4{};
    for (uint32_t& o : competitorOrder)
        o = 0;
    cameraRequest = -1;
    syncState = kSyncNone;
    syncTime = INT64_MIN;
    autoPlay = 0;
    startTime = 0.0f;
    if (arenaBlock != nullptr)
        arena.Reset();
    if (bindings == nullptr)
        return;
    using DovBinding::EBindingValueType;
    constexpr const char* kType = "CutsceneManager";
    // Registered before the manager's own type, whose Racer, Cop, Camera and Actor methods refer
    // to it by name.
    CutsceneActor::RegisterBindingType(*bindings);
    bindings->RegisterType(kType, sizeof(CutsceneManager), "Manager that handles cutscenes");
    const EBindingValueType M = EBindingValueType::Matrix44;
    const EBindingValueType F = EBindingValueType::Float;
    const EBindingValueType O = EBindingValueType::ObjectReference;
    bindings->RegisterMethod(kType, "FirstRacerTransform", nullptr, GetFirstRacer, 1, M, 1, "Transform of the first racer.");
    bindings->RegisterMethod(kType, "FirstCopTransform", nullptr, GetFirstCop, 1, M, 1, "Transform of the first cop.");
    bindings->RegisterMethod(kType, "PlayerTransform", nullptr, GetPlayer, 1, M, 1, "Transform of the player.");
    bindings->RegisterMethod(kType, "CurrentTime", nullptr, GetCurrentTime, 1, F, 1, "Current time through the cutscene.");
    bindings->RegisterMethod(kType, "CurrentDistance", nullptr, GetCurrentDistance, 1, F, 1,
                             "Current distance through the cutscene.");
    bindings->RegisterMethod(kType, "Racer", "CutsceneActor", GetRacer, 8, O, 2, "Get a racer actor");
    bindings->RegisterMethod(kType, "Cop", "CutsceneActor", GetCop, 8, O, 2, "Get a cop actor");
    bindings->RegisterMethod(kType, "Camera", "CutsceneActor", GetCamera, 8, O, 2, "Get a camera actor");
    bindings->RegisterMethod(kType, "Actor", "CutsceneActor", GetActor, 64, O, 2, "Get an actor");
    bindings->RegisterObject("Cutscene", kType, this, "Data about the current cutscene");
}

// Stores a request and starts nothing; Update notices that requested differs from current. The
// scene is kept by pointer, so it must stay valid until it has ended. A null scene stops the one
// that is running. Passing the current scene again does not restart it, but it does change
// autoPlay, the start time and the origin.
void CutsceneManager::PlayCutscene(const CutsceneScene* scene, const Vector4& position, const Vector4& direction,
                                   const uint32_t order[kCompetitors], bool play, float start)
{
    requested = scene;
    startPosition = position;
    startDirection = direction;
    // Entry i is the rank of competitor i. Without an order each competitor's own number is its
    // rank. A given array must hold kCompetitors entries.
    for (uint32_t i = 0; i < kCompetitors; ++i)
        competitorOrder[i] = order != nullptr ? order[i] : i;
    autoPlay = play ? 1 : 0;
    startTime = start;
    origin = FrameFacing(direction, position);
}

void CutsceneManager::SyncToTime(int64_t microseconds)
{
    // Accepted only during play, and a request still waiting for Advance is not replaced by a
    // later one.
    if (playState != kPlaying || syncState == kSyncPending)
        return;
    syncState = kSyncPending;
    syncTime = microseconds;
}

bool CutsceneManager::Load()
{
    ManagerCallLog::Record("Cutscenes", "IsReady");
    // The block is allocated once and reused by later calls. Its 16-byte alignment matches what
    // the arena is told to hand out. Failure returns false and leaves arenaBlock null, so a later
    // call tries again.
    if (arenaBlock == nullptr)
    {
        arenaBlock = ::operator new(kArenaBytes, std::align_val_t(16), std::nothrow);
        if (arenaBlock == nullptr)
            return false;
        arena.Init(arenaBlock, kArenaBytes);
        arena.SetAlignment(16);
    }
    return true;
}

bool CutsceneManager::Shutdown()
{
    ManagerCallLog::Record("Cutscenes", "Shutdown");
    return true;
}

// Resets only this object's own fields. The link calls that give back models, emitters and the
// camera are made by EndScene.
void CutsceneManager::Release()
{
    ManagerCallLog::Record("Cutscenes", "Release");
    requested = nullptr;
    current = nullptr;
    ClearActors();
    playState = kIdle;
    playback = CutscenePlayback();
}


// The index is the actor's number in the scene, not its place in a pool. The result is null for a
// number that was left out of the cast.
const CutsceneActor* CutsceneManager::Actor(uint32_t index) const
{
    if (current == nullptr || index >= CutsceneScene::kMaxActors)
        return nullptr;
    return actorSlots[index];
}

const CutsceneActor* CutsceneManager::CarActor(uint32_t kind, uint32_t index) const
{
    if (current == nullptr)
        return nullptr;
    // The index counts down only on a car of the wanted kind, because && skips the decrement
    // otherwise. For kinds 17, 19, 19 and index 1, the first 19 lowers it to 0 and the second is
    // returned.
    for (uint32_t i = 0; i < carCount; ++i)
        if (carActors[i].kind == kind && index-- == 0)
            return &carActors[i];
    return nullptr;
}

const CutsceneActor* CutsceneManager::CameraActor(uint32_t index) const
{
    return current != nullptr && index < cameraCount ? &cameraActors[index] : nullptr;
}

const CutsceneActor* CutsceneManager::GenericActor(uint32_t index) const
{
    return current != nullptr && index < genericCount ? &genericActors[index] : nullptr;
}

Matrix44 CutsceneManager::FirstCarTransform(uint32_t kind) const
{
    const CutsceneActor* actor = CarActor(kind, 0);
    return actor != nullptr ? actor->current : Identity();
}

Matrix44 CutsceneManager::GetCompetitorActorTransform(int32_t competitor) const
{
    // Negative numbers are refused because -1 marks a player car without an active competitor,
    // which would otherwise match.
    if (current != nullptr && competitor >= 0)
        for (uint32_t i = 0; i < carCount; ++i)
            if (carActors[i].competitor == competitor)
                return carActors[i].current;
    return Identity();
}

// Spreads the scene's distance evenly over its duration. With length 500, start offset -100,
// duration 20 and time 5 it gives 600 * 5 / 20 = 150.
float CutsceneManager::CurrentDistance() const
{
    if (current == nullptr || !(current->duration > 0.0f))
        return 0.0f;
    return (current->length - current->startOffset) * playback.time / current->duration;
}

// Empties the pools by their counts alone. Old entries keep their contents until NewActor
// overwrites them, so pool elements past a count must not be read.
void CutsceneManager::ClearActors()
{
    for (CutsceneActor*& slot : actorSlots)
        slot = nullptr;
    carCount = genericCount = smallPropCount = modelPropCount = helicopterCount = partnerCount = cameraCount =
        kind29Count = effectCount = 0;
    firstPlayerCarActor = -1;
}

// Takes the next entry of a pool and fills it from the scene's arrays at index. It needs current
// to be set and index to be below kMaxActors. The returned pointer stays valid until ClearActors,
// as the pools do not move.
CutsceneActor* CutsceneManager::NewActor(CutsceneActor* pool, uint32_t& count, uint32_t capacity, uint32_t index)
{
    // A scene with more actors of a class than its pool holds leaves the rest out.
    if (count >= capacity)
        return nullptr;
    CutsceneActor& actor = pool[count++];
    actor = CutsceneActor();
    // The class follows from which pool was passed in. Cameras, generic actors and partners end up
    // as kBase, which gets no probes and no handling when ground contacts are applied.
    actor.actorClass = pool == carActors                                   ? CutsceneActor::kCar
                       : pool == smallPropActors                           ? CutsceneActor::kSmallProp
                       : pool == modelPropActors || pool == kind29Actors   ? CutsceneActor::kModel
                       : pool == helicopterActors                          ? CutsceneActor::kHelicopter
                       : pool == effectActors                              ? CutsceneActor::kEffect
                                                                           : CutsceneActor::kBase;
    actor.kind = current->kinds[index];
    actor.slot = index;
    actor.path = current->paths[index];
    actor.model = current->models[index];
    actor.current = Identity();
    actor.previous = Identity();
    actor.owner = this;
    actorSlots[index] = &actor;
    // Comes last because it reads the kind and path set above.
    InitPath(actor);
    return &actor;
}

namespace CutsceneDetail
{
// The length-table entries of an actor's path by its kind, a multiple of four.
uint32_t PathTableWords(uint32_t kind)
{
    if (kind == 1 || kind == 17 || kind == 18 || kind == 19 || kind == 27)
        return 200;
    if (kind >= 11 && kind <= 16)
        return 64;
    if (kind == 26 || kind == 28)
        return 32;
    return 4;
}
} // namespace CutsceneDetail

void CutsceneManager::InitPath(CutsceneActor& actor)
{
    DovResource::THandle handle;
    actor.hasPath = 0;
    // An actor whose path cannot be resolved still exists but has hasPath 0, and the placement
    // functions then leave its transform as it is.
    if (links.resolvePath == nullptr || !links.resolvePath(links.context, actor.path, &handle) || handle.IsNull())
        return;
    // A generic actor keeps the table size of the car it stands in for.
    const uint32_t words = PathTableWords(actor.kind);
    // The table belongs to the arena and is given back by the arena's reset in SetUpScene, not
    // actor by actor. If there is no arena or it is full, the animation is set up with no table
    // and a size of 0.
    void* table = arenaBlock != nullptr ? arena.AllocateArray4(words) : nullptr;
    actor.animation.Init(handle, table, table != nullptr ? words : 0);
    actor.hasPath = 1;
}

// Chooses a pool by kind number. Kinds without a branch here create nothing, and kind 17 is cast
// by SetUpScene beforehand.
void CutsceneManager::CastActor(uint32_t index, uint32_t kind, std::vector<int32_t>& cops,
                                std::vector<int32_t>& racers, size_t& nextCop, size_t& nextRacer)
{
    CutsceneActor* actor = nullptr;
    if (kind == 1)
        NewActor(cameraActors, cameraCount, kCameraActors, index);
    else if (kind >= 11 && kind <= 16)
        NewActor(smallPropActors, smallPropCount, kSmallPropActors, index);
    else if (kind == 18 || kind == 19)
    {
        std::vector<int32_t>& list = kind == 18 ? cops : racers;
        size_t& next = kind == 18 ? nextCop : nextRacer;
        // Cop and racer actors take competitors in list order until the list is used up. With two
        // active racers and three actors of kind 19, the first two become cars and the third
        // becomes a generic actor that follows its path without a car.
        if (next < list.size())
        {
            actor = NewActor(carActors, carCount, kCarActors, index);
            if (actor != nullptr)
            {
                // The competitor is consumed only once a car actor exists for it, so a full pool
                // does not waste one.
                actor->competitor = list[next++];
                actor->placeCar = 1;
            }
        }
        else
            NewActor(genericActors, genericCount, kGenericActors, index);
    }
    else if (kind >= 20 && kind <= 25)
        NewActor(modelPropActors, modelPropCount, kModelPropActors, index);
    else if (kind == 26)
        NewActor(helicopterActors, helicopterCount, kHelicopterActors, index);
    else if (kind == 27)
    {
        actor = NewActor(carActors, carCount, kCarActors, index);
        if (actor != nullptr)
            actor->placeCar = 1;
    }
    else if (kind == 28)
        NewActor(partnerActors, partnerCount, kPartnerActors, index);
    else if (kind == 29)
        NewActor(kind29Actors, kind29Count, kKind29Actors, index);
    else if (kind == 30)
        NewActor(effectActors, effectCount, kEffectActors, index);
}

// Builds the cast for current and poses it at path time 0. The order matters: actors are dropped
// before the arena under their tables is reset, the spline exists before anything is placed on it,
// and the player is cast before the other cars.
void CutsceneManager::SetUpScene()
{
    ClearActors();
    if (arenaBlock != nullptr)
        arena.Reset();
    // The result can be ignored because splineReady records it; after a failure PlaceOnSpline
    // leaves actors where they are.
    if (current->placementMode == CutsceneScene::kPlaceSpline)
        CreateCutsceneSpline(*current, startPosition, startDirection);
    playback.scene = current;
    playback.time = startTime;
    playback.ready = 0;
    playback.paused = current->paused;
    // The cast: active competitors by role, each list in the order PlayCutscene was given.
    std::vector<int32_t> cops, racers;
    for (int32_t c = 0; c < int32_t(kCompetitors); ++c)
    {
        if (links.isActiveCompetitor == nullptr || !links.isActiveCompetitor(links.context, c))
            continue;
        const bool cop = links.isCopCompetitor != nullptr && links.isCopCompetitor(links.context, c);
        (cop ? cops : racers).push_back(c);
    }
    // Sorts by rank. If the order begins 2, 0, 1 and competitors 0, 1 and 2 share a role, they are
    // cast as 1, 2, 0. The stable sort keeps equal ranks in competitor order.
    const auto byOrder = [this](int32_t a, int32_t b) { return competitorOrder[a] < competitorOrder[b]; };
    std::stable_sort(cops.begin(), cops.end(), byOrder);
    std::stable_sort(racers.begin(), racers.end(), byOrder);
    const uint32_t n = std::min(current->actorCount, CutsceneScene::kMaxActors);
    // The local player's car first; a second such actor is left out.
    for (uint32_t i = 0; i < n; ++i)
    {
        if (current->kinds[i] != 17)
            continue;
        CutsceneActor* actor = NewActor(carActors, carCount, kCarActors, i);
        const int32_t local = links.localCompetitor != nullptr ? links.localCompetitor(links.context) : -1;
        const bool active =
            local >= 0 && links.isActiveCompetitor != nullptr && links.isActiveCompetitor(links.context, local);
        actor->competitor = active ? local : -1;
        actor->placeCar = 1;
        firstPlayerCarActor = int32_t(carCount - 1);
        // Takes the local competitor out of both lists so that it cannot be cast a second time as
        // a cop or racer. When there is none, local is -1 and matches no entry.
        for (std::vector<int32_t>* list : {&cops, &racers})
            list->erase(std::remove(list->begin(), list->end(), local), list->end());
        break;
    }
    size_t nextCop = 0, nextRacer = 0;
    for (uint32_t i = 0; i < n; ++i)
        if (current->kinds[i] != 17)
            CastActor(i, current->kinds[i], cops, racers, nextCop, nextRacer);
    // Pairs helicopters and partners by their order in the scene. The surplus of either kind stays
    // without a link.
    for (uint32_t i = 0; i < helicopterCount && i < partnerCount; ++i)
    {
        helicopterActors[i].partner = int32_t(i);
        partnerActors[i].partner = int32_t(i);
    }
    for (CutsceneActor* actor : actorSlots)
        if (actor != nullptr)
        {
            EvaluateActor(*actor, 0.0f);
            // Makes both poses equal, so the actor's speed reads zero until the first real step.
            actor->previous = actor->current;
        }
}

bool CutsceneManager::MovedByHelicopter(const CutsceneActor& actor) const
{
    // A linked partner takes its one update a frame from its helicopter's (a second one would
    // leave it without a step to measure its speed by).
    const bool isPartner = &actor >= partnerActors && &actor < partnerActors + partnerCount;
    // Once the helicopter is detached Advance no longer evaluates it, so the partner has to be
    // updated on its own again.
    return isPartner && actor.partner >= 0 && uint32_t(actor.partner) < helicopterCount &&
           helicopterActors[actor.partner].detached == 0;
}

// Moves one actor to path time at. The old pose is saved first, then the new one is computed, and
// the probes go out last so that they start from the new position.
void CutsceneManager::EvaluateActor(CutsceneActor& actor, float at)
{
    actor.previous = actor.current;
    PlaceActor(actor, at);
    if (ProbeCount(actor) > 0)
        PostProbes(actor);
    if (actor.actorClass != CutsceneActor::kHelicopter)
        return;
    // A helicopter moves its partner with it and keeps where the partner is, where it was
    // itself and how fast it went.
    if (actor.partner >= 0 && uint32_t(actor.partner) < partnerCount)
    {
        CutsceneActor& partner = partnerActors[actor.partner];
        // The recursion is one level deep, because a partner's class is kBase and returns above.
        EvaluateActor(partner, at);
        actor.partnerPosition = partner.current.rows[3];
    }
    actor.lastTransform = actor.previous;
    const Vector4& now = actor.current.rows[3];
    const Vector4& before = actor.previous.rows[3];
    // A zero step, as in the first evaluation of a fresh manager, gives zero velocity and avoids a
    // division by zero.
    actor.velocity = lastStep > 0.0f ? Vector4{(now.x - before.x) / lastStep, (now.y - before.y) / lastStep,
                                               (now.z - before.z) / lastStep, 0.0f}
                                     : Vector4{};
}

// The path's point as a distance along the road spline (its depth past the scene's start offset)
// and offsets to the road's right and up; its own forward turned the same way.
void CutsceneManager::PlaceOnSpline(CutsceneActor& actor, float at)
{
    // Without a path or a finished spline the actor keeps its transform, which is the identity
    // from NewActor if it was never placed.
    if (actor.hasPath == 0 || splineReady == 0)
        return;
    actor.animation.EvaluatePosition(at);
    const Vector4 p = actor.animation.frame.rows[3];
    const float length = spline.totalLength;
    // The path's z is a depth along the road. A depth of 30 with a start offset of -20 lies 50
    // along the spline. The clamp keeps a path that runs past either end on the road.
    float d = p.z - current->startOffset;
    d = d < 0.0f ? 0.0f : d > length ? length : d;
    Vector4 s, tangent;
    spline.EvaluatePosition(s, d);
    spline.EvaluateTangent(tangent, d);
    const Vector4 t = Normalised(tangent);
    const Vector4 r = Normalised(Cross({0.0f, 1.0f, 0.0f, 0.0f}, t));
    const Vector4 u = Cross(t, r);
    const Vector4& f = actor.animation.frame.rows[2];
    // Treats the path's forward as coordinates in the road's right, up and tangent axes and
    // converts it to world space.
    const Vector4 forward = {f.x * r.x + f.y * u.x + f.z * t.x, f.x * r.y + f.y * u.y + f.z * t.y,
                             f.x * r.z + f.y * u.z + f.z * t.z, 0.0f};
    // Only x and y are applied as offsets here, since z has already been spent on the distance
    // along the spline.
    const Vector4 position = {s.x + p.x * r.x + p.y * u.x, s.y + p.x * r.y + p.y * u.y,
                              s.z + p.x * r.z + p.y * u.z, 1.0f};
    Matrix44 m = FrameFacing(forward, position);
    actor.animation.EvaluateOrientation(m);
    m.rows[0].w = m.rows[1].w = m.rows[2].w = 0.0f;
    // Turned frames stay orthonormal: forward kept, up and right rebuilt from it.
    const Vector4 fw = Normalised(m.rows[2]);
    const Vector4 rt = Normalised(Cross(m.rows[1], fw));
    // If up and forward have become parallel there is no right vector to rebuild from, so the
    // turned frame is used unchanged.
    if (rt.x * rt.x + rt.y * rt.y + rt.z * rt.z > 0.0f)
    {
        m.rows[0] = rt;
        m.rows[1] = Cross(fw, rt);
        m.rows[2] = fw;
    }
    actor.current = m;
}

// Samples a route near the start point into a Catmull-Rom spline. It returns false with
// splineReady still 0 if the route search or a sample fails, so a partly filled point array is
// never used.
bool CutsceneManager::CreateCutsceneSpline(const CutsceneScene& scene, const Vector4& start, const Vector4& direction)
{
    splineReady = 0;
    // The spline works in buffers owned by this manager. The cached segment must be cleared with
    // them, as it would otherwise refer to the previous curve.
    spline.points = splinePoints;
    spline.pointCount = 0;
    spline.pointCapacity = int32_t(kSplinePoints);
    spline.lengthTable = splineTable;
    spline.samplesPerSegment = int32_t(kTableEntries);
    spline.cachedSegment = Spline::kNoSegment;
    splineStart = splineEnd = 0.0f;
    float total = 0.0f;
    if (links.findRoute == nullptr || links.routePoint == nullptr ||
        !links.findRoute(links.context, start, direction, std::fabs(scene.startOffset), scene.length + 200.0f,
                         &total) ||
        !(total > 0.0f) || !std::isfinite(total))
        return false;
    // Samples every spacing along the route and one at its end, at most 128.
    const float spacing = std::max(kMinimumSampleSpacing, total / float(kSplinePoints) - 2.0f);
    int32_t n = 0;
    // Stops one short of the capacity to keep a slot for the route's exact end, which is added
    // after the loop.
    for (float d = 0.0f; d < total && n < int32_t(kSplinePoints) - 1; d += spacing)
    {
        Vector4 p;
        if (!links.routePoint(links.context, d, &p))
            return false;
        splinePoints[n] = SplineControlPoint{};
        splinePoints[n++].position = {p.x, p.y, p.z, 1.0f};
    }
    Vector4 end;
    if (!links.routePoint(links.context, total, &end))
        return false;
    splinePoints[n] = SplineControlPoint{};
    splinePoints[n++].position = {end.x, end.y, end.z, 1.0f};
    if (n < 2)
        return false;
    // Set only after all points are in place, because the tangent computation works on pointCount
    // points.
    spline.pointCount = n;
    spline.ComputeTangentsCatmullRom();
    splineStart = 0.0f;
    splineEnd = total;
    splineReady = 1;
    return true;
}

void CutsceneManager::PlaceActor(CutsceneActor& actor, float at)
{
    if (current->placementMode == CutsceneScene::kPlaceSpline)
    {
        PlaceOnSpline(actor, at);
        return;
    }
    if (current->placementMode != CutsceneScene::kPlaceWorld)
    {
        // Every other mode leaves the actor at the identity.
        actor.current = Identity();
        return;
    }
    if (actor.hasPath == 0)
        return;
    // The path's frame (forward along its direction, up kept toward y), turned by its
    // orientation tracks, laid on the scene's origin.
    actor.animation.EvaluatePosition(at);
    Matrix44 m = actor.animation.frame;
    actor.animation.EvaluateOrientation(m);
    // The fourth column is forced to 0, 0, 0, 1 so that Multiply adds the origin's position to the
    // actor's position once and not to its axes.
    m.rows[0].w = m.rows[1].w = m.rows[2].w = 0.0f;
    m.rows[3].w = 1.0f;
    // The local frame goes on the left: a point at (0, 0, 10) with an origin facing +x at (100, 0,
    // 0) lands at (110, 0, 0).
    actor.current = Multiply(m, origin);
}

// Moves the scene on by one frame and re-poses its actors. It needs current to be set and is
// called by Update while playing and not paused.
void CutsceneManager::Advance()
{
    const float step = links.frameStep != nullptr ? links.frameStep(links.context) : 0.0f;
    // Stored before any actor is evaluated, because helicopter velocity and SpeedInMph divide by
    // it.
    lastStep = step;
    float t = playback.time + step;
    // Stepping past the end pins the time to the duration and leaves the actors in their last
    // pose. Update sees that time and ends or rewinds the scene.
    if (t > current->duration)
    {
        playback.time = current->duration;
        return;
    }
    if (syncState == kSyncPending)
    {
        float s = float(double(syncTime) / 1000000.0) - startTime + playback.time;
        // Keeps the jump at least two steps before the end, so there are frames left in which to
        // put the cars down again.
        s = std::min(s, current->duration - 2.0f * step);
        // A jump never goes backwards: if normal time is already past the target, the request is
        // dropped.
        if (t > s)
            syncState = kSyncNone;
        else
        {
            t = s;
            syncState = kSynced;
            // A jump is too far for the ordinary per-frame move, so the cars are marked to be
            // teleported. UpdateGroundContacts completes this when it sees kSynced.
            for (uint32_t i = 0; i < carCount; ++i)
                carActors[i].placeCar = 1;
        }
    }
    playback.time = std::min(t, current->duration);
    for (CutsceneActor* actor : actorSlots)
        if (actor != nullptr && actor->detached == 0 && !MovedByHelicopter(*actor))
            EvaluateActor(*actor, playback.time);
    // Uses the first car in the pool, which is the player's whenever the scene has one, since
    // SetUpScene casts it first.
    if (carCount > 0 && links.clearTrafficAround != nullptr)
        links.clearTrafficAround(links.context, carActors[0].current.rows[3]);
    playback.ready = 1;
}

namespace CutsceneDetail
{
struct TrackReader
{
    const PathAnimation* animation;
};
// Adapter that lets ReadCutsceneCarTracks read a PathAnimation. The context must be a TrackReader,
// and the track is read at the animation's own time, not at playback.time.
bool TrackValue(void* context, uint32_t tag, float* out)
{
    const PathAnimation& a = *static_cast<TrackReader*>(context)->animation;
    const int32_t track = a.FindTrack(tag);
    if (track < 0)
        return false;
    Vector4 v;
    *out = a.EvaluateTrack(v, track, a.time).x;
    return true;
}
} // namespace CutsceneDetail

// Returns true when the actor has a car in the playing scene, even if it has no path; out then
// holds default controls. Throttle-like controls and headlights are handed back in out, while
// damage, vents and siren changes are sent through links at once.
bool CutsceneManager::DriveActor(CutsceneActor* actor, CutsceneCarDrive& out)
{
    out = CutsceneCarDrive();
    if (actor == nullptr || !IsPlaying())
        return false;
    const int32_t car = links.carOf != nullptr ? links.carOf(links.context, actor->competitor) : -1;
    if (car < 0)
        return false;
    if (actor->hasPath == 0)
        return true;
    CutsceneCarState state;
    if (links.carState != nullptr)
        links.carState(links.context, car, &state);
    TrackReader reader{&actor->animation};
    out = ReadCutsceneCarTracks(TrackValue, &reader, state);
    for (uint32_t n = 0; n < 4; ++n)
        if (out.send[n] >= 0.0f && links.sendCarValue != nullptr)
            links.sendCarValue(links.context, car, n, out.send[n]);
    if (out.sirenOn >= 0 && links.sendSiren != nullptr)
        links.sendSiren(links.context, car, out.sirenOn, out.sirenSecond);
    return true;
}

bool CutsceneManager::DriveCompetitorCar(int32_t competitor, CutsceneCarDrive& out)
{
    CutsceneActor* actor = nullptr;
    for (uint32_t i = 0; i < carCount && competitor >= 0 && current != nullptr; ++i)
        if (carActors[i].competitor == competitor)
            actor = &carActors[i];
    return DriveActor(actor, out);
}

// Drives the first car of kind 27. CastActor assigns no competitor to that kind, so carOf is asked
// with the default value the actor carries.
bool CutsceneManager::DriveCutsceneCar(CutsceneCarDrive& out)
{
    CutsceneActor* actor = nullptr;
    for (uint32_t i = 0; i < carCount && current != nullptr && actor == nullptr; ++i)
        if (carActors[i].kind == 27)
            actor = &carActors[i];
    return DriveActor(actor, out);
}

// Sends an actor's pose to its car. After a request to place, the first call teleports the car at
// speed 0, the second teleports it at the actor's speed and clears the request, and later calls
// move it from the previous pose to the current one.
void CutsceneManager::PlaceCar(CutsceneActor& actor)
{
    // Once the animation reaches its end the car is no longer touched.
    if (actor.hasPath == 0 || !(actor.animation.time < actor.animation.GetDuration()))
        return;
    const int32_t car = links.carOf != nullptr ? links.carOf(links.context, actor.competitor) : -1;
    if (car < 0)
        return;
    if (actor.placeCar != 0)
    {
        // Put down standing first, then given the actor's speed, and driven from then on.
        const float speed = actor.placeStep == 0 ? 0.0f : actor.SpeedInMph() / kMphPerMetrePerSecond;
        if (links.teleportCar != nullptr)
            links.teleportCar(links.context, car, actor.current, speed);
        if (actor.placeStep == 0)
            actor.placeStep = 1;
        else
        {
            actor.placeStep = 0;
            actor.placeCar = 0;
        }
        return;
    }
    if (links.moveCar != nullptr)
        links.moveCar(links.context, car, actor.previous, actor.current);
}

// Hands out 1 to kLastInstanceId and then starts again at 1, so 0 is never a valid id. The counter
// is static and therefore shared by all managers.
uint32_t CutsceneManager::NextInstanceId()
{
    static uint32_t last = 0;
    last = last >= kLastInstanceId ? 1 : last + 1;
    return last;
}

// Helicopters fall to the default and get no probes, which fits ApplyGroundContacts spawning them
// without ground.
uint32_t CutsceneManager::ProbeCount(const CutsceneActor& actor) const
{
    switch (actor.actorClass)
    {
    case CutsceneActor::kCar:
    case CutsceneActor::kSmallProp:
        return 4;
    case CutsceneActor::kModel:
        // Until its object stands in the world.
        return actor.spawned != 0 ? 0 : 1;
    case CutsceneActor::kEffect:
        return 1;
    default:
        return 0;
    }
}

void CutsceneManager::PostProbes(const CutsceneActor& actor)
{
    if (links.postGroundProbe == nullptr)
        return;
    // The slot fills the low 16 bits below the probe kind. UpdateGroundContacts builds the same
    // tag to find the answers, so the two must change together.
    const uint32_t tag = kGroundProbeKind << 16 | actor.slot;
    const Vector4& p = actor.current.rows[3];
    const Vector4& r = actor.current.rows[0];
    const Vector4& f = actor.current.rows[2];
    const uint32_t n = ProbeCount(actor);
    for (uint32_t i = 0; i < n; ++i)
    {
        // One under the actor, or one under each corner.
        const float side = n == 1 ? 0.0f : (i & 1) != 0 ? kProbeHalfWidth : -kProbeHalfWidth;
        const float along = n == 1 ? 0.0f : (i & 2) != 0 ? kProbeHalfLength : -kProbeHalfLength;
        const Vector4 at = {p.x + side * r.x + along * f.x, p.y + side * r.y + along * f.y,
                            p.z + side * r.z + along * f.z, 1.0f};
        // Each probe is a vertical segment from kProbeLift above the point to kProbeDepth below
        // it, so ground slightly above the actor is found too.
        links.postGroundProbe(links.context, tag, {at.x, at.y + kProbeLift, at.z, 1.0f},
                              {at.x, at.y - kProbeDepth, at.z, 1.0f});
    }
}

// Kinds 20 to 25 share the preloaded prop models, and other kinds resolve their own model path. A
// helicopter without a usable model of its own falls back to the common one. False means there is
// nothing to spawn yet.
bool CutsceneManager::ModelOf(const CutsceneActor& actor, DovResource::THandle* out) const
{
    *out = DovResource::THandle{};
    if (actor.kind >= 20 && actor.kind <= 25)
        *out = propModels[actor.kind - 20];
    else if (actor.model != 0 && links.resolvePath != nullptr)
        links.resolvePath(links.context, actor.model, out);
    if (out->IsNull() && actor.kind == 26)
        *out = helicopterModel;
    return !out->IsNull();
}

namespace CutsceneDetail
{
// The actor put down on its contacts when every one of them found ground: at their average point,
// upright along their average normal, still facing its way.
bool PlaceOnGround(CutsceneActor& actor, const CutsceneGroundContact* contacts, uint32_t count)
{
    if (count == 0)
        return false;
    Vector4 p = {}, n = {};
    for (uint32_t i = 0; i < count; ++i)
    {
        // One missed probe rejects the whole placement, because an average of the rest would tilt
        // or shift the actor.
        if (contacts[i].valid == 0)
            return false;
        p = {p.x + contacts[i].point.x, p.y + contacts[i].point.y, p.z + contacts[i].point.z, 0.0f};
        n = {n.x + contacts[i].normal.x, n.y + contacts[i].normal.y, n.z + contacts[i].normal.z, 0.0f};
    }
    const float k = 1.0f / float(count);
    // Normalising the sum gives the average direction, so the normals need no division by the
    // count. Opposing normals can cancel to zero, which the next test catches.
    const Vector4 up = Normalised(n);
    if (!(up.x * up.x + up.y * up.y + up.z * up.z > 0.0f))
        return false;
    const Vector4 right = Normalised(Cross(up, actor.current.rows[2]));
    const Vector4 forward = Cross(right, up);
    // A zero right vector means the actor faces straight along the ground normal. Both tests come
    // before the first write, so a false result leaves the transform untouched.
    if (!(right.x * right.x + right.y * right.y + right.z * right.z > 0.0f))
        return false;
    actor.current.rows[0] = right;
    actor.current.rows[1] = up;
    actor.current.rows[2] = forward;
    actor.current.rows[3] = {p.x * k, p.y * k, p.z * k, 1.0f};
    return true;
}
} // namespace CutsceneDetail

// Acts on one actor's probe answers for this frame. The spawned, handedToTraffic, effectSent and
// emitterRunning flags make each action happen once, although this runs every frame.
void CutsceneManager::ApplyGroundContacts(CutsceneActor& actor, const CutsceneGroundContact* contacts, uint32_t count)
{
    // Cars leave before the ground placement, so they are sent the pose their path gave them.
    if (actor.actorClass == CutsceneActor::kCar)
    {
        PlaceCar(actor);
        return;
    }
    if (PlaceOnGround(actor, contacts, count))
        actor.grounded = 1;
    switch (actor.actorClass)
    {
    case CutsceneActor::kSmallProp:
        if (actor.grounded != 0 && actor.handedToTraffic == 0 && links.placeSmallProp != nullptr)
        {
            // Small props have kinds 11 to 16, so the last argument runs from 0 to 5.
            links.placeSmallProp(links.context, actor.current, actor.slot, actor.kind - 11);
            actor.handedToTraffic = 1;
        }
        break;
    case CutsceneActor::kModel:
    case CutsceneActor::kHelicopter:
    {
        // A helicopter flies and need not wait for ground. Other models wait for a frame in which
        // their probe hit.
        const bool ground = actor.actorClass == CutsceneActor::kHelicopter || actor.grounded != 0;
        DovResource::THandle model;
        if (actor.spawned == 0 && ground && ModelOf(actor, &model))
        {
            actor.instanceId = NextInstanceId();
            const uint32_t modelClass = actor.kind == 26 ? 2 : actor.kind == 29 ? 3 : 1;
            if (links.spawnModel != nullptr)
                links.spawnModel(links.context, model, actor.instanceId, actor.current, modelClass);
            // Set after the spawn link was offered the model, and it also stops further ground
            // probes, as ProbeCount then returns 0.
            actor.spawned = 1;
        }
        if (actor.spawned != 0 && actor.kind == 29 && actor.effectSent == 0)
        {
            if (links.setModelEffect != nullptr)
                links.setModelEffect(links.context, actor.instanceId);
            actor.effectSent = 1;
        }
        break;
    }
    case CutsceneActor::kEffect:
        // The flag is set only if the emitter really started, so a refusal is tried again on the
        // next frame with a valid contact.
        if (actor.emitterRunning == 0 && count > 0 && contacts[0].valid != 0 && links.startEmitter != nullptr &&
            links.startEmitter(links.context, actor))
            actor.emitterRunning = 1;
        break;
    default:
        break;
    }
}

// Undoes what ApplyGroundContacts created for the actor. Clearing each flag keeps a second call
// from removing the same model or emitter twice. The general releaseActor link comes last, for
// actors of any class.
void CutsceneManager::ReleaseActor(CutsceneActor& actor)
{
    if ((actor.actorClass == CutsceneActor::kModel || actor.actorClass == CutsceneActor::kHelicopter) &&
        actor.spawned != 0)
    {
        if (links.removeModel != nullptr)
            links.removeModel(links.context, actor.instanceId);
        actor.spawned = 0;
    }
    if (actor.actorClass == CutsceneActor::kEffect && actor.emitterRunning != 0)
    {
        if (links.stopEmitter != nullptr)
            links.stopEmitter(links.context, actor);
        actor.emitterRunning = 0;
    }
    if (links.releaseActor != nullptr)
        links.releaseActor(links.context, actor);
}

void CutsceneManager::UpdateGroundContacts()
{
    ManagerCallLog::Record("Cutscenes", "PostSceneUpdate");
    if (!IsPlaying())
        return;
    if (syncState == kSynced)
    {
        for (uint32_t i = 0; i < carCount; ++i)
        {
            carActors[i].placeCar = 1;
            // Starts the two-step put-down from the beginning. A car that was already at its
            // second step when the jump came would otherwise skip the standing one.
            carActors[i].placeStep = 0;
        }
        syncState = kSyncNone;
    }
    std::vector<CutsceneGroundContact> contacts(kMaxContacts);
    uint32_t n = links.readGroundContacts != nullptr ? links.readGroundContacts(links.context, contacts.data(), kMaxContacts) : 0;
    // Limits the count to the buffer's size in case the link reports more contacts than it was
    // given room for.
    n = std::min(n, kMaxContacts);
    for (uint32_t slot = 0; slot < CutsceneScene::kMaxActors; ++slot)
    {
        CutsceneActor* actor = actorSlots[slot];
        if (actor == nullptr)
            continue;
        // Up to four answers of the actor's own probes.
        CutsceneGroundContact mine[4];
        uint32_t count = 0;
        const uint32_t tag = kGroundProbeKind << 16 | slot;
        // Picks out this actor's answers by tag and ignores any beyond the fourth, the most that
        // ProbeCount ever asks for.
        for (uint32_t i = 0; i < n && count < 4; ++i)
            if (contacts[i].tag == tag)
                mine[count++] = contacts[i];
        ApplyGroundContacts(*actor, mine, count);
    }
}

// Tears down the scene and returns to idle. The links run first because they still need the actors
// and the camera request, which are cleared afterwards. requested is left alone, so a different
// scene asked for in the meantime starts from idle.
void CutsceneManager::EndScene()
{
    if (links.releaseTraffic != nullptr)
        links.releaseTraffic(links.context);
    for (CutsceneActor* actor : actorSlots)
        if (actor != nullptr)
            ReleaseActor(*actor);
    if (links.followPlayback != nullptr)
        links.followPlayback(links.context, false);
    if (links.endCamera != nullptr)
        links.endCamera(links.context, cameraRequest);
    cameraRequest = -1;
    current = nullptr;
    ClearActors();
    playback = CutscenePlayback();
    lastStep = 0.0f;
    syncState = kSyncNone;
    // Stays set until the next Update clears it, so others have one frame in which to see that a
    // scene ended.
    justEnded = 1;
    playState = kIdle;
}

// One frame of the manager. Loading goes through bundleState and then modelsState, and nothing
// plays until both are done. After that at most one play state is handled per call, so a request
// needs three calls to reach kPlaying and a fourth for its first Advance.
void CutsceneManager::Update()
{
    ManagerCallLog::Record("Cutscenes", "Update");
    justEnded = 0;
    if (bundleState <= 1)
    {
        bundleState = 2;
        if (links.requestBundle != nullptr)
            links.requestBundle(links.context);
        return;
    }
    if (bundleState == 2)
    {
        const uint32_t s = links.bundleRequestState != nullptr ? links.bundleRequestState(links.context) : 0;
        // Idle counts as waiting too, because the request may not have been picked up yet. Any
        // other answer moves on.
        if (s == kRequestInProgress || s == kRequestIdle)
            return;
        bundleState = 3;
    }
    // The props and the helicopter are asked for once the world runs.
    if (modelsState == 0 && links.worldRunning != nullptr && links.worldRunning(links.context))
    {
        modelsState = 1;
        if (links.requestModels != nullptr)
            links.requestModels(links.context);
    }
    else if (modelsState == 1)
    {
        const uint32_t s = links.modelsRequestState != nullptr ? links.modelsRequestState(links.context) : 0;
        if (s != kRequestInProgress && s != kRequestIdle)
            modelsState = 2;
    }
    const bool world = links.worldReady != nullptr && links.worldReady(links.context);
    const bool clock = links.clockRuns != nullptr && links.clockRuns(links.context);
    // While the world, the models or the clock is not ready, the play state and time stand still.
    if (!world || modelsState != 2 || !clock)
        return;
    switch (playState)
    {
    case kIdle:
        if (requested != nullptr)
            playState = kStarting;
        break;
    case kStarting:
        current = requested;
        // The request may have been withdrawn between the two frames.
        if (current == nullptr)
        {
            playState = kIdle;
            break;
        }
        SetUpScene();
        playState = kStarted;
        break;
    case kStarted:
        if (requested != current)
        {
            playState = kEnding;
            EndScene();
            break;
        }
        // The scene waits fully set up in its first pose until PlayCutscene is called again for it
        // with play set.
        if (autoPlay == 0)
            break;
        if (links.followPlayback != nullptr)
            links.followPlayback(links.context, true);
        if (!current->cameraIds.empty())
        {
            const uint32_t n = uint32_t(current->cameraIds.size());
            // The player's place in the car pool selects the camera id. Without a player car, or
            // when that place lies outside the list, the first id is used.
            const uint32_t entry = firstPlayerCarActor >= 0 && uint32_t(firstPlayerCarActor) < carCount &&
                                           uint32_t(firstPlayerCarActor) < n
                                       ? uint32_t(firstPlayerCarActor)
                                       : 0;
            cameraRequest = links.startCamera != nullptr ? links.startCamera(links.context, current->cameraIds[entry]) : -1;
        }
        playState = kPlaying;
        break;
    case kPlaying:
    {
        // A new or withdrawn request interrupts the scene before time moves on.
        bool ended = requested != current;
        if (!ended)
        {
            if (autoPlay != 0 && playback.paused == 0)
                Advance();
            // Tested even when paused or not advancing, so a time already at the end still
            // finishes the scene.
            if (playback.time >= current->duration)
            {
                // A looping scene keeps its cast and camera and only rewinds the time.
                if (current->loop != 0)
                    playback.time = startTime;
                else
                {
                    // Without this the idle state would find the same request again and restart
                    // the finished scene.
                    requested = nullptr;
                    ended = true;
                }
            }
        }
        if (ended)
        {
            playState = kEnding;
            EndScene();
        }
        break;
    }
    default:
        EndScene();
        break;
    }
}
} // namespace DovViewModels
