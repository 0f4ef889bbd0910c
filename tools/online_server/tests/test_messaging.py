"""The Messaging component: a message to a signed-in persona arrives at once and stays in the box;
fetches come in pages of pushed messages before their count; purges and touches by the match bits;
and the refusals of a bad target, a full box, too many attributes and a page too large."""

import os
import sqlite3
import unittest

from support import ServerProcess, call
from test_gamemanager import logged_in

import framing
import heat2
from components import messaging as m

MESSAGING = 15


def answer(sock, command, request, cls, notifications=None):
    header, payload = call(sock, MESSAGING, command, request, notifications=notifications)
    assert (header.msg_type, header.error) == (framing.REPLY, 0), (command, header.msg_type, header.error)
    return heat2.decode(cls, payload)


def refusal(sock, command, request):
    header, _ = call(sock, MESSAGING, command, request)
    return header.msg_type, header.error << 16 | MESSAGING


def pushed(notifications):
    """The messages among the notifications heard (the user sessions' announcements pass over)."""
    out = []
    for header, body in notifications:
        if header.component == MESSAGING:
            assert header.command == m.NOTIFY_MESSAGE, header.command
            out.append(heat2.decode(m.ServerMessage, body))
    return out


class Messaging(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = ServerProcess()

    @classmethod
    def tearDownClass(cls):
        cls.server.close()

    def test_a_message_box_from_the_live_push_to_the_purge(self):
        sender, sender_id = logged_in(self.server, 'Kestrel')
        reader, reader_id = logged_in(self.server, 'Plover')
        with sender, reader:
            to_reader = (0x7802, 1, reader_id)
            ids = []
            for tag in (0, 1, 1, 0, 1):
                sent = answer(sender, 1, m.ClientMessage(mTarget=to_reader, mTag=tag, mFlags=1,
                                                         mAttributes={7: 'tag %d' % tag}), m.SendMessageResponse)
                self.assertEqual(sent.mMessageIds, [sent.mMessageId])
                ids.append(sent.mMessageId)
            self.assertEqual(len(set(ids)), 5)

            # Each arrived live, unmarked, in the order sent.
            live = []
            answer(reader, 2, m.FetchMessageRequest(mPageSize=2, mPageIndex=9), m.FetchMessageResponse, live)
            live = pushed(live)
            self.assertEqual([(x.mMessageId, x.mFlags, x.mPayload.mTag, x.mSourceName, x.mSource) for x in live],
                             [(i, 0, t, 'Kestrel', (0x7802, 1, sender_id)) for i, t in zip(ids, (0, 1, 1, 0, 1))])
            self.assertEqual(live[1].mPayload.mAttributes, {7: 'tag 1'})
            self.assertEqual(live[1].mPayload.mTarget, to_reader)

            # Pages of two of the tag-1 messages: 2, 1, then none.
            pages = []
            for index in range(3):
                heard = []
                count = answer(reader, 2, m.FetchMessageRequest(mFlags=m.MATCH_TAG, mTag=1, mPageSize=2,
                                                                mPageIndex=index), m.FetchMessageResponse, heard)
                heard = pushed(heard)
                self.assertEqual(count.mCount, len(heard))
                self.assertTrue(all(x.mFlags == 1 for x in heard))
                pages.append([x.mMessageId for x in heard])
            self.assertEqual(pages, [[ids[1], ids[2]], [ids[4]], []])
            heard = []
            answer(reader, 2, m.FetchMessageRequest(mSortType=2), m.FetchMessageResponse, heard)
            self.assertEqual([x.mMessageId for x in pushed(heard)], ids[::-1])
            # The sender's own box is empty.
            self.assertEqual(answer(sender, 2, m.FetchMessageRequest(), m.FetchMessageResponse).mCount, 0)

            touched = answer(reader, 4, m.TouchMessageRequest(mFlags=m.MATCH_MESSAGE_ID, mMessageId=ids[0],
                                                              mSetStatus=6), m.TouchMessageResponse)
            self.assertEqual(touched.mCount, 1)
            self.assertEqual([r['status'] for r in self.server_store_messages(reader_id)], [6, 0, 0, 0, 0])

            # Purges: by id, by source and tag, then the sender elsewhere matches nothing.
            self.assertEqual(answer(reader, 3, m.PurgeMessageRequest(mFlags=m.MATCH_MESSAGE_ID, mMessageId=ids[3]),
                                    m.PurgeMessageResponse).mCount, 1)
            self.assertEqual(answer(reader, 3, m.PurgeMessageRequest(
                mFlags=m.MATCH_SOURCE | m.MATCH_TAG, mSource=(0x7802, 1, reader_id), mTag=1),
                m.PurgeMessageResponse).mCount, 0)
            self.assertEqual(answer(reader, 3, m.PurgeMessageRequest(
                mFlags=m.MATCH_SOURCE | m.MATCH_TAG, mSource=(0x7802, 1, sender_id), mTag=1),
                m.PurgeMessageResponse).mCount, 3)
            self.assertEqual([r['id'] for r in self.server_store_messages(reader_id)], [ids[0]])

    def server_store_messages(self, persona_id):
        """The box as the server stored it."""
        db = sqlite3.connect(os.path.join(self.server.folder, 'online.sqlite'))
        try:
            return [dict(id=r[0], status=r[1]) for r in db.execute(
                'SELECT id, status FROM messages WHERE target_id = ? ORDER BY id', (persona_id,))]
        finally:
            db.close()

    def test_refusals(self):
        sender, _ = logged_in(self.server, 'Curlew')
        target, target_id = logged_in(self.server, 'Godwit')
        with sender, target:
            to_target = (0x7802, 1, target_id)
            cases = [
                (1, m.ClientMessage(mTarget=(20, 1, target_id)), m.MESSAGING_ERR_TARGET_TYPE_INVALID),
                (1, m.ClientMessage(mTarget=(0x7802, 1, 987654321)), m.MESSAGING_ERR_TARGET_NOT_FOUND),
                (1, m.ClientMessage(mTarget=to_target, mAttributes={k: 'x' for k in range(17)}),
                 m.MESSAGING_ERR_MAX_ATTR_EXCEEDED),
                (1, m.ClientMessage(mTarget=to_target, mAttributes={1: 'x' * 1025}), m.MESSAGING_ERR_MAX_ATTR_EXCEEDED),
                (2, m.FetchMessageRequest(mPageSize=101), m.MESSAGING_ERR_INVALID_PARAM),
            ]
            for command, request, error in cases:
                self.assertEqual(refusal(sender, command, request), (framing.ERROR_REPLY, error), request)
            for _ in range(m.MAX_BOX):
                answer(sender, 1, m.ClientMessage(mTarget=to_target), m.SendMessageResponse)
            self.assertEqual(refusal(sender, 1, m.ClientMessage(mTarget=to_target)),
                             (framing.ERROR_REPLY, m.MESSAGING_ERR_TARGET_INBOX_FULL))


if __name__ == '__main__':
    unittest.main()
