#pragma once
// A download over HTTPS stepped by its caller (one step a timer tick), into a file descriptor:
// https only, redirects included, certificates checked. Memory: one read buffer of the
// caller's size and libcurl's own.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct PlatDownloadOptions {
    std::string url;
    std::string userAgent;
    size_t readBuffer = 512 * 1024; // the most one step hands over
    long connectTimeoutMs = 30000;
    long lowSpeedSeconds = 60; // a transfer slower than 1 byte/s for this long fails
};

// Extra certificate authorities for the downloads: $VY7_CA_FILE when set (tests), else the
// system's store.
std::string platDownloadCaFile();

class PlatDownload {
public:
    enum Step {
        Waiting,  // nothing new yet
        Headers,  // the final reply's headers arrived (once, before any data)
        Data,     // `bytes` were written to the file
        Finished, // the transfer ended as the server said it would
        Failed,   // see error()
    };
    PlatDownload();
    ~PlatDownload();
    PlatDownload(const PlatDownload&) = delete;
    PlatDownload& operator=(const PlatDownload&) = delete;

    // Starts the request; the body goes to `fd` (not taken over). False when it can't start.
    bool Start(const PlatDownloadOptions& options, int fd);
    // Runs the transfer without waiting and reports what happened.
    Step Pump(size_t* bytes);
    long status() const;
    // The Content-Length of the final reply; -1 when it had none.
    int64_t contentLength() const;
    // The failure's text; empty when there is none.
    const std::string& error() const;
    // True when the failure came before any reply (no connection, refused address or scheme).
    bool failedToOpen() const;

    struct State; // the transfer's own, shared with libcurl's callbacks

private:
    std::unique_ptr<State> s_;
};

// A small https file (a signature) into memory, at most `maxBytes`; blocking, within the
// options' time-outs. False on any failure or a status other than 200.
bool platDownloadSmall(const PlatDownloadOptions& options, size_t maxBytes, std::vector<uint8_t>* out,
                       std::string* error);
