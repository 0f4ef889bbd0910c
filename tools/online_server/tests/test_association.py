"""The association lists component: the friends list filled and emptied by adds, sets and
removals, mutual changes told to the other persona, the refusals on the way, and the
subscriptions."""

import os
import unittest

from support import ServerProcess, call, connect
from test_gamemanager import logged_in
from test_locker import answer, refusal

import framing
import heat2
from components import association as al
from components import authentication
from components import usersessions

LISTS = 25
FRIENDS = al.ListIdentification(mListName='friendList', mListType=1)


def ids(*members):
    return [al.ListMemberId(mUserId=m) if isinstance(m, int) else al.ListMemberId(mPersonaName=m) for m in members]


def friend_list(sock):
    lists = answer(sock, LISTS, 6, al.GetListsRequest(mListInfoVector=[al.ListInfo(mListIdentification=FRIENDS)]),
                   al.Lists).mListMembersVector
    assert len(lists) == 1 and lists[0].mListInfo.mListIdentification.mListType == 1
    return [(m.mListMemberId.mUserId, m.mListMemberId.mPersonaName) for m in lists[0].mListMemberInfoVector]


def status_updates(sock):
    """The (user, status bits) of the "UserUpdated" notifications the socket hears, read between
    requests until the first arrives (or 50 requests have gone by)."""
    heard = []
    updated = (usersessions.COMPONENT_ID, usersessions.NOTIFY_USER_UPDATED)
    for _ in range(50):
        call(sock, LISTS, 6, al.GetListsRequest(), notifications=heard)
        if any((h.component, h.command) == updated for h, _ in heard):
            break
    return [(u.mFenraId, u.mStatusFlags) for u in
            (heat2.decode(usersessions.UserStatus, body) for h, body in heard if (h.component, h.command) == updated)]


def games_heard(sock, tries=50):
    """The session-data updates the socket hears, as (user, its games' object ids), and each
    "UserUpdated" that follows as ('updated', user), read between requests until a "UserUpdated"
    arrives (or the tries have gone by)."""
    heard = []
    update = (usersessions.COMPONENT_ID, usersessions.NOTIFY_USER_EXTENDED_DATA_UPDATE)
    updated = (usersessions.COMPONENT_ID, usersessions.NOTIFY_USER_UPDATED)
    for _ in range(tries):
        call(sock, LISTS, 6, al.GetListsRequest(), notifications=heard)
        if any((h.component, h.command) == updated for h, _ in heard):
            break
    told = []
    for h, body in heard:
        if (h.component, h.command) == update:
            u = heat2.decode(usersessions.UserSessionExtendedDataUpdate, body)
            told.append((u.mFenraId, [tuple(o) for o in u.mExtendedData.mObjectIdList]))
        elif (h.component, h.command) == updated:
            told.append(('updated', heat2.decode(usersessions.UserStatus, body).mFenraId))
    return told


class AssociationLists(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = ServerProcess()

    @classmethod
    def tearDownClass(cls):
        cls.server.close()

    def test_the_friends_list_through_adds_sets_and_removals(self):
        owner, owner_id = logged_in(self.server, 'Plover')
        other, other_id = logged_in(self.server, 'Curlew')
        third, third_id = logged_in(self.server, 'Godwit')
        with owner, other, third:
            self.assertEqual(friend_list(owner), [])
            added = answer(owner, LISTS, 1, al.UpdateListMembersRequest(
                mListMemberIdVector=ids('curlew'), mListIdentification=FRIENDS), al.UpdateListMembersResponse)
            self.assertEqual([(m.mListMemberId.mUserId, m.mListMemberId.mPersonaName)
                              for m in added.mListMemberInfoVector], [(other_id, 'Curlew')])
            self.assertEqual(friend_list(owner), [(other_id, 'Curlew')])
            # Not mutual: the other side is unchanged.
            self.assertEqual(friend_list(other), [])

            cases = [
                (1, ids('Curlew'), FRIENDS, al.ERR_MEMBER_ALREADY_IN_THE_LIST),
                (1, ids('Plover'), FRIENDS, al.ERR_CANNOT_INCLUDE_SELF),
                (1, ids('Nobody'), FRIENDS, al.ERR_USER_NOT_FOUND),
                (1, ids(third_id), al.ListIdentification(mListType=3), al.ERR_LIST_NOT_FOUND),
                (2, ids(third_id), FRIENDS, al.ERR_MEMBER_NOT_FOUND_IN_THE_LIST),
            ]
            for command, members, identification, error in cases:
                self.assertEqual(refusal(owner, LISTS, command, al.UpdateListMembersRequest(
                    mListMemberIdVector=members, mListIdentification=identification)),
                    (framing.ERROR_REPLY, error), (command, error))
            self.assertEqual(friend_list(owner), [(other_id, 'Curlew')])

            # A set replaces the list and names who left it.
            changed = answer(owner, LISTS, 4, al.UpdateListMembersRequest(
                mListMemberIdVector=ids(third_id), mListIdentification=FRIENDS), al.UpdateListMembersResponse)
            self.assertEqual([m.mUserId for m in changed.mRemovedListMemberIdVector], [other_id])
            self.assertEqual(friend_list(owner), [(third_id, 'Godwit')])
            removed = answer(owner, LISTS, 2, al.UpdateListMembersRequest(
                mListMemberIdVector=ids('Godwit'), mListIdentification=FRIENDS), al.UpdateListMembersResponse)
            self.assertEqual([(m.mUserId, m.mPersonaName) for m in removed.mRemovedListMemberIdVector],
                             [(third_id, 'Godwit')])
            self.assertEqual(friend_list(owner), [])
            self.assertIn('association: %d removed %d' % (owner_id, third_id), self.server.read_log())

    def test_a_mutual_add_and_removal_reach_the_other_persona(self):
        owner, owner_id = logged_in(self.server, 'Avocet')
        other, other_id = logged_in(self.server, 'Stilt')
        with owner, other:
            # The first mutual add is an invitation: nobody's list changes yet.
            invited = answer(owner, LISTS, 1, al.UpdateListMembersRequest(
                mListMemberIdVector=ids(other_id), mListIdentification=FRIENDS, mMutualAction=True),
                al.UpdateListMembersResponse)
            self.assertEqual(invited.mListMemberInfoVector, [])
            self.assertEqual((friend_list(owner), friend_list(other)), ([], []))
            # The other's mutual add accepts it: both lists hold each other, and the one who asked
            # hears it.
            accepted = answer(other, LISTS, 1, al.UpdateListMembersRequest(
                mListMemberIdVector=ids(owner_id), mListIdentification=FRIENDS, mMutualAction=True),
                al.UpdateListMembersResponse)
            self.assertEqual([m.mListMemberId.mUserId for m in accepted.mListMemberInfoVector], [owner_id])
            self.assertEqual(friend_list(other), [(owner_id, 'Avocet')])
            heard = []
            call(owner, LISTS, 6, al.GetListsRequest(), notifications=heard)
            # The user-added notifications of the logins come first.
            heard = [(h, body) for h, body in heard if h.component == LISTS]
            self.assertEqual([(h.component, h.command) for h, _ in heard], [(LISTS, 1)])
            self.assertEqual(friend_list(owner), [(other_id, 'Stilt')])
            answer(owner, LISTS, 2, al.UpdateListMembersRequest(
                mListMemberIdVector=ids(other_id), mListIdentification=FRIENDS, mMutualAction=True),
                al.UpdateListMembersResponse)
            heard += [(h, body) for h, body in self.lists_heard(other) if h.component == LISTS]
            changes = [heat2.decode(al.UpdateListWithMembersRequest, body) for _, body in heard]
            self.assertEqual([(c.mListIdentification.mListName, c.mListIdentification.mListType,
                               [(u.mListMemberInfo.mListMemberId.mUserId, u.mListMemberInfo.mListMemberId.mPersonaName,
                                 u.mUpdateType) for u in c.mListMemberInfoVector]) for c in changes],
                             [('friendList', 1, [(other_id, 'Stilt', 1)]), ('friendList', 1, [(owner_id, 'Avocet', 2)])])
            self.assertEqual((friend_list(owner), friend_list(other)), ([], []))

    def lists_heard(self, sock):
        heard = []
        call(sock, LISTS, 6, al.GetListsRequest(), notifications=heard)
        return heard

    def test_nobody_is_written_into_another_list_without_consent(self):
        asker, asker_id = logged_in(self.server, 'Bluethroat')
        target, target_id = logged_in(self.server, 'Wryneck')
        third, third_id = logged_in(self.server, 'Hoopoe')
        with asker, target, third:
            mutual = al.UpdateListMembersRequest(mListMemberIdVector=ids(target_id), mListIdentification=FRIENDS,
                                                 mMutualAction=True)
            # Asked again and again, and by a set: still only an invitation.
            for command in (1, 1, 4):
                self.assertEqual(answer(asker, LISTS, command, mutual, al.UpdateListMembersResponse)
                                 .mListMemberInfoVector, [], command)
            self.assertEqual((friend_list(asker), friend_list(target)), ([], []))
            self.assertEqual([h for h, _ in self.lists_heard(target) if h.component == LISTS], [])
            # A third persona's mutual add of the asker is no answer to the asker's invitation.
            answer(third, LISTS, 1, al.UpdateListMembersRequest(
                mListMemberIdVector=ids(asker_id), mListIdentification=FRIENDS, mMutualAction=True),
                al.UpdateListMembersResponse)
            self.assertEqual((friend_list(asker), friend_list(target), friend_list(third)), ([], [], []))
            # A mutual removal of someone who never accepted takes nothing from their list.
            answer(target, LISTS, 1, al.UpdateListMembersRequest(mListMemberIdVector=ids(third_id),
                                                                 mListIdentification=FRIENDS),
                   al.UpdateListMembersResponse)
            self.assertEqual(refusal(third, LISTS, 2, al.UpdateListMembersRequest(
                mListMemberIdVector=ids(target_id), mListIdentification=FRIENDS, mMutualAction=True)),
                (framing.ERROR_REPLY, al.ERR_MEMBER_NOT_FOUND_IN_THE_LIST))
            self.assertEqual(friend_list(target), [(third_id, 'Hoopoe')])
            # The game's friend request message is an invitation too, which a mutual add answers.
            from components import messaging
            answer(target, messaging.COMPONENT_ID, 1, messaging.ClientMessage(
                mTarget=messaging.USER_TYPE + (asker_id,), mTag=messaging.FRIEND_REQUEST_TAG),
                messaging.SendMessageResponse)
            answer(asker, LISTS, 1, al.UpdateListMembersRequest(
                mListMemberIdVector=ids(target_id), mListIdentification=FRIENDS, mMutualAction=True),
                al.UpdateListMembersResponse)
            self.assertEqual(friend_list(asker), [(target_id, 'Wryneck')])
            self.assertEqual(sorted(friend_list(target)), sorted([(third_id, 'Hoopoe'), (asker_id, 'Bluethroat')]))
            self.assertIn('association: %d invited %d' % (asker_id, target_id), self.server.read_log())

    def test_the_fetched_friends_are_told_as_users_after_the_reply(self):
        owner, owner_id = logged_in(self.server, 'Sanderling')
        first, first_id = logged_in(self.server, 'Whimbrel')
        second, second_id = logged_in(self.server, 'Dunlin')
        with owner, first, second:
            answer(owner, LISTS, 1, al.UpdateListMembersRequest(
                mListMemberIdVector=ids(first_id, 'dunlin'), mListIdentification=FRIENDS), al.UpdateListMembersResponse)
            self.assertEqual(friend_list(owner), [(first_id, 'Whimbrel'), (second_id, 'Dunlin')])
            # The notifications that followed that reply come before the next one.
            heard = []
            call(owner, LISTS, 6, al.GetListsRequest(), notifications=heard)
            users = [heat2.decode(usersessions.NotifyUserAdded, body) for h, body in heard
                     if (h.component, h.command) == (usersessions.COMPONENT_ID, usersessions.NOTIFY_USER_ADDED)]
            self.assertEqual([(u.mUserInfo.mFenraId, u.mUserInfo.mName) for u in users],
                             [(first_id, 'Whimbrel'), (second_id, 'Dunlin')])
            self.assertTrue(all(u.mUserInfo.mAccountId for u in users))

    def test_a_friends_status_is_online_while_its_session_lasts_and_friends_hear_it_change(self):
        owner, owner_id = logged_in(self.server, 'Knot')
        friend, friend_id = logged_in(self.server, 'Ruff')
        with owner:
            with friend:
                # Asked and accepted.
                for asker, asked in ((owner, friend_id), (friend, owner_id)):
                    answer(asker, LISTS, 1, al.UpdateListMembersRequest(
                        mListMemberIdVector=ids(asked), mListIdentification=FRIENDS, mMutualAction=True),
                        al.UpdateListMembersResponse)
                looked = answer(owner, usersessions.COMPONENT_ID, 12, usersessions.UserIdentification(
                    mFenraId=friend_id), usersessions.UserData)
                self.assertEqual(looked.mStatusFlags, usersessions.ONLINE_STATUS, 'signed in and online')
            # The friend's connection ends: the owner hears the friend go offline.
            self.assertEqual(status_updates(owner), [(friend_id, 0)])
            looked = answer(owner, usersessions.COMPONENT_ID, 12, usersessions.UserIdentification(
                mFenraId=friend_id), usersessions.UserData)
            self.assertEqual(looked.mStatusFlags, 0)
            # Signed in again: online again, and told so.
            email = 'ruff%d@dov.test' % os.getpid()
            with connect(self.server.ports['main'], self.server.ca) as again:
                for command, request in ((40, authentication.LoginRequest(mEmail=email, mPassword='pw-Ruff')),
                                         (110, authentication.LoginPersonaRequest(mPersonaName='Ruff'))):
                    header, _ = call(again, 1, command, request)
                    self.assertEqual(header.error, 0, command)
                self.assertEqual(status_updates(owner), [(friend_id, usersessions.ONLINE_STATUS)])

    def test_friends_hear_the_games_a_friend_goes_into_and_leaves(self):
        from components import gamemanager as gm
        owner, owner_id = logged_in(self.server, 'Greenshank')
        friend, friend_id = logged_in(self.server, 'Redshank')
        stranger, _ = logged_in(self.server, 'Turtledove')
        with owner, friend, stranger:
            for asker, asked in ((owner, friend_id), (friend, owner_id)):
                answer(asker, LISTS, 1, al.UpdateListMembersRequest(
                    mListMemberIdVector=ids(asked), mListIdentification=FRIENDS, mMutualAction=True),
                    al.UpdateListMembersResponse)
            games_heard(owner)
            games_heard(stranger)
            header, payload = call(friend, 4, 1, gm.CreateGameRequest(mMaxPlayerCapacity=4))
            self.assertEqual(header.error, 0)
            game_id = heat2.decode(gm.CreateGameResponse, payload).mGameId
            # The friend's session data names the game it made, then its record is updated; a
            # player who is no friend hears nothing of it.
            self.assertEqual(games_heard(owner), [(friend_id, [(4, 1, game_id)]), ('updated', friend_id)])
            self.assertEqual(games_heard(stranger, 5), [])
            header, _ = call(friend, 4, 11, gm.RemovePlayerRequest(mGameId=game_id, mPlayerId=friend_id))
            self.assertEqual(header.error, 0)
            self.assertEqual(games_heard(owner), [(friend_id, []), ('updated', friend_id)])

    def test_subscriptions_and_another_users_list(self):
        owner, owner_id = logged_in(self.server, 'Dotterel')
        other, other_id = logged_in(self.server, 'Turnstone')
        with owner, other:
            request = al.UpdateListsRequest(mListIdentificationVector=[FRIENDS])
            self.assertIsNone(answer(owner, LISTS, 7, request, None))
            self.assertEqual(refusal(owner, LISTS, 7, request), (framing.ERROR_REPLY, al.ERR_LIST_ALREADY_SUBSCRIBED))
            lists = answer(owner, LISTS, 6, al.GetListsRequest(), al.Lists).mListMembersVector
            self.assertEqual(lists[0].mListInfo.mStatusFlags & 1, 1)
            self.assertEqual(lists[0].mListInfo.mObjectId[:2], (25, 1))
            self.assertIsNone(answer(owner, LISTS, 8, request, None))
            self.assertEqual(refusal(owner, LISTS, 8, request), (framing.ERROR_REPLY, al.ERR_LIST_NOT_SUBSCRIBED))

            answer(other, LISTS, 1, al.UpdateListMembersRequest(mListMemberIdVector=ids(owner_id),
                                                                mListIdentification=FRIENDS),
                   al.UpdateListMembersResponse)
            theirs = answer(owner, LISTS, 5, al.GetListForUserRequest(mUserId=other_id, mListIdentification=FRIENDS),
                            al.ListMembers)
            self.assertEqual([m.mListMemberId.mUserId for m in theirs.mListMemberInfoVector], [owner_id])
            self.assertEqual(refusal(owner, LISTS, 5, al.GetListForUserRequest(mUserId=999999)),
                             (framing.ERROR_REPLY, al.ERR_USER_NOT_FOUND))
            self.assertIsNone(answer(other, LISTS, 3, request, None))
            self.assertEqual(friend_list(other), [])


if __name__ == '__main__':
    unittest.main()
