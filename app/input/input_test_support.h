#pragma once
// Test support for the input code: an allocator that checks every request, a headless game
// window that can be made active or not, and identities to plug in.
#include <cstddef>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "app/input/fake_input_backend.h"
#include "app/input/input_device_manager.h"
#include "app/platform/platform_window.h"
#include "core/memory/allocator.h"
#include "platform/clock.h"
#include "platform/window_system.h"

namespace input_test
{
class CheckingAllocator final : public IAllocator
{
public:
    void* Allocate(uint32_t size, const char* tag, uint32_t, uint32_t alignment, uint32_t) override
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        tags.emplace_back(tag != nullptr ? tag : "");
        if (failAll)
            return nullptr;
        if (alignment < alignof(std::max_align_t))
            alignment = alignof(std::max_align_t);
        void* p = std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
        m_live[p] = size;
        return p;
    }
    void* Allocate(uint32_t size, const char* tag, uint32_t flags) override
    {
        return Allocate(size, tag, flags, 8, 0);
    }
    void Free(void* pointer, uint32_t size) override
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        auto it = m_live.find(pointer);
        if (it == m_live.end() || it->second != size)
            ++badFrees;
        else
            m_live.erase(it);
        std::free(pointer);
    }
    size_t Live()
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_live.size();
    }

    std::vector<std::string> tags;
    bool failAll = false;
    uint32_t badFrees = 0;

private:
    std::mutex m_mutex;
    std::map<void*, uint32_t> m_live;
};

// The game window's procedure with the hooks, on a headless window.
class GameWindow
{
public:
    GameWindow()
    {
        PlatformWindow::ResetForTests();
        handle = PlatformWindow::CreateGameWindow(640, 480, false);
    }
    ~GameWindow() { PlatformWindow::ResetForTests(); }
    void SetActive(bool active)
    {
        platform::SetForegroundWindow(active ? handle : nullptr);
        PlatformWindow::PumpMessages();
    }
    // Posted and pumped, as the frame's message pump would.
    void Post(uint32_t message, uintptr_t wParam, intptr_t lParam)
    {
        platform::PostWindowMessage(handle, message, wParam, lParam);
        PlatformWindow::PumpMessages();
    }

    platform::WindowHandle handle = nullptr;
};

// Frames until the end of an enumeration pass is published (generous: the machine may be busy).
inline bool RunPass(InputDeviceManager& manager)
{
    for (int frame = 0; frame < 20000; ++frame)
    {
        manager.Update();
        if (manager.IsEnumerationFinished())
            return true;
        platform::SleepMs(1);
    }
    return false;
}

inline DeviceGuid Guid(uint32_t first, uint8_t last = 0)
{
    return DeviceGuid{first, 0x1111, 0x2222, {0, 1, 2, 3, 4, 5, 6, last}};
}

// No device.
inline const DeviceGuid kNone = {};
// Device types the tests plug in; the low byte is the kind.
constexpr uint32_t kStickType = 0x0114;
constexpr uint32_t kGamepadType = 0x0115;
constexpr uint32_t kWheelType = 0x0116;
} // namespace input_test
