"""Redirector (component 5): tells a client which server instance to connect to."""

import ipaddress

from components import Command, Component, ServiceError
from heat2 import (BLOB_KIND, BOOL, INT32, STRING_KIND, UINT16, UINT32, UINT64, EnumKind, list_of,
                   string, struct_of, tdf_class, tdf_union, union_of)

COMPONENT_ID = 5

ServerAddressType = EnumKind('ServerAddressType', [
    ('INTERNAL_IPPORT', 0), ('EXTERNAL_IPPORT', 1), ('XBOX_SERVER_ADDRESS', 2)])

IpAddress = tdf_class('Fenra::Redirector::IpAddress', [
    (0xA2FCF400, 'mHostname', string(257), ''),
    (0xA7000000, 'mIp', UINT32, 0),
    (0xC2FCB400, 'mPort', UINT16, 0),
])
XboxServerAddress = tdf_class('Fenra::Redirector::XboxServerAddress', [
    (0xC2FCB400, 'mPort', UINT16, 0),
    (0xCE990000, 'mNumber', UINT32, 0),
    (0xCE9D2500, 'mName', string(65), ''),
])
# Both members travel under one tag.
ServerAddress = tdf_union('', [
    (0, 0xDA1B3500, 'mIpAddress', struct_of(IpAddress)),
    (1, 0xDA1B3500, 'mXboxServerAddress', struct_of(XboxServerAddress)),
])
ServerAddressInfo = tdf_class('Fenra::Redirector::ServerAddressInfo', [
    (0x86493200, 'mAddress', union_of(ServerAddress)),
    (0xD39C2500, 'mType', ServerAddressType, 0),
])
ServerEndpointInfo = tdf_class('Fenra::Redirector::ServerEndpointInfo', [
    (0x864CB300, 'mAddresses', list_of(struct_of(ServerAddressInfo))),
    (0x8E886E00, 'mText1', string(33)),
    (0x9258C000, 'mText2', string(33)),
    (0x96E8C000, 'mText3', string(33)),
    (0xC32BF400, 'mText4', string(33)),
])
ServerInstance = tdf_class('Fenra::Redirector::ServerInstance', [
    (0x8F790000, 'mText', string(257), ''),
    (0x96E93000, 'mEndpoints', list_of(struct_of(ServerEndpointInfo))),
    (0xA6400000, 'mId', INT32, -1),
    (0xB2F86400, 'mNumber', INT32, 0),
    (0xBA1B6500, 'mName', string(257), ''),
    (0xCF68C000, 'mFlag', BOOL, True),
])
AddressRemapEntry = tdf_class('Fenra::Redirector::AddressRemapEntry', [
    (0x930CB400, 'mPort1', UINT16, 0),
    (0xB61CEB00, 'mNumber1', UINT32, 0),
    (0xCE990000, 'mNumber2', UINT32, 0),
    (0xCE9C0000, 'mAddress', UINT32, 0),
    (0xCF0CB400, 'mPort2', UINT16, 0),
])
NameRemapEntry = tdf_class('Fenra::Redirector::NameRemapEntry', [
    (0x930CB400, 'mPort1', UINT16, 0),
    (0xCE990000, 'mNumber', UINT32, 0),
    (0xCE9C0000, 'mHostname', string(257), ''),
    (0xCE9D2500, 'mName', string(65), ''),
    (0xCF0CB400, 'mPort2', UINT16, 0),
])
XboxId = tdf_class('Fenra::Redirector::XboxId', [
    (0x9F486700, 'mName', string(33), ''),
    (0xE35A6400, 'mId', UINT64, 0),
])
PlatformIdentity = tdf_union('', [
    (0, 0xDA1B3500, 'mBlob', BLOB_KIND),
    (1, 0xDA1B3500, 'mXboxId', struct_of(XboxId)),
])
ServerInstanceRequest = tdf_class('Fenra::Redirector::ServerInstanceRequest', [
    (0x8B392B00, 'mFrameworkVersion', string(65)),
    (0x8B4A6D00, 'mBuildDate', string(65)),
    (0x8ECBB400, 'mClientName', string(65)),
    (0x8F3AF500, 'mClientSkuId', string(65)),
    (0x8F697200, 'mClientVersion', string(65)),
    (0x93392B00, 'mNetworkSdkVersion', string(65)),
    (0x96ED8000, 'mEnvironment', string(17)),
    (0x9B0A6400, 'mPlatformIdentity', union_of(PlatformIdentity)),
    (0xB2F8C000, 'mLocale', UINT32, 0),
    (0xBA1B6500, 'mName', string(65)),
    (0xC2C87400, 'mPlatform', string(17)),
    (0xC32BE600, 'mConnectionProfile', string(33)),
])
ServerInstanceInfo = tdf_class('Fenra::Redirector::ServerInstanceInfo', [
    (0x86493200, 'mAddress', union_of(ServerAddress)),
    (0x86D87000, 'mAddressRemaps', list_of(struct_of(AddressRemapEntry))),
    (0xB739F300, 'mMessages', list_of(STRING_KIND)),
    (0xBAD87000, 'mNameRemaps', list_of(struct_of(NameRemapEntry))),
    (0xCE58F500, 'mSecure', BOOL, False),
    (0xE24BB300, 'mNumber', UINT32, 0),
])
ServerInstanceError = tdf_class('Fenra::Redirector::ServerInstanceError', [
    (0xB739F300, 'mMessages', list_of(STRING_KIND)),
])
ServerListRequest = tdf_class('Fenra::Redirector::ServerListRequest', [
    (0x8EED0000, 'mNumber', UINT32, 0),
    (0x96ED8000, 'mEnvironment', string(257), ''),
    (0xBA1B6500, 'mName', string(257), ''),
    (0xC2C87400, 'mPlatform', string(257), ''),
    (0xC32BE600, 'mConnectionProfile', string(257), ''),
])
ServerInfoData = tdf_class('Fenra::Redirector::ServerInfoData', [
    (0x86D87000, 'mAddressRemaps', list_of(struct_of(AddressRemapEntry))),
    (0x8B4A6D00, 'mBuildDate', string(257), ''),
    (0x8F697200, 'mClientVersions', list_of(STRING_KIND)),
    (0x925C2F00, 'mText1', string(257), ''),
    (0xA6ECF400, 'mInstances', list_of(struct_of(ServerInstance))),
    (0xA7697200, 'mTexts', list_of(STRING_KIND)),
    (0xB2F8EE00, 'mText2', string(257), ''),
    (0xB73D3200, 'mInstance', struct_of(ServerInstance)),
    (0xBA1B6500, 'mName', string(65), ''),
    (0xBAD87000, 'mNameRemaps', list_of(struct_of(NameRemapEntry))),
    (0xCF6A6400, 'mNumber1', UINT32, 0),
    (0xDA5CB300, 'mText3', string(257), ''),
    (0xE24BB300, 'mNumber2', UINT32, 0),
    (0xE2DCF400, 'mAuxMasters', list_of(struct_of(ServerInstance))),
    (0xE33B3600, 'mAuxSlaves', list_of(struct_of(ServerInstance))),
], tdf_id=0xDBFBD5BC)
ServerListResponse = tdf_class('Fenra::Redirector::ServerListResponse', [
    (0xB29CF400, 'mServers', list_of(struct_of(ServerInfoData))),
])

REDIRECTOR_SERVER_NOT_FOUND = 0x00010005
REDIRECTOR_UNKNOWN_CONNECTION_PROFILE = 0x00070005

COMPONENT = Component(COMPONENT_ID, 'RedirectorComponent', [
    Command(1, 'getServerInstance', ServerInstanceRequest, ServerInstanceInfo, ServerInstanceError),
], errors=[
    (0x00010005, 'REDIRECTOR_SERVER_NOT_FOUND'),
    (0x00020005, 'REDIRECTOR_NO_SERVER_CAPACITY'),
    (0x00030005, 'REDIRECTOR_NO_MATCHING_INSTANCE'),
    (0x00040005, 'REDIRECTOR_SERVER_NAME_ALREADY_IN_USE'),
    (0x00050005, 'REDIRECTOR_CLIENT_NOT_COMPATIBLE'),
    (0x00060005, 'REDIRECTOR_CLIENT_UNKNOWN'),
    (0x00070005, 'REDIRECTOR_UNKNOWN_CONNECTION_PROFILE'),
    (0x00080005, 'REDIRECTOR_SERVER_SUNSET'),
    (0x00090005, 'REDIRECTOR_SERVER_DOWN'),
    (0x000A0005, 'REDIRECTOR_INVALID_PARAMETER'),
])

# Connection profile: (main port name, secure flag).
PROFILES = {
    'standardSecure_v3': ('main', True),
    'standardInsecure_v3': ('plain', False),
}


def address_of(host, port):
    """The address member: dotted IPv4 hosts as the number, names as the host name."""
    try:
        ip = int(ipaddress.IPv4Address(host))
        return IpAddress(mIp=ip, mPort=port)
    except ValueError:
        return IpAddress(mHostname=host, mPort=port)


@COMPONENT.handler(1)
async def get_server_instance(server, connection, request):
    if not request.mName:
        raise ServiceError(REDIRECTOR_SERVER_NOT_FOUND,
                           ServerInstanceError(mMessages=['No service name was given.']))
    profile = PROFILES.get(request.mConnectionProfile)
    if profile is None:
        raise ServiceError(REDIRECTOR_UNKNOWN_CONNECTION_PROFILE, ServerInstanceError(
            mMessages=['Unknown connection profile.']))
    port_name, secure = profile
    address = ServerAddress(0, address_of(server.advertised_host, server.ports[port_name]))
    return ServerInstanceInfo(mAddress=address, mSecure=secure)
