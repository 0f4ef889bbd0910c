#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math/vector.h"

class LinearArena;
struct QuonModuleContext;

// Particle-effect images: effect descriptions (loaded data) are built into position-independent
// images in a linear arena, with u16 offsets from the start of the image or record that holds
// them, so an image can be copied elsewhere as one block. Every offset and length read from the
// description is checked against the description's size, and a build whose image would pass
// 0xFFFF bytes fails.

constexpr uint32_t kQuonNoSlot = 0xFFFFFFFFu;
constexpr uint32_t kQuonImageLimit = 0xFFFF;

// Bytes of loaded effect data, as a resource hands them out.
struct QuonData
{
    const uint8_t* bytes = nullptr;
    uint32_t size = 0;
};

// What a module's create is given besides its parameters: the effect instance's copy of its
// name descriptor, the instance's value area and the shared interface set (its header).
struct QuonCreationContext
{
    const uint8_t* descriptor = nullptr;
    uint8_t* valueArea = nullptr;
    const uint8_t* interfaceSet = nullptr;

    // Bytes of the instance's value area (the descriptor's figure); 0 without a descriptor.
    uint32_t ValueAreaBytes() const;
    // Bytes of the interface set's value area; 0 without a set or with an empty one.
    uint32_t InterfaceSetValueBytes() const;
};

// The particle modules: created into the arena from their parameter block, run over stretches
// of particles. A create that cannot be completed returns null and fails the effect.
using QuonModuleCreate = uint8_t* (*)(LinearArena* arena, const uint8_t* parameters, uint32_t parameterBytes,
                                      const QuonCreationContext& context);
using QuonModuleExecute = bool (*)(uint8_t* instance, QuonModuleContext* context);
// The version of the module's stored parameter layout; the runner never asks.
using QuonModuleVersion = uint32_t (*)();

struct QuonModuleDescriptor
{
    const char* name;
    QuonModuleCreate create;
    QuonModuleExecute execute;
    QuonModuleVersion version;
};

constexpr uint32_t kQuonModuleTypes = 51;
// Indexed by module number. Mutable so that the module code (and tests) can install their
// operations; the default modules reserve a small block and report that nothing was done.
extern QuonModuleDescriptor QuonModuleTable[kQuonModuleTypes];
// Puts the default operations back.
void ResetQuonModuleTable();

struct QuonParameterType
{
    const char* name;
    uint32_t size;
    uint32_t alignment;
};
// The value types a name descriptor's type codes index.
constexpr uint32_t kQuonParameterTypes = 15;
extern const QuonParameterType QuonParameterTypeTable[kQuonParameterTypes];
// The types module parameters are authored in.
constexpr uint32_t kQuonParameterValueTypes = 7;
extern const QuonParameterType QuonParameterValueTypeTable[kQuonParameterValueTypes];

// The head of a name descriptor: N names, the descriptor's bytes (this head included) and the
// value area's; then N type codes and the N names, null-terminated, back to back.
struct QuonNameDescriptor
{
    uint8_t count;
    uint8_t reserved0;
    uint16_t bytes;
    uint16_t valueBytes;
    uint16_t reserved1;
};
static_assert(sizeof(QuonNameDescriptor) == 8);

// The head of an interface block, built from a name descriptor: the value area's offset from the
// block's start (0 when it has none), the block's bytes and the written mask; the descriptor copy
// and the value area follow, each 16-byte aligned.
struct QuonInterfaceBlock
{
    uint16_t valueOffset;
    uint16_t bytes;
    uint32_t writtenMask;

    // A value's address by its handle, its written bit set; null for no value.
    uint8_t* Write(uint32_t handle);
};
static_assert(sizeof(QuonInterfaceBlock) == 8);

// An interface handle: the value's byte offset in its value area in bits 2 to 15, its bit of
// the written mask in bits 17 to 21; kQuonNoSlot for a name that is not there.
namespace QuonInterfaceHandle
{
inline uint32_t Offset(uint32_t handle)
{
    return handle & 0xFFFCu;
}
inline uint32_t MaskBit(uint32_t handle)
{
    return (handle >> 17) & 31u;
}
// True when `size` bytes at the handle's offset lie inside a value area of `areaBytes`.
bool Fits(uint32_t handle, uint32_t size, uint32_t areaBytes);
} // namespace QuonInterfaceHandle

// A stream handle: the stream's byte offset in its block in bits 4 to 17 (initialisers use bits
// 4 to 15), bit 0 set for a stream of the scratch block.
namespace QuonStreamHandle
{
constexpr uint32_t kBlockBytes = 2048;
inline uint32_t Offset(uint32_t handle)
{
    return handle & 0x3FFF0u;
}
inline uint32_t InitialiserOffset(uint32_t handle)
{
    return handle & 0xFFF0u;
}
inline bool InScratch(uint32_t handle)
{
    return (handle & 1u) != 0;
}
// True when `slots` elements of `elementBytes` from the stream's offset stay inside a block.
bool Fits(uint32_t handle, uint32_t elementBytes, uint32_t slots);
} // namespace QuonStreamHandle

// Particles of a block: 2032 bytes of streams after the 16-byte header.
constexpr uint32_t kQuonBlockStreamBytes = 2032;

enum QuonParameterTypeId : uint8_t
{
    kQuonBool = 0,
    kQuonUInt = 1,
    kQuonFloat = 2,
    kQuonMatrix34 = 3,
    kQuonVector3 = 4,
    kQuonRandom = 5,
    kQuonSimInterface = 6,
    kQuonRenderInterface = 7,
    kQuonWheelContactList = 8,
    kQuonWheelContact = 9,
    kQuonBindings = 10,
    kQuonTriCache = 11,
    kQuonVehicleParams = 12,
    kQuonConeParams = 13,
    kQuonLightManager = 14,
};

// 12-bit CRC of a name (reflected polynomial 0xC07, start 0xFFF, no final step), low nibble of
// each byte first.
uint32_t QuonNameHash(const char* text);
uint32_t QuonNameHash(const uint8_t* bytes, uint32_t count);

// A bounded text with a write position, a read mark and a column count; when an append finds it
// within two characters of its capacity, the oldest capacity / 128 characters (at least 16) go.
class QuonTextBuilder
{
public:
    QuonTextBuilder(char* buffer, uint32_t capacity);
    void AppendChar(char c);
    void AppendText(const char* text);
    void AppendUnsigned(uint32_t value);
    void AppendSigned(int32_t value);
    void AppendBool(bool value);
    void AppendAddress(uint32_t address);
    void AppendColumns();
    void EndLine();
    void SetColumns(uint32_t columns) { m_columns = columns; }

    const char* Text() const { return m_buffer; }
    uint32_t Position() const { return m_position; }
    int32_t ReadMark() const { return m_readMark; }

private:
    void MakeRoom();

    char* m_buffer;
    uint32_t m_capacity;
    uint32_t m_position = 0;
    int32_t m_readMark = 0;
    uint32_t m_columns = 0;
};

// Red, green and blue raised to 0.45454544, alpha unchanged.
KoMathVPU::Vector4 QuonGammaEncode(const KoMathVPU::Vector4& colour);

namespace QuonRuntime
{
// The parameter image of the global block: a 16-byte head {u16 data offset or 0, u16 end, u32
// change mask}, the parameter block at 16 and the zeroed data block. Null when it does not fit
// or the data is malformed.
uint8_t* BuildGlobalParameters(LinearArena* arena, const QuonData& data);
// The same from the effect's own parameter block.
uint8_t* BuildEffectParameters(LinearArena* arena, const QuonData& data);
// A new instance image, or null when any part does not fit or the data is malformed (the arena
// cursor then stays where the failing step left it).
uint8_t* CreateInstance(LinearArena* arena, const QuonData& effect, const uint8_t* parameterImage,
                        const uint8_t* interfaceSet);
// The one check of loaded effect data before anything is built from it: every offset and
// count of the effect (or the shared description) against its bytes, every name inside its
// descriptor, every module number in the table, every emitter's capacity inside its storage.
bool CheckEffect(const QuonData& effect);
bool CheckGlobalParameters(const QuonData& global);

// The slot reference of a name of the effect's parameter block, or kQuonNoSlot; the type of the
// parameter is stored when asked for.
// Names are compared whole and exactly.
bool FindEffectSlot(const QuonData& effect, uint32_t* reference, const char* name, uint8_t* type = nullptr);
bool FindGlobalSlot(const QuonData& global, uint32_t* reference, const char* name, uint8_t* type = nullptr);
// The same lookups under the names the graphics module uses: the handle, or kQuonNoSlot.
inline uint32_t FindInterface(const QuonData& effect, const char* name)
{
    uint32_t handle = kQuonNoSlot;
    FindEffectSlot(effect, &handle, name);
    return handle;
}
inline uint32_t FindGlobalInterface(const QuonData& global, const char* name)
{
    uint32_t handle = kQuonNoSlot;
    FindGlobalSlot(global, &handle, name);
    return handle;
}

// The graphics module's names of the builds above.
inline uint8_t* CreateInterfaceSet(LinearArena* arena, const QuonData& globalParameters)
{
    return BuildGlobalParameters(arena, globalParameters);
}
inline uint8_t* CreateInterfaceBlock(LinearArena* arena, const QuonData& effect)
{
    return BuildEffectParameters(arena, effect);
}
inline uint8_t* CreateEffectInstance(LinearArena* arena, const QuonData& effect, const uint8_t* inputs,
                                     const uint8_t* interfaceSet)
{
    return CreateInstance(arena, effect, inputs, interfaceSet);
}

// Image field access.
inline uint16_t ReadU16(const uint8_t* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}
inline uint32_t ReadU32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline void WriteU16(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void WriteU32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
} // namespace QuonRuntime

// The records of effect data and of built instances. Offsets inside them are u16 from the start
// of the record that holds them; all fields little-endian, read in place.

// An emitter record of an instance, its simulation list right behind it.
struct QuonEmitter
{
    uint16_t renderList;   // from the record
    uint16_t layoutCopy;   // the copied particle layout table
    uint16_t bytes;        // the record with both lists and its storage
    uint8_t flags;         // QuonImage::kFlag*
    uint8_t reserved;
    uint32_t perBlock;     // particles per block, or the ring's capacity
    uint32_t visibleCount; // what the render pass draws
    union
    {
        struct
        {
            uint32_t firstBlock;
            uint32_t lastBlock;
            uint32_t particleCount;
            uint32_t particleLimit;
            uint32_t nextSerial;
        } blocks;
        uint16_t ring;   // the ring buffer, from the record
        uint8_t marker;  // 255 for a parametric emitter
    } storage;
};
static_assert(sizeof(QuonEmitter) == 36);

// An emitter definition of effect data.
struct QuonEmitterDefinition
{
    uint16_t layout;
    uint16_t simulationList;
    uint16_t renderList;
    uint16_t ringBytes; // ring storage: the buffer with its 16-byte head
    uint16_t reserved0;
    uint8_t flags;
    uint8_t reserved1;
    uint32_t perBlock;
    uint32_t particleLimit;
};
static_assert(sizeof(QuonEmitterDefinition) == 20);

// The head of a module list definition (and of a built QuonModuleList); the group table
// {module entries, iterate flag} follows.
struct QuonModuleListHead
{
    uint16_t entries;
    uint16_t initialisers; // the initialiser records; in a built list the slot table (0: none)
    uint8_t groupCount;
    uint8_t entryCount;
    uint8_t initialiserCount;
    uint8_t slotCount;
};
static_assert(sizeof(QuonModuleListHead) == 8);

// A module entry: in data the parameter block's offset, in a built list the instance's.
struct QuonModuleListEntry
{
    uint16_t offset;
    uint8_t module;
    uint8_t firstSlot;
    uint8_t slotCount;
    uint8_t flags; // bit 0: the execute result counts towards the emitter's
};
static_assert(sizeof(QuonModuleListEntry) == 6);

// An initialiser record of data: its module serves every one of its slots; the slot numbers
// follow, the record padded to an even length.
struct QuonInitialiserRecord
{
    uint16_t parameters;
    uint8_t module;
    uint8_t slots;
};
static_assert(sizeof(QuonInitialiserRecord) == 4);

// Offsets of the records' fields.
namespace QuonImage
{
// Instance image.
constexpr uint32_t kEmitterCount = 0, kParameterCopy = 2, kDataBlock = 4, kEnd = 6, kEmitterTable = 8;
// Emitter record.
constexpr uint32_t kEmitterBytes = sizeof(QuonEmitter);
constexpr uint32_t kRenderList = offsetof(QuonEmitter, renderList), kCopiedBlock = offsetof(QuonEmitter, layoutCopy),
                   kEmitterEnd = offsetof(QuonEmitter, bytes), kFlags = offsetof(QuonEmitter, flags),
                   kCapacityUnit = offsetof(QuonEmitter, perBlock), kParticleCount = offsetof(QuonEmitter, visibleCount),
                   kStorage = offsetof(QuonEmitter, storage);
// Block storage: first and last block links, the particle count, the particle limit (from the
// definition) and the serial the next block takes.
constexpr uint32_t kChunkHead = kStorage + offsetof(decltype(QuonEmitter::storage.blocks), firstBlock),
                   kChunkTail = kStorage + offsetof(decltype(QuonEmitter::storage.blocks), lastBlock),
                   kChunkCount = kStorage + offsetof(decltype(QuonEmitter::storage.blocks), particleCount),
                   kChunkLimit = kStorage + offsetof(decltype(QuonEmitter::storage.blocks), particleLimit),
                   kChunkSerial = kStorage + offsetof(decltype(QuonEmitter::storage.blocks), nextSerial);
constexpr uint32_t kUpdateList = sizeof(QuonEmitter);
// Emitter flags.
constexpr uint8_t kFlagChunked = 1, kFlagCountLeavesOutRemoved = 2, kFlagDropOldest = 4, kFlagSpawner = 8;
// Module list.
constexpr uint32_t kListEntries = offsetof(QuonModuleListHead, entries),
                   kListSlots = offsetof(QuonModuleListHead, initialisers),
                   kListGroups = offsetof(QuonModuleListHead, groupCount),
                   kListModules = offsetof(QuonModuleListHead, entryCount),
                   kListShared = offsetof(QuonModuleListHead, initialiserCount),
                   kListSlotCount = offsetof(QuonModuleListHead, slotCount), kListGroupWords = sizeof(QuonModuleListHead);
// Emitter definition.
constexpr uint32_t kDefinitionLayout = offsetof(QuonEmitterDefinition, layout),
                   kDefinitionSimulation = offsetof(QuonEmitterDefinition, simulationList),
                   kDefinitionRender = offsetof(QuonEmitterDefinition, renderList),
                   kDefinitionRingBytes = offsetof(QuonEmitterDefinition, ringBytes),
                   kDefinitionFlags = offsetof(QuonEmitterDefinition, flags),
                   kDefinitionPerBlock = offsetof(QuonEmitterDefinition, perBlock),
                   kDefinitionLimit = offsetof(QuonEmitterDefinition, particleLimit);
// Module entry and initialiser record.
constexpr uint32_t kEntryModule = offsetof(QuonModuleListEntry, module),
                   kEntryFirstSlot = offsetof(QuonModuleListEntry, firstSlot),
                   kEntrySlotCount = offsetof(QuonModuleListEntry, slotCount),
                   kEntryFlags = offsetof(QuonModuleListEntry, flags);
constexpr uint32_t kRecordModule = offsetof(QuonInitialiserRecord, module),
                   kRecordSlots = offsetof(QuonInitialiserRecord, slots);
} // namespace QuonImage
