#pragma once
// The show, hide and state animations of layouts and their elements: named sets of up to twelve
// tracks in three lists of four, built from the track and state records of layout definitions.
#include <cstdint>

#include "core/text/fixed_string.h"
#include "resource/loader/resource_handle.h"
#include "ui/runtime/animation/text_effect.h"

namespace UILayouts
{
class LayoutInstance;

// One timed track: the effect kind it plays, start and duration in microseconds, its target
// text and the two curve codes.
using AnimationTrack = DovUIAnimation::TextEffectRecord;
using AnimationTrackList = DovUIAnimation::TextEffectRecordList;

// The record codes' program values.
constexpr uint32_t kTrackKindCodes = 19;
constexpr uint32_t kTrackKindTable[kTrackKindCodes] = {0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 5, 18};
constexpr uint32_t kCurveCodeTable[4] = {0, 1, 2, 3};
constexpr int32_t kSetKindTable[3] = {0, 1, 2};

struct AnimationSet
{
    FixedStringN<128> name;
    AnimationTrackList lists[3];
    int32_t kind = -1;
    uint8_t hasTrigger = 0;
    uint32_t trigger = 0;
    int32_t index = 0;
    uint8_t ownSet = 0;

    // Empties the three track lists.
    void Clear();
    // The element's own set from its base record, named with the instance's prefix and index;
    // raises the instance's two latest end times. With `within` (the resource the base record
    // lies in) given, a base record not whole in it gives the empty set, and its texts, track
    // lists and tracks are read only where they lie in their resources.
    static void FromBaseElement(LayoutInstance& instance, const uint8_t* base, AnimationSet& out,
                                const DovResource::THandle* within = nullptr);
    // A state set as the record gives it (its name not resolved); `within` as above.
    static void FromStateRecord(AnimationSet& out, const uint8_t* record, const DovResource::THandle* within = nullptr);
};
static_assert(sizeof(AnimationSet) == 1432, "an animation set is 1432 bytes");

// Byte offsets of a track record.
struct TrackRecord
{
    static constexpr uint32_t kBytes = 64;
    static constexpr uint32_t kTarget = 32;
    static constexpr uint32_t kStartMs = 40;
    static constexpr uint32_t kDurationMs = 44;
    static constexpr uint32_t kCurveA = 48;
    static constexpr uint32_t kCurveB = 52;
    static constexpr uint32_t kKind = 60;
};
// Byte offsets of a state animation record.
struct StateAnimationRecord
{
    static constexpr uint32_t kBytes = 92;
    static constexpr uint32_t kTrigger = 32;
    static constexpr uint32_t kName = 40;
    static constexpr uint32_t kSecondList = 48;
    static constexpr uint32_t kIndex = 60;
    static constexpr uint32_t kFirstList = 64;
    static constexpr uint32_t kThirdList = 76;
    static constexpr uint32_t kSetKind = 88;
};

// Appends the record's track to the list; false (and nothing written) when the list holds four
// already. A code outside its table gives the unset kind (or curve 0). With `within` given, the
// target text is read only where it lies in that resource.
bool TrackFromRecord(const uint8_t* record, AnimationTrackList& list, const DovResource::THandle* within = nullptr);
// Every track record of a "pointer + count" list field, as many as fit. With `within` (the
// resource the record lies in) given, only the entries that lie in the list's resource and the
// track records that lie whole in theirs.
void TracksFromList(const uint8_t* record, uint32_t listOffset, AnimationTrackList& list,
                    const DovResource::THandle* within = nullptr);
// Raises time to the latest start + duration among the list's tracks.
void LatestEnd(const AnimationTrackList& list, uint64_t& time);

} // namespace UILayouts
