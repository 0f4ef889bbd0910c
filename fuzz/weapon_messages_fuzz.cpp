// The weapon messages from a peer (hits, requests, added and removed weapons, the helicopter's
// and EMP's messages, strip contractions) reaching the mode manager with six players and two AI
// competitors in place, every weapon type defined: the input's first byte is the sender's player,
// the second the cop flags of the eight slots, the third the local slot and whether this machine
// hosts, the rest the packet. Whatever arrives, the live list stays within 70 weapons that each
// sit in a storage slot marked in use and have a class, the live counts equal the list, the
// queues keep their capacities and every message is marked handled; three frames of the
// weapons' update then run over what came.
#include "fuzz/fuzz_harness.h"
#include "app/modules/module_directory.h"
#include "gamelogic/game_logic_messages.h"
#include "gamelogic/game_logic_module.h"
#include "network/bit_stream.h"
#include "network/network_message_channels.h"
#include "network/network_module.h"
#include "platform/virtual_memory.h"
#include "player/player_module.h"
#include "resource/vastrel_definition.h"
#include "player/player_test_support.h"

#include <cstring>
#include <memory>
#include "network/online_state_seam.h"

namespace
{
// A message channel set that knows the game's messages. The world reads packets through one and
// Seeds writes through another, so both sides share the same registrations and a seed parses as it
// was written.
struct WeaponChannels
{
    std::unique_ptr<NetworkModuleInput> registration = std::make_unique<NetworkModuleInput>();
    NetworkMessageChannels channels{6};
    WeaponChannels()
    {
        // The order matters: the input is constructed, the registry adds its messages to it, and
        // then the channels apply the commands that this collected.
        registration->Construct();
        GameMessageRegistry::Register(*registration);
        channels.ApplyCommands(registration->channelCommands);
    }
};

// Definitions of every type (limit 70, one level) and their level records (lifetime 1.5 s), in
// low memory as loaded data is.
class WeaponTables
{
public:
    // The block must lie in low memory because Entry stores addresses in 32 bits, and a higher
    // address would lose its upper half. Zeroing it means that fields Install doesn't set read as
    // 0.
    WeaponTables() : m_base(static_cast<uint8_t*>(platform::AllocateLow(kBytes))) { std::memset(m_base, 0, kBytes); }
    // Gives each type from 1 up a definition and one level record, tied together by the number 500
    // + t: type 7 names level id 507, and the entry made for its record carries id 507. Type 0
    // stays undefined.
    void Install(WeaponsManager& w)
    {
        w.levelRecordCount = 0;
        for (uint32_t t = 1; t < WeaponType::kTableSize; ++t)
        {
            uint8_t* d = Take(WeaponDefinitionLayout::kBytes);
            Put(d + WeaponDefinitionLayout::kLiveLimit, 70);
            Put(d + WeaponDefinitionLayout::kLevelIds, 500 + t);
            w.definitions[t] = {Entry(d, WeaponDefinitionLayout::kBytes, 0), 0};
            w.levelRecords[w.levelRecordCount++] = Level(500 + t);
        }
    }

private:
    static constexpr size_t kBytes = 0x10000;
    // Hands out the next piece of the block, rounded up to 16 bytes so that the following piece
    // stays aligned: 36 bytes use up 48. Nothing is given back, and kBytes has to cover all that
    // Install takes.
    uint8_t* Take(uint32_t bytes)
    {
        uint8_t* p = m_base + m_used;
        m_used += (bytes + 15) & ~15u;
        return p;
    }
    static void Put(uint8_t* at, uint32_t v) { std::memcpy(at, &v, 4); }
    // Wraps data from the block in a resource entry. The data has to come from the block too,
    // since its address is kept as a 32-bit value.
    ResourceEntry* Entry(uint8_t* data, uint32_t bytes, uint32_t number)
    {
        auto* e = reinterpret_cast<ResourceEntry*>(Take(sizeof(ResourceEntry)));
        e->id.low = number;
        e->data[MAIN] = uint32_t(reinterpret_cast<uintptr_t>(data));
        e->size[MAIN] = bytes;
        return e;
    }
    // Builds the chain a level lookup follows: the entry points to an instance, which holds the
    // values and a handle to a definition whose single field describes the lifetime at offset 0 of
    // those values.
    DovResource::THandle Level(uint32_t number)
    {
        uint8_t* values = Take(16);
        const float lifetime = 1.5f;
        std::memcpy(values, &lifetime, 4);
        auto* definition = reinterpret_cast<VastrelDefinition*>(Take(16 + 20));
        // The field record follows the 16-byte definition head in the same piece. 16 + 20 gives
        // the 36 bytes stated as the definition's size below, so these numbers change together.
        auto* field = reinterpret_cast<VastrelFieldRecord*>(reinterpret_cast<uint8_t*>(definition) + 16);
        *field = {WeaponFieldHash::kLifetime, 5, 1, 0, 4};
        definition->fields = field;
        definition->fieldCount = 1;
        auto* instance = reinterpret_cast<VastrelInstance*>(Take(sizeof(VastrelInstance)));
        instance->definition = {Entry(reinterpret_cast<uint8_t*>(definition), 36, 0), 0};
        instance->data = values;
        return {Entry(reinterpret_cast<uint8_t*>(instance), sizeof(VastrelInstance), number), 0};
    }
    uint8_t* m_base;
    uint32_t m_used = 0;
};

// The modules a weapon message touches, wired up once and reused by every run. The module
// directory keeps raw pointers to members of this object, so it must stay in place for as long as
// the directory is used.
struct WeaponWorldForFuzz
{
    WeaponChannels link;
    std::unique_ptr<NetworkModuleInput> outgoing = std::make_unique<NetworkModuleInput>();
    std::unique_ptr<NetworkModule> network = std::make_unique<NetworkModule>();
    NetworkModuleState networkState{network.get()};
    std::unique_ptr<VX::Player::PlayerModule> players = std::make_unique<VX::Player::PlayerModule>();
    ModuleHandle playersHandle{players.get()};
    std::unique_ptr<GameLogicModule> module;
    WeaponTables tables;
    WeaponWorldForFuzz()
    {
        outgoing->Construct();
        players->Construct();
        // The directory slots are filled before GameLogicModule is made, so whatever it looks up
        // there during construction is already present.
        GetModuleDirectory().SetInboxSlot(InboxSlot::NetworkHandle, &networkState);
        GetModuleDirectory().SetInboxSlot(InboxSlot::NetworkInput, outgoing.get());
        GetModuleDirectory().SetHandleSlot(HandleSlot::Player, &playersHandle);
        module = std::make_unique<GameLogicModule>();
        OnlineStateSeam::Game(*network).hasCurrentGame = 1;
        network->GetPlayerSlots().hostPlayerIndex = 0;
        OnlineStateSeam::Game(*network).currentGameState = NetworkModule::kInGameState;
        player_test::OccupySlots(*players, {0, 1, 2, 3, 4, 5});
        tables.Install(*module->modes.weaponsManager);
    }
    // Fills all eight records anew, so nothing of the previous run's line-up remains. Bit i of
    // cops flags slot i: 0x04 makes slot 2 a cop. Slots 6 and 7 have no player, yet the local test
    // comes first, so local = 6 gives a local competitor whose player is -1.
    void SetCompetitors(uint8_t cops, int32_t local)
    {
        CompetitorsManager& c = module->competitors;
        for (int32_t i = 0; i < 8; ++i)
        {
            Competitor& r = c.records[i];
            r.active = 1;
            r.index = i;
            r.isCop = (cops >> i) & 1u;
            r.player = i < 6 ? i : -1;
            r.type = i == local ? kCompetitorLocalPlayer : i < 6 ? kCompetitorRemotePlayer : kCompetitorAI;
            r.car = -1;
            r.module = module.get();
        }
        c.localIndex = local;
    }
};

// Finds a weapon by comparing its address with the start of each slot, so a pointer into the
// middle of a slot doesn't count. The weapon is read after its address has matched, which lets a
// stray pointer be rejected without being followed. Helicopter and roadblock slots also demand
// their own type; pool slots take any.
bool InStorage(const WeaponsManager& w, const Weapon* weapon)
{
    for (uint32_t i = 0; i < WeaponsManager::kHelicopterSlots; ++i)
        if (reinterpret_cast<const uint8_t*>(weapon) == w.helicopters[i])
            return w.helicopterInUse[i] != 0 && weapon->type == WeaponType::Helicopter;
    for (uint32_t i = 0; i < WeaponsManager::kRoadblockSlots; ++i)
        if (weapon == &w.roadblocks[i])
            return w.roadblockInUse[i] != 0 && weapon->type == WeaponType::RoadBlock;
    for (uint32_t i = 0; i < WeaponsManager::kPoolSlots; ++i)
        if (reinterpret_cast<const uint8_t*>(weapon) == w.pool[i])
            return w.poolInUse[i] != 0;
    return false;
}

// Called after each message and each frame, so a failure points at the step that broke the state.
// The counts are tested first because the loops below use them as bounds.
void Check(const WeaponsManager& w)
{
    DOV_FUZZ_CHECK(w.liveCount <= WeaponsManager::kLiveCapacity);
    DOV_FUZZ_CHECK(w.hitCount <= WeaponsManager::kHitCapacity);
    DOV_FUZZ_CHECK(w.pendingCount <= WeaponsManager::kPendingCapacity);
    DOV_FUZZ_CHECK(w.spawnedCount <= WeaponsManager::kSpawnCapacity);
    DOV_FUZZ_CHECK(w.expiredCount <= WeaponsManager::kExpiryCapacity);
    uint32_t byType[WeaponType::kTableSize] = {};
    for (uint32_t i = 0; i < w.liveCount; ++i)
    {
        const Weapon* weapon = w.live[i];
        // Null and storage are tested before the type is read, and the type is tested before it
        // indexes byType.
        DOV_FUZZ_CHECK(weapon != nullptr && InStorage(w, weapon));
        DOV_FUZZ_CHECK(WeaponType::HasClass(weapon->type) && weapon->level <= 2);
        ++byType[weapon->type];
    }
    // Types without a live weapon are compared too, so a count left behind after a removal also
    // fails.
    for (uint32_t t = 0; t < WeaponType::kTableSize; ++t)
        DOV_FUZZ_CHECK(w.GetLiveCountOfType(t) == byType[t]);
    for (uint32_t i = 0; i < w.pendingCount; ++i)
        DOV_FUZZ_CHECK(WeaponType::HasClass(w.pending[i].type) && w.pending[i].level <= 2);
}

void Run(const uint8_t* data, size_t size)
{
    static WeaponWorldForFuzz world;
    dovfuzz::Input input(data, size);
    // Senders 6 and 7 are possible although only slots 0 to 5 hold players, which covers messages
    // from an empty slot.
    const uint32_t sender = input.U8() % 8;
    const uint8_t cops = input.U8();
    const uint8_t setup = input.U8();
    const std::string packet = input.Rest();
    std::vector<uint8_t> bytes(packet.begin(), packet.end());
    GameLogicModule& module = *world.module;
    WeaponsManager& weapons = *module.modes.weaponsManager;
    // Bit 7 of setup makes this machine the host and the low three bits choose the local slot:
    // 0x81 is a host in slot 1.
    OnlineStateSeam::Game(*world.network).hostsCurrentGame = (setup & 0x80) != 0 ? 1 : 0;
    world.SetCompetitors(cops, int32_t(setup % 8));
    module.modes.pursuitManager->SetPursuitRulesEnabled(true);
    // The world outlives the run, so messages left from the previous input are dropped before the
    // new packet is read.
    world.link.channels.ClearIncoming();
    world.outgoing->outgoingMessages.list.Reset();
    BitStream stream;
    stream.InitForRead(bytes.data(), int32_t(bytes.size()));
    if (world.link.channels.ReadPacket(stream, sender) == NetworkMessageChannels::kPacketRead)
    {
        const RecordList* list = world.link.channels.GetIncomingMessages(GameLogicNetwork::kEntityTypeId);
        DOV_FUZZ_CHECK(list != nullptr);
        for (int32_t i = 0; i < list->count; ++i)
        {
            auto* message = static_cast<NetworkMessage*>(list->entries[i].data);
            // The id is read before handling, so the check below relies on what arrived and not on
            // what the handler left in the message.
            const uint32_t id = message->GetMessageId();
            module.modes.HandleMessage(*message);
            if (id >= GameLogicNetwork::kPlayerHitWeapon && id <= GameLogicNetwork::kContractSpikeStrip)
                DOV_FUZZ_CHECK(message->handled != 0);
            Check(weapons);
        }
    }
    for (int32_t frame = 0; frame < 3; ++frame)
    {
        module.modes.BeginFrame();
        weapons.Update();
        Check(weapons);
        // Nothing here sends the outgoing messages, so they are emptied after each frame to keep
        // them from piling up.
        world.outgoing->outgoingMessages.list.Reset();
    }
    // The next input starts without weapons.
    weapons.RemoveAllWeapons();
    weapons.pendingCount = 0;
    // Cleared last, so that events queued by the removal above don't reach the next run either.
    weapons.ClearEventQueues();
}

std::vector<std::string> Seeds()
{
    WeaponChannels sender;
    std::vector<std::string> seeds;
    auto packet = [&](uint8_t from, uint8_t cops, uint8_t setup, auto&&... messages)
    {
        // Zeroed words make the unused bits of the last byte 0, so a seed's bytes are the same
        // each time.
        uint64_t words[256] = {};
        BitStream s;
        s.InitForWrite(words, sizeof(words));
        // True for the first message alone. The braced list below is evaluated left to right, so
        // messages are written in argument order.
        bool first = true;
        (void)std::initializer_list<int>{(sender.channels.WriteMessage(s, messages, first), first = false, 0)...};
        NetworkMessageChannels::EndPacket(s);
        std::string seed;
        seed.push_back(char(from));
        seed.push_back(char(cops));
        seed.push_back(char(setup));
        // The write position counts bits and is rounded up to whole bytes: 13 bits give 2 bytes.
        seed.append(reinterpret_cast<const char*>(words), size_t((s.writePosition + 7) / 8));
        seeds.push_back(seed);
    };
    AddWeaponMessage add;
    add.entities[0] = 2;
    add.entities[1] = 1;
    add.weapon = 7;
    add.words[1] = WeaponType::CopSpikeStrip;
    add.direction[2] = 1.0f;
    ContractSpikeStripMessage contract;
    contract.entity = 2;
    contract.value = 7;
    RemoveWeaponMessage remove;
    remove.entity = 2;
    remove.value = 7;
    // All three messages name entity 2 and weapon 7, so the weapon is added, contracted and
    // removed within one packet, with slot 2 flagged as cop.
    packet(0, 0x04, 1, add, contract, remove);
    RequestWeaponMessage request;
    request.entities[0] = 3;
    request.entities[1] = 0xFFFFFFFFu;
    request.words[0][0] = WeaponType::RoadBlock;
    request.direction = {0.0f, 0.0f, 1.0f, 0.0f};
    PlayerHitWeaponMessage hit;
    hit.entities[0] = 3;
    hit.entities[1] = 1;
    hit.kind = WeaponType::CopEMP;
    hit.flag = 1;
    // The request is sent twice, so the second one meets the state left by the first, on a hosting
    // machine.
    packet(3, 0x08, 0x81, request, request, hit, EMPUpdateMessage());
    // The same add again, now with no slot flagged as cop and slot 2 as the local one.
    packet(0, 0x00, 2, add, HelicopterEMPedMessage(), hit);
    return seeds;
}
} // namespace

DOV_FUZZ_HARNESS(weapon_messages, Run, Seeds)
