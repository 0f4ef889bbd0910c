/*
 * Works out two things for the pursuit scripts: which vehicle an AI competitor drives, and where a
 * roadblock goes. The opponent path reads the event's candidates into a fixed buffer, filters them
 * by the player's selection and picks one by the competitor's rank among the AI. The roadblock
 * path finds a road point ahead of a car and hands a weapon request to the weapons manager only
 * after every lookup has succeeded. Module, event, clock and car are fetched anew through
 * ScriptApi on each call.
 */
#include "gamelogic/scriptapi/script_api_helpers.h"

#include "core/time/date_time.h"
#include "core/time/game_clock.h"
#include "gamelogic/field_readers.h"
#include "gamelogic/pursuit/pursuit_world.h"
#include "gamelogic/pursuit/role_world.h"
#include "gamelogic/pursuit/weapons/weapons_manager.h"
#include "gamelogic/scriptapi/script_api_support.h"
#include "ui/managers/ui_message_manager.h"
#include "ui/pages/ui_shared_constants.h"

namespace ScriptApiHelpers
{
using namespace VastrelFieldAccessor;
using KoMathVPU::Vector4;

namespace
{
// Weapon type of the request, also the key under which the owner's level is looked up.
constexpr uint32_t kRoadblock = 9;
// The remainder runs from 0 to 4294967293, so after the offset an id lies between -2147483647 and
// 2147483646 and fits an int32_t.
constexpr uint64_t kIdModulus = 4294967294ull;
constexpr int64_t kIdOffset = 2147483647;
constexpr int32_t kLcgSteps = 10;

// Left squared because callers only compare two distances; w takes no part.
float DistanceSquared(const Vector4& a, const Vector4& b)
{
    const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return x * x + y * y + z * z;
}

// The competitor's car place and the direction it heads: its route driver's road direction when
// it has one, else the car's forward axis. False without an active car.
bool PlaceOf(int32_t competitor, Vector4& position, Vector4& direction)
{
    // Negative covers both a competitor that is not active and one without a car; the outputs are
    // then untouched.
    const int32_t car = ScriptApi::CarOf(competitor);
    if (car < 0)
        return false;
    const PursuitWorld::CarFacts facts = PursuitWorld::ReadCar(car);
    position = facts.transform.rows[3];
    if (!RoleWorld::GetCompetitorRouteDirection(competitor, direction))
        direction = facts.transform.rows[2];
    return true;
}
} // namespace

// The count field only decides which list is used; the loops are bounded by the array's own length
// and by kMostOpponents.
void ReadOpponentSource(const VastrelInstance& event, bool cop, OpponentSource& out)
{
    out = OpponentSource{};
    out.allowPlayersVehicle = ReadByte(event, kAllowPlayersVehicle) != 0;
    out.removePlayersVehicle = ReadByte(event, kRemovePlayersVehicle) != 0;
    const uint32_t countField = cop ? kCopOpponentCount : kRacerOpponentCount;
    const uint32_t listField = cop ? kCopOpponentList : kRacerOpponentList;
    // Compared as signed, so a word with its top bit set counts as negative and leads to the plain
    // list.
    if (int32_t(ReadWord(event, countField)) > 0)
    {
        const uint32_t n = ReadArrayCount(event, listField);
        for (uint32_t i = 0; i < n && out.count < kMostOpponents; ++i)
        {
            const auto* entry = static_cast<const VastrelInstance*>(ReadArrayPointer(event, listField, i));
            // A null entry still takes up a place, with vehicle 0, so the later items keep their
            // positions.
            out.vehicles[out.count] = entry != nullptr ? ReadWord(*entry, kOpponentVehicleId) : 0;
            out.entries[out.count++] = entry;
        }
        // Returns even if the chosen list was empty; the plain list is not a second try.
        return;
    }
    const uint32_t n = ReadArrayCount(event, kPlainVehicleList);
    for (uint32_t i = 0; i < n && out.count < kMostOpponents; ++i)
    {
        out.vehicles[out.count] = ReadArrayElement(event, kPlainVehicleList, i);
        out.entries[out.count++] = nullptr;
    }
}

// Works on local copies, so the source can be used again for another n. With {10, 20, 30},
// selection 20 and neither flag set, {10, 30} remains and n = 3 gives 3 % 2 = 1, vehicle 30.
OpponentChoice ChooseOpponent(const OpponentSource& source, uint32_t selectedVehicle, int32_t n)
{
    uint32_t vehicles[kMostOpponents];
    const VastrelInstance* entries[kMostOpponents];
    uint32_t count = 0;
    for (uint32_t i = 0; i < source.count && i < kMostOpponents; ++i)
        if (source.allowPlayersVehicle || source.vehicles[i] != selectedVehicle)
        {
            vehicles[count] = source.vehicles[i];
            entries[count++] = source.entries[i];
        }
    // Matters only when the selection was allowed, as the filter above has otherwise dropped it
    // already. Scanning from the end turns {20, 10, 20, 40} into {20, 10, 40}.
    if (source.removePlayersVehicle)
        for (uint32_t i = count; i-- > 0;)
            if (vehicles[i] == selectedVehicle)
            {
                // Both arrays shift together, so each vehicle keeps its own entry and the order
                // holds.
                for (uint32_t j = i; j + 1 < count; ++j)
                {
                    vehicles[j] = vehicles[j + 1];
                    entries[j] = entries[j + 1];
                }
                --count;
                break;
            }
    OpponentChoice choice;
    // Must come before the modulo below, which would divide by zero.
    if (count == 0)
        return choice;
    // A negative n counts as 0.
    const uint32_t at = uint32_t(n < 0 ? 0 : n) % count;
    choice.vehicle = vehicles[at];
    choice.entry = entries[at];
    choice.found = true;
    return choice;
}

bool SelectOpponentEntry(int32_t competitor, uint32_t* vehicleId, const VastrelInstance** entry)
{
    GameLogicModule* m = ScriptApi::Module();
    const auto currentEvent = ScriptApi::GetLinks().currentEvent;
    // The link is empty until it is installed, so both the link and the event it returns are
    // checked.
    const VastrelInstance* event = currentEvent != nullptr ? currentEvent() : nullptr;
    OpponentChoice choice;
    if (m != nullptr && event != nullptr && ScriptApi::IsSlot(competitor))
    {
        static OpponentSource source;
        // Clears the static buffer before filling it, so nothing is left from an earlier
        // competitor.
        ReadOpponentSource(*event, m->competitors.IsCop(competitor), source);
        const int32_t n = m->competitors.CountCompetitorsOfType(kCompetitorAI, competitor);
        choice = ChooseOpponent(source, m->carSelect.GetSelectedVehicleId(), n);
    }
    // Written on failure too, so the caller never keeps a stale vehicle or entry; either pointer
    // may be null.
    if (vehicleId != nullptr)
        *vehicleId = choice.vehicle;
    if (entry != nullptr)
        *entry = choice.entry;
    return choice.found;
}

// The shared feedback listener is the default message context, which every pushed message copies.
int32_t PushFeedbackMessageIfRoom(int32_t& handle, const char* sender, uint32_t definition, UIMessageQueue& queue,
                                  UIMessageParameter* const* parameters, uint32_t parameterCount)
{
    // The handle is overwritten here as well, so an old handle cannot pass for a new message.
    if (queue.Count() == queue.Capacity())
        handle = kNoMessage;
    else
        queue.PushMessage(handle, definition, sender, parameters, parameterCount, &DovUI::kDefaultUIMessageContext);
    return handle;
}

int32_t RoadblockSpawnId(uint64_t seed)
{
    uint64_t x = seed;
    for (int32_t i = 0; i < kLcgSteps; ++i)
        x = x * kLcgMultiplier + 1;
    // Takes the high 32 bits of the state.
    return int32_t(int64_t((x >> 32) % kIdModulus) - kIdOffset);
}

bool SpawnRoadblockAhead(int32_t owner, int32_t target, float distance, RoadblockSpawn* out)
{
    GameLogicModule* m = ScriptApi::Module();
    WeaponsManager* weapons = m != nullptr ? m->modes.weaponsManager : nullptr;
    if (weapons == nullptr || !ScriptApi::IsSlot(owner) || !ScriptApi::IsSlot(target))
        return false;
    RoadblockSpawn spawn;
    spawn.request.Set(kRoadblock, uint32_t(owner), uint32_t(weapons->GetWeaponLevel(owner, kRoadblock)));
    spawn.request.target = uint32_t(target);
    spawn.request.scalar = 1.0f;
    DateTime now;
    now.SetUseLocalTime(1);
    now.SetToNow();
    // The id is seeded from the current date and time, whereas spawnTime below follows the
    // simulation clock.
    spawn.spawnId = RoadblockSpawnId(now.GetFileTime());

    Vector4 b{}, bDirection{};
    if (!PlaceOf(target, b, bDirection))
        return false;
    RoleWorld::RoadPosition p;
    if (!RoleWorld::GetPositionAlongRoute(b, bDirection, distance, 0, p))
        return false;
    const int32_t local = ScriptApi::Local();
    Vector4 a{}, aDirection{};
    // With the target at z 200, the local car at 0 and the point at 320, 14400 is less than 102400
    // and the point stays. At z 10, 36100 exceeds 100 and the search restarts from the local car.
    // Without a local car the first point stands.
    if (local != target && PlaceOf(local, a, aDirection) && DistanceSquared(p.position, b) > DistanceSquared(p.position, a))
    {
        if (!RoleWorld::GetPositionAlongRoute(a, aDirection, distance, 0, p))
            return false;
    }
    spawn.request.position = p.position;
    spawn.request.direction = p.direction;
    const GameClock* clock = ScriptApi::SimClock();
    // Without a clock the time is just the delay, 2000000.
    spawn.spawnTime = (clock != nullptr ? clock->timeUs : 0) + kSpawnDelayUs;
    weapons->RequestWeapon(spawn.request);
    // The id and the time leave only through here; the weapons manager receives the request alone.
    if (out != nullptr)
        *out = spawn;
    return true;
}
} // namespace ScriptApiHelpers
