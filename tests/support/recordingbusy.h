#pragma once

#include "core/busysignal.h"

#include <vector>

namespace plicato::test {

// A busy signal that records each change of its state (setting the state it already has
// is no change).
class RecordingBusy : public BusySignal {
public:
    bool isBusy() const override { return busy_; }
    void setBusy(bool busy) override
    {
        if (busy_ == busy)
            return;
        busy_ = busy;
        changes.push_back(busy);
    }

    std::vector<bool> changes;

private:
    bool busy_ = false;
};

}  // namespace plicato::test
