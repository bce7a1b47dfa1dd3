/*
 * Writes a batch of commands to a temporary file, runs the Python peer with it as standard input
 * and returns the output split into lines. Byte fields travel as lowercase hex, with "-" for no
 * bytes, so an empty field still holds its place when a line is split at spaces. If the temporary
 * file cannot be created or filled, or the pipe cannot be opened, the result is empty.
 */
#pragma once
// The independent wire peer (tests/peers/voice_wire.py): one batch of commands in, one line of
// answer per command out.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

namespace zuzodu::test {

inline std::string hex(const void* data, size_t length)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < length; ++i) {
        // High nibble first: 0xa7 becomes "a7".
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out.empty() ? "-" : out;
}
inline std::string hex(const std::string& data) { return hex(data.data(), data.size()); }

inline std::string unhex(const std::string& text)
{
    std::string out;
    if (text == "-")
        return out;
    // Takes whole pairs only, so a single trailing digit is ignored; std::stoi throws if a pair
    // does not start with a number.
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        out += char(std::stoi(text.substr(i, 2), nullptr, 16));
    return out;
}

// Runs the commands through the peer; the answers, one a line.
inline std::vector<std::string> askVoicePeer(const std::vector<std::string>& commands)
{
    // A writable array, because mkstemp replaces the X characters in place.
    char path[] = "/tmp/voice_peer_XXXXXX";
    const int fd = mkstemp(path);
    std::vector<std::string> lines;
    if (fd < 0)
        return lines;
    std::string input;
    for (const std::string& command : commands)
        input += command + "\n";
    const bool written = write(fd, input.data(), input.size()) == ssize_t(input.size());
    close(fd);
    if (written) {
        const std::string command =
            std::string(VY7_PYTHON) + " " VY7_SOURCE_DIR "/tests/peers/voice_wire.py < " + path;
        if (FILE* pipe = popen(command.c_str(), "r")) {
            std::string line;
            // An int, so that EOF stays distinct from the byte 0xff.
            int c;
            while ((c = fgetc(pipe)) != EOF) {
                if (c == '\n') {
                    lines.push_back(line);
                    line.clear();
                } else {
                    line += char(c);
                }
            }
            pclose(pipe);
        }
    }
    unlink(path);
    return lines;
}

inline std::vector<std::string> words(const std::string& line)
{
    std::vector<std::string> out;
    size_t at = 0;
    while (at < line.size()) {
        // Each single space separates, so two in a row give an empty word between them.
        const size_t end = line.find(' ', at);
        out.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return out;
}

} // namespace zuzodu::test
