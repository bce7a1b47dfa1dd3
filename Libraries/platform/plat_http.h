#pragma once
// One blocking HTTP or HTTPS request over libcurl. Certificates are checked; redirects are
// followed to http and https addresses only; connection and whole-request time-outs apply.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct PlatHttpRequest {
    std::string method = "GET";
    std::string url; // a scheme other than http or https is spoken as plain http to its port
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::string userAgent;
    long connectTimeoutMs = 15000;
    long timeoutMs = 60000;
    size_t maxBody = 64u << 20; // a longer reply fails
};

// Stages of a failed request, as the caller reports them.
enum : int {
    PLAT_HTTP_STAGE_URL = 1,
    PLAT_HTTP_STAGE_SESSION = 2,
    PLAT_HTTP_STAGE_CONNECT = 3,
    PLAT_HTTP_STAGE_OPEN = 4,
    PLAT_HTTP_STAGE_SEND = 5,
    PLAT_HTTP_STAGE_STATUS = 6,
    PLAT_HTTP_STAGE_HEADERS = 7,
    PLAT_HTTP_STAGE_SIZE = 8,
    PLAT_HTTP_STAGE_READ = 9,
};

struct PlatHttpReply {
    int status = 0;
    std::string rawHeaders;     // header lines of the final response, "\r\n" ended
    std::string body;
    int64_t contentLength = -1; // -1 when the reply gave none (chunked)
    int failedStage = 0;        // 0 on success
    int errorCode = 0;          // libcurl's code of the failure
    std::string errorText;
};

// True when a reply was received, whatever its status.
bool platHttpPerform(const PlatHttpRequest& request, PlatHttpReply& reply);
