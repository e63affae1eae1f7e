// Fuzzes boxlister's listing: any bytes must give a listing without a crash, without a read
// past the buffer and with output (and so time) linear in the input, however deep boxes nest.

#include <cstddef>
#include <cstdint>

#include "boxlister/listing.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const korvel::boxlister::MemoryBytes file({data, size});
  const auto output = korvel::boxlister::list_file(file);
  // A listing always succeeds; every line stands for at least 8 bytes of input and is at most
  // a few hundred characters long, the depth bound included.
  if (output.status != 0 || !output.err.empty()) __builtin_trap();
  if (output.out.size() > 64 * size + 64) __builtin_trap();
  return 0;
}
