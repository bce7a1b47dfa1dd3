#include "game_launch.h"

#include "auth_session.h"
#include "launcher.h"
#include "launcher_dlg.h"
#include "launcher_msg.h"
#include "login.h"
#include "patch_download.h"
#include "region.h"
#include "server_dlg.h"
#include "survey.h"

#include "core/appdirs.h"
#include "nurl/dms.h"
#include "nurl/nurl.h"
#include "nurl/nurl_pack.h"
#include "platform/plat_utf.h"

#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

extern char** environ;

ClientVariant clientVariants[3];
bool alternateFound = false;
std::atomic<int32_t> chosenArenaId{0};
std::string chosenServerName;
AuthLaunch appLaunch;
const char launchTemplate[] = "-serverip $QUAD -serverport $PORT -serverotp $OTP -side $SESSIONID";

namespace {

constexpr size_t ExpansionMax = 499;
constexpr int VersionMax = 25;

struct JoinRequest {
    uint32_t arenaId = 0;
    uint32_t zero32 = 0;
    uint8_t zero8 = 0;
    uint32_t version = 0;
    char name[Auth::UserNameBytes] = {};
    char digest[Auth::DigestBytes] = {};
};

struct LaunchRequest {
    char name[Auth::UserNameBytes] = {};
    char digest[Auth::DigestBytes] = {};
    uint32_t value1 = 0, value2 = 0, value4 = 0;
    uint32_t clientVersion = 0;
};

void status(int message, std::initializer_list<LauncherArg> args, LauncherColour colour)
{
    SetStatusText(GetLocalizedMessage(message, args), colour);
}

bool isFile(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string fileVersion(const std::string& path)
{
    char text[257];
    if (!GetFileVersionString(text, path.c_str()))
        return {};
    return std::string(text).substr(0, VersionMax);
}

std::string gameProgramUtf8()
{
    std::string name;
    platUtf16ToUtf8(launchOptions.gameProgram, name);
    return name;
}

// The variant's folder name ends the path exactly where it first occurs.
bool launchedFrom(const std::string& install, const std::string& folderName)
{
    const size_t at = install.find(folderName);
    return at != std::string::npos && install.compare(at, std::string::npos, folderName) == 0;
}

// The history's name, cut to its 16 bytes, and the digest text when a password was given.
void fillCredentials(char (&name)[Auth::UserNameBytes], char (&digest)[Auth::DigestBytes])
{
    std::string account;
    platUtf16ToUtf8(LoginHistoryAccount(), account);
    std::memcpy(name, account.data(), std::min(account.size(), sizeof name));
    if (loginHistory.passwordLength > 0) {
        const std::string text = DigestTextFromHalves(loginHistory.digestHigh, loginHistory.digestLow);
        std::memcpy(digest, text.data(), std::min(text.size(), sizeof digest - 1));
    }
}

const std::string currentDirectory()
{
    char buffer[PATH_MAX];
    return getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

} // namespace

std::string ProgramFilesFolder()
{
    const char* folder = getenv("VY7_PROGRAM_FILES");
    return folder && *folder ? folder : "/opt";
}

void DetectClientVariants()
{
    clientVariants[VariantCampaign] = {"MorvZoduve", "", "", "", false, false, "Campaign", 1, "Campaign Client (MorvZoduve)", ""};
    clientVariants[VariantPublicBeta] = {"MorvZoduve PublicBeta", "", "", "", false, false, "Open Beta", 222,
                                         "Public Beta Client (MorvZoduve PublicBeta)", ""};
    clientVariants[VariantOther] = {"", "", "", "", false, false, "", 0, "Alpha/Beta Client (MorvZoduve Alpha/Beta)", ""};
    alternateFound = false;
    chosenServerName.clear();
    chosenArenaId = 0;
    const std::string& install = appInstallDir;
    const std::string program = gameProgramUtf8();
    for (int v : {VariantCampaign, VariantPublicBeta}) {
        ClientVariant& c = clientVariants[v];
        const ClientVariant& other = clientVariants[1 - v];
        const char* name = c.folderName.c_str(); // the variant's name in its log lines
        if (!launchedFrom(install, c.folderName)) {
            c.found = c.inTree = false;
            c.alternateFolder.clear();
            continue;
        }
        dmsLog(__FILE__, __LINE__, DMS_INFO, "This Wendrop has been launched from within: TVK -> %s folder", name);
        const std::string path = install + program;
        if (isFile(path)) {
            dmsLog(__FILE__, __LINE__, DMS_INFO, "%s Client:  vy7.exe Found:  %s", name, path.c_str());
            c.foundFolder = install;
            c.found = true;
            c.version = fileVersion(path);
            if (!c.version.empty())
                dmsLog(__FILE__, __LINE__, DMS_INFO, "%s Client Version Number:  %s", name, c.version.c_str());
        } else {
            if (v == VariantPublicBeta)
                dmsLog(__FILE__, __LINE__, DMS_INFO, "%s Client:  vy7.exe NOT Found:  %s", name, path.c_str());
            c.foundFolder.clear();
            c.found = false;
            c.version.clear();
        }
        if (currentDirectory() == install) {
            c.inTree = true;
            const std::string alternate = ProgramFilesFolder() + "/TVK/" + other.folderName;
            const std::string alternateProgram = alternate + program;
            if (isFile(alternateProgram)) {
                dmsLog(__FILE__, __LINE__, DMS_INFO, "%s Client - altenate vy7.exe Found:  %s", name,
                       alternateProgram.c_str());
                c.alternateFolder = alternate;
                alternateFound = true;
                c.alternateVersion = fileVersion(alternateProgram);
                if (!c.alternateVersion.empty())
                    dmsLog(__FILE__, __LINE__, DMS_INFO, "%s Client - altenate vy7.exe Version Number:  %s", name,
                           c.alternateVersion.c_str());
            } else {
                dmsLog(__FILE__, __LINE__, DMS_INFO, "%s Client - altenate vy7.exe NOT Found:  %s", name,
                       alternateProgram.c_str());
                c.alternateFolder.clear();
                c.alternateVersion.clear();
            }
        } else {
            c.found = c.inTree = false;
            c.alternateFolder.clear();
        }
    }
    for (int v : {VariantCampaign, VariantPublicBeta})
        if (!clientVariants[v].found && !alternateFound)
            dmsLog(__FILE__, __LINE__, DMS_INFO, "%s Client:  Default Install Directory - NOT Found",
                   clientVariants[v].folderName.c_str());
    if (clientVariants[VariantCampaign].found || clientVariants[VariantPublicBeta].found)
        return;
    ClientVariant& o = clientVariants[VariantOther];
    for (const char* candidate : {"MorvZoduve Alpha", "MorvZoduve Beta"}) {
        if (launchedFrom(install, candidate)) {
            o.folderName = candidate;
            dmsLog(__FILE__, __LINE__, DMS_INFO, "This Wendrop has been launched from within: TVK -> %s folder", candidate);
            break;
        }
        dmsLog(__FILE__, __LINE__, DMS_INFO, "%s Client:  Default Install Directory - NOT Found", candidate);
    }
    if (o.folderName.empty())
        o.folderName = "Other";
    const std::string path = install + program;
    if (isFile(path)) {
        dmsLog(__FILE__, __LINE__, DMS_INFO, "%s Client:  vy7.exe Found:  %s", o.folderName.c_str(), path.c_str());
        o.foundFolder = install;
        o.found = true;
        o.version = fileVersion(path);
        if (!o.version.empty())
            dmsLog(__FILE__, __LINE__, DMS_INFO, "%s Client Version Number:  %s", o.folderName.c_str(), o.version.c_str());
    } else {
        dmsLog(__FILE__, __LINE__, DMS_INFO, "%s Client:  vy7.exe NOT Found:  %s", o.folderName.c_str(), path.c_str());
        o.foundFolder.clear();
        o.found = false;
        o.version.clear();
    }
}

// ---- the exchange ----

int PackArenaJoinRequest(ACTION_OBJECT* a)
{
    auto* r = static_cast<JoinRequest*>(a->userData);
    uint8_t* b = a->buffer;
    int32_t o = nurlPackUInt32(1, b, a->bitOffset, &r->arenaId, 32);
    o = nurlPackUInt32(1, b, o, &r->zero32, 32);
    o = nurlPackUInt8(1, b, o, &r->zero8, 8);
    o = nurlPackUInt32(1, b, o, &r->version, 32);
    o = nurlPackBytes(1, b, o, r->name, sizeof r->name);
    o = nurlPackBytes(1, b, o, r->digest, sizeof r->digest);
    return a->bitOffset = o;
}

int PackLaunchRequest(ACTION_OBJECT* a)
{
    auto* r = static_cast<LaunchRequest*>(a->userData);
    uint8_t* b = a->buffer;
    uint32_t zero = 0;
    uint8_t kind = Auth::AnswerKind;
    char none[Auth::DigestBytes] = {};
    int32_t o = nurlPackBytes(1, b, a->bitOffset, r->name, sizeof r->name);
    o = nurlPackBytes(1, b, o, r->digest, sizeof r->digest);
    o = nurlPackUInt32(1, b, o, &zero, 32);
    o = nurlPackUInt32(1, b, o, &r->value1, 32);
    o = nurlPackUInt32(1, b, o, &r->value2, 32);
    o = nurlPackUInt32(1, b, o, &r->value4, 32);
    o = nurlPackUInt32(1, b, o, &r->clientVersion, 32);
    o = nurlPackUInt32(1, b, o, &zero, 32); // no data follows
    o = nurlPackUInt8(1, b, o, &kind, 8);
    o = nurlPackBytes(1, b, o, none, sizeof none);
    o = nurlPackBytes(1, b, o, none, sizeof none);
    o = nurlPackUInt32(1, b, o, &zero, 32);
    return a->bitOffset = o;
}

void SendArenaJoinRequest()
{
    JoinRequest r;
    r.arenaId = uint32_t(loginHistory.lastArenaId);
    r.version = launchOptions.launcherVersion;
    fillCredentials(r.name, r.digest);
    dmsLog(__FILE__, __LINE__, DMS_INFO, "Arena join %u", unsigned(r.arenaId));
    if (!AuthSend(Auth::JoinRequest, &r))
        status(28, {}, STATUS_RED);
}

uint32_t ClientVersionNumber(const std::string& text)
{
    if (text == "localhost")
        return 0x7F000001;
    unsigned parts[4];
    char end;
    if (std::sscanf(text.c_str(), "%u.%u.%u.%u%c", &parts[0], &parts[1], &parts[2], &parts[3], &end) != 4)
        return 0;
    uint32_t value = 0;
    for (unsigned p : parts) {
        if (p > 255)
            return 0;
        value = value << 8 | p;
    }
    return value;
}

bool SendLaunchRequest(int32_t value1, int32_t value2, int32_t value4)
{
    std::string version;
    if (authHostForced) {
        version = fileVersion(appInstallDir + gameProgramUtf8());
        if (version.empty())
            return false;
    } else {
        const int32_t id = chosenArenaId.load();
        const bool campaignId = id == 1 || id == 22;
        const ClientVariant& campaign = clientVariants[VariantCampaign];
        const ClientVariant& beta = clientVariants[VariantPublicBeta];
        if (campaign.found && campaign.inTree) {
            if (campaignId)
                version = campaign.version;
            else if (id == 222)
                version = campaign.alternateVersion;
        } else if (beta.found && beta.inTree) {
            if (id == 222)
                version = beta.version;
            else if (campaignId)
                version = beta.alternateVersion;
        }
        if (!campaign.found && !beta.found && clientVariants[VariantOther].found)
            version = clientVariants[VariantOther].version;
    }
    LaunchRequest r;
    fillCredentials(r.name, r.digest);
    r.value1 = uint32_t(value1);
    r.value2 = uint32_t(value2);
    r.value4 = uint32_t(value4);
    r.clientVersion = ClientVersionNumber(version);
    dmsLog(__FILE__, __LINE__, DMS_INFO, "Launch App Verify version Number: %s", version.c_str());
    if (!AuthSend(Auth::VerifyAnswer, &r)) {
        status(14, {}, STATUS_RED);
        return false;
    }
    return true;
}

int OnAppVerify(ACTION_OBJECT* a)
{
    AuthVerify verify;
    const int32_t o = authReadVerify(a, &verify);
    if (o < 0) {
        // Nothing half-read is answered.
        dmsLog(__FILE__, __LINE__, DMS_ASSERT, "%s invalid bit offset = %d or totalBits = %d", "UNPACK", o, a->size * 8);
        status(18, {}, STATUS_RED);
        return o;
    }
    if (!SendLaunchRequest(verify.v[0], verify.v[1], verify.v[3]))
        status(18, {}, STATUS_RED);
    return o;
}

// ---- the launch ----

std::string ExpandLaunchTemplate(const std::string& templ, const AuthLaunch& l)
{
    static const char* const names[] = {"ARENAID", "SESSIONID", "APPID", "APPVER", "OTP", "SERVERIP", "PORT",
                                        "STAT",    "DATA",      "QUAD",  "AUTH",   "REGION", "USRID"};
    std::string out;
    size_t i = 0;
    while (i < templ.size() && out.size() < ExpansionMax) {
        if (templ[i] != '$') {
            out += templ[i++];
            continue;
        }
        const size_t start = i + 1;
        size_t end = templ.find(' ', start);
        if (end == std::string::npos)
            end = templ.size();
        const std::string token = templ.substr(start, end - start);
        int which = -1;
        for (int n = 0; n < int(std::size(names)) && which < 0; ++n)
            if (std::strncmp(names[n], token.c_str(), token.size()) == 0 && std::strlen(names[n]) >= token.size())
                which = n;
        char value[501] = {};
        switch (which) {
        case 0: std::snprintf(value, sizeof value, "%u", 0u); break; // the record's arena: never sent
        case 1: std::snprintf(value, sizeof value, "%u", 0u); break; // nothing sets the session
        case 2: std::snprintf(value, sizeof value, "%d", l.flag); break;
        case 3: std::snprintf(value, sizeof value, "%d", l.version); break;
        case 4: std::snprintf(value, sizeof value, "%u", l.oneTimePassword); break;
        case 5: std::snprintf(value, sizeof value, "%d", int32_t(l.address)); break;
        case 6: std::snprintf(value, sizeof value, "%u", l.port); break;
        case 7: std::snprintf(value, sizeof value, "%d", l.state); break;
        case 8: std::snprintf(value, sizeof value, "%.*s", int(sizeof l.text), l.text); break;
        case 9: std::snprintf(value, sizeof value, "%s", nurlFormatAddress(l.address)); break;
        case 10: std::snprintf(value, sizeof value, "auth%s", currentAuthSuffix.c_str()); break;
        case 11:
        case 12: std::snprintf(value, sizeof value, "%s", currentAuthSuffix.c_str()); break;
        default: break;
        }
        out += value;
        i = end;
    }
    if (out.size() > ExpansionMax)
        out.resize(ExpansionMax);
    return out;
}

std::vector<std::string> SplitWindowsCommandLine(const std::string& text)
{
    std::vector<std::string> args;
    size_t i = 0;
    const size_t n = text.size();
    for (;;) {
        while (i < n && (text[i] == ' ' || text[i] == '\t'))
            ++i;
        if (i >= n)
            break;
        std::string arg;
        bool quoted = false;
        while (i < n) {
            const char c = text[i];
            if (c == '\\') {
                size_t slashes = 0;
                while (i < n && text[i] == '\\') {
                    ++slashes;
                    ++i;
                }
                if (i < n && text[i] == '"') {
                    // 2n backslashes and a quote: n and the quote's meaning; 2n + 1: n and a quote.
                    arg.append(slashes / 2, '\\');
                    if (slashes % 2) {
                        arg += '"';
                        ++i;
                    }
                } else {
                    arg.append(slashes, '\\');
                }
                continue;
            }
            if (c == '"') {
                if (quoted && i + 1 < n && text[i + 1] == '"') { // "" inside quotes: one quote
                    arg += '"';
                    i += 2;
                    continue;
                }
                quoted = !quoted;
                ++i;
                continue;
            }
            if (!quoted && (c == ' ' || c == '\t'))
                break;
            arg += c;
            ++i;
        }
        args.push_back(std::move(arg));
    }
    return args;
}

namespace {

bool enterFolder(const std::string& folder)
{
    std::string dir = folder;
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    return dir.empty() || chdir(dir.c_str()) == 0;
}

std::vector<char*> argumentVector(const std::string& file, std::vector<std::string>& args)
{
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(file.c_str()));
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    return argv;
}

bool started(bool ok, const std::string& file)
{
    if (ok)
        return true;
    dmsLog(__FILE__, __LINE__, DMS_WARNING, "Unable to start %s: %s", file.c_str(), std::strerror(errno));
    status(21, {file}, STATUS_RED);
    return false;
}

} // namespace

bool RunProgram(const std::string& file, const std::string& params, const std::string& folder)
{
    if (!enterFolder(folder))
        dmsLog(__FILE__, __LINE__, DMS_WARNING, "Unable to enter %s", folder.c_str());
    std::vector<std::string> args = SplitWindowsCommandLine(params);
    std::vector<char*> argv = argumentVector(file, args);
    pid_t pid = 0;
    const int error = posix_spawn(&pid, file.c_str(), nullptr, nullptr, argv.data(), environ);
    errno = error;
    return started(error == 0, file);
}

bool RunProgramFile(int fd, const std::string& file, const std::string& params, const std::string& folder)
{
    if (!enterFolder(folder))
        dmsLog(__FILE__, __LINE__, DMS_WARNING, "Unable to enter %s", folder.c_str());
    std::vector<std::string> args = SplitWindowsCommandLine(params);
    std::vector<char*> argv = argumentVector(file, args);
    // The child reports a failed exec through a close-on-exec pipe: nothing read means it ran.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        return started(false, file);
    const pid_t pid = fork();
    if (pid == 0) {
        close(report[0]);
        // A copy without close-on-exec: a script's interpreter reads it by its /dev/fd name.
        fexecve(dup(fd), argv.data(), environ);
        const int e = errno;
        (void)!write(report[1], &e, sizeof e);
        _exit(127);
    }
    close(report[1]);
    int childError = 0;
    ssize_t got = pid < 0 ? -1 : read(report[0], &childError, sizeof childError);
    while (got < 0 && errno == EINTR)
        got = read(report[0], &childError, sizeof childError);
    close(report[0]);
    if (pid < 0)
        return started(false, file);
    if (got > 0) {
        errno = childError;
        return started(false, file);
    }
    return true;
}

int OnLaunchReply(ACTION_OBJECT* a)
{
    AuthLaunch l;
    const int32_t o = authReadLaunch(a, &l);
    if (o < 0) {
        // A data length past its 255 bytes or past the payload: nothing of it is used.
        dmsLog(__FILE__, __LINE__, DMS_ASSERT, "AppLaunch malformed (%d bytes): ignored", a->size);
        return o;
    }
    appLaunch = l;
    dmsLog(__FILE__, __LINE__, DMS_INFO, "AppLaunch flag %d", l.flag);
    switch (l.flag) {
    case 0:
    case 7:
        BeginPatchDownload();
        return o;
    case 8:
    case 9:
        PostSupportPage(appLaunch.text);
        QuitLauncher();
        return o;
    default: break;
    }
    status(17, {}, STATUS_BLUE);
    std::string folder = appInstallDir;
    const int32_t id = chosenArenaId.load();
    const ClientVariant& campaign = clientVariants[VariantCampaign];
    const ClientVariant& beta = clientVariants[VariantPublicBeta];
    if (alternateFound && campaign.found && campaign.inTree && id == 222) {
        folder = campaign.alternateFolder;
        dmsLog(__FILE__, __LINE__, DMS_DEBUG, "Launching - ArenaID:  %d, Name:  %s, exe Path:  %s", id,
               chosenServerName.c_str(), folder.c_str());
    } else if (alternateFound && beta.found && beta.inTree && (id == 1 || id == 22)) {
        folder = beta.alternateFolder;
        dmsLog(__FILE__, __LINE__, DMS_DEBUG, "Launching - ArenaID:  %d, Name:  %s, exe Path:  %s", id,
               chosenServerName.c_str(), folder.c_str());
    } else {
        dmsLog(__FILE__, __LINE__, DMS_INFO, "Launching - exe Path:  %s", (folder + "/VY7").c_str());
    }
    std::string extra;
    platUtf16ToUtf8(launchOptions.gameParams, extra);
    const std::string params = ExpandLaunchTemplate(launchTemplate, appLaunch) + " " + extra;
    const std::string program = gameProgramUtf8();
    RunProgram(folder + (program.empty() || program[0] != '/' ? "/" : "") + program, params, folder);
    QuitLauncher();
    return o;
}
