#pragma once
// The players of the current online game in eight slots. Each slot gives its player the game
// player index that game code and recipient masks use, keeps one reliable and one unreliable
// queue of outgoing messages for a remote player, sends them as packets through the player's
// game link and reads what the link received into the message channels. The slots are also the
// identity map of the streams they write and read: a player reference travels as the player's
// 64-bit id. Main thread only.
#include <cstddef>
#include <cstdint>

#include "core/memory/memory_scale.h"
#include "network/bit_stream.h"
#include "network/game_player_commands.h"
#include "netsdk/game/net_game_link.h"
#include "netsdk/voip/voip_group.h"

class ModuleCommandBuffer;
class NetworkMessageChannels;
class RecordList;

// A player of the current online game as the session knows it: id, persona name, its slot number
// in the game, whether it plays on this machine, and the game link and voice group of its peer
// connection in the game's mesh (null while there is none; the game service looks both up again
// before every update).
struct GamePlayer
{
    uint64_t id = 0;
    char personaName[20] = {};
    uint32_t slotNumber = 0;
    bool local = false;
    NetGameLinkRef* link = nullptr;
    // The voice group of its peer connection; null while there is none.
    VoipGroupT* voice = nullptr;
};

// Where the players module answers a joined remote player: state 3 and its game player index.
// The players module writes it as its request-status record (state, then the 64-bit result
// whose low word is the index), so the two layouts must stay one.
struct GamePlayerIndexAnswer
{
    static constexpr uint32_t kAnswered = RequestStatus::kDone;
    uint32_t state = 0;
    uint32_t firstValue = 0;
    uint32_t newIndex = 0;
    uint32_t secondValue = 0;
};
static_assert(sizeof(GamePlayerIndexAnswer) == sizeof(RequestStatus) &&
              offsetof(GamePlayerIndexAnswer, state) == offsetof(RequestStatus, state) &&
              offsetof(GamePlayerIndexAnswer, newIndex) == offsetof(RequestStatus, result));

// The ids of the commands the slots post to the players module (network/game_player_commands.h).
namespace GamePlayerCommands
{
constexpr uint32_t kRemoteJoined = 1;
constexpr uint32_t kRemoteLeft = 3;
constexpr uint32_t kAllLeft = 4;
constexpr uint32_t kNameBytes = PlayerAddRemoteCommand::kNameBytes;
} // namespace GamePlayerCommands

// One player of the game: its queues, its index and the state of its link.
struct GamePlayerSlot
{
    // 2560 bytes, scaled by the build's memory scale like the other blocks sized for 32-bit records.
    static constexpr uint32_t kQueueBytes = 2560 * ko::core::MemoryScale64;
    // Frames a received packet is offered again while an incoming list has no room for it.
    static constexpr uint8_t kPacketRetryFrames = 8;
    static constexpr uint32_t kReliableQueue = 64;
    static constexpr uint32_t kUnreliableQueue = 10;

    GamePlayer* player = nullptr;
    // Queued messages, each its own bits after a small head, 16-byte aligned; emptied
    // whole whenever both queues are.
    alignas(16) uint8_t queueBlock[kQueueBytes];
    uint32_t blockUsed = 0;
    // Offsets into the block.
    uint16_t reliable[kReliableQueue] = {};
    uint32_t reliableCount = 0;
    uint16_t unreliable[kUnreliableQueue] = {};
    uint32_t unreliableCount = 0;
    int32_t gamePlayerIndex = -1;
    // The packet being read, as the game link hands it over.
    NetGamePacket received{};
    uint8_t packetPending = 0;
    // Frames the pending packet has been offered again.
    uint8_t packetRetries = 0;
    uint8_t linkUp = 0;
    uint8_t linkLost = 0;
    uint8_t announced = 0;
};

class GamePlayerSlots final : public NetworkIdentityMap
{
public:
    static constexpr uint32_t kSlots = 8;
    static constexpr uint32_t kPacketBytes = 1000;
    // In this topology the game numbers its slots from 1.
    static constexpr uint32_t kFailoverTopology = 132;
    static constexpr uint32_t kFullMeshTopology = 130;
    // The game link's kinds of the two queues' packets.
    static constexpr uint8_t kReliablePacket = 6;
    static constexpr uint8_t kUnreliablePacket = kNetGameKindUnreliable;

    // The slots are the program's network identity map from the moment they exist.
    GamePlayerSlots() { InstallNetworkIdentityMap(this); }
    ~GamePlayerSlots()
    {
        if (InstalledNetworkIdentityMap() == this)
            InstallNetworkIdentityMap(nullptr);
    }
    GamePlayerSlots(const GamePlayerSlots&) = delete;
    GamePlayerSlots& operator=(const GamePlayerSlots&) = delete;

    // The first free slot for the player, unless a slot already holds a player of its id; a
    // ninth player gets none. A local player takes the players module's local index at once.
    void AddPlayer(GamePlayer* player);
    // A remote player that was announced is reported gone to the players module.
    void RemovePlayer(const GamePlayer* player);
    void Clear();

    // By game player index: the first occupied slot of that index.
    bool HasPlayer(int32_t index) const { return Find(index) != nullptr; }
    const char* GetPlayerName(int32_t index) const;
    uint64_t GetPlayerId(int32_t index) const;
    // Its slot number in the game (one less in the failover topology); -1 for none.
    int32_t GetPlayerSlotNumber(int32_t index) const;
    uint32_t CountPlayers() const;
    // Every occupied slot is local or its link came up.
    bool AllConnected() const;
    // A remote player whose link came up and was later lost.
    bool HasLinkDropped(int32_t index) const;

    // Voice status by index, from the voice group (a remote player is the group's slot of its slot
    // number in the game): A is whether voice came from it since its last ping, or for this
    // machine whether its voice is going out; B is true for a remote player not heard through the
    // speakers; C is whether it has a headset. False for an index no slot holds or a player
    // without a voice group.
    bool PlayerTestA(int32_t index) const;
    bool PlayerTestB(int32_t index) const;
    bool PlayerTestC(int32_t index) const;

    // -1 for id 0 and for an id no slot holds; 0 for index -1 or an index no slot holds.
    int32_t IndexOfPlayerId(uint64_t id) const;
    uint64_t PlayerIdOfIndex(int32_t index) const;
    uint64_t ToNetwork(uint32_t local) const override { return PlayerIdOfIndex(int32_t(local)); }
    bool ToLocal(uint64_t identity, uint32_t& local) const override;

    // Announces new remote players, then reads each linked player's packets into the channels.
    void EarlyUpdate(NetworkMessageChannels& channels);
    // Adopts answered indexes, gives each outgoing message to the remote players of its mask,
    // sends every linked player's queues and notes links that went away. A linked player's full
    // queue is sent at once to make room.
    void LateUpdate(const RecordList& outgoing, const NetworkMessageChannels& channels);
    // The players of the mute mask's bits (game player indexes 0..7) are muted, then those of
    // the unmute mask heard again, so a bit in both leaves the player heard.
    void ApplyVoiceMasks(uint64_t muteMask, uint64_t unmuteMask);

    const GamePlayerSlot& GetSlot(uint32_t i) const { return m_slots[i < kSlots ? i : 0]; }

    // This machine's player's game player index: the players module's record of game logic's
    // local player.
    int32_t GetLocalPlayerIndex() const;

    uint32_t topology = kFullMeshTopology;
    // Where the local player's index is read (filled by the application); null: index 0.
    int32_t (*localPlayerIndex)() = nullptr;
    // The host's game player index, -1 while it is not known (set by the session code).
    int32_t hostPlayerIndex = -1;
    // Where the players module reads its commands; null sends none.
    ModuleCommandBuffer* playerInbox = nullptr;
    GamePlayerIndexAnswer answers[kSlots];
    // Messages that could never go: too large for a packet, of no registered type, or without
    // room in a queue.
    uint32_t droppedMessages = 0;
    // Received packets given up: longer than a packet may be, or still without room after
    // kPacketRetryFrames frames.
    uint32_t droppedPackets = 0;

private:
    struct Queued
    {
        uint8_t entityTypeId;
        uint8_t messageId;
        uint16_t bitCount;
        uint32_t reserved;
        uint64_t bits[1];
    };

    const GamePlayerSlot* Find(int32_t index) const;
    bool HasVoiceStatus(int32_t index, uint32_t localBit, uint32_t remoteBit) const;
    void Empty(GamePlayerSlot& slot);
    void Receive(GamePlayerSlot& slot, NetworkMessageChannels& channels);
    bool Enqueue(GamePlayerSlot& slot, bool reliable, uint32_t entityTypeId, uint32_t messageId,
                 const uint64_t* bits, int32_t bitCount);
    // Sends packets from the front of the queue; the messages sent or dropped leave it, and a
    // refused send keeps the rest. False when the link refused a packet.
    bool SendQueue(GamePlayerSlot& slot, uint16_t* queue, uint32_t& count, uint8_t kind,
                   const NetworkMessageChannels& channels);
    // Both queues sent, reliable first; the block is emptied once both queues are.
    void Flush(GamePlayerSlot& slot, const NetworkMessageChannels& channels);
    int32_t GameSlotNumber(const GamePlayer& player) const;

    GamePlayerSlot m_slots[kSlots];
};
