// Stand-in for the suite's administration program. It reads its command line the way the real
// one does: user, password, step flag, group and company joined by commas.
#include <iostream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> SplitCommas(const std::string& text) {
  std::vector<std::string> values(1);
  for (const char c : text) {
    if (c == ',') {
      values.emplace_back();
    } else {
      values.back() += c;
    }
  }
  return values;
}

}  // namespace

int main(int argc, char** argv) {
  // A blank inside a value splits the command line into several arguments; join them back.
  std::string joined;
  for (int i = 1; i < argc; ++i) joined += (i > 1 ? " " : "") + std::string(argv[i]);
  auto values = SplitCommas(joined);
  values.resize(5);
  const char* names[] = {"usuario", "clave", "paso", "grupo", "compania"};
  std::cout << "Modulo de Administracion\n";
  for (std::size_t i = 0; i < values.size(); ++i) {
    // The password never shows: only whether one was given.
    const std::string shown = i == 1 ? (values[i].empty() ? "(vacia)" : "****") : values[i];
    std::cout << "  " << names[i] << ": " << shown << "\n";
  }
  return 0;
}
