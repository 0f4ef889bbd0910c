/*
 * Streams the payloads of the system module's messages field by field, and posts its channel,
 * message types and outgoing messages into the network module's input. The order of the calls
 * inside a Serialise is the payload's layout, so both ends must agree on it. Register and Send
 * each hold a posting mark on the input's flags while they post.
 */
#include "player/system/system_messages.h"

#include "app/modules/inbox_posting_mark.h"
#include "network/bit_stream.h"
#include "network/network_module.h"

void SyncTimeMessage::Serialise(BitStream& stream)
{
    // The reserved bytes are streamed too: 4 + 8 after the 12-byte head gives the 24 of
    // kWireBytes.
    stream.SerialiseBytes(&reserved, 4);
    stream.SerialiseUInt64(clientTime);
}

void SyncTimeReplyMessage::Serialise(BitStream& stream)
{
    stream.SerialiseBytes(&reserved, 4);
    stream.SerialiseUInt64(clientTime);
    stream.SerialiseUInt64(hostTime);
}

void HostBuildVersionMessage::Serialise(BitStream& stream)
{
    stream.SerialiseBytes(version, int32_t(kVersionBytes));
}

namespace SystemNetwork
{
bool Register(NetworkModuleInput& input)
{
    InboxPostingMark posting(&input.flags);
    bool ok = input.PostCreateChannel("System Module", kEntityTypeId, kMessageTypeCount, kMaxIncomingMessages,
                                      kIncomingBytes);
    // The call stands left of && so that it runs even after an earlier failure; ok then stays
    // false to the end.
    ok = input.PostRegisterMessageType("SyncTimeMessage", CreateNetworkMessage<SyncTimeMessage>, kEntityTypeId,
                                       kSyncTime) &&
         ok;
    ok = input.PostRegisterMessageType("SyncTimeReplyMessage", CreateNetworkMessage<SyncTimeReplyMessage>,
                                       kEntityTypeId, kSyncTimeReply) &&
         ok;
    ok = input.PostRegisterMessageType("SyncTimeCompleteMessage", CreateNetworkMessage<SyncTimeCompleteMessage>,
                                       kEntityTypeId, kSyncTimeComplete) &&
         ok;
    ok = input.PostRegisterMessageType("SyncTimeRestartMessage", CreateNetworkMessage<SyncTimeRestartMessage>,
                                       kEntityTypeId, kSyncTimeRestart) &&
         ok;
    ok = input.PostRegisterMessageType("Host Build Version", CreateNetworkMessage<HostBuildVersionMessage>,
                                       kEntityTypeId, kHostBuildVersion) &&
         ok;
    return ok;
}

template <class Message> bool Send(NetworkModuleInput& input, const Message& message)
{
    InboxPostingMark posting(&input.flags);
    return input.PostMessage(message) != nullptr;
}

// The template's body is in this source file, so a message type sent from elsewhere needs its own
// instantiation here to link.
template bool Send(NetworkModuleInput&, const SyncTimeMessage&);
template bool Send(NetworkModuleInput&, const SyncTimeReplyMessage&);
template bool Send(NetworkModuleInput&, const SyncTimeCompleteMessage&);
template bool Send(NetworkModuleInput&, const SyncTimeRestartMessage&);
} // namespace SystemNetwork
