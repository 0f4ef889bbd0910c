#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/ptr32.h"

// The records of a Plisk movie file: one relocatable image whose references are byte offsets
// from the file's start on disk and 32-bit addresses once the Plisk file handler has fixed it
// up in low memory. Every struct is packed to the stored layout and is read in place.

struct PliskSpriteDefinition;
struct PliskFrameRecord;
struct PliskAction;
struct PliskTextRecord;
struct PliskNameRecord;
struct PliskPathRecord;
struct PliskEventRecord;
struct PliskFontEntry;
struct PliskVertex;
struct PliskShapeRecord;
struct PliskDrawGroup;
struct RenderPrimitive;

// The runtime primitive table the geometry import points at: its word at +0x14 lists one render
// primitive address per shape primitive index.
struct PliskPrimitiveTable
{
    uint8_t unread[0x14];
    Ptr32<Ptr32<const RenderPrimitive>> primitives;
};
static_assert(offsetof(PliskPrimitiveTable, primitives) == 0x14);

// A name and its Crc32Raw hash; the hash is the key a lookup compares.
struct PliskNameRecord
{
    uint32_t hash;
    Ptr32<const char> name;
};
static_assert(sizeof(PliskNameRecord) == 8);

// The file header.
struct PliskFileImage
{
    uint8_t headerStart[8];
    float frameTime; // seconds between two frames of every timeline
    uint32_t spriteCount;
    Ptr32<PliskSpriteDefinition> sprites; // definition 0 is the root
    uint32_t importCount;                 // N
    Ptr32<uint32_t> imports;              // N - M texture handles, then M named imports
    Ptr32<PliskPrimitiveTable> geometryImport;
    uint32_t reserved;
    Ptr32<PliskVertex> table24; // the shapes' vertices
    uint32_t fontCount;
    Ptr32<PliskFontEntry> fonts; // the text styles
    uint32_t table34Count;       // named paths
    Ptr32<PliskNameRecord> table34;
    Ptr32<PliskPathRecord> table38;
    uint32_t eventCount;
    Ptr32<PliskEventRecord> events;
    uint32_t table48Count;
    Ptr32<uint32_t> table48;
    uint32_t namedImportCount; // M
    Ptr32<Ptr32<const char>> importNames; // null when M is 0
    uint32_t table58Count;
    Ptr32<uint32_t> table58;
};
static_assert(sizeof(PliskFileImage) == 0x5C);
static_assert(offsetof(PliskFileImage, frameTime) == 0x08 && offsetof(PliskFileImage, spriteCount) == 0x0C &&
              offsetof(PliskFileImage, sprites) == 0x10 && offsetof(PliskFileImage, importCount) == 0x14 &&
              offsetof(PliskFileImage, imports) == 0x18 && offsetof(PliskFileImage, geometryImport) == 0x1C &&
              offsetof(PliskFileImage, table24) == 0x24 && offsetof(PliskFileImage, fontCount) == 0x28 &&
              offsetof(PliskFileImage, fonts) == 0x2C && offsetof(PliskFileImage, table34Count) == 0x30 &&
              offsetof(PliskFileImage, table34) == 0x34 && offsetof(PliskFileImage, table38) == 0x38 &&
              offsetof(PliskFileImage, eventCount) == 0x3C && offsetof(PliskFileImage, events) == 0x40 &&
              offsetof(PliskFileImage, table48Count) == 0x44 && offsetof(PliskFileImage, table48) == 0x48 &&
              offsetof(PliskFileImage, namedImportCount) == 0x4C && offsetof(PliskFileImage, importNames) == 0x50 &&
              offsetof(PliskFileImage, table58Count) == 0x54 && offsetof(PliskFileImage, table58) == 0x58);

// One text style.
struct PliskFontEntry
{
    Ptr32<const char> name;
    uint32_t unread;
    float size; // the text size a text field of this style takes
};
static_assert(sizeof(PliskFontEntry) == 12);

// Four nullable words; the first three go to the global event handler.
struct PliskEventRecord
{
    uint32_t words[4];
};
static_assert(sizeof(PliskEventRecord) == 16);

// A path to one instance anywhere in the tree: depth d (1 to 32), then d child indexes from the
// root.
struct PliskPathRecord
{
    uint8_t depth;
    uint8_t children[32];
};
static_assert(sizeof(PliskPathRecord) == 33);

struct PliskVertex
{
    float x, y, u, v;
};
static_assert(sizeof(PliskVertex) == 16);

struct PliskShapeRecord
{
    uint16_t primitive;
    uint16_t firstVertex; // a mask rectangle's corners are vertices v and v + 1
    int8_t texture;       // index into the texture imports; negative for the default UI texture
    uint8_t unread;
};
static_assert(sizeof(PliskShapeRecord) == 6);

// A draw group (render command): which children, shapes and texts it draws.
struct PliskDrawGroup
{
    enum : uint8_t
    {
        MaskGroup = 1, // its shapes become masks
        EndMasks = 2,  // pops the masks of the open mask group after it
    };
    uint8_t flags;
    uint8_t firstChild, childCount;
    uint8_t firstShape, shapeCount;
    uint8_t firstText, textCount;
};
static_assert(sizeof(PliskDrawGroup) == 7);

struct PliskAction
{
    uint8_t opcode;
    uint8_t arg;
    uint16_t value;
};
static_assert(sizeof(PliskAction) == 4);

struct PliskFrameRecord
{
    uint32_t visible[3]; // bit i: display item (child) i is on stage
    uint8_t actionStart;
    uint8_t actionCount;
    uint8_t transformCount;
    uint8_t colourCount;
    Ptr32<const uint8_t> transformTargets;
    Ptr32<const float> transforms; // 32 bytes each: matrix (a, b, c, d), then translation
    Ptr32<const uint8_t> colourTargets;
    Ptr32<const float> colours; // 32 bytes each: multiply, then add
};
static_assert(sizeof(PliskFrameRecord) == 32);
static_assert(offsetof(PliskFrameRecord, actionStart) == 0x0C && offsetof(PliskFrameRecord, transformTargets) == 0x10 &&
              offsetof(PliskFrameRecord, colours) == 0x1C);

struct PliskTextRecord
{
    uint32_t unread;
    Ptr32<const char> text;
    uint8_t font; // index into the text styles
    uint8_t flags;
    uint8_t alignment;
    uint8_t unread2;
    float rect[4]; // x0, y0, x1, y1
};
static_assert(sizeof(PliskTextRecord) == 28);
static_assert(offsetof(PliskTextRecord, font) == 8 && offsetof(PliskTextRecord, rect) == 12);

struct PliskSpriteDefinition
{
    enum : uint8_t
    {
        EventScope = 1, // handles events of its descendants; a descendant search does not enter it
        QueryFlag = 2,
    };
    uint8_t flags;
    uint8_t childCount;
    uint8_t shapeCount;
    uint8_t textCount;
    uint8_t renderCommandCount; // draw groups
    uint8_t labelCount;
    uint8_t unread[2];
    uint16_t timelineLength; // frames of the timeline
    uint16_t frameCount;     // frame records
    uint8_t unread2[4];
    uint16_t queryValueA;
    uint16_t queryValueB;
    Ptr32<PliskFileImage> file;
    Ptr32<const uint16_t> frameRemap; // null: frame n uses record n
    Ptr32<const PliskDrawGroup> renderCommands;
    Ptr32<const uint32_t> renderMasks; // three words per (frame record, draw group)
    Ptr32<const PliskFrameRecord> frames;
    Ptr32<const PliskAction> actions; // null when no frame has actions
    Ptr32<const uint16_t> childSprites;
    Ptr32<const PliskNameRecord> children;
    Ptr32<const PliskShapeRecord> shapes;
    Ptr32<const PliskTextRecord> texts;
    Ptr32<const PliskNameRecord> textNames;
    Ptr32<const PliskNameRecord> labels;
    Ptr32<const uint16_t> labelFrames;
    Ptr32<const char> eventSource; // the linkage name, null when none
};
static_assert(sizeof(PliskSpriteDefinition) == 76);
static_assert(offsetof(PliskSpriteDefinition, timelineLength) == 0x08 &&
              offsetof(PliskSpriteDefinition, frameCount) == 0x0A &&
              offsetof(PliskSpriteDefinition, queryValueA) == 0x10 && offsetof(PliskSpriteDefinition, file) == 0x14 &&
              offsetof(PliskSpriteDefinition, frameRemap) == 0x18 &&
              offsetof(PliskSpriteDefinition, renderMasks) == 0x20 && offsetof(PliskSpriteDefinition, frames) == 0x24 &&
              offsetof(PliskSpriteDefinition, childSprites) == 0x2C &&
              offsetof(PliskSpriteDefinition, shapes) == 0x34 && offsetof(PliskSpriteDefinition, textNames) == 0x3C &&
              offsetof(PliskSpriteDefinition, labelFrames) == 0x44 &&
              offsetof(PliskSpriteDefinition, eventSource) == 0x48);

// Instances of a timeline frame beyond this number are not addressable by a remap table's u16.
constexpr uint32_t PliskNoFrame = 0xFFFF;
