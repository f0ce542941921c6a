/*
 * Keeps the bar's own text and repaints to show it.
 */
#include "textprogressbar.h"

namespace plicato {

void TextProgressBar::setBarText(const QString& text)
{
    barText_ = text;
    update();
}

}  // namespace plicato
