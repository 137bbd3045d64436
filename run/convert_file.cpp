#include "run/convert_file.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/console.h"
#include "platform/files.h"
#include "run/run_messages.h"

namespace qz {

namespace {

constexpr std::uint8_t endOfData = 0x1A;  // Ctrl-Z, the DOS end-of-text byte

void failOn(Console& console, DosError error, CheckSite site) {
  if (error != DosError::noError) failWithRuntimeError(console, error, site);
}

std::size_t readChunk(Console& console, Files& files, FileHandle input, std::uint8_t* buffer) {
  std::size_t got = 0;
  failOn(console, files.readFile(input, buffer, inputChunkSize, got), CheckSite::readInput);
  return got;
}

void writeOutput(Console& console, Files& files, FileHandle output, const std::uint8_t* data,
                 std::size_t size) {
  std::size_t accepted = 0;
  failOn(console, files.writeFile(output, data, size, accepted), CheckSite::writeOutput);
}

// Slices of the input small enough to stay in the first-level cache
// between the search for the end-of-data byte and the transform.
constexpr std::size_t sliceSize = 8 * 1024;

// Transforms the `count` bytes of `in` into `out` up to the first 0x1A
// at `scanFrom` or later, and sets `endFound` when there is one; returns
// the output's length.
std::size_t transformUpToEnd(const CharTransform& transform, const std::uint8_t* in,
                             std::size_t count, std::size_t scanFrom, std::uint8_t* out,
                             bool& endFound) {
  std::size_t written = 0;
  for (std::size_t from = 0; from < count; from += sliceSize) {
    const std::size_t sliceEnd = std::min(count, from + sliceSize);
    const std::size_t searchFrom = std::max(from, scanFrom);
    const void* stop = std::memchr(in + searchFrom, endOfData, sliceEnd - searchFrom);
    const std::size_t end =
        stop != nullptr ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(stop) - in)
                        : sliceEnd;
    written += transform.transform(in + from, end - from, out + written);
    if (stop != nullptr) {
      endFound = true;
      return written;
    }
  }
  return written;
}

}  // namespace

OpenedInput openInput(Files& files, FileHandle directory, const std::string& name) {
  OpenedInput input;
  input.error = files.openForReading(directory, name, input.handle);
  if (input.error != DosError::noError) return input;
  input.error = files.statusOf(input.handle, input.status);
  if (input.error != DosError::noError) {
    files.closeFile(input.handle);
    input.handle = -1;
  }
  return input;
}

OutputCheck convertFile(Console& console, Files& files, RunFiles& runFiles, std::size_t index,
                        const OpenedInput& input, const std::string& outputName,
                        const CharTransform& transform, bool keepDate) {
  FileHandle output = -1;
  OutputCheck check;
  failOn(console, input.error, CheckSite::openInput);
  failOn(console, runFiles.createOutput(outputName, index, output, check), CheckSite::createOutput);
  if (check.clash != OutputClash::none) {
    files.closeFile(input.handle);  // only read: nothing of it can be lost
    return check;
  }
  convertOpenFiles(console, files, input.handle, output, transform, keepDate);
  return check;
}

void convertStandardInput(Console& console, Files& files, const CharTransform& transform) {
  FileHandle input = -1;
  FileHandle output = -1;
  failOn(console, files.openStandardInput(input), CheckSite::openInput);
  failOn(console, files.openStandardOutput(output), CheckSite::createOutput);
  convertOpenFiles(console, files, input, output, transform);
}

void convertOpenFiles(Console& console, Files& files, FileHandle input, FileHandle output,
                      const CharTransform& transform, bool keepDate) {
  // Left uninitialised: every byte is read or transformed before it is used,
  // and a small file touches only the pages it needs. `out` holds what is
  // left of a block and the output of one chunk behind it.
  const std::unique_ptr<std::uint8_t[]> in(new std::uint8_t[inputChunkSize]);
  const std::unique_ptr<std::uint8_t[]> out(
      new std::uint8_t[outputBlockSize + inputChunkSize * transform.maxBytesPerInput()]);

  // The output waits in `out` until the next read brings more data; then
  // its whole blocks are written and the rest moves to the front. The last
  // block is written when the output is closed, so a failed read or input
  // close loses what was waiting, as a buffered write would. An input that
  // would make the next read wait (a pipe, a terminal) has all of it
  // written first, as cat does, so that its reader sees each line while the
  // writer is silent.
  std::size_t pending = 0;
  std::size_t got = readChunk(console, files, input, in.get());
  const bool emptyInput = got == 0;
  if (emptyInput) {
    in[0] = endOfData;  // reading at the end of the file yields 0x1A
    got = 1;
  }
  for (std::size_t scanFrom = 1;; scanFrom = 0) {
    bool endFound = false;
    pending += transformUpToEnd(transform, in.get(), got, scanFrom, out.get() + pending, endFound);
    if (endFound || emptyInput) break;
    if (pending != 0 && files.readWouldWait(input)) {
      writeOutput(console, files, output, out.get(), pending);
      pending = 0;
    }
    got = readChunk(console, files, input, in.get());
    if (got == 0) break;
    const std::size_t wholeBlocks = pending - pending % outputBlockSize;
    if (wholeBlocks == 0) continue;
    writeOutput(console, files, output, out.get(), wholeBlocks);
    pending -= wholeBlocks;
    std::memmove(out.get(), out.get() + wholeBlocks, pending);
  }

  // The input's date is taken while both files are open, whatever its
  // name leads to by now.
  FileStatus inputStatus;
  const DosError lookError = keepDate ? files.statusOf(input, inputStatus) : DosError::noError;
  failOn(console, files.closeFile(input), CheckSite::closeInput);
  std::size_t accepted = 0;
  const DosError flushError =
      pending == 0 ? DosError::noError : files.writeFile(output, out.get(), pending, accepted);
  DosError dateError = lookError;
  if (keepDate && flushError == DosError::noError && dateError == DosError::noError) {
    dateError = files.setModificationTime(output, inputStatus.modified);
  }
  const DosError closeError = files.closeFile(output);
  failOn(console, flushError, CheckSite::flushOutput);
  failOn(console, dateError, CheckSite::setOutputDate);
  failOn(console, closeError, CheckSite::closeOutput);
}

}  // namespace qz
