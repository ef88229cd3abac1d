/*
 * Maps each CommandEvent to groups of command names, each group with a predicate over
 * CommandContext that decides whether its names are enabled. The table is built once, on the first
 * call of commandRules, and commandStates reports every name of every rule of one event with its
 * predicate's result, in table order.
 */
#include "app/CommandRules.h"

const QStringList &classCommands()
{
    static const QStringList names = {
        "pmiElementTypeImport", "mmiElementTypeImport", "pmiPinImport", "mmiPinImport",
        "pmiMultiplePinImport", "mmiMultiplePinImport", "pmiElementTypeList", "mmiElementTypeList",
        "mmiSetPinTypeonName", "mmiVerificationPinsforETinSelectClass",
    };
    return names;
}

namespace {

// The same three groups serve Connect and Disconnect: the event only selects them, and the state
// comes from the context. With connected true and classSelected false, the connect names go off,
// the disconnect and import names on, and CreatePattern and the class commands off.
QList<CommandRule> connectionRules(CommandEvent e)
{
    return {
        {e, {"Connect_ToolButton", "mmiConnect", "mmiConnectServer"}, [](const CommandContext &c) { return !c.connected; }},
        {e, {"Disconnect_ToolButton", "mmiDisconnect", "SelectClass_ToolButton", "Import_ToolButton",
             "pmiCaseImport", "mmiCaseImport"},
         [](const CommandContext &c) { return c.connected; }},
        {e, QStringList{"CreatePattern_ToolButton"} + classCommands(),
         [](const CommandContext &c) { return c.connected && c.classSelected; }},
    };
}

QList<CommandRule> buildRules()
{
    QList<CommandRule> rules = connectionRules(CommandEvent::Connect) + connectionRules(CommandEvent::Disconnect);
    // Grid selections count only from column 5 rightwards: row 0 enables the base-parameter edit,
    // rows from 1 the other two, and column 4 of any row leaves all three off.
    rules += {
        {CommandEvent::ClassSelected, QStringList{"CreatePattern_ToolButton"} + classCommands(),
         [](const CommandContext &) { return true; }},
        {CommandEvent::ImportRunEnd, QStringList{"CreatePattern_ToolButton", "Import_ToolButton"} + classCommands(),
         [](const CommandContext &) { return false; }},
        {CommandEvent::ToolModeChanged, {"Replace_ToolButton", "AddFunc_ToolButton"},
         [](const CommandContext &c) { return !c.toolMode; }},
        {CommandEvent::GridSelectionChanged, {"pmiEditAsBaseParam"},
         [](const CommandContext &c) { return c.column >= 5 && c.row == 0; }},
        {CommandEvent::GridSelectionChanged, {"pmiEditAsParam", "pmiGroupSV"},
         [](const CommandContext &c) { return c.column >= 5 && c.row >= 1; }},
    };
    return rules;
}

} // namespace

const QList<CommandRule> &commandRules()
{
    static const QList<CommandRule> rules = buildRules();
    return rules;
}

QList<QPair<QString, bool>> commandStates(CommandEvent event, const CommandContext &ctx)
{
    QList<QPair<QString, bool>> out;
    for (const CommandRule &rule : commandRules()) {
        if (rule.event != event)
            continue;
        const bool on = rule.enabled(ctx);
        for (const QString &name : rule.commands)
            out.append({name, on});
    }
    return out;
}
