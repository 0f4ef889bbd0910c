"""The packet header against bytes laid out by hand from its table."""

import asyncio
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

import framing  # noqa: E402


class Headers(unittest.TestCase):
    def test_a_plain_header_is_twelve_bytes_with_every_field_in_place(self):
        wire = framing.Header(0x1234, 0x5678, framing.ERROR_REPLY, 0xABCDE, length=0x0102,
                              error=0x4005, user=9).pack()
        self.assertEqual(wire, bytes([0x01, 0x02, 0x12, 0x34, 0x56, 0x78, 0x40, 0x05, 0x39, 0x0A,
                                      0xBC, 0xDE]))
        header = framing.Header.parse_fixed(wire)
        self.assertEqual((header.length, header.component, header.command, header.error,
                          header.msg_type, header.user, header.flags, header.msg_id),
                         (0x0102, 0x1234, 0x5678, 0x4005, 3, 9, 0, 0xABCDE))
        self.assertEqual(header.extra_size(), 0)

    def test_long_lengths_and_the_extra_value_extend_the_header(self):
        cases = [
            # length, extra, header bytes after the fixed twelve, flag nibble
            (0x10000, 0, [0x00, 0x01], 0x1),
            (0x123456, 0xCAFEF00D, [0x00, 0x12, 0xCA, 0xFE, 0xF0, 0x0D], 0x3),
            (5, 0x01, [0x00, 0x00, 0x00, 0x01], 0x2),
        ]
        for length, extra, tail, flags in cases:
            wire = framing.Header(5, 1, framing.REPLY, 0x12345, length=length, extra=extra).pack()
            self.assertEqual(list(wire[12:]), tail)
            self.assertEqual(wire[9], (flags << 4) | 0x1)
            self.assertEqual(wire[0:2], bytes([(length >> 8) & 0xFF, length & 0xFF]))
            header = framing.Header.parse_fixed(wire[:12])
            self.assertEqual(header.extra_size(), len(tail))
            header.parse_extra(wire[12:])
            self.assertEqual((header.length, header.extra, header.msg_id), (length, extra, 0x12345))

    def test_error_fields_become_thirty_two_bit_codes(self):
        cases = [(0, 5, 0), (0x4005, 5, 0x40050000), (0x4001, 9, 0x40010000), (0x0001, 5, 0x00010005),
                 (0x0064, 9, 0x00640009)]
        for field, component, code in cases:
            self.assertEqual(framing.error_code(framing.Header(component, 1, 3, 0, error=field)), code)


class Reading(unittest.TestCase):
    def read(self, data, limit=1 << 20):
        async def go():
            reader = asyncio.StreamReader()
            reader.feed_data(data)
            reader.feed_eof()
            got = []
            while True:
                packet = await framing.read_packet(reader, limit)
                if packet is None:
                    return got
                got.append(packet)
        return asyncio.run(go())

    def test_packets_in_one_stream_come_out_one_by_one_and_an_empty_payload_is_a_packet(self):
        stream = framing.packet(9, 2, 0, 1) + framing.packet(9, 7, 0, 0xFFFFF, b'abc', user=3)
        packets = self.read(stream)
        self.assertEqual([(h.command, h.msg_id, h.user, p) for h, p in packets],
                         [(2, 1, 0, b''), (7, 0xFFFFF, 3, b'abc')])

    def test_a_cut_stream_and_an_oversized_packet_fail(self):
        with self.assertRaises(asyncio.IncompleteReadError):
            self.read(framing.packet(9, 2, 0, 1, b'abcdef')[:-2])
        with self.assertRaises(asyncio.IncompleteReadError):
            self.read(b'\x00\x05\x00')
        with self.assertRaises(framing.PacketTooLarge):
            self.read(framing.packet(9, 2, 0, 1, b'x' * 100), limit=99)


if __name__ == '__main__':
    unittest.main()
