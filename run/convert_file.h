// Conversion of one document into one output file.
#pragma once

#include <cstddef>
#include <string>

#include "platform/files.h"

class Console;
#include "run/char_transform.h"

// Input is read in chunks of this many bytes. Output is written in whole
// blocks of outputBlockSize once the next read has brought more data, and
// what is left at the close: every write but the last starts and ends on
// a block boundary of the file, where the kernel takes it fastest.
constexpr std::size_t inputChunkSize = 64 * 1024;
constexpr std::size_t outputBlockSize = 64 * 1024;

// Opens `inputPath`, creates `outputName`, writes the transform of every
// byte of the input's data and closes both files. The data runs from the
// first byte (always converted) up to the first 0x1A behind it or the end
// of the file; an empty file counts as the single byte 0x1A. A failed file
// operation ends the program with the run-time error report. When the open
// output turns out to be a file the run must not write (see OutputCheck),
// nothing is written, the input is closed and the check is returned.
OutputCheck convertFile(Console& console, Files& files, const std::string& inputPath,
                        const std::string& outputName, const CharTransform& transform);

// The filter: the same conversion from standard input to standard output.
void convertStandardInput(Console& console, Files& files, const CharTransform& transform);

// The conversion itself, between two open files; closes both.
void convertOpenFiles(Console& console, Files& files, FileHandle input, FileHandle output,
                      const CharTransform& transform);
