"""Locker (component 20): the content records of the logged-in personas (the game's pictures),
each with its named sub-contents ("thumbnail", "preview"). A record is made pending, becomes
active when its upload is confirmed, can be listed, given attributes and deleted. The addresses
in the records are where the web services (web_services.py) take the uploads and serve them."""

import os
import shutil
from urllib.parse import quote

from components import Command, Component, ServiceError
from heat2 import (BOOL, INT32, INT64, OBJECT_ID_KIND, OBJECT_TYPE_KIND, STRING_KIND, UINT32, EnumKind, list_of,
                   map_of, string, struct_of, tdf_class)

COMPONENT_ID = 20
ERR_AUTHENTICATION_REQUIRED = 0x40040000

PermissionType = EnumKind('PermissionType', [('PUBLIC', 0), ('PRIVATE', 1), ('FRIENDS_ONLY', 2)])
PermissionFlag = EnumKind('PermissionFlag', [
    ('NOFLAG', 0), ('PUBLICFLAG', 1), ('PRIVATEFLAG', 2), ('FRIENDSONLYFLAG', 3), ('PUBLICFRIENDSFLAG', 4)])
ReferenceTypeFlag = EnumKind('ReferenceTypeFlag', [
    ('OWNERFLAG', 1), ('COPYFLAG', 2), ('LOCKERFLAG', 3), ('BOOKMARKFLAG', 4), ('ALLFLAG', 8)])
ReferenceType = EnumKind('ReferenceType', [('OWNER', 0), ('COPY', 1), ('BOOKMARK', 2)])
ContentStatus = EnumKind('ContentStatus', [('ACTIVE', 0), ('PENDING', 1), ('SHAREABLE', 4)])
LeaderboardType = EnumKind('LeaderboardType', [('MOST_RECENT', 0), ('HIGHEST_RATED', 1), ('MOST_USED', 2)])
UploadStatus = EnumKind('UploadStatus', [('SUCCESS', 0), ('FAILURE', 1)])
ACTIVE, PENDING = 0, 1
SUCCESS = 0
OWNERFLAG = 1

Attribute = tdf_class('Fenra::Locker::Attribute', [
    (0xBA1B6500, 'mName', string(33)),
    (0xDA1B3500, 'mValue', string(257)),
])
Tag = tdf_class('Fenra::Locker::Tag', [
    (0xD219C000, 'mText', string(33)),
    (0xD27A6400, 'mNumber', INT32, 0),
])
SubContentInfo = tdf_class('Fenra::Locker::SubContentInfo', [
    (0x9F5CAC00, 'mUploadUrl', string(257)),
    (0xCF4D3300, 'mStatus', ContentStatus, 0),
    (0xD75CAC00, 'mUrl', string(257)),
    (0xE2990000, 'mReference', string(65)),
])
ContentInfo = tdf_class('Fenra::Locker::ContentInfo', [
    (0x874D3200, 'mAttributes', list_of(struct_of(Attribute))),
    (0x8AFA6400, 'mContentObjectId', OBJECT_ID_KIND),
    (0x8E387400, 'mContentType', string(33)),
    (0x8E487400, 'mCategory', INT32, 0),
    (0x8E990000, 'mContentId', INT32, 0),
    (0x8EFA6400, 'mClientReference', INT64, 0),
    (0x925CE300, 'mDescription', string(101)),
    (0x926B7400, 'mCreatedText', string(46)),
    (0x96990000, 'mUserId', INT64, 0),
    (0x96E86D00, 'mOwnerName', string(65)),
    (0x9F0A6400, 'mOwnerGroup', OBJECT_ID_KIND),
    (0x9F5CAC00, 'mUploadUrl', string(257)),
    (0xBA1B6500, 'mName', string(33)),
    (0xC25CAD00, 'mPermission', PermissionType, 0),
    (0xCA1D2500, 'mRating', UINT32, 0),
    (0xCA3BB400, 'mRatingCount', UINT32, 0),
    (0xCE9EA500, 'mSize', INT32, 0),
    (0xCF4D3300, 'mStatus', ContentStatus, 0),
    (0xCF58AC00, 'mSubContentInfos', map_of(STRING_KIND, struct_of(SubContentInfo))),
    (0xD219F300, 'mTags', list_of(struct_of(Tag))),
    (0xD63BB400, 'mUseCount', INT32, 0),
    (0xD6487400, 'mUpdateCount', INT32, 0),
    (0xD7287400, 'mVersion', UINT32, 0xFFFFFFFF),
    (0xD75CAC00, 'mUrl', string(257)),
    (0xE2990000, 'mReference', string(65)),
])
CreateContentInfoRequest = tdf_class('Fenra::Locker::CreateContentInfoRequest', [
    (0x874D3200, 'mAttributes', list_of(struct_of(Attribute))),
    (0x8E387400, 'mContentType', string(33)),
    (0x8EFA6400, 'mClientReference', INT64, 0),
    (0x925CE300, 'mDescription', string(101)),
    (0xBA1B6500, 'mName', string(33)),
    (0xC25CAD00, 'mPermission', PermissionType, 0),
    (0xCF58AC00, 'mSubContentInfos', list_of(STRING_KIND)),
    (0xD219F300, 'mTags', list_of(struct_of(Tag))),
])
UpdateContentInfoRequest = tdf_class('Fenra::Locker::UpdateContentInfoRequest', [
    (0x874D3200, 'mAttributes', list_of(struct_of(Attribute))),
    (0x8E387400, 'mContentType', string(33)),
    (0x8E990000, 'mContentId', INT32, -1),
    (0x8EFA6400, 'mClientReference', INT64, 0),
    (0x925CE300, 'mDescription', string(101)),
    (0xBA1B6500, 'mName', string(33)),
    (0xC25CAD00, 'mPermission', PermissionType, 0),
    (0xD219F300, 'mTags', list_of(struct_of(Tag))),
])
ListContentRequest = tdf_class('Fenra::Locker::ListContentRequest', [
    (0x874D3200, 'mAttributes', list_of(struct_of(Attribute))),
    (0x8E387400, 'mContentType', string(33)),
    (0x96990000, 'mUserId', INT64, 0),
    (0x9F0A6400, 'mOwnerGroup', OBJECT_ID_KIND),
    (0xC25CAD00, 'mPermission', PermissionFlag, 0),
    (0xCA59A600, 'mReferenceTypeFlag', ReferenceTypeFlag, OWNERFLAG),
    (0xD219F300, 'mTags', list_of(struct_of(Tag))),
])
ListContentResponse = tdf_class('Fenra::Locker::ListContentResponse', [
    (0xB2BCB300, 'mContentInfo', list_of(struct_of(ContentInfo))),
    (0xB73A7A00, 'mTotalCount', INT32, 0),
])
ConfirmationRequest = tdf_class('Fenra::Locker::ConfirmationRequest', [
    (0xA6E9AF00, 'mContentInfo', struct_of(ContentInfo)),
    (0xCF4CF400, 'mUploadStatus', UploadStatus, 0),
])
CreateContentInfoResponse = tdf_class('Fenra::Locker::CreateContentInfoResponse', [
    (0xA6E9AF00, 'mContentInfo', struct_of(ContentInfo)),
])
ConfirmationResponse = tdf_class('Fenra::Locker::ConfirmationResponse', [
    (0xA6E9AF00, 'mContentInfo', struct_of(ContentInfo)),
])
UpdateContentInfoResponse = tdf_class('Fenra::Locker::UpdateContentInfoResponse', [
    (0xA6E9AF00, 'mContentInfo', struct_of(ContentInfo)),
])
DeleteContentRequest = tdf_class('Fenra::Locker::DeleteContentRequest', [
    (0x8E387400, 'mContentType', string(33)),
    (0x8E993300, 'mContentIds', list_of(INT32)),
])

LOCKER_ERR_INVALID_CONTENT_ID = 0x00030014
LOCKER_ERR_INVALID_LOCKER_TYPE = 0x00060014
LOCKER_ERR_INVALID_PERMISSION_TYPE = 0x00080014
LOCKER_ERR_NOT_AUTHORIZED = 0x00090014
LOCKER_ERR_MAX_ITEMS_REACHED = 0x000A0014
LOCKER_ERR_CONTENT_NOT_FOUND = 0x00120014
LOCKER_ERR_SUBCONTENT_ALREADY_EXISTS = 0x00170014
LOCKER_ERR_INVALID_ATTRIBUTE_NAME = 0x001A0014
LOCKER_ERR_TOO_MANY_SUBCONTENT_ITEMS = 0x00200014
LOCKER_ERR_CONTENT_ALREADY_CONFIRMED = 0x00210014
LOCKER_ERR_INVALID_SUBCONTENT_NAME = 0x00220014

# What one persona may keep.
MAX_ITEMS = 64
MAX_SUB_CONTENTS = 8
MAX_ATTRIBUTES = 16

COMPONENT = Component(COMPONENT_ID, 'LockerComponent', [
    Command(1, 'createContent', CreateContentInfoRequest, CreateContentInfoResponse),
    Command(2, 'createSubContent'),
    Command(3, 'confirmUpload', ConfirmationRequest, ConfirmationResponse),
    Command(4, 'updateContentInfo', UpdateContentInfoRequest, UpdateContentInfoResponse),
    Command(5, 'deleteContent', DeleteContentRequest),
    Command(6, 'copyContentReference'),
    Command(7, 'bookmarkContentReference'),
    Command(8, 'getContentInfo'),
    Command(9, 'ListContent', ListContentRequest, ListContentResponse),
    Command(10, 'getTopN'),
    Command(11, 'getLeaderboardView'),
    Command(12, 'updateRating'),
    Command(13, 'incrementUseCount'),
    Command(14, 'setOwnerGroup'),
    Command(15, 'removeOwnerGroup'),
], errors=[
    (0x00020014, 'LOCKER_ERR_INVALID_LEADERBOARD_VIEW'),
    (0x00030014, 'LOCKER_ERR_INVALID_CONTENT_ID'),
    (0x00050014, 'LOCKER_ERR_ATTR_NOT_FOUND'),
    (0x00060014, 'LOCKER_ERR_INVALID_LOCKER_TYPE'),
    (0x00070014, 'LOCKER_ERR_UNKNOWN_STATUS'),
    (0x00080014, 'LOCKER_ERR_INVALID_PERMISSION_TYPE'),
    (0x00090014, 'LOCKER_ERR_NOT_AUTHORIZED'),
    (0x000A0014, 'LOCKER_ERR_MAX_ITEMS_REACHED'),
    (0x000B0014, 'LOCKER_ERR_MAX_SIZE'),
    (0x000C0014, 'LOCKER_ERR_INVALID_ENTITY_ID'),
    (0x000D0014, 'LOCKER_ERR_INVALID_GROUP_ID'),
    (0x000F0014, 'LOCKER_ERR_NON_SEARCHABLE_ATTR'),
    (0x00110014, 'LOCKER_ERR_NOT_ACTIVE'),
    (0x00120014, 'LOCKER_ERR_CONTENT_NOT_FOUND'),
    (0x00130014, 'LOCKER_ERR_INVALID_LEADERBOARD_TYPE'),
    (0x00160014, 'LOCKER_ERR_INVALID_REFERENCE'),
    (0x00170014, 'LOCKER_ERR_SUBCONTENT_ALREADY_EXISTS'),
    (0x00180014, 'LOCKER_ERR_ACTION_NOT_ALLOWED'),
    (0x00190014, 'LOCKER_ERR_INVALID_REFERENCE_TYPE'),
    (0x001A0014, 'LOCKER_ERR_INVALID_ATTRIBUTE_NAME'),
    (0x001B0014, 'LOCKER_ERR_ATTRIBUTE_VALUE_NOT_MATCH_WITH_TYPE'),
    (0x001C0014, 'LOCKER_ERR_NO_OWNER_GROUP'),
    (0x001D0014, 'LOCKER_ERR_INVALID_OWNER_GROUP'),
    (0x001E0014, 'LOCKER_ERR_INVALID_ENTITY_AND_GROUP_ID'),
    (0x001F0014, 'LOCKER_ERR_LEADERBOARD_NOT_SUPPORTED'),
    (0x00200014, 'LOCKER_ERR_TOO_MANY_SUBCONTENT_ITEMS'),
    (0x00210014, 'LOCKER_ERR_CONTENT_ALREADY_CONFIRMED'),
    (0x00220014, 'LOCKER_ERR_INVALID_SUBCONTENT_NAME'),
])

# The object type under which a record is reported.
CONTENT_OBJECT_TYPE = (COMPONENT_ID, 1)


def persona_of(connection):
    """(persona id, name) of the persona the connection opened."""
    persona = getattr(connection, 'persona', None)
    if getattr(connection, 'account_id', None) is None or persona is None:
        raise ServiceError(ERR_AUTHENTICATION_REQUIRED)
    return persona


def address(server, record_id, sub=None):
    # The game uploads only to a TLS address, so the records lie under the TLS web port.
    root = getattr(server, 'locker_url', None) or 'https://%s:%d/locker' % (server.advertised_host,
                                                                           server.ports.get('https', 0))
    base = '%s/%d' % (root, record_id)
    return base if sub is None else '%s/%s' % (base, sub)


def content_folder(server, record_id):
    """Where the web services keep a record's uploaded pictures."""
    return os.path.join(server.folder, 'locker', str(record_id))


def viewing_address(server, record, sub=None):
    """Where a record's picture is fetched: its address with a query naming its type, so that
    the parameters a client appends with '&' (the listing adds its player's) stay in the query."""
    return '%s?type=%s' % (address(server, record['id'], sub), quote(record['content_type'], safe=''))


def content_info(server, record):
    status = record['status']
    subs = {name: SubContentInfo(mUploadUrl=address(server, record['id'], name) + '/upload', mStatus=status,
                                 mUrl=viewing_address(server, record, name))
            for name in record['sub_contents']}
    return ContentInfo(
        mAttributes=[Attribute(mName=k, mValue=v) for k, v in sorted(record['attributes'].items())],
        mContentObjectId=CONTENT_OBJECT_TYPE + (record['id'],), mContentType=record['content_type'],
        mContentId=record['id'], mUserId=record['persona_id'], mUploadUrl=address(server, record['id']) + '/upload',
        mName=record['name'], mPermission=record['permission'], mStatus=status, mSubContentInfos=subs,
        mUrl=viewing_address(server, record))


def attributes_of(entries, into):
    for entry in entries:
        if not entry.mName:
            raise ServiceError(LOCKER_ERR_INVALID_ATTRIBUTE_NAME)
        into[entry.mName] = entry.mValue
    if len(into) > MAX_ATTRIBUTES:
        raise ServiceError(LOCKER_ERR_INVALID_ATTRIBUTE_NAME)
    return into


def own_record(server, persona_id, content_id, content_type=None):
    record = server.store.content(content_id)
    if record is None or (content_type is not None and record['content_type'] != content_type):
        raise ServiceError(LOCKER_ERR_CONTENT_NOT_FOUND)
    if record['persona_id'] != persona_id:
        raise ServiceError(LOCKER_ERR_NOT_AUTHORIZED)
    return record


@COMPONENT.handler(1)
async def create_content(server, connection, request):
    persona_id, _ = persona_of(connection)
    if not request.mContentType:
        raise ServiceError(LOCKER_ERR_INVALID_LOCKER_TYPE)
    if request.mPermission not in (0, 1, 2):
        raise ServiceError(LOCKER_ERR_INVALID_PERMISSION_TYPE)
    subs = list(request.mSubContentInfos)
    if len(subs) > MAX_SUB_CONTENTS:
        raise ServiceError(LOCKER_ERR_TOO_MANY_SUBCONTENT_ITEMS)
    if any(not name or '/' in name for name in subs):
        raise ServiceError(LOCKER_ERR_INVALID_SUBCONTENT_NAME)
    if len(set(subs)) != len(subs):
        raise ServiceError(LOCKER_ERR_SUBCONTENT_ALREADY_EXISTS)
    attributes = attributes_of(request.mAttributes, {})
    if server.store.count_contents(persona_id) >= MAX_ITEMS:
        raise ServiceError(LOCKER_ERR_MAX_ITEMS_REACHED)
    record_id = server.store.add_content(persona_id, request.mContentType, request.mName, request.mPermission,
                                         PENDING, attributes, subs)
    return CreateContentInfoResponse(mContentInfo=content_info(server, server.store.content(record_id)))


@COMPONENT.handler(3)
async def confirm_upload(server, connection, request):
    persona_id, _ = persona_of(connection)
    record = own_record(server, persona_id, request.mContentInfo.mContentId)
    if request.mUploadStatus == SUCCESS:
        if record['status'] != PENDING:
            raise ServiceError(LOCKER_ERR_CONTENT_ALREADY_CONFIRMED)
        server.store.update_content(record['id'], status=ACTIVE)
    return ConfirmationResponse(mContentInfo=content_info(server, server.store.content(record['id'])))


@COMPONENT.handler(4)
async def update_content_info(server, connection, request):
    persona_id, _ = persona_of(connection)
    if request.mContentId < 0:
        raise ServiceError(LOCKER_ERR_INVALID_CONTENT_ID)
    record = own_record(server, persona_id, request.mContentId, request.mContentType)
    server.store.update_content(record['id'], attributes=attributes_of(request.mAttributes, record['attributes']))
    return UpdateContentInfoResponse(mContentInfo=content_info(server, server.store.content(record['id'])))


@COMPONENT.handler(5)
async def delete_content(server, connection, request):
    persona_id, _ = persona_of(connection)
    # All or nothing: every id must name one of the caller's records of the type.
    ids = list(request.mContentIds)
    for content_id in ids:
        own_record(server, persona_id, content_id, request.mContentType)
    server.store.delete_contents(ids)
    for content_id in ids:
        shutil.rmtree(content_folder(server, content_id), ignore_errors=True)


@COMPONENT.handler(9)
async def list_content(server, connection, request):
    persona_id, _ = persona_of(connection)
    records = server.store.contents(request.mUserId, request.mContentType)
    if request.mUserId != persona_id:
        # Someone else's: only what they made public and have confirmed.
        records = [r for r in records if r['permission'] == 0 and r['status'] != PENDING]
    infos = [content_info(server, r) for r in records]
    return ListContentResponse(mContentInfo=infos, mTotalCount=len(infos))
