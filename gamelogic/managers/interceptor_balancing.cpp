/*
 * Loads one numbered data instance and lays its fields over the defaults of a drive request. Setup
 * and Release only start the work and set a state; Update has to be called to see the request or
 * the unload finish.
 */
#include "gamelogic/managers/interceptor_balancing.h"

#include <cstring>

#include "core/text/crc.h"
#include "gamelogic/field_readers.h"
#include "resource/vastrel_definition.h"

namespace
{
// A float field of the record; false when the record has no such field.
bool ReadFloatField(const VastrelInstance& record, const char* name, float& out)
{
    // The reader yields a raw word, so its bits are copied into the float. A missing field leaves
    // out as it was.
    uint32_t bits = 0;
    if (!VastrelFieldAccessor::ReadWord(record, StringCrc32(name), bits))
        return false;
    std::memcpy(&out, &bits, sizeof out);
    return true;
}
} // namespace

void InterceptorBalancing::Setup(uint32_t dataNumber)
{
    data = {};
    number = dataNumber;
    if (number == 0)
    {
        m_state = kReady;
        return;
    }
    m_state = kLoading;
    request.ResetAndAddByNumber(kBundle, kBundleTable, number, 0, 0, kDataType, &m_completion, &data, 0);
    request.Submit();
}

void InterceptorBalancing::Release()
{
    // The number tells whether a bundle was requested, so it is cleared only after this test.
    if (number == 0)
        m_state = kIdle;
    else
    {
        m_state = kUnloading;
        unloadList.ResetAndAddBundle(kBundle, kBundleTable, &m_unloadCompletion);
        unloadList.Submit();
    }
    number = 0;
    data = {};
}

void InterceptorBalancing::Update()
{
    // Ready means the request was answered, not that data was found; the handle may still be null.
    if (m_state == kLoading && !Contract::IsPending(request.state))
        m_state = kReady;
    else if (m_state == kUnloading && !Contract::IsPending(unloadList.state))
        m_state = kIdle;
}

void InterceptorBalancing::FillDriveRequest(AIDriveRequest& request) const
{
    request.SetDefaults();
    if (data.GetData() == nullptr || data.GetBytes() < sizeof(VastrelInstance))
        return;
    const auto& record = *reinterpret_cast<const VastrelInstance*>(data.GetData());
    uint32_t word = 0;
    if (VastrelFieldAccessor::ReadWord(record, StringCrc32(Fields::kSwerveMode), word))
        request.words[0] = word;
    if (VastrelFieldAccessor::ReadWord(record, StringCrc32(Fields::kRunMode), word))
        request.words[1] = word;
    // Looks the field up first so that a stored zero clears the flag while a missing field keeps
    // the default.
    if (record.FindField(StringCrc32(Fields::kTurnsAround)) != nullptr)
        request.flag = VastrelFieldAccessor::ReadByte(record, StringCrc32(Fields::kTurnsAround)) != 0 ? 1 : 0;
    float value = 0.0f;
    if (ReadFloatField(record, Fields::kSpeed, value))
        request.first = value * kMphToMetresPerSecond;
    // Only entries marked mph are converted: a LeastSpeed of 60 becomes 26.8224 in limits[11],
    // while a SwerveTime of 2 goes to limits[1] unchanged.
    for (const LimitField& f : kLimitFields)
        if (ReadFloatField(record, f.name, value))
            request.limits[f.limit] = f.mph ? value * kMphToMetresPerSecond : value;
}
