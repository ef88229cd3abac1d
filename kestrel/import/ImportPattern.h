#pragma once
// The empty import sheet of a class: the five fixed columns and one
// annotated column per base parameter with a UPID, with a note under each
// caption saying what to enter.

#include "db/CatalogueSession.h"

#include <cstdint>

class Workbook;

// Replaces the whole workbook by the pattern of class ClassDBId:ClassId.
// Does nothing without a connection or when the class is not in the
// catalogue. A database error is shown through `boxes`.
void BuildPatternSheet(CatalogueSession &db, Workbook &book, ErrorBoxes *boxes, std::uint32_t ClassDBId,
                       std::uint32_t ClassId);
