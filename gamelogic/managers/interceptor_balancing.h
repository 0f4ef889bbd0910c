#pragma once
// The interceptor mode's balancing data: one data instance out of the balancing bundle, loaded
// when an event's script sets it up and released with the event. Main thread only.
#include <cstdint>

#include "resource/loader/request_lists.h"
#include "resource/loader/resource_handle.h"

class InterceptorBalancing
{
public:
    static constexpr const char* kBundle = "GAMELOGIC\\BALANCINGDATA.BNDL";
    static constexpr uint32_t kBundleTable = 13;
    static constexpr uint32_t kDataType = 13;

    enum State : uint32_t
    {
        kIdle = 0,
        kLoading = 1,
        kReady = 2,
        kUnloading = 3,
    };

    // Number 0 loads nothing and is ready at once.
    void Setup(uint32_t dataNumber);
    void Release();
    void Update();
    uint32_t GetState() const { return m_state; }
    bool IsDataLoaded() const { return m_state == kReady && !data.IsNull(); }

    BundleResourceRequest request;
    BundleUnloadList unloadList;
    uint32_t number = 0;
    DovResource::THandle data = {};

private:
    uint32_t m_state = kIdle;
    uint32_t m_completion = 0;
    uint32_t m_unloadCompletion = 0;
};
