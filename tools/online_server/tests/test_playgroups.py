"""The playgroups component: a group from its creation through members joining, a closed door,
the leader leaving and the new leader's destroy; the refusals on the way; and a member whose
connection ends."""

import os
import unittest

from support import ServerProcess, call, read_packet
from test_gamemanager import logged_in

import framing
import heat2
from components import playgroups as pg

PG = 6


def answer(sock, command, request, cls=None):
    header, payload = call(sock, PG, command, request)
    assert (header.msg_type, header.error) == (framing.REPLY, 0), (command, header.msg_type, header.error)
    return heat2.decode(cls, payload) if cls is not None else None


def refusal(sock, command, request):
    header, _ = call(sock, PG, command, request)
    return header.msg_type, header.error << 16 | PG


def heard(sock, expected_id, cls):
    header, payload = read_packet(sock)
    assert (header.msg_type, header.component, header.command) == (framing.NOTIFICATION, PG, expected_id), (
        header.msg_type, header.component, header.command)
    return heat2.decode(cls, payload)


def unique(name):
    return '%s%d' % (name, os.getpid() % 10000)


class Playgroups(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = ServerProcess()

    @classmethod
    def tearDownClass(cls):
        cls.server.close()

    def test_a_group_from_creation_to_its_end(self):
        leader, leader_id = logged_in(self.server, unique('Kestrel'))
        rider, rider_id = logged_in(self.server, unique('Merlin'))
        late, _ = logged_in(self.server, unique('Hobby'))
        try:
            made = answer(leader, 1, pg.CreatePlaygroupRequest(mPlaygroupInfo=pg.PlaygroupInfo(
                mName='night crew', mPlaygroupAttributes={'mode': 'pursuit'}, mMaxMembers=2)),
                pg.JoinPlaygroupResponse).mPlaygroupInfo
            group_id = made.mPlaygroupId
            self.assertNotEqual(group_id, 0)
            self.assertEqual((made.mLeaderId, made.mName, made.mMaxMembers), (leader_id, 'night crew', 2))
            joined = heard(leader, 51, pg.NotifyJoinPlaygroup)
            self.assertEqual((joined.mUserId, joined.mPlaygroupInfo.mPlaygroupId), (leader_id, group_id))
            self.assertEqual([(m.mUser.mFenraId, m.mSlotId, m.mPermissions) for m in joined.mPlaygroupMemberInfos],
                             [(leader_id, 0, 0x1F)])

            # Only members and only the leader may do what they ask.
            self.assertEqual(refusal(rider, 2, pg.PlaygroupIdRequest(mPlaygroupId=group_id)),
                             (framing.ERROR_REPLY, pg.PLAYGROUPS_ERR_NOT_IN_GROUP))
            self.assertEqual(refusal(rider, 3, pg.JoinPlaygroupRequest(mPlaygroupId=group_id + 1000)),
                             (framing.ERROR_REPLY, pg.PLAYGROUPS_ERR_GROUP_NOT_FOUND))

            got = answer(rider, 3, pg.JoinPlaygroupRequest(mPlaygroupId=group_id), pg.JoinPlaygroupResponse)
            self.assertEqual(got.mPlaygroupInfo.mPlaygroupAttributes, {'mode': 'pursuit'})
            joined = heard(rider, 51, pg.NotifyJoinPlaygroup)
            self.assertEqual([(m.mUser.mFenraId, m.mSlotId) for m in joined.mPlaygroupMemberInfos],
                             [(leader_id, 0), (rider_id, 1)])
            came = heard(leader, 52, pg.NotifyMemberJoinedPlaygroup)
            self.assertEqual((came.mPlaygroupId, came.mMemberInfo.mUser.mFenraId, came.mMemberInfo.mPermissions),
                             (group_id, rider_id, 0))
            self.assertEqual(refusal(late, 3, pg.JoinPlaygroupRequest(mPlaygroupId=group_id)),
                             (framing.ERROR_REPLY, pg.PLAYGROUPS_ERR_GROUP_FULL))
            self.assertEqual(refusal(rider, 8, pg.SetJoinControlsRequest(mPlaygroupId=group_id, mJoinControls=1)),
                             (framing.ERROR_REPLY, pg.PLAYGROUPS_ERR_NOT_AUTHORIZED))

            answer(leader, 5, pg.SetPlaygroupAttributesRequest(mPlaygroupId=group_id, mAttributes={'car': 'gt'}))
            for sock in (leader, rider):
                told = heard(sock, 54, pg.NotifyPlaygroupAttributesSet)
                self.assertEqual((told.mPlaygroupId, told.mAttributes), (group_id, {'car': 'gt'}))
            answer(leader, 8, pg.SetJoinControlsRequest(mPlaygroupId=group_id, mJoinControls=1))
            for sock in (leader, rider):
                self.assertEqual(heard(sock, 85, pg.NotifyJoinControlsChange).mJoinControls, 1)
            answer(rider, 9, pg.UpdatePlaygroupSessionRequest(mPlaygroupId=group_id))

            found = answer(late, 10, pg.LookupPlaygroupInfoRequest(mPlaygroupIdList=[group_id + 1000, group_id]),
                           pg.LookupPlaygroupInfoList).mPlaygroupInfoList
            self.assertEqual([(i.mPlaygroupId, i.mJoinControls, i.mPlaygroupAttributes) for i in found],
                             [(group_id, 1, {'mode': 'pursuit', 'car': 'gt'})])

            # The leader leaves: everyone hears it, and the one left leads.
            answer(leader, 4, pg.PlaygroupIdRequest(mPlaygroupId=group_id))
            for sock in (leader, rider):
                gone = heard(sock, 53, pg.NotifyMemberRemoveFromPlaygroup)
                self.assertEqual((gone.mUserId, gone.mPlaygroupId, gone.mReason), (leader_id, group_id, 0))
            led = answer(late, 10, pg.LookupPlaygroupInfoRequest(mPlaygroupIdList=[group_id]),
                         pg.LookupPlaygroupInfoList).mPlaygroupInfoList
            self.assertEqual((led[0].mLeaderId, led[0].mLeaderSlotId), (rider_id, 1))

            answer(rider, 2, pg.PlaygroupIdRequest(mPlaygroupId=group_id))
            ended = heard(rider, 50, pg.NotifyDestroyPlaygroup)
            self.assertEqual((ended.mPlaygroupId, ended.mReason), (group_id, 0))
            self.assertEqual(answer(late, 10, pg.LookupPlaygroupInfoRequest(mPlaygroupIdList=[group_id]),
                                    pg.LookupPlaygroupInfoList).mPlaygroupInfoList, [])
        finally:
            for sock in (leader, rider, late):
                sock.close()

    def test_member_attributes_and_a_kick(self):
        leader, leader_id = logged_in(self.server, unique('Kite'))
        rider, rider_id = logged_in(self.server, unique('Lanner'))
        try:
            group_id = answer(leader, 1, pg.CreatePlaygroupRequest(), pg.JoinPlaygroupResponse).mPlaygroupInfo.mPlaygroupId
            heard(leader, 51, pg.NotifyJoinPlaygroup)
            answer(rider, 3, pg.JoinPlaygroupRequest(mPlaygroupId=group_id), pg.JoinPlaygroupResponse)
            heard(rider, 51, pg.NotifyJoinPlaygroup)
            heard(leader, 52, pg.NotifyMemberJoinedPlaygroup)
            # A member sets its own attributes, and everyone hears it.
            answer(rider, 6, pg.SetMemberAttributesRequest(mPlaygroupId=group_id, mUserId=rider_id,
                                                           mAttributes={'car': 'coupe'}))
            for sock in (rider, leader):
                told = heard(sock, 75, pg.NotifyMemberAttributesSet)
                self.assertEqual((told.mUserId, told.mPlaygroupId, told.mAttributes),
                                 (rider_id, group_id, {'car': 'coupe'}))
            # Not someone else's, unless it leads.
            self.assertEqual(refusal(rider, 6, pg.SetMemberAttributesRequest(
                mPlaygroupId=group_id, mUserId=leader_id, mAttributes={'car': 'van'})),
                (framing.ERROR_REPLY, pg.PLAYGROUPS_ERR_NOT_AUTHORIZED))
            self.assertEqual(refusal(rider, 7, pg.KickPlaygroupMemberRequest(
                mPlaygroupId=group_id, mUserId=leader_id, mReason=2)),
                (framing.ERROR_REPLY, pg.PLAYGROUPS_ERR_NOT_AUTHORIZED))
            answer(leader, 7, pg.KickPlaygroupMemberRequest(mPlaygroupId=group_id, mUserId=rider_id, mReason=2))
            for sock in (leader, rider):
                gone = heard(sock, 53, pg.NotifyMemberRemoveFromPlaygroup)
                self.assertEqual((gone.mUserId, gone.mReason), (rider_id, 2))
            self.assertEqual(refusal(leader, 7, pg.KickPlaygroupMemberRequest(
                mPlaygroupId=group_id, mUserId=rider_id, mReason=2)),
                (framing.ERROR_REPLY, pg.PLAYGROUPS_ERR_NOT_IN_GROUP))
        finally:
            leader.close()
            rider.close()

    def test_a_member_whose_connection_ends_leaves_disconnected(self):
        leader, leader_id = logged_in(self.server, unique('Osprey'))
        rider, rider_id = logged_in(self.server, unique('Harrier'))
        try:
            group_id = answer(leader, 1, pg.CreatePlaygroupRequest(), pg.JoinPlaygroupResponse).mPlaygroupInfo.mPlaygroupId
            heard(leader, 51, pg.NotifyJoinPlaygroup)
            answer(rider, 3, pg.JoinPlaygroupRequest(mPlaygroupId=group_id), pg.JoinPlaygroupResponse)
            heard(leader, 52, pg.NotifyMemberJoinedPlaygroup)
            rider.close()
            gone = heard(leader, 53, pg.NotifyMemberRemoveFromPlaygroup)
            self.assertEqual((gone.mUserId, gone.mReason), (rider_id, 1))
            # The group lives on with its leader.
            kept = answer(leader, 10, pg.LookupPlaygroupInfoRequest(mPlaygroupIdList=[group_id]),
                          pg.LookupPlaygroupInfoList).mPlaygroupInfoList
            self.assertEqual([i.mLeaderId for i in kept], [leader_id])
        finally:
            leader.close()


if __name__ == '__main__':
    unittest.main()
