#pragma once
// The online half of the save-game block's per-frame update: the event and rank reports, the
// telemetry text collected from game logic's telemetry list and uploaded in batches, and the web
// queries. All of it goes through the network module as request commands. The update runs the
// page runner, the telemetry, the online steps while logged in, the play time, the report
// completion and finally the block's profile save cycle, in that order. Main thread only.
#include <cstdint>
#include <functional>

#include "gamelogic/telemetry_query.h"
#include "gamelogic/vantix_game_report.h"
#include "gamelogic/web_query.h"
#include "network/network_request.h"

class SaveGameBlock;
struct NetworkModuleState;

class SaveGameOnline
{
public:
    static constexpr uint32_t kTelemetryBytes = 2048;
    static constexpr uint32_t kUploadThreshold = 1500;
    static constexpr float kUploadInterval = 120.0f;
    static constexpr uint32_t kAnswerBytes = 30720;
    // The HTTP upload's content type of a form.
    static constexpr uint32_t kFormContentType = 1;

    SaveGameOnline() = default;
    SaveGameOnline(const SaveGameOnline&) = delete;
    SaveGameOnline& operator=(const SaveGameOnline&) = delete;

    // The block whose profile the reports use and whose save cycle ends the update, and what
    // the reports read of game logic.
    void Construct(SaveGameBlock* saveBlock, GameReportSources* reportSources);
    // The frame's update with the frame time (simulation step × time scale) in seconds.
    void Update(float frameSeconds);

    // The end of an event, once its report has stopped: the award tracker looks at the record,
    // the record goes into the profile under the side's bounty cap with the report's extra
    // bounty, the awards and unlocks catch up, the play time starts again from 0, a save is asked
    // for and the experience line is queued.
    void CommitEventProgress();
    // The career bounties' telemetry line ("XPRS", "copxp" and "spdxp"), sent at once.
    void AppendExperienceLine();

    void AppendTelemetry(const TelemetryQuery& query);
    void UploadTelemetry();
    void SubmitWebQuery(WebQuery& query);
    // The query no longer waits for its answer (it was released).
    void ForgetWebQuery(const WebQuery& query);
    const char* GetTelemetryText() const { return telemetryText; }
    uint32_t GetTelemetryLength() const { return telemetryLength; }

    // The page runner's update, installed by the application.
    std::function<void(float)> updatePageRunner;

    VantixGameReport report;
    // The telemetry lines other modules posted this frame: the game-logic inbox's list, which
    // the application installs.
    TelemetryQueryList* telemetryList = nullptr;
    char telemetryText[kTelemetryBytes] = {};
    uint32_t telemetryLength = 0;
    float uploadCountdown = kUploadInterval;
    NetworkRequest telemetryRequest;
    // The part of the text the upload in flight carries.
    uint32_t uploadLength = 0;
    WebQuery* currentQuery = nullptr;
    NetworkRequest webRequest;
    char answer[kAnswerBytes] = {};

private:
    const NetworkModuleState* Network() const;
    void UpdateUpload();
    void UpdateWebQuery();
    void SendWebQuery(WebQuery& query);
    void SendRankReport();
    void ClearTelemetry();

    SaveGameBlock* m_block = nullptr;
};
