#pragma once
// What a run writes besides the game itself, for tests and measurements: pictures of the back
// buffer after chosen frames, a line of wall times per frame with a summary at the end, and the
// local car's last place and speed, and its place, speed, gear and revs once a second of frames.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class GameApplication;

// The back buffer of the graphics device as presented last, 0xAARRGGBB words top row first.
// False, with the reason in *error, without a device or back buffer, for a format other than
// A8R8G8B8 or X8R8G8B8 (whose alpha reads as 255) or when the device cannot read it back.
bool ReadBackBuffer(std::vector<uint32_t>& pixels, uint32_t& width, uint32_t& height, std::string* error);

// The frame-time summary over the given frames' work (update, collation, render and present, in
// milliseconds): "frame times: 612 frames from the race start: median 4.10 ms, p95 ..., p99 ...,
// max ...; 3 frames of 2 or more sub-steps; 0 skipped draws; 0 audio underruns". A percentile is
// the value at rank ceil(p * n) of the sorted times.
struct FrameTimeSummary
{
    std::vector<double> work;
    uint32_t multiStepFrames = 0;
    bool fromRaceStart = false;
    uint64_t skippedDraws = 0;
    uint64_t underruns = 0;
};
std::string FormatFrameTimeSummary(const FrameTimeSummary& summary);

class RunOutputs
{
public:
    struct Screenshot
    {
        uint32_t frame = 0;
        std::string path;
    };

    // Where the car report and the summary go (null: nowhere), and where failures are told.
    RunOutputs(std::FILE* report, std::FILE* errors) : m_report(report), m_errors(errors) {}
    ~RunOutputs();
    RunOutputs(const RunOutputs&) = delete;
    RunOutputs& operator=(const RunOutputs&) = delete;

    void SetScreenshots(const std::vector<Screenshot>& screenshots) { m_screenshots = screenshots; }
    // Opens the file of frame times (replacing it); false, with the reason told, when it cannot.
    bool OpenFrameTimes(const char* path);
    void SetReportCar(bool report) { m_reportCar = report; }

    // After frame `frame` (counted from 1) has run and presented.
    void AfterFrame(GameApplication& application, uint32_t frame);
    // At the end of the run: the summary and the car's line. The counts of skipped draws and
    // audio underruns are the run's totals as the caller knows them.
    void Finish(uint64_t skippedDraws, uint64_t underruns);

    // A picture that could not be taken or written, or a frame-time file that could not be
    // written: the run then ends with a failure status.
    bool Failed() const { return m_failed; }

private:
    static constexpr uint32_t kCarReportFrames = 60;

    void TrackCar(GameApplication& application, uint32_t frame);

    std::FILE* m_report;
    std::FILE* m_errors;
    std::vector<Screenshot> m_screenshots;
    std::FILE* m_frameTimes = nullptr;
    std::string m_frameTimesPath;
    bool m_reportCar = false;
    bool m_failed = false;

    // Every frame's work and sub-steps, and the first frame of the race (0 before it starts).
    std::vector<double> m_work;
    std::vector<uint32_t> m_steps;
    uint32_t m_raceStart = 0;

    bool m_carSeen = false;
    float m_carPosition[3] = {};
    float m_carSpeed = 0.0f;
};
