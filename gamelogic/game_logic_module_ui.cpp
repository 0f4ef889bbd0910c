/*
 * Builds the game's UI block inside bytes the caller supplies and offers the rest of the game
 * plain functions to drive it. ConstructUIBlock places a UIBlock there, wires its helper services
 * into its UIManagers and hands out the address of that member, which callers pass back as their
 * handle. PrepareUIBlock then secures memory and starts the managers, UpdateUIBlock steps them,
 * and shutdown, release and the destroy callback follow. Prepare and update each get a fresh
 * UIEnvironment gathered from the other modules and the stored video words. The remaining
 * functions forward loading screen, sound, rumble, text and message requests to the managers and
 * mostly tolerate a null handle.
 */
#include "gamelogic/game_logic_module_ui.h"

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>

#include "app/memory/allocator_table.h"
#include "app/modules/module_directory.h"
#include "camera/camera_entity_module.h"
#include "core/memory/member_offset.h"
#include "core/text/crc.h"
#include "core/text/fixed_wide_string.h"
#include "core/memory/memory_heap.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/modes/game_logic_ids.h"
#include "gamelogic/ui_feedback_effects.h"
#include "graphics/graphics_module.h"
#include "player/players/language_manager.h"
#include "player/system_module.h"
#include "ui/managers/ui_managers.h"
#include "ui/managers/ui_record_reader.h"

namespace
{
// The block's language bundle over the players' language manager. The configuration's language
// table lists its languages (address, count at 32): each entry's code at 40 is also the base name
// of its bundle, the name of its text resource is at 44, its id at 64. A world without a UI
// configuration (no table) names no language: the load then ends at once without texts.
class UIBlockLanguage final : public IUILanguageLifecycle
{
public:
    // Upper bound of both arrays below. Entries without a code do not count towards it, and
    // reading stops once 16 descriptors are filled, so later languages in the table are ignored.
    static constexpr uint32_t kMaxLanguages = 16;
    explicit UIBlockLanguage(const UIBlockOwner& owner) : m_owner(owner) {}
    // The manager is constructed here with the owner's bindings and unit setting, not in the
    // constructor, so Initialise has to come before Load and Update.
    void Initialise(void*) override { strings.Construct(LanguageManagerOwner{m_owner.bindings, m_owner.metricUnits}); }
    bool Load(DovResource::THandle table, MemoryHeap* arena) override
    {
        // The arena is in place before StartLoading runs, so the strings have their heap from the
        // first step of the load.
        strings.stringHeap = arena;
        ReadDescriptors(table);
        const SystemModule* system = FindModule<SystemModule>(HandleSlot::System);
        // Without a system module the load falls back on English.
        strings.StartLoading(&m_list, system != nullptr ? system->GetLanguage() : LanguageManager::kEnglish);
        // One step is taken straight away, so a load that can finish at once is reported by this
        // same call; otherwise the answer is false and Update carries the load on.
        if (strings.state != LanguageManager::kLoaded)
            strings.Update(&m_list);
        return strings.state == LanguageManager::kLoaded;
    }
    void Update(DovResource::THandle table) override
    {
        // The descriptors are read again at each step, so the list follows the table handle passed
        // in now rather than the one Load saw.
        ReadDescriptors(table);
        strings.Update(&m_list);
    }
    bool Shutdown() override { return true; }
    void Release() override {}
    LanguageManager* GetStrings() override { return &strings; }

    LanguageManager strings;

private:
    // The table's entries as descriptors; an entry without a code is left out.
    void ReadDescriptors(DovResource::THandle table)
    {
        // A table without data is expected to give an empty list, which leaves n at 0 and m_list
        // without pointers.
        const UIRecord::List entries = UIRecord::ListAt(table.GetData(), 32);
        uint32_t n = 0;
        for (uint32_t i = 0; i < entries.count && n < kMaxLanguages; ++i)
        {
            const uint8_t* entry = UIRecord::PointerAt(entries, i);
            const char* code = UIRecord::Text(entry, 40);
            // Skipped entries leave no gap, because n moves on separately from i: with three
            // entries and no code in the second, entries 0 and 2 become descriptors 0 and 1.
            if (code == nullptr)
                continue;
            const char* texts = UIRecord::Text(entry, 44);
            // An entry that names no text resource uses its code as the resource name too.
            m_descriptors[n] = LanguageDescriptor{UIRecord::U32(entry, 64), code, texts != nullptr ? texts : code};
            // The pointers lead into this object's own array, so the object has to stay at its
            // address while m_list is in use; a copy would still point at the original.
            m_pointers[n] = &m_descriptors[n];
            ++n;
        }
        // An empty list carries a null pointer together with its zero count.
        m_list = LanguageDescriptorList{n != 0 ? m_pointers : nullptr, n};
    }

    // The owner record is held by value, so the caller's record may go away after construction,
    // but what its pointers lead to has to outlast the block.
    UIBlockOwner m_owner;
    LanguageDescriptor m_descriptors[kMaxLanguages] = {};
    const LanguageDescriptor* m_pointers[kMaxLanguages] = {};
    LanguageDescriptorList m_list;
};

// The music's services in the module. The blip detector's condition has no source in the race
// cars yet: it stays off.
class UIBlockSongServices final : public UISongServices
{
public:
    explicit UIBlockSongServices(const UIBlockOwner& owner) : m_owner(owner) {}
    bool IsBlipConditionOn() override { return false; }
    void SetSetting(uint32_t slot, int32_t value) override
    {
        // The callback is optional: without it the setting is dropped silently.
        if (m_owner.setProfileSetting != nullptr)
            m_owner.setProfileSetting(m_owner.gameLogic, slot, value);
    }
    void ReportPlayedSong(const uint8_t* song, float seconds) override
    {
        // Optional like the settings callback; without it the report goes nowhere.
        if (m_owner.reportPlayedSong != nullptr)
            m_owner.reportPlayedSong(m_owner.gameLogic, song, seconds);
    }

private:
    UIBlockOwner m_owner;
};

// The road map's prepared meshes go to the memory map's UI immediate heap, looked up at each call
// (the table is built after the module); nothing is kept without it.
class UIBlockMeshStorage final : public IAllocator
{
public:
    static constexpr uint32_t kImmediateHeap = 51;
    void* Allocate(uint32_t size, const char* tag, uint32_t flags, uint32_t alignment,
                   uint32_t alignmentOffset) override
    {
        // The heap may be absent, so callers have to cope with a null result just as with a failed
        // allocation.
        IAllocator* heap = Heap();
        return heap != nullptr ? heap->Allocate(size, tag, flags, alignment, alignmentOffset) : nullptr;
    }
    void* Allocate(uint32_t size, const char* tag, uint32_t flags) override
    {
        IAllocator* heap = Heap();
        return heap != nullptr ? heap->Allocate(size, tag, flags) : nullptr;
    }
    void Free(void* pointer, uint32_t size) override
    {
        // A pointer is given to the heap found now, so the table has to hold the same heap as when
        // the memory was allocated.
        if (IAllocator* heap = Heap())
            heap->Free(pointer, size);
    }

private:
    static IAllocator* Heap() { return GetAllocatorTable().GetCoreAllocator(kImmediateHeap); }
};

// The competitors the feedback messages' gamer tags name: the module's. A name is copied into the
// slot's own string when it is asked for.
class UIBlockCompetitors
{
public:
    // The block's game logic is the module itself.
    explicit UIBlockCompetitors(void* gameLogic) : m_module(static_cast<const GameLogicModule*>(gameLogic))
    {
        // The callbacks get back to this object through the stored address, so it must not be
        // moved or copied once links has been handed out. The lambdas capture nothing and so fit
        // plain function pointers.
        links.context = this;
        links.isActive = [](const void* c, int32_t i) { return Record(c, i) != nullptr; };
        links.isCop = [](const void* c, int32_t i) {
            // Record is asked first: it is null for an inactive slot and also for a missing
            // module, so m_module is not followed in either case.
            const UIBlockCompetitors* self = static_cast<const UIBlockCompetitors*>(c);
            return Record(c, i) != nullptr && self->m_module->competitors.IsCop(i);
        };
        links.getName = [](const void* c, int32_t i) -> const FixedWideString* {
            const Competitor* record = Record(c, i);
            if (record == nullptr)
                return nullptr;
            // The context arrives as const, yet the slot's string has to be written, hence the
            // cast. The returned pointer leads to that slot's string, and the next request for the
            // same slot overwrites it.
            UIBlockCompetitors* self = const_cast<UIBlockCompetitors*>(static_cast<const UIBlockCompetitors*>(c));
            self->m_names[i].Assign(record->name);
            return &self->m_names[i];
        };
    }

    UIMessageCompetitors links;

private:
    static const Competitor* Record(const void* c, int32_t i)
    {
        // The one place that checks for a missing module; the callbacks rely on its null answer.
        const GameLogicModuleData* module = static_cast<const UIBlockCompetitors*>(c)->m_module;
        return module != nullptr ? module->competitors.GetActive(i) : nullptr;
    }

    const GameLogicModuleData* m_module;
    FixedWideStringN<Competitor::kNameCapacity> m_names[CompetitorsManager::kCompetitors];
};

// The record built in the module's bytes: the block first, then its language and memory.
struct UIBlock
{
    // The memory map's allocators the block takes: the component arena (the element store) and
    // the layout arena whole, and the element property heap for the bindings, from which the
    // layouts' element block is taken first.
    static constexpr uint32_t kElementStoreArena = 43;
    static constexpr uint32_t kLayoutHeapArena = 45;
    static constexpr uint32_t kBindingHeap = 46;
    static constexpr uint32_t kLayoutElementBytes = 256 * 1024;
    // Without those allocators (a test's memory map): the block's own memory.
    static constexpr uint32_t kOwnElementStoreBytes = 389120;
    static constexpr uint32_t kOwnLayoutHeapBytes = 122880;
    static constexpr uint32_t kOwnBindingHeapBytes = 1024 * 1024;

    explicit UIBlock(const UIBlockOwner& owner)
        : language(owner), songServices(owner), competitors(owner.gameLogic), effects(owner.gameLogic)
    {
    }
    // Fills arenas once; a second call after a success changes nothing.
    bool TakeArenas();

    UIManagers managers;
    UIBlockLanguage language;
    UIBlockSongServices songServices;
    UIBlockCompetitors competitors;
    GameLogicFeedbackEffects effects;
    UIBlockMeshStorage meshStorage;
    UIManagerArenas arenas;
    // Set at the very end of a successful TakeArenas. It matters because taking the linear arenas
    // whole leaves nothing for a second attempt to take.
    uint8_t arenasTaken = 0;
    // Stays empty when the memory map supplies the arenas; otherwise it holds one allocation that
    // is split into the four areas.
    std::unique_ptr<uint8_t[]> ownMemory;
    // Works inside the last part of ownMemory, so it is unusable once that memory is freed.
    MemoryHeap ownHeap;
};

// Gets from the handle callers hold back to the whole record. It is valid just for a pointer that
// ConstructUIBlock returned; a UIManagers living elsewhere would give a wrong address.
UIBlock* BlockOf(UIManagers* managers)
{
    // The block is the record's first member, at its address.
    return reinterpret_cast<UIBlock*>(reinterpret_cast<uint8_t*>(managers) - MemberOffset(&UIBlock::managers));
}

// Only the block's own memory goes back here: its members' request entries belong to the
// resource module's arena, which may already be gone when the module is destroyed after it
// (Release hands the block's loads back while the modules still run).
void DestroyUIBlock(void* bytes)
{
    // The bytes have to be the address the block was constructed at. The UIBlock destructor is not
    // run; resetting the pointer leaves it null, so nothing is freed twice.
    UIBlock* block = std::launder(static_cast<UIBlock*>(bytes));
    block->ownMemory.reset();
}

// The whole free part of a linear arena, 16-aligned; an empty block without the arena.
UIManagerArenas::Block TakeWhole(LinearArena* arena)
{
    if (arena == nullptr || !arena->IsValid())
        return {};
    // The arena's own alignment is put back before returning, so its later users see no change.
    const uint32_t alignment = arena->GetAlignment();
    arena->SetAlignment(16);
    // The cursor is aligned before the free size is read, so the padding is not counted as
    // available.
    arena->AlignCursor();
    // Rounds down to a multiple of 16: 1003 free bytes give 992. Fewer than 16 give 0, and the
    // result is then an empty block.
    const uint32_t size = arena->GetFreeSize() & ~15u;
    void* base = size != 0 ? arena->Allocate(size) : nullptr;
    arena->SetAlignment(alignment);
    return base != nullptr ? UIManagerArenas::Block{base, size} : UIManagerArenas::Block{};
}

bool UIBlock::TakeArenas()
{
    if (arenasTaken != 0)
        return true;
    AllocatorTable& table = GetAllocatorTable();
    LinearArena* store = table.GetLinearArena(kElementStoreArena);
    LinearArena* layouts = table.GetLinearArena(kLayoutHeapArena);
    MemoryHeap* heap = table.GetHeap(kBindingHeap);
    // The element block is taken before the heap is handed over for bindings, so later bindings
    // cannot use up or split the space it needs.
    void* elementsBlock = heap != nullptr ? heap->Allocate(kLayoutElementBytes, 16) : nullptr;
    if (store != nullptr && layouts != nullptr && elementsBlock != nullptr)
    {
        arenas.elementStore = TakeWhole(store);
        arenas.layoutHeap = TakeWhole(layouts);
        arenas.layoutElements = {elementsBlock, kLayoutElementBytes};
        arenas.bindingHeap = heap;
    }
    // One missing area is enough to switch all of them to the block's own memory, so the two
    // sources are not mixed.
    if (arenas.elementStore.base == nullptr || arenas.layoutHeap.base == nullptr ||
        arenas.layoutElements.base == nullptr)
    {
        // The sum is 389120 + 122880 + 262144 + 1048576 + 16 = 1822736 bytes. The last 16 cover
        // the at most 15 bytes lost when the start is aligned.
        constexpr uint32_t total =
            kOwnElementStoreBytes + kOwnLayoutHeapBytes + kLayoutElementBytes + kOwnBindingHeapBytes + 16;
        ownMemory.reset(new (std::nothrow) uint8_t[total]);
        if (ownMemory == nullptr)
            return false;
        // Rounds the start up to 16: an address ending in hex 8 moves on by 8. The first three
        // sizes are multiples of 16, so the parts behind them, at offsets 389120, 512000 and
        // 774144, stay aligned as well.
        uint8_t* at =
            reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(ownMemory.get()) + 15) & ~uintptr_t(15));
        arenas.elementStore = {at, kOwnElementStoreBytes};
        at += kOwnElementStoreBytes;
        arenas.layoutHeap = {at, kOwnLayoutHeapBytes};
        at += kOwnLayoutHeapBytes;
        arenas.layoutElements = {at, kLayoutElementBytes};
        at += kLayoutElementBytes;
        if (!ownHeap.Init(at, kOwnBindingHeapBytes))
            return false;
        arenas.bindingHeap = &ownHeap;
    }
    arenasTaken = 1;
    return true;
}

// Shared by every block in the process. SetUIVideoWords replaces it and MakeEnvironment copies it,
// so new words take effect at the next prepare or update.
UIVideoWords g_videoWords;

// Takes a snapshot for a single prepare or update. A module that is not there leaves its fields at
// the values UIEnvironment starts with.
UIEnvironment MakeEnvironment(uint32_t gameLogicState)
{
    UIEnvironment env;
    env.videoState = g_videoWords.state;
    env.videoFinished = g_videoWords.finished;
    env.videoRequester = g_videoWords.requester;
    ModuleDirectory& d = GetModuleDirectory();
    if (const SystemModule* system = FindModule<SystemModule>(HandleSlot::System))
    {
        env.gameClock = system->GetGameClock();
        env.simulationClock = system->GetSimClock();
        env.languageSetting = system->GetLanguageSetting();
        env.language = system->GetLanguage();
    }
    if (const GraphicsModule* graphics = FindModule<GraphicsModule>(HandleSlot::Graphics))
    {
        env.clockPaused = graphics->IsClockPaused() ? 1 : 0;
        // The layouts' animations step by it while game logic runs.
        env.graphicsElapsedUs = graphics->GetGraphicsTime();
        env.lowDefinition = graphics->IsLowDefinition() ? 1 : 0;
        env.graphicsElapsedUs = graphics->GetGraphicsTime();
    }
    // The "WORLD" layouts face the camera module's active camera.
    if (const auto* camera = static_cast<const CameraEntityModuleState*>(d.GetHandleSlot(HandleSlot::CameraEntity)))
        env.activeCamera = camera->GetActiveCameraRows();
    env.gameLogicState = gameLogicState;
    env.uiInbox = d.GetInbox(InboxSlot::UI);
    env.audioInbox = d.GetInbox(InboxSlot::Audio);
    env.peripheralsInbox = d.GetInbox(InboxSlot::Peripherals);
    // The simulation clock's own flag decides when there is a clock. Without one the game logic
    // state stands in: 1 in the running state, 0 in the others.
    env.simulationClockRunning =
        env.simulationClock != nullptr ? env.simulationClock->running : (gameLogicState == UIEnvironment::kGameLogicRunning ? 1 : 0);
    return env;
}
// The game's current language, which names the feedback groups' folder when they are loaded.
bool SystemLanguage(uint32_t* language)
{
    const SystemModule* system = FindModule<SystemModule>(HandleSlot::System);
    if (system == nullptr)
        return false;
    *language = system->GetLanguage();
    return true;
}
// The block steps only between a prepare that answered true and its shutdown.
bool IsPrepared(const UIManagers* managers)
{
    // States 3 and 5 pass, for example, while 2 and 4 do not; 4 lies inside the range and has to
    // be excluded by itself.
    return managers->State >= 3 && managers->State != 4;
}
} // namespace

void ShowUILoadingScreen(UIManagers* managers, uint32_t reason)
{
    if (managers != nullptr)
        managers->loadingScreens.ShowRandomLoadingScreen(reason);
}

void ShowUILoadingLayout(UIManagers* managers, uint32_t reason, uint32_t layout)
{
    if (managers != nullptr)
        managers->loadingScreens.ShowLoadingScreen(reason, layout);
}

void ClearUILoadingReason(UIManagers* managers, uint32_t reason)
{
    if (managers != nullptr)
        managers->WithdrawLoadingScreen(reason);
}

bool IsUILoadingReasonRaised(const UIManagers* managers, uint32_t reason)
{
    return managers != nullptr && managers->loadingScreens.IsReasonRaised(reason);
}

uint32_t GetUILoadingReasons(const UIManagers* managers)
{
    return managers != nullptr ? managers->loadingScreens.reasonBits : 0;
}

bool IsUILoadingLayoutShown(const UIManagers* managers)
{
    return managers != nullptr && managers->loadingScreens.IsLoadingScreenShowing(managers->layouts);
}

// Also answers true when the reason has nothing to show, so a caller waiting for the screen is not
// held up by one that will not appear. A null handle gives false.
bool IsUILoadingScreenUp(const UIManagers* managers, uint32_t reason)
{
    if (managers == nullptr)
        return false;
    return managers->loadingScreens.IsLoadingScreenShowing(managers->layouts) ||
           managers->loadingScreens.HasNothingToShow(reason, managers->config);
}

int32_t RequestUISound(UIManagers* managers, const char* requester, uint64_t soundId, uint32_t category, uint32_t word6,
                       uint64_t owner, float volume, int32_t word11, uint8_t flag)
{
    if (managers == nullptr)
        return UISoundRequestManager::kNoHandle;
    // Preset so that a request which assigns no handle reports kNoHandle to the caller.
    int32_t handle = UISoundRequestManager::kNoHandle;
    managers->sounds.RequestSound(handle, requester, soundId, category, word6, owner, KoMathVPU::Vector4{}, volume,
                                  word11, flag);
    return handle;
}

void StopUISound(UIManagers* managers, int32_t handle)
{
    if (managers != nullptr)
        managers->sounds.StopSound(handle, 0, 0.0f);
}

void SetUISoundVolume(UIManagers* managers, int32_t handle, float volume)
{
    if (managers != nullptr)
        managers->sounds.SetVolume(handle, volume);
}

bool IsUISoundInQueue(const UIManagers* managers, int32_t handle)
{
    return managers != nullptr && managers->sounds.IsSoundInQueue(handle);
}

bool IsUISoundPlaying(const UIManagers* managers, int32_t handle)
{
    return managers != nullptr && managers->sounds.IsSoundPlaying(handle);
}

int32_t FindUIColourNumber(const UIManagers* managers, const char* name)
{
    // A missing name gives the same -1 as a missing block.
    return managers != nullptr && name != nullptr ? managers->config.FindColourNumber(name) : -1;
}

const char16_t* FindUIText(UIManagers* managers, uint32_t id)
{
    // Each link may be absent: the block, its language service, the strings and the entry. A gap
    // at any of them ends in a null text.
    LanguageManager* strings = managers != nullptr && managers->language != nullptr ? managers->language->GetStrings() : nullptr;
    const LocalisedTextEntry* entry = strings != nullptr ? strings->GetText(id) : nullptr;
    return entry != nullptr ? entry->text.Get() : nullptr;
}

void SetUISoundMuted(UIManagers* managers, bool on, uint32_t reason)
{
    if (managers != nullptr)
        managers->sounds.SetMuteReason(on, reason);
}

bool IsUISoundMuted(const UIManagers* managers)
{
    if (managers == nullptr)
        return false;
    // Mute reasons are counted separately and one non-zero count is enough: counts of 0, 2, 0 mean
    // muted.
    for (uint8_t count : managers->sounds.muteCounters)
        if (count != 0)
            return true;
    return false;
}

void SetUIRumbleSuppressed(UIManagers* managers, bool on, uint32_t reason)
{
    if (managers != nullptr)
        managers->rumbles.SetSuppressed(on ? 1 : 0, reason);
}

bool IsUIRumbleSuppressedFor(const UIManagers* managers, uint32_t reason)
{
    // The range check comes before the array access, so an unknown reason reads nothing and
    // answers false.
    return managers != nullptr && reason < UIRumbleRequestManager::kSuppressionReasons &&
           managers->rumbles.suppressed[reason] != 0;
}

bool IsUIRumbleSuppressed(const UIManagers* managers)
{
    if (managers == nullptr)
        return false;
    // One suppressed reason is enough, whichever it is.
    for (uint8_t flag : managers->rumbles.suppressed)
        if (flag != 0)
            return true;
    return false;
}

UIMessageManager* GetUIMessageManager(UIManagers* managers)
{
    return managers != nullptr ? &managers->messages : nullptr;
}

UIMessageSequenceManager* GetUIMessageSequenceManager(UIManagers* managers)
{
    return managers != nullptr ? &managers->sequences : nullptr;
}

UISoundRequestManager* GetUISoundRequestManager(UIManagers* managers)
{
    return managers != nullptr ? &managers->sounds : nullptr;
}

// Builds an unrotated, unscaled transform with the position in the fourth row. The w of the input
// is ignored: (5, 0, -2, 9) gives a last row of (5, 0, -2, 1).
void MoveUISound(UISoundRequestManager& sounds, int32_t handle, const KoMathVPU::Vector4& where)
{
    KoMathVPU::Matrix44 at;
    at.rows[0] = {1.0f, 0.0f, 0.0f, 0.0f};
    at.rows[1] = {0.0f, 1.0f, 0.0f, 0.0f};
    at.rows[2] = {0.0f, 0.0f, 1.0f, 0.0f};
    at.rows[3] = {where.x, where.y, where.z, 1.0f};
    sounds.SetTransform(handle, at);
}

void NotifyPlayerLeft(UIManagers* managers, const char16_t* name)
{
    using GameLogicMessageIds::kPlayerLeft;
    UIMessageQueue* queue = managers != nullptr ? managers->messages.FindQueue("Notifications") : nullptr;
    // With no queue or a full one the notice is dropped, not kept for later.
    if (queue == nullptr || queue->IsFull())
        return;
    TextMessageParameter player;
    // The name is tied to the CRC of "PlayerName", which has to match the name the message text
    // uses for this parameter.
    player.SetWithNameId(StringCrc32("PlayerName"), name);
    UIMessageParameter* const parameters[1] = {&player};
    // The handle is discarded on return, so callers get no means to address the message
    // afterwards.
    int32_t handle = UIMessageQueue::kNoHandle;
    queue->PushMessage(handle, kPlayerLeft.id, kPlayerLeft.sender, parameters, 1, nullptr);
}

UISongServices* GetUISongServices(UIManagers* managers)
{
    return managers != nullptr ? managers->songServices : nullptr;
}

uint32_t GetUIBlockState(const UIManagers* managers)
{
    // Unlike the request functions above, this one and the life cycle functions below need a
    // non-null handle.
    return managers->State;
}

// UIBlock is private to this source, so the caller learns here how many bytes to reserve for
// ConstructUIBlock.
uint32_t UIBlockBytes()
{
    return uint32_t(sizeof(UIBlock));
}

UIManagers* ConstructUIBlock(const UIBlockOwner& owner, void (**destroy)(void* bytes))
{
    // Unusable storage stops the program before anything is written. The mask works because
    // alignments are powers of two: with an alignment of 16, an address ending in hex 8 leaves 8
    // and aborts.
    if (owner.bytes == nullptr || owner.size < sizeof(UIBlock) ||
        (reinterpret_cast<uintptr_t>(owner.bytes) & (alignof(UIBlock) - 1)) != 0)
        std::abort();
    UIBlock* block = new (owner.bytes) UIBlock(owner);
    *destroy = &DestroyUIBlock;
    // The services are members of the same record, so these pointers stay valid as long as the
    // block does, and they are in place when Initialise runs.
    block->managers.songServices = &block->songServices;
    block->managers.messageCompetitors = &block->competitors.links;
    block->managers.feedbackEffects = &block->effects;
    block->managers.roadMapMeshes = &block->meshStorage;
    block->managers.Initialise(owner.gameLogic, owner.bindings, &block->language);
    block->managers.feedbackGroups.currentLanguage = &SystemLanguage;
    return &block->managers;
}

bool PrepareUIBlock(UIManagers* managers, uint32_t gameLogicState)
{
    UIBlock* block = BlockOf(managers);
    // The arenas are taken on the first successful call and reused by later ones, so preparing
    // again does not allocate them anew.
    if (!block->TakeArenas())
        return false;
    return managers->Prepare(MakeEnvironment(gameLogicState), block->arenas);
}

void CompactUIBlock(UIManagers* managers)
{
    if (!IsPrepared(managers))
        return;
    // The draw lists are rebuilt after the stores are compacted, so that they reflect the
    // compacted contents.
    managers->CompactStores();
    managers->RebuildDrawLists();
}

void SetUIVideoWords(const UIVideoWords& words)
{
    g_videoWords = words;
}

void UpdateUIBlock(UIManagers* managers, uint32_t gameLogicState)
{
    if (!IsPrepared(managers))
        return;
    managers->Update(MakeEnvironment(gameLogicState));
}

bool ShutdownUIBlockStep(UIManagers* managers)
{
    // Not guarded by IsPrepared, so shutdown can proceed in states where an update does nothing.
    return managers->ShutdownStep();
}

void ReleaseUIBlock(UIManagers* managers)
{
    // The arenas stay marked as taken, and memory of the block's own is freed later by the destroy
    // callback.
    managers->Release();
}
