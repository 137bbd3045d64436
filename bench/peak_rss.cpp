// peak_rss FILE COMMAND [ARG ...]: runs the command, waits for it and writes
// the peak resident memory of the largest process it ran, in KiB, to FILE;
// exits with the command's status. getrusage needs nothing that a build
// machine may lack, as /usr/bin/time would.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace qz {

int runTool(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: peak_rss FILE COMMAND [ARG ...]\n", stderr);
    return 2;
  }
  const pid_t child = fork();
  if (child < 0) {
    std::perror("peak_rss: fork");
    return 2;
  }
  if (child == 0) {
    execvp(argv[2], argv + 2);
    std::perror("peak_rss: exec");
    _exit(127);
  }
  int status = 0;
  if (waitpid(child, &status, 0) < 0) {
    std::perror("peak_rss: wait");
    return 2;
  }
  struct rusage usage {};
  getrusage(RUSAGE_CHILDREN, &usage);
  std::FILE* report = std::fopen(argv[1], "w");
  if (report == nullptr || std::fprintf(report, "%ld\n", usage.ru_maxrss) < 0 ||
      std::fclose(report) != 0) {
    std::perror("peak_rss: report");
    return 2;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace qz

int main(int argc, char** argv) { return qz::runTool(argc, argv); }
