/*
 * Sends players' complaints about wall posts and locker content to a web service, one at a time. A
 * report checks its arguments, builds the petition address and three moderator links, writes a
 * form and starts a request; Update then carries that request to its end and makes room for the
 * next. The message, form body and response buffer are members because the request uses them after
 * the report call has returned. Two Lua functions offer the reports to scripts and return whether
 * one was started.
 */
#include "ui/viewmodels/managers/content_reporting_manager.h"

#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Lua is a C library, so its declarations need C linkage for the linker to find the functions.
extern "C"
{
#include <lauxlib.h>
#include <lua.h>
}

#include "core/text/crc.h"
#include "network/network_request_pool.h"
#include "network/service_url.h"
#include "network/web_form.h"
#include "ui/viewmodels/view_model_binding.h"

namespace
{
// A complaint type is the position in this table counted from 1: type 1 sends "VulgarContent" and
// type 6 "ChildSolicitation". Reordering the names would change what existing callers report.
const char* const kTypeNames[ContentReportingManager::kTypeCount] = {
    "VulgarContent", "HateSpeech", "Harassment", "SPAM", "TerroristThreat", "ChildSolicitation"};

bool GetIsBusy(void* object, void* out, uint32_t)
{
    const bool busy = static_cast<const ContentReportingManager*>(object)->IsBusy();
    // The output is untyped storage for one bool, so the value is copied in as bytes.
    std::memcpy(out, &busy, sizeof busy);
    return true;
}

// The three moderators' links of one complaint: the content's id (and, when given, a second
// parameter) on each, then "show" 0 on the hide link and 1 on the show link.
uint32_t BuildModeratorUrls(ServiceUrl (&urls)[3], const char* idName, int32_t id, const char* secondName,
                            const char* secondText, int32_t secondNumber)
{
    // Later code relies on this order: index 1 gets "show" 0, index 2 gets "show" 1, and the form
    // reads 0, 1 and 2 as view, hide and show.
    const uint32_t kinds[3] = {ContentReportingManager::kViewUrl, ContentReportingManager::kHideUrl,
                               ContentReportingManager::kShowUrl};
    for (uint32_t i = 0; i < 3; ++i)
    {
        if (!urls[i].Build(kinds[i]))
            return ContentReportingManager::kNoService;
        if (!urls[i].AddIntParameter(idName, id))
            return ContentReportingManager::kTooLong;
        if (secondName == nullptr)
            continue;
        // A given text wins over the number; without a text, the number is added.
        if (secondText != nullptr ? !urls[i].AddParameter(secondName, secondText)
                                  : !urls[i].AddIntParameter(secondName, secondNumber))
            return ContentReportingManager::kTooLong;
    }
    const bool fits = urls[1].AddIntParameter("show", 0) && urls[2].AddIntParameter("show", 1);
    return fits ? ContentReportingManager::kStarted : ContentReportingManager::kTooLong;
}
} // namespace

// Returns null for 0, negatives and anything above kTypeCount. Report relies on that null to
// refuse a bad type.
const char* ContentReportingManager::TypeName(int32_t type)
{
    return type >= 1 && type <= int32_t(kTypeCount) ? kTypeNames[type - 1] : nullptr;
}

bool ContentReportingManager::Initialise(void* owner, DovBinding::BindingManager* manager)
{
    m_owner = owner;
    m_body[0] = 0;
    m_response[0] = 0;
    m_request.Reset();
    // Without a binding manager the complaints still work; there is just no IsBusy property for
    // the UI.
    if (manager == nullptr)
        return true;
    // Registering the type a second time is skipped and counts as success, so Initialise can be
    // repeated.
    if (manager->FindType(StringCrc32("ContentReportingManager")) != nullptr)
        return true;
    const DovViewModels::ViewModelPropertyRow rows[] = {
        {"IsBusy", nullptr, 0, GetIsBusy, 1, DovBinding::EBindingValueType::Bool, 1,
         "Is the content reporting manager busy reporting content"},
    };
    const DovViewModels::ViewModelTypeTable table = {
        "ContentReportingManager", uint32_t(sizeof(ContentReportingManager)), "The content reporting manager",
        nullptr, 0, rows, 1, "ContentReporter", "The current state of the content reporting manager"};
    return DovViewModels::RegisterViewModelType(*manager, table, this);
}

void ContentReportingManager::Release()
{
    // The request goes before the body is emptied, since its message points at m_body.
    m_request.Clear();
    m_body[0] = 0;
    m_owner = nullptr;
}

void ContentReportingManager::Update()
{
    m_request.Update();
    // Nothing happens until the request is done, so this can be called in every frame.
    if (m_request.state != NetworkRequest::kDone)
        return;
    if (m_request.error == 0)
    {
        // The received length, never past the buffer's last character.
        uint32_t length = RequestReply::Word(m_request, RequestReply::kCount);
        // Leaves room for the terminator: a count equal to kResponseBytes is cut to kResponseBytes
        // - 1, the last valid index.
        if (length > kResponseBytes - 1)
            length = kResponseBytes - 1;
        m_response[length] = 0;
    }
    else if (links.clearOnlineContent != nullptr)
        links.clearOnlineContent(links.context);
    // Takes the request out of kDone, whether it succeeded or failed. Otherwise the next Update
    // would handle the same result again.
    m_request.Init();
}

// A reply id of 0 or less means the post itself is meant, and "reply_id" is left off the links.
// Post 12 with reply 5 gives post_id 12 and reply_id 5.
uint32_t ContentReportingManager::ReportWallPost(uint64_t target, int32_t type, int32_t postId, int32_t replyId)
{
    return Report(target, type, "FeedPost", "post_id", postId, replyId > 0 ? "reply_id" : nullptr, nullptr,
                  replyId);
}

uint32_t ContentReportingManager::ReportLockerContent(uint64_t target, int32_t type, int32_t contentId,
                                                      const char* category)
{
    const char* text = category != nullptr ? category : "<invalid>";
    char subject[kSubjectChars];
    // A long category is cut to fit the subject, while the moderator links are given the whole
    // text.
    std::snprintf(subject, sizeof subject, "LockerContent:%s", text);
    return Report(target, type, subject, "cid", contentId, "category", text, 0);
}

// Returns kStarted or the reason for refusing. The checks and links come before the form is
// written, so a refusal up to that point leaves m_body and m_response as they were.
uint32_t ContentReportingManager::Report(uint64_t target, int32_t type, const char* subject, const char* idName,
                                         int32_t id, const char* secondName, const char* secondText,
                                         int32_t secondNumber)
{
    // One complaint at a time: the one in flight keeps its request and buffers.
    if (IsBusy())
        return kBusy;
    const char* typeName = TypeName(type);
    if (typeName == nullptr)
        return kBadType;
    const char* locale = links.locale != nullptr ? links.locale(links.context) : nullptr;
    // Four characters are read below, so a shorter locale is refused. strnlen stops at 4 and does
    // not scan a long text.
    if (locale == nullptr || strnlen(locale, 4) < 4)
        return kBadLocale;

    // The session key goes only to a service reached over TLS.
    ServiceUrl petition;
    if (!petition.Build(kPetitionUrl))
        return kNoService;
    const char* session = links.sessionKey != nullptr ? links.sessionKey(links.context) : "";
    // The address may already have a query. The first parameter needs '?', and one that follows
    // others needs '&'.
    const char* sessionPrefix = std::strchr(petition.GetText(), '?') != nullptr ? "&session=" : "?session=";
    if (!petition.AppendSessionKey(sessionPrefix, session != nullptr ? session : ""))
        return kNotSecure;
    if (!petition.AddParameter("platform", "PC"))
        return kTooLong;

    ServiceUrl urls[3];
    // Any code other than 0 ends the report here, which counts on kStarted being 0.
    if (const uint32_t built = BuildModeratorUrls(urls, idName, id, secondName, secondText, secondNumber))
        return built;

    // The longest 64-bit decimal is 20 characters with its sign, so 24 bytes hold it and the
    // terminator.
    char account[24];
    char targetText[24];
    const uint64_t own = links.accountId != nullptr ? links.accountId(links.context) : 0;
    std::snprintf(account, sizeof account, "%lld", static_cast<long long>(own));
    std::snprintf(targetText, sizeof targetText, "%lld", static_cast<long long>(target));
    // The country is the third and fourth characters of the locale: "enUS" gives "US".
    const char country[3] = {locale[2], locale[3], 0};

    // A form that does not fit whole is not sent cut: the report fails.
    m_response[0] = 0;
    WebForm form(m_body, kBodyBytes);
    // The && chain stops at the first field that does not fit, so whole is true only if every
    // field was written.
    const bool whole = form.AddField("accountId", account) && form.AddField("product", "PRVBH") &&
                       form.AddField("complaintType", typeName) && form.AddField("target1accountId", targetText) &&
                       form.AddField("country", country) && form.AddField("subject", subject) &&
                       form.AddField("viewURL", urls[0].GetText()) && form.AddField("hideURL", urls[1].GetText()) &&
                       form.AddField("showURL", urls[2].GetText());
    if (!whole)
    {
        m_body[0] = 0;
        return kTooLong;
    }

    m_message = ContentComplaintRequest{};
    m_message.head = NetworkRequestHead{kHttpFormRequest, 0, 0};
    m_message.contentType = kHttpFormUrlEncoded;
    // The + 1 copies the terminator too.
    std::memcpy(m_message.url, petition.GetText(), std::strlen(petition.GetText()) + 1);
    m_message.body = m_body;
    m_message.bodyLength = uint32_t(std::strlen(m_body));
    m_message.response = m_response;
    m_message.responseCapacity = kResponseBytes;
    m_message.bodyCapacity = kBodyBytes;
    m_request.Init();
    m_request.NextId();
    // The id exists only after NextId, so the head is completed last; the id that went in with the
    // head above was just a 0.
    m_message.head.requestId = m_request.requestId;
    // A startRequest link replaces the normal start, and its return value becomes the report's
    // result.
    if (links.startRequest != nullptr)
        return links.startRequest(links.context, m_request, &m_message, uint32_t(sizeof m_message));
    return m_request.Start(&m_message, uint32_t(sizeof m_message), nullptr, nullptr) ? 0u : m_request.error;
}

namespace
{
// The manager travels as the closure's first upvalue. It comes back null if a null pointer was
// registered, which the actions check.
ContentReportingManager* Manager(lua_State* L)
{
    return static_cast<ContentReportingManager*>(lua_touserdata(L, lua_upvalueindex(1)));
}

// A whole number within the range, or false.
bool WholeArgument(lua_State* L, int index, double low, double high, double& value)
{
    // The type is tested exactly, because lua_tonumber would also convert a string such as "12".
    if (lua_type(L, index) != LUA_TNUMBER)
        return false;
    value = lua_tonumber(L, index);
    // Rejects fractions, as floor(2.5) is 2, and NaN, which fails every comparison.
    return value >= low && value <= high && std::floor(value) == value;
}

// An account id: a decimal text of up to 20 digits, or a whole number Lua holds exactly.
bool AccountArgument(lua_State* L, int index, uint64_t& account)
{
    if (lua_type(L, index) == LUA_TSTRING)
    {
        const char* text = lua_tostring(L, index);
        // strtoull would accept leading spaces and a sign, and would wrap "-1" to a huge number,
        // so the first character must be a digit. 20 digits are the most a 64-bit value can have.
        if (text == nullptr || *text < '0' || *text > '9' || std::strlen(text) > 20)
            return false;
        char* end = nullptr;
        // strtoull sets errno on overflow but never clears it, so an old error would otherwise
        // reject a good number.
        errno = 0;
        const unsigned long long value = std::strtoull(text, &end, 10);
        // Catches 20 digits that are still too large, such as twenty nines, and text left after
        // the number, such as "12a".
        if (errno != 0 || end == nullptr || *end != 0)
            return false;
        account = value;
        return true;
    }
    double number = 0;
    // The limit is 2 to the power of 53, up to which a double holds every whole number. Larger ids
    // have to come as text.
    if (!WholeArgument(L, index, 0.0, 9007199254740992.0, number))
        return false;
    account = uint64_t(number);
    return true;
}

bool ReportArguments(lua_State* L, uint64_t& account, int32_t& type, int32_t& id)
{
    double t = 0;
    double i = 0;
    // The range is checked while the values are still doubles, because converting one that does
    // not fit into int32_t is undefined.
    if (!AccountArgument(L, 1, account) || !WholeArgument(L, 2, -2147483648.0, 2147483647.0, t) ||
        !WholeArgument(L, 3, -2147483648.0, 2147483647.0, i))
        return false;
    type = int32_t(t);
    id = int32_t(i);
    return true;
}

int ReportWallPostAction(lua_State* L)
{
    ContentReportingManager* manager = Manager(L);
    uint64_t account = 0;
    int32_t type = 0;
    int32_t post = 0;
    // Stays 0 when the script gives no reply id, and ReportWallPost takes 0 as no reply.
    double reply = 0;
    bool started = false;
    if (manager != nullptr && ReportArguments(L, account, type, post))
    {
        // A missing reply id is none.
        if (lua_isnoneornil(L, 4) || WholeArgument(L, 4, -2147483648.0, 2147483647.0, reply))
            started = manager->ReportWallPost(account, type, post, int32_t(reply)) == ContentReportingManager::kStarted;
    }
    // The script gets false both for bad arguments and for a refused report, without the reason.
    lua_pushboolean(L, started ? 1 : 0);
    return 1;
}

int ReportLockerContentAction(lua_State* L)
{
    ContentReportingManager* manager = Manager(L);
    uint64_t account = 0;
    int32_t type = 0;
    int32_t content = 0;
    bool started = false;
    if (manager != nullptr && ReportArguments(L, account, type, content))
    {
        // A category that is not a string becomes null and is reported as "<invalid>", so unlike a
        // bad reply id it does not stop the report.
        const char* category = lua_type(L, 4) == LUA_TSTRING ? lua_tostring(L, 4) : nullptr;
        started = manager->ReportLockerContent(account, type, content, category) == ContentReportingManager::kStarted;
    }
    lua_pushboolean(L, started ? 1 : 0);
    return 1;
}
} // namespace

// The closures keep the bare pointer, so the manager must outlive any script call to these two
// functions.
void RegisterContentReportActions(lua_State* L, ContentReportingManager* manager)
{
    lua_pushlightuserdata(L, manager);
    lua_pushcclosure(L, ReportWallPostAction, 1);
    lua_setglobal(L, "ReportWallPost");
    // lua_pushcclosure has popped the first pointer, so the second closure needs its own.
    lua_pushlightuserdata(L, manager);
    lua_pushcclosure(L, ReportLockerContentAction, 1);
    lua_setglobal(L, "ReportLockerContent");
}
