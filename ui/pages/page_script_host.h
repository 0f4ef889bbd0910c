#pragma once
// The page scripts' host: one Lua 5.1 state whose memory is the feature's script pool, with the
// UI actions registered as global functions. It loads the scripts a page document names from the
// page's screen bundle (resource FILE.LUA, type 19), runs each chunk once in a thread of its own
// and keeps the thread for the page controls' calls. When the page goes the whole state is thrown
// away with the pool and a fresh one made, so nothing a script did survives into the next page.
//
// Page scripts can come from downloaded bundles, so the state is a sandbox: no io, os or debug
// library, no dofile or loadfile, no package.loadlib and no file searchers; load and loadstring
// take text only, and binary chunks are refused everywhere.
#include <cstdint>

#include "core/text/fixed_string.h"
#include "resource/loader/request_lists.h"
#include "resource/loader/resource_handle.h"

struct lua_State;
class MemoryHeap;
class PageRunner;

class PageScriptHost
{
public:
    using Handler = int (*)(lua_State*);
    enum State : uint32_t
    {
        kIdle = 0,
        kLoading = 1,
        kStopped = 2,
    };
    static constexpr uint32_t kActionSlots = 169;
    static constexpr uint32_t kMaxScripts = 20;
    static constexpr uint32_t kNameChars = 16;
    static constexpr uint32_t kResourceType = 19;
    static constexpr uint32_t kResourceNameChars = 63;
    static constexpr int kGcPause = 100;
    static constexpr int kGcStepMultiplier = 200;
    // Every fresh block of the state is aligned for any Lua value on this machine.
    static constexpr uint32_t kBlockAlignment = 16;

    struct Action
    {
        const char* name;
        Handler handler;
    };
    struct PageScript
    {
        char name[kNameChars + 1];
        char file[kNameChars + 1];
        uint32_t nameHash;
        lua_State* thread;
        int reference;
        uint8_t taken;
    };
    struct PendingScript
    {
        uint8_t requested;
        char name[kNameChars + 1];
        char file[kNameChars + 1];
    };

    // State 2, no Lua state, empty tables.
    void Construct(PageRunner* owner);
    // Appends one action; false when the 169 slots are full.
    bool AddUiAction(const char* name, Handler handler);
    void ResetActions() { actionCount = 0; }
    // Creates the state and the pending queue (from the shared heap); state 0. Nothing when started.
    void Start(MemoryHeap* scripts, MemoryHeap* shared);
    // Forgets the state (its memory is the pool's) and the scripts; state 2.
    void Stop();

    // Queues a script of the page; a 21st pending one sets the runner's page error and fails.
    bool AddScript(const char* name, const char* file);
    // Once per frame: one collector step while a page is active, then the pending requests.
    void Update(bool pageActive);
    bool IsLoading() const { return pendingCount != 0; }

    // The thread of the loaded script of that name when it has one and no control holds it; the
    // file name is copied out and the script marked taken. Null otherwise.
    lua_State* TakeScript(const char* name, char* fileOut, uint32_t capacity);
    void ReleaseScript(lua_State* thread);
    int32_t FindScript(const char* name) const;
    // Forgets every script, empties the script pool and makes a fresh state.
    void ReleaseScripts();

    // Compiles and runs one script's chunk in a new thread (the request's answer, and tests).
    // A binary chunk, a syntax error or a failing first run sets the page error and leaves the
    // record without a thread.
    void LoadScript(const char* name, const char* file, const uint8_t* data, uint32_t size);

    lua_State* GetState() const { return lua; }

    uint8_t started = 0;
    PageRunner* runner = nullptr;
    MemoryHeap* scriptHeap = nullptr;
    MemoryHeap* sharedHeap = nullptr;
    lua_State* lua = nullptr;
    Action actions[kActionSlots] = {};
    uint32_t actionCount = 0;
    PageScript scripts[kMaxScripts] = {};
    uint32_t scriptCount = 0;
    PendingScript* pending = nullptr;
    uint32_t pendingCount = 0;
    uint32_t state = kStopped;
    // Frames stepped.
    uint32_t updates = 0;
    struct ResourceRequest
    {
        FixedStringN<64> name;
        ResourceAcquireList list;
        DovResource::THandle handle;
    } request;

private:
    void CreateState();
    void RequestFirst();
    void PollRequest();
    void PopPending();
    void PageError();
};
