"""AssociationListsComponent (component 25): each persona's association lists. The friends list
(type 1, "friendList") is the store's friends table; the other lists (recent players, muted,
blocked, custom) are answered empty and hold nobody. Nobody is written into another's list
without consent: a mutual add is an invitation until the other persona accepts it, by a mutual
add of its own (or had asked first, by such an add or by the game's friend request message);
then both lists hold each other and the one who asked first hears it, while a connection holds
its session, by "NotifyUpdateListMembership". A mutual removal takes the caller out of the other's
list as well, and is told the same way. Subscriptions are kept per connection."""

from components import Command, Component, ServiceError, usersessions
from components.locker import persona_of
from heat2 import BITFIELD, BOOL, INT64, OBJECT_ID_KIND, UINT32, UINT64, EnumKind, list_of, string, struct_of, tdf_class

COMPONENT_ID = 25
NOTIFY_UPDATE_LIST_MEMBERSHIP = 1
LIST_TYPE_FRIEND = 1
FRIEND_LIST_NAME = 'friendList'
LIST_OBJECT_TYPE = (25, 1)
# The most friends a persona keeps (the game's own list holds 100).
MAX_FRIENDS = 100
SUBSCRIBED = 1
ADD, REMOVE = 1, 2

ERR_USER_NOT_FOUND = 0x00010019
ERR_CANNOT_INCLUDE_SELF = 0x00030019
ERR_MEMBER_ALREADY_IN_THE_LIST = 0x00050019
ERR_MEMBER_NOT_FOUND_IN_THE_LIST = 0x00060019
ERR_LIST_ALREADY_SUBSCRIBED = 0x00070019
ERR_LIST_NOT_SUBSCRIBED = 0x00080019
ERR_LIST_NOT_FOUND = 0x000A0019
ERR_LIST_IS_FULL_OR_TOO_MANY_USERS = 0x000B0019


ExternalSystemType = EnumKind('ExternalSystemType', [
    ('NONE', 0), ('XBOX', 1), ('PS3', 2), ('WII', 32), ('MOBILE', 33), ('LEGACYPROFILEID', 34),
    ('VERIZON', 35), ('FACEBOOK', 36), ('FACEBOOK_OTCOM', 37), ('BEBO', 38), ('FRIENDSTER', 39)])
ListUpdateType = EnumKind('ListUpdateType', [('LISTUPDATETYPE_ADD', 1), ('LISTUPDATETYPE_REMOVE', 2)])

ListMemberId = tdf_class('Fenra::Association::ListMemberId', [
    (0x8ACA6400, 'mUserId', INT64, 0),
    (0xC2E86D00, 'mPersonaName', string(257)),
    (0xE3296600, 'mExternalId', UINT64, 0),
    (0xE34E7000, 'mExternalSystem', ExternalSystemType, 0),
])
ListMemberInfo = tdf_class('Fenra::Association::ListMemberInfo', [
    (0xB2DA6400, 'mListMemberId', struct_of(ListMemberId)),
    (0xD29B6500, 'mExtraValue', INT64, 0),
])
ListIdentification = tdf_class('Fenra::Association::ListIdentification', [
    (0xB2EB4000, 'mListName', string(33)),
    (0xD39C2500, 'mListType', UINT32, 0),
])
ListInfo = tdf_class('Fenra::Association::ListInfo', [
    (0x8AFA6400, 'mObjectId', OBJECT_ID_KIND),
    (0x9AC9F300, 'mStatusFlags', BITFIELD, 0),
    (0xB2990000, 'mListIdentification', struct_of(ListIdentification)),
    (0xB2DCC000, 'mListValue', UINT32, 0),
])
GetListForUserRequest = tdf_class('Fenra::Association::GetListForUserRequest', [
    (0x8A990000, 'mUserId', INT64, 0),
    (0xB2990000, 'mListIdentification', struct_of(ListIdentification)),
])
ListMemberInfoUpdate = tdf_class('Fenra::Association::ListMemberInfoUpdate', [
    (0xB2DA6400, 'mListMemberInfo', struct_of(ListMemberInfo)),
    (0xB35C3400, 'mUpdateType', ListUpdateType, ADD),
])
ListMembers = tdf_class('Fenra::Association::ListMembers', [
    (0xA6E9AF00, 'mListInfo', struct_of(ListInfo)),
    (0xB65B6C00, 'mListMemberInfoVector', list_of(struct_of(ListMemberInfo))),
])
Lists = tdf_class('Fenra::Association::Lists', [
    (0xB2D87000, 'mListMembersVector', list_of(struct_of(ListMembers))),
])
UpdateListsRequest = tdf_class('Fenra::Association::UpdateListsRequest', [
    (0xB2993300, 'mListIdentificationVector', list_of(struct_of(ListIdentification))),
    (0xB75D2100, 'mMutualAction', BOOL, False),
])
UpdateListMembersRequest = tdf_class('Fenra::Association::UpdateListMembersRequest', [
    (0x8A992C00, 'mListMemberIdVector', list_of(struct_of(ListMemberId))),
    (0xB2990000, 'mListIdentification', struct_of(ListIdentification)),
    (0xB75D2100, 'mMutualAction', BOOL, False),
])
UpdateListMembersResponse = tdf_class('Fenra::Association::UpdateListMembersResponse', [
    (0xB2DA6400, 'mListMemberInfoVector', list_of(struct_of(ListMemberInfo))),
    (0xCA5B4000, 'mRemovedListMemberIdVector', list_of(struct_of(ListMemberId))),
])
GetListsRequest = tdf_class('Fenra::Association::GetListsRequest', [
    (0x86CCF400, 'mListInfoVector', list_of(struct_of(ListInfo))),
])
UpdateListWithMembersRequest = tdf_class('Fenra::Association::UpdateListWithMembersRequest', [
    (0x8A992C00, 'mListMemberInfoVector', list_of(struct_of(ListMemberInfoUpdate))),
    (0xB2990000, 'mListIdentification', struct_of(ListIdentification)),
])

COMPONENT = Component(COMPONENT_ID, 'AssociationListsComponent', [
    Command(1, 'addUsersToList', UpdateListMembersRequest, UpdateListMembersResponse),
    Command(2, 'removeUsersFromList', UpdateListMembersRequest, UpdateListMembersResponse),
    Command(3, 'clearLists', UpdateListsRequest),
    Command(4, 'setUsersToList', UpdateListMembersRequest, UpdateListMembersResponse),
    Command(5, 'getListForUser', GetListForUserRequest, ListMembers),
    Command(6, 'getLists', GetListsRequest, Lists),
    Command(7, 'subscribeToLists', UpdateListsRequest),
    Command(8, 'unsubscribeFromLists', UpdateListsRequest),
], notifications=[(NOTIFY_UPDATE_LIST_MEMBERSHIP, 'NotifyUpdateListMembership')], errors=[
    (0x00010019, 'ASSOCIATIONLIST_ERR_USER_NOT_FOUND'),
    (0x00020019, 'ASSOCIATIONLIST_ERR_DUPLICATE_USER_FOUND'),
    (0x00030019, 'ASSOCIATIONLIST_ERR_CANNOT_INCLUDE_SELF'),
    (0x00040019, 'ASSOCIATIONLIST_ERR_INVALID_USER'),
    (0x00050019, 'ASSOCIATIONLIST_ERR_MEMBER_ALREADY_IN_THE_LIST'),
    (0x00060019, 'ASSOCIATIONLIST_ERR_MEMBER_NOT_FOUND_IN_THE_LIST'),
    (0x00070019, 'ASSOCIATIONLIST_ERR_LIST_ALREADY_SUBSCRIBED'),
    (0x00080019, 'ASSOCIATIONLIST_ERR_LIST_NOT_SUBSCRIBED'),
    (0x00090019, 'ASSOCIATIONLIST_ERR_INVALID_LIST_NAME'),
    (0x000A0019, 'ASSOCIATIONLIST_ERR_LIST_NOT_FOUND'),
    (0x000B0019, 'ASSOCIATIONLIST_ERR_LIST_IS_FULL_OR_TOO_MANY_USERS'),
    (0x000C0019, 'ASSOCIATIONLIST_ERR_LIST_IS_EMPTY'),
    (0x000D0019, 'ASSOCIATIONLIST_ERR_LIST_DB_ERROR'),
    (0x000E0019, 'ASSOCIATIONLIST_ERR_MUTUAL_ACTION_NOT_SUPPORTED'),
    (0x000F0019, 'ASSOCIATIONLIST_ERR_NON_MUTUAL_ACTION_NOT_SUPPORTED'),
])

LIST_NAMES = {1: FRIEND_LIST_NAME, 2: 'recentPlayerList', 3: 'muteList', 4: 'blockList'}


def is_friend_list(identification):
    """Whether the list named is the friends list: by its type, or by its name without one."""
    if identification.mListType:
        return identification.mListType == LIST_TYPE_FRIEND
    return identification.mListName == FRIEND_LIST_NAME


def member_id(store, persona_id):
    row = store.persona(persona_id=persona_id)
    return ListMemberId(mUserId=persona_id, mPersonaName=row[1] if row else '')


def list_members(server, connection, owner_id, list_type):
    subscribed = list_type in getattr(connection, 'association_subscriptions', set())
    info = ListInfo(mObjectId=LIST_OBJECT_TYPE + (owner_id * 8 + list_type,),
                    mStatusFlags=SUBSCRIBED if subscribed else 0,
                    mListIdentification=ListIdentification(
                        mListName=LIST_NAMES.get(list_type, 'list%d' % list_type), mListType=list_type),
                    mListValue=MAX_FRIENDS if list_type == LIST_TYPE_FRIEND else 0)
    members = []
    if list_type == LIST_TYPE_FRIEND:
        members = [ListMemberInfo(mListMemberId=member_id(server.store, f)) for f in server.store.friends(owner_id)]
    return ListMembers(mListInfo=info, mListMemberInfoVector=members)


def find_member(store, wanted):
    """The persona id a member id names: its user id when given, else its persona name."""
    row = None
    if wanted.mUserId:
        row = store.persona(persona_id=wanted.mUserId)
    elif wanted.mPersonaName:
        row = store.persona(name=wanted.mPersonaName)
    if row is None:
        raise ServiceError(ERR_USER_NOT_FOUND)
    return row[0]


def friend_list_of(request):
    if not is_friend_list(request.mListIdentification):
        raise ServiceError(ERR_LIST_NOT_FOUND)


async def tell(server, persona_id, update_type, about_id):
    """Tells the persona's live session that about_id joined or left its friends list."""
    session = server.user_sessions.get(persona_id)
    if session is None:
        return
    message = UpdateListWithMembersRequest(
        mListMemberInfoVector=[ListMemberInfoUpdate(
            mListMemberInfo=ListMemberInfo(mListMemberId=member_id(server.store, about_id)), mUpdateType=update_type)],
        mListIdentification=ListIdentification(mListName=FRIEND_LIST_NAME, mListType=LIST_TYPE_FRIEND))
    try:
        await session.connection.notify(COMPONENT_ID, NOTIFY_UPDATE_LIST_MEMBERSHIP, message)
    except (ConnectionError, OSError):
        pass


def consents(store, other_id, persona_id):
    """Whether the other persona agreed to be the persona's friend: it asked first, or already
    holds the persona in its own list."""
    return store.invited(other_id, persona_id) or persona_id in store.friends(other_id)


async def add_members(server, persona_id, request, replace):
    friend_list_of(request)
    wanted = []
    for entry in request.mListMemberIdVector:
        friend_id = find_member(server.store, entry)
        if friend_id == persona_id:
            raise ServiceError(ERR_CANNOT_INCLUDE_SELF)
        if friend_id not in wanted:
            wanted.append(friend_id)
    held = [] if replace else server.store.friends(persona_id)
    if not replace and any(f in held for f in wanted):
        raise ServiceError(ERR_MEMBER_ALREADY_IN_THE_LIST)
    if len(set(held) | set(wanted)) > MAX_FRIENDS:
        raise ServiceError(ERR_LIST_IS_FULL_OR_TOO_MANY_USERS)
    removed = []
    if replace:
        for old in server.store.friends(persona_id):
            if old not in wanted:
                server.store.remove_friend(persona_id, old)
                removed.append(old)
    added = []
    for friend_id in wanted:
        if request.mMutualAction and not consents(server.store, friend_id, persona_id):
            # Only an invitation for now: the other side answers it with an add of its own.
            server.store.invite_friend(persona_id, friend_id)
            server.log.info('association: %d invited %d to be friends', persona_id, friend_id)
            continue
        server.store.add_friend(persona_id, friend_id)
        added.append(friend_id)
        server.log.info('association: %d added %d to the friends list', persona_id, friend_id)
        if request.mMutualAction:
            server.store.end_invitations(persona_id, friend_id)
            if persona_id not in server.store.friends(friend_id):
                server.store.add_friend(friend_id, persona_id)
                await tell(server, friend_id, ADD, persona_id)
    return UpdateListMembersResponse(
        mListMemberInfoVector=[ListMemberInfo(mListMemberId=member_id(server.store, f)) for f in added],
        mRemovedListMemberIdVector=[member_id(server.store, f) for f in removed])


@COMPONENT.handler(1)
async def add_users_to_list(server, connection, request):
    persona_id, _ = persona_of(connection)
    return await add_members(server, persona_id, request, replace=False)


@COMPONENT.handler(4)
async def set_users_to_list(server, connection, request):
    persona_id, _ = persona_of(connection)
    return await add_members(server, persona_id, request, replace=True)


@COMPONENT.handler(2)
async def remove_users_from_list(server, connection, request):
    persona_id, _ = persona_of(connection)
    friend_list_of(request)
    held = server.store.friends(persona_id)
    gone = []
    for entry in request.mListMemberIdVector:
        friend_id = find_member(server.store, entry)
        if friend_id not in held:
            raise ServiceError(ERR_MEMBER_NOT_FOUND_IN_THE_LIST)
        if friend_id not in gone:
            gone.append(friend_id)
    for friend_id in gone:
        server.store.remove_friend(persona_id, friend_id)
        server.log.info('association: %d removed %d from the friends list', persona_id, friend_id)
        if request.mMutualAction:
            server.store.end_invitations(persona_id, friend_id)
            if persona_id in server.store.friends(friend_id):
                server.store.remove_friend(friend_id, persona_id)
                await tell(server, friend_id, REMOVE, persona_id)
    return UpdateListMembersResponse(mRemovedListMemberIdVector=[member_id(server.store, f) for f in gone])


@COMPONENT.handler(3)
async def clear_lists(server, connection, request):
    persona_id, _ = persona_of(connection)
    for identification in request.mListIdentificationVector:
        if is_friend_list(identification):
            for friend_id in server.store.friends(persona_id):
                server.store.remove_friend(persona_id, friend_id)
    return None


@COMPONENT.handler(5)
async def get_list_for_user(server, connection, request):
    persona_of(connection)
    if server.store.persona(persona_id=request.mUserId) is None:
        raise ServiceError(ERR_USER_NOT_FOUND)
    list_type = request.mListIdentification.mListType
    if not list_type and request.mListIdentification.mListName == FRIEND_LIST_NAME:
        list_type = LIST_TYPE_FRIEND
    if not list_type:
        raise ServiceError(ERR_LIST_NOT_FOUND)
    return list_members(server, connection, request.mUserId, list_type)


@COMPONENT.handler(6)
async def get_lists(server, connection, request):
    persona_id, _ = persona_of(connection)
    types = []
    for info in request.mListInfoVector:
        list_type = info.mListIdentification.mListType or (
            LIST_TYPE_FRIEND if info.mListIdentification.mListName == FRIEND_LIST_NAME else 0)
        if list_type and list_type not in types:
            types.append(list_type)
    # Asked for nothing in particular: the friends list.
    if not request.mListInfoVector:
        types = [LIST_TYPE_FRIEND]
    lists = [list_members(server, connection, persona_id, t) for t in types]
    # Each member's user follows the reply as the user sessions tell of a user, so that the
    # client can resolve the members to their records.
    for members in lists:
        for info in members.mListMemberInfoVector:
            row = server.store.persona(persona_id=info.mListMemberId.mUserId)
            if row is not None:
                connection.after_reply(usersessions.COMPONENT_ID, usersessions.NOTIFY_USER_ADDED,
                                       usersessions.NotifyUserAdded(
                                           mUserInfo=usersessions.UserIdentification(
                                               mFenraId=row[0], mName=row[1], mAccountId=row[2]),
                                           mExtendedData=usersessions.UserSessionExtendedData()))
    return Lists(mListMembersVector=lists)


def subscriptions(connection):
    if not hasattr(connection, 'association_subscriptions'):
        connection.association_subscriptions = set()
    return connection.association_subscriptions


def list_types(request):
    return [i.mListType or (LIST_TYPE_FRIEND if i.mListName == FRIEND_LIST_NAME else 0)
            for i in request.mListIdentificationVector]


@COMPONENT.handler(7)
async def subscribe_to_lists(server, connection, request):
    persona_of(connection)
    held = subscriptions(connection)
    types = list_types(request)
    if any(t in held for t in types):
        raise ServiceError(ERR_LIST_ALREADY_SUBSCRIBED)
    held.update(types)
    return None


@COMPONENT.handler(8)
async def unsubscribe_from_lists(server, connection, request):
    persona_of(connection)
    held = subscriptions(connection)
    types = list_types(request)
    if any(t not in held for t in types):
        raise ServiceError(ERR_LIST_NOT_SUBSCRIBED)
    held.difference_update(types)
    return None
