#pragma once

// The one exception type of the message layer and the mail-automation server: what()
// names the file and the fault, ready for the join's error report.

#include <stdexcept>
#include <string>

namespace plicato::mail {

class MailError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace plicato::mail
