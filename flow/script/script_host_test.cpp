/*
 * Drives ScriptHost through whole loads, script runs and memory failures, and reads the outcome
 * back from its public fields, from Lua globals and from the error log. A base fixture owns a heap
 * and a host whose loads find no loader; one derived fixture adds a loader rig over a bundle
 * written in memory, another loads the host up front and feeds it scripts that misbehave. Script
 * bytes reach the host either through that bundle, with loader frames between Load or Update
 * calls, or through a hand-made resource entry passed straight in. Results are mostly fetched with
 * Eval, which empties the Lua stack, so a test must finish with values it left there before
 * evaluating anything.
 */
#include "flow/script/script_host.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <lua.hpp>

#include "core/memory/memory_heap.h"
#include "flow/machine/flow_log.h"
#include "flow/script/script_function_call.h"
#include "flow/script/xml_test_support.h"
#include "platform/virtual_memory.h"
#include "resource/loader/resource_entry.h"
#include "resource/loader/bundle_test_support.h"

namespace
{
using namespace loader_test;

// Equal to ScriptHost::kResourceType, the type the host asks for. The bundle fixture registers its
// one load table under this number, so the two have to change together.
constexpr uint32_t kTable = 13;

// The bytes of a script or manifest resource: u32 byte count, then the text.
std::vector<uint8_t> Stored(const std::string& text, uint32_t count)
{
    // The count is a parameter of its own so that a test can store a false one: Stored("cut =
    // true", 400) gives 14 bytes whose prefix claims 400. It is copied in the machine's own byte
    // order.
    std::vector<uint8_t> bytes(4);
    std::memcpy(bytes.data(), &count, 4);
    bytes.insert(bytes.end(), text.begin(), text.end());
    return bytes;
}
std::vector<uint8_t> Stored(const std::string& text)
{
    // The count covers the text without its own four bytes: "short = true" has 12 characters, so
    // the prefix says 12 and the resource is 16 bytes long. Zero bytes inside the text are counted
    // like others.
    return Stored(text, uint32_t(text.size()));
}

// What Debian's luac5.1 writes for the source; empty when it cannot be run.
std::string CompiledByLuac(const std::string& source)
{
    // A writable array, not a pointer to a literal, because mkdtemp replaces the six X characters
    // in place.
    char dir[] = "/tmp/dov_hostluac_XXXXXX";
    if (mkdtemp(dir) == nullptr)
        return {};
    const std::string in = std::string(dir) + "/in.lua";
    const std::string out = std::string(dir) + "/out.luac";
    if (FILE* f = std::fopen(in.c_str(), "wb"))
    {
        std::fwrite(source.data(), 1, source.size(), f);
        std::fclose(f);
    }
    std::string bytes;
    // A non-zero exit, whether from a missing tool, an unwritten input file or a syntax error,
    // leaves the result empty. The callers assert that it is not empty, so a machine without the
    // tool fails the test instead of passing it with nothing checked.
    if (std::system(("luac5.1 -o " + out + " " + in + " 2>/dev/null").c_str()) == 0)
        if (FILE* f = std::fopen(out.c_str(), "rb"))
        {
            char chunk[4096];
            size_t n;
            // Bytecode holds zero bytes, so the chunk is appended by the count fread gave and not
            // as a C string.
            while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
                bytes.append(chunk, n);
            std::fclose(f);
        }
    // The two files go first, because remove takes a directory only when it is empty.
    std::remove(in.c_str());
    std::remove(out.c_str());
    std::remove(dir);
    return bytes;
}

int Seven(lua_State* L)
{
    lua_pushnumber(L, 7);
    return 1;
}
// Differs from Seven only in its number, so a script's answer tells which of two registrations of
// a name was published.
int Eight(lua_State* L)
{
    lua_pushnumber(L, 8);
    return 1;
}

// The host over a heap of the game's script size, with no loader running.
class ScriptHostTest : public ::testing::Test
{
protected:
    // The heap is assigned to the field directly and Init is not called, since Init would forget
    // it. Load is left to the tests, so host->state is null until a test loads.
    void SetUp() override
    {
        ASSERT_TRUE(heap.Init(memory.get(), kHeapBytes));
        host = std::make_unique<ScriptHost>();
        host->backingHeap = &heap;
    }
    // Runs the text in the main state and gives its one result as text.
    std::string Eval(const std::string& code, lua_State* L = nullptr)
    {
        // Without a thread the text runs in the main state. That default is null before Load or
        // when the host has no heap, so such a test must not evaluate anything.
        L = L != nullptr ? L : host->state;
        // A failed compile and a failed run both leave one message on top of the stack, so one
        // branch serves both. The code calls lua_pcall itself instead of ScriptHost::Call, so this
        // helper does not count as a call of the game's.
        if (luaL_loadstring(L, code.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0)
        {
            std::string error = std::string("error: ") + lua_tostring(L, -1);
            lua_settop(L, 0);
            return error;
        }
        // The type name is the fallback, so a table reads "table" and a function "function".
        // Numbers go through Lua's own conversion, which prints 7 without decimals; that is why
        // the expectations compare with "7".
        std::string out = lua_isnil(L, -1) ? "nil" : luaL_typename(L, -1);
        if (lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER)
            out = lua_tostring(L, -1);
        else if (lua_type(L, -1) == LUA_TBOOLEAN)
            out = lua_toboolean(L, -1) ? "true" : "false";
        // Clears the whole stack, not just the one result, so values a test pushed earlier are
        // lost as well.
        lua_settop(L, 0);
        return out;
    }

    // 700 KiB. The three pools' elements alone take 16 * 256 + 32 * 2048 + 64 * 2048 = 200704
    // bytes of it.
    static constexpr uint32_t kHeapBytes = 716800;
    // Declaration order matters here: members are destroyed in reverse, so the host goes first,
    // then the heap it allocates from, then the bytes under that heap.
    std::unique_ptr<uint8_t[]> memory{new uint8_t[kHeapBytes]};
    MemoryHeap heap;
    std::unique_ptr<ScriptHost> host;
};

// The expected sizes are written as literals and not taken from the constants, so a changed limit
// in the header shows up here.
TEST_F(ScriptHostTest, TheTablesHaveTheirSizesAndTheHostStartsEmpty)
{
    EXPECT_EQ(ScriptHost::kSlotCount, 64u);
    EXPECT_EQ(ScriptHost::kFunctionCapacity, 520u);
    EXPECT_EQ(ScriptHost::kManifestCapacity, 64u);
    EXPECT_EQ(sizeof(ScriptManifestEntry::name), 64u);
    EXPECT_STREQ(ScriptHost::kBundleName, "GAMELOGIC\\LUA.BNDL");
    EXPECT_STREQ(ScriptHost::kManifestName, "Lua.XML");
    EXPECT_EQ(ScriptHost::kResourceType, 13u);
    EXPECT_EQ(ScriptHost::kScriptIdHigh, 0x01000000u);
    EXPECT_EQ(ScriptHost::kManifestScratchBytes, 204800u);
    EXPECT_EQ(ScriptHost::kManifestArenaBytes, 163840u);
    // Never given to Init: the default member initialisers alone must produce the empty state,
    // because a host may be built inline and looked at before Init has run.
    ScriptHost fresh;
    EXPECT_EQ(fresh.loadState, 0u);
    EXPECT_EQ(fresh.state, nullptr);
    EXPECT_EQ(fresh.backingHeap, nullptr);
    EXPECT_EQ(fresh.manifestCount, 0u);
    EXPECT_EQ(fresh.functionCount, 0u);
    for (uint32_t i = 0; i < ScriptHost::kSlotCount; ++i)
    {
        EXPECT_EQ(fresh.slots[i].state, 0u);
        EXPECT_EQ(fresh.slots[i].thread, nullptr);
        EXPECT_EQ(fresh.slots[i].threadRef, 0);
    }
}

// With no loader there is nothing to wait for, so a single Load call walks through all states to
// kLoaded. The Lua state is still created and the registered functions are still published, which
// is what the tests on this fixture rely on.
TEST_F(ScriptHostTest, WithoutALoaderTheMissingBundleAndManifestLoadNothing)
{
    host->RegisterFunction("Seven", Seven);
    EXPECT_TRUE(host->Load());
    EXPECT_EQ(host->loadState, ScriptHost::kLoaded);
    ASSERT_NE(host->state, nullptr);
    EXPECT_EQ(host->manifestCount, 0u);
    EXPECT_EQ(Eval("return Seven()"), "7");
    EXPECT_TRUE(host->Load()) << "loaded stays loaded";
}

TEST_F(ScriptHostTest, TheStateOpensOnlyTheSafeLibraries)
{
    ASSERT_TRUE(host->Load());
    struct Case
    {
        const char* expression;
        const char* expected;
    };
    // In the load rows the reader hands out one part per call. Once the table is empty
    // table.remove gives no value, which load takes as the end of the chunk, so 'return ' and '4'
    // are joined into one chunk that returns 4.
    const Case cases[] = {
        {"return type(coroutine.create)", "function"},
        {"return type(table.insert)", "function"},
        {"return type(string.format)", "function"},
        {"return type(math.floor)", "function"},
        {"return type(pcall)", "function"},
        {"return io", "nil"},
        {"return os", "nil"},
        {"return debug", "nil"},
        {"return package", "nil"},
        {"return dofile", "nil"},
        {"return loadfile", "nil"},
        {"return require", "nil"},
        {"return loadstring('return 1 + 2')()", "3"},
        {"local parts = {'return ', '4'} return load(function() return table.remove(parts, 1) end)()", "4"},
        {"return select(2, loadstring(string.dump(function() return 1 end)))", "binary chunks are not loaded"},
        {"local parts = {string.dump(function() return 1 end)} return select(2, load(function() return table.remove(parts, 1) end))",
         "binary chunks are not loaded"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Eval(c.expression), c.expected) << c.expression;
}

// lua_gc returns the previous setting, and the test sets the same values it expects, so the checks
// leave the tuning unchanged.
TEST_F(ScriptHostTest, TheCollectorIsTunedAndStopped)
{
    ASSERT_TRUE(host->Load());
    lua_State* L = host->state;
    // Setting a value answers the one before it.
    EXPECT_EQ(lua_gc(L, LUA_GCSETPAUSE, 100), 100);
    EXPECT_EQ(lua_gc(L, LUA_GCSETSTEPMUL, 200), 200);
    // LUA_GCCOUNT answers in kilobytes, so the later comparisons ask for more than 100 KB of
    // garbage that nobody has collected.
    const int before = lua_gc(L, LUA_GCCOUNT, 0);
    ASSERT_EQ(Eval("for i = 1, 2000 do local t = {i, i + 1, tostring(i)} end return 0"), "0");
    EXPECT_GT(lua_gc(L, LUA_GCCOUNT, 0), before + 100) << "garbage stays until the host collects";
    // In Lua 5.1 a LUA_GCSTEP sets the collection threshold anew, which undoes an earlier
    // LUA_GCSTOP. Update therefore has to stop the collector again after its step. The second loop
    // would be collected while it runs if that were forgotten.
    host->Update();
    const int afterStep = lua_gc(L, LUA_GCCOUNT, 0);
    ASSERT_EQ(Eval("for i = 1, 2000 do local t = {i, i + 1, tostring(i)} end return 0"), "0");
    EXPECT_GT(lua_gc(L, LUA_GCCOUNT, 0), afterStep + 100) << "the frame's step stops the collector again";
}

// Fills the table to its exact capacity, then tries to go past it through each of the three ways
// to register. Extra entries are dropped without an error, so the count stays at 520.
TEST_F(ScriptHostTest, TheFunctionTableKeepsFiveHundredAndTwentyAndTheLastNameWins)
{
    static const char* const names[] = {"A", "B"};
    // The names alternate and 519 entries go in: "A" at the even indexes up to 518, "B" at the odd
    // ones up to 517. The next registration takes index 519, the last one there is.
    for (uint32_t i = 0; i < 519; ++i)
        host->RegisterFunction(names[i % 2], Seven);
    host->RegisterFunction("A", Eight);
    EXPECT_EQ(host->functionCount, 520u);
    host->RegisterFunction("Late", Seven);
    host->RegisterFunctionEntry({"Late", Seven});
    const ScriptFunctionEntry more[] = {{"Late", Seven}, {"Later", Eight}};
    host->RegisterFunctions(more, 2);
    EXPECT_EQ(host->functionCount, 520u) << "a 521st is ignored";
    EXPECT_STREQ(host->functions[519].name, "A");
    EXPECT_EQ(host->functions[519].function, &Eight);
    // The table is published in order when the state is created, so of the many "A" entries the
    // one at index 519 is set last and its function stays. "Late" was never stored and remains
    // nil.
    ASSERT_TRUE(host->Load());
    EXPECT_EQ(Eval("return A()"), "8") << "the later registration of a name wins";
    EXPECT_EQ(Eval("return B()"), "7");
    EXPECT_EQ(Eval("return Late"), "nil");
}

TEST_F(ScriptHostTest, ATableRowWithoutAFunctionTakesItsOwnersOrNothing)
{
    const ScriptFunctionEntry rows[] = {{"Lent", nullptr}, {"Own", Seven}, {nullptr, Seven}, {"Unowned", nullptr}};
    // Of the four rows two register. "Lent" gets Eight from the owner and "Own" brings Seven. The
    // nameless row has nothing to be published under, and for "Unowned" the owner answers null
    // too. The nameless row carries a function, so the owner is not asked about a null name.
    host->RegisterFunctions(rows, 4, [](const char* name) -> ScriptHost::Function {
        return std::strcmp(name, "Lent") == 0 ? Eight : nullptr;
    });
    ASSERT_EQ(host->functionCount, 2u);
    EXPECT_STREQ(host->functions[0].name, "Lent");
    EXPECT_EQ(host->functions[0].function, &Eight);
    EXPECT_STREQ(host->functions[1].name, "Own");
    // Without an owner only "Own" qualifies. It is appended a second time, since registering does
    // not look for a name already present, and the count goes from 2 to 3.
    host->RegisterFunctions(rows, 4);
    EXPECT_EQ(host->functionCount, 3u) << "only the row with a function";
}

// Release also empties the function table, so the game functions must be registered again before
// the next Load. Init goes further and drops the heap pointer, which has to be set again as well.
TEST_F(ScriptHostTest, InitForgetsEverythingAndReleaseKeepsTheManifestAndHeap)
{
    host->RegisterFunction("Seven", Seven);
    ASSERT_TRUE(host->Load());
    // Id 5 is not listed and comes with a name, so this call adds the one manifest entry that must
    // outlive Release and vanish with Init.
    ASSERT_GE(host->LoadScriptInstance(5, ScriptHost::kScriptIdHigh, "five"), 0);
    host->Release();
    EXPECT_EQ(host->loadState, 0u);
    EXPECT_EQ(host->state, nullptr);
    EXPECT_EQ(host->functionCount, 0u);
    EXPECT_EQ(host->slots[0].state, ScriptHost::kSlotFree);
    EXPECT_EQ(host->manifestCount, 1u);
    EXPECT_EQ(host->backingHeap, &heap);
    host->Init();
    EXPECT_EQ(host->manifestCount, 0u);
    EXPECT_EQ(host->backingHeap, nullptr);
}

// A missing heap must not stall the game. The load still finishes, only without a Lua state, and a
// script asked for later still gets a slot. The failure shows in the slot's state after the next
// Update, not in the returned index.
TEST_F(ScriptHostTest, WithoutAHeapThereIsNoStateAndInstancesFail)
{
    host->backingHeap = nullptr;
    EXPECT_TRUE(host->Load());
    EXPECT_EQ(host->state, nullptr);
    const int32_t slot = host->LoadScriptInstance(1, ScriptHost::kScriptIdHigh, nullptr);
    ASSERT_EQ(slot, 0);
    host->Update();
    EXPECT_EQ(host->slots[0].state, ScriptHost::kSlotFailed);
}

TEST_F(ScriptHostTest, AllSixtyFourSlotsTakenRefusesAndAnUnloadFreesTheLowest)
{
    ASSERT_TRUE(host->Load());
    // Slots are given out from the lowest index, so the returned number equals the loop counter.
    // No Update runs in between, hence all of them stay in the loading state.
    for (int32_t i = 0; i < 64; ++i)
        ASSERT_EQ(host->LoadScriptInstance(uint32_t(100 + i), ScriptHost::kScriptIdHigh, nullptr), i);
    // The name would normally add id 999 to the manifest. The check for a free slot comes before
    // that, so a refused call leaves no entry behind.
    EXPECT_EQ(host->LoadScriptInstance(999, ScriptHost::kScriptIdHigh, "late"), -1);
    EXPECT_EQ(host->manifestCount, 0u) << "nothing is done for a refused load";
    // 40 is freed before 17, yet 17 is reused first: the choice goes by index and not by the order
    // of release. Both are free at once because no acquire is in flight without a loader; a slot
    // with a pending one would drain first.
    host->UnloadScriptInstance(40);
    host->UnloadScriptInstance(17);
    EXPECT_EQ(host->GetSlotState(17), ScriptHost::kSlotFree);
    EXPECT_EQ(host->LoadScriptInstance(7, ScriptHost::kScriptIdHigh, nullptr), 17);
    EXPECT_EQ(host->slots[17].scriptId, 7u);
    EXPECT_EQ(host->slots[17].state, ScriptHost::kSlotLoading);
    EXPECT_EQ(host->LoadScriptInstance(8, ScriptHost::kScriptIdHigh, nullptr), 40);
    // Out of range does nothing.
    host->UnloadScriptInstance(-1);
    host->UnloadScriptInstance(64);
    EXPECT_EQ(host->GetSlotState(64), ScriptHost::kSlotFree);
    EXPECT_EQ(host->GetSlot(-1), nullptr);
}

// The id alone decides whether an entry exists. The second load of 21 keeps the name "first", and
// 22 has no name and adds nothing, so two entries result from four loads. No Load has run here, so
// the manifest can grow before there is a Lua state.
TEST_F(ScriptHostTest, ANamedInstanceOfAnUnlistedIdJoinsTheManifest)
{
    ASSERT_GE(host->LoadScriptInstance(21, ScriptHost::kScriptIdHigh, "first"), 0);
    ASSERT_GE(host->LoadScriptInstance(21, ScriptHost::kScriptIdHigh, "second"), 0);
    ASSERT_GE(host->LoadScriptInstance(22, ScriptHost::kScriptIdHigh, nullptr), 0);
    // 80 characters go into a field of 64: the name is cut to 63 so that the terminating zero
    // still fits.
    const std::string longName(80, 'n');
    ASSERT_GE(host->LoadScriptInstance(23, ScriptHost::kScriptIdHigh, longName.c_str()), 0);
    ASSERT_EQ(host->manifestCount, 2u);
    EXPECT_STREQ(host->manifest[0].name, "first");
    EXPECT_EQ(host->manifest[0].id, 21u);
    EXPECT_EQ(host->manifest[0].isMaster, 0);
    EXPECT_EQ(std::string(host->manifest[1].name), std::string(63, 'n'));
    EXPECT_EQ(host->manifest[1].id, 23u);
}

// Exercises the allocation function as Lua uses it. Lua assumes that shrinking a block cannot
// fail, while a failed growth must return null and leave the old block valid, because Lua keeps
// using it after raising the memory error.
TEST(ScriptHostAllocate, AShrinkNeverFailsAndAGrowthFailsCleanly)
{
    alignas(16) static uint8_t memory[8192];
    MemoryHeap heap;
    ASSERT_TRUE(heap.Init(memory, sizeof memory));
    ScriptHost host;
    const SmallObjectPoolDescriptor one[] = {{16, 8, 0, 4}};
    ASSERT_TRUE(host.pools.Init(&heap, one, 1));
    // Fill the heap and the pool.
    std::vector<void*> blocks;
    void* big = ScriptHost::Allocate(&host, nullptr, 0, 200);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(big) % 8, 0u);
    std::memset(big, 0x5A, 200);
    for (;;)
    {
        // The larger size is asked for until nothing is left for it, then 16 bytes until those run
        // out too. Filling in this order uses up both the heap's remaining gaps and the pool, so
        // the calls that follow find no room at all.
        void* b = ScriptHost::Allocate(&host, nullptr, 0, 48);
        if (b == nullptr)
            break;
        blocks.push_back(b);
    }
    for (;;)
    {
        void* b = ScriptHost::Allocate(&host, nullptr, 0, 16);
        if (b == nullptr)
            break;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 8, 0u);
        blocks.push_back(b);
    }
    // Both calls need a new block and find none. The growth reports null. The shrink gives back
    // the same pointer, and byte 199, past the new size of 100, still holds its fill because the
    // block was not touched.
    EXPECT_EQ(ScriptHost::Allocate(&host, big, 200, 400), nullptr) << "a growth with no room fails";
    EXPECT_EQ(ScriptHost::Allocate(&host, big, 200, 100), big) << "a shrink with no room keeps the block";
    EXPECT_EQ(static_cast<uint8_t*>(big)[199], 0x5A);
    // With room again a shrink moves into the pool and keeps the bytes.
    for (size_t i = 0; i < blocks.size(); ++i)
        if (host.pools.FindPool(blocks[i]) == 0)
        {
            // A new size of 0 is Lua's way of freeing. Giving back one pool block opens exactly
            // the room the shrink below needs; leaving the loop right after erase keeps the index
            // from running over a changed vector.
            ScriptHost::Allocate(&host, blocks[i], 16, 0);
            blocks.erase(blocks.begin() + long(i));
            break;
        }
    // 12 bytes fit a 16-byte pool element, so the block moves from the heap to the pool. Only the
    // smaller of the two sizes is copied, which makes byte 11 the last one that can be checked.
    void* moved = ScriptHost::Allocate(&host, big, 200, 12);
    ASSERT_NE(moved, nullptr);
    EXPECT_NE(moved, big);
    EXPECT_EQ(host.pools.FindPool(moved), 0);
    EXPECT_EQ(static_cast<uint8_t*>(moved)[11], 0x5A);
    EXPECT_EQ(ScriptHost::Allocate(&host, nullptr, 0, 0), nullptr) << "freeing null is ignored";
    EXPECT_EQ(ScriptHost::Allocate(&host, moved, 12, 0), nullptr);
    for (void* b : blocks)
        ScriptHost::Allocate(&host, b, 16, 0);
}

// Small blocks go to the pool whose elements hold them, and 8-byte alignment is needed for the
// doubles and pointers in Lua's objects. The free counts are read from the live pools, so opening
// the libraries already has to show in them.
TEST_F(ScriptHostTest, LuaMemoryUsesTheThreePoolsAtAlignmentEight)
{
    ASSERT_TRUE(host->Load());
    ASSERT_EQ(host->pools.GetPoolCount(), 3u);
    const uint32_t sizes[] = {16, 32, 64};
    const uint32_t counts[] = {256, 2048, 2048};
    for (uint32_t i = 0; i < 3; ++i)
    {
        const SmallObjectPool& pool = host->pools.GetPool(i);
        EXPECT_EQ(pool.elementSize, sizes[i]);
        EXPECT_EQ(pool.count, counts[i]);
        EXPECT_EQ(pool.alignment, 8u);
    }
    // Upvalues and small tables fill the 32- and 64-byte pools; the smallest pool serves the
    // scripts' tiny arrays.
    EXPECT_LT(host->pools.GetPool(1).freeCount, 2048u);
    EXPECT_LT(host->pools.GetPool(2).freeCount, 2048u);
    const uint32_t smallFree = host->pools.GetPool(0).freeCount;
    // Each {i} has an array part of one value, 16 bytes in a 64-bit build, so 50 of them draw on
    // the smallest pool. The tables are kept in a global, so no collection can return the blocks
    // before the count is compared.
    ASSERT_EQ(Eval("keep = {} for i = 1, 50 do keep[i] = {i} end return #keep"), "50");
    EXPECT_LT(host->pools.GetPool(0).freeCount, smallFree);
}

// A resource entry and its bytes in low memory, as the loader keeps them; the entry says the
// resource has `size` bytes, which may be fewer than were written.
class LowResource
{
public:
    LowResource(const std::vector<uint8_t>& bytes, uint32_t size)
    {
        // Memory below 4 GiB is needed because the entry stores the data address in 32 bits; an
        // ordinary heap pointer would lose its upper half in the cast.
        m_block = static_cast<uint8_t*>(platform::AllocateLow(kBytes));
        auto* entry = new (m_block) ResourceEntry{};
        // The entry sits at the start of the block and its data 256 bytes in, so the entry must
        // stay below that size. The copy is not bounded: a resource here can hold at most 65536 -
        // 256 = 65280 bytes.
        uint8_t* data = m_block + 256;
        std::memcpy(data, bytes.data(), bytes.size());
        entry->data[MAIN] = uint32_t(reinterpret_cast<uintptr_t>(data));
        entry->size[MAIN] = size;
        handle.entry.Set(entry);
    }
    // The entry and the data go together with the block, so a handle taken from this object must
    // not be used once the object is gone.
    ~LowResource() { platform::Release(m_block, kBytes); }
    DovResource::THandle handle;

private:
    static constexpr size_t kBytes = 65536;
    uint8_t* m_block = nullptr;
};

// The size in the entry is the limit, not what memory happens to hold. The bytes behind the cut
// are a valid count and a valid script, so a reader that trusted them would set `short` and be
// noticed.
TEST_F(ScriptHostTest, AResourceShorterThanItsByteCountIsNotRead)
{
    ASSERT_TRUE(host->Load());
    // Three bytes: the count lies past the resource, whatever the bytes after it say.
    LowResource cut(Stored("short = true"), 3);
    host->RunMasterScript(cut.handle, 1);
    EXPECT_EQ(Eval("return short"), "nil");
    const int32_t slot = host->LoadScriptInstance(1, ScriptHost::kScriptIdHigh, nullptr);
    // Puts the handle where the loader would deliver it. No acquire is pending without a loader,
    // so the next Update treats the slot as answered and tries to start it.
    host->slots[slot].acquired = cut.handle;
    host->Update();
    EXPECT_EQ(host->GetSlotState(slot), ScriptHost::kSlotFailed);
    EXPECT_EQ(Eval("return short"), "nil");
    // The whole resource runs.
    LowResource whole(Stored("short = true"), 16);
    // 4 bytes of count and 12 of text make the 16 the entry declares, the exact size at which
    // nothing lies past the end.
    host->RunMasterScript(whole.handle, 1);
    EXPECT_EQ(Eval("return short"), "true");
}

TEST_F(ScriptHostTest, AMasterScriptEndsWithAFullCollection)
{
    ASSERT_TRUE(host->Load());
    // The entry may declare more than the script needs: the text has 81 characters, so 85 of the
    // 120 bytes count. The script stores its own memory use, in kilobytes, while its garbage is
    // still there. The later check asks that more than 10 KB of it is gone.
    LowResource garbage(Stored("for i = 1, 400 do local t = {i, tostring(i)} end before = collectgarbage('count')"), 120);
    host->RunMasterScript(garbage.handle, 2);
    EXPECT_EQ(Eval("return collectgarbage('count') < before - 10"), "true");
}

TEST_F(ScriptHostTest, TheManifestTextCopyGoesBackEveryParse)
{
    ASSERT_TRUE(host->Load());
    // The padding makes the text about 30 KB, so one copy left behind per parse would cost some
    // 240 KB over the eight repeats, far beyond the 4096 bytes of tolerance.
    std::string markup = "<L>" + std::string(30000, ' ') + "<s name='a' id='1' ismasterscript='true'/></L>";
    LowResource manifest(Stored(markup), uint32_t(markup.size() + 4));
    // One parse runs before the measurement, so what is allocated only once does not count as a
    // leak. The repeats list the same id, and the manifest still ends with a single entry.
    host->ParseManifest(manifest.handle);
    const uint32_t largest = heap.GetLargestFreeBlock(0);
    for (int i = 0; i < 8; ++i)
        host->ParseManifest(manifest.handle);
    EXPECT_GE(heap.GetLargestFreeBlock(0) + 4096, largest) << "nothing of a parse stays in the heap";
    ASSERT_EQ(host->manifestCount, 1u);
    EXPECT_EQ(host->manifest[0].isMaster, 1);
}

// The host with a loader over a bundle the test writes.
class ScriptHostBundleTest : public ScriptHostTest
{
protected:
    void SetUp() override
    {
        // The base part must come first, since it creates the host whose requests the rig's loader
        // will answer.
        ScriptHostTest::SetUp();
        ASSERT_TRUE(rig.Start({LoadTable(kTable, 64, 1u << 20, 0)}));
    }
    static BundleResource Resource(ResourceId id, std::vector<uint8_t> bytes)
    {
        BundleResource r;
        r.id = id;
        r.typeId = LoadRig::PlainType;
        r.main = std::move(bytes);
        return r;
    }
    // The id is built from the same two halves that LoadScriptInstance takes: the script id low
    // and kScriptIdHigh high. With another high word the host would not find the script.
    static BundleResource Script(uint32_t id, const std::string& text)
    {
        ResourceId rid;
        rid.low = id;
        rid.high = ScriptHost::kScriptIdHigh;
        return Resource(rid, Stored(text));
    }
    // The manifest is found by the id derived from its name, so this literal has to match
    // ScriptHost::kManifestName.
    static BundleResource Manifest(const std::string& markup)
    {
        return Resource(ResourceId::FromName("Lua.XML"), Stored(markup));
    }
    void Write(const std::vector<BundleResource>& resources)
    {
        // Stores the bundle under the name the host opens, so it has to be written before the
        // first Load. A second Write would replace the whole bundle.
        rig.files[ScriptHost::kBundleName] = WriteBundle(resources, false);
    }
    // Load calls until done, with a loader frame after each; the states seen after each call.
    std::vector<uint32_t> LoadAll(int limit = 200)
    {
        std::vector<uint32_t> seen;
        // The limit turns a load that never finishes into a failed check on the last state instead
        // of an endless loop. The loader frame follows the Load call because Load only asks; the
        // answer arrives in the loader's update and is seen by the next call.
        for (int i = 0; i < limit; ++i)
        {
            const bool done = host->Load();
            seen.push_back(host->loadState);
            if (done)
                break;
            rig.manager.Update();
        }
        return seen;
    }
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i)
        {
            // The loader runs first, so an answer that arrives in a frame is picked up by the host
            // in the same frame.
            rig.manager.Update();
            host->Update();
        }
    }

    LoadRig rig;
};

TEST_F(ScriptHostBundleTest, MasterScriptsRunInManifestOrderOnePerStep)
{
    // Two of the three entries are masters. The element name, the quote style and the case of
    // "true" vary between the rows to show that none of them matters.
    Write({Manifest("<?xml version=\"1.0\"?>\n<!-- scripts -->\n<Scripts>"
                    "<Script name=\"Setup\" id=\"11\" ismasterscript=\"true\"/>"
                    "<Script name=\"Plain\" id=\"12\" ismasterscript=\"false\"/>"
                    "<Other name='Second' id='13' ismasterscript='TRUE'></Other>"
                    "</Scripts>"),
           Script(11, "order = (order or '') .. 'a' function Helper() return 'help' end"),
           Script(12, "order = (order or '') .. 'x'"), Script(13, "order = (order or '') .. 'b' .. Helper()")});
    const std::vector<uint32_t> seen = LoadAll();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), ScriptHost::kLoaded);
    EXPECT_EQ(seen[0], ScriptHost::kLoadBundle) << "the first call asks for the bundle and waits";
    // Every state the load passes through, each once, in order.
    std::vector<uint32_t> distinct;
    // Collapses only neighbouring repeats, so a state the load returns to stays visible: 9 and 8
    // appear twice, once for each master.
    for (uint32_t s : seen)
        if (distinct.empty() || distinct.back() != s)
            distinct.push_back(s);
    // 4 is missing because the state is created within a call that already goes on to the
    // manifest. After 5 come the first master (9), the step after it (8), the second master past
    // the plain entry (9, 8) and the end (10).
    EXPECT_EQ(distinct, (std::vector<uint32_t>{1, 5, 9, 8, 9, 8, 10}));
    ASSERT_FALSE(rig.opens.empty());
    EXPECT_NE(rig.opens[0].find("LUA.BNDL"), std::string::npos) << rig.opens[0];
    // 'a' comes from script 11; script 13 appends 'b' and the result of Helper, which 11 defined.
    // So the masters share one set of globals, and the order of the manifest is also the order in
    // which they can depend on each other.
    EXPECT_EQ(Eval("return order"), "abhelp") << "the plain script does not run at load";
    ASSERT_EQ(host->manifestCount, 3u);
    EXPECT_STREQ(host->manifest[2].name, "Second");
    EXPECT_EQ(host->manifest[2].id, 13u);
    EXPECT_EQ(host->manifest[2].isMaster, 1);
    EXPECT_EQ(host->loadIndex, 3u);
}

TEST_F(ScriptHostBundleTest, AManifestWithoutMastersFinishesAfterOneCallPerEntry)
{
    // Only the whole word "true", in whatever case, marks a master. "no", "1" and "truex" leave
    // the entries plain, so no script is acquired.
    Write({Manifest("<L><s name='a' id='1' ismasterscript='no'/><s name='b' id='2' ismasterscript='1'/>"
                    "<s name='c' id='3' ismasterscript='truex'/></L>")});
    const std::vector<uint32_t> seen = LoadAll();
    ASSERT_EQ(seen.back(), ScriptHost::kLoaded);
    // Calls after the manifest has been read: one per entry returning false, then the one
    // that reports the load done.
    size_t first = 0;
    while (first < seen.size() && seen[first] != ScriptHost::kLoadNextMaster)
        ++first;
    // For three entries the states read 8, 8, 8, 10. The call that parses the manifest also
    // handles entry 0, two more calls handle entries 1 and 2, and the fourth finds the index at
    // the end.
    EXPECT_EQ(seen.size() - first, 4u) << "the call that reads the manifest looks at the first entry";
    EXPECT_EQ(seen[seen.size() - 2], ScriptHost::kLoadNextMaster);
    EXPECT_EQ(host->manifestCount, 3u);
}

TEST_F(ScriptHostBundleTest, TheManifestReadsItsAttributesAndKeepsTheFirstOfAnId)
{
    // A real XML writer produces the markup, so declaration, escaping and attribute order are
    // those of an ordinary tool and not of a string made to fit the parser.
    const std::string markup = xml_test::WriteWithRealWriter(
        "root = ET.Element('Lua')\n"
        "rows = [('One', '1', 'True'), ('Two', '2', 'TRUE'), ('Three', '3', 'true'), ('Four', '4', '1'),\n"
        "        ('Five', '5', 'yes'), ('Again', '1', 'false'), ('Amp & <Co>', '6', 'false'),\n"
        "        ('N' * 70, '7', 'false'), ('Word', 'seven', 'false'), ('Big', '99999999999', 'false')]\n"
        "for name, i, m in rows:\n"
        "    ET.SubElement(root, 'Script', name=name, id=i, ismasterscript=m)\n"
        "ET.SubElement(root, 'Script', id='8')\n"
        "ET.ElementTree(root).write(sys.argv[1], encoding='utf-8', xml_declaration=True)\n",
        "manifest");
    ASSERT_FALSE(markup.empty()) << "python3 and xmllint are needed";
    Write({Manifest(markup)});
    ASSERT_EQ(LoadAll().back(), ScriptHost::kLoaded);
    struct Row
    {
        const char* name;
        uint32_t id;
        uint8_t isMaster;
    };
    // A named string, because the expected rows keep only a pointer into it. The 70-letter name is
    // cut to 63 like the name of an instance.
    const std::string cut(63, 'N');
    const Row rows[] = {{"One", 1, 1},     {"Two", 2, 1},        {"Three", 3, 1}, {"Four", 4, 0},
                        {"Five", 5, 0},    {"Amp & <Co>", 6, 0}, {cut.c_str(), 7, 0}, {"Word", 0, 0},
                        {"Big", 0xFFFFFFFFu, 0}, {"", 8, 0}};
    // Eleven elements give ten entries, because "Again" repeats id 1 and is dropped. "seven" reads
    // as 0. 99999999999 is held at 0xFFFFFFFF, where plain wrapping would give 1215752191. The
    // last element has neither name nor master attribute and yields an empty name and 0.
    ASSERT_EQ(host->manifestCount, std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i)
    {
        EXPECT_STREQ(host->manifest[i].name, rows[i].name) << i;
        EXPECT_EQ(host->manifest[i].id, rows[i].id) << i;
        EXPECT_EQ(host->manifest[i].isMaster, rows[i].isMaster) << i;
    }
}

TEST_F(ScriptHostBundleTest, TheManifestKeepsSixtyFourEntriesAndItsScratchIsGivenBack)
{
    std::string markup = "<L>";
    for (int i = 1; i <= 70; ++i)
        markup += "<s name='s" + std::to_string(i) + "' id='" + std::to_string(i) + "' ismasterscript='false'/>";
    markup += "</L>";
    Write({Manifest(markup)});
    ASSERT_TRUE(host->Load() || true);
    // Stops as soon as the manifest has been asked for. The comparison relies on the load states
    // being numbered in the order they are passed.
    for (int i = 0; i < 20 && host->loadState < ScriptHost::kLoadManifest; ++i)
    {
        rig.manager.Update();
        host->Load();
    }
    ASSERT_EQ(host->loadState, ScriptHost::kLoadManifest);
    // Only the loader runs here, so the manifest is delivered but not yet parsed. The heap is then
    // measured directly before the one Load call that takes and returns the scratch heap.
    while (Contract::IsPending(host->acquire.state))
        rig.manager.Update();
    const uint32_t largest = heap.GetLargestFreeBlock(0);
    host->Load();
    EXPECT_GE(heap.GetLargestFreeBlock(0) + 4096, largest) << "the scratch heap goes back";
    ASSERT_EQ(host->manifestCount, 64u);
    // 70 entries are offered; the first 64 stay and the last six are dropped, so index 63 holds
    // s64.
    EXPECT_STREQ(host->manifest[63].name, "s64");
}

TEST_F(ScriptHostBundleTest, MissingCutAndPrecompiledMastersAreSkipped)
{
    const std::string compiled = CompiledByLuac("compiled = true");
    ASSERT_FALSE(compiled.empty()) << "luac5.1 is needed";
    // Checks the signature that starts Lua bytecode, an escape byte and "Lua". Without it the host
    // might refuse the script for another reason than being precompiled.
    ASSERT_EQ(compiled.substr(0, 4), "\033Lua");
    ResourceId cutId;
    cutId.low = 3;
    cutId.high = ScriptHost::kScriptIdHigh;
    // Each of the first four masters fails in its own way: no resource, bytecode, a count of 400
    // over 10 characters of text, and a syntax error. The good one is last, so its global proves
    // that the load went past all of them.
    Write({Manifest("<L><s name='gone' id='1' ismasterscript='true'/><s name='bin' id='2' ismasterscript='true'/>"
                    "<s name='cut' id='3' ismasterscript='true'/><s name='bad' id='4' ismasterscript='true'/>"
                    "<s name='good' id='5' ismasterscript='true'/></L>"),
           Script(2, compiled), Resource(cutId, Stored("cut = true", 400)), Script(4, "this is not lua"),
           Script(5, "good = true")});
    ASSERT_EQ(LoadAll().back(), ScriptHost::kLoaded);
    EXPECT_EQ(Eval("return compiled"), "nil");
    EXPECT_EQ(Eval("return cut"), "nil") << "a byte count past the resource is not read";
    EXPECT_EQ(Eval("return good"), "true");
    // A failed compile leaves its message on the stack, so an empty stack shows that the host
    // popped it.
    EXPECT_EQ(lua_gettop(host->state), 0);
}

TEST_F(ScriptHostBundleTest, AMissingManifestIsEmpty)
{
    Write({Script(1, "x = 1")});
    ASSERT_EQ(LoadAll().back(), ScriptHost::kLoaded);
    EXPECT_EQ(host->manifestCount, 0u);
    ASSERT_NE(host->state, nullptr);
}

TEST_F(ScriptHostBundleTest, InstancesRunOnThreadsAnchoredInTheRegistry)
{
    const std::string compiled = CompiledByLuac("Binary = {}");
    ASSERT_FALSE(compiled.empty());
    // Script 32 needs the explicit length because of the zero byte in it: 10 characters, the zero,
    // 10 more and the literal's own terminator make 22. What follows the zero is not valid Lua, so
    // the slot could not run if that part were compiled.
    Write({Manifest("<L><s name='Cars' id='31' ismasterscript='false'/></L>"),
           Script(31, "Cars = {} function Cars.Execute() return coroutine.running() ~= nil end"),
           Script(32, std::string("Plain = {}\0Broken = {", 22)), Script(33, "Syntax = {"),
           Script(34, "error('at run time')"), Script(35, compiled)});
    ASSERT_EQ(LoadAll().back(), ScriptHost::kLoaded);
    lua_State* L = host->state;
    // Ids 32 to 36 are not in the manifest and load all the same; a listing is not required. With
    // a null name none of them is added either.
    const int32_t cars = host->LoadScriptInstance(31, ScriptHost::kScriptIdHigh, nullptr);
    const int32_t plain = host->LoadScriptInstance(32, ScriptHost::kScriptIdHigh, nullptr);
    const int32_t syntax = host->LoadScriptInstance(33, ScriptHost::kScriptIdHigh, nullptr);
    const int32_t raises = host->LoadScriptInstance(34, ScriptHost::kScriptIdHigh, nullptr);
    const int32_t binary = host->LoadScriptInstance(35, ScriptHost::kScriptIdHigh, nullptr);
    const int32_t missing = host->LoadScriptInstance(36, ScriptHost::kScriptIdHigh, nullptr);
    EXPECT_EQ((std::vector<int32_t>{cars, plain, syntax, raises, binary, missing}),
              (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(host->GetSlotState(cars), ScriptHost::kSlotLoading);
    Frames(5);
    EXPECT_EQ(host->GetSlotState(cars), ScriptHost::kSlotRunning);
    EXPECT_EQ(host->GetSlotState(plain), ScriptHost::kSlotRunning) << "read up to its first zero byte";
    EXPECT_EQ(Eval("return Broken"), "nil");
    // A failed start must leave nothing behind: no reference that would keep its thread alive in
    // the registry, and no thread for the game to call into.
    for (int32_t failed : {syntax, raises, binary, missing})
    {
        EXPECT_EQ(host->GetSlotState(failed), ScriptHost::kSlotFailed) << failed;
        EXPECT_EQ(host->slots[failed].threadRef, 0) << failed;
        EXPECT_EQ(host->GetRunningThread(failed), nullptr);
    }
    EXPECT_EQ(Eval("return Binary"), "nil");
    // The running slot's thread is in the registry and shares the globals.
    const ScriptInstanceSlot& slot = host->slots[cars];
    ASSERT_NE(slot.thread, nullptr);
    EXPECT_NE(slot.thread, L);
    // Once started, the slot holds the script's resource in `script` and `acquired` is empty, so
    // the delivered handle is not processed a second time.
    EXPECT_TRUE(slot.script.GetData() != nullptr);
    EXPECT_TRUE(slot.acquired.IsNull());
    lua_rawgeti(L, LUA_REGISTRYINDEX, slot.threadRef);
    EXPECT_EQ(lua_tothread(L, -1), slot.thread);
    lua_settop(L, 0);
    EXPECT_EQ(lua_gettop(L), 0);
    // Calls Cars.Execute on the instance's own thread. In Lua 5.1 coroutine.running gives nil only
    // on the main thread, so a true result proves where the function ran.
    ScriptFunctionCall call;
    call.Begin(slot.thread, "Execute", "Cars");
    ASSERT_TRUE(call.isFunction);
    ASSERT_EQ(call.Invoke(), 1u);
    EXPECT_TRUE(lua_toboolean(slot.thread, -1)) << "the call runs on the instance's thread";
    lua_settop(slot.thread, 0);
    // Unloading releases the reference; a failed slot has none to release.
    const int ref = slot.threadRef;
    // The index was read beforehand, as the slot no longer has it after the unload. The registry
    // entry is checked for not being a thread and not for nil, because a released index may hold
    // another value.
    host->UnloadScriptInstance(cars);
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    EXPECT_FALSE(lua_isthread(L, -1));
    lua_settop(L, 0);
    host->UnloadScriptInstance(syntax);
    EXPECT_EQ(host->GetSlotState(syntax), ScriptHost::kSlotFree);
    EXPECT_EQ(host->GetSlotState(cars), ScriptHost::kSlotFree);
}

TEST_F(ScriptHostBundleTest, ALaterLoadBuildsAFreshStateAndFinishesOldSlots)
{
    Write({Manifest("<L><s name='m' id='1' ismasterscript='true'/></L>"), Script(1, "runs = (runs or 0) + 1"),
           Script(2, "Two = {}")});
    ASSERT_EQ(LoadAll().back(), ScriptHost::kLoaded);
    const int32_t slot = host->LoadScriptInstance(2, ScriptHost::kScriptIdHigh, nullptr);
    Frames(3);
    ASSERT_EQ(host->GetSlotState(slot), ScriptHost::kSlotRunning);
    // Shutdown only sets the load state back. The old Lua state is replaced during the next load,
    // which is when slots still running on it lose their threads.
    EXPECT_TRUE(host->Shutdown());
    EXPECT_EQ(host->loadState, 0u);
    ASSERT_EQ(LoadAll().back(), ScriptHost::kLoaded);
    // The master counts its runs in a global; 2 would mean that the old globals had survived.
    EXPECT_EQ(Eval("return runs"), "1") << "a fresh state on the reset heap";
    EXPECT_EQ(Eval("return Two"), "nil");
    // The slot is failed and not free, so its number is not handed to another script while its
    // user still holds it. That user has to unload it to make it available again.
    EXPECT_EQ(host->GetSlotState(slot), ScriptHost::kSlotFailed) << "its thread went with the old state";
    EXPECT_EQ(host->slots[slot].thread, nullptr);
    host->UnloadScriptInstance(slot);
    EXPECT_EQ(host->GetSlotState(slot), ScriptHost::kSlotFree);
}
// Hostile scripts: each ends with an error that is logged, and the game goes on calling scripts.
class HostileScriptTest : public ScriptHostTest
{
protected:
    void SetUp() override
    {
        ScriptHostTest::SetUp();
        ASSERT_TRUE(host->Load());
        ASSERT_NE(host->state, nullptr);
    }
    // Runs the text as a master script; the error it logged, empty for none.
    std::string Master(const std::string& text)
    {
        // The resource goes into the fixture's vector because handles point into its memory, which
        // must stay valid after this function returns.
        resources.push_back(std::make_unique<LowResource>(Stored(text), uint32_t(text.size() + 4)));
        // The log keeps its last message, so a change in the count tells whether this run logged
        // anything; the text alone could come from an earlier script.
        const uint32_t before = FlowLog::ErrorCount();
        host->RunMasterScript(resources.back()->handle, 900);
        EXPECT_EQ(lua_gettop(host->state), 0);
        return FlowLog::ErrorCount() != before ? FlowLog::LastError() : "";
    }
    // The game's call of the global function, as the game makes it: its status.
    int CallGlobal(const char* name)
    {
        // A null table name makes Begin look up a global function. The one argument, 4, is what
        // gives the answer of 8 that several tests expect from Twice.
        ScriptFunctionCall call;
        call.Begin(host->state, name, nullptr);
        call.PushNumber(4);
        call.Invoke();
        lua_settop(host->state, 0);
        return call.status;
    }
    // What the game still can do: a fresh script runs and a game call gets its answer.
    void ExpectTheGameGoesOn()
    {
        // Covers the three ways into Lua after a failure: compiling and running a new script, a
        // game call with an argument, and a read of the result. It redefines Twice on each use, so
        // the globals must accept new names when it is called.
        EXPECT_EQ(Master("function Twice(n) answer = n * 2 end"), "");
        EXPECT_EQ(CallGlobal("Twice"), 0);
        EXPECT_EQ(Eval("return answer"), "8");
        EXPECT_NE(host->memoryReserve, nullptr) << "the reserve is held again for the next script";
    }
    std::vector<std::unique_ptr<LowResource>> resources;
};

TEST_F(HostileScriptTest, AScriptThatFillsTheHeapWithGarbageEndsWithAnError)
{
    // Three ways to use up memory: many small tables with the collector stopped, one string that
    // doubles, and a mix of both. The string alone must fail before 20 doublings, since 2^20 =
    // 1048576 bytes is more than the whole heap. None of it stays reachable, so a collection gets
    // it back.
    for (const char* text : {"collectgarbage('stop') while true do local t = {1, 2, 3} end",
                             "local s = 'x' while true do s = s .. s end",
                             "while true do local t = {} for i = 1, 64 do t[i] = tostring(i) .. 'k' end end"})
    {
        SCOPED_TRACE(text);
        EXPECT_NE(Master(text).find("not enough memory"), std::string::npos);
        ExpectTheGameGoesOn();
    }
}

TEST_F(HostileScriptTest, AScriptThatKeepsAllItTakesLeavesTheGameItsReserve)
{
    // The list hangs on a global, so unlike plain garbage it survives the full collection that
    // follows the error.
    EXPECT_NE(Master("while true do keep = {next = keep} end").find("not enough memory"), std::string::npos);
    // What the scripts hold leaves little or no room: the game's calls and accesses end with an
    // error or do nothing, and the game goes on.
    CallGlobal("collectgarbage");
    lua_State* L = host->state;
    ScriptHost::GetGlobal(L, "keep");
    lua_settop(L, 0);
    lua_pushnumber(L, 1);
    ScriptHost::SetGlobal(L, "another");
    EXPECT_EQ(lua_gettop(L), 0);
    // Once the scripts let go (here the game drops the list itself, by raw access), the next
    // frame takes the reserve back.
    lua_pushstring(L, "keep");
    // Raw access goes around the host's protected calls, which may be refused in this state. The
    // name is already interned as a key of the globals and the key exists, so removing the value
    // needs no new memory.
    lua_pushnil(L);
    lua_rawset(L, LUA_GLOBALSINDEX);
    host->Update();
    ExpectTheGameGoesOn();
}

// A game function a script calls, which calls back into the scripts with `g_relayArguments`
// arguments: how many went on, the call's status and the stack it left.
int g_relayArguments = 0;
struct RelayRan
{
    int pushed = -1;
    int status = -1;
    int topBefore = -1;
    int topAfter = -1;
    bool refusedAtBegin = false;
};
RelayRan g_relay;
int Relay(lua_State* L)
{
    // Starts from the "not run" values, so a call that never reaches a step shows -1 there and not
    // the result of the previous call.
    g_relay = RelayRan{};
    g_relay.topBefore = lua_gettop(L);
    ScriptFunctionCall call;
    g_relay.refusedAtBegin = call.Begin(L, "Twice") == LUA_TNONE;
    g_relay.pushed = 0;
    for (int i = 0; i < g_relayArguments; ++i)
        g_relay.pushed += call.PushNumber(4 + i) ? 1 : 0;
    // Invoked even after a refusal: that is where the refusal is logged, the status set to
    // LUA_ERRMEM and the stack put back as it was found.
    call.Invoke();
    g_relay.status = call.status;
    g_relay.topAfter = lua_gettop(L);
    return 0;
}

TEST_F(HostileScriptTest, AGameCallIntoAStackTheScriptFilledIsRefusedCleanly)
{
    lua_register(host->state, "Relay", Relay);
    EXPECT_EQ(Master("function Twice(n) answer = n * 2 end"), "");
    // A call with thousands of arguments leaves the game function a stack near Lua's limit: the
    // game's call back pushes what fits, then is refused, and leaves the stack as it found it.
    g_relayArguments = 40;
    // Lua 5.1 allows a C function 8000 stack slots by default. 7980 arguments leave about 20,
    // enough for the lookup and part of the 40 pushes; the full 7998 leave 2, too few even to
    // begin.
    EXPECT_EQ(Master("Big = {} for i = 1, 7998 do Big[i] = i end"), "");
    const uint32_t before = FlowLog::ErrorCount();
    // The text comes from the log. Relay itself returns normally, so the script that called it
    // finishes without an error and exactly one error is counted.
    EXPECT_NE(Master("Relay(unpack(Big, 1, 7980))").find("no room for its arguments"), std::string::npos);
    EXPECT_EQ(g_relay.topBefore, 7980);
    EXPECT_FALSE(g_relay.refusedAtBegin);
    EXPECT_GT(g_relay.pushed, 0);
    EXPECT_LT(g_relay.pushed, 40) << "the pushes past the stack's room are refused";
    EXPECT_EQ(g_relay.status, LUA_ERRMEM);
    EXPECT_EQ(g_relay.topAfter, 7980);
    EXPECT_EQ(FlowLog::ErrorCount(), before + 1);
    EXPECT_EQ(Eval("return answer"), "nil") << "nothing was called";
    // So full that not even the lookup fits: refused at Begin, nothing pushed.
    EXPECT_NE(Master("Relay(unpack(Big))").find("no room for its arguments"), std::string::npos);
    EXPECT_TRUE(g_relay.refusedAtBegin);
    EXPECT_EQ(g_relay.pushed, 0);
    EXPECT_EQ(g_relay.topAfter, 7998);
    EXPECT_EQ(g_relay.status, LUA_ERRMEM);
    EXPECT_EQ(Master("Big = nil"), "");
    // With the stack the script leaves an ordinary call, the same call goes through.
    g_relayArguments = 30;
    // Lua ignores arguments a function does not declare: Twice takes the first of the 30, which is
    // 4, and the answer is 8.
    EXPECT_EQ(Master("Relay(1, 2, 3)"), "");
    EXPECT_EQ(g_relay.pushed, 30);
    EXPECT_EQ(g_relay.status, 0);
    EXPECT_EQ(g_relay.topAfter, 3);
    EXPECT_EQ(Eval("return answer"), "8");
    ExpectTheGameGoesOn();
}

TEST_F(HostileScriptTest, AGameCallWhileTheScriptsHoldTheHeapIsRefusedCleanly)
{
    // Two scripts keep all they take, and what is left of the heap goes elsewhere: the game holds
    // only its reserve, which its call's first allocation uses up.
    ASSERT_NE(Master("function Twice(n) answer = n * 2 end while true do keep = {next = keep} end")
                  .find("not enough memory"),
              std::string::npos);
    ASSERT_NE(Master("while true do more = {next = more} end").find("not enough memory"), std::string::npos);
    std::vector<void*> elsewhere;
    // Takes blocks of halving size from 65536 down to 16 bytes, each size until it no longer fits,
    // so no usable gap is left in the heap. The reserve is a block already held and is not
    // affected.
    for (uint32_t bytes = 65536; bytes >= 16; bytes /= 2)
        while (void* block = heap.Allocate(bytes, 16))
            elsewhere.push_back(block);
    ASSERT_NE(host->memoryReserve, nullptr);
    // The game's arguments, of every kind, over a value of its own: a push that finds no room
    // refuses the call, the later ones push nothing, and the call fails with a logged error,
    // leaving the stack as it was.
    lua_State* L = host->state;
    // A marker at index 1. After the refused call it must be the only value left, which shows that
    // the call removed its own pushes and nothing below them.
    lua_pushboolean(L, 1);
    ScriptFunctionCall call;
    EXPECT_EQ(call.Begin(L, "Twice"), LUA_TFUNCTION);
    bool pushed[4];
    pushed[0] = call.PushGlobal("Twice");
    pushed[1] = call.PushNewTable() != 0;
    pushed[2] = call.PushNumber(1);
    pushed[3] = call.PushBoolean(true);
    // Which push fails first depends on how far the reserve reaches, so only the last one is
    // checked: after a refusal the later pushes must do nothing, otherwise the arguments would
    // move to wrong positions.
    EXPECT_EQ(call.refused, 1);
    EXPECT_FALSE(pushed[3]) << "nothing after a refusal";
    const uint32_t before = FlowLog::ErrorCount();
    call.Invoke();
    EXPECT_EQ(call.status, LUA_ERRMEM);
    EXPECT_EQ(FlowLog::ErrorCount(), before + 1);
    EXPECT_NE(std::string(FlowLog::LastError()).find("no room for its arguments"), std::string::npos);
    EXPECT_EQ(lua_gettop(L), 1);
    EXPECT_TRUE(lua_toboolean(L, 1));
    lua_settop(L, 0);
    for (void* block : elsewhere)
        heap.Free(block);
    // Once the scripts let go, the game goes on.
    for (const char* name : {"keep", "more"})
    {
        lua_pushstring(L, name);
        lua_pushnil(L);
        lua_rawset(L, LUA_GLOBALSINDEX);
    }
    host->Update();
    EXPECT_EQ(Eval("return answer"), "nil");
    ExpectTheGameGoesOn();
}

TEST_F(HostileScriptTest, AScriptThatNeverReturnsIsEndedAtItsInstructionLimit)
{
    // Each loop could escape a simpler limit. The tail call never grows the stack, the pcall
    // catches the error and starts over, and the coroutine runs on another thread, which in Lua
    // 5.1 inherits the hook from its creator.
    for (const char* text : {"while true do end", "local function f() return f() end f()",
                             "while true do pcall(function() while true do end end) end",
                             "local co = coroutine.wrap(function() while true do end end) co()"})
    {
        SCOPED_TRACE(text);
        EXPECT_NE(Master(text).find(ScriptHost::kInstructionLimitMessage), std::string::npos);
        ExpectTheGameGoesOn();
    }
    // A game call into a looping function ends the same way, and the next call has a whole
    // limit of its own.
    EXPECT_EQ(Master("function Spin() while true do end end function Count(n) local c = 0 "
                     "for i = 1, 3000000 do c = c + 1 end answer = c end"),
              "");
    const uint32_t before = FlowLog::ErrorCount();
    EXPECT_NE(CallGlobal("Spin"), 0);
    EXPECT_EQ(FlowLog::ErrorCount(), before + 1);
    EXPECT_NE(std::string(FlowLog::LastError()).find(ScriptHost::kInstructionLimitMessage), std::string::npos);
    // One pass of the loop is an addition and a loop step, so a call takes about 6 million
    // instructions of the 10 million allowed. If the count were not started afresh, the second
    // call would already go past the limit.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(CallGlobal("Count"), 0) << "three million steps each, twelve in all";
    EXPECT_EQ(Eval("return answer"), "3000000");
    EXPECT_EQ(lua_gethookcount(host->state), ScriptHost::kHookInterval) << "counted in steps again, not one by one";
}

TEST_F(HostileScriptTest, AnInstanceThatNeverReturnsFailsItsSlot)
{
    // 17 characters and the 4-byte count make 21. The script runs on the instance's own thread
    // when Update starts it, so the limit has to hold there as well as in the main state.
    resources.push_back(std::make_unique<LowResource>(Stored("while true do end"), 21));
    const int32_t slot = host->LoadScriptInstance(77, ScriptHost::kScriptIdHigh, nullptr);
    host->slots[slot].acquired = resources.back()->handle;
    host->Update();
    EXPECT_EQ(host->GetSlotState(slot), ScriptHost::kSlotFailed);
    EXPECT_NE(std::string(FlowLog::LastError()).find(ScriptHost::kInstructionLimitMessage), std::string::npos);
    host->UnloadScriptInstance(slot);
    ExpectTheGameGoesOn();
}

TEST_F(HostileScriptTest, TheGlobalsMetamethodsRunProtected)
{
    // __index and __newindex fire only for names the globals lack. From here on a new global can
    // be set only raw, so the following scripts use rawset and the last Eval rawget.
    ASSERT_EQ(Master("setmetatable(_G, {__newindex = function(t, k, v) error('no new globals') end, "
                     "__index = function(t, k) if k == 'Loop' then while true do end end error('no such global') end})"),
              "");
    lua_State* L = host->state;
    lua_pushnumber(L, 5);
    const uint32_t before = FlowLog::ErrorCount();
    // The failed write still takes its value off the stack, so the caller need not know whether it
    // succeeded.
    ScriptHost::SetGlobal(L, "Fresh");
    EXPECT_EQ(lua_gettop(L), 0);
    EXPECT_EQ(FlowLog::ErrorCount(), before + 1);
    EXPECT_NE(std::string(FlowLog::LastError()).find("no new globals"), std::string::npos);
    ScriptHost::GetGlobal(L, "Missing");
    ASSERT_EQ(lua_gettop(L), 1);
    EXPECT_TRUE(lua_isnil(L, 1)) << "a read that fails gives nil";
    EXPECT_NE(std::string(FlowLog::LastError()).find("no such global"), std::string::npos);
    lua_settop(L, 0);
    // This metamethod loops instead of raising an error, so a plain read of a global must also
    // count as a run of script code with an instruction limit.
    ScriptHost::GetGlobal(L, "Loop");
    EXPECT_TRUE(lua_isnil(L, 1));
    EXPECT_NE(std::string(FlowLog::LastError()).find(ScriptHost::kInstructionLimitMessage), std::string::npos);
    lua_settop(L, 0);
    // A table of a script's with the same metamethods, and the values that do get through.
    ASSERT_EQ(Master("rawset(_G, 'Guarded', setmetatable({}, getmetatable(_G))) rawset(_G, 'Open', {})"), "");
    ScriptHost::GetGlobal(L, "Guarded");
    lua_pushstring(L, "value");
    ScriptHost::SetField(L, 1, "name");
    ASSERT_EQ(lua_gettop(L), 1);
    ScriptHost::GetField(L, -1, "name");
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_settop(L, 0);
    ScriptHost::GetGlobal(L, "Open");
    lua_pushstring(L, "value");
    // The table index is counted with the value already pushed: the table lies below the string,
    // hence -2. For the read that follows it is on top again, at -1.
    ScriptHost::SetField(L, -2, "name");
    ScriptHost::GetField(L, -1, "name");
    ASSERT_EQ(lua_gettop(L), 2);
    EXPECT_STREQ(lua_tostring(L, -1), "value");
    lua_settop(L, 0);
    EXPECT_EQ(Eval("return rawget(_G, 'Open').name"), "value");
}
} // namespace

namespace
{
TEST_F(ScriptHostBundleTest, ASlotUnloadedWhileLoadingIsNotReusedBeforeItsAnswerComes)
{
    // Has no manifest, so the load ends with no entries, and both scripts are then asked for by id
    // alone.
    Write({Script(2, "Two = true"), Script(3, "Three = true")});
    ASSERT_EQ(LoadAll().back(), ScriptHost::kLoaded);
    const int32_t first = host->LoadScriptInstance(2, ScriptHost::kScriptIdHigh, nullptr);
    ASSERT_EQ(first, 0);
    ASSERT_TRUE(Contract::IsPending(host->slots[first].acquire.state)) << "the acquire is in flight";
    // The request cannot be taken back. If the slot were free at once, a load of script 3 could
    // take it and receive script 2 when the old answer arrived.
    host->UnloadScriptInstance(first);
    EXPECT_EQ(host->GetSlotState(first), ScriptHost::kSlotDraining);
    // The next load takes another slot: the first one's answer is still to come.
    const int32_t second = host->LoadScriptInstance(3, ScriptHost::kScriptIdHigh, nullptr);
    EXPECT_EQ(second, 1);
    // Both answers arrive in these frames. The draining slot drops its own and becomes free, while
    // the other starts its script.
    Frames(5);
    EXPECT_EQ(host->GetSlotState(first), ScriptHost::kSlotFree) << "free once its answer is in";
    EXPECT_EQ(host->GetSlotState(second), ScriptHost::kSlotRunning);
    EXPECT_EQ(Eval("return Three"), "true");
    EXPECT_EQ(Eval("return Two"), "nil") << "the unloaded script never ran";
    EXPECT_EQ(host->LoadScriptInstance(2, ScriptHost::kScriptIdHigh, nullptr), first) << "and is used again";
    Frames(5);
    EXPECT_EQ(host->GetSlotState(first), ScriptHost::kSlotRunning);
    EXPECT_EQ(Eval("return Two"), "true");
    // Both slots are running, so no answer is outstanding and neither has to drain.
    host->UnloadScriptInstance(first);
    host->UnloadScriptInstance(second);
    EXPECT_EQ(host->GetSlotState(second), ScriptHost::kSlotFree) << "a running slot is freed at once";
}
} // namespace
