#pragma once

namespace plicato {

// The busy signal shared by the long operations and the list editing: the join and the
// folder adder raise it while they run, and Move Up, Move Down, removal, clearing and the
// in-list drag do nothing while it is raised. The window shows it as its hourglass; a
// caller without a window keeps it in a BusyFlag.
class BusySignal {
public:
    virtual ~BusySignal() = default;
    virtual bool isBusy() const = 0;
    virtual void setBusy(bool busy) = 0;
};

// A busy signal that is nothing but its flag.
class BusyFlag : public BusySignal {
public:
    bool isBusy() const override { return busy_; }
    void setBusy(bool busy) override { busy_ = busy; }

private:
    bool busy_ = false;
};

}  // namespace plicato
