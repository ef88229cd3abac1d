#pragma once
// Failures of catalogue work read for what they mean to the user: one that
// every following row of an import would meet too (the disk is full, the
// connection is gone, a procedure is missing, writing is not allowed), and
// a catalogue that another program holds open.

#include <QString>
#include <exception>

// Why every following row would fail as this one did, in words for the log
// and the question; empty when the failure belongs to this row alone.
QString lastingFailureCause(const std::exception &e);

// Whether the engine refused to attach because another program holds the
// catalogue file.
bool isCatalogueInUse(const std::exception &e);

// The text shown when the catalogue is held by another program.
QString catalogueInUseText();
