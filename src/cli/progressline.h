#pragma once

#include <QString>

namespace plicato::cli {

// The progress of a command on stderr: on a terminal one line, "  42% text", rewritten
// in place; nothing when stderr is not a terminal. An error line printed meanwhile
// clears it first, so that it does not end up behind the progress.
class ProgressLine {
public:
    ProgressLine();
    ~ProgressLine() { end(); }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void show(double percent, const QString& text);
    // Erases the progress line (before an error line).
    void clear();
    // Leaves the progress line as it stands, on a line of its own.
    void end();

private:
    bool terminal_;
    bool shown_ = false;
};

}  // namespace plicato::cli
