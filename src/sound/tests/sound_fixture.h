#pragma once
// Shared set-up of the sound tests: the generated fixtures as the data folder, sound on, every
// log line on standard error, and the SDL driver ("dummy" discards, "disk" writes a raw file).
#include "sound/audio.h"
#include "sound/snds.h"
#include "sound/snds_local.h"
#include "sound/snds_session.h"

#include "core/dbg.h"
#include "core/fs.h"
#include "core/pref.h"
#include "platform/plat_audio.h"
#include "platform/plat_time.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

inline std::string soundDataDir() { return std::string(VY7_SOURCE_DIR) + "/src/sound/tests/data"; }

class SoundTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dbgSetCategories(DBG_ALL, true);
        fsSetMode(0);
        fsSetLooseDataDir(soundDataDir());
        prefAppBsoundenable = 1;
        prefAppSound[0] = '\0';
        prefAppVolumemultiplier = 0.5f;
        disk_ = ::testing::TempDir() + "sound_" + std::to_string(getpid()) + ".raw";
        std::remove(disk_.c_str());
    }
    void TearDown() override
    {
        releaseLiveRecords();
        if (started_)
            sndsKill();
        std::remove(disk_.c_str());
        fsSetLooseDataDir("");
    }
    bool startDummy()
    {
        platAudioSelectDriver("dummy", nullptr);
        started_ = sndsInit();
        return started_;
    }
    bool startDisk()
    {
        platAudioSelectDriver("disk", disk_.c_str());
        started_ = sndsInit();
        return started_;
    }
    // Stops the device (which closes the file) and reads back what it wrote.
    std::vector<float> stopAndRead()
    {
        sndsKill();
        started_ = false;
        std::vector<float> out;
        FILE* f = std::fopen(disk_.c_str(), "rb");
        if (!f)
            return out;
        float buf[4096];
        size_t n;
        while ((n = std::fread(buf, sizeof(float), 4096, f)) > 0)
            out.insert(out.end(), buf, buf + n);
        std::fclose(f);
        return out;
    }
    // Records a test loaded and left would be lost when the next start-up empties the live list:
    // hand them to the free queue, which the shutdown frees.
    void releaseLiveRecords()
    {
        SndsState& s = sndsState();
        while (s.live.next && s.live.next != &s.live) {
            SOUND_RECORD* r = s.live.next;
            if (started_ && sndsEnabled()) {
                sndsUnloadSound(r);
                continue;
            }
            r->prev->next = r->next;
            r->next->prev = r->prev;
            r->next = r->prev = nullptr;
            s.freeQueue.push_back(r);
        }
    }
    std::string disk_;
    bool started_ = false;
};
