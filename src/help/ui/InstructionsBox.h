#pragma once

#include <QTextBrowser>

#include <string>

namespace quillon {

class TRobosapienCommands;

// A rich-text box showing one of the help documents of the "help/" folder, with the robot's
// command names filled in. Remembers the document it shows (also as its tool tip) and reloads it
// on a Ctrl+click.
class TInstructionsBox : public QTextBrowser {
    Q_OBJECT

public:
    explicit TInstructionsBox(QWidget* parent = nullptr);

    // The database that fills the place-holders; may be null until one is loaded.
    void setCommandDatabase(const TRobosapienCommands* database) { database_ = database; }
    const std::string& documentName() const { return documentName_; }

    // Shows documentName from folder, or defaultDocument when that file does not exist. Nothing
    // changes when the file is missing, or when it is already shown and force is off.
    void loadInstructions(const std::string& documentName, bool force, const std::string& defaultDocument,
                          const std::string& folder);
    void reloadInstructions(const std::string& folder);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    const TRobosapienCommands* database_ = nullptr;
    std::string documentName_;
    std::string folder_;
};

// Fills a document with the rich text of our help files.
void setRtfText(class QTextDocument& document, const std::string& rtf);

} // namespace quillon
