#pragma once
// The least of the page runner's members that other work fills in: the timers, the text entry
// and the training player. Each keeps its lifecycle calls and the few answers the runner asks of
// it; each tells the runner's member log when it is released, so the release order can be seen.
#include <cstdint>
#include <string>

#include "ui/pages/page_contexts.h"

class MemoryHeap;
namespace DovBinding
{
class BindingPath;
class BindingReader;
} // namespace DovBinding

struct PageMemberStub
{
    void Start(std::string* memberLog, const char* memberName)
    {
        log = memberLog;
        name = memberName;
        started = 1;
    }
    void Release()
    {
        if (log != nullptr && started != 0)
            *log += std::string(name) + ";";
        started = 0;
    }
    void Reset() { started = 0; }
    // The members that answer binding paths have none to give yet.
    bool Resolve(const DovBinding::BindingPath&, uint32_t, DovBinding::BindingReader&) { return false; }

    std::string* log = nullptr;
    const char* name = "";
    uint8_t started = 0;
    uint32_t updates = 0;
};

struct PageTimersStub : PageMemberStub
{
    void Update(float) { ++updates; }
};

struct PageTextEntryStub : PageMemberStub
{
    void Begin(const char* title, const char* description, const char* initText, uint32_t maxChars,
               uint8_t flags = 0)
    {
        lastFlags = flags;
        lastTitle = title;
        lastDescription = description;
        lastInitText = initText;
        lastMaxChars = maxChars;
        ++begins;
    }
    std::string lastTitle;
    std::string lastDescription;
    std::string lastInitText;
    uint32_t lastMaxChars = 0;
    uint8_t lastFlags = 0;
    uint32_t begins = 0;
};

struct TrainingPlayerStub
{
    enum State : uint32_t
    {
        kReleased = 0,
        kRunning = 1,
        kStopped = 2,
    };
    void Update() { ++updates; }
    uint32_t state = kReleased;
    uint32_t updates = 0;
};
