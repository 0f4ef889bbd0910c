"""The server's message codec against bytes written by hand from the format's tables."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

import heat2  # noqa: E402
from heat2 import (BLOB_KIND, BOOL, FLOAT_KIND, INT32, OBJECT_ID_KIND, STRING_KIND, UINT32,  # noqa: E402
                   VARIABLE_KIND, DecodeError, list_of, map_of, struct_of, tdf_class, tdf_union,
                   union_of)

Inner = tdf_class('Testing::Inner', [
    (0xD38D0000, 'mText', STRING_KIND, ''),
    (0xDA1B0000, 'mValue', UINT32, 7),
], tdf_id=0x7151)
Pick = tdf_union('Testing::Pick', [
    (0, 0xBB5B4000, 'mNumber', UINT32, 0),
    (1, 0xCF4C8000, 'mWord', STRING_KIND, ''),
    (2, 0xA6EC8000, 'mNested', struct_of(Inner)),
])
Small = tdf_class('Testing::Small', [
    (0x9ACD0000, 'mRatio', FLOAT_KIND, 0.5),
    (0xA6EBB200, 'mInner', struct_of(Inner)),
    (0xBA1B6500, 'mName', STRING_KIND, ''),
    (0xC298EB00, 'mPick', union_of(Pick)),
    (0xD5348000, 'mCount', UINT32, 9),
    (0xDA1C8000, 'mExtra', VARIABLE_KIND),
])
Lists = tdf_class('Testing::Lists', [
    (0xB29CF400, 'mNumbers', list_of(INT32)),
    (0xB61C0000, 'mNames', map_of(UINT32, STRING_KIND)),
    (0xBA5CF400, 'mNest', list_of(struct_of(Inner))),
])
Flags = tdf_class('Testing::Flags', [
    (0x8AFBEC00, 'mFlag', BOOL, True),
    (0xA5348000, 'mInt', INT32, -3),
    (0xBA1B6500, 'mName', STRING_KIND, 'keep'),
    (0xD5348000, 'mCount', UINT32, 9),
])

# Small with a float, a nested struct, a string, a union on its number, a count and a variable
# holding an Inner: header bytes are the tag's top three bytes and the wire type.
SMALL_WIRE = bytes([
    0x9A, 0xCD, 0x00, 0x0A, 0xC0, 0x00, 0x00, 0x00,              # FLT float -2.0
    0xA6, 0xEB, 0xB2, 0x03,                                      # INNR struct
    0xD3, 0x8D, 0x00, 0x01, 0x01, 0x00,                          #   TXT ""
    0xDA, 0x1B, 0x00, 0x00, 0xAC, 0x04,                          #   VAL 300
    0x00,                                                        # end of INNR
    0xBA, 0x1B, 0x65, 0x01, 0x03, ord('h'), ord('i'), 0x00,      # NAME "hi"
    0xC2, 0x98, 0xEB, 0x06, 0x00, 0xBB, 0x5B, 0x40, 0x00, 0x05,  # PICK index 0, NUM 5
    0xD5, 0x34, 0x80, 0x00, 0x80, 0x01,                          # U32 64
    0xDA, 0x1C, 0x80, 0x07, 0x01, 0x91, 0xC5, 0x03,              # VAR present, id 0x7151
    0xDA, 0x1C, 0x80, 0x03,                                      #   the object as VAR struct
    0xD3, 0x8D, 0x00, 0x01, 0x02, ord('a'), 0x00,                #     TXT "a"
    0xDA, 0x1B, 0x00, 0x00, 0x01,                                #     VAL 1
    0x00, 0x00,                                                  #   end of struct, of variable
])


def small_value():
    return Small(mRatio=-2.0, mInner=Inner(mValue=300), mName='hi', mPick=Pick(0, 5), mCount=64,
                 mExtra=Inner(mText='a', mValue=1))


class VarInts(unittest.TestCase):
    def test_values_encode_as_the_table_gives_and_read_back(self):
        cases = [
            (0, [0x00]), (1, [0x01]), (-1, [0x41]), (63, [0x3F]), (64, [0x80, 0x01]),
            (-64, [0xC0, 0x01]), (8191, [0xBF, 0x7F]), (8192, [0x80, 0x80, 0x01]),
            (0xFFFFFFFFFFFFFFFF, [0x41]), (-(1 << 63), [0x40]),
            ((1 << 63) - 1, [0xBF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01]),
        ]
        for value, wire in cases:
            out = bytearray()
            heat2.write_varint(out, value)
            self.assertEqual(list(out), wire, value)
            back, end = heat2.read_varint(bytes(wire), 0, len(wire))
            self.assertEqual(back, heat2.to_int64(value), value)
            self.assertEqual(end, len(wire))

    def test_long_forms_lost_high_bits_and_cut_forms(self):
        self.assertEqual(heat2.read_varint(bytes([0xC0, 0x00]), 0, 2), (-(1 << 63), 2))
        self.assertEqual(heat2.read_varint(bytes([0x81, 0x80, 0x80, 0x00, 0x05]), 0, 5), (1, 4))
        twelve = bytes([0x80] * 10 + [0xFF, 0x01])
        self.assertEqual(heat2.read_varint(twelve, 0, 12), (0, 12))
        for cut in (b'', b'\x80', b'\xC5\x81'):
            with self.assertRaises(DecodeError):
                heat2.read_varint(cut, 0, len(cut))

    def test_tags_come_from_names_of_up_to_four_characters(self):
        self.assertEqual(heat2.make_tag('BOOL'), 0x8AFBEC00)
        self.assertEqual(heat2.make_tag('bool'), 0x8AFBEC00)
        self.assertEqual(heat2.make_tag('I8'), 0xA5800000)
        self.assertEqual(heat2.make_tag('Z_ 9'), 0xEBF01900)
        for bad in ('', '1AB', '_AB', 'A~', 'ABCDE'):
            self.assertEqual(heat2.make_tag(bad), 0, bad)
        self.assertEqual(heat2.tag_text(0xA5800000), 'I8')


class Encoding(unittest.TestCase):
    def test_a_small_message_is_the_golden_bytes_both_ways(self):
        self.assertEqual(heat2.encode(small_value()), SMALL_WIRE)
        self.assertEqual(heat2.decode(Small, SMALL_WIRE), small_value())

    def test_lists_maps_and_struct_elements_go_without_element_headers(self):
        value = Lists(mNumbers=[1, -1], mNames={2: 'x'}, mNest=[Inner()])
        self.assertEqual(heat2.encode(value), bytes([
            0xB2, 0x9C, 0xF4, 0x04, 0x00, 0x02, 0x01, 0x41,
            0xB6, 0x1C, 0x00, 0x05, 0x00, 0x01, 0x01, 0x02, 0x02, ord('x'), 0x00,
            0xBA, 0x5C, 0xF4, 0x04, 0x03, 0x01,
            0xD3, 0x8D, 0x00, 0x01, 0x01, 0x00, 0xDA, 0x1B, 0x00, 0x00, 0x07, 0x00]))
        self.assertEqual(heat2.encode(Lists()), b'')

    def test_struct_map_values_and_union_elements_drop_only_their_own_header(self):
        Holder = tdf_class('Testing::Holder', [
            (0x84000000, 'mSites', map_of(STRING_KIND, struct_of(Inner))),
            (0x88000000, 'mPicks', list_of(union_of(Pick))),
        ])
        value = Holder(mSites={'a': Inner(mValue=1)}, mPicks=[Pick(1, 'w'), Pick()])
        wire = bytes([
            0x84, 0x00, 0x00, 0x05, 0x01, 0x03, 0x01,             # A map string -> struct, 1
            0x02, ord('a'), 0x00,                                 #   key "a", no header
            0xD3, 0x8D, 0x00, 0x01, 0x01, 0x00,                   #   TXT "" with its header
            0xDA, 0x1B, 0x00, 0x00, 0x01, 0x00,                   #   VAL 1, end of struct
            0x88, 0x00, 0x00, 0x04, 0x06, 0x02,                   # B list of 2 unions
            0x01, 0x02, ord('w'), 0x00,                           #   index 1, "w" without header
            0x7F,                                                 #   unset
        ])
        self.assertEqual(heat2.encode(value), wire)
        self.assertEqual(heat2.decode(Holder, wire), value)

    def test_unset_unions_and_empty_variables(self):
        wire = heat2.encode(Small())
        self.assertIn(bytes([0xC2, 0x98, 0xEB, 0x06, 0x7F]), wire)
        self.assertTrue(wire.endswith(bytes([0xDA, 0x1C, 0x80, 0x07, 0x00])))
        self.assertEqual(heat2.decode(Small, wire), Small())

    def test_an_unregistered_class_in_a_variable_cannot_be_written(self):
        Loose = tdf_class('Testing::Loose', [(0xE0000000, 'mX', INT32, 0)])
        with self.assertRaises(heat2.EncodeError):
            heat2.encode(Small(mExtra=Loose()))

    def test_integers_are_cut_to_their_width_and_floats_keep_their_bits(self):
        wide = tdf_class('Testing::Widths', [
            (0x84000000, 'mI8', heat2.INT8, 0), (0x88000000, 'mU16', heat2.UINT16, 0),
            (0x8C000000, 'mU64', heat2.UINT64, 0), (0x90000000, 'mF', FLOAT_KIND, 0.0),
            (0x94000000, 'mId', OBJECT_ID_KIND), (0x98000000, 'mBlob', BLOB_KIND)])
        value = wide(mI8=-128, mU16=65535, mU64=(1 << 64) - 1, mF=-0.0, mId=(4, 1, 77),
                     mBlob=bytes(range(256)))
        wire = heat2.encode(value)
        self.assertIn(bytes([0x8C, 0x00, 0x00, 0x00, 0x41]), wire)
        self.assertIn(bytes([0x90, 0x00, 0x00, 0x0A, 0x80, 0x00, 0x00, 0x00]), wire)
        self.assertIn(bytes([0x94, 0x00, 0x00, 0x09, 0x04, 0x01, 0x80 | (77 & 0x3F), 77 >> 6]), wire)
        self.assertEqual(heat2.decode(wide, wire), value)
        # A 300 on the wire read into int8 and uint16 members keeps the low bits.
        cut = bytes([0x84, 0x00, 0x00, 0x00, 0xAC, 0x04, 0x88, 0x00, 0x00, 0x00, 0x41])
        back = heat2.decode(wide, cut)
        self.assertEqual((back.mI8, back.mU16), (44, 0xFFFF))


class Decoding(unittest.TestCase):
    def test_unknown_members_of_every_skippable_type_are_skipped(self):
        before = bytes([0x8A, 0xFB, 0xEC, 0x00, 0x00])  # BOOL false
        after = bytes([0xD5, 0x34, 0x80, 0x00, 0x05])   # U32 5
        unknown = {
            'integer': [0x94, 0, 0, 0x00, 0x81, 0x01],
            'string': [0x94, 0, 0, 0x01, 0x02, ord('z'), 0],
            'blob': [0x94, 0, 0, 0x02, 0x02, 1, 2],
            'struct': [0x94, 0, 0, 0x03, 0x94, 0, 0, 0x00, 0x05, 0x00],
            'list': [0x94, 0, 0, 0x04, 0x01, 0x02, 0x02, ord('a'), 0, 0x01, 0],
            'map': [0x94, 0, 0, 0x05, 0x00, 0x00, 0x01, 0x01, 0x02],
            'union': [0x94, 0, 0, 0x06, 0x00, 0x94, 0, 0, 0x00, 0x03],
            'variable': [0x94, 0, 0, 0x07, 0x01, 0x05, 0x94, 0, 0, 0x03, 0x94, 0, 0, 0x00, 0x01, 0x00,
                         0x00],
        }
        for name, member in unknown.items():
            value = heat2.decode(Flags, before + bytes(member) + after)
            self.assertEqual((value.mFlag, value.mCount), (False, 5), name)
        for wire in (0x08, 0x09, 0x0A, 0x0B):
            with self.assertRaises(DecodeError, msg=wire):
                heat2.decode(Flags, before + bytes([0x94, 0, 0, wire, 0, 0, 0, 0]) + after)

    def test_a_member_with_another_wire_type_or_an_unknown_type_fails(self):
        with self.assertRaises(DecodeError):
            heat2.decode(Flags, bytes([0xD5, 0x34, 0x80, 0x01, 0x01, 0x00]))
        with self.assertRaises(DecodeError):
            heat2.decode(Flags, bytes([0x94, 0x00, 0x00, 0x0C, 0x00]))

    def test_a_payload_cut_after_a_member_leaves_the_rest_at_their_defaults(self):
        value = heat2.decode(Flags, bytes([0x8A, 0xFB, 0xEC, 0x00, 0x00]))
        self.assertEqual((value.mFlag, value.mInt, value.mName, value.mCount), (False, -3, '', 9))
        lists = heat2.decode(Lists, b'')
        self.assertEqual((lists.mNumbers, lists.mNames, lists.mNest), ([], {}, []))

    def test_members_out_of_order_are_not_found(self):
        # U32 before INT: INT is sought after U32's header was put back, and U32 is found.
        value = heat2.decode(Flags, bytes([0xD5, 0x34, 0x80, 0x00, 0x05, 0xA5, 0x34, 0x80, 0x00, 0x01]))
        self.assertEqual((value.mInt, value.mCount), (-3, 5))

    def test_variables_unions_and_lists_with_odd_contents(self):
        # An unknown class id in an empty variable fails.
        with self.assertRaises(DecodeError):
            heat2.decode(Small, bytes([0xDA, 0x1C, 0x80, 0x07, 0x01, 0x05, 0xDA, 0x1C, 0x80, 0x03,
                                       0x00, 0x00]))
        # Presence 0 keeps the variable empty.
        self.assertIsNone(heat2.decode(Small, bytes([0xDA, 0x1C, 0x80, 0x07, 0x00])).mExtra)
        # A union index that names no member leaves it unset and skips the member behind it.
        value = heat2.decode(Small, bytes([0xC2, 0x98, 0xEB, 0x06, 0x09, 0x94, 0, 0, 0x00, 0x05,
                                           0xD5, 0x34, 0x80, 0x00, 0x03]))
        self.assertEqual((value.mPick.index, value.mCount), (0x7F, 3))
        # A peer may send an empty list or map with its count 0.
        value = heat2.decode(Lists, bytes([0xB2, 0x9C, 0xF4, 0x04, 0x00, 0x00,
                                           0xB6, 0x1C, 0x00, 0x05, 0x00, 0x01, 0x00]))
        self.assertEqual((value.mNumbers, value.mNames), ([], {}))
        # A list of strings where ints are declared is skipped and empty, without error.
        value = heat2.decode(Lists, bytes([0xB2, 0x9C, 0xF4, 0x04, 0x01, 0x01, 0x02, ord('a'), 0]))
        self.assertEqual(value.mNumbers, [])
        # A nested union holding a struct.
        nested = Small(mPick=Pick(2, Inner(mText='deep', mValue=0)))
        self.assertEqual(heat2.decode(Small, heat2.encode(nested)), nested)


class Hostile(unittest.TestCase):
    def test_lengths_and_counts_past_the_payload_fail_before_anything_is_made(self):
        cases = [
            ('string length', Small, [0xBA, 0x1B, 0x65, 0x01, 0x10, ord('a'), 0]),
            ('string without terminator', Small, [0xBA, 0x1B, 0x65, 0x01, 0x02, ord('a'), ord('b')]),
            ('string count 0', Small, [0xBA, 0x1B, 0x65, 0x01, 0x00]),
            ('list count', Lists, [0xB2, 0x9C, 0xF4, 0x04, 0x00, 0xBF, 0xFF, 0xFF, 0x0F, 0x01]),
            ('negative count', Lists, [0xB2, 0x9C, 0xF4, 0x04, 0x00, 0x41]),
            ('skipped list count', Flags, [0x94, 0, 0, 0x04, 0x00, 0xBF, 0xFF, 0xFF, 0xFF, 0x0F]),
            ('map count', Lists, [0xB6, 0x1C, 0x00, 0x05, 0x00, 0x01, 0xBF, 0xFF, 0x7F]),
            ('cut float', Small, [0x9A, 0xCD, 0x00, 0x0A, 0x00, 0x00]),
            ('cut integer', Small, [0xD5, 0x34, 0x80, 0x00, 0x80]),
            ('struct without end', Flags, [0x94, 0, 0, 0x03, 0x94, 0, 0, 0x00, 0x01]),
            ('blob length', Flags, [0x94, 0, 0, 0x02, 0x05, 1]),
        ]
        for name, cls, payload in cases:
            with self.assertRaises(DecodeError, msg=name):
                heat2.decode(cls, bytes(payload))

    def test_nesting_past_the_limit_fails_at_the_limit(self):
        def nested(depth):
            return bytes([0x94, 0, 0, 0x03]) * depth + bytes([0x00]) * depth
        heat2.decode(Flags, nested(heat2.MAX_DEPTH))
        with self.assertRaises(DecodeError):
            heat2.decode(Flags, nested(heat2.MAX_DEPTH + 1))
        with self.assertRaises(DecodeError):
            heat2.decode(Flags, nested(5000))
        # Leaving a level gives back exactly that level: siblings first change nothing.
        siblings = nested(3) * 100
        heat2.decode(Flags, siblings + nested(heat2.MAX_DEPTH))
        with self.assertRaises(DecodeError):
            heat2.decode(Flags, siblings + nested(heat2.MAX_DEPTH + 1))


if __name__ == '__main__':
    unittest.main()
