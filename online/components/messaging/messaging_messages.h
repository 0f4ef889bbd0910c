/*
 * Declares the message-box data as field lists that one macro turns into Tdf classes, so the code
 * here is wire layout and not behaviour. A sender fills a ClientMessage, and a ServerMessage
 * carries that same class as its Payload, adding the message id, the source and a timestamp. The
 * fetch, purge and touch requests choose stored messages through a Flags field plus the fields
 * those flags refer to, and their responses carry a Count. SendMessageResponse and
 * GetMessagesResponse carry ids and whole messages instead. Declaration order matters: a class
 * used as a field or list element has to stand above its user.
 */
#pragma once
#include <cstdint>

#include "online/client/tdf/tdf_class.h"
#include "online/client/tdf/tdf_collections.h"
#include "online/components/component_startup_tables.h"

// The messages of the user message boxes: a message as its sender writes it, as the server
// delivers it, and the requests that fetch, remove and mark the stored ones. None is registered:
// each answers TDF id 0.
namespace Fenra::Messaging
{
// MEMBERS is the name of another macro, handed on unexpanded so that FENRA_TDF_CLASS can apply its
// own M to each entry. #Class joins the prefix as one literal, so ClientMessage becomes
// "Fenra::Messaging::ClientMessage"; renaming a class therefore changes its full name too. The
// expansion ends in "};", which is why the uses below carry no semicolon. An entry's type must not
// contain a bare comma, because the preprocessor would split TdfPrimitiveMap<uint32_t, TdfString>
// into two arguments; an alias such as AttributeMap avoids that.
#define FENRA_MESSAGING_CLASS(Class, MEMBERS)                                                                    \
    class Class : public Tdf                                                                                     \
    {                                                                                                            \
        FENRA_TDF_CLASS(Class, "Fenra::Messaging::" #Class, MEMBERS)                                             \
    };

// The attribute texts of a message by key.
using AttributeMap = TdfPrimitiveMap<uint32_t, TdfString>;
using UInt32List = TdfCollection<uint32_t>;

// Bit 0 of a sent message asks the server for it; bit 2 passes the attribute texts through the
// text filter before the message goes.
constexpr uint32_t kMessageFlagFilterText = 1u << 2;
// Bit 0 of a delivered message: it answers a fetch.
constexpr uint32_t kServerFlagFetched = 1u;
// The match bits of the fetch, purge and touch requests.
constexpr uint32_t kMatchMessageId = 1u << 0;
// Match bits combine by OR: asking for one source under one tag gives Flags 2 | 4 = 6, with both
// Source and Tag filled in.
constexpr uint32_t kMatchSource = 1u << 1;
// The bit is needed besides the Tag field because Tag defaults to 0, so a tag left unset would
// look the same as a request for tag 0. The value 4 is also kMessageFlagFilterText, and which
// meaning holds depends on the class whose Flags carry it.
constexpr uint32_t kMatchTag = 1u << 2;

// Each entry gives the tag, the type, the name and, where there is one, the default. The lists in
// this header keep their tags in ascending order, here from 0x874D3200 to 0xD39C2500, so a new
// field belongs at the place its tag dictates and not at the end. The same field keeps the same
// tag across classes: Flags is 0x9AC86700 in each list that has it.
#define FENRA_MESSAGING_CLIENT_MESSAGE_MEMBERS(M)                                                                \
    M(0x874D3200u, AttributeMap, Attributes)                                                                     \
    M(0x9AC86700u, TdfBitfield, Flags)                                                                           \
    M(0xCF487400u, uint32_t, Status, 0u)                                                                         \
    M(0xD219C000u, uint32_t, Reserved, 0u)                                                                       \
    M(0xD21CA700u, FenraObjectId, Target)                                                                        \
    M(0xD39C2500u, uint32_t, Tag, 0u)
// Must precede ServerMessage, which holds one by value as Payload. A delivered message thus has
// two Flags fields, its own and the one inside the payload, and their bits mean different things:
// bit 0 outside marks an answer to a fetch, bit 0 inside is the sender's request to the server.
FENRA_MESSAGING_CLASS(ClientMessage, FENRA_MESSAGING_CLIENT_MESSAGE_MEMBERS)

#define FENRA_MESSAGING_SERVER_MESSAGE_MEMBERS(M)                                                                \
    M(0x9AC86700u, TdfBitfield, Flags)                                                                           \
    M(0xB67A6400u, uint32_t, MessageId, 0u)                                                                      \
    M(0xBA1B6500u, TdfString, SourceName, "", 257)                                                               \
    M(0xC39B2400u, ClientMessage, Payload)                                                                       \
    M(0xCF28E500u, FenraObjectId, Source)                                                                        \
    M(0xD29B6500u, uint32_t, Timestamp, 0u)
FENRA_MESSAGING_CLASS(ServerMessage, FENRA_MESSAGING_SERVER_MESSAGE_MEMBERS)

#define FENRA_MESSAGING_FETCH_MESSAGE_REQUEST_MEMBERS(M)                                                         \
    M(0x9AC86700u, TdfBitfield, Flags)                                                                           \
    M(0xB67A6400u, uint32_t, MessageId, 0u)                                                                      \
    M(0xC2993800u, uint32_t, PageIndex, 0u)                                                                      \
    M(0xC33A7A00u, uint32_t, PageSize, 0u)                                                                       \
    M(0xCEDCEB00u, uint32_t, StatusMask, 0u)                                                                     \
    M(0xCEFCB400u, FetchOrder, SortType, ORDER_DEFAULT)                                                          \
    M(0xCF28E500u, FenraObjectId, Source)                                                                        \
    M(0xCF487400u, uint32_t, Status, 0u)                                                                         \
    M(0xD21CA700u, FenraObjectId, Target)                                                                        \
    M(0xD39C2500u, uint32_t, Tag, 0u)                                                                            \
    M(0xD39C2C00u, UInt32List, TypeList)
FENRA_MESSAGING_CLASS(FetchMessageRequest, FENRA_MESSAGING_FETCH_MESSAGE_REQUEST_MEMBERS)

#define FENRA_MESSAGING_PURGE_MESSAGE_REQUEST_MEMBERS(M)                                                         \
    M(0x9AC86700u, TdfBitfield, Flags)                                                                           \
    M(0xB67A6400u, uint32_t, MessageId, 0u)                                                                      \
    M(0xCEDCEB00u, uint32_t, StatusMask, 0u)                                                                     \
    M(0xCF28E500u, FenraObjectId, Source)                                                                        \
    M(0xCF487400u, uint32_t, Status, 0u)                                                                         \
    M(0xD39C2500u, uint32_t, Tag, 0u)
FENRA_MESSAGING_CLASS(PurgeMessageRequest, FENRA_MESSAGING_PURGE_MESSAGE_REQUEST_MEMBERS)

#define FENRA_MESSAGING_TOUCH_MESSAGE_REQUEST_MEMBERS(M)                                                         \
    M(0x9AC86700u, TdfBitfield, Flags)                                                                           \
    M(0xB67A6400u, uint32_t, MessageId, 0u)                                                                      \
    M(0xCEDCEB00u, uint32_t, StatusMask, 0u)                                                                     \
    M(0xCF28E500u, FenraObjectId, Source)                                                                        \
    M(0xCF487400u, uint32_t, Status, 0u)                                                                         \
    M(0xD21CA700u, FenraObjectId, Target)                                                                        \
    M(0xD2DCEB00u, uint32_t, SetStatus, 0u)                                                                      \
    M(0xD33D2100u, uint32_t, ClearStatus, 0u)                                                                    \
    M(0xD39C2500u, uint32_t, Tag, 0u)
FENRA_MESSAGING_CLASS(TouchMessageRequest, FENRA_MESSAGING_TOUCH_MESSAGE_REQUEST_MEMBERS)

#define FENRA_MESSAGING_SEND_MESSAGE_RESPONSE_MEMBERS(M)                                                         \
    M(0xB67A6400u, uint32_t, MessageId, 0u)                                                                      \
    M(0xB6993300u, UInt32List, MessageIds)
FENRA_MESSAGING_CLASS(SendMessageResponse, FENRA_MESSAGING_SEND_MESSAGE_RESPONSE_MEMBERS)

#define FENRA_MESSAGING_COUNT_RESPONSE_MEMBERS(M) M(0xB63BB400u, uint32_t, Count, 0u)
FENRA_MESSAGING_CLASS(FetchMessageResponse, FENRA_MESSAGING_COUNT_RESPONSE_MEMBERS)
FENRA_MESSAGING_CLASS(PurgeMessageResponse, FENRA_MESSAGING_COUNT_RESPONSE_MEMBERS)
FENRA_MESSAGING_CLASS(TouchMessageResponse, FENRA_MESSAGING_COUNT_RESPONSE_MEMBERS)

using ServerMessageList = TdfStructVectorOf<ServerMessage>;
// The list type comes from an alias over ServerMessage, so that class has to be complete before
// this point.
#define FENRA_MESSAGING_GET_MESSAGES_RESPONSE_MEMBERS(M) M(0xB73B3400u, ServerMessageList, Messages)
// Carries the messages themselves, while FetchMessageResponse holds nothing but a Count.
FENRA_MESSAGING_CLASS(GetMessagesResponse, FENRA_MESSAGING_GET_MESSAGES_RESPONSE_MEMBERS)

#define FENRA_MESSAGING_DYNAMIC_CONFIG_MEMBERS(M) M(0x86D87800u, uint32_t, MaxAttributes, 0u)
FENRA_MESSAGING_CLASS(DynamicConfig, FENRA_MESSAGING_DYNAMIC_CONFIG_MEMBERS)
} // namespace Fenra::Messaging
