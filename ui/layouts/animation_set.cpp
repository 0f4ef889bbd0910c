#include "ui/layouts/animation_set.h"

#include <cmath>

#include "core/text/crc.h"
#include "ui/layouts/element_records.h"
#include "ui/layouts/layout_instance.h"
#include "ui/managers/ui_record_reader.h"

namespace UILayouts
{
namespace
{
// Milliseconds truncated to whole ones, then microseconds; a NaN gives 0 and the range is held.
int64_t WholeMillisecondsToMicroseconds(float ms)
{
    if (!(ms == ms))
        return 0;
    const double whole = std::trunc(double(ms));
    if (whole >= 9.2233720368547758e15)
        return INT64_MAX;
    if (whole <= -9.2233720368547758e15)
        return INT64_MIN;
    return int64_t(whole) * 1000;
}

// A base record holds 256 bytes.
constexpr uint32_t kBaseRecordBytes = 256;

const char* TextOf(const uint8_t* record, uint32_t offset, const DovResource::THandle* within)
{
    return within != nullptr ? UIRecord::TextInOrEmpty(*within, record, offset) : UIRecord::TextOrEmpty(record, offset);
}

void ClearSet(AnimationSet& set)
{
    set.name.Truncate(0);
    set.Clear();
    set.hasTrigger = 0;
    set.trigger = 0;
    set.index = 0;
}
} // namespace

void AnimationSet::Clear()
{
    for (AnimationTrackList& list : lists)
        list.count = 0;
}

bool TrackFromRecord(const uint8_t* record, AnimationTrackList& list, const DovResource::THandle* within)
{
    if (list.count >= AnimationTrackList::kCapacity)
        return false;
    AnimationTrack& track = list.records[list.count];
    const uint32_t kindCode = UIRecord::U32(record, TrackRecord::kKind);
    track.kind = kindCode < kTrackKindCodes ? kTrackKindTable[kindCode] : DovUIAnimation::kEffectKindCount;
    track.startUs = WholeMillisecondsToMicroseconds(UIRecord::F32(record, TrackRecord::kStartMs));
    track.durationUs = WholeMillisecondsToMicroseconds(UIRecord::F32(record, TrackRecord::kDurationMs));
    track.parameters.Truncate(0);
    track.parameters.Append(TextOf(record, TrackRecord::kTarget, within));
    const uint32_t a = UIRecord::U32(record, TrackRecord::kCurveA);
    const uint32_t b = UIRecord::U32(record, TrackRecord::kCurveB);
    track.easing = a < 4 ? kCurveCodeTable[a] : 0;
    track.noise = b < 4 ? kCurveCodeTable[b] : 0;
    ++list.count;
    return true;
}

void TracksFromList(const uint8_t* record, uint32_t listOffset, AnimationTrackList& list,
                    const DovResource::THandle* within)
{
    if (within == nullptr)
    {
        const UIRecord::List tracks = UIRecord::ListAt(record, listOffset);
        for (uint32_t i = 0; i < tracks.count; ++i)
            if (!TrackFromRecord(UIRecord::PointerAt(tracks, i), list))
                return;
        return;
    }
    DovResource::THandle arrayIn;
    const UIRecord::List tracks = UIRecord::ListIn(*within, record, listOffset, 4, &arrayIn);
    for (uint32_t i = 0; i < tracks.count; ++i)
    {
        DovResource::THandle trackIn;
        const uint8_t* track = UIRecord::EntryIn(arrayIn, tracks, i, TrackRecord::kBytes, &trackIn);
        if (track != nullptr && !TrackFromRecord(track, list, &trackIn))
            return;
    }
}

void LatestEnd(const AnimationTrackList& list, uint64_t& time)
{
    const uint32_t count = list.count < AnimationTrackList::kCapacity ? list.count : AnimationTrackList::kCapacity;
    for (uint32_t i = 0; i < count; ++i)
    {
        int64_t end;
        if (__builtin_add_overflow(list.records[i].startUs, list.records[i].durationUs, &end))
            end = INT64_MAX;
        if (end > 0 && uint64_t(end) > time)
            time = uint64_t(end);
    }
}

void AnimationSet::FromBaseElement(LayoutInstance& instance, const uint8_t* base, AnimationSet& out,
                                   const DovResource::THandle* within)
{
    ClearSet(out);
    out.kind = 0;
    out.ownSet = 1;
    if (within != nullptr && UIRecord::RecordIn(*within, base, kBaseRecordBytes) == nullptr)
        return;
    const char* name = TextOf(base, BaseRecord::kSetName, within);
    if (*name != 0)
    {
        FixedStringN<256> resolved;
        instance.ResolveName(name, resolved);
        out.name.Append(resolved.GetText());
    }
    TracksFromList(base, BaseRecord::kFirstList, out.lists[0], within);
    TracksFromList(base, BaseRecord::kThirdList, out.lists[2], within);
    TracksFromList(base, BaseRecord::kSecondList, out.lists[1], within);
    LatestEnd(out.lists[0], instance.latestEnds[0]);
    LatestEnd(out.lists[2], instance.latestEnds[1]);
    const char* trigger = TextOf(base, BaseRecord::kTrigger, within);
    if (*trigger != 0)
    {
        out.hasTrigger = 1;
        out.trigger = StringCrc32(trigger);
        out.index = UIRecord::I32(base, BaseRecord::kSetIndex);
        if (instance.nameIndex != -1)
            out.index += instance.nameIndex;
    }
}

void AnimationSet::FromStateRecord(AnimationSet& out, const uint8_t* record, const DovResource::THandle* within)
{
    ClearSet(out);
    out.kind = -1;
    out.ownSet = 0;
    if (within != nullptr && UIRecord::RecordIn(*within, record, StateAnimationRecord::kBytes) == nullptr)
        return;
    out.name.Append(TextOf(record, StateAnimationRecord::kName, within));
    const uint32_t kindCode = UIRecord::U32(record, StateAnimationRecord::kSetKind);
    out.kind = kindCode < 3 ? kSetKindTable[kindCode] : -1;
    const char* trigger = TextOf(record, StateAnimationRecord::kTrigger, within);
    out.hasTrigger = *trigger != 0 ? 1 : 0;
    out.trigger = *trigger != 0 ? StringCrc32(trigger) : 0;
    out.index = UIRecord::I32(record, StateAnimationRecord::kIndex);
    TracksFromList(record, StateAnimationRecord::kFirstList, out.lists[0], within);
    TracksFromList(record, StateAnimationRecord::kThirdList, out.lists[2], within);
    TracksFromList(record, StateAnimationRecord::kSecondList, out.lists[1], within);
}
} // namespace UILayouts
