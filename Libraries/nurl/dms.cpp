#include "nurl/dms.h"

#include "platform/plat_msgbox.h"
#include "platform/plat_thread.h"
#include "platform/plat_time.h"

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Before the open every level the open can let through is held (see holdLine).
std::atomic<uint32_t> g_dmsLoggedLevels{0x7F};

namespace {

constexpr size_t kMessageMax = 4224;
constexpr size_t kPathMax = 128;
const char kLetters[] = "FAWMNID";
// Lines logged before the system opens wait for it, up to these bounds.
constexpr size_t kHeldLinesMax = 1000;
constexpr size_t kHeldBytesMax = 256 * 1024;

struct State {
    bool open = false;
    int mode = 0;
    int output = -1;
    std::string name;
    uint32_t logThreshold = 6;
    uint32_t logFlags = 0;
    uint32_t printThreshold = 6;
    uint32_t printFlags = 0;
    unsigned openCounter = 0;
};

// A line formatted before the open, written once the open says where it goes.
struct HeldLine {
    uint32_t levelWord;
    std::string text; // prefix, message and newline
};

State g_dms;

bool echoed(uint32_t level, uint32_t flags)
{
    return level <= 2 || ((level == 3 || level == 4) && (flags & DMS_FLAG_ECHO)) || (flags & DMS_FLAG_ECHO_ALL);
}

// An echoed line goes to standard error once, not again when that is the log file too.
bool writesToFile(bool echo)
{
    return g_dms.mode == 1 && g_dms.output >= 0 && (g_dms.output != 2 || !echo);
}

// The levels writeLine writes (or holdLine holds) for a dmsLog line without flags; run
// whenever g_dms changes.
void updateLoggedLevels()
{
    if (!g_dms.open) {
        g_dmsLoggedLevels.store(0x7F, std::memory_order_relaxed);
        return;
    }
    uint32_t mask = 1;
    for (uint32_t level = 1; level <= 0xF; ++level) {
        bool echo = echoed(level, g_dms.logFlags);
        bool toFile = writesToFile(echo);
        if (g_dms.open && level <= g_dms.logThreshold && (echo || toFile))
            mask |= 1u << level;
    }
    g_dmsLoggedLevels.store(mask, std::memory_order_relaxed);
}
std::string g_defaultFolder;
std::mutex g_writeLock;
std::mutex g_openLock;
std::vector<HeldLine> g_held; // guarded by g_openLock
size_t g_heldBytes = 0;
unsigned g_heldDropped = 0;
thread_local int t_lastError;

const char* fileNamePart(const char* source)
{
    if (!source)
        return "";
    const char* part = source;
    for (const char* p = source; *p; ++p)
        if (*p == '/' || *p == '\\')
            part = p + 1;
    return part;
}

void writeAll(int fd, const char* data, size_t len)
{
    while (len > 0) {
        ssize_t n = write(fd, data, len);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        data += n;
        len -= size_t(n);
    }
}

// Resolves the log path; empty when it would be longer than the system allows.
std::string resolvePath(const std::string& name)
{
    std::string path;
    if (!name.empty() && (name[0] == '/' || name[0] == '\\')) {
        path = name;
    } else if (const char* dir = getenv("DEFAULT_LOGDIR"); dir && *dir) {
        mkdir(dir, 0700);
        path = std::string(dir) + "/" + name;
    } else {
        path = (g_defaultFolder.empty() ? std::string(".") : g_defaultFolder) + "/" + name;
    }
    return path.size() > kPathMax ? std::string() : path;
}

int openLogFile(const std::string& name)
{
    std::string path = resolvePath(name);
    int fd = -1;
    if (!path.empty()) {
        char file[kPathMax + 32];
        snprintf(file, sizeof file, "%s.%u.log", path.c_str(), g_dms.openCounter);
        fd = open(file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
        // Exclusive, as no other program may have the log open at the same time.
        if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0) {
            close(fd);
            fd = -1;
        }
    }
    g_dms.openCounter = g_dms.openCounter >= 5 ? 0 : g_dms.openCounter + 1;
    if (fd < 0)
        fprintf(stderr, "ERROR: Unable to open %s log file.\n", name.c_str());
    return fd;
}

// Formats "[time] L file:id serial# message\n" into the thread's buffer; returns the
// prefix length and sets *messageLen to the message's (newline not counted).
thread_local char t_prefix[512];
thread_local char t_buffer[kMessageMax + 2];

int formatLine(const char* source, unsigned id, uint32_t level, const char* format, va_list args, size_t* messageLen)
{
    char when[48];
    unsigned micro;
    platLogTimeStamp(when, sizeof when, &micro);

    char letter = level < 7 ? kLetters[level] : '?';
    int plen = snprintf(t_prefix, sizeof t_prefix, "[%s.%06u] %c %s:%u %zu# ", when, micro, letter,
                        fileNamePart(source), id, size_t(platThreadSerial()));
    if (plen < 0)
        plen = 0;
    if (size_t(plen) >= sizeof t_prefix)
        plen = int(sizeof t_prefix - 1);

    int n = format ? vsnprintf(t_buffer, kMessageMax + 1, format, args) : 0;
    if (n < 0)
        n = 0;
    size_t mlen = size_t(n) > kMessageMax ? kMessageMax : size_t(n);
    t_buffer[mlen] = '\n';
    t_buffer[mlen + 1] = 0;
    *messageLen = mlen;
    return plen;
}

void emit(bool echo, bool toFile, const char* prefix, size_t plen, const char* message, size_t mlen)
{
    std::lock_guard<std::mutex> lock(g_writeLock);
    if (echo) {
        writeAll(2, prefix, plen);
        writeAll(2, message, mlen);
    }
    if (toFile && g_dms.output >= 0) {
        writeAll(g_dms.output, prefix, plen);
        writeAll(g_dms.output, message, mlen);
    }
}

// The shared line writer of dmsLog and dmsPrint.
int writeLine(const char* source, unsigned id, uint32_t levelWord, uint32_t threshold, uint32_t storedFlags,
              const char* format, va_list args)
{
    uint32_t level = levelWord & 0xF;
    if (level != 0 && level > threshold)
        return 0;

    uint32_t flags = (levelWord | storedFlags);
    bool echo = echoed(level, flags);
    // The game client has no file: most lines go nowhere, so they cost no formatting.
    bool toFile = writesToFile(echo);
    if (!echo && !toFile && level != 0)
        return 0;

    size_t mlen;
    int plen = formatLine(source, id, level, format, args, &mlen);
    emit(echo, toFile, t_prefix, size_t(plen), t_buffer, mlen + 1);
    if (level == 0)
        abort();
    return int(mlen);
}

// A dmsLog line before the open: the program logs from its first moment, but says where its
// log goes only later (the client opens it after choosing a display). Returns what dmsLog
// returns; -1 when the system opened meanwhile and the line should be written now.
int holdLine(const char* source, unsigned id, uint32_t levelWord, const char* format, va_list args)
{
    uint32_t level = levelWord & 0xF;
    if (level > 6)
        return 0; // above every threshold an open sets
    std::lock_guard<std::mutex> lock(g_openLock);
    if (g_dms.open)
        return -1;
    // A full store drops the line whatever its size: no formatting for a line thrown away.
    if (g_held.size() >= kHeldLinesMax || g_heldBytes >= kHeldBytesMax) {
        ++g_heldDropped;
        return 0;
    }
    size_t mlen;
    int plen = formatLine(source, id, level, format, args, &mlen);
    size_t size = size_t(plen) + mlen + 1;
    if (g_held.size() >= kHeldLinesMax || g_heldBytes + size > kHeldBytesMax) {
        ++g_heldDropped;
        return 0;
    }
    HeldLine line{levelWord, std::string(t_prefix, size_t(plen))};
    line.text.append(t_buffer, mlen + 1);
    g_heldBytes += size;
    g_held.push_back(std::move(line));
    return int(mlen);
}

// Takes the held lines; called under g_openLock as the system opens.
std::vector<HeldLine> takeHeld(unsigned* dropped)
{
    std::vector<HeldLine> held = std::move(g_held);
    g_held.clear();
    g_heldBytes = 0;
    *dropped = g_heldDropped;
    g_heldDropped = 0;
    return held;
}

// Writes the held lines where the open system sends dmsLog lines, as if logged now.
void writeHeld(const std::vector<HeldLine>& held, unsigned dropped)
{
    for (const HeldLine& line : held) {
        uint32_t level = line.levelWord & 0xF;
        if (level > g_dms.logThreshold)
            continue;
        bool echo = echoed(level, line.levelWord | g_dms.logFlags);
        bool toFile = writesToFile(echo);
        if (echo || toFile)
            emit(echo, toFile, "", 0, line.text.data(), line.text.size());
    }
    if (dropped > 0)
        dmsLog("", 0, DMS_WARNING, "%u lines logged before the log opened were not kept.", dropped);
}

void openDefaultForPrint()
{
    std::vector<HeldLine> held;
    unsigned dropped = 0;
    {
        std::lock_guard<std::mutex> lock(g_openLock);
        if (g_dms.open)
            return;
        g_dms.mode = 1;
        g_dms.output = 2;
        g_dms.name = "not_initialized";
        g_dms.logThreshold = g_dms.printThreshold = 5;
        g_dms.logFlags = g_dms.printFlags = 0;
        g_dms.open = true;
        updateLoggedLevels();
        held = takeHeld(&dropped);
    }
    writeHeld(held, dropped);
}

} // namespace

void dmsSetDefaultFolder(const char* folder) { g_defaultFolder = folder ? folder : ""; }

void dmsOpen(int mode, const char* name)
{
    std::vector<HeldLine> held;
    unsigned dropped = 0;
    {
        std::lock_guard<std::mutex> lock(g_openLock);
        if (g_dms.open)
            return;
        setlocale(LC_CTYPE, "");
        int output = -1;
        if (mode == 1 && name && *name)
            output = openLogFile(name);
        else if (mode == 1)
            output = 2;
        g_dms.mode = mode;
        g_dms.output = output;
        g_dms.name = name ? name : "";
        g_dms.logThreshold = g_dms.printThreshold = 6;
        g_dms.logFlags = g_dms.printFlags = 0;
        g_dms.open = true;
        updateLoggedLevels();
        held = takeHeld(&dropped);
    }
    if (g_dms.output >= 0) {
        dmsLog("", 0, 3, "%s", "Debug Message System Open.");
        dmsLog("", 0, 3, "Version: %s (%s%s, %s)\n", "1.38.4.2", "d18c21edc", "b6ab651ad9", "PC");
    }
    writeHeld(held, dropped);
}

void dmsClose()
{
    std::lock_guard<std::mutex> lock(g_writeLock);
    if (!g_dms.open || g_dms.mode != 1 || g_dms.output < 0)
        return;
    static const char kClosed[] = "\nDebug Message System Closed.\n";
    writeAll(2, kClosed, sizeof kClosed - 1);
    if (g_dms.output != 2) {
        writeAll(g_dms.output, kClosed, sizeof kClosed - 1);
        close(g_dms.output);
    }
    g_dms.output = -1;
    updateLoggedLevels();
}

int dmsLogV(const char* source, unsigned id, uint32_t level, const char* format, va_list args)
{
    if (!g_dms.open) {
        // A fatal line still reaches the user before the abort.
        if ((level & 0xF) == 0)
            return writeLine(source, id, level, 0, 0, format, args);
        va_list copy;
        va_copy(copy, args);
        int held = holdLine(source, id, level, format, copy);
        va_end(copy);
        if (held >= 0)
            return held;
    }
    return writeLine(source, id, level, g_dms.logThreshold, g_dms.logFlags, format, args);
}

int dmsLog(const char* source, unsigned id, uint32_t level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int n = dmsLogV(source, id, level, format, args);
    va_end(args);
    return n;
}

int dmsPrint(const char* source, unsigned id, uint32_t level, const char* format, ...)
{
    if (!g_dms.open)
        openDefaultForPrint();
    va_list args;
    va_start(args, format);
    int n = writeLine(source, id, level, g_dms.printThreshold, g_dms.printFlags, format, args);
    va_end(args);
    return n;
}

void dmsSetLevel(uint32_t word)
{
    if (!g_dms.open)
        return;
    g_dms.printFlags = word & ~0xFu;
    uint32_t level = word & 0xF;
    if (level <= 6)
        g_dms.printThreshold = level;
}

void dmsFatal(const char* source, unsigned id, int exitCode, const char* condition, const char* format, ...)
{
    (void)source;
    (void)id;
    (void)condition;
    char message[kMessageMax + 1];
    va_list args;
    va_start(args, format);
    int n = format ? vsnprintf(message, sizeof message, format, args) : 0;
    va_end(args);
    if (n < 0)
        message[0] = 0;
    std::string text = std::string("Critical Error") + ": " + message + "\n";
    platMessageBox("Critical Error", text.c_str(), PLAT_MB_OK | PLAT_MB_ICONERROR);
    exit(exitCode != 0 ? exitCode : -1);
}

void nurlSetLastError(int code) { t_lastError = code; }
int nurlGetLastError() { return t_lastError; }

void dmsResetForTest()
{
    std::lock_guard<std::mutex> lock(g_openLock);
    if (g_dms.output > 2)
        close(g_dms.output);
    g_dms = State{};
    unsigned dropped;
    takeHeld(&dropped);
    updateLoggedLevels();
}
