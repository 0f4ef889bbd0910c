#!/usr/bin/env python3
"""The server's side of the codec cross-check with the game.

    python3 codec_peer.py CASES_FILE

Each line of the file is "<case> <hex>": a message of the game's test class Wide, encoded by the
game. For each line this prints "<case> ok <hex>" when the bytes decode to this file's own value
of the case, or "<case> mismatch <what>", where <hex> is this codec's encoding of that value. Both
sides hold the table of values, written out each on its own.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

from heat2 import (BITFIELD, BLOB_KIND, BOOL, FLOAT_KIND, INT8, INT16, INT32, INT64,  # noqa: E402
                   OBJECT_ID_KIND, OBJECT_TYPE_KIND, STRING_KIND, TIME, UINT8, UINT16, UINT32,
                   UINT64, VARIABLE_KIND, EnumKind, decode, encode, list_of, map_of, struct_of,
                   tdf_class, tdf_union, union_of, DecodeError)

Mood = EnumKind('Mood', [('CALM', 1), ('ANGRY', 5)])
Inner = tdf_class('Fenra::Testing::Inner', [
    (0xD38D0000, 'Text', STRING_KIND, ''),
    (0xDA1B0000, 'Value', UINT32, 7),
], tdf_id=0x51)
Pick = tdf_union('Fenra::Testing::Pick', [
    (0, 0xBB5B4000, 'Number', UINT32, 0),
    (1, 0xCF4C8000, 'Word', STRING_KIND, ''),
    (2, 0xA6EC8000, 'Nested', struct_of(Inner)),
])
Wide = tdf_class('Fenra::Testing::Wide', [
    (0x8AFBEC00, 'Flag', BOOL, True),
    (0x8B9D2500, 'Byte', UINT8, 3),
    (0x921D2100, 'Data', BLOB_KIND),
    (0x96ED6D00, 'Mood', Mood, 5),
    (0x9AC86700, 'Bits', BITFIELD, 0),
    (0x9ACD0000, 'Ratio', FLOAT_KIND, 1.5),
    (0xA5158000, 'Short', INT16, -2),
    (0xA5348000, 'Int', INT32, -3),
    (0xA5650000, 'Long', INT64, -4),
    (0xA5800000, 'Tiny', INT8, -5),
    (0xA6EBB200, 'Inner', struct_of(Inner)),
    (0xB29CF400, 'Numbers', list_of(INT32)),
    (0xB61C0000, 'Names', map_of(UINT32, STRING_KIND)),
    (0xBA1B6500, 'Name', STRING_KIND, 'dflt'),
    (0xBA5CF400, 'Nest', list_of(struct_of(Inner))),
    (0xBE990000, 'Owner', OBJECT_ID_KIND),
    (0xBF4E7000, 'Kind', OBJECT_TYPE_KIND),
    (0xC298EB00, 'Pick', union_of(Pick)),
    (0xCF4CB300, 'Words', list_of(STRING_KIND)),
    (0xD29B6500, 'When', TIME, 11),
    (0xD5158000, 'UShort', UINT16, 6),
    (0xD5348000, 'UInt', UINT32, 7),
    (0xD5650000, 'ULong', UINT64, 8),
    (0xDA1C8000, 'Extra', VARIABLE_KIND),
])

FLT_MAX = 3.4028234663852886e+38
FLT_MIN = 2.0 ** -126

CASES = {
    'defaults': Wide(),
    'largest': Wide(
        Flag=False, Byte=255, Data=bytes(range(256)) * 4, Mood=0x7FFFFFFF, Bits=0xFFFFFFFF,
        Ratio=FLT_MAX, Short=32767, Int=2147483647, Long=(1 << 63) - 1, Tiny=127,
        Inner=Inner(Text='x' * 300, Value=0xFFFFFFFF), Name='n' * 70000,
        Owner=(65535, 65535, (1 << 63) - 1), Kind=(65535, 65535), When=(1 << 63) - 1,
        UShort=65535, UInt=0xFFFFFFFF, ULong=(1 << 64) - 1),
    'smallest': Wide(
        Flag=True, Byte=0, Data=b'\x00', Mood=-2147483648, Bits=0, Ratio=-FLT_MIN,
        Short=-32768, Int=-2147483648, Long=-(1 << 63), Tiny=-128,
        Inner=Inner(Text='', Value=0), Name='', Owner=(0, 0, -(1 << 63)), Kind=(0, 0),
        When=-(1 << 63), UShort=0, UInt=0, ULong=0),
    'collections': Wide(
        Numbers=[0, -1, 2147483647, -2147483648, 64, -64],
        Names={0: '', 7: 'seven', 0xFFFFFFFF: 'max'},
        Nest=[Inner(Text='a', Value=1), Inner(), Inner(Text='', Value=0)],
        Words=['', 'word', '\u00fcn\u00efcode', 'w' * 200]),
    'union_number': Wide(Pick=Pick(0, 0xFFFFFFFF), Extra=Inner(Text='held', Value=5)),
    'union_word': Wide(Pick=Pick(1, '')),
    'union_nested': Wide(Pick=Pick(2, Inner(Text='deep', Value=300)), Extra=Inner()),
}


def difference(got, want):
    for member in Wide.MEMBERS:
        a, b = getattr(got, member.name), getattr(want, member.name)
        if a != b:
            return '%s: %.60r against %.60r' % (member.name, a, b)
    return 'none'


def main(path):
    with open(path) as cases:
        for line in cases:
            name, _, text = line.strip().partition(' ')
            want = CASES.get(name)
            if want is None:
                print(name, 'unknown')
                continue
            try:
                got = decode(Wide, bytes.fromhex(text))
                verdict = 'ok' if got == want else 'mismatch ' + difference(got, want)
            except DecodeError as error:
                verdict = 'undecodable %s' % error
            if verdict == 'ok':
                print(name, 'ok', encode(want).hex())
            else:
                print(name, verdict.replace(' ', '_'))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1]))
