#!/usr/bin/env python3
"""A remote voice player for the voice connection tests.

Binds a UDP socket on 127.0.0.1 (and a second one on 127.0.0.2), prints "port N", then reports
every packet it receives as one line and carries out the commands it reads from stdin:

  connect SESSION HAVE [TO]   send a 62-byte connect (HAVE: byte 18) naming client TO
  ping CHANNEL [TO]      send an 18-byte ping naming client TO
  voice CHANNEL HEX [ROUTING]  send a voice packet carrying HEX
  target PORT            send to 127.0.0.1:PORT from now on
  disconnect TO SESSION  send an 18-byte disconnect naming client TO
  raw HEX                send HEX as it stands
  other CMD...           send the next packet from 127.0.0.2 instead
  quit

Packets go to the address the last packet came from. Numbers are decimal or 0x hex.
"""
import select
import socket
import struct
import sys

CLIENT_ID = int(sys.argv[1], 0)
LOCAL_NAME = sys.argv[2].encode()
REMOTE_NAME = sys.argv[3].encode()


def name20(text):
    return text[:20].ljust(20, b"\0")


def header(tag, headset=1):
    return tag + b"\0" + struct.pack(">I", CLIENT_ID) + bytes([0, headset])


def describe(data):
    tag = data[:3].decode("latin-1")
    sender = struct.unpack(">I", data[4:8])[0] if len(data) >= 8 else 0
    words = ["recv", tag, "len=%d" % len(data), "from=0x%x" % sender]
    if tag == "COe" and len(data) >= 62:
        to, session = struct.unpack(">II", data[10:18])
        words += ["to=0x%x" % to, "session=0x%x" % session, "have=%d" % data[18],
                  "headset=%d" % data[9], "local=%s" % data[22:42].rstrip(b"\0").decode(),
                  "held=%s" % data[42:62].rstrip(b"\0").decode()]
    elif tag in ("PNG", "DSC") and len(data) >= 18:
        to, last = struct.unpack(">II", data[10:18])
        words += ["to=0x%x" % to, "word=0x%x" % last, "headset=%d" % data[9]]
    elif tag == "MIC" and len(data) >= 24:
        routing, channel, flags = struct.unpack(">IIH", data[10:20])
        words += ["routing=0x%x" % routing, "channel=0x%x" % channel, "flags=%d" % flags,
                  "seq=%d" % data[20], "frames=%d" % data[21], "data=%s" % data[22:-2].hex(),
                  "pad=%s" % data[-2:].hex()]
    return " ".join(words)


def build(words):
    kind = words[0]
    to = int(words[3], 0) if kind == "connect" and len(words) > 3 else 0
    if kind == "ping" and len(words) > 2:
        to = int(words[2], 0)
    if kind == "connect":
        return (header(b"COe") + struct.pack(">II", to, int(words[1], 0)) +
                bytes([int(words[2], 0), 0, 0, 0]) + name20(LOCAL_NAME) + name20(REMOTE_NAME))
    if kind == "ping":
        return header(b"PNG") + struct.pack(">II", to, int(words[1], 0))
    if kind == "voice":
        payload = bytes.fromhex(words[2])
        routing = int(words[3], 0) if len(words) > 3 else 0
        return (header(b"MIC") + struct.pack(">IIH", routing, int(words[1], 0), 1) + bytes([7, 1]) +
                payload + b"\0\0")
    if kind == "disconnect":
        return header(b"DSC") + struct.pack(">II", int(words[1], 0), int(words[2], 0))
    if kind == "raw":
        return bytes.fromhex(words[1])
    raise ValueError(kind)


def main():
    main_socket = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    main_socket.bind(("127.0.0.1", 0))
    other_socket = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    other_socket.bind(("127.0.0.2", 0))
    print("port %d" % main_socket.getsockname()[1], flush=True)
    peer = None
    while True:
        ready, _, _ = select.select([main_socket, sys.stdin], [], [], 5.0)
        if main_socket in ready:
            data, peer = main_socket.recvfrom(2048)
            print(describe(data), flush=True)
        if sys.stdin in ready:
            line = sys.stdin.readline()
            words = line.split()
            if not line or words == ["quit"]:
                return
            if words and words[0] == "target":
                peer = ("127.0.0.1", int(words[1]))
                print("sent target", flush=True)
                continue
            sender = main_socket
            if words and words[0] == "other":
                sender, words = other_socket, words[1:]
            if words and peer is not None:
                sender.sendto(build(words), peer)
                print("sent " + words[0], flush=True)


if __name__ == "__main__":
    main()
