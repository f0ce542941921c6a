#include "commands.h"

#include <cstdio>

namespace plicato::cli {

int runJoin(const QStringList&)
{
    std::fputs("plicato-msg: 'join' is not available in this build\n", stderr);
    return 2;
}

}  // namespace plicato::cli
