// The table of the engine's operations on one portrait at several sizes.
#pragma once

#include <span>
#include <string_view>

namespace mirel::bench {

struct TableOptions {
  std::span<const int> megapixels;
  int repetitions = 5;
  bool digests = false;   // Digests of what each operation gives in each format, not times.
  std::string_view only;  // When given, the operations whose names hold it.
};

// Prints, for each operation and size, the median wall-clock time and the most memory that its
// engine held meanwhile, beside the time to copy the frame. Gives false when an operation failed.
bool PrintTable(const TableOptions& options);

}  // namespace mirel::bench
