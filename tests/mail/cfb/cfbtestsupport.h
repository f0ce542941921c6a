#pragma once

// Helpers shared by the compound-file tests: tree building and comparison, file bytes,
// and the corpus.

#include "mail/cfb/cfb.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace plicato::cfb::test {

// n bytes of a pattern that differs with salt, so swapped streams are noticed.
std::vector<std::uint8_t> pattern(std::size_t n, unsigned salt);

std::vector<std::uint8_t> readBytes(const std::string& path);
void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);

// Same names, structure, storage metadata and stream bytes; says where they differ.
::testing::AssertionResult sameTree(const Storage& expected, const Storage& actual);

// corpus/msg/name
std::string corpusMsg(const std::string& name);

// The corpus .msg files, with or without the malformed-* ones.
std::vector<std::string> corpusFiles(bool malformed);

// Runs a command line in a shell; returns the exit status and stdout+stderr.
int runCommand(const std::string& command, std::string* output);
std::string shellQuote(const std::string& s);

}  // namespace plicato::cfb::test
