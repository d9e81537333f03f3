// SHA-256 of a byte string, for tests that compare texts with published
// hashes without writing them to files.
#ifndef EXHIBGEN_TESTS_SUPPORT_SHA256_H_
#define EXHIBGEN_TESTS_SUPPORT_SHA256_H_

#include <string>
#include <string_view>

// The digest of DATA as 64 lower-case hexadecimal digits.
std::string Sha256_hex(std::string_view data);

#endif  // EXHIBGEN_TESTS_SUPPORT_SHA256_H_
