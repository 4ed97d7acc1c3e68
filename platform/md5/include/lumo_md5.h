// MD5 of files and bytes: the updater's package check, the recordings of the desktop program.
#pragma once

#include <string>

// MD5 of the file at path in lower-case hexadecimal; empty (after logging "%s can't be opened")
// when it cannot be read.
std::string lumo_md5_of_file(const std::string& path);

// MD5 of bytes in lower-case hexadecimal.
std::string lumo_md5_of_bytes(const std::string& bytes);

// True when the package's MD5 equals the expected one without regard to case. An empty
// expected value never matches: a package without a published MD5 is never installed.
bool lumo_md5_matches(const std::string& expected, const std::string& computed);
