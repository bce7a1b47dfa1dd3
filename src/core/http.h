#pragma once
// One blocking HTTP or HTTPS request (the arena web service's JSON requests). Main thread.
#include <cstdint>
#include <map>
#include <string>

struct HttpRequest {
    std::string method;
    std::string url; // absolute; the scheme decides between HTTP and HTTPS
    std::map<std::string, std::string> headers;
    std::string body;
    long connectTimeoutMs = 15000;
    long timeoutMs = 60000;
};

struct HttpResponse {
    int32_t status = 0;
    std::map<std::string, std::string> headers; // names lower-cased; names and values trimmed
    std::string body;                           // only for status codes below 300
};

// The user agent of every request.
extern const char* const httpUserAgent;

// True when the request completed, whatever its status. On failure `error` holds the failed
// stage (1 URL, 2 session, 3 connect, 4 open, 5 send, 6 status, 7 headers, 8 size, 9 read)
// in its high 32 bits and the transfer library's code in the low 32 bits, and the failure is
// logged.
bool httpFetch(const HttpRequest& request, HttpResponse& response, uint64_t& error);
// Splits raw header lines into the response's header map: name and value at the first colon.
void httpParseHeaders(const std::string& raw, std::map<std::string, std::string>& out);
