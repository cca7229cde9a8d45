/*
 * Writes tables into their schemes one by one, then puts the device's earlier state back.
 * storeSchemeTables notes the current scheme and mode, goes to mode 0, and has storeOne switch,
 * set and flush for each table. After a failure it first tries to undo the failed scheme's table,
 * and in either case it then returns to the old scheme and mode. The pieces of the final message
 * are gathered on the way, so a later trouble does not hide the first.
 */
#include "SchemeStore.h"

namespace sensorops {

namespace {

// One table into its scheme, stored.
Outcome storeOne(Operations& ops, const SchemeTable& t) {
    int now = -1;
    Outcome o = ops.setScheme(t.scheme, now);
    if (!o.ok()) return o;
    // Neither set nor flush names a scheme: they work on the current one, so a switch that ended
    // elsewhere must stop here before another scheme's values are changed.
    if (now != t.scheme)
        return Outcome::refusal(Fault::Failed, "the switch to it left scheme " + std::to_string(now) + " current");
    std::vector<Applied> applied;
    SetFlags flags;
    o = ops.set(t.table, flags, applied);
    if (!o.ok()) return o;
    Stored stored;
    o = ops.flush(stored);
    if (!o.ok()) return o;
    if (stored.factory || stored.scheme != t.scheme)
        return Outcome::refusal(Fault::Failed, "the flush stored scheme " + std::to_string(stored.scheme) +
                                                   (stored.factory ? " (the factory table)" : ""));
    return Outcome();
}

// A reason that already opens with the same prefix would otherwise read "scheme 3: scheme 3: ...".
std::string withoutSchemePrefix(const std::string& reason, int scheme) {
    std::string prefix = "scheme " + std::to_string(scheme) + ": ";
    return reason.compare(0, prefix.size(), prefix) == 0 ? reason.substr(prefix.size()) : reason;
}

}  // namespace

std::string schemeListText(const std::vector<int>& schemes) {
    if (schemes.empty()) return "no scheme";
    std::string text = schemes.size() == 1 ? "scheme " : "schemes ";
    for (size_t i = 0; i < schemes.size(); ++i) {
        if (i > 0) text += i + 1 == schemes.size() ? " and " : ", ";
        text += std::to_string(schemes[i]);
    }
    return text;
}

Outcome storeSchemeTables(Operations& ops, const std::vector<SchemeTable>& tables, std::vector<int>& stored,
                          const std::function<void(int scheme)>& onStored) {
    stored.clear();
    Current before;
    Outcome o = ops.current(before);
    if (!o.ok()) return o;
    int mode = -1;
    if (before.mode != 0) {
        o = ops.setMode(0, mode);
        if (!o.ok()) return o;
    }
    Outcome failed;
    // Declared outside the loop because after a failure it still indexes the failed table, for the
    // undo and for the list of schemes not stored.
    size_t at = 0;
    for (; at < tables.size(); ++at) {
        Outcome one = storeOne(ops, tables[at]);
        if (!one.ok()) {
            failed = one;
            break;
        }
        stored.push_back(tables[at].scheme);
        if (onStored) onStored(tables[at].scheme);
    }
    std::string undone;
    if (!failed.ok()) {
        // What the failed scheme's table took in before the failure goes back to its file.
        Current now;
        Stored back;
        // restoreLast takes no scheme number. If the switch itself failed, another scheme may be
        // current, and that one must not be rolled back.
        if (ops.current(now).ok() && now.scheme == tables[at].scheme && ops.restoreLast(back).ok())
            undone = "; its table is back to its file";
        else
            undone = "; its table may hold values its file does not ('restore-last' on it returns to the file)";
    }
    // The scheme and the mode of before; the switch applies the scheme's values.
    std::string after;
    int current = -1;
    // The scheme goes back before the mode, so this switch too happens in manual mode; if it
    // fails, the mode is still put back.
    Outcome back = ops.setScheme(before.scheme, current);
    if (!back.ok()) after += "; scheme " + std::to_string(before.scheme) + " is not current again: " + back.reason;
    if (before.mode != 0) {
        back = ops.setMode(before.mode, mode);
        if (!back.ok()) after += "; the mode is 0 (manual), not " + std::to_string(before.mode) + ": " + back.reason;
    }
    if (!failed.ok()) {
        std::vector<int> left;
        for (size_t i = at; i < tables.size(); ++i) left.push_back(tables[i].scheme);
        int scheme = tables[at].scheme;
        return Outcome::refusal(Fault::Failed,
                                "scheme " + std::to_string(scheme) + ": " + withoutSchemePrefix(failed.reason, scheme) +
                                    undone + "; stored: " + schemeListText(stored) +
                                    "; not stored: " + schemeListText(left) + " (their files are unchanged)" + after,
                                failed.code);
    }
    // Even with every table stored, a failed return to the old scheme or mode is a refusal.
    if (!after.empty()) return Outcome::refusal(Fault::Failed, "stored: " + schemeListText(stored) + after);
    return Outcome();
}

}  // namespace sensorops
