/*
 * Builds the frame that shows one command group as labelled white columns of command buttons, with
 * a coloured header bar, a main area and a bottom bar holding CANCEL. The constructor creates four
 * header labels and four column panels, named by column number. setColumnHeader and addCommand
 * find them again by that name through findControlForColumn. Each added button keeps a pointer to
 * its command's details, and a click passes the command's name to OnCommandClick.
 * buildCommandPickerFrame runs the whole sequence for one group of the command database: title,
 * headers, one button per command, and then the bar colour.
 */
#include "FrameCommands.h"

#include "AppPaths.h"
#include "BitBtnExtended.h"
#include "CommandDetails.h"
#include "Conversions.h"
#include "QuillonError.h"
#include "RobosapienCommands.h"
#include "SharedConstants.h"
#include "TextHelpers.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace quillon {

namespace {

// Each column panel is this wide; kColumnX holds the left edge of each panel inside the main area,
// and kLabelX holds the left edge of each header label.
constexpr int kColumnWidth = 304;
constexpr int kLabelX[TFrameCommands::kMaxColumns] = {8, 312, 616, 928};
constexpr int kColumnX[TFrameCommands::kMaxColumns] = {1, 308, 616, 924};

// Qt paints a widget's Window palette colour only when auto-fill is on, so both the colour and the
// flag are set here.
void setBackground(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

} // namespace

TFrameCommands::TFrameCommands(QWidget* parent) : QWidget(parent) {
    setObjectName("FrameCommands");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    pnlHeader_ = new QWidget(this);
    pnlHeader_->setObjectName("pnlHeader");
    // 23 and 29 rather than 25 and 31: the picker's height leaves 52 pixels for the two bars, and
    // the last row of buttons must not be cut off.
    pnlHeader_->setFixedHeight(23);
    for (int column = 0; column < kMaxColumns; ++column) {
        auto* label = new QLabel(pnlHeader_);
        label->setObjectName(QString("lblColumn%1").arg(column));
        label->move(kLabelX[column], 4);
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
    }
    layout->addWidget(pnlHeader_);

    // All four column panels are always created, whatever the group's column count, so a name
    // lookup never fails for columns 0 to 3.
    auto* pnlMain = new QWidget(this);
    pnlMain->setObjectName("pnlMain");
    setBackground(pnlMain, toQColor(0xF0CAA6)); // sky blue
    for (int column = 0; column < kMaxColumns; ++column) {
        auto* panel = new QFrame(pnlMain);
        panel->setObjectName(QString("pnlColumn%1").arg(column));
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panel->setLineWidth(1);
        setBackground(panel, Qt::white);
        // The panels are 2000 pixels tall, so they reach past the last button however many a
        // column gets.
        panel->setGeometry(kColumnX[column], 0, kColumnWidth, 2000);
    }
    layout->addWidget(pnlMain, 1);

    pnlButtons_ = new QWidget(this);
    pnlButtons_->setObjectName("pnlButtons");
    pnlButtons_->setFixedHeight(29);
    auto* buttons = new QHBoxLayout(pnlButtons_);
    buttons->setContentsMargins(4, 2, 4, 2);
    buttons->addStretch(1);
    cmdCancel_ = new QPushButton("CANCEL", pnlButtons_);
    cmdCancel_->setObjectName("cmdCancel");
    connect(cmdCancel_, &QPushButton::clicked, this, &TFrameCommands::cancelled);
    buttons->addWidget(cmdCancel_);
    layout->addWidget(pnlButtons_);
}

void TFrameCommands::setFormTitle(const std::string& title) {
    formTitle_ = title;
    setWindowTitle(QString::fromStdString(title));
}

void TFrameCommands::setColumnHeader(int column, const std::string& text) {
    auto* label = qobject_cast<QLabel*>(findControlForColumn("lblColumn", column));
    label->setText(QString::fromStdString(text));
    label->adjustSize();
}

// Static so that callers can check a column number before any frame exists. The valid range is 0
// to kMaxColumns - 1.
void TFrameCommands::validateColumnNumber(int column) {
    if (column < 0 || column >= kMaxColumns) {
        throw EQuillonError("(TFrameCommands.validateColumnNumber) Invalid column number: " + SStr(column) +
                            ".");
    }
}

// The column is checked first, so a bad number is reported as such instead of as a missing name.
// With prefix "pnlColumn" and column 2, the child looked up is "pnlColumn2".
QWidget* TFrameCommands::findControlForColumn(const std::string& prefix, int column) const {
    validateColumnNumber(column);
    const std::string name = prefix + SStr(column);
    auto* control = findChild<QWidget*>(QString::fromStdString(name));
    if (control == nullptr) {
        throw EQuillonError("(TFrameCommands.findControlForColumn) Invalid control name: " + name + ".");
    }
    return control;
}

// The button's row is the number of buttons already in that column. The third button in a column
// with height 23 therefore lands at y = 46. Buttons go down in the order they are added.
TBitBtnExtended* TFrameCommands::addCommand(const TCommandDetails& details, int column,
                                            const std::string& bitmapFile, int width, int height) {
    QWidget* panel = findControlForColumn("pnlColumn", column);
    const int index =
        static_cast<int>(panel->findChildren<TBitBtnExtended*>(Qt::FindDirectChildrenOnly).size());
    auto* button = new TBitBtnExtended(panel, bitmapFile, width, height);
    // The columns keep their places: the frame is as wide as its last column, so that whoever holds
    // it scrolls to that column rather than cut it off.
    setMinimumWidth(std::max(minimumWidth(), kColumnX[column] + kColumnWidth));
    button->setObjectName(QString::fromStdString(details.commandName));
    // Only a pointer is kept, so the details must outlive the button.
    button->commandDetails = &details;
    button->move(4, height * index);
    // Phrases {"walk", "go"} with voice recognition enabled print as "walk | go *".
    std::string text = implode(details.voiceRecoPhrases, " | ");
    if (details.enableVoiceReco) {
        text += " *";
    }
    button->printText(text, 7, 10);
    button->setToolTip(QString::fromStdString(details.commandTitle));
    connect(button, &QPushButton::clicked, this, [this, button] { doControlClick(*button); });
    return button;
}

// Only the header and the button bar take the group colour. The main area keeps its own
// background.
void TFrameCommands::setPanelsColor(TColor colour) {
    panelColour_ = colour;
    setBackground(pnlHeader_, toQColor(colour));
    setBackground(pnlButtons_, toQColor(colour));
}

// Does nothing when no handler is set or the button carries no details.
void TFrameCommands::doControlClick(const TBitBtnExtended& button) {
    if (OnCommandClick && button.commandDetails != nullptr) {
        OnCommandClick(button.commandDetails->commandName);
    }
}

std::string groupToBitmapFilename(const TCommandGroupDetails& group) {
    return GetExePath() + GRAPHICS_FOLDER + group.bitmapFileName;
}

// The headers are joined with ", ", split again on commas and trimmed, so {"Arms", "Legs"} gives
// two headers, "Arms" and "Legs". Their count must match numberOfColumns before any widget is
// created.
TFrameCommands* buildCommandPickerFrame(const TRobosapienCommands& database,
                                        const TCommandGroupDetails& group, QWidget* parent) {
    const std::string headersText = implode(group.columnHeaders, ", ");
    const TDynamicStringArray headers = Split(headersText, ',', true);
    if (static_cast<int>(headers.size()) != group.numberOfColumns) {
        throw EQuillonError("(TfrmScriptShop.buildCommandPickerForm) Invalid number of headers: " +
                            SStr(static_cast<int>(headers.size())) + ".");
    }
    auto* frame = new TFrameCommands(parent);
    frame->setNumColumns(group.numberOfColumns);
    frame->setFormTitle(group.groupTitle);
    for (size_t i = 0; i < headers.size(); ++i) {
        frame->setColumnHeader(static_cast<int>(i), trim(headers[i]));
    }
    const std::string picture = groupToBitmapFilename(group);
    // Each command goes into its own groupColumnNumber. addCommand raises for a column outside 0
    // to 3, and the frame then stays only partly filled.
    for (const TCommandDetails* command : database.getCommandsInGroup(group.groupName)) {
        frame->addCommand(*command, command->groupColumnNumber, picture, TFrameCommands::kButtonWidth,
                          TFrameCommands::kButtonHeight);
    }
    frame->setPanelsColor(group.groupColor);
    return frame;
}

} // namespace quillon
