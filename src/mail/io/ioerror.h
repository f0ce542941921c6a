#pragma once

#include <stdexcept>

namespace plicato::io {

// A file that cannot be created, written, flushed or renamed. what() names the fault
// (the caller adds the file's name).
class IoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace plicato::io
