/*
 * Callers fill a Movie with sprites, fonts, paths, events and imports, then hand it to Build,
 * which returns the finished bytes. Build pushes everything through one Writer: it reserves a
 * zeroed block, keeps its offset, and fills in fields as later tables and strings are appended.
 * The header has to be the first block, because its fields are written at fixed offsets from byte
 * 0. A reference that is skipped stays 0, while an empty table that is written still gets a
 * nonzero offset. Contents are not validated, so a test can also describe a malformed movie.
 */
#pragma once
// Builds stored Plisk movie images for tests and fuzz seeds: every table is laid out behind the
// header in the order given, every reference written as an offset from the file's start.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/text/crc.h"
#include "resource/plisk_file.h"

namespace plisk_test
{
// Becomes one 32-byte record plus the arrays it refers to. The record stores the number of targets
// but not of floats, so 2 transform targets must come with exactly 16 transform floats.
struct Frame
{
    uint32_t visible[3] = {0, 0, 0};
    // Stored as given; the range is not checked against the sprite's actions.
    uint8_t actionStart = 0;
    uint8_t actionCount = 0;
    std::vector<uint8_t> transformTargets;
    std::vector<float> transforms; // 8 floats each
    std::vector<uint8_t> colourTargets;
    std::vector<float> colours; // 8 floats each
};

// Build splits a child over two parallel tables, 16-bit definitions and hash-and-name pairs, so
// both must be read with the same index.
struct Child
{
    uint16_t definition;
    std::string name;
};

struct Text
{
    std::string name;
    std::string text = "txt";
    uint8_t font = 0;
    uint8_t flags = 0;
    uint8_t alignment = 0;
    float rect[4] = {0, 0, 100, 20};
};

struct Sprite
{
    uint8_t flags = 0;
    // Independent of frames.size(); the two are stored in separate fields and may differ.
    uint16_t timelineLength = 1;
    std::vector<Child> children;
    std::vector<PliskShapeRecord> shapes;
    std::vector<Text> texts;
    std::vector<PliskDrawGroup> groups;
    std::vector<uint32_t> groupMasks; // three words per (frame record, group)
    std::vector<std::pair<std::string, uint16_t>> labels;
    std::vector<Frame> frames;
    std::vector<PliskAction> actions; // empty: a null action table
    std::vector<uint16_t> remap;      // empty: no remap table
    std::string eventSource;          // empty: none
};

struct Movie
{
    float frameTime = 1.0f / 30.0f;
    std::vector<Sprite> sprites;
    // Counted in the import total but absent from the name table: 2 unnamed and 3 named imports
    // store a total of 5 and a name count of 3.
    uint32_t unnamedImports = 0;
    std::vector<std::string> importNames; // the named imports
    bool nullImportNames = false;         // keep a null table even with names (a bad file)
    std::vector<std::pair<std::string, float>> fonts;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> paths; // name, child indexes
    std::vector<PliskEventRecord> events;                             // words as offsets (0 = none)
    std::vector<PliskVertex> vertices;
    // Only the length is chosen here; Build makes up the entries itself.
    uint32_t table48Count = 0;
    uint32_t table58Count = 0;
};

// Hands out offsets instead of pointers, because an append may move the vector's storage while an
// offset stays good.
class Writer
{
public:
    std::vector<uint8_t> bytes;

    // Pads with zeros up to `align`, which must not be 0, then appends n zero bytes. With 13 bytes
    // held and align 4, three bytes of padding go in and 16 is returned. An n of 0 still pads and
    // returns the current end.
    uint32_t Reserve(size_t n, uint32_t align = 4)
    {
        while (bytes.size() % align != 0)
            bytes.push_back(0);
        const uint32_t at = uint32_t(bytes.size());
        bytes.resize(bytes.size() + n);
        return at;
    }
    // Copying with memcpy lets `at` be unaligned for T. There is no bounds check, so the bytes
    // must have been reserved first.
    template <typename T> void Put(uint32_t at, const T& v) { std::memcpy(bytes.data() + at, &v, sizeof(T)); }
    template <typename T> T Get(uint32_t at) const
    {
        T v;
        std::memcpy(&v, bytes.data() + at, sizeof(T));
        return v;
    }
    uint32_t AddText(const std::string& s)
    {
        // The extra byte is the terminator, so an empty string still takes one byte.
        const uint32_t at = Reserve(s.size() + 1, 1);
        std::memcpy(bytes.data() + at, s.c_str(), s.size() + 1);
        return at;
    }
    uint32_t AddBytes(const void* p, size_t n, uint32_t align)
    {
        const uint32_t at = Reserve(n, align);
        // An empty vector's data() may be null, which memcpy must not be given even for zero
        // bytes.
        if (n != 0)
            std::memcpy(bytes.data() + at, p, n);
        return at;
    }
};

// Covers the characters without the terminator; the name tables store this next to the text's
// offset.
inline uint32_t Hash(const std::string& s)
{
    return Crc32Raw(s.data(), int(s.size()));
}

inline std::vector<uint8_t> Build(const Movie& m)
{
    Writer w;
    // Lands at offset 0 because nothing has been written yet; the literal header offsets below
    // depend on it.
    const uint32_t header = w.Reserve(sizeof(PliskFileImage), 16);
    (void)header;
    w.Put<float>(0x08, m.frameTime);
    w.Put<uint32_t>(0x0C, uint32_t(m.sprites.size()));
    // Reserved as one run now and filled last, so that sprite s can be found by multiplying.
    const uint32_t sprites = w.Reserve(m.sprites.size() * sizeof(PliskSpriteDefinition));
    w.Put<uint32_t>(0x10, sprites);
    const uint32_t importCount = m.unnamedImports + uint32_t(m.importNames.size());
    w.Put<uint32_t>(0x14, importCount);
    // Nesting Reserve inside Put is sound: the argument grows the vector before Put asks for its
    // data pointer. The import entries stay zero.
    w.Put<uint32_t>(0x18, w.Reserve(importCount * 4));
    w.Put<uint32_t>(0x24, w.AddBytes(m.vertices.data(), m.vertices.size() * sizeof(PliskVertex), 4));
    w.Put<uint32_t>(0x28, uint32_t(m.fonts.size()));
    const uint32_t fonts = w.Reserve(m.fonts.size() * sizeof(PliskFontEntry));
    w.Put<uint32_t>(0x2C, fonts);
    for (size_t i = 0; i < m.fonts.size(); ++i)
    {
        const uint32_t name = w.AddText(m.fonts[i].first);
        // Each entry is 12 bytes: name offset at 0, the float at 8, and the word at 4 left zero.
        w.Put<uint32_t>(fonts + uint32_t(i) * 12, name);
        w.Put<float>(fonts + uint32_t(i) * 12 + 8, m.fonts[i].second);
    }
    w.Put<uint32_t>(0x30, uint32_t(m.paths.size()));
    const uint32_t pathNames = w.Reserve(m.paths.size() * 8);
    w.Put<uint32_t>(0x34, pathNames);
    // A record is 33 single bytes, a count and 32 child indexes, so it needs no alignment.
    const uint32_t paths = w.Reserve(m.paths.size() * sizeof(PliskPathRecord), 1);
    w.Put<uint32_t>(0x38, paths);
    for (size_t i = 0; i < m.paths.size(); ++i)
    {
        const uint32_t name = w.AddText(m.paths[i].first);
        w.Put<uint32_t>(pathNames + uint32_t(i) * 8, Hash(m.paths[i].first));
        w.Put<uint32_t>(pathNames + uint32_t(i) * 8 + 4, name);
        w.bytes[paths + i * 33] = uint8_t(m.paths[i].second.size());
        // Stopping at 32 keeps a longer path out of the next record. The count byte is not capped:
        // 40 children store 40 and the first 32 indexes.
        for (size_t k = 0; k < m.paths[i].second.size() && k < 32; ++k)
            w.bytes[paths + i * 33 + 1 + k] = m.paths[i].second[k];
    }
    w.Put<uint32_t>(0x3C, uint32_t(m.events.size()));
    w.Put<uint32_t>(0x40, w.AddBytes(m.events.data(), m.events.size() * 16, 4));
    w.Put<uint32_t>(0x44, m.table48Count);
    const uint32_t t48 = w.Reserve(m.table48Count * 4);
    w.Put<uint32_t>(0x48, t48);
    // The entries refer back into the header: entry 0 holds 0x24, entry 1 holds 0x28, entry 2
    // holds 0x2C.
    for (uint32_t i = 0; i < m.table48Count; ++i)
        w.Put<uint32_t>(t48 + i * 4, 0x24 + i * 4);
    w.Put<uint32_t>(0x4C, uint32_t(m.importNames.size()));
    // When this is skipped the reference at 0x50 stays 0, though the count before it has been
    // written.
    if (!m.importNames.empty() && !m.nullImportNames)
    {
        const uint32_t names = w.Reserve(m.importNames.size() * 4);
        w.Put<uint32_t>(0x50, names);
        for (size_t i = 0; i < m.importNames.size(); ++i)
        {
            const uint32_t text = w.AddText(m.importNames[i]);
            w.Put<uint32_t>(names + uint32_t(i) * 4, text);
        }
    }
    w.Put<uint32_t>(0x54, m.table58Count);
    const uint32_t t58 = w.Reserve(m.table58Count * 4);
    w.Put<uint32_t>(0x58, t58);
    // Every entry holds the same offset, that of the header's sprite count.
    for (uint32_t i = 0; i < m.table58Count; ++i)
        w.Put<uint32_t>(t58 + i * 4, 0x0C);

    for (size_t s = 0; s < m.sprites.size(); ++s)
    {
        const Sprite& d = m.sprites[s];
        const uint32_t at = sprites + uint32_t(s) * uint32_t(sizeof(PliskSpriteDefinition));
        w.bytes[at + 0] = d.flags;
        // The counts are single bytes, so a table must stay within 255 entries for its count to
        // match.
        w.bytes[at + 1] = uint8_t(d.children.size());
        w.bytes[at + 2] = uint8_t(d.shapes.size());
        w.bytes[at + 3] = uint8_t(d.texts.size());
        w.bytes[at + 4] = uint8_t(d.groups.size());
        w.bytes[at + 5] = uint8_t(d.labels.size());
        w.Put<uint16_t>(at + 0x08, d.timelineLength);
        w.Put<uint16_t>(at + 0x0A, uint16_t(d.frames.size()));
        // Left out when empty, so the reference reads as 0; the actions and event source below
        // work the same way.
        if (!d.remap.empty())
            w.Put<uint32_t>(at + 0x18, w.AddBytes(d.remap.data(), d.remap.size() * 2, 2));
        w.Put<uint32_t>(at + 0x1C, w.AddBytes(d.groups.data(), d.groups.size() * 7, 1));
        std::vector<uint32_t> masks = d.groupMasks;
        // Fits the masks to three words per frame and group: with 2 frames and 1 group, 3 given
        // words are followed by 3 with all bits set. Surplus words are dropped.
        masks.resize(d.frames.size() * d.groups.size() * 3, 0xFFFFFFFFu);
        w.Put<uint32_t>(at + 0x20, w.AddBytes(masks.data(), masks.size() * 4, 4));
        // All records are reserved before any frame's arrays are appended, which keeps them 32
        // bytes apart.
        const uint32_t frames = w.Reserve(d.frames.size() * sizeof(PliskFrameRecord));
        w.Put<uint32_t>(at + 0x24, frames);
        for (size_t f = 0; f < d.frames.size(); ++f)
        {
            const Frame& fr = d.frames[f];
            const uint32_t r = frames + uint32_t(f) * 32;
            for (int k = 0; k < 3; ++k)
                w.Put<uint32_t>(r + k * 4, fr.visible[k]);
            w.bytes[r + 0x0C] = fr.actionStart;
            w.bytes[r + 0x0D] = fr.actionCount;
            w.bytes[r + 0x0E] = uint8_t(fr.transformTargets.size());
            w.bytes[r + 0x0F] = uint8_t(fr.colourTargets.size());
            w.Put<uint32_t>(r + 0x10, w.AddBytes(fr.transformTargets.data(), fr.transformTargets.size(), 1));
            w.Put<uint32_t>(r + 0x14, w.AddBytes(fr.transforms.data(), fr.transforms.size() * 4, 4));
            w.Put<uint32_t>(r + 0x18, w.AddBytes(fr.colourTargets.data(), fr.colourTargets.size(), 1));
            w.Put<uint32_t>(r + 0x1C, w.AddBytes(fr.colours.data(), fr.colours.size() * 4, 4));
        }
        if (!d.actions.empty())
            w.Put<uint32_t>(at + 0x28, w.AddBytes(d.actions.data(), d.actions.size() * 4, 4));
        std::vector<uint16_t> defs;
        for (const Child& c : d.children)
            defs.push_back(c.definition);
        w.Put<uint32_t>(at + 0x2C, w.AddBytes(defs.data(), defs.size() * 2, 2));
        const uint32_t names = w.Reserve(d.children.size() * 8);
        w.Put<uint32_t>(at + 0x30, names);
        for (size_t i = 0; i < d.children.size(); ++i)
        {
            const uint32_t text = w.AddText(d.children[i].name);
            w.Put<uint32_t>(names + uint32_t(i) * 8, Hash(d.children[i].name));
            w.Put<uint32_t>(names + uint32_t(i) * 8 + 4, text);
        }
        w.Put<uint32_t>(at + 0x34, w.AddBytes(d.shapes.data(), d.shapes.size() * 6, 2));
        const uint32_t texts = w.Reserve(d.texts.size() * sizeof(PliskTextRecord));
        w.Put<uint32_t>(at + 0x38, texts);
        const uint32_t textNames = w.Reserve(d.texts.size() * 8);
        w.Put<uint32_t>(at + 0x3C, textNames);
        for (size_t i = 0; i < d.texts.size(); ++i)
        {
            const Text& t = d.texts[i];
            // The first word of the 28-byte record is not written and stays 0.
            const uint32_t r = texts + uint32_t(i) * 28;
            w.Put<uint32_t>(r + 4, w.AddText(t.text));
            w.bytes[r + 8] = t.font;
            w.bytes[r + 9] = t.flags;
            w.bytes[r + 10] = t.alignment;
            for (int k = 0; k < 4; ++k)
                w.Put<float>(r + 12 + k * 4, t.rect[k]);
            w.Put<uint32_t>(textNames + uint32_t(i) * 8, Hash(t.name));
            w.Put<uint32_t>(textNames + uint32_t(i) * 8 + 4, w.AddText(t.name));
        }
        const uint32_t labels = w.Reserve(d.labels.size() * 8);
        w.Put<uint32_t>(at + 0x40, labels);
        // Frame numbers go into their own 16-bit table, in the same order as the hash-and-name
        // pairs.
        std::vector<uint16_t> labelFrames;
        for (size_t i = 0; i < d.labels.size(); ++i)
        {
            w.Put<uint32_t>(labels + uint32_t(i) * 8, Hash(d.labels[i].first));
            w.Put<uint32_t>(labels + uint32_t(i) * 8 + 4, w.AddText(d.labels[i].first));
            labelFrames.push_back(d.labels[i].second);
        }
        w.Put<uint32_t>(at + 0x44, w.AddBytes(labelFrames.data(), labelFrames.size() * 2, 2));
        if (!d.eventSource.empty())
            w.Put<uint32_t>(at + 0x48, w.AddText(d.eventSource));
    }
    // Rounds the length up to a multiple of 16.
    while (w.bytes.size() % 16 != 0)
        w.bytes.push_back(0);
    return w.bytes;
}

// One sprite with one frame and nothing else.
inline Movie SingleSprite()
{
    Movie m;
    Sprite s;
    // The added frame takes its defaults: no visible bits, actions or targets.
    s.frames.resize(1);
    m.sprites.push_back(s);
    return m;
}
} // namespace plisk_test
