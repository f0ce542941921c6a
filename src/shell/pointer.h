#pragma once

#include <QObject>

namespace plicato {

// The main window's mouse-pointer value. It is also the window's busy signal: while it
// is Hourglass the list-editing operations refuse to act and hover feedback leaves it.
class WindowPointer : public QObject {
    Q_OBJECT
public:
    static constexpr int Default = 0;
    static constexpr int Hourglass = 11;
    static constexpr int Custom = 99;

    using QObject::QObject;

    int value() const { return value_; }
    bool isBusy() const { return value_ == Hourglass; }
    void setValue(int value)
    {
        if (value_ == value)
            return;
        value_ = value;
        emit changed(value_);
    }

    // Hover feedback: over a push button the custom image, over any other surface with a
    // rule the default pointer; neither replaces the hourglass.
    void hoverButton()
    {
        if (!isBusy())
            setValue(Custom);
    }
    void hoverSurface()
    {
        if (!isBusy())
            setValue(Default);
    }

signals:
    void changed(int value);

private:
    int value_ = Default;
};

}  // namespace plicato
