#pragma once

#include <QIcon>
#include <QPushButton>

namespace plicato {

// A push button with its picture above its caption; the caption wraps onto a second line
// when the button is too narrow for it (the move buttons are tall and narrow).
class PictureButton : public QPushButton {
public:
    PictureButton(const QIcon& picture, QWidget* parent) : QPushButton(parent), picture_(picture) {}

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QIcon picture_;
};

}  // namespace plicato
