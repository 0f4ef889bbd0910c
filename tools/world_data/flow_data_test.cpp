/*
 * Checks the flow graph, the script bundle and the sample key files against expectations written
 * out here, so a change to that data has to be repeated in this place. BuildFlowGraph's bytes go
 * into StoredGraph, which follows the stored offsets and turns each node into one text to compare.
 * The bundle test works in memory, while the tests that call WriteFlowData write into a temporary
 * folder named after the process and read the files back. The key file tests split the text into
 * frames and events, which lets them compare one race with the same race moved to later frames.
 */
#include "tools/world_data/flow_data.h"

#include <gtest/gtest.h>

#include <sstream>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/text/unique_id.h"

namespace
{
// Reads the graph in its stored form (offsets from the start), as the loader finds it.
class StoredGraph
{
public:
    // Takes the bytes over, and the later reads all look into this one copy. Nothing is unpacked
    // beforehand. Offsets count from the vector's first byte, so the bytes have to begin with the
    // graph's header.
    explicit StoredGraph(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}

    // Reads a 32-bit value in the machine's own byte order. Node and Links get their offsets and
    // larger counts through it, often nested: the inner call gives the offset that the outer one
    // reads from.
    uint32_t Word(uint32_t at) const
    {
        // The zero stays when the check below fails. A count read that way is 0 and its loop does
        // not run, so a graph that is cut short shows up as a text that differs from the expected
        // one.
        uint32_t v = 0;
        // The bytes are copied and not read through a cast pointer, because an offset into a byte
        // vector need not be aligned for a wider type.
        if (at + 4 <= m_bytes.size())
            std::memcpy(&v, m_bytes.data() + at, 4);
        return v;
    }
    // A parameter keeps its type at +12 and its number of values at +14, 16 bits each. Word at +12
    // would return the two mixed into one number.
    uint16_t Half(uint32_t at) const
    {
        uint16_t v = 0;
        if (at + 2 <= m_bytes.size())
            std::memcpy(&v, m_bytes.data() + at, 2);
        return v;
    }
    // Ids are stored as packed 64-bit numbers, not as text, and UniqueId turns them back. The
    // expected texts must therefore use the form it gives back, such as the twelve characters of
    // WAITFORPLAYE.
    std::string Id(uint32_t at) const
    {
        uint64_t v = 0;
        if (at + 8 <= m_bytes.size())
            std::memcpy(&v, m_bytes.data() + at, 8);
        // Room for twelve characters and the terminating zero.
        char text[13];
        DovCore::UniqueId::ToString(DovCore::UniqueId(v), text);
        return text;
    }
    // Takes the offset of the text itself. Where the graph stores a reference to a text, the
    // caller reads that reference with Word first and passes the result on.
    std::string Text(uint32_t at) const
    {
        std::string out;
        // The end of the bytes stops the loop as well as the zero does, so a last text without its
        // terminator is still returned up to where the bytes end.
        while (at < m_bytes.size() && m_bytes[at] != 0)
            out += char(m_bytes[at++]);
        return out;
    }
    // "entry>target(name)" for each link of the array at the word pair.
    std::string Links(uint32_t at) const
    {
        // The word pair is an offset and then a count. An entry has such a pair at +12 and an exit
        // has one at +20, so both can use this method. A count of zero gives an empty string,
        // which is why a leaf state reads "entry ENTER 0;".
        std::string out;
        for (uint32_t i = 0; i < Word(at + 4); ++i)
        {
            // A link is 24 bytes: two ids at +0 and +8 and the offset of a name at +16. The text
            // of each link starts with a blank, so callers add none in front of it.
            const uint32_t link = Word(at) + 24 * i;
            out += " " + Id(link) + ">" + Id(link + 8) + "(" + Text(Word(link + 16)) + ")";
        }
        return out;
    }
    // One node: "type id kind K; entries ...; children ...; parameters ...; name". Ids read back
    // in capitals, as they pack without regard to case.
    std::string Node(uint32_t i) const
    {
        // Word(0) is the offset of the node array and a node is 56 bytes, so node 2 starts 112
        // bytes into the array. A node holds its type at +0, its own id at +8, offset and count
        // pairs for entries, children and parameters at +16, +24 and +32, the offset of its name
        // at +40 and its kind at +44.
        const uint32_t node = Word(0) + 56 * i;
        std::string out = Id(node) + " " + Id(node + 8) + " kind " + std::to_string(Word(node + 44)) + ";";
        for (uint32_t e = 0; e < Word(node + 20); ++e)
        {
            // An entry is 24 bytes: an id, a number at +8 and the link pair at +12. In the
            // expected list the number is 1 where the entry leads to a child and 0 where it has no
            // link.
            const uint32_t entry = Word(node + 16) + 24 * e;
            out += " entry " + Id(entry) + " " + std::to_string(Word(entry + 8)) + Links(entry + 12) + ";";
        }
        for (uint32_t c = 0; c < Word(node + 28); ++c)
        {
            // A child is 24 bytes: its id at +0, the offset and count of its exits at +8 and +12,
            // and the offset of its name at +16. Id and name are stored apart, so both are printed
            // and a difference between them would be seen.
            const uint32_t child = Word(node + 24) + 24 * c;
            out += " child " + Id(child) + "(" + Text(Word(child + 16)) + ")";
            for (uint32_t x = 0; x < Word(child + 12); ++x)
            {
                // An exit is 32 bytes. The exit the child ended with is at +8, and the exit it is
                // passed on as is at +0, so the text below reads them in the opposite order to
                // their storage.
                const uint32_t exit = Word(child + 8) + 32 * x;
                // When a sibling follows, the id at +0 is empty and the text has two blanks, as in
                // "EXIT 1  ENTER>LOADALL(LOADALL)": one in front of the empty id and one from
                // Links. An exit that is passed up to the parent has no links and reads "EXIT 2
                // EXIT".
                out += " " + Id(exit + 8) + " " + std::to_string(Word(exit + 16)) + " " + Id(exit) + Links(exit + 20);
            }
            out += ";";
        }
        for (uint32_t p = 0; p < Word(node + 36); ++p)
        {
            // A parameter is 16 bytes: its id, the offset of its values at +8, then the type and
            // the count. What the offset at +8 leads to depends on the type, so the type is read
            // before any value.
            const uint32_t parameter = Word(node + 32) + 16 * p;
            const uint32_t type = Half(parameter + 12);
            // Without values nothing follows the equals sign, as in "SOUND type 1 =;". An empty
            // text would show as a pair of quotes instead, so the two cases stay apart.
            out += " " + Id(parameter) + " type " + std::to_string(type) + " =";
            for (uint32_t v = 0; v < Half(parameter + 14); ++v)
            {
                // A list of objects holds, for each object, its members' ids; other types texts.
                if (type != 6)
                {
                    // A text is reached in three steps: the parameter's +8 gives a table of
                    // offsets, entry v of the table gives the text's offset, and Text reads it. A
                    // parameter with several values, such as BIRTHSHOW's MENU_NAME, prints them in
                    // stored order.
                    out += " \"" + Text(Word(Word(parameter + 8) + 4 * v)) + "\"";
                    continue;
                }
                // Here the offset at +8 leads straight to records of 8 bytes, with no table of
                // offsets between. Each record has the offset of its members at +0 and their count
                // at +4.
                const uint32_t object = Word(parameter + 8) + 8 * v;
                out += " {";
                // Members are 16 bytes apart and begin with their id. Their values stay out of
                // this text; the character limits among them are compared by the edit text test
                // further down.
                for (uint32_t m = 0; m < Half(object + 4); ++m)
                    out += (m == 0 ? "" : " ") + Id(Word(object) + 16 * m);
                out += "}";
            }
            out += ";";
        }
        // The name is read as stored text and not unpacked from an id, so it also shows whether
        // the id at +8 belongs to the same name.
        return out + " " + Text(Word(node + 40));
    }

    // Lets a test make sure that the whole header is there before it reads fields from it.
    size_t Size() const { return m_bytes.size(); }

private:
    std::vector<uint8_t> m_bytes;
};

// Compares the graph node by node in stored order. Adding, removing or moving a state means
// changing the list and the count of 113 together, while a rewired exit or a changed text
// parameter fails at the node that holds it.
TEST(FlowData, TheGraphRunsFromTheStartUpStatesToTheFrontEndAndThroughAnEvent)
{
    const StoredGraph graph(WorldData::BuildFlowGraph());
    // The header fields read below end at byte 32: the node array's offset and count at 0 and 4,
    // the descriptor count at 12, the start node's id at 16 and the root's type in the eight bytes
    // from 24.
    ASSERT_GE(graph.Size(), 32u);
    EXPECT_EQ(graph.Word(4), 113u) << "nodes";
    EXPECT_EQ(graph.Word(12), 0u) << "descriptors";
    // The start node and the root type in the header have to agree with node 0 of the list below,
    // which is also the one node there of kind 2.
    EXPECT_EQ(graph.Id(16), "GAMEFLOW") << "start node";
    EXPECT_EQ(graph.Id(24), "HSB_RUNCHILD") << "root type";
    // One text for each node, in the form Node gives. States refer to each other by id, so a state
    // with several parents is stored once: WAITEND serves both RACEHUD and PURSUITHUD, and
    // CHALMODE serves both EVENT and NETEVENT. An exit with a 1 goes on to a sibling. One with a 2
    // ends the parent by the exit named after it, so WAITEND's CANCELLED becomes RACEHUD's plain
    // EXIT. A new state has to stand here at the same position as in the graph.
    const std::vector<std::string> expected = {
        "HSB_RUNCHILD GAMEFLOW kind 2; entry ENTER 1 ENTER>STARTUP(STARTUP); child STARTUP(STARTUP) EXIT 1  "
        "ENTER>FRONTEND(FRONTEND); GAMEFLOW",
        "HSB_RUNCHILD STARTUP kind 0; entry ENTER 1 ENTER>LOCALECHK(LOCALECHK); child LOCALECHK(LOCALECHK) EXIT 1  "
        "ENTER>LOADALL(LOADALL); child LOADALL(LOADALL) EXIT 1  ENTER>WAITGFX(WAITGFX); child WAITGFX(WAITGFX) EXIT 1  "
        "ENTER>STARTSCRIPT(STARTSCRIPT); child STARTSCRIPT(STARTSCRIPT) EXIT 2 EXIT; STARTUP",
        "LOCALECHECK LOCALECHK kind 0; entry ENTER 0; LOCALECHK",
        "LOAD_ALL LOADALL kind 0; entry ENTER 0; LOADALL",
        "BWAIT4GFX WAITGFX kind 0; entry ENTER 0; WAITGFX",
        "HSB_LUA STARTSCRIPT kind 0; entry ENTER 1 ENTER>SCRIPTDONE(SCRIPTDONE); child SCRIPTDONE(SCRIPTDONE) EXIT 2 "
        "EXIT; LUA SCRIPT type 1 = \"1\"; SCRIPT NAME type 1 = \"StartUp\"; STARTSCRIPT",
        "HSB_PLCHLDR SCRIPTDONE kind 0; entry ENTER 0; SCRIPTDONE",
        "HSB_RUNCHILD FRONTEND kind 0; entry ENTER 1 ENTER>MOVIESCRN(MOVIESCRN); child MOVIESCRN(MOVIESCRN) EXIT 1  "
        "ENTER>STARTSCRN(STARTSCRN); child STARTSCRN(STARTSCRN) EXIT 1  "
        "ENTER>LOADPROF(LOADPROF); child LOADPROF(LOADPROF) EXIT 1  ENTER>SIGNIN(SIGNIN) EXIT_NO_PRF 1  "
        "ENTER>SIGNIN(SIGNIN); child SIGNIN(SIGNIN) EXIT 1  ENTER>LOADWORLD(LOADWORLD); child LOADWORLD(LOADWORLD) "
        "EXIT 1  ENTER>INGAME(INGAME); FRONTEND",
        "HSB_RNLAYOUT MOVIESCRN kind 0; entry ENTER 1 ENTER>INTROMOVIE(INTROMOVIE); child INTROMOVIE(INTROMOVIE) EXIT 2 "
        "EXIT; LAYOUT type 1 = \"601100\"; MOVIESCRN",
        "HSB_PLAYMOV INTROMOVIE kind 0; entry ENTER 1 ENTER>SKIPMOVIE(SKIPMOVIE); child SKIPMOVIE(SKIPMOVIE) EXIT 2 "
        "EXIT; MOVIE type 1 = \"1\"; SOUND type 1 =; LOOP type 1 = \"false\"; INTROMOVIE",
        "HSB_P1BIND SKIPMOVIE kind 0; entry ENTER 0; ANYBUTTON type 1 = \"true\"; SKIPMOVIE",
        "HSB_RNLAYOUT STARTSCRN kind 0; entry ENTER 1 ENTER>PRESSSTART(PRESSSTART); child PRESSSTART(PRESSSTART) EXIT "
        "2 EXIT; LAYOUT type 1 = \"600100\"; STARTSCRN",
        "HSB_P1BIND PRESSSTART kind 0; entry ENTER 0; ANYBUTTON type 1 = \"true\"; PRESSSTART",
        "LOADPROFILE LOADPROF kind 0; entry ENTER 0; LOADPROF",
        "SI_STRT_FLOW SIGNIN kind 0; entry ENTER 1 ENTER>SELECTPROF(SELECTPROF); child SELECTPROF(SELECTPROF) SUCCESS 2 "
        "EXIT; FLOW type 1 = \"FRONTEND\"; SIGNIN",
        "SELECT_PROF SELECTPROF kind 0; entry ENTER 0; SELECTPROF",
        "LOADWORLD LOADWORLD kind 0; entry ENTER 0; LOADWORLD",
        "BINGAME INGAME kind 0; entry ENTER 1 ENTER>MAINMENU(MAINMENU); child MAINMENU(MAINMENU) CLOSE 1  "
        "ENTER>EVENT(EVENT) SIGNIN 1  ENTER>SIGNINUI(SIGNINUI) PHOTO 1  ENTER>PHOTOUI(PHOTOUI) OPTIONS 1  "
        "ENTER>OPTIONSUI(OPTIONSUI) CREATE_GAME 1  "
        "ENTER>NETCREATE(NETCREATE) QJOIN_GAME 1  ENTER>NETQJOIN(NETQJOIN) LAUNCH_GAME 1  ENTER>LOBBYCHECK(LOBBYCHECK) "
        "FRIENDS 1  ENTER>FRIENDSUI(FRIENDSUI); child EVENT(EVENT) "
        "EXIT 1  ENTER>MAINMENU(MAINMENU) ERROR 1  ENTER>GAMEERRUI(GAMEERRUI); child SIGNINUI(SIGNINUI) EXIT 1  ENTER>MAINMENU(MAINMENU); "
        "child PHOTOUI(PHOTOUI) EXIT 1  ENTER>MAINMENU(MAINMENU); child OPTIONSUI(OPTIONSUI) EXIT 1  "
        "ENTER>MAINMENU(MAINMENU); child NETCREATE(NETCREATE) SUCCESS 1  "
        "ENTER>LOBBYUI(LOBBYUI) FAILED 1  ENTER>MAINMENU(MAINMENU); child NETQJOIN(NETQJOIN) SUCCESS 1  "
        "ENTER>LOBBYUI(LOBBYUI) FAILED 1  ENTER>MAINMENU(MAINMENU) CANCELLED 1  ENTER>MAINMENU(MAINMENU) NO_PRIV 1  "
        "ENTER>MAINMENU(MAINMENU); child LOBBYUI(LOBBYUI) EXIT 1  ENTER>NETEVENT(NETEVENT) LEFT 1  "
        "ENTER>MAINMENU(MAINMENU) EXIT_LEAVE 1  ENTER>LINKLOST(LINKLOST) EXIT_P2PFAIL 1  ENTER>LINKLOST(LINKLOST); child LINKLOST(LINKLOST) EXIT 1  "
        "ENTER>GAMEERRUI(GAMEERRUI); child NETEVENT(NETEVENT) EXIT 1  "
        "ENTER>MAINMENU(MAINMENU) EXIT_LOBBY 1  ENTER>LOBBYCHECK(LOBBYCHECK) LOST 1  ENTER>GAMEERRUI(GAMEERRUI) "
        "ERROR 1  ENTER>GAMEERRUI(GAMEERRUI); child GAMEERRUI(GAMEERRUI) EXIT 1  "
        "ENTER>MAINMENU(MAINMENU); child LOBBYCHECK(LOBBYCHECK) YES 1  ENTER>LOBBYUI(LOBBYUI) NO 1  "
        "ENTER>MAINMENU(MAINMENU); child FRIENDSUI(FRIENDSUI) EXIT 1  ENTER>MAINMENU(MAINMENU) JOIN_INVITE 1  "
        "ENTER>NETJOIN(NETJOIN); child NETJOIN(NETJOIN) SUCCESS 1  ENTER>LOBBYUI(LOBBYUI) FAILED 1  "
        "ENTER>MAINMENU(MAINMENU); INGAME",
        "RUNPRCONTEXT MAINMENU kind 0; entry ENTER 0; CONTEXT_NAME type 1 = \"mainmenu\"; DEF_PG_NAME type 1 = "
        "\"mainmenu\"; SUSPEND type 1 = \"false\"; MAINMENU",
        // The friends screen, a page context of its own, and the join of an invite accepted there.
        "RUNPRCONTEXT FRIENDSUI kind 0; entry ENTER 0; CONTEXT_NAME type 1 = \"friends\"; DEF_PG_NAME type 1 = "
        "\"friends\"; SUSPEND type 1 = \"false\"; FRIENDSUI",
        "HSB_NET_JOI NETJOIN kind 0; entry ENTER 0; NETJOIN",
        "HSB_NET_CRE NETCREATE kind 0; entry ENTER 0; VISIBILITY type 1 = \"PUBLIC\"; NETCREATE",
        "HSB_NET_QJO NETQJOIN kind 0; entry ENTER 0; NETQJOIN",
        // The menu's key back into the lobby goes there only in an online game.
        "IN_ON_GAME LOBBYCHECK kind 0; entry ENTER 0; LOBBYCHECK",
        // The lobby under its screen, which ends with the lobby's own exit; the router's phase, then
        // the car choice under its screen and the start; leaving ends it.
        "HSB_RNLAYOUT LOBBYUI kind 0; entry ENTER 1 ENTER>LOBBY(LOBBY); child LOBBY(LOBBY) EXIT 2 EXIT LEFT 2 LEFT "
        "EXIT_LEAVE 2 EXIT_LEAVE EXIT_P2PFAIL 2 EXIT_P2PFAIL; LAYOUT type 1 = \"600900\"; LOBBYUI",
        "LOBBY LOBBY kind 0; entry ENTER 1 ENTER>LOBBYROUTE(LOBBYROUTE); child LOBBYROUTE(LOBBYROUTE) WAIT_PLAYERS 1  "
        "ENTER>LOBBYWAIT(LOBBYWAIT) WAIT_HOST 1  ENTER>LOBBYHOST(LOBBYHOST) CHOOSE_CAR 1  ENTER>CARSELUI(CARSELUI); "
        "child LOBBYWAIT(LOBBYWAIT) EXIT 1  ENTER>CARSELUI(CARSELUI) HOST_CHANGE 1  ENTER>LOBBYROUTE(LOBBYROUTE) "
        "LEAVE_GAME 1  ENTER>NETLEAVE(NETLEAVE); child LOBBYHOST(LOBBYHOST) EXIT 1  ENTER>CARSELUI(CARSELUI) "
        "TO_AUTO 1  ENTER>LOBBYWAIT(LOBBYWAIT) CHANGE_GMODE 1  ENTER>LOBBYROUTE(LOBBYROUTE) HOST_CHANGE 1  "
        "ENTER>LOBBYROUTE(LOBBYROUTE) LEAVE_GAME 1  ENTER>NETLEAVE(NETLEAVE); child CARSELUI(CARSELUI) EXIT 1  "
        "ENTER>NETLAUNCH(NETLAUNCH); child NETLAUNCH(NETLAUNCH) EXIT 2 EXIT DISCONNECT 2 EXIT_LEAVE; "
        "child NETLEAVE(NETLEAVE) SUCCESS 2 LEFT FAILED 2 LEFT; LOBBY",
        "HSB_RNLAYOUT CARSELUI kind 0; entry ENTER 1 ENTER>CHOOSECAR(CHOOSECAR); child CHOOSECAR(CHOOSECAR) EXIT 2 "
        "EXIT; LAYOUT type 1 = \"601000\"; CARSELUI",
        "LOBBYROUTER LOBBYROUTE kind 0; entry ENTER 0; LOBBYROUTE",
        "WAITFORPLAYE LOBBYWAIT kind 0; entry ENTER 0; LOBBYWAIT",
        "WAITFORHOST LOBBYHOST kind 0; entry ENTER 0; LOBBYHOST",
        "CHOOSECAR CHOOSECAR kind 0; entry ENTER 0; CHOOSECAR",
        "LAUNCH NETLAUNCH kind 0; entry ENTER 0; NETLAUNCH",
        "HSB_NET_LEA NETLEAVE kind 0; entry ENTER 0; NETLEAVE",
        "HSB_RNLAYOUT PHOTOUI kind 0; entry ENTER 1 ENTER>PHOTOMODE(PHOTOMODE); child PHOTOMODE(PHOTOMODE) EXIT "
        "2 EXIT; LAYOUT type 1 = \"600700\"; PHOTOUI",
        "HSB_RNLAYOUT OPTIONSUI kind 0; entry ENTER 1 ENTER>OPTIONSWAIT(OPTIONSWAIT); child OPTIONSWAIT(OPTIONSWAIT) "
        "CANCEL 2 EXIT; LAYOUT type 1 = \"600800\"; OPTIONSUI",
        "HSB_WAIT4IN OPTIONSWAIT kind 0; entry ENTER 0; OPTIONSWAIT",
        "PHOTO_INPUT PHOTOMODE kind 0; entry ENTER 1 ENTER>SNAPWAIT(SNAPWAIT); child SNAPWAIT(SNAPWAIT) EXIT 1  "
        "ENTER>TAKESNAP(TAKESNAP); child TAKESNAP(TAKESNAP) EXIT 1  ENTER>SNAPDONE(SNAPDONE); "
        "child SNAPDONE(SNAPDONE) EXIT 1  ENTER>SNAPWAIT(SNAPWAIT); PHOTOMODE",
        "PHOTO_LISTEN SNAPWAIT kind 0; entry ENTER 0; SNAPWAIT",
        "TAKEPHOTO TAKESNAP kind 0; entry ENTER 0; TAKESNAP",
        "PHOTO_COMPL SNAPDONE kind 0; entry ENTER 0; SNAPDONE",
        "HSM_PLAYING EVENT kind 0; entry ENTER 1 ENTER>CHALMODE(CHALMODE); child CHALMODE(CHALMODE) EXIT 1  "
        "ENTER>WAITMODE(WAITMODE); child WAITMODE(WAITMODE) EXIT 1  ENTER>PLAYIT(PLAYIT); child PLAYIT(PLAYIT) "
        "EXIT_CHAL 1  ENTER>STARTCHAL(STARTCHAL); child STARTCHAL(STARTCHAL) EXIT 1  ENTER>RACEREADY(RACEREADY); "
        "child RACEREADY(RACEREADY) EXIT 1  ENTER>HUDCHOICE(HUDCHOICE); child HUDCHOICE(HUDCHOICE) TRUE 1  "
        "ENTER>RACEHUD(RACEHUD) FALSE 1  ENTER>PURSUITHUD(PURSUITHUD); child RACEHUD(RACEHUD) EXIT 1  "
        "ENTER>RACEOVER(RACEOVER); child PURSUITHUD(PURSUITHUD) EXIT 1  ENTER>RACEOVER(RACEOVER); "
        "child RACEOVER(RACEOVER) EXIT 1  ENTER>ERRCHECK(ERRCHECK); "
        "child ERRCHECK(ERRCHECK) 0 1  ENTER>EVRESULTS(EVRESULTS) 623736 2 ERROR 590506 2 ERROR; "
        "child EVRESULTS(EVRESULTS) EXIT 2 EXIT; EVENT",
        // The online race: the same states, but after it the flow asks whether the online game is
        // still there; without it the event ends "LOST", and the game error's screen shows the
        // error for five seconds, which is then cleared.
        "HSM_PLAYING NETEVENT kind 0; entry ENTER 1 ENTER>CHALMODE(CHALMODE); child CHALMODE(CHALMODE) EXIT 1  "
        "ENTER>WAITMODE(WAITMODE); child WAITMODE(WAITMODE) EXIT 1  ENTER>PLAYIT(PLAYIT); child PLAYIT(PLAYIT) "
        "EXIT_CHAL 1  ENTER>STARTCHAL(STARTCHAL); child STARTCHAL(STARTCHAL) EXIT 1  ENTER>RACEREADY(RACEREADY); "
        "child RACEREADY(RACEREADY) EXIT 1  ENTER>HUDCHOICE(HUDCHOICE); child HUDCHOICE(HUDCHOICE) TRUE 1  "
        "ENTER>RACEHUD(RACEHUD) FALSE 1  ENTER>PURSUITHUD(PURSUITHUD); child RACEHUD(RACEHUD) EXIT 1  "
        "ENTER>RACEOVER(RACEOVER); child PURSUITHUD(PURSUITHUD) EXIT 1  ENTER>RACEOVER(RACEOVER); "
        "child RACEOVER(RACEOVER) EXIT 1  ENTER>NETCHECK(NETCHECK); "
        "child NETCHECK(NETCHECK) YES 1  ENTER>ERRCHECK(ERRCHECK) NO 2 LOST; "
        "child ERRCHECK(ERRCHECK) 0 1  ENTER>NETRESULTS(NETRESULTS) 623736 2 ERROR 590506 2 ERROR; "
        "child NETRESULTS(NETRESULTS) EXIT 1  ENTER>SETUPRES(SETUPRES); child SETUPRES(SETUPRES) EXIT 1  "
        "ENTER>NEXTEVENT(NEXTEVENT) FAIL 2 EXIT; child NEXTEVENT(NEXTEVENT) EXIT 1  ENTER>BACKLOBBY(BACKLOBBY); "
        "child BACKLOBBY(BACKLOBBY) EXIT 2 EXIT_LOBBY; NETEVENT",
        "IN_ON_GAME NETCHECK kind 0; entry ENTER 0; NETCHECK",
        // After the race the game error's text names the way on: none, the results; a race given
        // up or a lost online game, the event's error exit.
        "HSB_SEL_EX_B ERRCHECK kind 0; entry ENTER 0; BINDING PATH type 1 = \"System.GameError\"; ERRCHECK",
        // The online results, under a wait of 45 seconds that ends them when no key does.
        "WAIT4TIME NETRESULTS kind 0; entry ENTER 1 ENTER>EVRESULTS(EVRESULTS); child EVRESULTS(EVRESULTS) EXIT 2 "
        "EXIT; TIME type 1 = \"45\"; NETRESULTS",
        // Then the race's end agreed in its online game, and the playlist's next event picked.
        "SETUPRESULTS SETUPRES kind 0; entry ENTER 0; SETUPRES",
        "PICKNEXTEVEN NEXTEVENT kind 0; entry ENTER 0; NEXTEVENT",
        // The way back into the lobby keeps the players in their online game: the event is not
        // quit as a stopped race would be.
        "BACK2LOBBY BACKLOBBY kind 0; entry ENTER 0; BACKLOBBY",
        // A player taken out of the lobby for its lost connection is told so.
        "SET_GAME_ERR LINKLOST kind 0; entry ENTER 0; ERROR STRING type 1 = \"590506\"; LINKLOST",
        "HSB_RNLAYOUT GAMEERRUI kind 0; entry ENTER 1 ENTER>GAMEERROR(GAMEERROR); child GAMEERROR(GAMEERROR) EXIT 2 "
        "EXIT; LAYOUT type 1 = \"601200\"; GAMEERRUI",
        "GAMEERROR GAMEERROR kind 0; entry ENTER 1 ENTER>ERRORSHOWN(ERRORSHOWN); child ERRORSHOWN(ERRORSHOWN) EXIT 1  "
        "ENTER>ERRORCLEAR(ERRORCLEAR); child ERRORCLEAR(ERRORCLEAR) EXIT 2 EXIT; GAMEERROR",
        "WAIT4TIME ERRORSHOWN kind 0; entry ENTER 0; TIME type 1 = \"5\"; ERRORSHOWN",
        "SET_GAME_ERR ERRORCLEAR kind 0; entry ENTER 0; ERROR STRING type 1 = \"0\"; ERRORCLEAR",
        "HSB_LUA CHALMODE kind 0; entry ENTER 1 ENTER>MODEDONE(MODEDONE); child MODEDONE(MODEDONE) EXIT 2 EXIT; LUA "
        "SCRIPT type 1 = \"2\"; SCRIPT NAME type 1 = \"PlayEvent\"; CHALMODE",
        "HSB_PLCHLDR MODEDONE kind 0; entry ENTER 0; MODEDONE",
        "WAITCHALLGM WAITMODE kind 0; entry ENTER 0; WAITMODE",
        "BPLAYIT PLAYIT kind 0; entry ENTER 0; PLAYIT",
        "START_CHAL STARTCHAL kind 0; entry ENTER 0; STARTCHAL",
        "HSB_LUA RACEREADY kind 0; entry ENTER 1 ENTER>READYDONE(READYDONE); child READYDONE(READYDONE) EXIT 2 EXIT; "
        "LUA SCRIPT type 1 = \"3\"; SCRIPT NAME type 1 = \"RaceReady\"; RACEREADY",
        "HSB_PLCHLDR READYDONE kind 0; entry ENTER 0; READYDONE",
        // The event's HUD by whether it has a route: the race's, or the pursuit's.
        "HSB_SEL_EX_B HUDCHOICE kind 0; entry ENTER 0; BINDING PATH type 1 = \"ChallengeReporter.Boolean[\"Route\"]\"; "
        "HUDCHOICE",
        "HSB_RNLAYOUT RACEHUD kind 0; entry ENTER 1 ENTER>WAITEND(WAITEND); child WAITEND(WAITEND) EXIT 2 EXIT CANCELLED 2 "
        "EXIT; LAYOUT type 1 = \"600400\"; RACEHUD",
        "HSB_RNLAYOUT PURSUITHUD kind 0; entry ENTER 1 ENTER>WAITEND(WAITEND); child WAITEND(WAITEND) EXIT 2 EXIT "
        "CANCELLED 2 EXIT; LAYOUT type 1 = \"600410\"; PURSUITHUD",
        "CHALL_END WAITEND kind 0; entry ENTER 0; WAITEND",
        "HSB_LUA RACEOVER kind 0; entry ENTER 1 ENTER>OVERDONE(OVERDONE); child OVERDONE(OVERDONE) EXIT 2 EXIT; "
        "LUA SCRIPT type 1 = \"4\"; SCRIPT NAME type 1 = \"RaceOver\"; RACEOVER",
        "HSB_PLCHLDR OVERDONE kind 0; entry ENTER 0; OVERDONE",
        "RESULTS EVRESULTS kind 0; entry ENTER 1 ENTER>RESULTS(RESULTS); child RESULTS(RESULTS) EXIT 2 EXIT; "
        "EVRESULTS",
        "HSB_RNLAYOUT RESULTS kind 0; entry ENTER 1 ENTER>WAITPRESS(WAITPRESS); child WAITPRESS(WAITPRESS) ACCEPT 2 EXIT; "
        "LAYOUT type 1 = \"600500\"; RESULTS",
        "HSB_WAIT4IN WAITPRESS kind 0; entry ENTER 0; WAITPRESS",
        "HSB_RNLAYOUT SIGNINUI kind 0; entry ENTER 1 ENTER>ONLINE(ONLINE); child ONLINE(ONLINE) EXIT "
        "2 EXIT; LAYOUT type 1 = \"600600\"; SIGNINUI",
        "SI_STRT_FLOW ONLINE kind 0; entry ENTER 1 ENTER>SILENTOP(SILENTOP); child SILENTOP(SILENTOP) "
        "SUCCESS 1  ENTER>SIGNEDOK(SIGNEDOK) FAILURE 1  ENTER>LOGINOP(LOGINOP) SHOW_TOS 1  "
        "ENTER>LOGINOP(LOGINOP); child LOGINOP(LOGINOP) SUCCESS 1  ENTER>SIGNEDOK(SIGNEDOK) PC_LOGIN 1  "
        "ENTER>PCLOGIN(PCLOGIN) WRONG_PWD 1  ENTER>PCLOGIN(PCLOGIN) CREATE 1  ENTER>PCLOGIN(PCLOGIN) NO_PERSONA "
        "1  ENTER>NOPERSONA(NOPERSONA) SHOW_TOS 1  ENTER>FAILED(FAILED) FAILURE 1  ENTER>FAILED(FAILED); child "
        "PCLOGIN(PCLOGIN) EXIT 1  ENTER>PCLOGINOP(PCLOGINOP) NEW 1  ENTER>NEWOP(NEWOP); child "
        "PCLOGINOP(PCLOGINOP) SUCCESS 1  ENTER>SIGNEDOK(SIGNEDOK) WRONG_PWD 1  ENTER>BADPASS(BADPASS) PC_LOGIN 1 "
        " ENTER>PCLOGIN(PCLOGIN) CREATE 1  ENTER>FAILED(FAILED) NO_PERSONA 1  ENTER>NOPERSONA(NOPERSONA) "
        "SHOW_TOS 1  ENTER>FAILED(FAILED) FAILURE 1  ENTER>FAILED(FAILED); child BADPASS(BADPASS) EXIT 1  "
        "ENTER>PCLOGINOP(PCLOGINOP); child NOPERSONA(NOPERSONA) EXIT 1  ENTER>ADDPERSONA(ADDPERSONA); child "
        "ADDPERSONA(ADDPERSONA) SUCCESS 1  ENTER>SIGNEDOK(SIGNEDOK) NO_PERSONA 1  ENTER>NOPERSONA(NOPERSONA) "
        "FAILURE 1  ENTER>FAILED(FAILED); child SIGNEDOK(SIGNEDOK) EXIT 1  ENTER>SIGNEDIN(SIGNEDIN); child "
        "SIGNEDIN(SIGNEDIN) EXIT 2 EXIT; child NEWOP(NEWOP) COUNTRY_S 1  ENTER>ABOUTYOU(ABOUTYOU) SHOW_TOS 1  "
        "ENTER>TERMS(TERMS) CREATE 1  ENTER>NEWACCOUNT(NEWACCOUNT) NO_PERSONA 1  ENTER>NOPERSONA(NOPERSONA) "
        "SUCCESS 1  ENTER>SIGNEDOK(SIGNEDOK) WRONG_PWD 1  ENTER>FAILED(FAILED) FAILURE 1  ENTER>FAILED(FAILED); "
        "child ABOUTYOU(ABOUTYOU) EXIT 1  ENTER>AGEOP(AGEOP); child AGEOP(AGEOP) SHOW_TOS 1  ENTER>TERMS(TERMS) "
        "COUNTRY_S 1  ENTER>ABOUTYOU(ABOUTYOU) CREATE 1  ENTER>NEWACCOUNT(NEWACCOUNT) NO_PERSONA 1  "
        "ENTER>NOPERSONA(NOPERSONA) SUCCESS 1  ENTER>SIGNEDOK(SIGNEDOK) WRONG_PWD 1  ENTER>FAILED(FAILED) "
        "FAILURE 1  ENTER>FAILED(FAILED); child TERMS(TERMS) EXIT 1  ENTER>ACCEPTOP(ACCEPTOP) FAILURE 1  "
        "ENTER>FAILED(FAILED); child ACCEPTOP(ACCEPTOP) CREATE 1  ENTER>NEWACCOUNT(NEWACCOUNT) NO_PERSONA 1  "
        "ENTER>NOPERSONA(NOPERSONA) SUCCESS 1  ENTER>SIGNEDOK(SIGNEDOK) WRONG_PWD 1  ENTER>FAILED(FAILED) "
        "FAILURE 1  ENTER>FAILED(FAILED); child NEWACCOUNT(NEWACCOUNT) EXIT 1  ENTER>MAKEOP(MAKEOP); child "
        "MAKEOP(MAKEOP) NO_PERSONA 1  ENTER>NOPERSONA(NOPERSONA) COUNTRY_S 1  ENTER>ABOUTYOU(ABOUTYOU) SHOW_TOS "
        "1  ENTER>TERMS(TERMS) SUCCESS 1  ENTER>SIGNEDOK(SIGNEDOK) WRONG_PWD 1  ENTER>FAILED(FAILED) FAILURE 1  "
        "ENTER>FAILED(FAILED); child FAILED(FAILED) EXIT 1  ENTER>SHOWERR(SHOWERR); child SHOWERR(SHOWERR) "
        "CONTINUE 2 EXIT CANCEL 2 EXIT; FLOW type 1 = \"ONLINE\"; ONLINE",
        "HSM_SERV_OP SILENTOP kind 0; entry ENTER 0; OPERATION type 1 = \"SilentLogin\"; SILENTOP",
        "HSM_SERV_OP LOGINOP kind 0; entry ENTER 0; OPERATION type 1 = \"Login\"; LOGINOP",
        "SI_ADD_CNTRL PCLOGIN kind 0; entry ENTER 1 ENTER>EMAILKEY(EMAILKEY); child EMAILKEY(EMAILKEY) EXIT "
        "1  ENTER>NOADDRESS(NOADDRESS); child NOADDRESS(NOADDRESS) FALSE 1  ENTER>PASSKEY(PASSKEY) TRUE 2 NEW; "
        "child PASSKEY(PASSKEY) EXIT 2 EXIT; SCREEN type 1 = \"PCLogin\"; BACKGROUND type 6 = {TITLE DESC STEP}; EDITTEXT "
        "type 6 = {NAME TITLE KEYBTITLE MAXCHAR} {NAME TITLE KEYBTITLE MAXCHAR}; COMMAND type 6 = {NAME TITLE}; PCLOGIN",
        "HSM_KEYB_ENT EMAILKEY kind 0; entry ENTER 0; DATACONTEXT type 1 = \"EMail\"; ISPASSWORD type 1 = \"false\"; "
        "ISEMAIL type 1 = \"true\"; EMAILKEY",
        "HSM_KEYB_ENT PASSKEY kind 0; entry ENTER 0; DATACONTEXT type 1 = \"Password\"; ISPASSWORD type 1 = \"true\"; "
        "ISEMAIL type 1 = \"false\"; PASSKEY",
        "HSM_SERV_OP PCLOGINOP kind 0; entry ENTER 0; OPERATION type 1 = \"PCLogin\"; PCLOGINOP",
        "SI_ADD_CNTRL BADPASS kind 0; entry ENTER 1 ENTER>AGAINKEY(AGAINKEY); child AGAINKEY(AGAINKEY) EXIT 2 EXIT; "
        "SCREEN type 1 = \"IncorrectPassword\"; BACKGROUND type 6 = {TITLE DESC STEP}; EDITTEXT type 6 = {NAME TITLE KEYBTITLE MAXCHAR INITVAL} {NAME TITLE KEYBTITLE MAXCHAR}; BADPASS",
        "HSM_KEYB_ENT AGAINKEY kind 0; entry ENTER 0; DATACONTEXT type 1 = \"Password\"; ISPASSWORD type 1 = \"true\"; "
        "ISEMAIL type 1 = \"false\"; AGAINKEY",
        "SI_ADD_CNTRL NOPERSONA kind 0; entry ENTER 1 ENTER>PERSONAKEY(PERSONAKEY); child PERSONAKEY(PERSONAKEY) EXIT 2 "
        "EXIT; SCREEN type 1 = \"NoPersona\"; BACKGROUND type 6 = {TITLE DESC STEP}; EDITTEXT type 6 = {NAME TITLE KEYBTITLE MAXCHAR}; NOPERSONA",
        "HSM_KEYB_ENT PERSONAKEY kind 0; entry ENTER 0; DATACONTEXT type 1 = \"Persona\"; ISPASSWORD type 1 = \"false\"; "
        "ISGAMERTAG type 1 = \"true\"; PERSONAKEY",
        "HSM_SERV_OP ADDPERSONA kind 0; entry ENTER 0; OPERATION type 1 = \"AddPersona\"; ADDPERSONA",
        "SETSUCCESSLO SIGNEDOK kind 0; entry ENTER 0; LEVEL type 1 = \"2\"; SIGNEDOK",
        "SI_ADD_CNTRL SIGNEDIN kind 0; entry ENTER 1 ENTER>SIGNEDWAIT(SIGNEDWAIT); child SIGNEDWAIT(SIGNEDWAIT) ACCEPT 2 "
        "EXIT; SCREEN type 1 = \"SignedIn\"; BACKGROUND type 6 = {TITLE DESC STEP}; COMMAND type 6 = {NAME TITLE}; SIGNEDIN",
        "HSB_WAIT4IN SIGNEDWAIT kind 0; entry ENTER 0; SIGNEDWAIT",
        "SETFAILLOGIN FAILED kind 0; entry ENTER 0; LEVEL type 1 = \"1\"; FAILED",
        "SI_SHOW_ERR SHOWERR kind 0; entry ENTER 0; ERRORLIST type 1 = \"701\"; STDLAYOUT type 1 = \"1\"; BTNLAYOUT "
        "type 1 = \"1\"; SHOWLOAD type 1 = \"false\"; SHOWERR",
        "SI_EDT_EMPT NOADDRESS kind 0; entry ENTER 0; DATACONTEXT type 1 = \"EMail\"; NOADDRESS",
        "HSM_SERV_OP NEWOP kind 0; entry ENTER 0; OPERATION type 1 = \"PrepareCreateAccount\"; NEWOP",
        "SI_ADD_CNTRL ABOUTYOU kind 0; entry ENTER 1 ENTER>COUNTRY(COUNTRY); child COUNTRY(COUNTRY) "
        "EXIT_NEXT 1  ENTER>LANGUAGE(LANGUAGE); child LANGUAGE(LANGUAGE) EXIT_NEXT 1  ENTER>BIRTH(BIRTH); child "
        "BIRTH(BIRTH) EXIT_NEXT 2 EXIT; SCREEN type 1 = \"PCCreateStep1Page2\"; BACKGROUND type 6 = {TITLE DESC STEP}; LIST "
        "type 6 = {NAME TITLE ITEMS} {NAME TITLE ITEMS SORT}; DATE type 6 = {NAME TITLE MONTHS INITDAY INITMONTH INITYEAR}; ABOUTYOU",
        "HSM_SERV_OP AGEOP kind 0; entry ENTER 0; OPERATION type 1 = \"SetAccountInfo\"; AGEOP",
        "SI_ADD_CNTRL TERMS kind 0; entry ENTER 1 ENTER>TERMSWHERE(TERMSWHERE); child TERMSWHERE(TERMSWHERE) "
        "SUCCESS 1  ENTER>TERMSTEXT(TERMSTEXT) FAILURE 2 FAILURE; child TERMSTEXT(TERMSTEXT) SUCCESS 1  "
        "ENTER>PRIVACYTEXT(PRIVACYTEXT) FAILURE 2 FAILURE; child PRIVACYTEXT(PRIVACYTEXT) SUCCESS 1  "
        "ENTER>TERMSPAGE(TERMSPAGE) FAILURE 2 FAILURE; child TERMSPAGE(TERMSPAGE) EXIT 1  "
        "ENTER>PRIVACYPAGE(PRIVACYPAGE); child PRIVACYPAGE(PRIVACYPAGE) EXIT 2 EXIT; SCREEN type 1 = "
        "\"ReviewT&C\"; BACKGROUND type 6 = {TITLE DESC STEP}; COMMAND type 6 = {NAME TITLE}; TERMS",
        "HSM_SERV_OP TERMSWHERE kind 0; entry ENTER 0; OPERATION type 1 = \"RetrieveToSUrls\"; TERMSWHERE",
        "HSM_SERV_OP TERMSTEXT kind 0; entry ENTER 0; OPERATION type 1 = \"RetrieveToS\"; TERMSTEXT",
        "HSM_SERV_OP PRIVACYTEXT kind 0; entry ENTER 0; OPERATION type 1 = \"RetrievePrivacy\"; PRIVACYTEXT",
        "SI_ADD_CNTRL TERMSPAGE kind 0; entry ENTER 1 ENTER>TERMSWAIT(TERMSWAIT); child TERMSWAIT(TERMSWAIT) "
        "ACCEPT 2 EXIT; SCREEN type 1 = \"TofSDisplay\"; LONGMESSAGE type 6 = {NAME TITLE INITVAL LINECOUNT}; TERMSPAGE",
        "HSB_WAIT4IN TERMSWAIT kind 0; entry ENTER 0; TERMSWAIT",
        "SI_ADD_CNTRL PRIVACYPAGE kind 0; entry ENTER 1 ENTER>PRIVACYWAIT(PRIVACYWAIT); child "
        "PRIVACYWAIT(PRIVACYWAIT) ACCEPT 2 EXIT; SCREEN type 1 = \"PrivacyDisplay\"; LONGMESSAGE type 6 = {NAME TITLE INITVAL LINECOUNT}; "
        "PRIVACYPAGE",
        "HSB_WAIT4IN PRIVACYWAIT kind 0; entry ENTER 0; PRIVACYWAIT",
        "HSM_SERV_OP ACCEPTOP kind 0; entry ENTER 0; OPERATION type 1 = \"AcceptTofS\"; ACCEPTOP",
        "SI_ADD_CNTRL NEWACCOUNT kind 0; entry ENTER 1 ENTER>NEWMAILKEY(NEWMAILKEY); child "
        "NEWMAILKEY(NEWMAILKEY) EXIT 1  ENTER>NEWPASSKEY(NEWPASSKEY); child NEWPASSKEY(NEWPASSKEY) EXIT 2 EXIT; "
        "SCREEN type 1 = \"CreateNewAccount\"; BACKGROUND type 6 = {TITLE DESC STEP}; EDITTEXT type 6 = {NAME TITLE KEYBTITLE MAXCHAR} {NAME TITLE KEYBTITLE MAXCHAR}; NEWACCOUNT",
        "HSM_KEYB_ENT NEWMAILKEY kind 0; entry ENTER 0; DATACONTEXT type 1 = \"EMail\"; ISPASSWORD type 1 = "
        "\"false\"; ISEMAIL type 1 = \"true\"; NEWMAILKEY",
        "HSM_KEYB_ENT NEWPASSKEY kind 0; entry ENTER 0; DATACONTEXT type 1 = \"Password\"; ISPASSWORD type 1 "
        "= \"true\"; ISEMAIL type 1 = \"false\"; NEWPASSKEY",
        "HSM_SERV_OP MAKEOP kind 0; entry ENTER 0; OPERATION type 1 = \"CreateAccount\"; MAKEOP",
        "SIGNIN_CNTRL COUNTRY kind 0; entry ENTER 1 ENTER>COUNTRYSHOW(COUNTRYSHOW); child "
        "COUNTRYSHOW(COUNTRYSHOW) ACCEPT 2 EXIT_NEXT CANCEL 2 EXIT_NEXT; DATACONTEXT type 1 = \"Country\"; "
        "COUNTRY",
        "SI_DISP_LIST COUNTRYSHOW kind 0; entry ENTER 1 ENTER>COUNTRYMENU(COUNTRYMENU); child "
        "COUNTRYMENU(COUNTRYMENU) ACCEPT 2 ACCEPT CANCEL 2 CANCEL; MENU_NAME type 1 = \"SignInStateList\"; "
        "COUNTRYSHOW",
        "HSB_RUNMENL COUNTRYMENU kind 0; entry ENTER 0; MENU_NAME type 1 = \"SignInStateList\"; SLOT_COUNT "
        "type 1 = \"8\"; COUNTRYMENU",
        "SIGNIN_CNTRL LANGUAGE kind 0; entry ENTER 1 ENTER>LANGUAGESHOW(LANGUAGESHOW); child "
        "LANGUAGESHOW(LANGUAGESHOW) ACCEPT 2 EXIT_NEXT CANCEL 2 EXIT_NEXT; DATACONTEXT type 1 = \"Language\"; "
        "LANGUAGE",
        "SI_DISP_LIST LANGUAGESHOW kind 0; entry ENTER 1 ENTER>LANGUAGEMENU(LANGUAGEMENU); child "
        "LANGUAGEMENU(LANGUAGEMENU) ACCEPT 2 ACCEPT CANCEL 2 CANCEL; MENU_NAME type 1 = \"SignInStateList\"; "
        "LANGUAGESHOW",
        "HSB_RUNMENL LANGUAGEMENU kind 0; entry ENTER 0; MENU_NAME type 1 = \"SignInStateList\"; SLOT_COUNT "
        "type 1 = \"8\"; LANGUAGEMENU",
        "SIGNIN_CNTRL BIRTH kind 0; entry ENTER 1 ENTER>BIRTHSHOW(BIRTHSHOW); child BIRTHSHOW(BIRTHSHOW) "
        "ACCEPT 2 EXIT_NEXT CANCEL 2 EXIT_NEXT; DATACONTEXT type 1 = \"DateOfBirth\"; BIRTH",
        "SI_DISP_DATE BIRTHSHOW kind 0; entry ENTER 1 ENTER>BIRTHMENU(BIRTHMENU); child BIRTHMENU(BIRTHMENU) "
        "ACCEPT 2 ACCEPT CANCEL 2 CANCEL; MENU_NAME type 1 = \"SignInStateDateDay\" \"SignInStateDateMonth\" "
        "\"SignInStateDateYear\"; BIRTHSHOW",
        "HSB_RUNMENL BIRTHMENU kind 0; entry ENTER 0; MENU_NAME type 1 = \"SignInStateDateDay\" "
        "\"SignInStateDateMonth\" \"SignInStateDateYear\"; SLOT_COUNT type 1 = \"8\"; BIRTHMENU",
    };
    // Ends the test when the counts differ. With fewer nodes in the graph the loop would read
    // beyond the node array and bury the cause under mismatches.
    ASSERT_EQ(graph.Word(4), expected.size());
    // A state put in the wrong place shifts those after it, so the lowest node number reported is
    // the one to look at first.
    for (uint32_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(graph.Node(i), expected[i]) << "node " << i;
}

// The sign-in screens' e-mail and password boxes take no more characters than the sign-in
// parameters hold: 256 for an e-mail address, 64 for a password.
TEST(FlowData, TheSignInEditTextsTakeNoMoreThanTheAccountsFieldsHold)
{
    // Follows the same node and parameter layout as StoredGraph::Node, but goes one level deeper,
    // into the values of the list objects' members.
    const StoredGraph graph(WorldData::BuildFlowGraph());
    // The boxes are collected and compared as one list at the end. That way a box that has
    // disappeared fails the test too, not just one with a wrong limit.
    std::vector<std::string> boxes;
    for (uint32_t i = 0; i < graph.Word(4); ++i)
    {
        const uint32_t node = graph.Word(0) + 56 * i;
        for (uint32_t p = 0; p < graph.Word(node + 36); ++p)
        {
            const uint32_t parameter = graph.Word(node + 32) + 16 * p;
            // Ids read back in capitals, so this name and the member names below are written in
            // capitals, while the values, being stored text, keep their case, as in "EMail".
            if (graph.Id(parameter) != "EDITTEXT")
                continue;
            for (uint32_t v = 0; v < graph.Half(parameter + 14); ++v)
            {
                const uint32_t object = graph.Word(parameter + 8) + 8 * v;
                // Looking up a name that is not in the map gives an empty text. An object without
                // NAME is therefore passed over, and one without MAXCHAR would appear in the list
                // with its number left out.
                std::map<std::string, std::string> members;
                for (uint32_t m = 0; m < graph.Half(object + 4); ++m)
                {
                    const uint32_t member = graph.Word(object) + 16 * m;
                    // The count at +14 has to be checked first, because a member without values
                    // has no text offset to follow. Just the first value is kept, as a box has one
                    // name and one limit.
                    if (graph.Half(member + 14) != 0)
                        members[graph.Id(member)] = graph.Text(graph.Word(graph.Word(member + 8)));
                }
                // The persona's box on NOPERSONA is an edit text as well, but it goes by another
                // name, so its limit is left out here.
                if (members["NAME"] == "EMail" || members["NAME"] == "Password")
                    boxes.push_back(graph.Text(graph.Word(node + 40)) + " " + members["NAME"] + " " +
                                    members["MAXCHAR"]);
            }
        }
    }
    // The order is that of the nodes and, within a node, of its edit texts. BADPASS has both boxes
    // although its keyboard state takes just the password, so the address box there is held to the
    // same limit.
    const std::vector<std::string> expected = {
        "PCLOGIN EMail 256",    "PCLOGIN Password 64",    "BADPASS EMail 256",
        "BADPASS Password 64",  "NEWACCOUNT EMail 256",   "NEWACCOUNT Password 64",
    };
    EXPECT_EQ(boxes, expected);
}

// Builds both bundles in memory without writing a file. The script bundle is made from FlowScripts
// and not from AllScripts, so the counts below do not include the challenge primitives.
TEST(FlowData, TheBundlesAreTheOnesTheGameAsksFor)
{
    const WorldData::Bundle graph = WorldData::BuildFlowGraphBundle();
    EXPECT_EQ(graph.path, "GAMELOGIC/HSMDATA.BNDL");
    EXPECT_FALSE(graph.compressed);
    // The checks that follow use element 0, so the test has to end here if the bundle is empty.
    ASSERT_EQ(graph.resources.size(), 1u);
    EXPECT_EQ(graph.resources[0].name, "HSMDATA.XML");
    EXPECT_EQ(graph.resources[0].typeId, 0x501u);
    // The graph is built a second time for this comparison, so BuildFlowGraph has to give the same
    // bytes on each call.
    EXPECT_EQ(graph.resources[0].main, WorldData::BuildFlowGraph());

    const WorldData::Bundle scripts = WorldData::BuildScriptBundle(WorldData::FlowScripts());
    EXPECT_EQ(scripts.path, "GAMELOGIC/LUA.BNDL");
    EXPECT_FALSE(scripts.compressed);
    // The manifest and the flow's five scripts. The manifest comes first, so script i is resource
    // i + 1 in the loop below.
    ASSERT_EQ(scripts.resources.size(), 6u);
    const WorldData::Resource& manifest = scripts.resources[0];
    EXPECT_EQ(manifest.name, "Lua.XML");
    EXPECT_EQ(manifest.typeId, 0x70u);
    EXPECT_EQ(manifest.tableSlot, 0u);
    EXPECT_EQ(manifest.id, 0u) << "the manifest is asked for by its name";
    // The scripts are listed in the order of FlowScripts and not by id, which puts the master
    // script with id 100 in front of id 1. The text is compared whole, so indentation and the last
    // line break count as well.
    const std::string manifestText = "<?xml version=\"1.0\"?>\n<Scripts>\n"
                                     "  <Script name=\"FlowLibrary\" id=\"100\" ismasterscript=\"true\"/>\n"
                                     "  <Script name=\"StartUp\" id=\"1\" ismasterscript=\"false\"/>\n"
                                     "  <Script name=\"PlayEvent\" id=\"2\" ismasterscript=\"false\"/>\n"
                                     "  <Script name=\"RaceReady\" id=\"3\" ismasterscript=\"false\"/>\n"
                                     "  <Script name=\"RaceOver\" id=\"4\" ismasterscript=\"false\"/>\n"
                                     "</Scripts>\n";
    ASSERT_GE(manifest.main.size(), 4u);
    uint32_t count = 0;
    std::memcpy(&count, manifest.main.data(), 4);
    // The count covers the text alone. It leaves out its own four bytes, and since the text
    // compared next runs to the end of the resource, no terminating zero is stored either.
    EXPECT_EQ(count, manifestText.size());
    EXPECT_EQ(std::string(manifest.main.begin() + 4, manifest.main.end()), manifestText);
    // Each script under {its id, 0x01000000}, its text after its byte count.
    const uint64_t ids[] = {0x0100000000000064ull, 0x0100000000000001ull, 0x0100000000000002ull,
                            0x0100000000000003ull, 0x0100000000000004ull};
    // The ids above have the script's own id in the low word and 0x01000000 in the high word:
    // FlowLibrary's 100 is 0x64, which gives 0x0100000000000064. The names here follow the same
    // order.
    const char* names[] = {"FlowLibrary", "StartUp", "PlayEvent", "RaceReady", "RaceOver"};
    // The list is in the bundle's order, master script first. The checks after the loop rely on
    // this when they take 1 for StartUp, 2 for PlayEvent, 3 for RaceReady and 4 for RaceOver.
    const std::vector<WorldData::FlowScript> list = WorldData::FlowScripts();
    for (uint32_t i = 0; i < 5; ++i)
    {
        const WorldData::Resource& script = scripts.resources[i + 1];
        EXPECT_EQ(script.name, names[i]);
        EXPECT_EQ(script.id, ids[i]);
        EXPECT_EQ(script.typeId, 0x70u);
        EXPECT_EQ(script.tableSlot, 0u) << "the bundle's one memory category";
        // Without this a resource of fewer than four bytes would be read past its end, and size()
        // - 4 would wrap round to a huge number.
        ASSERT_GE(script.main.size(), 4u);
        std::memcpy(&count, script.main.data(), 4);
        EXPECT_EQ(count, script.main.size() - 4);
        EXPECT_EQ(std::string(script.main.begin() + 4, script.main.end()), list[i].text);
    }
    // The functions are looked for by their whole definition line, table name included, so
    // renaming the StartUp table or either function fails here.
    EXPECT_NE(list[1].text.find("function StartUp.Execute()"), std::string::npos);
    EXPECT_NE(list[1].text.find("function StartUp.Finish()"), std::string::npos);
    // The event's script asks for the challenge's game mode; the race's takes the start's
    // loading screen down (the script's own loading screen replaces it, then goes too).
    EXPECT_NE(list[2].text.find("RequestChallengeMode()"), std::string::npos);
    // The search text spans two lines, so it fixes the order of the two calls and lets nothing
    // stand between them. The four blanks are the script's own indentation.
    EXPECT_NE(list[3].text.find("ShowLoadingScreen(true)\n    ShowLoadingScreen(false)"), std::string::npos);
    // The race's report starts when it is ready and stops when it is over.
    EXPECT_NE(list[3].text.find("StartVantixGameReport(0)"), std::string::npos);
    EXPECT_NE(list[4].text.find("StopVantixGameReport(true)"), std::string::npos);
}

// The folder gets the graph, the scripts and the sample key file as the text gives it; a key
// file that cannot be written fails the whole write and says which file.
TEST(FlowData, TheFolderGetsTheKeyFileOrTheWriteFailsNamingIt)
{
    namespace fs = std::filesystem;
    // The process number keeps test runs that go on at the same time out of each other's folder.
    // An earlier process may have had the same number, so leftovers are removed before the folder
    // is made.
    const fs::path folder = fs::temp_directory_path() / ("flow-data-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    // Just the folder itself is made. GAMELOGIC below it does not exist yet, so the write has to
    // create it.
    fs::create_directories(folder);
    std::string error;
    ASSERT_TRUE(WorldData::WriteFlowData(folder.string(), &error)) << error;
    EXPECT_TRUE(fs::is_regular_file(folder / "GAMELOGIC/HSMDATA.BNDL"));
    EXPECT_TRUE(fs::is_regular_file(folder / "GAMELOGIC/LUA.BNDL"));
    // Opened in binary mode so that line ends are compared as they were written.
    std::ifstream in(folder / "race.input", std::ios::binary);
    // The extra parentheses round the first iterator are needed: without them the line would
    // declare a function. If the file is missing, the text is empty and the comparison below
    // fails.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Accept is pressed 17 times, 20 frames apart from 150 to 470 and for 3 frames each. These
    // presses are merged with the other keys by frame, so the release of space at 300 and the
    // throttle at 305 fall between the presses at 290 and 310. The throttle is held for 845
    // frames, and the results' accept comes 100 frames after its release.
    std::string expected = "# The player's keys for one race, for dovgame --input: frame, key, down or up. Each key\n"
                           "# comes as soon as its screen takes it.\n"
                           "# Start on the start screen: space held down binds the controller as soon as the screen\n"
                           "# asks for a button.\n"
                           "30 space down\n"
                           "# The main menu: the race is the first event; accept starts it. The menu takes a press\n"
                           "# once its page is in, so accept is pressed every 20 frames until well after that (the\n"
                           "# event's loading and its race read no accept) and long before the results could come.\n"
                           "150 enter down\n153 enter up\n170 enter down\n173 enter up\n"
                           "190 enter down\n193 enter up\n210 enter down\n213 enter up\n"
                           "230 enter down\n233 enter up\n250 enter down\n253 enter up\n"
                           "270 enter down\n273 enter up\n290 enter down\n293 enter up\n"
                           "300 space up\n"
                           "# The race: full throttle (the keyboard's accelerate key) from its countdown on.\n"
                           "305 a down\n"
                           "310 enter down\n313 enter up\n330 enter down\n333 enter up\n"
                           "350 enter down\n353 enter up\n370 enter down\n373 enter up\n"
                           "390 enter down\n393 enter up\n410 enter down\n413 enter up\n"
                           "430 enter down\n433 enter up\n450 enter down\n453 enter up\n"
                           "470 enter down\n473 enter up\n"
                           "1150 a up\n"
                           "# The results: accept goes back to the main menu.\n"
                           "1250 enter down\n"
                           "1253 enter up\n";
    EXPECT_EQ(text, expected);

    // The online players' key files beside it, as the data tool writes them.
    for (const bool host : {true, false})
    {
        // The file is compared with the function's own text, which shows that it is written
        // unchanged. What the text has to contain is checked by the online players' test further
        // down.
        std::ifstream online(folder / (host ? "online-host.input" : "online-guest.input"), std::ios::binary);
        EXPECT_EQ(std::string((std::istreambuf_iterator<char>(online)), std::istreambuf_iterator<char>()),
                  WorldData::OnlineRaceInput(host));
    }

    // A folder where the key file should be.
    fs::remove(folder / "race.input");
    // A folder cannot be opened for writing as a file, whatever rights the user running the test
    // has, so the failure does not depend on file permissions.
    fs::create_directory(folder / "race.input");
    // Emptied so that the text compared below can only come from the call that fails.
    error.clear();
    EXPECT_FALSE(WorldData::WriteFlowData(folder.string(), &error));
    // A key file's message ends with the path. A bundle's message, in the next test, adds a colon
    // and the system's reason.
    EXPECT_EQ(error, "cannot write " + (folder / "race.input").string());
    EXPECT_FALSE(WorldData::WriteFlowData(folder.string(), nullptr)) << "no error text asked for";
    fs::remove_all(folder);
}

// A bundle that cannot be written fails the whole write, naming the bundle, even when the key
// files beside it could be: where the graph's bundle should be there is a folder, or the flow's
// folder is a file.
TEST(FlowData, ABundleThatCannotBeWrittenFailsTheWriteNamingIt)
{
    namespace fs = std::filesystem;
    // The tests may run in one process and so share its number, which is why each of them has a
    // prefix of its own.
    const fs::path folder = fs::temp_directory_path() / ("flow-bundles-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    // Creates the bundle's own path as a folder, along with the folders above it, so the bundle's
    // file cannot be opened.
    fs::create_directories(folder / "GAMELOGIC/HSMDATA.BNDL");
    std::string error;
    EXPECT_FALSE(WorldData::WriteFlowData(folder.string(), &error));
    // The words after the colon are the usual Unix text for this error and are compared exactly.
    EXPECT_EQ(error, "cannot write " + (folder / "GAMELOGIC/HSMDATA.BNDL").string() + ": Is a directory");
    // The graph's bundle is written before the script bundle, so a failure of the first leaves no
    // trace of the second.
    EXPECT_FALSE(fs::exists(folder / "GAMELOGIC/LUA.BNDL")) << "the write stops at the first failure";

    // The whole folder has to go, because the next line uses its name for a plain file.
    fs::remove_all(folder / "GAMELOGIC");
    // The unnamed stream is destroyed at the end of this statement, which closes the file before
    // the write below meets it.
    std::ofstream(folder / "GAMELOGIC") << "not a folder";
    error.clear();
    EXPECT_FALSE(WorldData::WriteFlowData(folder.string(), &error));
    // What is in the way is now the parent and not the bundle's own path. The message still names
    // the bundle, and the reason at its end tells the two cases apart.
    EXPECT_EQ(error, "cannot write " + (folder / "GAMELOGIC/HSMDATA.BNDL").string() + ": Not a directory");
    EXPECT_FALSE(WorldData::WriteFlowData(folder.string(), nullptr)) << "no error text asked for";

    // Once the folder takes files the same write succeeds.
    fs::remove(folder / "GAMELOGIC");
    // The failed calls above must leave nothing behind that gets in the way of a later one,
    // GAMELOGIC included, which this call has to create again.
    EXPECT_TRUE(WorldData::WriteFlowData(folder.string(), &error)) << error;
    EXPECT_TRUE(fs::is_regular_file(folder / "GAMELOGIC/HSMDATA.BNDL"));
    fs::remove_all(folder);
}
// The online players' key files: comment lines, then one event a line in frame order. Each makes
// a new account on the sign-in screens with its own address, password and persona, typed as
// text; the host makes the race with the right shift key, the guest finds it with the back key;
// both press accept (ready) in the lobby, from their own frame until frame 3400 and never after,
// hold the accelerator from then on, and drive the race with race.input's own race keys; then
// accept the results, are ready again in the lobby and drive the next race the same way.
TEST(FlowData, TheOnlinePlayersKeyFilesSignUpMakeOrFindTheRaceAndAreReady)
{
    // Holds what differs between the two players' files. The frames that do not depend on the
    // player are written out in the checks themselves, so one loop can read both files.
    struct Player
    {
        bool host;
        const char* email;
        const char* password;
        const char* persona;
        const char* findKey;
        // The frames in which findKey goes down. The guest's first, 2300, comes after the host's
        // last, 2200, so by frame count the host has asked for its race before the guest starts to
        // look.
        std::vector<uint32_t> findFrames;
        // The frame of the first ready press, later than the last of findFrames. The throttle goes
        // down in the same frame, which the check of the held keys below relies on.
        uint32_t readyFrom;
    } players[] = {{true, "host@example.com", "HostSecret1", "HostDriver", "rshift", {2000, 2200}, 2400},
                   {false, "guest@example.com", "GuestSecret1", "GuestDriver", "backspace", {2300, 2500, 2700, 2900},
                    3100}};
    for (const Player& p : players)
    {
        SCOPED_TRACE(p.persona);
        const std::string text = WorldData::OnlineRaceInput(p.host);
        std::istringstream in(text);
        std::string line;
        uint32_t last = 0;
        std::vector<std::pair<uint32_t, std::string>> texts;
        std::vector<uint32_t> found, enters;
        uint32_t accelerateDown = 0, accelerateUp = 0, enterUps = 0;
        while (std::getline(in, line))
        {
            if (line.empty() || line[0] == '#')
                continue;
            std::istringstream fields(line);
            uint32_t frame = 0;
            std::string what, rest;
            // A line that does not begin with a frame and a word ends the test, as the values read
            // from it would mean nothing in the checks that follow.
            ASSERT_TRUE(fields >> frame >> what) << line;
            // Takes the rest of the line with the blank in front of it, which is why the
            // comparisons below say " down" with a leading blank. A typed text that has blanks of
            // its own stays in one piece.
            std::getline(fields, rest);
            EXPECT_GE(frame, last) << "in frame order: " << line;
            last = frame;
            // A "text" line carries the typed characters in place of down or up. Cutting off the
            // first character of the rest removes the separating blank.
            if (what == "text")
                texts.emplace_back(frame, rest.substr(1));
            else if (what == p.findKey && rest == " down")
                found.push_back(frame);
            else if (what == "enter" && rest == " down")
                enters.push_back(frame);
            else if (what == "enter" && rest == " up")
                ++enterUps;
            else if (what == "a")
                (rest == " down" ? accelerateDown : accelerateUp) = frame;
        }
        // The accept that takes each text comes ten frames after it: 1510, 1610 and 1760 in the
        // list of accepts below.
        const std::vector<std::pair<uint32_t, std::string>> typed = {
            {1500, p.email}, {1600, p.password}, {1750, p.persona}};
        EXPECT_EQ(texts, typed);
        EXPECT_EQ(found, p.findFrames);
        EXPECT_EQ(enterUps, enters.size()) << "every press is released";
        // The sign-in's accepts, then the lobby's every 30 frames.
        std::vector<uint32_t> expected = {600, 700, 800, 1170, 1300, 1400, 1510, 1610, 1760, 1900};
        // The host's file has 34 of these presses, from 2400 to 3390, and the guest's has 10, from
        // 3100 to 3370. The next step of the guest would be 3400 itself, which the limit leaves
        // out.
        for (uint32_t f = p.readyFrom; f < 3400; f += 30)
            expected.push_back(f);
        // The results' accept and the next lobby's ready, every 30 frames from 5700 to 7170.
        for (uint32_t f = 5700; f < 7200; f += 30)
            expected.push_back(f);
        // As the whole list is compared, this also shows that accept is not pressed between the
        // lobby's last ready press and frame 5700, the time in which the first race is driven.
        EXPECT_EQ(enters, expected);
        // The loop above overwrites both frames at each throttle event, so they hold the last pair
        // in the file. The release at 8945 is 845 frames after the press, just as 1150 is after
        // 305 in race.input.
        EXPECT_EQ(accelerateDown, 8100u) << "the next race's own throttle, for a game at 60 frames a second";
        EXPECT_EQ(accelerateUp, 8945u);
        // Covers throttle events that the last pair above cannot show. The first race's release is
        // at 4800 + 845 = 5645, and since the second text has both lines together, nothing may
        // stand between that release and the press at 5700, not even a comment line.
        for (const std::string& held : {std::to_string(p.readyFrom) + " a down\n", std::string("5645 a up\n5700 a down\n")})
            EXPECT_NE(text.find(held), std::string::npos) << "held from the lobby: " << held;
        EXPECT_NE(text.find("0 space down\n380 space up\n500 tab down\n501 tab up\n"), std::string::npos);
        // The first and second press of up are 8 frames apart. At that pace the press at 1142 is
        // number (1142 - 910) / 8 + 1 = 30, and the next check wants it to be the last one before
        // the accept at 1170.
        EXPECT_NE(text.find("900 left down\n901 left up\n910 up down\n911 up up\n918 up down\n"), std::string::npos);
        EXPECT_NE(text.find("1142 up down\n1143 up up\n1170 enter down\n"), std::string::npos)
            << "thirty years back";
    }
    // The race itself is driven as race.input drives it: its keys from frame 305 to its results'
    // accept (the menu's accepts left out) are each file's from frame 4800 on.
    auto events = [](const std::string& text)
    {
        std::vector<std::pair<uint32_t, std::string>> out;
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line))
            if (!line.empty() && line[0] != '#')
            {
                // The line is split at its first blank, so "305 a down" becomes 305 and "a down".
                // With the frame as a number of its own, a whole race can be moved in time and
                // then compared.
                const size_t blank = line.find(' ');
                out.emplace_back(uint32_t(std::stoul(line.substr(0, blank))), line.substr(blank + 1));
            }
        return out;
    };
    std::vector<std::pair<uint32_t, std::string>> raceKeys;
    // The lower limit leaves out the release of space at 300, the upper one the results' accept,
    // and the "enter " test the menu's presses between them. The rest is moved so that 305 becomes
    // 4800, which puts the release at 1150 on 5645.
    for (const auto& [frame, what] : events(WorldData::SampleRaceInput()))
        if (frame >= 305 && frame < 1250 && what.rfind("enter ", 0) != 0)
            raceKeys.emplace_back(frame + 4800 - 305, what);
    // Guards the comparisons below: with no race keys collected they would also accept files in
    // which nobody drives.
    ASSERT_EQ(raceKeys.size(), 2u) << "today's race: full throttle, down and up";
    for (const bool host : {true, false})
    {
        // One list for each race in the file. The second race's frames are moved back by 2050 and
        // the third's by 3300, so that all three start at 4800 and can be compared with the same
        // keys.
        std::vector<std::pair<uint32_t, std::string>> online, next, late;
        for (const auto& [frame, what] : events(WorldData::OnlineRaceInput(host)))
        {
            // Accept is not filtered out here, so a press of it during the first race would fail
            // the comparison. The throttle press at 5700 lies just outside the range.
            if (frame >= 4800 && frame < 5700)
                online.emplace_back(frame, what);
            // The lobby's ready presses left out, as the menu's are of race.input.
            if (frame >= 6850 && frame < 8100 && what.rfind("enter ", 0) != 0)
                next.emplace_back(frame - (6850 - 4800), what);
            // There is neither an upper limit nor a filter here, so the file may hold no event
            // after the last race's release: 8945 moved back by 3300 is 5645.
            if (frame >= 8100)
                late.emplace_back(frame - (8100 - 4800), what);
        }
        EXPECT_EQ(online, raceKeys) << (host ? "host" : "guest");
        EXPECT_EQ(next, raceKeys) << (host ? "host" : "guest") << ": the next race in a slow game";
        EXPECT_EQ(late, raceKeys) << (host ? "host" : "guest") << ": the next race at 60 frames a second";
        // The line break in front makes sure the comment starts a line of its own and is not the
        // tail of another one.
        EXPECT_NE(WorldData::OnlineRaceInput(host).find("\n# The race: full throttle"), std::string::npos);
    }
    // Each file starts with its heading, line by line.
    for (const bool host : {true, false})
    {
        const std::string text = WorldData::OnlineRaceInput(host);
        // Everything before the first event counts as the heading. If that event were absent,
        // substr would return the whole text and the comparison would fail.
        EXPECT_EQ(text.substr(0, text.find("30 space down\n")),
                  std::string("# The ") + (host ? "host's" : "guest's") +
                      " keys for an online race, for dovgame --input, started at the same\n"
                      "# time as the other player's file, both with --redirector and --trusted-ca of one\n"
                      "# fresh local server (each game with its own settings folder). It signs up as " +
                      (host ? "HostDriver" : "GuestDriver") + ",\n# " + (host ? "makes" : "finds") +
                      " the race, is ready in the lobby and races to the finish; back in the lobby, it is ready "
                      "again and\n# races the next race.\n");
    }
    // These two phrases are written out in full, whereas the expected text above is put together
    // from the host flag. A mix-up of host and guest in that expression would be noticed here.
    EXPECT_NE(WorldData::OnlineRaceInput(true).find("It signs up as HostDriver,\n# makes the race"), std::string::npos);
    EXPECT_NE(WorldData::OnlineRaceInput(false).find("It signs up as GuestDriver,\n# finds the race"), std::string::npos);
}

// The circuit race's key file beside the world: the start screen's space, down three times on the
// main menu (each press over before the next) to its last event and accept; from frame 700, when
// the race's countdown has run, the drive, which takes the throttle, the brake and the steering
// both ways, each key let go as often as it is pressed, all of it before the time limit;
// the results' accept once the limit (237 s) and the results screen's 400 frames have passed.
TEST(FlowData, TheCircuitsKeyFileTakesTheMenusLastEventAndDrivesIt)
{
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("circuit-keys-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::string error;
    ASSERT_TRUE(WorldData::WriteFlowData(folder.string(), &error)) << error;
    std::ifstream in(folder / "circuit.input", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The text is in memory by now, so the folder can go before the checks, one of which may end
    // the test early.
    fs::remove_all(folder);
    EXPECT_EQ(text, WorldData::SampleCircuitInput());
    std::vector<std::pair<uint32_t, std::string>> keys;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
        if (!line.empty() && line[0] != '#')
        {
            const size_t blank = line.find(' ');
            keys.emplace_back(uint32_t(std::stoul(line.substr(0, blank))), line.substr(blank + 1));
        }
    // The menu's ten events and the two at the end. With fewer, keys[10] and the iterators below
    // would reach outside the list.
    ASSERT_GE(keys.size(), 12u);
    // In "down down" the first word is the key and the second what happens to it. The key is held
    // for 3 frames at 500, 510 and 520, which leaves 7 frames between one press and the next.
    const std::vector<std::pair<uint32_t, std::string>> menu = {
        {30, "space down"}, {380, "space up"}, {500, "down down"}, {503, "down up"},  {510, "down down"},
        {513, "down up"},   {520, "down down"}, {523, "down up"},   {540, "enter down"}, {543, "enter up"}};
    using Keys = std::vector<std::pair<uint32_t, std::string>>;
    EXPECT_EQ(Keys(keys.begin(), keys.begin() + 10), menu);
    // The drive begins right after the menu's ten events, so nothing else may stand between the
    // menu's accept and the throttle.
    EXPECT_EQ(keys[10], (std::pair<uint32_t, std::string>{700, "a down"}));
    // At 60 frames a second the limit of 237 s is 14220 frames. Counted from frame 700 it runs out
    // at 14920, and the results screen's 400 frames lead to 15320.
    const std::vector<std::pair<uint32_t, std::string>> end = {{15320, "enter down"}, {15323, "enter up"}};
    EXPECT_EQ(Keys(keys.end() - 2, keys.end()), end);
    // How many presses of each key have not been released yet. A key starts at 0 when it is first
    // looked up.
    std::map<std::string, int> held;
    uint32_t last = 0;
    // Leaves out the menu's ten events and the results' accept at the end, so the checks inside
    // apply to the drive alone.
    for (size_t i = 10; i + 2 < keys.size(); ++i)
    {
        const auto& [frame, what] = keys[i];
        EXPECT_GE(frame, last) << what;
        // 14920 is frame 700 plus the 14220 frames of the time limit, so the last release has to
        // come before it too.
        EXPECT_LT(frame, 14920u) << what << ": the drive is over before the time limit";
        last = frame;
        const size_t blank = what.find(' ');
        // The word before the blank names the key. A "down" adds one and any other word takes one
        // away, so a key that is pressed twice needs two releases.
        held[what.substr(0, blank)] += what.substr(blank + 1) == "down" ? 1 : -1;
        // Checked after each event, because a release that comes before its press would still add
        // up to zero at the end.
        EXPECT_GE(held[what.substr(0, blank)], 0) << frame << " " << what;
    }
    for (const char* key : {"a", "z", "left", "right"})
    {
        // A key that the drive does not use at all would also count as 0 here, so the search below
        // asks for at least one press of it.
        EXPECT_EQ(held[key], 0) << key << " let go as often as pressed";
        EXPECT_NE(text.find(std::string(key) + " down\n"), std::string::npos) << key;
    }
}
} // namespace
