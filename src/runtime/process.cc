#include "runtime/process.h"

#include "platform/platform.h"
#include "runtime/arguments.h"
#include "runtime/runtime_error.h"
#include "runtime/text_file.h"

namespace {

struct Exit_entry {
  Exit_entry* next;
  Exit_entry* previous;
  void (*procedure)();
};

Exit_entry* exit_list = nullptr;

}  // namespace

void Initialise_runtime(int32_t count, char** vector, char** environment) {
  Platform_start();
  Initialise_runtime_errors();
  Initialise_text_output();
  Record_arguments(count, vector);
  Copy_environment(environment);
}

void Register_finaliser(void (*procedure)()) {
  auto* entry = static_cast<Exit_entry*>(Request_bookkeeping_memory(sizeof(Exit_entry)));
  entry->procedure = procedure;
  entry->previous = nullptr;
  entry->next = exit_list;
  if (exit_list != nullptr) exit_list->previous = entry;
  exit_list = entry;
}

void Run_exit_list() {
  while (exit_list != nullptr) {
    Exit_entry* entry = exit_list;
    exit_list = entry->next;
    if (exit_list != nullptr) exit_list->previous = nullptr;
    void (*procedure)() = entry->procedure;
    Release_memory(entry);
    procedure();
  }
}

void Finalise_program() {
  Run_exit_list();
  Release_open_files();
}
