#pragma once
// Sheet names for saved workbooks. Spreadsheet programs refuse or repair a
// file whose sheet names repeat (ignoring case), are empty, run over 31
// characters or hold one of [ ] : * ? / \ ; every writer of a workbook file
// takes its sheet names from here, so all formats agree.

#include <QString>
#include <QStringList>

namespace SheetNames {

constexpr int MaxLength = 31;

// The names to save for pages with these captions, in the same order. A
// caption that is already acceptable and not taken by an earlier page keeps
// its exact text; any other gets a repaired name that no other page's saved
// name uses.
QStringList forSaving(const QStringList &captions);

// "caption" -> "saved name" lines for every caption that forSaving() had to
// change; empty when every caption is saved as it is.
QStringList renamedCaptions(const QStringList &captions);

} // namespace SheetNames
