"""Message classes shared by several components."""

from heat2 import UINT16, UINT32, EnumKind, map_of, string, STRING_KIND, struct_of, tdf_class

ClientType = EnumKind('ClientType', [
    ('CLIENT_TYPE_GAMEPLAY_USER', 0), ('CLIENT_TYPE_CONSOLE_USER', 0),
    ('CLIENT_TYPE_HTTP_USER', 1), ('CLIENT_TYPE_WEB_ACCESS_LAYER', 1),
    ('CLIENT_TYPE_DEDICATED_SERVER', 2), ('CLIENT_TYPE_INVALID', 3)])

UpnpStatus = EnumKind('UpnpStatus', [('UPNP_UNKNOWN', 0), ('UPNP_ENABLED', 1)])

ClientInfo = tdf_class('Fenra::ClientInfo', [
    (0x8B392B00, 'mFrameworkVersion', string(0x41)),
    (0x8B4A6D00, 'mBuildDate', string(0x41)),
    (0x8ECBB400, 'mClientName', string(0x41)),
    (0x8F3AF500, 'mClientSkuId', string(0x41)),
    (0x8F697200, 'mClientVersion', string(0x41)),
    (0x93392B00, 'mNetworkSdkVersion', string(0x41)),
    (0x96ED8000, 'mEnvironment', string(0x11)),
    (0xB2F8C000, 'mLocale', UINT32, 0),
    (0xB618C000, 'mMacAddress', string(0x21)),
    (0xC2C87400, 'mPlatform', string(0x11)),
])

ClientMetrics = tdf_class('Fenra::ClientMetrics', [
    (0xD6497600, 'mDeviceName', string(0x80)),
    (0xD73D2100, 'mUpnpStatus', UpnpStatus, 0),
])

QosPingSiteInfo = tdf_class('Fenra::QosPingSiteInfo', [
    (0xC3384000, 'mAddress', string(0x41)),
    (0xC33C0000, 'mPort', UINT16, 0),
    (0xCEE84000, 'mSiteName', string(0x41)),
])

QosConfigInfo = tdf_class('Fenra::QosConfigInfo', [
    (0x8B7C3300, 'mBandwidthPingSiteInfo', struct_of(QosPingSiteInfo)),
    (0xB2EC0000, 'mNumLatencyProbes', UINT16, 0),
    (0xB34C3300, 'mPingSiteInfoByAliasMap', map_of(STRING_KIND, struct_of(QosPingSiteInfo))),
    (0xCF6A6400, 'mConfigValue', UINT32, 0),
])

__all__ = ['ClientType', 'UpnpStatus', 'ClientInfo', 'ClientMetrics', 'QosPingSiteInfo',
           'QosConfigInfo']
