#pragma once
#include <cstdint>

#include "core/math/vector.h"

class LinearArena;
struct QuonRunContext;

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

// The particle modules: created into the arena from their description, run over spans of
// particles. The third operation is the modules' own.
using QuonModuleCreate = uint8_t* (*)(LinearArena* arena, const uint8_t* description,
                                      uint32_t descriptionBytes, uint32_t userWord);
using QuonModuleRun = bool (*)(uint8_t* instance, QuonRunContext* context);
using QuonModuleOperation = void (*)(uint8_t* instance, QuonRunContext* context);

struct QuonModuleEntry
{
    const char* name;
    QuonModuleCreate create;
    QuonModuleRun run;
    QuonModuleOperation operation;
};

constexpr uint32_t kQuonModuleTypes = 51;
// Indexed by module type. Mutable so that the module code (and tests) can install their
// operations; the default modules reserve a small block and report that nothing was done.
extern QuonModuleEntry QuonModuleTable[kQuonModuleTypes];
// Puts the default operations back.
void ResetQuonModuleTable();

struct QuonParameterType
{
    const char* name;
    uint32_t size;
    uint32_t alignment;
};
constexpr uint32_t kQuonParameterTypes = 15;
extern const QuonParameterType QuonParameterTypeTable[kQuonParameterTypes];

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
                        uint32_t userWord);

// The slot reference of a name of the effect's parameter block, or kQuonNoSlot; the type of the
// parameter is stored when asked for.
bool FindEffectSlot(const QuonData& effect, uint32_t* reference, const char* name, uint8_t* type = nullptr);
bool FindGlobalSlot(const QuonData& global, uint32_t* reference, const char* name, uint8_t* type = nullptr);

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

// Offsets of the images' fields.
namespace QuonImage
{
// Instance image.
constexpr uint32_t kEmitterCount = 0, kParameterCopy = 2, kDataBlock = 4, kEnd = 6, kEmitterTable = 8;
// Emitter image (36 bytes).
constexpr uint32_t kEmitterBytes = 36;
constexpr uint32_t kRenderList = 0, kCopiedBlock = 2, kEmitterEnd = 4, kFlags = 6, kCapacityUnit = 8,
                   kParticleCount = 12, kStorage = 16;
// Chunked storage: head and tail chunk links, a word, the description's word and a word.
constexpr uint32_t kChunkHead = 16, kChunkTail = 20, kChunkWord = 28;
constexpr uint32_t kUpdateList = 36;
// Emitter flags.
constexpr uint8_t kFlagChunked = 1, kFlagCountLeavesOutRemoved = 2, kFlagModules = 4, kFlagSpawner = 8;
// Module list image.
constexpr uint32_t kListEntries = 0, kListSlots = 2, kListGroups = 4, kListModules = 5, kListShared = 6,
                   kListSlotCount = 7, kListGroupWords = 8;
} // namespace QuonImage
