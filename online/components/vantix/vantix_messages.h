#pragma once
#include <cstdint>

#include "online/client/tdf/tdf_class.h"
#include "online/client/tdf/tdf_collections.h"
#include "online/components/component_enums.h"

// The rivalry messages of the best-score lookup: the request names up to ten events of the
// player's batch, the answer gives the best result the service holds for each (lower is better).
// None is registered: each answers TDF id 0.
namespace Fenra::PRV
{
#define FENRA_PRV_VEHICLE_TYPES(X) X(VEHICLE_TYPE_COP, 1) X(VEHICLE_TYPE_RACER, 2)
#define FENRA_PRV_REQUEST_TYPES(X)                                                                               \
    X(REQUEST_TYPE_ROAD_RULE, 0)                                                                                 \
    X(REQUEST_TYPE_RACE, 1)                                                                                      \
    X(REQUEST_TYPE_INTERCEPTOR, 2)                                                                               \
    X(REQUEST_TYPE_RACER_PURSUIT_RACE, 3)                                                                        \
    X(REQUEST_TYPE_COP_PURSUIT_RACE, 4)

// The side a result was driven on. There is no 0: a member starts at the cop side, yet a received
// message that leaves it out reads 0.
FENRA_COMPONENT_DECLARE_ENUM(VehicleType, FENRA_PRV_VEHICLE_TYPES)
// No member carries it; only its table is used.
FENRA_COMPONENT_DECLARE_ENUM(RequestType, FENRA_PRV_REQUEST_TYPES)

// One event asked for: its id, the game-data text of the side, its place in the batch (handed back
// in the row) and the side.
#define FENRA_PRV_BEST_SCORE_REQUEST_MEMBERS(M)                                                                  \
    M(0x976BB400u, uint32_t, EventId, 0u)                                                                        \
    M(0xD39C2500u, TdfString, StatName, "", 33)                                                                  \
    M(0xD69BA600u, uint32_t, RequestIndex, 0u)                                                                   \
    M(0xDA5D3900u, VehicleType, VehicleType, VehicleType(0))

class BestScoreRequest : public Tdf
{
    FENRA_TDF_CLASS_STARTING(BestScoreRequest, "Fenra::PRV::BestScoreRequest", FENRA_PRV_BEST_SCORE_REQUEST_MEMBERS,
                             mVehicleType = VEHICLE_TYPE_COP;)
};

#define FENRA_PRV_BEST_SCORES_REQUEST_MEMBERS(M)                                                                 \
    M(0x8ACA6400u, int64_t, UserId, int64_t(0))                                                                  \
    M(0xCA5C7300u, TdfStructVectorOf<BestScoreRequest>, ScoreRequests)

class BestScoresRequest : public Tdf
{
    FENRA_TDF_CLASS(BestScoresRequest, "Fenra::PRV::BestScoresRequest", FENRA_PRV_BEST_SCORES_REQUEST_MEMBERS)
};

// One event answered.
#define FENRA_PRV_BEST_SCORE_ROW_MEMBERS(M)                                                                      \
    M(0x976BB400u, uint32_t, EventId, 0u)                                                                        \
    M(0xD29B6500u, int32_t, Score, 0)                                                                            \
    M(0xD69BA600u, uint32_t, RequestIndex, 0u)

class BestScoreRow : public Tdf
{
    FENRA_TDF_CLASS(BestScoreRow, "Fenra::PRV::BestScoreRow", FENRA_PRV_BEST_SCORE_ROW_MEMBERS)
};

#define FENRA_PRV_BEST_SCORES_RESPONSE_MEMBERS(M) M(0xCE3CB300u, TdfStructVectorOf<BestScoreRow>, Scores)

class BestScoresResponse : public Tdf
{
    FENRA_TDF_CLASS(BestScoresResponse, "Fenra::PRV::BestScoresResponse", FENRA_PRV_BEST_SCORES_RESPONSE_MEMBERS)
};
} // namespace Fenra::PRV
