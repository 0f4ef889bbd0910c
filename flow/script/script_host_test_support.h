#pragma once
// The script host in tests: a heap of the game's script size, and either no loader at all (the
// bundle and the manifest are missing, so the load only builds the state and publishes the
// registered functions) or a loader over a script bundle the test writes.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/memory/memory_heap.h"
#include "flow/script/script_host.h"
#include "resource/loader/bundle_test_support.h"

namespace script_host_test
{
// A block and a heap over it for the host's Lua memory.
class ScriptHeap
{
public:
    static constexpr uint32_t kBytes = 716800;
    ScriptHeap() { heap.Init(memory.get(), kBytes); }
    std::unique_ptr<uint8_t[]> memory{new uint8_t[kBytes]};
    MemoryHeap heap;
};

// Runs the host's load with no loader running: the state, its libraries and the registered
// functions. Gives the state (null when it could not be built).
inline lua_State* LoadWithoutBundle(ScriptHost& host, MemoryHeap* heap)
{
    if (heap != nullptr)
        host.backingHeap = heap;
    host.loadState = ScriptHost::kLoadStart;
    for (int i = 0; i < 8 && !host.Load(); ++i)
    {
    }
    return host.GetState();
}

// The stored form of a script or the manifest: u32 byte count, then the text.
inline std::vector<uint8_t> StoredText(const std::string& text)
{
    std::vector<uint8_t> bytes(4);
    const uint32_t count = uint32_t(text.size());
    std::memcpy(bytes.data(), &count, 4);
    bytes.insert(bytes.end(), text.begin(), text.end());
    return bytes;
}

// A loader over the script bundle "GAMELOGIC\\LUA.BNDL", made of a manifest and scripts.
class ScriptBundleRig
{
public:
    struct Script
    {
        uint32_t id;
        std::string name;
        bool master;
        std::string text;
    };

    bool Start()
    {
        return rig.Start({loader_test::LoadTable(ScriptHost::kResourceType, 96, 1u << 20, 0)});
    }
    // The bundle: a manifest listing the scripts that have a name, and every script.
    void Write(const std::vector<Script>& scripts)
    {
        std::vector<loader_test::BundleResource> resources;
        std::string manifest = "<?xml version=\"1.0\"?>\n<Scripts>\n";
        for (const Script& s : scripts)
        {
            if (!s.name.empty())
                manifest += "  <Script name=\"" + s.name + "\" id=\"" + std::to_string(s.id) +
                            "\" ismasterscript=\"" + (s.master ? "true" : "false") + "\"/>\n";
            loader_test::BundleResource r;
            r.id.low = s.id;
            r.id.high = ScriptHost::kScriptIdHigh;
            r.typeId = loader_test::LoadRig::PlainType;
            r.main = StoredText(s.text);
            resources.push_back(r);
        }
        manifest += "</Scripts>\n";
        loader_test::BundleResource m;
        m.id = ResourceId::FromName(ScriptHost::kManifestName);
        m.typeId = loader_test::LoadRig::PlainType;
        m.main = StoredText(manifest);
        resources.push_back(m);
        rig.files[ScriptHost::kBundleName] = loader_test::WriteBundle(resources, false);
    }
    // Load steps with a loader frame between them until the host reports it loaded.
    bool Load(ScriptHost& host, MemoryHeap* heap)
    {
        if (heap != nullptr)
            host.backingHeap = heap;
        for (int i = 0; i < 400; ++i)
        {
            if (host.Load())
                return true;
            rig.manager.Update();
        }
        return false;
    }
    // Loader frames, each followed by the host's frame step, so that asked instances start.
    void Frames(ScriptHost& host, int n = 4)
    {
        for (int i = 0; i < n; ++i)
        {
            rig.manager.Update();
            host.Update();
        }
    }

    loader_test::LoadRig rig;
};
} // namespace script_host_test
