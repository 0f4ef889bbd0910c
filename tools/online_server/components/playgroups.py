"""PlaygroupsComponent (component 6): groups of logged-in personas kept in memory while their
members stay connected. "createPlaygroup" makes a group led by the caller, "joinPlaygroup" adds
the caller to one by id, "leavePlaygroup" takes the caller out (a group ends with its last
member), the leader's "destroyPlaygroup" ends it, the leader sets its attributes and join
controls and kicks members, and a member sets its own attributes (the leader anyone's).
"finalizePlaygroupCreation" is accepted and "lookupPlaygroupInfo" gives the records of the groups
asked about that exist. A member placed in a group hears "NotifyJoinPlaygroup" right
after the reply; the others hear who joined or left and what changed, and everyone hears
"NotifyDestroyPlaygroup" when the group ends."""

from components import Command, Component, ServiceError
from errors import ERR_AUTHENTICATION_REQUIRED
from components.usersessions import NetworkAddress, UserIdentification
from heat2 import (BITFIELD, BLOB_KIND, BOOL, INT64, STRING_KIND, UINT8, UINT16, UINT32, EnumKind, list_of, map_of,
                   string, struct_of, tdf_class, union_of)

COMPONENT_ID = 6

JoinControls = EnumKind('PlaygroupJoinControls', [('PLAYGROUP_OPEN', 0), ('PLAYGROUP_CLOSED', 1)])
RemoveReason = EnumKind('PlaygroupMemberRemoveReason', [
    ('PLAYGROUP_MEMBER_REMOVE_REASON_DEFAULT', 0), ('PLAYGROUP_MEMBER_REMOVE_REASON_DISCONNECTED', 1),
    ('PLAYGROUP_MEMBER_REMOVE_REASON_KICKED', 2), ('PLAYGROUP_MEMBER_REMOVE_TITLE_BASE_REASON', 3)])
DestroyReason = EnumKind('PlaygroupDestroyReason', [
    ('PLAYGROUP_DESTROY_REASON_DEFAULT', 0), ('PLAYGROUP_DESTROY_REASON_DISCONNECTED', 1),
    ('PLAYGROUP_DESTROY_REASON_LEADER_CHANGE_DISABLED', 2)])
Topology = EnumKind('GameNetworkTopology', [
    ('CLIENT_SERVER_PEER_HOSTED', 0), ('CLIENT_SERVER_DEDICATED', 1), ('PEER_TO_PEER_FULL_MESH', 130),
    ('PEER_TO_PEER_PARTIAL_MESH', 131), ('PEER_TO_PEER_MAVRENCAST_FAILOVER', 132)])
PresenceMode = EnumKind('PresenceMode', [
    ('PRESENCE_MODE_NONE', 0), ('PRESENCE_MODE_STANDARD', 1), ('PRESENCE_MODE_PRIVATE', 2)])
VoipTopology = EnumKind('VoipTopology', [('VOIP_DISABLED', 0), ('VOIP_DEDICATED_SERVER', 1), ('VOIP_PEER_TO_PEER', 2)])

ATTRIBUTES = map_of(STRING_KIND, STRING_KIND)

PlaygroupInfo = tdf_class('Fenra::Playgroups::PlaygroupInfo', [
    (0x874D3200, 'mPlaygroupAttributes', ATTRIBUTES),
    (0x96E8B600, 'mNetworkMeshEnabled', BOOL, 0),
    (0xA2E97400, 'mHostNetworkAddress', union_of(NetworkAddress)),
    (0xA33A6400, 'mLeaderSlotId', UINT8, 0),
    (0xAAFA6E00, 'mJoinControls', JoinControls, 0),
    (0xB6CA6D00, 'mMaxMembers', UINT16, 0),
    (0xBA1B6500, 'mName', string(65)),
    (0xBB4BF000, 'mNetworkTopology', Topology, 0),
    (0xBF7BB200, 'mLeaderId', INT64, 0),
    (0xC27A6400, 'mPlaygroupId', UINT32, 0),
    (0xC3297300, 'mPresenceMode', PresenceMode, 0),
    (0xD6B97900, 'mUniqueKey', string(33)),
    (0xD70CB300, 'mMeshJoinFlag', BOOL, 0),
    (0xD75A6400, 'mSessionString', string(37)),
    (0xDAFA7000, 'mVoipTopology', VoipTopology, 0),
    (0xE2EBA300, 'mXboxSessionData1', BLOB_KIND),
    (0xE3397300, 'mXboxSessionData2', BLOB_KIND),
], tdf_id=0xAADA08AF)
PlaygroupMemberInfo = tdf_class('Fenra::Playgroups::PlaygroupMemberInfo', [
    (0x874D3200, 'mMemberAttributes', ATTRIBUTES),
    (0xAB4A6D00, 'mMemberData', UINT32, 0),
    (0xC25CAD00, 'mPermissions', BITFIELD, 0),
    (0xC2E97400, 'mNetworkAddress', union_of(NetworkAddress)),
    (0xCE990000, 'mSlotId', UINT8, 0),
    (0xD7397200, 'mUser', struct_of(UserIdentification)),
], tdf_id=0x6F8E65A9)

CreatePlaygroupRequest = tdf_class('Fenra::Playgroups::CreatePlaygroupRequest', [
    (0xAAFA6E00, 'mUseUniqueKey', BOOL, 0),
    (0xC27CB000, 'mPlaygroupInfo', struct_of(PlaygroupInfo)),
])
JoinPlaygroupRequest = tdf_class('Fenra::Playgroups::JoinPlaygroupRequest', [
    (0xC27A6400, 'mPlaygroupId', UINT32, 0),
    (0xC2E97400, 'mNetworkAddress', union_of(NetworkAddress)),
    (0xD6B97900, 'mUniqueKey', string(33)),
    (0xD7397200, 'mUser', struct_of(UserIdentification)),
])
JoinPlaygroupResponse = tdf_class('Fenra::Playgroups::JoinPlaygroupResponse', [
    (0xA6E9AF00, 'mPlaygroupInfo', struct_of(PlaygroupInfo)),
])
PlaygroupIdRequest = tdf_class('Fenra::Playgroups::DestroyPlaygroupRequest', [
    (0xC27A6400, 'mPlaygroupId', UINT32, 0),
])
SetPlaygroupAttributesRequest = tdf_class('Fenra::Playgroups::SetPlaygroupAttributesRequest', [
    (0x874D3200, 'mAttributes', ATTRIBUTES),
    (0xC27A6400, 'mPlaygroupId', UINT32, 0),
])
SetMemberAttributesRequest = tdf_class('Fenra::Playgroups::SetMemberAttributesRequest', [
    (0x874D3200, 'mAttributes', ATTRIBUTES),
    (0x96990000, 'mUserId', INT64, 0),
    (0xC27A6400, 'mPlaygroupId', UINT32, 0),
])
KickPlaygroupMemberRequest = tdf_class('Fenra::Playgroups::KickPlaygroupMemberRequest', [
    (0x96990000, 'mUserId', INT64, 0),
    (0xC27A6400, 'mPlaygroupId', UINT32, 0),
    (0xCA587300, 'mReason', RemoveReason, 0),
])
SetJoinControlsRequest = tdf_class('Fenra::Playgroups::SetJoinControlsRequest', [
    (0xBF096E00, 'mJoinControls', JoinControls, 0),
    (0xC27A6400, 'mPlaygroupId', UINT32, 0),
])
UpdatePlaygroupSessionRequest = tdf_class('Fenra::Playgroups::UpdatePlaygroupSessionRequest', [
    (0xC27A6400, 'mPlaygroupId', UINT32, 0),
    (0xE2EBA300, 'mXboxSessionData1', BLOB_KIND),
    (0xE3397300, 'mXboxSessionData2', BLOB_KIND),
])
LookupPlaygroupInfoRequest = tdf_class('Fenra::Playgroups::LookupPlaygroupInfoRequest', [
    (0xC2CCF400, 'mPlaygroupIdList', list_of(UINT32)),
])
LookupPlaygroupInfoList = tdf_class('Fenra::Playgroups::LookupPlaygroupInfoList', [
    (0xC27C3300, 'mPlaygroupInfoList', list_of(struct_of(PlaygroupInfo))),
])
NotifyDestroyPlaygroup = tdf_class('Fenra::Playgroups::NotifyDestroyPlaygroup', [
    (0xC27A6400, 'mPlaygroupId', UINT32, 0),
    (0xCA587300, 'mReason', DestroyReason, 0),
])
NotifyJoinPlaygroup = tdf_class('Fenra::Playgroups::NotifyJoinPlaygroup', [
    (0xA6E9AF00, 'mPlaygroupInfo', struct_of(PlaygroupInfo)),
    (0xB6CCF400, 'mPlaygroupMemberInfos', list_of(struct_of(PlaygroupMemberInfo))),
    (0xD7397200, 'mUserId', INT64, 0),
])
NotifyMemberJoinedPlaygroup = tdf_class('Fenra::Playgroups::NotifyMemberJoinedPlaygroup', [
    (0xB65B6200, 'mMemberInfo', struct_of(PlaygroupMemberInfo)),
    (0xC27A6400, 'mPlaygroupId', UINT32, 0),
])
NotifyMemberRemoveFromPlaygroup = tdf_class('Fenra::Playgroups::NotifyMemberRemoveFromPlaygroup', [
    (0xB6CCF400, 'mUserId', INT64, 0),
    (0xC27A6400, 'mPlaygroupId', UINT32, 0),
    (0xCA587300, 'mReason', RemoveReason, 0),
])
NotifyPlaygroupAttributesSet = tdf_class('Fenra::Playgroups::NotifyPlaygroupAttributesSet', [
    (0x874D3200, 'mAttributes', ATTRIBUTES),
    (0xC27A6400, 'mPlaygroupId', UINT32, 0),
])
NotifyMemberAttributesSet = tdf_class('Fenra::Playgroups::NotifyMemberAttributesSet', [
    (0x874D3200, 'mAttributes', ATTRIBUTES),
    (0x96990000, 'mUserId', INT64, 0),
    (0xC27A6400, 'mPlaygroupId', UINT32, 0),
])
NotifyJoinControlsChange = tdf_class('Fenra::Playgroups::NotifyJoinControlsChange', [
    (0xBF096E00, 'mJoinControls', JoinControls, 0),
    (0xC27A6400, 'mPlaygroupId', UINT32, 0),
])

PLAYGROUPS_ERR_NOT_IN_GROUP = 0x00010006
PLAYGROUPS_ERR_NOT_AUTHORIZED = 0x00020006
PLAYGROUPS_ERR_GROUP_FULL = 0x00030006
PLAYGROUPS_ERR_GROUP_NOT_FOUND = 0x00050006
PLAYGROUPS_ERR_GROUP_CLOSED = 0x00060006

NOTIFY_DESTROY, NOTIFY_JOIN, NOTIFY_MEMBER_JOINED, NOTIFY_MEMBER_REMOVED = 50, 51, 52, 53
NOTIFY_ATTRIBUTES_SET, NOTIFY_MEMBER_ATTRIBUTES_SET, NOTIFY_JOIN_CONTROLS = 54, 75, 85
# A group asked for without a size holds this many.
DEFAULT_MAX_MEMBERS = 8
# The permission flags of a leader and of any other member.
LEADER_PERMISSIONS, MEMBER_PERMISSIONS = 0x1F, 0x00

COMPONENT = Component(COMPONENT_ID, 'PlaygroupsComponent', [
    Command(1, 'createPlaygroup', CreatePlaygroupRequest, JoinPlaygroupResponse),
    Command(2, 'destroyPlaygroup', PlaygroupIdRequest),
    Command(3, 'joinPlaygroup', JoinPlaygroupRequest, JoinPlaygroupResponse),
    Command(4, 'leavePlaygroup', PlaygroupIdRequest),
    Command(5, 'setPlaygroupAttributes', SetPlaygroupAttributesRequest),
    Command(6, 'setMemberAttributes', SetMemberAttributesRequest),
    Command(7, 'kickPlaygroupMember', KickPlaygroupMemberRequest),
    Command(8, 'setPlaygroupJoinControls', SetJoinControlsRequest),
    Command(9, 'finalizePlaygroupCreation', UpdatePlaygroupSessionRequest),
    Command(10, 'lookupPlaygroupInfo', LookupPlaygroupInfoRequest, LookupPlaygroupInfoList),
], notifications=[
    (NOTIFY_DESTROY, 'NotifyDestroyPlaygroup'), (NOTIFY_JOIN, 'NotifyJoinPlaygroup'),
    (NOTIFY_MEMBER_JOINED, 'NotifyMemberJoinedPlaygroup'), (NOTIFY_MEMBER_REMOVED, 'NotifyMemberRemovedFromPlaygroup'),
    (NOTIFY_ATTRIBUTES_SET, 'NotifyPlaygroupAttributesSet'), (NOTIFY_MEMBER_ATTRIBUTES_SET, 'NotifyMemberAttributesSet'),
    (NOTIFY_JOIN_CONTROLS, 'NotifyJoinControlsChange'),
], errors=[
    (PLAYGROUPS_ERR_NOT_IN_GROUP, 'PLAYGROUPS_ERR_NOT_IN_GROUP'),
    (PLAYGROUPS_ERR_NOT_AUTHORIZED, 'PLAYGROUPS_ERR_NOT_AUTHORIZED'),
    (PLAYGROUPS_ERR_GROUP_FULL, 'PLAYGROUPS_ERR_GROUP_FULL'),
    (0x00040006, 'PLAYGROUPS_ERR_INVALID_ENTITY'),
    (PLAYGROUPS_ERR_GROUP_NOT_FOUND, 'PLAYGROUPS_ERR_GROUP_NOT_FOUND'),
    (PLAYGROUPS_ERR_GROUP_CLOSED, 'PLAYGROUPS_ERR_GROUP_CLOSED'),
    (0x00070006, 'PLAYGROUPS_ERR_USER_NOT_IN_ANY_GROUP'),
    (0x00080006, 'PLAYGROUPS_ERR_GROUP_ALREADY_EXISTS'),
])


class Playgroup:
    def __init__(self, info):
        self.info = info
        # persona id: (connection, PlaygroupMemberInfo), in joining order.
        self.members = {}


def _persona(connection):
    persona = getattr(connection, 'persona', None)
    if getattr(connection, 'account_id', None) is None or persona is None:
        raise ServiceError(ERR_AUTHENTICATION_REQUIRED)
    return persona


def _groups(server):
    return server.playgroups


def _member_group(server, connection, playgroup_id):
    persona_id, _ = _persona(connection)
    group = _groups(server).get(playgroup_id)
    if group is None:
        raise ServiceError(PLAYGROUPS_ERR_GROUP_NOT_FOUND)
    if persona_id not in group.members:
        raise ServiceError(PLAYGROUPS_ERR_NOT_IN_GROUP)
    return persona_id, group


def _leader_group(server, connection, playgroup_id):
    persona_id, group = _member_group(server, connection, playgroup_id)
    if group.info.mLeaderId != persona_id:
        raise ServiceError(PLAYGROUPS_ERR_NOT_AUTHORIZED)
    return group


async def _send(connection, notification, message, caller):
    if connection is caller:
        caller.after_reply(COMPONENT_ID, notification, message)
        return
    try:
        await connection.notify(COMPONENT_ID, notification, message)
    except (ConnectionError, OSError):
        pass


async def _tell_all(group, notification, message, caller):
    for connection, _ in list(group.members.values()):
        await _send(connection, notification, message, caller)


def _seat(group, connection, persona, address):
    persona_id, name = persona
    taken = {member.mSlotId for _, member in group.members.values()}
    slot = next(s for s in range(256) if s not in taken)
    member = PlaygroupMemberInfo(
        mMemberAttributes={},
        mPermissions=LEADER_PERMISSIONS if persona_id == group.info.mLeaderId else MEMBER_PERMISSIONS,
        mNetworkAddress=address, mSlotId=slot, mUser=UserIdentification(mFenraId=persona_id, mName=name))
    group.members[persona_id] = (connection, member)
    return member


def _joined(group, persona_id):
    return NotifyJoinPlaygroup(mPlaygroupInfo=group.info,
                               mPlaygroupMemberInfos=[m for _, m in group.members.values()], mUserId=persona_id)


async def _end(server, group, reason, caller):
    _groups(server).pop(group.info.mPlaygroupId, None)
    await _tell_all(group, NOTIFY_DESTROY, NotifyDestroyPlaygroup(mPlaygroupId=group.info.mPlaygroupId,
                                                                  mReason=reason), caller)


@COMPONENT.handler(1)
async def create_playgroup(server, connection, request):
    persona = _persona(connection)
    asked = request.mPlaygroupInfo
    group_id = next(server.playgroup_ids)
    info = PlaygroupInfo(
        mPlaygroupAttributes=dict(asked.mPlaygroupAttributes), mNetworkMeshEnabled=asked.mNetworkMeshEnabled,
        mHostNetworkAddress=asked.mHostNetworkAddress, mLeaderSlotId=0, mJoinControls=asked.mJoinControls,
        mMaxMembers=asked.mMaxMembers or DEFAULT_MAX_MEMBERS, mName=asked.mName,
        mNetworkTopology=asked.mNetworkTopology, mLeaderId=persona[0], mPlaygroupId=group_id,
        mPresenceMode=asked.mPresenceMode, mUniqueKey=('PG-%08X' % group_id) if request.mUseUniqueKey else '',
        mMeshJoinFlag=asked.mMeshJoinFlag, mSessionString=asked.mSessionString, mVoipTopology=asked.mVoipTopology)
    group = Playgroup(info)
    _groups(server)[group_id] = group
    _seat(group, connection, persona, asked.mHostNetworkAddress)
    connection.after_reply(COMPONENT_ID, NOTIFY_JOIN, _joined(group, persona[0]))
    return JoinPlaygroupResponse(mPlaygroupInfo=info)


@COMPONENT.handler(3)
async def join_playgroup(server, connection, request):
    persona = _persona(connection)
    group = _groups(server).get(request.mPlaygroupId)
    if group is None:
        raise ServiceError(PLAYGROUPS_ERR_GROUP_NOT_FOUND)
    if persona[0] not in group.members:
        # A group with a key admits only those who give it.
        if group.info.mJoinControls == 1 or (group.info.mUniqueKey and request.mUniqueKey != group.info.mUniqueKey):
            raise ServiceError(PLAYGROUPS_ERR_GROUP_CLOSED)
        if len(group.members) >= group.info.mMaxMembers:
            raise ServiceError(PLAYGROUPS_ERR_GROUP_FULL)
        member = _seat(group, connection, persona, request.mNetworkAddress)
        for other, _ in list(group.members.values()):
            if other is not connection:
                await _send(other, NOTIFY_MEMBER_JOINED,
                            NotifyMemberJoinedPlaygroup(mMemberInfo=member, mPlaygroupId=group.info.mPlaygroupId),
                            connection)
    connection.after_reply(COMPONENT_ID, NOTIFY_JOIN, _joined(group, persona[0]))
    return JoinPlaygroupResponse(mPlaygroupInfo=group.info)


async def _remove(server, group, persona_id, reason, caller):
    await _tell_all(group, NOTIFY_MEMBER_REMOVED, NotifyMemberRemoveFromPlaygroup(
        mUserId=persona_id, mPlaygroupId=group.info.mPlaygroupId, mReason=reason), caller)
    group.members.pop(persona_id, None)
    if not group.members:
        _groups(server).pop(group.info.mPlaygroupId, None)
    elif group.info.mLeaderId == persona_id:
        # The longest-seated member leads on.
        _, member = next(iter(group.members.values()))
        group.info.mLeaderId = member.mUser.mFenraId
        group.info.mLeaderSlotId = member.mSlotId
        member.mPermissions = LEADER_PERMISSIONS


@COMPONENT.handler(4)
async def leave_playgroup(server, connection, request):
    persona_id, group = _member_group(server, connection, request.mPlaygroupId)
    await _remove(server, group, persona_id, 0, connection)


@COMPONENT.handler(2)
async def destroy_playgroup(server, connection, request):
    group = _leader_group(server, connection, request.mPlaygroupId)
    await _end(server, group, 0, connection)


@COMPONENT.handler(5)
async def set_playgroup_attributes(server, connection, request):
    group = _leader_group(server, connection, request.mPlaygroupId)
    group.info.mPlaygroupAttributes.update(request.mAttributes)
    await _tell_all(group, NOTIFY_ATTRIBUTES_SET, NotifyPlaygroupAttributesSet(
        mAttributes=dict(request.mAttributes), mPlaygroupId=group.info.mPlaygroupId), connection)


@COMPONENT.handler(6)
async def set_member_attributes(server, connection, request):
    """A member sets its own attributes; the leader may set anyone's."""
    persona_id, group = _member_group(server, connection, request.mPlaygroupId)
    if request.mUserId != persona_id and group.info.mLeaderId != persona_id:
        raise ServiceError(PLAYGROUPS_ERR_NOT_AUTHORIZED)
    target = group.members.get(request.mUserId)
    if target is None:
        raise ServiceError(PLAYGROUPS_ERR_NOT_IN_GROUP)
    target[1].mMemberAttributes.update(request.mAttributes)
    await _tell_all(group, NOTIFY_MEMBER_ATTRIBUTES_SET, NotifyMemberAttributesSet(
        mAttributes=dict(request.mAttributes), mUserId=request.mUserId, mPlaygroupId=group.info.mPlaygroupId),
        connection)


@COMPONENT.handler(7)
async def kick_playgroup_member(server, connection, request):
    """The leader removes another member, who hears it with the others."""
    group = _leader_group(server, connection, request.mPlaygroupId)
    if request.mUserId not in group.members:
        raise ServiceError(PLAYGROUPS_ERR_NOT_IN_GROUP)
    await _remove(server, group, request.mUserId, request.mReason, connection)


@COMPONENT.handler(8)
async def set_join_controls(server, connection, request):
    group = _leader_group(server, connection, request.mPlaygroupId)
    group.info.mJoinControls = request.mJoinControls
    await _tell_all(group, NOTIFY_JOIN_CONTROLS, NotifyJoinControlsChange(
        mJoinControls=request.mJoinControls, mPlaygroupId=group.info.mPlaygroupId), connection)


@COMPONENT.handler(9)
async def finalize_playgroup_creation(server, connection, request):
    _member_group(server, connection, request.mPlaygroupId)


@COMPONENT.handler(10)
async def lookup_playgroup_info(server, connection, request):
    _persona(connection)
    groups = _groups(server)
    return LookupPlaygroupInfoList(
        mPlaygroupInfoList=[groups[i].info for i in request.mPlaygroupIdList if i in groups])


async def close_playgroups(server, connection):
    """A member whose connection ends leaves each of its groups, disconnected."""
    for group in list(_groups(server).values()):
        for persona_id, (member_connection, _) in list(group.members.items()):
            if member_connection is connection:
                group.members.pop(persona_id, None)
                await _remove(server, group, persona_id, 1, None)
