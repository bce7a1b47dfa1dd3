#include "character/tslblendfile.h"

#include <charconv>
#include <cstdio>
#include <cstring>

namespace {

constexpr size_t kLineMax = 255;  // a longer line is cut here and its rest read as the next

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

const char* skipBlanks(const char* p, const char* end)
{
    while (p < end && isBlank(*p))
        ++p;
    return p;
}

// A signed decimal integer after blanks, as scanf's %d takes it.
bool readInt(const char*& p, const char* end, int32_t* out)
{
    p = skipBlanks(p, end);
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-'))
        negative = *p++ == '-';
    int64_t value = 0;
    auto [after, error] = std::from_chars(p, end, value);
    if (error != std::errc() || after == p)
        return false;
    p = after;
    value = negative ? -value : value;
    *out = value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : int32_t(value);
    return true;
}

// A float after blanks in the C locale, as scanf's %f takes it.
bool readFloat(const char*& p, const char* end, float* out)
{
    p = skipBlanks(p, end);
    if (p < end && *p == '+')
        ++p;
    auto [after, error] = std::from_chars(p, end, *out);
    if (error == std::errc::result_out_of_range)
        error = std::errc();
    if (error != std::errc() || after == p)
        return false;
    p = after;
    return true;
}

bool startsWith(const std::string& line, const char* prefix) { return line.rfind(prefix, 0) == 0; }

std::string format(const char* pattern, const std::string& a, const char* b, const char* c = nullptr)
{
    char text[1024];
    if (c)
        std::snprintf(text, sizeof text, pattern, a.c_str(), b, c);
    else
        std::snprintf(text, sizeof text, pattern, a.c_str(), b);
    return text;
}

bool fail(tslBlendReport* report, tslBlendError error, std::string detail, const char* stop)
{
    report->error = error;
    report->detail = std::move(detail);
    report->stop = stop;
    return false;
}

void clearEntry(tslBlendEntry& e)
{
    e.path[0] = 0;
    e.defaultWeight = 0;
    for (int b = 0; b < kTslBlendBones; ++b)
        e.weights[b] = 0, e.set[b] = false;
}

// "anim %230[^.].TSL %f": up to 230 characters before the first ".", ".TSL", a weight.
bool readAnimLine(const std::string& line, tslBlendEntry& entry)
{
    const char* p = line.c_str() + 5;  // after "anim "
    const char* end = line.c_str() + line.size();
    p = skipBlanks(p, end);
    const char* name = p;
    while (p < end && *p != '.' && p - name < 230)
        ++p;
    if (p == name || end - p < 4 || std::memcmp(p, ".TSL", 4) != 0)
        return false;
    const size_t length = size_t(p - name);
    p += 4;
    float weight = 0;
    if (!readFloat(p, end, &weight))
        return false;
    clearEntry(entry);
    std::snprintf(entry.path, sizeof entry.path, "TPS\\animations\\%.*s", int(length), name);
    entry.defaultWeight = weight;
    return true;
}

} // namespace

bool tslReadBlendText(const char* data, size_t size, const char* path, int bones, tslBlendText* out,
                      tslBlendReport* report)
{
    *out = tslBlendText{};
    *report = tslBlendReport{};
    for (tslBlendEntry& e : out->entries)
        clearEntry(e);
    const char* file = path ? path : "";
    size_t at = 0;
    while (at < size && out->closed < kTslBlendEntries) {
        // One line: up to LF (a CR before it dropped), cut at 255 characters.
        size_t stop = at;
        while (stop < size && data[stop] != '\n' && stop - at < kLineMax)
            ++stop;
        std::string line(data + at, stop - at);
        at = stop < size && data[stop] == '\n' ? stop + 1 : stop;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.find('\0') != std::string::npos)
            line.resize(line.find('\0'));
        if (line.empty() || line[0] == '#' || line == "version 2")
            continue;
        tslBlendEntry& entry = out->entries[out->closed];
        if (startsWith(line, "type ")) {
            const char* p = line.c_str() + 5;
            const char* end = line.c_str() + line.size();
            int32_t type = 0;
            if (out->closed > 0 || !readInt(p, end, &type))
                return fail(report, tslBlendError::badType,
                            format("tslLoadBlendedAnimation: Bad type line ''%s'' in blendfile %s", line, file),
                            "tslLoadBlendedAnimation: Bad type line in blendfile");
            out->blendType = type;
            if (readFloat(p, end, &out->param1))
                readFloat(p, end, &out->param2);
        } else if (startsWith(line, "anim ")) {
            if (!readAnimLine(line, entry))
                return fail(report, tslBlendError::badAnim,
                            format("tslLoadBlendedAnimation: Bad anim line ''%s'' in blendfile %s", line, file),
                            "tslLoadBlendedAnimation: Bad anim line in blendfile");
        } else if (line == "end") {
            ++out->closed;
        } else {
            const char* p = line.c_str();
            const char* end = p + line.size();
            int32_t bone = 0;
            float weight = 0;
            if (!readInt(p, end, &bone) || !readFloat(p, end, &weight) || bone < 0)
                return fail(report, tslBlendError::badData,
                            format("tslLoadBlendedAnimation: Bad data line ''%s'' in animation %s blendfile %s", line,
                                   entry.path, file),
                            "tslLoadBlendedAnimation: Bad data line in animation");
            // An entry holds bones 0 to 254; a bone the skeleton lacks has no weight to take.
            if (bone >= kTslBlendBones || bone >= bones) {
                char note[512];
                std::snprintf(note, sizeof note, "tslLoadBlendedAnimation: bone %d of animation %s in blendfile %s "
                              "ignored (the skeleton has %d)\n", int(bone), entry.path, file, bones);
                report->notes += note;
                continue;
            }
            if (weight != entry.defaultWeight) {
                entry.weights[bone] = weight;
                entry.set[bone] = true;
            }
        }
    }
    // An entry left open at the end is not loaded.
    if (out->closed == 0)
        return fail(report, tslBlendError::noAnimations,
                    format("tslLoadBlendedAnimation: No animation files specified in blendfile %s", file, ""),
                    "tslLoadBlendedAnimation: No animation files specified");
    return true;
}
