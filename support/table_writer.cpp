#include "support/table_writer.h"

#include <stdexcept>
#include <string>

namespace mirel::support {

TableWriter::TableWriter(const std::filesystem::path& path, std::string_view command)
    : file_(path) {
  if (!file_) throw std::runtime_error("cannot write " + path.string());
  file_.exceptions(std::ios::badbit | std::ios::failbit);
  file_ << "// Made by `" << command << "`\n// Do not edit.\n// clang-format off\n\n";
}

void TableWriter::Value(int64_t number) {
  constexpr size_t kColumns = 100;
  const std::string text = std::to_string(number) + ",";
  if (column_ + 1 + text.size() > kColumns) EndValues();
  const std::string_view gap = column_ == 0 ? "    " : " ";
  file_ << gap << text;
  column_ += gap.size() + text.size();
}

TableWriter& TableWriter::EndValues() {
  if (column_ > 0) file_ << '\n';
  column_ = 0;
  return *this;
}

}  // namespace mirel::support
