/*
 * Carries settings from an older folder under the user's documents into the current user
 * directory, with the user's consent. The old folder is copied if wanted and then renamed in
 * either case, so a later run no longer finds it; a nested work folder is moved on last. Disk
 * changes go through appOldSettingsFileOp, which checks, runs and logs one operation. The result
 * is 0 when done or nothing was found, 1 when the user put it off, -1 when the copy or rename
 * failed and -2 without a documents folder.
 */
#include "app/migrate.h"

#include "core/appdirs.h"
#include "core/marker.h"
#include "nurl/dms.h"
#include "platform/plat_msgbox.h"
#include "platform/plat_shell.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

int appMigrateSettingsFlag = 1;

namespace {
constexpr size_t kMaxPath = 260;
// Indexed by the operation value, so the order must follow the APP_FO_ constants.
const char* const kOpNames[] = {"", "Move", "Copy", "Delete", "ReName"};
const char kOldFolderName[] = "Harrowfield";
const char kErrorCaption[] = "Morv Zireza - Old Game settings File System Error.";

void log5(const char* text) { dmsLog("", 0, DMS_INFO, "%s", text); }
} // namespace

bool appOldSettingsFileOp(const std::string& from, const std::string& to, int operation)
{
    // The range check also guards the kOpNames lookups, here and in the failure message below. A
    // path of exactly 260 bytes still passes.
    if (operation < APP_FO_MOVE || operation > APP_FO_RENAME || from.size() > kMaxPath || to.size() > kMaxPath) {
        dmsLog("", 0, DMS_WARNING, "File Error - %s refused:\n- from path: %s,\n- to path: %s.",
               operation >= APP_FO_MOVE && operation <= APP_FO_RENAME ? kOpNames[operation] : "?", from.c_str(), to.c_str());
        return false;
    }
    if (!platShellFileOperation(operation, from, to)) {
        dmsLog("", 0, DMS_WARNING, "File Error - %s failed:\n- from path: %s,\n- to path: %s.", kOpNames[operation],
               from.c_str(), to.c_str());
        return false;
    }
    return true;
}

int appMigrateOldSettings()
{
    log5("Old Settings - Checking for the presence of Old Game Settings.");
    // Taken once, before the question is shown, so the stamp marks the start of the run and not
    // the moment of the rename.
    std::string suffix = "_Copied_" + SQL_DateTimeStamp(FMT_COMPACT, false);

    std::string documents = platShellDocumentsFolder();
    if (documents.empty()) {
        platMessageBox("MorvZoduve - File System.", "Unable to locate the My Documents directory.\n - This should not happen.",
                       PLAT_MB_OK | PLAT_MB_ICONERROR);
        log5("Old Settings - Unable to locate the My Documents directory. This should not happen.");
        return -2;
    }
    std::string oldFolder = documents + "/" + kOldFolderName;
    std::string savedFolder = oldFolder + suffix;
    std::error_code ec;
    // With the error code passed in, a failed query does not throw; it counts as not found.
    if (!fs::exists(oldFolder, ec)) {
        log5("Old Settings - Old Game Settings NOT found.");
        return 0;
    }
    log5("Old Settings - Old Game Settings found.");
    int answer = platMessageBox(
        "Morv Zireza - Old Game settings Located.",
        "An older version of the Game's Keymaps and Setting has been found . . .\n\nSelect:\n\n  Yes  --  To keep / re-use "
        "your old Custom Settings.\n\n  No  --  To Save your old Custom Settings\n               and then use the Game "
        "Defaults.\n\n  Cancel  --  To Remind Me later . . .\n\n\nDo you wish to keep / re-use Your old Custom Settings?",
        PLAT_MB_YESNOCANCEL | PLAT_MB_ICONINFORMATION);
    // Nothing on disk has changed yet, so the next run asks again.
    if (answer != PLAT_IDYES && answer != PLAT_IDNO) { // Cancel, or a box that gave no choice
        dmsLog("", 0, DMS_WARNING, "Old Settings - Old Game Settings found -> the user declined either option.");
        return 1;
    }
    bool keep = answer == PLAT_IDYES;
    if (keep) {
        log5("Old Settings - Old Game Settings found -> copying Harrowfield files.");
        // The copy must come before the rename, which takes the source path away. If it fails, the
        // old folder keeps its name and the next run can try again.
        if (!appOldSettingsFileOp(oldFolder + "/*.*", appUserDir + "/", APP_FO_COPY)) {
            dmsLog("", 0, DMS_WARNING, "File Error - Could not copy:\n- from path: %s,\n- to path: %s.", oldFolder.c_str(),
                   appUserDir.c_str());
            std::string text = "File System Error - Could not copy:\n - from path : " + oldFolder + "\n - to path : " +
                               appUserDir + ".";
            platMessageBox(kErrorCaption, text.c_str(), PLAT_MB_OK | PLAT_MB_ICONWARNING);
            return -1;
        }
    }
    log5("Old Settings - Old Game Settings found -> re-naming the Original Harrowfield Directory.");
    // If this fails after a copy, the copied files stay in appUserDir, and the next run finds the
    // old folder and asks again.
    if (!appOldSettingsFileOp(oldFolder, savedFolder, APP_FO_RENAME)) {
        dmsLog("", 0, DMS_WARNING, "File Error - Could not rename:\n - from path : %s,\n - to path : %s.", oldFolder.c_str(),
               savedFolder.c_str());
        std::string text = "File System Error - Could not rename:\n - from path : " + oldFolder + "\n - to path : " +
                           savedFolder + ".";
        platMessageBox(kErrorCaption, text.c_str(), PLAT_MB_OK | PLAT_MB_ICONWARNING);
        return -1;
    }
    log5("Old Settings - Old Game Settings found -> Old Game Settings file copy and re-naming completed.");
    std::string saved = "The Directory : \n" + oldFolder + "\n\nhas been re-named to : \n" + savedFolder;
    platMessageBox("Morv Zireza - Old Game settings Saved.", saved.c_str(), PLAT_MB_OK | PLAT_MB_ICONINFORMATION);

    if (keep) {
        // Looks in the new location, not the old one: a subfolder of this name can have come along
        // with the copy. That is why a No answer skips the step.
        std::string oldWork = appUserDir + "/" + kOldFolderName;
        if (fs::is_directory(oldWork, ec)) {
            log5("Old Settings - Harrowfield (bin) - Found.");
            // The folder is deleted only after its contents were moved, so a failed move loses
            // nothing. Failures from here on are logged but leave the result at 0, since the main
            // copy and rename are done.
            if (appOldSettingsFileOp(oldWork + "/*.*", appUserWorkDir + "/", APP_FO_MOVE)) {
                dmsLog("", 0, DMS_INFO, "Old Settings - Deleting %s.", oldWork.c_str());
                if (appOldSettingsFileOp(oldWork, "", APP_FO_DELETE))
                    log5("Old Settings - Harrowfield (bin) - Removed.");
            }
        } else {
            log5("Old Settings - Harrowfield (bin) - NOT Found.");
        }
    }
    return 0;
}
