"""The petition web service: a complaint form about another persona's Locker record or wall post,
taken only from the session's own persona and only about content that exists; the moderators'
links it carries are named in the "Url" configuration but open to nobody. And the pages' feature
switches, which let photos be posted."""

import json
import unittest
import urllib.parse
import urllib.request

from support import ServerProcess, call
from test_gamemanager import logged_in
from test_locker import answer
from test_web_services import fetch

import framing
import heat2
from components import authentication, locker


def form(**fields):
    return urllib.parse.urlencode(fields).encode()


class WebPetition(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = ServerProcess()

    @classmethod
    def tearDownClass(cls):
        cls.server.close()

    def web_key(self, sock):
        header, payload = call(sock, 1, 230, msg_id=91)
        self.assertEqual((header.msg_type, header.error), (framing.REPLY, 0))
        return heat2.decode(authentication.CreateWalUserSessionResponse, payload).mSessionKey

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
            key = self.web_key(reporter)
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
        self.assertIn('web petition 1 persona=%d target=%d HateSpeech LockerContent:LUMIVISTAS cid=%d country=US' %
                      (reporter_id, owner_id, record), log)
        self.assertIn('web petition 2 persona=%d target=%d HateSpeech FeedPost cid=12 country=US' %
                      (reporter_id, owner_id), log)
        self.assertNotIn(key, log)

    def test_the_pages_feature_switches_let_photos_be_posted_over_tls_only(self):
        urls = self.urls()
        self.assertEqual(urls['server_manifest'], 'web/manifest')
        got = fetch('%s/web/manifest/052' % urls['vantix_host'], None, self.server.ca)
        self.assertEqual(got[0], 200)
        self.assertEqual(json.loads(got[1]), {'serverActive': False, 'allow': {'postPhotos': True}, 'bundles': {}})
        self.assertEqual(fetch('http://127.0.0.1:%d/web/manifest/052' % self.server.ports['http'])[0], 403)


if __name__ == '__main__':
    unittest.main()
