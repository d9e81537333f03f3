// Text file variables and the write statement.
//
// Every write statement renders its items into the variable's own buffer
// and hands the whole text to the operating system before it returns, so
// nothing is ever held back between statements and nothing needs flushing.
// I/O failures are never reported: the first one is kept as the pending
// I/O error (runtime/io_error.h), after which every write statement,
// binding and opening does nothing (closing still closes).
//
// A line end is one line feed. Every handle is in text mode, which turns
// each line feed the program writes into carriage return and line feed:
// on the stream every line ends with the bytes 13, 10.
#ifndef EXHIBGEN_RUNTIME_TEXT_FILE_H_
#define EXHIBGEN_RUNTIME_TEXT_FILE_H_

#include <cstdint>
#include <initializer_list>

inline constexpr int32_t kText_buffer_capacity = 16384;
inline constexpr int32_t kMax_bound_name = 2048;

struct Binding {
  char* name;         // external name, zero-terminated
  bool is_directory;  // it named an existing directory when bound
};

struct Text_file {
  const char* internal_name;
  bool is_open;
  bool write_only;       // opened by the write-only fallback
  Binding* binding;      // null while unbound
  bool binding_changed;  // the next open takes its name from the binding
  int32_t handle;        // -1 for none
  bool close_handle;     // false for a borrowed standard output
  int32_t fill;
  char buffer[kText_buffer_capacity];
};

// Standard output, open on handle 1 from start-up to the end of the run.
extern Text_file Output;

enum Item_kind : uint8_t { kString_item, kInteger_item, kChar_item, kLine_end_item };

struct Item {
  Item_kind kind;
  int32_t value;      // length of a string, the Integer, or the Char
  const char* chars;  // a string's characters
};

constexpr Item String_item(const char* chars, int32_t length) {
  return {kString_item, length, chars};
}
constexpr Item Integer_item(int32_t value) { return {kInteger_item, value, nullptr}; }
constexpr Item Char_item(char c) { return {kChar_item, static_cast<unsigned char>(c), nullptr}; }
// One line feed, which reaches the stream as 13, 10.
// REQUIRES: only as the last item of a statement.
constexpr Item Line_end_item() { return {kLine_end_item, 0, nullptr}; }

// Makes FILE closed, unbound and empty under INTERNAL_NAME.
void Prepare_text_file(Text_file& file, const char* internal_name);

// One write statement: ITEMS in order, handed over in one write.
void Write_items(Text_file& file, std::initializer_list<Item> items);

// Binds FILE to the name made of the first LENGTH bytes of CHARS (no blank
// trimmed, trailing separators dropped). Opens and creates nothing.
void Bind_name(Text_file& file, const char* chars, int32_t length);

// Creates or truncates the bound file and opens FILE for writing. The names
// "" and "-" write to standard output instead; a name that was a directory
// when bound opens nothing.
void Open_for_writing(Text_file& file);

void Close_text_file(Text_file& file);

// At the end of a run: closes FILE if open and drops its binding.
void Release_text_file(Text_file& file);

// Releases every variable still open, most recently opened first.
void Release_open_files();

// Start-up: prepares and opens standard output, and registers the
// at-exit procedure that runs Release_open_files at either end of the run.
void Initialise_text_output();

#endif  // EXHIBGEN_RUNTIME_TEXT_FILE_H_
