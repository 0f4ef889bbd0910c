"""A new account's way in: the age check, where the legal documents are and the documents over
HTTP, their acceptance, a pending account's parental address; and the network report a
connection sends, which the persona its login opens then carries."""

import datetime
import os
import unittest
import urllib.request

from support import ServerProcess, call, connect

import framing
import heat2
from components import account_setup, authentication, usersessions

# The codes as the reply header carries them (the high half of the error).
TOO_YOUNG = 0x0010
INVALID_COUNTRY = 0x000A
FIELD_INVALID = 0x00CE
TOS_REQUIRED = 0x0002
INVALID_PMAIL = 0x0014
INVALID_PARAM = 0x0008


def born_years_ago(years):
    today = datetime.date.today()
    # A day after the birthday's last passing, so that the age is exactly the years given.
    return today.day if today.day <= 28 else 28, today.month, today.year - years


class AccountSetup(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = ServerProcess()
        os.makedirs(os.path.join(cls.server.folder, 'legal'), exist_ok=True)
        with open(os.path.join(cls.server.folder, 'legal', 'privacy.txt'), 'wb') as f:
            f.write(b'Our own privacy words.\n')

    @classmethod
    def tearDownClass(cls):
        cls.server.close()

    def test_the_table_names_the_new_commands(self):
        component = authentication.COMPONENT
        self.assertEqual([(i, component.command_name(i)) for i in (28, 41, 42, 51)],
                         [(28, 'updateParentalEmail'), (41, 'acceptTos'), (42, 'getTosInfo'),
                          (51, 'checkAgeReq')])
        self.assertEqual([m.tag for m in account_setup.GetTosInfoResponse.MEMBERS],
                         [0x961B6300, 0xC2D8C000, 0xC32A7600, 0xD28CF400, 0xD35CA900])
        self.assertEqual([m.tag for m in account_setup.CheckAgeReqResponse.MEMBERS],
                         [0x86EBEE00, 0xC25BA400, 0xCF086D00])

    def test_the_age_check_by_country_and_date_of_birth(self):
        cases = [
            # (country, (day, month, year), error, (adult flag, age flag, second opt-in))
            ('GBR', born_years_ago(30), 0, (True, 1, 1)),
            ('de', born_years_ago(15), 0, (False, 1, 0)),
            ('GBR', born_years_ago(12), TOO_YOUNG, None),
            ('GBR', (31, 2, 1990), FIELD_INVALID, None),
            ('G', born_years_ago(30), INVALID_COUNTRY, None),
            ('GB1', born_years_ago(30), INVALID_COUNTRY, None),
        ]
        with connect(self.server.ports['main'], self.server.ca) as sock:
            for number, (country, (day, month, year), error, expected) in enumerate(cases, start=1):
                request = account_setup.CheckAgeReqRequest(mCountryCode=country, mBirthPart1=day,
                                                           mBirthPart2=month, mBirthPart3=year)
                header, payload = call(sock, 1, 51, request, msg_id=number)
                self.assertEqual(header.error, error, (country, day, month, year))
                if expected is None:
                    if error in (TOO_YOUNG, FIELD_INVALID):
                        errors = heat2.decode(authentication.FieldValidateErrorList, payload)
                        self.assertEqual([(e.mField, e.mError) for e in errors.mList],
                                         [(6, 9 if error == TOO_YOUNG else 1)])
                    continue
                reply = heat2.decode(account_setup.CheckAgeReqResponse, payload)
                self.assertEqual((reply.mFlag, reply.mValue1, reply.mValue2), expected)
        log = self.server.read_log()
        self.assertIn('age check for country GBR: adult', log)
        self.assertIn('age check for country DE: minor', log)
        for line in log.splitlines():
            if 'age check' in line:
                self.assertNotIn(str(born_years_ago(30)[2]), line.split(' INFO ', 1)[-1], 'no year of birth')

    def test_the_documents_are_named_served_and_accepted(self):
        with connect(self.server.ports['main'], self.server.ca) as sock:
            header, payload = call(sock, 1, 42, account_setup.GetTosInfoRequest(mCountryCode='GBR', mText='pc'))
            self.assertEqual(header.error, 0)
            info = heat2.decode(account_setup.GetTosInfoResponse, payload)
            host = 'http://127.0.0.1:%d' % self.server.ports['http']
            self.assertEqual((info.mTosText3, info.mTosText1, info.mTosText2, info.mNumber1, info.mNumber2),
                             ('/legal/terms.txt', '/legal/privacy.txt', host, 1, 0))
            with urllib.request.urlopen(host + info.mTosText3) as answer:
                self.assertEqual(answer.headers['Content-Type'], 'text/plain; charset=utf-8')
                self.assertTrue(answer.read().startswith(b'Terms of service'))
            with urllib.request.urlopen(host + info.mTosText1) as answer:
                self.assertEqual(answer.read(), b'Our own privacy words.\n', 'the folder\'s file')
            for path in ('/legal/../online.sqlite', '/legal/tls%2Fca.pem', '/legal/none.txt', '/legal/'):
                with self.assertRaises(urllib.error.HTTPError) as refused:
                    urllib.request.urlopen(host + path)
                self.assertEqual(refused.exception.code, 404, path)

            header, payload = call(sock, 1, 41, account_setup.AcceptTosRequest(mTosText3=info.mTosText3), msg_id=2)
            self.assertEqual((header.msg_type, header.error, payload), (framing.REPLY, 0, b''))
            header, _ = call(sock, 1, 41, account_setup.AcceptTosRequest(mTosText3='/legal/other.txt'), msg_id=3)
            self.assertEqual(header.error, TOS_REQUIRED)

    def test_a_parental_address_needs_an_account_and_an_address(self):
        with connect(self.server.ports['main'], self.server.ca) as sock:
            for number, (account, address, error) in enumerate([
                    (77, 'parent@dov.test', 0), (0, 'parent@dov.test', INVALID_PMAIL),
                    (77, 'parent.dov.test', INVALID_PMAIL), (77, 'pa rent@dov.test', INVALID_PMAIL)], start=1):
                request = account_setup.UpdateAccountRequest(mAccountId=account, mText1=address)
                header, _ = call(sock, 1, 28, request, msg_id=number)
                self.assertEqual(header.error, error, (account, address))

    def test_the_network_report_reaches_the_lookup_of_the_persona(self):
        us = usersessions
        auth = authentication
        email = 'report%d@dov.test' % os.getpid()
        pair = us.IpPairAddress(mExternalAddress=us.IpAddress(mIp=0x5DB8D822, mPort=3660),
                                mInternalAddress=us.IpAddress(mIp=0xC0A80117, mPort=3659))
        report = us.NetworkInfo(mAddress=us.NetworkAddress(us.IP_PAIR_MEMBER, pair),
                                mPingSiteLatencyByAliasMap={'near': 21, 'far': 0xFFF0FFF},
                                mQosData=us.NetworkQosData(mQosFigure1=800000, mQosFigure2=1600000, mNatType=1))
        with connect(self.server.ports['main'], self.server.ca) as sock:
            header, _ = call(sock, 0x7802, 20, us.NetworkInfo(), msg_id=1)
            self.assertEqual(header.error, INVALID_PARAM, 'no address')
            header, payload = call(sock, 0x7802, 20, report, msg_id=2)
            self.assertEqual((header.msg_type, header.error, payload), (framing.REPLY, 0, b''), 'before a login')
            made = auth.CreateAccountParameters(mEmail=email, mPassword='pw-report', mPersonaName='Reporter%d'
                                                % os.getpid())
            self.assertEqual(call(sock, 1, 10, made, msg_id=3)[0].error, 0)
            self.assertEqual(call(sock, 1, 40, auth.LoginRequest(mEmail=email, mPassword='pw-report'),
                                  msg_id=4)[0].error, 0)
            header, payload = call(sock, 1, 110, auth.LoginPersonaRequest(mPersonaName=made.mPersonaName), msg_id=5)
            self.assertEqual(header.error, 0)
            persona = heat2.decode(auth.SessionInfo, payload).mUserId
            header, payload = call(sock, 0x7802, 12, us.UserIdentification(mFenraId=persona), msg_id=6)
            self.assertEqual(header.error, 0)
            extended = heat2.decode(us.UserData, payload).mExtendedData
            self.assertEqual(extended.mAddress.index, us.IP_PAIR_MEMBER)
            got = extended.mAddress.value
            self.assertEqual((got.mExternalAddress.mIp, got.mExternalAddress.mPort,
                              got.mInternalAddress.mIp, got.mInternalAddress.mPort),
                             (0x5DB8D822, 3660, 0xC0A80117, 3659))
            self.assertEqual((extended.mQosData.mQosFigure1, extended.mQosData.mQosFigure2,
                              extended.mQosData.mNatType), (800000, 1600000, 1))


if __name__ == '__main__':
    unittest.main()
