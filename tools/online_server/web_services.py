"""The game's web services under the "Url" configuration's host: each request names the
player's session key in its query ("?session=KEY&platform=PC") and carries a form. A key the
server did not hand out, or one whose session has ended, is refused with 403; the log names the
persona, never the key."""

import threading
from urllib.parse import parse_qs

import web

# A persona name is at most 20 bytes on the wire; a list holds at most 100 friends.
MAX_NAME = 20
MAX_FRIENDS = 100
FRIEND_TYPES = ('add', 'remove', 'full_list')


def _form(body):
    try:
        return parse_qs(body.decode('utf-8'), keep_blank_values=True, strict_parsing=False)
    except UnicodeDecodeError:
        return None


def _one(values, name):
    found = values.get(name)
    return found[0] if found and len(found) == 1 else None


def session_persona(server, query):
    """The persona id of the query's session key, or None."""
    key = _one(query, 'session')
    if not key:
        return None
    row = server.store.session(key)
    return row[1] if row and row[1] is not None else None


def _valid_name(name):
    return name is not None and 0 < len(name.encode('utf-8')) <= MAX_NAME


class FriendsCopies:
    """The friends web service's copy of each persona's list, as the game uploads it."""

    def __init__(self):
        self.lock = threading.Lock()
        self.lists = {}  # persona id: list of names in the order they came

    def apply(self, persona_id, kind, names):
        with self.lock:
            current = self.lists.setdefault(persona_id, [])
            if kind == 'full_list':
                current[:] = names
            elif kind == 'add' and names[0] not in current:
                current.append(names[0])
            elif kind == 'remove' and names[0] in current:
                current.remove(names[0])
            return list(current)


@web.post_route('/web/friends', service='friend_upload')
def friend_upload(server, request, path, query, body):
    persona_id = session_persona(server, query)
    if persona_id is None:
        return 403, 'text/plain', b'no such session\n'
    form = _form(body)
    kind = _one(form, 'type') if form is not None else None
    if kind not in FRIEND_TYPES:
        return 400, 'text/plain', b'bad type\n'
    if kind == 'full_list':
        listed = _one(form, 'friends_list')
        names = [n for n in listed.split(',') if n] if listed is not None else None
    else:
        names = [_one(form, 'friend')]
    if names is None or len(names) > MAX_FRIENDS or not all(_valid_name(n) for n in names) or \
            (kind != 'full_list' and not names):
        return 400, 'text/plain', b'bad friends\n'
    held = server.friend_copies.apply(persona_id, kind, names)
    server.log.info('web friends %s persona=%d: %d held', kind, persona_id, len(held))
    return 200, 'text/plain', b'ok\n'
