// libFuzzer target: arbitrary bytes as a NTX tag file must be refused with a
// message or read, walked and changed without a crash or an endless loop.
#include "platform/xbase/xbase_testing.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return qv::xbase::testkit::fuzzTagFile(qv::xbase::TagFormat::Ntx, data, size);
}
