// quillmar-probe's command line, which works without a terminal: --help and --version on standard
// output with status 0, anything else a usage error (status 2) and no terminal a failure (status
// 1), each message on stderr starting with the program's name.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

fs::path Probe() {
  if (const char* dir = std::getenv("QUILLMAR_BINARY_DIR")) {
    return fs::path(dir) / "apps/quillmar-probe";
  }
  std::error_code ec;
  return fs::read_symlink("/proc/self/exe", ec).parent_path().parent_path() /
         "apps/quillmar-probe";
}

struct Ran {
  int status = -1;
  std::string out;
  std::string err;
};

std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0)
    text.append(buffer, static_cast<std::size_t>(n));
  return text;
}

// Runs the probe with standard input from /dev/null (no terminal) and the outputs in files.
Ran RunProbe(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), Probe().string());
  std::vector<char*> argv;
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  FILE* out = std::tmpfile();
  FILE* err = std::tmpfile();
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_RDONLY);
    dup2(null, STDIN_FILENO);
    dup2(fileno(out), STDOUT_FILENO);
    dup2(fileno(err), STDERR_FILENO);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  Ran ran;
  ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  lseek(fileno(out), 0, SEEK_SET);
  lseek(fileno(err), 0, SEEK_SET);
  ran.out = ReadAll(fileno(out));
  ran.err = ReadAll(fileno(err));
  std::fclose(out);
  std::fclose(err);
  return ran;
}

class ProbeOptions : public testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(Probe())) GTEST_SKIP() << "quillmar-probe is not built at " << Probe();
  }
};

TEST_F(ProbeOptions, HelpAndVersionWorkWithoutATerminal) {
  const Ran help = RunProbe({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: quillmar-probe", 0), 0u) << help.out;
  EXPECT_NE(help.out.find("Caps Lock must be off"), std::string::npos) << help.out;
  std::istringstream lines(help.out);
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 79u) << line;

  const Ran version = RunProbe({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("quillmar-probe ", 0), 0u) << version.out;
  // What this build can do: sound or silent, and the window host or none.
  EXPECT_TRUE(version.out.find("sound device") != std::string::npos ||
              version.out.find("silent") != std::string::npos)
      << version.out;
  EXPECT_TRUE(version.out.find("window") != std::string::npos) << version.out;
  EXPECT_EQ(help.err + version.err, "");
}

TEST_F(ProbeOptions, UsageErrorsAndNoTerminalHaveTheirStatusesAndSayWhy) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    const char* says;
  };
  const Case cases[] = {
      {{"--bogus"}, 2, "--bogus"},
      {{"-x"}, 2, "-x"},
      {{"word"}, 2, "no arguments"},
      {{}, 1, "not a terminal"},
  };
  for (const Case& c : cases) {
    const Ran ran = RunProbe(c.arguments);
    EXPECT_EQ(ran.status, c.status) << ran.err;
    EXPECT_EQ(ran.err.rfind("quillmar-probe: ", 0), 0u) << ran.err;
    EXPECT_NE(ran.err.find(c.says), std::string::npos) << ran.err;
    EXPECT_EQ(ran.out, "");
  }
}

}  // namespace
