// A configuration file (quillon.ini) as anything may have left it: every section and key read, one
// value written.

#include "FuzzInput.h"
#include "IniFile.h"
#include "QuillonError.h"

using namespace quillon;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto& tree = fuzz::fuzzTree();
    // The input's bytes become the whole file as they are, NUL bytes included, since the string is
    // built from the pointer and the size.
    tree.write(tree.configPath("quillon.ini"), std::string(reinterpret_cast<const char*>(data), size));
    TIniFile ini(tree.configPath("quillon.ini"));
    try {
        for (const std::string& section : ini.readSections()) {
            for (const std::string& line : ini.readSection(section)) {
                // The key is everything before the first '=', so "PORT=3" gives "PORT"; a line
                // with no '=' gives npos, and the whole line becomes the key.
                const std::string key = line.substr(0, line.find('='));
                // All five results are thrown away; each reader is called only so that a crash or
                // an exception can show.
                ini.valueExists(section, key);
                ini.readString(section, key, "");
                ini.readInteger(section, key, 0);
                ini.readBool(section, key, false);
                ini.readFloat(section, key, 0.0);
            }
        }
        // The write comes after every read, so the check below sees this value whatever the input
        // held for that key.
        ini.writeString("MAIN_CONFIGURATION", "ROBOT", "ROBOSAPIEN_V1");
        if (ini.readString("MAIN_CONFIGURATION", "ROBOT", "") != "ROBOSAPIEN_V1") {
            fuzz::fault("a written value does not read back");
        }
    } catch (const EQuillonError& error) {
        fuzz::expectNamesFile(error, tree.configPath("quillon.ini"));
    }
    return 0;
}
