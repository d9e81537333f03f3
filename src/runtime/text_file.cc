/*
 * Keeps text file variables, their bindings and a list of the variables currently open, which the
 * at-exit procedure releases. A write statement renders its items through Append into the
 * variable's buffer, and Hand_over passes the bytes to the platform. The first failure becomes the
 * pending I/O error, which every later write, bind and open checks first. Bind_name,
 * Open_for_writing and Release_text_file hand their return address to Enter_runtime_operation and
 * end with Leave_runtime_operation. Opening pushes the variable onto the open-files list and
 * closing unlinks it.
 */
#include "runtime/text_file.h"

#include <cstring>

#include "platform/platform.h"
#include "runtime/call_site.h"
#include "runtime/exit_list.h"
#include "runtime/file_name.h"
#include "runtime/integer_text.h"
#include "runtime/io_error.h"
#include "runtime/memory_request.h"
#include "runtime/runtime_error.h"

Text_file Output;

namespace {

// One node per open variable. The list frees its nodes but not the variables they point to.
struct Open_file_entry {
  Open_file_entry* next;
  Text_file* file;
};

Open_file_entry* open_files = nullptr;

// Passes the binding's name as the external name, or null while unbound, so that the description
// falls back to the internal name.
void Record_io_error(int32_t number, const Text_file& file, const char* os_text) {
  ::Record_io_error(number, file.internal_name,
                    file.binding != nullptr ? file.binding->name : nullptr, os_text);
}

// Hands BYTES to the operating system until all are accepted or a failure
// is recorded.
void Hand_over(Text_file& file, const char* bytes, int32_t count) {
  // Tells apart the two ways of making no progress: if no byte was ever accepted the failure is
  // 466, and if it stops after some bytes it is 467.
  bool accepted_some = false;
  while (count > 0) {
    int32_t accepted = Platform_write(file.handle, bytes, count);
    // An interrupted write is retried with the same bytes and count.
    if (accepted == kWrite_interrupted) continue;
    if (accepted == kWrite_failed) {
      Record_io_error(kError_when_writing, file, Platform_error_text());
      return;
    }
    // No room counts as accepting nothing, so it ends in 466 or 467 without the operating system's
    // text.
    if (accepted == kWrite_no_room) accepted = 0;
    if (accepted == 0) {
      Record_io_error(accepted_some ? kCannot_write_all_data : kError_when_writing, file, nullptr);
      return;
    }
    accepted_some = true;
    bytes += accepted;
    count -= accepted;
  }
}

// Adds BYTES to the statement being written. Text that overflows the
// buffer is handed over at once; a failure leaves the rest unwritten.
void Append(Text_file& file, const char* bytes, int32_t count) {
  // Example: with fill 16000 and 500 bytes, 384 bytes complete the buffer, all 16384 are handed
  // over, and the remaining 116 start the buffer again.
  const int32_t room = kText_buffer_capacity - file.fill;
  if (count <= room) {
    std::memcpy(file.buffer + file.fill, bytes, static_cast<size_t>(count));
    file.fill += count;
    return;
  }
  std::memcpy(file.buffer + file.fill, bytes, static_cast<size_t>(room));
  // Fill is reset before the hand-over, so a failure leaves nothing counted as buffered.
  file.fill = 0;
  Hand_over(file, file.buffer, kText_buffer_capacity);
  if (Io_error_pending()) return;
  bytes += room;
  count -= room;
  // A remainder larger than the buffer goes straight to the operating system, and fill stays 0.
  if (count <= kText_buffer_capacity) {
    std::memcpy(file.buffer, bytes, static_cast<size_t>(count));
    file.fill = count;
  } else {
    Hand_over(file, bytes, count);
  }
}

// Pushes at the head, so Release_open_files meets the most recently opened variable first. A
// refusal ends the run before anything is linked.
void Enter_open_files(Text_file& file) {
  auto* entry = static_cast<Open_file_entry*>(Request_bookkeeping_memory(sizeof(Open_file_entry)));
  entry->next = open_files;
  entry->file = &file;
  open_files = entry;
}

void Leave_open_files(const Text_file& file) {
  // Walks the links by address so that the head and inner nodes are unlinked the same way. A
  // variable that is not on the list changes nothing.
  for (Open_file_entry** link = &open_files; *link != nullptr; link = &(*link)->next) {
    if ((*link)->file == &file) {
      Open_file_entry* entry = *link;
      *link = entry->next;
      Release_memory(entry);
      return;
    }
  }
}

// Frees the name and then the binding. The flag makes the next open run Close_text_file first.
void Drop_binding(Text_file& file) {
  if (file.binding == nullptr) return;
  Release_memory(file.binding->name);
  Release_memory(file.binding);
  file.binding = nullptr;
  file.binding_changed = true;
}

// At either end of the run, after the program's own finaliser.
void Text_files_finaliser() { Release_open_files(); }

}  // namespace

void Prepare_text_file(Text_file& file, const char* internal_name) {
  file.internal_name = internal_name;
  file.is_open = false;
  file.write_only = false;
  file.binding = nullptr;
  file.binding_changed = false;
  file.handle = -1;
  file.close_handle = false;
  file.fill = 0;
}

void Write_items(Text_file& file, std::initializer_list<Item> items) {
  if (Io_error_pending()) return;
  if (!file.is_open) {
    // A closed variable records 450; later statements then stop at the pending check above.
    Record_io_error(kNot_open_for_writing, file, nullptr);
    return;
  }
  // Each statement starts from an empty buffer. A statement longer than the buffer is handed over
  // in more than one write by Append.
  file.fill = 0;
  for (const Item& item : items) {
    char digits[kInteger_text_capacity];
    char c;
    switch (item.kind) {
      case kString_item:
        // A string item's value is its length, and exactly that many bytes are copied.
        Append(file, item.chars, item.value);
        break;
      case kInteger_item:
        Append(file, digits, Render_integer(item.value, digits));
        break;
      case kChar_item:
        c = static_cast<char>(item.value);
        Append(file, &c, 1);
        break;
      case kLine_end_item:
        Append(file, "\n", 1);
        break;
    }
    // Stops at the first failure. Bytes already handed over stay written, and the rest of the
    // statement is dropped.
    if (Io_error_pending()) return;
  }
  if (file.fill > 0) Hand_over(file, file.buffer, file.fill);
  file.fill = 0;
}

EXHIBGEN_NOINLINE void Bind_name(Text_file& file, const char* chars, int32_t length) {
  Enter_runtime_operation(EXHIBGEN_RETURN_ADDRESS());
  if (!Io_error_pending()) {
    // Rebinding closes the old handle and frees the old binding before the new one is made.
    if (file.binding != nullptr) {
      Close_text_file(file);
      Drop_binding(file);
    }
    // Longer names are cut to 2048 bytes before stripping, so the name request is at most 2049
    // bytes.
    if (length > kMax_bound_name) length = kMax_bound_name;
    auto* binding = static_cast<Binding*>(Request_memory(sizeof(Binding)));
    auto* name = static_cast<char*>(Request_memory(static_cast<size_t>(length) + 1));
    std::memcpy(name, chars, static_cast<size_t>(length));
    length = Strip_name(name, length, kDirectory_separator);
    name[length] = '\0';
    binding->name = name;
    // The directory test is made only here, when binding, and never for "" or "-".
    binding->is_directory = !Names_standard_output(name) && Platform_is_directory(name);
    file.binding = binding;
    file.binding_changed = true;
  }
  Leave_runtime_operation();
}

EXHIBGEN_NOINLINE void Open_for_writing(Text_file& file) {
  Enter_runtime_operation(EXHIBGEN_RETURN_ADDRESS());
  if (Io_error_pending()) {
    // Output is switched off.
  } else if (file.binding != nullptr && file.binding->is_directory) {
    Record_io_error(kCannot_open_directory, file, nullptr);
  } else {
    // When the binding changed, whatever this variable had open is closed before the new open.
    if (file.binding_changed) {
      file.binding_changed = false;
      Close_text_file(file);
    }
    // An unbound variable opens under "", which is standard output.
    const char* name = file.binding != nullptr ? file.binding->name : "";
    int32_t handle = kStandard_output;
    bool write_only = false;
    if (!Names_standard_output(name)) {
      // Platform_open is tried with true first and then with false; a handle from the second try
      // marks the variable write_only.
      handle = Platform_open(name, true);
      if (handle < 0) {
        handle = Platform_open(name, false);
        write_only = true;
      }
    }
    if (handle < 0) {
      Record_io_error(kCannot_open_for_writing, file, Platform_error_text());
    } else {
      file.handle = handle;
      // Standard output is borrowed, so Close_text_file leaves its handle open.
      file.close_handle = !Names_standard_output(name);
      file.write_only = write_only;
      file.is_open = true;
      file.fill = 0;
      Enter_open_files(file);
    }
  }
  Leave_runtime_operation();
}

void Close_text_file(Text_file& file) {
  // Closing a closed variable does nothing and records nothing.
  if (!file.is_open) return;
  Leave_open_files(file);
  file.is_open = false;
  // A failed close of an owned handle records 418 only when no I/O error is pending yet. The
  // variable counts as closed either way.
  if (file.close_handle && !Platform_close(file.handle) && !Io_error_pending()) {
    Record_io_error(kError_while_closing, file, Platform_error_text());
  }
  file.handle = -1;
  file.close_handle = false;
  file.binding_changed = true;
}

EXHIBGEN_NOINLINE void Release_text_file(Text_file& file) {
  Enter_runtime_operation(EXHIBGEN_RETURN_ADDRESS());
  Close_text_file(file);
  // With an I/O error pending, only the close happens and the binding is kept.
  if (!Io_error_pending()) Drop_binding(file);
  Leave_runtime_operation();
}

// Each listed variable is open, so its close unlinks the head. The loop ends when the list is
// empty.
void Release_open_files() {
  while (open_files != nullptr) Release_text_file(*open_files->file);
}

void Initialise_text_output() {
  // Registered after the runtime-errors finaliser in start-up, so this one runs before it at
  // either end of the run.
  Register_finaliser(Text_files_finaliser);
  Prepare_text_file(Output, "Output");
  Output.handle = kStandard_output;
  Output.is_open = true;
  // Output goes on the open-files list like any opened variable. Its release at the end leaves
  // handle 1 open, because close_handle is false.
  Enter_open_files(Output);
}
