#include "ui/viewmodels/view_model_set.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

extern "C"
{
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "core/text/crc.h"

namespace view_model_set_test
{
using namespace DovViewModels;

struct Seen
{
    std::string target, id, command, argument;
};

// Takes commands for one routing id, or none at all.
class Target : public RoutedCommandTarget
{
public:
    Target(const char* name, const char* id, std::vector<Seen>* log) : m_name(name), m_id(id), m_log(log) {}
    bool HandleCommand(const char* routingId, const char* command, const char* argument) override
    {
        m_log->push_back({m_name, routingId, command, argument});
        return m_id != nullptr && StringCrc32(routingId) == StringCrc32(m_id);
    }

private:
    const char* m_name;
    const char* m_id;
    std::vector<Seen>* m_log;
};

TEST(ViewModelSetTest, DispatchTriesTargetsInOrderAndStopsAtTheFirstTaker)
{
    std::vector<Seen> log;
    Target settings("settings", nullptr, &log), map("map", "MAP", &log), players("players", "PLAYERS", &log),
        roads("roads", "ROADS", &log), twin("twin", "MAP", &log), extra("extra", "MAP", &log);
    ViewModelSet set;
    EXPECT_EQ(set.AddCommandTarget(&settings), 0);
    EXPECT_EQ(set.AddCommandTarget(&map), 1);
    EXPECT_EQ(set.AddCommandTarget(&players), 2);
    EXPECT_EQ(set.AddCommandTarget(&roads), 3);
    EXPECT_EQ(set.AddCommandTarget(&twin), 4);
    EXPECT_EQ(set.AddCommandTarget(&extra), -1);
    EXPECT_EQ(set.CommandTargetCount(), 5u);

    set.DispatchRoutedCommand("MAP", "SETINDEX", "2");
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].target, "settings");
    EXPECT_EQ(log[1].target, "map"); // the twin with the same id never sees it
    log.clear();
    set.DispatchRoutedCommand("NOBODY", "SETINDEX", "2");
    EXPECT_EQ(log.size(), 5u);
}

struct LuaState
{
    LuaState() : state(luaL_newstate()) { luaopen_base(state); }
    ~LuaState() { lua_close(state); }
    lua_State* state;
};

TEST(ViewModelSetTest, RouteCommandFromAScript)
{
    std::vector<Seen> log;
    Target roads("roads", "ROADS", &log);
    ViewModelSet set;
    set.AddCommandTarget(&roads);
    LuaState lua;
    RegisterRouteCommand(lua.state, &set);
    const struct
    {
        const char* script;
        Seen seen;
    } cases[] = {
        {"RouteCommand('ROADS', 'SETINDEX', '3')", {"roads", "ROADS", "SETINDEX", "3"}},
        {"RouteCommand('ROADS', 'SETINDEX', 12)", {"roads", "ROADS", "SETINDEX", "12"}},
        {"RouteCommand('ROADS', 'SETINDEX')", {"roads", "ROADS", "SETINDEX", "<invalid>"}},
        {"RouteCommand('ROADS', 'SETINDEX', {})", {"roads", "ROADS", "SETINDEX", "<invalid>"}},
        {"RouteCommand(7, true, nil)", {"roads", "7", "<invalid>", "<invalid>"}},
        {"RouteCommand()", {"roads", "<invalid>", "<invalid>", "<invalid>"}},
    };
    for (const auto& c : cases)
    {
        log.clear();
        const int top = lua_gettop(lua.state);
        ASSERT_EQ(luaL_dostring(lua.state, c.script), 0) << c.script;
        EXPECT_EQ(lua_gettop(lua.state), top) << "returns nothing: " << c.script;
        ASSERT_EQ(log.size(), 1u) << c.script;
        EXPECT_EQ(log[0].id, c.seen.id) << c.script;
        EXPECT_EQ(log[0].command, c.seen.command) << c.script;
        EXPECT_EQ(log[0].argument, c.seen.argument) << c.script;
    }
    // A script that reads the result gets nothing back.
    ASSERT_EQ(luaL_dostring(lua.state, "result = select('#', RouteCommand('ROADS', 'X', '1'))"), 0);
    lua_getglobal(lua.state, "result");
    EXPECT_EQ(lua_tointeger(lua.state, -1), 0);
}
} // namespace view_model_set_test
