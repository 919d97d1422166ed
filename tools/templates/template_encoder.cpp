/*
 * Turns the planes of a template into a compressed record, and a set of records into a C++ source
 * file. EncodeTemplate lays out a header and the samples as plain bytes, has EncodeLzw compress
 * them, and puts a tag and the compressed length in front. EncodeLzw chooses the codes and
 * CodeWriter packs them into bytes. Code widths come from LzwCodeBits and are not stored, so a
 * reader has to count codes in the same way to stay in step.
 */
#include "tools/templates/template_encoder.h"

#include <stdexcept>
#include <string>
#include <unordered_map>

#include "image/lzw.h"
#include "image/resource_table.h"
#include "support/table_writer.h"

namespace mirel::templates {
namespace {

// Packs codes of varying width into bytes, highest bit first. Writing 5 in 9 bits gives the byte
// 0x02 and leaves a single 1 pending; Finish fills that up with zeros to 0x80.
class CodeWriter {
 public:
  void Write(int code, int bits) {
    // Bits already sent are not cleared: they move up and the cast to a byte drops them. At most 7
    // unsent bits remain between calls, so a code of up to 25 bits fits. A code wider than `bits`
    // would spoil the bits before it.
    pending_ = pending_ << bits | code;
    for (pendingBits_ += bits; pendingBits_ >= 8; pendingBits_ -= 8) {
      bytes_.push_back(static_cast<uint8_t>(pending_ >> (pendingBits_ - 8)));
    }
  }

  Bytes Finish() && {
    if (pendingBits_ > 0) Write(0, 8 - pendingBits_);
    return std::move(bytes_);
  }

 private:
  Bytes bytes_;
  uint32_t pending_ = 0;
  int pendingBits_ = 0;
};

// Four bytes, lowest first: 300 becomes 2C 01 00 00.
void AppendWord(Bytes& bytes, size_t word) {
  for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<uint8_t>(word >> shift));
}

void AppendPlane(Bytes& bytes, ConstGrayView plane) {
  for (int y = 0; y < plane.height; ++y) {
    bytes.insert(bytes.end(), plane.row(y), plane.row(y) + plane.width);
  }
}

}  // namespace

Bytes EncodeLzw(std::span<const uint8_t> bytes) {
  CodeWriter writer;
  std::unordered_map<int, int> extensions;  // From a code and one more byte to their code.
  const auto key = [](int code, uint8_t byte) { return code << 8 | byte; };
  int nextFree = kLzwFirstFreeCode;

  for (auto next = bytes.begin(); next != bytes.end();) {
    int code = *next++;
    // Follows known extensions to the longest string with a code. For A B A B A the output is A,
    // B, the first free code (for AB), then A.
    for (; next != bytes.end(); ++next) {
      // One call both looks the extension up and registers it. If it is new, `next` stays put, so
      // the byte that ended this string starts the following one.
      const auto [entry, isNew] = extensions.try_emplace(key(code, *next), nextFree);
      if (isNew) break;
      code = entry->second;
    }
    writer.Write(code, LzwCodeBits(nextFree));
    // The last string also advances `nextFree`, though it registers nothing, so the width of the
    // end code depends only on how many codes came before it.
    if (++nextFree == kLzwCodeCount) {
      writer.Write(kLzwClearCode, LzwCodeBits(nextFree));
      // Codes from before the clear code no longer mean anything to a reader, so none may be used
      // again.
      extensions.clear();
      nextFree = kLzwFirstFreeCode;
    }
  }
  writer.Write(kLzwEndCode, LzwCodeBits(nextFree));
  return std::move(writer).Finish();
}

Bytes EncodeTemplate(ConstGrayView image, ConstGrayView mask) {
  const bool hasImage = image.data != nullptr;
  const bool hasMask = mask.data != nullptr;
  if (hasImage && hasMask && image.size() != mask.size()) {
    throw std::invalid_argument("the planes of a template differ in size");
  }
  const Size size = hasMask ? mask.size() : image.size();

  Bytes plain;
  // Four words, then the image, then the mask: a template of 100 by 50 with both planes is 16 +
  // 5000 + 5000 bytes before compression.
  for (const int word : {size.width, size.height, int{hasImage}, int{hasMask}}) {
    AppendWord(plain, word);
  }
  AppendPlane(plain, image);
  AppendPlane(plain, mask);
  const Bytes stream = EncodeLzw(plain);

  Bytes record;
  AppendWord(record, kCompressedBlobTag);
  AppendWord(record, stream.size());
  record.insert(record.end(), stream.begin(), stream.end());
  return record;
}

void WriteResourceTable(const std::filesystem::path& path, std::string_view command,
                        std::span<const Bytes> records) {
  // Checked before the writer is made, so a wrong count leaves `path` alone. A std::array accepts
  // too few initialisers, so a short table might otherwise compile with empty records at its end.
  if (records.size() != kTemplateCount) throw std::invalid_argument("wrong number of templates");
  const auto name = [](size_t index) { return "kTemplate" + std::to_string(index); };

  support::TableWriter file(path, command);
  file << "#include \"image/resource_table.h\"\n\nnamespace mirel {\nnamespace {\n\n";
  for (size_t i = 0; i < records.size(); ++i) {
    file.Array("constexpr uint8_t " + name(i) + "[]", records[i]);
  }
  file << "}  // namespace\n\n"
       << "constexpr std::array<ResourceRecord, kTemplateCount> kResourceTable = {\n";
  for (size_t i = 0; i < records.size(); ++i) file << "    " << name(i) << ",\n";
  file << "};\n\n}  // namespace mirel\n";
}

}  // namespace mirel::templates
