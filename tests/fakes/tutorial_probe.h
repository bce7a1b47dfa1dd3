/*
 * Calls cross from the manager into Lua and back as text: the script's record function appends one
 * string per call to the global table probe, and rows() copies that table out through the Lua C
 * API. The file layer and the tutorial manager are shared by the whole process, so only one probe
 * should live at a time.
 */
#pragma once
// A running tutorial for posters' tests: its scripts are written to a temporary loose-data
// folder, and one handler per kind records each call as "<kind>:<values>" (the values as Lua
// shows them, joined by spaces). The file layer and the manager are put back afterwards.
#include "core/fs.h"
#include "script/tutorial.h"

extern "C" {
#include <lua.h>
}

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <unistd.h>
#include <vector>

class TutorialProbe {
public:
    explicit TutorialProbe(std::initializer_list<uint32_t> kinds)
        : savedMode_(fsGetMode()), savedDir_(fsGetLooseDataDir())
    {
        // The process id keeps test processes running at once out of each other's folders.
        dir_ = std::filesystem::temp_directory_path() / ("vy7_probe_" + std::to_string(getpid()));
        write("lua/include/common.lua", "probe = {}\n");
        write("lua/include/tutorial.lua", "game.LoadLib('tutorial')\n");
        // select('#', ...) counts nil arguments too, so the values 3 and nil give "3 nil"; the
        // extra parentheses cut select's result to one value.
        write("lua/tutorials/probe.lua",
              "function record(self, ...)\n"
              "  local row = {}\n"
              "  for i = 1, select('#', ...) do row[#row + 1] = tostring((select(i, ...))) end\n"
              "  probe[#probe + 1] = self.eventType .. ':' .. table.concat(row, ' ')\n"
              "  return 1\n"
              "end\n");
        fsSetMode(0);
        fsSetLooseDataDir(dir_.string());
        TutorialManager* tm = TutorialManager::GetInstance();
        tm->ResetForTest();
        tm->Start("probe");
        for (uint32_t kind : kinds)
            tm->AddHandler(int32_t(kind), "record", ("probe" + std::to_string(kind)).c_str());
    }
    ~TutorialProbe()
    {
        TutorialManager::GetInstance()->ResetForTest();
        fsSetLooseDataDir(savedDir_);
        fsSetMode(savedMode_);
        // With an error code, a failed removal doesn't throw out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    TutorialProbe(const TutorialProbe&) = delete;
    TutorialProbe& operator=(const TutorialProbe&) = delete;

    std::vector<std::string> rows() const
    {
        std::vector<std::string> out;
        lua_State* L = TutorialManager::GetInstance()->machine();
        if (!L)
            return out;
        lua_getglobal(L, "probe");
        for (int i = 1; lua_istable(L, -1); ++i) {
            lua_rawgeti(L, -1, i);
            // The first entry that is not a string or number, normally the nil past the end, stops
            // the loop; its pop leaves the table on top for the last one.
            if (!lua_isstring(L, -1)) {
                lua_pop(L, 1);
                break;
            }
            out.emplace_back(lua_tostring(L, -1));
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
        return out;
    }
    size_t count() const { return rows().size(); }

private:
    void write(const char* path, const char* text)
    {
        const std::filesystem::path p = dir_ / path;
        std::filesystem::create_directories(p.parent_path());
        // The temporary stream closes at the end of the statement, so the text is written out
        // before Start is called.
        std::ofstream(p) << text;
    }
    std::filesystem::path dir_;
    int savedMode_;
    std::string savedDir_;
};
