#include "camera/behaviours/camera_behaviours.h"

#include <cstring>

namespace
{
// The text a self-relative word of a loaded record points to, or null when the text does not
// lie inside the record or has no terminator there.
const char* SelfRelativeText(const uint8_t* record, uint32_t recordBytes, uint32_t wordOffset)
{
    if (record == nullptr || uint64_t(wordOffset) + 4 > recordBytes)
        return nullptr;
    int32_t relative;
    std::memcpy(&relative, record + wordOffset, sizeof relative);
    const int64_t at = int64_t(wordOffset) + relative;
    if (at < 0 || at >= int64_t(recordBytes))
        return nullptr;
    const char* text = reinterpret_cast<const char*>(record + at);
    if (std::memchr(text, 0, size_t(recordBytes - uint32_t(at))) == nullptr)
        return nullptr;
    return text;
}

// Parses the text into the path; true when it names at least one component.
bool BindPath(DovBinding::BindingPath& path, const DovBinding::BindingManager* manager, const char* text)
{
    path = DovBinding::BindingPath{};
    if (text == nullptr || text[0] == '\0')
        return false;
    path.Parse(text, manager);
    return path.IsValid();
}
} // namespace

void FinishLineCameraBehaviour::Configure(uint32_t trigger, const KoMathVPU::Vector4& p,
                                          const KoMathVPU::Vector4& a)
{
    triggerIndex = trigger;
    // (0, 1, 0) x A.
    placement.rows[0] = {a.z, 0.0f, -a.x, 0.0f};
    placement.rows[1] = {0.0f, 1.0f, 0.0f, 0.0f};
    placement.rows[2] = {a.x, a.y, a.z, 0.0f};
    placement.rows[3] = {p.x - 30.0f * a.x, p.y + 4.0f - 30.0f * a.y, p.z - 30.0f * a.z, 1.0f};
}

bool TakCameraBehaviour::AddTake(const void* entry, uint8_t flag)
{
    if (takeCount >= kTakes)
        return false;
    Take& take = takes[takeCount++];
    std::memcpy(take.data, entry, kTakeBytes);
    take.flag = flag;
    return true;
}

void TakCameraBehaviour::SetAnchorPath(const DovBinding::BindingManager* manager, const char* path)
{
    BindPath(anchorPath, manager, path);
    anchorBinding = &anchorPath;
    anchorMatrix = {};
    anchorMatrix.rows[0].x = anchorMatrix.rows[1].y = anchorMatrix.rows[2].z = anchorMatrix.rows[3].w = 1.0f;
    anchorEnabled = 1;
}

void TakCameraBehaviour::SetShakeScalePath(const DovBinding::BindingManager* manager, const char* path)
{
    BindPath(shakeScalePath, manager, path);
    shakeScale = 0.0f;
    shakeScaleBinding = &shakeScalePath;
    shakeEnabled = 1;
}

void BoundCameraBehaviour::Configure(const DovBinding::BindingManager* manager, const uint8_t* record,
                                     uint32_t recordBytes, const DovResource::THandle& handle, uint8_t first,
                                     uint8_t second, const char* positionText, const char* targetText,
                                     const char* thirdText)
{
    zoom = Zoom{};
    placement = {};
    cameraData = handle;
    // The record's default texts sit at its self-relative words 32 and 40.
    const char* position = positionText != nullptr && positionText[0] != '\0'
                               ? positionText
                               : SelfRelativeText(record, recordBytes, 32);
    const char* target = targetText != nullptr && targetText[0] != '\0'
                             ? targetText
                             : SelfRelativeText(record, recordBytes, 40);
    BindPath(positionPath, manager, position);
    positionBinding = &positionPath;
    BindPath(targetPath, manager, target);
    targetBinding = &targetPath;
    hasThirdPath = thirdText != nullptr ? 1 : 0;
    thirdBinding = nullptr;
    thirdPath = DovBinding::BindingPath{};
    if (thirdText != nullptr)
    {
        BindPath(thirdPath, manager, thirdText);
        thirdBinding = &thirdPath;
    }
    firstByte = first;
    secondByte = second;
}

void TransitionCameraBehaviour::ResetTransition()
{
    startPose.Reset();
    endPose.Reset();
    source = target = nullptr;
    progress = rate = externalProgress = previousExternalProgress = 0.0f;
    running = 0;
}

void TransitionCameraBehaviour::Start(const KoMathVPU::Vector4& duration, uint8_t externalFlag,
                                      uint32_t modeWord)
{
    if (duration.x > 0.0f)
    {
        progress = 0.0f;
        rate = 1.0f / duration.x;
    }
    else
    {
        progress = 1.0f;
        rate = 1.0f;
    }
    mode = modeWord;
    external = externalFlag;
    running = 1;
    extra = {};
    extraByte = 0;
}
