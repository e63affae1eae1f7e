/*
 * Program entry point: hands control to korvel::run, which never returns.
 */
#include "lib.hpp"

int main() {
  korvel::run();
}
