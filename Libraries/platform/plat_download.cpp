/*
 * Runs one HTTPS transfer on libcurl's multi interface a step at a time, and fetches small files
 * in one blocking call. Start builds the handles and gives State to the callbacks; Pump then lets
 * libcurl run and turns the flags and bytes that onHeader and onBody left in State into one Step.
 * Body bytes normally gather in the buffer and are written to the descriptor by Pump; when a piece
 * no longer fits, onBody pauses the transfer until Pump has made room. Both paths take their
 * common settings from configure.
 */
#include "platform/plat_download.h"

#include <curl/curl.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <mutex>
#include <unistd.h>

struct PlatDownload::State {
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    int fd = -1;
    std::vector<uint8_t> buffer; // what one step hands over
    size_t used = 0;
    // Set by onHeader at the final reply; headersReported is set by Pump, and the pair makes the
    // Headers step come once.
    bool headersDone = false;
    bool headersReported = false;
    bool done = false;
    bool paused = false;
    // A callback can only refuse data, not say why, so onBody leaves the reason here for Pump.
    bool writeFailed = false;
    CURLcode result = CURLE_OK;
    long status = 0;
    int64_t length = -1;
    std::string error;
    bool beforeReply = false;
    bool blockHasLocation = false; // the header block being read names where to go
};

namespace {

// libcurl's global set-up must come before its other calls and isn't thread-safe in every build,
// hence the once flag.
void globalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The settings every download shares: https only, also after a redirect; certificates checked.
bool configure(CURL* curl, const PlatDownloadOptions& o, std::string* error)
{
    CURLcode set = CURLE_OK;
    // The first failure sticks and the later options are skipped, so the error text belongs to the
    // option that failed. curl_easy_setopt is variadic: numbers must be passed as long, which is
    // why the literals below carry an L.
    auto opt = [&](CURLoption option, auto value) {
        if (set == CURLE_OK)
            set = curl_easy_setopt(curl, option, value);
    };
    // libcurl copies string options, so this text may end with the function.
    const std::string ca = platDownloadCaFile();
    opt(CURLOPT_URL, o.url.c_str());
    opt(CURLOPT_PROTOCOLS_STR, "https");
    opt(CURLOPT_REDIR_PROTOCOLS_STR, "https");
    opt(CURLOPT_FOLLOWLOCATION, 1L);
    opt(CURLOPT_MAXREDIRS, 10L);
    opt(CURLOPT_SSL_VERIFYPEER, 1L);
    opt(CURLOPT_SSL_VERIFYHOST, 2L);
    if (!ca.empty())
        opt(CURLOPT_CAINFO, ca.c_str());
    opt(CURLOPT_CONNECTTIMEOUT_MS, o.connectTimeoutMs);
    opt(CURLOPT_LOW_SPEED_LIMIT, 1L);
    opt(CURLOPT_LOW_SPEED_TIME, o.lowSpeedSeconds);
    // Keeps libcurl from using signals for time-outs, which would disturb a program with several
    // threads.
    opt(CURLOPT_NOSIGNAL, 1L);
    opt(CURLOPT_HTTPAUTH, CURLAUTH_NONE);
    opt(CURLOPT_USERAGENT, o.userAgent.c_str());
    opt(CURLOPT_HTTPGET, 1L);
    if (set != CURLE_OK && error)
        *error = curl_easy_strerror(set);
    return set == CURLE_OK;
}

// Called by libcurl for each header line, of every reply in a redirect chain. With a 302 naming a
// Location and then a 200, the first block's end leaves headersDone false and the second sets it,
// with status 200 and that reply's length.
size_t onHeader(char* data, size_t size, size_t count, void* user)
{
    auto* s = static_cast<PlatDownload::State*>(user);
    const size_t n = size * count;
    // The end of a header block: final unless it is an interim or redirecting reply. libcurl
    // ends the block at any line that starts with a line end, whatever follows on it.
    if (n == 0 || data[0] == '\r' || data[0] == '\n') {
        long code = 0;
        curl_easy_getinfo(s->easy, CURLINFO_RESPONSE_CODE, &code);
        // Only a reply that names where to go is followed; another 3xx is the final one.
        const bool redirect = code >= 300 && code < 400 && s->blockHasLocation;
        // Cleared at each block's end, so one reply's Location can't make the next look like a
        // redirect.
        s->blockHasLocation = false;
        // Any block but an interim one (1xx) or a redirect is the final reply, a status
        // libcurl couldn't read (0) too: its body must not come before its headers.
        if (!(code >= 100 && code < 200) && !redirect) {
            s->headersDone = true;
            s->status = code;
            curl_off_t length = -1;
            curl_easy_getinfo(s->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
            s->length = length;
        }
    }
    // libcurl ignores a Location with no address (it is then the final reply, body and all).
    static const char kLocation[] = "location:";
    // The line has no terminating zero, so its length is tested before the compare; header names
    // ignore case.
    if (n >= sizeof kLocation - 1 && strncasecmp(data, kLocation, sizeof kLocation - 1) == 0) {
        for (size_t i = sizeof kLocation - 1; i < n; ++i)
            if (data[i] != ' ' && data[i] != '\t' && data[i] != '\r' && data[i] != '\n') {
                s->blockHasLocation = true;
                break;
            }
    }
    return n;
}

// Takes a piece whole or not at all. With a buffer of 100 bytes holding 60, a piece of 40 is
// stored and one of 41 pauses the transfer; libcurl delivers the refused piece again after the
// pause.
size_t onBody(char* data, size_t size, size_t count, void* user)
{
    auto* s = static_cast<PlatDownload::State*>(user);
    const size_t n = size * count;
    if (s->used + n <= s->buffer.size()) {
        std::memcpy(s->buffer.data() + s->used, data, n);
        s->used += n;
        return n;
    }
    if (s->used > 0) {
        // Handed over on the next step.
        s->paused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    // A piece larger than the whole buffer goes straight to the file.
    size_t at = 0;
    while (at < n) {
        const ssize_t w = write(s->fd, data + at, n - at);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            s->writeFailed = true;
            // Any count other than n makes libcurl end the transfer with an error.
            return 0;
        }
        at += size_t(w);
    }
    s->used = 0;
    return n;
}

// Writes out all that is buffered; write may take fewer bytes than asked, so the loop goes on from
// where it stopped.
bool flush(PlatDownload::State& s, size_t* bytes)
{
    size_t at = 0;
    while (at < s.used) {
        const ssize_t w = write(s.fd, s.buffer.data() + at, s.used - at);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        at += size_t(w);
    }
    *bytes = s.used;
    s.used = 0;
    return true;
}

} // namespace

std::string platDownloadCaFile()
{
    const char* file = getenv("VY7_CA_FILE");
    return file && *file ? file : "";
}

PlatDownload::PlatDownload() : s_(new State) {}

// The easy handle must leave the multi handle before either is freed. Start may have stopped part
// way, hence the tests. The descriptor stays open, as it is the caller's.
PlatDownload::~PlatDownload()
{
    if (s_->multi && s_->easy)
        curl_multi_remove_handle(s_->multi, s_->easy);
    if (s_->easy)
        curl_easy_cleanup(s_->easy);
    if (s_->multi)
        curl_multi_cleanup(s_->multi);
}

bool PlatDownload::Start(const PlatDownloadOptions& options, int fd)
{
    globalInit();
    State& s = *s_;
    s.fd = fd;
    // At least one byte, so the buffer is never empty in size.
    s.buffer.assign(options.readBuffer ? options.readBuffer : 1, 0);
    s.multi = curl_multi_init();
    s.easy = curl_easy_init();
    if (!s.multi || !s.easy) {
        s.error = "no session";
        return false;
    }
    if (!configure(s.easy, options, &s.error))
        return false;
    // Keeps pieces within the buffer where it can; libcurl has a lower limit of its own, so with a
    // tiny buffer a piece may still be larger, the case onBody writes directly.
    curl_easy_setopt(s.easy, CURLOPT_BUFFERSIZE, long(std::min<size_t>(s.buffer.size(), CURL_MAX_READ_SIZE)));
    curl_easy_setopt(s.easy, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(s.easy, CURLOPT_HEADERDATA, &s);
    curl_easy_setopt(s.easy, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(s.easy, CURLOPT_WRITEDATA, &s);
    if (curl_multi_add_handle(s.multi, s.easy) != CURLM_OK) {
        s.error = "no transfer";
        return false;
    }
    return true;
}

PlatDownload::Step PlatDownload::Pump(size_t* bytes)
{
    State& s = *s_;
    *bytes = 0;
    if (!s.multi || !s.easy)
        return Failed;
    // Bytes are left from the last call when it returned Headers with body data already in, or
    // when onBody paused. They go out first, to keep the file in order.
    if (s.used > 0 || s.paused) {
        if (!flush(s, bytes)) {
            s.error = std::strerror(errno);
            return Failed;
        }
        if (s.paused) {
            // Cleared before resuming, because curl_easy_pause may call onBody at once, and that
            // may pause again; clearing it afterwards would lose that pause and stall the
            // transfer.
            s.paused = false;
            curl_easy_pause(s.easy, CURLPAUSE_CONT);
        }
        if (*bytes > 0)
            return Data;
    }
    if (!s.done) {
        int running = 0;
        curl_multi_perform(s.multi, &running);
        int left = 0;
        // The message belongs to libcurl and doesn't last, so the result is copied out.
        while (CURLMsg* m = curl_multi_info_read(s.multi, &left))
            if (m->msg == CURLMSG_DONE) {
                s.done = true;
                s.result = m->data.result;
            }
    }
    // Comes before the data test: body bytes that arrived in the same run wait in the buffer for
    // the next call.
    if (s.headersDone && !s.headersReported) {
        s.headersReported = true;
        return Headers;
    }
    if (s.writeFailed) {
        s.error = "the file could not be written";
        return Failed;
    }
    // Tested before done, so the last bytes are reported as Data and the end of the transfer by a
    // later call.
    if (s.used > 0) {
        if (!flush(s, bytes)) {
            s.error = std::strerror(errno);
            return Failed;
        }
        return Data;
    }
    if (!s.done)
        return Waiting;
    if (s.result != CURLE_OK) {
        s.error = curl_easy_strerror(s.result);
        s.beforeReply = !s.headersDone;
        return Failed;
    }
    if (!s.headersDone) {
        s.error = "no reply";
        s.beforeReply = true;
        return Failed;
    }
    return Finished;
}

long PlatDownload::status() const { return s_->status; }
int64_t PlatDownload::contentLength() const { return s_->length; }
const std::string& PlatDownload::error() const { return s_->error; }
bool PlatDownload::failedToOpen() const { return s_->beforeReply; }

namespace {
struct Small {
    std::vector<uint8_t>* out;
    size_t max;
};
size_t onSmall(char* data, size_t size, size_t count, void* user)
{
    auto* s = static_cast<Small*>(user);
    const size_t n = size * count;
    // A body of exactly max bytes passes; one byte more makes libcurl fail the transfer.
    if (s->out->size() + n > s->max)
        return 0;
    s->out->insert(s->out->end(), data, data + n);
    return n;
}
} // namespace

// A failure may leave part of the body, or an error page, in out, so it is to be used only on
// true.
bool platDownloadSmall(const PlatDownloadOptions& options, size_t maxBytes, std::vector<uint8_t>* out,
                       std::string* error)
{
    globalInit();
    out->clear();
    CURL* curl = curl_easy_init();
    if (!curl) {
        *error = "no session";
        return false;
    }
    Small small{out, maxBytes};
    bool ok = configure(curl, options, error);
    if (ok) {
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onSmall);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &small);
        // Limits the whole request, not just connecting: the default 30000 gives 60 seconds.
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, options.connectTimeoutMs * 2);
        const CURLcode r = curl_easy_perform(curl);
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        ok = r == CURLE_OK && status == 200;
        if (!ok)
            *error = r != CURLE_OK ? curl_easy_strerror(r) : "status " + std::to_string(status);
    }
    curl_easy_cleanup(curl);
    return ok;
}
