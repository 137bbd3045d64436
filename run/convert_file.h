// Conversion of one document into one output file.
#pragma once

#include <cstddef>
#include <string>

#include "platform/files.h"
#include "run/char_transform.h"
#include "run/run_files.h"

namespace qz {

class Console;

// Input is read in chunks of this many bytes. Output is written in whole
// blocks of outputBlockSize once the next read has brought more data, and
// what is left at the close: every write but the last starts and ends on
// a block boundary of the file, where the kernel takes it fastest.
constexpr std::size_t inputChunkSize = 64 * 1024;
constexpr std::size_t outputBlockSize = 64 * 1024;

// An input opened for its conversion: the handle, or the failure of the
// open, which convertFile reports once the progress line is written.
struct OpenedInput {
  FileHandle handle = -1;
  DosError error = DosError::noError;
  FileStatus status;  // what the open file is, when it opened
};

// Opens the entry `name` of `directory` for reading, without waiting, and
// looks at the open file.
OpenedInput openInput(Files& files, FileHandle directory, const std::string& name);

// Converts the opened `input`, the run's found input `index` (SIZE_MAX for
// none), into a new `outputName`: reports a failed open, creates the
// output, writes the transform of every byte of the input's data and closes
// both files. The data runs from the first byte (always converted) up to
// the first 0x1A behind it or the end of the file; an empty file counts as
// the single byte 0x1A. A failed file operation ends the program with the
// run-time error report. When the open output turns out to be a file the
// run must not write (see OutputCheck), nothing is written, the input is
// closed and the check is returned. With `keepDate` the output gets the
// input's modification time.
OutputCheck convertFile(Console& console, Files& files, RunFiles& runFiles, std::size_t index,
                        const OpenedInput& input, const std::string& outputName,
                        const CharTransform& transform, bool keepDate);

// The filter: the same conversion from standard input to standard output.
void convertStandardInput(Console& console, Files& files, const CharTransform& transform);

// The conversion itself, between two open files; closes both. With
// `keepDate` the output's modification time is set from the input's, on
// the open files, after the last write.
void convertOpenFiles(Console& console, Files& files, FileHandle input, FileHandle output,
                      const CharTransform& transform, bool keepDate = false);

}  // namespace qz
