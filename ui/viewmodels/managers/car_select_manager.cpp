/*
 * Builds the list of cars a player may choose from, keeps the chosen car and colour of each
 * competitor, and stages the chosen car in a showroom. A build starts with Reset, fills m_entries,
 * selects a default and leaves the manager hidden; Show then lets Update bring the showroom up.
 * Update steps a camera state first and, once the spawn place is ready, a loading state and the
 * presentation; when hidden it walks the loading state back down before the camera's. Game and
 * showroom are reached through the callbacks in links and showroom, which may be null. The steps
 * poll and never block, so Update must keep being called, also after Hide.
 */
#include "ui/viewmodels/managers/car_select_manager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/text/crc.h"
#include "resource/binding/binding_manager.h"
#include "resource/vehicle_list.h"

namespace
{
// Both are bits of flags[0], so an entry with 0x03 there passes both tests below.
constexpr uint8_t kCarSelectCopFlag = 0x01;
constexpr uint8_t kCarSelectSelectableFlag = 0x02;
// Recipients are a mask with one bit for each of eight players; OnCompetitorJoined sets a single
// bit instead.
constexpr uint8_t kCarSelectEveryPlayer = 0xFF;

bool IsCarSelectCop(const VehicleListEntry& v)
{
    return (v.flags[0] & kCarSelectCopFlag) != 0;
}
bool IsCarSelectSelectable(const VehicleListEntry& v)
{
    return (v.flags[0] & kCarSelectSelectableFlag) != 0;
}

// A callback that is not set yields none, so the fallback chosen at each call decides how the
// manager behaves without it: without isUnlocked, for example, a car counts as locked.
template <class R, class F, class... A> R AskCarSelectLink(F* f, R none, void* context, A... args)
{
    return f != nullptr ? f(context, args...) : none;
}

// The binding getters receive the bound CarSelectVehicle as object and write one bool to out. The
// index is ignored because each is registered with a count of 1.
bool CarSelectIsLocked(void* object, void* out, uint32_t)
{
    *static_cast<bool*>(out) = static_cast<const CarSelectVehicle*>(object)->IsLocked();
    return true;
}
bool CarSelectIsNew(void* object, void* out, uint32_t)
{
    *static_cast<bool*>(out) = static_cast<const CarSelectVehicle*>(object)->isNew != 0;
    return true;
}
bool CarSelectIsGiftCar(void* object, void* out, uint32_t)
{
    *static_cast<bool*>(out) = static_cast<const CarSelectVehicle*>(object)->giftCar != 0;
    return true;
}
bool CarSelectIsAvailable(void* object, void* out, uint32_t)
{
    *static_cast<bool*>(out) = static_cast<const CarSelectVehicle*>(object)->available != 0;
    return true;
}
} // namespace

bool CarSelectVehicle::RegisterBindingType(DovBinding::BindingManager& manager)
{
    using DovBinding::EBindingValueType;
    constexpr const char* kType = "CarSelectVehicle";
    // The type comes first because the members are attached to it by name. Below, the call stands
    // before "&& ok", so a failure does not stop the later registrations but still makes the
    // result false.
    bool ok = manager.RegisterType(kType, sizeof(CarSelectVehicle), "Car Select Information");
    ok = manager.RegisterMethod(kType, "IsLocked", nullptr, CarSelectIsLocked, 1, EBindingValueType::Bool, 1, "IsLocked") && ok;
    ok = manager.RegisterMethod(kType, "IsNew", nullptr, CarSelectIsNew, 1, EBindingValueType::Bool, 1, "IsNew") && ok;
    ok = manager.RegisterMethod(kType, "IsGiftCar", nullptr, CarSelectIsGiftCar, 1, EBindingValueType::Bool, 1, "IsGiftCar") && ok;
    ok = manager.RegisterMethod(kType, "IsAvailable", nullptr, CarSelectIsAvailable, 1, EBindingValueType::Bool, 1,
                                "IsAvailable") &&
         ok;
    ok = manager.RegisterField(kType, "DistanceDriven", nullptr, offsetof(CarSelectVehicle, distanceDriven), 1,
                               EBindingValueType::Float, 0, "DistanceDriven") &&
         ok;
    return ok;
}

// A negative result puts a first. Gift cars lead, then available ones, then unlocked ones, then
// those with a bounty, the lower bounty first. Otherwise equal cars with bounties 0, 5000 and 2000
// end up as 2000, 5000, 0.
int32_t CompareCarSelectVehicles(const CarSelectVehicle& a, const CarSelectVehicle& b)
{
    // Two gift cars are equal in this key and go on to the next one, so the order stays strict.
    if (a.giftCar != b.giftCar)
        return a.giftCar != 0 ? -1 : 1;
    if (a.available != b.available)
        return a.available != 0 ? -1 : 1;
    if (a.locked != b.locked)
        return a.locked != 0 ? 1 : -1;
    const bool aBounty = a.unlockBounty != 0;
    const bool bBounty = b.unlockBounty != 0;
    if (aBounty != bBounty)
        return aBounty ? -1 : 1;
    if (a.unlockBounty != b.unlockBounty)
        return a.unlockBounty < b.unlockBounty ? -1 : 1;
    return 0;
}

// --- The list. ---

const VehicleListSet* CarSelectManager::Vehicles() const
{
    return links.vehicleList != nullptr ? links.vehicleList(links.context) : nullptr;
}

const VehicleListEntry* CarSelectManager::VehicleRecord(uint32_t vehicle) const
{
    const VehicleListSet* set = Vehicles();
    // Id 0 means no vehicle and is never looked up.
    return set != nullptr && vehicle != 0 ? set->FindVehicle(vehicle) : nullptr;
}

// An unknown vehicle reads as tier 0. The signed tier is converted to 16 unsigned bits here and in
// the other comparisons with m_loadedTier, so both sides must keep the same conversion.
uint16_t CarSelectManager::TierOf(uint32_t vehicle) const
{
    const VehicleListEntry* v = VehicleRecord(vehicle);
    return v != nullptr ? uint16_t(v->tier) : 0;
}

// Folds an index outside the competitor arrays into -1, so callers need only test for a value of 0
// or more before indexing.
int32_t CarSelectManager::Local() const
{
    const int32_t local = AskCarSelectLink<int32_t>(links.localCompetitor, -1, links.context);
    return local >= 0 && local < int32_t(kCompetitors) ? local : -1;
}

// The pointer leads into m_entries, so the next build or sort may put another car behind it.
const CarSelectVehicle* CarSelectManager::FindEntry(uint32_t vehicle) const
{
    for (uint32_t i = 0; i < m_count; ++i)
        if (m_entries[i].vehicleId == vehicle)
            return &m_entries[i];
    return nullptr;
}

// The selections of the competitors are left alone; only the list and the showroom state start
// afresh.
void CarSelectManager::Reset()
{
    m_count = 0;
    m_shownVehicle = 0;
    m_copSide = 0;
    // A car still standing in the showroom goes before the manager forgets it.
    ForgetCar();
    m_preload = 0;
    m_cameraState = 0;
    m_loadingState = 0;
    m_dataNumber = kDefaultDataNumber;
    m_loadedTier = 0;
    m_presentationSequence = 0;
    m_timeOfDay = kNoonSeconds;
    m_showing = 0;
    m_presentationStarted = 0;
    m_colourRequests = 0;
    m_loadedBundle[0] = 0;
    m_pictures.clear();
    m_mode = kModeIdle;
}

// The side is set after Reset, which clears it. The builders set m_dataNumber after this call for
// the same reason.
void CarSelectManager::StartBuild(bool cop)
{
    Reset();
    m_copSide = cop ? 1 : 0;
}

// False once the list is full, with nothing changed.
bool CarSelectManager::Append(uint32_t vehicle, bool available)
{
    if (m_count >= kMaxEntries)
        return false;
    CarSelectVehicle& e = m_entries[m_count++];
    // Slots are reused between builds, so an old gift mark would otherwise stay on the new car.
    e = CarSelectVehicle();
    e.vehicleId = vehicle;
    e.locked = AskCarSelectLink<bool>(links.isUnlocked, false, links.context, vehicle) ? 0 : 1;
    // New means unlocked but never selected according to the statistics; a locked car is not new.
    e.isNew = e.locked == 0 && AskCarSelectLink<uint32_t>(links.carStat, 0u, links.context, vehicle, kCarStatSelected) == 0 ? 1 : 0;
    e.unlockBounty = AskCarSelectLink<int32_t>(links.unlockBounty, 0, links.context, vehicle);
    e.available = available ? 1 : 0;
    e.distanceDriven = float(AskCarSelectLink<uint32_t>(links.carStat, 0u, links.context, vehicle, kCarStatDistance));
    return true;
}

bool CarSelectManager::AnyUsableAvailable() const
{
    for (uint32_t i = 0; i < m_count; ++i)
        if (m_entries[i].IsUsable() && m_entries[i].available != 0)
            return true;
    return false;
}

// The stable sort keeps cars that compare equal in the order they were added.
void CarSelectManager::Sort()
{
    std::stable_sort(m_entries, m_entries + m_count, [](const CarSelectVehicle& a, const CarSelectVehicle& b) {
        return CompareCarSelectVehicles(a, b) < 0;
    });
}

// Selects the first car, then lets the first later one that is new, usable and available replace
// it. Each choice is sent, so the other players may receive two selections, of which the last one
// counts. An empty list selects 0.
void CarSelectManager::ChooseDefault()
{
    SetSelectedVehicle(m_count > 0 ? m_entries[0].vehicleId : 0);
    for (uint32_t i = 1; i < m_count; ++i)
    {
        const CarSelectVehicle& e = m_entries[i];
        if (e.isNew != 0 && e.IsUsable() && e.available != 0)
        {
            SetSelectedVehicle(e.vehicleId);
            break;
        }
    }
}

// If nothing can be used, one car becomes a gift, and the order of the steps decides which. For an
// event the first listed car is marked and then sorted to the top. For a tier the list is sorted
// first, so with locked cars at bounties 5000 and 2000 the one at 2000 becomes the gift.
void CarSelectManager::FinishBuild(bool fromEvent)
{
    if (fromEvent)
    {
        if (!AnyUsableAvailable() && m_count > 0)
            m_entries[0].giftCar = 1;
        Sort();
    }
    else
    {
        Sort();
        if (!AnyUsableAvailable() && m_count > 0)
            m_entries[0].giftCar = 1;
    }
    // The colour is cleared before the default is chosen, so that the selection the other
    // players receive already carries it.
    const int32_t local = Local();
    if (local >= 0)
        m_selectedColour[local] = 0;
    ChooseDefault();
    m_mode = kModeHidden;
}

// Takes the event's own cars for the local player's side, then may widen the list from the full
// vehicle list, depending on how many were added.
void CarSelectManager::BuildFromEvent(uint32_t eventId, uint32_t dataNumber)
{
    const int32_t local = Local();
    StartBuild(local >= 0 && AskCarSelectLink<bool>(links.isCopCompetitor, false, links.context, local));
    m_dataNumber = dataNumber;
    const VehicleListSet* set = Vehicles();
    const bool cop = m_copSide != 0;

    uint32_t listed[kMaxEventVehicles];
    uint32_t listedCount = AskCarSelectLink<uint32_t>(links.eventVehicles, 0u, links.context, eventId, listed, kMaxEventVehicles);
    // The callback reports its own count, so it is cut to the size of the array before the loop
    // reads it.
    listedCount = std::min(listedCount, kMaxEventVehicles);
    uint32_t added = 0;
    for (uint32_t i = 0; i < listedCount && set != nullptr; ++i)
    {
        const VehicleListEntry* v = set->FindVehicle(listed[i]);
        // Skips unknown cars, cars of the other side and repeats. They do not count as added and
        // so influence the widening below.
        if (v == nullptr || IsCarSelectCop(*v) != cop || Contains(listed[i]))
            continue;
        if (Append(listed[i], true))
            ++added;
    }

    // With no event car the whole side is offered as available. With two or more, the rest of the
    // first car's tier is added as unavailable. Exactly one car stands alone.
    if (added >= 2 || added == 0)
    {
        // Nothing is sorted yet, so entry 0 is still the first event car that was accepted. Two
        // additions also imply that set is not null and knows this car.
        const int16_t tier = added >= 2 ? set->FindVehicle(m_entries[0].vehicleId)->tier : 0;
        for (int32_t i = 0; set != nullptr; ++i)
        {
            const VehicleListEntry* v = set->VehicleAt(i);
            // VehicleAt ends the list with null; there is no separate count.
            if (v == nullptr)
                break;
            if (IsCarSelectCop(*v) != cop || !IsCarSelectSelectable(*v) || (added >= 2 && v->tier != tier) ||
                Contains(v->id) || !AskCarSelectLink<bool>(links.hasUnlockEntries, false, links.context, v->id))
                continue;
            Append(v->id, added == 0);
        }
    }
    FinishBuild(true);
}

// Takes the side from the online tier, not from the local competitor, and offers each match as
// available.
void CarSelectManager::BuildFromTier(uint32_t tier, uint32_t dataNumber)
{
    StartBuild(AskCarSelectLink<bool>(links.onlineTierIsCop, false, links.context));
    m_dataNumber = dataNumber;
    const VehicleListSet* set = Vehicles();
    const bool cop = m_copSide != 0;
    for (int32_t i = 0; set != nullptr; ++i)
    {
        const VehicleListEntry* v = set->VehicleAt(i);
        if (v == nullptr)
            break;
        // Compares the tier as 16 unsigned bits, so a negative tier matches its unsigned form,
        // such as 65535 for -1.
        if (!IsCarSelectSelectable(*v) || IsCarSelectCop(*v) != cop || uint32_t(uint16_t(v->tier)) != tier ||
            Contains(v->id) || !AskCarSelectLink<bool>(links.hasUnlockEntries, false, links.context, v->id))
            continue;
        Append(v->id, true);
    }
    FinishBuild(false);
}

// Keeps the caller's order and marks each car new and available, without sorting and without a
// gift car. Only the first kMaxEntries ids are looked at, and unknown ones leave no gap.
void CarSelectManager::BuildFromList(const uint32_t* vehicles, uint32_t count, uint32_t dataNumber)
{
    const int32_t local = Local();
    StartBuild(local >= 0 && AskCarSelectLink<bool>(links.isCopCompetitor, false, links.context, local));
    m_dataNumber = dataNumber;
    count = std::min(count, kMaxEntries);
    for (uint32_t i = 0; i < count && vehicles != nullptr; ++i)
    {
        if (VehicleRecord(vehicles[i]) == nullptr || m_count >= kMaxEntries)
            continue;
        CarSelectVehicle& e = m_entries[m_count++];
        e = CarSelectVehicle();
        e.vehicleId = vehicles[i];
        e.unlockBounty = AskCarSelectLink<int32_t>(links.unlockBounty, 0, links.context, vehicles[i]);
        e.isNew = 1;
        e.available = 1;
    }
    // Cleared before the selection below is sent, so that the message does not carry the colour of
    // an earlier car.
    if (local >= 0)
        m_selectedColour[local] = 0;
    // The first car is selected directly. ChooseDefault would move on to a later usable one, since
    // here they are all marked new.
    SetSelectedVehicle(m_count > 0 ? m_entries[0].vehicleId : 0);
    m_mode = kModeHidden;
}

// --- The selection. ---

void CarSelectManager::SendSelection(uint8_t recipients) const
{
    // Without a local competitor both getters return 0, which goes out as no choice.
    if (links.sendSelection != nullptr)
        links.sendSelection(links.context, GetSelectedVehicleId(), GetSelectedColourId(), recipients);
}

// The shown car changes even without a local competitor. Nothing is loaded here: StepLoading
// compares m_shownVehicle with the car on the floor and swaps it during later updates.
void CarSelectManager::SetSelectedVehicle(uint32_t vehicle)
{
    m_shownVehicle = vehicle;
    const int32_t local = Local();
    if (local >= 0)
        m_selectedVehicle[local] = vehicle;
    SendSelection(kCarSelectEveryPlayer);
}

void CarSelectManager::SetSelectedColour(uint32_t colour)
{
    const int32_t local = Local();
    if (local >= 0)
        m_selectedColour[local] = colour;
    SendSelection(kCarSelectEveryPlayer);
}

uint32_t CarSelectManager::GetSelectedVehicleId() const
{
    return GetSelectedVehicleOf(Local());
}

uint32_t CarSelectManager::GetSelectedColourId() const
{
    return GetSelectedColourOf(Local());
}

// Accepts the -1 that Local returns and answers 0 for it, as for any index outside the array.
uint32_t CarSelectManager::GetSelectedVehicleOf(int32_t competitor) const
{
    return competitor >= 0 && competitor < int32_t(kCompetitors) ? m_selectedVehicle[competitor] : 0;
}

uint32_t CarSelectManager::GetSelectedColourOf(int32_t competitor) const
{
    return competitor >= 0 && competitor < int32_t(kCompetitors) ? m_selectedColour[competitor] : 0;
}

void CarSelectManager::ClearSelectionOf(int32_t competitor)
{
    if (competitor < 0 || competitor >= int32_t(kCompetitors))
        return;
    m_selectedVehicle[competitor] = 0;
    m_selectedColour[competitor] = 0;
}

// Clears what an earlier competitor left in this place, then sends the local choice to a remote
// newcomer alone, who missed the earlier messages. Nothing is sent while no car is chosen.
void CarSelectManager::OnCompetitorJoined(int32_t competitor)
{
    if (competitor < 0 || competitor >= int32_t(kCompetitors))
        return;
    m_selectedVehicle[competitor] = 0;
    if (!AskCarSelectLink<bool>(links.isRemoteCompetitor, false, links.context, competitor) || GetSelectedVehicleId() == 0)
        return;
    const int32_t player = AskCarSelectLink<int32_t>(links.playerOfCompetitor, -1, links.context, competitor);
    // One bit for the player: player 3 gives the mask 8. The mask is eight bits wide, so higher
    // numbers have no bit.
    if (player >= 0 && player < 8)
        SendSelection(uint8_t(1u << player));
}

// False only when the sender maps to no competitor. A message naming an unknown vehicle is still
// handled and stored as no choice.
bool CarSelectManager::OnSelectionMessage(uint32_t player, uint32_t vehicle, uint32_t colour)
{
    const int32_t competitor = AskCarSelectLink<int32_t>(links.competitorOfPlayer, -1, links.context, player);
    if (competitor < 0 || competitor >= int32_t(kCompetitors))
        return false;
    // A peer's word is taken only for a vehicle this game knows; anything else reads as no choice.
    if (vehicle != 0 && VehicleRecord(vehicle) == nullptr)
    {
        vehicle = 0;
        colour = 0;
    }
    m_selectedVehicle[competitor] = vehicle;
    m_selectedColour[competitor] = vehicle != 0 ? colour : 0;
    return true;
}

// --- The showroom. ---

void CarSelectManager::Show(bool withLoadingScreen)
{
    m_mode = kModeShown;
    // The loading reason stays set until StepLoading reaches state 8 or, after hiding, the
    // tear-down reaches state 0.
    if (withLoadingScreen && showroom.requestLoadingScreen != nullptr)
        showroom.requestLoadingScreen(showroom.context, kLoadingReason);
}

void CarSelectManager::Hide(bool withLoadingScreen)
{
    if (withLoadingScreen && showroom.requestLoadingScreen != nullptr)
        showroom.requestLoadingScreen(showroom.context, kLoadingReason);
    // Only the mode changes here; the following updates take the showroom down step by step.
    m_mode = kModeHidden;
}

void CarSelectManager::SetShowing(bool showing)
{
    // Acts only on the change from showing to not showing. Clearing the started mark makes the
    // sequence begin again at the next showing.
    if (!showing && m_showing != 0)
    {
        if (showroom.clearPendingSequence != nullptr)
            showroom.clearPendingSequence(showroom.context);
        m_presentationStarted = 0;
    }
    m_showing = showing ? 1 : 0;
}

void CarSelectManager::SetPresentation(uint32_t sequence, float timeOfDay)
{
    m_presentationSequence = sequence;
    m_timeOfDay = timeOfDay;
    // Lets the new sequence start even where the earlier one has already played to its end.
    m_presentationStarted = 0;
}

// No sequence runs before the first start either, so the started mark is what tells finished from
// not yet begun. Repeating data is never done.
bool CarSelectManager::IsPresentationDone() const
{
    return m_showing != 0 && m_presentationSequence != 0 &&
           AskCarSelectLink<uint32_t>(showroom.runningSequence, 0u, showroom.context) == 0 &&
           !AskCarSelectLink<bool>(showroom.dataRepeats, false, showroom.context) && m_presentationStarted != 0;
}

// The slot is known before the car has loaded, so -1 is returned until both hold.
int32_t CarSelectManager::GetShowroomCar() const
{
    return m_slot >= 0 && AskCarSelectLink<bool>(showroom.isCarLoaded, false, showroom.context, m_slot) ? m_slot : -1;
}

bool CarSelectManager::HasTierPicture(uint32_t number) const
{
    // Relies on the ascending order that AddTierPicture keeps.
    return std::binary_search(m_pictures.begin(), m_pictures.end(), number);
}

// A cop car of tier 3 gives UI\IMAGES\CARSELECT\COPTIER3.BNDL. A name that does not fit is cut to
// size and still terminated.
void CarSelectManager::TierBundleName(bool cop, uint32_t tier, char* out, uint32_t size)
{
    std::snprintf(out, size, "UI\\IMAGES\\CARSELECT\\%s%d.BNDL", cop ? "COPTIER" : "RACERTIER", int(tier));
}

void CarSelectManager::DriveShowroomCar(CarControls& controls)
{
    if (AskCarSelectLink<bool>(showroom.cutscenePlaying, false, showroom.context) && showroom.driveCutsceneCar != nullptr)
        showroom.driveCutsceneCar(showroom.context, controls);
}

void CarSelectManager::Update()
{
    if (m_mode == kModeShown)
    {
        StepCamera();
        // The car is created at m_spawn, which is settled only once the camera state is 4.
        if (m_cameraState == 4)
        {
            StepLoading();
            StepPresentation();
        }
        return;
    }
    StepTearDown();
    // A preload keeps the camera data coming while hidden. Otherwise the camera goes only after
    // the car and its pictures, when the loading state is back at 0.
    if (m_preload != 0)
        StepCamera();
    else if (m_loadingState == 0)
        StepCameraTearDown();
}

// Makes at most one change of state per call, so from 0 it takes at least four calls to reach 4.
// States 1 to 3 wait for data, triggers and streaming; state 4 watches for changes.
void CarSelectManager::StepCamera()
{
    void* c = showroom.context;
    switch (m_cameraState)
    {
    case 0:
        if (showroom.releaseData != nullptr)
            showroom.releaseData(c);
        if (showroom.acquireData != nullptr)
            showroom.acquireData(c, m_dataNumber);
        m_cameraState = 1;
        break;
    case 1:
        if (AskCarSelectLink<uint32_t>(showroom.dataState, kRequestIdle, c) == kRequestInProgress)
            break;
        // A build may have changed m_dataNumber while the request ran. Data for another number
        // sends the state back to 0 to ask again.
        m_cameraState = AskCarSelectLink<uint32_t>(showroom.dataNumber, 0u, c) != m_dataNumber ? 0 : 2;
        break;
    case 2:
    {
        if (!AskCarSelectLink<bool>(showroom.triggersRunning, false, c))
            break;
        KoMathVPU::Matrix44 spawn = {};
        if (showroom.spawnTransform == nullptr || !showroom.spawnTransform(c, m_copSide != 0, spawn))
            break;
        KoMathVPU::Vector4& d = spawn.rows[2];
        const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        // The direction is brought to length 1, so (3, 0, 4) becomes (0.6, 0, 0.8). A zero
        // direction stays as it is, which avoids dividing by 0.
        if (length > 0.0f)
            d = {d.x / length, d.y / length, d.z / length, 0.0f};
        m_spawn = spawn;
        if (showroom.postWorldFocus != nullptr)
            showroom.postWorldFocus(c, m_spawn.rows[3], m_spawn.rows[2]);
        m_cameraState = 3;
        break;
    }
    case 3:
        if (AskCarSelectLink<bool>(showroom.isStreamedIn, false, c, m_spawn.rows[3]))
            m_cameraState = 4;
        break;
    case 4:
        // New data starts over from 0. If the spawn place is no longer streamed in although the
        // world is ready, only the spawn and the focus are set again.
        if (AskCarSelectLink<uint32_t>(showroom.dataNumber, 0u, c) != m_dataNumber)
            m_cameraState = 0;
        else if (!AskCarSelectLink<bool>(showroom.isStreamedIn, false, c, m_spawn.rows[3]) && AskCarSelectLink<bool>(showroom.isWorldReady, false, c))
            m_cameraState = 2;
        break;
    default:
        m_cameraState = 0;
        break;
    }
}

// Gives up the showroom data in a single step once nothing is under way; until then it returns and
// the next update tries again.
void CarSelectManager::StepCameraTearDown()
{
    void* c = showroom.context;
    if (m_cameraState == 0)
        return;
    // From state 3 on a world focus has been posted, so the world must be ready before the data
    // goes.
    if (m_cameraState >= 3 && !AskCarSelectLink<bool>(showroom.isWorldReady, false, c))
        return;
    const uint32_t data = AskCarSelectLink<uint32_t>(showroom.dataState, kRequestIdle, c);
    if (data == kRequestInProgress || data == kRequestIdle)
        return;
    if (showroom.clearPendingSequence != nullptr)
        showroom.clearPendingSequence(c);
    m_timeOfDay = kNoonSeconds;
    if (showroom.setTimeOfDay != nullptr)
        showroom.setTimeOfDay(c, kNoonSeconds);
    if (showroom.releaseData != nullptr)
        showroom.releaseData(c);
    m_cameraState = 0;
}

// Asks first whether the reason is set, since state 8 and the idle tear-down call this on each
// update.
void CarSelectManager::ClearLoadingReason()
{
    if (AskCarSelectLink<bool>(showroom.loadingReasonSet, false, showroom.context, kLoadingReason) &&
        showroom.clearLoadingReason != nullptr)
        showroom.clearLoadingReason(showroom.context, kLoadingReason);
}

void CarSelectManager::LoadTierBundle()
{
    // Tier and name are kept because the shown car may change before the unload, which must name
    // the bundle that was really loaded.
    m_loadedTier = TierOf(m_shownVehicle);
    TierBundleName(m_copSide != 0, m_loadedTier, m_loadedBundle, sizeof m_loadedBundle);
    if (showroom.loadBundle != nullptr)
        showroom.loadBundle(showroom.context, m_loadedBundle);
}

void CarSelectManager::UnloadTierBundle()
{
    // An empty name marks that no bundle is held, so a second call unloads nothing.
    if (m_loadedBundle[0] != 0 && showroom.unloadBundle != nullptr)
        showroom.unloadBundle(showroom.context, m_loadedBundle);
    m_loadedBundle[0] = 0;
}

// Keeps m_pictures sorted and free of repeats. 0 means no picture and is refused.
bool CarSelectManager::AddTierPicture(uint32_t number)
{
    if (number == 0)
        return false;
    auto at = std::lower_bound(m_pictures.begin(), m_pictures.end(), number);
    if (at != m_pictures.end() && *at == number)
        return false;
    if (m_pictures.size() == m_pictures.capacity())
    {
        // Full: room for one and a half times the count now needed.
        const size_t needed = m_pictures.size() + 1;
        // Reserving moves the storage and makes the iterator invalid, so the position is carried
        // over as an offset. With 8 pictures held, 9 are needed and room is made for 13.
        const size_t offset = size_t(at - m_pictures.begin());
        m_pictures.reserve(needed + needed / 2);
        at = m_pictures.begin() + ptrdiff_t(offset);
    }
    m_pictures.insert(at, number);
    return true;
}

// Collects pictures for the listed cars of the loaded tier only. Cars of one manufacturer share
// its picture, which is requested once. With nothing collected no request is made, and state 4
// does not wait for one.
void CarSelectManager::GatherTierPictures()
{
    const VehicleListSet* set = Vehicles();
    for (uint32_t i = 0; i < m_count && set != nullptr; ++i)
    {
        const VehicleListEntry* v = set->FindVehicle(m_entries[i].vehicleId);
        if (v == nullptr || uint16_t(v->tier) != m_loadedTier)
            continue;
        AddTierPicture(v->image);
        AddTierPicture(v->nameImage);
        const ManufacturerListEntry* m = set->Manufacturers().FindEntry(v->manufacturer);
        if (m != nullptr)
            AddTierPicture(m->image);
    }
    if (!m_pictures.empty() && showroom.acquirePictures != nullptr)
        showroom.acquirePictures(showroom.context, m_pictures.data(), uint32_t(m_pictures.size()));
}

void CarSelectManager::ReleaseTierPictures()
{
    if (showroom.releasePictures != nullptr)
        showroom.releasePictures(showroom.context);
    m_pictures.clear();
}

void CarSelectManager::ResetColours()
{
    if (showroom.resetColours != nullptr)
        showroom.resetColours(showroom.context);
    m_colourRequests = 0;
}

// Removes the car if there is one and drops the creation record. A second call posts nothing, so
// several tear-down states may call it.
void CarSelectManager::ForgetCar()
{
    if (m_slot >= 0 && showroom.postRemove != nullptr)
        showroom.postRemove(showroom.context, m_slot);
    m_slot = -1;
    m_create = RequestStatus();
}

// The result of the creation arrives through m_create, whose address was given to postCreate. Once
// it is done the slot is taken over and stays until ForgetCar.
bool CarSelectManager::TakeCreatedSlot()
{
    if (m_slot >= 0)
        return true;
    if (m_create.state != kCreateDone)
        return false;
    m_slot = int32_t(m_create.result);
    return true;
}

// States 1 and 2 load the tier's bundle, 3 and 4 its pictures, 5 and 6 the car, 7 waits for the
// colour pictures, and 8 keeps the result in step with the selection. StepTearDown walks the same
// numbers downwards, so Show or Hide may come in any state and a change of meaning here must be
// made there too.
void CarSelectManager::StepLoading()
{
    void* c = showroom.context;
    switch (m_loadingState)
    {
    case 0:
    case 1:
        // An earlier bundle may still be on its way out, for instance after a change of tier.
        if (AskCarSelectLink<uint32_t>(showroom.unloadState, kRequestIdle, c) == kRequestInProgress)
            break;
        LoadTierBundle();
        m_loadingState = 2;
        break;
    case 2:
    {
        const uint32_t state = AskCarSelectLink<uint32_t>(showroom.loadState, 0u, c);
        if (state == kRequestInProgress || state == kRequestIdle)
            break;
        // The player may have moved to a car of another tier during the load. Only the bundle is
        // held so far, so only that is given back.
        if (TierOf(m_shownVehicle) != m_loadedTier)
        {
            UnloadTierBundle();
            m_loadingState = 1;
            break;
        }
        m_loadingState = 3;
        break;
    }
    case 3:
        // This state is also reached on the way down, when the earlier pictures may still be in
        // the list.
        m_pictures.clear();
        GatherTierPictures();
        m_loadingState = 4;
        break;
    case 4:
        if (!m_pictures.empty() && AskCarSelectLink<uint32_t>(showroom.picturesState, 0u, c) == kRequestInProgress)
            break;
        m_loadingState = 5;
        break;
    case 5:
        if (TierOf(m_shownVehicle) != m_loadedTier)
        {
            UnloadTierBundle();
            ReleaseTierPictures();
            ResetColours();
            m_loadingState = 1;
            break;
        }
        // A car kept over a change of tier is given the new vehicle in its slot; a new one is
        // created only when there is none.
        if (m_slot < 0)
        {
            // Reset and marked pending before the request goes out, so that the result of an
            // earlier creation cannot be taken for this one.
            m_create = RequestStatus();
            m_create.state = RequestStatus::kPending;
            if (showroom.postCreate != nullptr)
                showroom.postCreate(c, m_shownVehicle, m_spawn, &m_create);
        }
        else if (AskCarSelectLink<uint32_t>(showroom.carVehicle, 0u, c, m_slot) != m_shownVehicle && showroom.postChangeVehicle != nullptr)
            showroom.postChangeVehicle(c, m_slot, m_shownVehicle);
        m_loadingState = 6;
        break;
    case 6:
    {
        if (!TakeCreatedSlot() || !AskCarSelectLink<bool>(showroom.isCarLoaded, false, c, m_slot))
            break;
        // The colour list holds 20 pictures; a car with more colours shows the rest without one.
        const uint32_t colours = std::min(AskCarSelectLink<uint32_t>(showroom.carColourCount, 0u, c, m_slot), kMaxColours);
        // Pictures keep the index of their colour, with 0 where a colour has none. If they are all
        // 0 nothing is requested and state 7 passes at once.
        uint32_t numbers[kMaxColours] = {};
        bool any = false;
        for (uint32_t n = 0; n < colours; ++n)
        {
            numbers[n] = AskCarSelectLink<uint32_t>(showroom.carColourPicture, 0u, c, m_slot, n);
            any = any || numbers[n] != 0;
        }
        if (any && showroom.acquireColours != nullptr)
            showroom.acquireColours(c, numbers, colours);
        m_colourRequests = any ? 1 : 0;
        m_loadingState = 7;
        break;
    }
    case 7:
    {
        const uint32_t state = AskCarSelectLink<uint32_t>(showroom.coloursState, 0u, c);
        if (m_colourRequests != 0 && (state == kRequestInProgress || state == kRequestIdle))
            break;
        m_loadingState = 8;
        break;
    }
    // Stays here while the selection matches the showroom. A change of tier goes back to 1;
    // another car of the same tier goes back to 5 and keeps the bundle and the pictures.
    case 8:
    {
        ClearLoadingReason();
        if (TierOf(m_shownVehicle) != m_loadedTier)
        {
            UnloadTierBundle();
            ReleaseTierPictures();
            ResetColours();
            m_loadingState = 1;
            break;
        }
        if (AskCarSelectLink<uint32_t>(showroom.carVehicle, 0u, c, m_slot) != m_shownVehicle)
        {
            ResetColours();
            const int32_t local = Local();
            // The chosen colour belonged to the car being replaced.
            if (local >= 0)
                m_selectedColour[local] = 0;
            m_loadingState = 5;
            break;
        }
        // 0 leaves the car in its own colour. A chosen colour is posted on each update until the
        // car reports it as current.
        const uint32_t colour = GetSelectedColourId();
        if (colour != 0 && colour != AskCarSelectLink<uint32_t>(showroom.carCurrentColour, 0u, c, m_slot) &&
            showroom.postColour != nullptr)
            showroom.postColour(c, m_slot, colour);
        break;
    }
    default:
        m_loadingState = 0;
        break;
    }
}

// Undoes the loading one stage per call and waits wherever a request is still running. From state
// 8 with nothing to wait for it takes seven calls to reach 0.
void CarSelectManager::StepTearDown()
{
    void* c = showroom.context;
    switch (m_loadingState)
    {
    case 8:
    case 7:
        if (m_colourRequests != 0 && AskCarSelectLink<uint32_t>(showroom.coloursState, 0u, c) == kRequestInProgress)
            break;
        ResetColours();
        m_loadingState = 6;
        break;
    case 6:
        // A car still being created is waited for, then removed.
        if (!TakeCreatedSlot() || !AskCarSelectLink<bool>(showroom.isCarLoaded, false, c, m_slot))
            break;
        ForgetCar();
        m_loadingState = 5;
        break;
    case 5:
        // A car kept over a tier change is removed here too.
        ForgetCar();
        m_loadingState = 4;
        break;
    case 4:
        if (!m_pictures.empty() && AskCarSelectLink<uint32_t>(showroom.picturesState, 0u, c) == kRequestInProgress)
            break;
        m_loadingState = 3;
        break;
    case 3:
        ReleaseTierPictures();
        m_loadingState = 2;
        break;
    case 2:
    {
        const uint32_t state = AskCarSelectLink<uint32_t>(showroom.loadState, 0u, c);
        // A bundle is unloaded only after its load has ended.
        if (state == kRequestInProgress || state == kRequestIdle)
            break;
        UnloadTierBundle();
        m_loadingState = 1;
        break;
    }
    case 1:
        if (AskCarSelectLink<uint32_t>(showroom.unloadState, kRequestIdle, c) == kRequestInProgress)
            break;
        m_loadedTier = 0;
        ForgetCar();
        m_loadingState = 0;
        break;
    case 0:
        // Also ends the loading screen that Hide may have asked for, now that the showroom is
        // empty.
        ClearLoadingReason();
        ForgetCar();
        break;
    default:
        m_loadingState = 0;
        break;
    }
}

void CarSelectManager::StepPresentation()
{
    void* c = showroom.context;
    if (m_showing == 0 || m_presentationSequence == 0)
        return;
    const uint32_t running = AskCarSelectLink<uint32_t>(showroom.runningSequence, 0u, c);
    const bool repeats = AskCarSelectLink<bool>(showroom.dataRepeats, false, c);
    // Starts the sequence when nothing runs and it has not started or the data repeats, and also
    // in place of a different sequence. One that has ended without repeating is left alone.
    if ((running == 0 && (m_presentationStarted == 0 || repeats)) || (running != 0 && running != m_presentationSequence))
    {
        if (showroom.startSequence != nullptr)
            showroom.startSequence(c, m_presentationSequence, m_spawn);
        if (showroom.setTimeOfDay != nullptr)
            showroom.setTimeOfDay(c, m_timeOfDay);
        m_presentationStarted = 1;
    }
    static const uint32_t kStarTrigger = StringCrc32("Star");
    // The running sequence is asked for again because the start above may have changed it. Once
    // the camera mode reads scripted this returns early, so placement and telemetry are not sent
    // again on each update.
    if (AskCarSelectLink<uint32_t>(showroom.runningSequence, 0u, c) != m_presentationSequence ||
        !AskCarSelectLink<bool>(showroom.isTriggerActive, false, c, kStarTrigger) ||
        AskCarSelectLink<uint32_t>(showroom.cameraMode, 0u, c) == kCameraModeScripted)
        return;
    if (showroom.postScriptedPlacement != nullptr)
        showroom.postScriptedPlacement(c, "CarSelect.GetCameraPosition", "CarSelect.GetSpawnPosition", m_slot);
    if (showroom.sendSelectionTelemetry != nullptr)
        showroom.sendSelectionTelemetry(c, m_copSide != 0, GetSelectedVehicleId(), GetSelectedColourId());
}
