"""The Authentication commands of a new account's way in: the age check, where the legal
documents are, their acceptance and a pending account's parental address. The documents
themselves are served over HTTP under /legal/: the files of <dir>/legal/ when the folder holds
them, else the texts below."""

import datetime
import os
import re

import web
from components import Command, ServiceError
from components import authentication as auth
from heat2 import BOOL, INT8, INT32, INT64, UINT8, UINT32, string, tdf_class

CheckAgeReqRequest = tdf_class('Fenra::Authentication::CheckAgeReqRequest', [
    (0x8A487900, 'mBirthPart1', INT32, 0),
    (0x8ADBEE00, 'mBirthPart2', INT32, 0),
    (0x8B9C8000, 'mBirthPart3', INT32, 0),
    (0x8F4CB900, 'mCountryCode', string(5)),
])
CheckAgeReqResponse = tdf_class('Fenra::Authentication::CheckAgeReqResponse', [
    (0x86EBEE00, 'mFlag', BOOL, False),
    (0xC25BA400, 'mValue1', UINT8, 0),
    (0xCF086D00, 'mValue2', UINT8, 0),
])
GetTosInfoRequest = tdf_class('Fenra::Authentication::GetTosInfoRequest', [
    (0x8F4CB900, 'mCountryCode', string(5)),
    (0xC349AD00, 'mText', string(21)),
])
GetTosInfoResponse = tdf_class('Fenra::Authentication::GetTosInfoResponse', [
    (0x961B6300, 'mNumber1', UINT32, 0),
    (0xC2D8C000, 'mNumber2', UINT32, 0),
    (0xC32A7600, 'mTosText1', string(129)),
    (0xD28CF400, 'mTosText2', string(129)),
    (0xD35CA900, 'mTosText3', string(129)),
])
AcceptTosRequest = tdf_class('Fenra::Authentication::AcceptTosRequest', [
    (0xD35CA900, 'mTosText3', string(129)),
])
UpdateAccountRequest = tdf_class('Fenra::Authentication::UpdateAccountRequest', [
    (0x8F0DE400, 'mNewPassword', string(65)),
    (0x8F4CB900, 'mCountryCode', string(5)),
    (0x92F88000, 'mText2', string(33)),
    (0xB21BA700, 'mShortCode', string(5)),
    (0xB61A6C00, 'mEmail', string(257)),
    (0xBF0D1100, 'mOption1', INT8, -1),
    (0xBF0D1300, 'mOption2', INT8, -1),
    (0xC21CF300, 'mPassword', string(65)),
    (0xC32BB400, 'mText1', string(257)),
    (0xD6990000, 'mAccountId', INT64, 0),
])

AUTH_ERR_TOS_REQUIRED = 0x00020001
AUTH_ERR_INVALID_COUNTRY = 0x000A0001
AUTH_ERR_TOO_YOUNG = 0x00100001
AUTH_ERR_INVALID_PMAIL = 0x00140001
AUTH_ERR_FIELD_INVALID = 0x00CE0001

# Who may make an account, and from what age the second opt-in may be offered.
MINIMUM_AGE = 13
ADULT_AGE = 18
# The first opt-in starts ticked, the second does not.
OPT_IN_DEFAULTS = (1, 0)
TERMS_PATH = '/legal/terms.txt'
PRIVACY_PATH = '/legal/privacy.txt'
DEFAULT_DOCUMENTS = {
    'terms.txt': 'Terms of service of the local dovgame server.\n\n'
                 'This server is run for testing and local play. Accounts and scores may be wiped '
                 'at any time.\n',
    'privacy.txt': 'Privacy notice of the local dovgame server.\n\n'
                   'Passwords are kept as salted hashes and session keys as digests; nothing leaves '
                   'this machine.\n',
}
_DOCUMENT_NAME = re.compile(r'^[a-z0-9_-]{1,64}\.txt$')

COMMANDS = [
    Command(20, 'updateAccount', UpdateAccountRequest, auth.UpdateAccountResponse),
    Command(28, 'updateParentalEmail', UpdateAccountRequest),
    Command(41, 'acceptTos', AcceptTosRequest),
    Command(42, 'getTosInfo', GetTosInfoRequest, GetTosInfoResponse),
    Command(51, 'checkAgeReq', CheckAgeReqRequest, CheckAgeReqResponse, auth.FieldValidateErrorList),
]
ERRORS = [
    (AUTH_ERR_TOS_REQUIRED, 'AUTH_ERR_TOS_REQUIRED'),
    (AUTH_ERR_INVALID_COUNTRY, 'AUTH_ERR_INVALID_COUNTRY'),
    (AUTH_ERR_TOO_YOUNG, 'AUTH_ERR_TOO_YOUNG'),
    (AUTH_ERR_INVALID_PMAIL, 'AUTH_ERR_INVALID_PMAIL'),
    (AUTH_ERR_FIELD_INVALID, 'AUTH_ERR_FIELD_INVALID'),
]
FIELD_DOB, FIELD_PARENTAL_EMAIL = 6, 3
ERROR_INVALID_VALUE, ERROR_TOO_YOUNG = 1, 9


def install(component):
    for command in COMMANDS:
        component.commands[command.id] = command
    component.errors.update(dict(ERRORS))
    component.handler(51)(check_age)
    component.handler(42)(get_tos_info)
    component.handler(41)(accept_tos)
    component.handler(28)(update_parental_email)
    component.handler(20)(auth.update_account)


def age_on(born, today):
    return today.year - born.year - ((today.month, today.day) < (born.month, born.day))


async def check_age(server, connection, request):
    country = request.mCountryCode
    if not (2 <= len(country) <= 3 and country.isascii() and country.isalpha()):
        raise ServiceError(AUTH_ERR_INVALID_COUNTRY)
    # Day, month and year of birth, in that order.
    try:
        born = datetime.date(request.mBirthPart3, request.mBirthPart2, request.mBirthPart1)
    except ValueError:
        raise ServiceError(AUTH_ERR_FIELD_INVALID, auth.field_errors((FIELD_DOB, ERROR_INVALID_VALUE)))
    today = datetime.date.today()
    if born > today:
        raise ServiceError(AUTH_ERR_FIELD_INVALID, auth.field_errors((FIELD_DOB, ERROR_INVALID_VALUE)))
    age = age_on(born, today)
    if age < MINIMUM_AGE:
        raise ServiceError(AUTH_ERR_TOO_YOUNG, auth.field_errors((FIELD_DOB, ERROR_TOO_YOUNG)))
    adult = age >= ADULT_AGE
    connection.age_checked = (country.upper(), adult)
    # The country and the age bracket only: the date of birth stays out of the log.
    server.log.info('age check for country %s: %s', country.upper(), 'adult' if adult else 'minor')
    return CheckAgeReqResponse(mFlag=adult, mValue1=1, mValue2=1 if adult else 0)


def document_host(server):
    return 'http://%s:%d' % (server.advertised_host, server.ports.get('http', 0))


async def get_tos_info(server, connection, request):
    return GetTosInfoResponse(mTosText3=TERMS_PATH, mTosText1=PRIVACY_PATH, mTosText2=document_host(server),
                              mNumber1=OPT_IN_DEFAULTS[0], mNumber2=OPT_IN_DEFAULTS[1])


async def accept_tos(server, connection, request):
    if request.mTosText3 != TERMS_PATH:
        raise ServiceError(AUTH_ERR_TOS_REQUIRED)
    connection.accepted_terms = request.mTosText3
    return None


async def update_parental_email(server, connection, request):
    address = request.mText1
    if request.mAccountId == 0 or '@' not in address or any(c.isspace() for c in address):
        raise ServiceError(AUTH_ERR_INVALID_PMAIL)
    server.log.info('parental address given for a pending account')
    return None


def document_text(server, name):
    """The bytes of a document by its file name, or None."""
    if not _DOCUMENT_NAME.match(name):
        return None
    path = os.path.join(server.folder, 'legal', name)
    try:
        with open(path, 'rb') as f:
            return f.read()
    except FileNotFoundError:
        text = DEFAULT_DOCUMENTS.get(name)
        return text.encode('utf-8') if text is not None else None


@web.route('/legal/')
def legal_document(server, request, path):
    body = document_text(server, path[len('/legal/'):])
    if body is None:
        return 404, 'text/plain', b'no such document\n'
    return 200, 'text/plain; charset=utf-8', body


install(auth.COMPONENT)
