"""Authentication (component 1): account creation, the e-mail and password login, the silent
login with the token a login handed out, the express login by persona name, and the persona
the login opens its session for."""

import asyncio
import time

from components import Command, Component, ServiceError, usersessions
from heat2 import (BOOL, INT8, INT32, INT64, UINT8, UINT32, UINT64, BLOB_KIND, EnumKind, list_of, string,
                   struct_of, tdf_class)

COMPONENT_ID = 1

TokenType = EnumKind('TokenType', [
    ('UNKNOWN', 0), ('AUTHTOKEN', 1), ('PCLOGINTOKEN', 2), ('HANDOFFTOKEN', 3)])
ExternalRefType = EnumKind('ExternalRefType', [
    ('FENRA_EXTERNAL_REF_TYPE_UNKNOWN', 0), ('FENRA_EXTERNAL_REF_TYPE_XBOX', 1),
    ('FENRA_EXTERNAL_REF_TYPE_PS3', 2), ('FENRA_EXTERNAL_REF_TYPE_WII', 3),
    ('FENRA_EXTERNAL_REF_TYPE_MOBILE', 4), ('FENRA_EXTERNAL_REF_TYPE_LEGACYPROFILEID', 5)])
Gender = EnumKind('Gender', [('UNKNOWN', 0), ('FEMALE', 1), ('MALE', 2)])
ValidationField = EnumKind('ValidationField', [
    ('UNKNOWN', 0), ('PASSWORD', 1), ('EMAIL', 2), ('PARENTAL_EMAIL', 3), ('DISPLAY_NAME', 4),
    ('STATUS', 5), ('DOB', 6), ('TOKEN', 7), ('EXPIRATION', 8)])
ValidationError = EnumKind('ValidationError', [
    ('UNKNOWN', 0), ('INVALID_VALUE', 1), ('ILLEGAL_VALUE', 2), ('MISSING_VALUE', 3),
    ('DUPLICATE_VALUE', 4), ('INVALID_EMAIL_DOMAIN', 5), ('SPACES_NOT_ALLOWED', 6),
    ('TOO_SHORT', 7), ('TOO_LONG', 8), ('TOO_YOUNG', 9), ('TOO_OLD', 10),
    ('ILLEGAL_FOR_COUNTRY', 11), ('BANNED_COUNTRY', 12), ('NOT_ALLOWED', 13),
    ('TOKEN_EXPIRED', 14)])

PersonaDetails = tdf_class('Fenra::Authentication::PersonaDetails', [
    (0x933BAD00, 'mDisplayName', string(257)),
    (0xB21CF400, 'mNumber', UINT32, 0),
    (0xC2990000, 'mPersonaId', INT64, 0),
    (0xE3296600, 'mExtId', UINT64, 0),
    (0xE34E7000, 'mExtType', ExternalRefType, 0),
])
SessionInfo = tdf_class('Fenra::Authentication::SessionInfo', [
    (0x8B5A6400, 'mUserId', INT64, 0),
    (0x9B2CF400, 'mFlag', BOOL, False),
    (0xAE5E4000, 'mText', string(65)),
    (0xB2CBE700, 'mNumber', INT64, 0),
    (0xB61A6C00, 'mEmail', string(257)),
    (0xC24D2C00, 'mPersonaDetails', struct_of(PersonaDetails)),
    (0xD6990000, 'mAccountId', INT64, 0),
])
LoginRequest = tdf_class('Fenra::Authentication::LoginRequest', [
    (0x936A6400, 'mDeviceId', UINT64, 0),
    (0xB61A6C00, 'mEmail', string(257)),
    (0xC21CF300, 'mPassword', string(65)),
    (0xD2FAEE00, 'mToken', string(1025)),
    (0xD39C2500, 'mTokenType', TokenType, 0),
])
LoginResponse = tdf_class('Fenra::Authentication::LoginResponse', [
    (0xC23D2B00, 'mToken', string(1025)),
    (0xC2CCF400, 'mPersonaDetailsList', list_of(struct_of(PersonaDetails))),
    (0xC32A7600, 'mTosText1', string(129)),
    (0xCEB97900, 'mSessionKey', string(65)),
    (0xCF086D00, 'mFlag', BOOL, False),
    (0xD28CF400, 'mTosText2', string(129)),
    (0xD35CA900, 'mTosText3', string(129)),
    (0xD6990000, 'mAccountId', INT64, 0),
])
SilentLoginRequest = tdf_class('Fenra::Authentication::SilentLoginRequest', [
    (0x875D2800, 'mAuthToken', string(1025)),
    (0xC2990000, 'mPersonaId', INT64, 0),
    (0xD39C2500, 'mTokenType', TokenType, 0),
])
ExpressLoginRequest = tdf_class('Fenra::Authentication::ExpressLoginRequest', [
    (0xB61A6C00, 'mEmail', string(257)),
    (0xC21CF300, 'mPassword', string(65)),
    (0xC2E86D00, 'mPersonaName', string(257)),
])
FullLoginResponse = tdf_class('Fenra::Authentication::FullLoginResponse', [
    (0x867D7000, 'mFlag1', BOOL, False),
    (0xC23D2B00, 'mToken', string(1025)),
    (0xC32A7600, 'mTosText1', string(129)),
    (0xCE5CF300, 'mSessionInfo', struct_of(SessionInfo)),
    (0xCF086D00, 'mFlag', BOOL, False),
    (0xD28CF400, 'mTosText2', string(129)),
    (0xD35CA900, 'mTosText3', string(129)),
])
LoginPersonaRequest = tdf_class('Fenra::Authentication::LoginPersonaRequest', [
    (0xC2E86D00, 'mPersonaName', string(257)),
])
UserProfileInfo = tdf_class('Fenra::Authentication::UserProfileInfo', [
    (0x8E9D3900, 'mText1', string(33)),
    (0x8F4CB900, 'mCountry', string(33)),
    (0x9EE93200, 'mGender', Gender, 0),
    (0xCF487400, 'mText2', string(33)),
    (0xCF4CB400, 'mText3', string(65)),
    (0xEA9C0000, 'mText4', string(17)),
])
CreateAccountParameters = tdf_class('Fenra::Authentication::CreateAccountParameters', [
    (0x8A487900, 'mBirthPart1', INT32, 0),
    (0x8ADBEE00, 'mBirthPart2', INT32, 0),
    (0x8B9C8000, 'mBirthPart3', INT32, 0),
    (0x8F4CB900, 'mCountryCode', string(5)),
    (0x936A6400, 'mDeviceId', UINT64, 0),
    (0x9E5CF400, 'mFlag', BOOL, False),
    (0xB21BA700, 'mShortCode', string(5)),
    (0xB61A6C00, 'mEmail', string(257)),
    (0xBF0D1100, 'mOption1', UINT8, 0),
    (0xBF0D1300, 'mOption2', UINT8, 0),
    (0xC21CF300, 'mPassword', string(65)),
    (0xC2E86D00, 'mPersonaName', string(257)),
    (0xC32BB400, 'mText1', string(257)),
    (0xC32BE600, 'mProfile', struct_of(UserProfileInfo)),
    (0xD2FCF600, 'mText2', string(129)),
])
CreateAccountResponse = tdf_class('Fenra::Authentication::CreateAccountResponse', [
    (0xC2E86D00, 'mPersonaName', string(257)),
    (0xD6990000, 'mAccountId', INT64, 0),
])
FieldValidationError = tdf_class('Fenra::Authentication::FieldValidationError', [
    (0x972C8000, 'mError', ValidationError, 0),
    (0x9AC90000, 'mField', ValidationField, 0),
])
FieldValidateErrorList = tdf_class('Fenra::Authentication::FieldValidateErrorList', [
    (0xB29CF400, 'mList', list_of(struct_of(FieldValidationError))),
])
ListPersonasResponse = tdf_class('Fenra::Authentication::ListPersonasResponse', [
    (0xC29BA600, 'mList', list_of(struct_of(PersonaDetails))),
])
AccountStatus = EnumKind('AccountStatus', [
    ('UNKNOWN', 0), ('ACTIVE', 1), ('BANNED', 2), ('CHILD_APPROVED', 3), ('CHILD_PENDING', 4),
    ('DEACTIVATED', 5), ('DELETED', 6), ('DISABLED', 7), ('PENDING', 8), ('TENTATIVE', 9), ('VOLATILE', 10)])
AccountInfo = tdf_class('Fenra::Authentication::AccountInfo', [
    (0x9EFC3400, 'mFlag1', INT8, -1),
    (0xB61A6C00, 'mEmail', string(257)),
    (0xCF487300, 'mStatus', AccountStatus, 0),
    (0xD30BF400, 'mFlag2', INT8, -1),
])
UpdateAccountResponse = tdf_class('Fenra::Authentication::UpdateAccountResponse', [
    (0xC23D2B00, 'mToken', string(1025)),
])
CreateWalUserSessionResponse = tdf_class('Fenra::Authentication::CreateWalUserSessionResponse', [
    (0xCEB97900, 'mSessionKey', string(65)),
])
DeviceLoginGuestRequest = tdf_class('Fenra::Authentication::DeviceLoginGuestRequest', [
    (0x936A6400, 'mDeviceId', UINT64, 0),
])
ListDeviceAccountsRequest = tdf_class('Fenra::Authentication::ListDeviceAccountsRequest', [
    (0x936A6400, 'mDeviceId', UINT64, 0),
])
UserDetails = tdf_class('Fenra::Authentication::UserDetails', [
    (0xB61A6C00, 'mEmail', string(257)),
    (0xC2CCF400, 'mPersonaDetailsList', list_of(struct_of(PersonaDetails))),
])
ListDeviceAccountsResponse = tdf_class('Fenra::Authentication::ListDeviceAccountsResponse', [
    (0xD73CAC00, 'mUserList', list_of(struct_of(UserDetails))),
])
ConsoleLoginResponse = tdf_class('Fenra::Authentication::ConsoleLoginResponse', [
    (0x867D7000, 'mFlag1', BOOL, False),
    (0xC32A7600, 'mTosText1', string(129)),
    (0xCE5CF300, 'mSessionInfo', struct_of(SessionInfo)),
    (0xCF086D00, 'mFlag', BOOL, False),
    (0xD28CF400, 'mTosText2', string(129)),
    (0xD35CA900, 'mTosText3', string(129)),
])
CreatePersonaRequest = tdf_class('Fenra::Authentication::CreatePersonaRequest', [
    (0xC2E86D00, 'mPersonaName', string(257)),
])
ConsoleCreateAccountRequest = tdf_class('Fenra::Authentication::ConsoleCreateAccountRequest', [
    (0x8F297100, 'mAccountParameters', struct_of(CreateAccountParameters)),
    (0xC25CB300, 'mText', string(257)),
    (0xD298EB00, 'mConsoleData', BLOB_KIND),
    (0xD6990000, 'mAccountId', INT64, 0),
    (0xE3296600, 'mExtId', UINT64, 0),
])

AUTH_ERR_INVALID_USER = 0x000B0001
AUTH_ERR_INVALID_PASSWORD = 0x000C0001
AUTH_ERR_INVALID_TOKEN = 0x000D0001
AUTH_ERR_EXISTS = 0x000F0001
AUTH_ERR_NO_ACCOUNT = 0x00110001
AUTH_ERR_PERSONA_NOT_FOUND = 0x00120001
AUTH_ERR_INVALID_EMAIL = 0x00160001
AUTH_ERR_FIELD_INVALID_CHARS = 0x00C90001
AUTH_ERR_FIELD_MISSING = 0x00CD0001
ERR_AUTHENTICATION_REQUIRED = 0x40040000

COMPONENT = Component(COMPONENT_ID, 'AuthenticationComponent', [
    Command(10, 'createAccount', CreateAccountParameters, CreateAccountResponse, FieldValidateErrorList),
    Command(30, 'getAccount', None, AccountInfo),
    Command(40, 'login', LoginRequest, LoginResponse, CreateAccountResponse),
    Command(50, 'silentLogin', SilentLoginRequest, FullLoginResponse),
    Command(60, 'expressLogin', ExpressLoginRequest, FullLoginResponse),
    Command(70, 'logout'),
    Command(80, 'createPersona', CreatePersonaRequest, PersonaDetails, FieldValidateErrorList),
    Command(100, 'listPersonas', None, ListPersonasResponse),
    Command(110, 'loginPersona', LoginPersonaRequest, SessionInfo),
    Command(120, 'logoutPersona'),
    Command(143, 'listDeviceAccounts', ListDeviceAccountsRequest, ListDeviceAccountsResponse),
    Command(230, 'createWalUserSession', None, CreateWalUserSessionResponse),
    Command(300, 'deviceLoginGuest', DeviceLoginGuestRequest, ConsoleLoginResponse, ConsoleCreateAccountRequest),
], errors=[
    (AUTH_ERR_INVALID_USER, 'AUTH_ERR_INVALID_USER'),
    (AUTH_ERR_INVALID_PASSWORD, 'AUTH_ERR_INVALID_PASSWORD'),
    (AUTH_ERR_INVALID_TOKEN, 'AUTH_ERR_INVALID_TOKEN'),
    (AUTH_ERR_EXISTS, 'AUTH_ERR_EXISTS'),
    (AUTH_ERR_NO_ACCOUNT, 'AUTH_ERR_NO_ACCOUNT'),
    (AUTH_ERR_PERSONA_NOT_FOUND, 'AUTH_ERR_PERSONA_NOT_FOUND'),
    (AUTH_ERR_INVALID_EMAIL, 'AUTH_ERR_INVALID_EMAIL'),
    (AUTH_ERR_FIELD_MISSING, 'AUTH_ERR_FIELD_MISSING'),
    (AUTH_ERR_FIELD_INVALID_CHARS, 'AUTH_ERR_FIELD_INVALID_CHARS'),
])
# A request whose text is not UTF-8 or holds a NUL is refused with this component's own error.
COMPONENT.text_error = AUTH_ERR_FIELD_INVALID_CHARS

# Failed logins: after this many in a row for one address or one e-mail address, the next
# attempt waits a second, then two, four, ... up to five minutes, and one made sooner is refused
# without looking at its password.
FREE_FAILURES = 5
FREE_FAILURES_PER_ADDRESS = 50
LONGEST_BACKOFF = 300.0


class LoginThrottle:
    """The failed logins by e-mail address and by client address, and when each may try again."""

    def __init__(self, clock=time.monotonic):
        self.clock = clock
        self.failures = {}  # key: (failures in a row, earliest next attempt)

    def _keys(self, email, address):
        return (('email', (email or '').lower(), FREE_FAILURES), ('address', address, FREE_FAILURES_PER_ADDRESS))

    def held_back(self, email, address):
        now = self.clock()
        return any(self.failures.get(key[:2], (0, 0.0))[1] > now for key in self._keys(email, address))

    def failed(self, email, address):
        now = self.clock()
        for kind, value, free in self._keys(email, address):
            count = self.failures.get((kind, value), (0, 0.0))[0] + 1
            wait = 0.0 if count <= free else min(LONGEST_BACKOFF, 2.0 ** (count - free - 1))
            self.failures[(kind, value)] = (count, now + wait)
        # Forget what no longer holds anyone back, so the table stays small.
        if len(self.failures) > 10000:
            self.failures = {k: v for k, v in self.failures.items() if v[1] > now}

    def succeeded(self, email, address):
        for kind, value, _ in self._keys(email, address):
            self.failures.pop((kind, value), None)


def throttle(server):
    if not hasattr(server, 'login_throttle'):
        server.login_throttle = LoginThrottle()
    return server.login_throttle


def client_address(connection):
    return connection.peer.rpartition(':')[0] or connection.peer


async def checked_password(server, connection, email, password):
    """The account id when the password is right, else None; while the e-mail address or the
    client is held back after failed logins, None without a look at the password."""
    limit = throttle(server)
    address = client_address(connection)
    if limit.held_back(email, address):
        server.log.info('login from %s refused: too many failed logins, waiting', connection.peer)
        return None
    account_id = await asyncio.to_thread(server.store.check_password, email, password)
    if account_id is None:
        limit.failed(email, address)
    else:
        limit.succeeded(email, address)
    return account_id


def check_persona_name(name):
    """Refuses a persona name with control characters: they would print as nothing to others."""
    if any(ord(c) < 0x20 or ord(c) == 0x7F for c in name):
        raise ServiceError(AUTH_ERR_FIELD_INVALID_CHARS, field_errors((4, 2)))  # DISPLAY_NAME, ILLEGAL_VALUE


def field_errors(*pairs):
    return FieldValidateErrorList(mList=[FieldValidationError(mField=f, mError=e) for f, e in pairs])


def persona_details(persona_id, name):
    return PersonaDetails(mDisplayName=name, mPersonaId=persona_id)


@COMPONENT.handler(10)
async def create_account(server, connection, request):
    missing = []
    if '@' not in request.mEmail:
        missing.append((2, 1))  # EMAIL, INVALID_VALUE
    if not request.mPassword:
        missing.append((1, 3))  # PASSWORD, MISSING_VALUE
    if missing:
        raise ServiceError(AUTH_ERR_FIELD_MISSING, field_errors(*missing))
    if request.mPersonaName:
        check_persona_name(request.mPersonaName)
    store = server.store
    # A persona named with the account is made with it; without one the client adds its
    # persona next ("createPersona"), logged in to the new account.
    if store.account_id(request.mEmail) is not None:
        raise ServiceError(AUTH_ERR_EXISTS, field_errors((2, 4)))  # EMAIL, DUPLICATE_VALUE
    if request.mPersonaName and store.persona(name=request.mPersonaName) is not None:
        raise ServiceError(AUTH_ERR_EXISTS, field_errors((4, 4)))  # DISPLAY_NAME, DUPLICATE_VALUE
    account_id = await asyncio.to_thread(store.create_account, request.mEmail, request.mPassword)
    if account_id is None:
        raise ServiceError(AUTH_ERR_EXISTS, field_errors((2, 4)))  # EMAIL, DUPLICATE_VALUE
    if request.mPersonaName and store.create_persona(account_id, request.mPersonaName) is None:
        raise ServiceError(AUTH_ERR_EXISTS, field_errors((4, 4)))
    # The new account is the connection's, as after a login.
    await usersessions.end_duplicate_logins(server, connection, account_id)
    usersessions.close_sessions(server, connection)
    connection.account_id = account_id
    connection.email = request.mEmail
    connection.session_key = store.create_session(account_id)
    return CreateAccountResponse(mPersonaName=request.mPersonaName, mAccountId=account_id)


@COMPONENT.handler(40)
async def login(server, connection, request):
    account_id = await checked_password(server, connection, request.mEmail, request.mPassword)
    if account_id is None:
        # One answer for an unknown address, a wrong password and a login held back.
        raise ServiceError(AUTH_ERR_INVALID_PASSWORD, CreateAccountResponse())
    await usersessions.end_duplicate_logins(server, connection, account_id)
    usersessions.close_sessions(server, connection)
    connection.account_id = account_id
    connection.email = request.mEmail
    personas = [persona_details(pid, name) for pid, name in server.store.personas(account_id)]
    key = server.store.create_session(account_id)
    connection.session_key = key
    # The token a later silent login brings back: not a session key, and only its hash is kept.
    token = server.store.create_login_token(account_id)
    # A device a password login came from lists the account from now on ("listDeviceAccounts").
    if request.mDeviceId:
        server.store.add_device_account(request.mDeviceId, account_id)
    return LoginResponse(mSessionKey=key, mToken=token, mAccountId=account_id,
                         mPersonaDetailsList=personas)


async def open_persona(server, connection, account_id, email, persona_id, name):
    """The connection's session for the persona, and the session record the client keeps."""
    connection.persona = (persona_id, name)
    usersessions.open_session(server, connection, persona_id)
    usersessions.announce_user(server, connection, persona_id, name, account_id)
    return SessionInfo(mUserId=persona_id, mEmail=email, mAccountId=account_id,
                       mText=connection.session_key or '',
                       mPersonaDetails=persona_details(persona_id, name))


async def whole_login(server, connection, account_id, persona_id, name):
    """The account's login and its persona's session at once; the session record."""
    await usersessions.end_duplicate_logins(server, connection, account_id)
    usersessions.close_sessions(server, connection)
    email = server.store.account_email(account_id)
    connection.account_id = account_id
    connection.email = email
    connection.session_key = server.store.create_session(account_id, persona_id)
    return await open_persona(server, connection, account_id, email, persona_id, name)


async def full_login(server, connection, account_id, persona_id, name):
    """What "silentLogin" and "expressLogin" answer: a whole login with its persona."""
    session = await whole_login(server, connection, account_id, persona_id, name)
    return FullLoginResponse(mToken=server.store.create_login_token(account_id), mSessionInfo=session)


@COMPONENT.handler(143)
async def list_device_accounts(server, connection, request):
    # The accounts that logged in with their password on this device, each with its personas;
    # an account is listed, never logged in: choosing one still asks for its password.
    accounts = server.store.device_accounts(request.mDeviceId) if request.mDeviceId else []
    if not accounts:
        raise ServiceError(AUTH_ERR_NO_ACCOUNT)
    return ListDeviceAccountsResponse(mUserList=[
        UserDetails(mEmail=email, mPersonaDetailsList=[persona_details(pid, name)
                                                       for pid, name in server.store.personas(account_id)])
        for account_id, email in accounts])


@COMPONENT.handler(300)
async def device_login_guest(server, connection, request):
    # One guest per device, made on its first login and kept for its next; a device that names
    # no id has no guest and is sent to make an account.
    if not request.mDeviceId:
        raise ServiceError(AUTH_ERR_PERSONA_NOT_FOUND, ConsoleCreateAccountRequest())
    account_id, persona_id, name = server.store.device_guest(request.mDeviceId)
    session = await whole_login(server, connection, account_id, persona_id, name)
    return ConsoleLoginResponse(mSessionInfo=session)


@COMPONENT.handler(50)
async def silent_login(server, connection, request):
    # Each token is good for one login, used up here; the answer carries the next. A session key
    # is no token.
    account_id = server.store.take_login_token(request.mAuthToken) if request.mAuthToken else None
    if account_id is None:
        raise ServiceError(AUTH_ERR_INVALID_TOKEN)
    personas = server.store.personas(account_id)
    chosen = [p for p in personas if p[0] == request.mPersonaId] or personas[:1]
    if not chosen:
        raise ServiceError(AUTH_ERR_PERSONA_NOT_FOUND)
    return await full_login(server, connection, account_id, *chosen[0])


@COMPONENT.handler(60)
async def express_login(server, connection, request):
    persona = server.store.persona(name=request.mPersonaName) if request.mPersonaName else None
    email = request.mEmail or (server.store.account_email(persona[2]) if persona else '')
    account_id = await checked_password(server, connection, email or '', request.mPassword)
    if account_id is None:
        raise ServiceError(AUTH_ERR_INVALID_PASSWORD)
    personas = server.store.personas(account_id)
    chosen = [p for p in personas if persona is None or p[0] == persona[0]]
    if not chosen:
        raise ServiceError(AUTH_ERR_PERSONA_NOT_FOUND)
    return await full_login(server, connection, account_id, *chosen[0])


@COMPONENT.handler(70)
async def logout(server, connection, request):
    key = getattr(connection, 'session_key', None)
    if key:
        server.store.end_session(key)
    usersessions.close_sessions(server, connection)
    connection.account_id = connection.session_key = connection.persona = None
    return None


@COMPONENT.handler(80)
async def create_persona(server, connection, request):
    account_id = getattr(connection, 'account_id', None)
    if account_id is None:
        raise ServiceError(ERR_AUTHENTICATION_REQUIRED)
    if not request.mPersonaName:
        raise ServiceError(AUTH_ERR_FIELD_MISSING, field_errors((4, 3)))  # DISPLAY_NAME, MISSING_VALUE
    check_persona_name(request.mPersonaName)
    persona_id = None
    if server.store.persona(name=request.mPersonaName) is None:
        persona_id = server.store.create_persona(account_id, request.mPersonaName)
    if persona_id is None:
        raise ServiceError(AUTH_ERR_EXISTS, field_errors((4, 4)))
    return persona_details(persona_id, request.mPersonaName)


@COMPONENT.handler(100)
async def list_personas(server, connection, request):
    account_id = getattr(connection, 'account_id', None)
    if account_id is None:
        raise ServiceError(ERR_AUTHENTICATION_REQUIRED)
    return ListPersonasResponse(
        mList=[persona_details(pid, name) for pid, name in server.store.personas(account_id)])


@COMPONENT.handler(120)
async def logout_persona(server, connection, request):
    # The account stays logged in; only the persona's session ends.
    if getattr(connection, 'persona', None) is None:
        raise ServiceError(ERR_AUTHENTICATION_REQUIRED)
    connection.persona = None
    return None


@COMPONENT.handler(110)
async def login_persona(server, connection, request):
    account_id = getattr(connection, 'account_id', None)
    if account_id is None:
        raise ServiceError(ERR_AUTHENTICATION_REQUIRED)
    for persona_id, name in server.store.personas(account_id):
        if name == request.mPersonaName:
            return await open_persona(server, connection, account_id, connection.email, persona_id, name)
    raise ServiceError(AUTH_ERR_PERSONA_NOT_FOUND)


@COMPONENT.handler(230)
async def create_wal_user_session(server, connection, request):
    # Only a persona's session gets a key for the web services.
    persona = getattr(connection, 'persona', None)
    account_id = getattr(connection, 'account_id', None)
    if persona is None or account_id is None:
        raise ServiceError(ERR_AUTHENTICATION_REQUIRED)
    key = server.store.create_session(account_id, persona[0])
    connection.web_session_keys = getattr(connection, 'web_session_keys', []) + [key]
    return CreateWalUserSessionResponse(mSessionKey=key)


def logged_in_account(connection):
    account_id = getattr(connection, 'account_id', None)
    if account_id is None:
        raise ServiceError(ERR_AUTHENTICATION_REQUIRED)
    return account_id


@COMPONENT.handler(30)
async def get_account(server, connection, request):
    account_id = logged_in_account(connection)
    option1, option2 = server.store.account_options(account_id)
    return AccountInfo(mEmail=server.store.account_email(account_id) or '', mStatus=1,
                       mFlag1=option1, mFlag2=option2)


async def update_account(server, connection, request):
    # Always the connection's own account, whatever id the request names. A new address or a new
    # password needs the current password.
    account_id = logged_in_account(connection)
    email = server.store.account_email(account_id) or ''
    changes = bool(request.mEmail and request.mEmail.lower() != email.lower()) or bool(request.mNewPassword)
    if changes:
        if await asyncio.to_thread(server.store.check_password, email, request.mPassword) != account_id:
            raise ServiceError(AUTH_ERR_INVALID_PASSWORD)
        if request.mEmail and request.mEmail.lower() != email.lower():
            if '@' not in request.mEmail:
                raise ServiceError(AUTH_ERR_INVALID_EMAIL)
            if not server.store.set_email(account_id, request.mEmail):
                raise ServiceError(AUTH_ERR_EXISTS)
            connection.email = request.mEmail
        if request.mNewPassword:
            await asyncio.to_thread(server.store.set_password, account_id, request.mNewPassword)
        # A new address or password ends every token handed out before; the answer has the one
        # that stands.
        server.store.end_login_tokens(account_id)
    server.store.set_account_options(account_id, request.mOption1, request.mOption2)
    server.log.info('account updated for %s', connection.peer)
    return UpdateAccountResponse(mToken=server.store.create_login_token(account_id) if changes else '')


# The commands of a new account's way in live beside this module and join this table.
from components import account_setup  # noqa: E402,F401
