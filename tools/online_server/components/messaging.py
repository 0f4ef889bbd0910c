"""Messaging (component 15): the message boxes of the personas. "sendMessage" stores a message
in the target persona's box and pushes it at once (server flags 0) when the target is signed in;
"fetchMessages" pushes one page of the caller's box, each message with server flag bit 0, before
its answer gives the page's count; "purgeMessages" removes the matching messages of the caller's
box and "touchMessages" changes their status bits. Only personas receive messages."""

from components import Command, Component, ServiceError
from components.locker import persona_of
from heat2 import BITFIELD, OBJECT_ID_KIND, UINT32, EnumKind, list_of, map_of, string, struct_of, tdf_class

COMPONENT_ID = 15
NOTIFY_MESSAGE = 1
USER_TYPE = (0x7802, 1)

FetchOrder = EnumKind('FetchOrder', [('ORDER_DEFAULT', 0), ('ORDER_TIME_ASC', 1), ('ORDER_TIME_DESC', 2)])

ClientMessage = tdf_class('Fenra::Messaging::ClientMessage', [
    (0x874D3200, 'mAttributes', map_of(UINT32, string(0))),
    (0x9AC86700, 'mFlags', BITFIELD, 0),
    (0xCF487400, 'mStatus', UINT32, 0),
    (0xD219C000, 'mReserved', UINT32, 0),
    (0xD21CA700, 'mTarget', OBJECT_ID_KIND),
    (0xD39C2500, 'mTag', UINT32, 0),
])
ServerMessage = tdf_class('Fenra::Messaging::ServerMessage', [
    (0x9AC86700, 'mFlags', BITFIELD, 0),
    (0xB67A6400, 'mMessageId', UINT32, 0),
    (0xBA1B6500, 'mSourceName', string(257)),
    (0xC39B2400, 'mPayload', struct_of(ClientMessage)),
    (0xCF28E500, 'mSource', OBJECT_ID_KIND),
    (0xD29B6500, 'mTimestamp', UINT32, 0),
])
FetchMessageRequest = tdf_class('Fenra::Messaging::FetchMessageRequest', [
    (0x9AC86700, 'mFlags', BITFIELD, 0),
    (0xB67A6400, 'mMessageId', UINT32, 0),
    (0xC2993800, 'mPageIndex', UINT32, 0),
    (0xC33A7A00, 'mPageSize', UINT32, 0),
    (0xCEDCEB00, 'mStatusMask', UINT32, 0),
    (0xCEFCB400, 'mSortType', FetchOrder, 0),
    (0xCF28E500, 'mSource', OBJECT_ID_KIND),
    (0xCF487400, 'mStatus', UINT32, 0),
    (0xD21CA700, 'mTarget', OBJECT_ID_KIND),
    (0xD39C2500, 'mTag', UINT32, 0),
    (0xD39C2C00, 'mTypeList', list_of(UINT32)),
])
PurgeMessageRequest = tdf_class('Fenra::Messaging::PurgeMessageRequest', [
    (0x9AC86700, 'mFlags', BITFIELD, 0),
    (0xB67A6400, 'mMessageId', UINT32, 0),
    (0xCEDCEB00, 'mStatusMask', UINT32, 0),
    (0xCF28E500, 'mSource', OBJECT_ID_KIND),
    (0xCF487400, 'mStatus', UINT32, 0),
    (0xD39C2500, 'mTag', UINT32, 0),
])
TouchMessageRequest = tdf_class('Fenra::Messaging::TouchMessageRequest', [
    (0x9AC86700, 'mFlags', BITFIELD, 0),
    (0xB67A6400, 'mMessageId', UINT32, 0),
    (0xCEDCEB00, 'mStatusMask', UINT32, 0),
    (0xCF28E500, 'mSource', OBJECT_ID_KIND),
    (0xCF487400, 'mStatus', UINT32, 0),
    (0xD21CA700, 'mTarget', OBJECT_ID_KIND),
    (0xD2DCEB00, 'mSetStatus', UINT32, 0),
    (0xD33D2100, 'mClearStatus', UINT32, 0),
    (0xD39C2500, 'mTag', UINT32, 0),
])
SendMessageResponse = tdf_class('Fenra::Messaging::SendMessageResponse', [
    (0xB67A6400, 'mMessageId', UINT32, 0),
    (0xB6993300, 'mMessageIds', list_of(UINT32)),
])
FetchMessageResponse = tdf_class('Fenra::Messaging::FetchMessageResponse', [(0xB63BB400, 'mCount', UINT32, 0)])
PurgeMessageResponse = tdf_class('Fenra::Messaging::PurgeMessageResponse', [(0xB63BB400, 'mCount', UINT32, 0)])
TouchMessageResponse = tdf_class('Fenra::Messaging::TouchMessageResponse', [(0xB63BB400, 'mCount', UINT32, 0)])

# The game asks another player to be friends by a message of this tag.
FRIEND_REQUEST_TAG = 0
MESSAGING_ERR_UNKNOWN = 0x0001000F
MESSAGING_ERR_MAX_ATTR_EXCEEDED = 0x0002000F
MESSAGING_ERR_DATABASE = 0x0003000F
MESSAGING_ERR_TARGET_NOT_FOUND = 0x0004000F
MESSAGING_ERR_TARGET_TYPE_INVALID = 0x0005000F
MESSAGING_ERR_TARGET_INBOX_FULL = 0x0006000F
MESSAGING_ERR_MATCH_NOT_FOUND = 0x0007000F
MESSAGING_ERR_FEATURE_DISABLED = 0x0008000F
MESSAGING_ERR_INVALID_PARAM = 0x0009000F

MATCH_MESSAGE_ID, MATCH_SOURCE, MATCH_TAG = 1, 2, 4
FETCHED = 1
# What one box and one message may hold, and the largest page.
MAX_BOX = 100
MAX_ATTRIBUTES = 16
MAX_ATTRIBUTE_TEXT = 1024
MAX_PAGE = 100

COMPONENT = Component(COMPONENT_ID, 'MessagingComponent', [
    Command(1, 'sendMessage', ClientMessage, SendMessageResponse),
    Command(2, 'fetchMessages', FetchMessageRequest, FetchMessageResponse),
    Command(3, 'purgeMessages', PurgeMessageRequest, PurgeMessageResponse),
    Command(4, 'touchMessages', TouchMessageRequest, TouchMessageResponse),
], notifications=[(NOTIFY_MESSAGE, 'NotifyMessage')], errors=[
    (MESSAGING_ERR_UNKNOWN, 'MESSAGING_ERR_UNKNOWN'),
    (MESSAGING_ERR_MAX_ATTR_EXCEEDED, 'MESSAGING_ERR_MAX_ATTR_EXCEEDED'),
    (MESSAGING_ERR_DATABASE, 'MESSAGING_ERR_DATABASE'),
    (MESSAGING_ERR_TARGET_NOT_FOUND, 'MESSAGING_ERR_TARGET_NOT_FOUND'),
    (MESSAGING_ERR_TARGET_TYPE_INVALID, 'MESSAGING_ERR_TARGET_TYPE_INVALID'),
    (MESSAGING_ERR_TARGET_INBOX_FULL, 'MESSAGING_ERR_TARGET_INBOX_FULL'),
    (MESSAGING_ERR_MATCH_NOT_FOUND, 'MESSAGING_ERR_MATCH_NOT_FOUND'),
    (MESSAGING_ERR_FEATURE_DISABLED, 'MESSAGING_ERR_FEATURE_DISABLED'),
    (MESSAGING_ERR_INVALID_PARAM, 'MESSAGING_ERR_INVALID_PARAM'),
])


def server_message(record, flags):
    return ServerMessage(
        mFlags=flags, mMessageId=record['id'], mSourceName=record['source_name'],
        mPayload=ClientMessage(mAttributes=dict(record['attributes']), mFlags=record['flags'],
                               mTarget=USER_TYPE + (record['target_id'],), mTag=record['tag']),
        mSource=USER_TYPE + (record['source_id'],), mTimestamp=record['created'] & 0xFFFFFFFF)


def matches(record, request):
    """Whether a stored message answers the match bits of a fetch, purge or touch request."""
    if request.mFlags & MATCH_MESSAGE_ID and record['id'] != request.mMessageId:
        return False
    if request.mFlags & MATCH_SOURCE and (tuple(request.mSource[:2]) != USER_TYPE
                                          or record['source_id'] != request.mSource[2]):
        return False
    if request.mFlags & MATCH_TAG and record['tag'] != request.mTag:
        return False
    return True


@COMPONENT.handler(1)
async def send_message(server, connection, request):
    persona_id, name = persona_of(connection)
    if tuple(request.mTarget[:2]) != USER_TYPE:
        raise ServiceError(MESSAGING_ERR_TARGET_TYPE_INVALID)
    if server.store.persona(request.mTarget[2]) is None:
        raise ServiceError(MESSAGING_ERR_TARGET_NOT_FOUND)
    if len(request.mAttributes) > MAX_ATTRIBUTES or any(
            len(text) > MAX_ATTRIBUTE_TEXT for text in request.mAttributes.values()):
        raise ServiceError(MESSAGING_ERR_MAX_ATTR_EXCEEDED)
    target_id = request.mTarget[2]
    if len(server.store.messages(target_id)) >= MAX_BOX:
        raise ServiceError(MESSAGING_ERR_TARGET_INBOX_FULL)
    message_id = server.store.add_message(target_id, persona_id, name, request.mTag, request.mFlags,
                                          request.mAttributes)
    if request.mTag == FRIEND_REQUEST_TAG:
        # The game's friend request: the target may answer it by making the two friends.
        server.store.invite_friend(persona_id, target_id)
    record = next(r for r in server.store.messages(target_id) if r['id'] == message_id)
    live = server.user_sessions.get(target_id)
    if live is not None:
        try:
            await live.connection.notify(COMPONENT_ID, NOTIFY_MESSAGE, server_message(record, 0))
        except (ConnectionError, OSError):
            pass
    return SendMessageResponse(mMessageId=message_id, mMessageIds=[message_id])


@COMPONENT.handler(2)
async def fetch_messages(server, connection, request):
    persona_id, _ = persona_of(connection)
    if request.mPageSize > MAX_PAGE:
        raise ServiceError(MESSAGING_ERR_INVALID_PARAM)
    found = [r for r in server.store.messages(persona_id) if matches(r, request)]
    if request.mSortType == 2:
        found.reverse()
    if request.mPageSize:
        found = found[request.mPageIndex * request.mPageSize:(request.mPageIndex + 1) * request.mPageSize]
    for record in found:
        await connection.notify(COMPONENT_ID, NOTIFY_MESSAGE, server_message(record, FETCHED))
    return FetchMessageResponse(mCount=len(found))


@COMPONENT.handler(3)
async def purge_messages(server, connection, request):
    persona_id, _ = persona_of(connection)
    found = [r['id'] for r in server.store.messages(persona_id) if matches(r, request)]
    server.store.delete_messages(found)
    return PurgeMessageResponse(mCount=len(found))


@COMPONENT.handler(4)
async def touch_messages(server, connection, request):
    persona_id, _ = persona_of(connection)
    found = [r for r in server.store.messages(persona_id) if matches(r, request)]
    for record in found:
        server.store.set_message_status(record['id'], (record['status'] | request.mSetStatus)
                                        & ~request.mClearStatus & 0xFFFFFFFF)
    return TouchMessageResponse(mCount=len(found))
