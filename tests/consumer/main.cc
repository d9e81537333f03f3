// consumer SEED N: writes the text of the instance to standard output.
#include <exhibgen/exhibgen.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: consumer SEED N\n");
    return 2;
  }
#ifdef _WIN32
  // The text goes out as it is, CR LF line ends included: no line feed may
  // become another CR LF.
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  try {
    const auto seed = static_cast<std::int32_t>(std::stol(argv[1]));
    const std::string text = exhibgen::to_text(exhibgen::generate(seed, std::stoi(argv[2])));
    if (exhibgen::parse(text) != exhibgen::generate(seed, std::stoi(argv[2]))) return 1;
    std::fwrite(text.data(), 1, text.size(), stdout);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "consumer: %s\n", error.what());
    return 1;
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
