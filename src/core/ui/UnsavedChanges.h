#pragma once

class QString;
class QWidget;

namespace quillon {

enum class TUnsavedChoice { save, discard, cancel };

// Asks what to do with changes that would otherwise be lost: Save (the default), Discard or Cancel;
// Escape and closing the box cancel.
TUnsavedChoice askAboutUnsavedChanges(QWidget* parent, const QString& title, const QString& question);

} // namespace quillon
