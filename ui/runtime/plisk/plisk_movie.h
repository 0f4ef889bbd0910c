#pragma once
// The Plisk movie player's runtime objects: a movie over a fixed-up movie image, the tree of
// sprite instances built from its definitions, their display states and text items, the lookups
// by name, and the timelines (go-to, advance, labels, actions and events). Drawing is in
// plisk_render.h. Single-threaded: the UI thread updates and draws.
#include <cstddef>
#include <cstdint>

#include "core/math/vector.h"
#include "render/text/font.h"
#include "resource/loader/resource_handle.h"
#include "resource/plisk_file.h"

class LinearArena;
class UIFontManager;

// Placement and colour of one display item, composed with the parent's when drawn. Points are
// row vectors: x' = x*a + y*c, y' = x*b + y*d.
struct alignas(16) DisplayState
{
    KoMathVPU::Vector4 translation; // x, y, z, w
    KoMathVPU::Vector4 matrix;      // a, b, c, d
    KoMathVPU::Vector4 add;         // colour add r, g, b, a
    KoMathVPU::Vector4 multiply;    // colour multiply r, g, b, a
};
static_assert(sizeof(DisplayState) == 64 && alignof(DisplayState) == 16);

// A text field of an instance: the text box it is drawn with and its own copy of the text.
struct PliskTextItem
{
    static constexpr uint32_t TextCapacity = 256; // bytes with the terminator; longer texts are cut

    TextBox box;
    uint8_t shown;
    uint8_t fitMode; // 1: drawn at the fitted size
    char text[TextCapacity];
};

struct PliskSpriteInstance;
using PliskCallback = void (*)(uintptr_t user, uint32_t argument);
// (user word, linkage name of the handling definition or null, words 0 to 2 of the event record).
using PliskEventHandler = void (*)(uintptr_t user, const char* linkageName, uint32_t w0, uint32_t w1, uint32_t w2);

struct PliskSpriteInstance
{
    enum : uint8_t
    {
        Stopped = 1,
        Visible = 2,
        FrameChanged = 16,
    };

    const PliskSpriteDefinition* definition;
    const char* name;
    uint32_t visibility[3];
    PliskSpriteInstance* parent;
    PliskSpriteInstance* children;  // childCount records, null when none
    DisplayState* displayStates;    // children, then shapes, then texts; null when none
    PliskTextItem* texts;           // textCount items, null when none
    float frameTimer;
    uint16_t requestedFrame;
    uint16_t currentFrame;
    PliskCallback callback;
    uintptr_t callbackUser;
    uint16_t eventRecord;
    uint8_t flags;

    bool IsStopped() const { return (flags & Stopped) != 0; }
    void Stop() { flags |= Stopped; }
    void Play() { flags &= uint8_t(~Stopped); }
    bool IsVisible() const { return (flags & Visible) != 0; }
    void SetVisible(bool visible) { flags = visible ? uint8_t(flags | Visible) : uint8_t(flags & ~Visible); }
    bool WasFrameChanged() const { return (flags & FrameChanged) != 0; }
    void SetFrameChanged() { flags |= FrameChanged; }
    void ClearFrameChanged() { flags &= uint8_t(~FrameChanged); }
    void SetEventRecord(uint16_t index) { eventRecord = index; }
    // The file's event record of the stored index; null when there is none of that index.
    const PliskEventRecord* GetEventRecord() const;
    void SetCallback(PliskCallback function, uintptr_t user)
    {
        callback = function;
        callbackUser = user;
    }
    bool IsRoot() const { return parent == nullptr; }
    uint32_t DisplayStateCount() const
    {
        return uint32_t(definition->childCount) + definition->shapeCount + definition->textCount;
    }
    uint32_t RemapFrame(uint32_t frame) const;
    // The label's timeline frame, or -1.
    int32_t FindLabel(uint32_t hash) const;
    int32_t FindLabel(const char* name) const;
};

// What the name lookups return: the instance and the parent's display state that places it.
struct PliskClipRef
{
    PliskSpriteInstance* instance = nullptr;
    DisplayState* state = nullptr;
};
// A text field and its display state.
struct PliskTextRef
{
    PliskTextItem* item = nullptr;
    DisplayState* state = nullptr;
};

struct PliskMovie
{
    // Limits of a movie the player accepts: deeper or wider trees are refused at Start.
    static constexpr uint32_t MaxDepth = 32;
    static constexpr uint32_t MaxChildren = 96;
    // Go-tos made by actions nest at most this deep; deeper ones are ignored.
    static constexpr uint32_t MaxActionGotoDepth = 8;
    // One Advance applies at most this many frames of one timeline; the rest of dt is dropped.
    static constexpr uint32_t MaxFramesPerAdvance = 1024;

    uint32_t started;
    DovResource::THandle resource;
    PliskSpriteInstance* root;
    const uint32_t* textPalette; // the two words every text item is built with
    uint32_t textPaletteCount;
    LinearArena* allocator;

    void Construct(const uint32_t* palette, uint32_t paletteCount);
    void Reset();
    // Builds the instance tree of the image at `imageOffset` in the resource's data and applies the
    // root's frame 0. False, with the movie left not started and the arena as it was, when the
    // image is not a sound movie (see IsSoundImage) or the arena cannot hold the whole tree.
    bool Start(const DovResource::THandle& file, uint32_t imageOffset, UIFontManager* fonts);
    bool IsLoaded() const { return !resource.IsNull(); }
    const PliskFileImage* Image() const;
    // Re-points the definitions when the image moved, then advances the root.
    void Update(float dt);
    // The named path's instance and its display state in the last parent; false (nothing
    // written) when no path has that name or the path does not lead to an instance.
    bool FindPath(const char* name, PliskClipRef* out) const;
    bool FindPath(uint32_t hash, PliskClipRef* out) const;

    // Every index of the image of `size` bytes inside its table, the definitions reached from the
    // root acyclic, at most MaxDepth deep and MaxChildren wide.
    static bool IsSoundImage(const PliskFileImage* image, uint32_t size);
};

// Lookups by name text (hashed once with Crc32Raw) or by hash.
bool PliskFindChild(PliskSpriteInstance* instance, uint32_t hash, PliskClipRef* out);
bool PliskFindChild(PliskSpriteInstance* instance, const char* name, PliskClipRef* out);
bool PliskFindVisibleChild(PliskSpriteInstance* instance, uint32_t hash, PliskClipRef* out);
bool PliskFindVisibleChild(PliskSpriteInstance* instance, const char* name, PliskClipRef* out);
bool PliskFindDescendant(PliskSpriteInstance* instance, uint32_t hash, PliskClipRef* out);
bool PliskFindDescendant(PliskSpriteInstance* instance, const char* name, PliskClipRef* out);
bool PliskFindText(PliskSpriteInstance* instance, uint32_t hash, PliskTextRef* out);
bool PliskFindText(PliskSpriteInstance* instance, const char* name, PliskTextRef* out);
PliskClipRef PliskChild(PliskSpriteInstance* instance, uint32_t index);
// The instance's index among its parent's children (the child count when absent) and the
// parent's display state for it; index 0 and a null state for the root.
uint32_t PliskParentSlot(const PliskSpriteInstance* instance, DisplayState** state);

// Text setters. SetText and ClearText measure and refit; SetSize does not refit.
void PliskSetText(PliskTextItem* item, const char* text);
void PliskClearText(PliskTextItem* item);
void PliskSetSize(PliskTextItem* item, float size);
float PliskGetSize(const PliskTextItem* item);
// r, g, b in 0..1 into the low three bytes; alpha kept.
void PliskSetColour(PliskTextItem* item, float r, float g, float b);
void PliskSetBoxSize(PliskTextItem* item, float w, float h);
void PliskGetBoxSize(const PliskTextItem* item, float* w, float* h);
void PliskFitBoxToText(PliskTextItem* item);
void PliskSetFitMode(PliskTextItem* item, uint8_t mode);

// Timelines.
void PliskGotoFrame(PliskSpriteInstance* instance, uint32_t frame);
void PliskApplyFrame(PliskSpriteInstance* instance, uint32_t record);
void PliskAdvance(PliskSpriteInstance* instance, float dt);
void PliskPlayFromLabel(PliskSpriteInstance* instance, uint32_t hash);
void PliskPlayFromLabel(PliskSpriteInstance* instance, const char* name);
void PliskStopAtLabel(PliskSpriteInstance* instance, uint32_t hash);
void PliskStopAtLabel(PliskSpriteInstance* instance, const char* name);
void PliskStopAtFrame(PliskSpriteInstance* instance, uint32_t frame);
void PliskRestart(PliskSpriteInstance* instance);
// The one process-wide handler of action events; both start null.
void PliskSetGlobalEventHandler(PliskEventHandler function, uintptr_t user);
