#pragma once

#include "ScriptFile.h"

#include <cstdint>
#include <string>

namespace quillon {

class TRobosapienCommands;

// The web script bank: its addresses, which addresses its browser may visit, and what a script
// from it must be before it may take the workshop's place. Everything that comes from the bank is
// untrusted: its file names and contents are checked here, never only by the browser.
class TScriptBank {
public:
    // Page titles the browser reacts to and the upload form's element identifiers.
    static constexpr const char* kDownloadPageTitle = "DOWNLOAD_RESULT_PAGE_TITLE";
    static constexpr const char* kUploadPageTitle = "Zentrove : Upload A Script";
    static constexpr const char* kUploadFormID = "frmAddScript";
    static constexpr const char* kScriptFieldID = "script";
    static constexpr const char* kRobotFieldID = "robot_id";
    // The name a script shown as a page (not offered as a file) is saved under.
    static constexpr const char* kDownloadedScriptName = "downloaded";

    // A script of the bank is small: the robots' own memories hold at most a few dozen steps, and
    // a workshop script of a thousand blocks is far beyond anything a person builds by hand.
    static constexpr std::uintmax_t kMaximumScriptBytes = 256 * 1024;
    static constexpr int kMaximumBlocks = 1000;

    // The site root as configured; a root without a trailing "/" gets one, so that only addresses
    // below it pass the navigation filter (not a longer host name that starts with it).
    explicit TScriptBank(const std::string& siteRoot);

    bool configured() const { return !siteRoot_.empty(); }
    const std::string& siteRoot() const { return siteRoot_; }

    // random is a fresh value in [0, 1): the pages are never served from a cache.
    std::string browseAddress(const std::string& robotName, double random) const;
    std::string uploadFormAddress(const std::string& userScriptsFolder, const std::string& scriptFileName,
                                  double random) const;
    // "%10.9f".
    static std::string randomText(double random);

    // Below the site root, a "javascript:" address, or exactly "about:blank".
    bool allowsNavigation(const std::string& address) const;

    // The name a download is kept under: the file name the server suggests without its extension,
    // letters, digits, blanks, "-" and "_" kept and anything else made "_", plus ".rsm". A name that
    // names a folder ("/", "\" or "..") is refused: the bank has no business pointing at one.
    static std::string plainScriptName(const std::string& suggestedName);

    // Reads a downloaded file as a script of the robot whose commands are given: at most
    // kMaximumScriptBytes, every line a block of a known command, links that join blocks of the
    // file both ways into chains without cycles, field values in bounds, at least one block.
    // Raises saying why it is refused; nothing outside the returned content is touched.
    static TScriptFileContent checkDownloadedScript(const std::string& fileName,
                                                    const TRobosapienCommands& commands);
    // A script that arrived in the downloaded-scripts folder under a staging name: checked, then put
    // in place in that folder under its plain name (replacing an earlier download of that name). A
    // refused file is removed. Returns the script's path; raises saying why it was refused.
    static std::string acceptDownload(const std::string& stagingFile, const std::string& suggestedName,
                                      const TRobosapienCommands& commands);

private:
    std::string siteRoot_;
};

} // namespace quillon
