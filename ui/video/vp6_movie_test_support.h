/*
 * Builds small movies in memory, serves them through a device that a test can hold, and works out
 * the pixels to expect. MakeMovie writes a header and key frame records and keeps the compressed
 * data aside; Reference decodes that data without the player, and TextureRows packs a texture in
 * the same layout, so the two compare as plain vectors. Device calls and the test's gate calls may
 * come from different threads and meet at one mutex and condition variable.
 */
#pragma once
// Test helpers for the movie player and its callers: a gated device serving one movie file, a
// counting host allocator, movie files of key frames and their reference decode.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "app/filesystem/dov_device.h"
#include "core/memory/system_allocator.h"
#include "render/device/raster.h"
#include "ui/video/vp6_decode_context.h"
#include "ui/video/vp6_test_frame_writer.h"

namespace Vp6::Testing
{
// One movie file on a device whose operations can be held: closed, each operation needs a permit.
class MovieDevice : public DovDevice
{
public:
    // Read without the mutex, so set it only while no file is open on the device.
    std::vector<uint8_t> data;
    std::vector<std::string> opened;
    std::atomic<int> closes{0};

    int32_t OnThreadStart() override { return DovResultOk; }
    int32_t OnThreadEnd() override { return DovResultOk; }
    int32_t Open(const char* path, uint32_t, void** file) override
    {
        Gate();
        // Taken after Gate, which locks the same non-recursive mutex; the other way round would
        // deadlock.
        std::lock_guard<std::mutex> lock(m_mutex);
        opened.push_back(path);
        *file = &m_token;
        return DovResultOk;
    }
    int32_t Close(void*) override
    {
        Gate();
        ++closes;
        return DovResultOk;
    }
    // Not gated, so a seek costs no permit; opens, reads and closes do.
    int32_t Seek(void*, uint64_t position, uint64_t* newPosition) override
    {
        m_position = position;
        *newPosition = position;
        return DovResultOk;
    }
    int32_t Read(void*, void* buffer, uint32_t size, uint32_t* bytes) override
    {
        Gate();
        // The comparison keeps the subtraction from wrapping past the end. With 100 bytes,
        // position 90 and size 65536 a read gives 10 bytes; at the end it gives 0 and still
        // answers DovResultOk.
        const uint64_t available = m_position < data.size() ? data.size() - m_position : 0;
        const uint32_t n = uint32_t(available < size ? available : size);
        // An empty vector's data pointer may be null, which memcpy must not be given even for 0
        // bytes.
        if (n)
            std::memcpy(buffer, data.data() + m_position, n);
        m_position += n;
        *bytes = n;
        return DovResultOk;
    }
    void CloseGate()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_gated = true;
        m_permits = 0;
    }
    void OpenGate()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_gated = false;
        m_cv.notify_all();
    }
    void Permit(int n)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_permits += n;
        m_cv.notify_all();
    }
    // A reader waits at the closed gate with every permit used.
    bool IsHeld()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Gate takes the permit and lowers the waiting count under one lock hold, so a reader
        // about to go on is not mistaken for a held one.
        return m_gated && m_permits == 0 && m_waiting > 0;
    }
    bool WaitAtGate()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::seconds(10), [&] { return m_waiting > 0; });
    }

private:
    // Blocks until the gate is open or a permit is there. At an open gate the mutex is not
    // released in between, so WaitAtGate sees only callers that had to wait.
    void Gate()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        ++m_waiting;
        m_cv.notify_all();
        m_cv.wait(lock, [&] { return !m_gated || m_permits > 0; });
        // An open gate uses up no permits.
        if (m_gated)
            --m_permits;
        --m_waiting;
        m_cv.notify_all();
    }
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_gated = false;
    int m_permits = 0;
    int m_waiting = 0;
    uint64_t m_position = 0;
    int m_token = 0;
};

// A core allocator over the C heap that counts its live blocks.
class CountingHost : public ko::core::SystemAllocator
{
public:
    ko::core::MemoryBlocks* AllocateBlocks(ko::core::MemoryBlocks* out, const ko::core::MemoryRequirements* r,
                                           const char* tag) override
    {
        // Recorded before the refusal, so refused requests are listed too.
        requests.push_back(*r);
        if (refuse)
        {
            *out = {};
            return out;
        }
        SystemAllocator::AllocateBlocks(out, r, tag);
        // Null entries are skipped here and in FreeBlocks alike, so live is back at 0 when the
        // blocks handed out have been returned.
        for (void* b : out->blocks)
            live += b != nullptr;
        return out;
    }
    void FreeBlocks(ko::core::MemoryBlocks blocks) override
    {
        for (void* b : blocks.blocks)
            live -= b != nullptr;
        SystemAllocator::FreeBlocks(blocks);
    }
    int live = 0;
    bool refuse = false;
    std::vector<ko::core::MemoryRequirements> requests;
};

inline std::vector<uint8_t> MovieKeyFrame(uint32_t rows, uint32_t columns, uint32_t q, uint32_t seed)
{
    BoolEncoder modes;
    WriteKeyFrameFields(modes, rows, columns, false);
    WriteUnchangedCoefficientModels(modes);
    // Bit i is set when (7i + seed) % 3 is 0: bits 0, 3, 6 for seed 0, bits 2, 5, 8 for seed 1.
    // Seeds 3 apart give the same bits.
    BoolEncoder coefficients;
    for (uint32_t i = 0; i < 200; ++i)
        coefficients.Put((i * 7 + seed) % 3 == 0, 128);
    return AssembleFrame(true, q, false, modes.Finish(), coefficients.Finish());
}

// Little-endian, over bytes that must already exist: 460801 (0x70801) becomes 01 08 07 00.
inline void PutMovieWord(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = uint8_t(v >> (8 * i));
}

// Once there are records, width and height have to be multiples of 16, because MakeMovie divides
// them by 16 and drops the rest.
struct MovieShape
{
    uint16_t width = 32;
    uint16_t height = 32;
    uint32_t frames = 6;
    uint32_t recorded = 6; // frame records actually in the file
    uint32_t rate = 30;
    uint32_t scale = 1;
    uint32_t headerBytes = 32;
    uint32_t framePadding = 0; // zero bytes after each frame's data, inside its record
};

// The movie's file, and each frame's compressed data.
struct MovieFile
{
    std::vector<uint8_t> bytes;
    std::vector<std::vector<uint8_t>> frames;
    std::vector<size_t> recordStarts;
};

inline MovieFile MakeMovie(const MovieShape& s)
{
    MovieFile m;
    m.bytes.assign(s.headerBytes, 0);
    PutMovieWord(m.bytes, 0, 0xDEADBEEF);
    PutMovieWord(m.bytes, 4, s.headerBytes);
    PutMovieWord(m.bytes, 8, 0x11111111);
    m.bytes[12] = uint8_t(s.width);
    m.bytes[13] = uint8_t(s.width >> 8);
    m.bytes[14] = uint8_t(s.height);
    m.bytes[15] = uint8_t(s.height >> 8);
    PutMovieWord(m.bytes, 16, s.frames);
    PutMovieWord(m.bytes, 20, 0x22222222);
    PutMovieWord(m.bytes, 24, s.rate);
    PutMovieWord(m.bytes, 28, s.scale);
    for (uint32_t f = 0; f < s.recorded; ++f)
    {
        // The third argument runs from 20 to 55 over 8 frames and the seed counts modulo 3, so the
        // data repeats after 24 frames.
        std::vector<uint8_t> frame = MovieKeyFrame(s.height / 16, s.width / 16, 20 + 5 * (f % 8), f);
        m.frames.push_back(frame);
        const size_t at = m.bytes.size();
        m.recordStarts.push_back(at);
        m.bytes.resize(at + 8 + frame.size() + s.framePadding, 0);
        PutMovieWord(m.bytes, at, 0x33333333 + f);
        // The size covers head, data and padding, so start plus size is where the next record
        // begins: 100 data bytes without padding give 108.
        PutMovieWord(m.bytes, at + 4, uint32_t(8 + frame.size() + s.framePadding));
        std::memcpy(m.bytes.data() + at + 8, frame.data(), frame.size());
    }
    return m;
}

// The three planes of one key frame decoded on this thread, row by row without padding.
struct Planes
{
    std::vector<uint8_t> y, u, v;
};

inline Planes Reference(const std::vector<uint8_t>& frame, int32_t width, int32_t height)
{
    // A new context knows no earlier frame, so only key frames can be decoded this way.
    Vp6DecodeContext context(width / 16, height / 16);
    Vp6FrameBuffer buffer(context.geometry);
    DecodeFrame(context, frame.data(), frame.size(), buffer, nullptr, nullptr);
    const Vp6PlaneGeometry& g = context.geometry;
    Planes p;
    for (int32_t row = 0; row < height; ++row)
    {
        const uint8_t* r = buffer.data() + g.lumaOrigin + size_t(row) * g.lumaStride;
        p.y.insert(p.y.end(), r, r + width);
    }
    for (int32_t row = 0; row < height / 2; ++row)
    {
        const uint8_t* u = buffer.data() + g.uOrigin + size_t(row) * g.chromaStride;
        const uint8_t* v = buffer.data() + g.vOrigin + size_t(row) * g.chromaStride;
        p.u.insert(p.u.end(), u, u + width / 2);
        p.v.insert(p.v.end(), v, v + width / 2);
    }
    return p;
}

inline std::vector<uint8_t> TextureRows(const KoRaster* raster)
{
    std::vector<uint8_t> rows;
    const platform::GraphicsTexture* t = raster->texture.Get();
    const uint8_t* data = t->LevelData(0, 0);
    // Stepping by the pitch but taking only the width leaves out the padding between rows, as
    // Reference does with its strides.
    for (uint32_t row = 0; row < raster->height; ++row)
        rows.insert(rows.end(), data + size_t(row) * t->RowPitch(0), data + size_t(row) * t->RowPitch(0) + raster->width);
    return rows;
}

} // namespace Vp6::Testing
