// What an instance is: the order in which its numbers are drawn and the
// layout of its text. Both are part of the file format: two generators
// agree on a file only if they draw in exactly this order and write in
// exactly this layout. The program and the library both use these
// templates, each over its own storage and its own output.
//
// Exhibitions are numbered 1..n; number 0 is the start point. A loop whose
// upper bound is below its lower bound runs no iteration, so n <= 0 draws
// nothing and writes one line. The ranges of the values are the public
// header's: the library's checks and the draws read the same constants.
#ifndef EXHIBGEN_CORE_INSTANCE_FORMAT_H_
#define EXHIBGEN_CORE_INSTANCE_FORMAT_H_

#include <cstdint>

#include "core/unif.h"
#include "exhibgen/exhibgen.h"

namespace exhibgen {

// One draw of an instance: a time T(I, J), from min_time..max_time, or a
// travel time S(I, J) = S(J, I), from min_travel..max_travel; I is 0 for
// the start point's times.
struct Drawn_cell {
  bool time;
  int32_t i;
  int32_t j;

  int32_t low() const { return time ? min_time : min_travel; }
  int32_t high() const { return time ? max_time : max_travel; }
};

// Calls DRAW(Drawn_cell) once for each draw of an instance of N
// exhibitions, in the order the draws are made, in three passes:
//   1. T(I, J) for I and J in 1..N, row by row;
//   2. for I in 1..N, the start point's time S(0, I) = S(I, 0);
//   3. for I in 1..N - 1 and J in I + 1..N, S(I, J) = S(J, I): the upper
//      triangle row by row.
// That is N*N + N + N*(N - 1)/2 draws. I and J are the loop indices, left
// as the loops leave them.
template <class Draw>
void For_each_draw(int32_t n, Draw&& draw, int32_t& I, int32_t& J) {
  for (I = 1; I <= n; ++I) {
    for (J = 1; J <= n; ++J) draw(Drawn_cell{true, I, J});
  }
  for (I = 1; I <= n; ++I) draw(Drawn_cell{false, 0, I});
  // I < n is I <= n - 1 without forming n - 1.
  for (I = 1; I < n; ++I) {
    for (J = I + 1; J <= n; ++J) draw(Drawn_cell{false, I, J});
  }
}

template <class Draw>
void For_each_draw(int32_t n, Draw&& draw) {
  int32_t I = 0;
  int32_t J = 0;
  For_each_draw(n, draw, I, J);
}

// Fills the cells of an instance of N exhibitions from Unif on SEED, in the
// order of For_each_draw; the start point's pass also sets S(I, I) = 0
// after each of its draws. CELLS gives int32_t& t(i, j) and s(i, j). I and
// J are the loop indices, as for For_each_draw; the overload without them
// keeps its own.
template <class Cells>
void Draw_instance(int32_t& seed, int32_t n, Cells& cells, int32_t& I, int32_t& J) {
  For_each_draw(
      n,
      [&seed, &cells](const Drawn_cell& cell) {
        const int32_t d = Unif(seed, cell.low(), cell.high());
        if (cell.time) {
          cells.t(cell.i, cell.j) = d;
          return;
        }
        cells.s(cell.i, cell.j) = d;
        cells.s(cell.j, cell.i) = d;
        if (cell.i == 0) cells.s(cell.j, cell.j) = 0;
      },
      I, J);
}

template <class Cells>
void Draw_instance(int32_t& seed, int32_t n, Cells& cells) {
  int32_t I = 0;
  int32_t J = 0;
  Draw_instance(seed, n, cells, I, J);
}

// The items of a write statement.
struct Number {
  int32_t value;  // written in its shortest decimal form
};
struct Separator {
  char c;  // written as its one byte
};
struct Line_end {};  // carriage return and line feed; always a statement's last item

// Writes an instance of N exhibitions as write statements: STATEMENT is
// called once per statement with its items, in this order:
//   "N N"              the first line, one statement
//   "t t ... t "       N rows of T: one statement per number and its
//                      separator, then one of the line end
//   "s s"              N start-point lines S(0, I) and S(I, 0), one each
//   "s s ... s  "      N rows of S: one per number and its separator, then
//                      one of a separator and the line end
// That is 2*N*N + 3*N + 1 statements for N >= 1, and one for N <= 0. CELLS
// gives t(i, j) and s(i, j); SEPARATOR is a blank. I and J are the loop
// indices, as for Draw_instance.
template <class Cells, class Statement>
void Lay_out_instance(int32_t n, const Cells& cells, char separator, Statement&& statement,
                      int32_t& I, int32_t& J) {
  const Separator ch{separator};
  statement(Number{n}, ch, Number{n}, Line_end{});
  for (I = 1; I <= n; ++I) {
    for (J = 1; J <= n; ++J) statement(Number{cells.t(I, J)}, ch);
    statement(Line_end{});
  }
  for (I = 1; I <= n; ++I) statement(Number{cells.s(0, I)}, ch, Number{cells.s(I, 0)}, Line_end{});
  for (I = 1; I <= n; ++I) {
    for (J = 1; J <= n; ++J) statement(Number{cells.s(I, J)}, ch);
    statement(ch, Line_end{});
  }
}

template <class Cells, class Statement>
void Lay_out_instance(int32_t n, const Cells& cells, char separator, Statement&& statement) {
  int32_t I = 0;
  int32_t J = 0;
  Lay_out_instance(n, cells, separator, statement, I, J);
}

}  // namespace exhibgen

#endif  // EXHIBGEN_CORE_INSTANCE_FORMAT_H_
