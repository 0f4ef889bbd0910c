// The cinematic camera library's game side.
#include "camera/cinematic/tak_camera_player.h"

#include <cmath>
#include <cstring>

#include "camera/camera_context.h"
#include "camera/cinematic/tak_axes.h"
#include "camera/cinematic/tak_elements.h"
#include "camera/cinematic/tak_take.h"
#include "core/math/vpu.h"
#include "platform/ptr32.h"

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace
{
// The heap of the running library and the player that started it: one library, one heap.
MemoryHeap* g_takHeap = nullptr;
// Set and cleared together with g_takHeap, so that a starting player can find the one that holds
// the library and shut it down before placing its own heap over the block.
TakCameraPlayer* g_takOwner = nullptr;

// The library's allocation hook. Every block gets kAlignment (16) bytes of alignment whatever its
// size, and without a heap the answer is null.
void* TakHeapAllocate(uint32_t size, const char*, uint32_t)
{
    return g_takHeap != nullptr ? g_takHeap->Allocate(size, TakCameraPlayer::kAlignment) : nullptr;
}

// The counterpart hook. It needs g_takHeap to be still set, so the library has to finish freeing
// before Shutdown clears that pointer; a free that comes later is dropped.
void TakHeapFree(void* pointer, uint32_t, const char*)
{
    if (g_takHeap != nullptr && pointer != nullptr)
        g_takHeap->Free(pointer);
}

// Copying the bytes instead of casting the pointer keeps the read valid at an unaligned address.
uint32_t TakWord(const uint8_t* at)
{
    uint32_t v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

// Steps at or below this count as a stopped clock, which keeps 1 / step in RefreshTarget finite.
constexpr float kTakSmallestStep = 1.1920929e-7f; // 2^-23
} // namespace

// Only the diagonal is set because the member initialiser has already zeroed the rest. Until a car
// is found the library sees an unrotated target at the origin.
TakCarTarget::TakCarTarget()
{
    matrix.rows[0].x = matrix.rows[1].y = matrix.rows[2].z = matrix.rows[3].w = 1.0f;
}

// The pose carries the library's time scale in blendWeight.
void TakPoseOutput::SetTimeScale(float scale)
{
    if (owner != nullptr)
        owner->blendWeight = scale;
}

// Reorders rows as well as components: library rows 1, 2, 0 become game rows 0, 1, 2, and a
// library (10, 11, 12) becomes (11, 12, 10). The field of view written is the last one set, so
// SetFieldOfView has to come before this call.
void TakPoseOutput::ApplyCamera(const Matrix44& matrix, float)
{
    if (owner == nullptr)
        return;
    owner->matrix.rows[0] = TakAxes::ToGame(matrix.rows[1], 0.0f);
    owner->matrix.rows[1] = TakAxes::ToGame(matrix.rows[2], 0.0f);
    owner->matrix.rows[2] = TakAxes::ToGame(matrix.rows[0], 0.0f);
    owner->matrix.rows[3] = TakAxes::ToGame(matrix.rows[3], 0.0f);
    owner->fieldOfView = fieldOfView;
}

void TakGenericGroupHook::Initialise()
{
    // With the buffer zeroed and one byte held back from strncpy, the name stays terminated.
    std::memset(groupName, 0, sizeof groupName);
    std::strncpy(groupName, "GenericTakes", sizeof groupName - 1);
    groupId = TAK::StringHash(groupName);
    TAK::FindOrCreateGroupInContext(TAK::kGenericContext, groupId);
}

// Copies all kNameBytes, not just up to the terminator, so buffer needs room for 28 bytes. With
// another id it is left untouched.
void TakGenericGroupHook::GetName(uint32_t id, char* buffer) const
{
    if (id == groupId && buffer != nullptr)
        std::memcpy(buffer, groupName, sizeof groupName);
}

// The order is heap, hooks, start-up, then the objects that live in that heap, then the mover that
// ties them together. Returns before running is set come before any hook is installed; later
// failures go through Shutdown, which undoes what was built.
bool TakCameraPlayer::Initialise(CameraPose* pose, CameraContext* ctx)
{
    Shutdown();
    // A library another player started is ended first: this player starts it again.
    if (g_takOwner != nullptr)
        g_takOwner->Shutdown();
    context = ctx;
    void* base = nullptr;
    uint32_t bytes = 0;
    // Tests the last byte, not the one past it, so a block that ends exactly at the top of the
    // 32-bit range is still accepted.
    if (links.libraryMemory == nullptr || !links.libraryMemory(&base, &bytes) || base == nullptr ||
        !platform::FitsPtr32(static_cast<uint8_t*>(base) + bytes - 1))
        return false;
    if (!heap.Init(base, bytes))
        return false;
    // Both pointers are set before the hooks go in, because allocations made during start-up
    // already come through TakHeapAllocate.
    g_takHeap = &heap;
    g_takOwner = this;
    TAK::SetMemoryHooks(TakHeapAllocate, TakHeapFree);
    // Set before Startup, since Shutdown returns at once while running is 0 and could not clean up
    // a failed start.
    running = 1;
    if (!TAK::Startup())
    {
        Shutdown();
        return false;
    }
    target = TAK::Create<TakCarTarget>("TakCarTarget");
    output = TAK::Create<TakPoseOutput>("TakPoseOutput", pose);
    // Each handler is a type of its own, and a template argument must be a constant, so a loop
    // over the index cannot create them.
    handlers[0] = TAK::Create<TakGameChannelHandler<0>>("TakGameChannelHandler0");
    handlers[1] = TAK::Create<TakGameChannelHandler<1>>("TakGameChannelHandler1");
    handlers[2] = TAK::Create<TakGameChannelHandler<2>>("TakGameChannelHandler2");
    handlers[3] = TAK::Create<TakGameChannelHandler<3>>("TakGameChannelHandler3");
    handlers[4] = TAK::Create<TakGameChannelHandler<4>>("TakGameChannelHandler4");
    handlers[5] = TAK::Create<TakGameChannelHandler<5>>("TakGameChannelHandler5");
    handlers[6] = TAK::Create<TakGameChannelHandler<6>>("TakGameChannelHandler6");
    tick = TAK::Create<TakTickRecorder>("TakTickRecorder");
    world = TAK::Create<TakInertWorldHooks>("TakInertWorldHooks");
    avatars.Reset();
    TAK::SetTickHook(tick);
    TAK::SetScene(&avatars);
    groupHook.Initialise();
    TAK::SetWorldHooks(world);
    TAK::TAKSystem* system = TAK::System();
    TAK::TAKCameraMover* mover =
        TAK::Create<TAK::TAKCameraMover>("TAKCameraMover", target, system->playingTake, output);
    // From here the mover is responsible for target and output. If its creation failed, the
    // system's mover stays null, which tells Shutdown to destroy the two itself.
    system->SetMover(mover);
    bool complete = target != nullptr && output != nullptr && tick != nullptr && world != nullptr && mover != nullptr;
    for (TAK::TAKChannelHandler* h : handlers)
    {
        // Handlers are added even after an earlier creation failed, since the channels are what
        // frees them at shutdown.
        complete = complete && h != nullptr;
        if (h != nullptr && system->channels != nullptr)
            system->channels->AddHandler(h);
    }
    TAK::RegisterSceneGroups();
    if (!complete)
    {
        Shutdown();
        return false;
    }
    return true;
}

void TakCameraPlayer::Shutdown()
{
    // Makes a repeated call harmless, and keeps a player whose library was taken over from ending
    // the one that now runs.
    if (running == 0)
        return;
    // The library frees its system, channels (with the handlers), the mover (with the target and
    // output it was handed), hooks and contexts; the avatars are the player's own.
    TAK::SetScene(nullptr);
    if (TAK::System() != nullptr && TAK::System()->mover == nullptr)
    {
        // A start-up that failed before the mover took them.
        TAK::Destroy(target);
        TAK::Destroy(output);
    }
    // Has to run while the hooks and g_takHeap still stand, because its frees go back through
    // TakHeapFree.
    TAK::Shutdown();
    target = nullptr;
    output = nullptr;
    tick = nullptr;
    world = nullptr;
    for (TAK::TAKChannelHandler*& h : handlers)
        h = nullptr;
    TAK::SetMemoryHooks(nullptr, nullptr);
    g_takHeap = nullptr;
    g_takOwner = nullptr;
    // The block stays designated for the library; only this heap's hold on it ends, so that the
    // next start (this player's or another's) places a fresh heap over it.
    heap.Shutdown();
    // Dropping the handle means that PlayTake finds nothing after a restart until a list is added
    // again.
    takeList = DovResource::THandle{};
    running = 0;
}

// Returns false only when the list itself cannot be read; a bad record is skipped and the walk
// goes on. It reads the list's memory anew at each call, so the resource must stay loaded as long
// as its takes are wanted.
template <typename Visit> bool TakCameraPlayer::WalkTakeList(const DovResource::THandle& list, Visit visit) const
{
    const uint8_t* header = list.GetData();
    // An empty handle ends here, before list.entry is followed below.
    if (header == nullptr || list.GetBytes() < 16)
        return false;
    // The handle array must lie inside the list's block; its count is held to what fits there.
    const uintptr_t base = uintptr_t(list.entry->Main());
    const uintptr_t end = base + list.entry->size[MAIN];
    const uintptr_t array = TakWord(header + 8);
    // An array address equal to the end is refused too, so a list with no room for even one byte
    // of handles reads as false.
    if (array < base || array >= end)
        return false;
    uint32_t count = TakWord(header + 12);
    // With 8-byte handles, a 32-byte list whose array starts at byte 16 has room for (32 - 16) / 8
    // = 2, so a stored count of 1000000 is cut to 2.
    const uint64_t fits = (end - array) / sizeof(DovResource::THandle);
    if (count > fits)
        count = uint32_t(fits);
    const uint8_t* handles = header + (array - uintptr_t(header));
    for (uint32_t i = 0; i < count; ++i)
    {
        DovResource::THandle h;
        std::memcpy(&h, handles + i * sizeof h, sizeof h);
        const uint8_t* record = h.GetData();
        // The last word read from a record starts at byte 16, hence the 20 bytes.
        if (record == nullptr || h.GetBytes() < 20)
            continue;
        const uintptr_t recordBase = uintptr_t(h.entry->Main());
        const uintptr_t recordEnd = recordBase + h.entry->size[MAIN];
        const uintptr_t block = TakWord(record + 16);
        // The end is compared before the subtraction, as recordEnd - block is unsigned and would
        // wrap for a block beyond the record.
        if (block < recordBase || block >= recordEnd || recordEnd - block < TAK::TAKTakeData::kHeaderSize ||
            (block & 3) != 0)
            continue;
        visit(TakWord(record + 8), TakWord(record + 12),
              reinterpret_cast<TAK::TAKTakeData*>(block), uint32_t(recordEnd - block));
    }
    return true;
}

bool TakCameraPlayer::AddTakeList(const DovResource::THandle& list)
{
    if (running == 0)
        return false;
    const bool read = WalkTakeList(list,
                                   [](uint32_t contextId, uint32_t groupId, TAK::TAKTakeData* block, uint32_t available)
                                   {
                                       // A block that fails validation is not registered. PlayTake
                                       // walks the same blocks again, which is why it asks
                                       // IsRefused.
                                       if (TAK::ValidateTake(block, available))
                                           TAK::AddTake(block, contextId, groupId);
                                   });
    if (TAK::TAKSystem* system = TAK::System(); system != nullptr && system->mover != nullptr)
        system->mover->AttachShakeTakes();
    // Replaces any earlier list, so PlayTake searches only the latest one. It is stored even when
    // the read failed; PlayTake then finds no take and stops playback.
    takeList = list;
    return read;
}

TakCameraPlayer::Cleared TakCameraPlayer::ClearTakes()
{
    // Playback stops first, so that the system is not playing a take while the groups are being
    // emptied.
    if (TAK::TAKSystem* system = TAK::System())
        system->PlayTakeData(nullptr);
    TAK::ClearAllGroups();
    takeList = DovResource::THandle{};
    return {0, 0};
}

void TakCameraPlayer::PlayTake(uint32_t takeNumber)
{
    TAK::TAKSystem* system = TAK::System();
    if (system == nullptr)
        return;
    TAK::TAKTakeData* found = nullptr;
    WalkTakeList(takeList,
                 [&](uint32_t, uint32_t, TAK::TAKTakeData* block, uint32_t)
                 {
                     // The walk cannot be cut short, so the null test makes the first of several
                     // takes with the same id win.
                     if (found == nullptr && !block->IsRefused() && block->id == takeNumber)
                         found = block;
                 });
    system->PlayTakeData(found);
}

void TakCameraPlayer::Stop()
{
    if (TAK::TAKSystem* system = TAK::System())
        system->PlayTakeData(nullptr);
    // Stop itself puts the field of view back to 90 degrees; PlayTake with an unknown number does
    // not ask for that.
    if (output != nullptr)
        output->ResetFieldOfView();
}

bool TakCameraPlayer::IsTakeFinished() const
{
    TAK::TAKSystem* system = TAK::System();
    const TAK::TAKTake* take = system != nullptr ? system->GetPlayingTake() : nullptr;
    // The comparison is exact: 0.999 is still playing, and so is a NaN time, which equals nothing.
    return take == nullptr || take->time == 1.0f;
}

void TakCameraPlayer::SetHold(uint8_t hold)
{
    TAK::TAKSystem* system = TAK::System();
    if (system != nullptr && system->mover != nullptr)
        system->mover->SetHold(hold != 0);
}

// Each early return leaves the target as it was, so the camera keeps following the last known
// values when the car is gone.
void TakCameraPlayer::RefreshTarget()
{
    if (context == nullptr || target == nullptr)
        return;
    const int32_t car = context->targetCar;
    const CameraVehicleLinks& v = context->vehicles;
    if (car == -1 || v.carActive == nullptr || !v.carActive(car))
        return;
    const Matrix44* m = v.carWorldMatrix != nullptr ? v.carWorldMatrix(car) : nullptr;
    if (m == nullptr)
        return;
    // For a car outside the vehicle world the last velocity is used again and the acceleration
    // stays as it is.
    Vector4 velocity = target->previousVelocity;
    if (v.carInVehicleWorld != nullptr && v.carInVehicleWorld(car))
    {
        velocity = {};
        if (v.carVelocity != nullptr)
            v.carVelocity(car, &velocity);
        float step = 0.0f;
        // A clock stopped or at no time scale keeps the last acceleration.
        if (v.simulationStep != nullptr && v.simulationStep(&step) && step > kTakSmallestStep)
        {
            // From (1, 2, 3) to (2, 2, 2) in a step of 0.05 gives (20, 0, -20) in game axes, which
            // is (-20, 20, 0) in the library's.
            const Vector4 a = (velocity - target->previousVelocity) * (1.0f / step);
            target->acceleration = TakAxes::ToLibrary(a, 0.0f);
        }
        // Stored even when the clock stands still, so the next acceleration covers one step and
        // not the whole change during the pause.
        target->previousVelocity = velocity;
    }
    target->matrix = TakAxes::RotationToLibrary(*m);
    target->position = TakAxes::ToLibrary(m->rows[3], 1.0f);
    target->velocity = TakAxes::ToLibrary(velocity, 0.0f);
}

// The origin is held in library axes: (100, 200, 300) comes out as (200, 300, 100). Outside a
// scene-relative set-up the offset is zero, so callers can add it unconditionally.
Vector4 TakCameraPlayer::SceneOffset() const
{
    return avatars.sceneRelative != 0 ? TakAxes::ToGame(avatars.origin, 0.0f) : Vector4{};
}

void TakCameraPlayer::Update(float dt)
{
    if (running == 0)
        return;
    // Target and avatars are refreshed before the system and the mover step, so that the takes see
    // this frame's positions.
    RefreshTarget();
    avatars.Update();
    TAK::TAKSystem* system = TAK::System();
    system->Update(dt);
    if (system->mover != nullptr)
        system->mover->Update(dt);
    // Has to follow the mover's update, because ApplyCamera overwrites row 3 with the position
    // relative to the scene.
    if (avatars.sceneRelative != 0 && output != nullptr && output->owner != nullptr)
    {
        Vector4& p = output->owner->matrix.rows[3];
        const Vector4 o = SceneOffset();
        p = {p.x + o.x, p.y + o.y, p.z + o.z, p.w};
    }
}

// Zero stands for no playing take, an unknown selector and the three selectors that belong to
// GetChannelFlag alike.
float TakCameraPlayer::GetChannelValue(uint32_t channel) const
{
    TAK::TAKSystem* system = TAK::System();
    const TAK::TAKTake* take = system != nullptr ? system->GetPlayingTake() : nullptr;
    if (take == nullptr)
        return 0.0f;
    switch (channel)
    {
    case kGameCameraBlend:
        return take->GetFloat(TAK::GAME_CAM_BLEND);
    case kMotionBlurVehicle:
        return take->GetFloat(TAK::MOTION_BLUR_VEHICLE);
    case kMotionBlurWorld:
        return take->GetFloat(TAK::MOTION_BLUR_WORLD);
    case kBlurIntensity:
    {
        // The cube flattens low settings: 0.5 gives 125, but 0.1 gives only 1.
        const float b = take->GetFloat(TAK::BLUR_INTENSITY);
        return b * b * b * 1000.0f;
    }
    case kFarFocus:
        return take->GetFloat(TAK::FAR_FOCUS);
    case kBlurFalloff:
        return take->GetFloat(TAK::BLUR_FALLOFF) * 1000.0f;
    case kExposureBias:
        return take->GetFloat(TAK::EXPOSURE_BIAS);
    case kFisheyeWarp:
        return take->GetFloat(TAK::LENS_FISHEYE_WARP);
    case kFisheyeScale:
        return take->GetFloat(TAK::LENS_FISHEYE_SCALE);
    case kFisheyePower:
        return take->GetFloat(TAK::LENS_FISHEYE_POWER);
    case kBystanderPerceivedDistance:
        return take->GetFloat(TAK::BYSTANDER_PERCEIVED_DISTANCE);
    case kBystanderMinFov:
        return take->GetFloat(TAK::BYSTANDER_MIN_FOV);
    case kBystanderMaxFov:
        return take->GetFloat(TAK::BYSTANDER_MAX_FOV);
    default:
        return 0.0f;
    }
}

// An authored value has to be above zero to count as set; negative values read as false.
bool TakCameraPlayer::GetChannelFlag(uint32_t channel) const
{
    TAK::TAKSystem* system = TAK::System();
    const TAK::TAKTake* take = system != nullptr ? system->GetPlayingTake() : nullptr;
    if (take == nullptr)
        return false;
    switch (channel)
    {
    case kEnvMapOverride:
        return take->GetInt(TAK::ENVMAP_OVERRIDE) > 0;
    case kLensOverride:
        return take->GetInt(TAK::LENS_OVERRIDE) > 0;
    case kBystanderEnable:
        return take->GetInt(TAK::BYSTANDER_ENABLE) > 0;
    default:
        return false;
    }
}

// Reads the mover and not the take, so it can answer while nothing plays.
void TakCameraPlayer::GetShotPoint(Vector4& out) const
{
    TAK::TAKSystem* system = TAK::System();
    if (system == nullptr || system->mover == nullptr)
    {
        out = {};
        return;
    }
    out = TakAxes::ToGame(system->mover->lookPoint, 0.0f) + SceneOffset();
    out.w = 0.0f;
}

void TakCameraPlayer::GetFocusAvatarPosition(Vector4& out)
{
    out = {};
    TAK::TAKSystem* system = TAK::System();
    const TAK::TAKTake* take = system != nullptr ? system->GetPlayingTake() : nullptr;
    if (take == nullptr)
        return;
    // The authored number counts from 1, so 2 picks index 1. A 0 wraps to the largest uint32_t
    // instead of becoming a negative index.
    const int32_t n = take->GetInt(TAK::AVATAR_LOOK);
    const Vector4* p = avatars.GetAvatarPosition(uint32_t(n - 1), 0);
    if (p == nullptr)
        return;
    out = TakAxes::ToGame(*p, 0.0f) + SceneOffset();
    out.w = 0.0f;
}
