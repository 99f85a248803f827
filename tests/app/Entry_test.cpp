// The program's run as the entry calls it, each test with an application
// object of its own (no other exists in this binary).
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTimer>
#include <QWidget>
#include <cerrno>
#include <stdexcept>

#include "ui/Application.h"
#include "ui/Toolkit.h"

namespace {

struct Shown {
  int boxes = 0;
  QString text;
};

// Catches the error box; building a widget there fails hard unless the
// application object is still alive, as the real box needs it.
void CatchBoxes(Shown& shown) {
  toolkit::SetErrorMessageHook([&shown](const QString& text) {
    QWidget box;
    ++shown.boxes;
    shown.text = text;
  });
}

int RunProgram(const MainWindowFactory& createWindow) {
  static char name[] = "fixora";
  static char* argv[] = {name, nullptr};
  int argc = 1;
  return RunApplication(argc, argv, createWindow);
}

TEST(ProgramEntry, WhatEscapesWindowCreationIsShownAndTheEntryReturnsZero) {
  struct Case {
    const char* name;
    MainWindowFactory createWindow;
    QString expected;
  } cases[] = {
      {"standard exception: its message",
       []() -> std::unique_ptr<QWidget> { throw std::runtime_error("no window today"); },
       "no window today"},
      {"anything else: an empty message", []() -> std::unique_ptr<QWidget> { throw 42; }, ""},
  };
  for (const auto& c : cases) {
    Shown shown;
    CatchBoxes(shown);
    EXPECT_EQ(RunProgram(c.createWindow), 0) << c.name;
    EXPECT_EQ(shown.boxes, 1) << c.name;
    EXPECT_EQ(shown.text, c.expected) << c.name;
    toolkit::SetErrorMessageHook(nullptr);
  }
}

TEST(ProgramEntry, WritingToAPipeWithoutReaderFailsWithEpipeInsteadOfEndingTheProcess) {
  Shown shown;
  CatchBoxes(shown);
  int writeResult = 0;
  int writeError = 0;
  const int status = RunProgram([&]() -> std::unique_ptr<QWidget> {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe");
    close(fds[0]);
    writeResult = static_cast<int>(write(fds[1], "x", 1));
    writeError = errno;
    close(fds[1]);
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    return std::make_unique<QWidget>();
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(writeResult, -1);
  EXPECT_EQ(writeError, EPIPE);
  EXPECT_EQ(shown.boxes, 0);
  toolkit::SetErrorMessageHook(nullptr);
}

}  // namespace
