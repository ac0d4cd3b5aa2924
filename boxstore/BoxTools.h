#pragma once

// Text forms of box contents for tools: values as compact JSON, and the dump and verify reports.

#include "boxstore/Value.h"

#include <iosfwd>
#include <string>

namespace boxstore {

class Env;

// ISO 8601 with milliseconds: local time for a local value, UTC followed by "Z" for a UTC value.
std::string formatDateTime(DateTime dt);
// Compact JSON; byte lists are arrays of numbers, date-times their ISO text, big integers numbers.
// Map keys that are not strings are written as their JSON text.
std::string valueToJson(const Value& value);
// A decimal number for an integer key, a JSON string for a string key.
std::string keyToText(const Key& key);

// One line per live entry in index order: key, tab, value as JSON. Returns the exit code:
// 0, or 1 when the file cannot be read (message on err).
int dumpBoxFile(Env& env, const std::string& path, std::ostream& out, std::ostream& err);
// The counts of frames, live keys and obsolete frames. Returns 0 when every byte belongs to a
// sound frame; otherwise 1, with the offset of the first bad frame.
int verifyBoxFile(Env& env, const std::string& path, std::ostream& out, std::ostream& err);

} // namespace boxstore
