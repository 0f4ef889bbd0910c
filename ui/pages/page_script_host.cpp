/*
 * Builds a sandboxed Lua state inside the script heap, fetches queued scripts one at a time and
 * keeps a thread for each that compiled and ran. AddScript fills the queue, and Update requests
 * its head and polls until LoadScript can take the answer. Controls then borrow threads through
 * TakeScript and give them back through ReleaseScript. Threads point into the script heap, so the
 * records and the state pointer are dropped whenever that heap is emptied. Calls that can raise go
 * through lua_cpcall or lua_pcall, because an unprotected Lua error ends in the panic handler.
 */
#include "ui/pages/page_script_host.h"

#include <cstring>

#include <lua.hpp>

#include "core/memory/memory_heap.h"
#include "core/text/crc.h"
#include "resource/binding/lua_text_chunks.h"
#include "ui/pages/page_runner.h"

namespace
{
// Follows Lua's allocator contract: a new size of zero frees and answers null, and null for any
// other size tells Lua the memory ran out, which it raises as an error.
void* ScriptAlloc(void* user, void* block, size_t, size_t newSize)
{
    auto* heap = static_cast<MemoryHeap*>(user);
    if (newSize == 0)
    {
        if (block != nullptr)
            heap->Free(block);
        return nullptr;
    }
    // The heap takes 32-bit sizes; without this test a request for 0x100000010 bytes would be cut
    // to 16 and Lua would write past the block.
    if (newSize > 0xFFFFFFFFu)
        return nullptr;
    if (block != nullptr)
        return heap->Reallocate(block, uint32_t(newSize));
    return heap->Allocate(uint32_t(newSize), PageScriptHost::kBlockAlignment);
}

// Lua 5.1 openers must be called as Lua functions with the library's name as argument; calling
// them directly from C would leave them without the call environment they use.
void OpenLibrary(lua_State* L, lua_CFunction opener, const char* name)
{
    lua_pushcfunction(L, opener);
    lua_pushstring(L, name);
    lua_call(L, 1, 0);
}

// Runs protected (lua_cpcall): the libraries, the sandbox and the actions.
int BuildState(lua_State* L)
{
    auto* host = static_cast<PageScriptHost*>(lua_touserdata(L, 1));
    lua_settop(L, 0);
    OpenLibrary(L, luaopen_base, "");
    OpenLibrary(L, luaopen_package, LUA_LOADLIBNAME);
    OpenLibrary(L, luaopen_table, LUA_TABLIBNAME);
    OpenLibrary(L, luaopen_string, LUA_STRLIBNAME);
    OpenLibrary(L, luaopen_math, LUA_MATHLIBNAME);
    lua_settop(L, 0);

    // No file reads and no native code.
    lua_pushnil(L);
    lua_setglobal(L, "dofile");
    lua_pushnil(L);
    lua_setglobal(L, "loadfile");
    lua_pushcfunction(L, LuaTextChunks::Load);
    lua_setglobal(L, "load");
    lua_pushcfunction(L, LuaTextChunks::LoadString);
    lua_setglobal(L, "loadstring");
    lua_getglobal(L, LUA_LOADLIBNAME);
    if (lua_istable(L, -1))
    {
        lua_pushnil(L);
        lua_setfield(L, -2, "loadlib");
        // require keeps only the preloaded-module searcher.
        lua_getfield(L, -1, "loaders");
        if (lua_istable(L, -1))
        {
            // Clears from the end down, so with Lua 5.1's four searchers the slots 4, 3 and 2 go
            // in turn and the table never has a hole.
            for (int i = int(lua_objlen(L, -1)); i >= 2; --i)
            {
                lua_pushnil(L);
                lua_rawseti(L, -2, i);
            }
        }
        lua_pop(L, 1);
    }
    lua_settop(L, 0);

    for (uint32_t i = 0; i < host->actionCount; ++i)
    {
        const PageScriptHost::Action& action = host->actions[i];
        lua_pushstring(L, action.name);
        // The name is pushed twice: the first copy is the global's key, the second becomes the
        // closure's upvalue, from which a handler can tell the name it was registered under.
        lua_pushstring(L, action.name);
        lua_pushcclosure(L, action.handler, 1);
        lua_settable(L, LUA_GLOBALSINDEX);
        lua_settop(L, 0);
    }
    return 0;
}

int CollectStep(lua_State* L)
{
    // A step sets the collector's threshold anew, which lets it run by itself again, so it is
    // stopped once more straight after.
    lua_gc(L, LUA_GCSTEP, 1);
    lua_gc(L, LUA_GCSTOP, 0);
    return 0;
}

// Runs protected on the main state (lua_cpcall): a new thread, the chunk compiled and run once in
// it, and a registry reference that keeps it. Anything a script's first run leaves behind that
// raises (a metamethod, a full pool) lands here instead of in the panic handler.
struct ChunkLoad
{
    const char* text;
    size_t size;
    const char* chunkName;
    lua_State* thread;
    int reference;
};

int LoadChunk(lua_State* L)
{
    auto* load = static_cast<ChunkLoad*>(lua_touserdata(L, 1));
    lua_settop(L, 0);
    // The new thread stays on the main stack while its chunk runs; that slot is what keeps the
    // collector from taking it until the registry reference does.
    lua_State* thread = lua_newthread(L);
    if (luaL_loadbuffer(thread, load->text, load->size, load->chunkName) != 0 ||
        lua_pcall(thread, 0, LUA_MULTRET, 0) != 0)
    {
        // The error text is dropped. The caller sees the failure by load->thread still being null,
        // since this function returns normally.
        lua_settop(thread, 0);
        lua_settop(L, 0);
        return 0;
    }
    lua_settop(thread, 0);
    load->reference = luaL_ref(L, LUA_REGISTRYINDEX);
    if (load->reference != LUA_REFNIL && load->reference != LUA_NOREF)
        load->thread = thread;
    return 0;
}

void CopyName(char* out, const char* text)
{
    const size_t length = text != nullptr ? strnlen(text, PageScriptHost::kNameChars) : 0;
    if (length != 0)
        std::memcpy(out, text, length);
    out[length] = 0;
}
} // namespace

void PageScriptHost::Construct(PageRunner* owner)
{
    started = 0;
    runner = owner;
    scriptHeap = sharedHeap = nullptr;
    lua = nullptr;
    scriptCount = 0;
    pending = nullptr;
    pendingCount = 0;
    state = kStopped;
}

// Keeps the name pointer, not a copy, so the text must outlive the host's use of it. A new action
// becomes a global only when the next state is built.
bool PageScriptHost::AddUiAction(const char* name, Handler handler)
{
    if (actionCount >= kActionSlots || name == nullptr || handler == nullptr)
        return false;
    actions[actionCount++] = Action{name, handler};
    return true;
}

void PageScriptHost::PageError()
{
    if (runner != nullptr)
        runner->pageError = 1;
}

// The member is set only after everything has succeeded, so a half-built state is never seen: lua
// stays null and LoadScript answers with a page error.
void PageScriptHost::CreateState()
{
    lua = nullptr;
    if (scriptHeap == nullptr)
        return;
    lua_State* L = lua_newstate(ScriptAlloc, scriptHeap);
    if (L == nullptr)
        return;
    if (lua_cpcall(L, BuildState, this) != 0)
    {
        // The pool could not hold the libraries; the state is dropped with the pool's next reset.
        return;
    }
    lua_gc(L, LUA_GCSETPAUSE, kGcPause);
    lua_gc(L, LUA_GCSETSTEPMUL, kGcStepMultiplier);
    // Stopped so that allocations in a script call do not set off collecting; Update pays for it
    // in small steps instead.
    lua_gc(L, LUA_GCSTOP, 0);
    lua_settop(L, 0);
    lua = L;
}

void PageScriptHost::Start(MemoryHeap* scripts, MemoryHeap* shared)
{
    // A second Start would lose the pending queue's block and the running state.
    if (started != 0)
        return;
    scriptHeap = scripts;
    sharedHeap = shared;
    CreateState();
    pending = shared != nullptr
                  ? static_cast<PendingScript*>(shared->AllocateZeroed(kMaxScripts, sizeof(PendingScript)))
                  : nullptr;
    pendingCount = 0;
    scriptCount = 0;
    state = kIdle;
    started = 1;
}

void PageScriptHost::Stop()
{
    if (started == 0)
        return;
    // The state is dropped without lua_close, so finalisers do not run here. Only the queue is
    // freed by hand, because it came from the shared heap.
    request.list.Reset();
    request.handle = DovResource::THandle{};
    if (pending != nullptr && sharedHeap != nullptr)
        sharedHeap->Free(pending);
    pending = nullptr;
    pendingCount = 0;
    state = kStopped;
    lua = nullptr;
    scriptCount = 0;
    scriptHeap = sharedHeap = nullptr;
    started = 0;
}

bool PageScriptHost::AddScript(const char* name, const char* file)
{
    // The queue is null before Start, after Stop and when its allocation failed, so those calls
    // fail here as a full queue does.
    if (pending == nullptr || pendingCount >= kMaxScripts || name == nullptr || file == nullptr)
    {
        PageError();
        return false;
    }
    PendingScript& entry = pending[pendingCount++];
    entry.requested = 0;
    CopyName(entry.name, name);
    CopyName(entry.file, file);
    return true;
}

void PageScriptHost::Update(bool pageActive)
{
    if (started == 0)
        return;
    ++updates;
    // A collector step can run a script's finaliser: it runs protected.
    if (pageActive && lua != nullptr)
        lua_cpcall(lua, CollectStep, nullptr);
    // A request can be sent and polled in one call, but a finished one only returns to idle, so
    // three scripts need at least three updates.
    if (state == kIdle)
    {
        if (pendingCount == 0)
            return;
        RequestFirst();
    }
    if (state == kLoading)
        PollRequest();
}

void PageScriptHost::RequestFirst()
{
    PendingScript& first = pending[0];
    // The name is rebuilt from empty for each request: the file "landing" becomes "LANDING.LUA".
    request.name.Truncate(0);
    request.name.Append(first.file);
    request.name.Append(".lua");
    request.name.Truncate(kResourceNameChars);
    request.name.MakeUpper();
    request.handle = DovResource::THandle{};
    request.list.Reset();
    request.list.AddResourceByName(request.name.GetText(), kResourceType, &request.handle);
    request.list.Submit();
    first.requested = 1;
    state = kLoading;
}

void PageScriptHost::PollRequest()
{
    const int32_t listState = request.list.state;
    // In these two states nothing is touched, so the entry stays at the head and is polled again
    // on the next update.
    if (listState == 2 || listState == 3)
        return;
    // This refers into the queue, and PopPending moves the next entry over it, so the script must
    // be loaded before the pop.
    const PendingScript& first = pending[0];
    if (!request.handle.IsNull())
        LoadScript(first.name, first.file, static_cast<const uint8_t*>(request.handle.GetData()),
                   request.handle.GetBytes());
    else
        PageError();
    // Popped on failure too, so one missing resource does not hold up the scripts behind it.
    PopPending();
    request.list.Reset();
    request.handle = DovResource::THandle{};
    state = kIdle;
}

void PageScriptHost::PopPending()
{
    if (pendingCount == 0)
        return;
    // With three entries queued, two move down one place and the third slot is cleared.
    std::memmove(pending, pending + 1, sizeof(PendingScript) * (pendingCount - 1));
    --pendingCount;
    pending[pendingCount] = PendingScript{};
}

void PageScriptHost::LoadScript(const char* name, const char* file, const uint8_t* data, uint32_t size)
{
    if (scriptCount >= kMaxScripts)
    {
        PageError();
        return;
    }
    // The slot is taken before the checks below, so a script that fails still has a record, found
    // by name but with a null thread.
    PageScript& script = scripts[scriptCount++];
    CopyName(script.name, name);
    CopyName(script.file, file);
    script.nameHash = StringCrc32(script.name);
    script.thread = nullptr;
    script.reference = LUA_NOREF;
    script.taken = 0;
    lua_State* L = lua;
    if (L == nullptr || data == nullptr)
    {
        PageError();
        return;
    }
    const char* text = reinterpret_cast<const char*>(data);
    if (LuaTextChunks::IsPrecompiled(text, size))
    {
        PageError();
        return;
    }
    ChunkLoad load{text, size, script.name, nullptr, LUA_NOREF};
    const bool ran = lua_cpcall(L, LoadChunk, &load) == 0;
    // A failed lua_cpcall leaves its error message on the stack; this clears it.
    lua_settop(L, 0);
    if (ran && load.thread != nullptr)
    {
        script.thread = load.thread;
        script.reference = load.reference;
        return;
    }
    PageError();
}

lua_State* PageScriptHost::TakeScript(const char* name, char* fileOut, uint32_t capacity)
{
    const int32_t index = FindScript(name);
    if (index < 0)
        return nullptr;
    PageScript& script = scripts[index];
    if (script.thread == nullptr || script.taken != 0)
        return nullptr;
    if (fileOut != nullptr && capacity != 0)
    {
        // Leaves room for the terminator: a capacity of 17 copies at most 16 characters.
        const size_t length = strnlen(script.file, capacity - 1);
        std::memcpy(fileOut, script.file, length);
        fileOut[length] = 0;
    }
    script.taken = 1;
    return script.thread;
}

void PageScriptHost::ReleaseScript(lua_State* thread)
{
    if (thread == nullptr)
        return;
    for (uint32_t i = 0; i < scriptCount; ++i)
    {
        if (scripts[i].thread == thread)
        {
            scripts[i].taken = 0;
            return;
        }
    }
}

int32_t PageScriptHost::FindScript(const char* name) const
{
    if (name == nullptr)
        return -1;
    for (uint32_t i = 0; i < scriptCount; ++i)
    {
        // The first match wins, so of two scripts with the same name only the earlier can be
        // taken.
        if (std::strncmp(scripts[i].name, name, kNameChars + 1) == 0)
            return int32_t(i);
    }
    return -1;
}

void PageScriptHost::ReleaseScripts()
{
    // The records and the state pointer go first because the threads they name live in the pool
    // that Reset empties. Pending scripts are kept.
    scriptCount = 0;
    lua = nullptr;
    if (scriptHeap != nullptr)
        scriptHeap->Reset();
    CreateState();
}
