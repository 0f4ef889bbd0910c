/*
 * Recognises AIFF and Layer III data and splits it into units, through a descriptor of three
 * functions for each format. A registry attached to the system copies the descriptors and asks
 * their probes in turn. After that, cut decides how many of the offered bytes make the next unit,
 * and info finds the sample bytes inside that unit. For AIFF the two count frames independently,
 * so each needs a zeroed state of its own and must meet the same units in the same order. The
 * header parsers further down keep no state, and both functions call them.
 */
#include "audio/plugins/generic_formats.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "audio/codecs/layer3_frame_decoder.h"
#include "audio/codecs/layer3_tables.h"
#include "audio/core/plugin.h"
#include "core/memory/allocator.h"

namespace ko::audio::core
{
namespace
{
constexpr uint32_t kAiffIdentifyBytes = 12;
constexpr uint32_t kAiffHeaderLimit = 4096;
// Serves as the range of start positions the probe scans and as the size at which it stops asking
// for more bytes.
constexpr uint32_t kMp3IdentifyBytes = 4096;
constexpr uint32_t kMp3SearchReserve = 1443;
constexpr const char* kRegistryTag = "ko::audio::core::GenericFormatRegistry";
constexpr const char* kNodeTag = "ko::audio::core::GenericFormatRegistry::Node";

// Widens before shifting, because a byte of 0x80 or more shifted by 24 as an int would leave its
// range. Reads four bytes unchecked; callers test the length first.
uint32_t GfBe32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
uint32_t GfBe16(const uint8_t* p)
{
    return uint32_t(p[0]) << 8 | p[1];
}

// --- AIFF ---

struct GfAiffState
{
    // Counts down to 0, which keeps chunks that follow the samples in the file from being taken
    // for samples.
    uint32_t framesLeft;
    uint8_t phase; // 0 header, 1 data, 2 done
    uint8_t channels;
    uint8_t bits;
    // Set by Info when it first hands out samples; Cut does not touch it.
    uint8_t firstGiven;
};
static_assert(sizeof(GfAiffState) == 8, "the AIFF handler's state");

// The 0 means "not supported": ParseAiffHeader refuses a depth by it, so a depth added here is
// accepted there too.
uint32_t GfAiffTag(uint32_t bits)
{
    return bits == 8 ? PlugInId("P8S0") : bits == 16 ? PlugInId("P6B0") : bits == 24 ? PlugInId("P2B0") : 0;
}

// The FORM size in bytes 4 to 7 is ignored. An AIFC file differs at byte 8 and does not match.
int32_t GfAiffProbe(const uint8_t* data, uint32_t size)
{
    if (size < kAiffIdentifyBytes)
        return kProbeNeedMore;
    return std::memcmp(data, "FORM", 4) == 0 && std::memcmp(data + 8, "AIFF", 4) == 0 ? kProbeMatch : kProbeNotThis;
}

// Not 0 once a header is accepted, since the parser demands 1 to 255 channels and a depth of 8, 16
// or 24; GfWholeFrames divides by it. 24-bit stereo gives 6.
uint32_t GfFrameBytes(const GfAiffState& s)
{
    return uint32_t(s.channels) * (uint32_t(s.bits) / 8u);
}

// Whole frames of the bytes, at most the frames left and about the preferred size (one at least).
uint32_t GfWholeFrames(const GfAiffState& s, uint32_t bytes, uint32_t preferred)
{
    const uint32_t frame = GfFrameBytes(s);
    uint32_t n = std::min(bytes / frame, s.framesLeft);
    // A preferred size of 0 means no cap. For 16-bit stereo, 1994 preferred bytes allow 498
    // frames, or 1992 bytes.
    if (preferred != 0)
        n = std::min(n, std::max(preferred / frame, 1u));
    return n;
}

// The state stays untouched until the header parses or fails, so an incomplete header is simply
// read again from its first byte with more data. The first unit holds the header and whatever
// whole frames fit after it; later units hold frames alone.
uint32_t GfAiffCut(void* state, const uint8_t* data, uint32_t size, uint32_t preferred, uint32_t* outBytes)
{
    auto& s = *static_cast<GfAiffState*>(state);
    *outBytes = 0;
    uint32_t header = 0;
    if (s.phase == 0)
    {
        AiffHeader h{};
        const uint32_t parsed = ParseAiffHeader(data, size, &h);
        if (parsed == kAiffHeaderNeedMore)
            return kCutNeedMore;
        if (parsed != kAiffHeaderOk)
        {
            // Everything offered is used up, and Info, given the same bytes, fails the same way
            // and reports the unusable format.
            s.phase = 2;
            *outBytes = size;
            return kCutEnd;
        }
        s.framesLeft = h.frames;
        s.channels = uint8_t(h.channels);
        s.bits = uint8_t(h.bits);
        // A file without frames still passes its header on as a unit, so that Info can report the
        // format; the next call ends the data.
        s.phase = h.frames == 0 ? 2 : 1;
        header = h.dataStart;
        if (s.phase == 2)
        {
            *outBytes = header;
            return kCutGiven;
        }
    }
    if (s.phase == 2)
    {
        *outBytes = size;
        return kCutEnd;
    }
    // The header counts towards the preferred size: 54 header bytes out of 2048 leave 1994 for
    // samples. The fallback is 1 and not 0, because 0 would lift the cap.
    const uint32_t n = GfWholeFrames(s, size - header, preferred > header ? preferred - header : 1);
    if (n == 0 && header == 0)
        return kCutNeedMore;
    s.framesLeft -= n;
    if (s.framesLeft == 0)
        s.phase = 2;
    *outBytes = header + n * GfFrameBytes(s);
    return kCutGiven;
}

// Repeats Cut's parsing and countdown on a separate state. Given Cut's own state it would find
// phase 1 already set and take the header for samples.
void GfAiffInfo(void* state, const uint8_t* data, uint32_t size, const uint8_t** outData, uint32_t* outBytes,
              uint32_t* outFrames, uint8_t* outFirst, GenericFormatInfo* format)
{
    auto& s = *static_cast<GfAiffState*>(state);
    *outData = nullptr;
    *outBytes = 0;
    *outFrames = 0;
    *outFirst = 0;
    uint32_t header = 0;
    if (s.phase == 0)
    {
        AiffHeader h{};
        if (ParseAiffHeader(data, size, &h) != kAiffHeaderOk)
        {
            // Cut passes on a first unit with either a complete header or an error, so a result
            // other than OK ends the data here. The caller sees the failure as rate 0 and decoder
            // tag 0.
            s.phase = 2;
            if (format != nullptr)
                *format = GenericFormatInfo{0.0f, 0, 0, -1};
            return;
        }
        s.framesLeft = h.frames;
        s.channels = uint8_t(h.channels);
        s.bits = uint8_t(h.bits);
        s.phase = h.frames == 0 ? 2 : 1;
        header = h.dataStart;
        // The file's frame count is unsigned; it is clamped so that a huge one cannot turn
        // negative and be read as -1, unknown.
        if (format != nullptr)
            *format = GenericFormatInfo{h.sampleRate, GfAiffTag(h.bits), h.channels, int32_t(std::min(h.frames, 0x7FFFFFFFu))};
    }
    if (s.phase != 1)
        return;
    // No cap this time: Cut has already limited the unit, so all its whole frames are handed out.
    const uint32_t n = GfWholeFrames(s, size - header, 0);
    if (n == 0)
        return;
    s.framesLeft -= n;
    if (s.framesLeft == 0)
        s.phase = 2;
    *outData = data + header;
    *outBytes = n * GfFrameBytes(s);
    *outFrames = n;
    *outFirst = s.firstGiven == 0 ? 1 : 0;
    s.firstGiven = 1;
}

const GenericFormatDesc kGfAiffDesc = {GfAiffProbe, GfAiffCut, GfAiffInfo, PlugInId("AIFF"), kAiffIdentifyBytes, 8, 0};

// --- MPEG audio Layer III ---

struct GfMp3State
{
    uint8_t firstGiven;
    // Kept apart from firstGiven because a caller may pass no format; the flag then stays clear
    // and a later unit can still deliver it.
    uint8_t infoGiven;
    uint8_t spare[2];
};
static_assert(sizeof(GfMp3State) == 4, "the MP3 handler's state");

// A valid header at at, and another one a frame later (inside the bytes).
bool GfChainedPair(const uint8_t* data, uint32_t size, uint32_t at, uint32_t count)
{
    Mp3FrameHeader h{};
    if (at + 4 > size || !ParseMp3FrameHeader(data + at, &h))
        return false;
    uint32_t next = at;
    for (uint32_t k = 0; k < count; ++k)
    {
        // Steps by the length in the header just read, so frames of different lengths chain too. A
        // count of 2 asks for three headers in all.
        next += h.bytes;
        if (next + 4 > size || !ParseMp3FrameHeader(data + next, &h))
            return false;
    }
    return true;
}

// One header proves little, as arbitrary bytes can resemble it, so a match takes an ID3 tag or
// three chained headers.
int32_t GfMp3Probe(const uint8_t* data, uint32_t size)
{
    if (size < 5)
        return kProbeNeedMore;
    // This limits where a match may start; the headers chained to it may lie beyond, up to size.
    const uint32_t scan = std::min(size, kMp3IdentifyBytes);
    for (uint32_t at = 0; at + 3 <= scan; ++at)
    {
        if (data[at] == 0x49 && data[at + 1] == 0x44 && data[at + 2] == 0x33)
            return kProbeMatch;
        if (GfChainedPair(data, size, at, 2))
            return kProbeMatch;
    }
    return size < kMp3IdentifyBytes ? kProbeNeedMore : kProbeNotThis;
}

uint32_t GfMp3Cut(void*, const uint8_t* data, uint32_t size, uint32_t preferred, uint32_t* outBytes)
{
    *outBytes = 0;
    uint32_t at = 0;
    Mp3FrameHeader h{};
    while (at + 4 <= size && ParseMp3FrameHeader(data + at, &h) && at + h.bytes <= size)
    {
        at += h.bytes;
        // Tested after the frame is added, so a unit can overshoot: with 417-byte frames and 2048
        // preferred it takes five, 2085 bytes. With 0 it takes every whole frame offered.
        if (preferred != 0 && at >= preferred)
            break;
    }
    if (at > 0)
    {
        *outBytes = at;
        return kCutGiven;
    }
    // A whole first frame not here yet: wait for it.
    if (size >= 4 && ParseMp3FrameHeader(data, &h))
        return kCutNeedMore;
    // No frame here: search on for two chained headers, keeping room for a whole frame.
    if (size < kMp3SearchReserve)
        return kCutNeedMore;
    // The check above keeps the subtraction from wrapping. With 2443 bytes offered, offsets up to
    // 1000 are tried.
    const uint32_t limit = std::min(size - kMp3SearchReserve, 2 * std::max(preferred, 1u));
    // Offset 0 has already failed as a header. The bytes before the pair go out as a unit of their
    // own, in which Info finds no samples.
    for (uint32_t q = 1; q <= limit; ++q)
        if (GfChainedPair(data, size, q, 1))
        {
            *outBytes = q;
            return kCutGiven;
        }
    return kCutNeedMore;
}

void GfMp3Info(void* state, const uint8_t* data, uint32_t size, const uint8_t** outData, uint32_t* outBytes,
             uint32_t* outFrames, uint8_t* outFirst, GenericFormatInfo* format)
{
    auto& s = *static_cast<GfMp3State*>(state);
    *outData = nullptr;
    *outBytes = 0;
    *outFrames = 0;
    *outFirst = 0;
    uint32_t at = 0, samples = 0;
    Mp3FrameHeader h{}, first{};
    while (at + 4 <= size && ParseMp3FrameHeader(data + at, &h) && at + h.bytes <= size)
    {
        if (at == 0)
            first = h;
        at += h.bytes;
        samples += h.samples;
    }
    // Skipped bytes, such as a tag, do not start with a frame; both flags stay clear for the first
    // unit that does.
    if (at == 0)
        return;
    if (s.infoGiven == 0 && format != nullptr)
    {
        *format = GenericFormatInfo{float(first.rate), PlugInId("MP30"), first.channels, -1};
        s.infoGiven = 1;
    }
    *outData = data;
    *outBytes = at;
    *outFrames = samples;
    *outFirst = s.firstGiven == 0 ? 1 : 0;
    s.firstGiven = 1;
}

const GenericFormatDesc kGfMp3Desc = {GfMp3Probe, GfMp3Cut, GfMp3Info, PlugInId("MP3\0"), kMp3IdentifyBytes, 4, 3};

// Handed to RegisterObject as the registry's release function. The nodes are plain data and need
// no destructor; the registry goes last because it holds the head of their list.
void GfReleaseRegistry(System* system, void* data, uint32_t)
{
    auto* registry = static_cast<GenericFormatRegistry*>(data);
    for (GenericFormatRegistry::Node* n = registry->head; n != nullptr;)
    {
        GenericFormatRegistry::Node* next = n->next;
        system->Free(n);
        n = next;
    }
    registry->~GenericFormatRegistry();
    system->Free(registry);
}
} // namespace

// The first 16 bits are sign and exponent, the other 64 a mantissa with its integer bit written
// out. For 48000 the exponent 0x400E is 15 above the bias 16383 and the mantissa starts with
// 0xBB80, giving 0xBB80 x 2^(48 + 15 - 63) = 48000.
float DecodeAiffRate(const uint8_t bytes[10])
{
    const uint32_t exponent = GfBe16(bytes) & 0x7FFFu;
    const uint64_t mantissa = uint64_t(GfBe32(bytes + 2)) << 32 | GfBe32(bytes + 6);
    if (exponent == 0 || mantissa == 0)
        return 0.0f;
    const double value = std::ldexp(double(mantissa), int32_t(exponent) - 16383 - 63);
    // The largest exponents make ldexp return infinity, and the cap brings that back to a finite
    // rate. The sign is applied last, so ParseAiffHeader can refuse a negative one.
    const float rate = float(std::min(value, 1.0e9));
    return (GfBe16(bytes) & 0x8000u) != 0 ? -rate : rate;
}

// Walks the chunks from byte 12 until SSND, and needs COMM before it. A later failure leaves the
// COMM values in *out, so read them only after kAiffHeaderOk.
uint32_t ParseAiffHeader(const uint8_t* data, uint32_t size, AiffHeader* out)
{
    *out = AiffHeader{};
    if (size < 12)
        return kAiffHeaderNeedMore;
    if (std::memcmp(data, "FORM", 4) != 0 || std::memcmp(data + 8, "AIFF", 4) != 0)
        return kAiffHeaderError;
    bool haveComm = false;
    uint32_t at = 12;
    for (;;)
    {
        if (at > kAiffHeaderLimit)
            return kAiffHeaderError;
        if (uint64_t(at) + 8 > size)
            return kAiffHeaderNeedMore;
        const uint8_t* chunk = data + at;
        const uint32_t bytes = GfBe32(chunk + 4);
        // Comes before the size limit below, because the size of SSND covers the samples and may
        // far exceed 4096.
        if (std::memcmp(chunk, "SSND", 4) == 0)
        {
            if (!haveComm)
                return kAiffHeaderError;
            if (uint64_t(at) + 16 > size)
                return kAiffHeaderNeedMore;
            const uint32_t offset = GfBe32(chunk + 8);
            if (offset > kAiffHeaderLimit)
                return kAiffHeaderError;
            const uint32_t dataStart = at + 16 + offset;
            // Equality passes: the header is complete even when no sample byte has arrived yet.
            if (dataStart > size)
                return kAiffHeaderNeedMore;
            out->dataStart = dataStart;
            return kAiffHeaderOk;
        }
        // Also bounds the step at the end of the loop, so the 32-bit position cannot wrap.
        if (bytes > kAiffHeaderLimit)
            return kAiffHeaderError;
        if (std::memcmp(chunk, "COMM", 4) == 0)
        {
            // Channels take 2 bytes, frames 4, bits 2 and the rate 10, which makes 18.
            if (bytes < 18)
                return kAiffHeaderError;
            if (uint64_t(at) + 8 + 18 > size)
                return kAiffHeaderNeedMore;
            out->channels = GfBe16(chunk + 8);
            out->frames = GfBe32(chunk + 10);
            out->bits = GfBe16(chunk + 14);
            out->sampleRate = DecodeAiffRate(chunk + 16);
            // The handler's state keeps the channel count in a byte.
            if (out->channels == 0 || out->channels > 255 || GfAiffTag(out->bits) == 0 || !(out->sampleRate > 0.0f))
                return kAiffHeaderError;
            haveComm = true;
        }
        // Chunks are padded to an even size.
        at += 8 + bytes + (bytes & 1u);
    }
}

// Reads four bytes, which the caller must have. The payload length leaves out those four, so they
// are added to reach the next header. *out is written on success alone; GfChainedPair and the
// frame loops reuse theirs.
bool ParseMp3FrameHeader(const uint8_t* at, Mp3FrameHeader* out)
{
    Layer3FrameHeader h;
    const int32_t samples = ParseLayer3FrameHeader(GfBe32(at), h);
    if (samples < 0)
        return false;
    *out = {uint32_t(h.payloadLength) + 4u, uint32_t(samples), kLayer3SampleRates[h.rateIndex],
            h.channelMode == 3 ? 1u : 2u};
    return true;
}

const GenericFormatDesc* AiffFormat::GetFormatDesc()
{
    return &kGfAiffDesc;
}

const GenericFormatDesc* Mp3Format::GetFormatDesc()
{
    return &kGfMp3Desc;
}

GenericFormatRegistry* GenericFormatRegistry::GetInstance(System* system)
{
    if (system == nullptr)
        return nullptr;
    if (auto* found = static_cast<GenericFormatRegistry*>(system->FindObject(PlugInId("GFR0"))))
        return found;
    if (system->allocator == nullptr)
        return nullptr;
    void* memory = system->allocator->Allocate(uint32_t(sizeof(GenericFormatRegistry)), kRegistryTag, 0, 16, 0);
    if (memory == nullptr)
        return nullptr;
    auto* registry = new (memory) GenericFormatRegistry();
    registry->system = system;
    // On failure the registry is taken apart here; after success that is left to
    // GfReleaseRegistry.
    if (system->RegisterObject(PlugInId("GFR0"), registry, &GfReleaseRegistry) != 0)
    {
        registry->~GenericFormatRegistry();
        system->Free(memory);
        return nullptr;
    }
    return registry;
}

bool GenericFormatRegistry::RegisterFormat(const GenericFormatDesc* desc)
{
    if (desc == nullptr || system == nullptr || system->allocator == nullptr)
        return false;
    void* memory = system->allocator->Allocate(uint32_t(sizeof(Node)), kNodeTag, 0, 16, 0);
    if (memory == nullptr)
        return false;
    auto* node = new (memory) Node{nullptr, *desc};
    if (tail != nullptr)
        tail->next = node;
    else
        head = node;
    tail = node;
    // Maxima, not sums: AIFF with 12 and 8, then MP3 with 4096 and 4, leave 4096 and 8.
    largestIdentifyBytes = std::max(largestIdentifyBytes, desc->identifyBytes);
    largestStateBytes = std::max(largestStateBytes, desc->stateBytes);
    return true;
}

// Registration order decides between formats that would both match. The result points into the
// registry's node and is valid as long as the registry. An empty registry answers kProbeNotThis
// for any size.
const GenericFormatDesc* GenericFormatRegistry::Identify(const uint8_t* data, uint32_t size, int32_t* result) const
{
    for (const Node* n = head; n != nullptr; n = n->next)
        if (n->desc.probe(data, size) == kProbeMatch)
        {
            *result = kProbeMatch;
            return &n->desc;
        }
    *result = size >= largestIdentifyBytes ? kProbeNotThis : kProbeNeedMore;
    return nullptr;
}
} // namespace ko::audio::core
