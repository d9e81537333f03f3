// Strings of fixed storage: a capacity, a current length and a character
// area. Only the first `length` bytes form the value. The capacity is the
// storage's size unless it is set lower.
#ifndef EXHIBGEN_RUNTIME_BOUNDED_STRING_H_
#define EXHIBGEN_RUNTIME_BOUNDED_STRING_H_

#include <cstdint>
#include <cstring>

template <int32_t Storage>
struct Bounded_string {
  int32_t capacity = Storage;  // REQUIRES: 0 <= capacity <= Storage
  int32_t length = 0;
  char chars[Storage] = {};
};

// Keeps the first `capacity` bytes of TEXT without notice; a null TEXT (an
// absent argument) stores the empty string. Bytes pass unchanged and the
// rest of the area is left as it was.
template <int32_t Storage>
void Assign_bounded(Bounded_string<Storage>& destination, const char* text) {
  int32_t length = 0;
  if (text != nullptr) {
    while (length < destination.capacity && text[length] != '\0') ++length;
    std::memcpy(destination.chars, text, static_cast<size_t>(length));
  }
  destination.length = length;
}

#endif  // EXHIBGEN_RUNTIME_BOUNDED_STRING_H_
