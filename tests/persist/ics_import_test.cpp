// Dated events from iCalendar text: all-day, multi-day, timed and repeating events, and
// files that are refused.
#include "persist/ics_import.h"

#include <gtest/gtest.h>

using namespace tessory;

namespace {

// The closing line is appended directly, so a body must end its own last line with CRLF.
std::string ics(const std::string& body) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n" + body + "END:VCALENDAR\r\n";
}

}  // namespace

// Five events give four entries. DTEND is exclusive in iCalendar, so 25 to 27 December covers the
// 25th and 26th; the yearly event from 1990 lands on its day in 2028; the one of 2027 and the one
// without a date drop out without failing the rest. Christmas comes first in the text but last in
// the result, which shows the sorting by date.
TEST(IcsImport, EventsOfTheYearOnTheirDays) {
    const std::string text = ics(
        "BEGIN:VEVENT\r\nUID:1\r\nDTSTART;VALUE=DATE:20281225\r\nDTEND;VALUE=DATE:20281227\r\n"
        "SUMMARY:Christmas\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:2\r\nDTSTART:20280301T090000Z\r\nDTEND:20280301T100000Z\r\nSUMMARY:Dentist\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:3\r\nDTSTART;VALUE=DATE:19900714\r\nRRULE:FREQ=YEARLY\r\nSUMMARY:Birthday\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:4\r\nDTSTART;VALUE=DATE:20270101\r\nSUMMARY:Last year\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:5\r\nSUMMARY:No date\r\nEND:VEVENT\r\n");
    std::string error;
    const auto events = ics_events_for_year(text, 2028, &error);
    ASSERT_TRUE(events) << error;
    EXPECT_EQ(*events, (std::vector<CalendarEvent>{{2028, 3, 1, "Dentist"},
                                                   {2028, 7, 14, "Birthday"},
                                                   {2028, 12, 25, "Christmas"},
                                                   {2028, 12, 26, "Christmas"}}));
}

// Each refusal must both return nothing and fill in the error, since the caller has only that text
// to show why.
TEST(IcsImport, MalformedTextIsRefusedWithItsReason) {
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"not iCalendar at all", "\x89PNG\r\n\x1a\n binary"},
        {"an event without a calendar", "BEGIN:VEVENT\r\nDTSTART:20280101\r\nEND:VEVENT\r\n"},
        {"a broken date", ics("BEGIN:VEVENT\r\nDTSTART;VALUE=DATE:2028XX01\r\nSUMMARY:x\r\nEND:VEVENT\r\n")},
        {"an empty file", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        EXPECT_FALSE(ics_events_for_year(c.text, 2028, &error));
        EXPECT_FALSE(error.empty());
    }
    std::string error;
    EXPECT_FALSE(read_ics_events("/nonexistent/dates.ics", 2028, &error));
    // Only the start of the message is fixed; rfind with position 0 tests for a prefix.
    EXPECT_EQ(error.rfind("could not be read: ", 0), 0u) << error;
}

// An event is a duplicate only if date and summary both match: May Day is kept once, while Picnic
// on the same day stays. New Year is merged in from the second list yet goes ahead of the existing
// entry.
TEST(IcsImport, MergingKeepsEachDateAndSummaryOnceInDateOrder) {
    const std::vector<CalendarEvent> have{{2028, 5, 1, "May Day"}};
    EXPECT_EQ(merge_events(have, {{2028, 1, 1, "New Year"}, {2028, 5, 1, "May Day"}, {2028, 5, 1, "Picnic"}}),
              (std::vector<CalendarEvent>{{2028, 1, 1, "New Year"}, {2028, 5, 1, "May Day"}, {2028, 5, 1, "Picnic"}}));
}
