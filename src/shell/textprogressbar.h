#pragma once

#include <QProgressBar>
#include <QString>

namespace plicato {

// ProgressBar1: a 0..100 bar that shows a text of the program's choosing on it. The text
// is shown as it is (a "%" in a file name is not a placeholder).
class TextProgressBar : public QProgressBar {
    Q_OBJECT
public:
    using QProgressBar::QProgressBar;
    void setBarText(const QString& text);
    QString text() const override { return barText_; }

private:
    QString barText_;
};

}  // namespace plicato
