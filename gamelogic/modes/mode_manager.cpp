/*
 * Runs the game's mode layer: it creates the lobby mode, the challenge mode and the managers for
 * busts, player status, pursuits, weapons, roadblocks and round results, then passes frames,
 * network messages and competitor changes on to them. Construct comes first; Load is then polled
 * until it returns true, which it first does on entering the lobby mode, and from there SetMode
 * decides which mode object currentMode points at. ShutdownStep is polled in the same way, and
 * Release destroys what Construct created. The rest reads data records: a running challenge leads
 * to a mode id, the id to a definition in one of two lists, and GameModeDefinitionFields reads
 * limits, sounds and score data from that definition by field hash.
 */
#include "gamelogic/modes/mode_manager.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/memory/memory_heap.h"
#include "core/text/crc.h"
#include "gamelogic/challenge_manager.h"
#include "gamelogic/field_readers.h"
#include "gamelogic/game_logic_messages.h"
#include "gamelogic/game_logic_module.h"
#include "network/network_module.h"
#include "resource/binding/binding_manager.h"

namespace mode_manager_detail
{
// Looked up on each call, not cached. Null means no network module, and the two callers treat it
// in opposite ways: IsFromHost then accepts no sender, while HasAuthority then grants authority.
const NetworkModuleState* Network()
{
    return static_cast<const NetworkModuleState*>(GetModuleDirectory().GetInboxSlot(InboxSlot::NetworkHandle));
}

// A message that changes the mode or the challenge of every machine is taken from the session's
// host alone.
bool IsHostOnlyMessage(uint32_t id)
{
    return id == GameLogicNetwork::kMidGameJoinInfo || id == GameLogicNetwork::kStartChallenge ||
           id == GameLogicNetwork::kStartMidChallenge || id == GameLogicNetwork::kStopChallenge ||
           id == GameLogicNetwork::kKillRoadBlock;
}

// The host id is tested for being non-negative before the cast. Without that test the fallback -1
// would become 0xFFFFFFFF and match a message whose peerSlot held that value.
bool IsFromHost(const NetworkMessage& message)
{
    const NetworkModuleState* n = Network();
    const int32_t host = n != nullptr ? n->GetHostPlayerId() : -1;
    return host >= 0 && message.peerSlot == uint32_t(host);
}

// Reached through the binding manager, which hands the object over untyped, so it must be the
// ModeManager that RegisterBindings registered. The value is copied bytewise, so out needs no
// particular alignment.
bool IsBlitzhuntActiveGetter(void* object, void* out, uint32_t)
{
    const bool value = static_cast<const ModeManager*>(object)->IsBlitzhuntActive();
    std::memcpy(out, &value, sizeof value);
    return true;
}

// Element i of a field of references: a list's elements, else the field's own elements; false
// for a missing field, an index past the count or elements too small for a reference.
bool ReadReferenceElement(const VastrelInstance& instance, uint32_t nameHash, uint32_t index, VastrelReference& out)
{
    // Set before the first check, so every false return leaves the invalid reference behind.
    // GetSound and GetScoreCategory rely on this and ignore the result.
    out = VastrelInvalidReference;
    const VastrelFieldRecord* field = instance.FindField(nameHash);
    if (field == nullptr || !instance.data)
        return false;
    const uint8_t* value = instance.data.Get() + field->offset;
    const uint8_t* element = nullptr;
    uint32_t size = 0;
    // A list field holds only a header here, with its elements elsewhere; any other field holds
    // its elements in place, one after another.
    if ((field->type & kVastrelListFlag) != 0)
    {
        VastrelListHeader header;
        std::memcpy(&header, value, sizeof header);
        if (!header.elements || index >= header.count)
            return false;
        size = header.elementSize;
        // The size is widened before the multiplication so the offset cannot wrap at 32 bits: 24
        // bytes times index 200,000,000 is 4,800,000,000, which is more than a uint32_t holds.
        element = header.elements.Get() + uint64_t(size) * index;
    }
    else
    {
        // A stored count of 0 stands for a single value, so index 0 passes and index 1 is refused.
        // CountElements follows the same rule and the two must stay in step.
        if (index >= (field->count > 0 ? field->count : 1))
            return false;
        size = field->elementSize;
        element = value + uint64_t(size) * index;
    }
    // Larger elements are accepted and their leading bytes taken as the reference. A smaller one
    // would make the copy below run into whatever follows it.
    if (size < sizeof(VastrelReference))
        return false;
    std::memcpy(&out, element, sizeof out);
    return true;
}

// Gives the bound for indices passed to ReadReferenceElement: 0 for a missing field, at least 1
// for a plain field, and 0 for a list without elements whatever count its header carries. The
// element size is not looked at, so a counted element can still fail to read as a reference.
uint32_t CountElements(const VastrelInstance& instance, uint32_t nameHash)
{
    const VastrelFieldRecord* field = instance.FindField(nameHash);
    if (field == nullptr || !instance.data)
        return 0;
    if ((field->type & kVastrelListFlag) == 0)
        return field->count > 0 ? field->count : 1;
    VastrelListHeader header;
    std::memcpy(&header, instance.data.Get() + field->offset, sizeof header);
    return header.elements ? header.count : 0;
}

const VastrelInstance* Definition(const VastrelReference& reference)
{
    return reference.container.Get();
}
} // namespace mode_manager_detail

// ---- Definition fields -----------------------------------------------------------------------

bool GameModeDefinitionFields::IsOpenPlay(const VastrelReference& definition)
{
    const VastrelInstance* d = mode_manager_detail::Definition(definition);
    // No definition reads as not open play, and any non-zero byte reads as true.
    return d != nullptr && VastrelFieldAccessor::ReadByte(*d, kIsOpenPlay) != 0;
}

// Leaves out untouched when it returns false. The stored words are taken as signed, so 0xFFFFFFFF
// arrives as -1.
bool GameModeDefinitionFields::ReadTeamLimits(const VastrelReference& definition, TeamLimits& out)
{
    const VastrelInstance* d = mode_manager_detail::Definition(definition);
    if (d == nullptr)
        return false;
    out.minCops = int32_t(d->GetWordElement("MinCops", 0));
    out.maxCops = int32_t(d->GetWordElement("MaxCops", 0));
    out.minRacers = int32_t(d->GetWordElement("MinRacers", 0));
    out.maxRacers = int32_t(d->GetWordElement("MaxRacers", 0));
    return true;
}

const char* GameModeDefinitionFields::GetSpeedwallType(const VastrelReference& definition, bool online, bool cop)
{
    const VastrelInstance* d = mode_manager_detail::Definition(definition);
    // The two flags pick one of four fields: online with cop false, for example, reads
    // kSpeedwallOnlineRacer.
    const uint32_t hash = online ? (cop ? kSpeedwallOnlineCop : kSpeedwallOnlineRacer)
                                 : (cop ? kSpeedwallOfflineCop : kSpeedwallOfflineRacer);
    const VastrelFieldRecord* field = d != nullptr ? d->FindField(hash) : nullptr;
    if (field == nullptr || !d->data)
        return nullptr;
    return reinterpret_cast<const VastrelString*>(d->data.Get() + field->offset)->Text();
}

// Returns 0 without a definition, so a caller cannot tell that case from a stored 0.
uint32_t GameModeDefinitionFields::GetPositionBountyId(const VastrelReference& definition)
{
    const VastrelInstance* d = mode_manager_detail::Definition(definition);
    return d != nullptr ? VastrelFieldAccessor::ReadWord(*d, kPositionBountyId) : 0;
}

// Takes two steps: the definition refers to a settings record, one for public and one for private
// games, and the time is read from that record. seconds is written only on success, so a caller
// can put a default in it beforehand.
bool GameModeDefinitionFields::GetCarChoiceSeconds(const VastrelReference& definition, bool publicGame,
                                                   uint32_t& seconds)
{
    const VastrelInstance* d = mode_manager_detail::Definition(definition);
    VastrelReference timing = VastrelInvalidReference;
    if (d == nullptr ||
        !mode_manager_detail::ReadReferenceElement(*d, publicGame ? kPublicGameSettings : kPrivateGameSettings, 0,
                                                   timing))
        return false;
    const VastrelInstance* record = mode_manager_detail::Definition(timing);
    // Read into a local first, so a failed read cannot disturb the caller's seconds.
    uint32_t time = 0;
    if (record == nullptr || !VastrelFieldAccessor::ReadWord(*record, kSettingsTime, time))
        return false;
    seconds = time;
    return true;
}

// Bounds the index for GetSound. Both must choose the field by cop in the same way, or the count
// would belong to the other side's list.
uint32_t GameModeDefinitionFields::GetSoundCount(const VastrelReference& definition, bool cop)
{
    const VastrelInstance* d = mode_manager_detail::Definition(definition);
    return d != nullptr ? mode_manager_detail::CountElements(*d, cop ? kCopSounds : kRacerSounds) : 0;
}

// An index past the end or a missing definition gives the invalid reference, not an error.
VastrelReference GameModeDefinitionFields::GetSound(const VastrelReference& definition, bool cop, uint32_t index)
{
    VastrelReference out = VastrelInvalidReference;
    if (const VastrelInstance* d = mode_manager_detail::Definition(definition))
        mode_manager_detail::ReadReferenceElement(*d, cop ? kCopSounds : kRacerSounds, index, out);
    return out;
}

// The field hash is computed from the name here, so the spelling must match the data exactly and
// stay the same as in GetScoreCategory.
uint32_t GameModeDefinitionFields::GetScoreCategoryCount(const VastrelReference& definition, bool cop)
{
    const VastrelInstance* d = mode_manager_detail::Definition(definition);
    return d != nullptr ? mode_manager_detail::CountElements(*d, StringCrc32(cop ? "CopScoreCategories" : "RacerScoreCategories"))
                        : 0;
}

// Follows the pattern of GetSound: whatever cannot be read comes back as the invalid reference.
VastrelReference GameModeDefinitionFields::GetScoreCategory(const VastrelReference& definition, bool cop, uint32_t index)
{
    VastrelReference out = VastrelInvalidReference;
    if (const VastrelInstance* d = mode_manager_detail::Definition(definition))
        mode_manager_detail::ReadReferenceElement(
            *d, StringCrc32(cop ? "CopScoreCategories" : "RacerScoreCategories"), index, out);
    return out;
}

namespace mode_manager_detail
{
// The bytes as a data record; null when there are none or they are not aligned for one.
const VastrelInstance* RecordAt(const uint8_t* at)
{
    // An alignment is a power of two, so one less than it masks the low address bits. With an
    // alignment of 8, an address ending in 4 leaves 4 and is refused, while one ending in 8 leaves
    // 0 and passes.
    if (at == nullptr || (uintptr_t(at) & (alignof(VastrelInstance) - 1)) != 0)
        return nullptr;
    return reinterpret_cast<const VastrelInstance*>(at);
}

// A data record at the handle's bytes (it starts the table entry, as a position-bounty record
// and the view record do); null when the bytes are too few for one.
const VastrelInstance* HandleRecord(const DovResource::THandle& handle)
{
    return handle.GetBytes() < sizeof(VastrelInstance) ? nullptr : RecordAt(handle.GetData());
}

// The holder unloaded, pointing at nothing.
void Forget(VastrelListHolder& holder)
{
    holder.Reset();
    holder.state = 0;
}
} // namespace mode_manager_detail

// Both outputs are zeroed first, so a caller that ignores the result works with a bounty of 0.
bool GameModeDefinitionFields::ReadPositionBountyBase(const DovResource::THandle& settings, int32_t& base,
                                                      int32_t& perLevel)
{
    base = perLevel = 0;
    const VastrelInstance* r = mode_manager_detail::HandleRecord(settings);
    if (r == nullptr)
        return false;
    base = int32_t(VastrelFieldAccessor::ReadWord(*r, kBaseBounty));
    perLevel = int32_t(VastrelFieldAccessor::ReadWord(*r, kBountyPerLevel));
    return true;
}

// Looks up in two levels: the player count selects a reference in the settings record, and the
// position selects a percentage in the table it refers to. Both are used as zero-based indices
// with nothing subtracted, so 4 players read element 4, the fifth.
bool GameModeDefinitionFields::ReadPositionPercentage(const DovResource::THandle& settings, uint32_t players,
                                                      uint32_t position, int32_t& out)
{
    out = 0;
    const VastrelInstance* r = mode_manager_detail::HandleRecord(settings);
    VastrelReference entry = VastrelInvalidReference;
    if (r == nullptr || !mode_manager_detail::ReadReferenceElement(*r, kPlayers, players, entry))
        return false;
    const VastrelInstance* table = mode_manager_detail::Definition(entry);
    // The position is checked against the count here because the word read below reports no
    // failure of its own.
    if (table == nullptr || position >= mode_manager_detail::CountElements(*table, kPositionPercentages))
        return false;
    out = int32_t(table->GetWordElement(kPositionPercentages, position));
    return true;
}

// Replaces the whole set. References beyond kMaxEntries are dropped, and slots from count upwards
// keep old contents, so readers must stop at count.
void GameModeSoundScheduler::SetEntries(const VastrelReference* references, uint32_t n)
{
    count = std::min(n, kMaxEntries);
    for (uint32_t i = 0; i < count; ++i)
        entries[i] = references[i];
    ManagerCallLog::Record("GameModeSounds", "SetEntries", count);
}

// Only the count is reset; the old references stay in the array until SetEntries overwrites them.
void GameModeSoundScheduler::Clear()
{
    count = 0;
    ManagerCallLog::Record("GameModeSounds", "Clear");
}

// ---- Construction ----------------------------------------------------------------------------

MemoryHeap* ModeManager::Heap() const
{
    // Null while module is unset, that is, until Construct stores it and again after Release.
    // Create then returns null, and Destroy runs the destructor without giving memory back.
    return module != nullptr ? module->objectHeap : nullptr;
}

// Returns null when there is no heap or the allocation fails, which is why the members made this
// way are tested before use. All types share kObjectAlignment, so a type created here must not
// need a stricter one.
template <class T> T* ModeManager::Create()
{
    MemoryHeap* heap = Heap();
    void* place = heap != nullptr ? heap->Allocate(uint32_t(sizeof(T)), kObjectAlignment) : nullptr;
    return place != nullptr ? new (place) T() : nullptr;
}

// The destructor runs before the memory is freed, since the heap deals only in raw bytes. The
// caller's pointer is cleared through the reference, so a second call does nothing.
template <class T> void ModeManager::Destroy(T*& object)
{
    if (object == nullptr)
        return;
    object->~T();
    if (MemoryHeap* heap = Heap())
        heap->Free(object);
    object = nullptr;
}

void ModeManager::RegisterBindings()
{
    if (module == nullptr)
        return;
    DovBinding::BindingManager& b = module->bindingManager;
    // The type is registered first because the method and the object below both name it by kType.
    b.RegisterType(kType, uint32_t(sizeof(ModeManager)), "Game Mode Manager");
    b.RegisterMethod(kType, "IsBlitzhuntActive", nullptr, mode_manager_detail::IsBlitzhuntActiveGetter, 1,
                     DovBinding::EBindingValueType::Bool, 1, "Returns whether Blitzhunt mode is active");
    // Registered by address, so this manager must stay where it is until Release unregisters
    // kRootName.
    b.RegisterObject(kRootName, kType, this, "The Game Mode Manager");
}

// Stores the module before anything else is done with it, because RegisterBindings and Create both
// work through it. All objects are created before the first Init runs, and one that could not be
// created stays null and is skipped from then on.
void ModeManager::Construct(GameLogicModuleData* owner, ChallengeManager* challenges)
{
    ManagerCallLog::Record("Modes", "Construct");
    module = owner;
    challengeManager = challenges;
    // Starting from kNoMode lets the SetMode call at the end of Load go through; SetMode ignores a
    // kind that is already set.
    modeKind = kNoMode;
    currentMode = nullptr;
    loadState = 0;
    loadWaitIndex = 0;
    RegisterBindings();
    challengeMode = Create<ChallengeGameMode>();
    lobbyMode = Create<LobbyGameMode>();
    bustingManager = Create<BustingManager>();
    playerStatusManager = Create<PlayerStatusManager>();
    pursuitManager = Create<PursuitManager>();
    weaponsManager = Create<WeaponsManager>();
    roadblockManager = Create<RoadblockManager>();
    roundResults = Create<RoundResults>();
    if (challengeMode != nullptr)
        challengeMode->Init(owner);
    if (lobbyMode != nullptr)
        lobbyMode->Init(owner);
    if (roadblockManager != nullptr)
        roadblockManager->Init(owner);
    if (bustingManager != nullptr)
        bustingManager->Init(owner);
    if (playerStatusManager != nullptr)
        playerStatusManager->Init(owner);
    if (pursuitManager != nullptr)
        pursuitManager->Init(owner);
    if (weaponsManager != nullptr)
        weaponsManager->Init(owner);
    if (roundResults != nullptr)
        roundResults->Reset();
    gameModeLists[0] = gameModeLists[1] = DovResource::THandle();
}

// ---- Load ------------------------------------------------------------------------------------

bool ModeManager::IsReady()
{
    // Not a plain query: each call also moves loading forward through Load.
    ManagerCallLog::Record("Modes", "IsReady", loadState);
    return Load();
}

// A resumable sequence: wait for the gameplay bundles, request the tables, wait for them, then
// wait for the managers and modes. False means call again; loadState remembers the place. One call
// can fall through several stages when nothing is pending, and after completion further calls just
// return true.
bool ModeManager::Load()
{
    switch (loadState)
    {
    case 0:
    case 1:
        loadState = 1;
        if (module == nullptr || module->gameplayBundles.state != 2)
            return false;
        // Reached once per load, since the fall-through moves loadState to 2 and later calls enter
        // there. The requests are therefore not submitted again while they are pending.
        acquireList.Reset();
        acquireList.AddResourceByNumber(kGameModeList, kDefinitionTable, &gameModeLists[0], 0, 0);
        acquireList.AddResourceByNumber(kSecondGameModeList, kDefinitionTable, &gameModeLists[1], 0, 0);
        acquireList.AddResourceByNumber(kPaintMap, kDefinitionTable, &paintMap, 0, 0);
        acquireList.AddResourceByNumber(kHeldRecord, kDefinitionTable, &heldRecord, 0, 0);
        acquireList.AddResourceByNumber(kViewRecord, kDefinitionTable, &viewRecord, 0, 0);
        acquireList.Submit();
        [[fallthrough]];
    case 2:
        loadState = 2;
        // Only a pending state holds loading back. What the handles actually contain is checked by
        // the readers, which compare the byte count with the size of a record.
        if (Contract::IsPending(acquireList.state))
            return false;
        // Has to follow the wait above, because it reads viewRecord, which the acquire list fills.
        HoldPlaylists();
        loadWaitIndex = 0;
        [[fallthrough]];
    case 3:
    {
        loadState = 3;
        // Asked in this order; the next call starts again at the first not yet loaded.
        for (; loadWaitIndex < 6; ++loadWaitIndex)
        {
            // An object that does not exist counts as loaded; otherwise a failed creation would
            // hold up loading forever.
            bool loaded = true;
            switch (loadWaitIndex)
            {
            case 0:
                loaded = bustingManager == nullptr || bustingManager->Load();
                break;
            case 1:
                loaded = playerStatusManager == nullptr || playerStatusManager->Load();
                break;
            case 2:
                loaded = weaponsManager == nullptr || weaponsManager->LoadWeaponBundles();
                break;
            case 3:
                loaded = challengeMode == nullptr || challengeMode->IsLoaded();
                break;
            case 4:
                loaded = lobbyMode == nullptr || lobbyMode->IsLoaded();
                break;
            default:
                loaded = pursuitManager == nullptr || pursuitManager->Load();
                break;
            }
            // The index is left where it is. If the weapons manager at index 2 is not ready, the
            // next call resumes at 2 and does not ask 0 and 1 again.
            if (!loaded)
                return false;
        }
        // The lobby becomes current only after everything above has loaded, so no mode is
        // activated through Load while a manager is still loading.
        SetMode(kLobbyMode);
        loadState = kLoaded;
        return true;
    }
    default:
        return true;
    }
}

// ---- Modes -----------------------------------------------------------------------------------

bool ModeManager::GetLayoutGroup(uint32_t& out) const
{
    out = 0;
    if (currentMode == nullptr)
        return false;
    currentMode->GetLayoutSet(out);
    return true;
}

// Setting the kind already in force does nothing: the mode is neither restarted nor are its speech
// events reloaded. Otherwise the old mode is deactivated while it is still current, and the new
// one is activated after currentMode and modeKind already name it, so code run from Activate sees
// the new mode.
void ModeManager::SetMode(int32_t kind)
{
    if (kind == modeKind)
        return;
    if (currentMode != nullptr)
        currentMode->Deactivate();
    // Every kind other than kLobbyMode selects the challenge mode, while modeKind keeps the kind
    // as given. The casts give both branches the common base type that the conditional operator
    // needs.
    currentMode = kind == kLobbyMode ? static_cast<GameModeBase*>(lobbyMode) : static_cast<GameModeBase*>(challengeMode);
    modeKind = kind;
    ManagerCallLog::Record("Modes", "SetMode", uint64_t(int64_t(kind)));
    if (currentMode != nullptr)
        currentMode->Activate();
    // The new mode's speech events: every event has its lines again.
    if (module != nullptr)
        module->gameplayBundles.speech.Reload(module->speechEvents);
}

// True for the host of an online game and also for any machine that is not in one, so
// single-player code passes the same test.
bool ModeManager::HasAuthority()
{
    const NetworkModuleState* n = mode_manager_detail::Network();
    return n == nullptr || !n->IsInOnlineGame() || n->IsHost();
}

// ---- Frame -----------------------------------------------------------------------------------

void ModeManager::BeginFrame()
{
    ManagerCallLog::Record("Modes", "BeginFrame");
    if (playerStatusManager != nullptr)
        playerStatusManager->ResetControlLimits();
    if (weaponsManager != nullptr)
        weaponsManager->ClearEventQueues();
    if (bustingManager != nullptr)
        bustingManager->ClearFrameBusts();
}

void ModeManager::Update()
{
    ManagerCallLog::Record("Modes", "Update");
    // The managers run first and the current mode last, so the mode works with whatever they
    // changed in this frame.
    if (bustingManager != nullptr)
        bustingManager->Update();
    if (weaponsManager != nullptr)
        weaponsManager->Update();
    if (roadblockManager != nullptr)
        roadblockManager->Update();
    if (pursuitManager != nullptr)
        pursuitManager->Update();
    if (playerStatusManager != nullptr)
        playerStatusManager->Update();
    if (challengeManager != nullptr)
    {
        // At most one of the three runs per frame. An unload in progress is finished before a load
        // may begin, and Update waits until the challenge manager reports itself loaded. The
        // current mode below is updated in all three cases.
        if (challengeManager->unloadState != ChallengeManager::kUnloadDone)
            challengeManager->Unload();
        else if (!challengeManager->IsLoaded())
            challengeManager->Load();
        else
            challengeManager->Update();
    }
    if (currentMode != nullptr)
        currentMode->Update();
}

void ModeManager::LateUpdate()
{
    ManagerCallLog::Record("Modes", "LateUpdate");
    if (roadblockManager != nullptr)
        roadblockManager->ProcessProbeResults();
    if (weaponsManager != nullptr)
        weaponsManager->NotifyWeapons();
    if (bustingManager != nullptr)
        bustingManager->UpdateSequenceEntities();
}

void ModeManager::ProcessVisibilityResults()
{
    if (modeKind != kNoMode && currentMode != nullptr)
        currentMode->GetReporter().ProcessVisibilityResults();
}

void ModeManager::HandleFrameReport(const void* command, uint32_t size)
{
    // The runner reports the online game's frame count when it falls behind: the challenge mode
    // gives the challenge up with a game error. The report's text is not read.
    (void)command;
    ManagerCallLog::Record("Modes", "FrameReport", size);
    // Goes to the challenge mode directly, not through currentMode, so it gets the call whichever
    // mode is current.
    if (challengeMode != nullptr)
        challengeMode->AbortWithGameError();
}

// ---- Messages --------------------------------------------------------------------------------

void ModeManager::HandleMessage(NetworkMessage& message)
{
    const uint32_t id = message.GetType();
    ManagerCallLog::Record("Modes", "HandleMessage", id);
    // This gate stands before the switch, so the cases below need no sender check of their own. A
    // new message that only the host may send has to be added to IsHostOnlyMessage.
    if (mode_manager_detail::IsHostOnlyMessage(id) && !mode_manager_detail::IsFromHost(message))
    {
        // A refused message is still marked as handled, although nothing acts on it here.
        message.handled = 1;
        return;
    }
    switch (id)
    {
    case GameLogicNetwork::kMidGameJoinInfo:
        // The mode is switched before the message is passed on, because the rest of the message
        // was filled in by the sender's current mode and must reach the same kind of mode here.
        // OnCompetitorAdded builds the message.
        SetMode(static_cast<const MidGameJoinInfoMessage&>(message).GetModeKind());
        if (currentMode != nullptr)
            currentMode->OnJoinInfo(message);
        message.handled = 1;
        return;
    case GameLogicNetwork::kChallengeUpdate:
    case GameLogicNetwork::kSetChallengePart:
    case GameLogicNetwork::kTeamsSynced:
    case GameLogicNetwork::kPersonalBestUpdate:
    case GameLogicNetwork::kTimeoutSyncTime:
        // Here handled is left alone; the flag is up to the receiver, as in the other cases that
        // forward a message.
        if (challengeManager != nullptr)
            challengeManager->HandleMessage(message);
        return;
    case GameLogicNetwork::kStartChallenge:
    case GameLogicNetwork::kStartMidChallenge:
        // The host's challenge runs here in the challenge mode too, whatever mode this machine
        // was in when it joined: its rules keep the race's results.
        if (!HasAuthority())
            SetMode(kChallengeMode);
        if (challengeMode != nullptr)
            challengeMode->HandleChallengeMessage(message);
        return;
    case GameLogicNetwork::kRequestChallenge:
    case GameLogicNetwork::kStopChallenge:
    case GameLogicNetwork::kRequestStopChallenge:
    case GameLogicNetwork::kHasCrashed:
        // These go to the challenge mode without changing the current one. Only kStopChallenge
        // among them is host-only; the requests and crash reports are taken from other machines
        // too.
        if (challengeMode != nullptr)
            challengeMode->HandleChallengeMessage(message);
        return;
    case GameLogicNetwork::kVictimRequestingBust:
    case GameLogicNetwork::kVictimBusted:
        if (bustingManager != nullptr)
            bustingManager->HandleMessage(message);
        return;
    case GameLogicNetwork::kFelonyBarUpdate:
    case GameLogicNetwork::kPlayerStatusData:
        if (playerStatusManager != nullptr)
            playerStatusManager->HandleMessage(message);
        return;
    case GameLogicNetwork::kStartPursuit:
    case GameLogicNetwork::kEndPursuit:
    case GameLogicNetwork::kCancelCooldown:
        if (pursuitManager != nullptr)
            pursuitManager->HandleMessage(message);
        return;
    case GameLogicNetwork::kKillRoadBlock:
        if (roadblockManager != nullptr)
        {
            // The end time is the one carried by the message, not one worked out on this machine.
            roadblockManager->SetEndTime(static_cast<const KillRoadBlockMessage&>(message).time, false);
            roadblockManager->WithdrawAll();
        }
        message.handled = 1;
        return;
    default:
        // Weapon messages are recognised by an id range that includes both ends. A new weapon
        // message must get an id inside it, and any other message placed there needs its own case
        // above. Ids outside the range are ignored.
        if (id >= GameLogicNetwork::kPlayerHitWeapon && id <= GameLogicNetwork::kContractSpikeStrip &&
            weaponsManager != nullptr)
            weaponsManager->HandleMessage(message);
        return;
    }
}

// ---- Competitors -----------------------------------------------------------------------------

void ModeManager::OnCompetitorAdded(int32_t competitor, int32_t player)
{
    // Packs both numbers into one log value: competitor 3 with player 5 gives 0x0000000300000005.
    // The casts through uint32_t keep a player of -1 from spreading its sign bits over the upper
    // half.
    ManagerCallLog::Record("Modes", "OnCompetitorAdded", uint64_t(uint32_t(competitor)) << 32 | uint32_t(player));
    if (currentMode != nullptr)
        currentMode->OnCompetitorAdded(competitor);
    // The pursuit manager has nothing to do for a newcomer.
    if (playerStatusManager != nullptr)
        playerStatusManager->OnCompetitorJoined(competitor, player);
    if (bustingManager != nullptr)
        bustingManager->OnCompetitorJoined(competitor, player);
    // Everything above runs on each machine that gets this call; what follows only prepares the
    // join message, which the machine with authority sends. A player of -1 has nobody to send it
    // to.
    if (player == -1 || module == nullptr || !HasAuthority())
        return;
    const Competitor* added = module->competitors.GetActive(competitor);
    const Competitor* local = module->competitors.GetLocalCompetitor();
    // The local player needs no join message. It is recognised either by the added competitor's
    // type or by sharing the local competitor's player number.
    if ((added != nullptr && added->type == kCompetitorLocalPlayer) || (local != nullptr && local->player == player))
        return;
    // recipientMask has eight bits, one per player. Player 2 gives 4 and player 7 gives 128, but
    // player 8 would give 256, which becomes 0 in a uint8_t and addresses nobody.
    if (player < 0 || player >= 8)
        return;
    MidGameJoinInfoMessage m;
    m.recipientMask = uint8_t(1u << player);
    m.SetModeKind(modeKind);
    if (currentMode != nullptr)
        currentMode->FillJoinInfo(m);
    SendGameLogicMessage(m);
}

// The second argument is only written to the log. The others get the competitor number alone and
// drop what they hold for it.
void ModeManager::OnCompetitorRemoved(int32_t competitor, int32_t ignored)
{
    ManagerCallLog::Record("Modes", "OnCompetitorRemoved", uint64_t(uint32_t(competitor)) << 32 | uint32_t(ignored));
    if (pursuitManager != nullptr)
        pursuitManager->RemoveCompetitor(competitor);
    if (currentMode != nullptr)
        currentMode->OnCompetitorRemoved(competitor);
    if (weaponsManager != nullptr)
        weaponsManager->RemoveCompetitorWeapons(competitor);
    if (bustingManager != nullptr)
        bustingManager->ClearBustTimer(competitor);
}

void ModeManager::OnCompetitorCarChanged(int32_t competitor)
{
    ManagerCallLog::Record("Modes", "OnCompetitorCarChanged", uint64_t(int64_t(competitor)));
    if (currentMode != nullptr)
        currentMode->OnCompetitorCarChanged(competitor);
}

// ---- Shutdown --------------------------------------------------------------------------------

bool ModeManager::ShutdownStep()
{
    ManagerCallLog::Record("Modes", "Shutdown");
    bool done = weaponsManager == nullptr || weaponsManager->IsShutdownDone();
    // The call stands before "&& done" on purpose. With the operands swapped, one unfinished
    // manager would short-circuit the rest, and the challenge manager's Unload would make no
    // progress in that call.
    done = (playerStatusManager == nullptr || playerStatusManager->IsShutdownDone()) && done;
    done = (bustingManager == nullptr || bustingManager->IsShutdownDone()) && done;
    done = (challengeManager == nullptr || challengeManager->Unload()) && done;
    if (!done)
        return false;
    // Back at the first stage, so a later Load requests the tables anew. The playlists are dropped
    // as well, since they point into the bytes behind viewRecord.
    loadState = 0;
    mode_manager_detail::Forget(playlists);
    return true;
}

void ModeManager::Release()
{
    ManagerCallLog::Record("Modes", "Release");
    // The published roots go before the objects behind them.
    if (currentMode != nullptr && module != nullptr)
        currentMode->GetReporter().UnregisterInstance(module->bindingManager);
    currentMode = nullptr;
    modeKind = kNoMode;
    if (challengeMode != nullptr)
        challengeMode->Shutdown();
    if (lobbyMode != nullptr)
        lobbyMode->Shutdown();
    // The bindings know this manager by address, so the roots are removed while the objects still
    // exist.
    if (module != nullptr)
    {
        module->bindingManager.UnregisterObject(kRootName);
        module->bindingManager.UnregisterObject(BustingManager::kRootName);
        module->bindingManager.UnregisterObject(PlayerStatusManager::kRootName);
    }
    // Handed in by Construct, not created there, so only the pointer is dropped and nothing is
    // destroyed.
    challengeManager = nullptr;
    if (challengeMode != nullptr)
    {
        if (bustingManager != nullptr)
            bustingManager->Release();
        if (pursuitManager != nullptr)
            pursuitManager->Release();
        if (weaponsManager != nullptr)
            weaponsManager->OnRelease();
    }
    Destroy(challengeMode);
    Destroy(lobbyMode);
    Destroy(bustingManager);
    Destroy(playerStatusManager);
    Destroy(pursuitManager);
    Destroy(weaponsManager);
    Destroy(roadblockManager);
    Destroy(roundResults);
    mode_manager_detail::Forget(playlists);
    // Cleared last because Destroy frees memory through Heap, which reads module.
    module = nullptr;
}

// ---- Playlists -------------------------------------------------------------------------------

namespace mode_manager_detail
{
// A list entry as the data record it is; null for the invalid reference.
const VastrelInstance* EntryRecord(const VastrelReference& entry)
{
    return RecordAt(entry.Resolve());
}
} // namespace mode_manager_detail

// Taken from byte 16 of the record itself, not through FindField, so it depends on the record's
// fixed layout.
uint32_t PlaylistFields::GetId(const VastrelInstance& entry)
{
    uint32_t id = 0;
    std::memcpy(&id, reinterpret_cast<const uint8_t*>(&entry) + 16, sizeof id);
    return id;
}

// Returns a pointer into the record's own list, not a copy, so it must not outlive the record.
// Since it is used as an array of uint32_t, the list must have elements of exactly that size at a
// suitably aligned address. Every null return leaves count at 0, so a loop over count needs no
// separate null test.
const uint32_t* PlaylistFields::GetEvents(const VastrelInstance& entry, uint32_t& count)
{
    count = 0;
    const VastrelFieldRecord* field = entry.FindField(VastrelFieldHash::Events);
    if (field == nullptr || !entry.data || (field->type & kVastrelListFlag) == 0)
        return nullptr;
    VastrelListHeader header;
    std::memcpy(&header, entry.data.Get() + field->offset, sizeof header);
    if (!header.elements || header.elementSize != sizeof(uint32_t) ||
        (uintptr_t(header.elements.Get()) & (alignof(uint32_t) - 1)) != 0)
        return nullptr;
    count = header.count;
    return reinterpret_cast<const uint32_t*>(header.elements.Get());
}

void ModeManager::HoldPlaylists()
{
    // Words 8 and 9 of the list instance must lie in the record.
    constexpr uint32_t kListBytes = 40;
    // Dropped first, so each early return below leaves the playlists empty and not pointing at
    // older data.
    mode_manager_detail::Forget(playlists);
    const VastrelInstance* record = mode_manager_detail::HandleRecord(viewRecord);
    if (record == nullptr)
        return;
    const auto* at = reinterpret_cast<const uint8_t*>(record);
    const uint32_t bytes = viewRecord.GetBytes();
    // Built as a local and published only after the bounds check, so playlists is not seen with a
    // list that lies outside the record.
    const VastrelListHolder held{VastrelListHolder::kLoaded, {record, 0}, 0};
    const uint8_t* list = held.list.Resolve();
    // With 100 bytes, a list at offset 60 just fits (60 + 40), and one at 64 does not. The test
    // for a list before the record is needed on its own: 8 bytes before it, the unsigned sum would
    // wrap round to 32 and pass.
    if (list == nullptr || list < at || uint64_t(list - at) + kListBytes > bytes)
        return;
    playlists = held;
}

// The result lies in the held data and is not a copy, so it should not be kept once the playlists
// are dropped or held anew.
const VastrelInstance* ModeManager::FindPlaylist(uint32_t playlistId) const
{
    return mode_manager_detail::EntryRecord(VastrelInstance::FindEntryById(playlists, playlistId));
}

uint32_t ModeManager::GetPlaylistCount() const
{
    return VastrelInstance::GetEntryCount(playlists);
}

// Reads the same holder as GetPlaylistCount, so a walk takes the indices from 0 to one less than
// that count.
const VastrelInstance* ModeManager::GetPlaylistAt(uint32_t index) const
{
    return mode_manager_detail::EntryRecord(VastrelInstance::GetEntryAt(playlists, index));
}

// ---- Definitions -----------------------------------------------------------------------------

const VastrelInstance* ModeManager::GameModeList(uint32_t which) const
{
    // A list whose handle has too few bytes for a record counts as absent, and the search below
    // moves on to the other list.
    if (which >= 2 || gameModeLists[which].GetBytes() < sizeof(VastrelInstance))
        return nullptr;
    return reinterpret_cast<const VastrelInstance*>(gameModeLists[which].GetData());
}

// Searches list 0 before list 1 and each from its start, so an id present in both resolves to the
// entry in list 0. If nothing matches, out is the invalid reference. Returning out lets a caller
// pass the call straight on as an argument.
VastrelReference& ModeManager::FindGameModeDefinition(VastrelReference& out, uint32_t gameModeId) const
{
    out = VastrelInvalidReference;
    for (uint32_t which = 0; which < 2; ++which)
    {
        const VastrelInstance* list = GameModeList(which);
        if (list == nullptr)
            continue;
        const uint32_t n = mode_manager_detail::CountElements(*list, GameModeDefinitionFields::kGameModes);
        for (uint32_t i = 0; i < n; ++i)
        {
            VastrelReference entry;
            // An element too small for a reference is equally small at every index, so the rest of
            // this list is given up. The other list is still searched.
            if (!mode_manager_detail::ReadReferenceElement(*list, GameModeDefinitionFields::kGameModes, i, entry))
                break;
            const VastrelInstance* definition = entry.container.Get();
            if (definition != nullptr && definition->GetModeId() == gameModeId)
            {
                out = entry;
                return out;
            }
        }
    }
    return out;
}

// The challenge's link supplies only a mode id; the definition itself comes from the lists. A
// linked mode that neither list contains therefore gives the invalid reference.
VastrelReference& ModeManager::GetGameModeDefinitionOf(VastrelReference& out, const VastrelInstance* challenge) const
{
    out = VastrelInvalidReference;
    const VastrelInstance* mode = challenge != nullptr ? challenge->GetLinkField().container.Get() : nullptr;
    if (mode == nullptr)
        return out;
    return FindGameModeDefinition(out, mode->GetModeId());
}

// Works for any event by id, running or not. On false, out keeps what the caller had in it.
bool ModeManager::GetEventTeamLimits(uint32_t eventId, GameModeDefinitionFields::TeamLimits& out) const
{
    const VastrelInstance* challenge =
        challengeManager != nullptr ? challengeManager->GetChallengeInstance(int32_t(eventId)).record : nullptr;
    VastrelReference definition = VastrelInvalidReference;
    return challenge != nullptr &&
           GameModeDefinitionFields::ReadTeamLimits(GetGameModeDefinitionOf(definition, challenge), out);
}

// Only a running challenge counts. Otherwise a null challenge is passed on, which yields the
// invalid reference.
VastrelReference& ModeManager::GetCurrentGameModeDefinition(VastrelReference& out) const
{
    const VastrelInstance* challenge =
        challengeManager != nullptr && challengeManager->IsChallengeRunning() ? challengeManager->currentChallenge.record
                                                                              : nullptr;
    return GetGameModeDefinitionOf(out, challenge);
}

bool ModeManager::IsCurrentChallengeOpenPlay() const
{
    if (challengeManager == nullptr || !challengeManager->IsChallengeRunning())
        return false;
    VastrelReference definition;
    // The call fills the local and returns a reference to it, so the definition stays alive while
    // the flag is read.
    return GameModeDefinitionFields::IsOpenPlay(GetCurrentGameModeDefinition(definition));
}

void ModeManager::SetupGameModeSounds()
{
    // Returning here leaves the scheduler's earlier entries in place; they are not cleared.
    if (module == nullptr || challengeManager == nullptr || !challengeManager->IsChallengeRunning())
        return;
    VastrelReference definition;
    GetCurrentGameModeDefinition(definition);
    // The side is that of the local competitor, so machines in the same challenge can end up with
    // different sound sets.
    const bool cop = module->competitors.IsLocalCompetitorCop();
    VastrelReference sounds[GameModeSoundScheduler::kMaxEntries];
    // The cap has to be applied here, before the loop writes to the fixed array; the one inside
    // SetEntries would come too late.
    const uint32_t n = std::min(GameModeDefinitionFields::GetSoundCount(definition, cop), GameModeSoundScheduler::kMaxEntries);
    for (uint32_t i = 0; i < n; ++i)
        sounds[i] = GameModeDefinitionFields::GetSound(definition, cop, i);
    // Called even when n is 0, which empties the scheduler for a mode without sounds.
    module->gameModeSounds.SetEntries(sounds, n);
}
