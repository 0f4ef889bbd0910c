/*
 * Plays an animated sprite tree out of a loaded file image. Starting a movie checks the image's
 * indexes and nesting, works out the arena bytes needed, builds one instance per use of a sprite
 * definition and applies frame 0; each update then counts time down and steps the timelines.
 * Applying a frame runs its actions first, which may jump, stop or raise events, and only then
 * copies visibility, transforms and colours into the instance. Instances live in the arena but
 * point into the image, so an update first shifts those pointers if the image has moved. Lookups
 * go by name hash.
 */
#include "ui/runtime/plisk/plisk_movie.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "core/memory/linear_arena.h"
#include "core/text/crc.h"
#include "ui/runtime/ui_constants.h"
#include "ui/runtime/ui_font_manager.h"

using KoMathVPU::Vector4;

namespace
{
// Translation 0, matrix (1, 0, 0, 1), add 0, multiply 1.
const DisplayState& PliskInstanceDefault = UiConstants::IdentityDisplayState[0];
// One handler serves every movie; while it is null, mode 0 events are dropped.
PliskEventHandler g_pliskEventHandler = nullptr;
uintptr_t g_pliskEventUser = 0;
// Go-tos made by actions, nested.
uint32_t g_pliskActionGotoDepth = 0;

constexpr uint8_t PliskAlignmentByCode[4] = {TextBox::AlignLeft, TextBox::AlignRight, TextBox::AlignCentre,
                                        TextBox::AlignLeft0};
// An array rather than a pointer, so that sizeof gives 2 and a memcpy takes the terminator along.
const char PliskOneSpace[] = " ";

uint32_t PliskHashOf(const char* name)
{
    return Crc32Raw(name, int(std::strlen(name)));
}

const PliskFileImage* PliskFileOf(const PliskSpriteInstance* instance)
{
    return instance->definition->file.Get();
}

// Has to follow each change of text, because the measured width and, in fit mode 1, the fitted
// size depend on it. Without a font the width is 0, which PliskFitBoxToText takes as nothing to
// fit.
void PliskRefit(PliskTextItem* item)
{
    const Font* font = item->box.GetFont();
    item->box.measuredWidth = font != nullptr ? MeasureTextWidth(font, item->text) : 0.0f;
    if (item->fitMode == 1)
        item->box.FitFontSize();
}

// Bytes a block of `size` takes from the arena at most: its own alignment to 16 and the arena's.
uint64_t PliskArenaCost(uint64_t size, uint32_t arenaAlignment)
{
    // Has to stay in step with PliskTake, which allocates nothing for size 0 and 15 spare bytes
    // otherwise. With an arena alignment of 16, a block of 100 bytes counts as 131.
    return size == 0 ? 0 : size + 15 + arenaAlignment;
}

// Asks for 15 bytes more and rounds the address up to 16: a raw address of 0x1008 becomes 0x1010.
// Null means either size 0 or a full arena, so the caller must look at its count to tell them
// apart.
void* PliskTake(LinearArena* arena, uint32_t size)
{
    if (size == 0)
        return nullptr;
    void* raw = arena->Allocate(size + 15);
    if (raw == nullptr)
        return nullptr;
    return reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(raw) + 15) & ~uintptr_t(15));
}

// Holds what is the same for each sprite of one movie, so the recursion passes only the instance,
// definition, name and parent.
struct PliskTreeBuilder
{
    const PliskFileImage* image;
    LinearArena* arena;
    const uint32_t* palette;
    uint32_t paletteCount;
    const DovResource::THandle* font;

    // Fills an instance and, depth first, the instances below it. It recurses without a depth test
    // of its own, so the definitions must already have passed PliskGraphCheck::Height.
    bool Build(PliskSpriteInstance* instance, const PliskSpriteDefinition* definition, const char* name,
               PliskSpriteInstance* parent)
    {
        // The zeroed visibility masks matter: the children that the first frame shows then count
        // as newly shown and are started by PliskApplyFrame. The callback also starts out null.
        std::memset(static_cast<void*>(instance), 0, sizeof(PliskSpriteInstance));
        instance->definition = definition;
        instance->name = name;
        instance->parent = parent;
        const uint32_t children = definition->childCount;
        // One display state per child, then per shape, then per text, in that order. PliskChild,
        // PliskFindText and the frame records' target numbers rely on it.
        const uint32_t states = uint32_t(children) + definition->shapeCount + definition->textCount;
        const uint32_t texts = definition->textCount;
        instance->children =
            static_cast<PliskSpriteInstance*>(PliskTake(arena, children * uint32_t(sizeof(PliskSpriteInstance))));
        instance->displayStates = static_cast<DisplayState*>(PliskTake(arena, states * uint32_t(sizeof(DisplayState))));
        instance->texts = static_cast<PliskTextItem*>(PliskTake(arena, texts * uint32_t(sizeof(PliskTextItem))));
        // A null block is a failure only when its count is not zero.
        if ((children != 0 && instance->children == nullptr) || (states != 0 && instance->displayStates == nullptr) ||
            (texts != 0 && instance->texts == nullptr))
            return false;
        // A child has two records under the same index: childSprites picks its definition,
        // children gives its name. One definition can be used by several children, each with its
        // own instance.
        for (uint32_t i = 0; i < children; ++i)
            if (!Build(instance->children + i, image->sprites.Get() + definition->childSprites.Get()[i],
                       definition->children.Get()[i].name.Get(), instance))
                return false;
        for (uint32_t i = 0; i < texts; ++i)
        {
            const PliskTextRecord& record = definition->texts.Get()[i];
            PliskTextItem* item = instance->texts + i;
            item->box.Initialize(palette, paletteCount);
            item->shown = 0;
            item->fitMode = 0;
            // Bit 0 is multi-line and bit 1 is word wrap, so flags of 3 turn on both.
            item->box.multiLine = record.flags & 1;
            item->box.wordWrap = (record.flags >> 1) & 1;
            // Codes above 3 fall back to left.
            item->box.alignment = record.alignment < 4 ? PliskAlignmentByCode[record.alignment] : uint8_t(TextBox::AlignLeft);
            item->box.field44 = 1; // top
            item->box.size = image->fonts.Get()[record.font].size;
            item->box.font = font;
            item->box.left = record.rect[0];
            item->box.top = record.rect[1];
            item->box.right = record.rect[2];
            item->box.bottom = record.rect[3];
            std::memcpy(item->text, PliskOneSpace, sizeof(PliskOneSpace));
            // The box points into its own item's buffer, so an item copied or moved elsewhere
            // would need this pointer set again.
            item->box.text = item->text;
            // Comes after the font and text are set, since it measures one with the other.
            PliskRefit(item);
        }
        // Frame records write only the slots they list, so the others keep these identity values.
        for (uint32_t i = 0; i < states; ++i)
            instance->displayStates[i] = PliskInstanceDefault;
        instance->frameTimer = image->frameTime;
        // 0xFFFF stands for no frame yet. With currentFrame at 0 instead, PliskApplyFrame would
        // take frame 0 for already applied and return at once.
        instance->requestedFrame = instance->currentFrame = instance->eventRecord = 0xFFFF;
        instance->flags = PliskSpriteInstance::Visible;
        return true;
    }
};

// Height of the definition's subtree in levels, 0 when it has a cycle or passes MaxDepth.
struct PliskGraphCheck
{
    const PliskFileImage* image;
    std::vector<uint8_t> height; // 0 unknown, 255 on the current path
    uint64_t instances = 0;
    std::vector<uint64_t> bytes; // arena bytes of the subtree, counted once per definition
    // Kept apart from bytes because 0 is a real cost: a sprite without children, shapes and texts
    // takes nothing below its own record.
    std::vector<uint8_t> counted;
    uint32_t arenaAlignment;

    // Walks depth first and remembers each finished height, so a sprite used many times is walked
    // once. Meeting a sprite marked 255 means it contains itself. The child indexes must be
    // checked beforehand, as they are used here untested.
    uint32_t Height(uint32_t index, uint32_t depth)
    {
        if (depth > PliskMovie::MaxDepth || height[index] == 255)
            return 0;
        // A remembered subtree can still reach too deep from a new place. One of height 3 met at
        // depth 4 ends at level 4 + 3 - 1 = 6, and that is what is held against MaxDepth.
        if (height[index] != 0)
            return depth + height[index] - 1 > PliskMovie::MaxDepth ? 0 : height[index];
        height[index] = 255;
        const PliskSpriteDefinition& d = image->sprites.Get()[index];
        uint32_t below = 0;
        for (uint32_t i = 0; i < d.childCount; ++i)
        {
            const uint32_t h = Height(d.childSprites.Get()[i], depth + 1);
            if (h == 0)
                return 0;
            below = h > below ? h : below;
        }
        // A sprite without children gets 1, its parent 2. The value must stay below 255, the mark
        // for the current path, so MaxDepth has to as well.
        height[index] = uint8_t(below + 1);
        return height[index];
    }

    // Arena bytes of the definition's subtree below its own record, saturating.
    uint64_t Cost(uint32_t index)
    {
        // Without this, a chain of 20 sprites that each use the next one twice would take about a
        // million calls instead of one computation per sprite. The graph must be known to have no
        // cycle, because counted is set only after the children are done.
        if (counted[index])
            return bytes[index];
        const PliskSpriteDefinition& d = image->sprites.Get()[index];
        const uint64_t states = uint64_t(d.childCount) + d.shapeCount + d.textCount;
        // Mirrors the three PliskTake calls in PliskTreeBuilder::Build; a block added there has to
        // be added here.
        uint64_t total = PliskArenaCost(uint64_t(d.childCount) * sizeof(PliskSpriteInstance), arenaAlignment) +
                         PliskArenaCost(states * sizeof(DisplayState), arenaAlignment) +
                         PliskArenaCost(uint64_t(d.textCount) * sizeof(PliskTextItem), arenaAlignment);
        // The cost multiplies with each level of reuse, so it is capped at 2^40. No term exceeds
        // the cap and the loop ends on reaching it, which keeps the sum from wrapping.
        for (uint32_t i = 0; i < d.childCount && total < (uint64_t(1) << 40); ++i)
            total += Cost(d.childSprites.Get()[i]);
        counted[index] = 1;
        bytes[index] = total < (uint64_t(1) << 40) ? total : (uint64_t(1) << 40);
        return bytes[index];
    }
};

// Tests indexes that later code uses without a check, such as child sprites, remapped frames and
// fonts. Height and Build both depend on it having passed.
bool PliskIndexesSound(const PliskFileImage* image, uint32_t size)
{
    const uintptr_t begin = reinterpret_cast<uintptr_t>(image);
    const uint32_t textures = image->importCount - image->namedImportCount;
    for (uint32_t s = 0; s < image->spriteCount; ++s)
    {
        const PliskSpriteDefinition& d = image->sprites.Get()[s];
        // Visibility is a fixed set of 32-bit masks indexed by child number / 32, so the child
        // count needs a bound.
        if (d.childCount > PliskMovie::MaxChildren)
            return false;
        for (uint32_t i = 0; i < d.childCount; ++i)
            if (d.childSprites.Get()[i] >= image->spriteCount)
                return false;
        // The remap table turns a timeline frame into a frame record index, hence a length of
        // timelineLength but values below frameCount.
        if (d.frameRemap)
            for (uint32_t f = 0; f < d.timelineLength; ++f)
                if (d.frameRemap.Get()[f] >= d.frameCount)
                    return false;
        for (uint32_t g = 0; g < d.renderCommandCount; ++g)
        {
            // Each group is a run given by its first index and count. A run that ends exactly at
            // the end passes: first 4 and count 2 fit a sprite with 6 children.
            const PliskDrawGroup& group = d.renderCommands.Get()[g];
            if (group.childCount > 32 || group.shapeCount > 32 || group.textCount > 32 ||
                uint32_t(group.firstChild) + group.childCount > d.childCount ||
                uint32_t(group.firstShape) + group.shapeCount > d.shapeCount ||
                uint32_t(group.firstText) + group.textCount > d.textCount)
                return false;
        }
        for (uint32_t i = 0; i < d.shapeCount; ++i)
        {
            // A negative texture index passes; the others must lie among the imports left after
            // the named ones.
            const PliskShapeRecord& shape = d.shapes.Get()[i];
            if (shape.texture >= 0 && uint32_t(shape.texture) >= textures)
                return false;
            // Two vertices from firstVertex on must lie inside the image, so firstVertex 6 needs a
            // table of at least 8.
            const uint64_t vertices = uint64_t(image->table24.Raw()) - begin;
            if (vertices + (uint64_t(shape.firstVertex) + 2) * sizeof(PliskVertex) > size ||
                image->table24.Raw() % 4 != 0)
                return false;
        }
        for (uint32_t i = 0; i < d.textCount; ++i)
            if (d.texts.Get()[i].font >= image->fontCount)
                return false;
    }
    // The table's extent is tested before the loop below reads its records.
    const uint64_t paths = uint64_t(image->table38.Raw()) - begin;
    if (paths + uint64_t(image->table34Count) * sizeof(PliskPathRecord) > size)
        return false;
    for (uint32_t p = 0; p < image->table34Count; ++p)
    {
        // PliskMovie::FindPath reads children[depth - 1], so a depth of 0 must not get through.
        const PliskPathRecord& path = image->table38.Get()[p];
        if (path.depth < 1 || path.depth > 32)
            return false;
    }
    return true;
}

// Leaves matrix and translation alone. A jump skips the frames between, so colours set by the
// frame it leaves would otherwise stay on slots the new frame does not list. Normal stepping in
// PliskAdvance does not reset them, and colours carry over from frame to frame.
void PliskResetColours(PliskSpriteInstance* instance)
{
    const uint32_t n = instance->DisplayStateCount();
    for (uint32_t i = 0; i < n; ++i)
    {
        instance->displayStates[i].add = PliskInstanceDefault.add;
        instance->displayStates[i].multiply = PliskInstanceDefault.multiply;
    }
}

Vector4 PliskLoadVector(const float* p)
{
    return Vector4{p[0], p[1], p[2], p[3]};
}

// The instance an action of this one targets: child `index` when below 255 (or 65535 for the
// wide form), else itself; null for a child it does not have.
PliskSpriteInstance* PliskActionTarget(PliskSpriteInstance* instance, uint32_t index, uint32_t self)
{
    if (index == self)
        return instance;
    return index < instance->definition->childCount ? instance->children + index : nullptr;
}

// The target frame's own actions may jump again, and two frames that point at each other would
// recurse without end. The depth is shared by all instances; a jump past the limit is dropped and
// the target stays where it was.
void PliskActionGoto(PliskSpriteInstance* target, uint32_t frame)
{
    if (g_pliskActionGotoDepth >= PliskMovie::MaxActionGotoDepth)
        return;
    ++g_pliskActionGotoDepth;
    PliskGotoFrame(target, frame);
    --g_pliskActionGotoDepth;
}

// Looks for the nearest event scope, starting with the instance itself, and drops the event if
// there is none. Mode 0 looks the argument up in the file's event table for the global handler;
// mode 1 passes the bare argument to the scope's own callback.
void PliskRaiseEvent(PliskSpriteInstance* instance, uint32_t mode, uint32_t argument)
{
    PliskSpriteInstance* scope = instance;
    while (scope != nullptr && (scope->definition->flags & PliskSpriteDefinition::EventScope) == 0)
        scope = scope->parent;
    if (scope == nullptr)
        return;
    if (mode == 0)
    {
        const PliskFileImage* file = PliskFileOf(scope);
        if (g_pliskEventHandler == nullptr || argument >= file->eventCount)
            return;
        const PliskEventRecord& record = file->events.Get()[argument];
        // Called from within PliskApplyFrame, before the new frame's visibility and transforms are
        // written, so a handler still sees the old ones.
        g_pliskEventHandler(g_pliskEventUser, scope->definition->eventSource.Get(), record.words[0], record.words[1],
                       record.words[2]);
    }
    else if (mode == 1 && scope->callback != nullptr)
        scope->callback(scope->callbackUser, argument);
}

// Opcode 0 stops the instance, 1 and 2 jump a target and play or stop it, 3 sets visibility, 4
// raises an event and 5 sets an event record. Other opcodes do nothing.
void PliskRunAction(PliskSpriteInstance* instance, const PliskAction& action)
{
    PliskSpriteInstance* target = nullptr;
    switch (action.opcode)
    {
    case 0:
        instance->Stop();
        break;
    case 1:
    case 2:
        target = PliskActionTarget(instance, action.arg, 255);
        if (target == nullptr)
            return;
        // Set before the jump so that the target frame's actions have the last word: playing from
        // a frame whose action is opcode 0 ends up stopped.
        if (action.opcode == 1)
            target->Play();
        else
            target->Stop();
        PliskActionGoto(target, action.value);
        break;
    case 3:
        // The operands swap roles here: value picks the target, with 65535 for the instance
        // itself, and arg is the on or off state.
        target = PliskActionTarget(instance, action.value, 65535);
        if (target != nullptr)
            target->SetVisible(action.arg != 0);
        break;
    case 4:
        PliskRaiseEvent(instance, action.arg, action.value);
        break;
    case 5:
        // With 0x10000 as the self value, an arg of 255 is an ordinary child index here, unlike in
        // opcodes 1 and 2.
        target = PliskActionTarget(instance, action.arg, 0x10000);
        if (target != nullptr)
            target->SetEventRecord(action.value);
        break;
    default:
        break;
    }
}

// The definitions share one image, so one delta fits the whole tree: if the root's moved from
// 0x5000 to 0x9000, each pointer grows by 0x4000.
void PliskRepoint(PliskSpriteInstance* instance, intptr_t delta)
{
    // Has to come first, because the child count below is read through the moved pointer.
    instance->definition =
        reinterpret_cast<const PliskSpriteDefinition*>(reinterpret_cast<intptr_t>(instance->definition) + delta);
    for (uint32_t i = 0; i < instance->definition->childCount; ++i)
        PliskRepoint(instance->children + i, delta);
}

// Takes the first child that passes both tests; a child with the right hash that match refuses
// does not end the search. The result is left untouched when nothing is found.
template <typename Match> bool PliskFindChildWhere(PliskSpriteInstance* instance, uint32_t hash, PliskClipRef* out, Match match)
{
    const PliskSpriteDefinition* d = instance->definition;
    for (uint32_t i = 0; i < d->childCount; ++i)
        if (d->children.Get()[i].hash == hash && match(i))
        {
            *out = PliskChild(instance, i);
            return true;
        }
    return false;
}
} // namespace

const PliskEventRecord* PliskSpriteInstance::GetEventRecord() const
{
    const PliskFileImage* file = definition->file.Get();
    return eventRecord < file->eventCount ? file->events.Get() + eventRecord : nullptr;
}

// Without a remap table the frame comes back unchecked; PliskApplyFrame refuses those at or past
// frameCount.
uint32_t PliskSpriteInstance::RemapFrame(uint32_t frame) const
{
    if (!definition->frameRemap)
        return frame;
    return frame < definition->timelineLength ? definition->frameRemap.Get()[frame] : PliskNoFrame;
}

// Gives a timeline frame, still to be remapped, or -1 for an unknown label.
int32_t PliskSpriteInstance::FindLabel(uint32_t hash) const
{
    for (uint32_t i = 0; i < definition->labelCount; ++i)
        if (definition->labels.Get()[i].hash == hash)
            return definition->labelFrames.Get()[i];
    return -1;
}

int32_t PliskSpriteInstance::FindLabel(const char* name) const
{
    return FindLabel(PliskHashOf(name));
}

// The allocator starts null, and Start refuses to run until one is set.
void PliskMovie::Construct(const uint32_t* palette, uint32_t paletteCount)
{
    started = 0;
    resource = DovResource::THandle{};
    root = nullptr;
    textPalette = palette;
    textPaletteCount = paletteCount;
    allocator = nullptr;
}

// Keeps the palette but clears the allocator, so it has to be set again before the next Start. The
// tree is not freed here, as its memory belongs to the arena.
void PliskMovie::Reset()
{
    started = 0;
    resource = DovResource::THandle{};
    root = nullptr;
    allocator = nullptr;
}

const PliskFileImage* PliskMovie::Image() const
{
    return reinterpret_cast<const PliskFileImage*>(resource.GetData());
}

// The order of the tests counts: the size before any field is read, and the indexes before the
// graph walk that follows them. The frame time must be above zero because PliskAdvance adds it to
// bring its timer back up.
bool PliskMovie::IsSoundImage(const PliskFileImage* image, uint32_t size)
{
    if (image == nullptr || size < sizeof(PliskFileImage) || image->spriteCount == 0 ||
        !std::isfinite(image->frameTime) || image->frameTime <= 0.0f || !PliskIndexesSound(image, size))
        return false;
    PliskGraphCheck graph{image, std::vector<uint8_t>(image->spriteCount, 0), 0, {}, {}, 0};
    return graph.Height(0, 1) != 0;
}

// Writes the movie's members only after the tree is complete, so a false return leaves them as
// they were.
bool PliskMovie::Start(const DovResource::THandle& file, uint32_t imageOffset, UIFontManager* fonts)
{
    if (allocator == nullptr)
        return false;
    DovResource::THandle handle = file;
    handle.offset = imageOffset;
    const PliskFileImage* image = reinterpret_cast<const PliskFileImage*>(handle.GetData());
    if (image == nullptr || !IsSoundImage(image, handle.GetBytes()))
        return false;
    // Sized for Cost alone: the height table is empty, so Height must not be called on this one.
    PliskGraphCheck graph{image, {}, 0, std::vector<uint64_t>(image->spriteCount, 0),
                     std::vector<uint8_t>(image->spriteCount, 0), allocator->GetAlignment()};
    // Cost leaves out the sprite's own record, so the root's is added here.
    const uint64_t need = PliskArenaCost(sizeof(PliskSpriteInstance), allocator->GetAlignment()) + graph.Cost(0);
    if (need > allocator->GetFreeSize())
        return false;
    PliskTreeBuilder builder{image, allocator, textPalette, textPaletteCount,
                    fonts != nullptr ? fonts->RequestFont(0) : nullptr};
    PliskSpriteInstance* top = static_cast<PliskSpriteInstance*>(PliskTake(allocator, sizeof(PliskSpriteInstance)));
    if (top == nullptr || !builder.Build(top, image->sprites.Get(), "_root", nullptr))
        return false;
    resource = handle;
    root = top;
    // Frame 0 runs its actions while started is still 0, so a FindPath call made from an event
    // handler at this point returns false.
    PliskGotoFrame(root, 0);
    started = 1;
    return true;
}

void PliskMovie::Update(float dt)
{
    const PliskFileImage* image = Image();
    if (started == 0 || root == nullptr || image == nullptr)
        return;
    // Comparing the root is enough to notice a move. This must precede PliskAdvance, which reads
    // through the definitions.
    if (root->definition != image->sprites.Get())
        PliskRepoint(root, reinterpret_cast<intptr_t>(image->sprites.Get()) - reinterpret_cast<intptr_t>(root->definition));
    PliskAdvance(root, dt);
}

// Looks the hash up in one table and takes the child indexes from the other under the same number.
// Children 2, 0, 5 at depth 3 mean the root's child 2, its child 0, then that one's child 5.
bool PliskMovie::FindPath(uint32_t hash, PliskClipRef* out) const
{
    const PliskFileImage* image = Image();
    if (started == 0 || image == nullptr)
        return false;
    for (uint32_t p = 0; p < image->table34Count; ++p)
    {
        if (image->table34.Get()[p].hash != hash)
            continue;
        const PliskPathRecord& path = image->table38.Get()[p];
        PliskSpriteInstance* at = root;
        // Stops one step short, because the result needs the last child's parent to reach its
        // display state. Path indexes are not checked when the movie starts, so each step checks
        // its own.
        for (uint32_t step = 0; step + 1 < path.depth; ++step)
        {
            if (path.children[step] >= at->definition->childCount)
                return false;
            at = at->children + path.children[step];
        }
        const uint32_t last = path.children[path.depth - 1];
        if (last >= at->definition->childCount)
            return false;
        *out = PliskChild(at, last);
        return true;
    }
    return false;
}

bool PliskMovie::FindPath(const char* name, PliskClipRef* out) const
{
    return FindPath(PliskHashOf(name), out);
}

// Children own the first display states, so one index serves both arrays. The index is not
// checked.
PliskClipRef PliskChild(PliskSpriteInstance* instance, uint32_t index)
{
    return PliskClipRef{instance->children + index, instance->displayStates + index};
}

bool PliskFindChild(PliskSpriteInstance* instance, uint32_t hash, PliskClipRef* out)
{
    return PliskFindChildWhere(instance, hash, out, [](uint32_t) { return true; });
}

bool PliskFindChild(PliskSpriteInstance* instance, const char* name, PliskClipRef* out)
{
    return PliskFindChild(instance, PliskHashOf(name), out);
}

// Goes by the mask that the instance's current frame set, not by the child's own visible flag.
// Child 37 is bit 5 of word 1.
bool PliskFindVisibleChild(PliskSpriteInstance* instance, uint32_t hash, PliskClipRef* out)
{
    return PliskFindChildWhere(instance, hash, out,
                          [instance](uint32_t i) { return (instance->visibility[i / 32] >> (i % 32) & 1) != 0; });
}

bool PliskFindVisibleChild(PliskSpriteInstance* instance, const char* name, PliskClipRef* out)
{
    return PliskFindVisibleChild(instance, PliskHashOf(name), out);
}

// Searches child 0's whole subtree before looking at child 1's name. A child that is an event
// scope can be found itself, but is not entered.
bool PliskFindDescendant(PliskSpriteInstance* instance, uint32_t hash, PliskClipRef* out)
{
    const PliskSpriteDefinition* d = instance->definition;
    for (uint32_t i = 0; i < d->childCount; ++i)
    {
        PliskSpriteInstance* child = instance->children + i;
        if (d->children.Get()[i].hash == hash)
        {
            *out = PliskChild(instance, i);
            return true;
        }
        if ((child->definition->flags & PliskSpriteDefinition::EventScope) == 0 &&
            PliskFindDescendant(child, hash, out))
            return true;
    }
    return false;
}

bool PliskFindDescendant(PliskSpriteInstance* instance, const char* name, PliskClipRef* out)
{
    return PliskFindDescendant(instance, PliskHashOf(name), out);
}

bool PliskFindText(PliskSpriteInstance* instance, uint32_t hash, PliskTextRef* out)
{
    const PliskSpriteDefinition* d = instance->definition;
    for (uint32_t i = 0; i < d->textCount; ++i)
        if (d->textNames.Get()[i].hash == hash)
        {
            out->item = instance->texts + i;
            // Skips the child and shape slots: with 3 children and 4 shapes, text 1 is at slot 8.
            out->state = instance->displayStates + d->childCount + d->shapeCount + i;
            return true;
        }
    return false;
}

bool PliskFindText(PliskSpriteInstance* instance, const char* name, PliskTextRef* out)
{
    return PliskFindText(instance, PliskHashOf(name), out);
}

// The root gives index 0, the same as a first child, so a null state is what tells them apart.
uint32_t PliskParentSlot(const PliskSpriteInstance* instance, DisplayState** state)
{
    const PliskSpriteInstance* parent = instance->parent;
    if (parent == nullptr)
    {
        *state = nullptr;
        return 0;
    }
    const uint32_t count = parent->definition->childCount;
    uint32_t i = 0;
    while (i < count && parent->children + i != instance)
        ++i;
    *state = i < count ? parent->displayStates + i : nullptr;
    return i;
}

// Text that does not fit is cut to TextCapacity - 1 bytes to leave room for the terminator. The
// text must not be null.
void PliskSetText(PliskTextItem* item, const char* text)
{
    const size_t length = std::strlen(text);
    const size_t kept = length < PliskTextItem::TextCapacity - 1 ? length : PliskTextItem::TextCapacity - 1;
    // memmove, since the text passed in may be part of this same buffer.
    std::memmove(item->text, text, kept);
    item->text[kept] = 0;
    item->box.text = item->text;
    PliskRefit(item);
}

void PliskClearText(PliskTextItem* item)
{
    PliskSetText(item, "");
}

// The measured width is per unit of size, so it needs no new measurement.
void PliskSetSize(PliskTextItem* item, float size)
{
    item->box.size = size;
}

float PliskGetSize(const PliskTextItem* item)
{
    return item->box.size;
}

// Components are expected in 0 to 1. Red goes in the low byte and the top byte is kept: (1, 0.5,
// 0) gives 255, 127, 0, or 0x007FFF in the lower three bytes.
void PliskSetColour(PliskTextItem* item, float r, float g, float b)
{
    const uint32_t bytes = uint32_t(uint8_t(r * 255.0f)) | uint32_t(uint8_t(g * 255.0f)) << 8 |
                           uint32_t(uint8_t(b * 255.0f)) << 16;
    item->box.colour = (item->box.colour & 0xFF000000u) | bytes;
}

void PliskSetBoxSize(PliskTextItem* item, float w, float h)
{
    item->box.right = item->box.left + w;
    item->box.bottom = item->box.top + h;
}

void PliskGetBoxSize(const PliskTextItem* item, float* w, float* h)
{
    *w = item->box.right - item->box.left;
    *h = item->box.bottom - item->box.top;
}

// Makes the box one line high: size 20 and a measured width of 4.5 give 90 by 20. With nothing
// measured, the box stays as it is.
void PliskFitBoxToText(PliskTextItem* item)
{
    if (item->box.measuredWidth > 0.0f)
    {
        item->box.right = item->box.left + item->box.size * item->box.measuredWidth;
        item->box.bottom = item->box.top + item->box.size;
    }
}

// Only switches which size is used. The fitting itself happens in PliskRefit, the next time the
// text is set.
void PliskSetFitMode(PliskTextItem* item, uint8_t mode)
{
    item->fitMode = mode;
    item->box.sizeUsed = mode == 1 ? &item->box.fittedSize : &item->box.size;
}

// Takes a timeline frame, cut to 16 bits. If its record is already current, PliskApplyFrame does
// nothing, so callers that need it applied again set currentFrame to 0xFFFF first.
void PliskGotoFrame(PliskSpriteInstance* instance, uint32_t frame)
{
    instance->requestedFrame = uint16_t(frame);
    PliskResetColours(instance);
    PliskApplyFrame(instance, instance->RemapFrame(uint16_t(frame)));
    // Comes last because PliskApplyFrame clears this flag; it tells an outer PliskApplyFrame on
    // the same instance that an action jumped away.
    instance->SetFrameChanged();
}

// Takes a frame record index, already remapped.
void PliskApplyFrame(PliskSpriteInstance* instance, uint32_t r)
{
    const PliskSpriteDefinition* d = instance->definition;
    if (instance->currentFrame == r || r >= d->frameCount)
        return;
    const PliskFrameRecord& record = d->frames.Get()[r];
    instance->ClearFrameChanged();
    for (uint32_t a = 0; a < record.actionCount; ++a)
        PliskRunAction(instance, d->actions.Get()[record.actionStart + a]);
    // The jump has already applied its own frame, and going on would overwrite it with this older
    // record. A jump of a child sets the child's flag, not this one.
    if (instance->WasFrameChanged())
        return;
    for (uint32_t i = 0; i < d->childCount; ++i)
    {
        const uint32_t bit = 1u << (i % 32);
        // Shown now but not before, so the child starts over; one visible in both frames plays on.
        // With an old mask of 0110 and a new one of 0011, child 0 restarts, child 1 continues and
        // child 2 is hidden.
        if ((record.visible[i / 32] & bit) != 0 && (instance->visibility[i / 32] & bit) == 0)
        {
            PliskSpriteInstance* child = instance->children + i;
            child->Play();
            child->currentFrame = 0xFFFF;
            // Cleared masks make the child's own children count as newly shown, so the restart
            // carries down the tree.
            child->visibility[0] = child->visibility[1] = child->visibility[2] = 0;
            PliskGotoFrame(child, 0);
        }
    }
    // Must follow the loop above, which still needs the old mask.
    std::memcpy(instance->visibility, record.visible, sizeof(instance->visibility));
    const uint32_t states = instance->DisplayStateCount();
    for (uint32_t j = 0; j < record.transformCount; ++j)
    {
        const uint32_t target = record.transformTargets.Get()[j];
        if (target >= states)
            continue;
        // Eight floats per target, matrix then translation, so the entry for j = 2 starts at float
        // 16.
        const float* update = record.transforms.Get() + j * 8;
        instance->displayStates[target].matrix = PliskLoadVector(update);
        instance->displayStates[target].translation = PliskLoadVector(update + 4);
    }
    for (uint32_t j = 0; j < record.colourCount; ++j)
    {
        const uint32_t target = record.colourTargets.Get()[j];
        if (target >= states)
            continue;
        const float* update = record.colours.Get() + j * 8;
        // Multiply comes first in the record, then add.
        instance->displayStates[target].multiply = PliskLoadVector(update);
        instance->displayStates[target].add = PliskLoadVector(update + 4);
    }
    instance->currentFrame = uint16_t(r);
}

// Counts the timer down and may step several frames at once: with frame time and timer at 0.04, a
// dt of 0.1 gives -0.06, then -0.02, then 0.02, which is two frames.
void PliskAdvance(PliskSpriteInstance* instance, float dt)
{
    const PliskSpriteDefinition* d = instance->definition;
    if (!instance->IsStopped())
    {
        const float frameTime = PliskFileOf(instance)->frameTime;
        instance->frameTimer -= dt;
        uint32_t applied = 0;
        while (instance->frameTimer <= 0.0f)
        {
            // A frame time too small to move the timer, or a timeline that loops through its
            // actions, would apply frames for ever: the time past this many frames is dropped.
            if (applied++ == PliskMovie::MaxFramesPerAdvance)
            {
                instance->frameTimer = frameTime;
                break;
            }
            // Wraps from 0xFFFF to 0, so an instance with no frame requested yet starts at the
            // first one.
            instance->requestedFrame = uint16_t(instance->requestedFrame + 1);
            instance->frameTimer += frameTime;
            if (instance->requestedFrame >= d->timelineLength)
            {
                // Past the end the instance stops and keeps its last frame. Its children are not
                // advanced in this call, but are again from the next one.
                instance->Stop();
                return;
            }
            PliskApplyFrame(instance, instance->RemapFrame(instance->requestedFrame));
            // An action may have stopped it or gone elsewhere; the timer runs on either way.
            d = instance->definition;
        }
    }
    for (uint32_t i = 0; i < d->childCount; ++i)
    {
        PliskSpriteInstance* child = instance->children + i;
        // Both the parent's mask and the child's own flag must allow it, so time stands still in
        // hidden subtrees. A stopped instance still advances its children.
        if ((instance->visibility[i / 32] >> (i % 32) & 1) != 0 && child->IsVisible())
            PliskAdvance(child, dt);
    }
    for (uint32_t i = 0; i < d->textCount; ++i)
    {
        PliskTextItem* item = instance->texts + i;
        // Happens once per text, on the first advance that reaches it with a font, and replaces
        // whatever text was set before.
        if (item->shown == 0 && item->box.font != nullptr)
        {
            item->shown = 1;
            PliskSetText(item, PliskOneSpace);
        }
    }
}

// An unknown label becomes requested frame 0xFFFF, which the next step in PliskAdvance wraps to 0,
// so play goes on from the start.
void PliskPlayFromLabel(PliskSpriteInstance* instance, uint32_t hash)
{
    const int32_t frame = instance->FindLabel(hash);
    instance->Play();
    instance->currentFrame = 0xFFFF;
    PliskGotoFrame(instance, uint32_t(frame));
}

void PliskPlayFromLabel(PliskSpriteInstance* instance, const char* name)
{
    PliskPlayFromLabel(instance, PliskHashOf(name));
}

void PliskStopAtLabel(PliskSpriteInstance* instance, uint32_t hash)
{
    const int32_t frame = instance->FindLabel(hash);
    instance->Stop();
    // Forces the frame to be applied, actions included, even if the instance is already on it.
    instance->currentFrame = 0xFFFF;
    PliskGotoFrame(instance, uint32_t(frame));
}

void PliskStopAtLabel(PliskSpriteInstance* instance, const char* name)
{
    PliskStopAtLabel(instance, PliskHashOf(name));
}

void PliskStopAtFrame(PliskSpriteInstance* instance, uint32_t frame)
{
    // Stopped before the jump, so an action on the target frame can still set the instance playing
    // again.
    instance->Stop();
    instance->currentFrame = 0xFFFF;
    PliskGotoFrame(instance, frame);
}

// Gives an instance the same fresh start that PliskApplyFrame gives a newly shown child.
void PliskRestart(PliskSpriteInstance* instance)
{
    instance->Play();
    instance->currentFrame = 0xFFFF;
    instance->visibility[0] = instance->visibility[1] = instance->visibility[2] = 0;
    PliskGotoFrame(instance, 0);
}

// Replaces the previous handler; the user value is handed back as its first argument.
void PliskSetGlobalEventHandler(PliskEventHandler function, uintptr_t user)
{
    g_pliskEventHandler = function;
    g_pliskEventUser = user;
}
