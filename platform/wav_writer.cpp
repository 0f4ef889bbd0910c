/*
 * Writes 16-bit PCM sound to a WAV file whose length is not known in advance. Open writes a header
 * with a data size of zero, Append adds samples and counts them, and Close rewrites the header
 * with the final sizes.
 */
#include "platform/wav_writer.h"

#include <sys/types.h>
#include <unistd.h>

namespace platform
{
namespace
{
void WavPutU16(std::FILE* f, uint16_t v)
{
    // Shifting puts the low byte first, as WAV requires, whatever the machine's byte order.
    const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
    std::fwrite(b, 1, 2, f);
}

void WavPutU32(std::FILE* f, uint32_t v)
{
    const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    std::fwrite(b, 1, 4, f);
}
} // namespace

bool WavWriter::Open(const std::string& path, uint16_t channels, uint32_t rate)
{
    // Finishes a file still open from an earlier use, before the counters are cleared.
    Close();
    m_file = std::fopen(path.c_str(), "wb");
    m_channels = channels;
    m_rate = rate;
    m_dataBytes = 0;
    if (m_file != nullptr)
        WriteHeader();
    return m_file != nullptr;
}

void WavWriter::Append(const uint8_t* bytes, uint32_t count)
{
    if (m_file == nullptr || count == 0)
        return;
    std::fwrite(bytes, 1, count, m_file);
    m_dataBytes += count;
}

void WavWriter::Truncate(uint32_t dataBytes)
{
    if (m_file == nullptr || dataBytes >= m_dataBytes)
        return;
    // Buffered samples must reach the file first, or they would be written after the cut.
    std::fflush(m_file);
    // 44 is the header's length, so dataBytes counts samples only.
    if (ftruncate(fileno(m_file), off_t(44) + off_t(dataBytes)) != 0)
        return;
    m_dataBytes = dataBytes;
    std::fseek(m_file, 0, SEEK_END);
}

void WavWriter::Close()
{
    if (m_file == nullptr)
        return;
    std::fseek(m_file, 0, SEEK_SET);
    WriteHeader();
    std::fclose(m_file);
    m_file = nullptr;
}

void WavWriter::WriteHeader()
{
    // Stereo at 44100 Hz gives 4 bytes per sample frame and 176400 per second.
    const uint16_t blockAlign = uint16_t(2 * m_channels);
    std::fwrite("RIFF", 1, 4, m_file);
    // The 44 header bytes less the 8 of this tag and size field.
    WavPutU32(m_file, 36 + m_dataBytes);
    std::fwrite("WAVEfmt ", 1, 8, m_file);
    WavPutU32(m_file, 16);
    WavPutU16(m_file, 1);
    WavPutU16(m_file, m_channels);
    WavPutU32(m_file, m_rate);
    WavPutU32(m_file, m_rate * blockAlign);
    WavPutU16(m_file, blockAlign);
    WavPutU16(m_file, 16);
    std::fwrite("data", 1, 4, m_file);
    WavPutU32(m_file, m_dataBytes);
    std::fseek(m_file, 0, SEEK_END);
}
} // namespace platform
