"""UserSessions (component 0x7802): who the users of the service are. "lookupUser" answers one
user by Fenra id or persona name from the stored personas (the persona id is the Fenra id)."""

from components import Command, Component, ServiceError
from heat2 import (BLOB_KIND, BITFIELD, INT32, INT64, UINT32, UINT64, map_of, string, struct_of,
                   tdf_class)

COMPONENT_ID = 0x7802

UserSessionExtendedData = tdf_class('Fenra::UserSessionExtendedData', [
    (0x92D87000, 'mDataMap', map_of(UINT32, INT32)),
    (0xA379A700, 'mHardwareFlags', BITFIELD, 0),
    (0xD61D3400, 'mValue64', UINT64, 0),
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

USER_ERR_USER_NOT_FOUND = 0x00017802
ERR_AUTHENTICATION_REQUIRED = 0x40040000

COMPONENT = Component(COMPONENT_ID, 'UserSessions', [
    Command(12, 'lookupUser', UserIdentification, UserData),
], notifications=[
    (1, 'UserSessionExtendedDataUpdate'), (2, 'UserAdded'), (3, 'UserRemoved'),
    (4, 'UserSessionDisconnected'), (5, 'UserUpdated'),
], errors=[
    (USER_ERR_USER_NOT_FOUND, 'USER_ERR_USER_NOT_FOUND'),
])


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
    persona_id, name, account_id = found
    return UserData(mUserInfo=UserIdentification(mFenraId=persona_id, mName=name, mAccountId=account_id,
                                                 mAccountValue=1),
                    mStatusFlags=0)
