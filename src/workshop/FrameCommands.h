#pragma once

#include "ColorTable.h"
#include "QtColor.h"

#include <QWidget>

#include <functional>
#include <string>

class QLabel;
class QPushButton;

namespace quillon {

class TBitBtnExtended;
class TCommandDetails;
class TCommandGroupDetails;
class TRobosapienCommands;

// One command group as a grid of command buttons in up to four columns; a click reports the
// command's name.
class TFrameCommands : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMaxColumns = 4;
    // The size of a command button, the size of a block on the work area.
    static constexpr int kButtonWidth = 300;
    static constexpr int kButtonHeight = 23;

    explicit TFrameCommands(QWidget* parent);

    void setNumColumns(int columns) { numColumns_ = columns; }
    int numColumns() const { return numColumns_; }
    void setFormTitle(const std::string& title);
    const std::string& formTitle() const { return formTitle_; }
    void setColumnHeader(int column, const std::string& text);
    // Raises for a column outside 0 to 3.
    TBitBtnExtended* addCommand(const TCommandDetails& details, int column, const std::string& bitmapFile,
                                int width, int height);
    void setPanelsColor(TColor colour);
    TColor panelColour() const { return panelColour_; }
    // Raises when no child has that name.
    QWidget* findControlForColumn(const std::string& prefix, int column) const;
    static void validateColumnNumber(int column);

    std::function<void(const std::string& commandName)> OnCommandClick;

signals:
    void cancelled();

private:
    void doControlClick(const TBitBtnExtended& button);

    QWidget* pnlHeader_ = nullptr;
    QWidget* pnlButtons_ = nullptr;
    QPushButton* cmdCancel_ = nullptr;
    int numColumns_ = 0;
    TColor panelColour_ = clSilver;
    std::string formTitle_;
};

// Builds one command group's frame of buttons on a parent (a picker window or another window's tab).
// Raises when the group's column headers do not match its column count.
TFrameCommands* buildCommandPickerFrame(const TRobosapienCommands& database,
                                        const TCommandGroupDetails& group, QWidget* parent);
// The program folder's picture file of a group.
std::string groupToBitmapFilename(const TCommandGroupDetails& group);

} // namespace quillon
