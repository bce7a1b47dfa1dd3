/*
 * Starts a Python script as a child with one pipe to its input and one from its output. Output is
 * collected only when a caller asks for it: waitFor, count and lines each drain the pipe through
 * readLines into one shared list. waitFor repeats this inside pumpUntil, so Qt objects on the
 * calling thread keep working while it waits. It also moves a cursor past its match, whereas count
 * and lines see everything received so far.
 */
#pragma once
// A test peer (tests/peers/*.py) as a child process: commands on its input, report lines from
// its output, read while this thread's Qt events keep running. Limits are generous real time.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace zuzodu::test {

// Runs this thread's events until done() holds or limitMs pass; the last answer of done().
inline bool pumpUntil(const std::function<bool()>& done, int limitMs = 20000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limitMs)
            return done();
        // With nothing queued this returns at once, so the short sleep keeps the loop from
        // spinning.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

class PeerProcess {
public:
    explicit PeerProcess(const std::string& script, std::vector<std::string> args = {})
    {
        // A peer that already ended (a taken port) must not end the test with its closed pipe.
        signal(SIGPIPE, SIG_IGN);
        int in[2], out[2];
        // On failure pid_ and both descriptors stay at -1, which running() reports as false.
        if (pipe(in) != 0 || pipe(out) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            close(in[1]);
            close(out[0]);
            std::vector<std::string> all = {VY7_PYTHON, std::string(VY7_SOURCE_DIR "/tests/peers/") + script};
            all.insert(all.end(), args.begin(), args.end());
            std::vector<char*> argv;
            // The pointers refer into the strings of all, which must stay unchanged until execv.
            for (std::string& a : all)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            // Reached only if execv fails. _exit ends the forked copy without running the test
            // program's own exit handlers.
            _exit(127);
        }
        close(in[0]);
        // While the parent held this write end, reading could never report the end of the output.
        close(out[1]);
        in_ = in[1];
        out_ = out[0];
        // readLines reads until nothing is left; a blocking pipe would stall the event loop there.
        fcntl(out_, F_SETFL, O_NONBLOCK);
        // Keeps a peer started later from inheriting these ends and holding this one's input open.
        fcntl(in_, F_SETFD, FD_CLOEXEC);
        fcntl(out_, F_SETFD, FD_CLOEXEC);
    }
    ~PeerProcess()
    {
        if (in_ >= 0) {
            command("quit");
            close(in_);
        }
        if (pid_ > 0) {
            // The script gets 300 rounds of 10 ms, about three seconds, to end by itself.
            for (int i = 0;; ++i) {
                if (waitpid(pid_, nullptr, WNOHANG) == pid_)
                    break;
                if (i == 300) {
                    kill(pid_, SIGKILL);
                    waitpid(pid_, nullptr, 0);
                    break;
                }
                usleep(10000);
            }
        }
        if (out_ >= 0)
            close(out_);
    }
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    void command(const std::string& text)
    {
        const std::string line = text + "\n";
        if (write(in_, line.data(), line.size()) < 0)
            return;
    }

    // The next line (after those already matched) that begins with prefix.
    bool waitFor(const std::string& prefix, std::string* found = nullptr, int limitMs = 20000)
    {
        return pumpUntil(
            [&] {
                readLines();
                std::lock_guard<std::mutex> hold(lock_);
                for (size_t i = next_; i < lines_.size(); ++i) {
                    if (lines_[i].compare(0, prefix.size(), prefix) == 0) {
                        if (found)
                            *found = lines_[i];
                        // Lines before the match are passed over too and cannot match in a later
                        // call.
                        next_ = i + 1;
                        return true;
                    }
                }
                return false;
            },
            limitMs);
    }
    int count(const std::string& prefix)
    {
        readLines();
        std::lock_guard<std::mutex> hold(lock_);
        int n = 0;
        for (const std::string& l : lines_)
            n += l.compare(0, prefix.size(), prefix) == 0;
        return n;
    }
    std::vector<std::string> lines()
    {
        readLines();
        std::lock_guard<std::mutex> hold(lock_);
        return lines_;
    }
    bool running() const { return pid_ > 0 && in_ >= 0; }

private:
    void readLines()
    {
        // The lock is not recursive, so callers take it only after this returns.
        std::lock_guard<std::mutex> hold(lock_);
        char buffer[4096];
        for (;;) {
            const ssize_t n = read(out_, buffer, sizeof buffer);
            if (n <= 0)
                break;
            partial_.append(buffer, size_t(n));
        }
        size_t at;
        // A read can end in the middle of a line; the rest waits in partial_ for its newline.
        while ((at = partial_.find('\n')) != std::string::npos) {
            lines_.push_back(partial_.substr(0, at));
            partial_.erase(0, at + 1);
        }
    }

    pid_t pid_ = -1;
    int in_ = -1, out_ = -1;
    std::mutex lock_;
    std::string partial_;
    std::vector<std::string> lines_;
    size_t next_ = 0;
};

} // namespace zuzodu::test
