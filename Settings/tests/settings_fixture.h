/*
 * Redirects what the settings code finds through the environment, the registry and the working
 * directory into a fresh temporary folder, which is removed after each test. SetUp creates the
 * root that the other paths derive from, so a derived fixture calls it first and TearDown last.
 * Environment, working directory and language tables belong to the process, so tests can't share
 * one concurrently.
 */
#pragma once
// A private folder tree per test: documents folder, registry, working directory, and the
// fixtures the generator writes into it.
#include "settings_prefs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "platform/plat_registry.h"

class SettingsFolders : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name into this array, so it can't be a string literal.
        char pattern[] = "/tmp/settings_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        docs = root + "/docs";
        std::filesystem::create_directories(docs);
        std::filesystem::create_directories(root + "/work");
        setenv("XDG_DATA_HOME", docs.c_str(), 1);
        setenv("VY7_REGISTRY_DIR", (root + "/registry").c_str(), 1);
        setenv("LANG", "en_US.UTF-8", 1);
        // Both would take precedence over LANG.
        unsetenv("LC_ALL");
        unsetenv("LC_MESSAGES");
        previous = std::filesystem::current_path();
        std::filesystem::current_path(root + "/work");
        prefs = docs + "/MorvZoduve";
        for (auto& table : settingsTexts)
            table.clear();
    }
    void TearDown() override
    {
        // Leaves the tree before it is deleted.
        std::filesystem::current_path(previous);
        std::error_code ec;
        // Restores access a test may have removed; errors go to ec, as the folder may not exist.
        std::filesystem::permissions(prefs, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(root, ec);
    }

    // Runs the fixture generator; false when it failed.
    static bool generate(const std::string& args)
    {
        const std::string cmd = std::string(VY7_PYTHON) + " " VY7_SOURCE_DIR "/tools/gen_settings_data.py " + args;
        return std::system(cmd.c_str()) == 0;
    }
    static std::string slurp(const std::string& path)
    {
        std::ifstream f(path, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    static void setInstallValue(const char* name, const std::u16string& value)
    {
        ASSERT_TRUE(platRegWriteString(PlatRegRoot::LocalMachine, "SOFTWARE\\Quillon\\apps\\appid1\\instance1", name, value));
    }
    static std::string text(const PreferenceStore& store, const char* name)
    {
        const PreferenceEntry* e = store.find(name);
        // The mark tells a missing entry from an empty text.
        return e ? settingsWideToUtf8(e->text) : std::string("<none>");
    }

    std::string root, docs, prefs;
    std::filesystem::path previous;
};
