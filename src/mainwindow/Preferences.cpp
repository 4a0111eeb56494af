/*
 * Builds the Preferences dialog from three group boxes and a checkbox, fills the widgets from the
 * main configuration section of the ini file, and writes them back on OK. The constructor creates
 * every widget and then calls load, so load can assume they all exist. accept first asks problem
 * whether the entries can be kept; only when it returns an empty string are all keys written
 * through one TIniFile, and only after every write succeeds does the dialog close. The combo boxes
 * keep the stored value as item data, separate from the text shown.
 */
#include "Preferences.h"

#include "IniFile.h"
#include "SharedConstants.h"

#include <QAudioDevice>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMediaDevices>
#include <QMessageBox>
#include <QUrl>
#include <QVBoxLayout>

namespace quillon {

namespace {

// The stored infrared-device value that means the on-screen virtual robot; load compares it
// case-insensitively and accept writes it from the combo item's data.
constexpr const char* kVirtual = "virtual";

// The box is parented to the form's widget, so its group box owns it; the object name lets the box
// be found by name.
QLineEdit* addressBox(QFormLayout* form, const QString& label, const char* name, const QString& hint) {
    auto* box = new QLineEdit(form->parentWidget());
    box->setObjectName(name);
    box->setPlaceholderText(hint);
    form->addRow(label, box);
    return box;
}

// "System default" carries an empty string as its data, so choosing it stores an empty value;
// every other item stores the device description, the same text it shows.
QComboBox* deviceBox(QFormLayout* form, const QString& label, const char* name,
                     const QList<QAudioDevice>& devices) {
    auto* box = new QComboBox(form->parentWidget());
    box->setObjectName(name);
    box->addItem("System default", QString());
    for (const QAudioDevice& device : devices) {
        box->addItem(device.description(), device.description());
    }
    form->addRow(label, box);
    return box;
}

// Selects the stored value, adding it when it is not offered (a device unplugged now): a setting the
// dialog does not know is kept, not lost.
void select(QComboBox* box, const QString& stored) {
    // An empty stored value matches the "System default" item's empty data. Example: a stored "USB
    // Mic" that is unplugged becomes the item "USB Mic (not present)" with data "USB Mic", so OK
    // writes "USB Mic" back unchanged.
    int index = box->findData(stored);
    if (index < 0) {
        box->addItem(stored + " (not present)", stored);
        index = box->count() - 1;
    }
    box->setCurrentIndex(index);
}

// Empty text passes, meaning no address. Otherwise the URL must parse strictly, use http or https
// and have a host. "example.org" fails because it has no scheme and so no host.
bool webAddress(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    return text.isEmpty() ||
           (url.isValid() && (url.scheme() == "http" || url.scheme() == "https") && !url.host().isEmpty());
}

// A leading "mailto:" (7 characters) is dropped before checking. The rest needs exactly one '@',
// neither first nor last, and no space or comma: "a@b" passes, "@b" and "a@" fail, and empty
// passes.
bool mailAddress(QString text) {
    if (text.startsWith("mailto:")) {
        text.remove(0, 7);
    }
    const qsizetype at = text.indexOf('@');
    return text.isEmpty() || (at > 0 && at == text.lastIndexOf('@') && at < text.size() - 1 &&
                              !text.contains(' ') && !text.contains(','));
}

} // namespace

TfrmPreferences::TfrmPreferences(const std::string& iniFileName, QWidget* parent)
    : QDialog(parent), iniFileName_(iniFileName) {
    setObjectName("frmPreferences");
    setWindowTitle("Preferences");
    auto* rows = new QVBoxLayout(this);

    auto* web = new QGroupBox("Web addresses", this);
    auto* webForm = new QFormLayout(web);
    txtNewsAddress_ = addressBox(webForm, "News page:", "txtNewsAddress", "Quillon's own welcome page");
    txtForumAddress_ = addressBox(webForm, "Support forum:", "txtForumAddress", "none");
    txtScriptBankAddress_ = addressBox(webForm, "Script bank (Zentrove):", "txtScriptBankAddress", "none");
    txtScriptBankAddress_->setToolTip("The web site where users share scripts; the Transfer window's "
                                      "Zentrove button browses it.");
    txtBugReportAddress_ = addressBox(webForm, "Bug reports by mail to:", "txtBugReportAddress", "none");
    rows->addWidget(web);

    auto* transmitter = new QGroupBox("Transmitter", this);
    auto* transmitterForm = new QFormLayout(transmitter);
    cboTransmitter_ = new QComboBox(transmitter);
    cboTransmitter_->setObjectName("cboTransmitter");
    // load picks the transmitter by position (0 or 1), so these two items must stay in this order.
    // The first item's empty data means search for a device.
    cboTransmitter_->addItem("Look for a USB-UIRT, a LEGO tower or a Linux infrared device", QString());
    cboTransmitter_->addItem("Virtual Robot on the screen (no transmitter)", QString(kVirtual));
    transmitterForm->addRow("Commands go to:", cboTransmitter_);
    cboTowerPort_ = new QComboBox(transmitter);
    cboTowerPort_->setObjectName("cboTowerPort");
    cboTowerPort_->setEditable(true);
    cboTowerPort_->addItem(kAutomatic);
    // QDir::System is needed because device nodes are not regular files. The box is editable, so a
    // port not listed here can still be typed.
    for (const QString& port :
         QDir("/dev").entryList({"ttyUSB*", "ttyACM*", "ttyS0", "ttyS1", "ttyS2", "ttyS3"}, QDir::System)) {
        cboTowerPort_->addItem("/dev/" + port);
    }
    cboTowerPort_->setToolTip("The serial port the LEGO tower is on; automatic tries every serial port.");
    transmitterForm->addRow("LEGO tower's serial port:", cboTowerPort_);
    chkTransmitterWarning_ = new QCheckBox("Warn at start-up when no transmitter is found", transmitter);
    chkTransmitterWarning_->setObjectName("chkTransmitterWarning");
    transmitterForm->addRow(chkTransmitterWarning_);
    transmitterForm->addRow(
        new QLabel("<i>The transmitter is looked for when Quillon starts.</i>", transmitter));
    rows->addWidget(transmitter);

    auto* sound = new QGroupBox("Sound", this);
    auto* soundForm = new QFormLayout(sound);
    cboMicrophone_ = deviceBox(soundForm, "Microphone:", "cboMicrophone", QMediaDevices::audioInputs());
    cboSpeakers_ = deviceBox(soundForm, "Speakers:", "cboSpeakers", QMediaDevices::audioOutputs());
    rows->addWidget(sound);

    chkDiagnostics_ =
        new QCheckBox("Show drag and focus details in the Scripting Workshop's status bar", this);
    chkDiagnostics_->setObjectName("chkDiagnostics");
    rows->addWidget(chkDiagnostics_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &TfrmPreferences::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TfrmPreferences::reject);
    rows->addWidget(buttons);
    // Runs last, once every widget it fills exists.
    load();
}

void TfrmPreferences::load() {
    const TIniFile ini(iniFileName_);
    // Values are trimmed, and a missing key reads as empty.
    const auto read = [&ini](const char* key) {
        return QString::fromStdString(ini.readString(SECTION_MAIN_CONFIGURATION, key, "")).trimmed();
    };
    txtNewsAddress_->setText(read(KEY_NEWS_URL));
    txtForumAddress_->setText(read(KEY_FORUM_URL));
    txtScriptBankAddress_->setText(read(KEY_SCRIPT_BANK_URL));
    txtBugReportAddress_->setText(read(KEY_BUG_REPORT_ADDRESS));
    // Any stored value other than "virtual" selects the search item, so OK writes an empty device
    // value in its place.
    cboTransmitter_->setCurrentIndex(
        read(KEY_INFRARED_DEVICE).compare(kVirtual, Qt::CaseInsensitive) == 0 ? 1 : 0);
    const QString port = read(KEY_TOWER_PORT);
    // An empty port shows as kAutomatic; accept maps kAutomatic back to empty.
    cboTowerPort_->setCurrentText(port.isEmpty() ? QString(kAutomatic) : port);
    // The checkbox shows the inverse of the stored hide flag.
    chkTransmitterWarning_->setChecked(
        !ini.readBool(SECTION_MAIN_CONFIGURATION, KEY_HIDE_TRANSMITTER_WARNING, false));
    select(cboMicrophone_, read(KEY_AUDIO_INPUT_DEVICE));
    select(cboSpeakers_, read(KEY_AUDIO_OUTPUT_DEVICE));
    chkDiagnostics_->setChecked(ini.readBool(SECTION_MAIN_CONFIGURATION, KEY_DIAGNOSTICS, false));
}

// Fields are checked in order, and the first bad one gets the focus and the message; later fields
// are not checked until it is corrected.
QString TfrmPreferences::problem() const {
    const std::pair<QLineEdit*, const char*> addresses[] = {{txtNewsAddress_, "news page"},
                                                            {txtForumAddress_, "support forum"},
                                                            {txtScriptBankAddress_, "script bank"}};
    for (const auto& [box, what] : addresses) {
        if (!webAddress(box->text().trimmed())) {
            box->setFocus();
            return QString("The %1's address must be a web address beginning with http:// or https://, or "
                           "nothing.")
                .arg(what);
        }
    }
    if (!mailAddress(txtBugReportAddress_->text().trimmed())) {
        txtBugReportAddress_->setFocus();
        return "Bug reports need an e-mail address such as name@example.org, or nothing.";
    }
    const QString port = cboTowerPort_->currentText().trimmed();
    // Accepted: kAutomatic, empty, or an absolute path. "ttyUSB0" is refused and "/dev/ttyUSB0" is
    // accepted; whether the device exists is not checked.
    if (port != kAutomatic && !port.isEmpty() && !QDir::isAbsolutePath(port)) {
        cboTowerPort_->setFocus();
        return "The LEGO tower's serial port is a device such as /dev/ttyUSB0, or " + QString(kAutomatic) +
               ".";
    }
    return {};
}

void TfrmPreferences::accept() {
    // Returning without QDialog::accept keeps the dialog open, with the focus on the field that
    // problem named.
    if (const QString why = problem(); !why.isEmpty()) {
        QMessageBox::warning(this, windowTitle(), why);
        return;
    }
    const auto text = [](const QString& value) {
        return value.trimmed().toStdString();
    };
    const QString port = cboTowerPort_->currentText().trimmed();
    // Any exception from opening or writing the file is shown as a critical message, and the
    // dialog stays open.
    try {
        TIniFile ini(iniFileName_);
        const auto write = [&ini](const char* key, const std::string& value) {
            ini.writeString(SECTION_MAIN_CONFIGURATION, key, value);
        };
        write(KEY_NEWS_URL, text(txtNewsAddress_->text()));
        write(KEY_FORUM_URL, text(txtForumAddress_->text()));
        write(KEY_SCRIPT_BANK_URL, text(txtScriptBankAddress_->text()));
        write(KEY_BUG_REPORT_ADDRESS, text(txtBugReportAddress_->text()));
        write(KEY_INFRARED_DEVICE, text(cboTransmitter_->currentData().toString()));
        // kAutomatic is stored as an empty string, which load shows as kAutomatic again.
        write(KEY_TOWER_PORT, port == kAutomatic ? std::string() : text(port));
        // The hide flag is stored as the inverse of the checkbox, matching load.
        ini.writeBool(SECTION_MAIN_CONFIGURATION, KEY_HIDE_TRANSMITTER_WARNING,
                      !chkTransmitterWarning_->isChecked());
        write(KEY_AUDIO_INPUT_DEVICE, text(cboMicrophone_->currentData().toString()));
        write(KEY_AUDIO_OUTPUT_DEVICE, text(cboSpeakers_->currentData().toString()));
        ini.writeBool(SECTION_MAIN_CONFIGURATION, KEY_DIAGNOSTICS, chkDiagnostics_->isChecked());
    } catch (const std::exception& error) {
        QMessageBox::critical(this, windowTitle(), QString::fromStdString(error.what()));
        return;
    }
    // Reached only after every write has succeeded, so the dialog closes only on a complete save.
    QDialog::accept();
}

} // namespace quillon
