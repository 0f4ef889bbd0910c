"""The tagged binary message format of the online services, both ways.

A message class is a table of members (tag, name, kind, default) in ascending tag order. The
encoder writes every member with a 4-byte header (three tag bytes and the wire type); list
elements and map entries go without headers, but the members of a struct always carry theirs.
The decoder walks the class's members in order and looks for each one's header, skipping
members it does not know, so either side may add members.

Outside input is checked before it is trusted: every count and length against the bytes left,
nesting against MAX_DEPTH, so a hostile payload costs no more than its own size.
"""

import struct

# Wire types.
INTEGER, STRING, BLOB, STRUCT, LIST, MAP, UNION, VARIABLE, OBJECT_TYPE, OBJECT_ID, FLOAT = range(11)
WIRE_TYPE_LIMIT = 12  # a header type of 12 or more is an error; 11 is accepted but cannot be skipped

UNION_UNSET = 0x7F
MAX_DEPTH = 64
MAX_ELEMENTS = 1 << 20
INT64_MIN = -(1 << 63)
MASK64 = (1 << 64) - 1


class DecodeError(Exception):
    pass


class EncodeError(Exception):
    pass


def make_tag(name):
    """Tag of a name of one to four characters: 6 bits a character from bit 26 down; 0 if invalid."""
    if not name or len(name) > 4:
        return 0
    tag = 0
    for i, ch in enumerate(name.upper()):
        code = ord(ch)
        if code < 32 or code > 95 or (i == 0 and not 'A' <= ch <= 'Z'):
            return 0
        tag |= ((code - 32) & 0x3F) << (26 - 6 * i)
    return tag


def tag_text(tag):
    """The name a tag was made from (the inverse of make_tag)."""
    out = []
    for shift in (26, 20, 14, 8):
        field = (tag >> shift) & 0x3F
        if field == 0:
            break
        out.append(chr(field + 32))
    return ''.join(out)


def to_int64(value):
    value &= MASK64
    return value - (1 << 64) if value >> 63 else value


def write_varint(out, value):
    value = to_int64(value)
    if value == 0:
        out.append(0)
        return
    if value == INT64_MIN:
        out.append(0x40)  # sign set, magnitude 0
        return
    magnitude = -value if value < 0 else value
    first = (0x40 if value < 0 else 0) | (magnitude & 0x3F)
    magnitude >>= 6
    if magnitude:
        first |= 0x80
    out.append(first)
    while magnitude:
        byte = magnitude & 0x7F
        magnitude >>= 7
        out.append(byte | 0x80 if magnitude else byte)


def read_varint(data, pos, end):
    """(value, new position); the value as a signed 64-bit number."""
    if pos >= end:
        raise DecodeError('integer cut off')
    byte = data[pos]
    pos += 1
    negative = byte & 0x40
    magnitude = byte & 0x3F
    shift = 6
    while byte & 0x80:
        if pos >= end:
            raise DecodeError('integer cut off')
        byte = data[pos]
        pos += 1
        if shift < 64:
            magnitude = (magnitude | ((byte & 0x7F) << shift)) & MASK64
        shift += 7
    if negative:
        return (INT64_MIN if magnitude == 0 else to_int64(-magnitude)), pos
    return to_int64(magnitude), pos


# ---------------------------------------------------------------------------------------------
# Member kinds. Each knows its wire type, its fresh value and how to write and read a value.

class Kind:
    wire = None

    def fresh(self, default):
        return default

    def missing(self, default):
        """Value of a member the payload does not hold, on a freshly made object."""
        return self.fresh(default)


class IntKind(Kind):
    wire = INTEGER

    def __init__(self, name, bits, signed):
        self.name, self.bits, self.signed = name, bits, signed

    def fresh(self, default):
        return 0 if default is None else default

    def widen(self, value):
        value = int(value) & ((1 << self.bits) - 1)
        if self.signed and value >> (self.bits - 1):
            value -= 1 << self.bits
        return to_int64(value)

    def narrow(self, value):
        value &= (1 << self.bits) - 1
        if self.signed and value >> (self.bits - 1):
            value -= 1 << self.bits
        return value

    def encode(self, enc, out, value):
        write_varint(out, self.widen(value))

    def decode(self, dec, old):
        value = dec.varint()
        return self.narrow(value)


class BoolKind(IntKind):
    def __init__(self):
        super().__init__('bool', 1, False)

    def fresh(self, default):
        return bool(default)

    def encode(self, enc, out, value):
        write_varint(out, 1 if value else 0)

    def decode(self, dec, old):
        return dec.varint() != 0


class EnumKind(IntKind):
    """An int32 with a name table; values outside the table travel like any other."""

    def __init__(self, name, entries):
        super().__init__('enum', 32, True)
        self.enum_name = name
        self.entries = tuple(entries)

    def name_of(self, value):
        for name, v in self.entries:
            if v == value:
                return name
        return 'UNKNOWN'

    def value_of(self, name):
        for n, v in self.entries:
            if n.lower() == name.lower():
                return v
        return None


BOOL = BoolKind()
INT8 = IntKind('int8', 8, True)
UINT8 = IntKind('uint8', 8, False)
INT16 = IntKind('int16', 16, True)
UINT16 = IntKind('uint16', 16, False)
INT32 = IntKind('int32', 32, True)
UINT32 = IntKind('uint32', 32, False)
INT64 = IntKind('int64', 64, True)
UINT64 = IntKind('uint64', 64, False)
BITFIELD = IntKind('bitfield', 32, False)
TIME = IntKind('time', 64, True)  # microseconds


class TextTooLong(DecodeError):
    """A text longer than its member declares."""


class BadText(DecodeError):
    """A text that is not UTF-8, or that holds a 0 before its end."""


class StringKind(Kind):
    """Text travels as its bytes and a terminating 0. A declared length counts the terminator: a
    longer text is refused as it is read, and so is one that is not UTF-8 or holds a 0 of its own
    (two names that differ after it would read as one)."""
    wire = STRING

    def __init__(self, max_length=0):
        self.max_length = max_length

    def fresh(self, default):
        # A new object's texts are empty; the declared default only travels with the visit.
        return ''

    def encode(self, enc, out, value):
        raw = value.encode('utf-8', 'surrogateescape') if isinstance(value, str) else bytes(value)
        write_varint(out, len(raw) + 1)
        out += raw
        out.append(0)

    def decode(self, dec, old):
        raw = dec.counted_bytes()
        if not raw or raw[-1] != 0:
            raise DecodeError('text without its terminator')
        if self.max_length and len(raw) > self.max_length:
            raise TextTooLong('a text of %d bytes where %d are declared' % (len(raw), self.max_length))
        if 0 in raw[:-1]:
            raise BadText('a 0 inside a text')
        try:
            return raw[:-1].decode('utf-8')
        except UnicodeDecodeError:
            raise BadText('a text that is not UTF-8') from None


class BlobKind(Kind):
    wire = BLOB

    def fresh(self, default):
        return b'' if default is None else bytes(default)

    def encode(self, enc, out, value):
        write_varint(out, len(value))
        out += value

    def decode(self, dec, old):
        return dec.counted_bytes()


class FloatKind(Kind):
    wire = FLOAT

    def fresh(self, default):
        return 0.0 if default is None else float(default)

    def encode(self, enc, out, value):
        out += struct.pack('>f', value)

    def decode(self, dec, old):
        return struct.unpack('>f', dec.take(4))[0]


class ObjectTypeKind(Kind):
    """(component id, type id)."""
    wire = OBJECT_TYPE

    def fresh(self, default):
        return (0, 0) if default is None else tuple(default)

    def encode(self, enc, out, value):
        write_varint(out, value[0] & 0xFFFF)
        write_varint(out, value[1] & 0xFFFF)

    def decode(self, dec, old):
        return (dec.varint() & 0xFFFF, dec.varint() & 0xFFFF)


class ObjectIdKind(Kind):
    """(component id, type id, entity id)."""
    wire = OBJECT_ID

    def fresh(self, default):
        return (0, 0, 0) if default is None else tuple(default)

    def encode(self, enc, out, value):
        write_varint(out, value[0] & 0xFFFF)
        write_varint(out, value[1] & 0xFFFF)
        write_varint(out, value[2])

    def decode(self, dec, old):
        return (dec.varint() & 0xFFFF, dec.varint() & 0xFFFF, dec.varint())


STRING_KIND = StringKind()
BLOB_KIND = BlobKind()
FLOAT_KIND = FloatKind()
OBJECT_TYPE_KIND = ObjectTypeKind()
OBJECT_ID_KIND = ObjectIdKind()


def string(max_length=0):
    return StringKind(max_length)


class StructKind(Kind):
    wire = STRUCT

    def __init__(self, cls):
        self.cls = cls

    def fresh(self, default):
        return self.cls() if default is None else default

    def encode(self, enc, out, value):
        enc.members(out, value)
        out.append(0)

    def decode(self, dec, old):
        value = self.cls()
        with dec.nested():
            dec.members(value)
            dec.skip_struct_rest()
        return value


class ListKind(Kind):
    wire = LIST

    def __init__(self, element):
        self.element = element

    def fresh(self, default):
        return [] if default is None else list(default)

    def missing(self, default):
        return []

    def empty(self, value):
        return not value

    def encode(self, enc, out, value):
        out.append(self.element.wire)
        write_varint(out, len(value))
        for item in value:
            enc.value(out, self.element, item)

    def decode(self, dec, old):
        wire = dec.byte()
        count = dec.count()
        if wire != self.element.wire:
            for _ in range(count):
                dec.skip(wire)
            return []
        return [dec.value(self.element) for _ in range(count)]


class MapKind(Kind):
    wire = MAP

    def __init__(self, key, value):
        self.key, self.value = key, value

    def fresh(self, default):
        return {} if default is None else dict(default)

    def missing(self, default):
        return {}

    def empty(self, value):
        return not value

    def encode(self, enc, out, value):
        out.append(self.key.wire)
        out.append(self.value.wire)
        write_varint(out, len(value))
        for k, v in value.items():
            enc.value(out, self.key, k)
            enc.value(out, self.value, v)

    def decode(self, dec, old):
        key_wire, value_wire = dec.byte(), dec.byte()
        count = dec.count()
        if key_wire != self.key.wire or value_wire != self.value.wire:
            for _ in range(count):
                dec.skip(key_wire)
                dec.skip(value_wire)
            return {}
        result = {}
        for _ in range(count):
            k = dec.value(self.key)
            result[k] = dec.value(self.value)
        return result


class UnionKind(Kind):
    wire = UNION

    def __init__(self, cls):
        self.cls = cls

    def fresh(self, default):
        return self.cls() if default is None else default

    def encode(self, enc, out, value):
        member = value.active_member()
        if member is None:
            out.append(UNION_UNSET)
            return
        out.append(member.index)
        enc.member(out, member.tag, member.kind, value.value)

    def decode(self, dec, old):
        index = dec.byte()
        value = self.cls()
        if index == UNION_UNSET:
            return value
        member = self.cls.member_at(index)
        if member is None:
            # An index that names no member: the value behind it is skipped by its header.
            dec.skip_header_and_value()
            return value
        value.index = index
        value.value = member.kind.fresh(member.default)
        found = dec.member(member.tag, member.kind, value.value)
        if found is not None:
            value.value = found
        return value


class VariableKind(Kind):
    """A variable holds None or an object of a registered class."""
    wire = VARIABLE

    def fresh(self, default):
        return default

    def encode(self, enc, out, value):
        if value is None:
            out.append(0)
            return
        cls = type(value)
        if not cls.TDF_ID or REGISTRY.get(cls.TDF_ID) is not cls:
            raise EncodeError('%s is not a registered class' % cls.NAME)
        out.append(1)
        write_varint(out, cls.TDF_ID)
        enc.member(out, enc.current_tag, StructKind(cls), value)
        out.append(0)

    def decode(self, dec, old):
        if dec.byte() == 0:
            return old
        tdf_id = to_int64(dec.varint()) & 0xFFFFFFFF
        cls = REGISTRY.get(tdf_id) if tdf_id else None
        held = cls() if cls is not None else old
        if held is None:
            raise DecodeError('variable of unknown class 0x%X' % tdf_id)
        found = dec.member(dec.current_tag, StructKind(type(held)), held)
        if found is not None:
            held = found
        dec.skip_struct_rest()
        return held


VARIABLE_KIND = VariableKind()


def list_of(kind):
    return ListKind(kind)


def map_of(key, value):
    return MapKind(key, value)


def struct_of(cls):
    return StructKind(cls)


def union_of(cls):
    return UnionKind(cls)


# ---------------------------------------------------------------------------------------------
# Message classes.

class Member:
    __slots__ = ('tag', 'name', 'kind', 'default', 'index')

    def __init__(self, tag, name, kind, default=None, index=None):
        self.tag, self.name, self.kind, self.default, self.index = tag, name, kind, default, index

    def fresh(self):
        return self.kind.fresh(self.default)


REGISTRY = {}


class Tdf:
    NAME = 'Tdf'
    TDF_ID = 0
    MEMBERS = ()

    def __init__(self, **values):
        for m in self.MEMBERS:
            setattr(self, m.name, m.fresh())
        for name, value in values.items():
            if name not in self._NAMES:
                raise AttributeError('%s has no member %s' % (self.NAME, name))
            setattr(self, name, value)

    def __eq__(self, other):
        return type(self) is type(other) and all(
            getattr(self, m.name) == getattr(other, m.name) for m in self.MEMBERS)

    def __repr__(self):
        return '%s(%s)' % (self.NAME, ', '.join(
            '%s=%r' % (m.name, getattr(self, m.name)) for m in self.MEMBERS))


def tdf_class(name, members, tdf_id=0):
    """A message class from its table of (tag, name, kind[, default]) rows."""
    table = tuple(Member(*row) for row in members)
    tags = [m.tag for m in table]
    if tags != sorted(tags) or len(set(tags)) != len(tags):
        raise ValueError('%s: members must come in ascending tag order' % name)
    cls = type(name.rsplit('::', 1)[-1], (Tdf,), {
        'NAME': name, 'TDF_ID': tdf_id, 'MEMBERS': table,
        '_NAMES': frozenset(m.name for m in table)})
    if tdf_id:
        if tdf_id in REGISTRY:
            raise ValueError('TDF id 0x%X is taken' % tdf_id)
        REGISTRY[tdf_id] = cls
    return cls


class TdfUnion:
    NAME = ''
    MEMBERS = ()

    def __init__(self, index=UNION_UNSET, value=None):
        self.index = index
        self.value = value
        member = self.member_at(index)
        if member is None:
            self.index = UNION_UNSET
            self.value = None
        elif value is None:
            self.value = member.fresh()

    @classmethod
    def member_at(cls, index):
        for m in cls.MEMBERS:
            if m.index == index:
                return m
        return None

    def active_member(self):
        return self.member_at(self.index)

    def __eq__(self, other):
        return type(self) is type(other) and self.index == other.index and self.value == other.value

    def __repr__(self):
        return '%s(%d, %r)' % (self.NAME or 'union', self.index, self.value)


def tdf_union(name, members):
    """A union from its rows of (index, tag, name, kind[, default])."""
    table = tuple(Member(tag, mname, kind, default[0] if default else None, index)
                  for index, tag, mname, kind, *default in members)
    return type(name.rsplit('::', 1)[-1] or 'Union', (TdfUnion,), {'NAME': name, 'MEMBERS': table})


# ---------------------------------------------------------------------------------------------
# Encoder.

class _Encoder:
    def __init__(self):
        self.headers = True
        self.current_tag = 0

    def members(self, out, obj):
        saved = self.headers
        self.headers = True
        for m in obj.MEMBERS:
            self.member(out, m.tag, m.kind, getattr(obj, m.name))
        self.headers = saved

    def member(self, out, tag, kind, value):
        # An empty list or map is not written at all.
        if self.headers and isinstance(kind, (ListKind, MapKind)) and kind.empty(value):
            return
        if self.headers:
            out += bytes(((tag >> 24) & 0xFF, (tag >> 16) & 0xFF, (tag >> 8) & 0xFF, kind.wire & 0x1F))
        saved_tag = self.current_tag
        self.current_tag = tag
        kind.encode(self, out, value)
        self.current_tag = saved_tag

    def value(self, out, kind, value):
        """One list element or map entry: no header."""
        saved = self.headers
        self.headers = False
        kind.encode(self, out, value)
        self.headers = saved


def encode(obj):
    """The payload of one message: its members with headers, no terminator."""
    out = bytearray()
    if obj is not None:
        _Encoder().members(out, obj)
    return bytes(out)


# ---------------------------------------------------------------------------------------------
# Decoder.

class _Nesting:
    def __init__(self, dec):
        self.dec = dec

    def __enter__(self):
        if self.dec.depth >= MAX_DEPTH:
            raise DecodeError('nested too deep')
        self.dec.depth += 1

    def __exit__(self, *exc):
        self.dec.depth -= 1
        return False


class _Decoder:
    def __init__(self, data):
        self.data = memoryview(bytes(data))
        self.pos = 0
        self.end = len(self.data)
        self.headers = True
        self.depth = 0
        self.current_tag = 0

    def remaining(self):
        return self.end - self.pos

    def nested(self):
        return _Nesting(self)

    def byte(self):
        if self.pos >= self.end:
            raise DecodeError('cut off')
        b = self.data[self.pos]
        self.pos += 1
        return b

    def take(self, n):
        if n > self.remaining():
            raise DecodeError('cut off')
        raw = bytes(self.data[self.pos:self.pos + n])
        self.pos += n
        return raw

    def varint(self):
        value, self.pos = read_varint(self.data, self.pos, self.end)
        return value

    def counted_bytes(self):
        n = self.varint()
        if n < 0 or n > self.remaining():
            raise DecodeError('length past the payload')
        return self.take(n)

    def count(self):
        n = self.varint()
        # Every element takes at least one byte, so a count beyond the bytes left is a lie.
        if n < 0 or n > MAX_ELEMENTS or n > self.remaining():
            raise DecodeError('count past the payload')
        return n

    def seek(self, tag, wire):
        while True:
            if self.remaining() < 4 or self.data[self.pos] == 0:
                return False
            d = self.data
            found_tag = (d[self.pos] << 24) | (d[self.pos + 1] << 16) | (d[self.pos + 2] << 8)
            found_type = d[self.pos + 3]
            self.pos += 4
            if found_type >= WIRE_TYPE_LIMIT:
                raise DecodeError('unknown wire type %d' % found_type)
            if found_tag == tag:
                if found_type != wire:
                    raise DecodeError('member %s has wire type %d, not %d'
                                      % (tag_text(tag), found_type, wire))
                return True
            if found_tag > tag:
                self.pos -= 4
                return False
            self.skip(found_type)

    def skip(self, wire):
        if wire == INTEGER:
            self.varint()
        elif wire in (STRING, BLOB):
            self.counted_bytes()
        elif wire == STRUCT:
            with self.nested():
                self.skip_struct_body()
        elif wire == LIST:
            with self.nested():
                element = self.byte()
                for _ in range(self.count()):
                    self.skip(element)
        elif wire == MAP:
            with self.nested():
                key, value = self.byte(), self.byte()
                for _ in range(self.count()):
                    self.skip(key)
                    self.skip(value)
        elif wire == UNION:
            with self.nested():
                if self.byte() != UNION_UNSET:
                    self.skip_header_and_value()
        elif wire == VARIABLE:
            with self.nested():
                if self.byte() != 0:
                    self.varint()
                    self.skip_struct_body()
        else:
            raise DecodeError('wire type %d cannot be skipped' % wire)

    def skip_header_and_value(self):
        if self.remaining() < 4:
            raise DecodeError('cut off')
        wire = self.data[self.pos + 3]
        self.pos += 4
        if wire >= WIRE_TYPE_LIMIT:
            raise DecodeError('unknown wire type %d' % wire)
        self.skip(wire)

    def skip_struct_body(self):
        """Members up to and including the 0 that ends a structure; running out is an error."""
        while self.remaining() >= 1:
            if self.data[self.pos] == 0:
                self.pos += 1
                return
            self.skip_header_and_value()
        raise DecodeError('structure without its end')

    def skip_struct_rest(self):
        """After a struct's known members: later ones and the end; a missing end is forgiven."""
        while self.remaining() >= 1:
            if self.data[self.pos] == 0:
                self.pos += 1
                return
            self.skip_header_and_value()

    def members(self, obj):
        saved = self.headers
        self.headers = True
        for m in obj.MEMBERS:
            found = self.member(m.tag, m.kind, getattr(obj, m.name))
            setattr(obj, m.name, m.kind.missing(m.default) if found is None else found)
        self.headers = saved

    def member(self, tag, kind, old):
        """The decoded value, or None when the member is missing."""
        if self.headers and not self.seek(tag, kind.wire):
            return None
        saved_tag = self.current_tag
        self.current_tag = tag
        value = kind.decode(self, old)
        self.current_tag = saved_tag
        return value

    def value(self, kind):
        saved = self.headers
        self.headers = False
        value = kind.decode(self, kind.fresh(None) if not isinstance(kind, VariableKind) else None)
        self.headers = saved
        return value


def decode(cls, payload):
    """A new object of cls from a payload; DecodeError when the payload is malformed."""
    obj = cls()
    dec = _Decoder(payload)
    try:
        dec.members(obj)
    except RecursionError:
        raise DecodeError('nested too deep') from None
    return obj
