// A test-only program: one of the converters' real runs on the real console
// and file system, with faults injected into chosen file-service calls.
//
//   qz_fault_run PROGRAM [--trace=FILE] [SERVICE:N:ERRNO[:ACCEPTED]]... -- [ARGUMENT]...
//
// PROGRAM is a converter of programs/program_table.h, such as q1to5.
// SERVICE is a name of support/injected_fault.h (openDirectory, list,
// lookAt, open, create, createNew, read, write, setDate, lock, close,
// remove); N counts that service's calls from 1; ERRNO is a number;
// ACCEPTED is how many bytes a failing write takes. --trace writes a line
// for each call of those services to FILE (support/fault_injecting_files.h),
// which tells whether the fault struck and where.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/posix_console.h"
#include "platform/posix_files.h"
#include "platform/standard_streams.h"
#include "programs/program_table.h"
#include "run/run_conversion.h"
#include "support/fault_injecting_files.h"

namespace qz {

namespace {

constexpr int usageError = 64;

bool parseFault(const std::string& text, InjectedFault& fault) {
  std::vector<std::string> fields;
  std::size_t from = 0;
  for (std::size_t colon = 0; (colon = text.find(':', from)) != std::string::npos;
       from = colon + 1) {
    fields.push_back(text.substr(from, colon - from));
  }
  fields.push_back(text.substr(from));
  if (fields.size() < 3 || fields.size() > 4 || !fileServiceNamed(fields[0], fault.service)) {
    return false;
  }
  fault.nthCall = std::atoi(fields[1].c_str());
  fault.errnoValue = std::atoi(fields[2].c_str());
  fault.accepted = fields.size() == 4 ? std::strtoul(fields[3].c_str(), nullptr, 10) : 0;
  return fault.nthCall > 0;
}

}  // namespace

int runTool(int argc, char** argv) {
  const ClosedStandardStreams closed = openClosedStandardStreams();
  const std::vector<std::string> words(argv + 1, argv + argc);
  const ConversionProfile* profile = words.empty() ? nullptr : profileNamed(words[0]);
  std::vector<InjectedFault> faults;
  const std::string traceOption = "--trace=";
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> trace(nullptr, std::fclose);
  std::size_t at = 1;
  for (; profile != nullptr && at < words.size() && words[at] != "--"; ++at) {
    if (words[at].compare(0, traceOption.size(), traceOption) == 0) {
      trace.reset(std::fopen(words[at].substr(traceOption.size()).c_str(), "we"));
      if (!trace) profile = nullptr;
      continue;
    }
    InjectedFault fault{};
    if (!parseFault(words[at], fault)) profile = nullptr;
    faults.push_back(fault);
  }
  if (profile == nullptr || at == words.size()) {
    std::fprintf(stderr,
                 "usage: qz_fault_run PROGRAM [--trace=FILE] "
                 "[SERVICE:N:ERRNO[:ACCEPTED]]... -- [ARGUMENT]...\n");
    return usageError;
  }
  PosixConsole console(closed);
  PosixFiles real(closed);
  FaultInjectingFiles files(real, faults, trace.get());
  return runConversion(
      *profile, std::vector<std::string>(words.begin() + static_cast<long>(at) + 1, words.end()),
      console, files);
}

}  // namespace qz

int main(int argc, char** argv) { return qz::runTool(argc, argv); }
