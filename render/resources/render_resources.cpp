/*
 * Takes render records from their stored form to usable objects and back again. A record is first
 * checked against the sizes of its blocks, then its offsets are turned into addresses in place,
 * and later its fix-up makes or borrows the textures, buffers and shaders it needs. That order
 * matters, because the first check reads fields as offsets, and the fix-up checks again after
 * imports have been written. One map from address to type and blocks is shared by these steps:
 * fix-up, relocation and release look a record up there and do nothing to it when it is absent or
 * of another type. The functions at the end compute memory layouts and touch no shared state.
 */
#include "render/resources/render_resources.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "app/platform/config_file.h"
#include "platform/shader_constant_table.h"
#include "render/device/capabilities.h"
#include "render/device/device.h"
#include "render/resources/gpu_resource_pool.h"
#include "render/resources/record_utilities.h"
#include "render/resources/shader_passes.h"
#include "resource/resource_relocation.h"

namespace
{
// Records that passed their check and were resolved, by address, with their type (and whether
// their fix-up ran) and the blocks they were checked against. Only these are fixed up, and a
// record reads through an import only when the import leads to one of these of the expected
// type: a record that failed its check, or an import the loader could not patch, is never
// followed.
constexpr uint32_t kFixedUp = 0x80000000u;
struct AcceptedRecord
{
    // The type id in the low 31 bits, with kFixedUp in the top bit once the fix-up succeeded.
    // Comparisons must mask that bit off: type 5 reads as 0x80000005 after its fix-up.
    uint32_t state = 0;
    // Kept because the re-check needs the block sizes and start addresses, which the record itself
    // does not carry. They must follow the record when it moves, or its addresses would turn into
    // wrong offsets.
    RenderBlocks blocks{};
};
// The map is a local static, so it is built at the first call and does not depend on the order in
// which global objects are constructed.
std::unordered_map<uintptr_t, AcceptedRecord>& Accepted()
{
    static std::unordered_map<uintptr_t, AcceptedRecord> map;
    return map;
}

// A record that was never checked counts as rejected, just like null or one that failed. The type
// is not compared here; use IsAcceptedAs where it matters.
bool IsRejected(const void* record)
{
    return record == nullptr || Accepted().count(uintptr_t(record)) == 0;
}

// Uses the pointer as a map key without reading through it, so an unpatched or stray import can be
// tested here. With fixedUp false a record passes before and after its fix-up; with true it passes
// only after.
bool IsAcceptedAs(const void* record, uint32_t typeId, bool fixedUp = false)
{
    if (record == nullptr)
        return false;
    const auto it = Accepted().find(uintptr_t(record));
    return it != Accepted().end() && (it->second.state & ~kFixedUp) == typeId &&
           (!fixedUp || (it->second.state & kFixedUp));
}

// Size of one edge at a mip level, halved per level and held at 1. An edge of 20 gives 5 at level
// 2, and 1 at level 5 where the shift yields 0. Levels from 32 up are caught first, since shifting
// a 32-bit value that far is undefined.
uint32_t Dimension(uint32_t size, uint32_t level)
{
    const uint32_t d = level < 32 ? size >> level : 0;
    return d == 0 ? 1 : d;
}

// --- Checking stored records ----------------------------------------------------------------------

// The bytes of a main block the load will write (pointers moved, ids and counts stored, lists
// reordered) and those it only reads (names, counts). A written range may overlap nothing else,
// so no write can change what a check or a later walk relies on; read ranges may share bytes.
class Claims
{
public:
    // Keeps one bit per byte of the block in each of the two sets, so the cost of a check grows
    // with the block size.
    explicit Claims(uint32_t size) : m_size(size), m_written(size, false), m_read(size, false) {}
    // The bounds test subtracts rather than adds, so a huge offset or length cannot wrap past it.
    // The whole range is tested before any of it is marked, so a refused claim leaves no trace. An
    // empty range succeeds anywhere up to the end of the block.
    bool Write(uint64_t offset, uint64_t bytes)
    {
        if (offset > m_size || bytes > m_size - offset)
            return false;
        for (uint64_t i = offset; i < offset + bytes; ++i)
            if (m_written[i] || m_read[i])
                return false;
        for (uint64_t i = offset; i < offset + bytes; ++i)
            m_written[i] = true;
        return true;
    }
    // Tests the written set alone, which lets two lists or names share bytes. The order of claims
    // does not matter: a later Write over these bytes is refused because Write tests both sets.
    bool Read(uint64_t offset, uint64_t bytes)
    {
        if (offset > m_size || bytes > m_size - offset)
            return false;
        for (uint64_t i = offset; i < offset + bytes; ++i)
            if (m_written[i])
                return false;
        for (uint64_t i = offset; i < offset + bytes; ++i)
            m_read[i] = true;
        return true;
    }

private:
    uint32_t m_size;
    std::vector<bool> m_written;
    std::vector<bool> m_read;
};

// The first comparison must come first, as it keeps size - offset from wrapping. In a block of 100
// bytes, 8 bytes at offset 96 are refused because only 4 remain, and offset 100 accepts an empty
// range only.
bool Fits(uint64_t offset, uint64_t bytes, uint32_t size)
{
    return offset <= size && bytes <= size - offset;
}

// An offset stands in for the address here, so the result holds for the address as well only if
// the block itself starts on that alignment.
bool Aligned(uint64_t offset, uint32_t alignment)
{
    return offset % alignment == 0;
}

// A record's blocks as its checks see them. A stored record holds offsets (origins 0); a resolved
// one holds addresses, which the checks turn back into offsets, so the fix-up can check again
// what the imports may have written over since the first check.
struct CheckedBlocks : RenderBlocks
{
    // Zero means the record is still in stored form; Resolved relies on this, so a resolved record
    // must be given its real block address.
    uint32_t mainOrigin = 0;
    uint32_t disposableOrigin = 0;
    // An address below its block's start fits nowhere.
    static constexpr uint64_t kNowhere = 1ull << 40;
    // A nullable pointer into the main block. Null stays null through resolution, so a resolved
    // pointer at the block's start (an import naming the record itself) leads nowhere.
    uint64_t M(uint32_t field) const
    {
        // With the origin at 0x1000, a field of 0x1040 becomes offset 0x40, while 0x0FF0 and
        // 0x1000 both become kNowhere. With origin 0 the field comes back unchanged. kNowhere
        // exceeds any 32-bit block size, so each later bounds test refuses it without a special
        // case.
        if (field == 0)
            return 0;
        return field > mainOrigin || (field == mainOrigin && !Resolved()) ? field - mainOrigin : kNowhere;
    }
    // A data pointer into the disposable block, where 0 is a real offset.
    uint64_t D(uint32_t field) const { return field >= disposableOrigin ? field - disposableOrigin : kNowhere; }
    bool Resolved() const { return mainOrigin != 0; }
};

// A NUL-terminated text at offset inside the block.
bool TextFits(const RenderBlocks& b, uint64_t offset)
{
    // Testing the offset first keeps the length given to memchr from wrapping. The search stops at
    // the end of the block, so text without a terminator is refused rather than read past.
    if (offset >= b.mainSize)
        return false;
    const char* text = At<const char>(uint32_t(b.main + offset));
    return std::memchr(text, 0, b.mainSize - offset) != nullptr;
}

template <typename T> const T* MainAt(const RenderBlocks& b, uint64_t offset)
{
    return At<const T>(uint32_t(b.main + offset));
}

// Walks the raster data just as FixUpRaster does, without touching it. `pointer` is where the
// upload would stand, and `end` is the furthest byte it would read. Six faces are walked for a
// cube, each with its own skipped levels first. The two walks must be changed together, or the
// check would measure something other than what is uploaded.
uint64_t RasterBytesNeeded(const KoRaster& r, uint32_t drop)
{
    const uint32_t levels = r.levels - drop;
    const uint32_t width = Dimension(r.width, drop);
    const uint32_t height = Dimension(r.height, drop);
    const uint32_t faces = r.type == kRasterCube ? 6 : 1;
    uint64_t pointer = 0, end = 0;
    for (uint32_t face = 0; face < faces; ++face)
    {
        for (uint32_t l = 0; l < drop; ++l)
            pointer += RasterLevelSize(r.width, r.height, r.format, l);
        for (uint32_t l = 0; l < levels; ++l)
        {
            uint64_t read = RasterLevelSize(width, height, r.format, l);
            if (r.type == kRasterVolume)
                read *= Dimension(r.depth, l);
            end = std::max(end, pointer + read);
            pointer +=
                r.type == kRasterVolume ? read : RasterLevelSize(r.width, r.height, r.format, drop + l);
        }
    }
    return std::max(end, pointer);
}

bool ValidateRaster(const CheckedBlocks& b)
{
    if (b.mainSize < sizeof(KoRaster))
        return false;
    const KoRaster& r = *MainAt<KoRaster>(b, 0);
    // The level count is bounded before any size is worked out. RasterBytesNeeded loops over the
    // levels and subtracts the dropped ones from them, so it relies on a count of at least 1 and
    // no more than a full mip chain.
    if (r.type > kRasterLine || r.width == 0 || r.height == 0 || r.levels == 0 ||
        r.levels > FullMipCount(r.width, r.height))
        return false;
    if (!IsDxtFormat(r.format) && RasterBitsPerTexel(r.format) == 0)
        return false;
    if (r.type == kRasterCube && r.width != r.height)
        return false;
    if (r.type == kRasterVolume && r.depth == 0)
        return false;
    // Such a raster has no stored texels, so its data pointer is not judged. FixUpRaster skips the
    // upload under the same flag.
    if (r.flags & kRasterNoTexture)
        return true;
    // The data the upload walks, with and without the dropped levels, must lie in the block.
    uint64_t need = RasterBytesNeeded(r, 0);
    // Same condition as in FixUpRaster, apart from the settings, which are not consulted here.
    // Either walk may be the one that runs, so the larger need counts.
    if (r.reserved1 != 0 && r.reserved1 < r.levels)
        need = std::max(need, RasterBytesNeeded(r, r.reserved1));
    return b.disposable != 0 && Fits(b.D(r.reserved0), need, b.disposableSize);
}

// A NUL-terminated text at offset, claimed as read.
bool Text(const RenderBlocks& b, Claims& claims, uint64_t offset)
{
    // The claim takes in the terminator (a name of 5 characters claims 6 bytes), so no write can
    // remove the NUL that later string reads depend on.
    if (!TextFits(b, offset))
        return false;
    const char* text = At<const char>(uint32_t(b.main + offset));
    return claims.Read(offset, std::strlen(text) + 1);
}

// Reads the list fields as plain offsets, so it applies to a stored material and not to a resolved
// one. The record's own 48 bytes are claimed first, which makes a list lying over the header fail.
// Sizes are multiplied in 64 bits: a count of 0x40000000 asks for 4 GiB instead of wrapping to 0.
bool ValidateMaterial(const RenderBlocks& b)
{
    if (b.mainSize < sizeof(Material))
        return false;
    Claims claims(b.mainSize);
    claims.Write(0, sizeof(Material));
    const Material& m = *MainAt<Material>(b, 0);
    if (m.constantCount != 0)
    {
        for (uint32_t list : m.constantLists)
            if (list == 0 || !claims.Read(list, 4ull * m.constantCount))
                return false;
        if (m.constantOptional != 0 && !claims.Read(m.constantOptional, 4ull * m.constantCount))
            return false;
    }
    if (m.textureCount != 0)
        for (uint32_t list : m.textureLists)
            if (list == 0 || !claims.Read(list, 4ull * m.textureCount))
                return false;
    return true;
}

// The elements follow the record directly, so there is no pointer to check. The count is capped
// before it is used to size them.
bool ValidateVertexDescriptor(const RenderBlocks& b)
{
    if (b.mainSize < sizeof(VertexDescriptor))
        return false;
    const VertexDescriptor& d = *MainAt<VertexDescriptor>(b, 0);
    return d.elementCount <= kMaxVertexElements &&
           Fits(sizeof(VertexDescriptor), uint64_t(d.elementCount) * sizeof(VertexElement), b.mainSize);
}

// None of the three states can be null in an accepted record, because offset 0 falls on the
// record's own claimed bytes. Two of them naming the same state fails too, since both claims are
// writes. UnresolveRenderRecord later stores a marker in each.
bool ValidateMaterialState(const RenderBlocks& b)
{
    if (b.mainSize < sizeof(MaterialState))
        return false;
    Claims claims(b.mainSize);
    claims.Write(0, sizeof(MaterialState));
    const MaterialState& s = *MainAt<MaterialState>(b, 0);
    return Aligned(s.blend.Raw(), 4) && claims.Write(s.blend.Raw(), sizeof(BlendState)) &&
           Aligned(s.depthStencil.Raw(), 4) &&
           claims.Write(s.depthStencil.Raw(), sizeof(DepthStencilState)) && Aligned(s.rasterizer.Raw(), 4) &&
           claims.Write(s.rasterizer.Raw(), sizeof(RasterizerState));
}

// `reserved` holds the offset of the bytecode in the disposable block, where 0 is valid. The
// offset must be known to lie inside before the remaining length is computed, and that length
// bounds the measuring of the bytecode.
bool ValidateShaderProgram(const CheckedBlocks& b)
{
    if (b.mainSize < sizeof(ShaderProgram) || b.disposable == 0)
        return false;
    const ShaderProgram& p = *MainAt<ShaderProgram>(b, 0);
    const uint64_t code = b.D(p.reserved);
    if (code >= b.disposableSize || code % 4 != 0)
        return false;
    const uint32_t available = uint32_t(b.disposableSize - code);
    const void* bytecode = At<const void>(uint32_t(b.disposable + code));
    if (platform::ShaderBytecodeSize(bytecode, available) == 0)
        return false;
    // The constant entries and names the fix-up writes after the record must fit the block.
    ko::core::MemoryRequirements need{};
    ShaderProgram::GetResourceDescriptor(
        &need, ShaderProgramSource{bytecode, nullptr, p.kind == 0 ? 0u : 1u, available});
    return need.kinds[ko::core::MemoryKindMain].size <= b.mainSize;
}

// A null array is accepted whatever the count says, since the later steps skip the list when the
// pointer is null. The 80 is the size of one ModelInstance; the array is claimed as written
// because the fix-up stores a draw distance in each entry.
bool ValidateInstanceList(const CheckedBlocks& b)
{
    if (b.mainSize < sizeof(InstanceList))
        return false;
    Claims claims(b.mainSize);
    claims.Write(0, sizeof(InstanceList));
    const InstanceList& l = *MainAt<InstanceList>(b, 0);
    const uint64_t instances = b.M(l.instances);
    return instances == 0 || (Aligned(instances, 4) && claims.Write(instances, 80ull * l.count));
}

// Both name lists follow the same rules. The pointer array is claimed as written because its
// entries move, and the id bytes because binding fills them. The texts are just read, so two
// entries may share one name. A list with count 0 is accepted without looking at its pointers.
bool ValidateBindingBlock(const CheckedBlocks& b, uint64_t offset, Claims& claims)
{
    if (!Aligned(offset, 4) || !claims.Write(offset, sizeof(ModelBindingBlock)))
        return false;
    const ModelBindingBlock& block = *MainAt<ModelBindingBlock>(b, offset);
    auto names = [&](uint64_t array, uint64_t ids, uint32_t count)
    {
        if (count == 0)
            return true;
        if (array == 0 || ids == 0 || !Aligned(array, 4) || !claims.Write(array, 4ull * count) ||
            !claims.Write(ids, count))
            return false;
        for (uint32_t i = 0; i < count; ++i)
        {
            const uint64_t name = b.M(MainAt<uint32_t>(b, array)[i]);
            if (name == 0 || !Text(b, claims, name))
                return false;
        }
        return true;
    };
    // The words are moved only with a non-empty list, and the fix-up never follows them.
    if (!b.Resolved())
        for (uint32_t word : {block.constantWord, block.samplerWords[0], block.samplerWords[1]})
            if (word > b.mainSize)
                return false;
    return names(b.M(block.constantNames), b.M(block.constantIds), block.constantCount) &&
           names(b.M(block.samplerNames), b.M(block.samplerIds), block.samplerCount);
}

// The distances are claimed as written because resolving squares them and FixUpModel then raises
// some of them. The LOD table is only read. Its offset is bounded even when its length is 0, as
// the pointer is moved regardless.
bool ValidateModel(const CheckedBlocks& b)
{
    if (b.mainSize < sizeof(Model))
        return false;
    Claims claims(b.mainSize);
    claims.Write(0, sizeof(Model));
    const Model& m = *MainAt<Model>(b, 0);
    const uint64_t renderables = b.M(m.renderables);
    const uint64_t distances = b.M(m.lodDistances);
    const uint64_t table = b.M(m.lodTable);
    const uint64_t binding = b.M(m.bindingBlock);
    if (m.renderableCount != 0 && !(renderables != 0 && Aligned(renderables, 4) &&
                                    claims.Read(renderables, 4ull * m.renderableCount)))
        return false;
    if (m.lodCount != 0 &&
        !(distances != 0 && Aligned(distances, 4) && claims.Write(distances, 4ull * m.lodCount)))
        return false;
    if (table > b.mainSize || (m.lodTableLength != 0 && !(table != 0 && claims.Read(table, m.lodTableLength))))
        return false;
    return binding == 0 || ValidateBindingBlock(b, binding, claims);
}

// The edge limit is tested before the size is used, so a product that wrapped for a huge edge is
// thrown away. At the limit of 1024 the texels take 3221225472 bytes, which still fits a 32-bit
// size.
bool ValidateColourCube(const RenderBlocks& b)
{
    if (b.mainSize < sizeof(ColourCube))
        return false;
    const ColourCube& c = *MainAt<ColourCube>(b, 0);
    const uint64_t texels = 3ull * c.edge * c.edge * c.edge;
    return c.edge <= 1024 && Fits(c.texels, texels, b.mainSize);
}

// Primitives, index records and vertex records are all claimed as written, which also refuses one
// that is named twice. MoveRenderable depends on that: it adds the delta once per reference, so a
// shared record would be moved twice.
bool ValidateRenderable(const CheckedBlocks& b)
{
    if (b.mainSize < sizeof(Renderable))
        return false;
    const Renderable& r = *MainAt<Renderable>(b, 0);
    Claims claims(b.mainSize);
    claims.Write(0, sizeof(Renderable));
    if (r.primitiveCount == 0)
        return true;
    // Offset 0 is the renderable itself: never a primitive or a buffer record, and a 0 would
    // stay null through resolution.
    const uint64_t primitives = b.M(r.primitives);
    if (primitives == 0 || !Aligned(primitives, 4) || !claims.Write(primitives, 4ull * r.primitiveCount))
        return false;
    for (uint32_t i = 0; i < r.primitiveCount; ++i)
    {
        const uint64_t at = b.M(MainAt<uint32_t>(b, primitives)[i]);
        // The first 52 bytes are the part of a primitive before its streams. They must fit before
        // streamCount can be read, and the claim below then covers the streams too: 3 streams make
        // 64 bytes.
        if (at == 0 || !Aligned(at, 4) || !Fits(at, 52, b.mainSize))
            return false;
        const RenderPrimitive& p = *MainAt<RenderPrimitive>(b, at);
        if (!claims.Write(at, 52ull + 4 * p.streamCount))
            return false;
        // The index record: its data must lie in the disposable block.
        const uint64_t index = b.M(p.indexBuffer.Raw());
        if (index == 0 || !Aligned(index, 4) || !claims.Write(index, sizeof(IndexBuffer)))
            return false;
        const IndexBuffer& ib = *MainAt<IndexBuffer>(b, index);
        // The cap on the count keeps count * 2, which the fix-up computes in 32 bits, from
        // wrapping: the largest allowed count gives 0x0FFFFFFE bytes.
        if (b.disposable == 0 || ib.count > 0x07FFFFFFu || !Fits(b.D(ib.zero), 2ull * ib.count, b.disposableSize))
            return false;
        for (uint32_t s = 0; s < p.streamCount; ++s)
        {
            const uint64_t stream = b.M(p.streams[s].Raw());
            if (stream == 0 || !Aligned(stream, 4) || !claims.Write(stream, sizeof(VertexBuffer)))
                return false;
            const VertexBuffer& vb = *MainAt<VertexBuffer>(b, stream);
            if (!Fits(b.D(vb.zero), vb.size, b.disposableSize))
                return false;
        }
    }
    return true;
}

// Both sides are checked alike, then the sampler ids, the stages and the name. Entries and sampler
// ids are tested as indexes into the name table, which holds only until the shader's fix-up binds
// the sampler ids, so a pass must not be checked again after that.
bool ValidateShaderPass(const CheckedBlocks& b, uint64_t at, uint32_t nameCount, Claims& claims)
{
    if (!Aligned(at, 4) || !claims.Write(at, sizeof(ShaderPass)))
        return false;
    const ShaderPass& p = *MainAt<ShaderPass>(b, at);
    for (uint32_t side = 0; side < 2; ++side)
    {
        const uint8_t* lengths = p.groupLengths + 3 * side;
        const uint64_t all = uint64_t(lengths[0]) + lengths[1] + lengths[2];
        if (all == 0)
            continue;
        const uint64_t entryList = b.M(p.entries[side]);
        const uint64_t registers = b.M(p.registers[side]);
        const uint64_t ids = b.M(p.ids[side]);
        // Every entry has a register word, but only groups 2 and 3 have id bytes. Group lengths of
        // 4, 2 and 1 thus claim 7 entry bytes, 28 register bytes and 3 id bytes.
        if (entryList == 0 || registers == 0 || !Aligned(registers, 4) || !claims.Write(entryList, all) ||
            !claims.Write(registers, 4 * all))
            return false;
        if (lengths[1] + lengths[2] != 0 && (ids == 0 || !claims.Write(ids, lengths[1] + lengths[2])))
            return false;
        const uint8_t* entries = MainAt<uint8_t>(b, entryList);
        for (uint64_t i = 0; i < all; ++i)
            if (entries[i] >= nameCount)
                return false;
    }
    // The list must reach the furthest end of its three groups, not the sum of their counts. With
    // 2 draw samplers, 3 textures from 2 and 1 material sampler from 5, the ends are 2, 5 and 6,
    // so 6 bytes are claimed. Bytes in a gap between groups are claimed but not tested as indexes.
    const uint64_t samplers =
        std::max({uint64_t(p.drawSamplerCount), uint64_t(p.textureStart) + p.textureCount,
                  uint64_t(p.materialStart) + p.materialSamplerCount});
    if (p.drawSamplerCount + p.textureCount + p.materialSamplerCount != 0)
    {
        const uint64_t samplerIds = b.M(p.samplerIds);
        if (samplerIds == 0 || !claims.Write(samplerIds, samplers))
            return false;
        const uint8_t* ids = MainAt<uint8_t>(b, samplerIds);
        auto named = [&](uint32_t start, uint32_t count)
        {
            for (uint32_t i = 0; i < count; ++i)
                if (ids[start + i] >= nameCount)
                    return false;
            return true;
        };
        if (!named(0, p.drawSamplerCount) || !named(p.textureStart, p.textureCount) ||
            !named(p.materialStart, p.materialSamplerCount))
            return false;
    }
    const uint64_t stages = b.M(p.textureStages);
    if (p.textureCount != 0 && (stages == 0 || !claims.Read(stages, p.textureCount)))
        return false;
    return p.name == 0 || Text(b, claims, b.M(p.name));
}

// The name table is checked before the passes, because its count is the limit for their entries.
// One set of claims covers the shader and all its passes, so two passes cannot share a list that
// the load writes.
bool ValidateShader(const CheckedBlocks& b)
{
    if (b.mainSize < sizeof(Shader))
        return false;
    const Shader& s = *MainAt<Shader>(b, 0);
    Claims claims(b.mainSize);
    claims.Write(0, sizeof(Shader));
    if (s.storedSize > b.mainSize)
        return false;
    if (s.name != 0 && !Text(b, claims, b.M(s.name)))
        return false;
    uint32_t nameCount = 0;
    const uint64_t nameTable = b.M(s.nameTable);
    if (nameTable != 0)
    {
        if (!Aligned(nameTable, 4) || !Fits(nameTable, 4, b.mainSize))
            return false;
        nameCount = *MainAt<uint32_t>(b, nameTable);
        // Pass entries are single bytes, so they could not name anything past 256 names. The count
        // is also bounded before it sizes the claim.
        if (nameCount > 256 || !claims.Read(nameTable, 4 + 4ull * nameCount))
            return false;
        // These offsets count from the table, not from the block, so they stay right when the
        // block moves and are not turned into addresses. The sum is made in 64 bits and cannot
        // wrap.
        for (uint32_t i = 0; i < nameCount; ++i)
            if (!Text(b, claims, nameTable + MainAt<uint32_t>(b, nameTable)[1 + i]))
                return false;
    }
    if (s.passCount != 0)
    {
        const uint64_t passes = b.M(s.passes);
        if (passes == 0 || !Aligned(passes, 4) || !claims.Write(passes, 4ull * s.passCount))
            return false;
        for (uint32_t i = 0; i < s.passCount; ++i)
        {
            const uint64_t at = b.M(MainAt<uint32_t>(b, passes)[i]);
            // A zero entry is a pass that does not exist and is skipped, which MoveShader does as
            // well.
            if (at != 0 && !ValidateShaderPass(b, at, nameCount, claims))
                return false;
        }
    }
    for (const ShaderConstantBlock& block : s.constantBlocks)
    {
        if (block.count == 0)
            continue;
        for (uint32_t list : block.lists)
            if (list != 0 && !claims.Read(b.M(list), 4ull * block.count))
                return false;
        if (block.optional != 0 && !claims.Read(b.M(block.optional), 4ull * block.count))
            return false;
        if (const uint64_t array = b.M(block.array); array != 0)
        {
            if (!Aligned(array, 4) || !claims.Write(array, 4ull * block.count))
                return false;
            // These pointers are bounded but not claimed: several may lead to the same place, and
            // 0 passes as null.
            for (uint32_t i = 0; i < block.count; ++i)
                if (b.M(MainAt<uint32_t>(b, array)[i]) > b.mainSize)
                    return false;
        }
    }
    for (const ShaderSamplerBlock& block : s.samplerBlocks)
    {
        // A block with count 0 is skipped whole, so its pointers are not judged. The lists here
        // hold one byte per sampler, unlike the constant lists with four per constant.
        if (block.count == 0)
            continue;
        if (block.count > 16)
            return false;
        for (uint32_t list : block.lists)
            if (list != 0 && !claims.Read(b.M(list), block.count))
                return false;
        if (const uint64_t array = b.M(block.array); array != 0)
        {
            if (!Aligned(array, 4) || !claims.Write(array, 4ull * block.count))
                return false;
            for (uint32_t i = 0; i < block.count; ++i)
                if (b.M(MainAt<uint32_t>(b, array)[i]) > b.mainSize)
                    return false;
        }
    }
    return true;
}

// A type with no case is accepted unread, and MovePointers then leaves it alone. A type whose
// pointers are moved or followed needs a case here, and one in StillFits if imports could spoil
// those pointers.
bool Validate(uint32_t typeId, const CheckedBlocks& b)
{
    if (b.main == 0)
        return false;
    switch (typeId)
    {
    case kTypeRaster:
        return ValidateRaster(b);
    case kTypeMaterial:
        return ValidateMaterial(b);
    case kTypeVertexDescriptor:
        return ValidateVertexDescriptor(b);
    case kTypeVertexProgramState:
        return b.mainSize >= sizeof(VertexProgramState);
    case kTypeRenderable:
        return ValidateRenderable(b);
    case kTypeMaterialState:
        return ValidateMaterialState(b);
    case kTypeSamplerState:
        return b.mainSize >= sizeof(SamplerState);
    case kTypeShaderProgramBuffer:
        return ValidateShaderProgram(b);
    case kTypeInstanceList:
        return ValidateInstanceList(b);
    case kTypeModel:
        return ValidateModel(b);
    case kTypeColourCube:
        return ValidateColourCube(b);
    case kTypeShader:
        return ValidateShader(b);
    default:
        return true;
    }
}

// The imports are written after the check, and a site may lie over one of the record's own
// pointers or counts. Before anything follows a resolved record's pointers it is checked again,
// its addresses taken back to offsets in the blocks it was accepted with.
bool StillFits(uint32_t typeId, const void* record)
{
    const auto it = Accepted().find(uintptr_t(record));
    if (it == Accepted().end())
        return false;
    const RenderBlocks& blocks = it->second.blocks;
    switch (typeId)
    {
    case kTypeRaster:
    case kTypeRenderable:
    case kTypeShaderProgramBuffer:
    case kTypeInstanceList:
    case kTypeModel:
    case kTypeShader:
        // Passing the block addresses as origins makes M and D subtract them, so the same checks
        // serve stored and resolved records.
        return Validate(typeId, CheckedBlocks{blocks, blocks.main, blocks.disposable});
    default:
        // Nothing else follows a pointer of its own in its fix-up.
        return true;
    }
}

// --- Moving pointers ----------------------------------------------------------------------------

void MoveShader(Shader* s, int32_t delta)
{
    // A pointer has to be moved before it is followed, since until then it holds an offset or an
    // old address. The same code serves both uses: offset 0x40 with a delta of 0x1000 becomes
    // 0x1040, and a later move by 0x200 makes it 0x1240.
    FixPointer(&s->passes, delta);
    FixPointer(&s->nameTable, delta);
    FixPointer(&s->name, delta);
    if (s->passes != 0)
        for (uint32_t i = 0; i < s->passCount; ++i)
        {
            uint32_t* entry = At<uint32_t>(s->passes) + i;
            if (FixPointer(entry, delta) != 0)
                RelocatePassRecord(At<ShaderPass>(*entry), delta);
        }
    for (ShaderConstantBlock& block : s->constantBlocks)
        RelocateConstantBlock(&block, delta);
    for (ShaderSamplerBlock& block : s->samplerBlocks)
        RelocateSamplerBlock(&block, delta);
}

void MoveRenderable(Renderable* r, int32_t mainDelta, int32_t disposableDelta)
{
    if (FixPointer(&r->primitives, mainDelta) == 0)
        return;
    for (uint32_t i = 0; i < r->primitiveCount; ++i)
    {
        uint32_t* entry = At<uint32_t>(r->primitives) + i;
        if (FixPointer(entry, mainDelta) == 0)
            continue;
        RenderPrimitive* p = At<RenderPrimitive>(*entry);
        if (FixPointer(p->indexBuffer, mainDelta) != 0)
        {
            // Data offsets count from the disposable block, so 0 is a real offset there.
            p->indexBuffer->zero += uint32_t(disposableDelta);
        }
        for (uint32_t s = 0; s < p->streamCount; ++s)
            if (FixPointer(p->streams[s], mainDelta) != 0)
                p->streams[s]->zero += uint32_t(disposableDelta);
    }
    // Taken from the table after its entries have moved, so whatever the stored field held is
    // replaced.
    r->lastPrimitive = r->primitiveCount != 0 ? At<uint32_t>(r->primitives)[r->primitiveCount - 1] : 0;
}

void MoveModel(Model* m, int32_t delta)
{
    FixPointer(&m->renderables, delta);
    FixPointer(&m->lodTable, delta);
    FixPointer(&m->lodDistances, delta);
    if (FixPointer(&m->bindingBlock, delta) != 0)
        RelocateBindingBlock(At<ModelBindingBlock>(m->bindingBlock), delta);
}

void MoveMaterialState(MaterialState* s, int32_t delta)
{
    FixPointer(s->blend, delta);
    FixPointer(s->depthStencil, delta);
    FixPointer(s->rasterizer, delta);
}

// Adds the deltas in place: d[0] for pointers into the main block, d[1] for data in the disposable
// block. Both first resolution and later moves come through here, so a step that may run only once
// belongs in ResolveRenderRecord. Plain additions are used where offset 0 is real data and must
// not be taken for null.
void MovePointers(uint32_t typeId, void* record, const int32_t d[4])
{
    switch (typeId)
    {
    case kTypeRaster:
        static_cast<KoRaster*>(record)->reserved0 += uint32_t(d[1]);
        break;
    case kTypeMaterial:
        RelocateMaterialLists(static_cast<Material*>(record), d[0]);
        break;
    case kTypeRenderable:
        MoveRenderable(static_cast<Renderable*>(record), d[0], d[1]);
        break;
    case kTypeMaterialState:
        MoveMaterialState(static_cast<MaterialState*>(record), d[0]);
        break;
    case kTypeShaderProgramBuffer:
        static_cast<ShaderProgram*>(record)->reserved += uint32_t(d[1]);
        break;
    case kTypeInstanceList:
        FixPointer(&static_cast<InstanceList*>(record)->instances, d[0]);
        break;
    case kTypeModel:
        MoveModel(static_cast<Model*>(record), d[0]);
        break;
    case kTypeColourCube:
        static_cast<ColourCube*>(record)->texels += uint32_t(d[0]);
        break;
    case kTypeShader:
        MoveShader(static_cast<Shader*>(record), d[0]);
        break;
    default:
        break;
    }
}

// Overwrites the sampler's stored values, so the settings at load time stay in effect for this
// record. Without anisotropic magnification, a magFilter of 3 drops to 2. When it is available and
// forced, filter, anisotropy and bias are replaced whatever they were.
void AdjustSampler(SamplerState* s)
{
    const RenderResourceSettings settings = CurrentRenderResourceSettings();
    if (!settings.anisotropyAvailable)
    {
        if (s->magFilter == 3)
            s->magFilter = 2;
    }
    else if (settings.forceAniso)
    {
        s->magFilter = 3;
        s->maxAnisotropy = 16;
        s->mipLodBias = 0;
    }
}

// --- Fix-up -------------------------------------------------------------------------------------

TextureDescription RasterDescriptionOf(const KoRaster& r)
{
    // Built from the record's current fields. A pooled texture is acquired and returned with this
    // same description, so the sizes, levels, pool and format must not change while the record
    // holds a texture.
    return TextureDescription{r.type, r.flags, r.width, r.height, 0, r.depth, r.levels, r.pool, r.format};
}

// Hands the texture back the way it was obtained, to the pool or to the device. Clearing the
// pointer makes a second call do nothing.
void ReleaseRaster(KoRaster* r)
{
    platform::GraphicsTexture* texture = r->texture.Get();
    if (texture == nullptr)
        return;
    if (r->flags & kRasterFromPool)
        GetGpuResourcePool().ReturnTexture(RasterDescriptionOf(*r), texture);
    else
        texture->Release();
    r->texture = nullptr;
}

bool FixUpRaster(KoRaster* r)
{
    const uint32_t drop = r->reserved1;
    const RenderResourceSettings settings = CurrentRenderResourceSettings();
    // The data keeps the stored sizes; the dropped levels are skipped in it.
    const uint32_t storedWidth = r->width;
    const uint32_t storedHeight = r->height;
    uint32_t dropped = 0;
    if (settings.haveSettings && !settings.hiResTextures && drop != 0 && drop < r->levels)
    {
        // The record keeps the reduced sizes from here on, so the description used at release
        // matches the texture made now. A raster of 256 by 256 with 9 levels and a drop of 2
        // becomes 64 by 64 with 7 levels.
        dropped = drop;
        r->width = uint16_t(Dimension(r->width, drop));
        r->height = uint16_t(Dimension(r->height, drop));
        r->levels = uint8_t(r->levels - drop);
    }
    const TextureDescription description = RasterDescriptionOf(*r);
    platform::GraphicsTexture* texture = (r->flags & kRasterFromPool)
                                             ? GetGpuResourcePool().AcquireTexture(description)
                                             : CreateDeviceTexture(description);
    r->texture = texture;
    if (texture == nullptr)
        return false;
    if (!(r->flags & kRasterNoTexture))
    {
        const uint8_t* data = At<const uint8_t>(r->reserved0);
        const uint32_t faces = r->type == kRasterCube ? 6 : 1;
        for (uint32_t face = 0; face < faces; ++face)
        {
            // Each cube face stores its full chain, so the dropped levels are skipped again at the
            // start of every face.
            for (uint32_t l = 0; l < dropped; ++l)
                data += RasterLevelSize(storedWidth, storedHeight, r->format, l);
            for (uint32_t l = 0; l < r->levels; ++l)
            {
                if (!r->WriteLevel(data, face, l))
                {
                    // The texture is already stored in the record, so this gives it back; the
                    // caller then drops the record from the map.
                    ReleaseRaster(r);
                    return false;
                }
                if (r->type == kRasterVolume)
                    data +=
                        size_t(RasterLevelSize(r->width, r->height, r->format, l)) * Dimension(r->depth, l);
                else
                    data += RasterLevelSize(storedWidth, storedHeight, r->format, dropped + l);
            }
        }
    }
    texture->PreLoad();
    return true;
}

// Also cleans up a renderable whose fix-up stopped halfway. Buffers not reached yet are null
// because ResolveRenderRecord cleared them, and each returned one is cleared, so none goes back
// twice. The byte counts must equal those used to acquire the buffers.
void ReleaseRenderable(Renderable* r)
{
    if (r->primitives == 0)
        return;
    GpuResourcePool& pool = GetGpuResourcePool();
    for (uint32_t i = 0; i < r->primitiveCount; ++i)
    {
        RenderPrimitive* p = r->Primitive(i);
        if (p == nullptr)
            continue;
        if (IndexBuffer* ib = p->indexBuffer.Get(); ib != nullptr && ib->buffer)
        {
            pool.ReturnIndexBuffer(ib->buffer.Get(), IndexDataBytes(ib->count));
            ib->buffer = nullptr;
        }
        for (uint32_t s = 0; s < p->streamCount; ++s)
            if (VertexBuffer* vb = p->streams[s].Get(); vb != nullptr && vb->buffer)
            {
                pool.ReturnVertexBuffer(vb->buffer.Get(), vb->size);
                vb->buffer = nullptr;
            }
    }
}

// A lock that reports success but yields no address counts as a failure. Both callers skip this
// for empty data.
bool FillBuffer(platform::GraphicsBuffer* buffer, const void* data, uint32_t bytes, uint32_t flags)
{
    void* locked = nullptr;
    if (buffer->Lock(0, bytes, &locked, flags) != platform::kGraphicsOk || locked == nullptr)
        return false;
    std::memcpy(locked, data, bytes);
    buffer->Unlock();
    return true;
}

// Follows the primitive and buffer pointers without null tests. It may do so because the check
// refuses zero offsets and FixUpRenderRecord repeats that check just before.
bool FixUpRenderable(Renderable* r)
{
    GpuResourcePool& pool = GetGpuResourcePool();
    for (uint32_t i = 0; i < r->primitiveCount; ++i)
    {
        RenderPrimitive* p = r->Primitive(i);
        IndexBuffer* ib = p->indexBuffer.Get();
        ib->format = 101;
        platform::GraphicsBuffer* indices = pool.AcquireIndexBuffer(IndexDataBytes(ib->count));
        // Stored before the buffer is filled, so that ReleaseRenderable finds it and returns it
        // when the lock fails.
        ib->buffer = indices;
        // No pooled buffer, or one that will not lock: the renderable is not usable.
        if (indices == nullptr ||
            (ib->count != 0 && !FillBuffer(indices, At<const void>(ib->zero), ib->count * 2, 0)))
        {
            ReleaseRenderable(r);
            return false;
        }
        for (uint32_t s = 0; s < p->streamCount; ++s)
        {
            VertexBuffer* vb = p->streams[s].Get();
            platform::GraphicsBuffer* vertices = pool.AcquireVertexBuffer(vb->size);
            vb->buffer = vertices;
            if (vertices == nullptr || (vb->size != 0 && !FillBuffer(vertices, At<const void>(vb->zero),
                                                                     vb->size, platform::kLockNoSysLock)))
            {
                ReleaseRenderable(r);
                return false;
            }
        }
    }
    return true;
}

bool FixUpModel(Model* m)
{
    float* distances = At<float>(m->lodDistances);
    // Raises each distance to at least the one before it: 100, 400, 225 becomes 100, 400, 400. The
    // last entry is then the largest, which is why LastSquaredDistance can return it alone. Adding
    // 1 to the index, rather than subtracting from the count, keeps a count of 0 harmless.
    for (int32_t i = 0; distances != nullptr && i + 1 < int32_t(m->lodCount); ++i)
        if (distances[i] > distances[i + 1])
            distances[i + 1] = distances[i];
    bool replicated = false;
    const uint32_t* renderables = At<const uint32_t>(m->renderables);
    for (uint32_t i = 0; renderables != nullptr && i < m->renderableCount; ++i)
    {
        const Renderable* r = At<const Renderable>(renderables[i]);
        // A renderable that fails any of these tests is skipped and does not fail the model. It
        // need not have been fixed up, since the loop reads its primitives and not its device
        // buffers.
        if (!IsAcceptedAs(r, kTypeRenderable) || !(r->flags & kRenderableResolved) ||
            !StillFits(kTypeRenderable, r))
            continue;
        for (uint32_t k = 0; k < r->primitiveCount; ++k)
            if (const RenderPrimitive* p = r->Primitive(k); p != nullptr && p->copyCount != 0)
                replicated = true;
    }
    // The flag is set but not cleared, so a model stored with it keeps it.
    if (replicated)
        m->flags |= kModelReplicated;
    if (m->bindingBlock != 0)
        BindBindingBlockNames(At<ModelBindingBlock>(m->bindingBlock));
    return true;
}

// An instance whose model is null, refused or spoiled gets a distance of 0, and the list still
// succeeds.
bool FixUpInstanceList(InstanceList* l)
{
    auto* instances = At<ModelInstance>(l->instances);
    for (uint32_t i = 0; instances != nullptr && i < l->count; ++i)
        instances[i].drawDistance = LastSquaredDistance(instances[i].model.Get());
    return true;
}
} // namespace

// The value is squared because ResolveRenderRecord squares the distances in place. The model is
// tested before it is read, so an unpatched import gives 0.
float LastSquaredDistance(const Model* m)
{
    if (!IsAcceptedAs(m, kTypeModel) || !StillFits(kTypeModel, m) || m->lodCount == 0 || m->lodDistances == 0)
        return 0.0f;
    return At<const float>(m->lodDistances)[m->lodCount - 1];
}

bool FixUpAccepted(uint32_t typeId, void* record);

// Without a config file, haveSettings stays false, which makes FixUpRaster keep every level
// although hiResTextures is false too. Forced anisotropy then comes from the device capabilities
// instead.
RenderResourceSettings CurrentRenderResourceSettings()
{
    RenderResourceSettings s{};
    const ConfigFile* config = gGpuCapabilities.config;
    s.haveSettings = config != nullptr;
    s.hiResTextures = config != nullptr && config->hiResTextures;
    s.forceAniso = config != nullptr ? config->forceAnisotropic : gGpuCapabilities.forceAniso != 0;
    s.anisotropyAvailable = gGpuCapabilities.anisotropicMagnify != 0;
    return s;
}

// Leaves both origins at 0, so fields are read as offsets. It is meant for a record in stored
// form; a resolved one would have its addresses taken for offsets.
bool ValidateRenderRecord(uint32_t typeId, const RenderBlocks& b)
{
    return Validate(typeId, CheckedBlocks{b});
}

bool CheckAndResolveRenderRecord(uint32_t typeId, void* record, const int32_t bases[4],
                                 const uint32_t sizes[4])
{
    const RenderBlocks blocks{uint32_t(uintptr_t(record)), sizes[0], uint32_t(bases[1]), sizes[1]};
    // The record must sit at the very start of its main block, because the checks read it at
    // offset 0 and the pointers are moved by that block's address.
    const bool valid = uint32_t(bases[0]) == blocks.main && ValidateRenderRecord(typeId, blocks);
    MarkRenderRecord(typeId, record, valid, blocks);
    // A refused record fails its fix-up, and the loader names it with its bundle.
    if (!valid)
        return false;
    ResolveRenderRecord(typeId, record, bases);
    return true;
}

void MarkRenderRecord(uint32_t typeId, const void* record, bool valid, const RenderBlocks& blocks)
{
    // Assigning a new entry also drops the fixed-up bit of a former record at this address.
    // Erasing on refusal matters for the same reason: memory is reused, and an old entry would
    // vouch for the new contents.
    if (valid)
        Accepted()[uintptr_t(record)] = AcceptedRecord{typeId, blocks};
    else
        Accepted().erase(uintptr_t(record));
}

bool IsRenderRecordAcceptedAs(const void* record, uint32_t typeId, bool fixedUp)
{
    return IsAcceptedAs(record, typeId, fixedUp);
}

void ForgetRenderRecord(const void* record)
{
    Accepted().erase(uintptr_t(record));
}

bool IsRenderRecordRejected(const void* record)
{
    return IsRejected(record);
}

// Must run once per load on a record that passed its check. A second run would add the bases again
// and square the distances again. Pointers are moved first because the steps after it reach
// primitives, buffers and distances through them.
void ResolveRenderRecord(uint32_t typeId, void* record, const int32_t bases[4])
{
    MovePointers(typeId, record, bases);
    // Stored data holds no device objects: whatever the bundle left in those words is cleared, so
    // a release never reaches an object that was not made here.
    switch (typeId)
    {
    case kTypeRaster:
        static_cast<KoRaster*>(record)->texture = nullptr;
        break;
    case kTypeVertexDescriptor:
        static_cast<VertexDescriptor*>(record)->declaration = nullptr;
        break;
    case kTypeShaderProgramBuffer:
        static_cast<ShaderProgram*>(record)->shader = nullptr;
        break;
    case kTypeRenderable:
    {
        auto* r = static_cast<Renderable*>(record);
        for (uint32_t i = 0; i < r->primitiveCount; ++i)
        {
            RenderPrimitive* p = r->Primitive(i);
            p->indexBuffer->buffer = nullptr;
            for (uint32_t k = 0; k < p->streamCount; ++k)
                p->streams[k]->buffer = nullptr;
        }
        break;
    }
    default:
        break;
    }
    switch (typeId)
    {
    case kTypeVertexDescriptor:
    {
        auto* d = static_cast<VertexDescriptor*>(record);
        d->one = 1;
        // The declaration exists as soon as the bundle is resolved.
        VertexDescriptor::CreateDeclaration(d);
        break;
    }
    case kTypeRenderable:
        static_cast<Renderable*>(record)->flags |= kRenderableResolved;
        break;
    case kTypeSamplerState:
        AdjustSampler(static_cast<SamplerState*>(record));
        break;
    case kTypeModel:
    {
        auto* m = static_cast<Model*>(record);
        float* distances = At<float>(m->lodDistances);
        // Distances of 10 and 20 become 100 and 400, so they can be compared with squared lengths.
        // A null list is skipped.
        for (uint32_t i = 0; distances != nullptr && i < m->lodCount; ++i)
            distances[i] *= distances[i];
        break;
    }
    default:
        break;
    }
}

void UnresolveRenderRecord(uint32_t typeId, void* record, const int32_t bases[4])
{
    switch (typeId)
    {
    case kTypeRaster:
        static_cast<KoRaster*>(record)->reserved0 -= uint32_t(bases[1]);
        break;
    case kTypeMaterialState:
    {
        auto* s = static_cast<MaterialState*>(record);
        // The markers are written while the pointers are still addresses; after UnfixPointer they
        // could no longer be followed.
        if (s->blend)
            s->blend->marker = 1;
        if (s->depthStencil)
            s->depthStencil->marker = 1;
        if (s->rasterizer)
            s->rasterizer->marker = 1;
        UnfixPointer(s->blend, bases[0]);
        UnfixPointer(s->depthStencil, bases[0]);
        UnfixPointer(s->rasterizer, bases[0]);
        break;
    }
    case kTypeShaderProgramBuffer:
        static_cast<ShaderProgram*>(record)->reserved -= uint32_t(bases[1]);
        break;
    case kTypeInstanceList:
    {
        auto* l = static_cast<InstanceList*>(record);
        if (l->instances == 0)
            break;
        auto* instances = At<ModelInstance>(l->instances);
        // The model imports are cleared first, since the array cannot be reached once its pointer
        // is an offset again.
        for (uint32_t i = 0; i < l->count; ++i)
            instances[i].model = nullptr;
        UnfixPointer(&l->instances, bases[0]);
        break;
    }
    case kTypeModel:
    {
        auto* m = static_cast<Model*>(record);
        // The binding block is handled before the model's own pointer to it is turned back,
        // because reaching it needs the address.
        if (m->bindingBlock != 0)
            UnrelocateBindingBlock(At<ModelBindingBlock>(m->bindingBlock), bases[0]);
        UnfixPointer(&m->renderables, bases[0]);
        UnfixPointer(&m->lodTable, bases[0]);
        UnfixPointer(&m->lodDistances, bases[0]);
        UnfixPointer(&m->bindingBlock, bases[0]);
        break;
    }
    case kTypeColourCube:
    {
        auto* c = static_cast<ColourCube*>(record);
        // The record lies at the start of its main block, so its own address serves as the base
        // here.
        c->texels -= uint32_t(uintptr_t(record));
        break;
    }
    default:
        break;
    }
}

// Expects the bytes to be at their new place already, with `record` as the new address, because
// MovePointers follows the pointers it has just moved. The map entry is carried over first so that
// the lookup below finds the record.
void RelocateRenderRecord(uint32_t typeId, void* record, const int32_t deltas[4])
{
    if (deltas[0] != 0)
        MovedRenderRecord(static_cast<uint8_t*>(record) - deltas[0], record);
    if (!IsAcceptedAs(record, typeId))
        return;
    // Only pointers move: no distances squared again, no second declaration, no settings applied.
    MovePointers(typeId, record, deltas);
    // Keeps the stored origin in step with the data pointers, so a later re-check still gets the
    // right offsets. The main address was updated by MovedRenderRecord.
    Accepted()[uintptr_t(record)].blocks.disposable += uint32_t(deltas[1]);
}

void MovedRenderRecord(const void* from, const void* to)
{
    const auto it = Accepted().find(uintptr_t(from));
    if (it == Accepted().end() || from == to)
        return;
    // Copied before the erase, which invalidates the iterator. The copy keeps the fixed-up state,
    // so a moved record is not fixed up again, and it replaces any entry already at the new
    // address.
    AcceptedRecord moved = it->second;
    moved.blocks.main = uint32_t(uintptr_t(to));
    Accepted().erase(it);
    Accepted()[uintptr_t(to)] = moved;
}

// Shader programs may be passed in twice, as a shader can ask for one early. Other types have no
// such early return and must come here once per load, or they would acquire their device objects
// again.
bool FixUpRenderRecord(uint32_t typeId, void* record)
{
    if (!IsAcceptedAs(record, typeId))
        return false;
    // A program a shader's fix-up needed first is done already (its code pointer is gone).
    if (typeId == kTypeShaderProgramBuffer && IsAcceptedAs(record, typeId, true))
        return true;
    // An import that lies over the record's own data spoils it: refused, as the loader reports.
    if (!StillFits(typeId, record))
    {
        Accepted().erase(uintptr_t(record));
        return false;
    }
    const bool done = FixUpAccepted(typeId, record);
    // A refused record leaves the map at once: what its fix-up took it gave back itself, and no
    // record fixed up after it, before the load's release, may take it for a sound one.
    if (done)
        Accepted()[uintptr_t(record)].state = typeId | kFixedUp;
    else
        Accepted().erase(uintptr_t(record));
    return done;
}

// Gives null for a program that was not accepted or whose fix-up fails, so the caller can treat
// both as a missing program. The const_cast is needed because the fix-up writes into the record.
const ShaderProgram* FixedUpShaderProgram(const ShaderProgram* program)
{
    if (!IsAcceptedAs(program, kTypeShaderProgramBuffer))
        return nullptr;
    // The bundle may hold the program after the shader that names it: its fix-up runs now, while
    // its code is still loaded, and its own turn later finds it done.
    if (!IsAcceptedAs(program, kTypeShaderProgramBuffer, true) &&
        !FixUpRenderRecord(kTypeShaderProgramBuffer, const_cast<ShaderProgram*>(program)))
        return nullptr;
    return program;
}

// Does no checks of its own: the record must be accepted as this type and have just passed
// StillFits. A type with no case needs no work and succeeds.
bool FixUpAccepted(uint32_t typeId, void* record)
{
    switch (typeId)
    {
    case kTypeRaster:
        return FixUpRaster(static_cast<KoRaster*>(record));
    case kTypeRenderable:
        return FixUpRenderable(static_cast<Renderable*>(record));
    case kTypeShaderProgramBuffer:
    {
        auto* p = static_cast<ShaderProgram*>(record);
        const ShaderProgramSource source{At<const void>(p->reserved), nullptr, p->kind == 0 ? 0u : 1u, 0};
        ShaderProgram::CreateFromBytecode(p, source);
        return true;
    }
    case kTypeInstanceList:
        return FixUpInstanceList(static_cast<InstanceList*>(record));
    case kTypeModel:
        return FixUpModel(static_cast<Model*>(record));
    case kTypeShader:
        return FixUpShader(static_cast<Shader*>(record));
    default:
        return true;
    }
}

void ReleaseRenderRecord(uint32_t typeId, void* record)
{
    if (!IsAcceptedAs(record, typeId))
        return;
    // Removed before anything is given back, so a second release stops at the test above. A record
    // that was resolved but not fixed up can be released too, as its device words were cleared to
    // null.
    Accepted().erase(uintptr_t(record));
    switch (typeId)
    {
    case kTypeRaster:
        ReleaseRaster(static_cast<KoRaster*>(record));
        break;
    case kTypeVertexDescriptor:
        VertexDescriptor::Release(static_cast<VertexDescriptor*>(record));
        break;
    case kTypeRenderable:
        ReleaseRenderable(static_cast<Renderable*>(record));
        break;
    case kTypeShaderProgramBuffer:
        static_cast<ShaderProgram*>(record)->ReleaseShader();
        break;
    case kTypeShader:
        // Releasing any shader empties the three id maps.
        ClearRenderIdMaps();
        break;
    default:
        break;
    }
}

// Adds up the parts in the order RenderableOffsetAfter lays them out: header with pointer table,
// then for each primitive its record, one index record and one record per stream. The two must
// agree on sizes and alignments. Unused kinds start at size 0 and alignment 1, which adds nothing.
ko::core::MemoryRequirements RenderableRequirements(uint32_t primitiveCount, const uint8_t* streamCounts)
{
    ko::core::MemoryRequirements out{};
    for (auto& kind : out.kinds)
        kind = {0, 1};
    out.kinds[0] = {32 + 4 * primitiveCount, 4};
    auto add = [&](uint32_t size, uint32_t alignment)
    {
        ko::core::MemoryRequirements part{};
        for (auto& kind : part.kinds)
            kind = {0, 1};
        part.kinds[0] = {size, alignment};
        out.Add(part);
    };
    for (uint32_t i = 0; i < primitiveCount; ++i)
    {
        add(RenderPrimitive::Size(streamCounts[i]), 16);
        add(16, 4);
        for (uint32_t s = 0; s < streamCounts[i]; ++s)
            add(16, 4);
    }
    return out;
}

// Offset just past the first n primitives; n of 0 gives the aligned end of the pointer table, and
// n above the count gives the end of the last one. For two primitives with 1 and 2 streams, the
// table ends at 40 and rounds to 48. The first adds 80 and 32 to reach 160, the second 80 and 48
// to reach 288.
uint32_t RenderableOffsetAfter(uint32_t n, uint32_t primitiveCount, const uint8_t* streamCounts)
{
    uint32_t offset = ((32 + 4 * primitiveCount) + 15) & ~15u;
    for (uint32_t i = 0; i < n && i < primitiveCount; ++i)
    {
        offset = (offset + 15) & ~15u;
        offset += RenderPrimitive::Size(streamCounts[i]);
        offset = (offset + 3) & ~3u;
        offset += 16 * (1 + streamCounts[i]);
    }
    return offset;
}

ko::core::MemoryRequirements ColourCubeRequirements(const ColourCube* record)
{
    ko::core::MemoryRequirements out{};
    for (auto& kind : out.kinds)
        kind = {0, 1};
    const uint64_t bytes = ColourCube::RequiredBytes(record->edge);
    // A size over 32 bits is held at the maximum instead of wrapping to a small value that would
    // seem to fit. An edge of 32 needs 98320 bytes; an edge of 1128 would need 4305747472 and is
    // held at 0xFFFFFFFF.
    out.kinds[0] = {bytes > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(bytes), 16};
    return out;
}
