// Thousands of short batch runs while a second process changes the
// documents and the output names under them at random: it saves documents
// anew, replaces one by another, swaps two names, and makes output names
// symbolic or hard links to documents; between runs the two directories
// trade names. The changer pauses between two changes only, while the
// documents are looked at and the directories trade names. After
// every run no document holds anything but what was written to it as a
// document (never empty, cut or a conversion), and the run ended 0, 1 or
// with the run-time error report, never hung.
//
// That holds only for what a run can know: every document name is an input
// of every run, and a file that is a document lives only under document
// names, from the moment it is written until it is replaced. A run writes
// through a link to a file that is none of its inputs, as it must; were a
// document ever parked under another name (tmp.swap, say) and moved back
// over a document name later, a run that met the link while it was parked
// would write a conversion into it, and no check could have foreseen
// that. So documents only move by swapping two document names, and a new
// document is written under the temporary name before it takes one.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <new>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/scratch_directory.h"
#include "support/screen_texts.h"

namespace qz {

namespace {

namespace fs = std::filesystem;

constexpr int runs = 2000;
const char* const directories[] = {".", "d1", "d2"};
// Each directory's documents keep their stems, so no two inputs share an
// output name; the directories themselves trade names, and take their
// documents with them.
const std::vector<std::vector<std::string>> stems = {
    {"A", "B", "C"}, {"D", "E", "F"}, {"G", "H", "I"}};
const char* const outputs[] = {"A.QZ5", "B.QZ5", "C.QZ5", "D.QZ5", "E.QZ5",
                               "F.QZ5", "G.QZ5", "H.QZ5", "I.QZ5"};

// A document as the changer writes it: its number, a body whose length
// the number sets, a byte that every conversion changes, and an end, so
// that a cut one or a conversion shows.
std::string documentNumbered(unsigned long n) {
  const std::size_t body = n % 50 == 0 ? 100000 : n % 700;
  return "DOC" + std::to_string(n) + ":" + std::string(body, 'x') + "\x80" + "END\n";
}

bool isDocument(const std::string& bytes) {
  const std::size_t colon = bytes.find(':');
  if (bytes.compare(0, 3, "DOC") != 0 || colon == std::string::npos || colon == 3) return false;
  return bytes == documentNumbered(std::stoul(bytes.substr(3, colon - 3)));
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Microseconds on the clock that the test and the changer share.
long long now() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Which file a name is now, for the log: its inode, or "-" for none.
std::string fileAt(const std::string& path) {
  struct stat status {};
  if (lstat(path.c_str(), &status) != 0) return "-";
  std::string file = std::to_string(status.st_ino);
  if (S_ISLNK(status.st_mode)) file += "(link)";
  return file;
}

// Every change the changer makes is a line of its log, with the time it
// was made and which file each name it touched was before and after, so
// that a failed run can be told change by change.
const char* const changeLog = "changes.log";

class ChangeRecorder {
 public:
  ChangeRecorder(const char* what, std::vector<std::string> names)
      : line_(std::to_string(now()) + " " + what), names_(std::move(names)) {
    for (const std::string& name : names_) line_ += " " + name + "=" + fileAt(name);
  }
  ~ChangeRecorder() {
    line_ += " ->";
    for (const std::string& name : names_) line_ += " " + fileAt(name);
    line_ += "\n";
    const int log = open(changeLog, O_WRONLY | O_APPEND | O_CREAT, 0666);
    if (log >= 0 && write(log, line_.data(), line_.size()) >= 0) close(log);
  }
  ChangeRecorder(const ChangeRecorder&) = delete;
  ChangeRecorder& operator=(const ChangeRecorder&) = delete;

 private:
  std::string line_;
  std::vector<std::string> names_;
};

// What the test and the changer share, in memory both see. A change cut
// short by a stop signal would be finished after the directories traded
// names, in the other directory: it could give a directory another's
// document name, one that no run searched for. So the changer pauses on
// request, between two changes, and says which request it paused for.
struct Pacing {
  std::atomic<bool> pauseWanted{false};
  std::atomic<unsigned> pausesAsked{0};
  std::atomic<unsigned> pausesMade{0};
  // The time between two changes: a few changes in each run, not
  // thousands, however long a run takes in the build tested.
  std::atomic<long long> spacing{700};
};

Pacing& sharedPacing() {
  void* memory =
      mmap(nullptr, sizeof(Pacing), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) throw std::runtime_error("mmap failed");
  return *new (memory) Pacing;
}

// Asks the changer to pause and waits until it has; false when it did not
// within ten seconds.
bool pauseChanger(Pacing& pacing) {
  const unsigned pause = ++pacing.pausesAsked;
  pacing.pauseWanted = true;
  for (int waited = 0; pacing.pausesMade != pause; ++waited) {
    if (waited == 100000) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  return true;
}

// The changer's process, killed when the test ends, a failed one too.
struct Changer {
  pid_t process = -1;
  ~Changer() {
    if (process <= 0) return;
    kill(process, SIGKILL);
    waitpid(process, nullptr, 0);
  }
};

// The changer, in a process of its own until it is killed: each change is
// made under a temporary name and moved over its name in one call, so that
// every document name is there whenever a run searches.
[[noreturn]] void changeForEver(unsigned seed, Pacing& pacing) {
  std::mt19937 random(seed);
  unsigned long number = 1000;
  const auto pick = [&](std::size_t count) { return static_cast<std::size_t>(random() % count); };
  for (unsigned long changes = 0;;) {
    std::this_thread::sleep_for(std::chrono::microseconds(pacing.spacing.load()));
    if (pacing.pauseWanted) {
      const unsigned pause = pacing.pausesAsked;
      pacing.pausesMade = pause;
      while (pacing.pauseWanted && pacing.pausesAsked == pause) {
        std::this_thread::sleep_for(std::chrono::microseconds(50));
      }
      continue;
    }
    ++changes;
    if (changes % 64 == 0) writeFile("changes.count.tmp", std::to_string(changes));
    if (changes % 64 == 0) rename("changes.count.tmp", "changes.count");
    // A document of the directory as it is now: a directory keeps its
    // names wherever it moves, so every name was there when a run searched.
    const std::string directory = directories[pick(3)];
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) {
      if (entry.path().extension() == ".DOC") names.push_back(entry.path().string());
    }
    if (names.empty()) continue;
    const std::string document = names[pick(names.size())];
    const std::string other = names[pick(names.size())];
    const std::string output = outputs[pick(9)];
    const std::string temporary = directory + "/tmp.swap";
    switch (pick(6)) {
      case 0: {  // saved anew, as an editor does
        const ChangeRecorder record("saved", {document, temporary});
        writeFile(temporary, documentNumbered(number++));
        rename(temporary.c_str(), document.c_str());
        break;
      }
      case 1: {  // one document moved over another, and saved anew under its name
        if (document == other) break;
        const ChangeRecorder record("moved-over", {document, other});
        // Swapped first, so that the moving document keeps a document name
        // throughout; the one it replaces goes when the new one is saved.
        renameat2(AT_FDCWD, document.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE);
        writeFile(temporary, documentNumbered(number++));
        rename(temporary.c_str(), document.c_str());
        break;
      }
      case 2: {  // two names swapped
        const ChangeRecorder record("swapped", {document, other});
        renameat2(AT_FDCWD, document.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE);
        break;
      }
      case 3: {  // an output name made a symbolic link to a document
        const ChangeRecorder record("symlinked", {output, document});
        symlink(document.c_str(), "out.swap");
        rename("out.swap", output.c_str());
        break;
      }
      case 4: {  // ... or another name of one
        const ChangeRecorder record("linked", {output, document});
        link(document.c_str(), "out.swap");
        rename("out.swap", output.c_str());
        break;
      }
      default: {
        const ChangeRecorder record("removed", {output});
        unlink(output.c_str());
        break;
      }
    }
  }
}

// Runs Q1TO5 on `arguments` in `directory`; its status, or -1 when it did
// not end within the time.
int runConverter(const ScratchDirectory& scratch, const std::vector<std::string>& arguments,
                 std::string& report) {
  const std::string reportFile = scratch.at("report.out");
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(scratch.path().c_str()) != 0) _exit(120);
    const int out = open(reportFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(out, 1);
    dup2(null, 2);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(Q1TO5_PATH));
    for (const std::string& argument : arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(Q1TO5_PATH, argv.data());
    _exit(121);
  }
  int status = 0;
  for (int waited = 0; waitpid(child, &status, WNOHANG) == 0; ++waited) {
    if (waited == 10000) {  // ten seconds
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::ifstream in(reportFile, std::ios::binary);
  report.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Whether a line of the change log names the file `inode`, before or
// after the change.
bool mentions(const std::string& line, const std::string& inode) {
  const std::string padded = line + " ";
  return padded.find("=" + inode + " ") != std::string::npos ||
         padded.find(" " + inode + " ") != std::string::npos;
}

// All a failed run leaves to explain it: its command line, status and
// report, which file each name is now (inode, links, size), the changes
// made from shortly before it started until the changer was stopped, and
// the last earlier changes that touched the file `spoiled`, if any.
std::string describeRun(const ScratchDirectory& scratch, const std::vector<std::string>& arguments,
                        int status, const std::string& report, long long started, long long stopped,
                        const std::string& spoiled = "") {
  std::ostringstream description;
  description << "\nQ1TO5";
  for (const std::string& argument : arguments) description << " " << argument;
  description << "\nstatus " << status << ", report: " << report << "\nnames now:";
  for (const char* directory : directories) {
    for (const auto& entry : fs::directory_iterator(scratch.at(directory))) {
      struct stat file {};
      if (lstat(entry.path().c_str(), &file) != 0) continue;
      description << " " << entry.path().lexically_relative(scratch.path()).string() << "="
                  << file.st_ino << (S_ISLNK(file.st_mode) ? "(link)" : "") << "/" << file.st_nlink
                  << "/" << file.st_size;
    }
  }
  std::vector<std::string> earlier;
  std::string during;
  std::istringstream changes(readFile(scratch.at(changeLog)));
  for (std::string line; std::getline(changes, line);) {
    const long long at = std::atoll(line.c_str());
    if (at >= started - 10000 && at <= stopped) {
      during += line + "\n";
    } else if (at < started - 10000 && !spoiled.empty() && mentions(line, spoiled)) {
      earlier.push_back(line);
    }
  }
  if (!earlier.empty()) description << "\nearlier changes of file " << spoiled << ":\n";
  for (std::size_t at = earlier.size() > 4 ? earlier.size() - 4 : 0; at < earlier.size(); ++at) {
    description << earlier[at] << "\n";
  }
  description << "\nrun from " << started << " to " << stopped << "; changes:\n" << during;
  return description.str();
}

TEST(SlowTorture, DocumentsSurviveAChangingDirectory) {
  ScratchDirectory scratch;
  fs::create_directory(scratch.at("d1"));
  fs::create_directory(scratch.at("d2"));
  unsigned long number = 1;
  for (std::size_t in = 0; in < 3; ++in) {
    for (const std::string& stem : stems[in]) {
      writeFile(scratch.at(std::string(directories[in]) + "/" + stem + ".DOC"),
                documentNumbered(number++));
    }
  }
  Pacing& pacing = sharedPacing();
  Changer changer;
  changer.process = fork();
  if (changer.process == 0) {
    if (chdir(scratch.path().c_str()) != 0) _exit(120);
    changeForEver(20261231, pacing);
  }
  const std::vector<std::vector<std::string>> commandLines = {
      {"-q", "*.DOC", "d1/*.DOC", "d2/*.DOC"},
      // Every name a document may have, so that each one is an input of the
      // run; those that are not there end it with "File does not exist."
      // once it comes to them.
      {"-q", "C.DOC", "A.DOC", "B.DOC", "d1/D.DOC", "d1/E.DOC", "d1/F.DOC", "d2/G.DOC", "d2/H.DOC",
       "d2/I.DOC", "d1/G.DOC", "d1/H.DOC", "d1/I.DOC", "d2/D.DOC", "d2/E.DOC", "d2/F.DOC"},
      {"-qk", "d2/*.DOC", "*.DOC", "d1/*.DOC"},
  };
  int ended[3] = {0, 0, 0};  // normally, refused, with a report
  long long averageRun = 0;  // microseconds, over the last runs
  for (int run = 0; run < runs; ++run) {
    std::string report;
    const std::vector<std::string>& arguments = commandLines[static_cast<std::size_t>(run % 3)];
    const long long started = now();
    const int status = runConverter(scratch, arguments, report);
    const bool paused = pauseChanger(pacing);
    const long long stopped = now();
    ASSERT_TRUE(paused) << "the changer did not pause after run " << run;
    // About six changes in a run of average length, at most one each 0.7 ms.
    averageRun += (stopped - started - averageRun) / 8;
    pacing.spacing = std::max(700LL, averageRun / 6);
    ASSERT_NE(status, -1) << "run " << run << " hung"
                          << describeRun(scratch, arguments, status, report, started, stopped);
    if (status == 0 || status == 1) {
      ++ended[status];
    } else {
      ++ended[2];
      ASSERT_EQ(report.rfind(screen::runtimeErrorStart, 0), 0u)
          << "run " << run << describeRun(scratch, arguments, status, report, started, stopped);
    }
    for (const char* directory : directories) {
      for (const auto& entry : fs::directory_iterator(scratch.at(directory))) {
        if (entry.path().extension() != ".DOC" || entry.is_symlink()) continue;
        const std::string bytes = readFile(entry.path());
        ASSERT_TRUE(isDocument(bytes))
            << "run " << run << ": " << entry.path() << " holds " << bytes.size()
            << " bytes ending " << bytes.substr(bytes.size() > 8 ? bytes.size() - 8 : 0)
            << describeRun(scratch, arguments, status, report, started, stopped,
                           fileAt(entry.path().string()));
      }
    }
    // The directories trade names between runs: a run that met the swap
    // during its search could search one of them twice and the other not
    // at all, whose documents would then be no inputs of it.
    if (run % 7 == 3)
      renameat2(AT_FDCWD, scratch.at("d1").c_str(), AT_FDCWD, scratch.at("d2").c_str(),
                RENAME_EXCHANGE);
    // The next run starts without the links the changer made, so that
    // most runs get as far as converting.
    for (const char* output : outputs) unlink(scratch.at(output).c_str());
    pacing.pauseWanted = false;
  }
  // The changes must have reached the runs: some ended normally, some were
  // refused.
  EXPECT_GT(ended[0], 0);
  EXPECT_GT(ended[1], 0);
  std::ifstream count(scratch.at("changes.count"));
  std::string changes;
  count >> changes;
  std::printf("runs ended normally %d, refused %d, with a report %d; about %s changes\n", ended[0],
              ended[1], ended[2], changes.c_str());
}

}  // namespace

}  // namespace qz
