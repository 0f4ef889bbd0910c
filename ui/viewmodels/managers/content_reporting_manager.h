#pragma once
// Complaints about what other players put online: a post or reply on a feed wall, or an item of
// a locker. A complaint is an HTTP form posted to the petition service; it names the complaining
// and the reported accounts, the kind of complaint and the country, and carries the links with
// which moderators view, hide or show the content again. One complaint is in flight at a time.
// The game-logic module holds it by value and fills its link table. Main thread only.
#include <cstddef>
#include <cstdint>

#include "network/http_request_messages.h"
#include "network/network_request.h"

struct lua_State;

namespace DovBinding
{
class BindingManager;
}

// The HTTP form post (kind 31) with the form body, its capacity and the answer buffer.
using ContentComplaintRequest = OnlineHttpFormRequest;

class ContentReportingManager
{
public:
    static constexpr uint32_t kBodyBytes = 1024;
    static constexpr uint32_t kResponseBytes = 256;
    static constexpr uint32_t kSubjectChars = 48;
    static constexpr uint32_t kTypeCount = 6;
    // The petition service and the moderators' view, hide and show links.
    static constexpr uint32_t kPetitionUrl = 14;
    static constexpr uint32_t kViewUrl = 11;
    static constexpr uint32_t kHideUrl = 12;
    static constexpr uint32_t kShowUrl = 13;

    enum Result : uint32_t
    {
        kStarted = 0,
        // The request pool had no room: the request is done and cleared at the next update.
        kPoolFull = NetworkRequest::kNoRoom,
        // Refused before anything was sent.
        kBusy = 100,
        kBadType,
        kBadLocale,
        kNotSecure,
        // A service address is not configured.
        kNoService,
        // A field does not fit its address or the form.
        kTooLong,
    };

    // What the manager needs of the modules around it. A missing entry answers 0 or "".
    struct Links
    {
        void* context = nullptr;
        uint64_t (*accountId)(void* context) = nullptr;
        // The login session key; "" when logged out.
        const char* (*sessionKey)(void* context) = nullptr;
        // The UI configuration's locale text ("enGB").
        const char* (*locale)(void* context) = nullptr;
        // Clears the page runner's online-content flag.
        void (*clearOnlineContent)(void* context) = nullptr;
        // Starts a request; null uses the network module's pool.
        uint32_t (*startRequest)(void* context, NetworkRequest& request, const void* message, uint32_t size) = nullptr;
    };

    // The complaint names by the UI's 1-based type; null outside 1..6.
    static const char* TypeName(int32_t type);

    ContentReportingManager() = default;
    ContentReportingManager(const ContentReportingManager&) = delete;
    ContentReportingManager& operator=(const ContentReportingManager&) = delete;

    Links links;

    // Owner kept, buffers emptied, request reset; the type, its getter and "ContentReporter"
    // registered when a manager is given. False when a registration was refused.
    bool Initialise(void* owner, DovBinding::BindingManager* manager);
    void Release();
    // Every frame: the request polled; a finished one ends its answer at the received length
    // (success) or clears the online-content flag (failure), and the manager is idle again.
    void Update();
    bool IsBusy() const { return m_request.state != NetworkRequest::kIdle && m_request.state != NetworkRequest::kDone; }

    // The UI actions' work: type is 1-based. kStarted, or why nothing was started.
    uint32_t ReportWallPost(uint64_t target, int32_t type, int32_t postId, int32_t replyId);
    uint32_t ReportLockerContent(uint64_t target, int32_t type, int32_t contentId, const char* category);

    const char* GetBody() const { return m_body; }
    const char* GetResponse() const { return m_response; }
    const ContentComplaintRequest& GetMessage() const { return m_message; }
    NetworkRequest& Request() { return m_request; }
    void* GetOwner() const { return m_owner; }

private:
    uint32_t Report(uint64_t target, int32_t type, const char* subject, const char* idName, int32_t id,
                    const char* secondName, const char* secondText, int32_t secondNumber);

    void* m_owner = nullptr;
    NetworkRequest m_request;
    char m_body[kBodyBytes] = {};
    char m_response[kResponseBytes] = {};
    ContentComplaintRequest m_message;
};

// Publishes the UI actions "ReportWallPost" (account, type, post id, reply id) and
// "ReportLockerContent" (account, type, content id, category) as globals of the state. The
// account is a decimal text or a whole number; each action returns true when a report started.
void RegisterContentReportActions(lua_State* state, ContentReportingManager* manager);
