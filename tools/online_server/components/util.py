"""Util (component 9): the first request of every connection ("preAuth"), the keep-alive "ping"
and the client configuration sections."""

import re
import secrets
import time

from components import Command, Component, ServiceError
from components.common import ClientInfo, ClientMetrics, ClientType, QosConfigInfo, QosPingSiteInfo
from heat2 import (BOOL, INT64, STRING_KIND, UINT16, UINT32, EnumKind, list_of, map_of, string,
                   struct_of, tdf_class)

COMPONENT_ID = 9

TelemetryOpt = EnumKind('TelemetryOpt', [('TELEMETRY_OPT_OUT', 0), ('TELEMETRY_OPT_IN', 1)])
FilterResult = EnumKind('FilterResult', [
    ('FILTER_RESULT_PASSED', 0), ('FILTER_RESULT_OFFENSIVE', 1), ('FILTER_RESULT_UNPROCESSED', 2),
    ('FILTER_RESULT_STRING_TOO_LONG', 3), ('FILTER_RESULT_OTHER', 4)])
FILTER_RESULT_PASSED, FILTER_RESULT_OFFENSIVE, FILTER_RESULT_STRING_TOO_LONG = 0, 1, 3

ClientData = tdf_class('Fenra::Util::ClientData', [
    (0xA69D2F00, 'mFlag', BOOL, False),
    (0xB21BA700, 'mLocale', UINT32, 0),
    (0xD39C2500, 'mClientType', ClientType, 0),
])
FetchClientConfigRequest = tdf_class('Fenra::Util::FetchClientConfigRequest', [
    (0x8E6A6400, 'mConfigSection', string(65)),
])
FetchConfigResponse = tdf_class('Fenra::Util::FetchConfigResponse', [
    (0x8EFBA600, 'mConfig', map_of(STRING_KIND, STRING_KIND)),
])
PingResponse = tdf_class('Fenra::Util::PingResponse', [
    (0xCF4A6D00, 'mServerTime', UINT32, 0),
])
PreAuthRequest = tdf_class('Fenra::Util::PreAuthRequest', [
    (0x8E487400, 'mClientData', struct_of(ClientData)),
    (0x8E9BA600, 'mClientInfo', struct_of(ClientInfo)),
    (0x9A38F200, 'mFetchClientConfig', struct_of(FetchClientConfigRequest)),
])
PreAuthResponse = tdf_class('Fenra::Util::PreAuthResponse', [
    (0x8E993300, 'mNumbers', list_of(UINT16)),
    (0x8EFBA600, 'mConfig', struct_of(FetchConfigResponse)),
    (0xC6FCF300, 'mQosSettings', struct_of(QosConfigInfo)),
    (0xCF697200, 'mServerVersion', string(257)),
])
GetTelemetryServerRequest = tdf_class('Fenra::Util::GetTelemetryServerRequest', [
    (0x8ED86300, 'mMacAddress', string(33)),
])
GetTelemetryServerResponse = tdf_class('Fenra::Util::GetTelemetryServerResponse', [
    (0x864CB300, 'mAddress', string(65)),
    (0x86EBEE00, 'mFlag', BOOL, False),
    (0x929CE100, 'mDisabledCountries', string(1025)),
    (0x9A9B3400, 'mFilter', string(1025)),
    (0xB2F8C000, 'mLocale', UINT32, 0),
    (0xBAFBEB00, 'mText', string(1025)),
    (0xC2FCB400, 'mPort', UINT32, 0),
    (0xCE4B3900, 'mSendPeriod', UINT32, 0),
    (0xCEB97900, 'mKey', string(513)),
    (0xCF08F400, 'mThreshold', UINT32, 0),
])
GetTickerServerResponse = tdf_class('Fenra::Util::GetTickerServerResponse', [
    (0x864CB300, 'mAddress', string(65)),
    (0xC2FCB400, 'mPort', UINT32, 0),
    (0xCEB97900, 'mKey', string(513)),
])
PssConfig = tdf_class('Fenra::Util::PssConfig', [
    (0x864CB300, 'mAddress', string(65)),
    (0xBE993300, 'mNames', list_of(STRING_KIND)),
    (0xC2AA6400, 'mName', string(65)),
    (0xC2FCB400, 'mPort', UINT32, 0),
    (0xD29A6400, 'mNumber', UINT32, 0),
])
UserOptions = tdf_class('Fenra::Util::UserOptions', [
    (0xD2DBF000, 'mTelemetryOpt', TelemetryOpt, 0),
])
PostAuthResponse = tdf_class('Fenra::Util::PostAuthResponse', [
    (0xC33CC000, 'mPssConfig', struct_of(PssConfig)),
    (0xD25B2500, 'mTelemetryServer', struct_of(GetTelemetryServerResponse)),
    (0xD298EB00, 'mTickerServer', struct_of(GetTickerServerResponse)),
    (0xD72BF000, 'mUserOptions', struct_of(UserOptions)),
])
UserSettingsLoadRequest = tdf_class('Fenra::Util::UserSettingsLoadRequest', [
    (0xAE5E4000, 'mKey', string(33)),
    (0xD6990000, 'mNumber', INT64, 0),
])
UserSettingsSaveRequest = tdf_class('Fenra::Util::UserSettingsSaveRequest', [
    (0x921D2100, 'mData', string(3001)),
    (0xAE5E4000, 'mKey', string(33)),
    (0xD6990000, 'mNumber', INT64, 0),
])
UserSettingsResponse = tdf_class('Fenra::Util::UserSettingsResponse', [
    (0x921D2100, 'mData', string(3001)),
    (0xAE5E4000, 'mKey', string(33)),
])
UserSettingsLoadAllRequest = tdf_class('Fenra::Util::UserSettingsLoadAllRequest', [
    (0xD6990000, 'mNumber', INT64, 0),
])
UserSettingsLoadAllResponse = tdf_class('Fenra::Util::UserSettingsLoadAllResponse', [
    (0xCED87000, 'mDataMap', map_of(STRING_KIND, STRING_KIND)),
])
UserText = tdf_class('Fenra::Util::UserText', [
    (0xD74E3400, 'mText', string(1025)),
])
UserStringList = tdf_class('Fenra::Util::UserStringList', [
    (0xD74E3400, 'mTextList', list_of(struct_of(UserText))),
])
FilteredUserText = tdf_class('Fenra::Util::FilteredUserText', [
    (0x929CB400, 'mResult', FilterResult, 0),
    (0xD74E3400, 'mFilteredText', string(513)),
])
FilterUserTextResponse = tdf_class('Fenra::Util::FilterUserTextResponse', [
    (0xD2CCF400, 'mFilteredTextList', list_of(struct_of(FilteredUserText))),
])
LocalizeStringsRequest = tdf_class('Fenra::Util::LocalizeStringsRequest', [
    (0xB21BA700, 'mLocale', UINT32, 0),
    (0xB33A6400, 'mStringIds', list_of(STRING_KIND)),
])
LocalizeStringsResponse = tdf_class('Fenra::Util::LocalizeStringsResponse', [
    (0xCED87000, 'mLocalizedStrings', map_of(STRING_KIND, STRING_KIND)),
])
SetConnectionStateRequest = tdf_class('Fenra::Util::SetConnectionStateRequest', [
    (0x863D3600, 'mIsActive', BOOL, True),
])

UTIL_CONFIG_NOT_FOUND = 0x00640009
ERR_AUTHENTICATION_REQUIRED = 0x40040000

COMPONENT = Component(COMPONENT_ID, 'UtilComponent', [
    Command(1, 'fetchClientConfig', FetchClientConfigRequest, FetchConfigResponse),
    Command(2, 'ping', None, PingResponse),
    Command(3, 'setClientData', ClientData),
    Command(4, 'localizeStrings', LocalizeStringsRequest, LocalizeStringsResponse),
    Command(5, 'getTelemetryServer', GetTelemetryServerRequest, GetTelemetryServerResponse),
    Command(6, 'getTickerServer', None, GetTickerServerResponse),
    Command(7, 'preAuth', PreAuthRequest, PreAuthResponse),
    Command(8, 'postAuth', None, PostAuthResponse),
    Command(10, 'userSettingsLoad', UserSettingsLoadRequest, UserSettingsResponse),
    Command(11, 'userSettingsSave', UserSettingsSaveRequest),
    Command(12, 'userSettingsLoadAll', UserSettingsLoadAllRequest, UserSettingsLoadAllResponse),
    Command(20, 'filterForProfanity', UserStringList, FilterUserTextResponse),
    Command(21, 'fetchQosConfig', None, QosConfigInfo),
    Command(22, 'setClientMetrics', ClientMetrics),
    Command(23, 'setConnectionState', SetConnectionStateRequest),
    Command(24, 'getPssConfig', None, PssConfig),
    Command(25, 'getUserOptions', None, UserOptions),
    Command(26, 'setUserOptions', UserOptions),
], errors=[
    (0x00640009, 'UTIL_CONFIG_NOT_FOUND'),
    (0x00910009, 'UTIL_PSS_NO_SERVERS_AVAILABLE'),
    (0x00960009, 'UTIL_TELEMETRY_NO_SERVERS_AVAILABLE'),
    (0x00970009, 'UTIL_TELEMETRY_OUT_OF_MEMORY'),
    (0x00980009, 'UTIL_TELEMETRY_KEY_TOO_LONG'),
    (0x00990009, 'UTIL_TELEMETRY_INVALID_MAC_ADDRESS'),
    (0x009B0009, 'UTIL_TICKER_NO_SERVERS_AVAILABLE'),
    (0x009C0009, 'UTIL_TICKER_KEY_TOO_LONG'),
    (0x00C80009, 'UTIL_USS_RECORD_NOT_FOUND'),
    (0x00C90009, 'UTIL_USS_TOO_MANY_KEYS'),
    (0x00CA0009, 'UTIL_USS_DB_ERROR'),
    (0x00FA0009, 'UTIL_USS_USER_NO_EXTENDED_DATA'),
])

SERVER_VERSION = 'dovgame local online server 1'
ERR_SYSTEM = 0x40010000
ENVIRONMENTS = ('sdev', 'stest', 'scert', 'prod')
MAC_ADDRESS = re.compile(r'(?:[0-9a-f]{2}:){5}[0-9a-f]{2}')
UPNP_ENABLED = 1


def check_client_info(info):
    """What a client says of itself, where it says it: the game's platform, a known environment
    and its hardware address as six colon-separated lower-case pairs."""
    if info.mPlatform and info.mPlatform != 'Windows':
        return 'platform'
    if info.mEnvironment and info.mEnvironment not in ENVIRONMENTS:
        return 'environment'
    if info.mMacAddress and not MAC_ADDRESS.fullmatch(info.mMacAddress):
        return 'hardware address'
    return None


def config_section(server, name):
    section = server.config_sections().get(name)
    if section is None:
        raise ServiceError(UTIL_CONFIG_NOT_FOUND)
    return FetchConfigResponse(mConfig=dict(section))


@COMPONENT.handler(1)
async def fetch_client_config(server, connection, request):
    return config_section(server, request.mConfigSection)


@COMPONENT.handler(2)
async def ping(server, connection, request):
    connection.pings = getattr(connection, 'pings', 0) + 1
    server.log.info('ping %d from %s', connection.pings, connection.peer)
    return PingResponse(mServerTime=int(time.time()) & 0xFFFFFFFF)


@COMPONENT.handler(7)
async def pre_auth(server, connection, request):
    info = request.mClientInfo
    fault = check_client_info(info)
    if fault is not None:
        # Which field, never its value: what clients send stays out of the log.
        server.log.info('preAuth from %s refused: its %s', connection.peer, fault)
        raise ServiceError(ERR_SYSTEM)
    connection.client_info = request.mClientInfo
    connection.client_data = request.mClientData
    section = request.mFetchClientConfig.mConfigSection
    config = config_section(server, section) if section else FetchConfigResponse()
    return PreAuthResponse(mConfig=config, mQosSettings=qos_settings(server), mServerVersion=SERVER_VERSION)


QOS_SITE_ALIAS = 'local'
QOS_LATENCY_PROBES = 4


def qos_settings(server):
    """Where the client measures its connection: this server's QoS service (its tickets on the
    http port) as the one ping site and the bandwidth site when the server was asked to name it;
    else no site, so the client finishes its quality report at once."""
    if not getattr(server, 'qos_sites', False):
        return QosConfigInfo()
    site = QosPingSiteInfo(mAddress=server.advertised_host, mPort=server.ports.get('http', 0),
                           mSiteName='local')
    return QosConfigInfo(mBandwidthPingSiteInfo=site, mNumLatencyProbes=QOS_LATENCY_PROBES,
                         mPingSiteInfoByAliasMap={QOS_SITE_ALIAS: site})


@COMPONENT.handler(22)
async def set_client_metrics(server, connection, request):
    if request.mUpnpStatus != UPNP_ENABLED or not request.mDeviceName:
        raise ServiceError(ERR_SYSTEM)
    connection.client_metrics = request
    server.log.info('client metrics from %s', connection.peer)


def require_login(connection):
    if getattr(connection, 'account_id', None) is None:
        raise ServiceError(ERR_AUTHENTICATION_REQUIRED)


@COMPONENT.handler(5)
async def get_telemetry_server(server, connection, request):
    # Where a logged-in client sends its telemetry, with a key of its own for the session.
    require_login(connection)
    connection.telemetry_key = secrets.token_hex(16)
    return GetTelemetryServerResponse(
        mAddress=server.advertised_host, mPort=server.ports.get('telemetry', 0), mKey=connection.telemetry_key,
        mLocale=0x656E5553, mSendPeriod=30000, mThreshold=50)


# The words this server masks; the client copies back whatever it gets.
BLOCKED_WORDS = frozenset(('darn', 'blast', 'rats'))
BLOCKED_WORD = re.compile(r'[A-Za-z]+')


def filter_text(text):
    masked = BLOCKED_WORD.sub(
        lambda word: '*' * len(word.group()) if word.group().lower() in BLOCKED_WORDS else word.group(), text)
    if len(masked.encode('utf-8')) > 512:
        return FilteredUserText(mResult=FILTER_RESULT_STRING_TOO_LONG, mFilteredText='')
    result = FILTER_RESULT_OFFENSIVE if masked != text else FILTER_RESULT_PASSED
    return FilteredUserText(mResult=result, mFilteredText=masked)


@COMPONENT.handler(20)
async def filter_for_profanity(server, connection, request):
    server.log.info('profanity filter of %d texts from %s', len(request.mTextList), connection.peer)
    return FilterUserTextResponse(mFilteredTextList=[filter_text(entry.mText) for entry in request.mTextList])


@COMPONENT.handler(8)
async def post_auth(server, connection, request):
    # What a logged-in client needs next: here only its options, as it last set them.
    require_login(connection)
    return PostAuthResponse(mUserOptions=UserOptions(mTelemetryOpt=getattr(connection, 'telemetry_opt', 0)))


UTIL_USS_RECORD_NOT_FOUND = 0x00C80009


@COMPONENT.handler(10)
async def user_settings_load(server, connection, request):
    # The logged-in account's own settings; the number in the request names nobody else.
    require_login(connection)
    data = server.store.user_setting(connection.account_id, request.mKey)
    if data is None:
        raise ServiceError(UTIL_USS_RECORD_NOT_FOUND)
    return UserSettingsResponse(mKey=request.mKey, mData=data)


@COMPONENT.handler(11)
async def user_settings_save(server, connection, request):
    require_login(connection)
    if not request.mKey:
        raise ServiceError(ERR_SYSTEM)
    server.store.set_user_setting(connection.account_id, request.mKey, request.mData)
    server.log.info('user setting %s saved for %s', request.mKey, connection.peer)
    return None


@COMPONENT.handler(26)
async def set_user_options(server, connection, request):
    require_login(connection)
    connection.telemetry_opt = request.mTelemetryOpt
    return None
