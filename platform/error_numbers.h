// Translation of the system's errno values into the DOS error numbers that
// the run-time error report and the exit status carry.
#pragma once

enum class IoOperation { open, create, read, write, close, remove, search };

// The number that DOS gives when fewer bytes are written than handed over.
constexpr int diskWriteError = 101;

// Maps `errnoValue`, raised by `operation`, to its DOS error number.
// `directoryExists` tells whether the directory of the path named exists;
// it turns ENOENT into "path not found" (3) instead of "file not found" (2).
int dosErrorNumber(int errnoValue, IoOperation operation, bool directoryExists = true);
