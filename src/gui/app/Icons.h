#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>

namespace marvex
{

// The 16 x 15 button images of both toolbars, by command id.
QPixmap ToolbarImage(unsigned commandId);
// The program's icon: a total station on its tripod beside a data sheet.
QImage AppIconImage(int size);
QIcon AppIcon();
// The icon of a table window.
QIcon TableIcon();

} // namespace marvex
