#pragma once
// Least version of the script host: a real Lua 5.1 state in which the game registers its script
// functions, with the load, unload and per-frame steps and the eleven function-table
// registrations the game-logic module calls (recorded, so their order can be checked).
#include <cstdint>

struct lua_State;

class ScriptHost
{
public:
    static constexpr uint32_t kLoaded = 10;
    static constexpr uint32_t kUnloadIdle = 5;
    static constexpr uint32_t kFunctionTables = 11;

    using Function = int (*)(lua_State* state);
    // One row of a table of script functions.
    struct FunctionEntry
    {
        const char* name;
        Function function;
    };
    // The function of that name in the table; null when the table has none.
    static Function FindFunction(const FunctionEntry* table, uint32_t count, const char* name);
    // Every row of the table, in its order; a row without a function registers the one `owner`
    // gives for its name (another table's), when there is an owner.
    void RegisterFunctions(const FunctionEntry* table, uint32_t count, Function (*owner)(const char*) = nullptr);
    // Up to capacity of the table's names in order; the table's length.
    static uint32_t ListNames(const FunctionEntry* table, uint32_t count, const char** out, uint32_t capacity);

    // Its owner releases it (the state is closed in Release).
    ScriptHost() = default;
    ScriptHost(const ScriptHost&) = delete;
    ScriptHost& operator=(const ScriptHost&) = delete;

    // Opens the Lua state (closing one held before); the host is unloaded-idle and not loaded.
    void Construct();
    // States 0-10; the least version loads in one step.
    void LoadStep();
    // States 0-5; back to idle in one step. True once idle.
    bool UnloadStep();
    void Step();
    // One of the eleven tables of script functions the game registers.
    void RegisterFunctionTable(uint32_t table);
    // A global function of that name; false without a state.
    bool RegisterFunction(const char* name, Function function);
    void Release();
    // An empty global table of that name unless one exists; false without a state.
    bool EnsureGlobalTable(const char* name);
    // The global set to nil; nothing without a state.
    void ClearGlobal(const char* name);
    // A full garbage collection of the script state.
    void CollectGarbage();

    lua_State* GetState() const { return m_state; }

    // Script slots: each runs one script resource. The least version runs every slot in the one
    // script state and reports a slot ready as soon as it is taken.
    static constexpr int32_t kSlotCount = 64;
    static constexpr uint32_t kSlotFree = 0;
    static constexpr uint32_t kSlotReady = 2;
    // A free slot for that resource, -1 when all 64 are taken or there is no state.
    int32_t AcquireSlot(uint64_t resource);
    // kSlotFree for a free slot or one outside 0..63.
    uint32_t GetSlotState(int32_t slot) const;
    // The slot freed; nothing for a free slot or one outside 0..63.
    void ReleaseSlot(int32_t slot);
    uint64_t slotResources[kSlotCount] = {};
    uint32_t slotStates[kSlotCount] = {};

    uint32_t loadState = 0;
    uint32_t unloadState = kUnloadIdle;
    // The two allocator fields the scripts' memory is taken through.
    void* allocators[2] = {};

private:
    lua_State* m_state = nullptr;
};
