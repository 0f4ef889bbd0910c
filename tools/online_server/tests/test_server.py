"""The running server: its ports, the redirector, Util, errors, TLS and restarts."""

import json
import os
import signal
import socket
import ssl
import subprocess
import tempfile
import time
import unittest
import urllib.request
import warnings

from support import ServerProcess, call, client_context, connect, read_packet

import framing
import heat2
import store
import tls
from components import authentication, redirector, usersessions, util
from components.common import ClientInfo, ClientMetrics

SECRET_NAME = 'client-name-that-must-not-be-logged'


def read_bytes(path):
    with open(path, 'rb') as f:
        return f.read()


def lookup_request(profile='standardSecure_v3', name='prv-2011-pc'):
    return redirector.ServerInstanceRequest(
        mFrameworkVersion='3.5.1.0', mBuildDate='Sep 20 2010 22:04:32', mClientName='PRV Blitzhunt',
        mClientSkuId='KlKEQIMw', mClientVersion='2.0', mNetworkSdkVersion='8.5.2.0',
        mEnvironment='prod', mLocale=0x656E5553, mName=name, mPlatform='Windows',
        mConnectionProfile=profile)


def pre_auth_request(client_name='PRV Blitzhunt', section='FenraSDK'):
    return util.PreAuthRequest(
        mClientData=util.ClientData(mFlag=True, mLocale=0x656E5553, mClientType=0),
        mClientInfo=ClientInfo(mClientName=client_name, mEnvironment='prod', mPlatform='Windows',
                               mMacAddress='00:11:22:33:44:55'),
        mFetchClientConfig=util.FetchClientConfigRequest(mConfigSection=section))


class RunningServer(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = ServerProcess()

    @classmethod
    def tearDownClass(cls):
        cls.server.close()

    def test_the_ports_line_names_distinct_listening_ports(self):
        self.assertEqual(sorted(self.server.ports), ['demangler', 'http', 'https', 'main', 'plain', 'qos', 'qosfw1',
                                                     'qosfw2', 'redirector', 'telemetry'])
        # TCP and UDP ports are numbered apart.
        tcp = [self.server.ports[name] for name in ('http', 'https', 'main', 'plain', 'redirector', 'telemetry')]
        udp = [self.server.ports[name] for name in ('qos', 'qosfw1', 'qosfw2', 'demangler')]
        self.assertEqual(len(set(tcp)), 6)
        self.assertEqual(len(set(udp)), 4)

    def test_the_redirector_answers_with_the_main_port_by_connection_profile(self):
        cases = [('standardSecure_v3', 'main', True), ('standardInsecure_v3', 'plain', False)]
        with connect(self.server.ports['redirector'], self.server.ca) as sock:
            for msg_id, (profile, port_name, secure) in enumerate(cases, start=1):
                header, payload = call(sock, 5, 1, lookup_request(profile), msg_id=msg_id)
                self.assertEqual((header.msg_type, header.error, header.component, header.command,
                                  header.msg_id), (framing.REPLY, 0, 5, 1, msg_id))
                info = heat2.decode(redirector.ServerInstanceInfo, payload)
                self.assertEqual(info.mAddress.index, 0)
                address = info.mAddress.value
                self.assertEqual((address.mHostname, address.mIp, address.mPort),
                                 ('', 0x7F000001, self.server.ports[port_name]))
                self.assertIs(info.mSecure, secure)

    def test_the_redirector_refuses_unknown_profiles_and_missing_names_with_its_errors(self):
        cases = [(lookup_request('xbox360Secure_v3'), 0x0007), (lookup_request(name=''), 0x0001)]
        with connect(self.server.ports['redirector'], self.server.ca) as sock:
            for request, code in cases:
                header, payload = call(sock, 5, 1, request)
                self.assertEqual((header.msg_type, header.error), (framing.ERROR_REPLY, code))
                self.assertEqual(framing.error_code(header), (code << 16) | 5)
                self.assertTrue(heat2.decode(redirector.ServerInstanceError, payload).mMessages)

    def test_pre_auth_and_ping_answer_over_tls_and_without_it(self):
        for port_name, ca in (('main', self.server.ca), ('plain', None)):
            with connect(self.server.ports[port_name], ca) as sock:
                header, payload = call(sock, 9, 7, pre_auth_request(), msg_id=0xFFFFF, user=2)
                self.assertEqual((header.msg_type, header.error, header.msg_id, header.user),
                                 (framing.REPLY, 0, 0xFFFFF, 2), port_name)
                answer = heat2.decode(util.PreAuthResponse, payload)
                self.assertEqual(answer.mConfig.mConfig, {'pingPeriod': '15s'})
                self.assertTrue(answer.mServerVersion)
                self.assertEqual(answer.mQosSettings.mPingSiteInfoByAliasMap, {})
                before = int(time.time())
                header, payload = call(sock, 9, 2, msg_id=0)
                self.assertEqual((header.msg_type, header.msg_id), (framing.REPLY, 0))
                server_time = heat2.decode(util.PingResponse, payload).mServerTime
                self.assertLessEqual(abs(server_time - before), 2)

    def test_with_qos_sites_pre_auth_names_the_servers_qos_service_as_the_ping_and_bandwidth_site(self):
        with ServerProcess(extra=['--qos-sites']) as server:
            with connect(server.ports['main'], server.ca) as sock:
                _, payload = call(sock, 9, 7, pre_auth_request(), msg_id=1)
            settings = heat2.decode(util.PreAuthResponse, payload).mQosSettings
        self.assertEqual(settings.mNumLatencyProbes, 4)
        self.assertEqual(list(settings.mPingSiteInfoByAliasMap), ['local'])
        for site in (settings.mPingSiteInfoByAliasMap['local'], settings.mBandwidthPingSiteInfo):
            self.assertEqual((site.mAddress, site.mPort), ('127.0.0.1', server.ports['http']))

    def test_pre_auth_refuses_a_client_that_describes_itself_wrongly(self):
        faults = [ClientInfo(mPlatform='Linux'), ClientInfo(mPlatform='Windows', mEnvironment='beta'),
                  ClientInfo(mPlatform='Windows', mMacAddress='$001122334455'),
                  ClientInfo(mPlatform='Windows', mMacAddress='00:11:22:33:44:5G')]
        with connect(self.server.ports['main'], self.server.ca) as sock:
            for msg_id, info in enumerate(faults, start=1):
                request = pre_auth_request()
                request.mClientInfo = info
                header, _ = call(sock, 9, 7, request, msg_id=msg_id)
                self.assertEqual((header.msg_type, header.error), (framing.ERROR_REPLY, 0x4001), info)
            header, _ = call(sock, 9, 7, pre_auth_request(), msg_id=9)
            self.assertEqual((header.msg_type, header.error), (framing.REPLY, 0))

    def test_client_metrics_need_an_enabled_gateway_with_a_name(self):
        cases = [(ClientMetrics(mUpnpStatus=1, mDeviceName='Road Gateway'), framing.REPLY),
                 (ClientMetrics(mUpnpStatus=0, mDeviceName='Road Gateway'), framing.ERROR_REPLY),
                 (ClientMetrics(mUpnpStatus=1, mDeviceName=''), framing.ERROR_REPLY)]
        with connect(self.server.ports['main'], self.server.ca) as sock:
            for msg_id, (metrics, kind) in enumerate(cases, start=1):
                header, payload = call(sock, 9, 22, metrics, msg_id=msg_id)
                self.assertEqual(header.msg_type, kind, metrics)
                self.assertEqual(payload, b'')

    def test_a_network_report_is_logged_by_what_it_measured_and_never_its_figures(self):
        report = usersessions.NetworkInfo(
            mPingSiteLatencyByAliasMap={'local': 23, 'far': 0xFFF0FFF},
            mQosData=usersessions.NetworkQosData(mNatType=1, mQosFigure1=987654, mQosFigure2=123457))
        report.mAddress.index = 3
        report.mAddress.value = usersessions.IpAddress(mIp=0x0A0B0C0D, mPort=3659)
        with connect(self.server.ports['main'], self.server.ca) as sock:
            header, _ = call(sock, 0x7802, 20, report, msg_id=4)
            self.assertEqual(header.msg_type, framing.REPLY)
        log = self.server.read_log()
        self.assertIn(': 1 of 2 ping sites reached, NAT type known', log)
        for figure in ('987654', '123457', '10.11.12.13', str(0x0A0B0C0D)):
            self.assertNotIn(figure, log)

    def test_an_account_made_without_a_persona_is_logged_in_and_adds_its_persona(self):
        auth = authentication
        email = 'dusk%d@dov.test' % os.getpid()
        name = 'Dusk%d' % os.getpid()
        with connect(self.server.ports['main'], self.server.ca) as sock:
            # Before any account the connection may add no persona.
            header, _ = call(sock, 1, 80, auth.CreatePersonaRequest(mPersonaName=name), msg_id=1)
            self.assertEqual((header.msg_type, header.error), (framing.ERROR_REPLY, 0x4004))
            made = auth.CreateAccountParameters(mEmail=email, mPassword='pw-Dusk-7')
            header, payload = call(sock, 1, 10, made, msg_id=2)
            self.assertEqual((header.msg_type, header.error), (framing.REPLY, 0))
            account = heat2.decode(auth.CreateAccountResponse, payload)
            self.assertEqual(account.mPersonaName, '')
            self.assertGreater(account.mAccountId, 0)
            header, payload = call(sock, 1, 100, msg_id=3)
            self.assertEqual(heat2.decode(auth.ListPersonasResponse, payload).mList, [])
            # The persona is added to the new account; a name taken, or none, is refused by field.
            header, payload = call(sock, 1, 80, auth.CreatePersonaRequest(mPersonaName=name), msg_id=4)
            self.assertEqual((header.msg_type, header.error), (framing.REPLY, 0))
            persona = heat2.decode(auth.PersonaDetails, payload)
            self.assertEqual(persona.mDisplayName, name)
            self.assertGreater(persona.mPersonaId, 0)
            for msg_id, (request, pair) in enumerate([(auth.CreatePersonaRequest(mPersonaName=name.upper()), (4, 4)),
                                                      (auth.CreatePersonaRequest(), (4, 3))], start=5):
                header, payload = call(sock, 1, 80, request, msg_id=msg_id)
                self.assertEqual(header.msg_type, framing.ERROR_REPLY)
                errors = heat2.decode(auth.FieldValidateErrorList, payload)
                self.assertEqual([(e.mField, e.mError) for e in errors.mList], [pair])
            header, payload = call(sock, 1, 110, auth.LoginPersonaRequest(mPersonaName=name), msg_id=7)
            self.assertEqual((header.msg_type, header.error), (framing.REPLY, 0))
            session = heat2.decode(auth.SessionInfo, payload)
            self.assertEqual((session.mUserId, session.mAccountId), (persona.mPersonaId, account.mAccountId))
            self.assertEqual(session.mEmail, email)
            # A persona name already taken refuses a new account before it is made: its address
            # stays free.
            other = 'dawn%d@dov.test' % os.getpid()
            header, payload = call(sock, 1, 10, auth.CreateAccountParameters(
                mEmail=other, mPassword='pw-1', mPersonaName=name), msg_id=8)
            self.assertEqual(header.error, 0x000F)
            errors = heat2.decode(auth.FieldValidateErrorList, payload)
            self.assertEqual([(e.mField, e.mError) for e in errors.mList], [(4, 4)])
            header, _ = call(sock, 1, 10, auth.CreateAccountParameters(mEmail=other, mPassword='pw-1'), msg_id=9)
            self.assertEqual((header.msg_type, header.error), (framing.REPLY, 0))

    def test_an_account_is_made_logged_in_to_and_its_persona_opened(self):
        auth = authentication
        email = 'night%d@dov.test' % os.getpid()
        with connect(self.server.ports['main'], self.server.ca) as sock:
            header, payload = call(sock, 1, 110, auth.LoginPersonaRequest(mPersonaName='Nobody'))
            self.assertEqual((header.msg_type, header.error), (framing.ERROR_REPLY, 0x4004))
            made = auth.CreateAccountParameters(mEmail=email, mPassword='pw-1', mPersonaName='Night')
            header, payload = call(sock, 1, 10, made, msg_id=2)
            self.assertEqual((header.msg_type, header.error), (framing.REPLY, 0))
            account = heat2.decode(auth.CreateAccountResponse, payload)
            self.assertEqual(account.mPersonaName, 'Night')
            self.assertGreater(account.mAccountId, 0)
            # The same address again: the field that clashes.
            header, payload = call(sock, 1, 10, made, msg_id=3)
            self.assertEqual((header.msg_type, header.error), (framing.ERROR_REPLY, 0x000F))
            errors = heat2.decode(auth.FieldValidateErrorList, payload)
            self.assertEqual([(e.mField, e.mError) for e in errors.mList], [(2, 4)])
            header, payload = call(sock, 1, 10, auth.CreateAccountParameters(mEmail='no-at'), msg_id=4)
            self.assertEqual(header.error, 0x00CD)
            errors = heat2.decode(auth.FieldValidateErrorList, payload)
            self.assertEqual([(e.mField, e.mError) for e in errors.mList], [(2, 1), (1, 3)])

            for wrong in (auth.LoginRequest(mEmail=email, mPassword='pw-2'),
                          auth.LoginRequest(mEmail='nobody@dov.test', mPassword='pw-1')):
                header, payload = call(sock, 1, 40, wrong, msg_id=5)
                self.assertEqual((header.msg_type, header.error), (framing.ERROR_REPLY, 0x000C))
            header, payload = call(sock, 1, 40, auth.LoginRequest(mEmail=email, mPassword='pw-1'),
                                   msg_id=6)
            self.assertEqual((header.msg_type, header.error), (framing.REPLY, 0))
            login = heat2.decode(auth.LoginResponse, payload)
            self.assertEqual(login.mAccountId, account.mAccountId)
            self.assertEqual([p.mDisplayName for p in login.mPersonaDetailsList], ['Night'])
            self.assertIsNotNone(self.server_store_session(login.mSessionKey))

            header, payload = call(sock, 1, 110, auth.LoginPersonaRequest(mPersonaName='Night'), msg_id=7)
            self.assertEqual((header.msg_type, header.error), (framing.REPLY, 0))
            session = heat2.decode(auth.SessionInfo, payload)
            self.assertEqual((session.mAccountId, session.mEmail, session.mPersonaDetails.mDisplayName),
                             (account.mAccountId, email, 'Night'))
            self.assertEqual(session.mUserId, session.mPersonaDetails.mPersonaId)
            header, _ = call(sock, 1, 110, auth.LoginPersonaRequest(mPersonaName='Other'), msg_id=8)
            self.assertEqual(header.error, 0x0012)
            found = None
            for key in (usersessions.UserIdentification(mFenraId=session.mUserId),
                        usersessions.UserIdentification(mName='night')):
                header, payload = call(sock, 0x7802, 12, key, msg_id=10)
                self.assertEqual((header.msg_type, header.error), (framing.REPLY, 0))
                found = heat2.decode(usersessions.UserData, payload).mUserInfo
                self.assertEqual((found.mFenraId, found.mName, found.mAccountId),
                                 (session.mUserId, 'Night', account.mAccountId))
            header, _ = call(sock, 0x7802, 12, usersessions.UserIdentification(mName='nobody-at-all'))
            self.assertEqual(header.error, 0x0001)
            header, _ = call(sock, 1, 70, msg_id=9)
            self.assertEqual((header.msg_type, header.error), (framing.REPLY, 0))
            self.assertIsNone(self.server_store_session(login.mSessionKey))
            header, _ = call(sock, 0x7802, 12, usersessions.UserIdentification(mName='Night'))
            self.assertEqual(header.error, 0x4004, 'logged out: no lookups')

    def test_a_live_session_keeps_attributes_flags_and_a_location_and_ends_with_a_second_login(self):
        auth, us = authentication, usersessions
        tag = os.getpid()
        emails = ['ash%d@dov.test' % tag, 'birch%d@dov.test' % tag]
        names = ['Ash%d' % tag, 'Birch%d' % tag]
        with connect(self.server.ports['main'], self.server.ca) as sock:
            # Nobody logged in: refused.
            for command, request in ((5, us.UpdateUserSessionAttributeRequest(mKey=1, mValue=2)),
                                     (13, us.LookupUsersRequest()),
                                     (23, us.UserIdentification(mFenraId=1))):
                header, _ = call(sock, 0x7802, command, request)
                self.assertEqual(header.error, 0x4004, command)
            accounts = []
            for email, name in zip(emails, names):
                made = auth.CreateAccountParameters(mEmail=email, mPassword='pw-1', mPersonaName=name)
                header, payload = call(sock, 1, 10, made)
                accounts.append(heat2.decode(auth.CreateAccountResponse, payload).mAccountId)
            header, _ = call(sock, 1, 40, auth.LoginRequest(mEmail=emails[0], mPassword='pw-1'))
            self.assertEqual(header.error, 0)
            # Logged in, but no persona opened: no session to change.
            header, _ = call(sock, 0x7802, 5, us.UpdateUserSessionAttributeRequest(mKey=1, mValue=2))
            self.assertEqual(framing.error_code(header), 0x00027802)
            header, payload = call(sock, 1, 110, auth.LoginPersonaRequest(mPersonaName=names[0]))
            ash = heat2.decode(auth.SessionInfo, payload).mUserId
            steps = [
                (5, us.UpdateUserSessionAttributeRequest(mKey=3, mValue=-17), 0),
                (5, us.UpdateUserSessionAttributeRequest(mKey=8, mValue=1), 0),
                (5, us.UpdateUserSessionAttributeRequest(mKey=8, mFlag=True), 0),
                (5, us.UpdateUserSessionAttributeRequest(mKey=9, mFlag=True), 0x00067802),
                (8, us.UpdateHardwareFlagsRequest(mHardwareFlags=1), 0),
                (23, us.UserIdentification(mFenraId=ash), 0x00107802),
                (24, us.GeoLocationData(mGeoCodeA='SE', mGeoValueA=57), 0x000F7802),
                (24, us.GeoLocationData(mFenraId=ash + 1, mGeoValueA=1, mGeoValueB=2), 0x00087802),
                (24, us.GeoLocationData(mGeoCodeA='SE', mGeoText='Gothenburg', mGeoValueA=57,
                                        mGeoValueB=-12), 0),
                (23, us.UserIdentification(mFenraId=0x7FFFFFFF), 0x00017802),
            ]
            for command, request, code in steps:
                header, payload = call(sock, 0x7802, command, request)
                self.assertEqual(framing.error_code(header) if header.error else 0, code, (command, request))
                if code == 0:
                    self.assertEqual(payload, b'', command)
            header, payload = call(sock, 0x7802, 23, us.UserIdentification(mFenraId=ash))
            geo = heat2.decode(us.GeoLocationData, payload)
            self.assertEqual((geo.mFenraId, geo.mGeoCodeA, geo.mGeoText, geo.mGeoValueA, geo.mGeoValueB,
                              geo.mGeoCodeB), (ash, 'SE', 'Gothenburg', 57, -12, ''))

            cases = [
                (0, [us.UserIdentification(mFenraId=ash)], [names[0]]),
                (1, [us.UserIdentification(mName=names[1].lower()), us.UserIdentification(mName='nobody'),
                     us.UserIdentification(mName=names[0])], [names[1], names[0]]),
                (2, [us.UserIdentification(mExternalId=5)], []),
                (3, [us.UserIdentification(mAccountId=accounts[1]),
                     us.UserIdentification(mAccountId=accounts[1])], [names[1]]),
            ]
            for lookup_type, keys, expected in cases:
                request = us.LookupUsersRequest(mLookupType=lookup_type, mUserIdentificationList=keys)
                header, payload = call(sock, 0x7802, 13, request)
                self.assertEqual(header.error, 0, lookup_type)
                found = heat2.decode(us.LookupUsersResponse, payload).mUserDataList
                self.assertEqual([u.mUserInfo.mName for u in found], expected, lookup_type)
            header, payload = call(sock, 0x7802, 13, us.LookupUsersRequest(
                mUserIdentificationList=[us.UserIdentification(mFenraId=ash)]))
            mine = heat2.decode(us.LookupUsersResponse, payload).mUserDataList[0]
            self.assertEqual((mine.mUserInfo.mAccountId, mine.mExtendedData.mDataMap,
                              mine.mExtendedData.mHardwareFlags), (accounts[0], {3: -17}, 1))

            # The same account logs in elsewhere: this connection hears why its session ends
            # and may no longer ask.
            with connect(self.server.ports['main'], self.server.ca) as other:
                header, _ = call(other, 1, 40, auth.LoginRequest(mEmail=emails[0], mPassword='pw-1'))
                self.assertEqual(header.error, 0)
                sock.settimeout(10)
                header, payload = read_packet(sock)
                self.assertEqual((header.msg_type, header.component, header.command),
                                 (framing.NOTIFICATION, 0x7802, 4))
                self.assertEqual(heat2.decode(us.UserSessionDisconnectReason, payload).mReason, 0)
                header, _ = call(sock, 0x7802, 13, us.LookupUsersRequest())
                self.assertEqual(header.error, 0x4004)
                header, payload = call(other, 0x7802, 13, us.LookupUsersRequest(
                    mUserIdentificationList=[us.UserIdentification(mFenraId=ash)]))
                data = heat2.decode(us.LookupUsersResponse, payload).mUserDataList[0].mExtendedData
                self.assertEqual(data.mDataMap, {}, 'the session went with the first connection')

    def server_store_session(self, key):
        db = store.Store(os.path.join(self.server.folder, 'online.sqlite'))
        try:
            return db.session(key)
        finally:
            db.close()

    def test_configuration_sections_by_request_and_over_http(self):
        with connect(self.server.ports['main'], self.server.ca) as sock:
            header, payload = call(sock, 9, 1, util.FetchClientConfigRequest(mConfigSection='Url'))
            url_map = heat2.decode(util.FetchConfigResponse, payload).mConfig
            # The web services take the session key: their host is the TLS port.
            self.assertEqual(url_map['vantix_host'], 'https://127.0.0.1:%d' % self.server.ports['https'])
            self.assertEqual(url_map['friend_upload'], 'web/friends')
            header, payload = call(sock, 9, 1, util.FetchClientConfigRequest(mConfigSection='Game'), msg_id=2)
            self.assertEqual(heat2.decode(util.FetchConfigResponse, payload).mConfig, {'tos_buffer': '16384'},
                             'the room the game gives a legal document')
            header, payload = call(sock, 9, 1, util.FetchClientConfigRequest(mConfigSection='Nope'))
            self.assertEqual((header.msg_type, framing.error_code(header)),
                             (framing.ERROR_REPLY, 0x00640009))
        base = 'http://127.0.0.1:%d' % self.server.ports['http']
        with urllib.request.urlopen(base + '/config/Url', timeout=10) as answer:
            self.assertEqual(json.loads(answer.read()), url_map)
        with self.assertRaises(urllib.error.HTTPError) as missing:
            urllib.request.urlopen(base + '/config/Nope', timeout=10)
        self.assertEqual(missing.exception.code, 404)

    def test_unknown_components_commands_and_malformed_requests_get_framework_errors(self):
        cases = [
            # component, command, payload, 16-bit error field
            (0x7777, 1, b'', 0x4002),
            (5, 1, b'', 0x4002),  # the redirector lives on its own port
            (9, 99, b'', 0x4003),
            (9, 21, b'', 0x4003),  # in the name table, not served
            (9, 7, bytes([0x8E, 0x48, 0x74, 0x00, 0x01]), 0x4001),  # struct member as an integer
        ]
        with connect(self.server.ports['main'], self.server.ca) as sock:
            for msg_id, (component, command, payload, field) in enumerate(cases, start=1):
                header, body = call(sock, component, command, raw=payload, msg_id=msg_id)
                self.assertEqual((header.msg_type, header.error, header.component, header.command,
                                  header.msg_id, body),
                                 (framing.ERROR_REPLY, field, component, command, msg_id, b''))
            # The connection still serves.
            header, _ = call(sock, 9, 2, msg_id=77)
            self.assertEqual((header.msg_type, header.msg_id), (framing.REPLY, 77))

    def test_only_requests_are_answered(self):
        with connect(self.server.ports['plain']) as sock:
            sock.sendall(framing.packet(9, 2, framing.REPLY, 1) +
                         framing.packet(9, 2, framing.NOTIFICATION, 2))
            header, _ = call(sock, 9, 2, msg_id=3)
            self.assertEqual(header.msg_id, 3)

    def test_tls_checks_out_against_the_authority_file_and_nothing_older_than_1_2_is_spoken(self):
        with connect(self.server.ports['main'], self.server.ca, host='127.0.0.1') as sock:
            self.assertIn(sock.version(), ('TLSv1.2', 'TLSv1.3'))
        # Without the authority the certificate is refused.
        plain = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
        plain.load_default_certs()
        with socket.create_connection(('127.0.0.1', self.server.ports['main']), timeout=10) as raw:
            with self.assertRaises(ssl.SSLCertVerificationError):
                plain.wrap_socket(raw, server_hostname='127.0.0.1')
        old = client_context(self.server.ca)
        old.minimum_version = ssl.TLSVersion.MINIMUM_SUPPORTED
        with warnings.catch_warnings():
            warnings.simplefilter('ignore', DeprecationWarning)
            old.maximum_version = ssl.TLSVersion.TLSv1_1
        old.set_ciphers('DEFAULT@SECLEVEL=0')
        with socket.create_connection(('127.0.0.1', self.server.ports['main']), timeout=10) as raw:
            with self.assertRaises(ssl.SSLError):
                old.wrap_socket(raw, server_hostname='127.0.0.1')

    def test_the_openssl_client_verifies_the_server_and_gets_the_pre_auth_answer(self):
        request = framing.packet(9, 7, framing.REQUEST, 5, heat2.encode(pre_auth_request()))
        for version in ('-tls1_2', '-tls1_3'):
            client = subprocess.Popen(
                ['openssl', 's_client', '-connect', '127.0.0.1:%d' % self.server.ports['main'],
                 '-CAfile', self.server.ca, '-verify_return_error', '-verify_ip', '127.0.0.1',
                 '-cipher', tls.CIPHERS, version, '-quiet'],
                stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            try:
                client.stdin.write(request)
                client.stdin.flush()
                fixed = client.stdout.read(12)
                self.assertEqual(len(fixed), 12, client.stderr.read1().decode(errors='replace'))
                header = framing.Header.parse_fixed(fixed)
                payload = client.stdout.read(header.length)
            finally:
                client.kill()
                client.wait()
                for pipe in (client.stdin, client.stdout, client.stderr):
                    pipe.close()
            self.assertEqual((header.msg_type, header.component, header.command, header.msg_id),
                             (framing.REPLY, 9, 7, 5), version)
            answer = heat2.decode(util.PreAuthResponse, payload)
            self.assertEqual(answer.mConfig.mConfig['pingPeriod'], '15s')
        refused = subprocess.run(
            ['openssl', 's_client', '-connect', '127.0.0.1:%d' % self.server.ports['main'],
             '-tls1_1', '-cipher', 'DEFAULT@SECLEVEL=0'],
            input=b'', stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=30)
        self.assertNotEqual(refused.returncode, 0)


class Notifications(unittest.TestCase):
    def test_a_notification_carries_its_component_id_user_and_message(self):
        import asyncio
        import server as online_server

        class Sink:
            def __init__(self):
                self.data = b''

            def get_extra_info(self, name):
                return ('127.0.0.1', 1)

            def write(self, data):
                self.data += data

            async def drain(self):
                pass

        sink = Sink()
        connection = online_server.Connection(None, None, sink)
        asyncio.run(connection.notify(0x7802, 2, util.PingResponse(mServerTime=300), user=4))
        header = framing.Header.parse_fixed(sink.data[:12])
        self.assertEqual((header.component, header.command, header.msg_type, header.user,
                          header.msg_id, header.error),
                         (0x7802, 2, framing.NOTIFICATION, 4, 0, 0))
        self.assertEqual(heat2.decode(util.PingResponse, sink.data[12:]).mServerTime, 300)
        self.assertEqual(header.length, len(sink.data) - 12)


class Lifetime(unittest.TestCase):
    def test_sigint_and_sigterm_stop_the_server_cleanly(self):
        for sig in (signal.SIGINT, signal.SIGTERM):
            server = ServerProcess()
            try:
                with connect(server.ports['plain']) as sock:
                    call(sock, 9, 2)
                    self.assertEqual(server.stop(sig), 0)
            finally:
                server.close()

    def test_a_restart_keeps_the_authority_and_the_stored_state(self):
        with tempfile.TemporaryDirectory() as folder:
            with ServerProcess(folder) as first:
                authority = read_bytes(first.ca)
                # A player's state, written while the server runs, through the store it uses.
                shared = store.Store(os.path.join(folder, 'online.sqlite'))
                account = shared.create_account('racer@example.com', 'pass-word-1')
                persona = shared.create_persona(account, 'Racer')
                shared.set_score(persona, 'speedwall-3', 4242, b'\x01\x02')
                shared.close()
                first.stop(signal.SIGKILL)
            with ServerProcess(folder) as second:
                self.assertEqual(read_bytes(second.ca), authority)
                # The file the game was pointed at still checks the new run's certificate.
                with connect(second.ports['main'], os.path.join(folder, 'tls', 'ca.pem')) as sock:
                    header, _ = call(sock, 9, 2)
                    self.assertEqual(header.msg_type, framing.REPLY)
                shared = store.Store(os.path.join(folder, 'online.sqlite'))
                self.assertEqual(shared.check_password('racer@example.com', 'pass-word-1'), account)
                self.assertEqual(shared.personas(account), [(persona, 'Racer')])
                self.assertEqual(shared.scores('speedwall-3'), [(persona, 4242, b'\x01\x02')])
                shared.close()

    def test_request_contents_never_reach_the_log(self):
        with ServerProcess() as server:
            with connect(server.ports['main'], server.ca) as sock:
                call(sock, 9, 7, pre_auth_request(client_name=SECRET_NAME))
                call(sock, 9, 7, raw=heat2.encode(pre_auth_request(client_name=SECRET_NAME))[:-3])
            server.stop()
            log = server.read_log()
            self.assertIn('Util', log)
            self.assertNotIn(SECRET_NAME, log)
            self.assertEqual(os.stat(os.path.join(server.folder, 'tls', 'ca.key')).st_mode & 0o077, 0)


if __name__ == '__main__':
    unittest.main()
