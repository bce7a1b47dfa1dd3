#pragma once
// Scripts for the Lua host and the tutorial manager: files under a temporary loose-data folder,
// the chat lines they print, a test clock, and a fresh manager for every test.
#include "script/lua.h"
#include "script/tutevent.h"
#include "script/tutorial.h"

#include "app/rnmain.h"
#include "core/fs.h"
#include "trel/listview.h"
#include "ui/chat.h"
#include "ui/chat_local.h"
#include "ui/ui.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

inline uint32_t g_scriptNow = 0;

class ScriptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = std::filesystem::temp_directory_path() / ("vy7_script_" + std::to_string(getpid()));
        std::filesystem::remove_all(dir_);
        savedMode_ = fsGetMode();
        savedDir_ = fsGetLooseDataDir();
        fsSetMode(0);
        fsSetLooseDataDir(dir_.string());
        write("lua/include/common.lua", "common = true\n");
        write("lua/include/tutorial.lua", "game.LoadLib('tutorial')\ntm = tutorial.TutorialManager:GetInstance()\n");
        list_ = std::make_unique<Trel::ListView>();
        list_->SetFrameDirect(0, 0, 400, 300);
        chatSetHistoryView(list_.get());
        seen_ = chatHistory().size();
        g_scriptNow = 1000;
        TutorialManager::GetInstance()->ResetForTest([] { return g_scriptNow; });
        rnmainOnline = 0;
        uiSetInGameStandIn(false);
        luaSetAllocator(nullptr, nullptr);
    }
    void TearDown() override
    {
        TutorialManager::GetInstance()->ResetForTest();
        luaSetAllocator(nullptr, nullptr);
        if (L_)
            luaStop(L_);
        chatSetHistoryView(nullptr);
        list_.reset();
        rnmainOnline = 0;
        fsSetLooseDataDir(savedDir_);
        fsSetMode(savedMode_);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    void write(const std::string& path, const std::string& text)
    {
        const std::filesystem::path p = dir_ / path;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
    }
    // The chat lines printed since the last call.
    std::vector<std::string> lines()
    {
        std::vector<std::string> out;
        const auto& history = chatHistory();
        for (size_t i = seen_; i < history.size(); ++i)
            out.push_back(chatNarrow(history[i].text));
        seen_ = history.size();
        return out;
    }
    // A machine of the host's own (closed at the end of the test).
    lua_State* machine()
    {
        if (!L_)
            L_ = luaStart();
        return L_;
    }
    // Runs the code in the machine: "" when it ran, else the Lua error text.
    static std::string run(lua_State* L, const std::string& code)
    {
        if (luaL_loadbuffer(L, code.data(), code.size(), "=test") != 0 || lua_pcall(L, 0, 0, 0) != 0) {
            std::string error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
            lua_pop(L, 1);
            return error;
        }
        return "";
    }
    // A global's value as text (tostring), "nil" when absent.
    static std::string global(lua_State* L, const char* name)
    {
        lua_getglobal(L, "tostring");
        lua_getglobal(L, name);
        lua_call(L, 1, 1);
        std::string value = lua_tostring(L, -1);
        lua_pop(L, 1);
        return value;
    }
    TutorialManager* tm() { return TutorialManager::GetInstance(); }
    // One frame of the manager on the test clock.
    void step(uint32_t ms)
    {
        g_scriptNow += ms;
        tm()->Update();
    }

    std::filesystem::path dir_;
    int savedMode_ = 0;
    std::string savedDir_;
    std::unique_ptr<Trel::ListView> list_;
    size_t seen_ = 0;
    lua_State* L_ = nullptr;
};
