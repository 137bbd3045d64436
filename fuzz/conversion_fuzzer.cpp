// convertFile with each program's transform, on documents of any bytes read
// back in pieces of any sizes, against a reference that reads one byte at a
// time with the two primitives of the end-of-data rule and looks every
// byte up on its own in the golden files, typed from the documented tables.
// The bulk transform is also run on its own at any offset and length,
// against the same per-byte lookup.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "run/convert_file.h"
#include "run/run_files.h"
#include "run/run_messages.h"
#include "support/fake_system.h"
#include "support/golden_files.h"
#include "ventura/ventura_code_table.h"
#include "versionmaps/byte_map.h"

namespace qz {

namespace {

constexpr std::uint8_t endOfData = 0x1A;

// Each read brings the next of the planned sizes (most bytes the read may
// return); once they run out, whatever the read asks for.
class ChoppyReads : public FakeSystem {
 public:
  std::vector<std::size_t> sizes;
  DosError readFile(FileHandle handle, std::uint8_t* buffer, std::size_t capacity,
                    std::size_t& got) override {
    readLimit = next_ < sizes.size() ? sizes[next_++] : SIZE_MAX;
    return FakeSystem::readFile(handle, buffer, capacity, got);
  }

 private:
  std::size_t next_ = 0;
};

// What each program writes for a byte, from the golden files, which are
// read once at start-up.
const std::string& referenceBytes(int program, std::uint8_t byte) {
  static const golden::Codes& versionFive = golden::codesOf(".QZ5");
  static const golden::Codes& versionOne = golden::codesOf(".QZ1");
  static const golden::Codes& ventura = golden::codesOf(".TXT");
  if (program == 0) return versionFive[byte];
  if (program == 1) return versionOne[byte];
  return ventura[byte];
}

const CharTransform& transformOf(int program) {
  if (program == 0) return versionOneToFiveMap;
  if (program == 1) return versionFiveToOneMap;
  return venturaCodeTable;
}

// The document as the two primitives see it.
class ByteReader {
 public:
  explicit ByteReader(const std::string& document) : document_(document) {}
  // The next byte, moving past it; 0x1A at the physical end, not moving.
  std::uint8_t readOne() {
    if (at_ == document_.size()) return endOfData;
    return static_cast<std::uint8_t>(document_[at_++]);
  }
  bool atEndOfData() const {
    return at_ == document_.size() || static_cast<std::uint8_t>(document_[at_]) == endOfData;
  }

 private:
  const std::string& document_;
  std::size_t at_ = 0;
};

std::string reference(int program, const std::string& document) {
  ByteReader reader(document);
  std::string out;
  std::uint8_t current = reader.readOne();
  while (!reader.atEndOfData()) {
    out += referenceBytes(program, current);
    current = reader.readOne();
  }
  return out + referenceBytes(program, current);
}

void checkBulkTransform(int program, const std::string& bytes, std::size_t offset) {
  const CharTransform& transform = transformOf(program);
  const std::size_t count = bytes.size() - offset;
  std::vector<std::uint8_t> out(count * transform.maxBytesPerInput());
  const std::size_t written = transform.transform(
      reinterpret_cast<const std::uint8_t*>(bytes.data()) + offset, count, out.data());
  std::string expected;
  for (std::size_t i = offset; i < bytes.size(); ++i) {
    expected += referenceBytes(program, static_cast<std::uint8_t>(bytes[i]));
  }
  if (std::string(reinterpret_cast<const char*>(out.data()), written) != expected) std::abort();
}

}  // namespace

int fuzzOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  const int program = provider.ConsumeIntegralInRange(0, 2);
  // Repeating the bytes reaches documents of several input chunks.
  const int repeats = provider.ConsumeIntegralInRange(1, 40);
  ChoppyReads system;
  for (int n = provider.ConsumeIntegralInRange(0, 12); n > 0; --n) {
    system.sizes.push_back(provider.ConsumeIntegralInRange<std::size_t>(1, 3 * inputChunkSize));
  }
  const auto offsetSeed = provider.ConsumeIntegral<std::uint8_t>();
  // Documents are mostly text: with a spacing, only every spacing-th byte
  // keeps its top bit, so that blocks of text with one code or a few are
  // reached as well as runs of codes.
  const int spacing = provider.ConsumeIntegralInRange(0, 40);
  std::string bytes = provider.ConsumeRemainingBytesAsString();
  for (std::size_t i = 0; spacing > 0 && i < bytes.size(); ++i) {
    if (i % static_cast<std::size_t>(spacing) != 0) bytes[i] = static_cast<char>(bytes[i] & 0x7F);
  }
  std::string document;
  for (int n = 0; n < repeats; ++n) document += bytes;

  system.files["IN.DOC"] = document;
  try {
    RunFiles runFiles(system);
    const OpenedInput input = openInput(system, currentDirectory, "IN.DOC");
    convertFile(system, system, runFiles, SIZE_MAX, input, "OUT", transformOf(program), false);
  } catch (const ProgramEnd&) {
    std::abort();  // nothing fails here
  }
  if (system.files["OUT"] != reference(program, document)) std::abort();
  if (!system.openHandles.empty() || !system.console.empty() || !system.standardOutput.empty()) {
    std::abort();
  }

  checkBulkTransform(program, bytes, offsetSeed % (bytes.size() + 1));
  return 0;
}

}  // namespace qz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return qz::fuzzOneInput(data, size);
}
