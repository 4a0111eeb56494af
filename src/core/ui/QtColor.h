#pragma once

#include "ColorTable.h"

#include <QColor>

namespace quillon {

// A TColor (0x00BBGGRR) as a Qt colour.
QColor toQColor(TColor colour);

} // namespace quillon
