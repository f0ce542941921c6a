#pragma once

// The MIME type that the system's MIME database gives a file name (by the name alone).

#include <QString>

namespace plicato::msg {

QString mimeTypeForFileName(const QString& fileName);

}  // namespace plicato::msg
