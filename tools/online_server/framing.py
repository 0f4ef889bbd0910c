"""The packet header in front of every message.

Twelve big-endian bytes: payload length (low 16 bits), component, command or notification id,
error, message type and local user, header flags and message id bits 16-19, message id bits 0-15.
Flag 0x1 adds two bytes with the length's high 16 bits, flag 0x2 a 32-bit extra value after them.
"""

import struct

REQUEST, REPLY, NOTIFICATION, ERROR_REPLY = 0, 1, 2, 3
FIXED_SIZE = 12
FLAG_LONG_LENGTH = 0x1
FLAG_EXTRA_VALUE = 0x2
MESSAGE_ID_MASK = 0xFFFFF


class Header:
    __slots__ = ('length', 'component', 'command', 'error', 'msg_type', 'user', 'flags', 'msg_id',
                 'extra')

    def __init__(self, component, command, msg_type, msg_id, length=0, error=0, user=0, flags=0,
                 extra=0):
        self.component, self.command, self.msg_type, self.msg_id = component, command, msg_type, msg_id
        self.length, self.error, self.user, self.flags, self.extra = length, error, user, flags, extra

    @classmethod
    def parse_fixed(cls, fixed):
        """The header from its first 12 bytes; the length's high bits and the extra value, if
        the flags announce them, come from parse_extra."""
        length, component, command, error, type_user, flags_id, id_low = struct.unpack('>HHHHBBH', fixed)
        return cls(component, command, type_user >> 4, ((flags_id & 0xF) << 16) | id_low,
                   length=length, error=error, user=type_user & 0xF, flags=flags_id >> 4)

    def extra_size(self):
        return (2 if self.flags & FLAG_LONG_LENGTH else 0) + (4 if self.flags & FLAG_EXTRA_VALUE else 0)

    def parse_extra(self, extra):
        at = 0
        if self.flags & FLAG_LONG_LENGTH:
            self.length |= struct.unpack_from('>H', extra, 0)[0] << 16
            at = 2
        if self.flags & FLAG_EXTRA_VALUE:
            self.extra = struct.unpack_from('>I', extra, at)[0]

    def pack(self):
        length = self.length & 0xFFFFFFFF
        flags = self.flags & 0xF
        if length > 0xFFFF:
            flags |= FLAG_LONG_LENGTH
        if self.extra:
            flags |= FLAG_EXTRA_VALUE
        out = struct.pack('>HHHHBBH', length & 0xFFFF, self.component & 0xFFFF, self.command & 0xFFFF,
                          self.error & 0xFFFF, ((self.msg_type & 0xF) << 4) | (self.user & 0xF),
                          (flags << 4) | ((self.msg_id >> 16) & 0xF), self.msg_id & 0xFFFF)
        if flags & FLAG_LONG_LENGTH:
            out += struct.pack('>H', length >> 16)
        if flags & FLAG_EXTRA_VALUE:
            out += struct.pack('>I', self.extra & 0xFFFFFFFF)
        return out


def packet(component, command, msg_type, msg_id, payload=b'', error=0, user=0):
    header = Header(component, command, msg_type, msg_id & MESSAGE_ID_MASK, length=len(payload),
                    error=error, user=user)
    return header.pack() + payload


def error_code(header):
    """The 32-bit code of a header's 16-bit error field."""
    if header.error == 0:
        return 0
    if header.error & 0x4000:
        return header.error << 16
    return (header.error << 16) | header.component


async def read_packet(reader, max_payload, idle_timeout=None, packet_timeout=None):
    """(header, payload) of the next packet; None at a clean end between packets. Raises
    asyncio.IncompleteReadError when the stream ends inside a packet and PacketTooLarge when the
    header announces more than max_payload bytes. With timeouts, TimeoutError when no packet
    starts within idle_timeout seconds, or when a started one is not whole within packet_timeout
    seconds of its first bytes."""
    import asyncio
    try:
        async with asyncio.timeout(idle_timeout):
            first = await reader.readexactly(1)
    except asyncio.IncompleteReadError as cut:
        if not cut.partial:
            return None
        raise
    async with asyncio.timeout(packet_timeout):
        fixed = first + await reader.readexactly(FIXED_SIZE - 1)
        header = Header.parse_fixed(fixed)
        if header.extra_size():
            header.parse_extra(await reader.readexactly(header.extra_size()))
        if header.length > max_payload:
            raise PacketTooLarge(header.length)
        payload = await reader.readexactly(header.length) if header.length else b''
    return header, payload


class PacketTooLarge(Exception):
    pass
