/*
 * Works out which scheme's time window is in force at each minute and draws the day as text. holds
 * tests one window, and winnerAt picks the lowest-numbered scheme whose window holds.
 * schedulePicture builds a bar per scheme from both, adds a note from remark, and ends with a line
 * for the combined result. A scheme's number is its position in the vector, so callers must keep
 * that order.
 */
#include "Schedule.h"

#include <stdio.h>

#include <set>

#include "Output.h"
#include "SensorTypes.h"

namespace sensorctl {

namespace {

const int kMinutesPerDay = 24 * 60;
const int kHeadWidth = 15;

// Times as the sensor thread compares them: hour x 100 + minute, unsigned.
unsigned timeNumber(int hour, int minute) { return static_cast<unsigned>(hour * 100 + minute); }

bool holds(const SchemeWindow& w, int minuteOfDay) {
    if (!w.known || !w.enabled) return false;
    unsigned now = timeNumber(minuteOfDay / 60, minuteOfDay % 60);
    // The end is exclusive: 08:00-17:00 holds from 800 up to 1659, so windows that touch do not
    // overlap.
    return timeNumber(w.startHour, w.startMinute) <= now && now < timeNumber(w.endHour, w.endMinute);
}

std::string head(const std::string& text) {
    std::string h = text;
    // Pads only; a longer title is kept whole and pushes its bar to the right.
    if (h.size() < static_cast<size_t>(kHeadWidth)) h.resize(kHeadWidth, ' ');
    return h;
}

char schemeMark(int scheme) {
    if (scheme < 0) return '-';
    // One character per scheme keeps the bar aligned: 9 gives '9', 10 gives 'a'.
    return scheme < 10 ? static_cast<char>('0' + scheme) : static_cast<char>('a' + scheme - 10);
}

std::string windowSpan(const SchemeWindow& w) {
    return clockText(w.startHour, w.startMinute) + "-" + clockText(w.endHour, w.endMinute);
}

// Why a window never wins, or what takes part of it; "" when it wins all it holds.
std::string remark(const std::vector<SchemeWindow>& windows, int scheme) {
    const SchemeWindow& w = windows[static_cast<size_t>(scheme)];
    if (!w.known) return "window unreadable";
    if (!w.enabled) return "disabled";
    int held = 0, won = 0;
    std::set<int> over;
    for (int m = 0; m < kMinutesPerDay; ++m) {
        if (!holds(w, m)) continue;
        ++held;
        // Never -1 here, since this window holds the minute itself; any other winner is a lower
        // scheme.
        int winner = winnerAt(windows, m);
        if (winner == scheme)
            ++won;
        else
            over.insert(winner);
    }
    std::string others;
    for (int o : over) others += std::string(others.empty() ? "" : ", ") + std::to_string(o);
    std::string schemesText = std::string(over.size() == 1 ? "scheme " : "schemes ") + others;
    if (held == 0) {
        unsigned start = timeNumber(w.startHour, w.startMinute), end = timeNumber(w.endHour, w.endMinute);
        // Checked before the midnight case, so that 08:75 is called no window of a day whatever
        // its end is.
        if (w.startMinute > 59 || w.endMinute > 59 || w.startHour > 24 || w.endHour > 24)
            return "never active: " + windowSpan(w) + " is no window of a day";
        // 22:00-06:00 compares as 2200 > 600, and the advice becomes 22:00-24:00 and 00:00-06:00.
        if (start > end)
            return "never active: a window cannot cross midnight; split it into " +
                   clockText(w.startHour, w.startMinute) + "-24:00 and 00:00-" + clockText(w.endHour, w.endMinute) +
                   " (two schemes)";
        return "never active: the window is empty";
    }
    if (won == 0) return "never active: shadowed by " + schemesText + " (a lower scheme wins)";
    if (won < held) return "partly shadowed by " + schemesText;
    return "";
}

}  // namespace

int winnerAt(const std::vector<SchemeWindow>& windows, int minuteOfDay) {
    for (size_t i = 0; i < windows.size(); ++i)
        if (holds(windows[i], minuteOfDay)) return static_cast<int>(i);
    return -1;
}

std::string barHead(const std::string& title) { return head(title); }

std::string scaleLine(const std::string& title, int startHour) {
    std::string line = head(title);
    for (int h = 0; h <= 24; h += 3) {
        int hour = startHour + h;
        // 24 itself is kept, so a scale from 0 ends in "24"; from 22, the second label is 25 - 24
        // = 01.
        if (hour > 24) hour -= 24;
        char buf[8];
        // Each label but the last fills six columns for three hours, which fits bars of 30 minutes
        // per cell.
        snprintf(buf, sizeof(buf), h < 24 ? "%02d    " : "%02d", hour);
        line += buf;
    }
    return line;
}

std::vector<std::string> schedulePicture(const std::vector<SchemeWindow>& windows) {
    std::vector<std::string> lines;
    lines.push_back(scaleLine("schedule"));
    for (size_t i = 0; i < windows.size(); ++i) {
        std::string bar;
        for (int cell = 0; cell < kCells; ++cell) {
            bool wins = false, covered = false;
            for (int m = cell * kMinutesPerCell; m < (cell + 1) * kMinutesPerCell; ++m) {
                if (!holds(windows[i], m)) continue;
                covered = true;
                // One won minute is enough to mark the cell '#'; '=' means the window holds there
                // but wins no minute of the cell.
                if (winnerAt(windows, m) == static_cast<int>(i)) wins = true;
            }
            bar += wins ? '#' : (covered ? '=' : '.');
        }
        std::string note = remark(windows, static_cast<int>(i));
        lines.push_back(head("  scheme " + std::to_string(i)) + bar + (note.empty() ? "" : "  " + note));
    }
    std::string active;
    for (int cell = 0; cell < kCells; ++cell) {
        // The first minute's winner stands for the cell unless another minute differs; a change at
        // 08:10 inside a cell shows as '+'.
        int first = winnerAt(windows, cell * kMinutesPerCell);
        bool mixed = false;
        for (int m = cell * kMinutesPerCell; m < (cell + 1) * kMinutesPerCell; ++m)
            if (winnerAt(windows, m) != first) mixed = true;
        active += mixed ? '+' : schemeMark(first);
    }
    lines.push_back(head("  active") + active);
    lines.push_back(head("") + "# wins, = a lower scheme wins, - no window (scheme 0), + a change");
    return lines;
}

}  // namespace sensorctl
