#pragma once
// Reading input whose size the script does not control: one bound for every reader.
#include <cstddef>
#include <string>

namespace zivorev {

// The most bytes one read may gather (a script, an included file, a console or file line, a
// fetched reply): the longest text a value can hold, or half the machine's physical memory,
// whichever is smaller. Reading on past it would only exhaust the machine.
size_t readLimit();

// Ends a read that reached readLimit() with the out-of-memory error.
[[noreturn]] void readTooLarge();

// Reads the whole file; false when it cannot be opened (a directory counts as unopenable).
// Throws std::bad_alloc when the file holds more than readLimit() bytes.
bool readWholeFile(const std::string& path, std::string& text);

} // namespace zivorev
