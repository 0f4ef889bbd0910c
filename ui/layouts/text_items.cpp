/*
 * Resolves what a text item shows, from a bound path first and a string id second, and fills in
 * the placeholders in braces. An item's update runs the base update, stops if its player shows
 * nothing, then resolves the text block and evaluates the bound colours. The block points either
 * at a string of the language table or at its own buffer, which comes from the language manager's
 * heap. It remembers the last id, or the source's length and checksum, so that an unchanged source
 * with one placeholder only has that value read again. Init must come before any other use, and
 * Release takes the bindings out of the tree before the base class lets go.
 */
#include "ui/layouts/text_items.h"

#include <cmath>
#include <cstring>
#include <new>

#include "core/memory/memory_heap.h"
#include "core/text/crc.h"
#include "core/text/fixed_wide_string.h"
#include "player/players/language_manager.h"
#include "resource/binding/binding_tree.h"
#include "resource/binding/ui_binding_readers.h"
#include "ui/runtime/animation/element_animator.h"

namespace UILayouts
{
// Gives text a readable target when there is nothing to show, so that users need not handle null.
const char16_t kEmptyText[1] = {0};

namespace
{
// The string header and its characters share one block; rounding the header up to 16 keeps the
// characters on a 16-byte boundary.
constexpr uint32_t kHeaderBytes = (sizeof(FixedWideString) + 15u) & ~15u;

// Counts at most the given number of units, so an unterminated text is not read beyond that; null
// counts as empty.
uint32_t Length(const char16_t* text, uint32_t most)
{
    uint32_t n = 0;
    while (text != nullptr && n < most && text[n] != 0)
        ++n;
    return n;
}

uint32_t SourceCrc(const char16_t* text, uint32_t length)
{
    return BufferCrc32(text, length * uint32_t(sizeof(char16_t)));
}

// out += text[0 .. count), cut to the work text.
void AppendRange(char16_t* out, uint32_t& used, const char16_t* text, uint32_t count)
{
    // One unit is kept back for the terminator, so out must hold kWorkChars units; whatever does
    // not fit is dropped silently.
    for (uint32_t i = 0; i < count && used + 1 < TextBlock::kWorkChars; ++i)
        out[used++] = text[i];
    out[used] = 0;
}

// The closing brace of the placeholder opened at `open`: nesting counted from there, so inner
// braces belong to the path. -1 when the text ends first.
int32_t MatchingBrace(const char16_t* text, uint32_t length, uint32_t open)
{
    // For "{a{b}c}" opened at 0 the depth runs 1, 2, 1, 0 and the result is 6, not the inner brace
    // at 4.
    int32_t depth = 0;
    for (uint32_t i = open; i < length; ++i)
    {
        if (text[i] == u'{')
            ++depth;
        else if (text[i] == u'}' && --depth == 0)
            return int32_t(i);
    }
    return -1;
}

void ReadText(DovBinding::BindingPath& path, const DovBinding::BindingManager* context, LanguageManager* strings,
              FixedWideString& out)
{
    // Cleared first, so that a read which writes nothing gives an empty text rather than the
    // previous value.
    out.Assign(u"");
    DovBinding::FormattedTextBindingReader reader(&path, context, strings);
    reader.Read(out, 0);
}

void RemoveTextBinding(DovUIAnimation::CachedBoundValue& field, DovBinding::BindingTree* tree)
{
    // The path must leave the tree before the field is reset, because afterwards the field no
    // longer names it.
    if (field.path != nullptr && tree != nullptr)
        tree->RemoveBinding(*field.path);
    field = DovUIAnimation::CachedBoundValue();
}

// Reads into a copy that starts as the present value and stores it only on success, so a failed
// read keeps the last colour.
template <class T> void EvaluateColour(BoundField<T>& field, const DovBinding::BindingManager* context)
{
    T value = field.value;
    if (field.bound.Read(context, value))
        field.value = value;
}

bool PlayerShowsText(const DovUIAnimation::ElementAnimator* player)
{
    return player != nullptr && player->state != DovUIAnimation::kAnimatorIdle &&
           player->state != DovUIAnimation::kAnimatorTrigger;
}

// Points an existing binding at another path without a new allocation. The field must already have
// a path, which RebindTextPath checks. The tree holds this very object, so it is taken out before
// the object is overwritten and added again once the new path is parsed.
void RebindPath(DovUIAnimation::CachedBoundValue& field, const char* text, const DovBinding::BindingManager* context,
                DovBinding::BindingTree* tree)
{
    DovBinding::BindingPath* path = field.path;
    if (tree != nullptr)
        tree->RemoveBinding(*path);
    *path = DovBinding::BindingPath();
    path->Parse(text != nullptr ? text : "", context);
    // The cached node and index belong to the old path; if they stayed, the field could go on
    // reading the old value.
    field.node = nullptr;
    field.cachedPath = nullptr;
    field.lastIndex = 0;
    field.hasModifiers = 0;
    field.SetPath(path);
    if (tree != nullptr)
        tree->AddBinding(*path);
}
} // namespace

void TextBlock::Init()
{
    // Forgets the buffer without freeing it, so a block in use has to go through ReleaseBuffer
    // first.
    buffer = nullptr;
    text = kEmptyText;
    ownsBuffer = 0;
    stringTable = nullptr;
    stringId = 0;
    lastId = 0;
    lastText = nullptr;
    expand = 0;
    changed = 0;
    placeholderPath = DovBinding::BindingPath();
    singlePlaceholder = 0;
    // Marks that no placeholder is remembered; FastPath refuses a negative start.
    placeholderStart = -1;
    placeholderEnd = 0;
    sourceCrc = 0;
    sourceLength = 0;
    textPath = DovUIAnimation::CachedBoundValue();
    m_bufferHeap = nullptr;
}

void TextBlock::ReleaseBuffer()
{
    if (buffer != nullptr && m_bufferHeap != nullptr)
    {
        // The string was built in place inside a raw block, so it is destroyed by hand and the
        // block goes back to the heap it came from, which need not be the heap in use now.
        buffer->~FixedWideString();
        m_bufferHeap->Free(buffer);
    }
    buffer = nullptr;
    m_bufferHeap = nullptr;
    ownsBuffer = 0;
    // Text is reset even when it pointed into the string table, so callers set it after this call,
    // not before.
    text = kEmptyText;
}

// Makes room for the given characters and a terminator, and leaves a large enough buffer alone.
// Growing does not keep the old contents. On failure the old buffer is already gone and text is
// empty.
bool TextBlock::Reserve(uint32_t characters, LanguageManager* strings)
{
    if (characters >= kWorkChars)
        characters = kWorkChars - 1;
    if (buffer != nullptr && buffer->GetCapacity() > characters)
        return true;
    // Rounds up to a multiple of 16 with at least one unit to spare: 15 gives 16, and 16 gives 32.
    const uint32_t capacity = (characters + 16u) & ~15u;
    // Noted before the release, which resets text; otherwise a block showing its own buffer would
    // not follow it to the new one.
    const bool wasCurrent = buffer != nullptr && text == buffer->GetText();
    ReleaseBuffer();
    MemoryHeap* heap = strings != nullptr ? strings->stringHeap : nullptr;
    if (heap == nullptr)
        return false;
    void* block = heap->Allocate(kHeaderBytes + capacity * uint32_t(sizeof(char16_t)), 16);
    if (block == nullptr)
        return false;
    char16_t* units = reinterpret_cast<char16_t*>(static_cast<uint8_t*>(block) + kHeaderBytes);
    units[0] = 0;
    buffer = new (block) FixedWideString(units, capacity);
    m_bufferHeap = heap;
    ownsBuffer = 1;
    if (wasCurrent)
        text = buffer->GetText();
    return true;
}

// The source must not lie in the block's own buffer, because Reserve may free that first; the
// callers pass arrays from their stack.
bool TextBlock::CopyToBuffer(const char16_t* source, uint32_t length, LanguageManager* strings)
{
    if (!Reserve(length, strings))
    {
        text = kEmptyText;
        changed = 0;
        return false;
    }
    char16_t* out = buffer->GetText();
    // Compared before the copy overwrites the old text. A newly allocated buffer is empty, so any
    // text that isn't empty counts as changed after growing.
    changed = (Length(out, buffer->GetCapacity()) != length || std::memcmp(out, source, length * 2) != 0) ? 1 : 0;
    std::memmove(out, source, length * sizeof(char16_t));
    out[length] = 0;
    text = out;
    return true;
}

// Resolve compares length and checksum to recognise an unchanged literal without keeping a copy of
// it.
void TextBlock::RememberSource(const char16_t* source, uint32_t length)
{
    sourceLength = length;
    sourceCrc = SourceCrc(source, length);
}

// Chooses the source, reuses what is still valid, then expands placeholders and falls back to
// digits. A valid or already resolved binding takes precedence over stringId; with neither, the
// text is empty.
void TextBlock::Resolve(const DovBinding::BindingManager* context, LanguageManager* strings)
{
    stringTable = strings;
    if (strings == nullptr || strings->state != LanguageManager::kLoaded)
    {
        // A remembered pointer into the table can't be relied on while the table isn't loaded.
        // Clearing lastId also makes each call look the id up again until loading is done.
        lastId = 0;
        lastText = nullptr;
        ReleaseBuffer();
    }

    if (textPath.path != nullptr && (textPath.path->IsValid() || textPath.node != nullptr))
    {
        char16_t work[kWorkChars];
        work[0] = 0;
        FixedWideString read(work, kWorkChars);
        DovBinding::FormattedTextBindingReader reader(textPath.path, context, strings);
        reader.Read(read, 0);
        // A value other than 0 means the binding delivered a string id; with 0, the work text
        // itself is the source.
        const uint32_t id = reader.GetCachedStringId();
        if (id != 0 && id == lastId)
        {
            if (expand != 0 && singlePlaceholder != 0)
            {
                FastPath(lastText, context, strings);
                return;
            }
            // Expanded texts are expanded again from their source, never from their last result.
            text = lastText != nullptr ? lastText : kEmptyText;
        }
        else if (id == 0)
        {
            const uint32_t length = Length(work, kWorkChars - 1);
            const bool same = length == sourceLength && SourceCrc(work, length) == sourceCrc;
            // The template is the same but the value in its placeholder may not be, so only that
            // value is read again.
            if (same && expand != 0 && singlePlaceholder != 0 && ownsBuffer != 0)
            {
                FastPath(work, context, strings);
                return;
            }
            if (same && expand == 0 && ownsBuffer != 0 && buffer != nullptr && text == buffer->GetText())
            {
                // Unchanged and without placeholders: nothing to do.
                changed = 0;
                return;
            }
            lastId = 0;
            lastText = nullptr;
            // A source with several placeholders gets here on every call even when unchanged,
            // because neither shortcut above covers it, and is expanded anew in full.
            singlePlaceholder = 0;
            // Assumes that there are placeholders; Expand clears the flag when it finds none, and
            // later calls then skip the search.
            expand = 1;
            RememberSource(work, length);
            CopyToBuffer(work, length, strings);
        }
        else
        {
            lastId = id;
            lastText = strings != nullptr ? strings->LookUpString(id) : nullptr;
            // Text from the table is shown in place, without a copy. The release comes before text
            // is set, since it resets text.
            ReleaseBuffer();
            changed = 0;
            singlePlaceholder = 0;
            if (lastText == nullptr)
            {
                text = kEmptyText;
                expand = 0;
            }
            else
            {
                text = lastText;
                expand = 1;
            }
        }
    }
    else if (stringId != 0)
    {
        if (stringId == lastId)
        {
            if (expand != 0 && singlePlaceholder != 0 && lastText != nullptr)
            {
                FastPath(lastText, context, strings);
                return;
            }
            text = lastText != nullptr ? lastText : kEmptyText;
        }
        else
        {
            // The id is remembered even when the lookup finds nothing, so a missing string is not
            // searched for again while the id and the loaded table stay the same.
            lastId = stringId;
            lastText = strings != nullptr ? strings->LookUpString(stringId) : nullptr;
            text = lastText != nullptr ? lastText : kEmptyText;
            singlePlaceholder = 0;
            expand = 1;
        }
    }
    else
        text = kEmptyText;

    // The fallback runs last, because an expansion can also leave an empty text.
    Expand(context, strings);
    NumberFallback(strings);
}

// Replaces placeholders from left to right with the values of their paths. With "x{p}y" and p
// reading 7, the result is "x7y", and the placeholder is remembered as start 1, end 3 for
// FastPath.
void TextBlock::Expand(const DovBinding::BindingManager* context, LanguageManager* strings)
{
    if (text == nullptr || text[0] == 0 || expand == 0)
        return;
    // The source is kept apart: the result may replace the buffer it lies in.
    char16_t source[kWorkChars];
    const uint32_t length = Length(text, kWorkChars - 1);
    std::memcpy(source, text, length * sizeof(char16_t));
    source[length] = 0;

    char16_t result[kWorkChars];
    char16_t value[kWorkChars];
    uint32_t used = 0;
    result[0] = 0;
    uint32_t expansions = 0;
    uint32_t from = 0;
    for (;;)
    {
        uint32_t open = from;
        while (open < length && source[open] != u'{')
            ++open;
        // Beyond the limit, or after a brace that is never closed, the rest of the source is
        // copied as it stands.
        if (open >= length || expansions >= kMostExpansions)
            break;
        const int32_t close = MatchingBrace(source, length, open);
        if (close < 0)
            break;
        char path[DovBinding::BindingPath::kTextCapacity];
        uint32_t n = 0;
        // Paths are narrow text: units outside ASCII become '?', and a path too long for the array
        // is cut.
        for (uint32_t i = open + 1; i < uint32_t(close) && n + 1 < sizeof path; ++i)
            path[n++] = source[i] < 128 ? char(source[i]) : '?';
        path[n] = 0;
        DovBinding::BindingPath parsed;
        parsed.Parse(path, context);
        // An invalid path ends the whole expansion, not just this placeholder; everything from its
        // brace on stays literal, later placeholders included.
        if (!parsed.IsValid())
            break;
        FixedWideString valueText(value, kWorkChars);
        value[0] = 0;
        ReadText(parsed, context, strings, valueText);
        // The value goes in as it reads: braces inside it are text, not placeholders.
        AppendRange(result, used, source + from, open - from);
        AppendRange(result, used, value, Length(value, kWorkChars - 1));
        if (++expansions == 1)
        {
            // Only the first placeholder is stored. The flag is cleared when a second one follows,
            // as FastPath can replace no more than one.
            DovBinding::BindingPath::Copy(placeholderPath, parsed);
            placeholderStart = int32_t(open);
            placeholderEnd = close;
            RememberSource(source, length);
            singlePlaceholder = 1;
        }
        else
            singlePlaceholder = 0;
        from = uint32_t(close) + 1;
    }
    if (expansions == 0)
    {
        // Text goes on pointing at its source, and no buffer is needed for it.
        expand = 0;
        return;
    }
    AppendRange(result, used, source + from, length - from);
    CopyToBuffer(result, used, strings);
    expand = 1;
}

// Rebuilds the text around the one remembered placeholder without searching for braces or parsing
// the path again. The source must be the one Expand last saw, since the positions refer to it.
void TextBlock::FastPath(const char16_t* source, const DovBinding::BindingManager* context, LanguageManager* strings)
{
    const uint32_t length = Length(source, kWorkChars - 1);
    // Refuses positions that do not fit the source, which also covers a null source, as its length
    // is 0.
    if (placeholderStart < 0 || placeholderEnd <= placeholderStart || uint32_t(placeholderEnd) >= length)
    {
        text = kEmptyText;
        return;
    }
    char16_t value[kWorkChars];
    value[0] = 0;
    FixedWideString valueText(value, kWorkChars);
    ReadText(placeholderPath, context, strings, valueText);
    char16_t result[kWorkChars];
    uint32_t used = 0;
    result[0] = 0;
    AppendRange(result, used, source, uint32_t(placeholderStart));
    AppendRange(result, used, value, Length(value, kWorkChars - 1));
    // Appends what follows the closing brace: for "x{p}y", with length 5 and end 3, that is 5 - 3
    // - 1 = 1 unit.
    AppendRange(result, used, source + placeholderEnd + 1, length - uint32_t(placeholderEnd) - 1);
    CopyToBuffer(result, used, strings);
}

// Shows the string id in decimal when nothing else came out, so 4321 without a string appears as
// "4321". It also applies when a bound text is empty and stringId is set.
void TextBlock::NumberFallback(LanguageManager* strings)
{
    if ((text != nullptr && text[0] != 0) || stringId == 0)
        return;
    if (buffer == nullptr || buffer->GetCapacity() < 16)
    {
        ReleaseBuffer();
        if (!Reserve(kNumberChars - 16, strings))
            return;
    }
    char digits[12] = {};
    uint32_t n = 0;
    uint32_t v = stringId;
    // The largest 32-bit value has ten digits, so twelve places hold it with its terminator.
    // Digits come out lowest first and are turned round below.
    char reversed[12];
    do
    {
        reversed[n++] = char('0' + v % 10);
        v /= 10;
    } while (v != 0);
    for (uint32_t i = 0; i < n; ++i)
        digits[i] = reversed[n - 1 - i];
    digits[n] = 0;
    buffer->AssignNarrow(digits);
    text = buffer->GetText();
}

// Matches whole words in capitals; null and any other word give 0.
uint32_t ParseTextAlignment(const char* text)
{
    if (text == nullptr)
        return 0;
    if (std::strcmp(text, "RIGHT") == 0)
        return 2;
    if (std::strcmp(text, "CENTRE") == 0)
        return 1;
    return 0;
}

KoMathVPU::Vector4 TextEffectOffset(float angleDegrees, float distance)
{
    const float a = angleDegrees * 3.14159265358979f / 180.0f;
    // Zero degrees points along -y and 90 degrees along +x: a distance of 2 gives about (0, -2)
    // and (2, 0). The last two components repeat x.
    const float s = distance * std::sin(a);
    return KoMathVPU::Vector4{s, -distance * std::cos(a), s, s};
}

uint32_t TextItem::Init(ElementPool& pool, uint32_t viewIndex)
{
    const uint32_t r = RenderItem::Init(pool, viewIndex);
    block.Init();
    // Only the first colour starts with all bits set; the other three start at 0.
    colours[0] = {0xFFFFFFFFu, {}};
    for (uint32_t i = 1; i < 4; ++i)
        colours[i] = {0, {}};
    fontSize = 20.0f;
    spacing = 0.0f;
    alignment = 0;
    overrideColour = 0;
    offsetMode = 0;
    offset = KoMathVPU::Vector4{0, 0, 0, 0};
    edgeOn = 0;
    edgeSize = 0.0f;
    fontStyle = DovResource::THandle();
    styleFlag1 = 0;
    styleFlag2 = 0;
    marker = kNoMarker;
    frameWord = 0;
    return r;
}

void TextItem::Release(ElementPool& pool, DovBinding::BindingTree* tree, const DovBinding::BindingManager* context)
{
    // Bindings go first, while the paths still exist for the tree to remove, and the base class is
    // released last.
    RemoveTextBinding(block.textPath, tree);
    for (BoundField<uint32_t>& c : colours)
        RemoveTextBinding(c.bound, tree);
    block.ReleaseBuffer();
    RenderItem::Release(pool, tree, context);
}

void TextItem::Update(const LayoutServices& frame)
{
    frameWord = frame.frameWord;
    RenderItem::Update(frame);
    // While the player shows nothing, the text and colours keep their last values and their
    // bindings are not read.
    if (!PlayerShowsText(firstPlayer))
        return;
    block.Resolve(frame.bindings, frame.strings);
    for (BoundField<uint32_t>& c : colours)
        EvaluateColour(c, frame.bindings);
}

bool TextItem::BindTextPath(const char* text, const DovBinding::BindingManager* context,
                            DovBinding::BindingTree* tree)
{
    return Bind(block.textPath, text, context, tree);
}

void TextItem::RebindTextPath(const char* text, const DovBinding::BindingManager* context,
                              DovBinding::BindingTree* tree)
{
    // The first call has no path object yet and binds normally; later calls reuse the object, so
    // an item can be given new paths repeatedly without allocating.
    if (block.textPath.path == nullptr)
    {
        BindTextPath(text, context, tree);
        return;
    }
    RebindPath(block.textPath, text, context, tree);
}

uint32_t RichTextItem::Init(ElementPool& pool, uint32_t viewIndex)
{
    const uint32_t r = RenderItem::Init(pool, viewIndex);
    block.Init();
    overrideColour = 0;
    fontSize1 = 20.0f;
    fontSize2 = 20.0f;
    spacing = 0.0f;
    // Only these two colours can be bound; the effect colours in the array below are plain values
    // and start at 0.
    colourA = {0xFFFFFFFFu, {}};
    colourB = {0xFFFFFFFFu, {}};
    for (uint32_t& c : colours)
        c = 0;
    alignment = 0;
    for (OffsetEffect& e : offsets)
        e = {0, {0, 0, 0, 0}};
    for (EdgeEffect& e : edges)
        e = {0, 0.0f};
    fontStyle1 = DovResource::THandle();
    fontStyle2 = DovResource::THandle();
    styleFlag1 = 0;
    styleFlag2 = 0;
    frameWord = 0;
    return r;
}

void RichTextItem::Release(ElementPool& pool, DovBinding::BindingTree* tree,
                           const DovBinding::BindingManager* context)
{
    // The text and both colours each have their own path in the tree, so a bound field added later
    // needs its own line here.
    RemoveTextBinding(block.textPath, tree);
    RemoveTextBinding(colourA.bound, tree);
    RemoveTextBinding(colourB.bound, tree);
    block.ReleaseBuffer();
    RenderItem::Release(pool, tree, context);
}

void RichTextItem::Update(const LayoutServices& frame)
{
    frameWord = frame.frameWord;
    RenderItem::Update(frame);
    if (!PlayerShowsText(firstPlayer))
        return;
    block.Resolve(frame.bindings, frame.strings);
    EvaluateColour(colourA, frame.bindings);
    EvaluateColour(colourB, frame.bindings);
}

bool RichTextItem::BindTextPath(const char* text, const DovBinding::BindingManager* context,
                                DovBinding::BindingTree* tree)
{
    return Bind(block.textPath, text, context, tree);
}

void RichTextItem::SetEffectOffset(uint32_t index, float angleDegrees, float distance)
{
    // An index of 2 or more is ignored. Setting the offset does not switch the effect on, because
    // mode stays as it was.
    if (index < 2)
        offsets[index].offset = TextEffectOffset(angleDegrees, distance);
}

void RichTextItem::GetEffectColour(uint32_t& out, bool second) const
{
    // An offset effect takes precedence over an edge. Just the first entry of each kind is tested,
    // even when the second colour is asked for, and with neither switched on the result is
    // kNoEffectColour.
    if (offsets[0].mode != 0)
        out = colours[second ? kOffset1 : kOffset0];
    else if (edges[0].on != 0)
        out = colours[second ? kSecondEdge : kFirstEdge];
    else
        out = kNoEffectColour;
}
} // namespace UILayouts
