#include "generator/instance.h"

#include "generator/unif.h"

int32_t Time_seed;
int32_t Nb_exhibitions;
int32_t I;
int32_t J;
char Ch;
int32_t T[kMax_exhibitions + 1][kMax_exhibitions + 1];
int32_t S[kMax_exhibitions + 1][kMax_exhibitions + 1];

void Generate_instance() {
  const int32_t N = Nb_exhibitions;
  for (I = 1; I <= N; ++I) {
    for (J = 1; J <= N; ++J) T[I][J] = Unif(Time_seed, 8, 14);
  }
  for (I = 1; I <= N; ++I) {
    const int32_t d = Unif(Time_seed, 2, 10);
    S[0][I] = d;
    S[I][0] = d;
    S[I][I] = 0;
  }
  // I < N is I <= N - 1 without forming N - 1.
  for (I = 1; I < N; ++I) {
    for (J = I + 1; J <= N; ++J) {
      const int32_t d = Unif(Time_seed, 2, 10);
      S[I][J] = d;
      S[J][I] = d;
    }
  }
}

void Write_instance(Text_file& file) {
  const int32_t N = Nb_exhibitions;
  Write_items(file, {Integer_item(N), Char_item(Ch), Integer_item(N), Line_end_item()});
  for (I = 1; I <= N; ++I) {
    for (J = 1; J <= N; ++J) Write_items(file, {Integer_item(T[I][J]), Char_item(Ch)});
    Write_items(file, {Line_end_item()});
  }
  for (I = 1; I <= N; ++I) {
    Write_items(file,
                {Integer_item(S[0][I]), Char_item(Ch), Integer_item(S[I][0]), Line_end_item()});
  }
  for (I = 1; I <= N; ++I) {
    for (J = 1; J <= N; ++J) Write_items(file, {Integer_item(S[I][J]), Char_item(Ch)});
    Write_items(file, {Char_item(Ch), Line_end_item()});
  }
}
