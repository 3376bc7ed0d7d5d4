// strings.bin: the 1990 game's screen texts, NUL-terminated strings
// addressed by number from 0.
#pragma once

#include <cstddef>
#include <string>

constexpr size_t STRINGS_COPY_SIZE = 1024;

// Loads "strings.bin" once; every further call returns true at once. False
// when it is missing or damaged (the texts then read as empty strings); then
// *problem (when given) says what is wrong with it, empty when it is missing.
bool strings_load(std::string* problem = nullptr);
void strings_free();
// String n; string 0 for n < 1; "" when not loaded or n lies past the last string.
const char* strings_get(int n);
// String n copied (cut to 1023 bytes) into a static buffer that the next call overwrites.
const char* strings_copy(int n);
// The strings first .. first + count - 1 appended without separators, cut
// to the size and NUL-terminated.
void strings_join(char* buffer, size_t size, int count, int first);
// Reads a strings.bin image in place of the archive's (tests).
void strings_set(const char* data, size_t size);
