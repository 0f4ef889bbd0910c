/*
 * Gives shader constants, samplers and techniques their ids by name, and records which constant
 * and sampler values changed between draws. When a program is set up, RegisterProgramConstants
 * turns its constant names into ids of the shared registry, adding ids for unknown names. A set
 * then reserves room in its command buffer for each new value, keeps the value's 32-bit address
 * under the id and lists the id as changed. WriteChangedList packs the listed ids and addresses
 * into the caller's memory and starts a new list, while the addresses themselves stay for later
 * draws.
 */
#include "render/packets/shader_constant_registry.h"

#include "platform/ptr32.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/math/vector.h"
#include "platform/debug_output.h"
#include "render/device_layer.h"

namespace
{
// Stands in for the default of an id that has none. RegisterArray refuses values larger than this
// block, so a registered constant's bytes can be read from it without passing its end.
alignas(16) const uint8_t g_zeroBlock[kZeroBlockBytes] = {};

// The copy belongs to the caller and must be released with delete[]. Null stays null, which the
// name tables read as a free entry.
char* CopyText(const char* text)
{
    if (text == nullptr)
        return nullptr;
    const size_t n = std::strlen(text) + 1;
    char* copy = new char[n];
    std::memcpy(copy, text, n);
    return copy;
}

void Report(const char* text)
{
    platform::DebugOutput(text);
}
} // namespace

// --- Constant registry --------------------------------------------------------------------------

ShaderConstantRegistry::ShaderConstantRegistry()
{
    // The pointers must be null before Reset runs, because it begins with ClearAll, which releases
    // whatever they hold.
    for (uint32_t i = 0; i < kShaderConstantIds; ++i)
    {
        m_names[i] = nullptr;
        m_defaults[i] = nullptr;
        m_defaultBytes[i] = 0;
    }
    Reset();
}

ShaderConstantRegistry::~ShaderConstantRegistry()
{
    ClearAll();
}

// Names come from new[] and defaults from std::aligned_alloc, hence the two ways of releasing
// them. Pointers are nulled as they go, so a second call is harmless.
void ShaderConstantRegistry::ClearAll()
{
    for (uint32_t i = 0; i < kShaderConstantIds; ++i)
    {
        delete[] m_names[i];
        m_names[i] = nullptr;
        std::free(m_defaults[i]);
        m_defaults[i] = nullptr;
        m_defaultBytes[i] = 0;
        m_entries[i] = ShaderConstantEntryInfo{0, 0, 1, 0, 0};
        m_reservation[i] = 0;
    }
    m_count = 0;
}

// Returns to the built-in constants, not to an empty table; names and defaults added since are
// released, and pointers to them become invalid.
void ShaderConstantRegistry::Reset()
{
    ClearAll();
    static const char* const kNames[6] = {"world",          "view",          "projection",
                                          "viewProjection", "worldViewProj", "worldViewProjectionInverse"};
    // The position in kNames is the id, so the order of the names must not change. Each is a
    // 64-byte matrix, or 4 units.
    for (uint32_t i = 0; i < 6; ++i)
        Register(i, kNames[i], 64);
    RegisterArray(kConstantInstancingMatrixArray, "InstancingMatrixArray", 64, 5);
    RegisterArray(kConstantInstancingIndexArray, "InstancingIndexArray", 16, 5);
}

bool ShaderConstantRegistry::Register(uint32_t id, const char* name, uint32_t elementSize)
{
    return RegisterArray(id, name, elementSize, 1);
}

bool ShaderConstantRegistry::RegisterArray(uint32_t id, const char* name, uint32_t elementSize,
                                           uint32_t count)
{
    // Multiplied in 64 bits so that a huge element size cannot wrap past the limit: 0x80000000 x 2
    // would be 0 in 32 bits. The count stops at 255 because it is stored in one byte.
    const uint64_t bytes = uint64_t(elementSize) * count;
    if (id >= kShaderConstantIds || name == nullptr || count == 0 || count > 255 || bytes > kZeroBlockBytes)
        return false;
    const bool fresh = m_names[id] == nullptr;
    // The old name is freed before the new one is copied, so `name` must not be the table's own
    // string for this id. A default set earlier for the id is kept.
    delete[] m_names[id];
    m_names[id] = CopyText(name);
    m_entries[id].elementSize = uint16_t(elementSize);
    m_entries[id].elementCount = uint8_t(count);
    m_entries[id].units = uint16_t(bytes / 16);
    // Rounded up, while `units` above is rounded down: a 20-byte value has 1 whole unit but
    // reserves 2.
    m_reservation[id] = uint16_t((bytes + 15) / 16);
    // Re-registering an id names it again; only a new id counts.
    if (fresh)
        ++m_count;
    return true;
}

// Compares case-sensitively from id 0 upwards, so the lowest id wins if two share a name. -1 means
// not found, also for a null name.
int32_t ShaderConstantRegistry::Find(const char* name) const
{
    if (name == nullptr)
        return -1;
    // Ids are registered where their owners put them, not packed: look at every one.
    for (uint32_t i = 0; i < kShaderConstantIds; ++i)
        if (m_names[i] != nullptr && std::strcmp(m_names[i], name) == 0)
            return int32_t(i);
    return -1;
}

// An unknown name gives 0, which is also a valid id; use Find where the two must be told apart.
uint8_t ShaderConstantRegistry::FindByName(const char* name) const
{
    const int32_t id = Find(name);
    return id < 0 ? 0 : uint8_t(id);
}

void ShaderConstantRegistry::ResetUploadCache()
{
    for (uint32_t i = 0; i < m_count && i < kShaderConstantIds; ++i)
    {
        m_entries[i].vertexUpload = 0;
        m_entries[i].pixelUpload = 0;
    }
}

// Replaces the id's default with a copy of its own. Zero bytes remove the default, and null data
// with a size leaves a default of zeros.
void ShaderConstantRegistry::SetDefault(uint32_t id, const void* data, uint32_t bytes)
{
    if (id >= kShaderConstantIds)
        return;
    std::free(m_defaults[id]);
    m_defaults[id] = nullptr;
    m_defaultBytes[id] = 0;
    // Whole 16-byte units: 20 bytes become 32, and the last 12 stay zero from the memset. The
    // rounding also meets std::aligned_alloc's rule that the size be a multiple of the alignment.
    const uint32_t rounded = (bytes + 15) & ~15u;
    if (rounded == 0)
        return;
    m_defaults[id] = static_cast<uint8_t*>(std::aligned_alloc(16, rounded));
    m_defaultBytes[id] = rounded;
    std::memset(m_defaults[id], 0, rounded);
    if (data != nullptr)
        std::memcpy(m_defaults[id], data, bytes);
}

// Never null: an id out of range or without a default gets the zero block. DefaultBytes makes the
// same choice, so the pair agrees as long as no default is set between the two calls.
const uint8_t* ShaderConstantRegistry::DefaultData(uint32_t id) const
{
    return id < kShaderConstantIds && m_defaults[id] != nullptr ? m_defaults[id] : g_zeroBlock;
}

uint32_t ShaderConstantRegistry::DefaultBytes(uint32_t id) const
{
    return id < kShaderConstantIds && m_defaults[id] != nullptr ? m_defaultBytes[id] : kZeroBlockBytes;
}

const uint8_t* ShaderConstantRegistry::ZeroBlock()
{
    return g_zeroBlock;
}

// Built on the first call, which C++ makes thread-safe. The tables themselves take no lock, so
// registering must not overlap with use on other threads.
ShaderConstantRegistry& GetShaderConstantRegistry()
{
    static ShaderConstantRegistry registry;
    return registry;
}

// --- Sampler registry ---------------------------------------------------------------------------

SamplerRegistry::SamplerRegistry()
{
    for (char*& n : m_names)
        n = nullptr;
    for (GlobalTextureSlot& s : m_slots)
        s = GlobalTextureSlot{nullptr, nullptr, 0, nullptr};
}

SamplerRegistry::~SamplerRegistry()
{
    Reset();
}

// Only the names are owned here; the sampler and texture pointers of a slot are dropped without
// being released.
void SamplerRegistry::Reset()
{
    for (char*& n : m_names)
    {
        delete[] n;
        n = nullptr;
    }
    for (GlobalTextureSlot& s : m_slots)
    {
        delete[] s.name;
        s = GlobalTextureSlot{nullptr, nullptr, 0, nullptr};
    }
    m_count = 0;
    m_slotCount = 0;
}

bool SamplerRegistry::Register(uint32_t id, const char* name)
{
    if (id >= kSamplerIds || name == nullptr)
        return false;
    const bool fresh = m_names[id] == nullptr;
    delete[] m_names[id];
    m_names[id] = CopyText(name);
    if (fresh)
        ++m_count;
    return true;
}

uint8_t SamplerRegistry::FindByName(const char* name) const
{
    const int32_t id = Find(name);
    return id < 0 ? 0 : uint8_t(id);
}

int32_t SamplerRegistry::Find(const char* name) const
{
    if (name == nullptr)
        return -1;
    for (uint32_t i = 0; i < kSamplerIds; ++i)
        if (m_names[i] != nullptr && std::strcmp(m_names[i], name) == 0)
            return int32_t(i);
    return -1;
}

// Replaces name and stage but keeps the sampler and texture already bound to the slot, so renaming
// does not unbind them.
bool SamplerRegistry::RegisterExtra(uint32_t slot, const char* name, uint8_t stage)
{
    if (slot >= kGlobalTextureSlots || name == nullptr)
        return false;
    GlobalTextureSlot& s = m_slots[slot];
    const bool fresh = s.name == nullptr;
    delete[] s.name;
    s.name = CopyText(name);
    s.stage = stage;
    if (fresh)
        ++m_slotCount;
    return true;
}

uint8_t SamplerRegistry::FindExtraByName(const char* name) const
{
    if (name == nullptr)
        return 0;
    for (uint32_t i = 0; i < m_slotCount && i < kGlobalTextureSlots; ++i)
        if (m_slots[i].name != nullptr && std::strcmp(m_slots[i].name, name) == 0)
            return uint8_t(i);
    return 0;
}

// A slot takes part once it has both a name and a sampler; a null texture is passed on as it is.
void SamplerRegistry::BindGlobalTextures() const
{
    for (uint32_t i = 0; i < m_slotCount && i < kGlobalTextureSlots; ++i)
    {
        const GlobalTextureSlot& s = m_slots[i];
        if (s.name != nullptr && s.sampler != nullptr)
            SetTextureAndSampler(s.sampler, s.texture, s.stage, 0);
    }
}

SamplerRegistry& GetSamplerRegistry()
{
    static SamplerRegistry registry;
    return registry;
}

// --- Technique names ----------------------------------------------------------------------------

TechniqueNameTable::TechniqueNameTable()
{
    for (char*& l : m_lists)
        l = nullptr;
}

TechniqueNameTable::~TechniqueNameTable()
{
    Clear();
}

void TechniqueNameTable::Clear()
{
    for (char*& l : m_lists)
    {
        delete[] l;
        l = nullptr;
    }
}

// A null list is accepted and empties the entry, after which Position finds nothing for this id.
bool TechniqueNameTable::SetNames(uint32_t id, const char* list)
{
    if (id >= kTechniqueIds)
        return false;
    delete[] m_lists[id];
    m_lists[id] = CopyText(list);
    return true;
}

int32_t TechniqueNameTable::Position(uint32_t id, const char* name) const
{
    const char* list = Names(id);
    if (list == nullptr || name == nullptr)
        return -1;
    // Lengths are compared first so that a prefix does not match: in "a,ab,b" the name "ab" is at
    // 1 and "b" at 2. Spaces are not trimmed, and an empty entry still takes up a position.
    const size_t length = std::strlen(name);
    int32_t position = 0;
    for (const char* entry = list;; ++position)
    {
        const char* end = std::strchr(entry, ',');
        const size_t entryLength = end != nullptr ? size_t(end - entry) : std::strlen(entry);
        if (entryLength == length && std::strncmp(entry, name, length) == 0)
            return position;
        if (end == nullptr)
            return -1;
        entry = end + 1;
    }
}

TechniqueNameTable& GetTechniqueNameTable()
{
    static TechniqueNameTable table;
    return table;
}

// --- Changed lists ------------------------------------------------------------------------------

uint8_t* WriteChangedIds(uint8_t* destination, const uint8_t* ids, const uint32_t* pointers, uint32_t count)
{
    // Layout: ids padded to 4 bytes, then one address per id, then zeros up to a whole number of
    // units. Five ids take 5 + 3 + 20 = 28 bytes before that last padding. The destination must
    // have room for ChangedListUnits(count) units.
    const uint32_t idBytes = (count + 3) & ~3u;
    std::memcpy(destination, ids, count);
    std::memset(destination + count, 0, idBytes - count);
    std::memcpy(destination + idBytes, pointers, size_t(count) * 4);
    const uint32_t total = ChangedListUnits(count) * 16;
    std::memset(destination + idBytes + count * 4, 0, total - idBytes - count * 4);
    return destination + total;
}

namespace
{
template <uint32_t N> struct SetOps
{
    // Null without touching the buffer when there is no command buffer or nothing to reserve;
    // otherwise the buffer may still refuse.
    static uint8_t* Take(RenderCommandBuffer* commands, uint32_t units)
    {
        return commands != nullptr && units != 0 ? commands->Reserve(units) : nullptr;
    }
    // An id set twice is listed twice, and both entries later get its latest address. When the
    // list is full the id is not stored; the flag makes Write rebuild the list instead.
    static void List(uint8_t& changedCount, uint8_t& overflowed, uint8_t* changed, uint32_t id)
    {
        if (changedCount < kChangedListCapacity)
            changed[changedCount++] = uint8_t(id);
        else
            overflowed = 1;
    }
    // Replaces the list with ids 0 to n - 1, so whatever was listed before, in whatever order, no
    // longer matters.
    static void MarkAll(uint8_t& changedCount, uint8_t& overflowed, uint8_t* changed, uint32_t registered)
    {
        const uint32_t n = registered < N ? registered : N;
        for (uint32_t i = 0; i < n; ++i)
            changed[i] = uint8_t(i);
        changedCount = uint8_t(n);
        overflowed = 0;
    }
    // After an overflow the count written can exceed the current changedCount, since the list is
    // rebuilt from the registered ids; the destination must be large enough for that case.
    static uint8_t* Write(uint8_t* destination, uint8_t* countOut, uint8_t& changedCount, uint8_t& overflowed,
                          uint8_t* changed, const uint32_t* values, uint32_t registered)
    {
        if (overflowed)
            MarkAll(changedCount, overflowed, changed, registered);
        uint32_t pointers[kChangedListCapacity];
        // Addresses are looked up now rather than when the id was listed, so the last value set
        // before the write is the one sent.
        for (uint32_t i = 0; i < changedCount; ++i)
            pointers[i] = values[changed[i]];
        uint8_t* end = WriteChangedIds(destination, changed, pointers, changedCount);
        *countOut = changedCount;
        // Only the list starts over; `values` keeps its addresses for a later MarkAll.
        changedCount = 0;
        return end;
    }
};
} // namespace

// Forgets every address, so 0 stands for a value not set; the command buffer pointer is left
// alone.
void ShaderConstantSet::Clear()
{
    std::memset(values, 0, sizeof values);
    changedCount = 0;
    overflowed = 0;
}

// The address is stored before the bytes are there: the caller must fill the room before the
// packet is used. If the reservation fails, the previous address stays in place.
uint8_t* ShaderConstantSet::ReserveUntracked(uint32_t id)
{
    if (id >= kShaderConstantIds)
        return nullptr;
    uint8_t* p = SetOps<kShaderConstantIds>::Take(commands, GetShaderConstantRegistry().ReservationUnits(id));
    if (p != nullptr)
        values[id] = uint32_t(uintptr_t(p));
    return p;
}

// The id is listed only after the room was obtained, so a refused reservation leaves neither a new
// address nor a changed entry.
uint8_t* ShaderConstantSet::Reserve(uint32_t id)
{
    uint8_t* p = ReserveUntracked(id);
    if (p != nullptr)
        SetOps<kShaderConstantIds>::List(changedCount, overflowed, changed, id);
    return p;
}

bool ShaderConstantSet::SetBytes(uint32_t id, const void* data, uint32_t bytes)
{
    uint8_t* p = Reserve(id);
    if (p == nullptr)
        return false;
    // Copies no more than was reserved: 100 bytes given for a 64-byte constant are cut to 64. A
    // shorter value leaves the rest of the room unwritten.
    const size_t room = size_t(GetShaderConstantRegistry().ReservationUnits(id)) * 16;
    std::memcpy(p, data, room < bytes ? room : bytes);
    return true;
}

// Works like SetBytes but does not list the id, so WriteChangedList sends the new address only if
// the id is listed in another way, as by MarkAllChanged.
bool ShaderConstantSet::SetUntrackedBytes(uint32_t id, const void* data, uint32_t bytes)
{
    uint8_t* p = ReserveUntracked(id);
    if (p == nullptr)
        return false;
    const size_t room = size_t(GetShaderConstantRegistry().ReservationUnits(id)) * 16;
    std::memcpy(p, data, room < bytes ? room : bytes);
    return true;
}

bool ShaderConstantSet::SetMatrix(uint32_t id, const KoMathVPU::Matrix44& matrix)
{
    return SetBytes(id, &matrix, uint32_t(sizeof matrix));
}

void ShaderConstantSet::MarkAllChanged()
{
    SetOps<kShaderConstantIds>::MarkAll(changedCount, overflowed, changed,
                                        GetShaderConstantRegistry().Count());
}

uint8_t* ShaderConstantSet::WriteChangedList(uint8_t* destination, uint8_t* countOut)
{
    return SetOps<kShaderConstantIds>::Write(destination, countOut, changedCount, overflowed, changed, values,
                                             GetShaderConstantRegistry().Count());
}

void SamplerBindingSet::Clear()
{
    std::memset(values, 0, sizeof values);
    changedCount = 0;
    overflowed = 0;
}

uint8_t* SamplerBindingSet::ReserveUntracked(uint32_t id)
{
    if (id >= kSamplerIds)
        return nullptr;
    uint8_t* p = SetOps<kSamplerIds>::Take(commands, 1);
    if (p != nullptr)
        values[id] = uint32_t(uintptr_t(p));
    return p;
}

uint8_t* SamplerBindingSet::Reserve(uint32_t id)
{
    uint8_t* p = ReserveUntracked(id);
    if (p != nullptr)
        SetOps<kSamplerIds>::List(changedCount, overflowed, changed, id);
    return p;
}

void WriteSamplerSlot(uint8_t* slot, const SamplerState* state, const KoRaster* texture)
{
    // Texture first, then sampler state, as 32-bit addresses; with the two zero words this fills
    // exactly the one unit ReserveUntracked takes. Only addresses are stored, so both objects must
    // outlive the use of the slot.
    const uint32_t words[4] = {Ptr32<const KoRaster>(texture).Raw(), Ptr32<const SamplerState>(state).Raw(),
                               0, 0};
    std::memcpy(slot, words, sizeof words);
}

bool SamplerBindingSet::SetBinding(uint32_t id, const SamplerState* state, const KoRaster* texture)
{
    uint8_t* p = Reserve(id);
    if (p == nullptr)
        return false;
    WriteSamplerSlot(p, state, texture);
    return true;
}

void SamplerBindingSet::MarkAllChanged()
{
    SetOps<kSamplerIds>::MarkAll(changedCount, overflowed, changed, GetSamplerRegistry().Count());
}

uint8_t* SamplerBindingSet::WriteChangedList(uint8_t* destination, uint8_t* countOut)
{
    return SetOps<kSamplerIds>::Write(destination, countOut, changedCount, overflowed, changed, values,
                                      GetSamplerRegistry().Count());
}

// --- Program constants --------------------------------------------------------------------------

bool RegisterProgramConstants(uint8_t* ids, uint8_t* programPositions, uint32_t* pointers,
                              const ProgramConstantInfo* programInfo, uint32_t count)
{
    ShaderConstantRegistry& registry = GetShaderConstantRegistry();
    bool complete = true;
    for (uint32_t i = 0; i < count; ++i)
    {
        const ProgramConstantInfo& info = programInfo[i];
        // A name already known keeps its registered size and default; the program's own default is
        // used only for an id created here. A null name is not found and is then refused by
        // Register.
        int32_t id = registry.Find(info.name);
        if (id < 0)
        {
            const uint32_t next = registry.Count();
            // One register is 16 bytes, so a matrix of 4 registers asks for 64.
            const uint32_t bytes = 16u * info.registerCount;
            if (next >= kShaderConstantIds || !registry.Register(next, info.name, bytes))
            {
                // No id left (or a value too large to reserve): the constant is not uploaded.
                char text[200];
                // The name is cut at 120 characters, so the whole message fits into 200 bytes,
                // line end included.
                std::snprintf(text, sizeof text, "Render: no shader constant id left for \"%.120s\"\n",
                              info.name != nullptr ? info.name : "");
                Report(text);
                complete = false;
                // Keeps one id per program constant so the arrays stay aligned. As 0 is a valid id
                // too, the false return value is what tells the caller.
                ids[i] = 0;
                continue;
            }
            registry.SetDefault(next, info.defaultValue, bytes);
            id = int32_t(next);
        }
        ids[i] = uint8_t(id);
    }
    if (count > 1)
    {
        // Swaps the id with its position and pointer, because the three arrays are parallel. The
        // search starts at 1: an id already in front needs no move.
        auto swapToFront = [&](uint8_t wanted)
        {
            for (uint32_t i = 1; i < count; ++i)
                if (ids[i] == wanted)
                {
                    std::swap(ids[0], ids[i]);
                    if (programPositions != nullptr)
                        std::swap(programPositions[0], programPositions[i]);
                    if (pointers != nullptr)
                        std::swap(pointers[0], pointers[i]);
                    return;
                }
        };
        // The order matters: the world id goes last so that it ends up in front if both are
        // present. With ids {x, world, array} the first call gives {array, world, x} and the
        // second {world, array, x}.
        swapToFront(kConstantInstancingMatrixArray);
        swapToFront(kConstantWorld);
    }
    return complete;
}
