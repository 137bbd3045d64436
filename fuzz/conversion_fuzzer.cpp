// convertFile with the transform of each program of the list, on documents of any bytes read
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

#include "programs/program_table.h"
#include "run/convert_file.h"
#include "run/run_files.h"
#include "run/run_messages.h"
#include "support/fake_system.h"
#include "support/golden_files.h"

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

std::string reference(const golden::Codes& codes, const std::string& document) {
  ByteReader reader(document);
  std::string out;
  std::uint8_t current = reader.readOne();
  while (!reader.atEndOfData()) {
    out += codes[current];
    current = reader.readOne();
  }
  return out + codes[current];
}

void checkBulkTransform(const ConversionProfile& program, const golden::Codes& codes,
                        const std::string& bytes, std::size_t offset) {
  const CharTransform& transform = program.transform;
  const std::size_t count = bytes.size() - offset;
  std::vector<std::uint8_t> out(count * transform.maxBytesPerInput());
  const std::size_t written = transform.transform(
      reinterpret_cast<const std::uint8_t*>(bytes.data()) + offset, count, out.data());
  std::string expected;
  for (std::size_t i = offset; i < bytes.size(); ++i) {
    expected += codes[static_cast<std::uint8_t>(bytes[i])];
  }
  if (std::string(reinterpret_cast<const char*>(out.data()), written) != expected) std::abort();
}

}  // namespace

int fuzzOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  const ConversionProfile& program =
      *programProfiles[provider.ConsumeIntegralInRange<std::size_t>(0, programProfiles.size() - 1)];
  // What the program writes for each byte, from its golden file.
  const golden::Codes& codes = golden::codesOf(program.outputExtension);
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
    convertFile(system, system, runFiles, SIZE_MAX, input, "OUT", program.transform, false);
  } catch (const ProgramEnd&) {
    std::abort();  // nothing fails here
  }
  if (system.files["OUT"] != reference(codes, document)) std::abort();
  if (!system.openHandles.empty() || !system.console.empty() || !system.standardOutput.empty()) {
    std::abort();
  }

  checkBulkTransform(program, codes, bytes, offsetSeed % (bytes.size() + 1));
  return 0;
}

}  // namespace qz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return qz::fuzzOneInput(data, size);
}
