/*
 * Fills a table of captureless lambdas through which the game flow reads and drives the game-logic
 * module and its UI managers block. They share one file-level module pointer, set by the installer
 * before it fills the table, and a null module leaves the table empty. Links into the managers
 * block look it up again on each call and give a neutral answer (false, 0 or -1) or do nothing
 * while it is absent. Links into the module itself, or into its page runner, dereference the
 * pointer directly, so the table may be called only while the installed module is alive.
 */
#include "app/application/flow_ui_links.h"
#include "gamelogic/game_logic_module_ui.h"

#include "app/modules/module_directory.h"
#include "audio/audio_module.h"
#include "audio/module/voice_sets.h"
#include "core/text/fixed_wide_string.h"
#include "gamelogic/game_logic_module.h"
#include "camera/camera_entity_module.h"
#include "gamelogic/module_interfaces.h"
#include "gamelogic/pursuit/player_status_manager.h"
#include "player/peripherals/peripherals_module.h"
#include "player/player_module.h"
#include "player/players/language_manager.h"
#include "ui/managers/ui_layout_manager.h"
#include "ui/managers/ui_managers.h"
#include "ui/pages/page_runner_host.h"
#include "ui/managers/ui_menu_manager.h"
#include "ui/managers/ui_message_manager.h"

namespace
{
// The lambdas capture nothing, so this is their one way to the module. Installing for another
// module therefore also redirects copies of the table made earlier. The pointer is not owned here.
GameLogicModule* g_uiModule = nullptr;

// Precondition: a module is installed. The installer fills in the links only after its null test,
// so a call made through the table meets this as long as the module lives.
GameLogicModule& Logic()
{
    return *g_uiModule;
}

// Null when no module is installed, and also when the module holds no managers block. The member
// is read anew on each call, so a block that is set or dropped after installing is noticed.
UIManagers* Block()
{
    return g_uiModule != nullptr ? g_uiModule->uiManagers : nullptr;
}

// The flow's layout handles are the layout manager's slots counted from 1 (0 is none).
LayoutInstance* LayoutOfHandle(uint32_t handle)
{
    // Zero has to be ruled out before the subtraction: the handle is unsigned, so 0 - 1 would wrap
    // to 0xFFFFFFFF. Handle 3, for instance, reads slot 2.
    UIManagers* b = Block();
    return b != nullptr && handle != 0 ? b->layouts.GetLayoutAt(handle - 1) : nullptr;
}

PageRunner& Pages()
{
    // Precondition: the module is installed and its pageRunner is set. Unlike Block(), this has no
    // "absent" answer to give.
    return g_uiModule->pageRunner->runner;
}

UIMenu* Menu(const char* name)
{
    // Gives null for a null name, an absent block or an unknown menu. The menu links below use it
    // as their guard: once it has returned a menu, Block() cannot be null on the following line
    // and the name can be passed on.
    UIManagers* b = Block();
    return b != nullptr && name != nullptr ? b->menus.FindMenu(name) : nullptr;
}

bool CarPosition(int32_t car, float* xyz)
{
    // The sign is tested first, so a negative index is never put to the car interface. On false
    // the output keeps its old values; on true exactly three floats are written and the vector's
    // fourth component is dropped.
    if (car < 0 || !RaceCarInterface::IsVehicleActive(car))
        return false;
    const KoMathVPU::Vector4 p = RaceCarInterface::GetPosition(car);
    xyz[0] = p.x;
    xyz[1] = p.y;
    xyz[2] = p.z;
    return true;
}
} // namespace

void InstallFlowUILinks(FlowUILinks& links, GameLogicModule* module)
{
    // Stored ahead of the null test, so that installing null also makes the pointer null and
    // Block() answers null from then on.
    g_uiModule = module;
    // Clears the whole table first: entries this function does not fill are then empty, and none
    // survives from an earlier installation. With a null module this is all that happens, which
    // amounts to uninstalling.
    links = FlowUILinks{};
    if (module == nullptr)
        return;

    links.getHandlingWizardPage = [] { return Logic().handlingWizard.selectedControl; };
    links.setHandlingWizardPage = [](int32_t page) { Logic().handlingWizard.SetNavigationControl(page); };
    links.getHandlingWizardTransition = [](int32_t page) { return HandlingWizardState::GetPageTransition(page); };
    links.takeHandlingWizardExit = [] {
        // The request is read before it is cleared, so it is reported once. A second call gives
        // false until exitRequest is set again.
        const bool pending = Logic().handlingWizard.exitRequest != 0;
        Logic().handlingWizard.exitRequest = 0;
        return pending;
    };
    links.enableControlGroup = [](uint32_t group, uint32_t reason) { Logic().controlGroups.Enable(group, reason); };
    links.disableControlGroup = [](uint32_t group, uint32_t reason) { Logic().controlGroups.Disable(group, reason); };
    links.getLoadingScreenMask = [] { return GetUILoadingReasons(Logic().uiManagers); };
    // The peripherals module binds the controller that gives input to the slot while the request
    // is active; it has no confirming-button switch, so any button binds.
    links.setBindRequest = [](uint32_t slot, bool active, bool) {
        if (PeripheralsModule* peripherals = FindModule<PeripheralsModule>(HandleSlot::Peripherals))
        {
            // The slot is written whether the request starts or ends: a call with slot 1 and
            // active false leaves player index 1 stored and the device flag off.
            peripherals->gameLogic.assignPlayerIndex = slot;
            peripherals->gameLogic.assignDevice = active;
        }
    };
    links.getPhotoType = [] { return Logic().photoRequests.GetPhotoType(); };

    // --- Menus ---
    links.menuExists = [](const char* m) { return Menu(m) != nullptr; };
    // Looks the menu up before creating it, so a menu that already exists is kept with its items.
    // True means the menu exists after the call, whether it was found or made.
    links.ensureMenu = [](const char* m)
    {
        UIManagers* b = Block();
        return b != nullptr && m != nullptr && (b->menus.FindMenu(m) != nullptr || b->menus.CreateMenu(m) != nullptr);
    };
    links.setMenuTitle = [](const char* m, uint32_t id)
    {
        if (Menu(m) != nullptr)
            Block()->menus.SetTitle(m, id);
    };
    links.clearMenuTitle = [](const char* m)
    {
        if (Menu(m) != nullptr)
            Block()->menus.ClearTitle(m);
    };
    links.setMenuVisibleEntries = [](const char* m, uint32_t n)
    {
        if (Menu(m) != nullptr)
            Block()->menus.SetVisibleWindow(m, n);
    };
    links.findMenuItem = [](const char* m, const char16_t* text)
    {
        // A lambda without a declared return type must deduce the same type from all its returns,
        // hence the explicit int32_t here and below.
        if (Menu(m) == nullptr)
            return int32_t(-1);
        // The manager's own "not found" value is unsigned and is turned into -1, so a caller has a
        // single negative answer for a missing menu and a missing item.
        const uint32_t i = Block()->menus.FindItemByText(m, text);
        return i == UIMenuManager::kNotFound ? int32_t(-1) : int32_t(i);
    };
    // The result is the new item's index, counted from 0, or -1 when the menu does not exist. No
    // menu is created here, so ensureMenu has to come first.
    links.addMenuItem = [](const char* m, const char16_t* text)
    { return Menu(m) != nullptr ? Block()->menus.AddMenuItemWithoutImage(m, text, false, false) : int32_t(-1); };
    links.clearMenuItems = [](const char* m)
    {
        if (Menu(m) != nullptr)
            Block()->menus.ClearMenu(m);
    };
    // The flow keeps the menu's complete flag in the record's first byte.
    links.isMenuComplete = [](const char* m)
    {
        const UIMenu* menu = Menu(m);
        // Any non-zero value in the low byte counts as complete, not just the 1 that
        // setMenuComplete writes.
        return menu != nullptr && (menu->head & 0xFFu) != 0;
    };
    links.setMenuComplete = [](const char* m, bool complete)
    {
        // Replaces the low byte and keeps the other 24 bits of the word: a head of 0x12345601
        // becomes 0x12345600 when complete is false.
        if (UIMenu* menu = Menu(m))
            menu->head = (menu->head & ~0xFFu) | (complete ? 1u : 0u);
    };
    links.selectMenuItem = [](const char* m, int32_t index)
    {
        if (Menu(m) != nullptr)
            Block()->menus.SelectMenuItem(m, index);
    };
    links.resetMenuSelection = [](const char* m)
    {
        if (Menu(m) != nullptr)
            Block()->menus.SelectFirst(m);
    };
    links.setMenuFocused = [](const char* m, bool focused)
    {
        if (Menu(m) != nullptr)
            Block()->menus.SetActive(m, focused);
    };
    links.selectPreviousMenuItem = [](const char* m)
    {
        if (Menu(m) != nullptr)
            Block()->menus.SelectPrevious(m);
    };
    links.selectNextMenuItem = [](const char* m)
    {
        if (Menu(m) != nullptr)
            Block()->menus.SelectNext(m);
    };
    links.isHighlightedMenuItemBlocked = [](const char* m)
    { return Menu(m) != nullptr && Block()->menus.IsFocusedItemDisabled(m); };

    // --- Language texts ---
    links.getLanguageText = [](uint32_t id, char16_t* out, uint32_t capacity)
    {
        // Each pointer is tested before the next is read through it, so a missing block, language
        // manager, string table, entry or text all end as a null text.
        UIManagers* b = Block();
        LanguageManager* strings = b != nullptr && b->language != nullptr ? b->language->GetStrings() : nullptr;
        const LocalisedTextEntry* entry = strings != nullptr ? strings->GetText(id) : nullptr;
        const char16_t* text = entry != nullptr ? entry->text.Get() : nullptr;
        // All refusals come before the copy, so the caller's buffer is unchanged when the answer
        // is false. Capacity counts char16_t units, not bytes.
        if (text == nullptr || out == nullptr || capacity == 0)
            return false;
        WideStringCopyN(out, capacity, text, capacity);
        return true;
    };

    // --- Places ---
    links.getCompetitorCarPosition = [](uint32_t competitor, float* xyz)
    {
        // The manager's look-up keeps to its eight slots (a number past INT32_MAX reads as negative).
        const Competitor* c = g_uiModule->competitors.GetActive(int32_t(competitor));
        // Two steps: the competitor number gives a competitor, whose car field gives the race car.
        // A competitor with a negative car index or an inactive car gives false and leaves xyz
        // alone.
        return c != nullptr && CarPosition(c->car, xyz);
    };
    links.getLocalCompetitorCarPosition = [](float* xyz)
    {
        // The local index is read at the time of the call, so the link follows a change of local
        // competitor.
        const Competitor* c = g_uiModule->competitors.GetActive(g_uiModule->competitors.localIndex);
        return c != nullptr && CarPosition(c->car, xyz);
    };
    links.getCameraPosition = [](float* xyz)
    {
        ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::CameraEntity);
        // The static_cast makes no run-time check and relies on the CameraEntity slot holding that
        // module type. A missing module and a missing camera position both end in the null test
        // below.
        const KoMathVPU::Vector4* p =
            handle != nullptr ? static_cast<const CameraEntityModuleState*>(handle)->GetCameraPosition() : nullptr;
        if (p == nullptr)
            return false;
        xyz[0] = p->x;
        xyz[1] = p->y;
        xyz[2] = p->z;
        return true;
    };

    // --- Players, control groups, the car-select choice ---
    links.isLocalPlayerActive = [](uint32_t player)
    {
        const auto* players = FindModule<VX::Player::PlayerModule>(HandleSlot::Player);
        return players != nullptr && players->IsLocalPlayerActive(int32_t(player));
    };
    links.setWorldName = [](const char* name) { g_uiModule->worldName = name; };
    links.getSelectedVehicleId = [] { return g_uiModule->carSelect.GetSelectedVehicleId(); };
    links.getSelectedColourId = [] { return g_uiModule->carSelect.GetSelectedColourId(); };

    // --- Feedback groups, queues, sequences and movies ---
    links.loadFeedbackGroup = [](uint32_t group)
    {
        if (UIManagers* b = Block())
            b->feedbackGroups.Acquire(group);
    };
    links.releaseFeedbackGroup = [](uint32_t group)
    {
        if (UIManagers* b = Block())
            b->feedbackGroups.Release(group);
    };
    links.isFeedbackGroupLoaded = [](uint32_t group) { return Block() != nullptr && Block()->feedbackGroups.IsGroupLoaded(group); };
    links.hasMessageQueue = [](const char* queue) { return Block() != nullptr && Block()->messages.FindQueue(queue) != nullptr; };
    links.pushQueueMessage = [](const char* queue, uint32_t definition, const char* sender, uint32_t& handle)
    {
        UIMessageQueue* q = Block() != nullptr ? Block()->messages.FindQueue(queue) : nullptr;
        if (q == nullptr)
            return false;
        int32_t h = 0;
        q->PushMessage(h, definition, sender, nullptr, 0, nullptr);
        // Success is judged by asking the queue whether it holds the message, since a definition
        // may not be available. The caller's handle is assigned only after that, so a refused
        // message leaves it as it was.
        if (!q->ContainsMessage(h))
            return false;
        handle = uint32_t(h);
        return true;
    };
    links.queueContainsMessage = [](const char* queue, uint32_t handle)
    {
        const UIMessageQueue* q = Block() != nullptr ? Block()->messages.FindQueue(queue) : nullptr;
        return q != nullptr && q->ContainsMessage(int32_t(handle));
    };
    // The foreground feedback sequence is the sequence manager's slot 0.
    links.startSequence = [](uint32_t definition)
    {
        // The returned value is the handle to give to isSequenceRunning; -1 means there was no
        // block to start it in.
        UIManagers* b = Block();
        return b != nullptr ? b->sequences.slots[0].Start(definition, nullptr, 0, -1, 0, 1, nullptr, nullptr, nullptr)
                            : int32_t(-1);
    };
    links.isSequenceRunning = [](int32_t handle) { return Block() != nullptr && Block()->sequences.slots[0].IsRunning(handle); };
    // Takes no handle, so it stops whatever slot 0 is running, also when that was started by
    // someone else.
    links.stopSequence = []
    {
        if (UIManagers* b = Block())
            b->sequences.slots[0].StopRunner();
    };
    links.playMovie = [](uint32_t movie, uint64_t soundId)
    {
        if (UIManagers* b = Block())
            b->video.Play(GetModuleDirectory().GetInbox(InboxSlot::UI), movie, soundId, 0, 0);
    };
    links.isMovieRequested = [] { return Block() != nullptr && Block()->video.movie != 0; };
    links.stopMovie = []
    {
        if (UIManagers* b = Block())
            b->video.Stop(GetModuleDirectory().GetInbox(InboxSlot::UI));
    };

    // --- Layouts: instances run from code in the layout manager's slots, the HUD group and set ---
    links.runLayout = [](uint32_t layoutId, uint32_t bindingIndex, const char* mode, const char* origin, uint32_t flag,
                         uint32_t priority)
    {
        UIManagers* b = Block();
        // The return type is deduced, so this must be 0u: a plain 0 would be an int and clash with
        // the unsigned result below.
        if (b == nullptr)
            return 0u;
        // The flag is compared with zero before it is narrowed, so a value such as 256 still
        // counts as set; a direct cast to uint8_t would make it 0.
        const uint32_t slot = b->layouts.CreateLayoutFromCode(layoutId, bindingIndex, mode, origin, nullptr, 0.0f, 0.0f,
                                                              uint8_t(flag != 0), priority, 0, 0);
        // A slot number at or beyond kSlots means that no layout was made, and gives handle 0.
        // Slot 0 gives handle 1, which keeps a valid handle apart from "none".
        return slot < UILayoutManager::kSlots ? slot + 1 : 0u;
    };
    // A layout whose bundle answered without it is no instance: the state enters at once.
    links.hasLayoutInstance = [](uint32_t handle)
    { return LayoutOfHandle(handle) != nullptr && !Block()->layouts.IsDefinitionMissingAt(handle - 1); };
    links.isLayoutInstanceReady = [](uint32_t handle)
    {
        const LayoutInstance* layout = LayoutOfHandle(handle);
        return layout != nullptr && layout->IsBuilt();
    };
    // Hidden once it is inactive and its elements' hide animations have run out.
    links.isLayoutInstanceHidden = [](uint32_t handle)
    {
        const LayoutInstance* layout = LayoutOfHandle(handle);
        // A handle without an instance answers false rather than hidden, so code waiting for the
        // hide must not release the layout before it has seen true.
        return layout != nullptr && layout->IsActive() == 0 && layout->AreElementsSettled(Block()->layouts.elementPool);
    };
    links.setLayoutInstanceVisible = [](uint32_t handle, bool visible)
    {
        if (LayoutOfHandle(handle) != nullptr)
            Block()->layouts.SetLayoutVisibleAt(handle - 1, visible ? 1 : 0);
    };
    links.releaseLayoutInstance = [](uint32_t handle)
    {
        if (LayoutOfHandle(handle) != nullptr)
            Block()->layouts.UnloadLayoutAt(handle - 1);
    };
    links.setLayoutDrawOrder = [](uint32_t handle, int32_t order)
    {
        // The sign is tested before the cast, because -1 would otherwise become order 0xFFFFFFFF.
        // A negative order leaves the present one in place.
        if (LayoutOfHandle(handle) != nullptr && order >= 0)
            Block()->layouts.SetLayoutOrder(handle - 1, uint32_t(order));
    };
    links.findLayoutInstance = [](uint32_t layoutId)
    {
        UIManagers* b = Block();
        // The block test sits in the loop condition, so without a block no slot is visited and the
        // result is 0. When several instances share a definition, the lowest slot wins.
        for (uint32_t slot = 0; b != nullptr && slot < UILayoutManager::kSlots; ++slot)
        {
            const LayoutInstance* layout = b->layouts.GetLayoutAt(slot);
            if (layout != nullptr && layout->definitionId == layoutId)
                return slot + 1;
        }
        return 0u;
    };
    links.setLayoutVisible = [](uint32_t layoutId, bool visible)
    {
        UIManagers* b = Block();
        // Does not stop at the first match: every instance of the definition is switched, unlike
        // findLayoutInstance, which names one.
        for (uint32_t slot = 0; b != nullptr && slot < UILayoutManager::kSlots; ++slot)
        {
            const LayoutInstance* layout = b->layouts.GetLayoutAt(slot);
            if (layout != nullptr && layout->definitionId == layoutId)
                b->layouts.SetLayoutVisibleAt(slot, visible ? 1 : 0);
        }
    };
    links.getHudLayoutGroup = [] { return Block() != nullptr ? Block()->layouts.RequestedGroup : 0u; };
    // A new group is loaded with its bundle and behind its loading screen: both change marks.
    links.setHudLayoutGroup = [](uint32_t group)
    {
        if (UIManagers* b = Block())
        {
            // The new group is not compared with the old one, so asking for the current group
            // again raises both marks again.
            b->layouts.RequestedGroup = group;
            b->layouts.LoadGroupBundle = 1;
            b->layouts.ShowLoadingScreenForGroup = 1;
        }
    };
    links.getHudLayoutSet = [] { return Block() != nullptr ? Block()->layouts.RequestedScreen : 0u; };
    // Stores the set alone and leaves the group and its two marks as they are, so a change of set
    // asks for no bundle.
    links.setHudLayoutSet = [](uint32_t set)
    {
        if (UIManagers* b = Block())
            b->layouts.RequestedScreen = set;
    };
    links.getActiveLayoutSet = [] { return Logic().layoutSets.GetActiveLayoutSet(); };
    links.getModeHudLayoutGroup = []
    {
        // Starts at 0 so that the answer is "no group" when the current mode writes none.
        uint32_t group = 0;
        Logic().modes.GetLayoutGroup(group);
        return group;
    };

    // --- Music, the rivalry screens' sound permit, the mixer root's accept and back sounds ---
    links.setRivalryPlayback = [](bool on)
    {
        if (UIManagers* b = Block())
            b->songs.hold = on ? 1 : 0;
    };
    links.setPausedGroup6Permit = [](bool on)
    {
        if (UIManagers* b = Block())
            b->sounds.KeepUISoundGroup = on ? 1 : 0;
    };
    // A rivalry song and a flow's song list are both the song manager's requested track.
    links.requestSong = [](uint32_t track)
    {
        if (UIManagers* b = Block())
            b->songs.PlayMusic(track);
    };
    links.playMusic = [](uint32_t trackList)
    {
        if (UIManagers* b = Block())
            b->songs.PlayMusic(trackList);
    };
    links.getAcceptSoundId = []
    {
        const AudioModule* audio = FindModule<AudioModule>(HandleSlot::Audio);
        // 0 stands for "no sound" here and in getBackSoundId, and is also the answer while there
        // is no audio module.
        return audio != nullptr ? audio->Graph().root.acceptSound : 0u;
    };
    links.getBackSoundId = []
    {
        const AudioModule* audio = FindModule<AudioModule>(HandleSlot::Audio);
        return audio != nullptr ? audio->Graph().root.backSound : 0u;
    };

    // --- Photo mode: the photo request manager and the local player's race car ---
    links.resetPhotoPostFx = [] { Logic().photoRequests.ResetPhotoEffects(); };
    links.getPhotoRequestState = []
    {
        const uint32_t state = Logic().photoRequests.GetState();
        // Only the constructed and idle states are named; any other state counts as a running
        // request and gives 2. Waiting for memory, for example, is 2.
        return state == PhotoRequestManager::kConstructed ? 0u : state == PhotoRequestManager::kIdle ? 1u : 2u;
    };
    links.takePhoto = [] { Logic().photoRequests.RequestPhoto(); };
    // The module's photo-mode word: 1 while the flow's photo mode runs, 2 while the car select's
    // does (the pages' action), 0 otherwise.
    links.setPhotoModeState = [](uint32_t state) { Logic().photoModeWord = state; };
    links.isLocalCompetitorEliminated = []
    {
        const PlayerStatusManager* status = Logic().modes.playerStatusManager;
        // Without a status manager the local competitor counts as not eliminated.
        return status != nullptr && status->IsEliminated(Logic().competitors.localIndex);
    };
    // Takes the same steps as getLocalCompetitorCarPosition, so a change to how the local car is
    // found belongs in both.
    links.getLocalRaceCarPosition = [](float* xyz)
    {
        const Competitor* c = g_uiModule->competitors.GetActive(g_uiModule->competitors.localIndex);
        return c != nullptr && CarPosition(c->car, xyz);
    };

    // --- The page runner the save-game block holds ---
    links.hasContext = [](const char* c) { return c != nullptr && Pages().IsContextActive(c); };
    links.hasContextExit = [](const char* c) { return c != nullptr && Pages().HasContextExitPoint(c); };
    // Taking an exit also clears it, so a caller that needs the value again must keep it;
    // hasContextExit looks without taking. The uint64_t cast matches the type of the exit value.
    links.takeContextExit = [](const char* c) { return c != nullptr ? Pages().TakeContextExitPoint(c) : uint64_t(0); };
    links.suspendContext = [](const char* c) { Pages().SuspendContext(c); };
    links.closeContext = [](const char* c) { Pages().CloseContext(c); };
    // Null is ignored here, and the name need not be that of an open context, so this can be
    // called as plain tidying up.
    links.resetContext = [](const char* c)
    {
        if (c != nullptr)
            Pages().CloseContextIfActive(c);
    };
    links.getPageDisplayState = [] { return Pages().GetPageDisplayState(); };
    links.setSessionVariableBool = [](const char* name, bool value) { Pages().WriteSessionBool(name, value, ""); };
    links.deleteSessionVariable = [](const char* name) { Pages().DeleteSessionVariable(name, ""); };
    links.clearSession = [] { Pages().ResetSession(); };
    links.requestReconnect = [] { Pages().reconnectRequested = 1; };
    links.getManifestRefreshState = [] { return Pages().serverManifestState; };
    links.setManifestRefreshState = [](uint32_t state)
    {
        // A value above the last known state is dropped and the old state stays, so the runner
        // never receives a state number it does not define.
        if (state <= PageRunner::kManifestFetchAgain)
            Pages().serverManifestState = state;
    };
    links.pauseVantix = [] { Pages().PauseRivalry(); };
    links.resumeVantix = [] { Pages().ResumeRivalry(); };
    // Reduces the display state to a yes or no: settled gives 0, and any other state, such as a
    // page still to load, gives 1.
    links.getPageChangeWord = [] { return Pages().GetPageDisplayState() == PageRunner::kDisplaySettled ? 0u : 1u; };

    // --- UI sounds ---
    links.requestUISound = [](uint32_t soundId, uint32_t typeTag, const char* requester, float volume)
    {
        if (UIManagers* b = Block())
        {
            // The tag is the id's high word; the sound plays in the UI Sounds group.
            int32_t handle = 0;
            // The tag is widened before the shift, since shifting a 32-bit value by 32 is
            // undefined. Tag 0x01000000 with sound 4097 (0x1001) gives 0x0100000000001001. The
            // local handle is discarded, so the flow cannot refer to the sound afterwards.
            b->sounds.RequestSound(handle, requester, uint64_t(typeTag) << 32 | soundId, 0, 0, 0,
                                   KoMathVPU::Vector4{}, volume, -1, 1);
        }
    };
}

