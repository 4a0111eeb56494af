#include "UnsavedChanges.h"

#include <QMessageBox>

namespace quillon {

TUnsavedChoice askAboutUnsavedChanges(QWidget* parent, const QString& title, const QString& question) {
    switch (QMessageBox::question(parent, title, question,
                                  QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel,
                                  QMessageBox::Save)) {
    case QMessageBox::Save:
        return TUnsavedChoice::save;
    case QMessageBox::Discard:
        return TUnsavedChoice::discard;
    default:
        return TUnsavedChoice::cancel;
    }
}

} // namespace quillon
