#pragma once
// Fixed values of the UI managers and the UI's shared declarations: the new-track announcement,
// the layout space, the listener record that goes with every feedback message that attaches none
// of its own, and the exit id that closes the visible page context.
#include <cstddef>
#include <cstdint>

#include "core/math/vector.h"
#include "core/text/well_known_ids.h"

namespace DovUI
{
// Pushed by the music track manager when a new track's record names no announcement of its own.
inline constexpr uint32_t kTrackAnnouncementMessageId = 232460;
// The announcement above is made only while this feedback group is loaded and ready; friend
// requests and the other notifications are guarded by it too.
inline constexpr uint32_t kNotificationFeedbackGroupId = 299332;

// The UI layout space is 1280 units wide and 720 high; the element renderer scales an element's
// normalised alignment point by this, lane by lane.
struct LayoutSpaceScale
{
    float x, y, z, w;
};
inline constexpr LayoutSpaceScale kLayoutSpaceScale = {1280.0f, 720.0f, 0.0f, 1280.0f};

// An alignment point (0 to 1 per lane) in layout units.
inline KoMathVPU::Vector4 ScaleToLayoutSpace(const KoMathVPU::Vector4& point)
{
    return {point.x * kLayoutSpaceScale.x, point.y * kLayoutSpaceScale.y, point.z * kLayoutSpaceScale.z,
            point.w * kLayoutSpaceScale.w};
}

// The listener record of a feedback message; the queue copies all 70 bytes into the queued
// message. What the fields mean is the queue's business.
#pragma pack(push, 1)
struct UIMessageContext
{
    uint32_t first[4];
    uint32_t second[4];
    int32_t signedValue;
    uint32_t slots[8];
    uint8_t flag;
    uint8_t spare;
};
#pragma pack(pop)
static_assert(sizeof(UIMessageContext) == 70);
static_assert(offsetof(UIMessageContext, signedValue) == 32);
static_assert(offsetof(UIMessageContext, slots) == 36);
static_assert(offsetof(UIMessageContext, flag) == 68);

// What every caller without a listener of its own passes.
inline constexpr UIMessageContext kDefaultUIMessageContext = {
    {0, 0, 0, 0}, {0, 0, 0, 0}, -1, {0, 1, 2, 3, 4, 5, 6, 7}, 1, 0};

// The exit id that "StartOfflineEvent" and "StartOfflineEventWithTimeToBeat" give the visible page
// context once the event has started.
inline constexpr DovCore::UniqueId kCloseExitId = DovCore::WellKnownIds::Close;
} // namespace DovUI
