// The login history "lg.dat": read over the defaults, written once at exit through a temporary
// file, with a persistent login's digest kept in the desktop's credential store.
// glib's headers use the word Qt defines as a macro: they come first.
#ifdef WENDROP_HAVE_LIBSECRET
#include <libsecret/secret.h>
#endif

#include "login.h"

#include "core/appdirs.h"
#include "nurl/dms.h"
#include "platform/plat_utf.h"

#include <openssl/evp.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

LoginHistory loginHistory;

namespace {

std::string g_path;
// Whether the store may hold this account's digest: only then is it asked to forget it, so a
// player who never kept a login never reaches the store.
bool g_storeHeld = false;

template <size_t N>
std::u16string fieldText(const char16_t (&field)[N])
{
    size_t n = 0;
    while (n < N && field[n] != 0)
        ++n;
    return std::u16string(field, n);
}

template <size_t N>
void setField(char16_t (&field)[N], const std::u16string& text, size_t limit)
{
    std::memset(field, 0, sizeof field);
    std::memcpy(field, text.data(), std::min({text.size(), limit, N - 1}) * sizeof(char16_t));
}

#ifdef WENDROP_HAVE_LIBSECRET
const SecretSchema* digestSchema()
{
    static const SecretSchema schema = {
        "example.quillon.Wendrop.Login", SECRET_SCHEMA_NONE, {{"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &schema;
}

bool secretFailed(GError* error)
{
    if (!error)
        return false;
    dmsLog(__FILE__, __LINE__, DMS_INFO, "LoginData: credential store: %s", error->message);
    g_error_free(error);
    return true;
}

CredentialStore secretServiceStore()
{
    CredentialStore store;
    store.save = [](const std::string& account, const std::string& digest) {
        GError* error = nullptr;
        gboolean ok = secret_password_store_sync(digestSchema(), SECRET_COLLECTION_DEFAULT, "Wendrop login",
                                                 digest.c_str(), nullptr, &error, "account", account.c_str(),
                                                 nullptr);
        return !secretFailed(error) && ok;
    };
    store.load = [](const std::string& account, std::string* digest) {
        GError* error = nullptr;
        gchar* found = secret_password_lookup_sync(digestSchema(), nullptr, &error, "account", account.c_str(), nullptr);
        if (secretFailed(error) || !found)
            return false;
        *digest = found;
        secret_password_free(found);
        return true;
    };
    store.forget = [](const std::string& account) {
        GError* error = nullptr;
        secret_password_clear_sync(digestSchema(), nullptr, &error, "account", account.c_str(), nullptr);
        return !secretFailed(error);
    };
    return store;
}
#endif

CredentialStore defaultStore()
{
#ifdef WENDROP_HAVE_LIBSECRET
    return secretServiceStore();
#else
    CredentialStore none;
    none.save = [](const std::string&, const std::string&) { return false; };
    none.load = [](const std::string&, std::string*) { return false; };
    none.forget = [](const std::string&) { return false; };
    return none;
#endif
}

std::string accountKey(const LoginHistory& h)
{
    std::string out;
    platUtf16ToUtf8(LoginHistoryAccount(h), out);
    return out;
}

void forgetPassword(LoginHistory& h)
{
    h.passwordLength = -1;
    h.digestHigh = h.digestLow = 0;
}

bool writeAll(int fd, const void* data, size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

} // namespace

std::u16string LoginHistoryAccount(const LoginHistory& h) { return fieldText(h.accountName); }
std::u16string LoginHistoryRegion(const LoginHistory& h) { return fieldText(h.region); }
void LoginHistorySetAccount(const std::u16string& account, LoginHistory& h) { setField(h.accountName, account, 11); }
void LoginHistorySetRegion(const std::u16string& region, LoginHistory& h) { setField(h.region, region, 127); }

CredentialStore& loginCredentialStore()
{
    static CredentialStore store = defaultStore();
    return store;
}

void LoginHistorySetPath(const std::string& path) { g_path = path; }

const std::string& LoginHistoryPath()
{
    if (g_path.empty() && !appUserWorkDir.empty())
        g_path = (appUserWorkDir + "/lg.dat").substr(0, 511);
    return g_path;
}

bool ReadLoginHistory()
{
    const std::string& path = LoginHistoryPath();
    int fd = path.empty() ? -1 : open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        int error = path.empty() ? ENOENT : errno;
        dmsLog(__FILE__, __LINE__, DMS_DEBUG, "LoginData: Unable to read history file: %d [%s]", error, strerror(error));
        return false;
    }
    LoginHistory read = loginHistory;
    size_t got = 0;
    while (got < sizeof read) {
        ssize_t n = ::read(fd, reinterpret_cast<char*>(&read) + got, sizeof read - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += size_t(n);
    }
    close(fd);
    read.writePending = 0;
    // A length outside what the field can hold is no saved password, not a field of that size.
    if (read.passwordLength < 1 || read.passwordLength > 31)
        forgetPassword(read);
    if (read.passwordLength > 0 && read.persistent == 1) {
        if (read.digestHigh != 0 || read.digestLow != 0) {
            // An older file held the digest itself: use it this once; the write moves it to the store.
            read.writePending = 1;
            g_storeHeld = true;
        } else {
            std::string text;
            if (!loginCredentialStore().load || !loginCredentialStore().load(accountKey(read), &text) ||
                !DigestTextToHalves(text, &read.digestHigh, &read.digestLow)) {
                dmsLog(__FILE__, __LINE__, DMS_INFO, "LoginData: no saved login in the credential store");
                forgetPassword(read);
                read.persistent = 0;
            } else {
                g_storeHeld = true;
            }
        }
    } else if (read.persistent != 1) {
        forgetPassword(read);
    }
    loginHistory = read;
    return got > 7;
}

bool WriteLoginHistory()
{
    const std::string& path = LoginHistoryPath();
    if (loginHistory.writePending != 1 || path.empty())
        return true;
    loginHistory.writePending = 0;
    LoginHistory file = loginHistory;
    CredentialStore& store = loginCredentialStore();
    const std::string account = accountKey(file);
    if (file.persistent != 1 || file.passwordLength < 1) {
        forgetPassword(file);
        if (g_storeHeld && store.forget && !account.empty() && store.forget(account))
            g_storeHeld = false;
    } else if (!store.save || !store.save(account, DigestTextFromHalves(file.digestHigh, file.digestLow))) {
        dmsLog(__FILE__, __LINE__, DMS_INFO, "LoginData: no credential store; the login is not kept");
        forgetPassword(file);
        file.persistent = 0;
    } else {
        g_storeHeld = true;
    }
    file.digestHigh = file.digestLow = 0;

    std::string temporary = path + ".XXXXXX";
    int fd = mkstemp(temporary.data()); // owner-only
    if (fd < 0) {
        dmsLog(__FILE__, __LINE__, DMS_WARNING, "LoginData: Unable to write history file: %d [%s]", errno, strerror(errno));
        return false;
    }
    bool ok = writeAll(fd, &file, sizeof file) && fsync(fd) == 0;
    int error = ok ? 0 : errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && rename(temporary.c_str(), path.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        unlink(temporary.c_str());
        dmsLog(__FILE__, __LINE__, DMS_WARNING, "LoginData: Unable to write history file: %d [%s]", error, strerror(error));
    }
    return ok;
}

void LoginHistoryFollowRegion(const std::u16string& region)
{
    if (region == LoginHistoryRegion())
        return;
    loginHistory.lastArenaId = 0;
    LoginHistorySetRegion(region);
    loginHistory.writePending = 1;
}

std::array<uint8_t, 16> PasswordDigest(const void* data, size_t length)
{
    std::array<uint8_t, 16> out{};
    unsigned size = 0;
    EVP_Digest(data, length, out.data(), &size, EVP_md5(), nullptr);
    return out;
}

std::string PasswordDigestText(const std::string& passwordUtf8)
{
    auto digest = PasswordDigest(passwordUtf8.data(), std::min<size_t>(passwordUtf8.size(), 128));
    char text[33];
    for (int i = 0; i < 16; ++i)
        snprintf(text + 2 * i, 3, "%02x", digest[i]);
    return std::string(text, 32);
}

std::string DigestTextFromHalves(uint64_t high, uint64_t low)
{
    char text[33];
    snprintf(text, sizeof text, "%016" PRIx64 "%016" PRIx64, high, low);
    return text;
}

bool DigestTextToHalves(const std::string& text, uint64_t* high, uint64_t* low)
{
    if (text.size() != 32)
        return false;
    uint64_t halves[2] = {};
    for (size_t i = 0; i < 32; ++i) {
        char c = text[i];
        int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (v < 0)
            return false;
        halves[i / 16] = halves[i / 16] << 4 | uint64_t(v);
    }
    *high = halves[0];
    *low = halves[1];
    return true;
}

bool ValidateAccountName(const std::string& name)
{
    auto letter = [](char c) { return c >= 'a' && c <= 'z'; };
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (name.size() < 2 || name.size() > 10 || !letter(name[0]))
        return false;
    for (size_t i = 1; i < name.size(); ++i)
        if (!letter(name[i]) && !digit(name[i]))
            return false;
    return true;
}
