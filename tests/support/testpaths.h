#pragma once

#include <QString>

namespace plicato::test {

// The folder with corpus/ and tools/ (the shared folder beside the checkout).
inline QString sharedDir() { return QStringLiteral(PLICATO_SHARED_DIR); }
inline QString corpusDir() { return sharedDir() + QStringLiteral("/corpus"); }
inline QString toolsDir() { return sharedDir() + QStringLiteral("/tools"); }
// The build folder that holds plicato, plicato-msg and the files beside them.
inline QString programDir() { return QStringLiteral(PLICATO_PROGRAM_DIR); }

}  // namespace plicato::test
