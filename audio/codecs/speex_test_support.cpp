/*
 * Makes a repeatable signal, runs it through the Speex library's ultra-wideband encoder and
 * decoder, and packs, unpacks and stores the results. Encoding and decoding go in steps of 640
 * samples and keep codec state from one frame to the next, so frames have to be decoded in the
 * order they were encoded. The remaining helpers lay frames out as packets, pull packets out of
 * Ogg pages, run commands and move bytes to and from disk.
 */
#include "audio/codecs/speex_test_support.h"

#include <speex/speex.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace ko::audio::core::speex_test
{
std::vector<float> Signal(uint32_t samples, uint32_t seed)
{
    std::vector<float> s(samples);
    const double f1 = 0.021 + 0.007 * seed, f2 = 0.173 + 0.031 * seed;
    for (uint32_t i = 0; i < samples; ++i)
    {
        const double t = double(i);
        const double sweep = std::sin(t * (0.002 + t * 2.0e-6) + seed);
        // The three amplitudes add up to 15000, so the sum stays well inside 16 bits; floor makes
        // the values whole numbers.
        s[i] = float(std::floor(9000.0 * std::sin(t * f1) + 3500.0 * std::sin(t * f2 + 1.0) + 2500.0 * sweep));
    }
    return s;
}

std::vector<std::string> EncodeFrames(const std::vector<float>& samples16, float quality, int complexity, int rate)
{
    void* state = speex_encoder_init(speex_lib_get_mode(SPEEX_MODEID_UWB));
    if (complexity != 0)
        speex_encoder_ctl(state, SPEEX_SET_COMPLEXITY, &complexity);
    if (rate != 0)
        speex_encoder_ctl(state, SPEEX_SET_SAMPLING_RATE, &rate);
    int vbr = 1;
    // Quality goes in as a float through the VBR control, so VBR has to be on for it to take
    // effect.
    speex_encoder_ctl(state, SPEEX_SET_VBR, &vbr);
    speex_encoder_ctl(state, SPEEX_SET_VBR_QUALITY, &quality);
    SpeexBits bits;
    speex_bits_init(&bits);
    std::vector<std::string> frames;
    std::vector<float> frame(640);
    for (size_t at = 0; at < samples16.size(); at += 640)
    {
        // The last frame is filled up with zeros: 1000 samples give two frames, the second with
        // 360 samples and 280 zeros.
        for (size_t i = 0; i < 640; ++i)
            frame[i] = at + i < samples16.size() ? samples16[at + i] : 0.0f;
        // Without the reset each string would also hold the frames before it. The encoder state is
        // kept, since a frame is coded relative to earlier ones.
        speex_bits_reset(&bits);
        speex_encode(state, frame.data(), &bits);
        speex_bits_insert_terminator(&bits);
        char bytes[2000];
        const int n = speex_bits_write(&bits, bytes, sizeof bytes);
        frames.emplace_back(bytes, size_t(n));
    }
    speex_bits_destroy(&bits);
    speex_encoder_destroy(state);
    return frames;
}

Decoder::Decoder() : m_state(speex_decoder_init(speex_lib_get_mode(SPEEX_MODEID_UWB)))
{
    spx_int32_t rate = 32000;
    speex_decoder_ctl(m_state, SPEEX_SET_SAMPLING_RATE, &rate);
}

Decoder::~Decoder() { speex_decoder_destroy(m_state); }

bool Decoder::Frame(const uint8_t* bytes, uint32_t length, float* out640)
{
    SpeexBits bits;
    // The bits read straight from the caller's bytes and own no memory, so there is no
    // speex_bits_destroy here.
    speex_bits_set_bit_buffer(&bits, const_cast<uint8_t*>(bytes), int(length));
    const bool ok = speex_decode(m_state, &bits, out640) == 0;
    for (uint32_t i = 0; i < 640; ++i)
        out640[i] *= 1.0f / 32768.0f;
    return ok;
}

std::vector<float> DecodeFrames(const std::vector<std::string>& frames)
{
    Decoder d;
    std::vector<float> out(frames.size() * 640);
    for (size_t f = 0; f < frames.size(); ++f)
        d.Frame(reinterpret_cast<const uint8_t*>(frames[f].data()), uint32_t(frames[f].size()), out.data() + f * 640);
    return out;
}

std::vector<uint8_t> Frame(const std::vector<std::vector<std::string>>& channels, uint32_t firstGroup,
                           uint32_t groups)
{
    std::vector<uint8_t> packet;
    // Groups are the outer loop, so two channels come out as L0 R0 L1 R1. Each channel needs at
    // least firstGroup + groups frames, as the index is not checked.
    for (uint32_t g = firstGroup; g < firstGroup + groups; ++g)
        for (const auto& frames : channels)
        {
            packet.push_back(uint8_t(frames[g].size()));
            packet.insert(packet.end(), frames[g].begin(), frames[g].end());
        }
    return packet;
}

std::vector<std::string> OggPackets(const std::vector<uint8_t>& file)
{
    std::vector<std::string> packets;
    std::string current;
    size_t at = 0;
    // A page starts with 27 fixed bytes, the last of which counts the entries of the segment table
    // that follows.
    while (at + 27 <= file.size() && std::equal(file.begin() + long(at), file.begin() + long(at) + 4, "OggS"))
    {
        const uint32_t segments = file[at + 26];
        size_t body = at + 27 + segments;
        for (uint32_t s = 0; s < segments && body <= file.size(); ++s)
        {
            const uint32_t lace = file[at + 27 + s];
            current.append(reinterpret_cast<const char*>(file.data() + body),
                           std::min<size_t>(lace, file.size() - body));
            body += lace;
            // A segment of 255 bytes means the packet goes on, so 600 bytes are laced 255, 255, 90
            // and 510 bytes end with a 0. The string outlives the page loop, which joins a packet
            // that runs over into the next page.
            if (lace < 255)
            {
                packets.push_back(current);
                current.clear();
            }
        }
        at = body;
    }
    return packets;
}

bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }

std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that can't be opened gives an empty vector.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const void* data, size_t size)
{
    std::ofstream out(path, std::ios::binary);
    out.write(static_cast<const char*>(data), std::streamsize(size));
}

std::string TempPath(const std::string& name)
{
    // The process id keeps test processes running side by side from sharing files.
    return (std::filesystem::temp_directory_path() / ("dov_speex_" + std::to_string(::getpid()) + "_" + name)).string();
}
} // namespace ko::audio::core::speex_test
