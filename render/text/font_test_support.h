#pragma once
// A small font record built in low memory for the text tests, stored as a bundle holds it
// (table fields as offsets) or resolved against its own address.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/virtual_memory.h"
#include "render/text/font.h"

namespace font_test
{
struct GlyphSpec
{
    uint16_t code;
    float advance;
    float xOffset;
    float width;
    float yOffset = 0.0f;
    float height = 1.0f;
    uint8_t flags = Glyph::Visible;
    int16_t quadScale = 1000;
};

// Offsets of the tables in the fixture record.
constexpr uint32_t GlyphTableOffset = 464;

class FixtureFont
{
public:
    static constexpr size_t Capacity = 1u << 16;

    // Glyphs in any order; the record sorts them into buckets. texture: import slot 0's value.
    explicit FixtureFont(std::vector<GlyphSpec> specs, float scaleX = 1.0f, float scaleY = 1.0f,
                         uint32_t texture = 0, bool resolve = true)
    {
        m_block = static_cast<uint8_t*>(platform::AllocateLow(Capacity));
        std::stable_sort(specs.begin(), specs.end(),
                         [](const GlyphSpec& a, const GlyphSpec& b) {
                             return (a.code & 127) != (b.code & 127) ? (a.code & 127) < (b.code & 127)
                                                                     : a.code < b.code;
                         });
        Font* f = reinterpret_cast<Font*>(m_block);
        const uint32_t n = uint32_t(specs.size());
        const uint32_t codes = GlyphTableOffset + n * 32;
        const uint32_t imports = (codes + n * 2 + 3) / 4 * 4;
        f->size = imports + 4;
        f->scaleX = scaleX;
        f->scaleY = scaleY;
        f->baseline = 0.8f;
        f->atlasSize = 32;
        std::strcpy(f->name, "fixture");
        f->glyphs.SetRaw(GlyphTableOffset);
        f->codes.SetRaw(codes);
        f->imports.SetRaw(imports);
        f->importCount = 1;
        std::memcpy(m_block + imports, &texture, 4);
        for (uint32_t i = 0; i < n; ++i)
        {
            Glyph g = {};
            g.u = 0.01f * float(i);
            g.v = 0.5f;
            g.width = specs[i].width;
            g.height = specs[i].height;
            g.xOffset = specs[i].xOffset;
            g.yOffset = specs[i].yOffset;
            g.advance = specs[i].advance;
            g.quadScale = specs[i].quadScale;
            g.flags = specs[i].flags;
            std::memcpy(m_block + GlyphTableOffset + i * 32, &g, 32);
            std::memcpy(m_block + codes + i * 2, &specs[i].code, 2);
        }
        uint32_t at = 0;
        for (uint32_t b = 0; b <= Font::BucketCount; ++b)
        {
            while (at < n && (specs[at].code & 127) < b)
                ++at;
            f->bounds[b] = uint16_t(at);
        }
        f->bounds[Font::BucketCount] = uint16_t(n);
        if (resolve)
            Resolve();
    }
    ~FixtureFont() { platform::Release(m_block, Capacity); }
    FixtureFont(const FixtureFont&) = delete;
    FixtureFont& operator=(const FixtureFont&) = delete;

    void Resolve()
    {
        const uint32_t base = uint32_t(reinterpret_cast<uintptr_t>(m_block));
        Font* f = Get();
        f->glyphs.SetRaw(f->glyphs.Raw() + base);
        f->codes.SetRaw(f->codes.Raw() + base);
        f->imports.SetRaw(f->imports.Raw() + base);
    }
    Font* Get() const { return reinterpret_cast<Font*>(m_block); }
    uint8_t* Bytes() const { return m_block; }
    uint32_t Address() const { return uint32_t(reinterpret_cast<uintptr_t>(m_block)); }

private:
    uint8_t* m_block = nullptr;
};

// The measuring font of the tests: most glyphs 1 wide with advance 1; "W" is wide, space and
// line feed are invisible; "^" has a glyph so markup at the very start can be measured.
inline std::vector<GlyphSpec> BasicGlyphs()
{
    std::vector<GlyphSpec> g;
    for (uint16_t c = 'a'; c <= 'z'; ++c)
        g.push_back({c, 1.0f, 0.0f, 1.0f});
    g.push_back({'W', 2.0f, 0.25f, 1.5f});
    g.push_back({'^', 0.5f, 0.0f, 0.5f});
    g.push_back({'-', 0.75f, 0.0f, 0.5f});
    g.push_back({' ', 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, Glyph::WordSeparator});
    g.push_back({'\n', 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0});
    g.push_back({0xC1, 1.25f, 0.0f, 1.0f}); // shares the bucket of 'A'
    g.push_back({'A', 1.5f, 0.0f, 1.25f});
    g.push_back({127, 3.0f, 0.0f, 2.0f});
    return g;
}
} // namespace font_test
