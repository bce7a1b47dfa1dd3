/*
 * Takes over the library's log callback for the recorder's lifetime and puts the previous one back
 * on destruction, so nested recorders must end in reverse order. Messages are stored in arrival
 * order and not passed on to the previous callback.
 */
#pragma once
// A recording log callback for the skeletal tests: every message with its type and origin.
#include "skeletal/tsn.h"

#include <string>
#include <vector>

struct LoggedMessage {
    int32_t Type;
    int32_t Origin;
    std::string File;
    int32_t Line;
    std::string Text;
};

class LogRecorder {
public:
    LogRecorder()
    {
        tsnGetLogCallback(&previous_);
        LogCallback cb{&LogRecorder::receive, this};
        tsnSetLogCallback(&cb);
    }
    ~LogRecorder() { tsnSetLogCallback(&previous_); }
    // The registered callback holds this object's address, and a copy's destructor would restore
    // the previous callback too early.
    LogRecorder(const LogRecorder&) = delete;
    LogRecorder& operator=(const LogRecorder&) = delete;

    std::vector<LoggedMessage> Messages;

    std::vector<std::string> texts() const
    {
        std::vector<std::string> out;
        for (const auto& m : Messages)
            out.push_back(m.Text);
        return out;
    }
    bool contains(const std::string& part) const
    {
        for (const auto& m : Messages)
            if (m.Text.find(part) != std::string::npos)
                return true;
        return false;
    }
    void clear() { Messages.clear(); }

private:
    static void receive(int32_t type, int32_t origin, const char* file, int32_t line, const char* message, void* user)
    {
        // Null texts become empty ones, since a std::string cannot be made from null.
        static_cast<LogRecorder*>(user)->Messages.push_back({type, origin, file ? file : "", line, message ? message : ""});
    }
    LogCallback previous_{};
};
