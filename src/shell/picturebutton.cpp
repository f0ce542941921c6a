/*
 * Paints the button as its style's plain face, then draws its picture centred near the top and the
 * caption wrapped beneath it.
 */
#include "picturebutton.h"

#include <QStyleOptionButton>
#include <QStylePainter>

namespace plicato {

void PictureButton::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // Text and icon are cleared so that the style draws only the face; both are drawn by hand
    // below.
    option.text.clear();
    option.icon = QIcon();
    painter.drawControl(QStyle::CE_PushButton, option);

    const int side = 28;
    const QRect area = rect().adjusted(3, 5, -3, -3);
    const QRect pictureRect(area.center().x() - side / 2 + 1, area.top(), side, side);
    picture_.paint(&painter, pictureRect, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
    // The caption gets whatever height is left below the picture after a 3-pixel gap.
    const QRect textRect(area.left(), pictureRect.bottom() + 3, area.width(), area.bottom() - pictureRect.bottom() - 3);
    painter.setPen(palette().color(QPalette::ButtonText));
    painter.drawText(textRect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, text());
}

}  // namespace plicato
