/*
 * Builds the UI's cameras from configuration records and blends the view when the selected record
 * changes. Initialise comes first; Prepare is then called until it returns true, and Rebuild runs
 * again when the screen size or the angle scale changes. The named cameras sit in a small array
 * behind a table sorted by hash, which FindCamera searches. The screen's selection runs beside
 * that table: SetScreenCamera and Update build a target from the selected record's handle and move
 * blendedCamera towards it.
 */
#include "ui/managers/ui_camera_manager.h"

#include <cmath>
#include <cstring>

#include "core/math/quaternion.h"
#include "resource/binding/typed_binding_readers.h"
#include "ui/managers/ui_config_manager.h"
#include "ui/managers/ui_record_reader.h"

using namespace UIRecord;
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace
{
// A camera record's fields run to its byte at 98.
constexpr uint32_t kCameraRecordBytes = 99;
} // namespace

namespace
{
constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kAspectEpsilon = 1.1920929e-7f;

Vector4 V4(const uint8_t* record, uint32_t offset)
{
    return Vector4{F32(record, offset), F32(record, offset + 4), F32(record, offset + 8), F32(record, offset + 12)};
}

// At t = 0 the result is a's view, at t = 1 it is b's. `out` must not be `a`: it is overwritten
// with b before a's angle and planes are read.
void BlendCameras(RenderCamera& out, const RenderCamera& a, const RenderCamera& b, float t)
{
    KoMathVPU::Transform qa, qb;
    KoMathVPU::QuaternionFromMatrix(qa, a.cameraToWorld);
    KoMathVPU::QuaternionFromMatrix(qb, b.cameraToWorld);
    Vector4 p = qa.rotation, q = qb.rotation;
    float d = p.x * q.x + p.y * q.y + p.z * q.z + p.w * q.w;
    // q and -q are the same rotation; flipping the sign takes the shorter way round.
    if (d < 0.0f)
    {
        q = Vector4{-q.x, -q.y, -q.z, -q.w};
        d = -d;
    }
    float wa = 1.0f - t, wb = t;
    // For nearly equal rotations sin(angle) goes to zero and the division would break down, so the
    // plain weights stay. A dot product rounded above 1 is kept away from acos as well.
    if (d < 0.9995f)
    {
        const float angle = std::acos(d);
        const float s = std::sin(angle);
        wa = std::sin((1.0f - t) * angle) / s;
        wb = std::sin(t * angle) / s;
    }
    Vector4 r{p.x * wa + q.x * wb, p.y * wa + q.y * wb, p.z * wa + q.z * wb, p.w * wa + q.w * wb};
    const float length = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w);
    if (length > 0.0f)
        r = Vector4{r.x / length, r.y / length, r.z / length, r.w / length};
    const Vector4& pa = a.cameraToWorld.rows[3];
    const Vector4& pb = b.cameraToWorld.rows[3];
    KoMathVPU::Transform blended;
    blended.rotation = r;
    blended.translation = Vector4{pa.x + (pb.x - pa.x) * t, pa.y + (pb.y - pa.y) * t, pa.z + (pb.z - pa.z) * t, 1.0f};
    Matrix44 world;
    KoMathVPU::MatrixFromQuaternion(world, blended);
    out = b;
    out.fieldOfView = a.fieldOfView + (b.fieldOfView - a.fieldOfView) * t;
    out.nearPlane = a.nearPlane + (b.nearPlane - a.nearPlane) * t;
    out.farPlane = a.farPlane + (b.farPlane - a.farPlane) * t;
    out.SetFieldOfView(out.fieldOfView);
    const Vector4& eye = blended.translation;
    const Vector4& forward = world.rows[2];
    out.LookAt(eye, world.rows[1], Vector4{eye.x + forward.x, eye.y + forward.y, eye.z + forward.z, 1.0f});
}
} // namespace

// The cubic 3x^2 - 2x^3, clamped: 0.2 gives 0.04 * 2.6 = 0.104.
float UICameraBlendEase(float x)
{
    if (x <= 0.0f)
        return 0.0f;
    if (x >= 1.0f)
        return 1.0f;
    return x * x * (3.0f - 2.0f * x);
}

// Starts from a fresh object, so earlier cameras, selection and blend are dropped and Prepare has
// to run again. The configuration is held as a pointer and has to outlive its use here.
void UICameraManager::Initialise(const UIConfigManager* config)
{
    *this = UICameraManager();
    configuration = config;
    RenderCamera& c = defaultCamera;
    c.Initialize(1.5707964f, kCanvasAspect, 0.0f, 1000.0f);
    c.aspect = kCanvasAspect;
    c.nearPlane = 0.0f;
    c.farPlane = 1000.0f;
    c.SetOrthographic(6.4f, 3.6f);
    Matrix44 world;
    world.rows[0] = Vector4{-1.0f, 0.0f, 0.0f, 0.0f};
    world.rows[1] = Vector4{0.0f, -1.0f, 0.0f, 0.0f};
    world.rows[2] = Vector4{0.0f, 0.0f, 1.0f, 0.0f};
    world.rows[3] = Vector4{6.4f, 3.6f, -10.0f, 1.0f};
    c.SetWorldMatrix(world);
    blendTime = 0.5f;
    // Half a second in microseconds, matching blendTime; no blend runs until StartBlend sets
    // hasBlendSource.
    blendTimer.count = 500000;
    readerState = -1;
    FovScale = 1.0f;
}

bool UICameraManager::Prepare(const UIEnvironment& env)
{
    if (prepareState == 2)
        return true;
    if (configuration == nullptr || !configuration->IsLoaded())
        return false;
    cameraList = configuration->GetRecordHandle(32);
    Rebuild(env);
    prepareState = 2;
    return true;
}

bool UICameraManager::BuildCamera(RenderCamera& camera, const uint8_t* record, const UIEnvironment& env)
{
    if (U8(record, 98) == 1)
    {
        camera = defaultCamera;
        return false;
    }
    float aspect = F32(record, 80);
    const uint8_t screenAspect = U8(record, 96);
    // A screen height of zero would be divided by, so the record's own aspect stands until there
    // is a size.
    if (screenAspect != 0 && env.screenHeight != 0)
    {
        aspect = float(env.screenWidth) / float(env.screenHeight);
        screenSize[0] = env.screenWidth;
        screenSize[1] = env.screenHeight;
    }
    float fov = F32(record, 88) * kDegreesToRadians;
    // Value 1 alone takes the scale; other non-zero values take the screen's aspect without it.
    if (screenAspect == 1)
        fov *= FovScale;
    // The tangent of the half angle grows by aspect squared over kCanvasAspect: 60 degrees at
    // aspect 1.5 gives 0.5774 * 2.25 / 1.7778 = 0.7307, an angle of 1.262 radians.
    if ((U8(record, 97) != 0 && aspect > 1.0f) || aspect > kCanvasAspect)
        fov = 2.0f * std::atan(std::tan(fov / 2.0f) * aspect * aspect / kCanvasAspect);
    camera = RenderCamera{};
    camera.Initialize(fov, aspect, F32(record, 92), F32(record, 84));
    camera.aspect = aspect;
    camera.nearPlane = F32(record, 92);
    camera.farPlane = F32(record, 84);
    camera.SetFieldOfView(fov);
    camera.LookAt(V4(record, 48), V4(record, 32), V4(record, 64));
    return true;
}

// Keeps the hashes ascending, with each entry at its hash's index, for FindCamera's binary search.
// A repeated hash takes over the entry, though the earlier camera still fills its slot in
// namedCameras; a new hash is dropped when the table is full.
void UICameraManager::InsertEntry(uint32_t hash, RenderCamera* camera, uint8_t reshaped)
{
    uint32_t i = 0;
    while (i < mapCount && mapHashes[i] < hash)
        ++i;
    if (i < mapCount && mapHashes[i] == hash)
    {
        mapEntries[i] = Entry{camera, reshaped};
        return;
    }
    if (mapCount >= kMaxCameras)
        return;
    for (uint32_t j = mapCount; j > i; --j)
    {
        mapHashes[j] = mapHashes[j - 1];
        mapEntries[j] = mapEntries[j - 1];
    }
    mapHashes[i] = hash;
    mapEntries[i] = Entry{camera, reshaped};
    ++mapCount;
}

void UICameraManager::Rebuild(const UIEnvironment& env)
{
    namedCount = 0;
    mapCount = 0;
    screenSize[0] = env.screenWidth;
    screenSize[1] = env.screenHeight;
    // Outside data: the list and each camera record are read only where they lie in the list's
    // resource.
    const List records = ListIn(cameraList, cameraList.GetData(), 32, 4);
    // Only three cameras fit; further records are left out.
    for (uint32_t i = 0; i < records.count && namedCount < kMaxCameras; ++i)
    {
        const uint8_t* record = RecordIn(cameraList, PointerAt(records, i), kCameraRecordBytes);
        if (record == nullptr)
            continue;
        RenderCamera& camera = namedCameras[namedCount];
        // A record that asks for the default camera leaves namedCount as it is, so the next record
        // reuses the slot.
        if (!BuildCamera(camera, record, env))
            continue;
        const uint8_t reshaped =
            (U8(record, 97) == 0 && std::fabs(camera.aspect - kCanvasAspect) > kAspectEpsilon) ? 1 : 0;
        ++namedCount;
        // The entry points into this object's own array, so a copy of the manager would still
        // point into the object it was copied from.
        InsertEntry(U32(record, 16), &camera, reshaped);
    }
    BuildTarget(env);
    blendedCamera = targetCamera;
    // The first listed record names the main camera, which undoes an earlier SetMainCamera.
    const uint8_t* first = RecordIn(cameraList, PointerAt(records, 0), kCameraRecordBytes);
    mainCamera = first != nullptr ? FindCamera(U32(first, 16)) : nullptr;
}

void UICameraManager::BuildTarget(const UIEnvironment& env)
{
    const uint8_t* record = Holding(selected, kCameraRecordBytes);
    if (record == nullptr)
        targetCamera = defaultCamera;
    else
        BuildCamera(targetCamera, record, env);
}

// Freezes the view as it stands, so a change in mid-blend starts from the picture shown and does
// not jump.
void UICameraManager::StartBlend()
{
    blendSourceRecord = selected;
    blendSource = blendedCamera;
    hasBlendSource = 1;
    blendTimer.SetFromSeconds(blendTime);
}

const UICameraManager::Entry* UICameraManager::FindCamera(uint32_t nameHash) const
{
    uint32_t lo = 0, hi = mapCount;
    while (lo < hi)
    {
        const uint32_t mid = (lo + hi) / 2;
        if (mapHashes[mid] == nameHash)
            return &mapEntries[mid];
        if (mapHashes[mid] < nameHash)
            lo = mid + 1;
        else
            hi = mid;
    }
    return nullptr;
}

void UICameraManager::SetScreenCamera(DovResource::THandle defaultRecord, const char* selectionBinding,
                                      const DovBinding::BindingManager* manager, const UIEnvironment& env)
{
    defaultSelection = selected = defaultRecord;
    if (defaultRecord.IsNull())
        targetCamera = defaultCamera;
    else
    {
        // Once a blend has been started, a new screen's camera blends in too; before that it shows
        // at once.
        if (hasBlendSource != 0)
            StartBlend();
        BuildTarget(env);
        if (hasBlendSource == 0)
            blendedCamera = targetCamera;
    }
    readerState = -1;
    if (selectionBinding != nullptr && selectionBinding[0] != 0)
    {
        selectionPath.Parse(selectionBinding, manager);
        if (selectionPath.IsValid())
            readerState = 0;
    }
    Update(manager, env);
}

void UICameraManager::SetFovScale(float x, const UIEnvironment& env)
{
    // fmax drops a NaN, which therefore ends as kMinFovScale.
    FovScale = std::fmin(std::fmax(x, kMinFovScale), kMaxFovScale);
    if (IsReady())
        Rebuild(env);
}

void UICameraManager::Update(const DovBinding::BindingManager* manager, const UIEnvironment& env)
{
    if (selected.IsNull())
        return;
    if (readerState >= 0 && manager != nullptr)
    {
        // Zero words read as the null handle, so a read that writes nothing falls back to the
        // screen's default record.
        uint64_t words = 0;
        DovBinding::Int64BindingReader reader(&selectionPath, manager);
        reader.Read(&words);
        DovResource::THandle read;
        std::memcpy(static_cast<void*>(&read), &words, sizeof(read));
        if (read.IsNull())
            read = defaultSelection;
        // Records of one resource share the entry, so the offset is compared too.
        if (read.entry.Get() != selected.entry.Get() || read.offset != selected.offset)
        {
            StartBlend();
            selected = read;
            BuildTarget(env);
        }
    }
    if (hasBlendSource != 0 && blendTimer.count > 0)
    {
        if (env.gameClock != nullptr)
            blendTimer.Tick(*env.gameClock);
        // The last tick may pass zero; clamped, t ends at exactly 1. With 400000 left, 1 - 0.4 /
        // 0.5 = 0.2 eases to 0.104.
        const float remaining = float(blendTimer.count > 0 ? blendTimer.count : 0) / 1000000.0f;
        const float t = UICameraBlendEase(1.0f - remaining / blendTime);
        BlendCameras(blendedCamera, blendSource, targetCamera, t);
    }
    else
        blendedCamera = targetCamera;
}
