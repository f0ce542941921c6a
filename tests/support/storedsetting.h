#pragma once

#include "core/settings.h"

#include <QString>

namespace plicato::test {

// True when the store holds key, also with an empty value: only a missing key gives the
// default of get().
inline bool isStored(const SettingsStore& store, const QString& key)
{
    const QString absent = QStringLiteral("\x01 no such key");
    return store.get(key, absent) != absent;
}

}  // namespace plicato::test
