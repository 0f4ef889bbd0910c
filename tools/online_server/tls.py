"""The server's own certificate authority and server certificate, made with the openssl command
on first start and kept under the server's folder, so a game that trusts the authority's file
keeps trusting the server across restarts. Only the server certificate is made again, by the
same authority, when the names it must carry change.

The game's certificate reader knows RSA signatures with MD2, MD5 and SHA-1 and trusts only SHA-1
among them, and it wants the server's certificate signed straight by an authority it holds. Both
certificates are therefore signed with SHA-1 by the authority itself, which OpenSSL accepts only
at security level 0: the contexts still offer only strong ciphers, and nothing older than TLS 1.2."""

import ipaddress
import os
import ssl
import subprocess
import tempfile

CA_CERT = 'ca.pem'
CA_KEY = 'ca.key'
SERVER_CERT = 'server.pem'
SERVER_KEY = 'server.key'
SERVER_NAMES = 'server.names'

# The cipher list of every context that loads or checks these certificates: strong ciphers with
# an ephemeral key exchange only (a recorded session stays sealed when the server's key leaks
# later), at the security level that lets a SHA-1 certificate signature pass.
CIPHERS = 'HIGH:!aNULL:!eNULL:!kRSA:!PSK:!SRP:@SECLEVEL=0'


def _openssl(*args):
    result = subprocess.run(('openssl',) + args, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            text=True)
    if result.returncode != 0:
        raise RuntimeError('openssl %s failed: %s' % (args[0], result.stderr.strip()))


def _private_file(path):
    """Creates an empty file only the owner may read, for a key."""
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    os.close(fd)


def _new_key(path):
    _private_file(path)
    _openssl('genpkey', '-algorithm', 'RSA', '-pkeyopt', 'rsa_keygen_bits:2048', '-out', path)


def _subject_alt_names(names):
    parts = []
    for name in names:
        try:
            ipaddress.ip_address(name)
            parts.append('IP:' + name)
        except ValueError:
            parts.append('DNS:' + name)
    return ','.join(parts)


def ensure_certificates(folder, names):
    """Paths (ca, cert, key) under folder/tls, made when missing; names are the host names and
    addresses the server certificate must be valid for."""
    tls = os.path.join(folder, 'tls')
    os.makedirs(tls, mode=0o700, exist_ok=True)
    ca_cert, ca_key = os.path.join(tls, CA_CERT), os.path.join(tls, CA_KEY)
    cert, key = os.path.join(tls, SERVER_CERT), os.path.join(tls, SERVER_KEY)
    names_file = os.path.join(tls, SERVER_NAMES)
    wanted = ' '.join(sorted(set(names)))

    if not (os.path.exists(ca_cert) and os.path.exists(ca_key)):
        _new_key(ca_key + '.new')
        _openssl('req', '-x509', '-new', '-key', ca_key + '.new', '-days', '3650', '-sha1',
                 '-subj', '/CN=dovgame local online test authority',
                 '-addext', 'basicConstraints=critical,CA:TRUE',
                 '-addext', 'keyUsage=critical,keyCertSign,cRLSign',
                 '-out', ca_cert + '.new')
        os.replace(ca_key + '.new', ca_key)
        os.replace(ca_cert + '.new', ca_cert)
        for stale in (cert, key, names_file):
            if os.path.exists(stale):
                os.remove(stale)

    current = open(names_file).read().strip() if os.path.exists(names_file) else None
    if current != wanted or not (os.path.exists(cert) and os.path.exists(key)):
        _new_key(key + '.new')
        with tempfile.TemporaryDirectory(dir=tls) as scratch:
            request = os.path.join(scratch, 'server.csr')
            extensions = os.path.join(scratch, 'server.ext')
            with open(extensions, 'w') as out:
                out.write('basicConstraints=critical,CA:FALSE\n'
                          'keyUsage=critical,digitalSignature,keyEncipherment\n'
                          'extendedKeyUsage=serverAuth\n'
                          'subjectAltName=%s\n' % _subject_alt_names(sorted(set(names))))
            _openssl('req', '-new', '-key', key + '.new', '-subj', '/CN=%s' % sorted(set(names))[0],
                     '-out', request)
            serial = '0x' + os.urandom(16).hex()
            _openssl('x509', '-req', '-in', request, '-CA', ca_cert, '-CAkey', ca_key,
                     '-set_serial', serial, '-days', '825', '-sha1', '-extfile', extensions,
                     '-out', cert + '.new')
        os.replace(key + '.new', key)
        os.replace(cert + '.new', cert)
        with open(names_file + '.new', 'w') as out:
            out.write(wanted + '\n')
        os.replace(names_file + '.new', names_file)
    return ca_cert, cert, key


def server_context(cert, key):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.minimum_version = ssl.TLSVersion.TLSv1_2
    context.options |= ssl.OP_NO_RENEGOTIATION
    context.set_ciphers(CIPHERS)
    context.load_cert_chain(cert, key)
    return context


class TlsStream:
    """The server side of a TLS connection over an asyncio stream, through memory buffers.

    The event loop's own TLS transport keeps a 256 KiB buffer a connection that only the cycle
    collector frees, so thousands of dropped connections would hold gigabytes; here everything a
    connection holds goes when it closes. Offers the stream calls the packet reader and writer
    use: readexactly, write, drain and close."""

    READ_SIZE = 16384

    def __init__(self, reader, writer, context):
        self.reader = reader
        self.writer = writer
        self.incoming = ssl.MemoryBIO()
        self.outgoing = ssl.MemoryBIO()
        self.tls = context.wrap_bio(self.incoming, self.outgoing, server_side=True)
        self.buffer = bytearray()

    def _send_pending(self):
        data = self.outgoing.read()
        if data:
            self.writer.write(data)

    async def _receive(self):
        """Feeds the next bytes from the peer to the TLS object; False at the end of the stream."""
        self._send_pending()
        await self.writer.drain()
        data = await self.reader.read(self.READ_SIZE)
        if not data:
            self.incoming.write_eof()
            return False
        self.incoming.write(data)
        return True

    async def handshake(self):
        while True:
            try:
                self.tls.do_handshake()
                self._send_pending()
                await self.writer.drain()
                return
            except ssl.SSLWantReadError:
                if not await self._receive():
                    raise ConnectionResetError('the peer left during the handshake')

    async def readexactly(self, count):
        import asyncio
        while len(self.buffer) < count:
            try:
                chunk = self.tls.read(self.READ_SIZE)
            except ssl.SSLWantReadError:
                if not await self._receive():
                    raise asyncio.IncompleteReadError(bytes(self.buffer), count)
                continue
            except ssl.SSLZeroReturnError:
                chunk = b''
            if not chunk:
                raise asyncio.IncompleteReadError(bytes(self.buffer), count)
            self.buffer += chunk
        data = bytes(self.buffer[:count])
        del self.buffer[:count]
        return data

    def write(self, data):
        self.tls.write(data)
        self._send_pending()

    async def drain(self):
        await self.writer.drain()

    def close(self):
        try:
            self.tls.unwrap()
        except (ssl.SSLError, ValueError):
            pass
        try:
            self._send_pending()
        except (ConnectionError, OSError, RuntimeError):
            pass
        self.writer.close()
