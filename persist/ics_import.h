// Dated events from an iCalendar (.ics) file, read with libical, for the calendar's month
// grids. Any thread; never throws.
#pragma once

#include "model/calendar_settings.h"

#include <optional>
#include <string>
#include <vector>

namespace tessory {

// The events of `text` that fall in `year`: each event on its start date, an all-day
// event lasting several days on each of its days, a repeating one on each of its dates in
// the year. nullopt with the reason in *error, in words that follow the file's name (see
// load_error_text), when the text is not a well-formed calendar.
std::optional<std::vector<CalendarEvent>> ics_events_for_year(const std::string& text, int year,
                                                              std::string* error);

// The same for a file; one that cannot be read gives "could not be read: " and the reason.
std::optional<std::vector<CalendarEvent>> read_ics_events(const std::string& path, int year, std::string* error);

// `events` with those of `more` not already among them (same date and summary), in date
// order.
std::vector<CalendarEvent> merge_events(std::vector<CalendarEvent> events, const std::vector<CalendarEvent>& more);

}  // namespace tessory
