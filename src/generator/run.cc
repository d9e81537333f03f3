/*
 * Reads the file name, seed and exhibition count from arguments 1 to 3, converts the two numbers
 * and refuses a count above 20. Otherwise it echoes the values, opens the file, and draws and
 * writes one instance. Txtfile is prepared before the sequence and released by the registered
 * finaliser, however the sequence ends.
 */
#include "generator/run.h"

#include <cstring>

#include "generator/instance.h"
#include "runtime/arguments.h"
#include "runtime/bounded_string.h"
#include "runtime/convert_integer.h"
#include "runtime/exit_list.h"
#include "runtime/integer_text.h"
#include "runtime/process.h"
#include "runtime/report_line.h"
#include "runtime/text_file.h"

namespace {

constexpr int32_t kArgument_capacity = 20;  // the storage, and so the capacity
constexpr int32_t kConversion_options = kAllow_base_prefix | kAllow_dollar_hex;

int32_t Errorcode;  // result of the last conversion; nothing reads it
Bounded_string<kArgument_capacity> Filename;
Bounded_string<kArgument_capacity> Temp;
Text_file Txtfile;

void Program_finaliser() { Release_text_file(Txtfile); }

// The matrices hold 20 exhibitions; a larger N is refused before anything
// is written or created.
void Refuse_exhibitions(int32_t count) {
  static constexpr char kText[] = "the number of exhibitions must be at most 20, not ";
  // sizeof counts the terminating zero, hence the minus one.
  constexpr int32_t kLength = sizeof kText - 1;
  char message[kLength + kInteger_text_capacity];
  std::memcpy(message, kText, kLength);
  // Render_integer's returned count, added to the text's length, gives the report's length.
  Write_report_line(message, kLength + Render_integer(count, message + kLength));
}

// Returns false when N is refused.
bool Run_sequence() {
  Assign_bounded(Filename, Argument_text(1));
  Assign_bounded(Temp, Argument_text(2));
  // Temp serves both numeric arguments; each is converted before the next overwrites it.
  Errorcode = Convert_integer(Temp.chars, Temp.length, kConversion_options, Time_seed);
  Assign_bounded(Temp, Argument_text(3));
  Errorcode = Convert_integer(Temp.chars, Temp.length, kConversion_options, Nb_exhibitions);
  // Only the upper bound is checked: a count of zero or below passes, draws nothing and writes a
  // single line.
  if (Nb_exhibitions > kMax_exhibitions) {
    Refuse_exhibitions(Nb_exhibitions);
    return false;
  }

  Write_items(Output, {String_item(Filename.chars, Filename.length), Line_end_item()});
  Write_items(Output, {Integer_item(Time_seed), Line_end_item()});
  Write_items(Output, {Integer_item(Nb_exhibitions), Line_end_item()});
  Bind_name(Txtfile, Filename.chars, Filename.length);
  Write_items(Output, {String_item(Filename.chars, Filename.length)});
  Open_for_writing(Txtfile);
  // The separator must be set before Write_instance reads it.
  Ch = ' ';
  Generate_instance();
  Write_instance(Txtfile);
  Close_text_file(Txtfile);
  return true;
}

}  // namespace

int Run_exhibgen(int32_t count, char** vector, char** environment) {
  Initialise_runtime(count, vector, environment);
  Register_finaliser(Program_finaliser);
  Prepare_text_file(Txtfile, "Txtfile");
  const bool completed = Run_sequence();
  // Runs after both outcomes, so the finaliser releases Txtfile even after a refusal.
  Finalise_program();
  return completed ? 0 : kStatus_too_many_exhibitions;
}
