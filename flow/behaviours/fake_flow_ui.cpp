/*
 * Fills the flow's UI link table with functions that answer from, and write to, one FakeFlowUI
 * object, so code calling through the table runs against plain values. The functions capture
 * nothing and find the object through a file-wide pointer, which is valid only between its
 * constructor and destructor. Layout instances sit in a vector and are named by handles that stay
 * good for the object's life; menus, queues and contexts are found by name. Some calls are also
 * written as text to the game's record, so their order can be checked.
 */
#include "flow/behaviours/fake_flow_ui.h"

#include <algorithm>
#include <cstring>

namespace
{
// One object at a time: a second would take this pointer over, and its destruction would leave the
// first without one.
FakeFlowUI* g_ui = nullptr;

// Precondition: a FakeFlowUI is alive. The links below rely on this and do not test the pointer.
FakeFlowUI& U()
{
    return *g_ui;
}

std::string S(uint32_t v)
{
    return std::to_string(v);
}

// A null name is looked up as the empty name. An unknown menu gives null, on which the setters
// below do nothing and the queries answer false or -1.
FakeFlowUI::Menu* FindMenu(const char* name)
{
    auto it = U().menus.find(name != nullptr ? name : "");
    return it != U().menus.end() ? &it->second : nullptr;
}

void Record(const std::string& call)
{
    U().game.Record(call);
}

void InstallLinks(FlowUILinks& l)
{
    // Starts from a default table, so a link not assigned below holds its default and not the
    // entry that was there before.
    l = FlowUILinks{};
    l.runLayout = [](uint32_t id, uint32_t index, const char* mode, const char* origin, uint32_t flag,
                     uint32_t priority) {
        FakeFlowUI::Instance i;
        i.layoutId = id;
        i.bindingIndex = index;
        i.mode = mode != nullptr ? mode : "";
        i.origin = origin != nullptr ? origin : "";
        i.flag = flag;
        i.priority = priority;
        // Read once, when the instance is made: changing readyAtOnce later does not touch
        // instances already running.
        i.ready = U().readyAtOnce;
        U().instances.push_back(i);
        // Taken after the push, so the first instance gets handle 1 and 0 stays free to mean
        // "none", as findLayoutInstance uses it.
        const uint32_t handle = uint32_t(U().instances.size());
        Record("runLayout(" + S(id) + "," + S(index) + ")");
        return handle;
    };
    l.hasLayoutInstance = [](uint32_t h) { return U().Find(h) != nullptr; };
    l.isLayoutInstanceReady = [](uint32_t h) {
        FakeFlowUI::Instance* i = U().Find(h);
        return i != nullptr && i->ready;
    };
    l.isLayoutInstanceHidden = [](uint32_t h) {
        FakeFlowUI::Instance* i = U().Find(h);
        return i != nullptr && i->hidden;
    };
    l.setLayoutInstanceVisible = [](uint32_t h, bool visible) {
        if (FakeFlowUI::Instance* i = U().Find(h))
        {
            // Written with the layout id and binding index, not the handle: hiding layout 12 at
            // index 0 gives "hide(12,0)". It is recorded even if the visibility does not change.
            Record(std::string(visible ? "show(" : "hide(") + S(i->layoutId) + "," + S(i->bindingIndex) + ")");
            i->visible = visible;
            // Hiding has two stages. The visible flag drops at once, but hidden follows only with
            // hideAtOnce; otherwise the test sets it when the hide should count as finished.
            // Showing clears hidden straight away.
            if (!visible && U().hideAtOnce)
                i->hidden = true;
            if (visible)
                i->hidden = false;
        }
    };
    l.releaseLayoutInstance = [](uint32_t h) {
        if (FakeFlowUI::Instance* i = U().Find(h))
        {
            Record("release(" + S(i->layoutId) + "," + S(i->bindingIndex) + ")");
            // Marked, not erased: erasing would shift the later entries and change what their
            // handles mean. A second release finds nothing and records nothing.
            i->released = true;
        }
    };
    l.setLayoutDrawOrder = [](uint32_t h, int32_t order) {
        if (FakeFlowUI::Instance* i = U().Find(h))
            i->drawOrder = order;
    };
    l.findLayoutInstance = [](uint32_t id) {
        const std::vector<uint32_t> live = U().Live(id);
        // With several live instances of one layout, the oldest is returned.
        return live.empty() ? 0u : live.front();
    };
    l.setLayoutVisible = [](uint32_t id, bool visible) {
        // Noted even when no instance of the layout is live. Unlike the call by handle, this
        // leaves the hidden flag alone and adds nothing to the game's record.
        U().visibilityById.push_back({id, visible});
        for (uint32_t h : U().Live(id))
            U().Find(h)->visible = visible;
    };
    l.getHudLayoutGroup = [] { return U().hudGroup; };
    l.setHudLayoutGroup = [](uint32_t g) {
        U().hudGroup = g;
        // Counts each write, including one that sets the same group again.
        ++U().groupChangeMarks;
    };
    l.getHudLayoutSet = [] { return U().hudSet; };
    l.setHudLayoutSet = [](uint32_t s) {
        U().hudSet = s;
        Record("setHudLayoutSet(" + S(s) + ")");
    };
    l.getLoadedGroupCompetitorLayout = [](uint32_t& id) {
        id = U().loadedCompetitorLayout;
        return U().loadedGroupValid;
    };
    l.getLoadedGroupLayouts = [](uint32_t* ids, uint32_t capacity) {
        // An invalid group reports no layouts and leaves the buffer untouched.
        if (!U().loadedGroupValid)
            return 0u;
        const auto& list = U().loadedGroupLayouts;
        for (uint32_t i = 0; i < list.size() && i < capacity; ++i)
            ids[i] = list[i];
        // The full count, not the number copied: 5 layouts with a capacity of 3 write 3 ids and
        // return 5, so a caller must limit its own loop.
        return uint32_t(list.size());
    };
    l.getModeHudLayoutGroup = [] { return U().modeHudGroup; };
    l.getActiveLayoutSet = [] { return U().activeLayoutSet; };
    l.getLoadingScreenMask = [] { return U().game.loadingMask; };
    l.getCompetitorCarPosition = [](uint32_t c, float* xyz) {
        if (c >= 8)
            return false;
        // The position is copied for an inactive slot too; only the result tells them apart. Slots
        // from 8 up leave xyz unwritten.
        std::memcpy(xyz, U().competitors[c].position, sizeof(float) * 3);
        return U().competitors[c].active;
    };
    l.getCameraPosition = [](float* xyz) {
        std::memcpy(xyz, U().camera, sizeof(float) * 3);
        return true;
    };

    l.menuExists = [](const char* m) { return FindMenu(m) != nullptr; };
    l.ensureMenu = [](const char* m) {
        if (FindMenu(m) != nullptr)
            return true;
        // Room matters only for a new menu: one that exists is found above and succeeds even when
        // the table is full.
        if (U().menus.size() >= U().menuRoom)
            return false;
        U().menus[m] = {};
        return true;
    };
    l.setMenuTitle = [](const char* m, uint32_t id) {
        if (FakeFlowUI::Menu* menu = FindMenu(m))
        {
            menu->title = id;
            menu->hasTitle = true;
        }
    };
    l.clearMenuTitle = [](const char* m) {
        if (FakeFlowUI::Menu* menu = FindMenu(m))
        {
            // The separate flag keeps a cleared title distinct from one set to id 0.
            menu->title = 0;
            menu->hasTitle = false;
        }
    };
    l.setMenuVisibleEntries = [](const char* m, uint32_t n) {
        if (FakeFlowUI::Menu* menu = FindMenu(m))
            menu->visibleEntries = n;
    };
    l.findMenuItem = [](const char* m, const char16_t* text) {
        FakeFlowUI::Menu* menu = FindMenu(m);
        if (menu == nullptr)
            return int32_t(-1);
        // Exact match on the whole text; of duplicates, the first index is returned.
        auto it = std::find(menu->items.begin(), menu->items.end(), std::u16string(text));
        return it != menu->items.end() ? int32_t(it - menu->items.begin()) : int32_t(-1);
    };
    l.addMenuItem = [](const char* m, const char16_t* text) {
        FakeFlowUI::Menu* menu = FindMenu(m);
        if (menu == nullptr)
            return int32_t(-1);
        // Duplicates are not refused, so a caller wanting unique items must call findMenuItem
        // first.
        menu->items.push_back(text);
        return int32_t(menu->items.size() - 1);
    };
    l.clearMenuItems = [](const char* m) {
        if (FakeFlowUI::Menu* menu = FindMenu(m))
            menu->items.clear();
    };
    l.isMenuComplete = [](const char* m) {
        FakeFlowUI::Menu* menu = FindMenu(m);
        return menu != nullptr && menu->complete;
    };
    l.setMenuComplete = [](const char* m, bool on) {
        if (FakeFlowUI::Menu* menu = FindMenu(m))
            menu->complete = on;
    };
    l.selectMenuItem = [](const char* m, int32_t index) {
        // Stored without a range check, and apart from the highlighted index that the previous and
        // next links move.
        if (FakeFlowUI::Menu* menu = FindMenu(m))
            menu->selected = index;
    };
    l.resetMenuSelection = [](const char* m) {
        if (FakeFlowUI::Menu* menu = FindMenu(m))
            ++menu->selectionResets;
    };
    l.setMenuFocused = [](const char* m, bool on) {
        if (FakeFlowUI::Menu* menu = FindMenu(m))
            menu->focused = on;
    };
    l.selectPreviousMenuItem = [](const char* m) {
        FakeFlowUI::Menu* menu = FindMenu(m);
        const int32_t n = menu != nullptr ? int32_t(menu->items.size()) : 0;
        // Adding n before the remainder keeps the index from going negative: with 3 items at 0, (0
        // + 3 - 1) % 3 wraps to 2. The n > 0 test covers both a missing menu and an empty one,
        // where the remainder would divide by zero.
        if (n > 0)
            menu->highlighted = (menu->highlighted + n - 1) % n;
    };
    l.selectNextMenuItem = [](const char* m) {
        FakeFlowUI::Menu* menu = FindMenu(m);
        const int32_t n = menu != nullptr ? int32_t(menu->items.size()) : 0;
        // Wraps from the last item to the first. Blocked items are not skipped;
        // isHighlightedMenuItemBlocked reports them.
        if (n > 0)
            menu->highlighted = (menu->highlighted + 1) % n;
    };
    l.isHighlightedMenuItemBlocked = [](const char* m) {
        FakeFlowUI::Menu* menu = FindMenu(m);
        return menu != nullptr &&
               std::find(menu->blocked.begin(), menu->blocked.end(), menu->highlighted) != menu->blocked.end();
    };
    l.getLanguageText = [](uint32_t id, char16_t* out, uint32_t capacity) {
        auto it = U().languageTexts.find(id);
        if (it == U().languageTexts.end() || capacity == 0)
            return false;
        // Keeps one place for the terminator: 10 characters into a capacity of 8 copy 7 and still
        // return true. Zero capacity is refused above, as capacity - 1 would wrap round.
        const size_t n = std::min<size_t>(it->second.size(), capacity - 1);
        std::copy(it->second.begin(), it->second.begin() + n, out);
        out[n] = u'\0';
        return true;
    };

    l.setBindRequest = [](uint32_t slot, bool active, bool any) {
        U().bindRequest = {slot, active, any};
        ++U().bindRequestWrites;
    };
    // Only player 0 can be active.
    l.isLocalPlayerActive = [](uint32_t player) { return player == 0 && U().localPlayerActive; };
    l.setWorldName = [](const char* name) { U().worldName = name; };
    l.getAcceptSoundId = [] { return U().acceptSoundId; };
    l.getBackSoundId = [] { return U().backSoundId; };
    l.requestUISound = [](uint32_t id, uint32_t tag, const char* requester, float volume) {
        U().sounds.push_back({id, tag, requester, volume});
    };

    l.getHandlingWizardPage = [] { return U().wizardPage; };
    l.setHandlingWizardPage = [](int32_t page) {
        U().wizardPage = page;
        // Keeps each page in order, as wizardPage holds only the last.
        U().wizardPagesSet.push_back(page);
    };
    l.getHandlingWizardTransition = [](int32_t page) -> const char* {
        // Indexed by page, 0 to 11; other pages give null. Static, so the returned pointers
        // outlive the call.
        static const char* const kExits[] = {"TO_PROFILE", "TO_REGIS", "TO_CAMERAS", "TO_ENGINE",
                                             "TO_DIMEN",   "TO_STEER", "TO_BRAKES",  "TO_DRIFT",
                                             "TO_TYRES",   "TO_AERO",  "TO_ABIL",    "EXIT"};
        return page >= 0 && page <= 11 ? kExits[page] : nullptr;
    };
    l.takeHandlingWizardExit = [] {
        const bool was = U().wizardExitPending;
        // Reading clears it, so one pending exit is reported once.
        U().wizardExitPending = false;
        return was;
    };

    l.getPhotoType = [] { return U().photoType; };
    l.setPhotoModeState = [](uint32_t s) { U().photoModeState = s; };
    l.clearPhotoFlag = [] { ++U().photoFlagClears; };
    l.resetPhotoPostFx = [] { ++U().postFxResets; };
    l.getPhotoRequestState = [] { return U().photoRequestState; };
    l.takePhoto = [] { ++U().photosTaken; };
    l.enableControlGroup = [](uint32_t g, uint32_t reason) {
        if (g < 4)
            U().groupMasks[g] &= ~(1u << (reason & 31));
    };
    l.disableControlGroup = [](uint32_t g, uint32_t reason) {
        // One bit per reason, set while that reason disables the group: reasons 2 and 5 make 0x24,
        // and enabling for 2 leaves 0x20. The & 31 keeps the shift in range, so reason 33 shares a
        // bit with 1.
        if (g < 4)
            U().groupMasks[g] |= 1u << (reason & 31);
    };
    l.isLocalCompetitorEliminated = [] { return U().eliminated; };
    l.getLocalCompetitorCarPosition = [](float* xyz) {
        std::memcpy(xyz, U().competitorCar, sizeof(float) * 3);
        return U().hasCompetitorCar;
    };
    l.getLocalRaceCarPosition = [](float* xyz) {
        std::memcpy(xyz, U().raceCar, sizeof(float) * 3);
        return U().hasRaceCar;
    };
    l.getSelectedVehicleId = [] { return U().vehicleId; };
    l.getSelectedColourId = [] { return U().colourId; };

    l.setRivalryPlayback = [](bool on) { U().rivalryPlayback = on; };
    l.setPausedGroup6Permit = [](bool on) { U().group6Permit = on; };
    l.isMusicSuppressed = [] { return U().musicSuppressed; };
    l.requestSong = [](uint32_t track) { U().song = {1, track}; };
    l.playMusic = [](uint32_t list) { U().musicPlayed.push_back(list); };
    l.pauseVantix = [] { U().vantixPaused = true; };
    l.resumeVantix = [] {
        U().vantixPaused = false;
        ++U().vantixResumes;
    };
    l.getPageChangeWord = [] { return U().pageChangeWord; };

    l.loadFeedbackGroup = [](uint32_t g) {
        FakeFlowUI::FeedbackGroup& group = U().feedbackGroups[g];
        // Only a group in state 0 starts loading; later loads just add a reference. State 3 counts
        // as loaded, and a group left in 1 stays there until the test moves it on.
        if (group.state == 0)
            group.state = U().groupsLoadAtOnce ? 3 : 1;
        ++group.references;
    };
    l.releaseFeedbackGroup = [](uint32_t g) {
        auto it = U().feedbackGroups.find(g);
        // The count stops at zero and the state is kept, so a group still reports loaded after its
        // last release.
        if (it != U().feedbackGroups.end() && it->second.references > 0)
            --it->second.references;
    };
    l.isFeedbackGroupLoaded = [](uint32_t g) {
        auto it = U().feedbackGroups.find(g);
        return it != U().feedbackGroups.end() && it->second.state == 3;
    };
    l.hasMessageQueue = [](const char* q) { return U().queues.count(q) != 0; };
    l.pushQueueMessage = [](const char* q, uint32_t definition, const char* sender, uint32_t& handle) {
        auto it = U().queues.find(q);
        if (it == U().queues.end())
            return false;
        // One counter serves all queues, so a handle is never shared between two. An unknown queue
        // uses no number and leaves the caller's handle unchanged.
        handle = U().nextMessage++;
        it->second.push_back(handle);
        Record("pushQueueMessage(" + std::string(q) + "," + S(definition) + "," + sender + ")");
        return true;
    };
    l.queueContainsMessage = [](const char* q, uint32_t handle) {
        auto it = U().queues.find(q);
        return it != U().queues.end() && std::find(it->second.begin(), it->second.end(), handle) != it->second.end();
    };
    l.startSequence = [](uint32_t definition) {
        U().sequencesStarted.push_back(definition);
        // A new start replaces the running sequence, whose handle then reports as not running.
        U().runningSequence = U().nextSequence++;
        return U().runningSequence;
    };
    // The sign test matters because -1 marks "stopped": without it, a caller holding -1 would
    // match.
    l.isSequenceRunning = [](int32_t handle) { return handle >= 0 && handle == U().runningSequence; };
    l.stopSequence = [] {
        U().runningSequence = -1;
        Record("stopSequence()");
    };
    l.playMovie = [](uint32_t movie, uint64_t sound) {
        U().requestedMovie = movie;
        U().movieSoundId = sound;
        U().moviesPlayed.push_back(movie);
    };
    l.isMovieRequested = [] { return U().requestedMovie != 0; };
    // Only counted: the requested movie stays, so isMovieRequested keeps answering true until the
    // test clears it.
    l.stopMovie = [] { ++U().movieStops; };

    l.hasContext = [](const char* c) {
        const auto& open = U().game.openContexts;
        const auto& suspended = U().suspendedContexts;
        // A suspended context still exists, so both lists are searched.
        return std::find(open.begin(), open.end(), std::string(c)) != open.end() ||
               std::find(suspended.begin(), suspended.end(), std::string(c)) != suspended.end();
    };
    l.hasContextExit = [](const char* c) {
        auto it = U().contextExits.find(c);
        return it != U().contextExits.end() && it->second != 0;
    };
    l.takeContextExit = [](const char* c) {
        auto it = U().contextExits.find(c);
        if (it == U().contextExits.end())
            return uint64_t(0);
        const uint64_t exit = it->second;
        // The entry stays with 0, which means "no exit": a second take returns 0 and
        // hasContextExit turns false.
        it->second = 0;
        return exit;
    };
    // Suspend, close and reset are only recorded; the test itself changes the context lists that
    // hasContext reads.
    l.suspendContext = [](const char* c) { Record("suspendContext(" + std::string(c) + ")"); };
    l.closeContext = [](const char* c) { Record("closeContext(" + std::string(c) + ")"); };
    l.resetContext = [](const char* c) { Record("resetContext(" + std::string(c) + ")"); };
    l.getPageDisplayState = [] { return U().displayState; };
    l.setSessionVariableBool = [](const char* name, bool value) { U().session[name] = value; };
    l.deleteSessionVariable = [](const char* name) { U().session.erase(name); };
    l.clearSession = [] { U().session.clear(); };
    l.requestReconnect = [] { ++U().reconnects; };
    l.getManifestRefreshState = [] { return U().manifestState; };
    l.setManifestRefreshState = [](uint32_t s) { U().manifestState = s; };
}
} // namespace

FakeFlowUI::FakeFlowUI(FakeFlowGame& owner) : game(owner)
{
    g_ui = this;
    // Must be copied before InstallLinks, which overwrites the same table in place.
    m_saved = GetFlowUILinks();
    InstallLinks(GetFlowUILinks());
}

FakeFlowUI::~FakeFlowUI()
{
    // Restored before the pointer is cleared, so the table does not keep links that would reach a
    // null object.
    GetFlowUILinks() = m_saved;
    g_ui = nullptr;
}

FakeFlowUI::Instance* FakeFlowUI::Find(uint32_t handle)
{
    // Handles run from 1 to the vector's size: with 3 instances, 0 and 4 give null, as does a
    // released one. Do not keep the pointer across runLayout, whose push may move the instances.
    return handle >= 1 && handle <= instances.size() && !instances[handle - 1].released ? &instances[handle - 1]
                                                                                          : nullptr;
}

std::vector<uint32_t> FakeFlowUI::Live(uint32_t layoutId) const
{
    std::vector<uint32_t> out;
    // Walks in creation order, so handles come out ascending, which findLayoutInstance relies on
    // to pick the oldest.
    for (size_t i = 0; i < instances.size(); ++i)
        if (!instances[i].released && instances[i].layoutId == layoutId)
            out.push_back(uint32_t(i + 1));
    return out;
}

std::vector<uint32_t> FakeFlowUI::LiveHandles() const
{
    std::vector<uint32_t> out;
    for (size_t i = 0; i < instances.size(); ++i)
        if (!instances[i].released)
            out.push_back(uint32_t(i + 1));
    return out;
}
