#pragma once
#include <cstdint>

// What a module publishes about itself: other code reaches a module only through this record,
// never through the module object's address found some other way. The first byte carries the
// markers; they are set and cleared on the main thread and guard nothing across threads.
struct ModuleHandle
{
    static constexpr uint8_t kValid = 0x01;
    // The owner is changing its published state (or draining its inbox).
    static constexpr uint8_t kBusy = 0x08;
    // A reader walks the owner's data through the handle.
    static constexpr uint8_t kReading = 0x10;

    ModuleHandle() = default;
    explicit ModuleHandle(void* owner) : flags(kValid), module(owner) {}

    template <class T> T* Module() const { return static_cast<T*>(module); }
    bool IsBusy() const { return (flags & kBusy) != 0; }
    void SetBusy() { flags = uint8_t(flags | kBusy); }
    void ClearBusy() { flags = uint8_t(flags & ~kBusy); }

    uint8_t flags = 0;
    void* module = nullptr;
};
