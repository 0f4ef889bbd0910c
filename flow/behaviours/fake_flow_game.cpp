/*
 * Stands in for the game and network around the flow behaviours, so tests can run them without
 * either. FakeFlowGame fills the flow's link table with small functions that read its public
 * fields, write them, or add the call as text to one ordered list. It also swaps its own inboxes
 * and module handles into the module directory, while FakeNetwork does the same for the network
 * slots. A test sets fields, runs a behaviour, then checks the fields, the recorded calls and the
 * posted commands. Both classes save what they replace and put it back on destruction.
 */
#include "flow/behaviours/fake_flow_game.h"

#include <gtest/gtest.h>

#include "network/scripted_game_test_support.h"

#include <algorithm>
#include <cstring>

#include "player/peripherals/peripherals_module.h"
#include "player/player_module.h"
#include "player/system_module.h"
#include "racecar/race_car_module.h"
#include "network/online_state_seam.h"

namespace
{
// The link functions capture nothing, so this pointer is how they find the instance. The
// constructor sets it and the destructor sets it back to null.
FakeFlowGame* g_fake = nullptr;

// Does no null check: a link may only be called while a FakeFlowGame is alive.
FakeFlowGame& F()
{
    return *g_fake;
}

// Builds the exact text that Called and Count compare against, with commas and no spaces. For
// example, name "startChallenge" with arguments 7 and 1 gives "startChallenge(7,1)". Without
// arguments it gives "name()", the same form as the literals recorded directly below.
std::string Text(const char* name, std::initializer_list<std::string> args = {})
{
    std::string s = name;
    s += '(';
    bool first = true;
    for (const std::string& a : args)
    {
        if (!first)
            s += ',';
        s += a;
        first = false;
    }
    return s + ')';
}

// Numbers become plain decimal text. The callers cast a bool to int first, so it is recorded as 1
// or 0.
template <class T> std::string S(T value)
{
    return std::to_string(value);
}

// The first entry wins if two share an id. The result points into the playlists vector, so it is
// good only until that vector changes.
const FakeFlowGame::Playlist* FindPlaylist(uint32_t id)
{
    for (const FakeFlowGame::Playlist& p : F().playlists)
        if (p.id == id)
            return &p;
    return nullptr;
}

// Hands out increasing handles: with the starting value of 100, the first message gets 100 and the
// next 101, whichever link pushed it. The handle goes into queuedHandles, which isMessageQueued
// searches, and also into the given queue if there is one. No link takes a handle out again, so a
// test erases it from queuedHandles to show that a message has gone.
int32_t Push(std::vector<int32_t>* queue, uint32_t definition, const char* sender, const char* name)
{
    const int32_t handle = F().nextHandle++;
    F().queuedHandles.push_back(handle);
    if (queue != nullptr)
        queue->push_back(handle);
    // A null sender is recorded as the word null, because a std::string can't be built from a null
    // pointer.
    F().Record(Text(name, {S(definition), sender != nullptr ? sender : "null"}));
    return handle;
}

// Starts from a default table so that no link from before stays in place. A link that isn't
// assigned below keeps its FlowGameLinks default.
void InstallLinks(FlowGameLinks& l)
{
    l = FlowGameLinks{};
    l.isChallengeActive = [] { return F().challengeActive; };
    l.getCurrentChallengeId = [] { return F().currentChallengeId; };
    l.getSelectedChallengeId = [] { return F().selectedChallengeId; };
    // Gives the same layout for any id, so the recorded call is the only trace of which challenge
    // was asked about.
    l.getChallengeLoadingLayout = [](uint32_t id) {
        F().Record(Text("getChallengeLoadingLayout", {S(id)}));
        return F().loadingLayout;
    };
    // A filled participants list decides alone. With participants {2, 5} and a local competitor of
    // 0, competitor 0 is not taking part even when participating is true.
    l.isCompetitorParticipating = [](int32_t c) {
        if (!F().participants.empty())
            return std::find(F().participants.begin(), F().participants.end(), c) != F().participants.end();
        return F().participating && c == F().localCompetitor;
    };
    l.setStartOrigin = [](const char* where, const char* how) { F().Record(Text("setStartOrigin", {where, how})); };
    // Also ends the challenge for later isChallengeActive calls. The endChallenge link only
    // records, so challengeActive stays as the test left it.
    l.abortCurrentChallenge = [](bool cancelled) {
        F().Record(Text("abortCurrentChallenge", {S(int(cancelled))}));
        F().challengeActive = false;
    };
    l.getEndReason = [] { return F().endReason; };
    l.isRestartPending = [] { return F().restartPending; };
    l.endChallenge = [](uint32_t reason) { F().Record(Text("endChallenge", {S(reason)})); };
    l.startChallenge = [](uint32_t id, uint32_t flag) { F().Record(Text("startChallenge", {S(id), S(flag)})); };
    l.restartChallenge = [](uint32_t id, uint32_t flag) { F().Record(Text("restartChallenge", {S(id), S(flag)})); };
    l.copySelectionToMode = [] { F().Record("copySelectionToMode()"); };
    l.resetSelection = [] { F().Record("resetSelection()"); };
    l.beginMode = [] { F().Record("beginMode()"); };
    l.endMode = [] { F().Record("endMode()"); };
    l.popLayoutSetOverride = [] { F().Record("popLayoutSetOverride()"); };
    l.setActiveLayoutSet = [](uint32_t set) { F().Record(Text("setActiveLayoutSet", {S(set)})); };
    // Recorded although it only reads, so a test can see which competitor was asked about.
    l.getTargetProximity = [](int32_t c) {
        F().Record(Text("getTargetProximity", {S(c)}));
        return F().targetProximity;
    };
    l.isBlitzhuntActive = [] { return F().blitzhunt; };
    l.getGameModeState = [] { return F().gameModeState; };
    l.findPlaylist = [](uint32_t id) { return FindPlaylist(id) != nullptr; };
    // An unknown playlist gives 0 here and in the two links below, so callers need no separate
    // lookup first.
    l.getPlaylistMaxPlayers = [](uint32_t id) {
        const FakeFlowGame::Playlist* p = FindPlaylist(id);
        return p != nullptr ? p->maxPlayers : 0u;
    };
    l.getPlaylistEventCount = [](uint32_t id) {
        const FakeFlowGame::Playlist* p = FindPlaylist(id);
        return p != nullptr ? uint32_t(p->events.size()) : 0u;
    };
    // An index past the end gives 0, the same answer as an unknown playlist.
    l.getPlaylistEventId = [](uint32_t id, uint32_t index) {
        const FakeFlowGame::Playlist* p = FindPlaylist(id);
        return p != nullptr && index < p->events.size() ? p->events[index] : 0u;
    };
    l.getLocalCompetitor = [] { return F().localCompetitor; };
    l.isLocalCompetitorCop = [] { return F().localCop; };
    l.getLocalRaceTimeUs = [] { return F().localRaceTimeUs; };
    l.isAnyCompetitorActive = [] { return F().anyCompetitorActive; };
    l.deactivateAllCompetitors = [] { F().Record("deactivateAllCompetitors()"); };
    l.releaseCompetitorCars = [] { F().Record("releaseCompetitorCars()"); };
    // This setter and the next four keep only the last value and add nothing to the call list. The
    // fields' starting values, such as -7 for the grid slot, remain if the link isn't called.
    l.setLocalGridSlot = [](int32_t slot) { F().gridSlot = slot; };
    l.setHandbrakeFloor = [](float floor) { F().handbrakeFloor = floor; };
    l.setLocalPlayerIndex = [](int32_t index) { F().localPlayerIndex = index; };
    l.setRequestUnbind = [](bool on) { F().requestUnbind = on; };
    l.setCameraRequest = [](int32_t view, bool active) {
        F().cameraView = view;
        F().cameraActive = active;
    };
    l.resetTimeOfDay = [] { F().Record("resetTimeOfDay()"); };
    l.getSelectedStartPoint = [] { return F().selectedStartPoint; };
    l.getSelectedStartSide = [] { return F().selectedStartSide; };
    // Writes the two outputs only on a match; on false the caller's values stay as they were.
    l.findStartPoint = [](uint32_t id, uint32_t& first, uint32_t& second) {
        for (const FakeFlowGame::StartPoint& p : F().startPoints)
            if (p.id == id)
            {
                first = p.first;
                second = p.second;
                return true;
            }
        return false;
    };
    // An empty list gives 0, but an id missing from a filled list gives -1. With ids {10, 20}, 20
    // gives 1 and 30 gives -1. The index is cast because a lambda with a deduced return type needs
    // all its returns to have the same type.
    l.getStartPointIndex = [](uint32_t id) {
        const auto& list = F().startPoints;
        if (list.empty())
            return int32_t(0);
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].id == id)
                return int32_t(i);
        return int32_t(-1);
    };
    // The separate flag lets a test tell a spawn position set to 0 from one that wasn't set.
    l.setSpawnPosition = [](uint32_t value) {
        F().spawnPosition = value;
        F().spawnSet = true;
    };
    l.getRoadRulesResult = [] { return F().roadRulesResult; };
    l.setRoadRulesResult = [](int32_t value) { F().roadRulesResult = value; };
    l.getSelectedPlaylist = [] { return F().selectedPlaylist; };
    l.getSelectedCarTier = [] { return F().selectedCarTier; };
    // Clears the values as well as recording, so getSelectedPlaylist and getSelectedCarTier return
    // 0 afterwards.
    l.clearOnlineSelection = [] {
        F().selectedPlaylist = 0;
        F().selectedCarTier = 0;
        F().Record("clearOnlineSelection()");
    };
    l.getPendingJoinUserId = [] { return F().pendingJoinUserId; };
    l.hasAcceptedInvite = [] { return F().acceptedInvite; };
    l.getAcceptedInviteGameId = [] { return F().acceptedInviteGameId; };
    l.setLobbyVisibility = [](uint32_t code) { F().lobbyVisibility = code; };
    l.setLobbyLocked = [] { F().lobbyLocked = true; };
    l.incrementLaunchCounter = [] { ++F().launchCounter; };
    l.setLobbyPhaseString = [](uint32_t id) { F().lobbyPhaseString = id; };
    l.setNextChallengeId = [](uint32_t id) { F().nextChallengeId = id; };
    // Each reason owns one bit of the mask: reason 3 sets the value 8. Reasons must be below 32,
    // the width of the mask and the length of loadingLayouts. No layout is stored here, unlike in
    // showLoadingScreen.
    l.showRandomLoadingScreen = [](uint32_t reason) {
        F().Record(Text("showRandomLoadingScreen", {S(reason)}));
        F().loadingMask |= 1u << reason;
    };
    l.showLoadingScreen = [](uint32_t reason, uint32_t layout) {
        F().Record(Text("showLoadingScreen", {S(reason), S(layout)}));
        F().loadingMask |= 1u << reason;
        F().loadingLayouts[reason] = layout;
    };
    // Reads a flag of its own that the show and withdraw links don't touch. The test decides when
    // the screen counts as showing.
    l.isLoadingScreenShowing = [] { return F().loadingScreenShowing; };
    // Clears only this reason's bit, so screens held by other reasons stay. With reasons 1 and 3
    // shown the mask is 10, and withdrawing 3 leaves 2.
    l.withdrawLoadingScreen = [](uint32_t reason) {
        F().Record(Text("withdrawLoadingScreen", {S(reason)}));
        F().loadingMask &= ~(1u << reason);
        F().loadingLayouts[reason] = 0;
    };
    l.submitInGameBundle = [] { F().Record("submitInGameBundle()"); };
    // Passes no queue, so online messages get a handle but don't count towards the road-rules
    // capacity.
    l.pushOnlineMessage = [](uint32_t definition, const char* sender) {
        return Push(nullptr, definition, sender, "pushOnlineMessage");
    };
    l.clearOnlineQueue = [] { F().Record("clearOnlineQueue()"); };
    // With the default capacity of 4, this turns true after the fourth push. The push link doesn't
    // check the capacity itself.
    l.isRoadRulesQueueFull = [] { return F().roadRulesQueue.size() >= F().roadRulesCapacity; };
    l.pushRoadRulesMessage = [](uint32_t definition, const char* sender) {
        return Push(&F().roadRulesQueue, definition, sender, "pushRoadRulesMessage");
    };
    l.isMessageQueued = [](int32_t handle) {
        const auto& q = F().queuedHandles;
        return std::find(q.begin(), q.end(), handle) != q.end();
    };
    l.clearInGameQueues = [] { F().Record("clearInGameQueues()"); };
    // Succeeds only for names the test has listed in queueNames, though the call is recorded
    // either way. Pausing twice stores the name twice; one unpause removes both, since erase with
    // remove drops all equal entries.
    l.setQueuePaused = [](const char* name, bool paused) {
        F().Record(Text("setQueuePaused", {name, S(int(paused))}));
        for (const std::string& q : F().queueNames)
            if (q == name)
            {
                auto& p = F().pausedQueues;
                if (paused)
                    p.push_back(q);
                else
                    p.erase(std::remove(p.begin(), p.end(), q), p.end());
                return true;
            }
        return false;
    };
    l.setMessagesPaused = [](bool paused) { F().messagesPaused = paused; };
    l.clearPostFxRequest = [] { F().Record("clearPostFxRequest()"); };
    // The open contexts form a stack: opening adds at the back and closeTopContext takes from
    // there.
    l.openContext = [](const char* context, const char* page) {
        F().Record(Text("openContext", {context, page}));
        F().openContexts.push_back(context);
    };
    // Closing with nothing open is recorded but changes nothing, as pop_back on an empty vector is
    // undefined.
    l.closeTopContext = [] {
        F().Record("closeTopContext()");
        if (!F().openContexts.empty())
            F().openContexts.pop_back();
    };
    // Looks through the whole stack, so a context covered by a later one still counts as open.
    l.isContextOpen = [](const char* context) {
        const auto& c = F().openContexts;
        return std::find(c.begin(), c.end(), std::string(context)) != c.end();
    };
    l.setResultsShowing = [] { F().Record("setResultsShowing()"); };
    l.applyProgressUnlocks = [](bool cop) { F().Record(Text("applyProgressUnlocks", {S(int(cop))})); };
    l.commitEventProgress = [] { F().Record("commitEventProgress()"); };
    l.clearStatTracker = [] { F().Record("clearStatTracker()"); };
    l.getSetting = [](uint32_t setting) { return setting < 32 ? F().settings[setting] : uint8_t(0); };
    l.getWorldName = [] { return F().worldName; };
    // Records first, so a failed load shows up in the calls too. A slot's number is its index in
    // scriptSlots: the first load gives 0, the next 1. Unloading only marks the slot and doesn't
    // raise freeSlots, so earlier numbers keep their meaning and none is handed out twice.
    l.loadScriptInstance = [](uint32_t low, uint32_t high) {
        F().Record(Text("loadScriptInstance", {S(low), S(high)}));
        if (F().freeSlots == 0)
            return int32_t(-1);
        --F().freeSlots;
        F().scriptSlots.push_back({});
        return int32_t(F().scriptSlots.size() - 1);
    };
    // The -1 of a failed load, or any other number outside the list, gives state 0. The thread
    // link below gives null for it. An unloaded slot still answers with its last values.
    l.getScriptSlotState = [](int32_t slot) {
        return slot >= 0 && size_t(slot) < F().scriptSlots.size() ? F().scriptSlots[slot].state : 0u;
    };
    l.getScriptSlotThread = [](int32_t slot) {
        return slot >= 0 && size_t(slot) < F().scriptSlots.size() ? F().scriptSlots[slot].thread : nullptr;
    };
    l.unloadScriptInstance = [](int32_t slot) {
        F().Record(Text("unloadScriptInstance", {S(slot)}));
        if (slot >= 0 && size_t(slot) < F().scriptSlots.size())
            F().scriptSlots[slot].unloaded = true;
    };
    l.clearQueue = [](const char* name) { F().Record(Text("clearQueue", {name})); };
    l.setSoundMuted = [](bool on, uint32_t reason) { F().Record(Text("setSoundMuted", {S(int(on)), S(reason)})); };
    l.setRumbleSuppressed = [](bool on, uint32_t reason) {
        F().Record(Text("setRumbleSuppressed", {S(int(on)), S(reason)}));
    };
    l.getFullRate = [] { return F().fullRate; };
    l.setFullRate = [](bool on) { F().fullRate = on; };
    l.endSettingsScreen = [](const char* screen) { F().Record(Text("endSettingsScreen", {screen})); };
    l.requestProfileSave = [] { F().Record("requestProfileSave()"); };
}

// The position in this array is also the index into m_inboxes and m_savedInboxes. The loops that
// use it run to 5, so a change in length must reach them and the member arrays.
constexpr InboxSlot kInboxSlots[5] = {InboxSlot::System, InboxSlot::Player, InboxSlot::World, InboxSlot::CameraEntity,
                                      InboxSlot::Trigger};
// The order must match the handles array in the FakeFlowGame constructor, or a module would be
// published under another module's slot.
constexpr HandleSlot kHandleSlots[4] = {HandleSlot::System, HandleSlot::Peripherals, HandleSlot::Player,
                                        HandleSlot::RaceCar};
} // namespace

// --- FakeNetwork ---

FakeNetwork::FakeNetwork()
{
    // Construct the input before its address goes into the directory, so that whoever finds it
    // there finds it ready for use.
    input.Construct();
    ModuleDirectory& d = GetModuleDirectory();
    // Keep the former slot values so that the destructor can put them back.
    m_saved[0] = d.GetInboxSlot(InboxSlot::NetworkHandle);
    m_saved[1] = d.GetInboxSlot(InboxSlot::NetworkInput);
    d.SetInboxSlot(InboxSlot::NetworkHandle, &state);
    d.SetInboxSlot(InboxSlot::NetworkInput, &input);
}

// The scripted game goes first, while the directory still leads to this fake's state and input.
// Left to the member destructors, it would go only after the slots had been switched back.
FakeNetwork::~FakeNetwork()
{
    m_online.reset();
    ModuleDirectory& d = GetModuleDirectory();
    d.SetInboxSlot(InboxSlot::NetworkHandle, m_saved[0]);
    d.SetInboxSlot(InboxSlot::NetworkInput, m_saved[1]);
}

// Copies the bytes out, so the result stays valid when the pool changes later. The entry's tag
// becomes the request's kind.
std::vector<FakeNetwork::Request> FakeNetwork::Requests() const
{
    std::vector<Request> out;
    for (int32_t i = 0; i < input.requests.GetCount(); ++i)
    {
        const RecordEntry& e = input.requests.GetEntry(i);
        const auto* bytes = static_cast<const uint8_t*>(e.data);
        Request r{input.requests.GetTag(i), 0, std::vector<uint8_t>(bytes, bytes + e.size)};
        // The id sits in bytes 8 to 11, so an entry needs at least 12 bytes to have one. Shorter
        // entries keep the id 0.
        if (e.size >= 12)
            std::memcpy(&r.id, bytes + 8, 4);
        out.push_back(std::move(r));
    }
    return out;
}

// The copies live in a static vector shared by all calls, so a returned pointer is good only until
// the next call to Last.
const FakeNetwork::Request* FakeNetwork::Last(uint32_t kind) const
{
    static std::vector<Request> kept;
    kept = Requests();
    // Counts from the size down to 1 and uses i - 1, because an unsigned index could not drop
    // below 0 to end the loop.
    for (size_t i = kept.size(); i > 0; --i)
        if (kept[i - 1].kind == kind)
            return &kept[i - 1];
    return nullptr;
}

// Does not check that the id belongs to a request in the pool.
void FakeNetwork::Complete(uint32_t id, uint32_t error)
{
    OnlineStateSeam::PostResult(module, id, error);
}

// Runs until the pool refuses rather than for a fixed count, so it also works when some requests
// are already there. The array only supplies a command size.
void FakeNetwork::FillPool()
{
    uint8_t filler[16] = {};
    while (input.requests.AllocateCommand(sizeof filler, 0) != nullptr)
    {
    }
}

// As local host the setup lists no other players. Otherwise one remote player is added and named
// as the host.
void FakeNetwork::SetOnline(bool online, bool host, bool admin, uint32_t gameId)
{
    // A fresh hub and game each time: the game's host and admins are the game manager's.
    m_online.reset();
    if (!online)
        return;
    constexpr int64_t kRemoteHost = 0x5000000000000009ll;
    m_online = std::make_unique<online_test::ScriptedOnlineGame>(module);
    online_test::OnlineGameSetup setup;
    setup.gameId = gameId;
    setup.localAdmin = admin;
    if (!host)
    {
        setup.others = {{kRemoteHost, "Plover", 1}};
        setup.hostId = kRemoteHost;
    }
    // A failed seating marks the test as failed but doesn't stop it.
    EXPECT_TRUE(m_online->Seat(setup));
}

// When it has to seat a game itself it uses SetOnline's defaults: a remote host, no admin rights
// and game id 0x5150. A test that needs another setup calls SetOnline first.
void FakeNetwork::SetGameAttribute(const char* name, const char* value)
{
    if (m_online == nullptr || m_online->Game() == nullptr)
        SetOnline(true);
    m_online->SetGameAttribute(name, value);
}

// --- FakeFlowGame ---

FakeFlowGame::FakeFlowGame()
    : system(std::make_unique<SystemModule>()), peripherals(std::make_unique<PeripheralsModule>()),
      players(std::make_unique<VX::Player::PlayerModule>()), raceCars(std::make_unique<RaceCarModule>()),
      m_systemHandle(system.get()), m_peripheralsHandle(peripherals.get()), m_playersHandle(players.get()),
      m_raceCarHandle(raceCars.get())
{
    g_fake = this;
    // Copy the whole table before InstallLinks overwrites it; the destructor assigns this copy
    // back.
    m_savedLinks = GetFlowGameLinks();
    InstallLinks(GetFlowGameLinks());
    ModuleDirectory& d = GetModuleDirectory();
    for (uint32_t i = 0; i < 5; ++i)
    {
        m_inboxes[i] = std::make_unique<ModuleCommandBufferStorage<64, 8192>>();
        m_savedInboxes[i] = d.GetInboxSlot(kInboxSlots[i]);
        d.SetInboxSlot(kInboxSlots[i], m_inboxes[i].get());
    }
    // Same order as kHandleSlots. The handles already hold their modules, because the module
    // members are declared before them and members are initialised in declaration order.
    ModuleHandle* handles[4] = {&m_systemHandle, &m_peripheralsHandle, &m_playersHandle, &m_raceCarHandle};
    for (uint32_t i = 0; i < 4; ++i)
    {
        m_savedHandles[i] = d.GetHandleSlot(kHandleSlots[i]);
        d.SetHandleSlot(kHandleSlots[i], handles[i]);
    }
    system->gameClock.step = 1.0f / 60.0f;
    system->gameClock.scale = 1.0f;
    system->gameClock.running = 1;
    // Must follow the three assignments above, so the simulation clock starts with the same step
    // of a sixtieth of a second, scale and running state.
    system->simClock = system->gameClock;
    peripherals->controllerState.playerIndex = ControllerState::kUnassigned;
}

// The body runs before the members are destroyed, so the directory and the links stop pointing at
// the modules and inboxes while those still exist. The network member then restores its own two
// slots.
FakeFlowGame::~FakeFlowGame()
{
    ModuleDirectory& d = GetModuleDirectory();
    for (uint32_t i = 0; i < 5; ++i)
        d.SetInboxSlot(kInboxSlots[i], m_savedInboxes[i]);
    for (uint32_t i = 0; i < 4; ++i)
        d.SetHandleSlot(kHandleSlots[i], m_savedHandles[i]);
    GetFlowGameLinks() = m_savedLinks;
    g_fake = nullptr;
}

bool FakeFlowGame::Called(const std::string& call) const
{
    return Count(call) != 0;
}

// Compares the whole text, arguments included: a recorded "startChallenge(7,1)" is not counted for
// "startChallenge".
uint32_t FakeFlowGame::Count(const std::string& call) const
{
    return uint32_t(std::count(calls.begin(), calls.end(), call));
}

// A prefix ending in the opening bracket, such as "startChallenge(", finds the calls of one link
// whatever their arguments. A text shorter than the prefix doesn't match, and an empty prefix
// returns the full list.
std::vector<std::string> FakeFlowGame::CallsStartingWith(const std::string& prefix) const
{
    std::vector<std::string> out;
    for (const std::string& c : calls)
        if (c.compare(0, prefix.size(), prefix) == 0)
            out.push_back(c);
    return out;
}

// Knows only the five slots in kInboxSlots. For another slot it returns null, which PostedIds
// turns into an empty list and Posted into a null command.
const ModuleCommandBuffer* FakeFlowGame::Inbox(InboxSlot slot) const
{
    for (uint32_t i = 0; i < 5; ++i)
        if (kInboxSlots[i] == slot)
            return m_inboxes[i].get();
    return nullptr;
}

std::vector<uint32_t> FakeFlowGame::PostedIds(InboxSlot slot) const
{
    std::vector<uint32_t> ids;
    const ModuleCommandBuffer* inbox = Inbox(slot);
    for (int32_t i = 0; inbox != nullptr && i < inbox->GetCount(); ++i)
    {
        uint32_t id = 0;
        // A command's id is its first four bytes. They are copied out because the entry's data is
        // an untyped pointer.
        std::memcpy(&id, inbox->GetEntry(i).data, 4);
        ids.push_back(id);
    }
    return ids;
}

// Empties the five inboxes but leaves the recorded calls and the network requests alone. Pointers
// obtained from Posted lead into the inbox entries, so don't keep them past this.
void FakeFlowGame::ClearPosts()
{
    for (auto& inbox : m_inboxes)
        inbox->list.Reset();
}
