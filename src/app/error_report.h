// Which report an error ends in: the dialog that shows it and its text.
#pragma once

#include <string>

constexpr int kErrorDialogResource = 103;
constexpr int kExceptionDialogResource = 115;

struct ErrorReport {
    int dialog = kErrorDialogResource;
    std::string text;
    int lastError = 0;  // the system error number when the error was caught
};

// The report of the exception being handled (call inside a catch block). `commandLine` is searched for
// "TraceEx". A processor exception thrown by pointer is deleted here.
ErrorReport ReportCurrentException(const std::string& commandLine);

// Standard error receives every report: its text with plain line breaks.
void WriteReportToStandardError(const ErrorReport& report);
