#!/usr/bin/env python3
"""The far end of the peer transport tests: one UDP socket on 127.0.0.1 speaking the tunnel's and
the comm endpoint's packet formats, written from their descriptions, driven by one command a line
on standard input and answering one line on standard output for each.

  port                         the socket's port
  host IP                      where send, sendheld and csend go from now on (127.0.0.1)
  recv MS                      the next datagram within MS ms: "dgram SRCPORT HEX" or "none"
  send PORT HEX                sends the bytes to 127.0.0.1:PORT; "ok"
  hold HEX / sendheld PORT I.. keeps a datagram / sends kept datagrams by index, in that order

Tunnel (ARC4 keyed with the key's characters, keystream in 4-byte units):
  tkey KEY [POS]               fresh send and receive states, both at position POS (0)
  trecv MS FLAGS               receives and deciphers one packet under the receive state (FLAGS:
                               hex bit mask of ciphered port indexes; 7 always): "tun POS P:HEX ..."
                               "behind POS", "bad", or "none"
  tbuild FLAGS PLAIN P:HEX ... one packet, pieces as given (ciphered ports must come first): kept
                               with hold, its index answered
  tauth OWN REMOTE [COUNTER]   from now on packets carry the authentication trailer: the counter
                               (8 bytes; the next one is COUNTER, else the last + 1) and the first 16
                               bytes of HMAC-SHA256 over the sender's id (hex), the counter and the
                               packet, keyed with SHA-256 of "dovgame tunnel authentication\n" and
                               the key; trecv answers "forged" for a trailer that is not REMOTE's
  tlast                        the counter of the last packet trecv read
  held I                       the bytes of kept datagram I in hex
Comm endpoint datagrams (big-endian words):
  crecv MS                     "comm SEQWORD ACK SRCPORT MAINHEX SUBHEX,..." (sub-packets from the
                               end of the datagram, the one sent last first) or "none"
  csend PORT SEQ META ACK MAINHEX [SUBHEX ...]   one datagram, sub-packet count from the list; "ok"
Local-network advertisements (384-byte datagrams on port 9999; texts in hex, "-" for empty):
  abind                        binds the socket to port 9999 for broadcasts instead
  aadv IP INTERVAL IDENT KIND NAME NOTE ADDRESS   one advertisement to IP:9999; "ok"
  aquery IP                    a query to IP:9999; "ok"
  arecv MS                     "advt SRCIP INTERVAL IDENT KIND NAME NOTE ADDRESS", "query SRCIP",
                               "other SRCIP LENGTH" or "none"
"""
import hashlib
import hmac
import select
import socket
import sys


class Arc4:
    def __init__(self, key):
        s = list(range(256))
        j = 0
        for i in range(256):
            j = (j + s[i] + key[i % len(key)]) & 255 if key else j
            s[i], s[j] = s[j], s[i]
        self.s, self.i, self.j = s, 0, 0

    def byte(self):
        self.i = (self.i + 1) & 255
        self.j = (self.j + self.s[self.i]) & 255
        s = self.s
        s[self.i], s[self.j] = s[self.j], s[self.i]
        return s[(s[self.i] + s[self.j]) & 255]

    def apply(self, data):
        return bytes(b ^ self.byte() for b in data)

    def skip(self, count):
        for _ in range(count):
            self.byte()

    def copy(self):
        other = Arc4(b"")
        other.s, other.i, other.j = list(self.s), self.i, self.j
        return other


def units(state, length):
    rest = length % 4
    if rest:
        state.skip(4 - rest)
    return length // 4 + (1 if rest else 0)


class Peer:
    def __init__(self):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(("127.0.0.1", 0))
        self.held = []
        self.host = "127.0.0.1"
        self.key = b""
        self.send_state = self.recv_state = None
        self.send_pos = self.recv_pos = 0
        self.auth = None
        self.counter = 0
        self.last_counter = 0

    def mac(self, sender, counter, packet):
        key = hashlib.sha256(b"dovgame tunnel authentication\n" + self.key).digest()
        message = sender.to_bytes(4, "big") + counter.to_bytes(8, "big") + packet
        return hmac.new(key, message, hashlib.sha256).digest()[:16]

    def seal(self, packet):
        if self.auth is None:
            return packet
        self.counter += 1
        return packet + self.counter.to_bytes(8, "big") + self.mac(self.auth[0], self.counter, packet)

    def receive(self, ms):
        ready, _, _ = select.select([self.sock], [], [], int(ms) / 1000.0)
        if not ready:
            return None, None
        data, source = self.sock.recvfrom(2048)
        self.last_source = source[0]
        return data, source[1]

    def tbuild(self, flags, plain, pieces):
        parsed = []
        for piece in pieces:
            port, data = piece.split(":")
            parsed.append((int(port), bytes.fromhex(data)))
        headers = b"".join(((len(d) << 4) | p).to_bytes(2, "big") for p, d in parsed)
        ciphered = headers + b"".join(d for p, d in parsed if p == 7 or (flags >> p) & 1)
        clear = b"".join(d for p, d in parsed if not (p == 7 or (flags >> p) & 1))
        if plain:
            return self.seal(len(ciphered).to_bytes(2, "little") + ciphered + clear)
        head = self.send_pos.to_bytes(2, "big")
        body = self.send_state.apply(ciphered)
        self.send_pos = (self.send_pos + units(self.send_state, len(ciphered))) & 0xFFFF
        return self.seal(head + body + clear)

    def trecv(self, ms, flags):
        data, _ = self.receive(ms)
        if data is None:
            return "none"
        if self.auth is not None:
            if len(data) < 24:
                return "forged"
            data, counter, tag = data[:-24], int.from_bytes(data[-24:-16], "big"), data[-16:]
            if not hmac.compare_digest(tag, self.mac(self.auth[1], counter, data)):
                return "forged"
            self.last_counter = counter
        pos = int.from_bytes(data[0:2], "big")
        ahead = (pos - self.recv_pos) & 0xFFFF
        if ahead >= 0x8000:
            return "behind %d" % pos
        state = self.recv_state.copy()
        state.skip(ahead * 4)
        at, total, pieces = 2, 2, []
        while total < len(data):
            if at + 2 > len(data):
                return "bad"
            value = int.from_bytes(state.apply(data[at:at + 2]), "big")
            at += 2
            pieces.append([value & 7, value >> 4])
            total += (value >> 4) + 2
        if total != len(data):
            return "bad"
        ciphered = 2 * len(pieces)
        out = []
        for port, length in pieces:
            chunk = data[at:at + length]
            if port == 7 or (flags >> port) & 1:
                chunk = state.apply(chunk)
                ciphered += length
            out.append("%d:%s" % (port, chunk.hex()))
            at += length
        self.recv_pos = (pos + units(state, ciphered)) & 0xFFFF
        self.recv_state = state
        return "tun %d %s" % (pos, " ".join(out))

    def crecv(self, ms):
        data, port = self.receive(ms)
        if data is None:
            return "none"
        seq = int.from_bytes(data[0:4], "big")
        ack = int.from_bytes(data[4:8], "big")
        body = data[8:]
        subs = []
        for _ in range(seq >> 28):
            length = body[-1]
            subs.append(body[-1 - length:-1].hex())
            body = body[:-1 - length]
        return "comm %d %d %d %s %s" % (seq, ack, port, body.hex() or "-", ",".join(subs) or "-")

    def csend(self, port, seq, meta, ack, main, subs):
        word = (seq & 0xFFFFFF) | ((meta & 15) << 24) | (len(subs) << 28)
        data = word.to_bytes(4, "big") + ack.to_bytes(4, "big") + bytes.fromhex(main)
        for sub in subs:
            chunk = bytes.fromhex(sub)
            data += chunk + bytes([len(chunk)])
        self.sock.sendto(data, (self.host, port))


ADVT_PORT = 9999
ADVT_FIELDS = ((8, 40), (40, 72), (72, 264), (264, 384))


def text_hex(field):
    return field.split(b"\0", 1)[0].hex() or "-"


def advertisement(interval, ident, texts):
    data = bytearray(384)
    data[0:3] = b"gOt"
    data[3] = interval & 255
    data[4:8] = ident.to_bytes(4, "big")
    for (start, end), text in zip(ADVT_FIELDS, texts):
        raw = b"" if text == "-" else bytes.fromhex(text)
        data[start:start + min(len(raw), end - start)] = raw[:end - start]
    return bytes(data)


def advt_receive(peer, ms):
    data, _ = peer.receive(ms)
    if data is None:
        return "none"
    source = peer.last_source
    if len(data) != 384 or data[0:3] != b"gOt":
        return "other %s %d" % (source, len(data))
    if data[8:9] == b"?" and not any(data[9:384]) and not any(data[3:8]):
        return "query %s" % source
    fields = " ".join(text_hex(data[start:end]) for start, end in ADVT_FIELDS)
    return "advt %s %d %d %s" % (source, data[3], int.from_bytes(data[4:8], "big"), fields)


def main():
    peer = Peer()
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        verb, args = words[0], words[1:]
        answer = "ok"
        if verb == "port":
            answer = str(peer.sock.getsockname()[1])
        elif verb == "host":
            peer.host = args[0]
        elif verb == "recv":
            data, port = peer.receive(args[0])
            answer = "none" if data is None else "dgram %d %s" % (port, data.hex())
        elif verb == "send":
            peer.sock.sendto(bytes.fromhex(args[1]), (peer.host, int(args[0])))
        elif verb == "hold":
            peer.held.append(bytes.fromhex(args[0]))
            answer = str(len(peer.held) - 1)
        elif verb == "sendheld":
            for index in args[1:]:
                peer.sock.sendto(peer.held[int(index)], (peer.host, int(args[0])))
        elif verb == "tkey":
            peer.key = args[0].encode() if args else b""
            peer.send_state, peer.recv_state = Arc4(peer.key), Arc4(peer.key)
            peer.send_pos = peer.recv_pos = int(args[1]) if len(args) > 1 else 0
            peer.send_state.skip(4 * peer.send_pos)
            peer.recv_state.skip(4 * peer.recv_pos)
        elif verb == "tauth":
            peer.auth = (int(args[0], 16), int(args[1], 16))
            if len(args) > 2:
                peer.counter = int(args[2]) - 1
        elif verb == "tlast":
            answer = str(peer.last_counter)
        elif verb == "held":
            answer = peer.held[int(args[0])].hex()
        elif verb == "trecv":
            answer = peer.trecv(args[0], int(args[1], 16))
        elif verb == "tbuild":
            peer.held.append(peer.tbuild(int(args[0], 16), args[1] == "1", args[2:]))
            answer = str(len(peer.held) - 1)
        elif verb == "abind":
            peer.sock.close()
            peer.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            peer.sock.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
            peer.sock.bind(("", ADVT_PORT))
        elif verb == "aadv":
            peer.sock.sendto(advertisement(int(args[1]), int(args[2]), args[3:7]), (args[0], ADVT_PORT))
        elif verb == "aquery":
            query = bytearray(384)
            query[0:3] = b"gOt"
            query[8] = ord("?")
            peer.sock.sendto(bytes(query), (args[0], ADVT_PORT))
        elif verb == "arecv":
            answer = advt_receive(peer, args[0])
        elif verb == "crecv":
            answer = peer.crecv(args[0])
        elif verb == "csend":
            peer.csend(int(args[0]), int(args[1]), int(args[2]), int(args[3]), args[4] if args[4] != "-" else "",
                       args[5:])
        else:
            answer = "unknown"
        sys.stdout.write(answer + "\n")
        sys.stdout.flush()


if __name__ == "__main__":
    main()
