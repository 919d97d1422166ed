// Writes trained and drawn tables as C++ source.
#pragma once

#include <filesystem>
#include <fstream>
#include <ranges>
#include <string_view>

namespace mirel::support {

class TableWriter {
 public:
  // The first line names `command`, which makes the file again.
  TableWriter(const std::filesystem::path& path, std::string_view command);

  template <typename T>
  TableWriter& operator<<(const T& text) {
    file_ << text;
    return *this;
  }

  // "1, 2, 3," on indented lines of at most 100 columns.
  template <std::ranges::range Numbers>
  TableWriter& Values(const Numbers& numbers) {
    for (const auto number : numbers) Value(number);
    return EndValues();
  }

  // "<declaration> = {<values>};"
  template <std::ranges::range Numbers>
  TableWriter& Array(std::string_view declaration, const Numbers& numbers) {
    return (*this << declaration << " = {\n").Values(numbers) << "};\n\n";
  }

 private:
  void Value(int64_t number);
  TableWriter& EndValues();

  std::ofstream file_;
  size_t column_ = 0;
};

}  // namespace mirel::support
