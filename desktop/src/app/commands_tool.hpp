#pragma once
// The JSON of the template tool's replies, written compact with the members
// in the order the page knows them.

#include <string>

#include "omr/template_fields.hpp"
#include "tool/blank_analysis.hpp"
#include "tool/trial_read.hpp"

namespace kavrin::app {

// {"path","width","height","radius","marks":[{"x","y"}],"rings":[[x,y,r]]}
void write_blank_analysis(std::string& out, const tool::BlankAnalysis& analysis);
// {"fields":[{"name","bubbles":[[x,y]]}],"errors":[{"name","error"}],"radius"}
void write_template_build(std::string& out, const omr::FieldsBuild& built);
// {"sheet": the sheet read, "control": the review image's path}
void write_trial_read(std::string& out, const tool::TrialRead& trial);

}  // namespace kavrin::app
