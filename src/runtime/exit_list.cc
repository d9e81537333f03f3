#include "runtime/exit_list.h"

#include "runtime/memory_request.h"

namespace {

// An entry holds, in this order, the next entry, the previous one and the
// procedure. The previous entry is never read, as the list is only ever
// taken from its head; it is kept for the entry's size, three words, which
// is the size of the memory request and so what the report line of a
// refused request prints ("24 bytes" on a 64-bit platform).
struct Exit_entry {
  Exit_entry* next;
  Exit_entry* previous;
  void (*procedure)();
};
static_assert(sizeof(Exit_entry) == 3 * sizeof(void*),
              "a refused at-exit entry is reported as a request of three words");

Exit_entry* exit_list = nullptr;

}  // namespace

void Register_finaliser(void (*procedure)()) {
  auto* entry = static_cast<Exit_entry*>(Request_bookkeeping_memory(sizeof(Exit_entry)));
  entry->next = exit_list;
  entry->previous = nullptr;
  entry->procedure = procedure;
  exit_list = entry;
}

void Run_exit_list() {
  while (exit_list != nullptr) {
    Exit_entry* entry = exit_list;
    exit_list = entry->next;
    void (*procedure)() = entry->procedure;
    Release_memory(entry);
    procedure();
  }
}
