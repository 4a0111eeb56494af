/*
 * Shows rich-text help documents in a read-only box. setRtfText turns parsed paragraphs and runs
 * into Qt blocks and character formats. TInstructionsBox picks the file and fills in its command
 * names when a database is set. It keeps the shown name and folder so that a Ctrl+click can reload
 * them.
 */
#include "InstructionsBox.h"

#include "FileHelpers.h"
#include "HelpCode.h"
#include "RtfDocument.h"

#include <QMouseEvent>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

namespace quillon {

void setRtfText(QTextDocument& document, const std::string& rtf) {
    document.clear();
    QTextCursor cursor(&document);
    bool first = true;
    for (const TRtfParagraph& paragraph : parseRtf(rtf)) {
        // A block is inserted only between paragraphs, so the document never ends with an empty
        // line.
        if (!first) {
            cursor.insertBlock();
        }
        first = false;
        for (const TRtfRun& run : paragraph.runs) {
            QTextCharFormat format;
            format.setFontWeight(run.bold ? QFont::Bold : QFont::Normal);
            format.setFontItalic(run.italic);
            format.setFontUnderline(run.underline);
            // Half points become points: the default 24 gives 12.
            format.setFontPointSize(run.fontSizeHalfPoints / 2.0);
            if (run.color) {
                // The colour is packed as 0xRRGGBB, so 0xFF8000 gives red 255, green 128, blue 0.
                // An automatic colour leaves the document's default foreground.
                format.setForeground(
                    QColor((*run.color >> 16) & 0xFF, (*run.color >> 8) & 0xFF, *run.color & 0xFF));
            }
            cursor.insertText(QString::fromStdString(run.text), format);
        }
    }
}

TInstructionsBox::TInstructionsBox(QWidget* parent) : QTextBrowser(parent) {
    setReadOnly(true);
    // Clicked links do not replace the shown document.
    setOpenLinks(false);
}

void TInstructionsBox::loadInstructions(const std::string& documentName, bool force,
                                        const std::string& defaultDocument, const std::string& folder) {
    const std::string name = fileExists(folder + documentName) ? documentName : defaultDocument;
    // The fallback comes first, so a missing document whose default is already shown also returns
    // early unless forced.
    if (name.empty() || (name == documentName_ && !force) || !fileExists(folder + name)) {
        return;
    }
    std::string text = loadStringFromFile(folder + name);
    if (database_ != nullptr) {
        text = postProcessHelpDocument(text, *database_);
    }
    setRtfText(*document(), text);
    documentName_ = name;
    folder_ = folder;
    setToolTip(QString::fromStdString(name));
}

void TInstructionsBox::reloadInstructions(const std::string& folder) {
    if (!documentName_.empty()) {
        // With an empty default, a file that has since gone leaves the box unchanged.
        loadInstructions(documentName_, true, {}, folder);
    }
}

void TInstructionsBox::mousePressEvent(QMouseEvent* event) {
    if ((event->modifiers() & Qt::ControlModifier) != 0) {
        reloadInstructions(folder_);
    }
    // The press still goes on to the normal handling, so selection keeps working on a Ctrl+click.
    QTextBrowser::mousePressEvent(event);
}

} // namespace quillon
