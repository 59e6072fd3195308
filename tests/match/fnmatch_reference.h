// The wildcard rules as a plain recursive search: every star tries every
// later position in turn. Exponential in the number of stars; kept to check
// the library's matcher against on small inputs.
#pragma once

namespace tessel_test {

int reference_fnmatch(const char* pattern, const char* string, int flags);

}  // namespace tessel_test
