#pragma once
// The containers of user-supplied sound files, recognised at run time: a registry of format
// handlers (one per system, 'GFR0' in the system's objects) in identification order, and the two
// handlers, AIFF with 8-, 16- or 24-bit samples and MPEG audio Layer III streams. A handler
// identifies its format from the first bytes, cuts the bytes into units it can pass on, and says
// which part of a unit holds sample data and, from the first one, the format.
#include <cstdint>

#include "audio/core/mixer.h"

namespace ko::audio::core
{
struct GenericFormatInfo
{
    float sampleRate;
    uint32_t decoderTag;
    uint32_t channels;
    int32_t totalFrames; // -1 when unknown
};

enum GenericProbeResult : int32_t
{
    kProbeMatch = 0,
    kProbeNeedMore = -1,
    kProbeNotThis = -2,
};
enum GenericCutResult : uint32_t
{
    kCutNeedMore = 0,
    kCutGiven = 1,
    kCutEnd = 2, // the end of the data, or an error; out bytes = everything offered
};

struct GenericFormatDesc
{
    int32_t (*probe)(const uint8_t* data, uint32_t size);
    uint32_t (*cut)(void* state, const uint8_t* data, uint32_t size, uint32_t preferredSize, uint32_t* outBytes);
    void (*info)(void* state, const uint8_t* data, uint32_t size, const uint8_t** outData, uint32_t* outBytes,
                 uint32_t* outFrames, uint8_t* outFirst, GenericFormatInfo* format);
    uint32_t id;
    uint32_t identifyBytes;
    uint32_t stateBytes;
    uint32_t lastWord;
};

struct AiffFormat
{
    static const GenericFormatDesc* GetFormatDesc();
};
struct Mp3Format
{
    static const GenericFormatDesc* GetFormatDesc();
};

// An AIFF header as the handler reads it: the sample data's start and what COMM gives.
struct AiffHeader
{
    uint32_t dataStart;
    uint32_t channels;
    uint32_t frames;
    uint32_t bits;
    float sampleRate;
};
enum AiffParseResult : uint32_t
{
    kAiffHeaderOk = 0,
    kAiffHeaderNeedMore = 1,
    kAiffHeaderError = 2,
};
uint32_t ParseAiffHeader(const uint8_t* data, uint32_t size, AiffHeader* out);
// The 80-bit extended number as a float.
float DecodeAiffRate(const uint8_t bytes[10]);

// A Layer III frame header: its length in bytes, samples, rate and channels; false for anything
// else (other layers, free format, bad rates, the reserved version).
struct Mp3FrameHeader
{
    uint32_t bytes;
    uint32_t samples;
    uint32_t rate;
    uint32_t channels;
};
bool ParseMp3FrameHeader(const uint8_t* at, Mp3FrameHeader* out);

class GenericFormatRegistry
{
public:
    struct Node
    {
        Node* next;
        GenericFormatDesc desc;
    };
    // Finds the system's registry or makes and registers it; null when that fails.
    static GenericFormatRegistry* GetInstance(System* system);
    // Appends a copy of the descriptor; false when its node cannot be had.
    bool RegisterFormat(const GenericFormatDesc* desc);
    // The first registered format whose probe matches, or null; *result says whether more bytes
    // could still decide (kProbeNeedMore) or none will match (kProbeNotThis).
    const GenericFormatDesc* Identify(const uint8_t* data, uint32_t size, int32_t* result) const;

    System* system = nullptr;
    Node* head = nullptr;
    Node* tail = nullptr;
    uint32_t largestIdentifyBytes = 0;
    uint32_t largestStateBytes = 0;
    uint32_t counter = 0;
};
} // namespace ko::audio::core
