#pragma once
// The exception of the game-server login path: a code and the localisation key the interface
// shows ("connect.fail", "connect.chat.fail").
#include <stdexcept>

class ClientNetError : public std::runtime_error {
public:
    ClientNetError(int code, const char* key) : std::runtime_error(key), code_(code) {}
    int code() const { return code_; }
    const char* key() const { return what(); }

private:
    int code_;
};
