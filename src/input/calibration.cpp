/*
 * Turns calibration text into a set of mouse scales, aim scales and response curves, and turns
 * such a set back into text. Reading loads the file into memory and hands it to the parser, which
 * starts from defaults and stops at the first line it can't use, keeping what it has read. Writing
 * puts out the two scale lines first and then each curve that differs from the default. The sets
 * are heap objects that the caller releases with imapFreeCalibration.
 */
#include "input/calibration.h"

#include "core/fs.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

// Fields of one line, split at commas, blanks around each trimmed.
std::vector<std::string> fields(const std::string& line)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t comma = line.find(',', start);
        std::string f = line.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        size_t a = f.find_first_not_of(" \t\r\n");
        size_t b = f.find_last_not_of(" \t\r\n");
        // An empty field is kept, so positions hold: "5, ,1" gives "5", "" and "1". A blank line
        // gives one empty field.
        out.push_back(a == std::string::npos ? std::string() : f.substr(a, b - a + 1));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return out;
}

// Accepts only a whole field: "1.5" passes, while "1.5x", an empty field or a value too large for
// a float fails and leaves the output untouched.
bool number(const std::string& s, float* out)
{
    // from_chars ignores the locale but rejects a leading plus, so that is skipped by hand.
    const char* p = s.c_str();
    if (*p == '+')
        ++p;
    double v = 0;
    auto res = std::from_chars(p, s.c_str() + s.size(), v);
    if (res.ec != std::errc() || res.ptr != s.c_str() + s.size() || !std::isfinite(float(v)))
        return false;
    *out = float(v);
    return true;
}

// Chooses the base from the prefix: "0x10" is 16, "010" is 8 and "10" is 10. from_chars doesn't
// accept the "0x" itself, so it is stepped over. Codes beyond 32 bits fail.
bool code(const std::string& s, uint32_t* out)
{
    const char* p = s.c_str();
    int base = 10;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        p += 2;
        base = 16;
    } else if (p[0] == '0' && p[1]) {
        base = 8;
    }
    unsigned long long v = 0;
    auto res = std::from_chars(p, s.c_str() + s.size(), v, base);
    if (res.ec != std::errc() || v > 0xFFFFFFFFull)
        return false;
    *out = uint32_t(v);
    return true;
}

std::string fixed(float v)
{
    char buffer[64];
    auto res = std::to_chars(buffer, buffer + sizeof buffer, double(v), std::chars_format::fixed, 6);
    return res.ec == std::errc() ? std::string(buffer, res.ptr) : std::string("0.000000");
}

// At most eight digits, so the buffer can't run out: 47 becomes "0x2F".
std::string hex(uint32_t v)
{
    char buffer[16];
    auto res = std::to_chars(buffer, buffer + sizeof buffer, v, 16);
    std::string s(buffer, res.ptr);
    for (char& c : s)
        if (c >= 'a' && c <= 'f')
            c = char(c - 'a' + 'A');
    return "0x" + s;
}

// Exact comparison works because 0, 0.5 and 1 are represented exactly and survive the trip through
// six decimals.
bool isDefault(const controlCalibration& c)
{
    return c.low == 0.0f && c.bendX == 0.5f && c.bendY == 0.5f && c.high == 1.0f;
}

} // namespace

calibrationSet* imapParseCalibration(const char* text, size_t size)
{
    calibrationSet* set = new (std::nothrow) calibrationSet;
    // Null text gives a set of defaults; a null return means only that memory ran out.
    if (!set || !text)
        return set;
    size_t pos = 0;
    while (pos < size) {
        size_t end = pos;
        while (end < size && text[end] != '\n')
            ++end;
        // Lines are at most 255 characters; the rest of a longer one is cut off.
        std::string line(text + pos, std::min<size_t>(end - pos, 255));
        pos = end + 1;
        if (!line.empty() && line[0] == '#')
            continue;
        std::vector<std::string> f = fields(line);
        // A line with fewer than two fields, a blank one included, ends the reading rather than
        // being skipped.
        if (f.size() < 2)
            break;
        uint32_t c = 0;
        float v[4] = {};
        if (!code(f[0], &c))
            break;
        bool has[4] = {};
        for (size_t i = 1; i < f.size() && i <= 4; ++i)
            has[i - 1] = number(f[i], &v[i - 1]);
        // The first value is required; later ones may be missing, each case below deciding what
        // that means.
        if (!has[0])
            break;
        // Code 0 sets both mouse scales from a single value.
        if (c == 0) {
            set->mouseXScale = set->mouseYScale = v[0];
        } else if (c == 0x80000000u) {
            set->mouseXScale = v[0];
            // The second value sets both aim scales, and a following 0x80000001 line then replaces
            // the second. Reading 0.8 here and 0.7 there gives 0.8 and 0.7, so the order of the
            // two lines matters.
            if (has[1])
                set->aimScale1 = set->aimScale2 = v[1];
        } else if (c == 0x80000001u) {
            set->mouseYScale = v[0];
            if (has[1])
                set->aimScale2 = v[1];
        } else {
            controlCalibration* cc = nullptr;
            for (controlCalibration& existing : set->controls)
                if (existing.code == c)
                    cc = &existing;
            // A repeated code updates its existing entry in place, so each code occurs once and
            // keeps its position in the list.
            if (!cc) {
                set->controls.push_front(controlCalibration{});
                cc = &set->controls.front();
                cc->code = c;
            }
            float* out[4] = {&cc->low, &cc->bendX, &cc->bendY, &cc->high};
            bool complete = true;
            for (int i = 0; i < 4; ++i) {
                if (has[i])
                    *out[i] = v[i];
                else
                    complete = false;
            }
            // The values that were present have been stored already, but an incomplete curve ends
            // the reading.
            if (!complete)
                break;
        }
    }
    return set;
}

calibrationSet* imapReadCalibration(const char* path)
{
    // A null path, a missing file or a failed open all lead to a set of defaults.
    const int64_t size = path ? fsUserFileSize(path) : -1;
    const int64_t handle = size >= 0 ? fsOpenUserFile(path) : -1;
    if (handle < 0)
        return new (std::nothrow) calibrationSet;
    // Only the lines that can matter are read: a calibration file is small.
    std::vector<char> text(size_t(std::min<int64_t>(size, 1 << 20)));
    int64_t n = text.empty() ? 0 : fsRead(handle, text.data(), text.size());
    fsClose(handle);
    // A failed or empty read passes size 0, which again gives the defaults.
    return imapParseCalibration(text.data(), n > 0 ? size_t(n) : 0);
}

std::string imapCalibrationText(const calibrationSet* set)
{
    if (!set)
        return {};
    std::string out;
    // This line must come before the 0x80000001 one, since reading it overwrites both aim scales.
    out += hex(0x80000000u) + "," + fixed(set->mouseXScale) + "," + fixed(set->aimScale1) + "\n";
    out += hex(0x80000001u) + "," + fixed(set->mouseYScale) + "," + fixed(set->aimScale2) + "\n";
    // Oldest first: reading puts each line in front, so the list reads back in the same order.
    for (auto it = set->controls.rbegin(); it != set->controls.rend(); ++it)
        if (const controlCalibration& c = *it; !isDefault(c))
            out += hex(c.code) + "," + fixed(c.low) + "," + fixed(c.bendX) + "," + fixed(c.bendY) + "," +
                   fixed(c.high) + "\n";
    return out;
}

void imapSaveCalibration(const calibrationSet* set, const char* path)
{
    if (!set || !path)
        return;
    const int64_t handle = fsCreateUserFile(path);
    if (handle < 0)
        return;
    const std::string text = imapCalibrationText(set);
    fsWrite(handle, text.data(), text.size());
    fsClose(handle);
}

// Deleting null does nothing, so the result of a failed allocation may be passed too.
void imapFreeCalibration(calibrationSet* set) { delete set; }
