#include "commands.h"

#include <cstdio>

namespace plicato::cli {

int runDump(const QStringList&)
{
    std::fputs("plicato-msg: 'dump' is not available in this build\n", stderr);
    return 2;
}

}  // namespace plicato::cli
