"""GpsContentController (component 27): petitions about content records of the Locker. A
petition must name an existing record by its content object id; it is kept with the reporter,
the record, the owners named and the two texts."""

from components import Command, Component, ServiceError
from components.locker import CONTENT_OBJECT_TYPE, persona_of
from heat2 import BOOL, INT64, OBJECT_ID_KIND, STRING_KIND, list_of, map_of, string, tdf_class

COMPONENT_ID = 27

FilePetitionRequest = tdf_class('Fenra::GpsContentController::FilePetitionRequest', [
    (0x86EDB000, 'mAttributes', map_of(STRING_KIND, STRING_KIND)),
    (0x8EFA6400, 'mContentObjectId', OBJECT_ID_KIND),
    (0x8EFD3900, 'mSubject', string(65)),
    (0xC3492500, 'mDetails', string(361)),
    (0xCF58AA00, 'mDescription', string(361)),
    (0xD2DEAF00, 'mTimeZone', string(13)),
    (0xD329F400, 'mTargetUsers', list_of(INT64)),
])
FilePetitionResponse = tdf_class('Fenra::GpsContentController::FilePetitionResponse', [
    (0x9F5A6400, 'mPetitionId', string(37)),
])
FetchContentRequest = tdf_class('Fenra::GpsContentController::FetchContentRequest', [
    (0x8EFA6400, 'mContentObjectId', OBJECT_ID_KIND),
])
ShowContentRequest = tdf_class('Fenra::GpsContentController::ShowContentRequest', [
    (0x8EFA6400, 'mContentObjectId', OBJECT_ID_KIND),
    (0xCE8BF700, 'mShow', BOOL, False),
])
FetchContentResponse = tdf_class('Fenra::GpsContentController::FetchContentResponse', [
    (0x86EDB000, 'mAttributes', map_of(STRING_KIND, STRING_KIND)),
])

GPSCONTENTCONTROLLER_ERR_CONTENT_NOT_FOUND = 0x0001001B

COMPONENT = Component(COMPONENT_ID, 'GpsContentControllerComponent', [
    Command(1, 'filePetition', FilePetitionRequest, FilePetitionResponse),
    Command(2, 'fetchContent', FetchContentRequest, FetchContentResponse),
    Command(3, 'showContent', ShowContentRequest),
], errors=[
    (GPSCONTENTCONTROLLER_ERR_CONTENT_NOT_FOUND, 'GPSCONTENTCONTROLLER_ERR_CONTENT_NOT_FOUND'),
])


@COMPONENT.handler(1)
async def file_petition(server, connection, request):
    persona_id, _ = persona_of(connection)
    kind, content_id = tuple(request.mContentObjectId[:2]), request.mContentObjectId[2]
    record = server.store.content(content_id) if kind == CONTENT_OBJECT_TYPE else None
    if record is None:
        raise ServiceError(GPSCONTENTCONTROLLER_ERR_CONTENT_NOT_FOUND)
    petition_id = server.store.add_petition(persona_id, content_id, list(request.mTargetUsers), request.mSubject,
                                            request.mDescription)
    return FilePetitionResponse(mPetitionId='PET-%d' % petition_id)
