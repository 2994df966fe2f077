// Qt 5 fills its table of calendars on first use, without a lock: threads that
// make their first date at the same moment can each register a Gregorian
// calendar, and a date made with the loser's (every parsed or formatted date
// uses one) is valid but prints as nothing, or the process aborts on a deleted
// calendar. The table is filled here, when the library is loaded, before any
// caller can start a thread that uses it.

#include <QCalendar>
#include <QtGlobal>

namespace
{
void fillCalendarTable()
{
    const QCalendar gregorian;
    Q_UNUSED(gregorian);
}
}

Q_CONSTRUCTOR_FUNCTION(fillCalendarTable)
