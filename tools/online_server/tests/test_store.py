"""The stored state: every change on disk when its call returns, secrets only as hashes."""

import os
import signal
import sqlite3
import subprocess
import sys
import tempfile
import textwrap
import unittest

from support import SERVER_DIR

import store


class Stored(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory()
        self.path = os.path.join(self.scratch.name, 'online.sqlite')

    def tearDown(self):
        self.scratch.cleanup()

    def test_what_a_killed_writer_was_told_is_stored_survives(self):
        # The writer reports each change after its call returns, then is killed mid-run.
        script = textwrap.dedent('''
            import sys
            sys.path.insert(0, %r)
            import store
            s = store.Store(%r)
            account = s.create_account('a@example.com', 'first password')
            persona = s.create_persona(account, 'Alpha')
            for i in range(1000000):
                s.set_score(persona, 'board', i)
                print(i, flush=True)
        ''' % (SERVER_DIR, self.path))
        writer = subprocess.Popen([sys.executable, '-c', script], stdout=subprocess.PIPE)
        last = None
        for _ in range(200):
            last = int(writer.stdout.readline())
        writer.send_signal(signal.SIGKILL)
        writer.wait()
        writer.stdout.close()
        s = store.Store(self.path)
        account = s.check_password('a@example.com', 'first password')
        self.assertIsNotNone(account)
        [(persona, name)] = s.personas(account)
        self.assertEqual(name, 'Alpha')
        [(who, score, _)] = s.scores('board')
        self.assertEqual(who, persona)
        self.assertGreaterEqual(score, last)
        s.close()

    def test_passwords_and_session_keys_are_kept_only_as_hashes(self):
        s = store.Store(self.path)
        account = s.create_account('b@example.com', 'correct horse')
        self.assertIsNone(s.create_account('B@example.com', 'other'))
        self.assertEqual(s.check_password('b@example.com', 'correct horse'), account)
        self.assertIsNone(s.check_password('b@example.com', 'correct hors'))
        self.assertIsNone(s.check_password('nobody@example.com', 'correct horse'))
        key = s.create_session(account)
        self.assertEqual(s.session(key), (account, None))
        self.assertIsNone(s.session(key + 'x'))
        s.end_session(key)
        self.assertIsNone(s.session(key))
        other = s.create_session(account)
        s.close()
        raw = b''
        for name in os.listdir(self.scratch.name):
            with open(os.path.join(self.scratch.name, name), 'rb') as f:
                raw += f.read()
        self.assertNotIn(b'correct horse', raw)
        self.assertNotIn(other.encode(), raw)
        # Two accounts with one password get different hashes.
        s = store.Store(self.path)
        second = s.create_account('c@example.com', 'correct horse')
        db = sqlite3.connect(self.path)
        rows = db.execute('SELECT password_salt, password_hash FROM accounts WHERE id IN (?, ?)',
                          (account, second)).fetchall()
        db.close()
        self.assertNotEqual(rows[0], rows[1])
        s.close()

    def test_outside_text_is_stored_as_text_and_a_failed_change_leaves_nothing(self):
        s = store.Store(self.path)
        account = s.create_account('d@example.com', 'pw')
        name = "Robert'); DROP TABLE personas;--"
        persona = s.create_persona(account, name)
        self.assertEqual(s.personas(account), [(persona, name)])
        self.assertIsNone(s.create_persona(account, name.upper()))
        friend = s.create_persona(account, 'Friend')
        s.add_friend(persona, friend)
        s.add_friend(persona, friend)
        self.assertEqual(s.friends(persona), [friend])
        game = s.create_game(persona, lambda game_id: b'\x00game %d' % game_id)
        self.assertEqual(s.game(game), (persona, b'\x00game %d' % game))
        report = s.add_report('race', game, b'report')
        self.assertEqual(s.reports('race'), [(report, game, b'report')])
        picture = s.add_picture(persona, 'photo', b'\xff\xd8')
        self.assertEqual(s.picture(picture), (persona, 'photo', b'\xff\xd8'))
        with self.assertRaises(RuntimeError):
            with s.transaction() as db:
                db.execute('INSERT INTO reports (kind, game_id, data, created) VALUES (?, ?, ?, ?)',
                           ('race', game, b'half', 0))
                raise RuntimeError('the change fails halfway')
        self.assertEqual(len(s.reports('race')), 1)
        s.remove_friend(persona, friend)
        self.assertEqual(s.friends(persona), [])
        s.close()

    def test_a_file_of_a_newer_server_is_refused(self):
        store.Store(self.path).close()
        db = sqlite3.connect(self.path)
        db.execute('PRAGMA user_version=%d' % (store.SCHEMA_VERSION + 1))
        db.close()
        with self.assertRaises(store.StoreError):
            store.Store(self.path)


if __name__ == '__main__':
    unittest.main()
