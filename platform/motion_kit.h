#pragma once
// A motion seat maker's kit: it takes numbered events with small payloads of fixed layout. This
// platform ships no kit, so none loads unless one is installed (tests install a recording kit).
#include <cstdint>

namespace platform::motion
{
// One payload field as the kit is told of it: its kind (23 a 32-bit integer, 25 a real, 137
// three reals, 153 four reals), the kit's id for it and its byte offset.
struct FieldSpec
{
    uint16_t kind;
    uint16_t fieldId;
    uint16_t offset;
};

class MotionKit
{
public:
    virtual ~MotionKit() = default;
    virtual bool Initialise(const char* applicationId, uint32_t buildVersion) = 0;
    virtual bool RegisterEvent(uint32_t id, uint32_t kind, const FieldSpec* fields, uint32_t fieldCount) = 0;
    virtual bool Open(uint32_t mode) = 0;
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual void ResetState() = 0;
    virtual void PostEvent(uint32_t id, const void* payload, uint32_t size) = 0;
    virtual void PostEvent(uint32_t id) = 0;
    virtual void Close() = 0;
    virtual void Terminate() = 0;
};

// The installed kit, or null when there is none.
MotionKit* LoadMotionKit();
// Installs (or, with null, removes) the kit LoadMotionKit gives.
void InstallMotionKit(MotionKit* kit);
} // namespace platform::motion
