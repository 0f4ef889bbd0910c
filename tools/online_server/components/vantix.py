"""VantixComponent (component 0x801), the game's rivalry component: "getBestScores" answers, for
each event the caller asks about, the best result the caller has on that event and side (lower
is better). Events without a result get no row."""

from components import Command, Component, ServiceError
from components.locker import persona_of
from heat2 import INT32, INT64, UINT32, EnumKind, list_of, string, struct_of, tdf_class

COMPONENT_ID = 0x801

VehicleType = EnumKind('VehicleType', [('VEHICLE_TYPE_COP', 1), ('VEHICLE_TYPE_RACER', 2)])
RequestType = EnumKind('RequestType', [
    ('REQUEST_TYPE_ROAD_RULE', 0), ('REQUEST_TYPE_RACE', 1), ('REQUEST_TYPE_INTERCEPTOR', 2),
    ('REQUEST_TYPE_RACER_PURSUIT_RACE', 3), ('REQUEST_TYPE_COP_PURSUIT_RACE', 4)])

BestScoreRequest = tdf_class('Fenra::PRV::BestScoreRequest', [
    (0x976BB400, 'mEventId', UINT32, 0),
    (0xD39C2500, 'mStatName', string(33)),
    (0xD69BA600, 'mRequestIndex', UINT32, 0),
    (0xDA5D3900, 'mVehicleType', VehicleType, 0),
])
BestScoresRequest = tdf_class('Fenra::PRV::BestScoresRequest', [
    (0x8ACA6400, 'mUserId', INT64, 0),
    (0xCA5C7300, 'mScoreRequests', list_of(struct_of(BestScoreRequest))),
])
BestScoreRow = tdf_class('Fenra::PRV::BestScoreRow', [
    (0x976BB400, 'mEventId', UINT32, 0),
    (0xD29B6500, 'mScore', INT32, 0),
    (0xD69BA600, 'mRequestIndex', UINT32, 0),
])
BestScoresResponse = tdf_class('Fenra::PRV::BestScoresResponse', [
    (0xCE3CB300, 'mScores', list_of(struct_of(BestScoreRow))),
])

VANTIX_ERR_UNKNOWN = 0x00010801
VANTIX_ERR_BAD_REQUEST = 0x00020801
# The game asks about at most ten events at a time.
MAX_EVENTS = 10

COMPONENT = Component(COMPONENT_ID, 'VantixComponent', [
    Command(11, 'getBestScores', BestScoresRequest, BestScoresResponse),
], errors=[
    (VANTIX_ERR_UNKNOWN, 'VANTIX_ERR_UNKNOWN'),
    (VANTIX_ERR_BAD_REQUEST, 'VANTIX_ERR_BAD_REQUEST'),
])


def board(event_id, vehicle_type):
    """The scores board of an event and side."""
    return 'vantix/%d/%d' % (event_id, vehicle_type)


@COMPONENT.handler(11)
async def get_best_scores(server, connection, request):
    persona_id, _ = persona_of(connection)
    # Only the caller's own results, for a batch of the game's size, on a known side.
    if request.mUserId != persona_id or len(request.mScoreRequests) > MAX_EVENTS:
        raise ServiceError(VANTIX_ERR_BAD_REQUEST)
    if any(entry.mVehicleType not in (1, 2) for entry in request.mScoreRequests):
        raise ServiceError(VANTIX_ERR_BAD_REQUEST)
    rows = []
    for entry in request.mScoreRequests:
        score = server.store.score(persona_id, board(entry.mEventId, entry.mVehicleType))
        if score is not None:
            rows.append(BestScoreRow(mEventId=entry.mEventId, mScore=score, mRequestIndex=entry.mRequestIndex))
    return BestScoresResponse(mScores=rows)
