#include "patch_download.h"

#include "game_launch.h"
#include "launcher.h"
#include "launcher_dlg.h"
#include "launcher_msg.h"
#include "server_dlg.h"

#include "core/appdirs.h"
#include "nurl/dms.h"
#include "nurl/nurl.h"
#include "platform/plat_download.h"
#include "platform/plat_msgbox.h"

#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>

#include <sodium.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef WENDROP_PATCH_PUBLIC_KEY
#define WENDROP_PATCH_PUBLIC_KEY ""
#endif

std::atomic<int> downloadState{Idle};
std::atomic<bool> downloadActive{false};
std::string patchFileName;
uint64_t contentLength = 0;
uint64_t bytesReceived = 0;
uint64_t downloadStartMs = 0;

namespace {

constexpr size_t ReadBufferSize = 524288;
constexpr const char* UserAgent = "MorvZoduve Wendrop Client";

// The transfer and the file it fills; the dialog thread steps them, any thread may close them.
std::recursive_mutex g_lock;
std::unique_ptr<PlatDownload> g_transfer;
std::string g_url;
std::string g_folder; // the private folder, made for each download
std::string g_path;
int g_fd = -1;

void status(int message, std::initializer_list<LauncherArg> args, LauncherColour colour)
{
    SetStatusText(GetLocalizedMessage(message, args), colour);
}

uint64_t nowMs()
{
    nurlUpdateClock64();
    return nurlClock64;
}

void onServerDialog(std::function<void(CWendropDlg&)> work)
{
    OnCurrentDialog([work](CBDialog& d) {
        if (auto* servers = dynamic_cast<CWendropDlg*>(&d))
            work(*servers);
    });
}

void setProgress(int percent)
{
    onServerDialog([percent](CWendropDlg& d) { d.progress()->setValue(percent); });
}

// Removes the saved patch and its folder.
void forgetFile()
{
    if (g_fd >= 0)
        close(g_fd);
    g_fd = -1;
    if (!g_path.empty())
        unlink(g_path.c_str());
    if (!g_folder.empty())
        rmdir(g_folder.c_str());
    g_path.clear();
    g_folder.clear();
}

// A folder only this user can enter, and in it a new file only this user can write.
bool makePatchFile()
{
    forgetFile();
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/wendrop-patch-XXXXXX";
    if (!mkdtemp(pattern.data()))
        return false;
    g_folder = pattern;
    g_path = g_folder + "/" + patchFileName;
    g_fd = open(g_path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0700);
    return g_fd >= 0;
}

void failTo(const char* page, int message)
{
    if (!downloadActive)
        return;
    if (message >= 0)
        status(message, {}, STATUS_BLACK);
    PostSupportPage(page);
    CloseDownload();
}

// The last part of the address's path, escapes decoded; false for an address that isn't one.
bool patchNameOf(const std::string& url, std::string* name)
{
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos || scheme == 0)
        return false;
    const size_t hostStart = scheme + 3;
    size_t pathStart = url.find_first_of("/?#", hostStart);
    if (pathStart == hostStart)
        return false; // no host
    std::string path = pathStart == std::string::npos || url[pathStart] != '/' ? "" : url.substr(pathStart);
    path = path.substr(0, path.find_first_of("?#"));
    std::string decoded;
    for (size_t i = 0; i < path.size(); ++i) {
        if (path[i] == '%' && i + 2 < path.size() && isxdigit(static_cast<unsigned char>(path[i + 1])) &&
            isxdigit(static_cast<unsigned char>(path[i + 2]))) {
            decoded += char(std::stoi(path.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            decoded += path[i];
        }
    }
    const size_t slash = decoded.rfind('/');
    *name = slash == std::string::npos ? decoded : decoded.substr(slash + 1);
    return true;
}

int runPatch()
{
    if (appLaunch.valueE != 1) {
        forgetFile();
        platMessageBox(launcherMessageUtf8(23).c_str(), launcherMessageUtf8(24).c_str(), PLAT_MB_OK | PLAT_MB_ICONWARNING);
        // The box ends the launcher. Not through exit(): the static destructors would run under
        // the network thread, which still polls the endpoints they free.
        dmsClose();
        std::fflush(nullptr);
        _exit(0);
    }
    if (g_fd < 0) {
        forgetFile();
        failTo("@support?error=nopatch", 6);
        return 0;
    }
    CloseDownload();
    status(3, {}, STATUS_BLUE);
    // The signature lies beside the patch; only the very file that was checked is run.
    PlatDownloadOptions options;
    options.url = g_url + ".sig";
    options.userAgent = UserAgent;
    std::vector<uint8_t> signature;
    std::string error;
    int checked = -1;
    if (!platDownloadSmall(options, 1024, &signature, &error)) {
        dmsLog(__FILE__, __LINE__, DMS_WARNING, "Patch signature not fetched: %s", error.c_str());
    } else {
        // No writer is left once the writable descriptor is closed; the check and the run use
        // the same read-only one.
        fchmod(g_fd, 0500);
        checked = open(("/proc/self/fd/" + std::to_string(g_fd)).c_str(), O_RDONLY | O_CLOEXEC);
        close(g_fd);
        g_fd = -1;
        if (checked >= 0 && !PatchSignatureValid(checked, signature.data(), signature.size(), PatchPublicKeyHex())) {
            dmsLog(__FILE__, __LINE__, DMS_WARNING, "Patch %s: signature not valid", patchFileName.c_str());
            close(checked);
            checked = -1;
        }
    }
    if (checked < 0) {
        status(4, {}, STATUS_RED);
        forgetFile();
        return 0;
    }
    const bool ran = RunProgramFile(checked, g_path, "", appWorkDataDir);
    close(checked);
    forgetFile();
    if (ran) {
        status(5, {}, STATUS_BLUE);
        QuitLauncher();
    } else {
        status(4, {}, STATUS_RED);
    }
    return 0;
}

int readStep()
{
    size_t got = 0;
    const PlatDownload::Step step = g_transfer ? g_transfer->Pump(&got) : PlatDownload::Failed;
    switch (step) {
    case PlatDownload::Waiting: return 10;
    case PlatDownload::Headers: {
        const int64_t length = g_transfer->contentLength();
        if (g_transfer->status() != 200) {
            dmsLog(__FILE__, __LINE__, DMS_WARNING, "Patch server answered %ld", g_transfer->status());
            failTo("@support?error=ftpconnect", 11);
            return 0;
        }
        if (length <= 0) { // none, or nothing to fetch
            failTo("@support?error=ftpconnect", 6);
            return 0;
        }
        contentLength = uint64_t(length);
        status(12, {patchFileName}, STATUS_BLUE);
        return 2;
    }
    case PlatDownload::Data: {
        bytesReceived += got;
        if (bytesReceived > contentLength) {
            dmsLog(__FILE__, __LINE__, DMS_WARNING, "Patch longer than announced");
            failTo("@support?error=nopatch", 6);
            return 0;
        }
        const unsigned percent = unsigned(double(bytesReceived) / double(contentLength) * 100.0);
        const double mb = double(bytesReceived) / 1048576.0;
        const double totalMb = double(contentLength) / 1048576.0;
        const uint64_t elapsed = nowMs() - downloadStartMs;
        const double rate = elapsed ? mb / (double(elapsed) / 1000.0) : 0.0;
        status(8, {percent, patchFileName, mb, totalMb, rate}, STATUS_BLACK);
        setProgress(int(percent));
        return 2;
    }
    case PlatDownload::Finished:
        if (bytesReceived != contentLength) {
            dmsLog(__FILE__, __LINE__, DMS_WARNING, "Patch cut short: %llu of %llu bytes",
                   static_cast<unsigned long long>(bytesReceived), static_cast<unsigned long long>(contentLength));
            failTo("@support?error=nopatch", 6);
            return 0;
        }
        downloadState = Finished;
        setProgress(100);
        status(7, {patchFileName, double(contentLength) / 1048576.0}, STATUS_BLUE);
        downloadState = Run;
        return 1;
    case PlatDownload::Failed:
    default:
        dmsLog(__FILE__, __LINE__, DMS_WARNING, "Patch download failed: %s",
               g_transfer ? g_transfer->error().c_str() : "no transfer");
        if (g_transfer && g_transfer->failedToOpen())
            failTo("@support?error=ftpconnect", 11);
        else
            failTo("@support?error=nopatch", 6);
        return 0;
    }
}

} // namespace

bool PatchFileNameOf(const std::string& address, std::string* name)
{
    const size_t exe = 4;
    std::string n;
    if (!patchNameOf(address, &n) || n.size() < exe || n.compare(n.size() - exe, exe, ".exe") != 0 || n == ".exe" ||
        n.find('/') != std::string::npos || n.find('\0') != std::string::npos)
        return false;
    *name = n;
    return true;
}

std::string PatchPublicKeyHex()
{
    const char* key = getenv("VY7_PATCH_PUBLIC_KEY");
    return key && *key ? key : WENDROP_PATCH_PUBLIC_KEY;
}

bool PatchSignatureValid(int fd, const uint8_t* signature, size_t signatureSize, const std::string& publicKeyHex)
{
    if (sodium_init() < 0 || signatureSize != crypto_sign_BYTES)
        return false;
    unsigned char key[crypto_sign_PUBLICKEYBYTES];
    size_t keySize = 0;
    if (publicKeyHex.size() != 2 * sizeof key ||
        sodium_hex2bin(key, sizeof key, publicKeyHex.data(), publicKeyHex.size(), nullptr, &keySize, nullptr) != 0 ||
        keySize != sizeof key)
        return false;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0)
        return false;
    void* data = mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (data == MAP_FAILED)
        return false;
    const bool valid = crypto_sign_verify_detached(signature, static_cast<const unsigned char*>(data),
                                                   size_t(st.st_size), key) == 0;
    munmap(data, size_t(st.st_size));
    return valid;
}

const std::string& PatchFolder() { return g_folder; }

void BeginPatchDownload()
{
    status(16, {}, STATUS_BLUE);
    status(1, {}, STATUS_BLUE);
    {
        std::lock_guard<std::recursive_mutex> lock(g_lock);
        launcherFlags &= uint8_t(~patchIdle);
        contentLength = 0;
        bytesReceived = 0;
        patchFileName.clear();
        g_transfer.reset();
        forgetFile();
        downloadActive = true;
        downloadState = Connect;
        downloadStartMs = nowMs();
    }
    onServerDialog([](CWendropDlg& d) {
        d.progress()->setRange(0, 100);
        d.progress()->show();
        d.StartPatchTimer(50);
        d.list()->setEnabled(false);
        d.okButton()->setEnabled(false);
    });
}

void StartPatchDownload()
{
    // An update reply's port field is the patch kind; its text the address (or a page).
    const uint32_t patchKind = appLaunch.port;
    const std::string replyText(appLaunch.text, strnlen(appLaunch.text, sizeof appLaunch.text));
    const std::string& text = replyText;
    if (patchKind == 0 || (patchKind >= 2 && text.empty())) {
        failTo("@support?error=nopatch", -1);
        return;
    }
    if (patchKind == 1) {
        failTo(text.c_str(), -1);
        return;
    }
    std::string name;
    if (!PatchFileNameOf(text, &name)) {
        dmsLog(__FILE__, __LINE__, DMS_WARNING, "Refused patch address '%s'", text.c_str());
        failTo("@support?error=nopatch", -1);
        return;
    }
    patchFileName = name;
    downloadState = Read;
    status(9, {}, STATUS_BLUE);
    g_url = text;
    PlatDownloadOptions options;
    options.url = text;
    options.userAgent = UserAgent;
    options.readBuffer = ReadBufferSize;
    g_transfer = std::make_unique<PlatDownload>();
    if (!makePatchFile() || !g_transfer->Start(options, g_fd)) {
        dmsLog(__FILE__, __LINE__, DMS_WARNING, "Patch download not started: %s", g_transfer->error().c_str());
        failTo("@support?error=ftpconnect", 11);
    }
}

int PumpPatchDownload()
{
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    if (!downloadActive)
        return 0;
    switch (downloadState.load()) {
    case Idle: return 50;
    case Connect:
        StartPatchDownload();
        setProgress(0);
        return 50;
    case Read: return readStep();
    case Finished:
        downloadState = Idle;
        CloseDownload();
        return 0;
    case Run: {
        const int next = runPatch();
        downloadState = Idle;
        return next;
    }
    default: downloadState = Idle; return 0;
    }
}

void CloseDownload()
{
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    onServerDialog([](CWendropDlg& d) {
        d.StopPatchTimer();
        d.progress()->hide();
        d.list()->setEnabled(true);
        d.okButton()->setEnabled(true);
    });
    launcherFlags |= patchIdle;
    g_transfer.reset();
    // A patch about to be checked and run stays until then; any other is gone with the download.
    if (downloadState != Run)
        forgetFile();
    downloadActive = false;
}
