#include "commands.h"

#include <cstdio>

namespace plicato::cli {

int runList(const QStringList&)
{
    std::fputs("plicato-msg: 'list' is not available in this build\n", stderr);
    return 2;
}

}  // namespace plicato::cli
