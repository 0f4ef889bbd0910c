/*
 * Moves text across its area on each update and keeps the items that draw it in step. The setup
 * calls fill an element's items, area and bound paths; Update then turns elapsed time into a move,
 * preferring the sizes found for drawn objects over stored ones. The ticker advances its leading
 * item and lines the others up behind it. The scrolling text asks ComputeStep for a step, clamps
 * the result to the area and sets its indicator to match. Relocate has to follow a move in memory,
 * because the scrolling text's cached values point at paths inside the same element.
 */
#include "ui/layouts/text_elements.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/time/game_clock.h"
#include "resource/binding/binding_tree.h"
#include "ui/runtime/animation/bound_value_watcher.h"

namespace UILayouts
{
namespace
{
// The fraction of the size an anchor code puts before the position (the 3 x 3 grid).
void ListAnchorFraction(uint32_t anchor, float& fx, float& fy)
{
    // A code outside the grid falls back to 0, the corner with both fractions zero.
    if (anchor > 8)
        anchor = 0;
    // The column gives x and the row gives y: code 5 is column 2, row 1, so fx = 1.0 and fy = 0.5,
    // which puts the position at the middle of the right edge.
    fx = float(anchor % 3) * 0.5f;
    fy = float(anchor / 3) * 0.5f;
}

// Points the cached value at the path's new address after the element has moved; until then it
// still holds the address from before the move.
void RepointReference(ScrollingTextElement::Reference& r)
{
    // A null path means the reference was never set, and it has to stay unset.
    if (r.bound.path == nullptr)
        return;
    r.bound.path = nullptr;
    r.bound.SetPath(&r.path);
}
} // namespace

void TextElement::Init(ElementPool& pool, uint32_t viewIndex)
{
    UIItemElement::Init(pool, viewIndex);
    sizeFromObject = 0;
}

// --- The ticker -------------------------------------------------------------------------------

uint32_t TextListElement::AnchorOf(uint32_t d)
{
    // The anchor puts an item's position on its front edge in the direction of travel: moving
    // towards minus x it is the left edge (3), towards plus y the bottom edge (7). Update relies
    // on this when it finds the back edge by taking the extent off the position. The default
    // covers kTowardsPlusX and any other value.
    switch (d)
    {
    case kTowardsMinusX:
        return 3;
    case kTowardsPlusY:
        return 7;
    case kTowardsMinusY:
        return 1;
    default:
        return 5;
    }
}

// Sets the counts to zero without releasing the items, so a list that holds bound items needs
// Release first.
void TextListElement::Init(ElementPool&, uint32_t viewIndex)
{
    view = viewIndex;
    itemCount = widthCount = heightCount = 0;
    leading = 0;
    lastClockTime = kNoClockTime;
    pathX = pathY = nullptr;
    x = y = speed = gap = areaWidth = areaHeight = 0.0f;
    direction = kTowardsPlusX;
    basePath.Truncate(0);
    nextIndex = 0;
}

void TextListElement::Release(ElementPool& pool, DovBinding::BindingTree* tree,
                              const DovBinding::BindingManager* context)
{
    for (uint32_t i = 0; i < itemCount; ++i)
        items[i].Release(pool, tree, context);
}

float TextListElement::GetAnimationProgress() const
{
    // The first item stands for the list, since AttachAnimationSet gives the same set to every
    // item. An empty list reports 1.0.
    return itemCount > 0 ? items[0].players.FirstProgress() : 1.0f;
}

bool TextListElement::AddTextListItem(uint32_t stringId, ElementPool& pool, uint32_t viewIndex)
{
    // Checked before anything is touched, so a full list stays as it was.
    if (itemCount >= kMostItems)
        return false;
    TextItem& item = items[itemCount];
    item.Init(pool, viewIndex);
    item.block.SetStringId(stringId);
    // Both sizes start unmeasured. SetLayout fills in the one across the movement, and Update the
    // one along it once the item's drawn object is found.
    widths[itemCount] = kUnmeasured;
    heights[itemCount] = kUnmeasured;
    ++itemCount;
    widthCount = heightCount = itemCount;
    return true;
}

void TextListElement::IndexedPath(char* out, uint32_t capacity, uint32_t index) const
{
    // The output is cut at capacity by snprintf. The suffix needs at most 13 bytes with its
    // terminator (ten digits, two brackets, the null), which is what the 16 spare bytes in the
    // callers' buffers are for.
    std::snprintf(out, capacity, "%s[%u]", basePath.GetText(), index + 1);
}

void TextListElement::BuildTextList(const char* base, const DovBinding::BindingManager* context,
                                    DovBinding::BindingTree* tree, ElementPool& pool, uint32_t viewIndex)
{
    basePath.Truncate(0);
    basePath.Append(base != nullptr ? base : "");
    // Restarts the count of entries handed out. Building an empty list binds entries 0 to 11 and
    // leaves nextIndex at 12, so the first item to be reused asks for base[13].
    nextIndex = 0;
    char path[DovBinding::BindingPath::kTextCapacity + 16];
    for (uint32_t i = 0; i < kMostItems; ++i)
    {
        // The list may already hold items; the loop then stops when it is full, and only the items
        // added here are bound.
        if (!AddTextListItem(0, pool, viewIndex))
            break;
        IndexedPath(path, sizeof path, nextIndex);
        items[itemCount - 1].BindTextPath(path, context, tree);
        ++nextIndex;
    }
}

void TextListElement::SetItemPlayerPaths(const char* text, const DovBinding::BindingManager* context)
{
    // Only the first player of each item is given the path; an item without a player, or whose
    // player has no binding path, is skipped. Null text is parsed as empty text.
    for (uint32_t i = 0; i < itemCount; ++i)
        if (AnimationPlayer* player = items[i].players.Get(0))
            if (player->bindingPath != nullptr)
                player->bindingPath->Parse(text != nullptr ? text : "", context);
}

void TextListElement::Relocate(ElementPool& pool)
{
    for (uint32_t i = 0; i < itemCount; ++i)
        items[i].Relocate(pool);
}

void TextListElement::SetLayout(float px, float py, const char* textX, const char* textY, uint32_t dir, float width,
                                float height, const char*, const char*, const DovBinding::BindingManager* context,
                                DovBinding::BindingTree* tree)
{
    x = px;
    y = py;
    pathX = textX;
    pathY = textY;
    direction = dir;
    areaWidth = width;
    areaHeight = height;
    // Only items already in the list are laid out, so they have to be added before this call. All
    // of them start at the same position; Update spreads them out as their sizes become known.
    for (uint32_t i = 0; i < itemCount; ++i)
    {
        // The size across the movement is the area's and is fixed here; the size along it is left
        // to be measured.
        if (MovesAlongX())
            heights[i] = areaHeight;
        else
            widths[i] = areaWidth;
        ApplyItemLayout(items[i], x, y, textX, textY, AnchorOf(direction), areaWidth, areaHeight, nullptr, nullptr,
                        context, tree);
    }
}

KoMathVPU::Vector4 TextListElement::GetScaledSize()
{
    // Size vectors in this code carry the width again in their last two components.
    return KoMathVPU::Vector4{areaWidth, areaHeight, areaWidth, areaWidth};
}

void TextListElement::SetColour(const KoMathVPU::Vector4& colour)
{
    for (uint32_t i = 0; i < itemCount; ++i)
        items[i].colour = colour;
}

void TextListElement::SetHidden(bool hidden)
{
    for (uint32_t i = 0; i < itemCount; ++i)
        items[i].SetHidden(hidden);
}

void TextListElement::SetTransformProvider(TransformProvider* provider)
{
    for (uint32_t i = 0; i < itemCount; ++i)
        items[i].provider = provider;
}

void TextListElement::AttachAnimationSet(const AnimationSet& set, const DovBinding::BindingManager* context)
{
    for (uint32_t i = 0; i < itemCount; ++i)
        items[i].players.AttachSet(set, context);
}

void TextListElement::SetMaskItemA(uint32_t index)
{
    for (uint32_t i = 0; i < itemCount; ++i)
        items[i].maskA = index;
}

void TextListElement::SetMaskItemB(uint32_t index)
{
    for (uint32_t i = 0; i < itemCount; ++i)
        items[i].maskB = index;
}

void TextListElement::SetDrawMode(uint32_t mode)
{
    for (uint32_t i = 0; i < itemCount; ++i)
        items[i].drawMode = mode;
}

void TextListElement::ApplyDrawOrder()
{
    // Keys follow the array slots, not the ring order, so they stay put when the leading item
    // changes. With a drawKey of 40, twelve items take 40 to 51.
    uint32_t key = drawKey;
    for (uint32_t i = 0; i < itemCount; ++i)
        items[i].drawOrder = key++;
}

// Moves the leading item by speed and elapsed time, then places each following item from the back
// edge of the one before it. When the leading item has left the area it is bound to the next entry
// and becomes the last in the ring.
void TextListElement::Update(const LayoutServices& frame)
{
    const uint64_t now = frame.gameClock != nullptr ? frame.gameClock->timeUs : 0;
    // The first update, and one where the clock has gone back, count as no time passed. Without
    // this the unsigned subtraction below would wrap and throw the items far away.
    if (lastClockTime == kNoClockTime || now < lastClockTime)
        lastClockTime = now;
    const float dt = float(double(now - lastClockTime) / 1000000.0);
    // Stored before the empty-list return, so items added later do not jump by the time the list
    // spent empty.
    lastClockTime = now;
    if (itemCount == 0)
        return;
    // The remainder below needs a leading index that fits the present count.
    if (leading >= itemCount)
        leading = 0;

    const bool alongX = MovesAlongX();
    const bool forwards = direction == kTowardsPlusX || direction == kTowardsPlusY;
    const uint32_t anchor = AnchorOf(direction);
    float fx = 0, fy = 0;
    ListAnchorFraction(anchor, fx, fy);
    bool leadingGone = false;
    float edge = 0.0f;
    for (uint32_t k = 0; k < itemCount; ++k)
    {
        // Walks the ring from the leading item, so k is the place in the queue and i the array
        // slot.
        const uint32_t i = (leading + k) % itemCount;
        TextItem& item = items[i];
        float& entry = alongX ? widths[i] : heights[i];
        DrawnObjectInfo drawn;
        // A drawn object's size replaces the stored one. If none is found, the last known size
        // stays in use.
        if (FindDrawnObject(&frame, item.tableIndex, drawn))
            entry = alongX ? std::fabs(drawn.cornerB.x - drawn.cornerA.x) : std::fabs(drawn.cornerB.y - drawn.cornerA.y);
        // An unmeasured item takes up no room. With a gap of 20 and p = 100, moving forwards, the
        // edge becomes 120 and the next item lands at 120 - 20 = 100, the same spot, so no empty
        // space opens up for text that has no size yet.
        const float extent = entry == kUnmeasured ? -gap : entry;

        float& p = alongX ? item.x.value : item.y.value;
        const float areaStart = alongX ? x : y;
        const float areaExtent = alongX ? areaWidth : areaHeight;
        bool passed;
        if (forwards)
        {
            // Only the leading item builds up movement; the others are derived from it each time,
            // so the spacing cannot drift. For p = 400, a width of 80 and a gap of 20, the edge is
            // 320 and the next item goes to 300.
            if (k == 0)
                p += speed * dt;
            else
                p = edge - gap;
            edge = p - extent;
            passed = edge > areaStart + areaExtent;
        }
        else
        {
            if (k == 0)
                p -= speed * dt;
            else
                p = edge + gap;
            edge = p + extent;
            passed = edge < areaStart - areaExtent;
        }
        if (passed)
        {
            // The edge has already been computed with the old size, so the items behind keep their
            // places during this update. The size is dropped because the slot is about to show
            // other text.
            entry = kUnmeasured;
            if (k == 0)
                leadingGone = true;
        }

        // The overlap test treats an unmeasured size as zero, since -1 would shift the box.
        const float w = widths[i] == kUnmeasured ? 0.0f : widths[i];
        const float h = heights[i] == kUnmeasured ? 0.0f : heights[i];
        const float left = item.x.value - fx * w;
        const float top = item.y.value - fy * h;
        const bool overlaps = left < x + areaWidth && left + w > x && top < y + areaHeight && top + h > y;
        if (overlaps)
            item.flags |= RenderItem::kFlagInListArea;
        else
            item.flags &= ~RenderItem::kFlagInListArea;

        item.anchor = anchor;
        // Uses the raw entries, so an unmeasured item is given -1 as its size. This is set before
        // the item's own Update, as are the anchor and the area flag.
        item.size = KoMathVPU::Vector4{widths[i], heights[i], widths[i], widths[i]};
        item.Update(frame);
    }

    // Done after the loop, because changing the leading index inside it would upset the ring order
    // being walked. At most one item is reused per update.
    if (leadingGone)
    {
        // A list filled through AddTextListItem alone has no base path, so its items go round with
        // the text they have.
        if (basePath.GetLength() != 0)
        {
            char path[DovBinding::BindingPath::kTextCapacity + 16];
            IndexedPath(path, sizeof path, nextIndex);
            items[leading].RebindTextPath(path, frame.bindings, frame.tree);
            ++nextIndex;
        }
        leading = (leading + 1) % itemCount;
    }
}

// --- The scrolling text -----------------------------------------------------------------------

void ScrollingTextElement::Init(ElementPool& pool, uint32_t viewIndex)
{
    view = viewIndex;
    text.Init(pool, viewIndex);
    indicator.Init(pool, viewIndex);
    sizeFromObject = 0;
    areaX = areaY = areaWidth = areaHeight = indicatorX = indicatorY = indicatorWidth = indicatorHeight = 0.0f;
    mode = kNoMode;
    axis = -1;
    speed = velocity = slantCorrection = 0.0f;
    state = 0;
    timer = 0.0f;
    // A fresh Reference forgets its watch and binding without giving them back; Release does that
    // and has to run first on an element in use.
    for (Reference* r : {&referenceA, &referenceB, &referenceC})
        *r = Reference();
    noLookup = 0;
    watchTable = nullptr;
}

void ScrollingTextElement::Release(ElementPool& pool, DovBinding::BindingTree* tree,
                                   const DovBinding::BindingManager* context)
{
    text.Release(pool, tree, context);
    indicator.Release(pool, tree, context);
    // Only A and B are ever registered with the watch table. They are released before the table
    // pointer is cleared, since the watch number has meaning only in that table.
    for (Reference* r : {&referenceA, &referenceB})
        if (r->watch != kNoWatch && watchTable != nullptr)
        {
            watchTable->Release(r->watch);
            r->watch = kNoWatch;
        }
    watchTable = nullptr;
    for (Reference* r : {&referenceA, &referenceB, &referenceC})
    {
        // Removes the binding only if this element added it. The cached value is reset as well, so
        // it no longer points at the path.
        if (r->added != 0 && tree != nullptr)
            tree->RemoveBinding(r->path);
        r->added = 0;
        r->bound = DovUIAnimation::CachedBoundValue();
    }
}

void ScrollingTextElement::Relocate(ElementPool& pool)
{
    text.Relocate(pool);
    indicator.Relocate(pool);
    // The references' paths live in the element, which has moved.
    for (Reference* r : {&referenceA, &referenceB, &referenceC})
        RepointReference(*r);
}

void ScrollingTextElement::SetLayout(float px, float py, const char* textX, const char* textY, uint32_t anchor,
                                     float width, float height, const char* pathScaleX, const char* pathScaleY,
                                     const DovBinding::BindingManager* context, DovBinding::BindingTree* tree)
{
    ApplyItemLayout(text, px, py, textX, textY, anchor, width, height, pathScaleX, pathScaleY, context, tree);
    // The given position is both the text's start and the area's origin, the upper limit that
    // Update clamps to. The scroll state and timer are left as they are.
    areaX = px;
    areaY = py;
    areaWidth = width;
    areaHeight = height;
}

void ScrollingTextElement::SetColour(const KoMathVPU::Vector4& colour)
{
    // GetItem returns only the text, so this and the next three setters pass their values to the
    // indicator as well.
    text.colour = colour;
    indicator.colour = colour;
}

void ScrollingTextElement::SetHidden(bool hidden)
{
    text.SetHidden(hidden);
    indicator.SetHidden(hidden);
}

void ScrollingTextElement::SetTransformProvider(TransformProvider* provider)
{
    text.provider = provider;
    indicator.provider = provider;
}

void ScrollingTextElement::AttachAnimationSet(const AnimationSet& set, const DovBinding::BindingManager* context)
{
    text.players.AttachSet(set, context);
    indicator.players.AttachSet(set, context);
}

void ScrollingTextElement::SetScrollIndicator(const DovResource::THandle& resource, float width, float height,
                                              float offsetX, float offsetY, uint32_t anchor)
{
    indicator.resource = resource;
    indicator.size = KoMathVPU::Vector4{width, height, width, width};
    // The unscaled size is kept apart from indicator.size, which Update overwrites with the scaled
    // one.
    indicatorWidth = width;
    indicatorHeight = height;
    indicator.anchor = anchor;
    indicatorX = offsetX;
    indicatorY = offsetY;
    // Reads the area's origin, so SetLayout has to come first; otherwise the indicator sits at the
    // old origin until the text next moves.
    indicator.x.value = areaX + offsetX;
    indicator.y.value = areaY + offsetY;
}

// Sets up both ways of reading a control: a cached value for direct reads and, unless noLookup is
// set, a watch that Held prefers. noLookup therefore has to be chosen before the references are
// set.
void ScrollingTextElement::SetWatched(Reference& r, const char* pathText, const LayoutServices* services)
{
    const DovBinding::BindingManager* context = Context(services);
    if (context != nullptr && pathText != nullptr && *pathText != 0)
    {
        r.path = DovBinding::BindingPath();
        r.path.Parse(pathText, context);
        if (DovBinding::BindingTree* tree = Tree(services))
        {
            tree->AddBinding(r.path);
            r.added = 1;
        }
        // Starts from an empty cache so that nothing read for an earlier path is kept.
        r.bound = DovUIAnimation::CachedBoundValue();
        r.bound.SetPath(&r.path);
    }
    if (noLookup == 0 && services != nullptr && services->watcher != nullptr)
    {
        // The old watch goes back to the table it came from before watchTable is replaced.
        if (r.watch != kNoWatch && watchTable != nullptr)
            watchTable->Release(r.watch);
        watchTable = services->watcher;
        r.watch = watchTable->Register(r.path, DovUIAnimation::BoundValueWatcher::kBoolSlot, 0);
    }
}

// C is read directly as a number in Update, so unlike A and B it gets no watch. Missing text or
// context leaves the reference unchanged.
void ScrollingTextElement::SetReferenceC(const char* pathText, const LayoutServices* services)
{
    const DovBinding::BindingManager* context = Context(services);
    if (context == nullptr || pathText == nullptr || *pathText == 0)
        return;
    referenceC.path = DovBinding::BindingPath();
    referenceC.path.Parse(pathText, context);
    if (DovBinding::BindingTree* tree = Tree(services))
    {
        tree->AddBinding(referenceC.path);
        referenceC.added = 1;
    }
    referenceC.bound = DovUIAnimation::CachedBoundValue();
    referenceC.bound.SetPath(&referenceC.path);
}

bool ScrollingTextElement::Held(Reference& r, const LayoutServices& frame)
{
    // With a watch, any history bit inside the watcher's window counts as held. Otherwise the
    // current value is read, and a failed read counts as not held.
    if (r.watch != kNoWatch && frame.watcher != nullptr)
        return (frame.watcher->WindowMask() & frame.watcher->History(r.watch)) != 0;
    uint8_t value = 0;
    return r.bound.Read(frame.bindings, value) && value != 0;
}

float ScrollingTextElement::Continuous(Reference& r, const LayoutServices& frame, bool& held)
{
    float value = 0.0f;
    if (!r.bound.Read(frame.bindings, value))
        value = 0.0f;
    // Only ever sets the flag, so A's result survives the call for B; the caller starts it at
    // false. The value is returned even below the threshold.
    if (value > kHeldThreshold)
        held = true;
    return value;
}

KoMathVPU::Vector4 ScrollingTextElement::MeasureText(const LayoutServices* frame) const
{
    DrawnObjectInfo drawn;
    // Falls back to the item's own size times its scale when the drawn object is wanted but not
    // found.
    if (sizeFromObject != 0 && FindDrawnObject(frame, text.tableIndex, drawn))
    {
        const float w = std::fabs(drawn.cornerB.x - drawn.cornerA.x);
        return KoMathVPU::Vector4{w, std::fabs(drawn.cornerB.y - drawn.cornerA.y), w, w};
    }
    const float w = text.size.x * text.scaleX.value;
    return KoMathVPU::Vector4{w, text.size.y * text.scaleY.value, w, w};
}

// Returns a signed distance that Update still clamps; negative values move the text back to show
// its later part. The states, timer and velocity carry over between calls, so it should run once
// per update.
float ScrollingTextElement::ComputeStep(const LayoutServices& frame, float dt, float position, float extent)
{
    const float origin = axis == 0 ? areaX : areaY;
    const float areaExtent = axis == 0 ? areaWidth : areaHeight;
    switch (mode)
    {
    case kModePingPong:
        // States 0 and 2 wait at the start and the end; 1 moves to the end and 3 moves back. The
        // timer is cleared on entering a wait.
        switch (state)
        {
        case 0:
        case 2:
            timer += dt;
            if (timer >= kPauseSeconds)
                state = state == 0 ? 1 : 3;
            return 0.0f;
        case 1:
            // With an origin of 100, an area of 200 and an extent of 260, this holds at position
            // 40, the same limit Update clamps to. Text that fits passes the test at once and
            // stays still.
            if (position + extent <= origin + areaExtent)
            {
                timer = 0.0f;
                state = 2;
                return 0.0f;
            }
            return -speed * dt;
        default:
            if (position >= origin)
            {
                timer = 0.0f;
                state = 0;
                return 0.0f;
            }
            return speed * dt;
        }
    case kModeDriven: {
        const bool useA = referenceA.path.IsValid();
        const bool useB = referenceB.path.IsValid();
        bool held = false;
        float v = velocity;
        if (noLookup == 0)
        {
            // Each update with one control held changes the velocity by a tenth of speed, so from
            // rest it takes ten updates to reach full speed. With both held the velocity stays as
            // it is.
            const bool a = useA && Held(referenceA, frame);
            const bool b = useB && Held(referenceB, frame);
            held = a || b;
            if (a && !b)
                v -= 0.1f * speed;
            else if (b && !a)
                v += 0.1f * speed;
        }
        else
        {
            const float a = useA ? Continuous(referenceA, frame, held) : 0.0f;
            const float b = useB ? Continuous(referenceB, frame, held) : 0.0f;
            // Here the values set the velocity directly: a = 0.2, b = 0.8 and a speed of 100 give
            // 60. The 0.2 still counts, because b alone passes the threshold.
            if (held)
                v = speed * (b - a);
        }
        const float limit = std::fabs(speed);
        if (held)
            velocity = v < -limit ? -limit : (v > limit ? limit : v);
        else
        {
            // After release the velocity loses a fifth of the limit per update, 50 falling to 0 in
            // five. Stopping at zero keeps it from swinging to the other direction.
            const float magnitude = std::fabs(velocity) - 0.2f * limit;
            velocity = magnitude <= 0.0f ? 0.0f : std::copysign(magnitude, velocity);
        }
        return velocity * dt;
    }
    case kModeKeepMarker: {
        DrawnObjectInfo drawn;
        if (!referenceC.path.IsValid() || !FindDrawnObject(&frame, text.tableIndex, drawn))
            return 0.0f;
        const float offset = axis == 0 ? drawn.markerOffset.x : drawn.markerOffset.y;
        const float e = axis == 0 ? drawn.markerExtent.x : drawn.markerExtent.y;
        // The marker's start measured from the area's origin. For m = 230, an extent of 20 and an
        // area of 200, the step is -50, which brings its end exactly to the edge; the next step is
        // then zero. No time enters, so the marker comes into view in one move.
        const float m = position - origin + offset;
        if (m < 0.0f)
            return -m;
        if (m + e >= areaExtent)
            return -(m + e - areaExtent);
        return 0.0f;
    }
    default:
        return 0.0f;
    }
}

float ScrollingTextElement::SlantTangent() const
{
    // Text without a font style counts as upright.
    const uint8_t* style = text.fontStyle.IsNull() ? nullptr : text.fontStyle.GetData();
    if (style == nullptr)
        return 0.0f;
    float degrees = 0.0f;
    // Copied byte by byte, since the record is raw bytes and need not be aligned for a float.
    std::memcpy(&degrees, style + kFontStyleSlant, sizeof degrees);
    return degrees != 0.0f ? std::tan(degrees * 0.017453292f) : 0.0f;
}

void ScrollingTextElement::Update(const LayoutServices& frame)
{
    // Both items update first, so the position and scale read below are the ones they end up with.
    text.Update(frame);
    indicator.Update(frame);
    if (mode == kModeKeepMarker && referenceC.path.IsValid())
    {
        // Starts from the present marker, so a failed read changes nothing.
        uint32_t marker = text.marker;
        if (referenceC.bound.Read(frame.bindings, marker))
            text.marker = marker;
    }
    // An axis other than x or y gives the text nowhere to move.
    if (axis != 0 && axis != 1)
        return;
    const float dt = float(double(LayoutTimeValue(frame)) / 1000000.0);
    const KoMathVPU::Vector4 size = MeasureText(&frame);
    float px = text.x.value;
    float py = text.y.value;
    const float position = axis == 0 ? px : py;
    const float extent = axis == 0 ? size.x : size.y;
    const float step = ComputeStep(frame, dt, position, extent);
    // Without a step the text and indicator are left untouched, including the indicator's scaled
    // size.
    if (step == 0.0f)
        return;

    const float origin = axis == 0 ? areaX : areaY;
    const float areaExtent = axis == 0 ? areaWidth : areaHeight;
    float moved = position + step;
    // The lower limit comes first and the origin last. For text shorter than the area the lower
    // limit lies beyond the origin, and this order settles it at the origin.
    const float lowest = origin + areaExtent - extent;
    if (moved < lowest)
        moved = lowest;
    if (moved > origin)
        moved = origin;
    // The move after clamping, so the slant shift matches the distance really covered.
    const float d = moved - position;
    if (axis == 0)
        px = moved;
    else
    {
        // A slanted font leans the text: a vertical move shifts it sideways too.
        const float correction = -d * SlantTangent();
        // Keeps the running total of the sideways shifts. A move of -10 with a 10 degree slant
        // adds about 1.76.
        slantCorrection += correction;
        py = moved;
        px += correction;
    }
    text.x.value = px;
    text.y.value = py;
    text.size = KoMathVPU::Vector4{areaWidth, areaHeight, areaWidth, areaWidth};

    // The share of the scroll range already covered: extent 260 in an area of 200 gives a range of
    // 60, so a text moved 30 from the origin puts the indicator halfway along the area. Text
    // exactly as long as the area has no range and gives 0 instead of a division by zero.
    const float range = std::fabs(extent - areaExtent);
    const float fraction = range > 0.0f ? std::fabs(moved - origin) / range : 0.0f;
    if (axis == 0)
    {
        indicator.x.value = areaX + indicatorX + areaWidth * fraction;
        indicator.y.value = areaY + indicatorY;
    }
    else
    {
        indicator.x.value = areaX + indicatorX;
        indicator.y.value = areaY + indicatorY + areaHeight * fraction;
    }
    // From the size the indicator was given, so a scale is applied once, not once per move.
    const float w = indicatorWidth * indicator.scaleX.value;
    indicator.size = KoMathVPU::Vector4{w, indicatorHeight * indicator.scaleY.value, w, w};
}

// The four factories share one signature and differ only in the element type they hand to
// CreateElement.
UIElement* CreateTextElement(ElementPool& pool, uint32_t& outId, uint32_t view)
{
    return CreateElement<TextElement>(pool, outId, view);
}
UIElement* CreateRichTextElement(ElementPool& pool, uint32_t& outId, uint32_t view)
{
    return CreateElement<RichTextElement>(pool, outId, view);
}
UIElement* CreateTextListElement(ElementPool& pool, uint32_t& outId, uint32_t view)
{
    return CreateElement<TextListElement>(pool, outId, view);
}
UIElement* CreateScrollingTextElement(ElementPool& pool, uint32_t& outId, uint32_t view)
{
    return CreateElement<ScrollingTextElement>(pool, outId, view);
}
} // namespace UILayouts
