#pragma once
// The system module's game network messages: the entity type "System Module" (id 1) with the
// four time-sync messages and the host's build version. Payloads travel field by field.
#include <cstdint>

#include "network/network_message.h"

class BitStream;
struct NetworkModuleInput;

namespace SystemNetwork
{
constexpr uint8_t kEntityTypeId = 1;
constexpr uint8_t kMessageTypeCount = 5;
constexpr uint16_t kMaxIncomingMessages = 10;
constexpr uint32_t kIncomingBytes = 256;
constexpr uint8_t kBroadcast = 0xFF;
// The common message head of the wire records' sizes.
constexpr uint32_t kHeaderBytes = 12;

enum MessageId : uint32_t
{
    kSyncTime = 0,
    kSyncTimeReply = 1,
    kSyncTimeComplete = 2,
    kSyncTimeRestart = 3,
    kHostBuildVersion = 4,
};

// Registers the entity type and its five message types under the input's busy bit. False when
// a registration did not fit.
bool Register(NetworkModuleInput& input);
// A copy of the message in the outgoing pool under the input's busy bit; false when it is full.
template <class Message> bool Send(NetworkModuleInput& input, const Message& message);
} // namespace SystemNetwork

class SystemEntityMessage : public NetworkMessage
{
public:
    uint32_t GetChannel() const override { return SystemNetwork::kEntityTypeId; }
};

// A client's request: its time when it sent it.
class SyncTimeMessage final : public SystemEntityMessage
{
public:
    static constexpr uint32_t kWireBytes = 24;
    uint32_t GetType() const override { return SystemNetwork::kSyncTime; }
    const char* GetName() const override { return "SyncTimeMessage"; }
    void Serialise(BitStream& stream) override;

    uint32_t reserved = 0;
    uint64_t clientTime = 0;
};

// The host's answer: the request's time echoed and the host's own.
class SyncTimeReplyMessage final : public SystemEntityMessage
{
public:
    static constexpr uint32_t kWireBytes = 32;
    uint32_t GetType() const override { return SystemNetwork::kSyncTimeReply; }
    const char* GetName() const override { return "SyncTimeReplyMessage"; }
    void Serialise(BitStream& stream) override;

    uint32_t reserved = 0;
    uint64_t clientTime = 0;
    uint64_t hostTime = 0;
};

class SyncTimeCompleteMessage final : public SystemEntityMessage
{
public:
    static constexpr uint32_t kWireBytes = 12;
    uint32_t GetType() const override { return SystemNetwork::kSyncTimeComplete; }
    const char* GetName() const override { return "SyncTimeCompleteMessage"; }
    void Serialise(BitStream&) override {}
};

class SyncTimeRestartMessage final : public SystemEntityMessage
{
public:
    static constexpr uint32_t kWireBytes = 12;
    uint32_t GetType() const override { return SystemNetwork::kSyncTimeRestart; }
    const char* GetName() const override { return "SyncTimeRestartMessage"; }
    void Serialise(BitStream&) override {}
};

// 64 bytes this module does not interpret.
class HostBuildVersionMessage final : public SystemEntityMessage
{
public:
    static constexpr uint32_t kVersionBytes = 64;
    static constexpr uint32_t kWireBytes = 76;
    uint32_t GetType() const override { return SystemNetwork::kHostBuildVersion; }
    const char* GetName() const override { return "Host Build Version"; }
    void Serialise(BitStream& stream) override;

    uint8_t version[kVersionBytes] = {};
};

static_assert(SyncTimeMessage::kWireBytes == SystemNetwork::kHeaderBytes + 4 + 8);
static_assert(SyncTimeReplyMessage::kWireBytes == SystemNetwork::kHeaderBytes + 4 + 8 + 8);
static_assert(HostBuildVersionMessage::kWireBytes ==
              SystemNetwork::kHeaderBytes + HostBuildVersionMessage::kVersionBytes);
