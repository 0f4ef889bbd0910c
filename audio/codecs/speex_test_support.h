#pragma once
// What the Speex tests share: a deterministic test signal, the library's own ultra-wideband
// encoder and decoder driven directly (the reference our codec glue is checked against), the
// packet framing of length-prefixed frames, and the Debian speex tools' Ogg files.
#include <cstdint>
#include <string>
#include <vector>

namespace ko::audio::core::speex_test
{
// Samples in the 16-bit range: two tones and a slow sweep, different per seed.
std::vector<float> Signal(uint32_t samples, uint32_t seed);

// The library's encoder at VBR quality q: one byte string per 640-sample frame (terminated).
// complexity 0 keeps the library's default.
std::vector<std::string> EncodeFrames(const std::vector<float>& samples16, float quality, int complexity = 0,
                                      int rate = 0);
// The library's decoder from a fresh state, every sample scaled by 2^-15.
std::vector<float> DecodeFrames(const std::vector<std::string>& frames);
// A library decoder over a stream of frames; samples scaled by 2^-15.
class Decoder
{
public:
    Decoder();
    ~Decoder();
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;
    // False when the library refuses the frame.
    bool Frame(const uint8_t* bytes, uint32_t length, float* out640);

private:
    void* m_state;
};

// Frame groups: for each group, each channel's frame as a length byte and its bytes.
std::vector<uint8_t> Frame(const std::vector<std::vector<std::string>>& channels, uint32_t firstGroup,
                           uint32_t groups);

// The packets of an Ogg file, in order.
std::vector<std::string> OggPackets(const std::vector<uint8_t>& file);
// Runs a command; true when it exits 0.
bool Run(const std::string& command);
std::vector<uint8_t> ReadFile(const std::string& path);
void WriteFile(const std::string& path, const void* data, size_t size);
std::string TempPath(const std::string& name);
} // namespace ko::audio::core::speex_test
