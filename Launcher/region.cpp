/*
 * Reads the region list, lets one region become the current one and looks up its authentication
 * server. ChooseRegion drives the flow: ReadRegions fills the shared `regions`, then a lone region
 * is taken directly or the dialog asks among several. Both ways call SelectRegion before
 * ResolveAuthHost, because the look-up reads the suffix that SelectRegion stored. The outcome is
 * left in globals (authHost, authPort, authAddresses), and the address list is empty after a
 * failed look-up.
 */
#include "region.h"

#include "launcher.h"
#include "launcher_msg.h"
#include "login.h"

#include "core/appdirs.h"
#include "core/dbg_setting.h"
#include "nurl/auth.h"
#include "nurl/dms.h"
#include "nurl/nurl.h"
#include "platform/plat_msgbox.h"
#include "platform/plat_utf.h"

#include <QListWidget>
#include <QPushButton>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

std::vector<RegionEntry> regions;
std::u16string currentRegionName;
std::string currentAuthSuffix;
// Recomputed by each ResolveAuthHost call. The server dialog reads it to skip its check of which
// arenas the installed game can run.
bool authHostForced = false;
uint16_t authPort = AUTH_DEFAULT_PORT;
std::vector<uint32_t> authAddresses;

namespace {

constexpr size_t kReadMax = 4094; // characters per read: a longer line is read as several

bool space(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f'; }

// For the log: UTF-8, at most 1023 bytes.
std::string logText(std::u16string_view s)
{
    std::string out;
    if (!platUtf16ToUtf8(s, out))
        for (char16_t c : s)
            out += c < 0x80 ? char(c) : '?';
    // The cut must not split a UTF-8 character. out[1023] is the first byte dropped; while it is a
    // continuation byte the cut moves back to the lead byte, which goes too. A three-byte
    // character at 1022 to 1024 therefore ends the text at 1022.
    if (out.size() > 1023) {
        size_t end = 1023;
        while (end > 0 && (static_cast<unsigned char>(out[end]) & 0xC0) == 0x80)
            --end;
        out.resize(end);
    }
    return out;
}

// Nothing is lost for the suffixes passed here, since ParseRegionColumn has let through only ASCII
// letters, digits and dots.
std::string lowBytes(const std::u16string& s)
{
    std::string out;
    for (char16_t c : s)
        out += char(c & 0xFF);
    return out;
}

// The file's text: UTF-16LE after its byte-order mark, else UTF-8 (a mark skipped; bytes that
// aren't UTF-8 taken one by one).
std::u16string fileText(const std::string& bytes)
{
    std::u16string text;
    if (bytes.size() >= 2 && uint8_t(bytes[0]) == 0xFF && uint8_t(bytes[1]) == 0xFE) {
        // Low byte first, so 0x41 0x00 gives 'A'. An odd byte left at the end is dropped.
        for (size_t i = 2; i + 1 < bytes.size(); i += 2)
            text += char16_t(uint8_t(bytes[i]) | (uint8_t(bytes[i + 1]) << 8));
        return text;
    }
    std::string_view utf8(bytes);
    if (utf8.size() >= 3 && utf8.substr(0, 3) == "\xEF\xBB\xBF")
        utf8.remove_prefix(3);
    return launcherWiden(utf8);
}

// The column's value from `pos` to the next ',' (consumed), trailing white space removed.
std::optional<size_t> takeValue(const std::u16string& line, size_t pos, std::u16string& value)
{
    // For "Europe ,.eu" from 0 the comma is at 7, the value is "Europe" and 8 is returned. A comma
    // that ends the line still returns a position, equal to the line's size, so the next column
    // fails as empty and not as absent.
    const size_t comma = line.find(u',', pos);
    value = line.substr(pos, comma == std::u16string::npos ? std::u16string::npos : comma - pos);
    while (!value.empty() && space(value.back()))
        value.pop_back();
    if (comma == std::u16string::npos)
        return std::nullopt;
    return comma + 1;
}

// The entry is built locally and added only after all three columns pass, so a bad line leaves
// `regions` as it was. The name may hold spaces inside it; the two suffixes may not.
void parseLine(const std::u16string& line, unsigned number)
{
    RegionEntry entry;
    const char* column = "Region Name";
    try {
        size_t pos = 0;
        while (pos < line.size() && space(line[pos]))
            ++pos;
        if (pos == line.size() || line[pos] == u',')
            throw region_error(column, "No data in column");
        std::optional<size_t> next = takeValue(line, pos, entry.name);
        std::u16string auth, web;
        column = "Auth Suffix";
        next = ParseRegionColumn(column, line, next, auth);
        column = "Web Suffix";
        // The position returned is dropped, so whatever follows a third comma is ignored.
        ParseRegionColumn(column, line, next, web);
        entry.authSuffix = lowBytes(auth);
        entry.webSuffix = lowBytes(web);
    } catch (const region_error& e) {
        dmsLog(__FILE__, __LINE__, DMS_WARNING, "regions.txt:%u:%s:%s", number, e.column, e.what());
        return;
    }
    regions.push_back(std::move(entry));
}

} // namespace

uint32_t nurlLookupHost(const char* host) { return nurlResolveHost(host); }

std::optional<size_t> ParseRegionColumn(const char* column, const std::u16string& line, std::optional<size_t> pos,
                                        std::u16string& value)
{
    value.clear();
    // The previous column ended the line without a comma. Passing its empty result straight in
    // lets parseLine chain the columns without testing in between.
    if (!pos)
        throw region_error(column, "No data for column");
    size_t at = *pos;
    while (at < line.size() && space(line[at]))
        ++at;
    if (at >= line.size() || line[at] == u',')
        throw region_error(column, "No data in column");
    std::optional<size_t> next = takeValue(line, at, value);
    // takeValue has already trimmed the end, so white space found here lies inside the value.
    for (char16_t c : value) {
        if (space(c))
            throw region_error(column, "Spaces in column");
        const bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'.';
        if (!plain)
            throw region_error(column, "Invalid value");
    }
    return next;
}

bool ReadRegions()
{
    // This also holds once ChooseRegion has added its default entry: a later call then doesn't
    // look at the file again.
    if (!regions.empty())
        return true;
    const std::string path = appDocsDir + "/regions.txt";
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        dmsLog(__FILE__, __LINE__, DMS_INFO, "No %s", path.c_str());
        // A missing file is no error; the list stays empty and ChooseRegion supplies the default.
        return true;
    }
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::u16string text = fileText(bytes);
    unsigned number = 0;
    for (size_t start = 0; start < text.size();) {
        // One read: up to and with the line break, at most kReadMax characters.
        size_t end = text.find(u'\n', start);
        end = end == std::u16string::npos ? text.size() : end + 1;
        // The remainder of an overlong line is handled as a line of its own with its own number,
        // so the numbers in the log count reads and can run ahead of the file's lines.
        if (end - start > kReadMax)
            end = start + kReadMax;
        std::u16string line = text.substr(start, end - start);
        start = end;
        ++number;
        size_t first = 0;
        while (first < line.size() && space(line[first]))
            ++first;
        line.erase(0, first);
        // A '#' cuts the line wherever it stands, even inside a name; there is no way to escape
        // it. Blanks left before it are trimmed later by takeValue.
        if (size_t hash = line.find(u'#'); hash != std::u16string::npos)
            line.resize(hash);
        while (!line.empty() && (line.back() == u'\n' || line.back() == u'\r'))
            line.pop_back();
        if (line.empty())
            continue;
        dmsLog(__FILE__, __LINE__, DMS_INFO, "regions.txt: %s", logText(line).c_str());
        parseLine(line, number);
    }
    return true;
}

// Copies the three values, so the current region doesn't depend on `regions` afterwards. The host
// and addresses still belong to the previous choice until ResolveAuthHost runs.
void SelectRegion(const RegionEntry& entry)
{
    if (&entry.name == &currentRegionName)
        return;
    currentRegionName = entry.name;
    currentAuthSuffix = entry.authSuffix;
    currentWebSuffix = entry.webSuffix;
}

uint16_t ConfiguredAuthPort()
{
    // Tests give their fake server's port, one the kernel chose; players never set it.
    const char* text = getenv("VY7_AUTH_PORT");
    if (!text || !*text)
        return AUTH_DEFAULT_PORT;
    char* end = nullptr;
    const long port = strtol(text, &end, 10);
    // A character left at `end` refuses text such as "80x". A number too large for long comes back
    // from strtol as its limit, which the range test refuses.
    if (*end || port < 1 || port > 65535) {
        dbgSettingRefused("VY7_AUTH_PORT", text, "a whole number from 1 to 65535");
        return AUTH_DEFAULT_PORT;
    }
    return uint16_t(port);
}

// A command-line host is looked up as given. Otherwise the suffix is tried as a host first, and
// only when that fails is "auth" put before it: ".abc" leads to "auth.abc". authHost stays empty
// when the suffix itself resolves; the address is then found only in authAddresses.
bool ResolveAuthHost()
{
    authHostForced = false;
    authPort = ConfiguredAuthPort();
    if (!commandLineAuthHost.empty()) {
        authHost = commandLineAuthHost;
        dmsLog(__FILE__, __LINE__, DMS_INFO, "'%s' was passed in as a command-line argument. Forcing its use as the authhost.",
               authHost.c_str());
        authHostForced = true;
    }
    // Emptied before the look-up, so a failure can't leave the addresses of an earlier region
    // behind.
    authAddresses.clear();
    uint32_t address = 0;
    if (!authHostForced) {
        authHost.clear(); // a host built for an earlier choice
        address = nurlLookupHost(currentAuthSuffix.c_str());
        if (address == 0) {
            authHost = ("auth" + currentAuthSuffix).substr(0, 255);
            address = nurlLookupHost(authHost.c_str());
        }
    } else {
        address = nurlLookupHost(authHost.c_str());
    }
    if (address == 0) {
        dmsLog(__FILE__, __LINE__, DMS_WARNING, "lookup(%s) no addresses", authHost.c_str());
        return false;
    }
    authAddresses.push_back(address);
    std::string line = "lookup(" + authHost + ") gave";
    for (uint32_t a : authAddresses) {
        char text[24];
        // The highest byte comes first: 0x7F000001 prints as 127.0.0.1. The longest result takes
        // 16 characters and its terminator, within the 24.
        snprintf(text, sizeof text, " %u.%u.%u.%u", a >> 24, (a >> 16) & 0xFF, (a >> 8) & 0xFF, a & 0xFF);
        line += text;
    }
    dmsLog(__FILE__, __LINE__, DMS_INFO, "%s", line.c_str());
    return true;
}

bool ChooseRegion()
{
    ReadRegions();
    if (regions.empty()) {
        dmsLog(__FILE__, __LINE__, DMS_INFO, "No regions using US defaults");
        // With this entry the list has exactly one region, so the code goes on to the automatic
        // choice below.
        regions.push_back({u"MorvZoduve", launcherMakerDomain, launcherMakerDomain});
    }
    if (regions.size() > 1) {
        CRegionSelect dialog;
        dialog.background = LoadSkinBitmap("bg.bmp");
        dialog.backgroundMode = 1;
        // The dialog's accept has already selected and resolved the region, so Accepted means that
        // an address was found.
        return dialog.DoModal() == QDialog::Accepted;
    }
    dmsLog(__FILE__, __LINE__, DMS_INFO, "Auto-selecting %s", logText(regions[0].name).c_str());
    SelectRegion(regions[0]);
    // With a single region there is nothing else to offer, so a failure shows the message, opens
    // the support page and gives up.
    if (ResolveAuthHost())
        return true;
    platMessageBox(launcherMessageUtf8(39).c_str(), launcherMessageUtf8(66).c_str(), PLAT_MB_OK | PLAT_MB_ICONERROR);
    OpenInBrowser("@support?error=authresolve");
    return false;
}

CRegionSelect::CRegionSelect() : CBDialog(134), list_(new QListWidget(this))
{
    SetTemplateSize(288, 143);
    list_->setGeometry(launcherDialogRect(7, 12, 273, 85));
    hint()->setGeometry(launcherDialogRect(7, 99, 273, 18));
    cancelButton()->setGeometry(launcherDialogRect(7, 118, 50, 18));
    okButton()->setGeometry(launcherDialogRect(231, 118, 50, 18));
    okButton()->setVisible(false); // reached with Enter
    okButton()->setDefault(true);
    // The hidden OK can't take Enter itself: Enter (or a double click) on a row chooses it.
    connect(list_, &QListWidget::itemActivated, this, [this] { accept(); });
}

bool CRegionSelect::OnInitDialog()
{
    CBDialog::OnInitDialog();
    // The first row is the choice when no name matches the login history.
    int selected = 0;
    for (size_t i = 0; i < regions.size(); ++i) {
        list_->addItem(QString::fromUtf16(regions[i].name.data(), int(regions[i].name.size())));
        if (regions[i].name == LoginHistoryRegion())
            selected = int(i); // the last match
    }
    list_->setCurrentRow(selected);
    return true;
}

void CRegionSelect::accept()
{
    // The row is -1 when nothing is current; returning without accepting keeps the dialog open.
    const int row = list_->currentRow();
    if (row < 0 || size_t(row) >= regions.size())
        return;
    SelectRegion(regions[size_t(row)]);
    if (ResolveAuthHost()) {
        dmsLog(__FILE__, __LINE__, DMS_INFO, "User selected region #%u %s", unsigned(row),
               logText(regions[size_t(row)].name).c_str());
        CBDialog::accept();
        return;
    }
    // Yes leaves the dialog open, and the next choice overwrites the region selected above. No
    // opens the support page and rejects, which makes ChooseRegion return false.
    if (platMessageBox(launcherMessageUtf8(63).c_str(), launcherMessageUtf8(62).c_str(),
                       PLAT_MB_YESNO | PLAT_MB_ICONQUESTION) == PLAT_IDYES)
        return; // another choice
    OpenInBrowser("@support?error=authresolve");
    reject();
}
