#pragma once
// Test doubles for the narrow interfaces of an import run: a log that keeps
// its entries, a prompter with queued answers that records every question
// and error box, and a progress sink that can ask to stop.

#include "import/ImportInterfaces.h"
#include "import/PinImport.h"

#include <QStringList>
#include <deque>
#include <functional>
#include <gtest/gtest.h>

struct LogEntry {
    int kind;
    int pos;
    QString text;
    bool operator==(const LogEntry &) const = default;
};
inline void PrintTo(const LogEntry &e, std::ostream *os)
{
    *os << "{" << e.kind << ", " << e.pos << ", \"" << e.text.toStdString() << "\"}";
}

class RecordingLog : public LogSink {
public:
    void AddLog(int kind, int position, const QString &text) override { entries.push_back({kind, position, text}); }
    int count(int kind) const
    {
        int n = 0;
        for (const auto &e : entries)
            n += e.kind == kind;
        return n;
    }
    // The entries between a run's opening entry and its closing two.
    std::vector<LogEntry> body() const { return std::vector<LogEntry>(entries.begin() + 1, entries.end() - 2); }
    std::vector<LogEntry> entries;
};

class ScriptedPrompter : public PinImportPrompter {
public:
    bool confirm(const QString &text) override
    {
        questions << text;
        if (answers.empty()) {
            ADD_FAILURE() << "unexpected question " << text.toStdString();
            return false;
        }
        const bool a = answers.front();
        answers.pop_front();
        return a;
    }
    void showError(const QString &caption, const QString &text) override { errors << caption + "|" + text; }
    bool chooseMultipleImport() override
    {
        ++modeDialogs;
        return multiple;
    }
    bool selectElementType(std::uint32_t classDBId, std::uint32_t classId, std::uint32_t preDBId, std::uint32_t preId,
                           TElementTypeSelection &result) override
    {
        selections.push_back({classDBId, classId, preDBId, preId});
        if (!selectionOk)
            return false;
        result = selection;
        return true;
    }

    std::deque<bool> answers;
    QStringList questions;
    QStringList errors;
    bool multiple = false;
    int modeDialogs = 0;
    bool selectionOk = true;
    TElementTypeSelection selection;
    std::vector<std::array<std::uint32_t, 4>> selections;
};

// Asks to stop once `stopAfter` rows are done.
class StoppingProgress : public ImportProgress {
public:
    explicit StoppingProgress(int stopAfter = -1) : m_stopAfter(stopAfter) {}
    void start(int t) override { total = t; }
    void advance(int d) override
    {
        done = d;
        if (onAdvance)
            onAdvance(d);
    }
    bool stopRequested() override { return m_stopAfter >= 0 && done >= m_stopAfter; }
    int total = -1;
    int done = 0;
    std::function<void(int)> onAdvance;

private:
    int m_stopAfter;
};
