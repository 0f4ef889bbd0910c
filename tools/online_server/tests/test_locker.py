"""The Locker, content-petition and rivalry components: a persona's content records from their
creation through the confirmed upload, a listing, an attribute change and a petition to their
deletion; the refusals on the way; and the best scores of a batch of events."""

import os
import unittest

from support import ServerProcess, call
from test_gamemanager import logged_in

import framing
import heat2
import store
from components import locker, petitions, vantix

LOCKER, PETITIONS, VANTIX = 20, 27, 0x801


def answer(sock, component, command, request, cls):
    header, payload = call(sock, component, command, request)
    assert (header.msg_type, header.error) == (framing.REPLY, 0), (command, header.msg_type, header.error)
    return heat2.decode(cls, payload) if cls is not None else None


def refusal(sock, component, command, request):
    header, _ = call(sock, component, command, request)
    return (header.msg_type, header.error << 16 | component)


class Locker(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = ServerProcess()

    @classmethod
    def tearDownClass(cls):
        cls.server.close()

    def test_a_picture_record_from_creation_to_deletion(self):
        owner, owner_id = logged_in(self.server, 'Linnet')
        other, other_id = logged_in(self.server, 'Dunlin')
        with owner, other:
            made = answer(owner, LOCKER, 1, locker.CreateContentInfoRequest(
                mContentType='PROFILEPIC_1', mName='photo', mSubContentInfos=['thumbnail', 'preview'],
                mAttributes=[locker.Attribute(mName='savedOnClient', mValue='1')]),
                locker.CreateContentInfoResponse).mContentInfo
            record_id = made.mContentId
            self.assertGreater(record_id, 0)
            self.assertEqual((made.mStatus, made.mUserId, made.mContentObjectId, made.mName, made.mVersion),
                             (locker.PENDING, owner_id, (20, 1, record_id), 'photo', 0xFFFFFFFF))
            self.assertEqual(sorted(made.mSubContentInfos), ['preview', 'thumbnail'])
            self.assertTrue(made.mSubContentInfos['preview'].mUrl.endswith('/locker/%d/preview?type=PROFILEPIC_1'
                                                                          % record_id))
            self.assertEqual([(a.mName, a.mValue) for a in made.mAttributes], [('savedOnClient', '1')])

            # Pending records are the owner's alone.
            listing = locker.ListContentRequest(mContentType='PROFILEPIC_1', mUserId=owner_id)
            self.assertEqual(answer(other, LOCKER, 9, listing, locker.ListContentResponse).mContentInfo, [])
            self.assertEqual(len(answer(owner, LOCKER, 9, listing, locker.ListContentResponse).mContentInfo), 1)

            confirm = locker.ConfirmationRequest(mContentInfo=locker.ContentInfo(mContentId=record_id))
            self.assertEqual(refusal(other, LOCKER, 3, confirm), (framing.ERROR_REPLY, locker.LOCKER_ERR_NOT_AUTHORIZED))
            confirmed = answer(owner, LOCKER, 3, confirm, locker.ConfirmationResponse).mContentInfo
            self.assertEqual(confirmed.mStatus, locker.ACTIVE)
            self.assertEqual(refusal(owner, LOCKER, 3, confirm),
                             (framing.ERROR_REPLY, locker.LOCKER_ERR_CONTENT_ALREADY_CONFIRMED))

            seen = answer(other, LOCKER, 9, listing, locker.ListContentResponse)
            self.assertEqual(([c.mContentId for c in seen.mContentInfo], seen.mTotalCount), ([record_id], 1))
            self.assertEqual(answer(other, LOCKER, 9, locker.ListContentRequest(
                mContentType='PHOTO', mUserId=owner_id), locker.ListContentResponse).mContentInfo, [])

            update = locker.UpdateContentInfoRequest(mContentType='PROFILEPIC_1', mContentId=record_id,
                                                     mAttributes=[locker.Attribute(mName='caption', mValue='dusk')])
            changed = answer(owner, LOCKER, 4, update, locker.UpdateContentInfoResponse).mContentInfo
            self.assertEqual([(a.mName, a.mValue) for a in changed.mAttributes],
                             [('caption', 'dusk'), ('savedOnClient', '1')])

            petition = petitions.FilePetitionRequest(mContentObjectId=(20, 1, record_id), mSubject='spam',
                                                     mDescription='not a car', mTimeZone='GMT-8',
                                                     mTargetUsers=[owner_id])
            filed = answer(other, PETITIONS, 1, petition, petitions.FilePetitionResponse)
            self.assertTrue(filed.mPetitionId.startswith('PET-'))
            self.assertEqual(refusal(other, PETITIONS, 1, petitions.FilePetitionRequest(
                mContentObjectId=(20, 1, record_id + 1000))),
                (framing.ERROR_REPLY, petitions.GPSCONTENTCONTROLLER_ERR_CONTENT_NOT_FOUND))
            self.assertEqual(refusal(other, PETITIONS, 1, petitions.FilePetitionRequest(
                mContentObjectId=(4, 1, record_id))),
                (framing.ERROR_REPLY, petitions.GPSCONTENTCONTROLLER_ERR_CONTENT_NOT_FOUND))

            delete = locker.DeleteContentRequest(mContentType='PROFILEPIC_1', mContentIds=[record_id])
            self.assertEqual(refusal(other, LOCKER, 5, delete), (framing.ERROR_REPLY, locker.LOCKER_ERR_NOT_AUTHORIZED))
            self.assertEqual(refusal(owner, LOCKER, 5, locker.DeleteContentRequest(
                mContentType='PROFILEPIC_1', mContentIds=[record_id, record_id + 1000])),
                (framing.ERROR_REPLY, locker.LOCKER_ERR_CONTENT_NOT_FOUND))
            self.assertEqual(len(answer(owner, LOCKER, 9, listing, locker.ListContentResponse).mContentInfo), 1,
                             'a refused delete removes nothing')
            answer(owner, LOCKER, 5, delete, None)
            self.assertEqual(answer(owner, LOCKER, 9, listing, locker.ListContentResponse).mContentInfo, [])
            # The next record takes a new id: the deleted one's still names it in the petition.
            again = answer(owner, LOCKER, 1, locker.CreateContentInfoRequest(
                mContentType='PROFILEPIC_1', mName='photo', mSubContentInfos=['thumbnail', 'preview']),
                locker.CreateContentInfoResponse).mContentInfo
            self.assertGreater(again.mContentId, record_id)

        kept = store.Store(os.path.join(self.server.folder, 'online.sqlite'))
        try:
            self.assertIn((other_id, record_id, [owner_id], 'spam', 'not a car'),
                          [p[1:] for p in kept.petitions()])
        finally:
            kept.close()

    def test_record_addresses_lie_under_the_locker_address_given(self):
        with ServerProcess(extra=('--locker-url', 'https://127.0.0.1:4443/store/')) as server:
            sock, _ = logged_in(server, 'Sanderling')
            with sock:
                made = answer(sock, LOCKER, 1, locker.CreateContentInfoRequest(
                    mContentType='PROFILEPIC', mName='photo', mSubContentInfos=['thumbnail', 'preview']),
                    locker.CreateContentInfoResponse).mContentInfo
        base = 'https://127.0.0.1:4443/store/%d' % made.mContentId
        # A picture's address carries a query, which the parameters a client appends with '&' join.
        self.assertEqual((made.mUrl, made.mUploadUrl), (base + '?type=PROFILEPIC', base + '/upload'))
        self.assertEqual({name: (sub.mUrl, sub.mUploadUrl) for name, sub in made.mSubContentInfos.items()},
                         {'preview': (base + '/preview?type=PROFILEPIC', base + '/preview/upload'),
                          'thumbnail': (base + '/thumbnail?type=PROFILEPIC', base + '/thumbnail/upload')})

    def test_records_that_cannot_be_made(self):
        sock, _ = logged_in(self.server, 'Whimbrel')
        with sock:
            for request, error in (
                    (locker.CreateContentInfoRequest(mContentType=''), locker.LOCKER_ERR_INVALID_LOCKER_TYPE),
                    (locker.CreateContentInfoRequest(mContentType='PHOTO', mPermission=7),
                     locker.LOCKER_ERR_INVALID_PERMISSION_TYPE),
                    (locker.CreateContentInfoRequest(mContentType='PHOTO', mSubContentInfos=['a', 'a']),
                     locker.LOCKER_ERR_SUBCONTENT_ALREADY_EXISTS),
                    (locker.CreateContentInfoRequest(mContentType='PHOTO', mSubContentInfos=['../x']),
                     locker.LOCKER_ERR_INVALID_SUBCONTENT_NAME),
                    (locker.CreateContentInfoRequest(mContentType='PHOTO', mSubContentInfos=['s%d' % i for i in range(9)]),
                     locker.LOCKER_ERR_TOO_MANY_SUBCONTENT_ITEMS),
                    (locker.UpdateContentInfoRequest(mContentType='PHOTO'), locker.LOCKER_ERR_INVALID_CONTENT_ID),
                    (locker.UpdateContentInfoRequest(mContentType='PHOTO', mContentId=999999),
                     locker.LOCKER_ERR_CONTENT_NOT_FOUND)):
                command = 1 if isinstance(request, locker.CreateContentInfoRequest) else 4
                self.assertEqual(refusal(sock, LOCKER, command, request), (framing.ERROR_REPLY, error), request)

    def test_nothing_without_a_persona(self):
        from support import connect
        with connect(self.server.ports['main'], self.server.ca) as sock:
            for component, command, request in (
                    (LOCKER, 9, locker.ListContentRequest()), (PETITIONS, 1, petitions.FilePetitionRequest()),
                    (VANTIX, 11, vantix.BestScoresRequest())):
                header, _ = call(sock, component, command, request)
                self.assertEqual((header.msg_type, header.error << 16), (framing.ERROR_REPLY, 0x40040000))

    def test_best_scores_of_a_batch(self):
        sock, persona_id = logged_in(self.server, 'Godwit')
        kept = store.Store(os.path.join(self.server.folder, 'online.sqlite'))
        try:
            kept.set_score(persona_id, vantix.board(31, 1), 81250)
            kept.set_score(persona_id, vantix.board(31, 2), 90000)
            kept.set_score(persona_id, vantix.board(44, 2), -5)
        finally:
            kept.close()
        with sock:
            entry = vantix.BestScoreRequest
            request = vantix.BestScoresRequest(mUserId=persona_id, mScoreRequests=[
                entry(mEventId=44, mStatName='race', mRequestIndex=0, mVehicleType=2),
                entry(mEventId=12, mStatName='race', mRequestIndex=1, mVehicleType=2),
                entry(mEventId=31, mStatName='bust', mRequestIndex=2, mVehicleType=1)])
            rows = answer(sock, VANTIX, 11, request, vantix.BestScoresResponse).mScores
            self.assertEqual([(r.mEventId, r.mScore, r.mRequestIndex) for r in rows], [(44, -5, 0), (31, 81250, 2)])
            for bad in (vantix.BestScoresRequest(mUserId=persona_id + 1),
                        vantix.BestScoresRequest(mUserId=persona_id, mScoreRequests=[entry(mVehicleType=1)] * 11),
                        vantix.BestScoresRequest(mUserId=persona_id, mScoreRequests=[entry(mVehicleType=0)])):
                self.assertEqual(refusal(sock, VANTIX, 11, bad), (framing.ERROR_REPLY, vantix.VANTIX_ERR_BAD_REQUEST))


if __name__ == '__main__':
    unittest.main()
