#pragma once
// A page's named cycling counters: each timer steps its tick (1-based) every `delay`
// milliseconds and wraps past the count read from its binding each frame, so layouts bound to
// "Timer.<name>" can rotate through items. Created from the page document's "timers" object at
// load, removed at unload. Main thread only.
#include <cstdint>

#include "core/text/fixed_string.h"
#include "resource/binding/binding_path.h"

class PageRunner;
class MemoryHeap;
class JsonObject;
namespace DovBinding
{
class BindingReader;
}

struct PageTimer
{
    static constexpr uint32_t kNameChars = 63;
    FixedStringN<kNameChars + 1> name;
    uint32_t nameHash = 0;
    uint32_t delay = 0;
    uint32_t count = 1;
    float remaining = 0.0f;
    DovBinding::BindingPath countPath;
    uint32_t tick = 1;
};

class PageTimers
{
public:
    static constexpr uint32_t kMaxTimers = 16;

    void Start(PageRunner* owner, MemoryHeap* heap);
    // Every timer removed.
    void Stop() { count = 0; }
    void Release();
    void Reset();
    // Adds the document's timers; a malformed entry, or one past the sixteenth, raises the
    // runner's pageError and is skipped.
    void Create(const JsonObject* timers);
    void Update(float frameSeconds);
    // The component at p names a timer: its tick as an unsigned integer.
    bool Resolve(const DovBinding::BindingPath& path, uint32_t p, DovBinding::BindingReader& reader) const;
    const PageTimer* Find(uint32_t nameHash) const;

    uint8_t started = 0;
    PageTimer timers[kMaxTimers];
    uint32_t count = 0;
    PageRunner* runner = nullptr;
    MemoryHeap* allocator = nullptr;
};
