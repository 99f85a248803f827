// Output files written beside their names and renamed over them, together:
// real files, links, FIFOs and folders in a temporary folder, and a child
// process under a file size limit for a write that fails half way.
#include "measure/OutputFiles.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <string>

#include "TestKit.h"

namespace {

void Put(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

std::set<std::string> Names(const std::string& folder) {
  std::set<std::string> names;
  DIR* d = opendir(folder.c_str());
  while (dirent* e = d ? readdir(d) : nullptr)
    if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.insert(e->d_name);
  if (d) closedir(d);
  return names;
}

bool IsRegular(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

TEST(OutputFiles, ALinkAtTheNameIsReplacedNeverFollowed) {
  testkit::TempDir dir, elsewhere;
  const std::string victim = elsewhere.File("victim");
  Put(victim, "keep me");
  ASSERT_EQ(symlink(victim.c_str(), dir.File("report.json").c_str()), 0);
  // A dangling link: following it would make a file elsewhere.
  ASSERT_EQ(symlink(elsewhere.File("made").c_str(), dir.File("junit.xml").c_str()), 0);

  std::string why;
  ASSERT_TRUE(measure::WriteFilesTogether(
      {{dir.File("report.json"), "{}"}, {dir.File("junit.xml"), "<x/>"}}, why))
      << why;
  EXPECT_EQ(testkit::ReadFile(victim), "keep me");
  EXPECT_EQ(access(elsewhere.File("made").c_str(), F_OK), -1);
  EXPECT_TRUE(IsRegular(dir.File("report.json")));
  EXPECT_EQ(testkit::ReadFile(dir.File("report.json")), "{}");
  EXPECT_EQ(testkit::ReadFile(dir.File("junit.xml")), "<x/>");
  EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"report.json", "junit.xml"}));
}

// Anything but a new name, a file or a link is refused before any file of
// the set is touched, and without opening it: a FIFO would block.
TEST(OutputFiles, AFifoOrFolderAtANameRefusesTheWholeSet) {
  const struct {
    const char* what;
    int (*make)(const char* path);
    const char* reason;
  } cases[] = {
      {"fifo", [](const char* p) { return mkfifo(p, 0666); }, "not a regular file"},
      {"folder", [](const char* p) { return mkdir(p, 0777); }, "it is a folder"},
  };
  for (const auto& c : cases) {
    testkit::TempDir dir;
    Put(dir.File("report.json"), "previous run");
    ASSERT_EQ(c.make(dir.File("report.html").c_str()), 0) << c.what;
    std::string why;
    EXPECT_FALSE(measure::Replaceable(dir.File("report.html"), why)) << c.what;
    EXPECT_TRUE(measure::Replaceable(dir.File("report.json"), why)) << why;
    EXPECT_FALSE(measure::WriteFilesTogether(
        {{dir.File("report.json"), "new"}, {dir.File("report.html"), "new"}}, why))
        << c.what;
    EXPECT_EQ(why, "cannot write " + dir.File("report.html") + ": " + c.reason);
    EXPECT_EQ(testkit::ReadFile(dir.File("report.json")), "previous run") << c.what;
    EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"report.json", "report.html"})) << c.what;
  }
}

// The last file cannot be written (the file size limit, as a full disk):
// the set keeps every previous file and no temporary file stays behind.
TEST(OutputFiles, AFailedWriteLeavesThePreviousSetWhole) {
  testkit::TempDir dir;
  const char* names[] = {"report.json", "junit.xml", "report.html"};
  for (const char* n : names) Put(dir.File(n), std::string("previous ") + n);

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    measure::IgnoreFileSizeSignal();
    const rlimit limit{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    std::string why;
    const bool wrote = measure::WriteFilesTogether({{dir.File("report.json"), "{}"},
                                                   {dir.File("junit.xml"), "<x/>"},
                                                   {dir.File("report.html"), std::string(9000, 'h')}},
                                                  why);
    const bool said = why == "cannot write " + dir.File("report.html") + ": File too large";
    _exit(!wrote && said ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the write should fail with EFBIG and say so";
  for (const char* n : names) EXPECT_EQ(testkit::ReadFile(dir.File(n)), std::string("previous ") + n);
  EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{names[0], names[1], names[2]}));
}

TEST(OutputFiles, ReplacingAFileLeavesNoTemporaryFileBehind) {
  testkit::TempDir dir;
  const std::string path = dir.File("r.json");
  Put(path, "a longer previous text");
  std::string why;
  ASSERT_TRUE(measure::WriteTextFile(path, "{}", why)) << why;
  EXPECT_EQ(testkit::ReadFile(path), "{}");
  EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"r.json"});
}

}  // namespace
