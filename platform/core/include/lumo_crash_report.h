// Crash reports: the stand-in for the unhandled-exception filter with MiniDumpWriteDump.
//
// After lumo_install_crash_handler, a fatal signal (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT)
// writes a text report under the dump file name,
//     <dump dir>/<prefix><version text>_<year>_<month>_<day>_<hour>_<minute>_<second>.dmp
// (local time, numbers not zero-padded; e.g. "lumoweb(V1.0.108.0)_2015_3_9_14_5_7.dmp"), holding
// the signal, its code and fault address, the process and thread, the registers, the backtrace
// (raw addresses with the nearest exported symbol) and the memory map needed to resolve the
// addresses later (addr2line -e <file> <address - start of its mapping>). Then the process ends
// with the configured exit code (0, as the Windows filter ends it). Note that an abort, the
// sanitizers' way of ending a test program, then also ends with that code: programs started by
// tests should be given a non-zero code.
//
// The handler uses only async-signal-safe calls. It runs on an alternate stack for the thread
// that installed it, so a stack overflow on that thread (normally the main thread) is reported
// too; call lumo_crash_handler_thread_init() on other threads for the same.
#pragma once

#include <ctime>
#include <string>

// Installs the handler (once per process; a second call replaces directory, prefix, version
// text and exit code). dump_dir must exist; version_text is put into the name as given (Part
// 5.1 builds "(V%d.%d.%d.%d)"). 0, or -1 when the directory or the prefix is empty or the
// directory does not exist; the reason is logged as "create dump file param is invalid :
// path/name/path dir is exist:" followed by directory, "/", prefix, "/", true or false.
int lumo_install_crash_handler(const std::string& dump_dir, const std::string& prefix,
                               const std::string& version_text, int exit_code = 0);

// Gives the calling thread an alternate signal stack, so that its stack overflow is reported.
void lumo_crash_handler_thread_init();

// The dump file name for a given local time (the handler's own formatting, exposed for tests and
// tools): dir + '/' (unless dir ends with '/') + prefix + version_text +
// "_<year>_<month>_<day>_<hour>_<minute>_<second>.dmp".
std::string lumo_crash_report_file_name(const std::string& dump_dir, const std::string& prefix,
                                        const std::string& version_text, const std::tm& local);
