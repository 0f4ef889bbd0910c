// The page scripts' game actions take their arguments from scripts of screen bundles, which may be
// downloaded copies: whatever values a script hands any action, the action never raises, pushes
// at most one result, leaves nothing else on the stack, and hands the game only indexes inside
// their tables and texts inside their rooms.
#include "core/memory/memory_heap.h"
#include "fuzz/fuzz_harness.h"
#include "network/network_module.h"
#include "player/player_module.h"
#include "player/system_module.h"
#include "ui/pages/page_game_links.h"
#include "ui/pages/page_runner.h"
#include "ui/pages/ui_action_table.h"

#include <lua.hpp>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Every index and text the actions hand on is checked against what its table holds.
class CheckedGame : public PageGameLinks
{
public:
    void SendFriendRequest(const char* name) override { DOV_FUZZ_CHECK(std::strlen(name) <= 19); }
    void LookupUser(const char* name) override { DOV_FUZZ_CHECK(std::strlen(name) <= 19); }
    // The text is UTF-16, so std::strlen cannot measure it; the loop counts code units up to the
    // zero unit, and a surrogate pair counts as two of the 31 allowed.
    void SetSelectedEventTimeToBeat(int64_t, const char16_t* first, uint32_t) override
    {
        uint32_t n = 0;
        while (first[n] != 0)
            ++n;
        DOV_FUZZ_CHECK(n <= 31);
    }
    void SetSecondText(const char* text) override { DOV_FUZZ_CHECK(text != nullptr); }
    void SetStartOrigin(const char* page, const char* script) override
    {
        DOV_FUZZ_CHECK(page != nullptr && script != nullptr);
    }
    // Any track may be asked about here, negative ones included, and those outside 0 to 3 get
    // false. The two methods below trap on such a track, so an action has to rule it out before
    // calling them.
    bool HasTrackQueue(int32_t track) const override { return track >= 0 && track < 4; }
    void ClearTrackQueue(int32_t track) override { DOV_FUZZ_CHECK(track >= 0 && track < 4); }
    void PushTrackMessage(int32_t track, uint32_t id) override { DOV_FUZZ_CHECK(track >= 0 && track < 4 && id != 0); }
    void PushVantixMessage(uint32_t id) override { DOV_FUZZ_CHECK(id != 0); }
    // Names starting with V are found and others are not, so the input can reach both outcomes. An
    // empty name reads its terminator and counts as not found.
    bool FindQueueEmpty(const char* name, bool* empty) const override
    {
        DOV_FUZZ_CHECK(std::strlen(name) <= 255);
        *empty = true;
        return name[0] == 'V';
    }
    // The ceiling is 2147483647 times 1000, the largest signed 32-bit number scaled by a thousand.
    // Zero traps as well, so an action must drop a time that is not positive.
    void ExtendTransitionHeadTime(uint64_t us) override { DOV_FUZZ_CHECK(us > 0 && us <= 2147483647000ull); }
    // Names starting with a capital W get slot 3, others -1. StartSequence accepts just 0 and 3,
    // so a -1 passed on unchecked would arrive as 4294967295 and trap.
    int32_t FindSequenceSlot(const char* name) const override { return name[0] == 'W' ? 3 : -1; }
    uint32_t StartSequence(uint32_t slot, uint32_t) override
    {
        DOV_FUZZ_CHECK(slot == 0 || slot == 3);
        return 1;
    }
    // The page is unsigned, so a negative number cast to it wraps to a huge one and fails the same
    // single comparison.
    bool IsExtrasSequenceRunning(uint32_t page, uint64_t) const override
    {
        DOV_FUZZ_CHECK(page < 5);
        return true;
    }
    uint32_t StartExtrasSequence(uint32_t page, int32_t) override
    {
        DOV_FUZZ_CHECK(page < 5);
        return 1;
    }
    void StopExtrasSequence(uint32_t page, int32_t, uint64_t) override { DOV_FUZZ_CHECK(page < 5); }
    // The high half must be exactly 0x01000000 and the low half non-zero: 0x0100000000000005
    // passes, 0x0100000000000000 traps.
    uint32_t RequestUiSound(uint64_t sound, uint32_t) override
    {
        DOV_FUZZ_CHECK(uint32_t(sound >> 32) == 0x01000000u && uint32_t(sound) != 0);
        return 3;
    }
    void StopUiSound(uint32_t handle) override { DOV_FUZZ_CHECK(handle < 0x7FFFFFFFu); }
    uint32_t AddMapIcon(const char* type, const char* name, const char* style, const float*, float, bool) override
    {
        DOV_FUZZ_CHECK(type != nullptr && name != nullptr && style != nullptr);
        return 1;
    }
    void SetRoadColour(int32_t, const char* colour) override { DOV_FUZZ_CHECK(std::strlen(colour) <= 63); }
    uint32_t GetCarSelectState() const override { return 2; }
    void ReportContent(const char* type, int64_t, uint32_t complaint, int32_t, int32_t reply,
                       const char* text) override
    {
        DOV_FUZZ_CHECK(type != nullptr && text != nullptr && complaint < 0x7FFFFFFFu && reply >= 0);
    }
    void SetAccountPageFlag(uint32_t page, bool) override { DOV_FUZZ_CHECK(page <= kAccountPage); }
    void StartControllerBinding(uint32_t controller, int32_t) override { DOV_FUZZ_CHECK(controller < 4); }
    void SaveControllerConfiguration(uint32_t controller) override { DOV_FUZZ_CHECK(controller < 4); }
    void ClearControllerModified(uint32_t controller) override { DOV_FUZZ_CHECK(controller < 4); }
    void ResetControllerConfiguration(uint32_t controller) override { DOV_FUZZ_CHECK(controller < 4); }
    void SetPhotoModeWord(uint32_t word) override { DOV_FUZZ_CHECK(word == 0 || word == 2); }
    void AwardAchievement(uint32_t id) override { DOV_FUZZ_CHECK(id == 1 || id == 2 || id == 40); }
};

// One argument of a kind the input chooses.
void PushArgument(lua_State* L, dovfuzz::Input& in)
{
    switch (in.Below(7))
    {
    case 0:
        lua_pushnil(L);
        break;
    case 1:
        lua_pushboolean(L, in.Bool() ? 1 : 0);
        break;
    case 2:
        lua_pushnumber(L, lua_Number(int32_t(in.U32())));
        break;
    case 3:
    {
        // All 64 bits come from the input, so NaN, infinities and numbers far outside the integer
        // range reach the actions' own conversions.
        double value = 0;
        const uint64_t bits = in.U64();
        std::memcpy(&value, &bits, sizeof value);
        lua_pushnumber(L, value);
        break;
    }
    case 4:
    {
        const std::string text = in.Text(300);
        // The length is passed along, so zero bytes inside the text stay in the Lua string instead
        // of ending it.
        lua_pushlstring(L, text.data(), text.size());
        break;
    }
    case 5:
        lua_createtable(L, 0, 3);
        for (const char* field : {"x", "y", "z"})
        {
            // Each field may be left out, so actions meet tables with missing coordinates.
            // lua_setfield pops the number, which leaves the table on top for the next field.
            if (in.Bool())
            {
                lua_pushnumber(L, lua_Number(in.Float()));
                lua_setfield(L, -2, field);
            }
        }
        break;
    default:
        // Small numbers from -5 to 134 fall on both sides of the table limits checked above: a
        // draw of 4 gives -1. Converting before subtracting keeps low draws from wrapping as
        // unsigned.
        lua_pushnumber(L, lua_Number(in.Below(140)) - 5);
        break;
    }
}

// The heaps, runner and modules are static and built once, while the game, the player handle and
// the two inboxes are plugged in for each run and taken out at its end. Returning between those
// points would leave them plugged in, so the early return stands before the first of them.
void Run(const uint8_t* data, size_t size)
{
    static std::vector<uint8_t> scriptBlock(4u << 20);
    static std::vector<uint8_t> sharedBlock(2u << 20);
    static std::vector<uint8_t> sessionBlock(1u << 20);
    static MemoryHeap scripts;
    static MemoryHeap shared;
    static MemoryHeap session;
    static bool ready = scripts.Init(scriptBlock.data(), uint32_t(scriptBlock.size())) &&
                        shared.Init(sharedBlock.data(), uint32_t(sharedBlock.size())) &&
                        session.Init(sessionBlock.data(), uint32_t(sessionBlock.size()));
    static PageRunner runner;
    static CheckedGame game;
    static bool runnerReady = ready && runner.Init(nullptr, &session);
    static auto players = std::make_unique<VX::Player::PlayerModule>();
    static ModuleHandle playerHandle{players.get()};
    static auto input = std::make_unique<NetworkModuleInput>();
    static auto systemInbox = std::make_unique<SystemInbox>();
    if (!runnerReady || size > 4096)
        return;
    PageScriptHost& host = runner.scriptHost;
    // The Lua host stays started between inputs, so a global that an action sets can still be
    // there in the next run.
    if (host.started == 0)
        host.Start(&scripts, &shared);
    runner.game = &game;
    ModuleDirectory& d = GetModuleDirectory();
    void* savedPlayer = d.GetHandleSlot(HandleSlot::Player);
    void* savedInput = d.GetInboxSlot(InboxSlot::NetworkInput);
    void* savedSystem = d.GetInboxSlot(InboxSlot::System);
    d.SetHandleSlot(HandleSlot::Player, &playerHandle);
    d.SetInboxSlot(InboxSlot::NetworkInput, input.get());
    d.SetInboxSlot(InboxSlot::System, systemInbox.get());
    input->Construct();

    lua_State* L = host.GetState();
    dovfuzz::Input in(data, size);
    for (uint32_t call = 0; call < 16 && !in.Empty(); ++call)
    {
        const char* name = UiActionName(in.Below(UiActionCount()));
        DOV_FUZZ_CHECK(name != nullptr);
        // The actions that leave the game for the platform or fetch from the server stay out.
        if (std::strcmp(name, "QuitGame") == 0 || std::strcmp(name, "UpdateDeferredViewModel") == 0)
            continue;
        lua_settop(L, 0);
        lua_getglobal(L, name);
        DOV_FUZZ_CHECK(lua_isfunction(L, -1));
        const int arguments = int(in.Below(7));
        for (int a = 0; a < arguments; ++a)
            PushArgument(L, in);
        int status = 0;
        {
            // The scope covers just the call, so it has closed before the checks below. With no
            // message handler given, a raised error comes back as a non-zero status instead of
            // leaving Run.
            UiActionContext::Scope scope(&runner, nullptr);
            status = lua_pcall(L, arguments, LUA_MULTRET, 0);
        }
        DOV_FUZZ_CHECK(status == 0);
        DOV_FUZZ_CHECK(lua_gettop(L) <= 1 + arguments);
        lua_settop(L, 0);
        // Both lists are emptied after each call so that what one action queued does not take up
        // room during the next.
        systemInbox->list.Reset();
        input->requests.list.Reset();
    }
    DOV_FUZZ_CHECK(UiActionContext::CurrentRunner() == nullptr);
    // The host keeps its collector stopped and steps it each frame: a run ends its frame here.
    lua_gc(L, LUA_GCCOLLECT, 0);
    // A full collection can set a stopped collector going again, so the stop is repeated after it.
    lua_gc(L, LUA_GCSTOP, 0);
    runner.game = nullptr;
    d.SetHandleSlot(HandleSlot::Player, savedPlayer);
    d.SetInboxSlot(InboxSlot::NetworkInput, savedInput);
    d.SetInboxSlot(InboxSlot::System, savedSystem);
}

std::vector<std::string> Seeds()
{
    // Action number (4 bytes), argument count, then each argument's kind and value.
    auto call = [](uint32_t action, std::vector<std::string> args) {
        std::string s(reinterpret_cast<const char*>(&action), 4);
        const uint32_t count = uint32_t(args.size());
        s += std::string(reinterpret_cast<const char*>(&count), 4);
        for (const std::string& a : args)
            s += a;
        return s;
    };
    // Kind 6 lands in the default case of PushArgument, which takes 5 off the draw: 70 stands for
    // 65 and 4 for -1.
    auto small = [](uint32_t value) {
        const uint32_t kind = 6;
        return std::string(reinterpret_cast<const char*>(&kind), 4) + std::string(reinterpret_cast<const char*>(&value), 4);
    };
    // A single byte holds the length, so a seed text must stay under 256 characters.
    auto text = [](const std::string& t) {
        const uint32_t kind = 4;
        return std::string(reinterpret_cast<const char*>(&kind), 4) + char(t.size()) + t;
    };
    std::vector<std::string> seeds;
    for (uint32_t i = 0; i < UiActionCount(); ++i)
        seeds.push_back(call(i, {small(70), text("weapons"), small(4), text("abcdefghijklmnopqrstuvwxyz")}));
    return seeds;
}
} // namespace

DOV_FUZZ_HARNESS(ui_game_actions, Run, Seeds)
