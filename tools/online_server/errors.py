"""Error codes the server answers with. A 32-bit code has the component in its low 16 bits and the
number in its high 16 bits; framework errors have component 0 and bit 30 set."""

ERR_SYSTEM = 0x40010000
ERR_COMPONENT_NOT_FOUND = 0x40020000
ERR_COMMAND_NOT_FOUND = 0x40030000
ERR_AUTHENTICATION_REQUIRED = 0x40040000
ERR_TIMEOUT = 0x40050000
ERR_DISCONNECTED = 0x40060000
ERR_DUPLICATE_LOGIN = 0x40070000
ERR_AUTHORIZATION_REQUIRED = 0x40080000
ERR_CANCELED = 0x40090000
ERR_CUSTOM_REQUEST_HOOK_FAILED = 0x400A0000
ERR_CUSTOM_RESPONSE_HOOK_FAILED = 0x400B0000
ERR_STRING_TOO_LONG = 0x400C0000
ERR_INVALID_ENUM_VALUE = 0x400D0000

FRAMEWORK_NAMES = {
    ERR_SYSTEM: 'ERR_SYSTEM',
    ERR_COMPONENT_NOT_FOUND: 'ERR_COMPONENT_NOT_FOUND',
    ERR_COMMAND_NOT_FOUND: 'ERR_COMMAND_NOT_FOUND',
    ERR_AUTHENTICATION_REQUIRED: 'ERR_AUTHENTICATION_REQUIRED',
    ERR_TIMEOUT: 'ERR_TIMEOUT',
    ERR_DISCONNECTED: 'ERR_DISCONNECTED',
    ERR_DUPLICATE_LOGIN: 'ERR_DUPLICATE_LOGIN',
    ERR_AUTHORIZATION_REQUIRED: 'ERR_AUTHORIZATION_REQUIRED',
    ERR_CANCELED: 'ERR_CANCELED',
    ERR_CUSTOM_REQUEST_HOOK_FAILED: 'ERR_CUSTOM_REQUEST_HOOK_FAILED',
    ERR_CUSTOM_RESPONSE_HOOK_FAILED: 'ERR_CUSTOM_RESPONSE_HOOK_FAILED',
    ERR_STRING_TOO_LONG: 'ERR_STRING_TOO_LONG',
    ERR_INVALID_ENUM_VALUE: 'ERR_INVALID_ENUM_VALUE',
}


class ServiceError(Exception):
    """Raised by a command handler: the request gets an error reply with this code and, when
    given, the error message as its payload."""

    def __init__(self, code, message=None):
        super().__init__('0x%08X' % code)
        self.code = code
        self.message = message


def wire_error(code):
    """The 16-bit error field of a code (its high half)."""
    return (code >> 16) & 0xFFFF
