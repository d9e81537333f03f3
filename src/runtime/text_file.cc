#include "runtime/text_file.h"

#include <cstring>

#include "generator/process.h"
#include "platform/platform.h"
#include "runtime/file_name.h"
#include "runtime/integer_text.h"
#include "runtime/runtime_error.h"

Text_file Output;
Io_error Pending_io_error;

namespace {

struct Open_file_entry {
  Open_file_entry* next;
  Text_file* file;
};

Open_file_entry* open_files = nullptr;

// The operating system's text of the failure being recorded; it outlives
// the platform's own buffer.
char os_text_copy[256];

void Record_io_error(int32_t number, const Text_file& file, const char* os_text) {
  if (os_text != nullptr) {
    std::strncpy(os_text_copy, os_text, sizeof os_text_copy - 1);
    os_text = os_text_copy;
  }
  const char* name = file.binding != nullptr ? file.binding->name : nullptr;
  const char* prefix = "";
  const char* middle = file.internal_name;
  const char* suffix = "";
  if (number == 401) {
    middle = name;
  } else if (name != nullptr) {
    prefix = "file `";
    middle = name;
    suffix = "'";
  }
  const size_t sizes[3] = {std::strlen(prefix), std::strlen(middle), std::strlen(suffix)};
  const uint64_t saved = Begin_bookkeeping();
  auto* description = static_cast<char*>(Request_memory(sizes[0] + sizes[1] + sizes[2] + 1));
  End_bookkeeping(saved);
  char* end = description;
  end = static_cast<char*>(std::memcpy(end, prefix, sizes[0])) + sizes[0];
  end = static_cast<char*>(std::memcpy(end, middle, sizes[1])) + sizes[1];
  end = static_cast<char*>(std::memcpy(end, suffix, sizes[2])) + sizes[2];
  *end = '\0';
  Pending_io_error = {number, description, os_text};
}

// Hands BYTES to the operating system until all are accepted or a failure
// is recorded.
void Hand_over(Text_file& file, const char* bytes, int32_t count) {
  bool accepted_some = false;
  while (count > 0) {
    int32_t accepted = Platform_write(file.handle, bytes, count);
    if (accepted == kWrite_interrupted) continue;
    if (accepted == kWrite_failed) {
      Record_io_error(466, file, Platform_error_text());
      return;
    }
    if (accepted == kWrite_no_room) accepted = 0;
    if (accepted == 0) {
      Record_io_error(accepted_some ? 467 : 466, file, nullptr);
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
  const int32_t room = kText_buffer_capacity - file.fill;
  if (count <= room) {
    std::memcpy(file.buffer + file.fill, bytes, static_cast<size_t>(count));
    file.fill += count;
    return;
  }
  std::memcpy(file.buffer + file.fill, bytes, static_cast<size_t>(room));
  file.fill = 0;
  Hand_over(file, file.buffer, kText_buffer_capacity);
  if (Pending_io_error.number != 0) return;
  bytes += room;
  count -= room;
  if (count <= kText_buffer_capacity) {
    std::memcpy(file.buffer, bytes, static_cast<size_t>(count));
    file.fill = count;
  } else {
    Hand_over(file, bytes, count);
  }
}

void Enter_open_files(Text_file& file) {
  const uint64_t saved = Begin_bookkeeping();
  auto* entry = static_cast<Open_file_entry*>(Request_memory(sizeof(Open_file_entry)));
  End_bookkeeping(saved);
  entry->next = open_files;
  entry->file = &file;
  open_files = entry;
}

void Leave_open_files(const Text_file& file) {
  for (Open_file_entry** link = &open_files; *link != nullptr; link = &(*link)->next) {
    if ((*link)->file == &file) {
      Open_file_entry* entry = *link;
      *link = entry->next;
      Release_memory(entry);
      return;
    }
  }
}

void Drop_binding(Text_file& file) {
  if (file.binding == nullptr) return;
  Release_memory(file.binding->name);
  Release_memory(file.binding);
  file.binding = nullptr;
  file.binding_changed = true;
}

void Standard_output_finaliser() {}

}  // namespace

void Prepare_text_file(Text_file& file, const char* internal_name) {
  file.internal_name = internal_name;
  file.is_open = false;
  file.write_only = false;
  file.binding = nullptr;
  file.binding_changed = false;
  file.name_in_use = nullptr;
  file.handle = -1;
  file.close_handle = false;
  file.fill = 0;
}

void Write_items(Text_file& file, std::initializer_list<Item> items) {
  if (Pending_io_error.number != 0) return;
  if (!file.is_open) {
    Record_io_error(450, file, nullptr);
    return;
  }
  file.fill = 0;
  for (const Item& item : items) {
    char digits[kInteger_text_capacity];
    char c;
    switch (item.kind) {
      case kString_item:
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
        Append(file, kLine_end, kLine_end_length);
        break;
    }
    if (Pending_io_error.number != 0) return;
  }
  if (file.fill > 0) Hand_over(file, file.buffer, file.fill);
  file.fill = 0;
}

EXHIBGEN_NOINLINE void Bind_name(Text_file& file, const char* chars, int32_t length) {
  Enter_runtime_operation(EXHIBGEN_RETURN_ADDRESS());
  if (Pending_io_error.number == 0) {
    if (file.binding != nullptr) {
      Close_text_file(file);
      Drop_binding(file);
    }
    if (length > kMax_bound_name) length = kMax_bound_name;
    auto* binding = static_cast<Binding*>(Request_memory(sizeof(Binding)));
    auto* name = static_cast<char*>(Request_memory(static_cast<size_t>(length) + 1));
    std::memcpy(name, chars, static_cast<size_t>(length));
    length = Strip_name(name, length, kPlatform_names);
    name[length] = '\0';
    binding->name = name;
    binding->is_directory = !Names_standard_output(name) && Platform_is_directory(name);
    file.binding = binding;
    file.binding_changed = true;
  }
  Leave_runtime_operation();
}

EXHIBGEN_NOINLINE void Open_for_writing(Text_file& file) {
  Enter_runtime_operation(EXHIBGEN_RETURN_ADDRESS());
  if (Pending_io_error.number != 0) {
    // Output is switched off.
  } else if (file.binding != nullptr && file.binding->is_directory) {
    Record_io_error(401, file, nullptr);
  } else {
    if (file.binding_changed) {
      file.binding_changed = false;
      Close_text_file(file);
    }
    const char* name = file.binding != nullptr ? file.binding->name : "";
    int32_t handle = kStandard_output;
    bool write_only = false;
    if (!Names_standard_output(name)) {
      handle = Platform_open(name, true);
      if (handle < 0) {
        handle = Platform_open(name, false);
        write_only = true;
      }
    }
    if (handle < 0) {
      Record_io_error(443, file, Platform_error_text());
    } else {
      file.handle = handle;
      file.close_handle = !Names_standard_output(name);
      file.write_only = write_only;
      file.name_in_use = name;
      file.is_open = true;
      file.fill = 0;
      Enter_open_files(file);
    }
  }
  Leave_runtime_operation();
}

void Close_text_file(Text_file& file) {
  if (!file.is_open) return;
  Leave_open_files(file);
  file.is_open = false;
  if (file.close_handle && !Platform_close(file.handle) && Pending_io_error.number == 0) {
    Record_io_error(418, file, Platform_error_text());
  }
  file.handle = -1;
  file.close_handle = false;
  file.name_in_use = nullptr;
  file.binding_changed = true;
}

EXHIBGEN_NOINLINE void Release_text_file(Text_file& file) {
  Enter_runtime_operation(EXHIBGEN_RETURN_ADDRESS());
  Close_text_file(file);
  if (Pending_io_error.number == 0) Drop_binding(file);
  Leave_runtime_operation();
}

void Release_open_files() {
  while (open_files != nullptr) Release_text_file(*open_files->file);
}

void Initialise_text_output() {
  Register_finaliser(Standard_output_finaliser);
  Prepare_text_file(Output, "Output");
  Output.handle = kStandard_output;
  Output.is_open = true;
  Enter_open_files(Output);
}

Io_error Take_io_error() {
  const Io_error saved = Pending_io_error;
  Pending_io_error = {0, nullptr, nullptr};
  return saved;
}

void Restore_io_error(const Io_error& saved) { Pending_io_error = saved; }
