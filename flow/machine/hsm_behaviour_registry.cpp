/*
 * Ties the type texts of the flow graph to the functions that build their behaviour objects. A
 * constant table pairs each text with one instance of HSMBehaviour::Create, and RegisterBehaviours
 * walks it, packs each text into its 64-bit id and hands id and creator to the machine's registry.
 * Nothing is allocated here: an object comes into being when a creator is called with a heap. The
 * long include list is needed because each Create instance takes the size of its class and runs
 * its constructor, so a forward declaration would not compile. Registration has to come before a
 * node's type can be found in the registry.
 */
#include "flow/behaviours/control_behaviours.h"
#include "flow/behaviours/challenge_behaviours.h"
#include "flow/behaviours/error_behaviours.h"
#include "flow/behaviours/online_behaviours.h"
#include "flow/behaviours/script_behaviours.h"
#include "flow/behaviours/world_behaviours.h"
#include "flow/behaviours/binding_behaviours.h"
#include "flow/behaviours/layout_behaviours.h"
#include "flow/behaviours/menu_behaviours.h"
#include "flow/behaviours/page_context_behaviours.h"
#include "flow/behaviours/photo_behaviours.h"
#include "flow/behaviours/rivalry_behaviours.h"
#include "flow/behaviours/ui_sequence_behaviours.h"
#include "flow/behaviours/car_select_behaviours.h"
#include "flow/behaviours/sign_in_behaviours.h"
#include "flow/behaviours/sign_in_screen_behaviours.h"
#include "flow/behaviours/invite_behaviours.h"
#include "flow/behaviours/lobby_behaviours.h"
#include "flow/behaviours/profile_behaviours.h"
#include "flow/behaviours/service_operation_behaviours.h"
#include "flow/machine/hierarchical_state_machine.h"
#include "flow/machine/hsm_behaviour.h"

#include "core/text/unique_id.h"

namespace
{
// One row of the table below. Both members are plain pointers, one to a string literal and one to
// a function, so the whole table is a compile-time constant that lives as long as the program,
// needs no construction at start-up and owns nothing. The rows keep the readable text instead of
// the packed id; the packing runs during registration, so the table can be compared by eye with
// the texts a graph is written from.
struct BehaviourType
{
    // The text is the key, and only its packed id reaches the registry. It must match the spelling
    // that the graph data was packed from, letter for letter: the cut words (PICKNEXTEVEN,
    // WAITFORPLAYE), the blank in RECONNECT VT and the mixed case of IsPRCtxtOpen all belong to
    // the key. Tidying a text here without rewriting the graphs risks leaving their nodes with a
    // type id that no row provides. No text in the table is longer than twelve characters.
    const char* name;
    // Called with a heap, the creator returns the new object as a base pointer, or null when the
    // heap is null or has no room, so the result has to be tested before use. For HSB_LUA it asks
    // for sizeof(HSMBehaviourLua) bytes at alignment 128 and constructs the object in that block.
    // Each class therefore needs a default constructor and HSMBehaviour as an accessible base. The
    // storage belongs to the heap: the base's destructor is protected and not virtual, so a delete
    // through the base pointer does not compile outside the class family.
    HSMBehaviourCreator creator;
};

// Every behaviour type of the flow graph, in the registration order. A type whose class is not
// part of the game yet has no creator: its nodes fall back as unregistered types do.
constexpr BehaviourType kBehaviourTypes[] = {
    {"HSB_RUNCHILD", &HSMBehaviour::Create<RunChildBehaviour>},
    {"HSB_RUNNING", &HSMBehaviour::Create<FlowRunningBehaviour>},
    {"HSB_P1BIND", &HSMBehaviour::Create<HSMBehaviourPlayer1Bind>},
    {"BINDCONTROLL", &HSMBehaviour::Create<HSMBehaviourBindController>},
    {"HSB_PLCHLDR", &HSMBehaviour::Create<PlaceholderBehaviour>},
    {"HSB_LUA", &HSMBehaviour::Create<HSMBehaviourLua>},
    {"BDELAY", &HSMBehaviour::Create<DelayBehaviour>},
    {"BWAIT4GFX", &HSMBehaviour::Create<WaitForGraphicsBehaviour>},
    {"PHOTO_LISTEN", &HSMBehaviour::Create<HSMBehaviourPhotoListen>},
    {"PHOTO_COMPL", &HSMBehaviour::Create<HSMBehaviourPhotoComplete>},
    {"PHOTO_INPUT", &HSMBehaviour::Create<HSMBehaviourPhotoInput>},
    {"HSB_RNLAYOUT", &HSMBehaviour::Create<HSMBehaviourRunLayout>},
    {"HSB_RLAYOUTM", &HSMBehaviour::Create<HSMBehaviourRunMenuLayout>},
    {"HSB_RBLAYOUT", &HSMBehaviour::Create<HSMBehaviourRunBillboardLayout>},
    {"HSB_RILAYOUT", &HSMBehaviour::Create<HSMBehaviourRunWorldLayout>},
    {"HSB_RNLAYSEQ", &HSMBehaviour::Create<HSMBehaviourRunLayoutSequence>},
    {"RPT_LAYOUTS", &HSMBehaviour::Create<HSMBehaviourReportLayouts>},
    {"HSB_HDLAYOUT", &HSMBehaviour::Create<HSMBehaviourHideLayout>},
    {"HSB_WAIT4IN", &HSMBehaviour::Create<HSMBehaviourWaitForUIInput>},
    {"HSB_ME_ITEM", &HSMBehaviour::Create<HSMBehaviourMenuItem>},
    {"HSB_ME_CLEAR", &HSMBehaviour::Create<HSMBehaviourMenuClear>},
    {"HSB_ADD_MENU", &HSMBehaviour::Create<HSMBehaviourAddMenu>},
    {"HSB_UI_DEB", &HSMBehaviour::Create<MenuDebounceBehaviour>},
    {"HSB_NET_CRE", &HSMBehaviour::Create<HSMBehaviourCreateGame>},
    {"HSB_NET_QJO", &HSMBehaviour::Create<HSMBehaviourQuickJoin>},
    {"HSB_NET_JOI", &HSMBehaviour::Create<HSMBehaviourJoinGame>},
    {"HSB_NET_LEA", &HSMBehaviour::Create<HSMBehaviourLeaveGame>},
    {"HSB_RUNMENL", &HSMBehaviour::Create<HSMBehaviourRunMenuList>},
    {"CANCEL_CHALL", &HSMBehaviour::Create<HSMBehaviourCancelChallenge>},
    {"IS_CHALL_ACT", &HSMBehaviour::Create<HSMBehaviourIsChallengeActive>},
    {"IS_MODE_ACT", &HSMBehaviour::Create<HSMBehaviourIsModeActive>},
    {"IS_PURS_ACT", &HSMBehaviour::Create<HSMBehaviourIsPursuitActive>},
    {"PURS_START", &HSMBehaviour::Create<HSMBehaviourWaitPursuitStart>},
    {"PURS_END", &HSMBehaviour::Create<HSMBehaviourWaitPursuitEnd>},
    {"HORN_PRESS", &HSMBehaviour::Create<HornPressBehaviour>},
    {"HSB_TOG_LS", &HSMBehaviour::Create<HSMBehaviourToggleLoadingScreen>},
    {"BPAUSED", &HSMBehaviour::Create<HSMBehaviourPaused>},
    {"PAUSEMSGS", &HSMBehaviour::Create<HSMBehaviourPauseMessages>},
    {"BINGAME", &HSMBehaviour::Create<HSMBehaviourInGame>},
    {"HSB_STRSCRPT", &HSMBehaviour::Create<StartScriptBehaviour>},
    {"BPLAYIT", &HSMBehaviour::Create<HSMBehaviourPlayIt>},
    {"LOADWORLD", &HSMBehaviour::Create<HSMBehaviourLoadWorld>},
    {"HSB_HANWIZH", &HSMBehaviour::Create<HSMBehaviourHandlingWizardHub>},
    {"HSB_HANWZSEL", &HSMBehaviour::Create<HSMBehaviourHandlingWizardSelect>},
    {"HSB_HANWZWSC", &HSMBehaviour::Create<HSMBehaviourHandlingWizardWaitScript>},
    {"CHALL_START", &HSMBehaviour::Create<HSMBehaviourWaitChallengeStart>},
    {"CHALL_END", &HSMBehaviour::Create<HSMBehaviourWaitChallengeEnd>},
    {"HSB_SEL_EX_B", &HSMBehaviour::Create<HSMBehaviourSelectExitByBinding>},
    {"HSB_EX_BI_CH", &HSMBehaviour::Create<HSMBehaviourExitOnBindingChange>},
    {"FREEZE_CAR", &HSMBehaviour::Create<HSMBehaviourFreezeCar>},
    {"HSB_DISCONGP", &HSMBehaviour::Create<HSMBehaviourDisableControlGroup>},
    {"WAIT_BUST", &HSMBehaviour::Create<HSMBehaviourWaitBust>},
    {"TAKEPPIC", &HSMBehaviour::Create<HSMBehaviourTakeProfilePic>},
    {"LOADPROFILE", &HSMBehaviour::Create<HSMBehaviourLoadProfile>},
    {"SELECT_PROF", &HSMBehaviour::Create<HSMBehaviourSelectProfile>},
    {"HAS_INV_ACCT", &HSMBehaviour::Create<HSMBehaviourHasAcceptedInvite>},
    {"PREP_INVITE", &HSMBehaviour::Create<HSMBehaviourPrepareInvite>},
    {"LIST_INVITE", &HSMBehaviour::Create<HSMBehaviourWaitForInvite>},
    {"SEND_INVITE", &HSMBehaviour::Create<HSMBehaviourSendInvite>},
    {"MUTE_SOUND", &HSMBehaviour::Create<HSMBehaviourMuteSound>},
    {"HSB_ACLAY", &HSMBehaviour::Create<HSMBehaviourCompetitorLayouts>},
    {"HSB_WAIT4NL", &HSMBehaviour::Create<HSMBehaviourWaitForNoLoadingScreen>},
    {"HSB_WAIT4LS", &HSMBehaviour::Create<HSMBehaviourWaitForLoadingScreen>},
    {"SET_LAY_GRP", &HSMBehaviour::Create<HSMBehaviourSetLayoutGroup>},
    {"SET_LAY_SET", &HSMBehaviour::Create<HSMBehaviourSetLayoutSet>},
    {"IN_ON_GAME", &HSMBehaviour::Create<HSMBehaviourIsInOnlineGame>},
    {"LOAD_FM", &HSMBehaviour::Create<HSMBehaviourLoadFm>},
    {"UNLOAD_FM", &HSMBehaviour::Create<HSMBehaviourUnloadFm>},
    {"ROADR_FLOW", &HSMBehaviour::Create<HSMBehaviourRoadRulesFlow>},
    {"LOAD_ALL", &HSMBehaviour::Create<LoadAllBehaviour>},
    {"LOBBY", &HSMBehaviour::Create<HSMBehaviourLobby>},
    {"HSM_PLAYING", &HSMBehaviour::Create<HSMBehaviourPlaying>},
    {"IS_ROLL_ACT", &HSMBehaviour::Create<HSMBehaviourIsRollActive>},
    {"CHAL_RESTART", &HSMBehaviour::Create<HSMBehaviourRestartChallenge>},
    {"START_CHAL", &HSMBehaviour::Create<HSMBehaviourStartChallenge>},
    {"HSB_PLAYMOV", &HSMBehaviour::Create<HSMBehaviourPlayMovie>},
    {"STOPMOVIE", &HSMBehaviour::Create<HSMBehaviourStopMovie>},
    {"CLEARUIPOSTF", &HSMBehaviour::Create<HSMBehaviourClearUIPostFx>},
    {"HSB_DEBSKIP", &HSMBehaviour::Create<DebugSkipBehaviour>},
    {"HSB_PLAYSNG", &HSMBehaviour::Create<HSMBehaviourPlaySong>},
    {"PLAYVANTIXS", &HSMBehaviour::Create<HSMBehaviourPlayVantix>},
    {"PLAYSVANTXS", &HSMBehaviour::Create<HSMBehaviourPlayVantixSong>},
    {"SI_ADD_CNTRL", &HSMBehaviour::Create<HSMBehaviourSignInAddControls>},
    {"SIGNIN_CNTRL", &HSMBehaviour::Create<HSMBehaviourSignInControl>},
    {"TGL_SI_B_VAL", &HSMBehaviour::Create<HSMBehaviourSignInToggleBool>},
    {"HSM_KEYB_ENT", &HSMBehaviour::Create<HSMBehaviourSignInKeyboardEntry>},
    {"SI_STRT_FLOW", &HSMBehaviour::Create<HSMBehaviourSignInStartFlow>},
    {"SI_EDT_EMPT", &HSMBehaviour::Create<HSMBehaviourSignInEditEmpty>},
    {"SI_CNT_VIS", &HSMBehaviour::Create<HSMBehaviourSignInControlVisible>},
    {"SI_EDT_CHK", &HSMBehaviour::Create<HSMBehaviourSignInEditCompare>},
    {"SI_DISP_LIST", &HSMBehaviour::Create<HSMBehaviourSignInDisplayList>},
    {"SI_DISP_DATE", &HSMBehaviour::Create<HSMBehaviourSignInDisplayDate>},
    {"SYNCPROFILEW", &HSMBehaviour::Create<HSMBehaviourSyncProfileWithWeb>},
    {"HSB_LDR_BRD", &HSMBehaviour::Create<HSMBehaviourLoadingBoard>},
    {"LOBBYMODE", &HSMBehaviour::Create<HSMBehaviourLobbyMode>},
    {"WAITCHALLGM", &HSMBehaviour::Create<HSMBehaviourWaitChallengeGameMode>},
    {"WAITCHALLEND", &HSMBehaviour::Create<HSMBehaviourWaitChallengeEnded>},
    {"CHANGEVSYNCS", &HSMBehaviour::Create<HSMBehaviourChangeVSync>},
    {"SI_FIRST_PRT", &HSMBehaviour::Create<HSMBehaviourSignInFirstPart>},
    {"SI_SHOW_ERR", &HSMBehaviour::Create<HSMBehaviourSignInShowError>},
    {"HSM_SERV_OP", &HSMBehaviour::Create<HSMBehaviourServiceOperation>},
    {"MUTEALLRUMBL", &HSMBehaviour::Create<HSMBehaviourMuteRumble>},
    {"PRELOADCARSE", &HSMBehaviour::Create<HSMBehaviourPreloadCarSelect>},
    {"STARTCARSELE", &HSMBehaviour::Create<HSMBehaviourStartCarSelect>},
    {"STARTONLINEC", &HSMBehaviour::Create<HSMBehaviourStartOnlineCarSelect>},
    {"STARTCARUNLO", &HSMBehaviour::Create<HSMBehaviourStartCarUnlock>},
    {"RESULTS", &HSMBehaviour::Create<HSMBehaviourResults>},
    {"RANDOM_EXIT", &HSMBehaviour::Create<RandomExitBehaviour>},
    {"SHOWCARSELEC", &HSMBehaviour::Create<HSMBehaviourShowCarSelect>},
    {"SHOULDSHOWCA", &HSMBehaviour::Create<HSMBehaviourShouldShowCarSelect>},
    {"ENDSETTINGSS", &HSMBehaviour::Create<HSMBehaviourEndSettingsScreen>},
    {"EXITBINDTRUE", &HSMBehaviour::Create<ExitOnBindingBehaviour>},
    {"SETSPAWNPOS", &HSMBehaviour::Create<HSMBehaviourSetSpawnPosition>},
    {"SIGNINSCROLL", &HSMBehaviour::Create<HSMBehaviourSignInScroll>},
    {"BACK2LOBBY", &HSMBehaviour::Create<HSMBehaviourBackToLobby>},
    {"SYSERROR", &HSMBehaviour::Create<SysErrorBehaviour>},
    {"GAMEERROR", &HSMBehaviour::Create<HSMBehaviourGameError>},
    {"SET_GAME_ERR", &HSMBehaviour::Create<HSMBehaviourSetGameError>},
    {"REBOOT", &HSMBehaviour::Create<HSMBehaviourReboot>},
    {"REBOOT_REQ", &HSMBehaviour::Create<HSMBehaviourRebootRequested>},
    {"WAIT4TIME", &HSMBehaviour::Create<WaitForTimeBehaviour>},
    {"SETUPRESULTS", &HSMBehaviour::Create<HSMBehaviourSetupResults>},
    {"LOAD_FDBK_GR", &HSMBehaviour::Create<HSMBehaviourLoadFeedbackGroup>},
    {"HSB_PLAYSEQ", &HSMBehaviour::Create<HSMBehaviourPlaySequence>},
    {"INVITEFAILED", &HSMBehaviour::Create<HSMBehaviourInviteFailed>},
    {"AUTOBALANCET", &HSMBehaviour::Create<HSMBehaviourAutoBalanceTeams>},
    {"CHOOSECAR", &HSMBehaviour::Create<HSMBehaviourChooseCar>},
    {"ISAUTOLOBBY", &HSMBehaviour::Create<HSMBehaviourIsAutoLobby>},
    {"ISGAMEADMIN", &HSMBehaviour::Create<HSMBehaviourIsGameAdmin>},
    {"LAUNCH", &HSMBehaviour::Create<HSMBehaviourLaunchGame>},
    {"LOBBYROUTER", &HSMBehaviour::Create<HSMBehaviourLobbyRouter>},
    {"LOCKLOBBY", &HSMBehaviour::Create<HSMBehaviourLockLobby>},
    {"MIDGAMELOBBY", &HSMBehaviour::Create<HSMBehaviourMidGameLobby>},
    {"PICKNEXTEVEN", &HSMBehaviour::Create<HSMBehaviourPickNextEvent>},
    {"UNLOCKLOBBY", &HSMBehaviour::Create<HSMBehaviourUnlockLobby>},
    {"WAITFORHOST", &HSMBehaviour::Create<HSMBehaviourWaitForHost>},
    {"WAITFORMODEC", &HSMBehaviour::Create<HSMBehaviourWaitForModeChange>},
    {"WAITFORPLAYE", &HSMBehaviour::Create<HSMBehaviourWaitForPlayers>},
    {"WAIT4FEEDBK", &HSMBehaviour::Create<HSMBehaviourWaitForFeedbackGroup>},
    {"SETSUCCESSLO", &HSMBehaviour::Create<HSMBehaviourSetSignInSuccess>},
    {"SETFAILLOGIN", &HSMBehaviour::Create<HSMBehaviourSetSignInFailure>},
    {"LOCALECHECK", &HSMBehaviour::Create<LocaleCheckBehaviour>},
    {"ACCT_INVITE", &HSMBehaviour::Create<HSMBehaviourAcknowledgeInvite>},
    {"ISINVITEPEND", &HSMBehaviour::Create<HSMBehaviourIsInvitePending>},
    {"TAKEPHOTO", &HSMBehaviour::Create<HSMBehaviourTakePhoto>},
    {"WAITFORANYCO", &HSMBehaviour::Create<WaitForAnyInputBehaviour>},
    {"WAITSYSMENU", &HSMBehaviour::Create<WaitForSystemMenuBehaviour>},
    {"PLAYFEEDBACK", &HSMBehaviour::Create<HSMBehaviourPlayFeedbackMessage>},
    {"DISCONNECTFR", &HSMBehaviour::Create<HSMBehaviourDisconnect>},
    {"BROWSER_IN", &HSMBehaviour::Create<HSMBehaviourBrowserInput>},
    {"DEL_PR_SESS", &HSMBehaviour::Create<HSMBehaviourDeleteSessionVariable>},
    {"IsPRCtxtOpen", &HSMBehaviour::Create<HSMBehaviourIsPageContextOpen>},
    {"OVERRIDEPAGE", &HSMBehaviour::Create<HSMBehaviourOverridePage>},
    {"PAUSEVANTIX", &HSMBehaviour::Create<HSMBehaviourPauseVantix>},
    {"RECONNECT VT", &HSMBehaviour::Create<HSMBehaviourRequestReconnect>},
    {"RFRSHVTMANIF", &HSMBehaviour::Create<HSMBehaviourRefreshManifest>},
    {"RESETPRCNTXT", &HSMBehaviour::Create<HSMBehaviourResetPageContext>},
    {"RUNPRCONTEXT", &HSMBehaviour::Create<HSMBehaviourRunPageContext>},
    {"WipePRSessn", &HSMBehaviour::Create<HSMBehaviourWipeSession>},
    {"WRT_PR_SESSN", &HSMBehaviour::Create<HSMBehaviourWriteSessionVariable>},
};
// The array takes its length from its rows, so this check is what notices a row added or lost by
// accident; whoever changes the table changes the number and the message in the same edit. The
// division does not depend on the pointer size: with 8-byte pointers a row takes 16 bytes and 2560
// / 16 = 160, with 4-byte pointers it takes 8 and 1280 / 8 = 160. Only the number of rows is
// compared, so a text entered twice or paired with another class still compiles.
static_assert(sizeof kBehaviourTypes / sizeof kBehaviourTypes[0] == 160,
              "the flow knows 160 behaviour types");
} // namespace

// Fills the registry in table order. It reads neither the graph nor the heap, so it depends on
// neither being set up. A new behaviour needs three edits in this file: the include that defines
// its class, a row in the table and the raised count in the assertion; this function then picks it
// up unchanged. The registry has to have room for all the rows.
void HierarchicalStateMachine::RegisterBehaviours()
{
    // Starting from zero makes a repeated call refill the registry with the same rows instead of
    // adding them to what an earlier call left there. It has to come before the first Add.
    registry.count = 0;
    // The row HSB_RUNCHILD, for example, becomes the pair of its packed text and the address of
    // Create<RunChildBehaviour>; the text pointer itself is not passed on. HSMGraph::Id packs a
    // node's type with the same FromString call, so a node written with the type HSB_RUNCHILD
    // carries exactly the id registered here, and the two can be compared as plain 64-bit numbers.
    // If one side changed its packing alone, the lookups would no longer meet.
    for (const BehaviourType& type : kBehaviourTypes)
        registry.Add({DovCore::UniqueId::FromString(type.name).Value(), type.creator});
}
