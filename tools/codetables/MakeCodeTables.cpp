// Writes the transmitters' code tables of one robot from its single list of infrared codes:
//   make-code-tables <ircodes file> <robot name> <output folder>
// gives <robot>-uirt.txt (Pronto hex), <robot>-lego-serial.txt (decimal robot codes) and <robot>-lirc.txt
// (carrier, gap and microsecond durations for Linux infrared devices and the virtual robot).

#include "FileHelpers.h"
#include "ProntoCode.h"
#include "PulseCode.h"
#include "QuillonError.h"
#include "TextHelpers.h"

#include <iostream>

using namespace quillon;

namespace {

// Silence after each frame: the robots' receivers need a clear gap before the next header.
constexpr int kFrameGapMs = 50;

// Builds the first line of each table, naming the robot and the device and pointing back to
// tools/ircodes/<robot>.txt, so the generated files say where they come from.
std::string header(const std::string& robot, const std::string& device) {
    return "// " + robot + " " + device + " codes, generated from tools/ircodes/" + robot +
           ".txt by make-code-tables: edit that list, not this file.\n";
}

// Appended only to the LIRC table, after its header, to explain the fields on each code line of
// that table.
const char* const kPulseFormat =
    "// Each code: carrier (Hz), gap after the frame (ms), then the frame in microseconds, "
    "+ pulse and - space.\n";

} // namespace

// Exit codes: 2 for a wrong argument count, 1 for any exception, 0 when all three tables are
// written; all three are built in memory first, so a bad line stops the run before any file is
// written.
int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: make-code-tables IRCODES_FILE ROBOT OUTPUT_FOLDER\n";
        return 2;
    }
    const std::string source = argv[1];
    const std::string robot = argv[2];
    // The delimiter is ensured here so that the file names can be appended to folder directly
    // below.
    const std::string folder = includeTrailingPathDelimiter(argv[3]);
    try {
        std::string uirt = header(robot, "USB-UIRT");
        std::string lego = header(robot, "LEGO serial tower");
        std::string lirc = header(robot, "Linux infrared device and virtual robot") + kPulseFormat;
        // Starting at 0 makes any code line that comes before a BITS line fail the check below; a
        // later BITS line changes the width for the codes after it.
        int bits = 0;
        const TDynamicStringArray lines = readTextLines(source);
        for (size_t i = 0; i < lines.size(); ++i) {
            const std::string line = trim(lines[i]);
            if (line.empty() || StartsWith(line, "//", false)) {
                continue;
            }
            const auto [name, value] = SplitOnce(line, "=", true);
            // A prefix for error messages with the 1-based line number, e.g. the fifth line (i =
            // 4) gives "<source>:5: ".
            const std::string where = source + ":" + std::to_string(i + 1) + ": ";
            if (sameText(name, "BITS")) {
                // std::stoi throws on a non-numeric value, which main reports as a failure without
                // this line's location.
                bits = std::stoi(value);
                continue;
            }
            // Only 8 and 12 are accepted: a BITS=10 line is stored, but the next code line fails
            // here.
            if (bits != 8 && bits != 12) {
                throw EQuillonError(where + "a BITS=8 or BITS=12 line must come first");
            }
            // A value of none is passed through unchanged to all three tables.
            if (sameText(value, "none")) {
                uirt += name + "=none\n";
                lego += name + "=none\n";
                lirc += name + "=none\n";
                continue;
            }
            // Needs the $ and at least one digit after it; "$" alone or "C3" is rejected.
            if (value.size() < 2 || value[0] != '$') {
                throw EQuillonError(where + "the code must be $ and hex digits, or none: " + line);
            }
            // The digits after $ are read as hexadecimal, e.g. "$C3" gives 195; stoul throws on a
            // value with no hex digits.
            const TRobotIrCode code{static_cast<uint32_t>(std::stoul(value.substr(1), nullptr, 16)), bits};
            // The declared width must agree with the width robotCodeBitCount reports for the value
            // itself.
            if (robotCodeBitCount(code.code) != bits) {
                throw EQuillonError(where + "the code does not have " + std::to_string(bits) +
                                    " bits: " + line);
            }
            // The same code in three forms: Pronto hex and pulse lengths both end with the
            // kFrameGapMs gap, while the LEGO table gets plain decimal ("$C3" becomes 195).
            uirt += name + "=" + robotCodeToPronto(code, kFrameGapMs) + "\n";
            lego += name + "=" + std::to_string(code.code) + "\n";
            lirc += name + "=" + robotCodeToPulses(code, kFrameGapMs).toString() + "\n";
        }
        StringToFile(uirt, folder + robot + "-uirt.txt");
        StringToFile(lego, folder + robot + "-lego-serial.txt");
        StringToFile(lirc, folder + robot + "-lirc.txt");
    } catch (const std::exception& error) {
        // Every failure, from the list or from writing a file, is prefixed with the tool's name.
        std::cerr << "make-code-tables: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
