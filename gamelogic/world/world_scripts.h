#pragma once
// World scripts: scripts tied to a placement of the world. While an instance is active the runner
// gives it a global table in the script host's state, starts it, calls its frame function every
// frame and can pause, reset and stop it.
#include <cstdint>

class ScriptHost;
struct lua_State;

struct WorldScriptParameter
{
    static constexpr uint32_t kTextLength = 64;
    char name[kTextLength] = {};
    char text[kTextLength] = {};
    float number = 0.0f;
    bool isNumber = false;
};

struct WorldScriptInstance
{
    static constexpr uint32_t kMaxParameters = 16;
    // "%s_StartScript" and the others are formatted into 63 bytes: the base name leaves room for
    // the longest suffix.
    static constexpr uint32_t kMaxFunctionName = 62 - 12;
    // "WorldScript_" and any 32-bit number.
    static constexpr uint32_t kGlobalNameSize = 24;

    int32_t scriptSlot = -1;
    char globalName[kGlobalNameSize] = {};
    bool started = false;
    bool paused = false;
    bool resetPending = false;
    uint64_t scriptResource = 0;
    uint32_t id = 0;
    char functionName[kMaxFunctionName + 1] = {};
    WorldScriptParameter parameters[kMaxParameters];
    uint32_t parameterCount = 0;
    int32_t placementId = 0;
};

// One declared parameter: "name", "type" and "value".
struct WorldScriptParameterDeclaration
{
    const char* name = nullptr;
    const char* type = nullptr;
    const char* value = nullptr;
};

// One declared instance: "id", "functionname", "placement", "sourceassetid" and its parameters.
struct WorldScriptDeclaration
{
    uint32_t id = 0;
    const char* functionName = nullptr;
    int32_t placement = 0;
    uint32_t sourceAssetId = 0;
    const WorldScriptParameterDeclaration* parameters = nullptr;
    uint32_t parameterCount = 0;
};

class WorldScriptRunner
{
public:
    static constexpr uint32_t kLoaded = 7;
    static constexpr uint32_t kMaxInstances = 64;
    static constexpr uint32_t kMaxActive = 32;
    static constexpr uint64_t kScriptResourceHigh = 0x01000000ull << 32;

    // Whether the local player's competitor is active with a race car in the vehicle world.
    using MayRun = bool (*)(void* context);

    WorldScriptRunner() = default;
    // Inline, so the modules that hold the game logic's data by value link without this library.
    ~WorldScriptRunner()
    {
        if (s_current == this)
            s_current = nullptr;
    }
    WorldScriptRunner(const WorldScriptRunner&) = delete;
    WorldScriptRunner& operator=(const WorldScriptRunner&) = delete;

    // The runner the script functions act on: the last one initialised, while it lives.
    static inline WorldScriptRunner* s_current = nullptr;

    // Empty table and active list, the first global number 1, not loaded. The runner becomes the
    // one the script functions act on.
    void Init(ScriptHost* host, MayRun mayRun, void* context);
    bool Load();
    void Update();
    void OnPlacementLoaded(int32_t placement);
    void OnPlacementUnloaded(int32_t placement);

    // A declared instance added to the table; false when the table is full, the function name is
    // missing or too long, or there are too many parameters.
    bool Declare(const WorldScriptDeclaration& declaration);
    // Every active instance stopped (last first), the table emptied, not loaded.
    void Unload();

    WorldScriptInstance* Find(uint32_t id);
    bool IsActive(const WorldScriptInstance& instance) const;
    // False when 32 are active or the host has no free slot.
    bool Activate(WorldScriptInstance& instance);
    void Stop(uint32_t activePosition);
    void Reset(WorldScriptInstance& instance);

    // The script functions, registered by their names.
    static void RegisterScriptFunctions(ScriptHost& host);
    static int ScriptGetScriptInstanceCount(lua_State* state);
    static int ScriptGetWorldScriptIDFromIndex(lua_State* state);
    static int ScriptIsScriptInstanceLoaded(lua_State* state);
    static int ScriptIsScriptInstancePaused(lua_State* state);
    static int ScriptLoadScriptInstance(lua_State* state);
    static int ScriptUnloadScriptInstance(lua_State* state);
    static int ScriptPauseWorldScript(lua_State* state);
    static int ScriptResumeWorldScript(lua_State* state);
    static int ScriptResetWorldScript(lua_State* state);
    static int ScriptGetWorldScriptParameterTable(lua_State* state);
    static int ScriptGetWorldScriptPlacementID(lua_State* state);

    uint32_t loadState = 0;
    WorldScriptInstance instances[kMaxInstances];
    uint32_t instanceCount = 0;
    WorldScriptInstance* active[kMaxActive] = {};
    uint32_t activeCount = 0;
    uint32_t nextScriptNumber = 1;

private:
    void Start(WorldScriptInstance& instance);
    // Calls World[functionName .. suffix] with the instance's global when it exists; the stack
    // is cleared after.
    void CallNamed(const WorldScriptInstance& instance, const char* suffix);
    lua_State* State() const;

    ScriptHost* m_host = nullptr;
    MayRun m_mayRun = nullptr;
    void* m_context = nullptr;
};
