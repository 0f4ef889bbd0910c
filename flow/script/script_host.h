#pragma once
// The game's script host: one Lua 5.1 state living in the game-logic module. It loads the script
// bundle, reads the script manifest, runs every master script once while game logic prepares and
// afterwards starts further scripts on demand, each on a Lua thread of its own in one of 64 slots.
// The game's C functions are registered into a table of 520 entries and published as globals
// when the state is created. All Lua memory comes from three block pools over the backing heap.
// Main thread only.
#include <cstdint>

#include "core/memory/small_object_pool.h"
#include "resource/loader/request_lists.h"
#include "resource/loader/resource_handle.h"

struct lua_State;
class MemoryHeap;

// One game function a script can call, by its global name.
struct ScriptFunctionEntry
{
    const char* name;
    int (*function)(lua_State* state);
};

// One running or loading script instance.
struct ScriptInstanceSlot
{
    uint32_t state = 0;
    // Created from the main state; shares its globals.
    lua_State* thread = nullptr;
    // The thread's reference in the registry while it runs.
    int32_t threadRef = 0;
    DovResource::THandle script;
    ResourceAcquireList acquire;
    DovResource::THandle acquired;
    uint32_t scriptId = 0;
};

// One script the manifest lists.
struct ScriptManifestEntry
{
    char name[64];
    uint32_t id;
    uint8_t isMaster;
};

class ScriptHost
{
public:
    using Function = int (*)(lua_State* state);
    using FunctionEntry = ScriptFunctionEntry;

    static constexpr uint32_t kSlotCount = 64;
    static constexpr uint32_t kFunctionCapacity = 520;
    static constexpr uint32_t kManifestCapacity = 64;
    static constexpr uint32_t kNameCapacity = 64;
    // Game-logic data: the bundle and every resource the host asks for.
    static constexpr uint32_t kResourceType = 13;
    // High word of a script resource's id; the low word is the script id.
    static constexpr uint32_t kScriptIdHigh = 0x01000000;
    static constexpr const char* kBundleName = "GAMELOGIC\\LUA.BNDL";
    static constexpr const char* kManifestName = "Lua.XML";
    // The manifest is parsed in a scratch heap of its own, released right after.
    static constexpr uint32_t kManifestScratchBytes = 204800;
    static constexpr uint32_t kManifestArenaBytes = 163840;
    // Every Lua block is served at this alignment (Lua's objects hold 8-byte fields).
    static constexpr uint32_t kBlockAlignment = 8;
    static constexpr int kCollectorPause = 100;
    static constexpr int kCollectorStepMultiplier = 200;
    static constexpr int kCollectorFrameStep = 4;
    // A run of script code (from the game's outermost call into Lua) that goes past this many
    // instructions is ended with an error; the count is taken every kHookInterval instructions.
    static constexpr uint32_t kInstructionLimit = 10000000;
    static constexpr int kHookInterval = 1000;
    static constexpr const char* kInstructionLimitMessage = "the script ran past its instruction limit";
    // Heap kept back from the scripts: the game's own calls into Lua and the collection after a
    // script that filled the rest take it.
    static constexpr uint32_t kMemoryReserveBytes = 65536;

    // Load states.
    static constexpr uint32_t kLoadStart = 0;
    static constexpr uint32_t kLoadBundle = 1;
    static constexpr uint32_t kLoadCreate = 4;
    static constexpr uint32_t kLoadManifest = 5;
    static constexpr uint32_t kLoadNextMaster = 8;
    static constexpr uint32_t kLoadMaster = 9;
    static constexpr uint32_t kLoaded = 10;

    // Slot states.
    static constexpr uint32_t kSlotFree = 0;
    static constexpr uint32_t kSlotLoading = 1;
    static constexpr uint32_t kSlotRunning = 2;
    static constexpr uint32_t kSlotFailed = 3;
    // Unloaded while its script was still being acquired: the slot waits for that answer
    // before it is free again, so a later load cannot take the old answer for its own.
    static constexpr uint32_t kSlotDraining = 4;

    // As Init leaves it. Built inline: the modules below game logic hold the game-logic
    // module's members without linking the host.
    ScriptHost() = default;
    ScriptHost(const ScriptHost&) = delete;
    ScriptHost& operator=(const ScriptHost&) = delete;

    // Empties the manifest, forgets the backing heap, load state 0, slots reset.
    void Init();
    // Load state 0 and slots reset; the manifest and the backing heap are kept.
    void Release();
    // No state, load index 0, no functions, every slot free.
    void ResetSlots();

    // Appends an entry; a full table, a null name or a null function registers nothing.
    void RegisterFunction(const char* name, Function function);
    void RegisterFunctionEntry(const ScriptFunctionEntry& entry);
    void RegisterFunctions(const ScriptFunctionEntry* entries, uint32_t count);
    // Every row in order; a row without a function takes the one `owner` gives for its name
    // (another table's), when there is an owner.
    void RegisterFunctions(const ScriptFunctionEntry* entries, uint32_t count, Function (*owner)(const char*));
    // The function of that name in a table; null when the table has none.
    static Function FindFunction(const ScriptFunctionEntry* table, uint32_t count, const char* name);
    // Up to capacity of the table's names in order; the table's length.
    static uint32_t ListNames(const ScriptFunctionEntry* table, uint32_t count, const char** out, uint32_t capacity);

    // One step of the load; true once loading has finished.
    bool Load();
    // The per-frame step: starts the instances whose scripts have arrived, then one small
    // collection step.
    void Update();
    // Load state 0; the next Load starts from the beginning. Always true.
    bool Shutdown();

    // The lowest free slot, loading the script {idLow, idHigh}; -1 (nothing asked) when all are
    // in use. With a name and an id the manifest does not list, the manifest gains the entry.
    int32_t LoadScriptInstance(uint32_t idLow, uint32_t idHigh, const char* name);
    // Releases a running slot's thread; the slot is free afterwards whatever its state.
    void UnloadScriptInstance(int32_t slot);
    // Null for a slot outside 0..63.
    const ScriptInstanceSlot* GetSlot(int32_t slot) const;
    // kSlotFree for a slot outside 0..63.
    uint32_t GetSlotState(int32_t slot) const;
    // The slot's thread once it runs, else null.
    lua_State* GetRunningThread(int32_t slot) const;
    lua_State* GetState() const { return state; }

    // The manifest's entries from the delivered resource (u32 byte count, then the markup).
    void ParseManifest(const DovResource::THandle& handle);
    // Compiles and runs a master script in the main state, then collects; failures are dropped.
    void RunMasterScript(const DovResource::THandle& handle, uint32_t id);
    void PollInstance(uint32_t slot);
    void StartInstance(uint32_t slot);
    // The entry of that id, or null.
    const ScriptManifestEntry* FindManifestEntry(uint32_t id) const;
    // A collection on L run protected: a script's __gc function that raises an error, or a
    // string table that cannot be resized, ends the collection instead of the game. Empties the
    // stack.
    static void Collect(lua_State* L, int what, int data);
    // Lua's allocation function; the user data is the host.
    static void* Allocate(void* userData, void* block, size_t oldSize, size_t newSize);

    // Every call from the game into script code goes through these. The host whose state L is
    // (or is a thread of); null for a state the host did not make.
    static ScriptHost* Of(lua_State* L);
    // As lua_pcall with no message handler: an outermost call starts the instruction count
    // afresh and runs only while the memory reserve is held back from the script (else it fails
    // at once with LUA_ERRMEM); a call that ran out of memory is followed by a full collection.
    static int Call(lua_State* L, int arguments, int results);
    // The global of that name pushed; the globals' metamethods run protected, and one that fails
    // gives nil with its error logged.
    static void GetGlobal(lua_State* L, const char* name);
    // Pops the value at the top into the global of that name, protected in the same way.
    static void SetGlobal(lua_State* L, const char* name);
    // The same for a field of the table at index `table`.
    static void GetField(lua_State* L, int table, const char* name);
    static void SetField(lua_State* L, int table, const char* name);
    // Whether the game may push values onto L now: false only while what the scripts hold leaves
    // the host no reserve for the game's own calls (nothing is called then).
    static bool HasRoom(lua_State* L);
    // Whether `values` more values may go onto L now: the heap as HasRoom tells, and the stack
    // grown to hold them (within the limit Lua sets a C function's stack). Growing it may need
    // memory: it grows inside a protected call, so no room is an answer, never an error raised
    // outside protection. Nothing is pushed either way.
    static bool MakeRoom(lua_State* L, int values);

    uint32_t loadIndex = 0;
    BundleLoadList bundleLoad;
    ResourceAcquireList acquire;
    DovResource::THandle acquired;
    lua_State* state = nullptr;
    uint32_t loadState = kLoadStart;
    ScriptInstanceSlot slots[kSlotCount];
    ScriptFunctionEntry functions[kFunctionCapacity];
    uint32_t functionCount = 0;
    MemoryHeap* backingHeap = nullptr;
    SmallObjectPoolSet pools;
    ScriptManifestEntry manifest[kManifestCapacity];
    uint32_t manifestCount = 0;
    // The instruction limit of one run, the instructions counted in the current run, how deep
    // the game's calls into Lua are nested, and the memory held back from the scripts (null once
    // given up to a call of the game's own).
    uint32_t instructionLimit = kInstructionLimit;
    uint32_t instructionsRun = 0;
    uint32_t runDepth = 0;
    void* memoryReserve = nullptr;

private:
    // Runs body (name) on L in lua_cpcall as a run of script code, with the reserve held as Call
    // holds it; the status (an error's message pushed).
    static int Access(lua_State* L, int (*body)(lua_State*, const char*), const char* name);
    // Takes the memory reserve again when it was given up, after a full collection if need be.
    bool HoldReserve(lua_State* L);
    // A collection as Collect runs it, the stack left as it was.
    static void CollectKeepingStack(lua_State* L, int what, int data);
    void CreateState();
    // The script text of a delivered resource, bounded by the resource; false for a missing
    // resource, a byte count past its end or a precompiled chunk.
    static bool ScriptText(const DovResource::THandle& handle, const ScriptManifestEntry* entry, const char*& text,
                           uint32_t& length);
    // Loads the text as a chunk on L; the Lua status (non-zero on failure, message pushed).
    int LoadChunk(lua_State* L, const DovResource::THandle& handle, uint32_t id);
    void AddManifestEntry(const char* name, uint32_t id, bool isMaster);
};
