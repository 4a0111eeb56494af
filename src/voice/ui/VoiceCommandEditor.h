#pragma once

#include <QDialog>

#include <string>

class QTableWidget;
class QTabWidget;

namespace quillon {

class TInstructionsBox;
class TQuillonSession;
class TfrmTestVoiceCommand;

// The voice command editor: the phrases of the robot's commands and of the voice-activated scripts in
// two grids. A click on a row opens the tester; a phrase the engine heard takes the old one's place
// and is saved at once.
class TfrmVoiceCommandEditor : public QDialog {
    Q_OBJECT

public:
    TfrmVoiceCommandEditor(TQuillonSession& session, TfrmTestVoiceCommand& tester, QWidget* parent = nullptr);

    void reloadGrids();
    // What a click on a row does: test a new phrase for it and keep it.
    void changePhrase(QTableWidget& grid, int row);
    // Keeps a tested phrase in place of the row's: saved at once; a save that fails changes nothing.
    void applyPhrase(QTableWidget& grid, int row, const std::string& newPhrase);

    QTableWidget* basicCommands() const { return sgridBasicCommands_; }
    QTableWidget* myCommands() const { return sgridMyCommands_; }
    QTabWidget* tabs() const { return tabs_; }

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void changeCommandPhrase(const std::string& oldPhrase, const std::string& newPhrase);
    void changeScriptPhrase(const std::string& oldPhrase, const std::string& newPhrase);
    void tabChanged();

    TQuillonSession& session_;
    TfrmTestVoiceCommand& tester_;
    TInstructionsBox* memoInstructions_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    QTableWidget* sgridBasicCommands_ = nullptr;
    QTableWidget* sgridMyCommands_ = nullptr;
    bool startedUp_ = false;
};

} // namespace quillon
