// The script host over a script bundle's resources as they arrive: a manifest resource (u32 byte
// count, then markup) and a script resource (u32 byte count, then Lua text), both with counts and
// bytes as the input gives them. The manifest keeps at most 64 entries with terminated names and
// distinct ids; a script runs as a master and as an instance, whose slot ends running with its
// thread in the registry or failed with none; a byte count past the resource and a precompiled
// chunk never run. The host's own instruction limit, lowered so that a run stays short, ends a
// loop; a script that fills the heap ends with an error and the host goes on.
#include "core/memory/memory_heap.h"
#include "flow/script/script_host.h"
#include "fuzz/fuzz_harness.h"
#include "resource/loader/resource_entry.h"

#include <cstring>
#include <memory>

#include <lua.hpp>

namespace
{
constexpr uint32_t kHeapBytes = 716800;
constexpr uint32_t kInstructionLimit = 50000;

int Echo(lua_State* L)
{
    return lua_gettop(L);
}

// A resource entry over the bytes; the handle is null for no bytes.
DovResource::THandle Over(dovfuzz::LowBlock& block, ResourceEntry* entry, const uint8_t* data, size_t size)
{
    DovResource::THandle handle;
    *entry = ResourceEntry{};
    uint8_t* placed = size > 0 ? block.Place(data, size) : nullptr;
    if (placed == nullptr)
        return handle;
    entry->data[MAIN] = block.Address();
    entry->size[MAIN] = uint32_t(block.Used());
    handle.entry.Set(entry);
    return handle;
}

bool StoredCountFits(const uint8_t* data, size_t size)
{
    if (size < 4)
        return false;
    uint32_t count;
    std::memcpy(&count, data, 4);
    return count <= size - 4;
}

void Run(const uint8_t* data, size_t size)
{
    static std::unique_ptr<uint8_t[]> memory(new uint8_t[kHeapBytes]);
    static MemoryHeap heap;
    static bool heapReady = heap.Init(memory.get(), kHeapBytes);
    static std::unique_ptr<ScriptHost> host(new ScriptHost);
    static dovfuzz::LowBlock manifestBlock(16384);
    static dovfuzz::LowBlock scriptBlock(65536);
    static dovfuzz::LowBlock entryBlock(4096);
    DOV_FUZZ_CHECK(heapReady);

    dovfuzz::Input in(data, size);
    const uint8_t flags = in.U8();
    const size_t manifestSize = in.U16() % 8192;
    const uint32_t id = in.U32();
    const size_t manifestAt = size - in.Remaining();
    const size_t manifestTake = manifestSize < in.Remaining() ? manifestSize : in.Remaining();
    const uint8_t* manifestBytes = data + manifestAt;
    const uint8_t* scriptBytes = manifestBytes + manifestTake;
    const size_t scriptSize = size - manifestAt - manifestTake;

    auto* entries = reinterpret_cast<ResourceEntry*>(entryBlock.Zeros(2 * sizeof(ResourceEntry)));
    const DovResource::THandle manifest = Over(manifestBlock, &entries[0], manifestBytes, manifestTake);
    const DovResource::THandle script = Over(scriptBlock, &entries[1], scriptBytes, scriptSize);

    host->Init();
    host->backingHeap = &heap;
    host->RegisterFunction("Echo", Echo);
    host->instructionLimit = kInstructionLimit;
    DOV_FUZZ_CHECK(host->Load()); // no loader: no bundle, no manifest
    lua_State* L = host->GetState();
    DOV_FUZZ_CHECK(L != nullptr);

    host->ParseManifest(manifest);
    DOV_FUZZ_CHECK(host->manifestCount <= ScriptHost::kManifestCapacity);
    for (uint32_t i = 0; i < host->manifestCount; ++i)
    {
        DOV_FUZZ_CHECK(std::memchr(host->manifest[i].name, 0, ScriptHost::kNameCapacity) != nullptr);
        DOV_FUZZ_CHECK(host->manifest[i].isMaster <= 1);
        for (uint32_t j = 0; j < i; ++j)
            DOV_FUZZ_CHECK(host->manifest[j].id != host->manifest[i].id);
    }
    // Listed scripts are read by their count, others to their first zero byte.
    const uint32_t scriptId = (flags & 4) != 0 && host->manifestCount > 0 ? host->manifest[id % host->manifestCount].id
                                                                         : id;
    // A precompiled chunk is one whose stored text starts with the escape byte.
    uint32_t count = 0;
    if (scriptSize >= 4)
        std::memcpy(&count, scriptBytes, 4);
    const bool precompiled = count > 0 && scriptSize > 4 && scriptBytes[4] == '\033';
    const bool mayRun = StoredCountFits(scriptBytes, scriptSize) && !precompiled;

    if ((flags & 1) != 0)
    {
        host->RunMasterScript(script, scriptId);
        DOV_FUZZ_CHECK(lua_gettop(L) == 0);
    }
    const int32_t slot = host->LoadScriptInstance(scriptId, ScriptHost::kScriptIdHigh, (flags & 2) != 0 ? "fuzz" : nullptr);
    DOV_FUZZ_CHECK(slot == 0);
    host->slots[slot].acquired = script; // as the loader delivers it
    host->Update();
    const ScriptInstanceSlot& s = host->slots[slot];
    DOV_FUZZ_CHECK(s.state == ScriptHost::kSlotRunning || s.state == ScriptHost::kSlotFailed);
    DOV_FUZZ_CHECK(lua_gettop(L) == 0);
    if (s.state == ScriptHost::kSlotRunning)
    {
        DOV_FUZZ_CHECK(mayRun);
        lua_rawgeti(L, LUA_REGISTRYINDEX, s.threadRef);
        DOV_FUZZ_CHECK(lua_tothread(L, -1) == s.thread && s.thread != nullptr);
        lua_settop(L, 0);
        DOV_FUZZ_CHECK(lua_gettop(s.thread) == 0);
    }
    else
        DOV_FUZZ_CHECK(s.thread == nullptr && s.threadRef == 0);
    host->UnloadScriptInstance(slot);
    DOV_FUZZ_CHECK(host->GetSlotState(slot) == ScriptHost::kSlotFree);
    host->Update();
    DOV_FUZZ_CHECK(host->runDepth == 0);
    host->Release();
}

std::string Resource(const std::string& text)
{
    const uint32_t count = uint32_t(text.size());
    return std::string(reinterpret_cast<const char*>(&count), 4) + text;
}

std::string Input(uint8_t flags, const std::string& manifest, uint32_t id, const std::string& script)
{
    std::string out(1, char(flags));
    const uint16_t m = uint16_t(manifest.size());
    out.append(reinterpret_cast<const char*>(&m), 2);
    out.append(reinterpret_cast<const char*>(&id), 4);
    return out + manifest + script;
}

std::vector<std::string> Seeds()
{
    const std::string manifest = Resource(
        "<?xml version='1.0'?><Scripts><Script name='Garage' id='4660' ismasterscript='TRUE'/>"
        "<Script name='Cars' id='77' ismasterscript='false'/><Script name='Again' id='77' ismasterscript='true'/>"
        "</Scripts>");
    return {
        Input(7, manifest, 0, Resource("Garage = {} function Garage.Execute() return Echo(1, 'a') end")),
        Input(1, manifest, 4660, Resource("local t = {} for i = 1, 100 do t[i] = tostring(i) end x = #t")),
        Input(2, Resource("<L><s name='n' id='5'/></L>"), 5, Resource("while true do end")),
        Input(0, "", 9, Resource(std::string("ok = 1\0ignored(", 15))),
        Input(3, manifest, 77, Resource("\033Lua\x51\x00\x01\x04\x08\x04\x08\x00")),
        Input(1, manifest, 77, Resource("return loadstring(string.dump(function() end))")),
        Input(1, manifest, 77, Resource("local p = newproxy(true) getmetatable(p).__gc = function() error('gc') end p = nil")),
        Input(0, manifest, 77, std::string("\xff\xff\x00\x00short", 9)),
        Input(1, manifest, 77, Resource("collectgarbage('stop') while true do local t = {1, 2} end")),
        Input(3, manifest, 77, Resource("setmetatable(_G, {__newindex = function() while true do end end}) x = 1")),
    };
}
} // namespace

DOV_FUZZ_HARNESS(script_host, Run, Seeds)
