/*
 * Binds the shared draw order and file layout to the program's global state. Program_cells exposes
 * T and S as the cells. Generate_instance fills them from Time_seed, and Write_instance turns each
 * laid-out statement into runtime items for one Write_items call. Write_instance writes whatever T
 * and S hold, so it belongs after Generate_instance.
 */
#include "generator/instance.h"

#include "core/instance_format.h"

int32_t Time_seed;
int32_t Nb_exhibitions;
int32_t I;
int32_t J;
char Ch;
int32_t T[kMax_exhibitions + 1][kMax_exhibitions + 1];
int32_t S[kMax_exhibitions + 1][kMax_exhibitions + 1];

namespace {

// The program's matrices as the cells of the instance.
struct Program_cells {
  int32_t& t(int32_t i, int32_t j) const { return T[i][j]; }
  int32_t& s(int32_t i, int32_t j) const { return S[i][j]; }
};

Item As_item(exhibgen::Number number) { return Integer_item(number.value); }
Item As_item(exhibgen::Separator separator) { return Char_item(separator.c); }
Item As_item(exhibgen::Line_end) { return Line_end_item(); }

}  // namespace

void Generate_instance() {
  Program_cells cells;
  exhibgen::Draw_instance(Time_seed, Nb_exhibitions, cells, I, J);
}

void Write_instance(Text_file& file) {
  // The generic lambda gets one statement's items and maps each through the matching As_item
  // overload.
  exhibgen::Lay_out_instance(
      Nb_exhibitions, Program_cells{}, Ch,
      [&file](auto... items) { Write_items(file, {As_item(items)...}); }, I, J);
}
