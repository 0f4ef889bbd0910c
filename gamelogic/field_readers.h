#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "resource/loader/resource_handle.h"
#include "resource/vastrel_definition.h"

// Typed readers of data-definition records: each looks its field up by name hash in the
// record's definition and reads the record's bytes at the field's offset. A field the
// definition lacks, and an index at or past the field's count, give the reader's zero.
namespace VastrelFieldAccessor
{
// The fields game logic, its scripts, the event browser and the ambience sounds read, by kind.
// 'Time' and 'Side' are four characters read as a big-endian word.
constexpr uint32_t kTimeField = 0x54696D65;
constexpr uint32_t kSideField = 0x53696465;
constexpr uint32_t kReferenceFields[] = {0x80EC992F, kTimeField, 0xC709A9B3, kSideField, 0x98647E19, 0xD3F44163};
constexpr uint32_t kFloatFields[] = {0x525FD881, 0x277D61F0};
constexpr uint32_t kWordFields[] = {0x2A48F62B, 0x262F2060, 0x262F2069, 0x262F206A, 0x262F206B, 0x262F206C,
                                    0x262F206D, 0x262F206E, 0x262F206F, 0xF7E13DA9, 0xF7E13DAA, 0xA745E92D,
                                    2206329493u, 0x29570624, 0xD0ED6077, 0xCC1A2667, 0x1C6E495F, 0xE8350282,
                                    0xB28AD39B};
constexpr uint32_t kByteFields[] = {0x0C686DBF};
constexpr uint32_t kVectorFields[] = {0x22F56FB9, 0x506170D0, 0xBE8863B4, 0xD0A4CA94};
constexpr uint32_t kArrayElementFields[] = {0x714F260B, 0xC0954B91, 0x67DEA92A, 0x7C7A9566, 0xF180AA9D, 0xABEA5997};
constexpr uint32_t kArrayCountFields[] = {0x714F260B, 0xC0954B91, 0xABEA5997, 0xF180AA9D, 0x088E607C};
constexpr uint32_t kStridedWordFields[] = {0x3F3C2FFC};

// The pointer stored at the field (a nested record or list); null without the field.
const void* ReadReference(const VastrelInstance& record, uint32_t nameHash);
float ReadFloat(const VastrelInstance& record, uint32_t nameHash);
uint32_t ReadWord(const VastrelInstance& record, uint32_t nameHash);
// False (out set to 0) without the field.
bool ReadWord(const VastrelInstance& record, uint32_t nameHash, uint32_t& out);
uint8_t ReadByte(const VastrelInstance& record, uint32_t nameHash);
// The 16 bytes at the field; zero without it.
void ReadVector(const VastrelInstance& record, uint32_t nameHash, KoMathVPU::Vector4& out);
// Word i of the field's array: the word at data + element stride x i.
uint32_t ReadArrayElement(const VastrelInstance& record, uint32_t nameHash, uint32_t index);
bool ReadArrayElement(const VastrelInstance& record, uint32_t nameHash, uint32_t index, uint32_t& out);
const void* ReadArrayPointer(const VastrelInstance& record, uint32_t nameHash, uint32_t index);
uint32_t ReadArrayCount(const VastrelInstance& record, uint32_t nameHash);
// The word at the field's offset + its stride x i.
uint32_t ReadStridedWord(const VastrelInstance& record, uint32_t nameHash, uint32_t index);
// Element i of an array-header field, else the i-th strided float of a plain field.
float ReadFloatAt(const VastrelInstance& record, uint32_t nameHash, uint32_t index);
} // namespace VastrelFieldAccessor

// A loader of one record by id is done when it asked for that id, holds a handle, the data it got
// carries the id and its state has reached 5 (loaded).
constexpr uint32_t kLoaderLoadedState = 5;
bool IsLoadedAs(uint32_t requestedId, const DovResource::THandle& handle, uint32_t loadedId, uint32_t state,
                uint32_t id);

// A running total that also adds into the total it feeds.
struct SharedCounter
{
    void Add(int64_t amount)
    {
        total += amount;
        if (sharedTotal != nullptr)
            *sharedTotal += amount;
    }
    int64_t total = 0;
    int64_t* sharedTotal = nullptr;
};
