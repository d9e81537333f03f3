/*
 * Implements the platform calls over the single in-memory Fake_platform: opens map fresh handles
 * to names, writes append to the named file's string, and each call is logged in order.
 * Reset_fake_platform restores state and handle numbering between cases, and Stream reads a file
 * back with text-mode line ends.
 */
#include "support/fake_platform.h"

#include <cstdlib>

#include "platform/platform.h"

const char kFake_standard_output[] = "<stdout>";
const char kFake_standard_error[] = "<stderr>";

namespace {

Fake_platform fake;
std::map<int32_t, std::string> handles;
int32_t next_handle = 3;

// Handles other than the two standard ones must come from Platform_open and not yet be closed;
// otherwise at() throws std::out_of_range.
std::string Name_of(int32_t handle) {
  if (handle == kStandard_output) return kFake_standard_output;
  if (handle == kStandard_error) return kFake_standard_error;
  return handles.at(handle);
}

}  // namespace

Fake_platform& Fake() { return fake; }

void Reset_fake_platform() {
  fake = Fake_platform{};
  handles.clear();
  next_handle = 3;
}

std::string Stream(const std::string& name) {
  const auto found = fake.files.find(name);
  if (found == fake.files.end()) return "";
  std::string expanded;
  for (const char c : found->second) {
    if (c == '\n') expanded += '\r';
    expanded += c;
  }
  return expanded;
}

void Platform_start() {}

// The open is logged even when refused; a successful open empties any earlier contents of NAME.
int32_t Platform_open(const char* name, bool read_write) {
  fake.opens.emplace_back(name, read_write);
  fake.calls.push_back(std::string("open ") + name);
  if (fake.refuse_read_write.count(name) != 0 &&
      (read_write || fake.refuse_write_only.count(name) != 0)) {
    return -1;
  }
  fake.files[name].clear();
  handles[next_handle] = name;
  return next_handle++;
}

int32_t Platform_write(int32_t handle, const char* bytes, int32_t count) {
  ++fake.write_calls;
  fake.calls.push_back("write " + Name_of(handle));
  // A scripted answer caps what is kept: with count 10 and answer 4, four bytes are appended and 4
  // returned; a negative answer stores nothing.
  int32_t accepted = count;
  if (!fake.write_script.empty()) {
    const int32_t answer = fake.write_script.front();
    fake.write_script.pop_front();
    if (answer < 0) return answer;
    if (answer < accepted) accepted = answer;
  }
  fake.files[Name_of(handle)].append(bytes, static_cast<size_t>(accepted));
  return accepted;
}

bool Platform_close(int32_t handle) {
  ++fake.close_calls;
  fake.calls.push_back("close " + Name_of(handle));
  // The handle is forgotten even when refuse_close makes the close fail.
  handles.erase(handle);
  return !fake.refuse_close;
}

const char* Platform_error_text() { return "fake failure"; }

bool Platform_is_directory(const char* name) {
  fake.calls.push_back(std::string("is_directory ") + name);
  return fake.directories.count(name) != 0;
}

uint64_t Platform_code_offset(const void* address) { return reinterpret_cast<uintptr_t>(address); }

void Platform_exit(int status) { std::exit(status); }
