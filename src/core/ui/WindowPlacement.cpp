#include "WindowPlacement.h"

#include "FormPosition.h"
#include "IniFile.h"

#include <QWidget>

namespace quillon {

void SaveFormPosToIniFile(const QWidget& form, TIniFile& ini) {
    const QRect frame = form.frameGeometry();
    SaveFormPosToIniFile(form.objectName().toStdString(),
                         TFormPlacement{frame.top(), frame.left(), form.height(), form.width()}, ini);
}

void LoadFormPosFromIniFile(QWidget& form, const TIniFile& ini, bool positionOnly) {
    TFormPlacement placement{form.y(), form.x(), form.height(), form.width(), TFormPlacementMode::designed};
    LoadFormPosFromIniFile(form.objectName().toStdString(), placement, ini, positionOnly);
    form.move(placement.left, placement.top);
    if (!positionOnly) {
        form.resize(placement.width, placement.height);
    }
}

} // namespace quillon
