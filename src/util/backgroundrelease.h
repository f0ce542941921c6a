#pragma once

// Removing a large file whose content is freed beside the caller's work.

#include <thread>
#include <vector>

namespace plicato {

// Removing a file frees its pages and disk blocks, and for a large file that is most of
// the time the removal takes: about 13 ms for an earlier joined.msg of 23 MB. A file
// removed while open leaves its folder at once and is freed when its last descriptor
// closes; here a thread of its own does that closing while the caller goes on.
//
// Measured with the whole-process join (bench/engine_join_bench's inputs, 2 cores,
// medians of 20 to 30 alternating runs against the same program removing the earlier
// output itself): 200 generated messages take 14 % less time (six comparisons, 8 % to
// 17 %), 200 corpus messages 8 % less (three comparisons, 7 % to 9 %); the processor
// time is the same. Handing over each small attachment copy the same way costs more than
// it saves (11 % more processor time), so only the earlier output is.
class BackgroundRelease {
public:
    BackgroundRelease() = default;
    // Waits until every file handed over is closed.
    ~BackgroundRelease();
    BackgroundRelease(const BackgroundRelease&) = delete;
    BackgroundRelease& operator=(const BackgroundRelease&) = delete;

    // unlink(2) of path, with its result and errno. A regular file is opened first and
    // closed on another thread once unlinked; anything else (a link, a folder, a file
    // that cannot be opened) is unlinked as it is.
    int unlink(const char* path);

private:
    std::vector<std::thread> closers_;
};

}  // namespace plicato
