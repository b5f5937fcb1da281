// Which report an error ends in: the dialog that shows it and its text.
#include "app/error_report.h"

#include <cerrno>
#include <cstdio>
#include <memory>

#include "app/command_line.h"
#include "app/se_exception.h"
#include "base/error.h"

namespace {
// Rethrows the exception in flight so that the catch clauses sort it by type. With none in flight,
// the bare throw would end the process through std::terminate. lastError stays 0 here; the caller
// fills it in.
ErrorReport ClassifyCurrentException(const std::string& commandLine) {
    try {
        throw;
    } catch (const CPlainError& error) {
        return {kErrorDialogResource, error.what()};
    } catch (const char* text) {
        return {kErrorDialogResource, text ? text : ""};
    } catch (const std::string& text) {
        return {kErrorDialogResource, text};
    } catch (const CUserException& error) {
        return {kExceptionDialogResource, error.GetMessage()};
    } catch (CSeException* raw) {
        // Owned from here on, so every return below deletes the exception, after its text has been
        // built.
        std::unique_ptr<CSeException> exception(raw);
        if (!exception) return {kErrorDialogResource, "Unhandled Exception."};
        if (CommandLineHasSwitch(commandLine, "TraceEx")) {
            return {kExceptionDialogResource,
                    exception->Describe() + exception->DumpRegisters() + exception->Traceback()};
        }
        return {kExceptionDialogResource, "Unhandled exception : \r\n" + exception->Describe()};
    } catch (...) {
        // Types not named above, such as std::bad_alloc, land here; their own text is not used,
        // only a pending user error if there is one.
        if (IsUserErrorPending()) return {kExceptionDialogResource, PendingUserError()};
        return {kErrorDialogResource, "Unhandled Exception."};
    }
}
}  // namespace

ErrorReport ReportCurrentException(const std::string& commandLine) {
    // Read before anything else, since building the report may itself change errno.
    int lastError = errno;
    ErrorReport report = ClassifyCurrentException(commandLine);
    report.lastError = lastError;
    return report;
}

void WriteReportToStandardError(const ErrorReport& report) {
    std::string text;
    text.reserve(report.text.size() + 1);
    for (size_t index = 0; index < report.text.size(); ++index) {
        // Only a carriage return directly before a line feed is dropped: "a\r\nb" becomes "a\nb",
        // while a lone one stays.
        if (report.text[index] == '\r' && index + 1 < report.text.size() && report.text[index + 1] == '\n') continue;
        text += report.text[index];
    }
    // Output ends in a line break without doubling one already there; an empty report prints a
    // single blank line.
    if (text.empty() || text.back() != '\n') text += '\n';
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}
