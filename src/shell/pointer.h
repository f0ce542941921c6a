#pragma once

#include "core/busysignal.h"

#include <functional>
#include <utility>

namespace plicato {

// The main window's mouse-pointer value. It is also the window's busy signal: busy is the
// hourglass, and hover feedback leaves the hourglass alone.
class WindowPointer : public BusySignal {
public:
    static constexpr int Default = 0;
    static constexpr int Hourglass = 11;
    static constexpr int Custom = 99;

    int value() const { return value_; }
    void setValue(int value)
    {
        if (value_ == value)
            return;
        value_ = value;
        if (onChange_)
            onChange_(value_);
    }

    // Called with the new value at every change (the window shows the matching pointer).
    void setOnChange(std::function<void(int)> onChange) { onChange_ = std::move(onChange); }

    // BusySignal: raising it shows the hourglass, lowering it the default pointer.
    bool isBusy() const override { return value_ == Hourglass; }
    void setBusy(bool busy) override { setValue(busy ? Hourglass : Default); }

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

private:
    int value_ = Default;
    std::function<void(int)> onChange_;
};

}  // namespace plicato
