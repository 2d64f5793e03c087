/*
 * Turns iCalendar text into the dated, titled events of one year. libical parses the text into a
 * component tree; each VEVENT is expanded first by its repeat rule and then by its length in days,
 * and days outside the year are dropped at the last step. The collected days pass through
 * merge_events, which removes duplicates and sorts them. A refused text or file comes back as
 * nullopt with the reason in *error, while an event without a usable start is merely left out.
 */
#include "persist/ics_import.h"

#include "persist/json_io.h"

#include <libical/ical.h>

#include <algorithm>
#include <memory>
#include <tuple>

namespace tessory {

namespace {

// Frees the tree on every return path, the early refusals included. The event and property
// pointers taken from the tree are valid only while its owner lives.
struct ComponentFree {
    void operator()(icalcomponent* c) const { icalcomponent_free(c); }
};
using Component = std::unique_ptr<icalcomponent, ComponentFree>;

// Repeating events are followed this many dates at most: a daily rule from 1900 would
// otherwise walk for ever before reaching the year.
constexpr int kMaxRecurrenceSteps = 50000;
// An all-day event is marked on at most this many days.
constexpr int kMaxEventDays = 62;

// The text belongs to the component, so it is copied; an event without a SUMMARY gets an empty
// one.
std::string summary_of(icalcomponent* ev) {
    const char* s = icalcomponent_get_summary(ev);
    return s ? std::string(s) : std::string();
}

// The one strict test of the year: callers may pass days before or after it.
void add_day(std::vector<CalendarEvent>& out, const icaltimetype& t, const std::string& summary, int year) {
    if (t.year == year && t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= 31)
        out.push_back({t.year, t.month, t.day, summary});
}

// The event's days from `start`: one for a timed event, each day up to DTEND for a date.
void add_occurrence(std::vector<CalendarEvent>& out, icaltimetype start, int length_days,
                    const std::string& summary, int year) {
    // As a plain date the value steps by whole days, and icaltime_adjust carries over month and
    // year ends: 30 December with length 4 gives 30 and 31 December, then 1 and 2 January, of
    // which add_day keeps those in the year asked for.
    start.is_date = 1;
    for (int d = 0; d < std::max(1, length_days); ++d) {
        add_day(out, start, summary, year);
        icaltime_adjust(&start, 1, 0, 0, 0);
    }
}

}  // namespace

std::optional<std::vector<CalendarEvent>> ics_events_for_year(const std::string& text, int year,
                                                              std::string* error) {
    const auto fail = [&](const std::string& why) -> std::optional<std::vector<CalendarEvent>> {
        if (error) *error = why;
        return std::nullopt;
    };
    // Makes libical report malformed input through its return values instead of aborting the
    // process.
    icalerror_set_errors_are_fatal(0);
    icalerror_clear_errno();
    Component root(icalparser_parse_string(text.c_str()));
    if (!root) return fail("is not an iCalendar file");
    if (icalcomponent_isa(root.get()) != ICAL_VCALENDAR_COMPONENT)
        return fail("holds no calendar (no BEGIN:VCALENDAR \u2026 END:VCALENDAR)");
    // libical can return a tree even when parts of the text were unreadable, recording the errors
    // in it, so a non-null root is not enough.
    if (const int errors = icalcomponent_count_errors(root.get()); errors > 0)
        return fail("is not a well-formed iCalendar file (" + std::to_string(errors) + " part(s) could not be read)");

    std::vector<CalendarEvent> out;
    for (icalcomponent* ev = icalcomponent_get_first_component(root.get(), ICAL_VEVENT_COMPONENT); ev;
         ev = icalcomponent_get_next_component(root.get(), ICAL_VEVENT_COMPONENT)) {
        const icaltimetype start = icalcomponent_get_dtstart(ev);
        if (icaltime_is_null_time(start) || !icaltime_is_valid_time(start)) continue;
        const std::string summary = summary_of(ev);
        int length = 1;
        if (start.is_date) {
            const icaltimetype end = icalcomponent_get_dtend(ev);
            // DTEND is exclusive: 1 May to 4 May is three days. An end on or before the start
            // still counts as one day.
            if (!icaltime_is_null_time(end) && end.is_date)
                length = static_cast<int>(std::clamp<long long>(
                    (icaltime_as_timet(end) - icaltime_as_timet(start)) / 86400, 1, kMaxEventDays));
        }
        icalproperty* rule = icalcomponent_get_first_property(ev, ICAL_RRULE_PROPERTY);
        if (!rule) {
            add_occurrence(out, start, length, summary, year);
            continue;
        }
        icalrecur_iterator* it = icalrecur_iterator_new(icalproperty_get_rrule(rule), start);
        if (!it) continue;
        int steps = 0;
        // Dates come in ascending order, so the first one past the year ends the walk. Dates of
        // the year before are expanded too, since an event starting on 30 December can run into
        // January; kMaxEventDays is far below a year, so one year back is enough.
        for (icaltimetype t = icalrecur_iterator_next(it); !icaltime_is_null_time(t) && t.year <= year &&
                                                          steps < kMaxRecurrenceSteps;
             t = icalrecur_iterator_next(it), ++steps)
            if (t.year >= year - 1) add_occurrence(out, t, length, summary, year);
        icalrecur_iterator_free(it);
    }
    // Merging into an empty list removes repeats within the file as well, such as overlapping
    // occurrences with the same summary.
    return merge_events({}, out);
}

std::optional<std::vector<CalendarEvent>> read_ics_events(const std::string& path, int year, std::string* error) {
    std::string text;
    std::string why;
    if (!read_text_file(path, text, &why)) {
        if (error) *error = "could not be read: " + why;
        return std::nullopt;
    }
    return ics_events_for_year(text, year, error);
}

// Each addition is compared with the growing list, so repeats inside `more` go too, while repeats
// already inside `events` stay. The stable sort keeps events of one day in the order they had.
std::vector<CalendarEvent> merge_events(std::vector<CalendarEvent> events, const std::vector<CalendarEvent>& more) {
    for (const CalendarEvent& e : more)
        if (std::find(events.begin(), events.end(), e) == events.end()) events.push_back(e);
    std::stable_sort(events.begin(), events.end(), [](const CalendarEvent& a, const CalendarEvent& b) {
        return std::tie(a.year, a.month, a.day) < std::tie(b.year, b.month, b.day);
    });
    return events;
}

}  // namespace tessory
