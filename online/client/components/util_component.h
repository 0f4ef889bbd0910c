/*
 * Declares the messages of the Util service, the job types that carry their answers and the
 * component that sends the requests. The message classes are all built the same way: a list macro
 * names the members and FENRA_TDF_CLASS turns that list into the class body. A request method of
 * UtilComponent takes a request object where the command has one, a callback, a requested job id
 * and a timeout, and the job alias of the command fixes what the callback hears. Some messages are
 * parts of others, so the order of definitions matters: a class stands above the ones that contain
 * it.
 */
#pragma once
#include <cstdint>

#include "online/client/components/client_classes.h"
#include "online/client/core/component_manager.h"
#include "online/client/core/rpc_job.h"
#include "online/client/tdf/tdf_class.h"
#include "online/client/tdf/tdf_collections.h"

// Util: the first request of every connection (preAuth), the keep-alive ping, postAuth after a
// login, configuration fetches, the user's stored settings, text filtering and localisation.
namespace Fenra
{
class FenraHub;

namespace Util
{
// Also the low half of every code in kUtilErrors, where it is written out by hand: 0x00640009 ends
// in 0009. A change here would leave that table behind.
constexpr uint16_t kComponentId = 9;

// The underlying type matches the parameter of getCommandName. The numbers have gaps (9 and 13 to
// 19 are not used), so they cannot serve as array indexes, and kUtilCommands repeats them for the
// names.
enum Command : uint16_t
{
    kFetchClientConfig = 1,
    kPing = 2,
    kSetClientData = 3,
    kLocalizeStrings = 4,
    kGetTelemetryServer = 5,
    kGetTickerServer = 6,
    kPreAuth = 7,
    kPostAuth = 8,
    kUserSettingsLoad = 10,
    kUserSettingsSave = 11,
    kUserSettingsLoadAll = 12,
    kFilterForProfanity = 20,
    kFetchQosConfig = 21,
    kSetClientMetrics = 22,
    kSetConnectionState = 23,
    kGetPssConfig = 24,
    kGetUserOptions = 25,
    kSetUserOptions = 26,
};

enum TelemetryOpt : int32_t
{
    TELEMETRY_OPT_OUT = 0,
    TELEMETRY_OPT_IN = 1,
};
// The argument's type picks the overload, and so the map. It stands in the namespace of the enum,
// where argument-dependent lookup finds it.
const TdfEnumMap& tdfEnumMapOf(TelemetryOpt);

// Each value has a row in the enum map of util_component.cpp; one added here alone would have no
// name in that map.
enum FilterResult : int32_t
{
    FILTER_RESULT_PASSED = 0,
    FILTER_RESULT_OFFENSIVE = 1,
    FILTER_RESULT_UNPROCESSED = 2,
    FILTER_RESULT_STRING_TOO_LONG = 3,
    FILTER_RESULT_OTHER = 4,
};
const TdfEnumMap& tdfEnumMapOf(FilterResult);

using ConfigMap = TdfPrimitiveMap<TdfString, TdfString>;
using StringList = TdfCollection<TdfString>;

// Each row is a number, a type, the member's name and, for plain values, a default; string rows
// have one more number at the end. Lines ending in a backslash are joined before comments are
// removed, so a line comment inside such a list would swallow the rows after it.
#define FENRA_UTIL_CLIENT_DATA_MEMBERS(M)                                                                    \
    M(0xA69D2F00u, bool, Flag, false)                                                                        \
    M(0xB21BA700u, uint32_t, Locale, 0u)                                                                     \
    M(0xD39C2500u, ClientType, ClientType, CLIENT_TYPE_GAMEPLAY_USER)
class ClientData : public Tdf
{
    FENRA_TDF_CLASS(ClientData, "Fenra::Util::ClientData", FENRA_UTIL_CLIENT_DATA_MEMBERS)
};

#define FENRA_UTIL_FETCH_CLIENT_CONFIG_REQUEST_MEMBERS(M) M(0x8E6A6400u, TdfString, ConfigSection, "", 65)
class FetchClientConfigRequest : public Tdf
{
    FENRA_TDF_CLASS(FetchClientConfigRequest, "Fenra::Util::FetchClientConfigRequest",
                    FENRA_UTIL_FETCH_CLIENT_CONFIG_REQUEST_MEMBERS)
};

// The alias ConfigMap is needed in this row: the comma between the map's two template arguments is
// not inside parentheses, so the preprocessor would split the type into two arguments of M.
#define FENRA_UTIL_FETCH_CONFIG_RESPONSE_MEMBERS(M) M(0x8EFBA600u, ConfigMap, Config)
class FetchConfigResponse : public Tdf
{
    FENRA_TDF_CLASS(FetchConfigResponse, "Fenra::Util::FetchConfigResponse",
                    FENRA_UTIL_FETCH_CONFIG_RESPONSE_MEMBERS)
};

#define FENRA_UTIL_PING_RESPONSE_MEMBERS(M) M(0xCF4A6D00u, uint32_t, ServerTime, 0u)
class PingResponse : public Tdf
{
    FENRA_TDF_CLASS(PingResponse, "Fenra::Util::PingResponse", FENRA_UTIL_PING_RESPONSE_MEMBERS)
};

// Carries a whole FetchClientConfigRequest, so the first request can also name a configuration
// section. A row added to that class changes this message too.
#define FENRA_UTIL_PRE_AUTH_REQUEST_MEMBERS(M)                                                               \
    M(0x8E487400u, ClientData, ClientData)                                                                   \
    M(0x8E9BA600u, ClientInfo, ClientInfo)                                                                   \
    M(0x9A38F200u, FetchClientConfigRequest, FetchClientConfig)
class PreAuthRequest : public Tdf
{
    FENRA_TDF_CLASS(PreAuthRequest, "Fenra::Util::PreAuthRequest", FENRA_UTIL_PRE_AUTH_REQUEST_MEMBERS)
};

// Config is a FetchConfigResponse, the class that also answers fetchClientConfig, so the map lies
// one level down and the same reading code can serve both answers. 0x8EFBA600 marks this object
// here but the map itself inside FetchConfigResponse: a number has to be read together with its
// class.
#define FENRA_UTIL_PRE_AUTH_RESPONSE_MEMBERS(M)                                                              \
    M(0x8E993300u, TdfCollection<uint16_t>, Numbers)                                                         \
    M(0x8EFBA600u, FetchConfigResponse, Config)                                                              \
    M(0xC6FCF300u, QosConfigInfo, QosSettings)                                                               \
    M(0xCF697200u, TdfString, ServerVersion, "", 257)
class PreAuthResponse : public Tdf
{
    FENRA_TDF_CLASS(PreAuthResponse, "Fenra::Util::PreAuthResponse", FENRA_UTIL_PRE_AUTH_RESPONSE_MEMBERS)
};

#define FENRA_UTIL_GET_TELEMETRY_SERVER_REQUEST_MEMBERS(M) M(0x8ED86300u, TdfString, MacAddress, "", 33)
class GetTelemetryServerRequest : public Tdf
{
    FENRA_TDF_CLASS(GetTelemetryServerRequest, "Fenra::Util::GetTelemetryServerRequest",
                    FENRA_UTIL_GET_TELEMETRY_SERVER_REQUEST_MEMBERS)
};

// Port is 32 bits wide, so a value above 65535 fits; code that narrows it to a 16-bit port must
// check the range first. DisabledCountries is one string, unlike the StringList in PssConfig.
#define FENRA_UTIL_GET_TELEMETRY_SERVER_RESPONSE_MEMBERS(M)                                                  \
    M(0x864CB300u, TdfString, Address, "", 65)                                                               \
    M(0x86EBEE00u, bool, Flag, false)                                                                        \
    M(0x929CE100u, TdfString, DisabledCountries, "", 1025)                                                   \
    M(0x9A9B3400u, TdfString, Filter, "", 1025)                                                              \
    M(0xB2F8C000u, uint32_t, Locale, 0u)                                                                     \
    M(0xBAFBEB00u, TdfString, Text, "", 1025)                                                                \
    M(0xC2FCB400u, uint32_t, Port, 0u)                                                                       \
    M(0xCE4B3900u, uint32_t, SendPeriod, 0u)                                                                 \
    M(0xCEB97900u, TdfString, Key, "", 513)                                                                  \
    M(0xCF08F400u, uint32_t, Threshold, 0u)
class GetTelemetryServerResponse : public Tdf
{
    FENRA_TDF_CLASS(GetTelemetryServerResponse, "Fenra::Util::GetTelemetryServerResponse",
                    FENRA_UTIL_GET_TELEMETRY_SERVER_RESPONSE_MEMBERS)
};

// Address, Port and Key are the same rows as in GetTelemetryServerResponse. They are written out
// twice, so a change to one list does not reach the other.
#define FENRA_UTIL_GET_TICKER_SERVER_RESPONSE_MEMBERS(M)                                                     \
    M(0x864CB300u, TdfString, Address, "", 65)                                                               \
    M(0xC2FCB400u, uint32_t, Port, 0u) M(0xCEB97900u, TdfString, Key, "", 513)
class GetTickerServerResponse : public Tdf
{
    FENRA_TDF_CLASS(GetTickerServerResponse, "Fenra::Util::GetTickerServerResponse",
                    FENRA_UTIL_GET_TICKER_SERVER_RESPONSE_MEMBERS)
};

#define FENRA_UTIL_PSS_CONFIG_MEMBERS(M)                                                                     \
    M(0x864CB300u, TdfString, Address, "", 65)                                                               \
    M(0xBE993300u, StringList, Names)                                                                        \
    M(0xC2AA6400u, TdfString, Name, "", 65)                                                                  \
    M(0xC2FCB400u, uint32_t, Port, 0u)                                                                       \
    M(0xD29A6400u, uint32_t, Number, 0u)
class PssConfig : public Tdf
{
    FENRA_TDF_CLASS(PssConfig, "Fenra::Util::PssConfig", FENRA_UTIL_PSS_CONFIG_MEMBERS)
};

// An object that was not filled says TELEMETRY_OPT_OUT, so opting in takes an explicit value. The
// class is used both ways: as a part of PostAuthResponse and as the request of setUserOptions.
#define FENRA_UTIL_USER_OPTIONS_MEMBERS(M) M(0xD2DBF000u, TelemetryOpt, TelemetryOpt, TELEMETRY_OPT_OUT)
class UserOptions : public Tdf
{
    FENRA_TDF_CLASS(UserOptions, "Fenra::Util::UserOptions", FENRA_UTIL_USER_OPTIONS_MEMBERS)
};

// The telemetry and ticker parts are whole answer classes of other commands, so a row added to
// either of them also enlarges this message.
#define FENRA_UTIL_POST_AUTH_RESPONSE_MEMBERS(M)                                                             \
    M(0xC33CC000u, PssConfig, PssConfig)                                                                     \
    M(0xD25B2500u, GetTelemetryServerResponse, TelemetryServer)                                              \
    M(0xD298EB00u, GetTickerServerResponse, TickerServer)                                                    \
    M(0xD72BF000u, UserOptions, UserOptions)
class PostAuthResponse : public Tdf
{
    FENRA_TDF_CLASS(PostAuthResponse, "Fenra::Util::PostAuthResponse", FENRA_UTIL_POST_AUTH_RESPONSE_MEMBERS)
};

// The Number row is the same in the load, save and load-all requests: 64 bits wide, and 0 unless
// the caller sets it.
#define FENRA_UTIL_USER_SETTINGS_LOAD_REQUEST_MEMBERS(M)                                                     \
    M(0xAE5E4000u, TdfString, Key, "", 33) M(0xD6990000u, int64_t, Number, int64_t(0))
class UserSettingsLoadRequest : public Tdf
{
    FENRA_TDF_CLASS(UserSettingsLoadRequest, "Fenra::Util::UserSettingsLoadRequest",
                    FENRA_UTIL_USER_SETTINGS_LOAD_REQUEST_MEMBERS)
};

// Data is a single string, so a structured setting must be turned into text first. Its row equals
// the one in UserSettingsResponse; keep both alike, so that a setting is declared the same on its
// way out and back.
#define FENRA_UTIL_USER_SETTINGS_SAVE_REQUEST_MEMBERS(M)                                                     \
    M(0x921D2100u, TdfString, Data, "", 3001)                                                                \
    M(0xAE5E4000u, TdfString, Key, "", 33) M(0xD6990000u, int64_t, Number, int64_t(0))
class UserSettingsSaveRequest : public Tdf
{
    FENRA_TDF_CLASS(UserSettingsSaveRequest, "Fenra::Util::UserSettingsSaveRequest",
                    FENRA_UTIL_USER_SETTINGS_SAVE_REQUEST_MEMBERS)
};

#define FENRA_UTIL_USER_SETTINGS_RESPONSE_MEMBERS(M)                                                         \
    M(0x921D2100u, TdfString, Data, "", 3001) M(0xAE5E4000u, TdfString, Key, "", 33)
class UserSettingsResponse : public Tdf
{
    FENRA_TDF_CLASS(UserSettingsResponse, "Fenra::Util::UserSettingsResponse",
                    FENRA_UTIL_USER_SETTINGS_RESPONSE_MEMBERS)
};

// Has no key, unlike the request for one setting; the answer is a map from string to string
// instead of one key and its data.
#define FENRA_UTIL_USER_SETTINGS_LOAD_ALL_REQUEST_MEMBERS(M) M(0xD6990000u, int64_t, Number, int64_t(0))
class UserSettingsLoadAllRequest : public Tdf
{
    FENRA_TDF_CLASS(UserSettingsLoadAllRequest, "Fenra::Util::UserSettingsLoadAllRequest",
                    FENRA_UTIL_USER_SETTINGS_LOAD_ALL_REQUEST_MEMBERS)
};

#define FENRA_UTIL_USER_SETTINGS_LOAD_ALL_RESPONSE_MEMBERS(M) M(0xCED87000u, ConfigMap, DataMap)
class UserSettingsLoadAllResponse : public Tdf
{
    FENRA_TDF_CLASS(UserSettingsLoadAllResponse, "Fenra::Util::UserSettingsLoadAllResponse",
                    FENRA_UTIL_USER_SETTINGS_LOAD_ALL_RESPONSE_MEMBERS)
};

#define FENRA_UTIL_USER_TEXT_MEMBERS(M) M(0xD74E3400u, TdfString, Text, "", 1025)
class UserText : public Tdf
{
    FENRA_TDF_CLASS(UserText, "Fenra::Util::UserText", FENRA_UTIL_USER_TEXT_MEMBERS)
};

#define FENRA_UTIL_USER_STRING_LIST_MEMBERS(M) M(0xD74E3400u, TdfStructVectorOf<UserText>, TextList)
class UserStringList : public Tdf
{
    FENRA_TDF_CLASS(UserStringList, "Fenra::Util::UserStringList", FENRA_UTIL_USER_STRING_LIST_MEMBERS)
};

// Neither this class nor UserText holds an id, so only the position in the lists can tie a result
// to its text. Result starts as FILTER_RESULT_PASSED: an entry that was not filled looks the same
// as a text that passed, so Result alone does not prove that an answer came.
#define FENRA_UTIL_FILTERED_USER_TEXT_MEMBERS(M)                                                             \
    M(0x929CB400u, FilterResult, Result, FILTER_RESULT_PASSED)                                               \
    M(0xD74E3400u, TdfString, FilteredText, "", 513)
class FilteredUserText : public Tdf
{
    FENRA_TDF_CLASS(FilteredUserText, "Fenra::Util::FilteredUserText", FENRA_UTIL_FILTERED_USER_TEXT_MEMBERS)
};

#define FENRA_UTIL_FILTER_USER_TEXT_RESPONSE_MEMBERS(M)                                                      \
    M(0xD2CCF400u, TdfStructVectorOf<FilteredUserText>, FilteredTextList)
class FilterUserTextResponse : public Tdf
{
    FENRA_TDF_CLASS(FilterUserTextResponse, "Fenra::Util::FilterUserTextResponse",
                    FENRA_UTIL_FILTER_USER_TEXT_RESPONSE_MEMBERS)
};

#define FENRA_UTIL_LOCALIZE_STRINGS_REQUEST_MEMBERS(M)                                                       \
    M(0xB21BA700u, uint32_t, Locale, 0u) M(0xB33A6400u, StringList, StringIds)
class LocalizeStringsRequest : public Tdf
{
    FENRA_TDF_CLASS(LocalizeStringsRequest, "Fenra::Util::LocalizeStringsRequest",
                    FENRA_UTIL_LOCALIZE_STRINGS_REQUEST_MEMBERS)
};

// The strings come as a map, so a caller looks each one up by key, does not count on the order of
// StringIds and has to allow for a key that is absent.
#define FENRA_UTIL_LOCALIZE_STRINGS_RESPONSE_MEMBERS(M) M(0xCED87000u, ConfigMap, LocalizedStrings)
class LocalizeStringsResponse : public Tdf
{
    FENRA_TDF_CLASS(LocalizeStringsResponse, "Fenra::Util::LocalizeStringsResponse",
                    FENRA_UTIL_LOCALIZE_STRINGS_RESPONSE_MEMBERS)
};

// The default is true, unlike the other bool members in this header, so a request sent as it was
// made reports an active connection; a caller must set false to say otherwise.
#define FENRA_UTIL_SET_CONNECTION_STATE_REQUEST_MEMBERS(M) M(0x863D3600u, bool, IsActive, true)
class SetConnectionStateRequest : public Tdf
{
    FENRA_TDF_CLASS(SetConnectionStateRequest, "Fenra::Util::SetConnectionStateRequest",
                    FENRA_UTIL_SET_CONNECTION_STATE_REQUEST_MEMBERS)
};
} // namespace Util

namespace Util
{
// The server configuration the game's services fetch by section.
using FetchClientConfigJob = RpcResponseJob<FetchConfigResponse>;
using GetTelemetryServerJob = RpcResponseJob<GetTelemetryServerResponse>;
using FilterForProfanityJob = RpcResponseJob<FilterUserTextResponse>;
// A stored setting of the user: loaded with its key and data, saved with no answer but the error.
using UserSettingsLoadJob = RpcResponseJob<UserSettingsResponse>;
using UserSettingsSaveJob = RpcCallbackJob;
// The two requests a login sends from the same place as the Authentication ones.
using PostAuthJob = TypedRpcJob<PostAuthResponse, NoTdf, RpcResultKind::kResponse>;
// What the connection sends: the first request, the keep-alive and the router's metrics.
using PreAuthJob = TypedRpcJob<PreAuthResponse, NoTdf, RpcResultKind::kResponse>;
using PingJob = TypedRpcJob<PingResponse, NoTdf, RpcResultKind::kResponse>;
using SetClientMetricsJob = TypedRpcJob<NoTdf, NoTdf, RpcResultKind::kErrorOnly>;
// Seven values of the caller ride with the options.
using SetUserOptionsJob = TypedRpcJob<NoTdf, NoTdf, RpcResultKind::kErrorOnly, uintptr_t, uintptr_t, uintptr_t,
                                      uintptr_t, uintptr_t, uintptr_t, uintptr_t>;
} // namespace Util

// Adds no fields of its own: instances differ by the manager given to the base class. Each local
// user's manager has its own, so a request belongs on the component of the user it is made for.
class UtilComponent final : public Component
{
public:
    explicit UtilComponent(ComponentManager* manager) : Component(manager, Util::kComponentId) {}

    // The factory that both adding methods pass on with the component id, so its signature is
    // bound to what addComponent takes.
    static Component* create(ComponentManager& manager);
    static void addToComponentManager(ComponentManager& manager);
    // Every local user's manager; one that holds Util already keeps it.
    static void createComponent(FenraHub* hub);

    const char* getComponentName() const override { return "UtilComponent"; }
    const char* getCommandName(uint16_t commandId) const override;
    // Gives the same result for any id, in line with the empty onNotification below: this
    // component acts on no notification. Adding one means changing both.
    const char* getNotificationName(uint16_t) const override { return ""; }
    const char* getErrorName(int32_t error) const override;
    void onNotification(uint32_t, const uint8_t*, uint32_t) override {}

    // Requests as the Authentication proxy sends them: the job id is written and returned, the
    // callback hears the outcome on a later pass.
    uint32_t postAuth(uint32_t* jobIdOut, const Util::PostAuthJob::Callback& callback, uint32_t requestedJobId,
                      uint32_t timeoutMs, Util::PostAuthResponse* response = nullptr);
    // Unlike postAuth it takes a request and has no parameter for a response object, so the
    // callback is where the answer is to be read.
    uint32_t preAuth(uint32_t* jobIdOut, Util::PreAuthRequest* request, const Util::PreAuthJob::Callback& callback,
                     uint32_t requestedJobId, uint32_t timeoutMs);
    uint32_t ping(uint32_t* jobIdOut, const Util::PingJob::Callback& callback, uint32_t requestedJobId,
                  uint32_t timeoutMs);
    // SetClientMetricsJob is of the error-only kind, so the callback learns how the call ended and
    // gets no answer to read.
    uint32_t setClientMetrics(uint32_t* jobIdOut, ClientMetrics* request,
                              const Util::SetClientMetricsJob::Callback& callback, uint32_t requestedJobId,
                              uint32_t timeoutMs);
    // The stub of "fetchClientConfig": the callback hears (configuration, error, job id) once.
    // Returns jobIdOut, which holds the job id (0 when the job could not be made and nothing was
    // sent).
    uint32_t* fetchClientConfig(uint32_t* jobIdOut, Util::FetchClientConfigRequest* request,
                                const Util::FetchClientConfigJob::Callback& callback, uint32_t requestedJobId,
                                uint32_t timeoutMs, Util::FetchConfigResponse* callerResponse = nullptr);
    // The stub of "getTelemetryServer", in the same form.
    uint32_t* getTelemetryServer(uint32_t* jobIdOut, Util::GetTelemetryServerRequest* request,
                                 const Util::GetTelemetryServerJob::Callback& callback, uint32_t requestedJobId,
                                 uint32_t timeoutMs, Util::GetTelemetryServerResponse* callerResponse = nullptr);
    // "filterForProfanity", in the same form.
    uint32_t* filterForProfanity(uint32_t* jobIdOut, Util::UserStringList* request,
                                 const Util::FilterForProfanityJob::Callback& callback, uint32_t requestedJobId,
                                 uint32_t timeoutMs);
    // "userSettingsLoad" and "userSettingsSave", in the same form.
    uint32_t* userSettingsLoad(uint32_t* jobIdOut, Util::UserSettingsLoadRequest* request,
                               const Util::UserSettingsLoadJob::Callback& callback, uint32_t requestedJobId,
                               uint32_t timeoutMs);
    // Returns the pointer jobIdOut, as the other stubs of this form do, whereas ping and
    // setUserOptions return a plain number.
    uint32_t* userSettingsSave(uint32_t* jobIdOut, Util::UserSettingsSaveRequest* request,
                               const Util::UserSettingsSaveJob::Callback& callback, uint32_t requestedJobId,
                               uint32_t timeoutMs);
    // The seven words match the seven uintptr_t arguments of SetUserOptionsJob one for one, so a
    // word added here needs one there. They are integers wide enough for a pointer, and an integer
    // keeps nothing alive: a caller who passes an object's address must keep that object until the
    // callback has run.
    uint32_t setUserOptions(uint32_t* jobIdOut, Util::UserOptions* request,
                            const Util::SetUserOptionsJob::Callback& callback, uintptr_t word1, uintptr_t word2,
                            uintptr_t word3, uintptr_t word4, uintptr_t word5, uintptr_t word6, uintptr_t word7,
                            uint32_t requestedJobId, uint32_t timeoutMs);
};
} // namespace Fenra
