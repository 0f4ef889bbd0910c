"""UserSessions (component 0x7802): who the users of the service are. "lookupUser" answers one
user by Fenra id or persona name from the stored personas (the persona id is the Fenra id),
"lookupUsers" several by one kind of key. A persona's live session (from "loginPersona" until its
connection closes or logs out) keeps its extended-data attributes, hardware flags and a location
its owner set; lookups carry the first two. A second login of an account ends the first
connection's session with "UserSessionDisconnected" (DUPLICATE_LOGIN)."""

import asyncio

from components import Command, Component, ServiceError
from heat2 import (BLOB_KIND, BITFIELD, BOOL, INT32, INT64, OBJECT_ID_KIND, STRING_KIND, UINT16, UINT32, UINT64,
                   EnumKind, list_of, map_of, string, struct_of, tdf_class, tdf_union, union_of)

COMPONENT_ID = 0x7802

IpAddress = tdf_class('Fenra::IpAddress', [
    (0xA7000000, 'mIp', UINT32, 0),
    (0xC2FCB400, 'mPort', UINT16, 0),
])
IpPairAddress = tdf_class('Fenra::IpPairAddress', [
    (0x978A7000, 'mExternalAddress', struct_of(IpAddress)),
    (0xA6EA7000, 'mInternalAddress', struct_of(IpAddress)),
])
# Of the five shapes a client address may take, this service keeps the IP pair and the plain
# address; a client sending another shape is told its parameters are wrong.
IP_PAIR_MEMBER = 2
NetworkAddress = tdf_union('Fenra::NetworkAddress', [
    (IP_PAIR_MEMBER, 0xDA1B3500, 'mIpPairAddress', struct_of(IpPairAddress)),
    (3, 0xDA1B3500, 'mIpAddress', struct_of(IpAddress)),
])
NatType = EnumKind('NatType', [
    ('NAT_TYPE_OPEN', 0), ('NAT_TYPE_MODERATE', 1), ('NAT_TYPE_STRICT_SEQUENTIAL', 2),
    ('NAT_TYPE_STRICT', 3), ('NAT_TYPE_UNKNOWN', 4)])
NetworkQosData = tdf_class('Fenra::Util::NetworkQosData', [
    (0x922C3300, 'mQosFigure2', UINT32, 0),
    (0xBA1D3400, 'mNatType', NatType, 0),
    (0xD62C3300, 'mQosFigure1', UINT32, 0),
])
NetworkInfo = tdf_class('Fenra::NetworkInfo', [
    (0x86493200, 'mAddress', union_of(NetworkAddress)),
    (0xBACB7000, 'mPingSiteLatencyByAliasMap', map_of(STRING_KIND, INT32)),
    (0xBB1BF300, 'mQosData', struct_of(NetworkQosData)),
])

UserSessionExtendedData = tdf_class('Fenra::UserSessionExtendedData', [
    (0x86493200, 'mAddress', union_of(NetworkAddress)),
    (0x92D87000, 'mDataMap', map_of(UINT32, INT32)),
    (0xA379A700, 'mHardwareFlags', BITFIELD, 0),
    (0xC6487400, 'mQosData', struct_of(NetworkQosData)),
    (0xD61D3400, 'mValue64', UINT64, 0),
    (0xD6CCF400, 'mObjectIdList', list_of(OBJECT_ID_KIND)),
])
UserIdentification = tdf_class('Fenra::UserIdentification', [
    (0x86990000, 'mAccountId', INT64, 0),
    (0x86CBE300, 'mAccountValue', UINT32, 0),
    (0x9788A200, 'mExternalBlob', BLOB_KIND),
    (0x978A6400, 'mExternalId', UINT64, 0),
    (0xA6400000, 'mFenraId', INT64, 0),
    (0xBA1B6500, 'mName', string(257)),
])
UserData = tdf_class('Fenra::UserData', [
    (0x96487400, 'mExtendedData', struct_of(UserSessionExtendedData)),
    (0x9AC9F300, 'mStatusFlags', BITFIELD, 0),
    (0xD7397200, 'mUserInfo', struct_of(UserIdentification)),
])

LookupType = EnumKind('LookupType', [
    ('FENRA_ID', 0), ('PERSONA_NAME', 1), ('EXTERNAL_ID', 2), ('ACCOUNT_ID', 3)])
UserSessionDisconnectReasonType = EnumKind('UserSessionDisconnectReasonType', [('DUPLICATE_LOGIN', 0)])
DUPLICATE_LOGIN = 0

LookupUsersRequest = tdf_class('Fenra::LookupUsersRequest', [
    (0xB34E7000, 'mLookupType', LookupType, 0),
    (0xD6CCF400, 'mUserIdentificationList', list_of(struct_of(UserIdentification))),
])
LookupUsersResponse = tdf_class('Fenra::LookupUsersResponse', [
    (0xD6CCF400, 'mUserDataList', list_of(struct_of(UserData))),
])
UpdateUserSessionAttributeRequest = tdf_class('Fenra::UpdateUserSessionAttributeRequest', [
    (0x874A6400, 'mKey', UINT32, 0),
    (0xBF097200, 'mFlag', BOOL, False),
    (0xDA1B3500, 'mValue', INT32, 0),
])
UpdateHardwareFlagsRequest = tdf_class('Fenra::UpdateHardwareFlagsRequest', [
    (0xA379A700, 'mHardwareFlags', BITFIELD, 0),
])
NO_GEO_VALUE = -0x80000000
GeoLocationData = tdf_class('Fenra::GeoLocationData', [
    (0x8EED3900, 'mGeoCodeA', string(4)),
    (0x8F4E4000, 'mGeoText', string(0x101)),
    (0xA6400000, 'mFenraId', INT64, 0),
    (0xB21D0000, 'mGeoValueA', INT32, NO_GEO_VALUE),
    (0xB2FB8000, 'mGeoValueB', INT32, NO_GEO_VALUE),
    (0xBF0D0000, 'mGeoFlag', BOOL, False),
    (0xCF400000, 'mGeoCodeB', string(4)),
])
NotifyUserAdded = tdf_class('Fenra::NotifyUserAdded', [
    (0x921D2100, 'mExtendedData', struct_of(UserSessionExtendedData)),
    (0xD7397200, 'mUserInfo', struct_of(UserIdentification)),
])
UserStatus = tdf_class('Fenra::UserStatus', [
    (0x9AC9F300, 'mStatusFlags', BITFIELD, 0),
    (0xA6400000, 'mFenraId', INT64, 0),
])
UserSessionExtendedDataUpdate = tdf_class('Fenra::UserSessionExtendedDataUpdate', [
    (0x921D2100, 'mExtendedData', struct_of(UserSessionExtendedData)),
    (0xD73A6400, 'mFenraId', INT64, 0),
])
UserSessionDisconnectReason = tdf_class('Fenra::UserSessionDisconnectReason', [
    (0xCE4C8000, 'mReason', UserSessionDisconnectReasonType, 0),
])

NOTIFY_USER_EXTENDED_DATA_UPDATE = 1
NOTIFY_USER_ADDED = 2
NOTIFY_USER_UPDATED = 5
# A user's status bits: bit 0 signed in, bit 1 online; a client counts a friend online with both.
ONLINE_STATUS = 0x3

USER_ERR_USER_NOT_FOUND = 0x00017802
USER_ERR_SESSION_NOT_FOUND = 0x00027802
USER_ERR_KEY_NOT_FOUND = 0x00067802
USER_ERR_INVALID_PARAM = 0x00087802
GEOIP_INCOMPLETE_PARAMETERS = 0x000F7802
GEOIP_UNABLE_TO_RESOLVE = 0x00107802
ERR_AUTHENTICATION_REQUIRED = 0x40040000

COMPONENT = Component(COMPONENT_ID, 'UserSessions', [
    Command(5, 'updateExtendedDataAttribute', UpdateUserSessionAttributeRequest),
    Command(8, 'updateHardwareFlags', UpdateHardwareFlagsRequest),
    Command(12, 'lookupUser', UserIdentification, UserData),
    Command(13, 'lookupUsers', LookupUsersRequest, LookupUsersResponse),
    Command(20, 'updateNetworkInfo', NetworkInfo),
    Command(23, 'lookupUserGeoIPData', UserIdentification, GeoLocationData),
    Command(24, 'overrideUserGeoIPData', GeoLocationData),
], notifications=[
    (1, 'UserSessionExtendedDataUpdate'), (2, 'UserAdded'), (3, 'UserRemoved'),
    (4, 'UserSessionDisconnected'), (5, 'UserUpdated'),
], errors=[
    (USER_ERR_USER_NOT_FOUND, 'USER_ERR_USER_NOT_FOUND'),
    (USER_ERR_SESSION_NOT_FOUND, 'USER_ERR_SESSION_NOT_FOUND'),
    (USER_ERR_KEY_NOT_FOUND, 'USER_ERR_KEY_NOT_FOUND'),
    (USER_ERR_INVALID_PARAM, 'USER_ERR_INVALID_PARAM'),
    (GEOIP_INCOMPLETE_PARAMETERS, 'GEOIP_INCOMPLETE_PARAMETERS'),
    (GEOIP_UNABLE_TO_RESOLVE, 'GEOIP_UNABLE_TO_RESOLVE'),
])


class LiveSession:
    """What the service keeps of a persona's session while its connection holds it."""

    def __init__(self, connection):
        self.connection = connection
        self.attributes = {}
        self.hardware_flags = 0
        self.location = None


def open_session(server, connection, persona_id):
    """The persona's session, now held by the connection (a session it had elsewhere ends)."""
    server.user_sessions[persona_id] = LiveSession(connection)
    tell_friends_status(server, persona_id, ONLINE_STATUS)


def status_of(server, persona_id):
    return ONLINE_STATUS if persona_id in server.user_sessions else 0


def _later(server, coroutine):
    task = asyncio.get_running_loop().create_task(coroutine)
    pending = server.__dict__.setdefault('announcements', set())
    pending.add(task)
    task.add_done_callback(pending.discard)


def tell_friends_status(server, persona_id, flags):
    """"UserUpdated" with the persona's new status to every live session whose friends list
    holds it."""
    message = UserStatus(mFenraId=persona_id, mStatusFlags=flags)
    for other_id, session in list(server.user_sessions.items()):
        if other_id == persona_id or persona_id not in server.store.friends(other_id):
            continue

        async def send(connection=session.connection):
            try:
                await connection.notify(COMPONENT_ID, NOTIFY_USER_UPDATED, message)
            except (ConnectionError, OSError):
                pass

        _later(server, send())


def announce_user(server, connection, persona_id, name, account_id):
    """"UserAdded" of the persona whose session the connection just opened, sent once the reply
    that opened it has gone out (the client learns the session first, then its user)."""
    # Only who it is: the session's data is what lookups report.
    message = NotifyUserAdded(mUserInfo=UserIdentification(mFenraId=persona_id, mName=name,
                                                           mAccountId=account_id),
                              mExtendedData=UserSessionExtendedData())

    async def send():
        try:
            await connection.notify(COMPONENT_ID, NOTIFY_USER_ADDED, message)
        except (ConnectionError, OSError):
            pass

    _later(server, send())


def close_sessions(server, connection):
    """Ends the sessions the connection held (its logout or its end)."""
    for persona_id in [p for p, s in server.user_sessions.items() if s.connection is connection]:
        del server.user_sessions[persona_id]
        tell_friends_status(server, persona_id, 0)


async def end_duplicate_logins(server, connection, account_id):
    """A second login of the account: every other connection of it hears why its session ends."""
    for other in list(server.connections):
        if other is connection or getattr(other, 'account_id', None) != account_id:
            continue
        close_sessions(server, other)
        other.account_id = other.session_key = other.persona = None
        try:
            await other.notify(COMPONENT_ID, 4, UserSessionDisconnectReason(mReason=DUPLICATE_LOGIN))
        except (ConnectionError, OSError):
            pass


def require_login(connection):
    if getattr(connection, 'account_id', None) is None:
        raise ServiceError(ERR_AUTHENTICATION_REQUIRED)


def own_session(server, connection):
    """The caller's live session; an account without an opened persona has none."""
    require_login(connection)
    persona = getattr(connection, 'persona', None)
    session = server.user_sessions.get(persona[0]) if persona else None
    if session is None or session.connection is not connection:
        raise ServiceError(USER_ERR_SESSION_NOT_FOUND)
    return persona[0], session


# The object type of a game of the GameManager (component 4): a user's extended data names each
# game the user is in by it.
GAME_OBJECT = (4, 1)


def extended_data(server, persona_id):
    """The persona's session data as lookups and updates report it: its attributes, hardware
    flags, network and the games it is in."""
    session = server.user_sessions.get(persona_id)
    extended = UserSessionExtendedData(
        mDataMap=dict(session.attributes) if session else {},
        mHardwareFlags=session.hardware_flags if session else 0,
        mObjectIdList=[GAME_OBJECT + (game_id,) for game_id, game in getattr(server, 'games', {}).items()
                       if persona_id in game.members])
    network = getattr(session.connection, 'network_info', None) if session else None
    if network is not None:
        extended.mAddress = network.mAddress
        extended.mQosData = network.mQosData
    return extended


def tell_friends_games(server, persona_ids):
    """Each persona's session data, with the games it is in now, to every live session whose
    friends list holds it ("UserSessionExtendedDataUpdate"), then its status ("UserUpdated"): a
    client reads a friend's games again as the friend's record is updated."""
    sessions = getattr(server, 'user_sessions', None) or {}
    for persona_id in persona_ids:
        for other_id, session in list(sessions.items()):
            if other_id == persona_id or persona_id not in server.store.friends(other_id):
                continue

            # Read as it goes out, once the change that asked for it is complete.
            async def send(connection=session.connection, persona_id=persona_id):
                update = UserSessionExtendedDataUpdate(mExtendedData=extended_data(server, persona_id),
                                                       mFenraId=persona_id)
                status = UserStatus(mFenraId=persona_id, mStatusFlags=status_of(server, persona_id))
                try:
                    await connection.notify(COMPONENT_ID, NOTIFY_USER_EXTENDED_DATA_UPDATE, update)
                    await connection.notify(COMPONENT_ID, NOTIFY_USER_UPDATED, status)
                except (ConnectionError, OSError):
                    pass

            _later(server, send())


def user_data(server, persona_id, name, account_id):
    extended = extended_data(server, persona_id)
    return UserData(mUserInfo=UserIdentification(mFenraId=persona_id, mName=name, mAccountId=account_id,
                                                 mAccountValue=1),
                    mExtendedData=extended, mStatusFlags=status_of(server, persona_id))


def find_personas(server, lookup_type, key):
    """(persona id, name, account id) of the personas one key names."""
    store = server.store
    if lookup_type == 0 and key.mFenraId:
        found = store.persona(persona_id=key.mFenraId)
        return [found] if found else []
    if lookup_type == 1 and key.mName:
        found = store.persona(name=key.mName)
        return [found] if found else []
    if lookup_type == 3 and key.mAccountId:
        return [(pid, name, key.mAccountId) for pid, name in store.personas(key.mAccountId)]
    # External (platform) ids are not kept here.
    return []


@COMPONENT.handler(12)
async def lookup_user(server, connection, request):
    # Only a logged-in client may look users up.
    if getattr(connection, 'account_id', None) is None:
        raise ServiceError(ERR_AUTHENTICATION_REQUIRED)
    if request.mFenraId:
        found = server.store.persona(persona_id=request.mFenraId)
    elif request.mName:
        found = server.store.persona(name=request.mName)
    else:
        found = None
    if found is None:
        raise ServiceError(USER_ERR_USER_NOT_FOUND)
    return user_data(server, *found)


@COMPONENT.handler(13)
async def lookup_users(server, connection, request):
    require_login(connection)
    found, seen = [], set()
    for key in request.mUserIdentificationList:
        for persona in find_personas(server, request.mLookupType, key):
            if persona[0] not in seen:
                seen.add(persona[0])
                found.append(user_data(server, *persona))
    return LookupUsersResponse(mUserDataList=found)


@COMPONENT.handler(5)
async def update_extended_data_attribute(server, connection, request):
    _, session = own_session(server, connection)
    if not request.mFlag:
        session.attributes[request.mKey] = request.mValue
    elif session.attributes.pop(request.mKey, None) is None:
        raise ServiceError(USER_ERR_KEY_NOT_FOUND)
    return None


@COMPONENT.handler(8)
async def update_hardware_flags(server, connection, request):
    _, session = own_session(server, connection)
    session.hardware_flags = request.mHardwareFlags
    return None


@COMPONENT.handler(23)
async def lookup_user_geoip_data(server, connection, request):
    require_login(connection)
    found = server.store.persona(persona_id=request.mFenraId) if request.mFenraId else None
    if found is None:
        raise ServiceError(USER_ERR_USER_NOT_FOUND)
    session = server.user_sessions.get(found[0])
    # Addresses of a local network place nobody: only a location the user gave is known.
    if session is None or session.location is None:
        raise ServiceError(GEOIP_UNABLE_TO_RESOLVE)
    return session.location


@COMPONENT.handler(24)
async def override_user_geoip_data(server, connection, request):
    persona_id, session = own_session(server, connection)
    # A user places only itself.
    if request.mFenraId not in (0, persona_id):
        raise ServiceError(USER_ERR_INVALID_PARAM)
    if NO_GEO_VALUE in (request.mGeoValueA, request.mGeoValueB):
        raise ServiceError(GEOIP_INCOMPLETE_PARAMETERS)
    request.mFenraId = persona_id
    session.location = request
    return None


# A ping site's latency when it could not be reached, and the NAT type of an unmeasured link.
UNREACHABLE = 0xFFF0FFF
NAT_UNKNOWN = 4


@COMPONENT.handler(20)
async def update_network_info(server, connection, request):
    # Any connection may say where it is, before its login too; the persona its login opens then
    # carries it. The latest report replaces the one before.
    if request.mAddress.index not in (IP_PAIR_MEMBER, 3):
        raise ServiceError(USER_ERR_INVALID_PARAM)
    connection.network_info = request
    connection.network_reports = getattr(connection, 'network_reports', 0) + 1
    # How much was measured, never the figures or the address.
    reachable = sum(1 for latency in request.mPingSiteLatencyByAliasMap.values() if latency != UNREACHABLE)
    server.log.info('network report %d from %s: %d of %d ping sites reached, NAT type %s',
                    connection.network_reports, connection.peer, reachable,
                    len(request.mPingSiteLatencyByAliasMap), 'known' if request.mQosData.mNatType != NAT_UNKNOWN
                    else 'unknown')
    return None
