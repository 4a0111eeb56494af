#pragma once

#include <QDialog>

#include <string>

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace quillon {

class TIniFile;

// Tools > Preferences: the settings of quillon.ini a user may want to change (web addresses, the
// transmitter, the sound devices, the workshop's diagnostics), read when it opens and written
// through the settings file's lock when the user presses OK.
class TfrmPreferences : public QDialog {
    Q_OBJECT

public:
    // The choice that leaves a setting to the system (the default sound device, every serial port).
    static constexpr const char* kAutomatic = "(automatic)";

    TfrmPreferences(const std::string& iniFileName, QWidget* parent = nullptr);

    QLineEdit* newsAddress() const { return txtNewsAddress_; }
    QLineEdit* forumAddress() const { return txtForumAddress_; }
    QLineEdit* scriptBankAddress() const { return txtScriptBankAddress_; }
    QLineEdit* bugReportAddress() const { return txtBugReportAddress_; }
    QComboBox* transmitter() const { return cboTransmitter_; }
    QComboBox* towerPort() const { return cboTowerPort_; }
    QCheckBox* transmitterWarning() const { return chkTransmitterWarning_; }
    QComboBox* microphone() const { return cboMicrophone_; }
    QComboBox* speakers() const { return cboSpeakers_; }
    QCheckBox* diagnostics() const { return chkDiagnostics_; }

    // OK: the entries checked and written; what is wrong is said and the dialog stays.
    void accept() override;

private:
    void load();
    // Why the entries cannot be kept; empty when they can.
    QString problem() const;

    std::string iniFileName_;
    QLineEdit* txtNewsAddress_ = nullptr;
    QLineEdit* txtForumAddress_ = nullptr;
    QLineEdit* txtScriptBankAddress_ = nullptr;
    QLineEdit* txtBugReportAddress_ = nullptr;
    QComboBox* cboTransmitter_ = nullptr;
    QComboBox* cboTowerPort_ = nullptr;
    QCheckBox* chkTransmitterWarning_ = nullptr;
    QComboBox* cboMicrophone_ = nullptr;
    QComboBox* cboSpeakers_ = nullptr;
    QCheckBox* chkDiagnostics_ = nullptr;
};

} // namespace quillon
