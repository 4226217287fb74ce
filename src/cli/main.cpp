// velmora-cli: compiles a TESSEL design from the command line (being built up).
#include <cstdio>

int main() {
  std::fputs("Velmora\n Version: 1.08g\n", stdout);
  return 0;
}
