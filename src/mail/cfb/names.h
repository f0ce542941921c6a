#pragma once

// Names of directory entries: the order siblings are kept in, and which names may be
// written.

#include <string>
#include <string_view>

namespace plicato::cfb {

// The format's order of sibling names: a shorter name comes first; names of equal length
// compare code unit by code unit after upper-casing (simple case mapping of the Latin,
// Greek and Cyrillic letters; other characters compare as they are). <0, 0 or >0.
int compareNames(std::u16string_view a, std::u16string_view b);

// Empty when name may be written, else why not (too long, empty, or contains one of
// the characters / \ : !).
std::string nameProblem(std::u16string_view name);

}  // namespace plicato::cfb
