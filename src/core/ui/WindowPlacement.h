#pragma once

class QWidget;

namespace quillon {

class TIniFile;

// A window's place in the configuration file, in the section named after its object name.
void SaveFormPosToIniFile(const QWidget& form, TIniFile& ini);
void LoadFormPosFromIniFile(QWidget& form, const TIniFile& ini, bool positionOnly);

} // namespace quillon
