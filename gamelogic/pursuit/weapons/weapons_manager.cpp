/*
 * Owns the live weapons of a pursuit, their storage and the data they are built from. Requests are
 * queued by the authoritative machine and turned into weapons in Update, which announces each one;
 * other machines send their requests over the network and build copies when the host's add message
 * arrives. Removal goes through RemoveAt, which keeps the live array dense and records an expiry
 * event. Loading runs as small state machines that are polled until their imports finish.
 * Availability must be set up and loaded before per-competitor levels and recharge times are
 * derived from it.
 */
#include "gamelogic/pursuit/weapons/weapons_manager.h"

#include "gamelogic/pursuit/helicopter_weapon.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "app/modules/manager_call_log.h"
#include "core/text/crc.h"
#include "gamelogic/game_logic_messages.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/pursuit/helicopter_weapon.h"
#include "gamelogic/pursuit/pursuit_world.h"
#include "gamelogic/pursuit/weapons/weapons_world.h"
#include "network/network_module.h"
#include "resource/vastrel_definition.h"

namespace weapons_manager_detail
{
// The same bits as int32_t -1 cast to unsigned, so a PlayerOf result of -1 travels as this value
// and is read back as no player.
constexpr uint32_t kNoPlayer = 0xFFFFFFFFu;
const uint32_t kCountHash = StringCrc32("Count");
const uint32_t kRechargeHash = StringCrc32("Recharge");

// Null while the inbox slot holds no network state; the callers take that as being offline.
const NetworkModuleState* Network()
{
    return static_cast<const NetworkModuleState*>(GetModuleDirectory().GetInboxSlot(InboxSlot::NetworkHandle));
}

bool IsInOnlineGame()
{
    const NetworkModuleState* n = Network();
    return n != nullptr && n->IsInOnlineGame();
}

bool IsFromHost(const NetworkMessage& message)
{
    const NetworkModuleState* n = Network();
    const int32_t host = n != nullptr ? n->GetHostPlayerId() : -1;
    // The sign test comes before the cast: a host of -1 would otherwise compare equal to a
    // peerSlot of 0xFFFFFFFF. With no host known, no message counts as the host's.
    return host >= 0 && uint32_t(host) == message.peerSlot;
}

// A message from that player may speak for competitor c: the player owns c, or is the host and c
// is an AI competitor.
bool SpeaksFor(const CompetitorsManager& competitors, const NetworkMessage& message, int32_t c)
{
    const Competitor* record = competitors.GetActive(c);
    if (record == nullptr)
        return false;
    // AI competitors may carry a negative player, which must not be cast and compared with a peer
    // slot; they are covered by the host test below.
    if (record->player >= 0 && uint32_t(record->player) == message.peerSlot)
        return true;
    return record->type == kCompetitorAI && IsFromHost(message);
}

// What travels as a type and a level must name a weapon class and a level the data has.
bool IsWireTypeAndLevel(uint32_t type, int64_t level)
{
    // The level is taken as 64 bits so that signed and unsigned senders can be checked alike: an
    // unsigned 0xFFFFFFFF arrives as 4294967295 and a signed -1 stays -1, and both fail.
    return WeaponType::HasClass(type) && level >= 0 && level <= 2;
}

// Brings any level into the range the definitions hold: -1, which GetUnlockedLevel gives when
// nothing is unlocked, becomes 0, and 7 becomes 2.
int32_t Clamped(int32_t level)
{
    return std::clamp(level, 0, 2);
}

bool IsSlot(int32_t c)
{
    return c >= 0 && c < int32_t(WeaponsManager::kCompetitors);
}

// Compares x, y and z only; w is ignored, so positions and matrix rows can be mixed freely.
float Distance3(const KoMathVPU::Vector4& a, const KoMathVPU::Vector4& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The first word is the low half: {0x11, 0x22} becomes 0x0000002200000011. SetModel undoes exactly
// this, and the two must change together.
uint64_t ModelWord(const uint32_t model[2])
{
    return uint64_t(model[1]) << 32 | model[0];
}

void SetModel(uint32_t model[2], uint64_t value)
{
    model[0] = uint32_t(value);
    model[1] = uint32_t(value >> 32);
}

// The message as the class its id names; null for any other object under that id.
template <class Message> const Message* As(const NetworkMessage& message)
{
    return dynamic_cast<const Message*>(&message);
}

// Lowest byte first, whatever the byte order of the machine: the bytes 04 03 02 01 give
// 0x01020304. PutBytes writes the same order.
uint32_t Bytes(const uint8_t b[4])
{
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

void PutBytes(uint8_t b[4], uint32_t v)
{
    for (uint32_t i = 0; i < 4; ++i)
        b[i] = uint8_t(v >> (8 * i));
}
} // namespace weapons_manager_detail
using namespace weapons_manager_detail;

// Helicopters are constructed by placement new in raw byte slots, so a class that outgrows a slot
// would overwrite its neighbour. This stops the build instead.
static_assert(sizeof(HelicopterWeapon) <= WeaponsManager::kHelicopterBytes && alignof(HelicopterWeapon) <= 16);

HelicopterWeapon& WeaponsManager::Helicopter(uint32_t slot)
{
    // The bytes of the slot hold an object made by placement new; launder is what makes a pointer
    // derived from the byte array usable as a pointer to that object.
    return *std::launder(reinterpret_cast<HelicopterWeapon*>(helicopters[slot]));
}

WeaponsManager::WeaponsManager()
{
    // The slots hold constructed helicopters from the start, whether in use or not, because
    // Helicopter, FreeSlot and helicopterBodies refer to them without asking helicopterInUse.
    for (uint32_t i = 0; i < kHelicopterSlots; ++i)
        new (helicopters[i]) HelicopterWeapon();
    for (auto& slot : pool)
        std::fill(std::begin(slot), std::end(slot), uint8_t(0));
    // Taken after construction. Init builds new helicopters at the same addresses, so these
    // pointers need no refresh there.
    for (uint32_t i = 0; i < kHelicopterSlots; ++i)
        helicopterBodies[i] = &Helicopter(i).body;
}

// One counter for the whole process, which Init leaves alone. Ids therefore keep rising from one
// session to the next, and a late remove message is unlikely to name a newer weapon.
uint32_t& WeaponsManager::NextInstanceId()
{
    static uint32_t next = 0;
    return next;
}

// ---- Lifecycle -------------------------------------------------------------------------------

void WeaponsManager::Init(GameLogicModuleData* owner)
{
    ManagerCallLog::Record("Weapons", "Init");
    module = owner;
    // The live pointers are dropped without Release and without expiry events; RemoveAllWeapons is
    // the path that gives both.
    std::fill(std::begin(live), std::end(live), nullptr);
    liveCount = 0;
    for (auto& slot : pool)
        std::fill(std::begin(slot), std::end(slot), uint8_t(0));
    std::fill(std::begin(poolInUse), std::end(poolInUse), uint8_t(0));
    for (RoadBlockWeapon& r : roadblocks)
        new (&r) RoadBlockWeapon();
    for (uint32_t i = 0; i < kHelicopterSlots; ++i)
        new (helicopters[i]) HelicopterWeapon();
    std::fill(std::begin(roadblockInUse), std::end(roadblockInUse), uint8_t(0));
    std::fill(std::begin(helicopterInUse), std::end(helicopterInUse), uint8_t(0));
    for (auto& row : recharge)
        std::fill(std::begin(row), std::end(row), 0.0f);
    hitCount = pendingCount = spawnedCount = expiredCount = 0;
    bundleImports.Reset();
    modelImports.Reset();
    // Back to the first step, so the next LoadWeaponBundles call requests everything again to
    // refill the definitions cleared below.
    weaponsLoadState = helicopterSoundState = 0;
    levelRecordCount = 0;
    // -1 means no override: GetWeaponLevel then asks which levels are unlocked.
    localLevelOverride = -1;
    std::fill(std::begin(storedCopLevel), std::end(storedCopLevel), 0);
    std::fill(std::begin(storedRacerLevel), std::end(storedRacerLevel), 0);
    for (auto& row : liveByOwner)
        std::fill(std::begin(row), std::end(row), uint8_t(0));
    std::fill(std::begin(liveByType), std::end(liveByType), uint8_t(0));
    std::fill(std::begin(definitions), std::end(definitions), DovResource::THandle{});
    helicopterSoundBank = {};
    modelsRequested = 0;
}

// Meant to be called repeatedly until it returns true. The order is fixed by the data: bundles
// first, then the definitions inside them, then the level records whose ids are read from those
// definitions. Once loaded, further calls return true at once.
bool WeaponsManager::LoadWeaponBundles()
{
    ManagerCallLog::Record("Weapons", "LoadWeaponBundles", weaponsLoadState);
    // Only the states before the first submit pass here, so polling again does not request the
    // bundles twice.
    if (weaponsLoadState <= 1)
    {
        weaponsLoadState = 1;
        Reset();
        AddBundle(kWeaponSoundBundle, kSoundTable, nullptr, 0);
        AddTableToLast(kSoundSecondTable, false);
        AddBundle(kWeaponBundle, kDataTable, nullptr, 0);
        // The weapons bundle also carries the strip models, into the table they are acquired from.
        AddTableToLast(kModelTable, false);
        // And the meshes those models are drawn with, into the world's graphics table.
        AddTableToLast(kMeshTable, false);
        Submit();
        weaponsLoadState = 2;
    }
    // The steps run on within the call while nothing is pending.
    for (;;)
    {
        switch (weaponsLoadState)
        {
        case 2:
            if (Contract::IsPending(state))
                return false;
            weaponsLoadState = 3;
            break;
        case 3:
            bundleImports.Reset();
            // Entry 0 is skipped and stays a null handle, which reads as a definition without
            // levels.
            for (uint32_t t = 1; t <= WeaponType::kLast; ++t)
                bundleImports.AddResource(kDefinitionNumbers[t], kNumberedHigh, kDataTable, &definitions[t]);
            bundleImports.Submit();
            weaponsLoadState = 4;
            break;
        case 4:
            if (Contract::IsPending(bundleImports.state))
                return false;
            bundleImports.Reset();
            levelRecordCount = 0;
            for (uint32_t t = 1; t <= WeaponType::kLast; ++t)
            {
                // The definitions can be read only now that their import is no longer pending;
                // before that, every level id would come back as 0.
                const WeaponDefinition d(definitions[t]);
                for (int32_t l = 0; l < int32_t(kLevels); ++l)
                {
                    const uint32_t id = d.LevelId(l);
                    // An id of 0 marks a level the type does not have. Level records are packed
                    // without gaps, so the position in levelRecords says nothing about type or
                    // level; FindLevelRecord searches by number. With 11 types and ids for at most
                    // 3 levels, up to 33 can be asked for.
                    if (id == 0 || levelRecordCount >= kLevelRecords)
                        continue;
                    levelRecords[levelRecordCount] = {};
                    // The import is handed the address of the array element, so levelRecords must
                    // not be reordered while the import is pending.
                    bundleImports.AddResourceByNumber(id, kDataTable, &levelRecords[levelRecordCount], 0, 0);
                    ++levelRecordCount;
                }
            }
            bundleImports.Submit();
            weaponsLoadState = 5;
            break;
        case 5:
            if (Contract::IsPending(bundleImports.state))
                return false;
            weaponsLoadState = kLoaded;
            return true;
        case kLoaded:
            return true;
        default:
            return false;
        }
    }
}

// Called from Update, one step at a time: 0 waits for permission, 2 waits for the bundle, and 3
// means the bank has been requested and nothing more is done. Without the mayLoadGameplayAssets
// link it stays at 0.
void WeaponsManager::StepHelicopterSounds()
{
    const WeaponsWorld::Links& links = WeaponsWorld::GetLinks();
    switch (helicopterSoundState)
    {
    case 0:
        if (links.mayLoadGameplayAssets == nullptr || !links.mayLoadGameplayAssets())
            return;
        // This is the same contract that LoadWeaponBundles submits and polls, so the two loads
        // share one state.
        Reset();
        helicopterSoundState = 1;
        AddBundle(kHelicopterSoundBundle, kSoundTable, nullptr, 0);
        Submit();
        helicopterSoundState = 2;
        return;
    case 2:
    {
        if (Contract::IsPending(state))
            return;
        // The bank number is asked for after the bundle has arrived, not when it is requested. An
        // unset link gives number 0.
        const uint32_t bank = links.helicopterSoundBankNumber != nullptr ? links.helicopterSoundBankNumber() : 0;
        bundleImports.Reset();
        bundleImports.AddResourceByNumber(bank, kSoundTable, &helicopterSoundBank, 0, 0);
        bundleImports.Submit();
        helicopterSoundState = 3;
        return;
    }
    default:
        return;
    }
}

void WeaponsManager::StepModels()
{
    const WeaponsWorld::Links& links = WeaponsWorld::GetLinks();
    const bool ready = links.isWorldReady != nullptr && links.isWorldReady();
    // Acts only when readiness differs from what was last recorded. The models are thus requested
    // once each time the world becomes ready, not on every update.
    if ((modelsRequested != 0) == ready)
        return;
    if (ready)
    {
        modelImports.Reset();
        for (uint32_t i = 0; i < kModels; ++i)
        {
            const uint64_t id = NameHash64(kModelNames[i]);
            modelImports.AddResource(uint32_t(id), uint32_t(id >> 32), kModelTable, &models[i]);
        }
        modelImports.Submit();
    }
    // When the world stops being ready only this flag is cleared, which lets the next ready world
    // request the models again.
    modelsRequested = ready ? 1 : 0;
}

// The order matters. Queued requests become weapons even while the clock stands still; everything
// after the clock test, sounds and models included, waits for it. Lifetimes are ticked before
// weapons update, and the expiry check comes last, so a weapon that runs out or sets its lifetime
// to 0 during this update can be removed in the same call.
void WeaponsManager::Update()
{
    ManagerCallLog::Record("Weapons", "Update");
    // Requests are queued under authority. If this machine has lost it since, they are thrown
    // away, because creating them here would produce weapons the host does not know.
    if (!IsAuthoritative())
        pendingCount = 0;
    else
    {
        const uint32_t n = std::min(pendingCount, kPendingCapacity);
        // The id is taken before CreateWeapon decides whether it can build anything, so a refused
        // request uses one up. Ids are unique but may have gaps.
        for (uint32_t i = 0; i < n; ++i)
            CreateWeapon(pending[i], NextInstanceId()++, true);
        pendingCount = 0;
    }
    if (!PursuitWorld::IsClockRunning())
        return;
    const float dt = PursuitWorld::FrameSeconds();
    for (uint32_t i = 0; i < liveCount; ++i)
        live[i]->TickLifetime(dt);
    const Competitor* local = module != nullptr ? module->competitors.GetLocalCompetitor() : nullptr;
    // Lifetimes run down for all weapons regardless, but their behaviour is stepped only while the
    // local competitor has an active car.
    if (local != nullptr && local->car != -1 && PursuitWorld::ReadCar(local->car).active != 0)
        for (uint32_t i = 0; i < liveCount; ++i)
            live[i]->Update(dt);
    // At most one expired weapon goes per update, and the loop must stop after it, since removal
    // moves another weapon into this index. Three weapons that expire together are gone after
    // three updates.
    for (uint32_t i = 0; i < liveCount; ++i)
        if (live[i]->lifetime <= 0.0f)
        {
            RemoveWeapon(int32_t(live[i]->owner), live[i]->instanceId, true);
            break;
        }
    StepHelicopterSounds();
    StepModels();
}

// Clears both what the competitor has in play and what it has queued. No message is sent and
// expiry events are recorded as for any removal.
void WeaponsManager::RemoveCompetitorWeapons(int32_t competitor)
{
    ManagerCallLog::Record("Weapons", "RemoveCompetitorWeapons", uint64_t(int64_t(competitor)));
    for (uint32_t i = 0; i < liveCount;)
    {
        // The index stays put after a removal because RemoveAt has just moved the last weapon into
        // it, and that one still needs checking.
        if (int32_t(live[i]->owner) == competitor)
            RemoveAt(i);
        else
            ++i;
    }
    uint32_t kept = 0;
    // Closes the gaps in place and keeps the remaining requests in the order they were made.
    for (uint32_t i = 0; i < pendingCount && i < kPendingCapacity; ++i)
        if (int32_t(pending[i].owner) != competitor)
            pending[kept++] = pending[i];
    pendingCount = kept;
}

void WeaponsManager::NotifyWeapons()
{
    ManagerCallLog::Record("Weapons", "NotifyWeapons");
    const Competitor* local = module != nullptr ? module->competitors.GetLocalCompetitor() : nullptr;
    // The same gate as the weapon step in Update: no local competitor with an active car, no
    // notifications.
    if (local == nullptr || local->car == -1 || PursuitWorld::ReadCar(local->car).active == 0)
        return;
    for (uint32_t i = 0; i < liveCount; ++i)
        live[i]->Notify();
}

bool WeaponsManager::IsShutdownDone() const
{
    ManagerCallLog::Record("Weapons", "IsShutdownDone");
    return true;
}

void WeaponsManager::OnRelease()
{
    ManagerCallLog::Record("Weapons", "OnRelease");
}

void WeaponsManager::ClearEventQueues()
{
    ManagerCallLog::Record("Weapons", "ClearEventQueues");
    // Only the event lists are emptied. Queued requests stay, since Update has yet to consume
    // them.
    hitCount = spawnedCount = expiredCount = 0;
}

// True offline and on the host, so a single-player game runs the same creation path as a host.
// Having no network state counts as offline.
bool WeaponsManager::IsAuthoritative() const
{
    const NetworkModuleState* n = Network();
    return n == nullptr || !n->IsInOnlineGame() || n->IsHost();
}

// Competitor indexes are local to a machine, so messages name players instead. The result is -1
// for a competitor that is not active.
int32_t WeaponsManager::PlayerOf(int32_t competitor) const
{
    const Competitor* c = module != nullptr ? module->competitors.GetActive(competitor) : nullptr;
    return c != nullptr ? c->player : -1;
}

// ---- Creation and removal --------------------------------------------------------------------

void WeaponsManager::RequestWeapon(const WeaponRequest& request)
{
    // Without authority nothing is created or queued here: the request goes out, and the weapon
    // appears once the host's add message reaches HandleAdd.
    if (!IsAuthoritative())
    {
        RequestWeaponMessage m;
        m.recipientMask = 0xFF;
        m.position = request.position;
        m.direction = request.direction;
        m.velocity = request.velocity;
        // The type goes into words[0] and the level into words[1]. AddWeaponMessage uses the
        // opposite order, so the two cannot share packing code.
        PutBytes(m.words[0], request.type);
        PutBytes(m.words[1], request.level);
        m.value = request.scalar;
        m.entities[0] = uint32_t(PlayerOf(int32_t(request.owner)));
        const ChallengeManager* challenges = module != nullptr ? module->modes.challengeManager : nullptr;
        const bool takesPart = challenges != nullptr && challenges->IsCompetitorTakingPart(int32_t(request.target));
        // A target that does not take part in the challenge is sent as no player, and so is any
        // target when there is no challenge manager.
        m.entities[1] = takesPart ? uint32_t(PlayerOf(int32_t(request.target))) : kNoPlayer;
        m.extra = int32_t(request.extra);
        m.model = ModelWord(request.model);
        SendGameLogicMessage(m);
        return;
    }
    // A full queue drops the request without telling the caller.
    if (pendingCount < kPendingCapacity)
        pending[pendingCount++] = request;
}

// Shared by the authoritative path, which passes a fresh id and notify, and by HandleAdd, which
// passes the host's id and no notify. Outside an active blitzhunt, or with the live array full,
// nothing is built and nothing is sent.
void WeaponsManager::CreateWeapon(const WeaponRequest& request, uint32_t id, bool notify)
{
    if (module == nullptr || !module->modes.IsBlitzhuntActive() || liveCount >= kLiveCapacity)
        return;
    Weapon* weapon = WeaponFactory::Create(*this, request, id);
    if (weapon == nullptr)
        return;
    live[liveCount++] = weapon;
    // A full event list loses only the event; the weapon itself is already live.
    if (spawnedCount < kSpawnCapacity)
        spawned[spawnedCount++] = {weapon->owner, weapon->target, weapon->type};
    if (!notify)
        return;
    AddWeaponMessage m;
    m.recipientMask = 0xFF;
    m.position[0] = request.position.x;
    m.position[1] = request.position.y;
    m.position[2] = request.position.z;
    m.velocity[0] = request.velocity.x;
    m.velocity[1] = request.velocity.y;
    m.velocity[2] = request.velocity.z;
    m.direction[0] = request.direction.x;
    m.direction[1] = request.direction.y;
    m.direction[2] = request.direction.z;
    m.value = request.scalar;
    // The id travels with the weapon so that the copies on other machines answer to the same id in
    // later remove messages.
    m.weapon = id;
    m.entities[0] = uint32_t(PlayerOf(int32_t(request.owner)));
    // A target without an active competitor becomes -1 and so 0xFFFFFFFF, which the receiver reads
    // as no target.
    m.entities[1] = uint32_t(PlayerOf(int32_t(request.target)));
    m.extra = int32_t(request.extra);
    m.model = ModelWord(request.model);
    // Here words[1] is the type and words[0] the level, the reverse of RequestWeaponMessage.
    // HandleAdd unpacks them in this order.
    m.words[1] = int32_t(request.type);
    m.words[0] = int32_t(request.level);
    SendGameLogicMessage(m);
}

// The one place where a weapon leaves the live array. The index must be below liveCount; removal
// changes the order of the array, so callers must not keep indexes across it.
void WeaponsManager::RemoveAt(uint32_t index)
{
    Weapon* weapon = live[index];
    // The event copies its fields before Release, while the weapon still holds them.
    if (expiredCount < kExpiryCapacity)
        expired[expiredCount++] = {weapon->owner, weapon->target, weapon->type};
    FreeSlot(weapon);
    weapon->Release();
    // The last weapon fills the hole, which keeps entries 0 to liveCount - 1 free of nulls.
    // Removing index 1 of 4 moves entry 3 to 1 and leaves a count of 3. For the last index this is
    // a self-assignment and the next line clears it.
    live[index] = live[liveCount - 1];
    live[--liveCount] = nullptr;
}

void WeaponsManager::RemoveWeapon(int32_t owner, uint32_t id, bool notify)
{
    for (uint32_t i = 0; i < liveCount; ++i)
        if (live[i]->instanceId == id && int32_t(live[i]->owner) == owner)
        {
            RemoveAt(i);
            break;
        }
    // The message depends on the owner still being an active competitor, not on whether a weapon
    // was found above.
    if (!notify || module == nullptr || module->competitors.GetActive(owner) == nullptr)
        return;
    RemoveWeaponMessage m;
    m.recipientMask = 0xFF;
    m.entity = uint32_t(PlayerOf(owner));
    m.value = id;
    SendGameLogicMessage(m);
}

// Each call shrinks the count by one, so the loop ends. Queued requests are untouched and no
// messages are sent.
void WeaponsManager::RemoveAllWeapons()
{
    while (liveCount > 0)
        RemoveAt(0);
}

// ---- Storage ---------------------------------------------------------------------------------

void* WeaponsManager::TakeSlot(uint32_t type)
{
    if (type == WeaponType::Helicopter)
    {
        for (uint32_t i = 0; i < kHelicopterSlots; ++i)
            if (helicopterInUse[i] == 0)
            {
                helicopterInUse[i] = 1;
                return helicopters[i];
            }
        return nullptr;
    }
    if (type == WeaponType::RoadBlock)
    {
        for (uint32_t i = 0; i < kRoadblockSlots; ++i)
            if (roadblockInUse[i] == 0)
            {
                roadblockInUse[i] = 1;
                return &roadblocks[i];
            }
        return nullptr;
    }
    for (uint32_t i = 0; i < kPoolSlots; ++i)
        if (poolInUse[i] == 0)
        {
            poolInUse[i] = 1;
            return pool[i];
        }
    return nullptr;
}

// Finds the slot by address instead of by type, so it works whatever the weapon's fields say. An
// address that belongs to no slot changes nothing.
void WeaponsManager::FreeSlot(const Weapon* weapon)
{
    for (uint32_t i = 0; i < kHelicopterSlots; ++i)
        if (weapon == &Helicopter(i))
            helicopterInUse[i] = 0;
    for (uint32_t i = 0; i < kRoadblockSlots; ++i)
        if (weapon == &roadblocks[i])
            roadblockInUse[i] = 0;
    for (uint32_t i = 0; i < kPoolSlots; ++i)
        if (reinterpret_cast<const uint8_t*>(weapon) == pool[i])
            poolInUse[i] = 0;
}

// Keeps two tallies, one per type and one per owner and type. An owner outside the competitor
// slots is counted in the type total alone.
void WeaponsManager::CountWeapon(uint32_t owner, uint32_t type, int32_t delta)
{
    if (type < 1 || type > WeaponType::kLast)
        return;
    auto step = [delta](uint8_t& n)
    {
        const int32_t v = int32_t(n) + delta;
        // The tallies are single bytes. Without the clamp, taking 1 from 0 would wrap to 255; here
        // it stays 0, and adding to 255 stays 255.
        n = uint8_t(std::clamp(v, 0, 255));
    };
    step(liveByType[type]);
    // Columns start at type 1, so type 1 is column 0 and type 11 is column 10. GetLiveCountOf
    // applies the same shift.
    if (owner < kCompetitors)
        step(liveByOwner[owner][type - 1]);
}

// Answers from the tallies kept by CountWeapon, whereas CountWeaponsOfType walks the live array.
uint32_t WeaponsManager::GetLiveCountOf(uint32_t owner, uint32_t type) const
{
    return owner < kCompetitors && type >= 1 && type <= WeaponType::kLast ? liveByOwner[owner][type - 1] : 0;
}

// ---- Lookups ---------------------------------------------------------------------------------

Weapon* WeaponsManager::FindWeapon(int32_t owner, uint32_t type) const
{
    for (uint32_t i = 0; i < liveCount; ++i)
        if (int32_t(live[i]->owner) == owner && live[i]->type == type)
            return live[i];
    return nullptr;
}

Weapon* WeaponsManager::FindWeaponOfType(uint32_t type) const
{
    for (uint32_t i = 0; i < liveCount; ++i)
        if (live[i]->type == type)
            return live[i];
    return nullptr;
}

Weapon* WeaponsManager::FindWeaponById(uint32_t id) const
{
    for (uint32_t i = 0; i < liveCount; ++i)
        if (live[i]->instanceId == id)
            return live[i];
    return nullptr;
}

uint32_t WeaponsManager::CountWeaponsOfType(uint32_t type) const
{
    uint32_t n = 0;
    for (uint32_t i = 0; i < liveCount; ++i)
        n += live[i]->type == type ? 1 : 0;
    return n;
}

bool WeaponsManager::IsWeaponActive(int32_t competitor, uint32_t type) const
{
    return FindWeapon(competitor, type) != nullptr;
}

// Searches the weapons of that type for the one nearest to the competitor's car. The distance is
// written only when a weapon is found, so callers must look at the returned pointer first.
Weapon* WeaponsManager::GetDistanceToWeapon(int32_t competitor, uint32_t type, float& distance) const
{
    const Competitor* c = module != nullptr ? module->competitors.GetActive(competitor) : nullptr;
    if (c == nullptr || c->car == -1)
        return nullptr;
    const PursuitWorld::CarFacts car = PursuitWorld::ReadCar(c->car);
    if (car.active == 0)
        return nullptr;
    Weapon* nearest = nullptr;
    for (uint32_t i = 0; i < liveCount; ++i)
    {
        if (live[i]->type != type)
            continue;
        KoMathVPU::Matrix44 m;
        live[i]->GetTransform(m);
        const float d = Distance3(car.transform.rows[3], m.rows[3]);
        // The null test makes the first candidate win outright, so whatever the caller left in
        // distance does not take part in the comparison.
        if (nearest == nullptr || d < distance)
        {
            nearest = live[i];
            distance = d;
        }
    }
    return nearest;
}

void WeaponsManager::ExpireLocalSpikeStripsNear(const KoMathVPU::Vector4& position)
{
    // Does nothing in an online game, where cutting a lifetime short here would not be known to
    // the other machines.
    if (IsInOnlineGame() || module == nullptr || module->competitors.localIndex < 0)
        return;
    const uint32_t local = uint32_t(module->competitors.localIndex);
    for (uint32_t i = 0; i < liveCount; ++i)
    {
        Weapon* w = live[i];
        if (!WeaponType::IsSpikeStrip(w->type) || w->owner != local)
            continue;
        KoMathVPU::Vector4 at{};
        w->GetPosition(at);
        // The strip is not removed on the spot: a lifetime of 0 lets Update take it out through
        // RemoveWeapon, with its event and message. A strip exactly at the radius is kept.
        if (Distance3(at, position) < kSpikeStripClearRadius)
            w->lifetime = 0.0f;
    }
}

// Points into the event array, so the result should be read before ClearEventQueues lets new
// events overwrite it. A negative index or one past the count gives null.
const WeaponHitEvent* WeaponsManager::GetHitEvent(int32_t index) const
{
    return index >= 0 && uint32_t(index) < hitCount ? &hits[index] : nullptr;
}

const WeaponSpawnEvent* WeaponsManager::GetSpawnEvent(int32_t index) const
{
    return index >= 0 && uint32_t(index) < spawnedCount ? &spawned[index] : nullptr;
}

const WeaponExpiryEvent* WeaponsManager::GetExpiryEvent(int32_t index) const
{
    return index >= 0 && uint32_t(index) < expiredCount ? &expired[index] : nullptr;
}

// Returns false and drops the hit when the list is full; earlier hits are kept.
bool WeaponsManager::AppendHit(const WeaponHitEvent& event)
{
    if (hitCount >= kHitCapacity)
        return false;
    hits[hitCount++] = event;
    return true;
}

// ---- Messages --------------------------------------------------------------------------------

void WeaponsManager::HandleMessage(NetworkMessage& message)
{
    ManagerCallLog::Record("Weapons", "HandleMessage", message.GetType());
    // Marked before any check, so messages that are ignored below also count as dealt with.
    message.handled = 1;
    if (module == nullptr)
        return;
    const CompetitorsManager& competitors = module->competitors;
    switch (message.GetType())
    {
    case GameLogicNetwork::kPlayerHitWeapon:
        HandleHit(message);
        return;
    case GameLogicNetwork::kRequestWeapon:
        HandleRequest(message);
        return;
    case GameLogicNetwork::kAddWeapon:
        HandleAdd(message);
        return;
    case GameLogicNetwork::kRemoveWeapon:
    {
        // Only the host decides on removal. The false passed below keeps this copy from sending
        // the message on again.
        if (!IsFromHost(message))
            return;
        const auto* m = As<RemoveWeaponMessage>(message);
        const int32_t owner = m != nullptr ? competitors.FindCompetitorByPlayer(int32_t(m->entity)) : -1;
        if (owner != -1)
            RemoveWeapon(owner, m->value, false);
        return;
    }
    case GameLogicNetwork::kContractSpikeStrip:
    {
        const auto* m = As<ContractSpikeStripMessage>(message);
        const int32_t owner = m != nullptr ? competitors.FindCompetitorByPlayer(int32_t(m->entity)) : -1;
        if (owner == -1 || !SpeaksFor(competitors, message, owner))
            return;
        // The type test has to come before the cast: the id and owner alone do not prove that the
        // weapon is a spike strip.
        for (uint32_t i = 0; i < liveCount; ++i)
            if (live[i]->instanceId == m->value && int32_t(live[i]->owner) == owner &&
                WeaponType::IsSpikeStrip(live[i]->type))
                static_cast<SpikeStripWeapon*>(live[i])->Trigger(kContractSeconds);
        return;
    }
    case GameLogicNetwork::kEMPUpdate:
    {
        // The EMP's owner names its new target; its copies here follow.
        const auto* m = As<EMPUpdateMessage>(message);
        // The owner is derived from the sending peer, not from the message body. The entity in the
        // body is handed on as received, without being turned into a competitor index here.
        const int32_t owner = m != nullptr ? competitors.FindCompetitorByPlayer(int32_t(message.peerSlot)) : -1;
        if (owner == -1)
            return;
        for (uint32_t i = 0; i < liveCount; ++i)
            if (int32_t(live[i]->owner) == owner &&
                (live[i]->type == WeaponType::CopEMP || live[i]->type == WeaponType::RacerEMP))
                static_cast<EmpWeapon*>(live[i])->HandleEmpUpdate(int32_t(m->entity));
        return;
    }
    case GameLogicNetwork::kHelicopterEMPed:
        // A racer's EMP hit the helicopter this machine flies.
        for (uint32_t i = 0; i < kHelicopterSlots; ++i)
            if (helicopterInUse[i] != 0 && competitors.GetActive(Helicopter(i).Owner()) != nullptr &&
                !competitors.IsRemote(Helicopter(i).Owner()))
                Helicopter(i).HandleMessage(message);
        return;
    case GameLogicNetwork::kHelicopterUpdate:
    case GameLogicNetwork::kHelicopterTeleported:
        // The machine that flies a helicopter tells the others where it is and what it does.
        for (uint32_t i = 0; i < kHelicopterSlots; ++i)
            if (helicopterInUse[i] != 0 && SpeaksFor(competitors, message, Helicopter(i).Owner()))
                Helicopter(i).HandleMessage(message);
        return;
    default:
        return;
    }
}

// Turns a reported hit into a queued event. The reporter must speak for the weapon's owner, and
// type and level must be in range before they are stored.
void WeaponsManager::HandleHit(NetworkMessage& message)
{
    const CompetitorsManager& competitors = module->competitors;
    const auto* received = As<PlayerHitWeaponMessage>(message);
    if (received == nullptr)
        return;
    const PlayerHitWeaponMessage& m = *received;
    const int32_t owner = competitors.FindCompetitorByPlayer(int32_t(m.entities[0]));
    const int32_t sender = competitors.FindCompetitorByPlayer(int32_t(message.peerSlot));
    if (owner == -1 || sender == -1 || !SpeaksFor(competitors, message, owner) ||
        !IsWireTypeAndLevel(m.kind, m.value))
        return;
    // The no-player value is tested before the lookup so that -1 is not searched for as a player.
    // An unknown victim is stored as 0xFFFFFFFF in the event.
    const int32_t victim = m.entities[1] == kNoPlayer ? -1 : competitors.FindCompetitorByPlayer(int32_t(m.entities[1]));
    AppendHit({uint32_t(victim), uint32_t(sender), uint32_t(owner), m.kind, m.flag, uint32_t(m.value)});
}

// The host's side of RequestWeapon. Players are translated back into this machine's competitor
// indexes, and the request then joins the same queue as local ones, so remote weapons are created
// in Update and get their ids there.
void WeaponsManager::HandleRequest(NetworkMessage& message)
{
    if (!IsAuthoritative())
        return;
    const CompetitorsManager& competitors = module->competitors;
    const auto* received = As<RequestWeaponMessage>(message);
    if (received == nullptr)
        return;
    const RequestWeaponMessage& m = *received;
    const int32_t owner = competitors.FindCompetitorByPlayer(int32_t(m.entities[0]));
    const uint32_t type = Bytes(m.words[0]);
    const uint32_t level = Bytes(m.words[1]);
    // The sender may ask only for weapons of its own competitor, or for an AI competitor's if it
    // is the host.
    if (owner == -1 || !SpeaksFor(competitors, message, owner) || !IsWireTypeAndLevel(type, level))
        return;
    WeaponRequest r;
    r.Set(type, uint32_t(owner), level);
    r.position = m.position;
    r.direction = m.direction;
    r.velocity = m.velocity;
    r.scalar = m.value;
    const int32_t target = m.entities[1] == kNoPlayer ? -1 : competitors.FindCompetitorByPlayer(int32_t(m.entities[1]));
    r.target = target == -1 ? WeaponRequest::kNoTarget : uint32_t(target);
    r.extra = uint32_t(m.extra);
    SetModel(r.model, m.model);
    // Authority was checked on entry, so this call takes the queueing branch and does not send the
    // request out again.
    RequestWeapon(r);
}

void WeaponsManager::HandleAdd(NetworkMessage& message)
{
    // Weapons are created by the host's word alone; an add message from any other peer is ignored.
    if (!IsFromHost(message))
        return;
    const CompetitorsManager& competitors = module->competitors;
    const auto* received = As<AddWeaponMessage>(message);
    if (received == nullptr)
        return;
    const AddWeaponMessage& m = *received;
    const int32_t owner = competitors.FindCompetitorByPlayer(int32_t(m.entities[0]));
    // IsValid and the range test run before any field is used to build the request.
    if (owner == -1 || !m.IsValid() || !IsWireTypeAndLevel(uint32_t(m.words[1]), m.words[0]))
        return;
    WeaponRequest r;
    r.Set(uint32_t(m.words[1]), uint32_t(owner), uint32_t(m.words[0]));
    r.position = {m.position[0], m.position[1], m.position[2], 0.0f};
    r.direction = {m.direction[0], m.direction[1], m.direction[2], 0.0f};
    r.velocity = {m.velocity[0], m.velocity[1], m.velocity[2], 0.0f};
    r.scalar = m.value;
    const int32_t target = m.entities[1] == kNoPlayer ? -1 : competitors.FindCompetitorByPlayer(int32_t(m.entities[1]));
    r.target = target == -1 ? WeaponRequest::kNoTarget : uint32_t(target);
    SetModel(r.model, m.model);
    r.extra = uint32_t(m.extra);
    // Created at once, not queued, since Update empties the queue on a machine without authority.
    // The host's id is kept, and notify is false so the message does not echo.
    CreateWeapon(r, m.weapon, false);
}

// ---- Definitions, levels and availability ----------------------------------------------------

const DovResource::THandle& WeaponsManager::GetDefinitionHandle(uint32_t type) const
{
    // The function returns a reference, so the null answer for an unknown type needs an object
    // that outlives the call.
    static const DovResource::THandle kNull{};
    return type < WeaponType::kTableSize ? definitions[type] : kNull;
}

// Counts unlocked levels upwards from 0 and stops at the first gap. With levels 0 and 1 unlocked
// the count is 2 and the result 1; with just level 2 unlocked the result is -1. It is also -1 when
// the isUnlocked link is not set, so callers clamp before using it as an index.
int32_t WeaponsManager::GetUnlockedLevel(const DovResource::THandle& definitionHandle) const
{
    const WeaponDefinition d(definitionHandle);
    const WeaponsWorld::Links& links = WeaponsWorld::GetLinks();
    int32_t count = 0;
    for (int32_t l = 0; l < int32_t(kLevels); ++l)
    {
        const uint32_t id = d.LevelId(l);
        if (id == 0 || links.isUnlocked == nullptr || !links.isUnlocked(module, id))
            break;
        ++count;
    }
    return count - 1;
}

int32_t WeaponsManager::GetWeaponLevel(int32_t competitor, uint32_t type) const
{
    if (module == nullptr || !IsSlot(competitor))
        return 0;
    // The local competitor's level can be -1 when nothing is unlocked. Other competitors read the
    // levels kept by LoadStoredLevels, chosen by the side they are on.
    if (competitor == module->competitors.localIndex)
        return localLevelOverride != -1 ? localLevelOverride : GetUnlockedLevel(GetDefinitionHandle(type));
    return module->competitors.IsCop(competitor) ? storedCopLevel[competitor] : storedRacerLevel[competitor];
}

bool WeaponsManager::IsTypeDisabled(uint32_t type) const
{
    // A definition that has not been loaded reads 0 for its first level too, so its type counts as
    // disabled until then.
    return type == WeaponType::HelicopterSpikeStrip || GetDefinition(type).LevelId(0) == 0;
}

float WeaponsManager::GetLifetime(uint32_t type, int32_t level) const
{
    const DovResource::THandle record = FindLevelRecord(GetDefinition(type).LevelId(Clamped(level)));
    return WeaponRecordFields::ReadFloat(WeaponRecordFields::Instance(record), WeaponFieldHash::kLifetime);
}

DovResource::THandle WeaponsManager::FindLevelRecord(uint32_t number) const
{
    const uint32_t n = std::min(levelRecordCount, kLevelRecords);
    for (uint32_t i = 0; i < n; ++i)
        if (levelRecords[i].entry && levelRecords[i].entry->id.low == number)
            return levelRecords[i];
    // A number that is not found answers with the first record, so a non-null handle does not
    // prove a match. The result is null only when no level records were requested.
    return n > 0 ? levelRecords[0] : DovResource::THandle{};
}

// Starts loading the availability records of a challenge; an id of 0 means there is no such
// record. Poll IsWeaponAvailabilityDataLoaded before calling SetupWeaponAvailabilityForCompetitor,
// which reads these handles.
void WeaponsManager::SetupChallengeWeaponAvailability(uint32_t localId, uint32_t aiDefaultId,
                                                      const uint32_t competitorIds[8])
{
    localAvailabilityId = localId;
    aiDefaultAvailabilityId = aiDefaultId;
    for (uint32_t i = 0; i < kCompetitors; ++i)
        competitorAvailabilityIds[i] = competitorIds != nullptr ? competitorIds[i] : 0;
    // The old handles must be cleared first: IsWeaponAvailabilityDataLoaded takes any non-null
    // handle as arrived, and a record of the previous challenge would pass for the new one.
    localAvailability = aiDefaultAvailability = {};
    std::fill(std::begin(competitorAvailability), std::end(competitorAvailability), DovResource::THandle{});
    bundleImports.Reset();
    bool asked = false;
    auto ask = [&](uint32_t id, DovResource::THandle* out)
    {
        if (id == 0)
            return;
        bundleImports.AddResourceByNumber(id, kDataTable, out, 0, 0);
        asked = true;
    };
    ask(localAvailabilityId, &localAvailability);
    ask(aiDefaultAvailabilityId, &aiDefaultAvailability);
    for (uint32_t i = 0; i < kCompetitors; ++i)
        ask(competitorAvailabilityIds[i], &competitorAvailability[i]);
    // With no ids at all there is nothing to submit, and the loaded check is true straight away.
    if (asked)
        bundleImports.Submit();
}

// A record counts as outstanding while its id is set and its handle is still null; ids of 0 are
// not waited for.
bool WeaponsManager::IsWeaponAvailabilityDataLoaded() const
{
    if (localAvailabilityId != 0 && localAvailability.IsNull())
        return false;
    if (aiDefaultAvailabilityId != 0 && aiDefaultAvailability.IsNull())
        return false;
    for (uint32_t i = 0; i < kCompetitors; ++i)
        if (competitorAvailabilityIds[i] != 0 && competitorAvailability[i].IsNull())
            return false;
    return true;
}

// The local competitor is tested before the AI case. An AI competitor uses its own record if it
// was given an id and the shared default otherwise. Other human players get null, as do indexes
// outside the slots.
const DovResource::THandle* WeaponsManager::AvailabilityFor(int32_t competitor) const
{
    if (module == nullptr || !IsSlot(competitor))
        return nullptr;
    const CompetitorsManager& competitors = module->competitors;
    if (competitor == competitors.localIndex)
        return &localAvailability;
    if (competitors.IsAI(competitor))
        return competitorAvailabilityIds[competitor] != 0 ? &competitorAvailability[competitor]
                                                          : &aiDefaultAvailability;
    return nullptr;
}

// The data stores levels one higher than the code uses them, with 0 for not set: a stored 2 means
// level 1. For the local competitor, 0 becomes -1 and leaves the choice to the unlocked levels;
// for an AI competitor it becomes level 0.
void WeaponsManager::LoadStoredLevels(int32_t competitor)
{
    if (module == nullptr || !IsSlot(competitor))
        return;
    const CompetitorsManager& competitors = module->competitors;
    const bool cop = competitors.IsCop(competitor);
    if (competitor == competitors.localIndex)
    {
        localLevelOverride = -1;
        if (const VastrelInstance* data = WeaponRecordFields::Instance(localAvailability))
            localLevelOverride =
                WeaponRecordFields::ReadInt(data, cop ? WeaponFieldHash::kCopLevel : WeaponFieldHash::kRacerLevel) - 1;
        return;
    }
    if (!competitors.IsAI(competitor))
        return;
    // The pointer can be dereferenced because the module, the slot and the AI flag have all been
    // checked above, which are the cases where AvailabilityFor gives null.
    const VastrelInstance* data = WeaponRecordFields::Instance(*AvailabilityFor(competitor));
    if (data == nullptr)
    {
        storedCopLevel[competitor] = storedRacerLevel[competitor] = 0;
        return;
    }
    const int32_t copLevel = WeaponRecordFields::ReadInt(data, WeaponFieldHash::kCopLevel) - 1;
    const int32_t racerLevel = WeaponRecordFields::ReadInt(data, WeaponFieldHash::kRacerLevel) - 1;
    storedCopLevel[competitor] = copLevel == -1 ? 0 : copLevel;
    storedRacerLevel[competitor] = racerLevel == -1 ? 0 : racerLevel;
}

// Fills the competitor's row of recharge times. Each type starts from the default in its level
// record, and the availability sub-record may replace it. With a default of 10 and an override of
// 4, GetRecharge answers 4 if the override byte is set and 10 if it is not.
void WeaponsManager::SetupWeaponAvailabilityForCompetitor(int32_t competitor)
{
    if (module == nullptr || !IsSlot(competitor))
        return;
    // Must come first: GetWeaponLevel below reads the levels this call stores.
    LoadStoredLevels(competitor);
    const CompetitorsManager& competitors = module->competitors;
    // Any competitor that is not AI uses the local record here, including remote players, for whom
    // AvailabilityFor would give null.
    const DovResource::THandle* handle = competitors.IsAI(competitor) ? AvailabilityFor(competitor) : &localAvailability;
    const VastrelInstance* data = WeaponRecordFields::Instance(*handle);
    for (uint32_t t = 1; t <= WeaponType::kLast; ++t)
    {
        float& r = recharge[competitor][t];
        if (IsTypeDisabled(t))
        {
            r = 0.0f;
            continue;
        }
        // The clamp turns a level of -1 into 0, so a type with nothing unlocked still takes the
        // recharge time of its first level.
        const int32_t level = Clamped(GetWeaponLevel(competitor, t));
        const DovResource::THandle record = FindLevelRecord(GetDefinition(t).LevelId(level));
        r = WeaponRecordFields::ReadFloat(WeaponRecordFields::Instance(record), WeaponFieldHash::kDefaultRecharge);
        const VastrelInstance* sub = WeaponRecordFields::SubRecord(data, WeaponType::GetTypeName(t));
        // The override byte decides, not the value, so a recharge time of 0 can be set on purpose.
        if (sub != nullptr && WeaponRecordFields::ReadByte(sub, WeaponFieldHash::kRechargeOverride) != 0)
            r = WeaponRecordFields::ReadFloat(sub, kRechargeHash);
    }
}

// Drops the derived levels and recharge times but keeps the availability handles, so running the
// per-competitor setup again is enough to rebuild them.
void WeaponsManager::ResetWeaponAvailability()
{
    std::fill(std::begin(storedCopLevel), std::end(storedCopLevel), 0);
    std::fill(std::begin(storedRacerLevel), std::end(storedRacerLevel), 0);
    localLevelOverride = -1;
    for (auto& row : recharge)
        std::fill(std::begin(row), std::end(row), 0.0f);
}

// Null at any step, be it the handle, its data or a type without a name, runs through to a null
// result, which the readers below turn into 0.
const VastrelInstance* WeaponsManager::TypeRecord(int32_t competitor, uint32_t type) const
{
    const DovResource::THandle* handle = AvailabilityFor(competitor);
    const VastrelInstance* data = handle != nullptr ? WeaponRecordFields::Instance(*handle) : nullptr;
    return WeaponRecordFields::SubRecord(data, WeaponType::GetTypeName(type));
}

int32_t WeaponsManager::GetAvailableCount(int32_t competitor, uint32_t type) const
{
    return WeaponRecordFields::ReadInt(TypeRecord(competitor, type), kCountHash);
}

float WeaponsManager::GetInitialCharge(int32_t competitor, uint32_t type) const
{
    return WeaponRecordFields::ReadFloat(TypeRecord(competitor, type), WeaponFieldHash::kInitialCharge);
}

// Returns what SetupWeaponAvailabilityForCompetitor last computed; it is 0 before that call and
// for disabled types.
float WeaponsManager::GetRecharge(int32_t competitor, uint32_t type) const
{
    return IsSlot(competitor) && type < WeaponType::kTableSize ? recharge[competitor][type] : 0.0f;
}

uint64_t WeaponsManager::GetHudSound(uint32_t type) const
{
    const uint32_t id = GetDefinition(type).CreationSound();
    // Without a sound the answer is a plain 0, not kSoundIdHigh on its own, so callers can test
    // the whole value.
    return id != 0 ? Weapon::kSoundIdHigh | id : 0;
}

bool WeaponsManager::GetLiveLifetime(int32_t owner, uint32_t type, float& remaining, float& full) const
{
    const Weapon* w = FindWeapon(owner, type);
    if (w == nullptr)
        return false;
    // The full time comes from the level the weapon was created with, not the owner's present
    // level, so the two values stay comparable.
    full = GetLifetime(type, int32_t(w->level));
    remaining = w->lifetime;
    // A result of false can mean no weapon, with both outputs untouched, or a full time of 0, with
    // both written. After true, full can be used as a divisor.
    return full > 0.0f;
}
