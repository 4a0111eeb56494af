/*
 * Asks Save, Discard or Cancel before changes are lost, and turns the answer into whether the
 * caller may go on.
 */
#include "UnsavedChanges.h"

#include <QMessageBox>

namespace quillon {

bool mayLoseChanges(QWidget* parent, const QString& title, const QString& question,
                    const std::function<bool()>& save) {
    switch (QMessageBox::question(parent, title, question,
                                  QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel,
                                  QMessageBox::Save)) {
    case QMessageBox::Save:
        // The caller's save decides: a save that returns false keeps the changes, just as Cancel
        // does.
        return save();
    case QMessageBox::Discard:
        return true;
    default:
        return false;
    }
}

} // namespace quillon
