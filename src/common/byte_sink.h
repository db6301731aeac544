// Where the generators write their patch records: a file in the program, a buffer or a
// failing device in tests.
#pragma once

#include "common/bytes.h"

namespace tavrinel::common {

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Appends data; throws FileError when the bytes cannot be written.
  virtual void write(Bytes data) = 0;
};

}  // namespace tavrinel::common
