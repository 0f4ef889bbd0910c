#pragma once
// A plain 16-bit PCM WAV file written as audio comes: the header is rewritten with the sizes
// when the file closes. The sound output and the wave output both write through it.
#include <cstdint>
#include <cstdio>
#include <string>

namespace platform
{
class WavWriter
{
public:
    WavWriter() = default;
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;
    ~WavWriter() { Close(); }
    bool Open(const std::string& path, uint16_t channels, uint32_t rate);
    void Append(const uint8_t* bytes, uint32_t count);
    void Close();
    // Cuts the samples past the first dataBytes bytes.
    void Truncate(uint32_t dataBytes);
    bool IsOpen() const { return m_file != nullptr; }

private:
    void WriteHeader();

    std::FILE* m_file = nullptr;
    uint16_t m_channels = 0;
    uint32_t m_rate = 0;
    uint32_t m_dataBytes = 0;
};
} // namespace platform
