#pragma once

#include <QUrl>

class QWidget;

namespace quillon {

// Opens a document or page with the desktop's default handler; when that fails, says why in a
// message box. False when nothing was opened.
bool shellOpen(QWidget* parent, const QUrl& url);

// Opens the maker's support forum, whose address is a setting in quillon.ini; without one, says
// where to set it.
void visitForum(QWidget* parent);

} // namespace quillon
