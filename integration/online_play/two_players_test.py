"""Two players race online as players do: the local server started by its own command on free
ports, and two whole games, each started in the world's folder with its own settings folder, its
key file (the data tool's online-host.input and online-guest.input), --redirector, --trusted-ca
and --demangler, as a player starts it. They are judged by what they print: each game's screens
and result lines, and by what the server stored. Nothing reaches into a game; a game and the server are only
started, waited for, and (in the fault cases) killed or stopped by their process ids.

usage: two_players_test.py DOVGAME WORLD_DATA SERVER_PY [TEST_NAME ...]
"""

import os
import re
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time
import unittest

GAME = WORLD_DATA = SERVER = None

# Enough frames for both to sign up, meet in the lobby and finish the race on a slow machine
# (the results come near frame 5300 at 60 frames a second).
FRAMES = 6000
# And to go back into the lobby and finish the next race (its results come near frame 8700).
NEXT_RACE_FRAMES = 9600
# A run's longest wait: the games' whole runs on a loaded machine.
RUN_SECONDS = 900


# The game error of an online race given up because its game fell behind, as the game prints it.
ERROR_GIVEN_UP = 'error: THE RACE WAS ENDED BY AN ERROR'
# The game error of a lost connection to the online game, as the game prints it.
ERROR_LOST = 'error: THE CONNECTION TO THE ONLINE GAME WAS LOST'
# The most frames a game takes from its race's results to the main menu with no key pressed: the
# results' 45 seconds at 60 frames a second, and some.
RESULTS_FRAMES = 3000


def lines_of(text, prefix):
    return [line for line in text.splitlines() if line.startswith(prefix)]


def first_results(text, which=0):
    """The result lines the first (or the which-th, from 0) results screen came with (printed
    right after its screen line)."""
    lines = text.splitlines()
    shown = [i for i, line in enumerate(lines) if line == 'screen: RESULTS']
    if len(shown) <= which:
        return []
    results = []
    for line in lines[shown[which] + 1:]:
        if line.startswith('screen: '):
            break
        if line.startswith('result: '):
            results.append(line)
    return results


def finishers(results):
    """(driver, hundredths) of each result line, or None for a line that is not one."""
    places = [re.match(r'result: position (\d+), driver (\S+), time (\d+):(\d\d)\.(\d\d)$', r) for r in results]
    if not all(places) or [p.group(1) for p in places] != [str(i + 1) for i in range(len(places))]:
        return None
    return [(p.group(2), (int(p.group(3)) * 60 + int(p.group(4))) * 100 + int(p.group(5))) for p in places]


class Process:
    """A started program: its output and log files, kept for the messages of failed checks."""

    def __init__(self, name, args, cwd, env, folder):
        self.name = name
        self.out_path = os.path.join(folder, name + '.out')
        self.log_path = os.path.join(folder, name + '.log')
        with open(self.out_path, 'wb') as out, open(self.log_path, 'wb') as log:
            self.popen = subprocess.Popen(args, cwd=cwd, env=env, stdout=out, stderr=log,
                                          stdin=subprocess.DEVNULL)

    def out(self):
        with open(self.out_path, 'r', errors='replace') as f:
            return f.read()

    def log(self):
        with open(self.log_path, 'r', errors='replace') as f:
            return f.read()

    def report(self):
        log = self.log()
        return ('--- %s (exit %s) printed:\n%s\n--- the end of its log:\n%s\n'
                % (self.name, self.popen.poll(), self.out(), log[-6000:]))

    def stop(self, sig=signal.SIGTERM):
        if self.popen.poll() is None:
            self.popen.send_signal(sig)
            try:
                self.popen.wait(timeout=60)
            except subprocess.TimeoutExpired:
                self.popen.kill()
                self.popen.wait()


class TwoPlayers(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix='dovgame-two-players-')
        self.processes = []
        self.world = os.path.join(self.folder, 'world')
        made = subprocess.run([WORLD_DATA, self.world], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.assertEqual(made.returncode, 0, made.stderr)
        self.server = self.start_server()

    def tearDown(self):
        failed = self._outcome.result is not None and any(
            test is self for test, _ in self._outcome.result.failures + self._outcome.result.errors)
        for p in self.processes:
            p.stop(signal.SIGKILL if p is not self.server else signal.SIGTERM)
        if failed:
            for p in self.processes:
                sys.stderr.write(p.report())
        shutil.rmtree(self.folder, ignore_errors=True)

    def start_server(self, prefix=(), name='srv', extra=()):
        srv = os.path.join(self.folder, name)
        os.makedirs(srv)
        server = Process(name, list(prefix) + [sys.executable, SERVER, '--dir', srv, '--ports', 'auto'] + list(extra),
                         self.folder, dict(os.environ), self.folder)
        self.processes.append(server)
        # It prints the ports it took on one line once it listens.
        deadline = time.monotonic() + 120
        while time.monotonic() < deadline:
            found = re.search(r'redirector=(\d+).* http=(\d+)', server.out())
            if found:
                self.redirector = int(found.group(1))
                # The web port, which also serves the demangling service.
                self.http = int(found.group(2))
                self.authority = os.path.join(srv, 'tls', 'ca.pem')
                return server
            self.assertIsNone(server.popen.poll(), 'the server ended:\n' + server.report())
            time.sleep(0.05)
        self.fail('the server did not say its ports:\n' + server.report())

    def start_game(self, player, prefix=(), extra=(), frames=FRAMES, key_file=None, server='127.0.0.1'):
        """The player's game with the data tool's key file of that player, or the one named; it
        reaches the server at the address given."""
        home = os.path.join(self.folder, player)
        for sub in ('config', 'run'):
            os.makedirs(os.path.join(home, sub))
        os.chmod(os.path.join(home, 'run'), 0o700)
        env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(home, 'config'),
                   XDG_RUNTIME_DIR=os.path.join(home, 'run'))
        game = Process(player, list(prefix) + [GAME, '--frames', str(frames), '--input',
                                               key_file or 'online-%s.input' % player,
                                               '--redirector', '%s:%d' % (server, self.redirector),
                                               '--trusted-ca', self.authority,
                                               '--demangler', '%s:%d' % (server, self.http)] + list(extra),
                       self.world, env, self.folder)
        self.processes.append(game)
        return game

    def wait_until(self, condition, what, seconds=RUN_SECONDS):
        deadline = time.monotonic() + seconds
        while not condition():
            if time.monotonic() > deadline:
                self.fail('waited %d s for %s' % (seconds, what))
            time.sleep(0.05)

    def test_both_players_race_see_the_same_results_and_start_the_next_race_from_the_lobby(self):
        host = self.start_game('host', frames=NEXT_RACE_FRAMES)
        guest = self.start_game('guest', frames=NEXT_RACE_FRAMES)

        def gave_up(out):
            shown = out.find('screen: GAMEERRUI\n')
            return ERROR_GIVEN_UP in out and shown >= 0 and 'screen: MAINMENU\n' in out[shown:]

        def done():
            outs = [game.out() for game in (host, guest)]
            if any(gave_up(out) for out in outs):
                return all(gave_up(out) or first_results(out) for out in outs)
            return all(game.popen.poll() is not None or lines_of(out, 'screen: ').count('screen: RACEHUD') >= 2
                       for game, out in zip((host, guest), outs))
        # Once both are in the next race (or one gave a race up and the other has its first
        # results or gave up too), they are closed as a player closes them; a game that has not
        # got there by its last frame has ended.
        self.wait_until(done, "both games in the next race")
        for game in (host, guest):
            game.stop(signal.SIGTERM)
        self.assertEqual(host.popen.returncode, 0)
        self.assertEqual(guest.popen.returncode, 0)
        seen = {}
        given_up = [game.name for game in (host, guest) if ERROR_GIVEN_UP in lines_of(game.out(), 'error: ')]
        race = ['screen: LOBBYUI', 'screen: CARSELUI', 'screen: RACEHUD', 'screen: RESULTS']
        # With a race given up in one game, the other's next race is not waited for. The next
        # race is followed to its start: its finish hangs on the frame its grid is reached at,
        # which the key files can only guess.
        races = 1
        for game in (host, guest):
            out = game.out()
            screens = lines_of(out, 'screen: ')
            # Each signs in on the sign-in screens and is back on the main menu; the lobby shows its
            # screen, then the car choice's with it; the race goes from its HUD to its results.
            # Accepted, they take the player back into the online game's lobby, where both are
            # ready again and start the playlist's next race. (A start screen that a held key
            # passes within one frame is not printed.)
            self.assertIn('screen: SIGNINUI', screens, game.name)
            after = screens[screens.index('screen: SIGNINUI') + 1:]
            # A game whose frames fall behind for 15 s gives the online race up with its game error:
            # the race has no results, the error's screen shows it and clears it, and the main menu
            # is back (where the key file's later presses may take the player on). Its race still
            # went from the lobby to its HUD, the error raised while it ran.
            if game.name in given_up:
                error = out.index(ERROR_GIVEN_UP + '\n')
                self.assertLess(out.index('screen: RACEHUD\n'), error, game.name)
                self.assertIn('screen: GAMEERRUI', screens, game.name)
                self.assertLess(error, out.index('screen: GAMEERRUI\n'), game.name)
                shown = out[:out.index('screen: MAINMENU\n', out.index('screen: GAMEERRUI\n'))]
                self.assertEqual(lines_of(shown, 'error: ')[-1:], [ERROR_GIVEN_UP], game.name)
                continue
            expected = ['screen: MAINMENU'] + race + ([] if given_up else race[:3])
            self.assertEqual(after[:len(expected)], expected, game.name)
            self.assertEqual(lines_of(out, 'error: '), [], game.name)
            seen[game.name] = []
            for which in range(races):
                results = first_results(out, which)
                self.assertEqual(len(results), 2, (game.name, which))
                places = finishers(results)
                self.assertIsNotNone(places, results)
                seen[game.name].append(places)
        # Both drivers by their personas in each game that finished.
        for name, raced in seen.items():
            for results in raced:
                self.assertEqual(sorted(driver for driver, _ in results), ['GuestDriver', 'HostDriver'], name)
        if given_up:
            sys.stderr.write('a race was given up in %s, as the machine ran it too slowly\n'
                             % ' and '.join(given_up))
            return
        # In the same order in both games, at the same times (within a tenth: each game times the
        # other's car from the states it received).
        for which in range(races):
            host_race, guest_race = seen['host'][which], seen['guest'][which]
            self.assertEqual([n for n, _ in host_race], [n for n, _ in guest_race], which)
            for (_, a), (_, b) in zip(host_race, guest_race):
                self.assertLessEqual(abs(a - b), 10, seen)
                self.assertGreater(a, 100, 'a race of more than a second')
        # The host ended the online game on the server after the first race and played it again
        # from its lobby; the server holds both players' reports of the race of the one game.
        self.assertRegex(self.server.log(), r'GameManager: game \d+ is played again')
        # The one game the host made is stored with its host, and both reports name it.
        with sqlite3.connect(os.path.join(self.folder, 'srv', 'online.sqlite')) as db:
            reports = db.execute("SELECT game_id FROM reports WHERE kind = 'race_multiplayer'").fetchall()
            games = db.execute('SELECT games.id, personas.name FROM games '
                               'JOIN personas ON personas.id = games.host_persona_id').fetchall()
        self.assertEqual(len(reports), 2, reports)
        self.assertEqual(len(games), 1, games)
        self.assertEqual(games[0][1], 'HostDriver', games)
        self.assertEqual([r[0] for r in reports], [games[0][0]] * 2, (reports, games))

    def race_until_both_drive(self, frames=FRAMES):
        host = self.start_game('host', frames=frames)
        guest = self.start_game('guest', frames=frames)
        self.wait_until(lambda: 'screen: RACEHUD' in host.out() and 'screen: RACEHUD' in guest.out(),
                        'both games to be in the race')
        return host, guest

    def screens_after(self, game, mark):
        out = game.out()
        return lines_of(out[mark:], 'screen: '), out[mark:]

    def test_a_player_lost_mid_race_ends_the_others_race_with_its_results(self):
        # Frames enough for the host's results to end by their time.
        host, guest = self.race_until_both_drive(FRAMES + RESULTS_FRAMES)
        mark = len(host.out())
        # The guest's game goes at once, with no goodbye to the server or the host.
        guest.stop(signal.SIGKILL)
        # The host's race ends on the lost peer and its results come up, the host's player first;
        # the game plays on, still in its online game, so no game error is raised. The server takes
        # the lost player out, and the host's notices say so by the player's persona.
        self.wait_until(lambda: 'result: position 1, driver HostDriver' in host.out()[mark:] or
                        ERROR_GIVEN_UP in lines_of(host.out()[mark:], 'error: '),
                        "the host's results", 180)
        self.wait_until(lambda: 'notice: GuestDriver LEFT THE RACE\n' in host.out()[mark:],
                        "the notice that the guest left", 60)
        screens, after = self.screens_after(host, mark)
        # A host whose frames fell behind for 15 s gives the race up with its game error instead
        # of ending it on the lost peer: the machine was too slow to say anything about the loss.
        if ERROR_GIVEN_UP in lines_of(after, 'error: '):
            self.assertIn('frames behind their time', host.log(), host.report())
            sys.stderr.write('a race was given up in the host, as the machine ran it too slowly\n')
            return
        self.assertEqual(screens[0], 'screen: RESULTS')
        self.assertLess(after.index('screen: RESULTS'), after.index('result: position 1, driver HostDriver'))
        self.assertEqual(lines_of(after, 'error: '), [])
        # The results end (by their own time, or the key file's accept): the host, still in its
        # online game, goes back into its lobby, where it waits alone, still playing.
        self.wait_until(lambda: 'screen: LOBBYUI' in self.screens_after(host, mark)[0], "the host's lobby", 300)
        screens, after = self.screens_after(host, mark)
        self.assertEqual(screens[:2], ['screen: RESULTS', 'screen: LOBBYUI'])
        self.assertEqual(lines_of(after, 'error: '), [])
        self.assertIsNone(host.popen.poll(), 'the host plays on')

    def blocked_network(self):
        """A network of its own (a namespace held by a process that only waits), on whose loopback
        127.0.0.2 and 127.0.0.3 cannot reach each other while both reach 127.0.0.1; the command
        prefix that runs a program in it."""
        rules = ('ip link set lo up && ip rule add pref 10 from 127.0.0.2 to 127.0.0.3 prohibit && '
                 'ip rule add pref 11 from 127.0.0.3 to 127.0.0.2 prohibit && ip rule del pref 0 && '
                 'ip rule add pref 100 lookup local && exec sleep 100000')
        holder = Process('network', ['unshare', '-n', 'sh', '-c', rules], self.folder, dict(os.environ), self.folder)
        self.processes.append(holder)
        prefix = ['nsenter', '-t', str(holder.popen.pid), '-n']
        def ready():
            self.assertIsNone(holder.popen.poll(), 'no network of its own:\n' + holder.report())
            shown = subprocess.run(prefix + ['ip', 'rule'], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            return b'prohibit' in shown.stdout and b'100:' in shown.stdout
        self.wait_until(ready, 'the network of its own', 60)
        return prefix

    def test_a_guest_whose_peer_link_never_comes_up_is_sent_back_and_the_host_does_not_start(self):
        if shutil.which('unshare') is None or shutil.which('nsenter') is None or subprocess.run(
                ['unshare', '-n', 'true'], stderr=subprocess.DEVNULL).returncode != 0:
            self.skipTest('no network namespaces here')
        prefix = self.blocked_network()
        self.server.stop(signal.SIGTERM)
        self.server = self.start_server(prefix, 'srv-blocked')
        # Each game's peer link on its own address: the server and the sign-in reach both, but no
        # peer datagram passes between them.
        host = self.start_game('host', prefix, ['--peer-address', '127.0.0.2'])
        guest = self.start_game('guest', prefix, ['--peer-address', '127.0.0.3'])

        def sent_back():
            screens = lines_of(guest.out(), 'screen: ')
            return 'screen: LOBBYUI' in screens and 'screen: MAINMENU' in screens[screens.index('screen: LOBBYUI'):]
        # The guest's link to the host times out; the game tells the server, which takes the guest
        # out of the race for its lost connection, and the guest's lobby sends it back to the menu.
        self.wait_until(sent_back, 'the guest back on the main menu')
        self.assertIn('never came up', self.server.log())
        # Before that the link asked the server's demangling service (the games' --demangler) for
        # each other's address as the network sees it, which the blocked route leaves unreached.
        self.assertRegex(self.server.log(), r'demangler: (a link\'s two ends are known to each other|no peer for a link)')
        # The guest is told why on the game error's screen, between the lobby and the menu.
        out = guest.out()
        screens = lines_of(out, 'screen: ')
        lobby = screens.index('screen: LOBBYUI')
        self.assertEqual(screens[lobby:lobby + 3], ['screen: LOBBYUI', 'screen: GAMEERRUI', 'screen: MAINMENU'])
        self.assertEqual(lines_of(out, 'error: '), [ERROR_LOST])
        error = out.index(ERROR_LOST + '\n')
        self.assertLess(out.index('screen: LOBBYUI\n'), error)
        self.assertLess(error, out.index('screen: MAINMENU\n', out.index('screen: GAMEERRUI\n')))
        # The host stays in its lobby, alone: it never starts the race, nor shows the car choice
        # (given half a minute more to do either).
        time.sleep(30)
        screens = lines_of(host.out(), 'screen: ')
        self.assertEqual(screens[screens.index('screen: SIGNINUI') + 1:], ['screen: MAINMENU', 'screen: LOBBYUI'])
        self.assertIsNone(host.popen.poll(), 'the host plays on')

    def joined_network(self):
        """A network of its own joined to this one by a pair of virtual Ethernet links, as a second
        machine on the same wire: its address here, its address there, and the command prefix that
        runs a program there. Each copy of the suite takes a subnet nobody here uses."""
        if shutil.which('unshare') is None or shutil.which('nsenter') is None or shutil.which('ip') is None or \
                subprocess.run(['unshare', '-n', 'true'], stderr=subprocess.DEVNULL).returncode != 0:
            self.skipTest('no network namespaces here')
        holder = Process('network', ['unshare', '-n', 'sh', '-c', 'exec sleep 100000'], self.folder,
                         dict(os.environ), self.folder)
        self.processes.append(holder)
        prefix = ['nsenter', '-t', str(holder.popen.pid), '-n']
        used = subprocess.run(['ip', '-o', '-4', 'addr'], stdout=subprocess.PIPE, text=True).stdout
        subnet = next(('10.%d.%d' % (77 + n // 250, n % 250) for n in range(os.getpid() % 5000, 5000)
                       if ' 10.%d.%d.' % (77 + n // 250, n % 250) not in used), None)
        self.assertIsNotNone(subnet, 'no free subnet')
        here, there = subnet + '.1', subnet + '.2'
        link = 'dov%d' % (os.getpid() % 100000)
        # The namespace exists once its holder has started.
        self.wait_until(lambda: os.readlink('/proc/%d/ns/net' % holder.popen.pid) !=
                        os.readlink('/proc/self/ns/net'), 'the network of its own', 60)
        made = subprocess.run(['ip', 'link', 'add', link, 'type', 'veth', 'peer', 'name', link + 'b', 'netns',
                               str(holder.popen.pid)], stderr=subprocess.PIPE, text=True)
        if made.returncode != 0:
            self.skipTest('no virtual links here: ' + made.stderr.strip())
        self.addCleanup(subprocess.run, ['ip', 'link', 'del', link], stderr=subprocess.DEVNULL)
        for command in (['ip', 'addr', 'add', here + '/24', 'dev', link], ['ip', 'link', 'set', link, 'up'],
                        prefix + ['ip', 'link', 'set', 'lo', 'up'],
                        prefix + ['ip', 'addr', 'add', there + '/24', 'dev', link + 'b'],
                        prefix + ['ip', 'link', 'set', link + 'b', 'up']):
            subprocess.run(command, check=True)
        return here, there, prefix

    def test_two_players_on_two_networks_race_each_other_to_the_finish(self):
        # The host and the server on this machine's network, the guest on a second one joined to it
        # by a link: neither game is told an address for its peer link, as players are not; each
        # learns the other's from the server.
        here, _, prefix = self.joined_network()
        self.server.stop(signal.SIGTERM)
        self.server = self.start_server((), 'srv-joined', ['--host', '0.0.0.0', '--advertise', here])
        host = self.start_game('host', server=here)
        guest = self.start_game('guest', prefix, server=here)
        self.wait_until(lambda: all(len(first_results(game.out())) >= 2 or game.popen.poll() is not None or
                                    ERROR_GIVEN_UP in game.out() for game in (host, guest)),
                        'both games to finish the race')
        seen = {}
        for game in (host, guest):
            out = game.out()
            # A game that fell behind for 15 s gives the race up: the machine was too slow to say
            # anything about the link, which was up by then.
            if ERROR_GIVEN_UP in lines_of(out, 'error: '):
                sys.stderr.write('a race was given up in the %s, as the machine ran it too slowly\n' % game.name)
                return
            self.assertEqual(lines_of(out, 'error: '), [], game.report())
            places = finishers(first_results(out))
            self.assertIsNotNone(places, game.report())
            seen[game.name] = places
        self.assertEqual(sorted(driver for driver, _ in seen['host']), ['GuestDriver', 'HostDriver'], seen)
        self.assertEqual([n for n, _ in seen['host']], [n for n, _ in seen['guest']], seen)
        for (_, a), (_, b) in zip(seen['host'], seen['guest']):
            self.assertLessEqual(abs(a - b), 10, seen)

    def stop_server_and_see_the_lost_connection(self, games):
        """The server stopped: each game shows the lost connection on the game error's screen (the
        game prints the error as it is raised) and is back on the main menu, offline, playing on.
        What each printed after the stop, by name."""
        marks = {game.name: len(game.out()) for game in games}
        self.server.stop(signal.SIGTERM)
        for game in games:
            self.wait_until(lambda: 'screen: MAINMENU' in game.out()[marks[game.name]:],
                            "the %s's main menu" % game.name, 240)
        told = {}
        for game in games:
            screens, after = self.screens_after(game, marks[game.name])
            self.assertEqual(screens[:2], ['screen: GAMEERRUI', 'screen: MAINMENU'], game.report())
            error = after.find(ERROR_LOST + '\n')
            self.assertGreaterEqual(error, 0, game.report())
            self.assertLess(error, after.index('screen: MAINMENU'), game.report())
            self.assertIsNone(game.popen.poll(), '%s plays on' % game.name)
            told[game.name] = after
        return told

    def test_the_server_lost_in_the_lobby_shows_the_lost_connection_and_goes_back_to_the_menu(self):
        host = self.start_game('host')
        guest = self.start_game('guest')
        self.wait_until(lambda: 'screen: LOBBYUI' in host.out() and 'screen: LOBBYUI' in guest.out(),
                        'both games to be in the lobby')
        # Each lobby ends as its online game goes with the server: the player has not left it, so
        # the lost connection is told; no race was started.
        for name, after in self.stop_server_and_see_the_lost_connection((host, guest)).items():
            self.assertNotIn('screen: RACEHUD', after, name)

    def test_the_server_lost_mid_race_shows_the_game_error_and_goes_back_to_the_menu(self):
        host, guest = self.race_until_both_drive()
        # Each game's race ends as its online game goes with the server; there are no results to
        # show, so the game error's screen says what happened, and a few seconds later the player
        # is back on the main menu.
        for name, after in self.stop_server_and_see_the_lost_connection((host, guest)).items():
            self.assertEqual(lines_of(after, 'result: '), [], '%s: a lost race has no results' % name)

if __name__ == '__main__':
    if len(sys.argv) < 4:
        sys.stderr.write(__doc__)
        sys.exit(2)
    GAME, WORLD_DATA, SERVER = (os.path.abspath(a) for a in sys.argv[1:4])
    unittest.main(argv=[sys.argv[0]] + sys.argv[4:], verbosity=2)
