/*
 * Runs the online side of a save game: it gathers telemetry text and uploads it, downloads and
 * parses one web query at a time, and sends rank reports. Update is the frame step. It appends the
 * collected telemetry, and while the player is logged in it polls the running requests before it
 * starts a new upload. The telemetry buffer is shared by appending, uploading and completion, so
 * bytes handed to an upload stay at its front until that request is done. CommitEventProgress is
 * separate from the frame step and writes an event's results into the profile.
 */
#include "gamelogic/save_game_online.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "app/modules/module_directory.h"
#include "network/network_module.h"
#include "network/network_request_pool.h"
#include "network/online_game_requests.h"
#include "network/service_url.h"
#include "player/save/json_document.h"
#include "player/save/save_game_block.h"

namespace
{
// The most a telemetry line's text may take before it is added.
constexpr uint32_t kLineBytes = 1024 + TelemetryQuery::kParameters * (4 + TelemetryQuery::kNameChars + 128);

// The same new id goes into the request object and the command's head. This has to happen before
// Start, which is given the finished command.
template <class Request> void TakeId(NetworkRequest& request, Request& command)
{
    request.NextId();
    command.head.requestId = request.requestId;
}
} // namespace

// Both pointers may be null: without a save block the report has no profile, and later steps check
// for either one. An attached telemetry list is emptied but stays attached.
void SaveGameOnline::Construct(SaveGameBlock* saveBlock, GameReportSources* reportSources)
{
    m_block = saveBlock;
    report.sources = reportSources;
    report.profile = saveBlock != nullptr ? &saveBlock->profile : nullptr;
    report.reportRequest.Reset();
    report.rankRequest.Reset();
    report.reportType = -1;
    report.active = 0;
    telemetryRequest.Reset();
    webRequest.Reset();
    ClearTelemetry();
    if (telemetryList != nullptr)
        telemetryList->count = 0;
    uploadCountdown = kUploadInterval;
    currentQuery = nullptr;
}

// Looks the network up afresh on each call and returns null unless the slot holds a state with a
// module, so callers need just one null check.
const NetworkModuleState* SaveGameOnline::Network() const
{
    const auto* state =
        static_cast<const NetworkModuleState*>(GetModuleDirectory().GetInboxSlot(InboxSlot::NetworkHandle));
    return state != nullptr && state->module != nullptr ? state : nullptr;
}

void SaveGameOnline::Update(float frameSeconds)
{
    const NetworkModuleState* network = Network();
    report.network = network;
    // 1. The page runner.
    if (updatePageRunner)
        updatePageRunner(frameSeconds);
    // 2. The telemetry game logic collected this frame.
    if (telemetryList != nullptr)
    {
        // The count is also limited by the capacity, so a count that ran past the array does not
        // make the loop read beyond it.
        for (uint32_t i = 0; i < telemetryList->count && i < TelemetryQueryList::kCapacity; ++i)
            AppendTelemetry(telemetryList->queries[i]);
        telemetryList->count = 0;
    }
    // Measured once, before the online steps. When logged in, long text is uploaded without
    // waiting for the countdown; otherwise it is thrown away so that the buffer does not stay
    // full.
    const bool longText = telemetryLength > kUploadThreshold;
    // 3. The online steps.
    if (network != nullptr && network->IsLoggedInToServer())
    {
        // Polled before the upload check below, so that a finished upload frees the request and
        // the text that arrived meanwhile can leave in the same frame.
        UpdateUpload();
        UpdateWebQuery();
        if (m_block != nullptr && m_block->profileLoaded)
        {
            // The flag is cleared only here, so a profile loaded while offline gets its rank
            // report on the first logged-in frame. The report also appends a line that sets the
            // countdown to zero.
            SendRankReport();
            m_block->profileLoaded = false;
        }
        uploadCountdown -= frameSeconds;
        if (telemetryRequest.state == NetworkRequest::kIdle && telemetryLength > 0 &&
            (longText || uploadCountdown <= 0.0f))
        {
            UploadTelemetry();
            uploadCountdown = kUploadInterval;
        }
    }
    else if (longText)
        ClearTelemetry();
    // 4. Play time; 5. the report's request; 6. the profile's save cycle.
    report.AddPlayTime(frameSeconds);
    report.UpdateCompletion();
    if (m_block != nullptr)
        m_block->UpdateSaveCycle();
}

void SaveGameOnline::ClearTelemetry()
{
    telemetryText[0] = 0;
    telemetryLength = 0;
}

void SaveGameOnline::AppendTelemetry(const TelemetryQuery& query)
{
    char line[kLineBytes + 1];
    const uint32_t length = FormatTelemetryLine(query, line, sizeof line);
    // The flush request counts even if the line itself is dropped below, so text already waiting
    // still goes out early.
    if (query.flushNow != 0)
        uploadCountdown = 0.0f;
    // A line that does not fit with its terminating NUL is dropped.
    if (length == 0 || telemetryLength + length + 1 > kTelemetryBytes)
        return;
    // Copies the NUL as well, which keeps the buffer a valid string after each line; the next line
    // overwrites it.
    std::memcpy(telemetryText + telemetryLength, line, length + 1);
    telemetryLength += length;
}

void SaveGameOnline::UploadTelemetry()
{
    const NetworkModuleState* network = Network();
    if (network == nullptr || telemetryLength == 0)
        return;
    // The largest 64-bit number has 20 digits, so 24 bytes hold it with its NUL.
    char now[24];
    std::snprintf(now, sizeof now, "%" PRIu64, uint64_t(std::time(nullptr)));
    ServiceUrl url;
    // The session key travels only to a TLS address; without one the text waits.
    if (!url.Build(ServiceUrl::kEvent) || !url.AppendSessionKey("?session=", network->GetSessionKey()) ||
        !url.AppendEncoded("&platform=", "PC") || !url.AppendEncoded("&now=", now))
        return;
    HttpUploadRequest command{};
    command.head = NetworkRequestHead{kHttpUploadRequest, 0, 0};
    std::memcpy(command.url, url.GetText(), std::strlen(url.GetText()) + 1);
    // The command points at the live buffer and does not copy it. Lines added during the upload go
    // behind the bytes being sent, and uploadLength remembers where those end.
    command.data = telemetryText;
    command.byteCount = telemetryLength;
    command.contentType = kFormContentType;
    uploadLength = telemetryLength;
    telemetryRequest.Clear();
    TakeId(telemetryRequest, command);
    telemetryRequest.Start(&command, sizeof command, nullptr, nullptr);
}

void SaveGameOnline::UpdateUpload()
{
    if (telemetryRequest.state == NetworkRequest::kPending)
        telemetryRequest.Update();
    if (telemetryRequest.state != NetworkRequest::kDone)
        return;
    // Having no room is temporary and keeps the text. Another error discards it, and success
    // removes just the part that was sent.
    if (telemetryRequest.error == NetworkRequest::kNoRoom)
    {
        // No room this time: the text goes again later.
    }
    else if (telemetryRequest.error != 0)
        ClearTelemetry();
    else
    {
        const uint32_t sent = uploadLength < telemetryLength ? uploadLength : telemetryLength;
        // The ranges can overlap, hence memmove, and the extra byte is the NUL. With 300 bytes
        // sent and 360 now held, 61 bytes move to the front and the length becomes 60.
        std::memmove(telemetryText, telemetryText + sent, telemetryLength - sent + 1);
        telemetryLength -= sent;
    }
    uploadLength = 0;
    telemetryRequest.Reset();
}

void SaveGameOnline::SubmitWebQuery(WebQuery& query)
{
    const NetworkModuleState* network = Network();
    if (query.valid == 0)
    {
        query.status = WebQuery::kFailed;
        return;
    }
    // One query runs at a time. A different one is turned away as not sent, whereas submitting the
    // current query again restarts it.
    if ((currentQuery != nullptr && currentQuery != &query) || network == nullptr || !network->IsLoggedInToServer())
    {
        query.status = WebQuery::kNotSent;
        return;
    }
    currentQuery = &query;
    query.submittedTo = this;
    SendWebQuery(query);
}

void SaveGameOnline::SendWebQuery(WebQuery& query)
{
    webRequest.Reset();
    HttpDownloadRequest command{};
    command.head = NetworkRequestHead{kHttpDownloadRequest, 0, 0};
    std::snprintf(command.url, sizeof command.url, "%s", query.GetUrl());
    command.destination = answer;
    // One byte is held back for the NUL that UpdateWebQuery writes behind the answer before
    // parsing.
    command.capacity = kAnswerBytes - 1;
    TakeId(webRequest, command);
    webRequest.Start(&command, sizeof command, nullptr, nullptr);
    query.status = WebQuery::kSent;
}

// Lets a query be withdrawn while its request is running, so that UpdateWebQuery no longer writes
// to it. A query that is not the current one is ignored.
void SaveGameOnline::ForgetWebQuery(const WebQuery& query)
{
    if (currentQuery != &query)
        return;
    webRequest.Reset();
    currentQuery = nullptr;
}

void SaveGameOnline::UpdateWebQuery()
{
    if (currentQuery == nullptr)
        return;
    if (webRequest.state == NetworkRequest::kPending)
        webRequest.Update();
    if (webRequest.state != NetworkRequest::kDone)
        return;
    WebQuery& query = *currentQuery;
    if (webRequest.error == NetworkRequest::kNoRoom)
        return SendWebQuery(query);
    // The query is released before its result is looked at, so it is no longer current on success
    // or on failure.
    currentQuery = nullptr;
    query.submittedTo = nullptr;
    if (webRequest.error != 0)
    {
        query.status = WebQuery::kFailed;
        webRequest.Reset();
        return;
    }
    // The received length comes from the far side: never past the buffer.
    uint32_t length = RequestReply::Word(webRequest, RequestReply::kCount);
    if (length > kAnswerBytes - 1)
        length = kAnswerBytes - 1;
    answer[length] = 0;
    webRequest.Reset();
    if (query.answer != nullptr)
        JsonValue::Destroy(query.answer, query.allocator);
    JsonParser parser(query.allocator);
    // Without an allocator nothing is parsed and the query ends as failed, the same as for text
    // that yields no value.
    query.answer = query.allocator != nullptr ? parser.Parse(answer, length) : nullptr;
    query.status = query.answer != nullptr ? WebQuery::kAnswered : WebQuery::kFailed;
}

void SaveGameOnline::SendRankReport()
{
    report.SendRankReport();
    AppendExperienceLine();
}

void SaveGameOnline::CommitEventProgress()
{
    if (m_block == nullptr || report.sources == nullptr)
        return;
    GameReportSources& sources = *report.sources;
    SaveGameInterface& profile = m_block->profile;
    const bool cop = report.stats.side != 0;
    const int32_t maximum = sources.GetMaxRankBounty(cop);
    sources.ExamineEventRecord(report.stats);
    WriteStatsToProfile(profile, report.stats, report.persistentStats, maximum);
    profile.AddBounty(int32_t(report.extraBounty), cop, maximum);
    sources.RefreshAwards(report.stats);
    // The persistent stats have just been added to the profile; resetting them keeps a second
    // commit from adding them again.
    report.persistentStats = VantixPersistentStats{};
    sources.RecomputeUnlocks();
    m_block->RequestSave();
    AppendExperienceLine();
}

// Reports both bounty totals, cop and racer, whichever side was played. CommitEventProgress calls
// it last, after the new bounty is in the profile, and flushNow asks for an early upload.
void SaveGameOnline::AppendExperienceLine()
{
    if (report.sources == nullptr)
        return;
    TelemetryQuery query;
    query.Init("XPRS");
    query.AddIntParameter("copxp", report.sources->GetBounty(true));
    query.AddIntParameter("spdxp", report.sources->GetBounty(false));
    query.flushNow = 1;
    AppendTelemetry(query);
}
