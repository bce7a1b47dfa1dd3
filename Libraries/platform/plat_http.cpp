/*
 * Performs one HTTP exchange on a libcurl easy handle made and released within the call. The
 * address is first rewritten to http or https, the headers are checked, the options are set, and
 * the transfer then runs on the calling thread. During it libcurl calls the two callbacks, which
 * fill the caller's reply through a Transfer on the stack. A failure records a stage, a libcurl
 * code and a text in the reply; headers and body that arrived before it stay there.
 */
#include "platform/plat_http.h"

#include <curl/curl.h>

#include <mutex>

namespace {
struct Transfer {
    PlatHttpReply* reply;
    size_t maxBody;
    bool tooLong = false;
};

size_t onHeader(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    size_t n = size * count;
    std::string line(data, n);
    // Clearing on each status line leaves just the last response's headers, so those of a 302
    // don't mix with the page it led to.
    if (line.rfind("HTTP/", 0) == 0)
        t->reply->rawHeaders.clear(); // a new response (after a redirect or 100 Continue)
    t->reply->rawHeaders += line;
    return n;
}

size_t onBody(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    size_t n = size * count;
    // A body of exactly maxBody bytes still passes. Returning fewer bytes than were offered makes
    // libcurl stop with a write error, and tooLong lets the caller of the transfer give the real
    // reason.
    if (t->reply->body.size() + n > t->maxBody) {
        t->tooLong = true;
        return 0;
    }
    t->reply->body.append(data, n);
    return n;
}

// Returns false every time so that early exits can return it directly; once the handle exists its
// result is ignored, because the clean-up has to run first.
bool fail(PlatHttpReply& reply, int stage, int code, const char* text)
{
    reply.failedStage = stage;
    reply.errorCode = code;
    reply.errorText = text ? text : "";
    return false;
}

// Other schemes are spoken as plain http to the address's own port.
bool normaliseUrl(const std::string& in, std::string& out)
{
    CURLU* u = curl_url();
    if (!u)
        return false;
    // The flag lets the parser accept schemes libcurl can't speak, which are replaced below.
    bool ok = curl_url_set(u, CURLUPART_URL, in.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK;
    char* scheme = nullptr;
    char* host = nullptr;
    ok = ok && curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
         curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK && host && *host;
    if (ok && curl_strequal(scheme, "https") == 0 && curl_strequal(scheme, "http") == 0) {
        char* port = nullptr;
        if (curl_url_get(u, CURLUPART_PORT, &port, 0) != CURLUE_OK)
            curl_url_set(u, CURLUPART_PORT, "80", 0);
        curl_free(port);
        ok = curl_url_set(u, CURLUPART_SCHEME, "http", 0) == CURLUE_OK;
    }
    char* full = nullptr;
    ok = ok && curl_url_get(u, CURLUPART_URL, &full, 0) == CURLUE_OK;
    if (ok)
        out = full;
    curl_free(full);
    curl_free(host);
    curl_free(scheme);
    curl_url_cleanup(u);
    return ok;
}
} // namespace

bool platHttpPerform(const PlatHttpRequest& request, PlatHttpReply& reply)
{
    static std::once_flag once;
    // The global set-up must happen once before any handle is made, even when several threads send
    // their first request together.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    reply = PlatHttpReply{};

    std::string url;
    if (!normaliseUrl(request.url, url))
        return fail(reply, PLAT_HTTP_STAGE_URL, CURLE_URL_MALFORMAT, "malformed URL");
    // Header strings go to libcurl as they are, so a line break would begin another header line
    // and a colon in the name would move the split between name and value.
    for (const auto& [name, value] : request.headers)
        if (name.find_first_of("\r\n:") != std::string::npos || value.find_first_of("\r\n") != std::string::npos)
            return fail(reply, PLAT_HTTP_STAGE_OPEN, CURLE_BAD_FUNCTION_ARGUMENT, "line break in a request header");

    CURL* curl = curl_easy_init();
    if (!curl)
        return fail(reply, PLAT_HTTP_STAGE_SESSION, CURLE_FAILED_INIT, "no session");
    Transfer transfer{&reply, request.maxBody};
    curl_slist* headers = curl_slist_append(nullptr, "Pragma: no-cache");
    headers = curl_slist_append(headers, "Cache-Control: no-cache");
    for (const auto& [name, value] : request.headers)
        headers = curl_slist_append(headers, (name + ": " + value).c_str());

    CURLcode set = CURLE_OK;
    // After the first failure the remaining options are skipped, so set keeps the code of the
    // option that failed.
    auto opt = [&](CURLoption o, auto v) {
        if (set == CURLE_OK)
            set = curl_easy_setopt(curl, o, v);
    };
    opt(CURLOPT_URL, url.c_str());
    opt(CURLOPT_PROTOCOLS_STR, "http,https");
    opt(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    opt(CURLOPT_FOLLOWLOCATION, 1L);
    opt(CURLOPT_MAXREDIRS, 10L);
    opt(CURLOPT_SSL_VERIFYPEER, 1L);
    opt(CURLOPT_SSL_VERIFYHOST, 2L);
    opt(CURLOPT_CONNECTTIMEOUT_MS, request.connectTimeoutMs);
    opt(CURLOPT_TIMEOUT_MS, request.timeoutMs);
    // Keeps libcurl from using signals for its time-outs, which matters in a program with several
    // threads.
    opt(CURLOPT_NOSIGNAL, 1L);
    opt(CURLOPT_USERAGENT, request.userAgent.c_str());
    opt(CURLOPT_HTTPHEADER, headers);
    opt(CURLOPT_HEADERFUNCTION, onHeader);
    opt(CURLOPT_HEADERDATA, &transfer);
    opt(CURLOPT_WRITEFUNCTION, onBody);
    opt(CURLOPT_WRITEDATA, &transfer);
    if (request.method == "GET" && request.body.empty()) {
        opt(CURLOPT_HTTPGET, 1L);
    } else if (request.method == "HEAD") {
        opt(CURLOPT_NOBODY, 1L);
    } else {
        // The explicit size lets a body with zero bytes go out whole. libcurl doesn't copy the
        // body, so request must stay unchanged until the transfer ends.
        opt(CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
        opt(CURLOPT_POSTFIELDS, request.body.c_str());
        // Other methods, including a GET with a body, are sent like a POST with the method word
        // replaced.
        if (request.method != "POST")
            opt(CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }

    bool ok = false;
    if (set != CURLE_OK) {
        fail(reply, PLAT_HTTP_STAGE_OPEN, set, curl_easy_strerror(set));
    } else {
        CURLcode r = curl_easy_perform(curl);
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        reply.status = int(status);
        // These codes count as connection failures even if a redirect has already left a status.
        // Otherwise the status decides: a time-out before any status line is a send failure, one
        // after a 200 arrived is a read failure.
        if (r == CURLE_COULDNT_RESOLVE_HOST || r == CURLE_COULDNT_RESOLVE_PROXY || r == CURLE_COULDNT_CONNECT) {
            fail(reply, PLAT_HTTP_STAGE_CONNECT, r, curl_easy_strerror(r));
        } else if (r == CURLE_UNSUPPORTED_PROTOCOL && status == 0) {
            fail(reply, PLAT_HTTP_STAGE_OPEN, r, curl_easy_strerror(r));
        } else if (r != CURLE_OK) {
            // Once a status line arrived the failure is in reading the reply.
            fail(reply, status > 0 ? PLAT_HTTP_STAGE_READ : PLAT_HTTP_STAGE_SEND, r,
                 transfer.tooLong ? "reply too long" : curl_easy_strerror(r));
        } else if (status <= 0) {
            fail(reply, PLAT_HTTP_STAGE_STATUS, r, "no status");
        } else {
            curl_off_t length = -1;
            curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
            reply.contentLength = length;
            ok = true;
        }
    }
    // libcurl only borrows the header list, so it is freed after the transfer has ended.
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return ok;
}
