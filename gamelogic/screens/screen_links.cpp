#include "gamelogic/screens/screen_links.h"

#include <algorithm>
#include <cstring>
#include <deque>

#include "app/modules/module_directory.h"
#include "app/modules/module_handle.h"
#include "core/text/fixed_wide_string.h"
#include "core/text/string_crc_constant.h"
#include "core/time/date_time.h"
#include "core/time/game_clock.h"
#include "gamelogic/field_readers.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/game_logic_module_ui.h"
#include "gamelogic/module_interfaces.h"
#include "gamelogic/pursuit/weapons/weapon_types.h"
#include "gamelogic/pursuit/weapons/weapons_manager.h"
#include "gamelogic/roads/road_world.h"
#include "network/network_module.h"
#include "player/peripherals/peripherals_module.h"
#include "player/system_module.h"
#include "resource/vehicle_list.h"
#include "ui/viewmodels/events_data_source.h"
#include "ui/viewmodels/leaderboard_view_model.h"
#include "ui/viewmodels/player_list_view_model.h"
#include "ui/viewmodels/progression_view_model.h"
#include "ui/managers/localised_text_formatter.h"
#include "ui/managers/ui_managers.h"
#include "ui/pages/carousel_view_models.h"
#include "ui/viewmodels/unlocks_view_model.h"

namespace
{
GameLogicModuleData* g_screensModule = nullptr;

const UnlockManager* Unlocks()
{
    return g_screensModule != nullptr ? &g_screensModule->unlocks : nullptr;
}
const GameProgressionManager* Progression()
{
    return g_screensModule != nullptr ? &g_screensModule->progression : nullptr;
}
// The event in progress: -1 without one, 0 racer, 1 cop.
int32_t EventSide()
{
    if (g_screensModule == nullptr)
        return -1;
    const VantixGameReport& report = g_screensModule->saveGameOnline.report;
    return !report.IsRunning() ? -1 : report.stats.side != 0 ? 1 : 0;
}
uint32_t Medal(uint32_t event, bool cop)
{
    return Progression() != nullptr ? Progression()->GetEventMedal(event, cop) : 0;
}

// -1 without an active local competitor, 0 racer, 1 cop.
int32_t LocalSide()
{
    const Competitor* local =
        g_screensModule != nullptr ? g_screensModule->competitors.GetLocalCompetitor() : nullptr;
    return local == nullptr ? -1 : local->isCop != 0 ? 1 : 0;
}

bool IsUnlocked(uint32_t asset)
{
    return Unlocks() != nullptr && Unlocks()->IsUnlocked(asset);
}
bool HasUnlockEntries(uint32_t asset)
{
    return Unlocks() != nullptr && Unlocks()->HasUnlockEntries(asset);
}
int32_t UnlockBounty(uint32_t asset)
{
    return Unlocks() != nullptr ? Unlocks()->GetUnlockBounty(asset) : 0;
}

bool NextUnlock(bool cop, int32_t bounty, uint32_t after, uint32_t* unlockId, uint32_t* asset)
{
    const uint8_t* entry = Unlocks() != nullptr ? Unlocks()->FindNextUnlock(cop, bounty, after) : nullptr;
    if (entry == nullptr)
        return false;
    std::memcpy(unlockId, entry + UnlockManager::Layout::kUnlockId, sizeof *unlockId);
    std::memcpy(asset, entry + UnlockManager::Layout::kAssetId, sizeof *asset);
    return true;
}

// Copies of the competitors' inline names (at most 31 units each), in the text holders the player
// list hands out.
char16_t g_nameText[CompetitorsManager::kCompetitors][Competitor::kNameCapacity];
FixedWideString g_names[CompetitorsManager::kCompetitors];

const FixedWideString* CompetitorName(uint32_t slot)
{
    const Competitor* c =
        g_screensModule != nullptr ? g_screensModule->competitors.GetActive(int32_t(slot)) : nullptr;
    if (c == nullptr)
        return nullptr;
    WideStringCopyN(g_nameText[slot], Competitor::kNameCapacity, c->name, Competitor::kNameCapacity);
    g_names[slot] = FixedWideString(g_nameText[slot], Competitor::kNameCapacity);
    return &g_names[slot];
}
// The race-car module's vehicle list: count and entry in order; bit 0 of the flag byte marks a
// police car, bit 1 a selectable one.
uint32_t VehicleCount()
{
    const VehicleListSet* list = RaceCarInterface::GetVehicleList();
    return list != nullptr ? list->IndexEntryCount() : 0;
}
const VehicleListEntry* VehicleAt(uint32_t index)
{
    const VehicleListSet* list = RaceCarInterface::GetVehicleList();
    return list != nullptr ? list->VehicleAt(int32_t(index)) : nullptr;
}
const VehicleListEntry* FindVehicle(uint32_t id)
{
    const VehicleListSet* list = RaceCarInterface::GetVehicleList();
    return list != nullptr ? list->FindVehicle(id) : nullptr;
}
// The definition of the weapon one of whose levels the asset unlocks; the null definition for an
// asset that unlocks no weapon level.
WeaponDefinition WeaponOfAsset(uint32_t asset)
{
    const WeaponsManager* w = g_screensModule != nullptr ? g_screensModule->modes.weaponsManager : nullptr;
    for (uint32_t type = 1; w != nullptr && asset != 0 && type <= WeaponType::kLast; ++type)
    {
        const WeaponDefinition d = w->GetDefinition(type);
        for (int32_t level = 0; level < int32_t(WeaponsManager::kLevels); ++level)
            if (d.LevelId(level) == asset)
                return d;
    }
    return WeaponDefinition(DovResource::THandle{});
}

// The milestones the career screens name in each category (by the category's milestone type),
// and the definition each name stands for.
struct NamedMilestone
{
    int32_t type;
    const char* name;
    uint32_t id;
};
constexpr NamedMilestone kNamedMilestones[] = {
    {2, "Busts", 745176},
    {2, "SpikeStrips", 256882},
    {2, "EMPs", 745210},
    {2, "HelicopterSpikeStrips", 745174},
    {2, "RoadBlocksHit", 745175},
    {3, "CopWrecks", 745181},
    {3, "SpikeStrips", 745177},
    {3, "EMPs", 745178},
    {3, "JammersHit", 745180},
    {3, "Turbos", 745179},
    {1, "CopBlitzhuntsPlayed", 745173},
    {1, "CopInterceptorsPlayed", 745182},
    {1, "RacerBlitzhuntsPlayed", 745183},
    {1, "RacerInterceptorsPlayed", 745185},
    {1, "RacesPlayed", 745184},
    {0, "TimeAtTopSpeed", 745186},
    {0, "OncomingDistance", 745187},
    {0, "DriftDistance", 745188},
    {0, "SlipstreamDistance", 745189},
    {0, "TimeUsingNitrous", 745190},
    {0, "NitrousBarsFilled", 745191},
    {0, "NearMisses", 745192},
    {0, "DistanceOnShortcuts", 745193},
    {0, "DistanceDriven", 745194},
    {0, "Crashes", 745195},
};

// The milestone a career screen names: its statistic's lifetime total and its levels' thresholds
// in the statistic's unit. The driving milestones' second definitions have no id here.
bool NamedMilestoneOf(uint32_t nameHash, int32_t type, bool second, ProgressionWorld::Milestone* out)
{
    if (g_screensModule == nullptr || second)
        return false;
    for (const NamedMilestone& m : kNamedMilestones)
    {
        if (m.type != type || DovCore::StringCrc32Constant(m.name) != nameHash)
            continue;
        MilestoneDefinitionView definition;
        if (!g_screensModule->milestones.FindDefinition(m.id, &definition) || definition.levels == nullptr)
            return false;
        out->value = g_screensModule->milestones.GetStatValue(m.id);
        out->levelCount = std::min(definition.levelCount, ProgressionWorld::Milestone::kMostLevels);
        for (uint32_t i = 0; i < out->levelCount; ++i)
            out->thresholds[i] = GetMilestoneThreshold(definition, i);
        return true;
    }
    return false;
}

// The events of the challenge instance table as the event browser reads them: built on the first
// read of each and kept (their addresses with them) until the links are installed again.
std::deque<EventsWorld::Event>& EventRecords()
{
    static std::deque<EventsWorld::Event> records;
    return records;
}

const EventsWorld::Event* FindInstanceEvent(uint32_t id)
{
    if (g_screensModule == nullptr)
        return nullptr;
    const ChallengeInstance instance = g_screensModule->challenges.GetChallengeInstance(int32_t(id));
    if (instance.IsEmpty())
        return nullptr;
    for (const EventsWorld::Event& e : EventRecords())
        if (e.id == id)
            return &e;
    EventsWorld::Event e{};
    e.id = id;
    e.name = instance.record->GetHandleField("Name", 0);
    e.description = instance.record->GetHandleField("Description", 0);
    EventRecords().push_back(e);
    return &EventRecords().back();
}

// The mode manager's playlist at the index as the playlist source reads it, rebuilt from the
// entry at each call (the source reads one playlist at a time); null past the last. The data
// carries no speedwall texts for a playlist.
const PlayerScreensWorld::Playlist* PlaylistAt(uint32_t index)
{
    static PlayerScreensWorld::Playlist view;
    const VastrelInstance* entry =
        g_screensModule != nullptr ? g_screensModule->modes.GetPlaylistAt(index) : nullptr;
    if (entry == nullptr)
        return nullptr;
    view = {};
    view.id = PlaylistFields::GetId(*entry);
    view.name = entry->GetHandleField("Name", 0);
    view.description = entry->GetHandleField("Description", 0);
    view.events = PlaylistFields::GetEvents(*entry, view.eventCount);
    view.playerLimit = int32_t(entry->GetMaxPlayers());
    return &view;
}

constexpr uint32_t kScreenRankNameField = DovCore::StringCrc32Constant("Name");

// The network module's published state; null without one.
const NetworkModuleState* ScreensNetwork()
{
    return static_cast<const NetworkModuleState*>(
        GetModuleDirectory().GetInboxSlot(InboxSlot::NetworkHandle));
}
bool ScreensInOnlineGame()
{
    return ScreensNetwork() != nullptr && ScreensNetwork()->IsInOnlineGame();
}

// The game modes' result list of the current event, and its entry; null past the list.
const ModeResultList* Results()
{
    return g_screensModule != nullptr ? &g_screensModule->modes.results : nullptr;
}
const ModeResultList::Entry* ResultEntry(uint32_t entry)
{
    const ModeResultList* r = Results();
    return r != nullptr && entry < r->count && entry < ModeResultList::kMaxEntries ? &r->entries[entry]
                                                                                   : nullptr;
}

// The tier is stored signed; the screens read it as the unsigned tier number.
uint32_t TierOf(const VehicleListEntry& e)
{
    return uint32_t(uint16_t(e.tier));
}

// The UI's formatter, which writes the language's texts, numbers and times.
const LocalisedTextFormatter* Formatter()
{
    return g_screensModule != nullptr && g_screensModule->uiManagers != nullptr ? &g_screensModule->uiManagers->formatter
                                                                                : nullptr;
}

// The text of the id with each value put in the placeholder of its name: a text id as that text,
// anything else as a plain integer. At most eight values are given.
void FormatScreenText(FixedWideString& out, uint32_t id, const EventsWorld::TextValue* values, uint32_t count)
{
    const LocalisedTextFormatter* f = Formatter();
    if (f == nullptr)
        return;
    constexpr uint32_t kMostValues = 8;
    NumberMessageParameter numbers[kMostValues];
    StringIdMessageParameter texts[kMostValues];
    UIMessageParameter* parameters[kMostValues] = {};
    const uint32_t n = count < kMostValues ? count : kMostValues;
    for (uint32_t i = 0; i < n; ++i)
    {
        if (values[i].isTextId != 0)
        {
            texts[i].Set(values[i].name, uint32_t(values[i].number));
            parameters[i] = &texts[i];
        }
        else
        {
            numbers[i].SetInteger(values[i].name, values[i].number, 1);
            parameters[i] = &numbers[i];
        }
    }
    f->Format(out, id, parameters, n);
}

// The local competitor's index; -1 without one.
int32_t LocalIndex()
{
    return g_screensModule != nullptr ? g_screensModule->competitors.localIndex : -1;
}
} // namespace

void InstallScreenLinks(GameLogicModuleData* module)
{
    g_screensModule = module;
    EventsWorld::ResetLinks();
    ProgressionWorld::ResetLinks();
    UnlocksWorld::ResetLinks();
    PlayerScreensWorld::ResetLinks();
    EventScreensWorld::ResetLinks();
    Browser::SetCarouselLinks({});
    if (module == nullptr)
        return;

    // The game-mode carousels: an asset's unlock in either career, and the player's medal of an
    // event in the item's career. The game-mode definitions carry no destination texts, so an
    // item leads nowhere.
    Browser::CarouselLinks carousel;
    carousel.context = module;
    carousel.isUnlocked = [](void*, uint32_t asset) { return IsUnlocked(asset); };
    carousel.hasEventMedal = [](void*, uint32_t event, bool cop)
    { return Progression() != nullptr && Progression()->HasEventMedal(event, cop); };
    Browser::SetCarouselLinks(carousel);

    EventsWorld::Links& events = EventsWorld::GetLinks();
    EventRecords().clear();
    // The game's event list is the challenge instance table.
    events.eventCount = [] { return g_screensModule->challenges.instanceIndex.GetCount(); };
    events.findEvent = FindInstanceEvent;
    events.isUnlocked = IsUnlocked;
    events.lockedChallengesForEvent = [](uint32_t event)
    { return Unlocks() != nullptr ? Unlocks()->CountLockedChallengesForEvent(event) : 0; };
    events.localSide = []
    {
        const int32_t side = LocalSide();
        return side < 0 ? EventsWorld::kNoSide : side == 1 ? EventsWorld::kCopSide : EventsWorld::kRacerSide;
    };

    events.isCopVehicle = [](uint32_t vehicle)
    {
        const VehicleListEntry* e = FindVehicle(vehicle);
        return e != nullptr && (e->flags[0] & 1u) != 0;
    };
    events.vehicleName = [](uint32_t vehicle)
    {
        const VehicleListEntry* e = FindVehicle(vehicle);
        return e != nullptr ? e->name : 0u;
    };
    events.hasUnlockedCarOfTier = [](uint32_t tier, int32_t side)
    {
        const uint32_t count = VehicleCount();
        for (uint32_t i = 0; i < count; ++i)
        {
            const VehicleListEntry* e = VehicleAt(i);
            if (e == nullptr || TierOf(*e) != tier || (e->flags[0] & 2u) == 0)
                continue;
            if (((e->flags[0] & 1u) != 0) != (side == EventsWorld::kCopSide))
                continue;
            if (HasUnlockEntries(e->id) && IsUnlocked(e->id))
                return true;
        }
        return false;
    };
    events.triggerPosition = [](uint32_t id, KoMathVPU::Vector4& position)
    {
        const RoadWorld::Links& w = RoadWorld::GetLinks();
        return w.findTriggerPosition != nullptr && w.findTriggerPosition(id, position);
    };

    // The profile's record of the event, and its best time.
    events.isPlayed = [](uint32_t event) {
        return g_screensModule != nullptr && g_screensModule->saveGame.profile.HasEventRecord(int32_t(event));
    };
    events.bestTime = [](uint32_t event, int64_t* microseconds)
    {
        const int64_t best =
            Progression() != nullptr ? Progression()->GetEventBest(event) : GameProgressionManager::kNoTime;
        if (best == GameProgressionManager::kNoTime)
            return false;
        *microseconds = best;
        return true;
    };
    // The road of that id in the road manager's data: its name text id (0 for no such road).
    events.roadName = [](uint32_t road)
    {
        const int32_t count = g_screensModule != nullptr ? g_screensModule->roads.GetRoadCount() : 0;
        for (int32_t i = 0; i < count; ++i)
        {
            const RoadRecord* r = g_screensModule->roads.GetRoad(i);
            if (r != nullptr && r->id == road)
                return r->property;
        }
        return 0u;
    };
    events.inOnlineGame = ScreensInOnlineGame;
    events.medal = [](uint32_t event, int32_t side) { return Medal(event, side == EventsWorld::kCopSide); };
    events.formatText = FormatScreenText;
    // A time as the UI writes times (minutes, seconds and hundredths).
    events.formatTime = [](FixedWideString& out, int64_t microseconds)
    {
        const LocalisedTextFormatter* f = Formatter();
        if (f == nullptr)
            return;
        TimeMessageParameter time;
        time.Set("time", microseconds > 0 ? uint64_t(microseconds) : 0u);
        time.AppendValue(f->GetContext(), nullptr, out);
    };
    events.formatPosition = [](FixedWideString& out, int32_t position)
    {
        const LocalisedTextFormatter* f = Formatter();
        if (f == nullptr)
            return;
        NumberMessageParameter number;
        number.SetInteger("position", position, 1);
        number.AppendValue(f->GetContext(), nullptr, out);
    };
    // The game mode id of the current event's game mode (the online game's event while in one).
    events.onlineEventMode = []
    {
        if (g_screensModule == nullptr)
            return 0u;
        VastrelReference definition;
        g_screensModule->modes.GetCurrentGameModeDefinition(definition);
        const VastrelInstance* record = definition.container.Get();
        return record != nullptr ? VastrelFieldAccessor::ReadWord(*record, GameModeDefinitionFields::kGameModeId) : 0u;
    };

    ProgressionWorld::Links& progression = ProgressionWorld::GetLinks();
    progression.currentRank = [](bool cop)
    { return Progression() != nullptr ? Progression()->GetHighestUnlockedRank(cop) : 0; };
    progression.profileBounty = [](bool cop)
    { return Progression() != nullptr ? Progression()->GetBounty(cop) : 0; };
    progression.eventBounty = [] { return Progression() != nullptr ? Progression()->GetEventBounty() : 0; };
    progression.eventSide = EventSide;
    // The careers' event groups as the gameplay bundle holds them.
    // The ranks of the side's rank list, as the unlocks grant them.
    progression.hasRank = [](int32_t rank, bool cop)
    { return Progression() != nullptr && Progression()->GetRankList().FindRankEntry(rank, cop) != nullptr; };
    progression.rankBounty = [](int32_t rank, bool cop)
    { return Progression() != nullptr ? Progression()->GetRankUnlockBounty(rank, cop) : 0; };
    progression.rankForBounty = [](int32_t bounty, bool cop)
    { return Progression() != nullptr ? Progression()->GetRankForBounty(bounty, cop) : 0; };
    progression.highestRank = [](bool cop)
    { return Progression() != nullptr ? Progression()->GetMaxRank(cop) : 0; };
    progression.topBounty = [](bool cop)
    { return Progression() != nullptr ? Progression()->GetRankList().GetMaxRankBounty(cop) : 0; };
    progression.rankName = [](int32_t rank, bool cop)
    { return Progression() != nullptr ? Progression()->GetRankField(rank, cop, kScreenRankNameField) : 0u; };
    progression.recommendationIsNew = []
    { return Progression() != nullptr && Progression()->recommendationIsNew != 0; };
    // The profile's facts: its start date, and the time played on the side.
    progression.creationDate = [](DateTime* out)
    {
        if (g_screensModule == nullptr || g_screensModule->saveGame.profile.database == nullptr)
            return false;
        *out = g_screensModule->saveGame.profile.GetDate();
        return true;
    };
    progression.timePlayed = [](bool cop)
    {
        return g_screensModule != nullptr ? g_screensModule->saveGame.profile.GetPlayTimeMicroseconds(cop)
                                          : int64_t(0);
    };
    progression.onlineTimePlayed = [](bool cop)
    { return Progression() != nullptr ? int64_t(Progression()->GetCareerStatTotalMicros(cop)) : int64_t(0); };
    progression.distanceDriven = [](bool cop)
    { return Progression() != nullptr ? float(Progression()->GetCareerStatTotal(cop)) : 0.0f; };
    // The road manager's shortcuts: those the profile has found, and all of them.
    progression.shortcutsFound = []
    { return g_screensModule != nullptr ? int32_t(g_screensModule->roads.CountShortcuts(true)) : 0; };
    progression.shortcutsTotal = []
    { return g_screensModule != nullptr ? int32_t(g_screensModule->roads.CountShortcuts(false)) : 0; };
    // The milestones' levels of a type: reached, and all that exist.
    progression.levelsReached = [](int32_t type)
    { return g_screensModule != nullptr ? g_screensModule->milestones.SumProgressForType(type, true) : 0u; };
    progression.levelsTotal = [](int32_t type)
    { return g_screensModule != nullptr ? g_screensModule->milestones.SumProgressForType(type, false) : 0u; };
    progression.milestone = NamedMilestoneOf;
    progression.eventGroupCount = []
    { return g_screensModule != nullptr ? g_screensModule->eventGroups.GetGroupCount() : 0u; };
    progression.eventGroup = [](uint32_t index, bool* cop, const uint32_t** events, uint32_t* count)
    {
        EventGroupIndex::Group group;
        if (g_screensModule == nullptr || !g_screensModule->eventGroups.GetGroup(index, group))
            return false;
        *cop = group.cop;
        *events = group.events;
        *count = group.count;
        return true;
    };
    progression.award = Medal;
    progression.isUnlocked = IsUnlocked;
    progression.unlockBounty = UnlockBounty;
    progression.localSide = LocalSide;
    // The career screens' weapon order: helicopter, road block, cop spike strip, cop EMP, jammer,
    // turbo, racer spike strip, racer EMP. The level is the unlocked one (-1 before the first).
    progression.weaponLevel = [](uint32_t weapon)
    {
        static constexpr uint32_t kTypes[8] = {
            WeaponType::Helicopter, WeaponType::RoadBlock, WeaponType::CopSpikeStrip,   WeaponType::CopEMP,
            WeaponType::Jammer,     WeaponType::Overdrive, WeaponType::RacerSpikeStrip, WeaponType::RacerEMP};
        const WeaponsManager* w =
            g_screensModule != nullptr ? g_screensModule->modes.weaponsManager : nullptr;
        if (w == nullptr || weapon >= 8)
            return -1;
        return w->GetUnlockedLevel(w->GetDefinitionHandle(kTypes[weapon]));
    };
    // A car the profile has driven: its car statistics row counts a selection (each event's end
    // adds one for the car it was driven in).
    progression.wasDriven = [](uint32_t vehicle)
    {
        return g_screensModule != nullptr &&
               g_screensModule->saveGame.profile.GetCarStat(int32_t(vehicle), 0) != 0;
    };
    progression.vehicleCount = VehicleCount;
    progression.vehicle = [](uint32_t index, uint32_t* id, uint32_t* flags)
    {
        const VehicleListEntry* e = VehicleAt(index);
        if (e == nullptr)
            return false;
        *id = e->id;
        *flags = e->flags[0];
        return true;
    };

    UnlocksWorld::Links& unlocks = UnlocksWorld::GetLinks();
    unlocks.localIsCop = [] { return LocalSide() == 1; };
    unlocks.newUnlockCount = [](bool cop)
    { return Unlocks() != nullptr ? Unlocks()->CountNewUnlocks(cop) : 0; };
    unlocks.newUnlock = [](bool cop, int32_t i)
    { return Unlocks() != nullptr ? Unlocks()->GetNewUnlock(cop, i) : 0u; };
    unlocks.isUnlocked = IsUnlocked;
    unlocks.hasUnlockEntries = HasUnlockEntries;
    unlocks.unlockBounty = UnlockBounty;
    unlocks.nextUnlock = NextUnlock;
    unlocks.rankNameForBounty = [](int32_t bounty, bool cop)
    {
        const GameProgressionManager* p = Progression();
        return p != nullptr ? p->GetRankField(p->GetRankForBounty(bounty, cop), cop, kScreenRankNameField) : 0u;
    };
    unlocks.isVehicle = [](uint32_t asset) { return FindVehicle(asset) != nullptr; };
    unlocks.isRank = [](uint32_t asset)
    { return Progression() != nullptr && Progression()->IsRankAsset(asset); };
    // A weapon level's unlock, and the name of its weapon's definition.
    unlocks.isWeapon = [](uint32_t asset) { return !WeaponOfAsset(asset).IsNull(); };
    unlocks.weaponName = [](uint32_t asset) { return uint32_t(WeaponOfAsset(asset).NameText()); };
    unlocks.isEvent = [](uint32_t asset)
    { return Progression() != nullptr && Progression()->IsEventAsset(asset); };
    // The cop career's busts: the profile's total, and those of the event in progress (which the
    // screen adds only while that event is played as cop).
    unlocks.profileBusts = []
    { return g_screensModule != nullptr ? g_screensModule->saveGame.profile.GetSideStatTSB(true) : 0; };
    unlocks.eventBusts = []
    {
        const VantixGameReport* report =
            g_screensModule != nullptr ? &g_screensModule->saveGameOnline.report : nullptr;
        return report != nullptr && report->IsRunning() ? report->stats.busts : 0;
    };
    unlocks.eventSide = EventSide;
    unlocks.vehicleCount = VehicleCount;
    unlocks.vehicle = [](uint32_t index, uint32_t* id, uint32_t* flags, uint32_t* tier, uint32_t* name)
    {
        const VehicleListEntry* e = VehicleAt(index);
        if (e == nullptr)
            return false;
        *id = e->id;
        *flags = e->flags[0];
        *tier = TierOf(*e);
        *name = e->name;
        return true;
    };

    PlayerScreensWorld::Links& players = PlayerScreensWorld::GetLinks();
    players.competitorCount = []
    { return g_screensModule != nullptr ? uint32_t(g_screensModule->competitors.activeCount) : 0u; };
    players.isActive = [](uint32_t slot) {
        return g_screensModule != nullptr && g_screensModule->competitors.GetActive(int32_t(slot)) != nullptr;
    };
    players.name = CompetitorName;
    players.competitorType = [](uint32_t slot)
    {
        const Competitor* c =
            g_screensModule != nullptr ? g_screensModule->competitors.GetActive(int32_t(slot)) : nullptr;
        return c != nullptr ? c->type : int32_t(kCompetitorNone);
    };
    players.localIsCop = [] { return LocalSide() == 1; };
    players.playlistCount = []
    { return g_screensModule != nullptr ? g_screensModule->modes.GetPlaylistCount() : 0u; };
    players.playlistAt = PlaylistAt;
    // The online game of the network module: its players and attributes.
    players.inOnlineGame = ScreensInOnlineGame;
    players.onlinePlayerCount = []
    {
        const NetworkModuleState* network = ScreensNetwork();
        return network != nullptr ? int32_t(network->GetPlayerCount()) : 0;
    };
    players.gameAttribute = [](const char* name) -> const char*
    {
        const NetworkModuleState* network = ScreensNetwork();
        return network != nullptr ? network->GetGameAttribute(name) : nullptr;
    };
    players.localBustedOrWrecked = []
    {
        const Competitor* local = g_screensModule != nullptr ? g_screensModule->competitors.GetLocalCompetitor() : nullptr;
        return local != nullptr && local->IsBeingBustedOrWrecked();
    };
    // The local competitor's pursuit, and the status manager's escape.
    players.inPursuit = []
    {
        const PursuitManager* p = g_screensModule != nullptr ? g_screensModule->modes.pursuitManager : nullptr;
        return p != nullptr && LocalIndex() >= 0 && p->IsInPursuit(LocalIndex());
    };
    players.escaped = []
    {
        const PlayerStatusManager* s = g_screensModule != nullptr ? g_screensModule->modes.playerStatusManager : nullptr;
        return s != nullptr && s->HasSomeoneJustEscaped();
    };
    players.clock = [](int64_t* microseconds)
    {
        const SystemModule* system = FindModule<SystemModule>(HandleSlot::System);
        const GameClock* clock = system != nullptr ? system->GetGameClock() : nullptr;
        if (clock == nullptr || clock->running == 0)
            return false;
        *microseconds = int64_t(clock->timeUs);
        return true;
    };

    EventScreensWorld::Links& board = EventScreensWorld::GetLinks();
    board.localIsCop = [] { return LocalSide() == 1; };
    // The current event's leaderboard as the game modes keep it.
    board.entryCount = [] { return Results() != nullptr ? Results()->count : 0u; };
    board.position = [](uint32_t entry)
    { return ResultEntry(entry) != nullptr ? ResultEntry(entry)->position : 0; };
    board.name = [](uint32_t entry)
    {
        const ModeResultList::Entry* e = ResultEntry(entry);
        return e != nullptr && e->name != nullptr ? e->name : "";
    };
    board.time = [](uint32_t entry)
    { return ResultEntry(entry) != nullptr ? ResultEntry(entry)->time : ModeResultList::kNoTime; };
    board.recommendationTime = []
    { return Results() != nullptr ? Results()->recommendedTime : ModeResultList::kNoTime; };
    // The 1-based number of the entry that recommended the event; 0 without one.
    board.recommenderEntry = []
    {
        for (uint32_t i = 0; Results() != nullptr && i < Results()->count; ++i)
            if (Results()->entries[i].recommended != 0)
                return i + 1;
        return 0u;
    };
    // The current event's number; none while no event runs.
    board.currentEventKey = [](uint32_t* key)
    {
        const ChallengeInstance& current = g_screensModule->challenges.currentChallenge;
        if (current.IsEmpty())
            return false;
        *key = uint32_t(current.number);
        return true;
    };
    // The local controller's menu up and down.
    board.navigation = [](float* up, float* down)
    {
        const PeripheralsModule* peripherals = FindModule<PeripheralsModule>(HandleSlot::Peripherals);
        const ControllerState* s = peripherals != nullptr ? peripherals->GetControllerState(0) : nullptr;
        *up = s != nullptr ? s->actions[kMenuActionSource[kMenuUp]].value : 0.0f;
        *down = s != nullptr ? s->actions[kMenuActionSource[kMenuDown]].value : 0.0f;
    };
    board.simulationClockWord = []
    {
        ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::System);
        SystemModule* system = handle != nullptr ? handle->Module<SystemModule>() : nullptr;
        const GameClock* clock = system != nullptr ? system->GetSimClock() : nullptr;
        return clock != nullptr ? clock->frameCount : 0u;
    };
}
