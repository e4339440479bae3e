#pragma once

#include <QString>

class OutputWorkbook;

// The earlier writer, built on libxlsxwriter, kept only to compare its files with the new one.
void SaveWorkbookWithLibxlsxwriter(const OutputWorkbook& workbook, const QString& path);
