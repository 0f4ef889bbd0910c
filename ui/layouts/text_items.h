#pragma once
// The render items that show text: the text block that turns a bound text, a string id or the id
// itself into the UTF-16 text the UI runtime lays out, expanding "{path}" placeholders with bound
// values, and the plain and rich text items that hold one. Main thread only.
#include <cstdint>

#include "core/math/vector.h"
#include "resource/binding/binding_path.h"
#include "ui/layouts/render_items.h"

class FixedWideString;
class LanguageManager;
class MemoryHeap;

namespace UILayouts
{
// The text every block shows when it has nothing else.
extern const char16_t kEmptyText[1];

class TextBlock
{
public:
    // Work texts hold 2047 characters and the terminator.
    static constexpr uint32_t kWorkChars = 2048;
    // The number fallback's buffer.
    static constexpr uint32_t kNumberChars = 32;
    // Placeholders expanded in one update; the rest of the text stays as written.
    static constexpr uint32_t kMostExpansions = 32;

    // Everything cleared; the empty text current, no placeholder.
    void Init();
    // The text for this frame, read through the context with the strings of the string table.
    void Resolve(const DovBinding::BindingManager* context, LanguageManager* strings);
    // Returns the owned buffer; the empty text becomes current.
    void ReleaseBuffer();
    void SetStringId(uint32_t id) { stringId = id; }
    const char16_t* GetText() const { return text; }

    // A buffer for n characters: capacity (n + 16) rounded down to a multiple of 16, kept while
    // large enough. False, with no buffer, when the heap has none.
    bool Reserve(uint32_t characters, LanguageManager* strings);

    FixedWideString* buffer = nullptr;
    const char16_t* text = kEmptyText;
    uint8_t ownsBuffer = 0;
    LanguageManager* stringTable = nullptr;
    uint32_t stringId = 0;
    uint32_t lastId = 0;
    const char16_t* lastText = nullptr;
    uint8_t expand = 0;
    uint8_t changed = 0;
    DovBinding::BindingPath placeholderPath;
    uint32_t singlePlaceholder = 0;
    int32_t placeholderStart = -1;
    int32_t placeholderEnd = 0;
    uint32_t sourceCrc = 0;
    uint32_t sourceLength = 0;
    // The text path and its cache words.
    DovUIAnimation::CachedBoundValue textPath;

private:
    // Copies the source into the owned buffer; false when no buffer could be had.
    bool CopyToBuffer(const char16_t* source, uint32_t length, LanguageManager* strings);
    void RememberSource(const char16_t* source, uint32_t length);
    // Expands every placeholder of the current text (one left-to-right pass).
    void Expand(const DovBinding::BindingManager* context, LanguageManager* strings);
    // The one placeholder of the source, refreshed with its kept path.
    void FastPath(const char16_t* source, const DovBinding::BindingManager* context, LanguageManager* strings);
    void NumberFallback(LanguageManager* strings);
    MemoryHeap* m_bufferHeap = nullptr;
};

// "RIGHT" 2, "CENTRE" 1, anything else 0 (exact, case-sensitive).
uint32_t ParseTextAlignment(const char* text);
// (d sin a, -d cos a, d sin a, d sin a) for an angle in degrees clockwise from screen up.
KoMathVPU::Vector4 TextEffectOffset(float angleDegrees, float distance);

class TextItem : public RenderItem
{
public:
    static constexpr uint32_t kNoMarker = 0xFFFFFFFFu;

    uint32_t Init(ElementPool& pool, uint32_t view) override;
    void Release(ElementPool& pool, DovBinding::BindingTree* tree, const DovBinding::BindingManager* context) override;
    void Update(const LayoutServices& frame) override;
    uint32_t GetKind() const override { return kItemText; }
    // The override colour.
    void GetColourWord(uint32_t& out) const override { out = colours[1].value; }

    bool BindTextPath(const char* text, const DovBinding::BindingManager* context, DovBinding::BindingTree* tree);
    // The same path record takes the new text; nothing is allocated.
    void RebindTextPath(const char* text, const DovBinding::BindingManager* context, DovBinding::BindingTree* tree);
    void SetAlignment(const char* text) { alignment = ParseTextAlignment(text); }
    void SetOffset(float angleDegrees, float distance) { offset = TextEffectOffset(angleDegrees, distance); }
    const char16_t* GetText() const { return block.GetText(); }

    TextBlock block;
    // Text colour (bindable), override colour, offset effect colour, edge effect colour.
    BoundField<uint32_t> colours[4] = {{0xFFFFFFFFu, {}}, {0, {}}, {0, {}}, {0, {}}};
    float fontSize = 20.0f;
    float spacing = 0.0f;
    uint32_t alignment = 0;
    uint8_t overrideColour = 0;
    uint8_t offsetMode = 0;
    KoMathVPU::Vector4 offset{0, 0, 0, 0};
    uint8_t edgeOn = 0;
    float edgeSize = 0.0f;
    DovResource::THandle fontStyle;
    uint8_t styleFlag1 = 0;
    uint8_t styleFlag2 = 0;
    uint32_t marker = kNoMarker;
    uint32_t frameWord = 0;
};

class RichTextItem final : public RenderItem
{
public:
    struct OffsetEffect
    {
        uint8_t mode;
        KoMathVPU::Vector4 offset;
    };
    struct EdgeEffect
    {
        uint32_t on;
        float size;
    };
    enum EColour : uint32_t
    {
        kOverride = 0,
        kSecondStyleSecond = 1,
        kOffset0 = 2,
        kOffset1 = 3,
        kFirstEdge = 4,
        kSecondEdge = 5,
    };
    static constexpr uint32_t kNoEffectColour = 0x00FFFFFFu;

    uint32_t Init(ElementPool& pool, uint32_t view) override;
    void Release(ElementPool& pool, DovBinding::BindingTree* tree, const DovBinding::BindingManager* context) override;
    void Update(const LayoutServices& frame) override;
    uint32_t GetKind() const override { return kItemRichText; }
    bool IsTextLike() const override { return true; }

    bool BindTextPath(const char* text, const DovBinding::BindingManager* context, DovBinding::BindingTree* tree);
    void SetAlignment(const char* text) { alignment = ParseTextAlignment(text); }
    // Index 0 or 1; any other index changes nothing.
    void SetEffectOffset(uint32_t index, float angleDegrees, float distance);
    // The offset effects' colour while effect 0 has a mode, else the edges' while the first edge
    // is on, else white with no alpha.
    void GetEffectColour(uint32_t& out, bool second) const;
    const char16_t* GetText() const { return block.GetText(); }

    TextBlock block;
    uint8_t overrideColour = 0;
    float fontSize1 = 20.0f;
    float fontSize2 = 20.0f;
    float spacing = 0.0f;
    BoundField<uint32_t> colourA{0xFFFFFFFFu, {}};
    BoundField<uint32_t> colourB{0xFFFFFFFFu, {}};
    uint32_t colours[6] = {};
    uint32_t alignment = 0;
    OffsetEffect offsets[2] = {{0, {0, 0, 0, 0}}, {0, {0, 0, 0, 0}}};
    EdgeEffect edges[2] = {{0, 0.0f}, {0, 0.0f}};
    DovResource::THandle fontStyle1;
    DovResource::THandle fontStyle2;
    uint8_t styleFlag1 = 0;
    uint8_t styleFlag2 = 0;
    uint32_t frameWord = 0;
};
} // namespace UILayouts
