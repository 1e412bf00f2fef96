// Writes every argument it received, argv[0] included, one per line, to the file named by its
// first argument; the tests read it to see exactly what a started program was given.
#include <fstream>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::ofstream out(argv[1], std::ios::trunc);
  for (int i = 0; i < argc; ++i) out << argv[i] << '\n';
  out.close();
  return out ? 0 : 1;
}
