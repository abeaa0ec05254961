// A check of a text .x file's structure before the importer reads it: every
// count of the objects the model reader uses matching its lists, every index
// in range, with the line of the first fault. The importer trusts counts and
// silently misreads some damaged files; this stops those it can see (crashes
// are caught by running the importer in a process of its own).
#pragma once

#include <cstddef>
#include <string>

namespace Gfx {

// True when the bytes (header included) are a well-formed text .x file;
// templates and objects the reader does not use are skipped. Otherwise false
// with the first fault found.
bool CheckXText(const char* data, size_t size, std::string& error);

}  // namespace Gfx
