#pragma once
// The authored roadblock layouts of the roadblocks bundle, read into plain records. A layout names
// its centre segment and two lists of further segments with their spacing along the road; a
// segment holds an optional centre piece and two lists of side pieces with their lateral steps;
// a piece holds a model key and a yaw. The records come from game data, so every read is checked
// against the record's resource: an instance, field, array or piece reference that is misaligned
// or does not lie in the resource refuses the record, as does a value that is not finite. Lists
// longer than the manager keeps are cut. Main thread only.
#include <cstdint>

#include "resource/loader/resource_handle.h"

namespace RoadblockData
{
// Field name hashes.
constexpr uint32_t kLayoutCentreField = 0x0B27D7F6;
constexpr uint32_t kLayoutNegativeField = 0xC0308014;
constexpr uint32_t kLayoutPositiveField = 0x2AC6CC0C;
constexpr uint32_t kLayoutSpacingField = 0xC6D2E41C;
constexpr uint32_t kSegmentCentreField = 0xE74D0880;
constexpr uint32_t kSegmentFirstSideField = 0x5B0D9447;
constexpr uint32_t kSegmentSecondSideField = 0xAA63128E;
constexpr uint32_t kSegmentStepField = 0x46BF11BF;
constexpr uint32_t kSegmentFirstStepField = 0x80431907;
constexpr uint32_t kPieceModelField = 0x23406EC7;
constexpr uint32_t kPieceYawField = 0xEFD741EE;

// A roadblock holds at most 16 pieces, so a side list gives at most 16; more are dropped.
constexpr uint32_t kMostSidePieces = 16;
// Segment numbers kept per layout list; more are dropped.
constexpr uint32_t kMostListSegments = 16;

struct Piece
{
    uint32_t modelKey = 0;
    float yaw = 0.0f;
};

struct Segment
{
    uint8_t hasCentre = 0;
    Piece centre{};
    // The first list (laid towards the negative lateral side) and the second.
    Piece firstSide[kMostSidePieces] = {};
    uint32_t firstSideCount = 0;
    Piece secondSide[kMostSidePieces] = {};
    uint32_t secondSideCount = 0;
    float step = 0.0f;
    float firstStep = 0.0f;
};

struct Layout
{
    uint32_t centreSegment = 0;
    uint32_t negative[kMostListSegments] = {};
    uint32_t negativeCount = 0;
    uint32_t positive[kMostListSegments] = {};
    uint32_t positiveCount = 0;
    float spacing = 0.0f;
};

// The layout record at the handle; false (out left cleared) when refused. The centre segment and
// the spacing must be present; a missing list is empty.
bool ReadLayout(const DovResource::THandle& record, Layout& out);
// The segment record at the handle; false (out left cleared) when refused. Both steps must be
// present; a missing centre piece or list is none. Piece references lead to piece records in the
// same resource, each needing its model key and yaw.
bool ReadSegment(const DovResource::THandle& record, Segment& out);
} // namespace RoadblockData
