"""Two players make friends and one invites the other into its race, as players do: the local
server started by its own command, and two whole games, each in the world's folder with its own
settings folder, --redirector and --trusted-ca, and a key file of its player's presses. Each key
file signs up as the data tool's online key files do (their presses before the main menu), then
plays the friends screen: the host opens it (right on the menu), types the guest's persona and
sends it a friend request; the guest, on its own friends screen, sees the request come and accepts
it (right); the host invites its new friend (right shift), goes back to the menu and makes an
online race; the guest sees the invite come and accepts it (left), which takes it into the host's
race and its lobby. They are judged by what they print: their screens and notices, and by what
the server stored.

usage: friends_test.py DOVGAME WORLD_DATA SERVER_PY [TEST_NAME ...]
"""

import os
import sqlite3
import sys
import unittest

import two_players_test as players

# Enough frames for the sign-up, the friends screens and the join on a slow machine, at 60
# frames a second.
FRAMES = 6600

# The presses of each player after its sign-up, by frame: the host's request, invite and race,
# the guest's answer and its join. The main menu comes some time after the signed-in screen's
# last press (frame 1900), so the friends key is pressed twice (a second press on the friends
# screen does nothing: it answers the first friend request, of which there is none yet), as is
# the key that accepts the request.
HOST_KEYS = [(2300, 'right'), (2500, 'right'), (2700, 'enter'), (2800, 'text GuestDriver'), (2810, 'enter'),
             (3900, 'rshift'), (4100, 'escape'), (4300, 'rshift'), (4500, 'rshift')]
GUEST_KEYS = [(2300, 'right'), (2500, 'right'), (3300, 'right'), (3500, 'right'), (5200, 'left')]


# A picture of a player's screen, FRAME:FILE, for each player DOV_FRIENDS_PICTURE names
# ("host=3800:/tmp/host.png,guest=4600:/tmp/guest.png"): that game in a desktop window under
# Xvfb, drawn on OpenGL (so slower: name both players, so that both keep the same pace).
PICTURE = {}
for entry in filter(None, os.environ.get('DOV_FRIENDS_PICTURE', '').split(',')):
    who, shot = entry.split('=', 1)
    PICTURE[who] = (['xvfb-run', '-a', '-s', '-screen 0 1280x720x24'],
                    ['--window=sdl', '--graphics=gl', '--size', '640x360', '--screenshot', shot])


def key_file(world, player, presses):
    """The data tool's key file of the player up to its signed-in screen, then the presses."""
    with open(os.path.join(world, 'online-%s.input' % player)) as f:
        lines = [line for line in f if not line.startswith('#') and int(line.split()[0]) < 2000]
    for frame, key in presses:
        if key.startswith('text '):
            lines.append('%d %s\n' % (frame, key))
        else:
            lines.append('%d %s down\n%d %s up\n' % (frame, key, frame + 1, key))
    path = os.path.join(world, 'friends-%s.input' % player)
    with open(path, 'w') as f:
        f.write('# %s: signs up, then plays the friends screen\n' % player)
        f.writelines(lines)
    return os.path.basename(path)


def screens(text):
    return [line for line in text.splitlines() if line.startswith('screen: ')]


class Friends(unittest.TestCase):
    # The two-player test's set-up (the world and the server), its clean-up and its waits; not its
    # tests.
    setUp = players.TwoPlayers.setUp
    tearDown = players.TwoPlayers.tearDown
    start_server = players.TwoPlayers.start_server
    wait_until = players.TwoPlayers.wait_until

    start_game = players.TwoPlayers.start_game

    def start_friend(self, player, presses):
        """The player's game as a player starts it, with the player's own key file."""
        prefix, extra = PICTURE.get(player, ((), ()))
        return self.start_game(player, prefix=prefix, extra=extra, frames=FRAMES,
                               key_file=key_file(self.world, player, presses))

    def test_a_friend_request_accepted_and_an_invite_taken_into_the_inviters_lobby(self):
        host = self.start_friend('host', HOST_KEYS)
        guest = self.start_friend('guest', GUEST_KEYS)
        self.wait_until(lambda: host.popen.poll() is not None and guest.popen.poll() is not None,
                        'both games to play their frames')
        host_out, guest_out = host.out(), guest.out()
        for game, out in ((host, host_out), (guest, guest_out)):
            self.assertEqual(game.popen.returncode, 0, game.report())
            self.assertIn('screen: FRIENDSUI', screens(out), game.report())
        # The guest heard the request come while its friends screen was up, then the invite.
        request = guest_out.find('notice: HostDriver WANTS TO BE YOUR FRIEND\n')
        invite = guest_out.find('notice: HostDriver INVITES YOU TO A RACE\n')
        self.assertGreater(request, guest_out.index('screen: FRIENDSUI'), guest.report())
        self.assertGreater(invite, request, guest.report())
        # Each heard of its new friend once: the guest as it accepted the request (after the
        # request came, before the invite), the host as its request was accepted. The invite the
        # host sent is no new friend.
        added = 'notice: A NEW FRIEND WAS ADDED\n'
        self.assertEqual(host_out.count(added), 1, host.report())
        self.assertEqual(guest_out.count(added), 1, guest.report())
        self.assertGreater(guest_out.index(added), request, guest.report())
        self.assertLess(guest_out.index(added), invite, guest.report())
        # The host made its race and waits in its lobby; the guest's accepted invite took it from
        # its friends screen into that race's lobby, not by matchmaking.
        self.assertIn('screen: LOBBYUI', screens(host_out)[screens(host_out).index('screen: FRIENDSUI'):],
                      host.report())
        after = screens(guest_out)[screens(guest_out).index('screen: FRIENDSUI'):]
        self.assertEqual(after[:2], ['screen: FRIENDSUI', 'screen: LOBBYUI'], guest.report())
        # The server holds the two players as friends of each other, both ways.
        with sqlite3.connect(os.path.join(self.folder, 'srv', 'online.sqlite')) as db:
            pairs = db.execute('SELECT a.name, b.name FROM friends JOIN personas a ON a.id = friends.persona_id '
                               'JOIN personas b ON b.id = friends.friend_id ORDER BY a.name').fetchall()
        self.assertEqual(pairs, [('GuestDriver', 'HostDriver'), ('HostDriver', 'GuestDriver')])

if __name__ == '__main__':
    if len(sys.argv) < 4:
        sys.stderr.write(__doc__)
        sys.exit(2)
    players.GAME, players.WORLD_DATA, players.SERVER = (os.path.abspath(a) for a in sys.argv[1:4])
    unittest.main(argv=[sys.argv[0]] + sys.argv[4:], verbosity=2)
