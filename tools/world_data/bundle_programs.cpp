/*
 * Turns a bundle file held in memory into a list of shader programs. ReadBundlePrograms checks the
 * header and the table of contents, then walks the table and skips other resource types. For each
 * program, ResourceBytes fetches two blocks, the MAIN record and the DISPOSABLE code, and the
 * record says where in the second block the code starts. The first failure ends the walk with a
 * reason in the error string.
 */
#include "tools/world_data/bundle_programs.h"

#include "render/device/shader_program.h"
#include "resource/loader/bundle_format.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include <zlib.h>

namespace WorldData
{
namespace
{
constexpr uint32_t kProgramType = 8;
// No program record or code the tool writes comes near this; a larger size is a spoiled file.
constexpr uint32_t kLargestBlock = 1u << 24;

// One resource's bytes of one memory type: stored as they are, or one zlib stream.
bool ResourceBytes(const uint8_t* file, size_t size, const BundleHeader& header, const BundleTocEntry& entry,
                   uint32_t memoryType, std::vector<uint8_t>* out, std::string* error)
{
    const uint32_t memory = BundleSizeOf(entry.memorySize[memoryType]);
    const uint32_t stored = BundleSizeOf(entry.storedSize[memoryType]);
    // Widened to 64 bits before the addition, so two large 32-bit offsets cannot wrap round to a
    // place inside the file.
    const uint64_t at = uint64_t(header.blockOffset[memoryType]) + entry.dataOffset[memoryType];
    // The order matters: size - at cannot underflow once at > size is ruled out. The cap on memory
    // comes before any buffer is sized from it.
    if (memory > kLargestBlock || at > size || stored > size - at)
    {
        *error = "a resource's bytes lie past the file's end";
        return false;
    }
    if ((header.flags & BundleFlagCompressed) == 0)
    {
        // Only the stored size was checked against the file, yet memory bytes are copied, so
        // stored must cover them.
        if (stored < memory)
        {
            *error = "a resource's bytes lie past the file's end";
            return false;
        }
        out->assign(file + at, file + at + memory);
        return true;
    }
    out->assign(memory, 0);
    uLongf inflated = memory;
    uLong consumed = stored;
    // An empty block has no zlib stream at all, and inflating zero bytes would fail.
    if (memory == 0 && stored == 0)
        return true;
    // A stream that ends early can still give Z_OK, so the inflated length must match too.
    if (uncompress2(out->data(), &inflated, file + at, &consumed) != Z_OK || inflated != memory)
    {
        *error = "a resource's bytes do not inflate";
        return false;
    }
    return true;
}
} // namespace

bool ReadBundlePrograms(const uint8_t* file, size_t size, std::vector<BundleProgram>* out, std::string* error)
{
    // After a failure the list may still hold the programs read before it; use it only on true.
    out->clear();
    BundleHeader header{};
    if (file == nullptr || size > UINT32_MAX || !ParseBundleHeader(file, uint32_t(size), header))
    {
        *error = "the file is shorter than a bundle's header";
        return false;
    }
    if (header.tocOffset > size ||
        uint64_t(header.resourceCount) * BundleTocEntryBytes > size - header.tocOffset)
    {
        *error = "the table of contents lies past the file's end";
        return false;
    }
    for (uint32_t i = 0; i < header.resourceCount; ++i)
    {
        BundleTocEntry entry;
        std::memcpy(&entry, file + header.tocOffset + size_t(i) * BundleTocEntryBytes, sizeof entry);
        if (entry.typeId != kProgramType)
            continue;
        std::vector<uint8_t> record, code;
        if (!ResourceBytes(file, size, header, entry, MAIN, &record, error) ||
            !ResourceBytes(file, size, header, entry, DISPOSABLE, &code, error))
            return false;
        BundleProgram program;
        // High word 1 and low word 2 give 0x0000000100000002.
        program.id = uint64_t(entry.idHigh) << 32 | entry.idLow;
        ShaderProgram stored{};
        if (record.size() < sizeof stored)
        {
            *error = "a program record is shorter than a program";
            return false;
        }
        std::memcpy(&stored, record.data(), sizeof stored);
        // The code from its offset in the DISPOSABLE bytes to their end.
        if (stored.reserved > code.size() || (code.size() - stored.reserved) % 4 != 0)
        {
            char text[96];
            std::snprintf(text, sizeof text, "program %016" PRIx64 ": its code lies outside its bytes", program.id);
            *error = text;
            return false;
        }
        program.kind = uint32_t(stored.kind);
        // With 64 code bytes and an offset of 16, 48 bytes remain, which is 12 words.
        program.words.resize((code.size() - stored.reserved) / 4);
        if (!program.words.empty())
            std::memcpy(program.words.data(), code.data() + stored.reserved, 4 * program.words.size());
        out->push_back(std::move(program));
    }
    return true;
}
} // namespace WorldData
