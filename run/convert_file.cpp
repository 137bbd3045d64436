#include "run/convert_file.h"

#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/system.h"
#include "run/console.h"

namespace {

constexpr std::uint8_t endOfData = 0x1A;  // Ctrl-Z, the DOS end-of-text byte

void failOn(System& system, int error, CheckSite site) {
  if (error != 0) failWithRuntimeError(system, error, site);
}

std::size_t readChunk(System& system, FileHandle input, std::uint8_t* buffer) {
  std::size_t got = 0;
  failOn(system, system.readFile(input, buffer, inputChunkSize, got), CheckSite::readInput);
  return got;
}

}  // namespace

void convertFile(System& system, const std::string& inputPath, const std::string& outputName,
                 const CharTransform& transform) {
  FileHandle input = -1;
  FileHandle output = -1;
  failOn(system, system.openForReading(inputPath, input), CheckSite::openInput);
  failOn(system, system.createFile(outputName, output), CheckSite::createOutput);
  convertOpenFiles(system, input, output, transform);
}

void convertStandardInput(System& system, const CharTransform& transform) {
  FileHandle input = -1;
  FileHandle output = -1;
  failOn(system, system.openStandardInput(input), CheckSite::openInput);
  failOn(system, system.openStandardOutput(output), CheckSite::createOutput);
  convertOpenFiles(system, input, output, transform);
}

void convertOpenFiles(System& system, FileHandle input, FileHandle output,
                      const CharTransform& transform) {
  // Left uninitialised: every byte is read or transformed before it is used,
  // and a small file touches only the pages it needs.
  const std::unique_ptr<std::uint8_t[]> in(new std::uint8_t[inputChunkSize]);
  const std::unique_ptr<std::uint8_t[]> out(
      new std::uint8_t[inputChunkSize * transform.maxBytesPerInput()]);

  // The output of one chunk waits in `out` until the next read brings more
  // data; the last block is written when the output is closed, so a failed
  // read or input close loses it, as a buffered write would.
  std::size_t pending = 0;
  std::size_t got = readChunk(system, input, in.get());
  const bool emptyInput = got == 0;
  if (emptyInput) {
    in[0] = endOfData;  // reading at the end of the file yields 0x1A
    got = 1;
  }
  for (std::size_t scanFrom = 1;; scanFrom = 0) {
    const void* stop = std::memchr(in.get() + scanFrom, endOfData, got - scanFrom);
    const std::size_t count =
        stop != nullptr ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(stop) - in.get())
                        : got;
    pending = transform.transform(in.get(), count, out.get());
    if (stop != nullptr || emptyInput) break;
    got = readChunk(system, input, in.get());
    if (got == 0) break;
    std::size_t accepted = 0;
    failOn(system, system.writeFile(output, out.get(), pending, accepted), CheckSite::writeOutput);
  }

  failOn(system, system.closeFile(input), CheckSite::closeInput);
  std::size_t accepted = 0;
  const int flushError = pending == 0 ? 0 : system.writeFile(output, out.get(), pending, accepted);
  const int closeError = system.closeFile(output);
  failOn(system, flushError, CheckSite::flushOutput);
  failOn(system, closeError, CheckSite::closeOutput);
}
