/*
 * Sends login, sign-up and e-mail requests as JSON POSTs and turns each exchange into an
 * ArenaReply. A request function first checks the ticket, then builds its body and hands it to
 * arenaPost, which fetches the URL and passes a completed exchange to arenaDecodeReply. A failure
 * found on the way is logged and returned as result 6, with a contextId whose first digit tells
 * the stage (4 ticket, 1 transport, 2 status, 3 no request id) or, after that, the service's own
 * id. The relay base is file-wide state, read anew for each URL.
 */
#include "net/arena.h"

#include "core/str.h"
#include "core/cmd.h"
#include "core/http.h"
#include "nurl/dms.h"
#include "nurl/nurl.h"

#include <nlohmann/json.hpp>

#include <cstdarg>
#include <cstdio>

namespace {

using json = nlohmann::json;

std::string g_relayBase = "https://relay.morvzoduve.net";

void logLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logLine(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // __FILE__ and __LINE__ expand here, so the entries logged through this function name this one
    // place; the message text has to tell them apart.
    dmsLogV(__FILE__, __LINE__, DMS_DEBUG, format, args);
    va_end(args);
}

// False when the member is absent, negative, fractional, not a number or above 32 bits (4294967296
// is refused, 4294967295 accepted); *out is then left as it was.
bool unsignedMember(const json& object, const char* name, uint32_t* out)
{
    auto it = object.find(name);
    if (it == object.end() || !it->is_number_unsigned())
        return false;
    uint64_t v = it->get<uint64_t>();
    if (v > UINT32_MAX)
        return false;
    *out = uint32_t(v);
    return true;
}

uint32_t appVersion()
{
    uint32_t version = 0x01260402;
    if (cmdClientV[0]) {
        uint32_t parsed = 0;
        if (nurlParseAddress(cmdClientV, &parsed))
            version = parsed;
    }
    return version;
}

// Compact output. With the replace handler, bytes that aren't valid UTF-8 in a callsign or e-mail
// become U+FFFD; the default handler would throw instead.
std::string dump(const json& body) { return body.dump(-1, ' ', false, json::error_handler_t::replace); }

// A request without a ticket can't be answered: a local failure, not a stop of the program.
bool ticketMissing(const uint8_t* ticket, int length, ArenaReply* reply)
{
    if (ticket && length >= 1)
        return false;
    logLine("Steam auth ticket is required");
    // Returning true means the reply is complete and the caller must hand it back without sending
    // anything.
    reply->result = 6;
    reply->contextId = "40000000-0000-0000-0000-000000000000";
    return true;
}

} // namespace

void arenaSetRelayBase(const std::string& base) { g_relayBase = base; }
const std::string& arenaRelayBase() { return g_relayBase; }

std::string arenaFormat(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = strFormatV(format, args);
    va_end(args);
    return text;
}

std::string arenaUrl(const std::string& path)
{
    // Nothing is put between the switch's text and the path, so the text has to end in its own
    // separator; "/v2/" is added only to the relay base.
    if (cmdAuthRelayUrl[0])
        return std::string(cmdAuthRelayUrl) + path;
    return g_relayBase + "/v2/" + path;
}

// Two digits for each byte, so 0x3A gives "3a". A null pointer or a length of 0 or less gives an
// empty string.
std::string arenaTicketHex(const uint8_t* bytes, int length)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (int i = 0; bytes && i < length; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

ArenaReply arenaPost(const std::string& path, const std::string& body, bool arenaDataExpected)
{
    ArenaReply reply;
    reply.result = 6;
    HttpRequest request;
    request.method = "POST";
    request.url = arenaUrl(path);
    request.headers["Content-Type"] = "application/json";
    request.headers["X-MorvZoduve-Client-Version"] = "1.38.4.2";
    request.body = body;
    const char* url = request.url.c_str();

    HttpResponse response;
    uint64_t failure = 0;
    if (!httpFetch(request, response, failure)) {
        logLine("Failed to execute HTTP request with URL %s", url);
        // The 64-bit failure code is spread over the last two groups, the top 16 bits and then the
        // low 48: 0x0001000000000002 ends in "-0001-000000000002".
        reply.contextId = arenaFormat("10000000-0000-0000-%04llx-%012llx", (unsigned long long)(failure >> 48),
                                      (unsigned long long)(failure & 0xFFFFFFFFFFFFull));
        return reply;
    }
    return arenaDecodeReply(response, request.url, arenaDataExpected);
}

ArenaReply arenaDecodeReply(const HttpResponse& response, const std::string& urlText, bool arenaDataExpected)
{
    ArenaReply reply;
    reply.result = 6;
    const char* url = urlText.c_str();
    if (response.status != 200) {
        logLine("Server returned non-200 response code %d with URL %s", response.status, url);
        // The status is written in hexadecimal: 404 ends in "000000000194".
        reply.contextId = arenaFormat("20000000-0000-0000-0000-%012x", unsigned(response.status));
        return reply;
    }
    auto id = response.headers.find("x-request-id");
    if (id == response.headers.end()) {
        logLine("Server's response has no context ID for URL %s", url);
        reply.contextId = "30000000-0000-0000-0000-000000000000";
        return reply;
    }
    // Set before the remaining checks, so the failures below carry the id under which the service
    // knows the request.
    reply.contextId = id->second;
    auto type = response.headers.find("content-type");
    // The comparison is exact: a value with a parameter such as a charset counts as non-JSON.
    if (type == response.headers.end() || type->second != "application/json") {
        logLine("Server returned non-JSON content-type with URL %s", url);
        return reply;
    }
    // With exceptions turned off, malformed text gives a discarded value, which the next test
    // catches.
    json parsed = json::parse(response.body, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        logLine("Server returned invalid or non-object JSON with URL %s", url);
        return reply;
    }
    uint32_t result = 0;
    if (!unsignedMember(parsed, "result", &result)) {
        logLine("Server returned JSON with no or invalid result code with URL %s", url);
        return reply;
    }
    if (result == 0 && arenaDataExpected) {
        // The members are gathered in a second reply, so a login answer that lacks one of them
        // returns the first reply, with result 6 and its arena fields still 0.
        ArenaReply ok;
        if (!unsignedMember(parsed, "arenaID", &ok.arenaId)) {
            logLine("Server returned JSON with no or invalid arena ID with URL %s", url);
            return reply;
        }
        if (!unsignedMember(parsed, "otp", &ok.oneTimePassword)) {
            logLine("Server returned JSON with no or invalid OTP with URL %s", url);
            return reply;
        }
        if (!unsignedMember(parsed, "serverIP", &ok.serverAddress)) {
            logLine("Server returned JSON with no or invalid server IP with URL %s", url);
            return reply;
        }
        if (!unsignedMember(parsed, "serverPort", &ok.serverPort)) {
            logLine("Server returned JSON with no or invalid server port with URL %s", url);
            return reply;
        }
        ok.result = 0;
        return ok;
    }
    // Takes the service's refusals, and the 0 of requests that expect no arena data. A higher code
    // is logged and leaves the 6 set at the start.
    if (result <= 14) {
        reply.result = int32_t(result);
        return reply;
    }
    logLine("Server returned JSON with unknown result code %u with URL %s", result, url);
    return reply;
}

ArenaReply arenaRequestLogin(const uint8_t* ticket, int ticketLength, uint32_t arenaId)
{
    ArenaReply reply;
    if (ticketMissing(ticket, ticketLength, &reply))
        return reply;
    json body = {{"steam_ticket", arenaTicketHex(ticket, ticketLength)},
                 {"arena_id", arenaId},
                 {"app_version", appVersion()},
                 {"app_platform", 1}};
    return arenaPost("login", dump(body), true);
}

ArenaReply arenaRequestSignup(const uint8_t* ticket, int ticketLength, const std::string& callsign,
                              const std::string& email)
{
    ArenaReply reply;
    if (ticketMissing(ticket, ticketLength, &reply))
        return reply;
    json body = {{"steam_ticket", arenaTicketHex(ticket, ticketLength)}, {"callsign", callsign}, {"email", email}};
    return arenaPost("signup", dump(body), false);
}

ArenaReply arenaRequestEmail(const uint8_t* ticket, int ticketLength, const std::string& email)
{
    ArenaReply reply;
    if (ticketMissing(ticket, ticketLength, &reply))
        return reply;
    json body = {{"steam_ticket", arenaTicketHex(ticket, ticketLength)}, {"email", email}};
    return arenaPost("email", dump(body), false);
}

ArenaReply arenaWebLogin(const uint8_t* ticket, int ticketLength, uint32_t arenaId)
{
    return arenaRequestLogin(ticket, ticketLength, arenaId);
}

ArenaReply arenaWebSignup(const uint8_t* ticket, int ticketLength, const std::string& callsign,
                          const std::string& email)
{
    return arenaRequestSignup(ticket, ticketLength, callsign, email);
}

ArenaReply arenaWebConfirmEmail(const uint8_t* ticket, int ticketLength, const std::string& email)
{
    return arenaRequestEmail(ticket, ticketLength, email);
}
