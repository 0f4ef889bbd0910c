"""What the server keeps between runs: one SQLite file, each change in a transaction of its own
and synchronously on disk when it returns, so a killed server loses nothing it answered for.

Passwords are kept as salted scrypt hashes; session keys, random and long, as their SHA-256.
Neither is ever written in the clear or logged. Every statement takes its values as parameters."""

import hashlib
import hmac
import json
import secrets
import sqlite3
import threading
import time

SCHEMA_VERSION = 1

SCHEMA = """
CREATE TABLE IF NOT EXISTS accounts (
    id INTEGER PRIMARY KEY,
    email TEXT NOT NULL UNIQUE COLLATE NOCASE,
    password_salt BLOB NOT NULL,
    password_hash BLOB NOT NULL,
    created INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS personas (
    id INTEGER PRIMARY KEY,
    account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    name TEXT NOT NULL UNIQUE COLLATE NOCASE,
    created INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS device_accounts (
    device_hash BLOB NOT NULL,
    account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    guest INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (device_hash, account_id)
);
CREATE TABLE IF NOT EXISTS sessions (
    key_hash BLOB PRIMARY KEY,
    account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    persona_id INTEGER REFERENCES personas(id) ON DELETE CASCADE,
    created INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS login_tokens (
    -- What a silent login brings back: never a session key, good for one login until it expires.
    token_hash BLOB PRIMARY KEY,
    account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    expires INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS friend_invitations (
    -- A persona's standing wish to be friends with another, until the other answers it.
    from_id INTEGER NOT NULL REFERENCES personas(id) ON DELETE CASCADE,
    to_id INTEGER NOT NULL REFERENCES personas(id) ON DELETE CASCADE,
    created INTEGER NOT NULL,
    PRIMARY KEY (from_id, to_id)
);
CREATE TABLE IF NOT EXISTS account_options (
    account_id INTEGER PRIMARY KEY REFERENCES accounts(id) ON DELETE CASCADE,
    option1 INTEGER NOT NULL,
    option2 INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS user_settings (
    account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    key TEXT NOT NULL,
    data TEXT NOT NULL,
    PRIMARY KEY (account_id, key)
);
CREATE TABLE IF NOT EXISTS friends (
    persona_id INTEGER NOT NULL REFERENCES personas(id) ON DELETE CASCADE,
    friend_id INTEGER NOT NULL REFERENCES personas(id) ON DELETE CASCADE,
    PRIMARY KEY (persona_id, friend_id)
);
CREATE TABLE IF NOT EXISTS games (
    id INTEGER PRIMARY KEY,
    host_persona_id INTEGER REFERENCES personas(id) ON DELETE SET NULL,
    data BLOB NOT NULL,
    created INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS reports (
    id INTEGER PRIMARY KEY,
    kind TEXT NOT NULL,
    game_id INTEGER,
    data BLOB NOT NULL,
    created INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS scores (
    persona_id INTEGER NOT NULL REFERENCES personas(id) ON DELETE CASCADE,
    board TEXT NOT NULL,
    score INTEGER NOT NULL,
    data BLOB,
    updated INTEGER NOT NULL,
    PRIMARY KEY (persona_id, board)
);
CREATE TABLE IF NOT EXISTS contents (
    -- Never reused: a deleted record's id may still stand in a complaint or an old listing.
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    persona_id INTEGER NOT NULL REFERENCES personas(id) ON DELETE CASCADE,
    content_type TEXT NOT NULL,
    name TEXT NOT NULL,
    permission INTEGER NOT NULL,
    status INTEGER NOT NULL,
    attributes TEXT NOT NULL,
    sub_contents TEXT NOT NULL,
    created INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS petitions (
    id INTEGER PRIMARY KEY,
    reporter_id INTEGER NOT NULL,
    content_id INTEGER NOT NULL,
    owner_ids TEXT NOT NULL,
    subject TEXT NOT NULL,
    description TEXT NOT NULL,
    created INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS messages (
    id INTEGER PRIMARY KEY,
    target_id INTEGER REFERENCES personas(id) ON DELETE CASCADE,
    source_id INTEGER NOT NULL,
    source_name TEXT NOT NULL,
    tag INTEGER NOT NULL,
    flags INTEGER NOT NULL,
    status INTEGER NOT NULL,
    attributes TEXT NOT NULL,
    created INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS pictures (
    id INTEGER PRIMARY KEY,
    persona_id INTEGER REFERENCES personas(id) ON DELETE CASCADE,
    kind TEXT NOT NULL,
    data BLOB NOT NULL,
    created INTEGER NOT NULL
);
"""

# How long a login token stands when no silent login uses it, and a session key at all.
LOGIN_TOKEN_LIFETIME = 30 * 24 * 3600
SESSION_KEY_LIFETIME = 24 * 3600

# scrypt cost: about 16 MB and a few tens of milliseconds a password.
SCRYPT_N, SCRYPT_R, SCRYPT_P = 1 << 14, 8, 1


def hash_password(password, salt):
    return hashlib.scrypt(password.encode('utf-8'), salt=salt, n=SCRYPT_N, r=SCRYPT_R, p=SCRYPT_P,
                          maxmem=64 * 1024 * 1024, dklen=32)


def hash_session_key(key):
    return hashlib.sha256(key.encode('ascii')).digest()


def hash_device_id(device_id):
    return hashlib.sha256(b'device:%d' % device_id).digest()


class StoreError(Exception):
    pass


class Store:
    def __init__(self, path):
        self.path = path
        self.lock = threading.Lock()
        self.db = sqlite3.connect(path, isolation_level=None, check_same_thread=False)
        self.db.execute('PRAGMA journal_mode=WAL')
        self.db.execute('PRAGMA synchronous=FULL')
        self.db.execute('PRAGMA foreign_keys=ON')
        try:
            self._create_schema()
        except BaseException:
            self.db.close()
            raise

    def _create_schema(self):
        with self.transaction() as db:
            for statement in SCHEMA.split(';'):
                if statement.strip():
                    db.execute(statement)
            version = db.execute('PRAGMA user_version').fetchone()[0]
            if version > SCHEMA_VERSION:
                raise StoreError('%s was written by a newer server (schema %d)' % (self.path, version))
            db.execute('PRAGMA user_version=%d' % SCHEMA_VERSION)

    def close(self):
        with self.lock:
            self.db.close()

    def transaction(self):
        return _Transaction(self)

    # Accounts and personas.
    def create_account(self, email, password):
        salt = secrets.token_bytes(16)
        digest = hash_password(password, salt)
        try:
            with self.transaction() as db:
                cursor = db.execute(
                    'INSERT INTO accounts (email, password_salt, password_hash, created) '
                    'VALUES (?, ?, ?, ?)', (email, salt, digest, int(time.time())))
                return cursor.lastrowid
        except sqlite3.IntegrityError:
            return None

    def check_password(self, email, password):
        """The account id when the password is right, else None."""
        with self.transaction() as db:
            row = db.execute('SELECT id, password_salt, password_hash FROM accounts WHERE email = ?',
                             (email,)).fetchone()
        if row is None:
            # Spend the same time as for a known account.
            hash_password(password, b'\0' * 16)
            return None
        account_id, salt, digest = row
        return account_id if hmac.compare_digest(hash_password(password, salt), digest) else None

    def account_id(self, email):
        """The id of the account of that address, or None."""
        with self.transaction() as db:
            row = db.execute('SELECT id FROM accounts WHERE email = ?', (email,)).fetchone()
            return row[0] if row else None

    def account_email(self, account_id):
        with self.transaction() as db:
            row = db.execute('SELECT email FROM accounts WHERE id = ?', (account_id,)).fetchone()
        return row[0] if row else None

    def create_persona(self, account_id, name):
        try:
            with self.transaction() as db:
                return db.execute('INSERT INTO personas (account_id, name, created) VALUES (?, ?, ?)',
                                  (account_id, name, int(time.time()))).lastrowid
        except sqlite3.IntegrityError:
            return None

    # Devices: the accounts that logged in with a password on a device, and the device's guest.
    # A device id is kept only as its SHA-256.
    def add_device_account(self, device_id, account_id):
        with self.transaction() as db:
            db.execute('INSERT OR IGNORE INTO device_accounts (device_hash, account_id) VALUES (?, ?)',
                       (hash_device_id(device_id), account_id))

    def device_accounts(self, device_id):
        """(account id, e-mail address) of the accounts known on the device, oldest first, guest left out."""
        with self.transaction() as db:
            return db.execute('SELECT a.id, a.email FROM device_accounts d JOIN accounts a ON a.id = d.account_id '
                              'WHERE d.device_hash = ? AND d.guest = 0 ORDER BY a.id',
                              (hash_device_id(device_id),)).fetchall()

    def device_guest(self, device_id):
        """(account id, persona id, persona name) of the device's guest, made on its first call. The
        guest's account has a random password nobody is told, so only the device reaches it."""
        device_hash = hash_device_id(device_id)
        with self.transaction() as db:
            row = db.execute('SELECT a.id, p.id, p.name FROM device_accounts d JOIN accounts a ON a.id = d.account_id '
                             'JOIN personas p ON p.account_id = a.id WHERE d.device_hash = ? AND d.guest = 1 '
                             'ORDER BY p.id LIMIT 1', (device_hash,)).fetchone()
            if row is not None:
                return row
            salt = secrets.token_bytes(16)
            tag = secrets.token_hex(8)
            account_id = db.execute(
                'INSERT INTO accounts (email, password_salt, password_hash, created) VALUES (?, ?, ?, ?)',
                ('guest-%s@guest.invalid' % tag, salt, secrets.token_bytes(32), int(time.time()))).lastrowid
            name = 'Guest%d' % account_id
            while db.execute('SELECT 1 FROM personas WHERE name = ?', (name,)).fetchone():
                name = 'Guest%s' % secrets.token_hex(3)
            persona_id = db.execute('INSERT INTO personas (account_id, name, created) VALUES (?, ?, ?)',
                                    (account_id, name, int(time.time()))).lastrowid
            db.execute('INSERT INTO device_accounts (device_hash, account_id, guest) VALUES (?, ?, 1)',
                       (device_hash, account_id))
            return account_id, persona_id, name

    def personas(self, account_id):
        with self.transaction() as db:
            return db.execute('SELECT id, name FROM personas WHERE account_id = ? ORDER BY id',
                              (account_id,)).fetchall()

    def persona(self, persona_id=None, name=None):
        """(id, name, account id) of a persona by id or by name (ignoring case), or None."""
        with self.transaction() as db:
            if persona_id is not None:
                return db.execute('SELECT id, name, account_id FROM personas WHERE id = ?',
                                  (persona_id,)).fetchone()
            return db.execute('SELECT id, name, account_id FROM personas WHERE name = ? COLLATE NOCASE '
                              'ORDER BY id LIMIT 1', (name,)).fetchone()

    def set_email(self, account_id, email):
        """False when another account has the address."""
        try:
            with self.transaction() as db:
                db.execute('UPDATE accounts SET email = ? WHERE id = ?', (email, account_id))
            return True
        except sqlite3.IntegrityError:
            return False

    def set_password(self, account_id, password):
        salt = secrets.token_bytes(16)
        digest = hash_password(password, salt)
        with self.transaction() as db:
            db.execute('UPDATE accounts SET password_salt = ?, password_hash = ? WHERE id = ?',
                       (salt, digest, account_id))

    # The account's two options: (1, 0) until set; a value below 0 leaves that one as it is.
    def account_options(self, account_id):
        with self.transaction() as db:
            row = db.execute('SELECT option1, option2 FROM account_options WHERE account_id = ?',
                             (account_id,)).fetchone()
        return tuple(row) if row else (1, 0)

    def set_account_options(self, account_id, option1, option2):
        old = self.account_options(account_id)
        new = (option1 if option1 >= 0 else old[0], option2 if option2 >= 0 else old[1])
        with self.transaction() as db:
            db.execute('INSERT OR REPLACE INTO account_options (account_id, option1, option2) VALUES (?, ?, ?)',
                       (account_id, new[0], new[1]))

    # The user's stored settings, by key.
    def user_setting(self, account_id, key):
        with self.transaction() as db:
            row = db.execute('SELECT data FROM user_settings WHERE account_id = ? AND key = ?',
                             (account_id, key)).fetchone()
        return row[0] if row else None

    def set_user_setting(self, account_id, key, data):
        with self.transaction() as db:
            db.execute('INSERT OR REPLACE INTO user_settings (account_id, key, data) VALUES (?, ?, ?)',
                       (account_id, key, data))

    # Sessions: the key is handed out once and only its hash is kept.
    def create_session(self, account_id, persona_id=None):
        key = secrets.token_urlsafe(32)
        with self.transaction() as db:
            db.execute('INSERT INTO sessions (key_hash, account_id, persona_id, created) '
                       'VALUES (?, ?, ?, ?)',
                       (hash_session_key(key), account_id, persona_id, int(time.time())))
        return key

    def session(self, key, now=None):
        """(account id, persona id) of a session key younger than a day, or None."""
        oldest = int(time.time() if now is None else now) - SESSION_KEY_LIFETIME
        with self.transaction() as db:
            return db.execute('SELECT account_id, persona_id FROM sessions WHERE key_hash = ? AND created >= ?',
                              (hash_session_key(key), oldest)).fetchone()

    def end_session(self, key):
        with self.transaction() as db:
            db.execute('DELETE FROM sessions WHERE key_hash = ?', (hash_session_key(key),))

    # Login tokens: like session keys, handed out once and kept as their hash.
    def create_login_token(self, account_id, now=None):
        token = secrets.token_urlsafe(32)
        expires = int(time.time() if now is None else now) + LOGIN_TOKEN_LIFETIME
        with self.transaction() as db:
            db.execute('INSERT INTO login_tokens (token_hash, account_id, expires) VALUES (?, ?, ?)',
                       (hash_session_key(token), account_id, expires))
        return token

    def take_login_token(self, token, now=None):
        """The account id of a standing token, which is used up; None for an unknown or expired
        one. Expired tokens go on the way."""
        moment = int(time.time() if now is None else now)
        with self.transaction() as db:
            row = db.execute('SELECT account_id, expires FROM login_tokens WHERE token_hash = ?',
                             (hash_session_key(token),)).fetchone()
            db.execute('DELETE FROM login_tokens WHERE token_hash = ? OR expires < ?',
                       (hash_session_key(token), moment))
        return row[0] if row is not None and row[1] >= moment else None

    def end_login_tokens(self, account_id):
        with self.transaction() as db:
            db.execute('DELETE FROM login_tokens WHERE account_id = ?', (account_id,))

    # Friend invitations.
    def invite_friend(self, from_id, to_id):
        with self.transaction() as db:
            db.execute('INSERT OR IGNORE INTO friend_invitations (from_id, to_id, created) VALUES (?, ?, ?)',
                       (from_id, to_id, int(time.time())))

    def invited(self, from_id, to_id):
        with self.transaction() as db:
            return db.execute('SELECT 1 FROM friend_invitations WHERE from_id = ? AND to_id = ?',
                              (from_id, to_id)).fetchone() is not None

    def end_invitations(self, first_id, second_id):
        """Drops the invitations between the two, either way."""
        with self.transaction() as db:
            db.execute('DELETE FROM friend_invitations WHERE (from_id = ? AND to_id = ?) OR '
                       '(from_id = ? AND to_id = ?)', (first_id, second_id, second_id, first_id))

    # Friends, games, reports, scores and pictures.
    def add_friend(self, persona_id, friend_id):
        with self.transaction() as db:
            db.execute('INSERT OR IGNORE INTO friends (persona_id, friend_id) VALUES (?, ?)',
                       (persona_id, friend_id))

    def remove_friend(self, persona_id, friend_id):
        with self.transaction() as db:
            db.execute('DELETE FROM friends WHERE persona_id = ? AND friend_id = ?',
                       (persona_id, friend_id))

    def friends(self, persona_id):
        with self.transaction() as db:
            return [r[0] for r in db.execute(
                'SELECT friend_id FROM friends WHERE persona_id = ? ORDER BY friend_id', (persona_id,))]

    def create_game(self, host_persona_id, data_for):
        """A new game's record and its id; `data_for(id)` makes the record's bytes, which name
        the game's own id."""
        with self.transaction() as db:
            game_id = db.execute('INSERT INTO games (host_persona_id, data, created) VALUES (?, ?, ?)',
                                 (host_persona_id, b'', int(time.time()))).lastrowid
            db.execute('UPDATE games SET data = ? WHERE id = ?',
                       (bytes(data_for(game_id)), game_id))
            return game_id

    def game(self, game_id):
        with self.transaction() as db:
            return db.execute('SELECT host_persona_id, data FROM games WHERE id = ?',
                              (game_id,)).fetchone()

    def delete_game(self, game_id):
        with self.transaction() as db:
            db.execute('DELETE FROM games WHERE id = ?', (game_id,))

    def add_report(self, kind, game_id, data):
        with self.transaction() as db:
            return db.execute('INSERT INTO reports (kind, game_id, data, created) VALUES (?, ?, ?, ?)',
                              (kind, game_id, bytes(data), int(time.time()))).lastrowid

    def reports(self, kind):
        with self.transaction() as db:
            return db.execute('SELECT id, game_id, data FROM reports WHERE kind = ? ORDER BY id',
                              (kind,)).fetchall()

    def set_score(self, persona_id, board, score, data=None):
        with self.transaction() as db:
            db.execute('INSERT INTO scores (persona_id, board, score, data, updated) '
                       'VALUES (?, ?, ?, ?, ?) ON CONFLICT (persona_id, board) DO UPDATE SET '
                       'score = excluded.score, data = excluded.data, updated = excluded.updated',
                       (persona_id, board, score, data, int(time.time())))

    def scores(self, board):
        with self.transaction() as db:
            return db.execute('SELECT persona_id, score, data FROM scores WHERE board = ? '
                              'ORDER BY score DESC, persona_id', (board,)).fetchall()

    def score(self, persona_id, board):
        """The persona's score on the board, or None."""
        with self.transaction() as db:
            row = db.execute('SELECT score FROM scores WHERE persona_id = ? AND board = ?',
                             (persona_id, board)).fetchone()
        return row[0] if row else None

    def add_picture(self, persona_id, kind, data):
        with self.transaction() as db:
            return db.execute('INSERT INTO pictures (persona_id, kind, data, created) VALUES (?, ?, ?, ?)',
                              (persona_id, kind, bytes(data), int(time.time()))).lastrowid

    def picture(self, picture_id):
        with self.transaction() as db:
            return db.execute('SELECT persona_id, kind, data FROM pictures WHERE id = ?',
                              (picture_id,)).fetchone()


    # Locker content records: attributes a JSON object, sub-contents a JSON list of names.
    # Message boxes: attributes are {key: text}.
    def add_message(self, target_id, source_id, source_name, tag, flags, attributes):
        with self.transaction() as db:
            return db.execute(
                'INSERT INTO messages (target_id, source_id, source_name, tag, flags, status, attributes, created) '
                'VALUES (?, ?, ?, ?, ?, 0, ?, ?)',
                (target_id, source_id, source_name, tag, flags, json.dumps({str(k): v for k, v in attributes.items()}),
                 int(time.time()))).lastrowid

    def messages(self, target_id):
        """The box of a persona, oldest first."""
        with self.transaction() as db:
            rows = db.execute('SELECT id, target_id, source_id, source_name, tag, flags, status, attributes, created '
                              'FROM messages WHERE target_id = ? ORDER BY id', (target_id,)).fetchall()
        return [dict(id=r[0], target_id=r[1], source_id=r[2], source_name=r[3], tag=r[4], flags=r[5], status=r[6],
                     attributes={int(k): v for k, v in json.loads(r[7]).items()}, created=r[8]) for r in rows]

    def delete_messages(self, message_ids):
        with self.transaction() as db:
            db.executemany('DELETE FROM messages WHERE id = ?', [(i,) for i in message_ids])

    def set_message_status(self, message_id, status):
        with self.transaction() as db:
            db.execute('UPDATE messages SET status = ? WHERE id = ?', (status, message_id))

    def add_content(self, persona_id, content_type, name, permission, status, attributes, sub_contents):
        with self.transaction() as db:
            return db.execute(
                'INSERT INTO contents (persona_id, content_type, name, permission, status, attributes, '
                'sub_contents, created) VALUES (?, ?, ?, ?, ?, ?, ?, ?)',
                (persona_id, content_type, name, permission, status, json.dumps(attributes),
                 json.dumps(sub_contents), int(time.time()))).lastrowid

    def content(self, content_id):
        with self.transaction() as db:
            row = db.execute(CONTENT_COLUMNS + ' WHERE id = ?', (content_id,)).fetchone()
        return _content(row) if row else None

    def contents(self, persona_id, content_type):
        with self.transaction() as db:
            rows = db.execute(CONTENT_COLUMNS + ' WHERE persona_id = ? AND content_type = ? ORDER BY id',
                              (persona_id, content_type)).fetchall()
        return [_content(r) for r in rows]

    def count_contents(self, persona_id):
        with self.transaction() as db:
            return db.execute('SELECT COUNT(*) FROM contents WHERE persona_id = ?', (persona_id,)).fetchone()[0]

    def update_content(self, content_id, status=None, attributes=None):
        with self.transaction() as db:
            if status is not None:
                db.execute('UPDATE contents SET status = ? WHERE id = ?', (status, content_id))
            if attributes is not None:
                db.execute('UPDATE contents SET attributes = ? WHERE id = ?', (json.dumps(attributes), content_id))

    def delete_contents(self, content_ids):
        with self.transaction() as db:
            db.executemany('DELETE FROM contents WHERE id = ?', [(i,) for i in content_ids])

    def add_petition(self, reporter_id, content_id, owner_ids, subject, description):
        with self.transaction() as db:
            return db.execute(
                'INSERT INTO petitions (reporter_id, content_id, owner_ids, subject, description, created) '
                'VALUES (?, ?, ?, ?, ?, ?)', (reporter_id, content_id, json.dumps(owner_ids), subject,
                                              description, int(time.time()))).lastrowid

    def petitions(self):
        with self.transaction() as db:
            rows = db.execute('SELECT id, reporter_id, content_id, owner_ids, subject, description '
                              'FROM petitions ORDER BY id').fetchall()
        return [(i, r, c, json.loads(o), s, d) for i, r, c, o, s, d in rows]


CONTENT_COLUMNS = ('SELECT id, persona_id, content_type, name, permission, status, attributes, sub_contents, '
                   'created FROM contents')


def _content(row):
    id_, persona_id, content_type, name, permission, status, attributes, sub_contents, created = row
    return {'id': id_, 'persona_id': persona_id, 'content_type': content_type, 'name': name,
            'permission': permission, 'status': status, 'attributes': json.loads(attributes),
            'sub_contents': json.loads(sub_contents), 'created': created}


class _Transaction:
    """BEGIN IMMEDIATE .. COMMIT around a block, ROLLBACK when it raises; one at a time."""

    def __init__(self, store):
        self.store = store

    def __enter__(self):
        self.store.lock.acquire()
        try:
            self.store.db.execute('BEGIN IMMEDIATE')
        except BaseException:
            self.store.lock.release()
            raise
        return self.store.db

    def __exit__(self, kind, value, trace):
        try:
            self.store.db.execute('COMMIT' if kind is None else 'ROLLBACK')
        finally:
            self.store.lock.release()
        return False
