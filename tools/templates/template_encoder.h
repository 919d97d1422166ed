// Compresses make-up templates into the form that image/template_decoder.h reads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

#include "image/plane.h"

namespace mirel::templates {

using Bytes = std::vector<uint8_t>;

// The code of image/lzw.h, with a clear code whenever the dictionary is full.
Bytes EncodeLzw(std::span<const uint8_t> bytes);

// A ResourceRecord. Pass {} for an absent plane; two planes have one size.
Bytes EncodeTemplate(ConstGrayView image, ConstGrayView mask);

// Writes the source file that defines kResourceTable from its kTemplateCount records. Its first
// line names `command`.
void WriteResourceTable(const std::filesystem::path& path, std::string_view command,
                        std::span<const Bytes> records);

}  // namespace mirel::templates
