#pragma once

#include <QStringList>

namespace plicato::cli {

// Each command takes the arguments after its own name and returns the exit status.
// Each lives in a file of its own (cmd_<name>.cpp).
int runDump(const QStringList& args);
int runEml(const QStringList& args);
int runJoin(const QStringList& args);
int runList(const QStringList& args);

}  // namespace plicato::cli
