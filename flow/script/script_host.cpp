#include "flow/script/script_host.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include <lua.hpp>

#include "core/memory/memory_heap.h"
#include "flow/machine/flow_log.h"
#include "flow/script/xml_reader.h"
#include "resource/binding/lua_text_chunks.h"

namespace
{
// Lua memory in three pools of small blocks; the rest goes to the backing heap. On 64-bit a C
// function and most global names take a 64-byte block: the state with the game's functions
// alone fills some 940 of them, so that pool holds 2048.
constexpr SmallObjectPoolDescriptor kPools[] = {
    {16, ScriptHost::kBlockAlignment, 0, 256},
    {32, ScriptHost::kBlockAlignment, 0, 2048},
    {64, ScriptHost::kBlockAlignment, 0, 2048},
};

// The registry slots of the game's protected accesses (their addresses are the keys).
char g_valueSlot;
char g_tableSlot;

void OpenLibrary(lua_State* L, lua_CFunction opener, const char* name)
{
    lua_pushcfunction(L, opener);
    lua_pushstring(L, name);
    lua_call(L, 1, 0);
}

void SetGlobalFunction(lua_State* L, const char* name, lua_CFunction function)
{
    if (function != nullptr)
        lua_pushcfunction(L, function);
    else
        lua_pushnil(L);
    lua_setglobal(L, name);
}

// Runs protected: the libraries, with no file access and text chunks only, and every
// registered function as a global.
int OpenState(lua_State* L)
{
    const auto* host = static_cast<const ScriptHost*>(lua_touserdata(L, 1));
    lua_settop(L, 0);
    OpenLibrary(L, luaopen_base, "");
    OpenLibrary(L, luaopen_table, LUA_TABLIBNAME);
    OpenLibrary(L, luaopen_string, LUA_STRLIBNAME);
    OpenLibrary(L, luaopen_math, LUA_MATHLIBNAME);
    lua_settop(L, 0);
    SetGlobalFunction(L, "dofile", nullptr);
    SetGlobalFunction(L, "loadfile", nullptr);
    SetGlobalFunction(L, "require", nullptr);
    SetGlobalFunction(L, "load", LuaTextChunks::Load);
    SetGlobalFunction(L, "loadstring", LuaTextChunks::LoadString);
    for (uint32_t i = 0; i < host->functionCount; ++i)
    {
        SetGlobalFunction(L, host->functions[i].name, host->functions[i].function);
        lua_settop(L, 0);
    }
    for (char* slot : {&g_valueSlot, &g_tableSlot})
    {
        lua_pushlightuserdata(L, slot);
        lua_pushboolean(L, 0);
        lua_rawset(L, LUA_REGISTRYINDEX);
    }
    return 0;
}

struct Collection
{
    int what;
    int data;
};

int RunCollection(lua_State* L)
{
    const auto* c = static_cast<const Collection*>(lua_touserdata(L, 1));
    lua_gc(L, c->what, c->data);
    return 0;
}

// The count hook of every state the host makes (threads take it from the state they are made
// from): a run past its limit ends with an error where it stands.
void InstructionHook(lua_State* L, lua_Debug*)
{
    ScriptHost* host = ScriptHost::Of(L);
    if (host == nullptr)
        return;
    const int count = lua_gethookcount(L);
    const uint32_t step = count > 0 ? uint32_t(count) : 1u;
    host->instructionsRun = host->instructionsRun > UINT32_MAX - step ? UINT32_MAX : host->instructionsRun + step;
    if (host->instructionsRun <= host->instructionLimit)
    {
        if (count != ScriptHost::kHookInterval)
            lua_sethook(L, InstructionHook, LUA_MASKCOUNT, ScriptHost::kHookInterval);
        return;
    }
    // Past the limit every instruction raises the error again, so a script that catches it
    // with pcall cannot go on: the run unwinds to the game's call.
    if (count != 1)
        lua_sethook(L, InstructionHook, LUA_MASKCOUNT, 1);
    luaL_error(L, "%s", ScriptHost::kInstructionLimitMessage);
}

// The protected global and field accesses of the game. Values cross into and out of the
// protected call through two registry slots made with the state, so that the game's side of an
// access allocates nothing outside protection.
void PushSlot(lua_State* L, char* slot)
{
    lua_pushlightuserdata(L, slot);
    lua_rawget(L, LUA_REGISTRYINDEX);
}

// Pops the value at the top into the slot (an existing key: nothing is allocated).
void PopIntoSlot(lua_State* L, char* slot)
{
    lua_pushlightuserdata(L, slot);
    lua_insert(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

void ClearSlots(lua_State* L)
{
    lua_pushboolean(L, 0);
    PopIntoSlot(L, &g_valueSlot);
    lua_pushboolean(L, 0);
    PopIntoSlot(L, &g_tableSlot);
}

struct AccessFrame
{
    const char* name;
    int (*body)(lua_State* L, const char* name);
    ScriptHost* host;
    uint32_t depth;
};

// Runs in lua_cpcall: the access counts as a run of script code (its metamethods are script).
int RunAccess(lua_State* L)
{
    auto* a = static_cast<AccessFrame*>(lua_touserdata(L, 1));
    lua_settop(L, 0);
    if (a->host != nullptr)
        a->host->runDepth = a->depth + 1;
    return a->body(L, a->name);
}

int GetGlobalBody(lua_State* L, const char* name)
{
    lua_getglobal(L, name);
    PopIntoSlot(L, &g_valueSlot);
    return 0;
}

int SetGlobalBody(lua_State* L, const char* name)
{
    PushSlot(L, &g_valueSlot);
    lua_setglobal(L, name);
    return 0;
}

int GetFieldBody(lua_State* L, const char* name)
{
    PushSlot(L, &g_tableSlot);
    lua_getfield(L, -1, name);
    PopIntoSlot(L, &g_valueSlot);
    return 0;
}

int SetFieldBody(lua_State* L, const char* name)
{
    PushSlot(L, &g_tableSlot);
    PushSlot(L, &g_valueSlot);
    lua_setfield(L, -2, name);
    return 0;
}

// A failed access of the game's: its message logged and popped.
void ReportAccessFailure(lua_State* L, const char* what, const char* name)
{
    FlowLog::Error("script %s \"%s\" failed: %s", what, name, lua_isstring(L, -1) ? lua_tostring(L, -1) : "(no message)");
    lua_pop(L, 1);
}

struct NewThread
{
    lua_State* thread;
    int reference;
};

// Runs protected: a new thread, anchored in the registry at once.
int CreateAnchoredThread(lua_State* L)
{
    auto* out = static_cast<NewThread*>(lua_touserdata(L, 1));
    out->thread = lua_newthread(L);
    out->reference = luaL_ref(L, LUA_REGISTRYINDEX);
    return 0;
}

// The decimal value of the text; 0 when it does not start with a digit, the largest id when it
// does not fit.
uint32_t ParseId(const char* text)
{
    if (text == nullptr)
        return 0;
    while (*text == ' ' || *text == '\t' || *text == '\r' || *text == '\n')
        ++text;
    uint64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
    {
        value = value * 10 + uint64_t(*text - '0');
        if (value > UINT32_MAX)
            return UINT32_MAX;
    }
    return uint32_t(value);
}

void ResetSlot(ScriptInstanceSlot& slot)
{
    slot.state = ScriptHost::kSlotFree;
    slot.thread = nullptr;
    slot.threadRef = 0;
    slot.script = DovResource::THandle();
    slot.acquired = DovResource::THandle();
    slot.acquire.Reset();
    slot.scriptId = 0;
}
} // namespace

void ScriptHost::Init()
{
    manifestCount = 0;
    backingHeap = nullptr;
    loadState = kLoadStart;
    ResetSlots();
}

void ScriptHost::Release()
{
    loadState = kLoadStart;
    ResetSlots();
}

void ScriptHost::ResetSlots()
{
    state = nullptr;
    loadIndex = 0;
    functionCount = 0;
    for (ScriptInstanceSlot& slot : slots)
        ResetSlot(slot);
}

void ScriptHost::RegisterFunction(const char* name, Function function)
{
    if (functionCount >= kFunctionCapacity || name == nullptr || function == nullptr)
        return;
    functions[functionCount++] = ScriptFunctionEntry{name, function};
}

void ScriptHost::RegisterFunctionEntry(const ScriptFunctionEntry& entry)
{
    RegisterFunction(entry.name, entry.function);
}

void ScriptHost::RegisterFunctions(const ScriptFunctionEntry* entries, uint32_t count)
{
    RegisterFunctions(entries, count, nullptr);
}

void ScriptHost::RegisterFunctions(const ScriptFunctionEntry* entries, uint32_t count, Function (*owner)(const char*))
{
    for (uint32_t i = 0; entries != nullptr && i < count && functionCount < kFunctionCapacity; ++i)
    {
        Function f = entries[i].function;
        if (f == nullptr && owner != nullptr)
            f = owner(entries[i].name);
        RegisterFunction(entries[i].name, f);
    }
}

ScriptHost::Function ScriptHost::FindFunction(const ScriptFunctionEntry* table, uint32_t count, const char* name)
{
    for (uint32_t i = 0; table != nullptr && name != nullptr && i < count; ++i)
        if (table[i].name != nullptr && std::strcmp(table[i].name, name) == 0)
            return table[i].function;
    return nullptr;
}

uint32_t ScriptHost::ListNames(const ScriptFunctionEntry* table, uint32_t count, const char** out, uint32_t capacity)
{
    for (uint32_t i = 0; table != nullptr && out != nullptr && i < count && i < capacity; ++i)
        out[i] = table[i].name;
    return table != nullptr ? count : 0;
}

// --- Load. ---

bool ScriptHost::Load()
{
    switch (loadState)
    {
    case kLoadStart:
        bundleLoad.Reset();
        bundleLoad.AddBundle(kBundleName, kResourceType, nullptr, 0);
        bundleLoad.Submit();
        loadState = kLoadBundle;
        [[fallthrough]];
    case kLoadBundle:
        if (Contract::IsPending(bundleLoad.state))
            return false;
        loadState = kLoadCreate;
        [[fallthrough]];
    case kLoadCreate:
        CreateState();
        if (state == nullptr)
        {
            // Nothing can run without a state: the load is over.
            loadState = kLoaded;
            return true;
        }
        acquire.ResetAndAddByName(kManifestName, kResourceType, &acquired);
        acquire.Submit();
        loadState = kLoadManifest;
        [[fallthrough]];
    case kLoadManifest:
        if (Contract::IsPending(acquire.state))
            return false;
        ParseManifest(acquired);
        acquired = DovResource::THandle();
        loadState = kLoadNextMaster;
        [[fallthrough]];
    case kLoadNextMaster:
        if (loadIndex >= manifestCount)
        {
            loadState = kLoaded;
            return true;
        }
        if (manifest[loadIndex].isMaster == 0)
        {
            ++loadIndex;
            return false;
        }
        acquire.ResetAndAddResource(manifest[loadIndex].id, kScriptIdHigh, kResourceType, &acquired);
        acquire.Submit();
        loadState = kLoadMaster;
        [[fallthrough]];
    case kLoadMaster:
        if (Contract::IsPending(acquire.state))
            return false;
        RunMasterScript(acquired, manifest[loadIndex].id);
        acquired = DovResource::THandle();
        ++loadIndex;
        loadState = kLoadNextMaster;
        return false;
    case kLoaded:
        return true;
    default:
        return false;
    }
}

void ScriptHost::CreateState()
{
    // Whatever a previous state held in the heap is dropped with it, threads included: a slot
    // still holding one is finished for its owner, and its reference is gone.
    // A draining slot has no owner left to tell; it is freed once its answer is in.
    for (ScriptInstanceSlot& slot : slots)
        if (slot.state != kSlotFree && slot.state != kSlotDraining)
        {
            slot.acquire.Reset();
            slot.state = kSlotFailed;
            slot.thread = nullptr;
            slot.threadRef = 0;
        }
    state = nullptr;
    loadIndex = 0;
    if (backingHeap == nullptr || !backingHeap->Reset())
        return;
    runDepth = 0;
    instructionsRun = 0;
    memoryReserve = nullptr;
    if (!pools.Init(backingHeap, kPools, uint32_t(std::size(kPools))))
        return;
    memoryReserve = backingHeap->Allocate(kMemoryReserveBytes, 16);
    if (memoryReserve == nullptr)
        return;
    lua_State* L = lua_newstate(Allocate, this);
    if (L == nullptr)
        return;
    if (lua_cpcall(L, OpenState, this) != 0)
        return; // the heap's next reset drops what was built
    lua_sethook(L, InstructionHook, LUA_MASKCOUNT, kHookInterval);
    lua_gc(L, LUA_GCSETPAUSE, kCollectorPause);
    lua_gc(L, LUA_GCSETSTEPMUL, kCollectorStepMultiplier);
    lua_gc(L, LUA_GCSTOP, 0);
    lua_settop(L, 0);
    state = L;
}

bool ScriptHost::Shutdown()
{
    loadState = kLoadStart;
    return true;
}

void* ScriptHost::Allocate(void* userData, void* block, size_t oldSize, size_t newSize)
{
    auto* host = static_cast<ScriptHost*>(userData);
    if (newSize == 0)
    {
        if (block != nullptr)
            host->pools.Free(block);
        return nullptr;
    }
    void* fresh = newSize <= UINT32_MAX ? host->pools.Allocate(uint32_t(newSize), kBlockAlignment) : nullptr;
    if (fresh == nullptr && newSize <= UINT32_MAX && host->runDepth == 0 && host->memoryReserve != nullptr)
    {
        // The game's own call (or the collection after a script that filled the heap) takes the
        // reserve; the next call of a script waits until it is held again.
        host->backingHeap->Free(host->memoryReserve);
        host->memoryReserve = nullptr;
        fresh = host->pools.Allocate(uint32_t(newSize), kBlockAlignment);
    }
    if (block == nullptr)
        return fresh;
    if (fresh == nullptr)
        return newSize <= oldSize ? block : nullptr; // a shrink never fails
    std::memcpy(fresh, block, std::min(oldSize, newSize));
    host->pools.Free(block);
    return fresh;
}

// --- Manifest. ---

const ScriptManifestEntry* ScriptHost::FindManifestEntry(uint32_t id) const
{
    for (uint32_t i = 0; i < manifestCount; ++i)
        if (manifest[i].id == id)
            return &manifest[i];
    return nullptr;
}

void ScriptHost::AddManifestEntry(const char* name, uint32_t id, bool isMaster)
{
    if (manifestCount >= kManifestCapacity || FindManifestEntry(id) != nullptr)
        return;
    ScriptManifestEntry& entry = manifest[manifestCount++];
    const size_t length = name != nullptr ? strnlen(name, kNameCapacity - 1) : 0;
    std::memcpy(entry.name, name != nullptr ? name : "", length);
    entry.name[length] = '\0';
    entry.id = id;
    entry.isMaster = isMaster ? 1 : 0;
}

void ScriptHost::ParseManifest(const DovResource::THandle& handle)
{
    const uint8_t* data = handle.GetData();
    const uint32_t bytes = handle.GetBytes();
    if (data == nullptr || bytes < 4 || backingHeap == nullptr)
        return;
    uint32_t count;
    std::memcpy(&count, data, 4);
    if (count > bytes - 4)
        return; // cut short: not read at all
    // A terminated copy: the parse never reads past the stored text.
    const char* stored = reinterpret_cast<const char*>(data + 4);
    const uint32_t length = uint32_t(strnlen(stored, count));
    auto* text = static_cast<char*>(backingHeap->Allocate(length + 1, 1));
    void* scratchBlock = backingHeap->Allocate(kManifestScratchBytes, 16);
    MemoryHeap scratch;
    if (text != nullptr && scratchBlock != nullptr && scratch.Init(scratchBlock, kManifestScratchBytes))
    {
        std::memcpy(text, stored, length);
        text[length] = '\0';
        XmlReader reader;
        reader.Init(&scratch, kManifestArenaBytes);
        reader.Parse(text);
        const XmlNode* root = reader.GetRoot();
        for (const XmlNode* child = root != nullptr ? root->GetFirstChild() : nullptr; child != nullptr;
             child = child->nextSibling)
        {
            const char* master = child->FindValue("ismasterscript");
            const char* name = child->FindValue("name");
            const uint32_t id = ParseId(child->FindValue("id"));
            AddManifestEntry(name, id, master != nullptr && strcasecmp(master, "true") == 0);
        }
        reader.Release();
        scratch.Shutdown();
    }
    backingHeap->Free(scratchBlock);
    backingHeap->Free(text);
}

// --- Scripts. ---

bool ScriptHost::ScriptText(const DovResource::THandle& handle, const ScriptManifestEntry* entry, const char*& text,
                            uint32_t& length)
{
    const uint8_t* data = handle.GetData();
    const uint32_t bytes = handle.GetBytes();
    if (data == nullptr || bytes < 4)
        return false;
    uint32_t count;
    std::memcpy(&count, data, 4);
    if (count > bytes - 4)
        return false;
    text = reinterpret_cast<const char*>(data + 4);
    // An unlisted script is its text up to the first zero byte.
    length = entry != nullptr ? count : uint32_t(strnlen(text, count));
    return !LuaTextChunks::IsPrecompiled(text, length);
}

int ScriptHost::LoadChunk(lua_State* L, const DovResource::THandle& handle, uint32_t id)
{
    const ScriptManifestEntry* entry = FindManifestEntry(id);
    const char* text = nullptr;
    uint32_t length = 0;
    if (!ScriptText(handle, entry, text, length))
        return LUA_ERRSYNTAX;
    char unlisted[32];
    std::snprintf(unlisted, sizeof unlisted, "=script %u", id);
    return luaL_loadbuffer(L, text, length, entry != nullptr ? entry->name : unlisted);
}

namespace
{
// A script that did not load or stopped with an error: its message, or what kept it from loading.
void ReportScriptFailure(lua_State* L, uint32_t id)
{
    const char* message = lua_gettop(L) > 0 && lua_isstring(L, -1) ? lua_tostring(L, -1)
                                                                    : "missing, cut short or precompiled";
    FlowLog::Error("script %u failed: %s", id, message);
}
} // namespace

void ScriptHost::RunMasterScript(const DovResource::THandle& handle, uint32_t id)
{
    if (state == nullptr)
        return;
    int status = LoadChunk(state, handle, id);
    if (status == 0)
        status = Call(state, 0, LUA_MULTRET);
    if (status != 0)
        ReportScriptFailure(state, id);
    lua_settop(state, 0);
    Collect(state, LUA_GCCOLLECT, 0);
    lua_gc(state, LUA_GCSTOP, 0); // a full collection sets the collector going again
}

void ScriptHost::Collect(lua_State* L, int what, int data)
{
    CollectKeepingStack(L, what, data);
    lua_settop(L, 0);
}

void ScriptHost::CollectKeepingStack(lua_State* L, int what, int data)
{
    // A script's __gc functions run here: they get an instruction count of their own.
    ScriptHost* host = Of(L);
    if (host != nullptr && host->runDepth == 0)
        host->instructionsRun = 0;
    const int top = lua_gettop(L);
    Collection c{what, data};
    lua_cpcall(L, RunCollection, &c);
    lua_settop(L, top);
}

ScriptHost* ScriptHost::Of(lua_State* L)
{
    void* userData = nullptr;
    return L != nullptr && lua_getallocf(L, &userData) == &ScriptHost::Allocate ? static_cast<ScriptHost*>(userData)
                                                                                : nullptr;
}

bool ScriptHost::HoldReserve(lua_State* L)
{
    if (memoryReserve != nullptr)
        return true;
    if (backingHeap == nullptr)
        return false;
    memoryReserve = backingHeap->Allocate(kMemoryReserveBytes, 16);
    if (memoryReserve == nullptr)
    {
        CollectKeepingStack(L, LUA_GCCOLLECT, 0);
        lua_gc(L, LUA_GCSTOP, 0);
        memoryReserve = backingHeap->Allocate(kMemoryReserveBytes, 16);
    }
    return memoryReserve != nullptr;
}

int ScriptHost::Call(lua_State* L, int arguments, int results)
{
    ScriptHost* host = Of(L);
    if (host == nullptr)
        return lua_pcall(L, arguments, results, 0);
    const uint32_t depth = host->runDepth;
    if (depth == 0)
    {
        if (!host->HoldReserve(L))
        {
            // What the scripts hold leaves no room for another run: it is refused as Lua
            // refuses an allocation (the message is Lua's own, made when the state was).
            lua_pop(L, arguments + 1);
            lua_pushliteral(L, "not enough memory");
            return LUA_ERRMEM;
        }
        host->instructionsRun = 0;
    }
    host->runDepth = depth + 1;
    const int status = lua_pcall(L, arguments, results, 0);
    host->runDepth = depth;
    if (depth == 0)
        host->instructionsRun = 0;
    if (status == LUA_ERRMEM && depth == 0)
    {
        // The garbage of a script that filled its heap goes at once, so the next has room.
        CollectKeepingStack(L, LUA_GCCOLLECT, 0);
        lua_gc(L, LUA_GCSTOP, 0);
        host->HoldReserve(L);
    }
    return status;
}

int ScriptHost::Access(lua_State* L, int (*body)(lua_State*, const char*), const char* name)
{
    ScriptHost* host = Of(L);
    const uint32_t depth = host != nullptr ? host->runDepth : 0;
    if (host != nullptr && depth == 0)
    {
        if (!host->HoldReserve(L))
        {
            lua_pushliteral(L, "not enough memory");
            return LUA_ERRMEM;
        }
        host->instructionsRun = 0;
    }
    AccessFrame a{name, body, host, depth};
    const int status = lua_cpcall(L, RunAccess, &a);
    if (host != nullptr)
    {
        host->runDepth = depth;
        if (depth == 0)
            host->instructionsRun = 0;
    }
    return status;
}

void ScriptHost::GetGlobal(lua_State* L, const char* name)
{
    if (Access(L, GetGlobalBody, name) != 0)
    {
        ReportAccessFailure(L, "read of", name);
        lua_pushnil(L);
    }
    else
        PushSlot(L, &g_valueSlot);
    ClearSlots(L);
}

void ScriptHost::SetGlobal(lua_State* L, const char* name)
{
    PopIntoSlot(L, &g_valueSlot);
    if (Access(L, SetGlobalBody, name) != 0)
        ReportAccessFailure(L, "write of", name);
    ClearSlots(L);
}

void ScriptHost::GetField(lua_State* L, int table, const char* name)
{
    lua_pushvalue(L, table);
    PopIntoSlot(L, &g_tableSlot);
    if (Access(L, GetFieldBody, name) != 0)
    {
        ReportAccessFailure(L, "read of field", name);
        lua_pushnil(L);
    }
    else
        PushSlot(L, &g_valueSlot);
    ClearSlots(L);
}

void ScriptHost::SetField(lua_State* L, int table, const char* name)
{
    lua_pushvalue(L, table);
    PopIntoSlot(L, &g_tableSlot);
    PopIntoSlot(L, &g_valueSlot);
    if (Access(L, SetFieldBody, name) != 0)
        ReportAccessFailure(L, "write of field", name);
    ClearSlots(L);
}

bool ScriptHost::HasRoom(lua_State* L)
{
    ScriptHost* host = Of(L);
    return host == nullptr || host->runDepth != 0 || host->HoldReserve(L);
}

namespace
{
struct StackRoom
{
    int values;
    int granted;
};

// Runs in lua_cpcall, whose frame stands two values above its caller's top.
int GrowStack(lua_State* L)
{
    auto* room = static_cast<StackRoom*>(lua_touserdata(L, 1));
    room->granted = lua_checkstack(L, room->values + 2);
    return 0;
}
} // namespace

bool ScriptHost::MakeRoom(lua_State* L, int values)
{
    if (L == nullptr || values < 0 || !HasRoom(L))
        return false;
    // A script may leave a C function's stack all but full (a call with thousands of arguments).
    if (values > LUAI_MAXCSTACK - lua_gettop(L))
        return false;
    StackRoom room{values, 0};
    if (lua_cpcall(L, GrowStack, &room) != 0)
    {
        lua_pop(L, 1);
        return false;
    }
    // Grown already, so this only lets the caller's frame use it: nothing is allocated.
    return room.granted != 0 && lua_checkstack(L, values) != 0;
}

int32_t ScriptHost::LoadScriptInstance(uint32_t idLow, uint32_t idHigh, const char* name)
{
    for (uint32_t i = 0; i < kSlotCount; ++i)
    {
        ScriptInstanceSlot& slot = slots[i];
        if (slot.state != kSlotFree)
            continue;
        slot.state = kSlotLoading;
        slot.scriptId = idLow;
        slot.script = DovResource::THandle();
        slot.acquired = DovResource::THandle();
        slot.thread = nullptr;
        slot.threadRef = 0;
        if (name != nullptr && FindManifestEntry(idLow) == nullptr)
            AddManifestEntry(name, idLow, false);
        slot.acquire.ResetAndAddResource(idLow, idHigh, kResourceType, &slot.acquired);
        slot.acquire.Submit();
        return int32_t(i);
    }
    return -1;
}

void ScriptHost::UnloadScriptInstance(int32_t slot)
{
    if (slot < 0 || uint32_t(slot) >= kSlotCount)
        return;
    ScriptInstanceSlot& s = slots[slot];
    if (s.state == kSlotLoading && Contract::IsPending(s.acquire.state))
    {
        // The acquire is in flight: resetting its list now would let its answer land in the
        // next load of this slot.
        s.state = kSlotDraining;
        return;
    }
    if (s.state == kSlotRunning && state != nullptr)
        luaL_unref(state, LUA_REGISTRYINDEX, s.threadRef);
    ResetSlot(s);
}

const ScriptInstanceSlot* ScriptHost::GetSlot(int32_t slot) const
{
    return slot >= 0 && uint32_t(slot) < kSlotCount ? &slots[slot] : nullptr;
}

uint32_t ScriptHost::GetSlotState(int32_t slot) const
{
    const ScriptInstanceSlot* s = GetSlot(slot);
    return s != nullptr ? s->state : kSlotFree;
}

lua_State* ScriptHost::GetRunningThread(int32_t slot) const
{
    const ScriptInstanceSlot* s = GetSlot(slot);
    return s != nullptr && s->state == kSlotRunning ? s->thread : nullptr;
}

void ScriptHost::Update()
{
    for (uint32_t i = 0; i < kSlotCount; ++i)
    {
        if (Contract::IsPending(slots[i].acquire.state))
            continue;
        if (slots[i].state == kSlotLoading)
            PollInstance(i);
        else if (slots[i].state == kSlotDraining)
            ResetSlot(slots[i]);
    }
    if (state != nullptr)
    {
        Collect(state, LUA_GCSTEP, kCollectorFrameStep);
        lua_gc(state, LUA_GCSTOP, 0);
        HoldReserve(state);
    }
}

void ScriptHost::PollInstance(uint32_t slot)
{
    ScriptInstanceSlot& s = slots[slot];
    s.script = s.acquired;
    s.acquired = DovResource::THandle();
    StartInstance(slot);
}

void ScriptHost::StartInstance(uint32_t slot)
{
    ScriptInstanceSlot& s = slots[slot];
    s.state = kSlotFailed;
    s.thread = nullptr;
    s.threadRef = 0;
    if (state == nullptr)
        return;
    NewThread made{nullptr, LUA_NOREF};
    if (lua_cpcall(state, CreateAnchoredThread, &made) != 0 || made.thread == nullptr || made.reference == LUA_NOREF ||
        made.reference == LUA_REFNIL)
    {
        lua_settop(state, 0);
        return;
    }
    lua_State* thread = made.thread;
    int status = LoadChunk(thread, s.script, s.scriptId);
    if (status == 0)
        status = Call(thread, 0, LUA_MULTRET);
    const bool ran = status == 0;
    if (!ran)
        ReportScriptFailure(thread, s.scriptId);
    lua_settop(thread, 0);
    lua_settop(state, 0);
    if (!ran)
    {
        // Not anchored: the thread goes with the next collection.
        luaL_unref(state, LUA_REGISTRYINDEX, made.reference);
        return;
    }
    s.thread = thread;
    s.threadRef = made.reference;
    s.state = kSlotRunning;
}
