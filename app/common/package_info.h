#pragma once

#include <QString>

namespace nestbay {

// The program's version text: the product version up to the first "+" ("1.0.2+3" gives "1.0.2"),
// empty when there is none.
QString versionText();

}  // namespace nestbay
