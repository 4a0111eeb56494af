/*
 * The low byte is red, so 0x000000FF becomes pure red.
 */
#include "QtColor.h"

namespace quillon {

QColor toQColor(TColor colour) {
    return QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                  static_cast<int>((colour >> 16) & 0xFF));
}

} // namespace quillon
