/*
 * Sorts newly won unlock assets into lists per kind, publishes them and the currently shown
 * unlocks to the UI through a property table, and answers path queries about car tiers. Game data
 * comes in through one shared set of function pointers, which may be unset. SetupUnlocks fills the
 * lists, the SetCurrent calls choose what is shown, and the table's getters read both back.
 * Update, called repeatedly, moves the pictures through loading, showing and unloading as the
 * shown unlock changes. TierDataSource keeps no state and works each answer out afresh from the
 * same pointers.
 */
#include "ui/viewmodels/unlocks_view_model.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "core/memory/member_offset.h"
#include "core/text/string_crc_constant.h"
#include "resource/binding/binding_path.h"
#include "resource/binding/binding_reader.h"

namespace UnlocksWorld
{
// The function-local static is built on the first call, so the links can be set from any start-up
// code whatever the order in which source files are initialised.
Links& GetLinks()
{
    static Links links;
    return links;
}

// Assigns over the one object, so references already obtained from GetLinks stay valid and see the
// cleared values.
void ResetLinks() { GetLinks() = Links{}; }
} // namespace UnlocksWorld

namespace DovViewModels
{
namespace
{
using DovBinding::BindingPath;
using DovBinding::BindingReader;
using E = DovBinding::EBindingValueType;
using U = UnlocksViewModel;

// Any link may be null. Each use in this code tests the pointer before calling and falls back to
// 0, false or an empty result, so the model also works with no game data connected.
const UnlocksWorld::Links& L() { return UnlocksWorld::GetLinks(); }
constexpr uint32_t H(const char* text) { return DovCore::StringCrc32Constant(text); }

bool LocalIsCop() { return L().localIsCop != nullptr && L().localIsCop(); }
// Without the link every unlock has bounty 0, so GetUnlocksCount then counts all entries for any
// limit of 0 or more.
int32_t UnlockBounty(uint32_t asset) { return L().unlockBounty != nullptr ? L().unlockBounty(asset) : 0; }
bool IsUnlocked(uint32_t asset) { return L().isUnlocked != nullptr && L().isUnlocked(asset); }
bool Is(bool (*kind)(uint32_t), uint32_t asset) { return kind != nullptr && kind(asset); }
bool IsRankAsset(uint32_t asset) { return Is(L().isRank, asset); }
bool IsWeaponAsset(uint32_t asset) { return Is(L().isWeapon, asset); }
bool IsVehicleAsset(uint32_t asset) { return Is(L().isVehicle, asset); }

U& Model(void* object) { return *static_cast<U*>(object); }

// Copies exactly sizeof(T) raw bytes, so T must match the value type the property row declares.
// That is why the getters cast counts to int32_t and flags to uint8_t. The copy needs no alignment
// of out.
template <class T> bool Put(void* out, T value)
{
    std::memcpy(out, &value, sizeof value);
    return true;
}

// A list entry below the list's count.
bool ListEntry(const uint32_t* ids, uint32_t count, void* out, uint32_t index)
{
    // The bound is the live count, not the array's capacity: entries past the count may be left
    // over from an earlier SetupUnlocks. When the test fails, out is left untouched.
    return index < count && Put(out, ids[index]);
}
bool GetRankUnlock(void* o, void* out, uint32_t i) { return ListEntry(Model(o).rankUnlocks, Model(o).rankCount, out, i); }
bool GetTierUnlock(void* o, void* out, uint32_t i) { return ListEntry(Model(o).tierUnlocks, Model(o).tierCount, out, i); }
bool GetWeaponUnlock(void* o, void* out, uint32_t i)
{
    return ListEntry(Model(o).weaponUnlocks, Model(o).weaponCount, out, i);
}
bool GetVehicleUnlock(void* o, void* out, uint32_t i)
{
    return ListEntry(Model(o).vehicleUnlocks, Model(o).vehicleCount, out, i);
}
bool GetSequenceUnlock(void* o, void* out, uint32_t i)
{
    return ListEntry(Model(o).sequenceUnlocks, Model(o).sequenceCount, out, i);
}
bool GetSequenceSkippable(void* o, void* out, uint32_t i)
{
    const U& m = Model(o);
    // Only the showcase sequence reports 1. A list of opening sequence then showcase therefore
    // reads 0, 1.
    return i < m.sequenceCount && Put(out, uint8_t(m.sequenceUnlocks[i] == U::kShowcaseSequence ? 1 : 0));
}
bool GetImage(void* o, void* out, uint32_t i)
{
    const void* picture = Model(o).Image(i);
    return picture != nullptr && Put(out, picture);
}
// Two kinds of absence differ here. With no weapon shown the read fails, while a shown weapon that
// lacks stat i succeeds with text id 0, the empty text. The index is handed to the link unchecked.
bool GetWeaponStat(void* o, void* out, uint32_t i, bool value)
{
    const U& m = Model(o);
    if (m.shownWeapon == 0)
        return false;
    uint32_t name = 0, text = 0;
    if (L().weaponStat == nullptr || !L().weaponStat(m.shownWeapon, i, &name, &text))
        return Put(out, uint32_t(0));
    return Put(out, value ? text : name);
}
bool GetWeaponStatName(void* o, void* out, uint32_t i) { return GetWeaponStat(o, out, i, false); }
bool GetWeaponStatValue(void* o, void* out, uint32_t i) { return GetWeaponStat(o, out, i, true); }
// Asset 0 means nothing is shown and gives sequence 0 without asking the link. The getters that
// use this still succeed, so the UI reads 0 rather than a failed read.
uint32_t SequenceOf(uint32_t asset) { return asset != 0 && L().sequence != nullptr ? L().sequence(asset) : 0; }
bool GetRankSequence(void* o, void* out, uint32_t) { return Put(out, SequenceOf(Model(o).shownRank)); }
bool GetTierSequence(void* o, void* out, uint32_t) { return Put(out, SequenceOf(Model(o).shownTier)); }
bool GetWeaponSequence(void* o, void* out, uint32_t) { return Put(out, SequenceOf(Model(o).shownWeapon)); }
bool GetNumRanks(void* o, void* out, uint32_t) { return Put(out, int32_t(Model(o).rankCount)); }
bool GetNumTiers(void* o, void* out, uint32_t) { return Put(out, int32_t(Model(o).tierCount)); }
bool GetNumWeapons(void* o, void* out, uint32_t) { return Put(out, int32_t(Model(o).weaponCount)); }
bool GetNumVehicles(void* o, void* out, uint32_t) { return Put(out, int32_t(Model(o).vehicleCount)); }
bool GetNumSequences(void* o, void* out, uint32_t) { return Put(out, int32_t(Model(o).sequenceCount)); }
bool GetNumShowcase(void* o, void* out, uint32_t) { return Put(out, Model(o).showcaseSequenceCount); }
bool GetBustCount(void* o, void* out, uint32_t) { return Put(out, Model(o).BustCount()); }

// A row names either a member offset, for a plain field, or a getter with offset 0, for a value
// worked out on each read. The element count of the list rows uses the same kMost constants that
// cap the lists in SetupUnlocks, so both change together.
const ViewModelPropertyRow kRows[] = {
    {"GetRankUnlockName", nullptr, MemberOffset(&U::rankName), nullptr, 1, E::StringId, 0, "The name of the rank"},
    {"GetTierUnlockName", nullptr, MemberOffset(&U::tierName), nullptr, 1, E::StringId, 0, "The current tier name"},
    {"GetWeaponName", nullptr, MemberOffset(&U::weaponName), nullptr, 1, E::StringId, 0, "The current weapon name"},
    {"GetRankBounty", nullptr, MemberOffset(&U::rankBounty), nullptr, 1, E::Int32, 0, "The bounty for the rank"},
    {"GetWeaponBounty", nullptr, MemberOffset(&U::weaponBounty), nullptr, 1, E::Int32, 0, "The bounty for the rank"},
    {"Image", nullptr, 0, GetImage, int32_t(U::kMostPictures), E::Texture, 2, "Array of images for the unlock"},
    {"GetWeaponStatName", nullptr, 0, GetWeaponStatName, 3, E::StringId, 2, "The unlocked car for this type."},
    {"GetWeaponStatValue", nullptr, 0, GetWeaponStatValue, 3, E::StringId, 2, "The unlocked car for this type."},
    {"GetRankSequence", nullptr, 0, GetRankSequence, 1, E::StringId, 1,
     "The sequence to play when this rank is unlocked."},
    {"GetTierSequence", nullptr, 0, GetTierSequence, 1, E::StringId, 1,
     "The sequence to play when this rank is unlocked."},
    {"GetWeaponSequence", nullptr, 0, GetWeaponSequence, 1, E::StringId, 1,
     "The sequence to play when this weapon is unlocked."},
    {"RankUnlock", nullptr, 0, GetRankUnlock, int32_t(U::kMostRanks), E::StringId, 2, "Array of rank unlocks"},
    {"TierUnlock", nullptr, 0, GetTierUnlock, int32_t(U::kMostTiers), E::StringId, 2, "Array of tier unlocks"},
    {"WeaponUnlock", nullptr, 0, GetWeaponUnlock, int32_t(U::kMostWeapons), E::StringId, 2, "Array of weapon unlocks"},
    {"VehicleUnlock", nullptr, 0, GetVehicleUnlock, int32_t(U::kMostVehicles), E::StringId, 2,
     "Array of weapon unlocks"},
    {"SequenceUnlock", nullptr, 0, GetSequenceUnlock, int32_t(U::kMostSequences), E::StringId, 2,
     "Array of sequence unlocks"},
    {"SequenceUnlockSkippable", nullptr, 0, GetSequenceSkippable, int32_t(U::kMostSequences), E::Bool, 2,
     "Is the sequence skippable"},
    {"NumRankUnlocks", nullptr, 0, GetNumRanks, 1, E::Int32, 1, "The number of rank unlocks"},
    {"NumTierUnlocks", nullptr, 0, GetNumTiers, 1, E::Int32, 1, "The number of tier unlocks"},
    {"NumWeaponUnlocks", nullptr, 0, GetNumWeapons, 1, E::Int32, 1, "The number of weapon unlocks"},
    {"NumVehicleUnlocks", nullptr, 0, GetNumVehicles, 1, E::Int32, 1, "The number of vehicle unlocks"},
    {"NumSequenceUnlocks", nullptr, 0, GetNumSequences, 1, E::Int32, 1, "The number of sequence unlocks"},
    {"NumShowcaseSequenceUnlocks", nullptr, 0, GetNumShowcase, 1, E::Int32, 1, "The number of sequence unlocks"},
    {"BustCount", nullptr, 0, GetBustCount, 1, E::Int32, 1, "The number of busts"},
};
// The row count is taken from the array, so a new row needs no change here.
const ViewModelTypeTable kTable = {"UnlocksViewModel", sizeof(U),   "Unlock ViewModel", nullptr, 0, kRows,
                                   uint32_t(sizeof kRows / sizeof kRows[0]), "Unlocks", "Unlocks ViewModel"};

// Appends the id unless the list has it or is full.
void AddUnique(uint32_t* ids, uint32_t capacity, uint32_t& count, uint32_t id)
{
    // The duplicate search comes before the capacity test. A full list drops further ids silently,
    // and the order of first arrival is kept.
    for (uint32_t i = 0; i < count; ++i)
        if (ids[i] == id)
            return;
    if (count < capacity)
        ids[count++] = id;
}
} // namespace

// The lists are emptied before registration, so a binding that reads the object straight
// afterwards finds counts of 0. The result is that of the registration alone.
bool UnlocksViewModel::Init(GameLogicModuleData* owner, DovBinding::BindingManager& manager)
{
    module = owner;
    ResetLists();
    return RegisterBindingType(manager, this);
}

bool UnlocksViewModel::RegisterBindingType(DovBinding::BindingManager& manager, UnlocksViewModel* object)
{
    return RegisterViewModelType(manager, kTable, object);
}

// Only the counts are cleared, not the arrays, since readers stop at the count. Leaving the
// showing state makes Image answer null at once.
void UnlocksViewModel::ResetLists()
{
    rankCount = tierCount = weaponCount = vehicleCount = sequenceCount = 0;
    shownRank = rankName = shownTier = tierName = shownWeapon = weaponName = vehicleUnlock = 0;
    rankBounty = tierBounty = weaponBounty = vehicleBounty = 0;
    showcaseSequenceCount = 0;
    pictureState = kWaiting;
}

// Rebuilds the lists from the new unlocks of the local player's side. Unlike ResetLists it leaves
// the shown unlocks and the picture state alone, so it can run while something is on screen.
void UnlocksViewModel::SetupUnlocks()
{
    rankCount = tierCount = weaponCount = vehicleCount = sequenceCount = 0;
    const bool cop = LocalIsCop();
    const int32_t count = L().newUnlockCount != nullptr && L().newUnlock != nullptr ? L().newUnlockCount(cop) : 0;
    for (int32_t i = 0; i < count; ++i)
    {
        const uint32_t asset = L().newUnlock(cop, i);
        // The first matching kind wins, so the order of these tests decides where an asset with
        // several kinds goes. Events are skipped on purpose before the sequence tests, and an
        // asset that matches nothing is dropped.
        if (IsRankAsset(asset))
            AddUnique(rankUnlocks, kMostRanks, rankCount, asset);
        else if (IsWeaponAsset(asset))
            AddUnique(weaponUnlocks, kMostWeapons, weaponCount, asset);
        else if (IsVehicleAsset(asset))
            AddUnique(vehicleUnlocks, kMostVehicles, vehicleCount, asset);
        else if (Is(L().isTier, asset))
            AddUnique(tierUnlocks, kMostTiers, tierCount, asset);
        else if (Is(L().isEvent, asset))
            continue;
        else if (asset == kShowcaseSequence)
            AddUnique(sequenceUnlocks, kMostSequences, sequenceCount, asset);
        else if (asset == kOpeningSequence || asset == kClosingSequence)
        {
            // An opening or closing sequence replaces whatever was queued and is followed by the
            // showcase. For example, showcase then opening ends as opening, showcase. A later
            // showcase adds nothing because AddUnique finds it. These two writes skip the capacity
            // test, so kMostSequences must be at least 2.
            sequenceCount = 0;
            sequenceUnlocks[sequenceCount++] = asset;
            sequenceUnlocks[sequenceCount++] = kShowcaseSequence;
        }
    }
}

void UnlocksViewModel::SetCurrentRankUnlock(uint32_t asset)
{
    // The bounty has to be set first, because the rank's name is looked up by bounty and side, not
    // by asset.
    rankBounty = UnlockBounty(asset);
    rankName = L().rankNameForBounty != nullptr ? L().rankNameForBounty(rankBounty, LocalIsCop()) : 0;
    shownRank = asset;
}

void UnlocksViewModel::SetCurrentTierUnlock(uint32_t asset)
{
    shownTier = asset;
    tierName = L().tierName != nullptr ? L().tierName(asset) : 0;
    tierBounty = UnlockBounty(asset);
}

void UnlocksViewModel::SetCurrentWeaponUnlock(uint32_t asset)
{
    shownWeapon = asset;
    // Asset 0 clears the weapon without calling the links. It also makes the weapon stat getters
    // fail and the weapon sequence read 0.
    if (asset == 0)
    {
        weaponName = 0;
        weaponBounty = 0;
        return;
    }
    weaponName = L().weaponName != nullptr ? L().weaponName(asset) : 0;
    weaponBounty = UnlockBounty(asset);
}

void UnlocksViewModel::SetCurrentVehicleUnlock(uint32_t asset)
{
    vehicleUnlock = asset;
    vehicleBounty = UnlockBounty(asset);
}

// Walks the unlock table from an entry id until it meets an asset of the wanted kind, and returns
// that asset, or 0 if there is none. The after value is an unlock id, not an asset. If entry 10 is
// a weapon and entry 11 a rank, a search for ranks from 0 rejects 10, continues after 10 and
// returns the asset of 11.
uint32_t UnlocksViewModel::NextOfKind(bool cop, int32_t bounty, uint32_t after, bool (*kind)(uint32_t)) const
{
    if (L().nextUnlock == nullptr)
        return 0;
    // Each step starts after the entry the last one returned; the table's entries bound the walk.
    for (uint32_t step = 0; step < 65536; ++step)
    {
        uint32_t unlockId = 0, asset = 0;
        if (!L().nextUnlock(cop, bounty, after, &unlockId, &asset))
            return 0;
        if (kind(asset))
            return asset;
        // An entry that returns the id it was asked to follow makes no progress, so the walk ends
        // instead of repeating it up to the step limit.
        if (unlockId == after)
            return 0;
        after = unlockId;
    }
    return 0;
}

uint32_t UnlocksViewModel::GetNextRankUnlock(int32_t bounty, uint32_t after) const
{
    return NextOfKind(LocalIsCop(), bounty, after, IsRankAsset);
}

uint32_t UnlocksViewModel::GetNextWeaponUnlock(int32_t bounty, uint32_t after) const
{
    return NextOfKind(LocalIsCop(), bounty, after, IsWeaponAsset);
}

uint32_t UnlocksViewModel::GetNextVehicleUnlock(int32_t bounty, uint32_t after) const
{
    return NextOfKind(LocalIsCop(), bounty, after, IsVehicleAsset);
}

// Searches from the start of the table for a side given by the caller, whereas GetNextRankUnlock
// uses the local player's side and resumes after a given entry.
uint32_t UnlocksViewModel::FindNextRankUnlock(bool cop, int32_t bounty) const
{
    return NextOfKind(cop, bounty, 0, IsRankAsset);
}

uint32_t UnlocksViewModel::FindNextWeaponUnlock(bool cop, int32_t bounty) const
{
    return NextOfKind(cop, bounty, 0, IsWeaponAsset);
}

uint32_t UnlocksViewModel::FindNextVehicleUnlock(bool cop, int32_t bounty) const
{
    return NextOfKind(cop, bounty, 0, IsVehicleAsset);
}

// Without a bounty this is the total of all five lists. With one, it counts the entries whose own
// bounty is at or below the limit: bounties 1000, 5000 and 5001 against 5000 give 2.
int32_t UnlocksViewModel::GetUnlocksCount(bool hasBounty, int32_t bounty) const
{
    if (!hasBounty)
        return int32_t(rankCount + tierCount + weaponCount + vehicleCount + sequenceCount);
    const struct
    {
        const uint32_t* ids;
        uint32_t count;
    } lists[5] = {{rankUnlocks, rankCount},
                  {tierUnlocks, tierCount},
                  {weaponUnlocks, weaponCount},
                  {vehicleUnlocks, vehicleCount},
                  {sequenceUnlocks, sequenceCount}};
    int32_t within = 0;
    for (const auto& list : lists)
        for (uint32_t i = 0; i < list.count; ++i)
            within += UnlockBounty(list.ids[i]) <= bounty ? 1 : 0;
    return within;
}

int32_t UnlocksViewModel::BustCount() const
{
    const int32_t profile = L().profileBusts != nullptr ? L().profileBusts() : 0;
    // Event busts are added only when the event's side is 1. A profile total of 40 with 3 in the
    // event gives 43 on that side and 40 otherwise.
    const bool copEvent = L().eventSide != nullptr && L().eventSide() == 1;
    return profile + (copEvent && L().eventBusts != nullptr ? L().eventBusts() : 0);
}

const void* UnlocksViewModel::Image(uint32_t index) const
{
    // pictureCount is already set while the handles are still being acquired, so the state must be
    // tested as well as the index.
    if (pictureState != kShowing || index >= pictureCount)
        return nullptr;
    return pictures[index].GetData();
}

// One step of the picture state machine, which never blocks: a state whose request is pending
// returns and is tried again on the next call. The cycle is waiting, loading, acquiring, showing,
// unloading and back to waiting.
void UnlocksViewModel::Update()
{
    switch (pictureState)
    {
    case kWaiting:
    {
        const uint32_t asset = PictureAsset();
        int32_t bundle = 0;
        uint32_t count = 0;
        // Nothing to show, or no pictures for the asset, leaves the state at waiting, so the next
        // call asks again.
        if (asset == 0 || L().pictures == nullptr || !L().pictures(asset, &bundle, &count))
            return;
        // The asset is remembered because the shown unlock can change while the bundle loads. The
        // later states work on this one until it is unloaded.
        currentPictureAsset = asset;
        // Bundle 12 gives UNLOCK12.BNDL. The name is kept in a member because the unload, many
        // calls later, must pass the same one.
        std::snprintf(bundleName, sizeof bundleName, "UI\\IMAGES\\UNLOCKS\\UNLOCK%d.BNDL", int(bundle));
        requests->LoadBundle(bundleName);
        pictureState = kLoadingBundle;
        [[fallthrough]];
    }
    case kLoadingBundle:
    {
        if (requests->IsLoadPending())
            return;
        int32_t bundle = 0;
        uint32_t count = 0;
        // The count is asked for again because the load usually spans several calls and the locals
        // of the waiting state are gone. A failed lookup gives 0 pictures, and the cycle still
        // goes on to its unload.
        if (L().pictures == nullptr || !L().pictures(currentPictureAsset, &bundle, &count))
            count = 0;
        // Capped to the size of both ids and pictures; further pictures are ignored.
        const uint32_t n = count < kMostPictures ? count : kMostPictures;
        uint64_t ids[kMostPictures] = {};
        for (uint32_t i = 0; i < n; ++i)
            ids[i] = L().pictureId != nullptr ? L().pictureId(currentPictureAsset, i) : 0;
        requests->Acquire(ids, n, pictures);
        pictureCount = n;
        pictureState = kAcquiring;
        return;
    }
    case kAcquiring:
        if (!requests->IsAcquirePending())
            pictureState = kShowing;
        return;
    case kShowing:
        // The pictures stay while their asset is still the shown vehicle or the shown rank. If
        // asset 7 is up and both have moved on, this call starts the unload, and a new asset is
        // picked up only after that has finished.
        if (currentPictureAsset == vehicleUnlock || currentPictureAsset == shownRank)
            return;
        // The handles are let go before the unload request, so none still refers to a picture of
        // the bundle being unloaded.
        for (uint32_t i = 0; i < pictureCount; ++i)
            pictures[i] = DovResource::THandle{};
        requests->UnloadBundle(bundleName);
        pictureState = kUnloading;
        return;
    case kUnloading:
        if (requests->IsUnloadPending())
            return;
        pictureState = kWaiting;
        currentPictureAsset = 0;
        pictureCount = 0;
        return;
    default:
        return;
    }
}

void UnlocksViewModel::LoadBundle(const char* name)
{
    bundleLoad.ResetAndAddBundle(name, 0, &requestCompletion, 0);
    bundleLoad.Submit();
}

bool UnlocksViewModel::IsLoadPending() { return Contract::IsPending(bundleLoad.state); }

// Each 64-bit id is passed as its low half, then its high half: 0x0000000200000001 becomes 1 and
// 2. The ids are split out before Submit, so the caller's array may be a local. The request is
// given the addresses of the handles, so these should outlive it, as the model's own picture array
// does.
void UnlocksViewModel::Acquire(const uint64_t* ids, uint32_t count, DovResource::THandle* handles)
{
    pictureAcquire.Reset();
    for (uint32_t i = 0; i < count; ++i)
        pictureAcquire.AddResource(uint32_t(ids[i]), uint32_t(ids[i] >> 32), kPictureType, &handles[i]);
    pictureAcquire.Submit();
}

bool UnlocksViewModel::IsAcquirePending() { return Contract::IsPending(pictureAcquire.state); }

void UnlocksViewModel::UnloadBundle(const char* name)
{
    bundleUnload.ResetAndAddBundle(name, 0, &requestCompletion);
    bundleUnload.Submit();
}

bool UnlocksViewModel::IsUnloadPending() { return Contract::IsPending(bundleUnload.state); }

// A tier is open as soon as one of its vehicles has the selectable bit, has unlock entries and is
// unlocked. A tier with no such vehicle, or with no vehicles at all, is locked.
bool TierDataSource::IsTierLocked(uint32_t tier)
{
    // Bit 1, so mask 2: flags 6 pass the test and flags 5 do not.
    constexpr uint32_t kSelectable = 1u << 1;
    const uint32_t count = L().vehicleCount != nullptr && L().vehicle != nullptr ? L().vehicleCount() : 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t id = 0, flags = 0, carTier = 0, name = 0;
        if (!L().vehicle(i, &id, &flags, &carTier, &name) || carTier != tier || (flags & kSelectable) == 0)
            continue;
        if (L().hasUnlockEntries != nullptr && L().hasUnlockEntries(id) && IsUnlocked(id))
            return false;
    }
    return true;
}

namespace
{
bool Next(const BindingPath& path, uint32_t position, uint32_t& hash, uint32_t& index)
{
    return NamedSourceComponent(path, position, &hash, &index);
}

// Answers one field of a tier, named by the path component at position. Tiers count from 1 but
// definitions from 0, so tier 3 reads definition 2, and tier 0 is refused before the subtraction
// can wrap.
bool AnswerTierField(const BindingPath& path, uint32_t position, BindingReader& reader, uint32_t tier)
{
    uint32_t hash = 0, index = 0;
    if (!Next(path, position, hash, index))
        return false;
    uint32_t headline = 0, description = 0;
    const char* icon = nullptr;
    if (tier < 1 || L().tierDefinition == nullptr || !L().tierDefinition(tier - 1, &headline, &description, &icon))
        return false;
    // The hashes are computed at compile time, so two field names with the same hash would be a
    // duplicate case and fail to compile.
    switch (hash)
    {
    case H("Headline"):
        reader.OnStringId(headline);
        return true;
    case H("Description"):
        reader.OnStringId(description);
        return true;
    case H("IsLocked"):
        reader.OnBool(TierDataSource::IsTierLocked(tier) ? 1 : 0);
        return true;
    case H("NumUnlockedVehicles"):
    case H("UnlockedVehicleNames"):
    {
        const uint32_t count = L().vehicleCount != nullptr && L().vehicle != nullptr ? L().vehicleCount() : 0;
        uint32_t unlocked = 0;
        for (uint32_t i = 0; i < count; ++i)
        {
            uint32_t id = 0, flags = 0, carTier = 0, name = 0;
            if (!L().vehicle(i, &id, &flags, &carTier, &name) || carTier != tier || !IsUnlocked(id))
                continue;
            // Name indexes count from 1 over the unlocked cars of this tier only. If vehicles 3
            // and 7 qualify, index 2 gives the name of vehicle 7, while index 0 or 3 matches
            // nothing and the read fails. For the count the same loop runs to its end.
            if (++unlocked == index && hash == H("UnlockedVehicleNames"))
            {
                reader.OnStringId(name);
                return true;
            }
        }
        if (hash == H("UnlockedVehicleNames"))
            return false;
        reader.OnInt32(int32_t(unlocked));
        return true;
    }
    default:
        return false;
    }
}
} // namespace

// Reads the component at position and, for Tiers and CurrentTier, passes position + 1 on so that
// the next component names the field. Returning false means the path has no answer and the reader
// has not been called.
bool TierDataSource::Evaluate(const BindingPath& path, uint32_t position, BindingReader& reader)
{
    uint32_t hash = 0, index = 0;
    if (!Next(path, position, hash, index))
        return false;
    const uint32_t definitions = L().tierCount != nullptr ? L().tierCount() : 0;
    switch (hash)
    {
    case H("NumTiers"):
    {
        // The highest tier used by any vehicle, locked or not, rather than the number of
        // definitions. Vehicles in tiers 1, 2 and 5 give 5, and no vehicles give 0.
        uint32_t highest = 0;
        const uint32_t count = L().vehicleCount != nullptr && L().vehicle != nullptr ? L().vehicleCount() : 0;
        for (uint32_t i = 0; i < count; ++i)
        {
            uint32_t id = 0, flags = 0, tier = 0, name = 0;
            if (L().vehicle(i, &id, &flags, &tier, &name) && tier > highest)
                highest = tier;
        }
        reader.OnInt32(int32_t(highest));
        return true;
    }
    case H("Icon"):
    {
        uint32_t headline = 0, description = 0;
        const char* icon = nullptr;
        if (index < 1 || index > definitions || L().tierDefinition == nullptr ||
            !L().tierDefinition(index - 1, &headline, &description, &icon))
            return false;
        // The lock is tested first, so a locked tier shows the lock icon even when its definition
        // has one of its own. An open tier without an icon answers null, which still counts as an
        // answer.
        if (IsTierLocked(index))
            reader.OnText("locked");
        else if (icon == nullptr)
            reader.OnNull();
        else
            reader.OnText(icon);
        return true;
    }
    case H("Tiers"):
        if (index < 1 || index > definitions)
            return false;
        return AnswerTierField(path, position + 1, reader, index);
    case H("CurrentTier"):
    {
        uint32_t tier = 0;
        // The link can report that there is no current tier, and then the whole path fails
        // whichever field was asked for.
        if (L().onlineCarTier == nullptr || !L().onlineCarTier(&tier))
            return false;
        return AnswerTierField(path, position + 1, reader, tier);
    }
    default:
        return false;
    }
}
} // namespace DovViewModels
