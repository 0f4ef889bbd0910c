"""The game's web services on the TLS web port: the friends web service's uploads by session
key, refused without a live key, over plain HTTP, or with a bad form; the petition service's
complaints about content, whose moderators' links open to nobody; and the pages' feature
switches."""

import json
import os
import shutil
import ssl
import tempfile
import urllib.parse
import unittest
import urllib.error
import urllib.request

from support import ServerProcess, call, client_context, connect, read_packet

import framing
import heat2
from components import authentication, locker
from test_gamemanager import logged_in
from test_locker import answer


def form(**fields):
    return urllib.parse.urlencode(fields).encode()


def fetch(url, body=None, ca=None):
    """(status, body) of a GET, or of a form POST when there is a body."""
    request = urllib.request.Request(url, data=body, method='GET' if body is None else 'POST',
                                     headers={} if body is None else
                                     {'Content-Type': 'application/x-www-form-urlencoded'})
    context = client_context(ca) if ca else None
    try:
        with urllib.request.urlopen(request, timeout=10, context=context) as answer_:
            return answer_.status, answer_.read()
    except urllib.error.HTTPError as refused:
        return refused.code, refused.read()


class WebServices(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = ServerProcess()

    @classmethod
    def tearDownClass(cls):
        cls.server.close()

    def web_key(self, sock, name):
        """A new account and persona on the connection, and its session key of the web services."""
        auth = authentication
        email = '%s%d@dov.test' % (name.lower(), os.getpid())
        made = auth.CreateAccountParameters(mEmail=email, mPassword='pw-' + name, mPersonaName=name)
        header, _ = call(sock, 1, 10, made, msg_id=2)
        self.assertEqual(header.error, 0)
        header, _ = call(sock, 1, 110, auth.LoginPersonaRequest(mPersonaName=name), msg_id=3)
        self.assertEqual(header.error, 0)
        read_packet(sock)  # the persona's user record
        header, payload = call(sock, 1, 230, msg_id=4)
        self.assertEqual((header.msg_type, header.error), (framing.REPLY, 0))
        return heat2.decode(auth.CreateWalUserSessionResponse, payload).mSessionKey

    def test_friend_uploads_by_session_key(self):
        base = 'https://127.0.0.1:%d/web/friends' % self.server.ports['https']
        with connect(self.server.ports['main'], self.server.ca) as sock:
            key = self.web_key(sock, 'Wren')
            query = '?session=%s&platform=PC' % key
            cases = [
                # (what, address, body, status)
                ('full list', base + query, b'type=full_list&friends_list=Ann,B%20O%20B', 200),
                ('empty list', base + query, b'type=full_list&friends_list=', 200),
                ('add', base + query, b'type=add&friend=Cy', 200),
                ('remove', base + query, b'type=remove&friend=Cy', 200),
                ('no key', base + '?platform=PC', b'type=full_list&friends_list=Ann', 403),
                ('unknown key', base + '?session=not-a-key&platform=PC', b'type=add&friend=Ann', 403),
                ('two keys', base + query + '&session=' + key, b'type=add&friend=Ann', 403),
                ('unknown type', base + query, b'type=merge&friend=Ann', 400),
                ('no friend', base + query, b'type=add', 400),
                ('name too long', base + query, b'type=add&friend=' + b'x' * 21, 400),
                ('too many', base + query, b'type=full_list&friends_list=' + b','.join(b'n%d' % i for i in range(101)),
                 400),
                ('not UTF-8', base + query, b'type=add&friend=\xff\xfe', 400),
            ]
            for what, url, body, status in cases:
                got, _ = fetch(url, body, self.server.ca)
                self.assertEqual(got, status, what)
            for body in (b'type=full_list&friends_list=Ann,Bo', b'type=add&friend=Cy', b'type=add&friend=Ann',
                         b'type=remove&friend=Bo', b'type=remove&friend=Zed'):
                self.assertEqual(fetch(base + query, body, self.server.ca)[0], 200, body)
        log = self.server.read_log()
        # What the copy holds after each accepted upload: a name once, an unknown removal nothing.
        held = [line.split('web friends ')[1].split(' persona=')[0] + ' ' + line.rsplit(': ', 1)[1]
                for line in log.splitlines() if 'web friends ' in line]
        self.assertEqual(held, ['full_list 2 held', 'full_list 0 held', 'add 1 held', 'remove 0 held',
                                'full_list 2 held', 'add 3 held', 'add 3 held', 'remove 2 held', 'remove 2 held'])
        self.assertNotIn(key, log, 'the log never names the key')

    def test_the_services_go_over_tls_only(self):
        with connect(self.server.ports['main'], self.server.ca) as sock:
            key = self.web_key(sock, 'Moth')
        plain = 'http://127.0.0.1:%d/web/friends?session=%s' % (self.server.ports['http'], key)
        self.assertEqual(fetch(plain, b'type=add&friend=Ann')[0], 403)
        secure = 'https://127.0.0.1:%d/web/friends?session=%s' % (self.server.ports['https'], key)
        # A client that does not trust the server's authority gets no answer at all.
        with self.assertRaises(urllib.error.URLError):
            urllib.request.urlopen(urllib.request.Request(secure, data=b'type=add&friend=Ann'), timeout=10,
                                   context=ssl.create_default_context())
        self.assertEqual(fetch(secure, b'type=add&friend=Ann', self.server.ca)[0], 200)
        # A form over the limit is refused before it is read.
        request = urllib.request.Request(secure, data=b'x', method='POST',
                                         headers={'Content-Length': str((1 << 20) + 1)})
        with self.assertRaises((urllib.error.HTTPError, urllib.error.URLError, ConnectionError)):
            urllib.request.urlopen(request, timeout=10, context=client_context(self.server.ca))


    def web_key_of(self, sock):
        header, payload = call(sock, 1, 230, msg_id=77)
        self.assertEqual(header.error, 0)
        return heat2.decode(authentication.CreateWalUserSessionResponse, payload).mSessionKey

    def test_a_picture_goes_to_the_locker_is_confirmed_served_and_noted(self):
        owner, owner_id = logged_in(self.server, 'Shrike')
        other, other_id = logged_in(self.server, 'Pipit')
        with owner, other:
            made = answer(owner, 20, 1, locker.CreateContentInfoRequest(
                mContentType='PROFILEPIC_1', mName='photo', mSubContentInfos=['thumbnail', 'preview']),
                locker.CreateContentInfoResponse).mContentInfo
            theirs = answer(other, 20, 1, locker.CreateContentInfoRequest(mContentType='PHOTO', mName='p'),
                            locker.CreateContentInfoResponse).mContentInfo
            record = made.mContentId
            pictures = {'': b'\xff\xd8full\xff\xd9', 'preview': b'\xff\xd8prev\xff\xd9',
                        'thumbnail': b'\xff\xd8thumb\xff\xd9'}
            uploads = {'': made.mUploadUrl, 'preview': made.mSubContentInfos['preview'].mUploadUrl,
                       'thumbnail': made.mSubContentInfos['thumbnail'].mUploadUrl}
            base = 'https://127.0.0.1:%d/locker/%d' % (self.server.ports['https'], record)
            self.assertEqual(uploads[''], base + '/upload')
            ca = self.server.ca
            refused = [
                ('no record', 'https://127.0.0.1:%d/locker/999/upload' % self.server.ports['https'], 404),
                ('no such part', base + '/poster/upload', 404),
                ('a path out', base + '/../2/upload', 404),
                ('no upload word', base + '/preview', 404),
            ]
            for what, url, status in refused:
                self.assertEqual(fetch(url, b'x', ca)[0], status, what)
            for name, data in pictures.items():
                self.assertEqual(fetch(uploads[name], data, ca)[0], 200, name)
            # Not served before it is confirmed, and nothing noted either.
            self.assertEqual(fetch(base, None, ca)[0], 404)
            key = self.web_key_of(owner)
            note = 'https://127.0.0.1:%d/web/photo/post?session=%s&platform=PC&cid=%d&type=profile_pic' % (
                self.server.ports['https'], key, record)
            self.assertEqual(fetch(note, None, self.server.ca)[0], 409)
            answer(owner, 20, 3, locker.ConfirmationRequest(mContentInfo=locker.ContentInfo(mContentId=record)),
                   locker.ConfirmationResponse)
            for name, data in pictures.items():
                self.assertEqual(fetch(base + ('/' + name if name else ''), None, ca), (200, data), name)
            # The addresses the records give, with the player a listing appends to them.
            viewed = {'': made.mUrl, 'preview': made.mSubContentInfos['preview'].mUrl,
                      'thumbnail': made.mSubContentInfos['thumbnail'].mUrl}
            for name, data in pictures.items():
                self.assertEqual(fetch(viewed[name] + '&pers=%d' % owner_id, None, ca), (200, data), name)
            self.assertEqual(fetch(uploads['preview'], b'late', ca)[0], 409, 'a confirmed record takes no upload')
            self.assertEqual(fetch(note, None, self.server.ca), (200, b'OK'))
            notes = [
                ('not the owner\'s', note.replace('cid=%d' % record, 'cid=%d' % theirs.mContentId), 404),
                ('no record', note.replace('cid=%d' % record, 'cid=999'), 404),
                ('no type', note.replace('&type=profile_pic', ''), 400),
                ('bad cid', note.replace('cid=%d' % record, 'cid=x'), 400),
                ('no key', note.replace('session=' + key, 'session=nope'), 403),
                ('over plain http', note.replace('https://127.0.0.1:%d' % self.server.ports['https'],
                                                 'http://127.0.0.1:%d' % self.server.ports['http']), 403),
            ]
            for what, url, status in notes:
                self.assertEqual(fetch(url, None, self.server.ca if url.startswith('https') else None)[0], status, what)
            # A photo's report is the same note as a form.
            report = 'https://127.0.0.1:%d/web/photo/post?session=%s&platform=PC' % (self.server.ports['https'], key)
            form = ('cid=%d&xid-full=a&xid-prev=b&xid-thum=c&type=snapshot&perspective=Racer&mode=3' % record).encode()
            self.assertEqual(fetch(report, form, self.server.ca), (200, b'OK'))
            self.assertEqual(fetch(report, b'cid=%d&type=poster' % record, self.server.ca)[0], 400)
            # A deleted record's pictures go with it.
            kept = os.path.join(self.server.folder, 'locker', str(record))
            self.assertTrue(os.path.isdir(kept))
            answer(owner, 20, 5, locker.DeleteContentRequest(mContentType='PROFILEPIC_1', mContentIds=[record]), None)
            self.assertFalse(os.path.exists(kept))
            self.assertEqual(fetch(base, None, ca)[0], 404)
        log = self.server.read_log()
        self.assertIn('web photo profile_pic persona=%d cid=%d' % (owner_id, record), log)
        self.assertIn('web photo snapshot persona=%d cid=%d' % (owner_id, record), log)
        self.assertIn('locker upload %d/preview: %d bytes' % (record, len(pictures['preview'])), log)

    def test_the_event_service_takes_the_telemetry_text(self):
        owner, owner_id = logged_in(self.server, 'Tern')
        with owner:
            key = self.web_key_of(owner)
        url = 'https://127.0.0.1:%d/web/event?session=%s&platform=PC&now=1' % (self.server.ports['https'], key)
        self.assertEqual(fetch(url, b'XPRS copxp=1 spdxp=2\nSESS a=1\n', self.server.ca), (200, b'OK'))
        self.assertEqual(fetch(url.replace(key, 'nope'), b'XPRS\n', self.server.ca)[0], 403)
        self.assertIn('web event persona=%d: 2 lines' % owner_id, self.server.read_log())


    # Complaints about content, and the pages' feature switches.
    def urls(self):
        config = 'http://127.0.0.1:%d/config/Url' % self.server.ports['http']
        with urllib.request.urlopen(config, timeout=10) as got:
            return json.loads(got.read())

    def test_a_complaint_about_a_locker_record_is_kept_with_its_reporter_and_target(self):
        owner, owner_id = logged_in(self.server, 'Grebe')
        reporter, reporter_id = logged_in(self.server, 'Smew')
        with owner, reporter:
            record = answer(owner, 20, 1, locker.CreateContentInfoRequest(mContentType='LUMIVISTAS', mName='photo'),
                            locker.CreateContentInfoResponse).mContentInfo.mContentId
            key = self.web_key_of(reporter)
        urls = self.urls()
        self.assertEqual((urls['content_petition'], urls['content_rep_view'], urls['content_rep_hide'],
                          urls['content_rep_show']),
                         ('web/petition', 'web/petition/view', 'web/petition/hide', 'web/petition/show'))
        host = urls['vantix_host']
        service = '%s/web/petition?session=%s&platform=PC' % (host, key)
        view = '%s/web/petition/view?cid=%d&category=LUMIVISTAS' % (host, record)
        good = dict(accountId=reporter_id, product='PRVBH', complaintType='HateSpeech', target1accountId=owner_id,
                    country='US', subject='LockerContent:LUMIVISTAS', viewURL=view,
                    hideURL=view.replace('/view', '/hide') + '&show=0',
                    showURL=view.replace('/view', '/show') + '&show=1')
        ca = self.server.ca
        self.assertEqual(fetch(service, form(**good), ca), (200, b'OK'))
        refused = [
            # (what, address, fields, status)
            ('no key', service.replace('session=' + key, 'session=nope'), good, 403),
            ('another account', service, dict(good, accountId=owner_id), 403),
            ('unknown type', service, dict(good, complaintType='Rudeness'), 400),
            ('no country', service, dict(good, country=''), 400),
            ('bad target', service, dict(good, target1accountId='x'), 400),
            ('subject too long', service, dict(good, subject='LockerContent:' + 'x' * 40), 400),
            ('not the target\'s record', service, dict(good, target1accountId=reporter_id), 404),
            ('no such record', service, dict(good, viewURL=view.replace('cid=%d' % record, 'cid=999')), 404),
            ('no link', service, {k: v for k, v in good.items() if k != 'showURL'}, 400),
        ]
        for what, url, fields, status in refused:
            self.assertEqual(fetch(url, form(**fields), ca)[0], status, what)
        # A wall post is named by its post id.
        post = dict(good, subject='FeedPost', viewURL='%s/web/petition/view?post_id=12&reply_id=3' % host)
        self.assertEqual(fetch(service, form(**post), ca), (200, b'OK'))
        # Over plain HTTP the form carries a session key in the clear: refused.
        plain = service.replace(host, 'http://127.0.0.1:%d' % self.server.ports['http'])
        self.assertEqual(fetch(plain, form(**good))[0], 403)
        # Nobody opens the moderators' links.
        for link in (good['viewURL'], good['hideURL'], good['showURL']):
            self.assertEqual(fetch(link, None, ca)[0], 403, link)
        log = self.server.read_log()
        self.assertRegex(log, r'web petition \d+ persona=%d target=%d HateSpeech LockerContent:LUMIVISTAS cid=%d '
                              r'country=US' % (reporter_id, owner_id, record))
        self.assertRegex(log, r'web petition \d+ persona=%d target=%d HateSpeech FeedPost cid=12 country=US' %
                         (reporter_id, owner_id))
        self.assertNotIn(key, log)

    def test_the_pages_feature_switches_let_photos_be_posted_over_tls_only(self):
        urls = self.urls()
        self.assertEqual(urls['server_manifest'], 'web/manifest')
        got = fetch('%s/web/manifest/052' % urls['vantix_host'], None, self.server.ca)
        self.assertEqual(got[0], 200)
        self.assertEqual(json.loads(got[1]), {'serverActive': False, 'allow': {'postPhotos': True}, 'bundles': {}})
        self.assertEqual(fetch('http://127.0.0.1:%d/web/manifest/052' % self.server.ports['http'])[0], 403)


class PageBundles(unittest.TestCase):
    """A folder of newer screen bundles: the manifest turns active and offers each file to the
    page of its name with the MD5 the file had when the server started; the file is served (and
    its size told to a HEAD) as it is when asked for, over TLS only."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix='page-bundles-')
        cls.bytes = {'MainMenu.BNDL': bytes(range(256)) * 3, 'Racer_Results.BNDL': b'\x01\x02results'}
        for name, data in cls.bytes.items():
            with open(os.path.join(cls.folder, name), 'wb') as f:
                f.write(data)
        # Neither a file of another kind nor a folder is offered.
        with open(os.path.join(cls.folder, 'notes.txt'), 'wb') as f:
            f.write(b'not a bundle')
        os.mkdir(os.path.join(cls.folder, 'Old.BNDL'))
        cls.server = ServerProcess(extra=['--page-bundles', cls.folder])
        # Changed after the server started: still served, no longer matching its digest.
        with open(os.path.join(cls.folder, 'Racer_Results.BNDL'), 'wb') as f:
            f.write(b'\x01\x02tampered')

    @classmethod
    def tearDownClass(cls):
        cls.server.close()
        shutil.rmtree(cls.folder, ignore_errors=True)

    def manifest(self):
        host = WebServices.urls(self)['vantix_host']
        status, body = fetch('%s/web/manifest' % host, None, self.server.ca)
        self.assertEqual(status, 200)
        return host, json.loads(body)

    def test_the_manifest_offers_each_bundle_with_the_md5_it_had_at_the_start(self):
        host, document = self.manifest()
        self.assertEqual(document, {
            'serverActive': True, 'allow': {'postPhotos': True},
            'bundles': {
                'MainMenu': {'url': host + '/web/bundles/MainMenu.BNDL', 'isDelta': False,
                             'md5': 'e6899eaaf06fd702f3ed3f988eb19362'},
                'Racer_Results': {'url': host + '/web/bundles/Racer_Results.BNDL', 'isDelta': False,
                                  'md5': '868f8098c390ef83ee80957313636670'}}})

    def test_a_bundle_is_served_as_it_is_now_and_its_size_told_to_a_head(self):
        host, document = self.manifest()
        self.assertEqual(fetch(document['bundles']['MainMenu']['url'], None, self.server.ca),
                         (200, self.bytes['MainMenu.BNDL']))
        self.assertEqual(fetch(document['bundles']['Racer_Results']['url'], None, self.server.ca),
                         (200, b'\x01\x02tampered'))
        request = urllib.request.Request(document['bundles']['MainMenu']['url'], method='HEAD')
        with urllib.request.urlopen(request, timeout=10, context=client_context(self.server.ca)) as got:
            self.assertEqual((got.status, got.headers['Content-Length'], got.read()), (200, '768', b''))

    def test_only_offered_files_are_served_and_only_over_tls(self):
        host, _ = self.manifest()
        for name in ('notes.txt', 'Old.BNDL', '..%2Fonline.sqlite', '../online.sqlite', 'mainmenu.BNDL', ''):
            self.assertEqual(fetch('%s/web/bundles/%s' % (host, name), None, self.server.ca)[0], 404, name)
        plain = 'http://127.0.0.1:%d/web/bundles/MainMenu.BNDL' % self.server.ports['http']
        self.assertEqual(fetch(plain)[0], 403)


if __name__ == '__main__':
    unittest.main()
