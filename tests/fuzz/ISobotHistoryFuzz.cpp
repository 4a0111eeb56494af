// An i-SOBOT Lab history file as "Load History File" reads it, every entry then clicked: loaded into the
// bit boxes and transmitted (no tower here, so nothing goes out). The lab's message boxes are closed
// as soon as they are up.
//
// The file dialog of "Load History File" is left out: the lab reads the chosen file with readTextLines
// and lists each line, which is done here.

#include "FileHelpers.h"
#include "FuzzInput.h"
#include "ISobotLab.h"
#include "TextHelpers.h"
#include "TransmitObject.h"

#include <QApplication>
#include <QLineEdit>
#include <QTimer>

#include <optional>

using namespace quillon;

namespace {

// At most this many entries of one file are clicked: each refused one costs a message box.
constexpr size_t kEntriesClicked = 32;

// Made once and never destroyed: the widgets would outlive Qt's own globals at exit.
TfrmISOBOTLab& lab() {
    static TfrmISOBOTLab* const window = [] {
        static int argc = 1;
        static char name[] = "fuzz_isobot_history";
        static char* argv[] = {name, nullptr};
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv);
        auto* lab = new TfrmISOBOTLab(*new TTransmitObject(nullptr, fuzz::factoryCommands()));
        lab->show();
        auto* closer = new QTimer(lab);
        QObject::connect(closer, &QTimer::timeout, [] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                modal->close();
            }
        });
        closer->start(0);
        return lab;
    }();
    return *window;
}

// The entry's digits, when the lab takes it whole: only "0", "1" and blanks, at most one per box.
std::optional<std::string> digitsOf(const QString& entry) {
    // Longer than a line box holds: what is left of it is not the entry.
    if (entry.size() >= QLineEdit().maxLength()) {
        return std::nullopt;
    }
    std::string digits;
    for (const char c : trim(entry.toStdString())) {
        if (c == ' ') {
            continue;
        }
        if (c != '0' && c != '1') {
            return std::nullopt;
        }
        digits += c;
    }
    if (digits.size() > static_cast<size_t>(TfrmISOBOTLab::kBitCount)) {
        return std::nullopt;
    }
    return digits;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TfrmISOBOTLab& window = lab();
    const auto& tree = fuzz::fuzzTree();
    const std::string fileName = tree.userPath("history.txt");
    tree.write(fileName, std::string(reinterpret_cast<const char*>(data), size));
    const TDynamicStringArray lines = readTextLines(fileName);
    for (size_t i = 0; i < lines.size() && i < kEntriesClicked; ++i) {
        const QString entry = QString::fromStdString(lines[i]);
        try {
            window.listEntryClicked(entry);
        } catch (const std::exception&) {
            // The lab's error report.
        }
        if (const std::optional<std::string> digits = digitsOf(entry)) {
            for (size_t box = 0; box < digits->size(); ++box) {
                if (window.bitBox(static_cast<int>(box))->text() != QChar((*digits)[box])) {
                    fuzz::fault("the entry \"" + lines[i] + "\" is not in the boxes");
                }
            }
        }
    }
    return 0;
}
