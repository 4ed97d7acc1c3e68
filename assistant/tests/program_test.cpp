// LumoAssistant as a program: real processes started the way a presenter or the updater starts
// them, each test with its own data folder, named objects and windows.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QProcess>
#include <QRegularExpression>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

#include "assistant_test_util.h"
#include "lumo_named_object.h"
#include "lumo_window_msg.h"

namespace {

namespace fs = std::filesystem;

constexpr int kProcessLimitMs = 60000;

class AssistantProgram : public ::testing::Test {
protected:
    void SetUp() override {
        lumo_test::use_test_service(dir_);
        setenv("LUMO_OBJECT_NAMESPACE", ("assistant-" + std::to_string(getpid())).c_str(), 1);
        setenv("XDG_RUNTIME_DIR", dir_.path().c_str(), 1);
        // No updater: start-up goes straight to the main window.
        setenv("LUMO_UPDATE_PATH", "", 1);
        ASSERT_TRUE(lumo_open_ok(exit_.open_or_create("Global\\lumo_exit", true, false)));
    }
    void TearDown() override {
        for (auto& program : programs_) {
            if (program->state() != QProcess::NotRunning) {
                program->kill();
                program->waitForFinished(kProcessLimitMs);
            }
        }
        unsetenv("LUMO_OBJECT_NAMESPACE");
        unsetenv("LUMO_UPDATE_PATH");
    }

    // Starts the program hidden (the tray alone would show it).
    QProcess& start(const QStringList& more_args = {}) {
        programs_.push_back(std::make_unique<QProcess>());
        QProcess& program = *programs_.back();
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(LUMO_ASSISTANT_PROGRAM, QStringList{"-hide"} + more_args);
        EXPECT_TRUE(program.waitForStarted(kProcessLimitMs));
        return program;
    }
    // Everything the program printed so far.
    const QString& output(QProcess& program) {
        QString& all = printed_[&program];
        all += QString::fromUtf8(program.readAll());
        return all;
    }
    // Reads the program's output until it holds `text`; false when the program ended first.
    bool wait_for_line(QProcess& program, const QString& text) {
        return lumo_test::wait_until(
                   [&] {
                       program.waitForReadyRead(50);
                       return output(program).contains(text) ||
                              program.state() == QProcess::NotRunning;
                   },
                   std::chrono::milliseconds(kProcessLimitMs)) &&
               output(program).contains(text);
    }
    // Waits for the end; the exit code, or -1 for a crash or no end.
    int wait_end(QProcess& program) {
        if (!program.waitForFinished(kProcessLimitMs))
            return -1;
        output(program);
        return program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    }

    lumo_test::TempDir dir_;
    lumo_named_event exit_;
    std::vector<std::unique_ptr<QProcess>> programs_;
    std::map<QProcess*, QString> printed_;
};

const QString kRunning = "main window hidden";

}  // namespace

TEST_F(AssistantProgram, SecondInstanceEndsWithZeroAndTheExitEventEndsTheFirst) {
    QProcess& first = start();
    ASSERT_TRUE(wait_for_line(first, kRunning)) << output(first).toStdString();
    QProcess& second = start();
    EXPECT_EQ(0, wait_end(second));
    EXPECT_TRUE(output(second).contains("another instance runs")) << output(second).toStdString();
    EXPECT_FALSE(output(second).contains(kRunning));
    // The same with "--no-trace": not one line.
    QProcess& silent = start({"--no-trace"});
    EXPECT_EQ(0, wait_end(silent));
    EXPECT_EQ(QString(), output(silent));
    EXPECT_EQ(QProcess::Running, first.state());

    exit_.set();
    EXPECT_EQ(0, wait_end(first)) << output(first).toStdString();
    // The orderly end: the lists were saved and the service stopped.
    EXPECT_TRUE(output(first).contains("ended")) << output(first).toStdString();
    EXPECT_TRUE(fs::exists(dir_.file("res.xml")));
}

TEST_F(AssistantProgram, UpdaterAnswerDecidesWhetherStartUpGoesOn) {
    // A program of the updater's name that ends at once: the wait dialog then waits for the
    // answer the test posts, as it would for the real updater's.
    lumo_test::TempDir program_dir;
    const std::string updater = program_dir.file("LumoUpdate");
    fs::copy_file("/bin/true", updater);
    setenv("LUMO_UPDATE_PATH", updater.c_str(), 1);
    struct Case {
        uint64_t wparam;
        bool goes_on;
    };
    for (const Case c : {Case{2, true}, Case{1, false}}) {
        SCOPED_TRACE(c.wparam);
        QProcess& program = start();
        ASSERT_TRUE(lumo_test::wait_until([] { return lumo_find_window("lumo_check_update"); }));
        ASSERT_EQ(0, lumo_post_window_message("lumo_check_update", LUMO_WM_CHECK_UPDATE, 0, 30));
        ASSERT_EQ(
            0, lumo_post_window_message("lumo_check_update", LUMO_WM_CHECK_UPDATE, c.wparam, 30));
        if (c.goes_on) {
            ASSERT_TRUE(wait_for_line(program, kRunning)) << output(program).toStdString();
            EXPECT_FALSE(lumo_find_window("lumo_check_update"));
            exit_.set();
        }
        EXPECT_EQ(0, wait_end(program)) << output(program).toStdString();
        EXPECT_EQ(c.goes_on, output(program).contains(kRunning)) << output(program).toStdString();
        exit_.reset();
    }
}

TEST_F(AssistantProgram, CrashWritesOneReportUnderTheDumpNameAndEndsWithZero) {
    QProcess& program = start();
    ASSERT_TRUE(wait_for_line(program, kRunning)) << output(program).toStdString();
    kill(static_cast<pid_t>(program.processId()), SIGSEGV);
    EXPECT_EQ(0, wait_end(program)) << output(program).toStdString();
    std::vector<std::string> reports;
    for (const auto& entry : fs::directory_iterator(dir_.file("dump")))
        reports.push_back(entry.path().filename().string());
    ASSERT_EQ(1u, reports.size());
    // lumoweb(V<major>.<minor>.<patch>.0)_<year>_<month>_<day>_<hour>_<minute>_<second>.dmp
    const QRegularExpression name(QString(R"(^lumoweb\(V%1\.0\)_20\d\d(_(0|[1-9]\d?)){5}\.dmp$)")
                                      .arg(QRegularExpression::escape(LUMO_PROGRAM_VERSION)));
    EXPECT_TRUE(name.match(QString::fromStdString(reports[0])).hasMatch()) << reports[0];
    const std::string report = lumo_test::read_file(dir_.file("dump/" + reports[0]));
    EXPECT_NE(report.find("SIGSEGV"), std::string::npos) << report.substr(0, 400);
}
