/*
 * Runs one blocking transfer through the platform layer and translates its reply or failure for
 * the caller. The response and error are reset before the transfer, so nothing from an earlier
 * call survives. A completed transfer returns true even for a status such as 404, with the headers
 * filled in but the body left empty.
 */
#include "core/http.h"

#include "nurl/dms.h"
#include "platform/plat_http.h"

#include <cctype>

const char* const httpUserAgent = "VY7PCClient/0.1 (Windows custom)";

namespace {
// Indexed by the failed stage, so the order must follow the stage numbers 1 to 9; entry 0 only
// fills the gap.
const char* const kStageText[] = {
    "",
    "Unable to parse URL",
    "Unable to get out of the local network",
    "Unable to establish a connection",
    "Unable to open a Http request",
    "Send request failed",
    "Unable to get status code",
    "unable to get response headers",
    "unable to get size of content",
    "unable to read content",
};

std::string trimmed(const std::string& s)
{
    size_t b = s.find_first_not_of(" \t\r\n\v\f");
    if (b == std::string::npos)
        return std::string();
    size_t e = s.find_last_not_of(" \t\r\n\v\f");
    return s.substr(b, e - b + 1);
}
} // namespace

// "Content-Type: text/html" is stored as "content-type" with "text/html". Lines without a colon,
// such as "HTTP/1.1 200 OK", are skipped.
void httpParseHeaders(const std::string& raw, std::map<std::string, std::string>& out)
{
    size_t start = 0;
    while (start < raw.size()) {
        size_t end = raw.find('\n', start);
        std::string line = raw.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? raw.size() : end + 1;
        size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::string name = trimmed(line.substr(0, colon));
        std::string value = trimmed(line.substr(colon + 1));
        // tolower is undefined for negative values, hence the cast to unsigned char.
        for (char& c : name)
            c = char(tolower(static_cast<unsigned char>(c)));
        if (name.empty() || value.empty())
            continue;
        auto [it, added] = out.emplace(name, value);
        if (!added)
            it->second += ", " + value; // repeated headers combine as HTTP defines
    }
}

bool httpFetch(const HttpRequest& request, HttpResponse& response, uint64_t& error)
{
    PlatHttpRequest r;
    r.method = request.method.empty() ? "GET" : request.method;
    r.url = request.url;
    r.headers.assign(request.headers.begin(), request.headers.end());
    r.body = request.body;
    r.userAgent = httpUserAgent;
    r.connectTimeoutMs = request.connectTimeoutMs;
    r.timeoutMs = request.timeoutMs;
    PlatHttpReply reply;
    response = HttpResponse{};
    error = 0;
    if (!platHttpPerform(r, reply)) {
        // A stage outside 1 to 9 is reported as a send failure, which also keeps the index into
        // kStageText in range.
        int stage = reply.failedStage >= 1 && reply.failedStage <= 9 ? reply.failedStage : PLAT_HTTP_STAGE_SEND;
        // Stage 3 with code 7 gives 0x300000007.
        error = uint64_t(uint32_t(stage)) << 32 | uint32_t(reply.errorCode);
        dmsLog("", 0, DMS_WARNING, "Exception while executing http request: %s", kStageText[stage]);
        dmsLog("", 0, DMS_WARNING, "LastError: %s", reply.errorText.c_str());
        return false;
    }
    response.status = reply.status;
    httpParseHeaders(reply.rawHeaders, response.headers);
    if (reply.status < 300)
        response.body = std::move(reply.body);
    return true;
}
