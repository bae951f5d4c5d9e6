// What dxe-sim writes of a boot's report: the report on standard output,
// and on standard error the lines of what fails it (a stop, --strict's
// findings), with their exit statuses.
#pragma once

#include "host/scenario/report_timeline.h"
#include "host/scenario/scenario.h"

namespace sim_tool {

// The report on standard output, as JSON or as readable text (with Timeline,
// ending with the timeline). Throws
// InputError when it cannot be written.
void WriteReport(const sim::ScenarioReport &Report, bool Json, bool Timeline);

// The line of the image's stop on standard error; exit status 3.
int ImageStopped(const sim::ImageStopReport &Stop);

// --strict: each finding of the report on standard error; exit status 1
// when it has any, else 0.
int StrictStatus(const sim::ScenarioReport &Report);

}  // namespace sim_tool
