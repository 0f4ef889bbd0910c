#!/usr/bin/env python3
"""A peer for the socket layer's tests, on 127.0.0.1.

serve: listens on TCP and UDP (and holds a second UDP socket) on ports the system picks, prints
"tcp udp other" and answers until its standard input closes:
  TCP: each connection gets back what it sends; "bye" closes it.
  UDP: "echo:" + datagram back to the sender; "both:X" sends X from the second socket and then
  "echo:X" from the main one; "big:" answers 1300 bytes; "burst:N" answers N numbered datagrams.
dates SECONDS: prints the moment as the web's three date forms and Python's other date texts.
"""
import email.utils
import os
import socket
import sys
import threading
import time


def serve_tcp(listener):
    while True:
        conn, _ = listener.accept()
        threading.Thread(target=echo_stream, args=(conn,), daemon=True).start()


def echo_stream(conn):
    with conn:
        while True:
            data = conn.recv(4096)
            if not data or data == b"bye":
                return
            conn.sendall(data)


def serve_udp(main, other):
    while True:
        data, sender = main.recvfrom(65536)
        if data.startswith(b"both:"):
            other.sendto(data[5:], sender)
            main.sendto(b"echo:" + data[5:], sender)
        elif data == b"big:":
            main.sendto(b"x" * 1300, sender)
        elif data.startswith(b"burst:"):
            for i in range(int(data[6:])):
                main.sendto(b"n%d" % i, sender)
        else:
            main.sendto(b"echo:" + data, sender)


def serve():
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    main = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    main.bind(("127.0.0.1", 0))
    other = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    other.bind(("127.0.0.1", 0))
    threading.Thread(target=serve_tcp, args=(listener,), daemon=True).start()
    threading.Thread(target=serve_udp, args=(main, other), daemon=True).start()
    print(listener.getsockname()[1], main.getsockname()[1], other.getsockname()[1], flush=True)
    sys.stdin.read()
    os._exit(0)


def dates(seconds):
    print(email.utils.formatdate(seconds, usegmt=True))
    print(email.utils.formatdate(seconds))
    print(time.strftime("%A, %d-%b-%y %H:%M:%S GMT", time.gmtime(seconds)))
    print(time.asctime(time.gmtime(seconds)))


if __name__ == "__main__":
    if sys.argv[1] == "serve":
        serve()
    else:
        dates(int(sys.argv[2]))
