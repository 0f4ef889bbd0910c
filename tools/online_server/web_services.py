"""The game's web services under the "Url" configuration's host: each request names the
player's session key in its query ("?session=KEY&platform=PC") and carries a form. A key the
server did not hand out, or one whose session has ended, is refused with 403; the log names the
persona, never the key."""

import hashlib
import json
import os
import threading
from urllib.parse import parse_qs, urlsplit

import web
from components import locker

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


def _query_of(request):
    return parse_qs(request.path.partition('?')[2], keep_blank_values=True)


# What a photo note may call its picture.
PHOTO_TYPES = ('profile_pic', 'lumivista', 'snapshot')


def _photo_note(server, persona_id, fields):
    """Checks a photo note's fields (the confirmed Locker record of the persona it names, and its
    type); (status, body) of the answer."""
    cid = _one(fields, 'cid')
    kind = _one(fields, 'type')
    if cid is None or not cid.isdigit() or kind not in PHOTO_TYPES:
        return 400, b'bad photo\n'
    record = server.store.content(int(cid))
    if record is None or record['persona_id'] != persona_id:
        return 404, b'no such content\n'
    if record['status'] != locker.ACTIVE:
        return 409, b'not confirmed\n'
    if kind == 'profile_pic':
        server.profile_pictures[persona_id] = record['id']
    server.log.info('web photo %s persona=%d cid=%d', kind, persona_id, record['id'])
    return 200, b'OK'


@web.route('/web/photo/post', service='post_photo')
def post_photo_note(server, request, path):
    """The profile picture's note: a GET whose query names the record."""
    query = _query_of(request)
    persona_id = session_persona(server, query)
    if persona_id is None:
        return 403, 'text/plain', b'no such session\n'
    status, body = _photo_note(server, persona_id, query)
    return status, 'text/plain', body


@web.post_route('/web/photo/post')
def post_photo_report(server, request, path, query, body):
    """A photo's report: the same fields as a form, with its subjects."""
    persona_id = session_persona(server, query)
    if persona_id is None:
        return 403, 'text/plain', b'no such session\n'
    form = _form(body)
    if form is None:
        return 400, 'text/plain', b'bad form\n'
    status, answer = _photo_note(server, persona_id, form)
    return status, 'text/plain', answer


@web.post_route('/web/event', service='event')
def event_upload(server, request, path, query, body):
    """The game's telemetry text: lines of tagged values, kept as a count only."""
    persona_id = session_persona(server, query)
    if persona_id is None:
        return 403, 'text/plain', b'no such session\n'
    lines = [line for line in body.split(b'\n') if line.strip()]
    server.log.info('web event persona=%d: %d lines', persona_id, len(lines))
    return 200, 'text/plain', b'OK'


# The Locker's content, stored under the server's folder by record and sub-content.
MAX_UPLOAD = 1 << 20


def _locker_target(server, path, upload):
    """(record, file path) a /locker path names, or None."""
    parts = path.split('/')[2:]
    if upload:
        if not parts or parts[-1] != 'upload':
            return None
        parts = parts[:-1]
    if not 1 <= len(parts) <= 2 or not parts[0].isdigit():
        return None
    record = server.store.content(int(parts[0]))
    if record is None:
        return None
    sub = parts[1] if len(parts) == 2 else None
    if sub is not None and sub not in record['sub_contents']:
        return None
    return record, os.path.join(locker.content_folder(server, record['id']), sub or 'content')


@web.post_route('/locker/')
def locker_upload(server, request, path, query, body):
    target = _locker_target(server, path, True)
    if target is None:
        return 404, 'text/plain', b'no such content\n'
    record, where = target
    if record['status'] != locker.PENDING:
        return 409, 'text/plain', b'already confirmed\n'
    if len(body) > MAX_UPLOAD:
        return 413, 'text/plain', b'too large\n'
    os.makedirs(os.path.dirname(where), exist_ok=True)
    with open(where + '.new', 'wb') as out:
        out.write(body)
    os.replace(where + '.new', where)
    server.log.info('locker upload %d%s: %d bytes', record['id'], where[where.rfind('/'):], len(body))
    return 200, 'text/plain', b''


@web.route('/locker/')
def locker_content(server, request, path):
    target = _locker_target(server, urlsplit(request.path).path, False)
    if target is None or target[0]['status'] != locker.ACTIVE or not os.path.exists(target[1]):
        return 404, 'text/plain', b'no such content\n'
    with open(target[1], 'rb') as stored:
        return 200, 'image/jpeg', stored.read()


# Complaints about what a player put online: the petition service takes a form naming the
# complaining persona (the session's own), the reported one, the kind of complaint, the country
# and the subject, with the links moderators open to view, hide or show the content again.
COMPLAINT_TYPES = ('VulgarContent', 'HateSpeech', 'Harassment', 'SPAM', 'TerroristThreat', 'ChildSolicitation')
COMPLAINT_FIELDS = ('accountId', 'product', 'complaintType', 'target1accountId', 'country', 'subject', 'viewURL',
                    'hideURL', 'showURL')
MAX_SUBJECT = 47


def _complained_content(server, form, target_id):
    """The content id the complaint's view link names: a Locker record of the reported persona,
    or a wall post; None when the link names neither."""
    linked = parse_qs(urlsplit(_one(form, 'viewURL')).query, keep_blank_values=True)
    subject = _one(form, 'subject')
    if subject.startswith('LockerContent:'):
        cid = _one(linked, 'cid')
        record = server.store.content(int(cid)) if cid is not None and cid.isdigit() else None
        return record['id'] if record is not None and record['persona_id'] == target_id else None
    post = _one(linked, 'post_id')
    return int(post) if subject == 'FeedPost' and post is not None and post.lstrip('-').isdigit() else None


@web.post_route('/web/petition', service='content_petition')
def content_petition(server, request, path, query, body):
    persona_id = session_persona(server, query)
    if persona_id is None:
        return 403, 'text/plain', b'no such session\n'
    form = _form(body)
    if form is None or any(_one(form, name) is None for name in COMPLAINT_FIELDS):
        return 400, 'text/plain', b'bad complaint\n'
    reporter, target = _one(form, 'accountId'), _one(form, 'target1accountId')
    country, subject = _one(form, 'country'), _one(form, 'subject')
    if not reporter.isdigit() or int(reporter) != persona_id:
        return 403, 'text/plain', b'not your account\n'
    if _one(form, 'complaintType') not in COMPLAINT_TYPES or not target.isdigit() or \
            not (len(country) == 2 and country.isalpha()) or not 0 < len(subject) <= MAX_SUBJECT:
        return 400, 'text/plain', b'bad complaint\n'
    content_id = _complained_content(server, form, int(target))
    if content_id is None:
        return 404, 'text/plain', b'no such content\n'
    petition_id = server.store.add_petition(persona_id, content_id, [int(target)], subject,
                                            _one(form, 'complaintType'))
    server.log.info('web petition %d persona=%d target=%s %s %s cid=%d country=%s', petition_id, persona_id,
                    target, _one(form, 'complaintType'), subject, content_id, country)
    return 200, 'text/plain', b'OK'


def _moderators_only(server, request, path):
    """The moderators' links: the local server has no moderators, so nobody may open them."""
    return 403, 'text/plain', b'moderators only\n'


web.route('/web/petition/view', service='content_rep_view')(_moderators_only)
web.route('/web/petition/hide', service='content_rep_hide')(_moderators_only)
web.route('/web/petition/show', service='content_rep_show')(_moderators_only)


# The feature switches the game's pages fetch once a player is signed in: photos may be posted.
# Without newer page bundles the rivalry pages' own server side is not served here, so the server
# says it is not active and names no bundle.
SERVER_MANIFEST = {'serverActive': False, 'allow': {'postPhotos': True}, 'bundles': {}}
BUNDLE_SUFFIX = '.BNDL'


class PageBundles:
    """The newer screen bundles of a folder: each file <page>.BNDL offered to the page of that
    name with the MD5 of its bytes as they were when the server started. The file is served as it
    is when asked for, so a file changed since then no longer matches its digest."""

    def __init__(self, folder):
        self.folder = folder
        self.digests = {}  # file name: MD5 in hex
        for name in sorted(os.listdir(folder)):
            path = os.path.join(folder, name)
            if name.endswith(BUNDLE_SUFFIX) and len(name) > len(BUNDLE_SUFFIX) and os.path.isfile(path):
                with open(path, 'rb') as f:
                    self.digests[name] = hashlib.md5(f.read()).hexdigest()

    def records(self, base_url):
        return {name[:-len(BUNDLE_SUFFIX)]: {'url': '%s/web/bundles/%s' % (base_url, name), 'isDelta': False,
                                             'md5': digest}
                for name, digest in self.digests.items()}

    def read(self, name):
        """The bytes of an offered file; None for a name the folder did not offer."""
        if name not in self.digests:
            return None
        with open(os.path.join(self.folder, name), 'rb') as f:
            return f.read()


def manifest_document(server):
    bundles = getattr(server, 'page_bundles', None)
    if bundles is None or not bundles.digests:
        return SERVER_MANIFEST
    base = server.config_sections()['Url']['vantix_host']
    return dict(SERVER_MANIFEST, serverActive=True, bundles=bundles.records(base))


@web.route('/web/manifest', service='server_manifest')
def server_manifest(server, request, path):
    return 200, 'application/json', json.dumps(manifest_document(server), sort_keys=True).encode('utf-8')


@web.route('/web/bundles/', service='page_bundles')
def page_bundle(server, request, path):
    bundles = getattr(server, 'page_bundles', None)
    body = bundles.read(path[len('/web/bundles/'):]) if bundles is not None else None
    if body is None:
        return 404, 'text/plain', b'no such bundle\n'
    server.log.info('web bundle %s %d bytes', path[len('/web/bundles/'):], len(body))
    return 200, 'application/octet-stream', body
