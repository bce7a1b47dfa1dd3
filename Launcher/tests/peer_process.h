#pragma once
// A test peer run as a child process: its first line "PORT <n>" gives the port, every later line
// of its standard output is kept. Stopped with SIGTERM when the object goes.
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

class PeerProcess {
public:
    explicit PeerProcess(const std::vector<std::string>& argv)
    {
        int fds[2];
        if (argv.empty() || pipe(fds) != 0)
            return;
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            dup2(fds[1], 1);
            close(fds[0]);
            close(fds[1]);
            execv(args[0], args.data());
            _exit(127);
        }
        close(fds[1]);
        pipe_ = fdopen(fds[0], "r");
        char first[64] = {};
        if (pipe_ && fgets(first, sizeof first, pipe_))
            sscanf(first, "PORT %hu", &port_);
        if (pipe_)
            reader_ = std::thread([this] {
                char text[1024];
                while (fgets(text, sizeof text, pipe_)) {
                    std::string s = text;
                    while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
                        s.pop_back();
                    std::lock_guard<std::mutex> lock(mutex_);
                    lines_.push_back(s);
                }
            });
    }
    ~PeerProcess()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        if (reader_.joinable())
            reader_.join();
        if (pipe_)
            fclose(pipe_);
    }
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    uint16_t port() const { return port_; }
    std::vector<std::string> lines()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return {lines_.begin(), lines_.end()};
    }
    int count(const std::string& line)
    {
        int n = 0;
        for (const std::string& l : lines())
            n += l == line;
        return n;
    }
    bool waitFor(const std::string& line, int times = 1)
    {
        for (int i = 0; i < 3000; ++i) {
            if (count(line) >= times)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

private:
    pid_t pid_ = -1;
    FILE* pipe_ = nullptr;
    uint16_t port_ = 0;
    std::thread reader_;
    std::mutex mutex_;
    std::deque<std::string> lines_;
};
