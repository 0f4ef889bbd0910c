/*
 * Produces the files and closing lines a run was asked for: screenshots, a frame time table with
 * its summary, and the local player's car. AfterFrame gathers one entry per frame in m_work and
 * m_steps, and Finish sums them up at the end. Frames must be numbered from 1 without gaps,
 * because Finish turns the race's first frame into an index into those lists, and 0 means no race
 * has started. File errors do not stop the run; they set m_failed.
 */
#include "app/entry/run_outputs.h"

#include "app/application/game_application.h"
#include "core/time/clocks.h"
#include "platform/software_graphics.h"
#include "render/device/device.h"
#include "render/image/png_encoder.h"
#include "physics/rigid_body.h"
#include "vehicle/physics_object_classes.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace
{
// Both formats take four bytes a pixel, which the row copy in ReadBackBuffer relies on.
constexpr uint32_t kFormatArgb = 21;
constexpr uint32_t kFormatXrgb = 22;

// Performance counter ticks in milliseconds.
double Milliseconds(int64_t ticks)
{
    return CounterTicksToSecondsExact(ticks) * 1000.0;
}

// The value at rank ceil(p * n) (from 1) of sorted values.
double Percentile(const std::vector<double>& sorted, double p)
{
    if (sorted.empty())
        return 0.0;
    // Ranks count from 1: the median of 5 values has rank ceil(2.5) = 3, index 2, and that of 4
    // values is the second, with no averaging. The clamp keeps a rank of 0 from wrapping around in
    // the subtraction.
    size_t rank = size_t(std::ceil(p * double(sorted.size())));
    rank = std::clamp<size_t>(rank, 1, sorted.size());
    return sorted[rank - 1];
}

// The race has started once its clock runs.
bool RaceClockRuns(GameApplication& application)
{
    GameModeBase* mode = application.gameLogic.modes.currentMode;
    return mode != nullptr && mode->GetReporter().totalTime > 0;
}
} // namespace

bool ReadBackBuffer(std::vector<uint32_t>& pixels, uint32_t& width, uint32_t& height, std::string* error)
{
    // Callers may pass a null `error` when they do not want the reason.
    auto fail = [&](const char* why)
    {
        if (error != nullptr)
            *error = why;
        return false;
    };
    platform::GraphicsDevice* device = GetGraphicsDevice();
    platform::GraphicsSurface* back = device != nullptr ? device->BackBuffer() : nullptr;
    if (back == nullptr)
        return fail("no graphics device or back buffer");
    const platform::GraphicsSurfaceDesc& desc = back->Desc();
    if (desc.format != kFormatArgb && desc.format != kFormatXrgb)
        return fail("the back buffer is in a format other than A8R8G8B8 or X8R8G8B8");
    // The pixels are copied into a system-memory texture of the same size and format, whose rows
    // the processor can then read.
    platform::GraphicsTexture* into = nullptr;
    if (device->CreateTexture(desc.width, desc.height, 1, 0, desc.format, platform::kPoolSystemMemory,
                              &into) != platform::kGraphicsOk)
        return fail("no system-memory texture to read the back buffer into");
    platform::GraphicsSurface* destination = nullptr;
    const bool read = into->GetSurfaceLevel(0, 0, &destination) == platform::kGraphicsOk &&
                      device->GetRenderTargetData(back, destination) == platform::kGraphicsOk;
    // The level's surface is a reference of its own, to be released even when the copy failed.
    if (destination != nullptr)
        destination->Release();
    // The caller's pixels and sizes change only on success.
    if (read)
    {
        width = desc.width;
        height = desc.height;
        pixels.resize(size_t(width) * height);
        // Rows are copied one at a time because the pitch can be wider than the picture. With 100
        // pixels and a pitch of 512 bytes, row 2 is read from byte 1024 and written at pixel 200.
        for (uint32_t row = 0; row < height; ++row)
            std::memcpy(&pixels[size_t(row) * width], into->LevelData(0, 0) + size_t(row) * into->RowPitch(0),
                        size_t(width) * 4);
        // The X format's top byte has no defined content, so it is set to opaque alpha.
        if (desc.format == kFormatXrgb)
            for (uint32_t& p : pixels)
                p |= 0xFF000000u;
    }
    // Only now, as the copy above reads the texture's memory.
    into->Release();
    return read || fail("the device could not read the back buffer back");
}

std::string FormatFrameTimeSummary(const FrameTimeSummary& summary)
{
    // Sorted in a copy, since the summary is const. Its last element is then the maximum.
    std::vector<double> sorted = summary.work;
    std::sort(sorted.begin(), sorted.end());
    char line[320];
    std::snprintf(line, sizeof line,
                  "frame times: %zu frames %s: median %.2f ms, p95 %.2f ms, p99 %.2f ms, max %.2f ms; "
                  "%u frames of 2 or more sub-steps; %llu skipped draws; %llu audio underruns",
                  sorted.size(), summary.fromRaceStart ? "from the race start" : "(no race started)",
                  Percentile(sorted, 0.5), Percentile(sorted, 0.95), Percentile(sorted, 0.99),
                  sorted.empty() ? 0.0 : sorted.back(), summary.multiStepFrames,
                  static_cast<unsigned long long>(summary.skippedDraws),
                  static_cast<unsigned long long>(summary.underruns));
    return line;
}

RunOutputs::~RunOutputs()
{
    // Closes the file only if Finish has not; Finish clears the pointer after closing it.
    if (m_frameTimes != nullptr)
        std::fclose(m_frameTimes);
}

bool RunOutputs::OpenFrameTimes(const char* path)
{
    // Kept for the message Finish prints if the file cannot be completed.
    m_frameTimesPath = path;
    m_frameTimes = std::fopen(path, "w");
    if (m_frameTimes == nullptr)
    {
        if (m_errors != nullptr)
            std::fprintf(m_errors, "dovgame: --frame-times %s: %s\n", path, std::strerror(errno));
        m_failed = true;
        return false;
    }
    std::fputs(
        "# frame, then milliseconds of the update, collation, render and present, and the sub-steps run\n",
        m_frameTimes);
    return true;
}

void RunOutputs::AfterFrame(GameApplication& application, uint32_t frame)
{
    // Several screenshots may name the same frame, and one that fails does not hold back the
    // others.
    for (const Screenshot& shot : m_screenshots)
    {
        if (shot.frame != frame)
            continue;
        std::vector<uint32_t> pixels;
        uint32_t width = 0, height = 0;
        std::string error;
        if (!ReadBackBuffer(pixels, width, height, &error) ||
            !png_encoder::WritePngFile(shot.path.c_str(), pixels.data(), width, height, width, false, &error))
        {
            if (m_errors != nullptr)
                std::fprintf(m_errors, "dovgame: --screenshot %u:%s: %s\n", frame, shot.path.c_str(),
                             error.c_str());
            m_failed = true;
        }
    }

    const GameApplication::FrameWallTimes& t = application.lastFrameTimes;
    // Set once, at the first frame in which the race clock is above zero.
    if (m_raceStart == 0 && RaceClockRuns(application))
        m_raceStart = frame;
    // Collected even without a frame time file, and always together with m_steps, so one index
    // fits both lists.
    m_work.push_back(Milliseconds(t.update + t.collation + t.render + t.present));
    m_steps.push_back(t.subSteps);
    // A failed write is only noted here. Output still in the buffer may fail later, which the
    // close in Finish catches.
    if (m_frameTimes != nullptr &&
        std::fprintf(m_frameTimes, "%u %.3f %.3f %.3f %.3f %u\n", frame, Milliseconds(t.update),
                     Milliseconds(t.collation), Milliseconds(t.render), Milliseconds(t.present),
                     t.subSteps) < 0)
        m_failed = true;

    if (m_reportCar)
        TrackCar(application, frame);
}

void RunOutputs::TrackCar(GameApplication& application, uint32_t frame)
{
    const Competitor* local = application.gameLogic.competitors.GetLocalCompetitor();
    // A car number of -1 means the competitor has none.
    const VehiclePhysicsObject* vehicle =
        local != nullptr && local->car != -1 ? application.vehicleWorld.GetCarVehicle(local->car) : nullptr;
    // Without a car the last position and speed stay as they were, so Finish reports where the car
    // was last seen.
    if (vehicle == nullptr || vehicle->chassisBody == nullptr)
        return;
    const KoMathVPU::Vector4& position = vehicle->chassisBody->position;
    const KoMathVPU::Vector4& velocity = vehicle->chassisBody->linearVelocity;
    m_carSeen = true;
    m_carPosition[0] = position.x;
    m_carPosition[1] = position.y;
    m_carPosition[2] = position.z;
    // The speed counts all three axes, vertical movement included: 3, 0 and 4 m/s give 5 m/s.
    m_carSpeed = std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y + velocity.z * velocity.z);
    // Once a second of frames (60), the car as a player would read its dials.
    if (m_report != nullptr && frame % kCarReportFrames == 0)
        std::fprintf(m_report, "car at frame %u: position %.2f %.2f %.2f, speed %.2f m/s, gear %d, %.0f rpm\n", frame,
                     double(position.x), double(position.y), double(position.z), double(m_carSpeed),
                     int(vehicle->gearbox.gear), double(vehicle->engineSpeed.rpm.x));
}

void RunOutputs::Finish(uint64_t skippedDraws, uint64_t underruns)
{
    if (m_frameTimes != nullptr)
    {
        FrameTimeSummary summary;
        summary.fromRaceStart = m_raceStart != 0;
        // Frame 301 is stored at index 300, so a race that starts there leaves out the first 300
        // entries. Without a race all frames count.
        const size_t first = m_raceStart != 0 ? m_raceStart - 1 : 0;
        // The minimum keeps the start from passing the end of the list.
        summary.work.assign(m_work.begin() + std::ptrdiff_t(std::min(first, m_work.size())), m_work.end());
        for (size_t i = first; i < m_steps.size(); ++i)
            summary.multiStepFrames += m_steps[i] >= 2 ? 1u : 0u;
        // Both totals are passed on as given, not cut down to the race.
        summary.skippedDraws = skippedDraws;
        summary.underruns = underruns;
        const std::string line = FormatFrameTimeSummary(summary);
        const bool written = std::fprintf(m_frameTimes, "# %s\n", line.c_str()) >= 0;
        // The close comes first in the condition so that it runs even after a failed write. It
        // also flushes the buffer, so a full disk may show only here.
        if (std::fclose(m_frameTimes) != 0 || !written)
        {
            if (m_errors != nullptr)
                std::fprintf(m_errors, "dovgame: --frame-times %s: cannot write the file\n",
                             m_frameTimesPath.c_str());
            m_failed = true;
        }
        // Keeps the destructor from closing the file a second time.
        m_frameTimes = nullptr;
        if (m_report != nullptr)
            std::fprintf(m_report, "%s\n", line.c_str());
    }
    // The car is reported whether or not a frame time file was open.
    if (m_reportCar && m_report != nullptr)
    {
        if (m_carSeen)
            std::fprintf(m_report, "car: position %.2f %.2f %.2f, speed %.2f m/s\n", double(m_carPosition[0]),
                         double(m_carPosition[1]), double(m_carPosition[2]), double(m_carSpeed));
        else
            std::fputs("car: none (the local player had no car)\n", m_report);
    }
    if (m_report != nullptr)
        std::fflush(m_report);
}
