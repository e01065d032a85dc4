// The program's icon and the picture of the main window, drawn here rather than loaded.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace tavolin {

// The handheld with a page of text: the window icon and the About box's picture.
QIcon TavolinIcon();
// That icon drawn in a square of `size` pixels.
QPixmap TavolinIconPixmap(int size);
// The 77 x 48 pixel picture at the top right of the main window.
QPixmap HandheldPicture();

}  // namespace tavolin
