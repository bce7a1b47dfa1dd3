#pragma once
// Regions: the authentication server and web site the launcher uses, read from "regions.txt"
// of the documents folder, and the choice among them.
#include "launcher_dlg.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

class QListWidget;

struct RegionEntry {
    std::u16string name;
    std::string authSuffix; // a host name or IPv4 address itself, else a suffix "auth" goes before
    std::string webSuffix;  // the suffix of the region's web site
};
extern std::vector<RegionEntry> regions;
extern std::u16string currentRegionName;
extern std::string currentAuthSuffix;
// currentWebSuffix is in launcher.h; authHost too.
extern bool authHostForced;
extern uint16_t authPort;
extern std::vector<uint32_t> authAddresses; // host byte order, in the order to try

// A line's error: the column at fault and what is wrong with it.
class region_error : public std::runtime_error {
public:
    region_error(const char* column, const char* message) : std::runtime_error(message), column(column) {}
    const char* column;
};

// The launcher's host look-up: the transport's resolver (IPv4, first address, 0 when none).
uint32_t nurlLookupHost(const char* host);

// Fills `regions` from "<documents folder>/regions.txt" once (nothing when it already has
// some); bad lines are logged and skipped. Always true.
bool ReadRegions();
// One column of a line from `pos` (none: the line ended before it): the value out, and the
// position after its ',' (none when the line ends). Throws region_error.
std::optional<size_t> ParseRegionColumn(const char* column, const std::u16string& line, std::optional<size_t> pos,
                                        std::u16string& value);
void SelectRegion(const RegionEntry& entry);
// The authentication server's port: 27015, or the test setting VY7_AUTH_PORT.
uint16_t ConfiguredAuthPort();
// Settles `authHost`, `authPort` and `authAddresses` for the current region; false when no address.
bool ResolveAuthHost();
// Reads the regions and takes the one region, or asks the user among several; false when the
// user cancels or the server can't be found.
bool ChooseRegion();

class CRegionSelect : public CBDialog {
public:
    CRegionSelect();
    int TitleText() const override { return 74; }
    int HintText() const override { return 75; }
    bool OnInitDialog() override;
    void accept() override;
    QListWidget* list() const { return list_; }

private:
    QListWidget* list_;
};
