#pragma once
// What a folder holds, read with the standard library, so that a test does not take the program's
// own listing as its witness.

#include <string>
#include <vector>

namespace korvel::test {

// The names in folder (not "." and ".."), sorted; links are listed, not followed.
std::vector<std::string> names_in(const std::string& folder);

}  // namespace korvel::test
