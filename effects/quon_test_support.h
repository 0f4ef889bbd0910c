/*
 * Lays out effect and global images as byte vectors, with multi-byte fields lowest byte first. A
 * test fills the public fields and then calls BuildEffect or BuildGlobal, which write the
 * parameters through the same AppendBlock. Headers go in as zeros, and their offsets are patched
 * by Put16 once the data they point to has a position. Offsets in the image header count from the
 * start of the image, those of an emitter from that emitter, and those of a list from that list.
 * They have 16 bits, so an image must stay below 64 KiB.
 */
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Builds effect descriptions and global parameter data in memory, laid out as the effect data
// arrives in a resource, for the image and storage tests.
class QuonDataBuilder
{
public:
    // Becomes a six-byte entry in AppendList: a 16-bit parameter offset, the type, then the three
    // values as they stand.
    struct Module
    {
        uint8_t type;
        uint8_t values[3]; // first initialiser slot, slot count, flags
        // Its own parameter block; empty: the shared zeros.
        std::vector<uint8_t> parameters = {};
    };
    // Becomes a record of varying length: a 16-bit parameter offset, type, slot count, then the
    // slots, padded to an even position. The count has one byte, so 255 slots at most.
    struct Shared
    {
        uint8_t type;
        std::vector<uint8_t> slots;
        std::vector<uint8_t> parameters = {};
    };
    struct List
    {
        // Written as given: nothing compares the module counts with modules.size(), so the test
        // keeps the two in step.
        std::vector<std::pair<uint8_t, uint8_t>> groups; // {module count, span flag}
        std::vector<Module> modules;
        std::vector<Shared> shared;
        uint8_t slotCount = 0;
    };
    struct Emitter
    {
        uint8_t flags = 0;
        uint16_t ringBytes = 64;
        uint32_t unit = 8;
        uint32_t word = 1024; // particle limit (block storage)
        // Must be at least 4, since AppendEmitter stores the length itself in bytes 2 and 3 of
        // this area.
        uint16_t copiedLength = 8;
        List update;
        List render;
    };
    struct Parameter
    {
        std::string name;
        uint8_t type;
        uint32_t reference;
    };

    // Bytes of every module's description (all zero).
    static constexpr uint32_t kDescriptionBytes = 96;

    std::vector<Parameter> parameters;
    // Stored without comparing it with the parameter types or their references.
    uint32_t dataSize = 0;
    std::vector<uint8_t> initial;
    uint16_t initialAt = 0;
    std::vector<Emitter> emitters;

    // An effect description.
    std::vector<uint8_t> BuildEffect() const
    {
        std::vector<uint8_t> out(16, 0);
        const uint32_t blockAt = 16;
        AppendBlock(out);
        Put16(out, 2, blockAt);
        Put16(out, 4, uint32_t(out.size()));
        Put16(out, 6, uint32_t(initial.size()));
        Put16(out, 8, initialAt);
        out.insert(out.end(), initial.begin(), initial.end());
        // The references are 32-bit values, so the initial bytes are padded: data ending at 45
        // puts the table at 48.
        Align(out, 4);
        Put16(out, 10, uint32_t(out.size()));
        for (const Parameter& p : parameters)
            Append32(out, p.reference);
        Put16(out, 0, uint32_t(emitters.size()));
        const uint32_t list = uint32_t(out.size());
        Put16(out, 12, list);
        // Leaves two bytes an emitter for its offset, which is known only when the loop gets
        // there.
        out.resize(out.size() + 2 * emitters.size());
        for (size_t i = 0; i < emitters.size(); ++i)
        {
            Align(out, 4);
            Put16(out, list + 2 * uint32_t(i), uint32_t(out.size()));
            AppendEmitter(out, emitters[i]);
        }
        return out;
    }

    // Global parameter data: the slot table offset in the u16 at 0.
    std::vector<uint8_t> BuildGlobal() const
    {
        // The same 16 header bytes as in BuildEffect, so the parameter block starts at 16 in both
        // images.
        std::vector<uint8_t> out(16, 0);
        AppendBlock(out);
        Align(out, 4);
        Put16(out, 0, uint32_t(out.size()));
        for (const Parameter& p : parameters)
            Append32(out, p.reference);
        return out;
    }

    // Keeps the low 16 bits and does not grow the vector: both bytes must already be there.
    static void Put16(std::vector<uint8_t>& v, uint32_t at, uint32_t value)
    {
        v[at] = uint8_t(value);
        v[at + 1] = uint8_t(value >> 8);
    }
    static void Put32(std::vector<uint8_t>& v, uint32_t at, uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            v[at + i] = uint8_t(value >> (8 * i));
    }
    static void Append32(std::vector<uint8_t>& v, uint32_t value)
    {
        v.resize(v.size() + 4);
        Put32(v, uint32_t(v.size() - 4), value);
    }
    // Pads relative to the start of the vector; a size already aligned stays as it is. The
    // alignment must not be 0.
    static void Align(std::vector<uint8_t>& v, uint32_t alignment)
    {
        while (v.size() % alignment != 0)
            v.push_back(0);
    }

private:
    // Types come first, then the zero-ended names in the same order. Parameters "a" and "bc" take
    // 8 + 2 + 2 + 3 = 15 bytes; 15 is the stored length, and the padding to 16 is not counted.
    void AppendBlock(std::vector<uint8_t>& out) const
    {
        const uint32_t at = uint32_t(out.size());
        out.resize(out.size() + 8);
        out[at] = uint8_t(parameters.size());
        Put32(out, at + 4, dataSize);
        for (const Parameter& p : parameters)
            out.push_back(p.type);
        for (const Parameter& p : parameters)
        {
            out.insert(out.end(), p.name.begin(), p.name.end());
            out.push_back(0);
        }
        Put16(out, at + 2, uint32_t(out.size()) - at);
        Align(out, 4);
    }

    static void AppendList(std::vector<uint8_t>& out, const List& l)
    {
        const uint32_t at = uint32_t(out.size());
        out.resize(out.size() + 8);
        out[at + 4] = uint8_t(l.groups.size());
        out[at + 5] = uint8_t(l.modules.size());
        out[at + 6] = uint8_t(l.shared.size());
        out[at + 7] = l.slotCount;
        for (auto g : l.groups)
        {
            out.push_back(g.first);
            out.push_back(g.second);
        }
        // Every module's description is kDescriptionBytes zero bytes after the tables: room for
        // any module's parameter block, all handles 0.
        const uint32_t entries = uint32_t(out.size());
        Put16(out, at, entries - at);
        out.resize(out.size() + 6 * l.modules.size());
        Align(out, 2);
        const uint32_t shared = uint32_t(out.size());
        Put16(out, at + 2, shared - at);
        std::vector<uint32_t> sharedEntries;
        for (const Shared& s : l.shared)
        {
            // The records differ in length, so their positions are kept for the last loop, which
            // fills in the parameter offsets.
            sharedEntries.push_back(uint32_t(out.size()));
            out.resize(out.size() + 4);
            out[out.size() - 2] = s.type;
            out[out.size() - 1] = uint8_t(s.slots.size());
            out.insert(out.end(), s.slots.begin(), s.slots.end());
            Align(out, 2);
        }
        const uint32_t description = uint32_t(out.size());
        out.resize(out.size() + kDescriptionBytes);
        // Modules with parameters of their own get them after the zeros, 16-byte aligned.
        auto own = [&](const std::vector<uint8_t>& parameters)
        {
            // Modules without parameters share one offset. Positions are handled as indexes
            // because appending may move the vector's memory.
            if (parameters.empty())
                return description;
            Align(out, 16);
            const uint32_t block = uint32_t(out.size());
            out.insert(out.end(), parameters.begin(), parameters.end());
            return block;
        };
        for (size_t i = 0; i < l.modules.size(); ++i)
        {
            const uint32_t e = entries + 6 * uint32_t(i);
            // The argument is evaluated first, so the vector has finished growing when Put16
            // writes the entry.
            Put16(out, e, own(l.modules[i].parameters) - at);
            out[e + 2] = l.modules[i].type;
            std::memcpy(&out[e + 3], l.modules[i].values, 3);
        }
        for (size_t i = 0; i < sharedEntries.size(); ++i)
            Put16(out, sharedEntries[i], own(l.shared[i].parameters) - at);
    }

    static void AppendEmitter(std::vector<uint8_t>& out, const Emitter& e)
    {
        const uint32_t at = uint32_t(out.size());
        out.resize(out.size() + 20);
        Put16(out, at + 6, e.ringBytes);
        out[at + 10] = e.flags;
        Put32(out, at + 12, e.unit);
        Put32(out, at + 16, e.word);
        const uint32_t copied = uint32_t(out.size());
        Put16(out, at, copied - at);
        out.resize(out.size() + e.copiedLength);
        Put16(out, copied + 2, e.copiedLength);
        // An odd copied length would otherwise put the 16-bit fields of the update list at an odd
        // position.
        Align(out, 2);
        Put16(out, at + 2, uint32_t(out.size()) - at);
        AppendList(out, e.update);
        Align(out, 2);
        Put16(out, at + 4, uint32_t(out.size()) - at);
        AppendList(out, e.render);
    }
};
