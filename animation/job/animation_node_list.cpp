/*
 * Encodes an animation node list as raw bytes and decodes it again. Each write function takes the
 * position by reference and leaves it just past its output, so consecutive calls build one list. A
 * node is a type word followed by operands in a fixed order, which a reader has to repeat call for
 * call. Rounding follows the address and not the offset in the list, so bytes moved to an address
 * with another remainder modulo 16 would decode wrongly.
 */
#include "animation/job/animation_node_list.h"

#include <cstring>

// The node bytes keep whatever they held; only the cursor and the header fields are reset.
void AnimationParameterBlock::Construct()
{
    cursor = nodes;
    skeleton = nullptr;
    stateBlock = nullptr;
    workingPoseSize = 0;
    stateBlockSize = 0;
}

namespace AnimationNodeWriter
{
uint8_t* AlignTo16(uint8_t* at)
{
    const uintptr_t a = reinterpret_cast<uintptr_t>(at);
    // The outer mask turns a full step of 16 into none: remainder 9 skips 7 bytes, while remainder
    // 0 gives 16 and then 0.
    return at + ((16 - (a & 15u)) & 15u);
}

void WriteWord(uint8_t*& at, uint32_t word)
{
    std::memcpy(at, &word, sizeof word);
    at += sizeof word;
}

void WriteFloat(uint8_t*& at, float value)
{
    std::memcpy(at, &value, sizeof value);
    at += sizeof value;
}

void WritePointer(uint8_t*& at, const void* pointer)
{
    const uintptr_t p = reinterpret_cast<uintptr_t>(pointer);
    // Copied bytewise because a pointer often follows a 4-byte type word and so need not sit on
    // its natural alignment.
    std::memcpy(at, &p, sizeof p);
    at += sizeof p;
}

void WriteVector(uint8_t*& at, const KoMathVPU::Vector4& v)
{
    at = AlignTo16(at);
    std::memcpy(at, &v, sizeof v);
    at += sizeof v;
}

void WriteMatrix(uint8_t*& at, const KoMathVPU::Matrix44& m)
{
    at = AlignTo16(at);
    std::memcpy(at, &m, sizeof m);
    at += sizeof m;
}

namespace
{
void WriteType(uint8_t*& at, EAnimationNodeType type)
{
    WriteWord(at, uint32_t(type));
}
} // namespace

void WriteEnd(uint8_t*& at)
{
    WriteType(at, EAnimationNodeType::End);
}

void WriteLocalToModel(uint8_t*& at)
{
    WriteType(at, EAnimationNodeType::LocalToModel);
}

void WritePalette(uint8_t*& at, void* destination)
{
    WriteType(at, EAnimationNodeType::WritePalette);
    WritePointer(at, destination);
}

void WriteSample(uint8_t*& at, EAnimationNodeType type, uint32_t slot, float weight)
{
    WriteType(at, type);
    WriteWord(at, slot);
    WriteFloat(at, weight);
}

void WriteBoneNode(uint8_t*& at, EAnimationNodeType type, const KoMathVPU::Vector4& value,
                   const KoMathVPU::Vector4& weight, uint32_t bone)
{
    WriteType(at, type);
    // The bone is the last parameter but the first operand, so it shares the first 16 bytes with
    // the type; from an aligned start the value lands at 16 and the weight at 32.
    WriteWord(at, bone);
    WriteVector(at, value);
    WriteVector(at, weight);
}

void WriteSetPoseFlag(uint8_t*& at, uint32_t flag)
{
    WriteType(at, EAnimationNodeType::SetPoseFlag);
    WriteWord(at, flag);
}

void WriteTwoBoneIK(uint8_t*& at, uint32_t endBone, uint32_t offsetMode, uint32_t offsetIndex,
                    const KoMathVPU::Vector4& target, const KoMathVPU::Matrix44& endRotation)
{
    WriteType(at, EAnimationNodeType::TwoBoneIK);
    WriteWord(at, endBone);
    WriteWord(at, offsetMode);
    WriteWord(at, offsetIndex);
    WriteVector(at, target);
    WriteMatrix(at, endRotation);
}

void WriteSurfaceProbe(uint8_t*& at, const void* packets, int32_t packetCount, const uint32_t* boneHashes,
                       int32_t itemCount, const KoMathVPU::Matrix44& probeSpace)
{
    WriteType(at, EAnimationNodeType::SurfaceProbe);
    WritePointer(at, packets);
    WriteWord(at, uint32_t(packetCount));
    WriteWord(at, uint32_t(itemCount));
    for (int32_t i = 0; i < itemCount; ++i)
    {
        // With an 8-byte pointer the words before the items take 20 bytes, so from an aligned
        // start item 0 sits at 32, item 1 at 48, and after two items the matrix at 64.
        at = AlignTo16(at);
        WriteWord(at, boneHashes[i]);
        WriteWord(at, 0);
    }
    WriteMatrix(at, probeSpace);
}
} // namespace AnimationNodeWriter

bool AnimationNodeReader::Take(void* out, size_t bytes, bool align)
{
    // On addresses, so that a position past the end is never formed as a pointer.
    const uintptr_t a = reinterpret_cast<uintptr_t>(at);
    const uintptr_t from = align ? (a + 15u) & ~uintptr_t(15u) : a;
    const uintptr_t last = reinterpret_cast<uintptr_t>(end);
    // The begin test also catches a rounding that wrapped past the top of the address space, and
    // testing from > last first keeps the unsigned last - from from wrapping. With 12 bytes left
    // and 4 to skip, a 16-byte read finds 8 and fails, leaving at and out untouched.
    if (from < reinterpret_cast<uintptr_t>(begin) || from > last || last - from < bytes)
        return false;
    at += from - a;
    std::memcpy(out, at, bytes);
    at += bytes;
    return true;
}

bool AnimationNodeReader::ReadWord(uint32_t& out)
{
    return Take(&out, sizeof out, false);
}

bool AnimationNodeReader::ReadFloat(float& out)
{
    return Take(&out, sizeof out, false);
}

bool AnimationNodeReader::ReadInt(int32_t& out)
{
    return Take(&out, sizeof out, false);
}

bool AnimationNodeReader::ReadPointer(const void*& out)
{
    uintptr_t p;
    if (!Take(&p, sizeof p, false))
        return false;
    out = reinterpret_cast<const void*>(p);
    return true;
}

bool AnimationNodeReader::ReadVector(KoMathVPU::Vector4& out)
{
    return Take(&out, sizeof out, true);
}

bool AnimationNodeReader::ReadMatrix(KoMathVPU::Matrix44& out)
{
    return Take(&out, sizeof out, true);
}

bool AnimationNodeReader::ReadProbeItem(uint32_t& hash, uint32_t& unread)
{
    uint32_t words[2];
    // One Take covers both words, so a truncated item yields neither and the position stays put.
    if (!Take(words, sizeof words, true))
        return false;
    hash = words[0];
    unread = words[1];
    return true;
}
